// Rectangles as text, "left,top widthxheight", for comparisons and for GoogleTest's messages.
#pragma once

#include <windows.h>

#include <ostream>
#include <string>

#include "VelmoraBase.h"

inline std::string Describe(const RECT& rc) {
    return std::to_string(rc.left) + "," + std::to_string(rc.top) + " " +
           std::to_string(static_cast<long long>(rc.right) - rc.left) + "x" +
           std::to_string(static_cast<long long>(rc.bottom) - rc.top);
}

// How GoogleTest prints a CRect in a failed EXPECT_EQ.
inline void PrintTo(const CRect& rc, std::ostream* pOs) {
    *pOs << Describe(rc);
}
