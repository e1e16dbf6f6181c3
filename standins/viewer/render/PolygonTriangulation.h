// Splitting one planar polygon into triangles, for faces that may be non-convex.
#pragma once

#include <cstdint>
#include <vector>

#include "math/Transform.h"

namespace standin {

// Appends triangles over corners 0..n-1 of the polygon, each counter-clockwise about
// `normal` (the polygon's own orientation). Convex polygons become fans; others are clipped
// ear by ear in the plane across the normal's largest component. Polygons too large to clip
// in reasonable time, and polygons where no ear can be found (self-intersecting), go to the
// platform's tessellator, and are fanned only if it fails.
void TriangulatePolygon(const std::vector<glm::vec3>& corners, glm::vec3 normal,
                        std::vector<uint32_t>& triangles);

// The platform's GLU tessellator over the same corners: every region the outline winds round
// is filled (where edges cross, with the nearest corner, as the mesh has no other vertices).
// False, appending nothing, when it fails.
bool TessellatePolygon(const std::vector<glm::vec3>& corners, glm::vec3 normal,
                       std::vector<uint32_t>& triangles);

// The platform's GLU tessellator over outlines in the z = 0 plane, holes included (a glyph's
// outlines): every region the outlines wind round is filled, counter-clockwise about +z. Their
// points are appended to vertices, followed by a new vertex wherever edges cross; triangles
// index vertices. False, appending nothing, when it fails.
bool TessellateOutlines(const std::vector<std::vector<glm::vec2>>& outlines,
                        std::vector<glm::vec2>& vertices, std::vector<uint32_t>& triangles);

// The polygon's area-weighted normal (Newell's method), not normalised; zero for a degenerate
// polygon.
glm::vec3 PolygonNormal(const std::vector<glm::vec3>& corners) noexcept;

} // namespace standin
