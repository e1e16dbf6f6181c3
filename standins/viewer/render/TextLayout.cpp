#include "TextLayout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace standin {

namespace {

// The shift that puts the chosen edge (or the middle) of an extent [low, high] at 0, reading
// from `first` (the edge where the text begins) to the other.
float JustifyShift(TextJustify justify, float fLow, float fHigh, bool bBeginsLow) {
    switch (justify) {
    case TextJustify::Middle:
        return -(fLow + fHigh) / 2;
    case TextJustify::End:
        return bBeginsLow ? -fHigh : -fLow;
    case TextJustify::First:
    case TextJustify::Begin:
        break;
    }
    return bBeginsLow ? -fLow : -fHigh;
}

bool Usable(float f) {
    return f > 0 && std::isfinite(f);
}

} // namespace

std::vector<GlyphPlacement> LayOutText(const std::vector<std::vector<float>>& advances,
                                       const FontExtent& font, const TextStyle& style,
                                       const std::vector<float>& lengths, float fMaxExtent) {
    const float s = style.fSize;
    // Along a line: each line's natural run and the stretch that fits it to its length.
    std::vector<float> runs, stretches;
    for (size_t i = 0; i < advances.size(); ++i) {
        const float fRun = style.bHorizontal
                               ? std::accumulate(advances[i].begin(), advances[i].end(), 0.0f) * s
                               : static_cast<float>(advances[i].size()) * s;
        const float fLength = i < lengths.size() ? lengths[i] : 0;
        runs.push_back(fRun);
        stretches.push_back(Usable(fLength) && Usable(fRun) ? fLength / fRun : 1);
    }
    float fLongest = 0;
    for (size_t i = 0; i < runs.size(); ++i)
        fLongest = std::max(fLongest, runs[i] * stretches[i]);
    if (Usable(fMaxExtent) && fLongest > fMaxExtent)
        for (float& fStretch : stretches)
            fStretch *= fMaxExtent / fLongest;

    // Across the lines: the horizontal text's lines go down (topToBottom) or up; the vertical
    // text's columns go right (leftToRight) or left.
    const bool bAcrossBeginsLow = style.bHorizontal ? !style.bTopToBottom : style.bLeftToRight;
    const float fStep = s * style.fSpacing * (bAcrossBeginsLow ? 1.0f : -1.0f);
    const float fLast = fStep * static_cast<float>(advances.empty() ? 0 : advances.size() - 1);
    float fAcrossLow, fAcrossHigh; // the block across its lines, edges of glyphs included
    if (style.bHorizontal) {
        fAcrossLow = std::min(0.0f, fLast) - font.fDescent * s;
        fAcrossHigh = std::max(0.0f, fLast) + font.fAscent * s;
    } else {
        fAcrossLow = std::min(0.0f, fLast);
        fAcrossHigh = std::max(0.0f, fLast) + s;
    }
    // FIRST keeps the first line's baseline (or the first column's left edge) at 0.
    const float fAcrossShift =
        style.minor == TextJustify::First
            ? 0
            : JustifyShift(style.minor, fAcrossLow, fAcrossHigh, bAcrossBeginsLow);

    const bool bAlongBeginsLow = style.bHorizontal ? style.bLeftToRight : !style.bTopToBottom;
    std::vector<GlyphPlacement> placements;
    for (size_t i = 0; i < advances.size(); ++i) {
        const float fRun = runs[i] * stretches[i];
        const float fAlongShift = bAlongBeginsLow ? JustifyShift(style.major, 0, fRun, true)
                                                  : JustifyShift(style.major, -fRun, 0, false);
        const float fAcross = fStep * static_cast<float>(i) + fAcrossShift;
        float fPen = 0; // from the line's beginning, along its direction
        for (size_t j = 0; j < advances[i].size(); ++j) {
            const float fAdvance = (style.bHorizontal ? advances[i][j] * s : s) * stretches[i];
            const float fStart = bAlongBeginsLow ? fPen : -fPen - fAdvance;
            fPen += fAdvance;
            GlyphPlacement placement{i, j, {}, {}};
            if (style.bHorizontal) {
                placement.origin = {fStart + fAlongShift, fAcross};
                placement.scale = {s * stretches[i], s};
            } else {
                // A glyph sits in its cell of one size with its baseline above the descent.
                placement.origin = {fAcross, fStart + fAlongShift + font.fDescent * s};
                placement.scale = {s, s * stretches[i]};
            }
            placements.push_back(placement);
        }
    }
    return placements;
}

} // namespace standin
