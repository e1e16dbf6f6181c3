#include "files/DeviceNames.h"

#include <algorithm>
#include <cwctype>
#include <string_view>

namespace velmora {

namespace {

constexpr std::wstring_view kDeviceNames[] = {L"CON", L"PRN",    L"AUX",
                                              L"NUL", L"CONIN$", L"CONOUT$"};
// COM and LPT take a digit 1 to 9, or one of the superscript digits the system counts as well.
constexpr std::wstring_view kNumberedDevices[] = {L"COM", L"LPT"};
constexpr std::wstring_view kDeviceDigits = L"123456789\u00B9\u00B2\u00B3";

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towupper(a[i]) != std::towupper(b[i]))
            return false;
    return true;
}

// The part of a component that decides whether it names a device: up to its first dot, without
// trailing spaces.
std::wstring_view DeviceStem(std::wstring_view component) {
    std::wstring_view stem = component.substr(0, component.find(L'.'));
    while (!stem.empty() && stem.back() == L' ')
        stem.remove_suffix(1);
    return stem;
}

bool IsDeviceStem(std::wstring_view stem) {
    for (std::wstring_view name : kDeviceNames)
        if (EqualsIgnoringCase(stem, name))
            return true;
    if (stem.size() != 4 || kDeviceDigits.find(stem[3]) == std::wstring_view::npos)
        return false;
    for (std::wstring_view prefix : kNumberedDevices)
        if (EqualsIgnoringCase(stem.substr(0, 3), prefix))
            return true;
    return false;
}

} // namespace

bool NamesReservedDevice(const CString& strPath) {
    const std::wstring_view path(strPath.GetString(), static_cast<size_t>(strPath.GetLength()));
    size_t nStart = 0;
    while (nStart <= path.size()) {
        const size_t nEnd = std::min(path.find_first_of(L"\\/", nStart), path.size());
        if (IsDeviceStem(DeviceStem(path.substr(nStart, nEnd - nStart))))
            return true;
        nStart = nEnd + 1;
    }
    return false;
}

} // namespace velmora
