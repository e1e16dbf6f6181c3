// Splitting one planar polygon into triangles, for faces that may be non-convex.
#pragma once

#include <cstdint>
#include <vector>

#include "VectorMath.h"

namespace standin {

// Appends triangles over corners 0..n-1 of the polygon, each counter-clockwise about
// `normal` (the polygon's own orientation). Convex polygons become fans; others are clipped
// ear by ear in the plane across the normal's largest component. Polygons too large to clip
// in reasonable time, and polygons where no ear can be found (self-intersecting), are fanned.
void TriangulatePolygon(const std::vector<Vec3>& corners, Vec3 normal,
                        std::vector<uint32_t>& triangles);

// The polygon's area-weighted normal (Newell's method), not normalised; zero for a degenerate
// polygon.
Vec3 PolygonNormal(const std::vector<Vec3>& corners) noexcept;

} // namespace standin
