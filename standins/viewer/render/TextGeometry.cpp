/*
 * Turns a Text node into one flat mesh. BuildText first caps the character count, then builds a
 * GlyphSource: a memory DC holding the TrueType font that CreateTextFont picks from the
 * FontStyle's family and style. Each character's outline is fetched from the platform once,
 * flattened into em-unit polygons by ReadOutlines, and cached. The cached advances go to
 * LayOutText, which returns a placement per glyph. Each placed copy of an outline is tessellated
 * into a shared vertex and index list, and that list is then expanded into 3D positions, normals
 * and texture coordinates.
 */
#include "TextGeometry.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "PolygonTriangulation.h"
#include "TextLayout.h"
#include "atl/AtlResource.h"

namespace standin {

namespace {

// Outlines are read at this many pixels per em: fine enough that rounding does not show.
constexpr int kEmPixels = 256;
// A Text node with more characters than this is not drawn: a few kilobytes of file would
// otherwise ask for millions of glyphs.
constexpr size_t kMaxCharacters = 65536;
// Segments per curve of an outline.
constexpr int kCurveSteps = 6;

// One character's cached shape. When the platform cannot read the character, the entry keeps no
// outlines and a zero advance, so it takes no space in the line and draws nothing.
struct GlyphShape {
    std::vector<std::vector<glm::vec2>> outlines; // in ems, y up from the baseline
    float fAdvance = 0;                           // in ems
};

// The faces tried for each VRML family, in order; the platform's mapper picks a TrueType face
// of the family's kind when none is installed.
struct FamilyFaces {
    const wchar_t* pszFamily;
    BYTE nPitchAndFamily;
    const wchar_t* faces[3];
};

// The first entry is the SERIF default that CreateTextFont falls back on.
constexpr FamilyFaces kFamilies[] = {
    {L"SERIF",
     VARIABLE_PITCH | FF_ROMAN,
     {L"Times New Roman", L"DejaVu Serif", L"Liberation Serif"}},
    {L"SANS", VARIABLE_PITCH | FF_SWISS, {L"Arial", L"DejaVu Sans", L"Liberation Sans"}},
    {L"TYPEWRITER",
     FIXED_PITCH | FF_MODERN,
     {L"Courier New", L"DejaVu Sans Mono", L"Liberation Mono"}},
};

// Enumerates installed fonts whose face name matches. The callback sets the flag and returns 0,
// which stops the enumeration at the first match.
bool FaceInstalled(HDC hdc, const wchar_t* pszFace) {
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    wcsncpy_s(query.lfFaceName, pszFace, _TRUNCATE);
    bool bFound = false;
    ::EnumFontFamiliesExW(
        hdc, &query,
        [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM lParam) -> int {
            *reinterpret_cast<bool*>(lParam) = true;
            return 0;
        },
        reinterpret_cast<LPARAM>(&bFound), 0);
    return bFound;
}

// The first family the node names that is one of VRML's three (SERIF without one), in the
// style's weight and slant.
CUniqueFont CreateTextFont(HDC hdc, const std::vector<std::wstring>& families,
                           const std::wstring& style) {
    // Family names are compared exactly and case-sensitively; an empty list or one with no VRML
    // family keeps SERIF.
    const FamilyFaces* pFamily = &kFamilies[0];
    for (const std::wstring& family : families) {
        const auto found =
            std::find_if(std::begin(kFamilies), std::end(kFamilies),
                         [&](const FamilyFaces& f) { return family == f.pszFamily; });
        if (found != std::end(kFamilies)) {
            pFamily = found;
            break;
        }
    }
    LOGFONTW font{};
    // A negative height asks for an em (character height) of kEmPixels pixels rather than a cell
    // height, so pixel results divide by kEmPixels to give ems.
    font.lfHeight = -kEmPixels;
    font.lfWeight = style == L"BOLD" || style == L"BOLDITALIC" ? FW_BOLD : FW_NORMAL;
    font.lfItalic = style == L"ITALIC" || style == L"BOLDITALIC";
    font.lfCharSet = DEFAULT_CHARSET;
    // Limits the choice to TrueType fonts, whose outlines GetGlyphOutlineW can return.
    font.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    font.lfQuality = ANTIALIASED_QUALITY;
    font.lfPitchAndFamily = pFamily->nPitchAndFamily;
    for (const wchar_t* pszFace : pFamily->faces)
        if (FaceInstalled(hdc, pszFace)) {
            wcsncpy_s(font.lfFaceName, pszFace, _TRUNCATE);
            break;
        }
    return CUniqueFont(::CreateFontIndirectW(&font));
}

// FIXED is 16.16: value is the signed integer part and fract the fraction in 65536ths. For
// example, value 128 with fract 32768 is 128.5 pixels, which is 128.5 / 256 ≈ 0.502 em.
glm::vec2 InEms(const POINTFX& point) {
    const auto value = [](FIXED f) {
        return (static_cast<float>(f.value) + static_cast<float>(f.fract) / 65536.0f) / kEmPixels;
    };
    return {value(point.x), value(point.y)};
}

// The outline records GetGlyphOutlineW writes (GGO_NATIVE): polygons of lines, quadratic and
// cubic curves, each curve flattened into short lines.
std::vector<std::vector<glm::vec2>> ReadOutlines(const std::vector<BYTE>& buffer) {
    std::vector<std::vector<glm::vec2>> outlines;
    size_t nAt = 0;
    // Each polygon begins with a TTPOLYGONHEADER whose cb counts the header and all its curves in
    // bytes. A wrong type or a cb that is too small or runs past the buffer ends parsing, so no
    // read leaves the buffer.
    while (nAt + sizeof(TTPOLYGONHEADER) <= buffer.size()) {
        TTPOLYGONHEADER header;
        std::memcpy(&header, buffer.data() + nAt, sizeof header);
        if (header.dwType != TT_POLYGON_TYPE || header.cb < sizeof header ||
            header.cb > buffer.size() - nAt)
            break;
        // The start point is the polygon's first vertex, and each curve continues from whatever
        // point the outline currently ends on.
        std::vector<glm::vec2> outline{InEms(header.pfxStart)};
        size_t nCurve = nAt + sizeof header;
        const size_t nEnd = nAt + header.cb;
        // Each TTPOLYCURVE holds a type and a point count followed by that many POINTFX. A count
        // of zero, or points reaching past this polygon's end, stops this polygon.
        while (nCurve + offsetof(TTPOLYCURVE, apfx) <= nEnd) {
            WORD wType, nPoints;
            std::memcpy(&wType, buffer.data() + nCurve, sizeof wType);
            std::memcpy(&nPoints, buffer.data() + nCurve + sizeof wType, sizeof nPoints);
            const size_t nPointsAt = nCurve + offsetof(TTPOLYCURVE, apfx);
            if (nPoints == 0 || nPointsAt + nPoints * sizeof(POINTFX) > nEnd)
                break;
            std::vector<glm::vec2> points(nPoints);
            for (size_t i = 0; i < nPoints; ++i) {
                POINTFX point;
                std::memcpy(&point, buffer.data() + nPointsAt + i * sizeof point, sizeof point);
                points[i] = InEms(point);
            }
            if (wType == TT_PRIM_QSPLINE) {
                // Off-curve points; between two of them the curve passes their middle.
                for (size_t i = 0; i + 1 < points.size(); ++i) {
                    const glm::vec2 from = outline.back(), control = points[i];
                    const glm::vec2 to =
                        i + 2 < points.size() ? (points[i] + points[i + 1]) / 2.0f : points[i + 1];
                    for (int step = 1; step <= kCurveSteps; ++step) {
                        const float t = static_cast<float>(step) / kCurveSteps;
                        outline.push_back((1 - t) * (1 - t) * from + 2 * (1 - t) * t * control +
                                          t * t * to);
                    }
                }
            } else if (wType == TT_PRIM_CSPLINE) {
                // Each cubic takes three points (two controls and an end) after the current point.
                // Each one adds kCurveSteps points.
                for (size_t i = 0; i + 2 < points.size(); i += 3) {
                    const glm::vec2 p0 = outline.back(), p1 = points[i], p2 = points[i + 1],
                                    p3 = points[i + 2];
                    for (int step = 1; step <= kCurveSteps; ++step) {
                        const float t = static_cast<float>(step) / kCurveSteps, u = 1 - t;
                        outline.push_back(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 +
                                          t * t * t * p3);
                    }
                }
            } else {
                // Line records, and any other record type, add their points as they are.
                outline.insert(outline.end(), points.begin(), points.end());
            }
            nCurve = nPointsAt + nPoints * sizeof(POINTFX);
        }
        // Fewer than three points enclose no area, so such polygons are dropped.
        if (outline.size() >= 3)
            outlines.push_back(std::move(outline));
        nAt = nEnd;
    }
    return outlines;
}

// The glyphs of one font, each read from the platform once.
class GlyphSource {
public:
    // Any step that fails leaves m_hOldFont null, so operator bool reports false and no glyphs are
    // read. If GetTextMetricsW fails, the extent keeps FontExtent's defaults.
    GlyphSource(const std::vector<std::wstring>& families, const std::wstring& style)
        : m_dc(::CreateCompatibleDC(nullptr)) {
        if (!m_dc)
            return;
        m_font = CreateTextFont(m_dc.get(), families, style);
        if (!m_font)
            return;
        m_hOldFont = ::SelectObject(m_dc.get(), m_font.get());
        TEXTMETRICW metrics{};
        if (::GetTextMetricsW(m_dc.get(), &metrics)) {
            m_extent.fAscent = static_cast<float>(metrics.tmAscent) / kEmPixels;
            m_extent.fDescent = static_cast<float>(metrics.tmDescent) / kEmPixels;
        }
    }
    // Putting the old font back before the members are destroyed means m_font is no longer
    // selected when it is deleted. m_font is destroyed before m_dc.
    ~GlyphSource() {
        if (m_hOldFont)
            ::SelectObject(m_dc.get(), m_hOldFont);
    }
    GlyphSource(const GlyphSource&) = delete;
    GlyphSource& operator=(const GlyphSource&) = delete;

    explicit operator bool() const noexcept { return m_hOldFont != nullptr; }
    const FontExtent& Extent() const noexcept { return m_extent; }

    // The returned reference lasts as long as the GlyphSource, because inserting into a std::map
    // never moves existing entries. Failed characters are cached too and are not asked for again.
    const GlyphShape& Glyph(wchar_t ch) {
        const auto found = m_glyphs.find(ch);
        if (found != m_glyphs.end())
            return found->second;
        GlyphShape& shape = m_glyphs[ch];
        // MAT2 entries are FIXED {fract, value}, so {0, 1} is 1.0 and this is the identity matrix.
        const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        GLYPHMETRICS metrics{};
        // Unhinted outlines are the design shapes without grid fitting. The first call, with no
        // buffer, only returns the size the outline needs.
        const UINT nFormat = GGO_NATIVE | GGO_UNHINTED;
        const DWORD nSize =
            ::GetGlyphOutlineW(m_dc.get(), ch, nFormat, &metrics, 0, nullptr, &identity);
        if (nSize == GDI_ERROR)
            return shape;
        // The horizontal advance in pixels at kEmPixels per em; for example, 128 pixels is 0.5 em.
        shape.fAdvance = static_cast<float>(metrics.gmCellIncX) / kEmPixels;
        if (nSize == 0) // a space: an advance, no outline
            return shape;
        std::vector<BYTE> buffer(nSize);
        if (::GetGlyphOutlineW(m_dc.get(), ch, nFormat, &metrics, nSize, buffer.data(),
                               &identity) != GDI_ERROR)
            shape.outlines = ReadOutlines(buffer);
        return shape;
    }

private:
    CUniqueDC m_dc;
    CUniqueFont m_font;
    HGDIOBJ m_hOldFont = nullptr;
    FontExtent m_extent;
    std::map<wchar_t, GlyphShape> m_glyphs;
};

// Any other name, including a lower-case one, gives the fallback.
TextJustify JustifyFromName(const std::wstring& name, TextJustify fallback) {
    if (name == L"FIRST")
        return TextJustify::First;
    if (name == L"BEGIN")
        return TextJustify::Begin;
    if (name == L"MIDDLE")
        return TextJustify::Middle;
    if (name == L"END")
        return TextJustify::End;
    return fallback;
}

// Without a FontStyle every default stands. A size that is not positive and finite becomes 1. A
// spacing of zero is kept and puts all lines on one baseline; a negative or non-finite spacing
// becomes 1.
TextStyle StyleOf(const SceneNode& fontStyle) {
    TextStyle style;
    if (!fontStyle)
        return style;
    const float fSize = fontStyle.Float("size", 1);
    style.fSize = fSize > 0 && std::isfinite(fSize) ? fSize : 1;
    const float fSpacing = fontStyle.Float("spacing", 1);
    style.fSpacing = fSpacing >= 0 && std::isfinite(fSpacing) ? fSpacing : 1;
    const std::vector<std::wstring>& justify = fontStyle.Strings("justify");
    if (!justify.empty())
        style.major = JustifyFromName(justify[0], TextJustify::Begin);
    if (justify.size() > 1)
        style.minor = JustifyFromName(justify[1], TextJustify::First);
    style.bHorizontal = fontStyle.Bool("horizontal", true);
    style.bLeftToRight = fontStyle.Bool("leftToRight", true);
    style.bTopToBottom = fontStyle.Bool("topToBottom", true);
    return style;
}

} // namespace

Mesh BuildText(const SceneNode& node) {
    const std::vector<std::wstring>& strings = node.Strings("string");
    size_t nCharacters = 0;
    for (const std::wstring& line : strings)
        nCharacters += line.size();
    // The count sums every line, so two lines of 40000 characters exceed the limit. Both empty and
    // oversized text return an empty mesh before any GDI object is created.
    if (nCharacters == 0 || nCharacters > kMaxCharacters)
        return {};
    const SceneNode fontStyle = node.Child("fontStyle");
    // Only the first style string is used; without one, PLAIN gives normal weight and no italic.
    const std::vector<std::wstring>& styles =
        fontStyle ? fontStyle.Strings("style") : std::vector<std::wstring>();
    GlyphSource glyphs(fontStyle ? fontStyle.Strings("family") : std::vector<std::wstring>(),
                       styles.empty() ? std::wstring(L"PLAIN") : styles.front());
    if (!glyphs)
        return {};
    const TextStyle style = StyleOf(fontStyle);

    // Pointers into the GlyphSource's cache; they stay valid because glyphs lives until the
    // function returns.
    std::vector<std::vector<const GlyphShape*>> lines;
    std::vector<std::vector<float>> advances;
    for (const std::wstring& line : strings) {
        lines.emplace_back();
        advances.emplace_back();
        for (const wchar_t ch : line) {
            const GlyphShape& shape = glyphs.Glyph(ch);
            lines.back().push_back(&shape);
            advances.back().push_back(shape.fAdvance);
        }
    }
    // A maxExtent of 0 or below leaves the lines at their fitted lengths.
    const float fMaxExtent = node.Float("maxExtent", 0);
    const std::vector<GlyphPlacement> placements =
        LayOutText(advances, glyphs.Extent(), style, node.Floats("length"), fMaxExtent);

    Mesh mesh;
    mesh.bSolid = false;
    std::vector<glm::vec2> vertices;
    for (const GlyphPlacement& placement : placements) {
        const GlyphShape& shape = *lines[placement.nLine][placement.nGlyph];
        // Sizes and spacings far beyond any scene put glyphs at infinity: those are left out
        // rather than handed to the tessellator.
        const glm::vec2 reach = placement.origin + placement.scale;
        if (shape.outlines.empty() || !std::isfinite(placement.origin.x) ||
            !std::isfinite(placement.origin.y) || !std::isfinite(reach.x) ||
            !std::isfinite(reach.y))
            continue;
        // The cached outlines are shared by every repeat of a character, so each placement
        // transforms its own copy.
        std::vector<std::vector<glm::vec2>> placed = shape.outlines;
        for (std::vector<glm::vec2>& outline : placed)
            for (glm::vec2& point : outline)
                point = placement.origin + point * placement.scale;
        // Every glyph's outlines go into the same vertex and index lists, which together make up
        // the one mesh.
        TessellateOutlines(placed, vertices, mesh.indices);
    }
    // Texture coordinates divide by the size; with size 2, a vertex at x = 3 gets s = 1.5.
    for (const glm::vec2& vertex : vertices) {
        mesh.positions.insert(mesh.positions.end(), {vertex.x, vertex.y, 0});
        mesh.normals.insert(mesh.normals.end(), {0, 0, 1});
        mesh.texCoords.insert(mesh.texCoords.end(),
                              {vertex.x / style.fSize, vertex.y / style.fSize});
    }
    return mesh;
}

} // namespace standin
