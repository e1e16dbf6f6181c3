// The maths of the interpolator nodes: where a fraction falls among the keys, and the value
// between two key values, linear, in HSV space for colours, on the unit sphere for normals and
// along the shortest arc for rotations.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace standin {

// The fraction's place among the keys: the value is keyValue[nFirst] blended with
// keyValue[nFirst + 1] by fWeight (0 when the fraction lies on or outside the end keys).
struct KeySpan {
    size_t nFirst;
    float fWeight;
};

// Keys are in non-decreasing order; a repeated key marks a jump. Nothing for no keys or a
// fraction that is not a number. Keys out of order or not numbers still give a span within
// the list and a weight in [0, 1].
std::optional<KeySpan> FindKeySpan(const std::vector<float>& keys, float fraction);

enum class Blend { Linear, HsvColor, UnitVector, Rotation };

// The interpolated value for a fraction: keyValues holds, per key, nValuesPerKey values of
// nComponents floats each (one value for the single-valued interpolators, the list length for
// Coordinate and Normal). Nothing when there are no keys or too few key values.
std::optional<std::vector<float>> Interpolate(Blend blend, int nComponents,
                                              const std::vector<float>& keys,
                                              const std::vector<float>& keyValues, bool bList,
                                              float fraction);

} // namespace standin
