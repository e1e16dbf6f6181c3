// Where the glyphs of a Text node go: lines (or columns) of glyphs placed by the FontStyle's
// size, spacing, direction and justification, each line fitted to its length and the whole to
// the maximum extent. Pure arithmetic over glyph advances, apart from the fonts.
#pragma once

#include <cstddef>
#include <vector>

#include "math/MathTypes.h"

namespace standin {

enum class TextJustify { First, Begin, Middle, End };

struct TextStyle {
    float fSize = 1;    // scene units per em
    float fSpacing = 1; // lines apart, in sizes
    TextJustify major = TextJustify::Begin;
    TextJustify minor = TextJustify::First;
    bool bHorizontal = true;
    bool bLeftToRight = true;
    bool bTopToBottom = true;
};

// Of the font, in ems: how far glyphs reach above and below the baseline.
struct FontExtent {
    float fAscent = 0.8f;
    float fDescent = 0.2f;
};

// A glyph's em outline goes to origin + outline * scale.
struct GlyphPlacement {
    size_t nLine;
    size_t nGlyph;
    glm::vec2 origin;
    glm::vec2 scale;
};

// advances: per line, each glyph's advance in ems. lengths: per line, the length it is fitted
// to (0 or missing: its own); maxExtent above 0 shrinks every line evenly so that none is
// longer.
std::vector<GlyphPlacement> LayOutText(const std::vector<std::vector<float>>& advances,
                                       const FontExtent& font, const TextStyle& style,
                                       const std::vector<float>& lengths, float fMaxExtent);

} // namespace standin
