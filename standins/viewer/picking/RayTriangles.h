// Where a ray first meets a triangle mesh, exactly: each triangle is tested in scene space as it
// is drawn (both faces count, since a click sees what is shown either way round).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "math/MathTypes.h"
#include "math/Ray.h"

namespace standin {

// The distance along the ray to the triangle (a, b, c), when the ray meets it in front of its
// origin; nothing for a miss, a degenerate triangle or non-finite numbers.
std::optional<float> IntersectTriangle(const Ray& ray, glm::vec3 a, glm::vec3 b, glm::vec3 c);

// The nearest hit with the triangles of a mesh (x y z per vertex, three indices per triangle)
// placed in the scene by world. Indices past the vertices and a trailing partial triangle are
// skipped.
std::optional<float> IntersectMesh(const Ray& ray, const std::vector<float>& positions,
                                   const std::vector<uint32_t>& indices, const glm::mat4& world);

} // namespace standin
