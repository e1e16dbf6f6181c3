// Tip geometry: budget, line breaking, window placement and frame edges.
#include "tip/TipLayout.h"

#include <algorithm>
#include <climits>

namespace velmora {

namespace {

// Coordinates are worked out in 64 bits, so that points and sizes anywhere in the int range
// cannot overflow, and brought back into that range at the end.
int ClampToInt(long long n) {
    return static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX));
}

} // namespace

int TipCharBudget(int x, int nLeft, int nRight, int nCharWidth) {
    const long long nBudget = std::min((static_cast<long long>(nRight) - x) / nCharWidth,
                                       (static_cast<long long>(x) - nLeft) / nCharWidth);
    // A point off its screen would give a negative budget, hence empty first lines and a
    // negative width; it is laid out like a point at the edge instead.
    return ClampToInt(std::max<long long>(nBudget, 1));
}

TipLayout LayOutTip(CPoint pt, const CString& strText, int nGap, CSize sizeChar, int nBudget) {
    TipLayout layout;
    const long long nMaxUnits = 2LL * nBudget;
    const int nLength = strText.GetLength();
    long long nUnits = 0;
    int nStart = 0;
    for (int i = 0; i < nLength; ++i) {
        const int nWeight = strText[i] <= 0x80 ? 1 : 2;
        nUnits += nWeight;
        if (nUnits > nMaxUnits) {
            // The unit that overflowed starts the next line.
            layout.vecLines.push_back(strText.Mid(nStart, i - nStart));
            nStart = i;
            nUnits = nWeight;
        }
    }
    const bool bBroken = !layout.vecLines.empty();
    layout.vecLines.push_back(strText.Mid(nStart));
    const long long nTextWidth = (bBroken ? nMaxUnits : nUnits) * sizeChar.cx;
    layout.nTextWidth = ClampToInt(nTextWidth);

    const long long nTextHeight = static_cast<long long>(layout.vecLines.size()) * sizeChar.cy;
    const long long nLeft = pt.x - nTextWidth / 2 - 1;
    const long long nTop = pt.y - nTextHeight - nGap - 2;
    layout.rcWindow = CRect(ClampToInt(nLeft), ClampToInt(nTop), ClampToInt(nLeft + nTextWidth + 2),
                            ClampToInt(nTop + nTextHeight + 2));
    return layout;
}

std::array<TipFrameEdge, 4> TipFrameEdges(const CRect& rc) {
    const int x0 = rc.left;
    const int y0 = rc.top;
    const int nRight = rc.right;
    const int nBottom = rc.bottom;
    return {{
        {CRect(x0, y0, nRight - 1, y0 + 1), true},        // top, short of the last column
        {CRect(x0, y0, x0 + 1, nBottom - 1), true},       // left, short of the last row
        {CRect(nRight - 1, y0, nRight, nBottom), false},  // right, full height
        {CRect(x0, nBottom - 1, nRight, nBottom), false}, // bottom, full width
    }};
}

} // namespace velmora
