// Names of navigation and transition types compare without regard to case, as VRML browsers
// accept "examine" for "EXAMINE".
#pragma once

#include <algorithm>
#include <cwctype>
#include <string_view>

namespace standin {

inline bool EqualNoCase(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towupper(static_cast<wint_t>(x)) ==
                      std::towupper(static_cast<wint_t>(y));
           });
}

} // namespace standin
