#include "TipFace.h"

#include "atl/AtlResource.h"

namespace {

constexpr int kTipCharHeight = 15;
// Tried in this order; Windows has the first, Linux desktops (and Wine through them) the next.
constexpr const wchar_t* kFixedPitchFaces[] = {L"Courier New", L"Consolas", L"DejaVu Sans Mono",
                                               L"Liberation Mono", L"Lucida Console"};
// How far the cell may widen past the face's average character width.
constexpr int kMaxWidening = 8;

// The font as the tip creates it for its paint.
CUniqueFont TipFont(const wchar_t* pszFace, CSize sizeChar) {
    return CUniqueFont(::CreateFontW(sizeChar.cy, sizeChar.cx, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                     ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                     DEFAULT_QUALITY, FF_SWISS | DEFAULT_PITCH, pszFace));
}

// The face's average character width when it is installed and of fixed pitch, else 0.
int FixedPitchWidth(HDC hdc, const wchar_t* pszFace) {
    CUniqueFont font = TipFont(pszFace, CSize(0, kTipCharHeight));
    if (!font)
        return 0;
    CSelectObject select(hdc, font.get());
    wchar_t szChosen[LF_FACESIZE] = {};
    TEXTMETRICW tm{};
    if (!::GetTextFaceW(hdc, LF_FACESIZE, szChosen) || _wcsicmp(szChosen, pszFace) != 0 ||
        !::GetTextMetricsW(hdc, &tm))
        return 0;
    // The flag's name is the wrong way round: set means variable pitch.
    return (tm.tmPitchAndFamily & TMPF_FIXED_PITCH) ? 0 : tm.tmAveCharWidth;
}

// The layout's count of cells: a code unit up to 0x80 takes one, any other two.
int CellCount(const CString& strText) {
    int nCells = 0;
    for (int i = 0; i < strText.GetLength(); ++i)
        nCells += strText[i] <= 0x80 ? 1 : 2;
    return nCells;
}

} // namespace

TipFace ChooseTipFace(const CString& strText) {
    TipFace face{kFixedPitchFaces[0], CSize(8, kTipCharHeight)};
    CUniqueDC dc(::CreateCompatibleDC(nullptr));
    if (!dc)
        return face;
    for (const wchar_t* pszFace : kFixedPitchFaces) {
        if (const int nWidth = FixedPitchWidth(dc.get(), pszFace)) {
            face = {pszFace, CSize(nWidth, kTipCharHeight)};
            break;
        }
    }
    const int nCells = CellCount(strText);
    for (int i = 0; i < kMaxWidening && nCells > 0; ++i, ++face.sizeChar.cx) {
        CUniqueFont font = TipFont(face.strName, face.sizeChar);
        if (!font)
            break;
        CSelectObject select(dc.get(), font.get());
        SIZE extent{};
        if (!::GetTextExtentPoint32W(dc.get(), strText, strText.GetLength(), &extent) ||
            extent.cx <= nCells * face.sizeChar.cx)
            break;
    }
    return face;
}
