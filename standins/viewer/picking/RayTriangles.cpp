/*
 * Intersects a ray with single triangles and with indexed triangle meshes. IntersectMesh
 * transforms each triangle's vertices by the world matrix and keeps the smallest distance
 * IntersectTriangle gives. Distances are measured in lengths of the ray's direction.
 */
#include "RayTriangles.h"

#include <cmath>

#include "math/Transform.h"

namespace standin {

std::optional<float> IntersectTriangle(const Ray& ray, glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    // Moller-Trumbore: solve origin + t * direction = a + u * (b - a) + v * (c - a).
    const glm::vec3 edge1 = b - a;
    const glm::vec3 edge2 = c - a;
    const glm::vec3 p = glm::cross(ray.direction, edge2);
    const float fDeterminant = glm::dot(edge1, p);
    // The threshold scales with the edge lengths, so the parallel test does not depend on the
    // triangle's size.
    const float fScale = glm::length(edge1) * glm::length(edge2);
    if (!std::isfinite(fDeterminant) || !(std::fabs(fDeterminant) > 1e-9f * fScale))
        return std::nullopt; // parallel to the plane, degenerate or not finite
    const float fInverse = 1.0f / fDeterminant;
    const glm::vec3 s = ray.origin - a;
    const float u = glm::dot(s, p) * fInverse;
    // The negated comparisons also reject NaN.
    if (!(u >= 0 && u <= 1))
        return std::nullopt;
    const glm::vec3 q = glm::cross(s, edge1);
    const float v = glm::dot(ray.direction, q) * fInverse;
    if (!(v >= 0 && u + v <= 1))
        return std::nullopt;
    const float t = glm::dot(edge2, q) * fInverse;
    // Only hits strictly in front of the origin count, so a ray starting on a surface does not hit
    // it at 0.
    if (!(t > 0) || !std::isfinite(t))
        return std::nullopt;
    return t;
}

std::optional<float> IntersectMesh(const Ray& ray, const std::vector<float>& positions,
                                   const std::vector<uint32_t>& indices, const glm::mat4& world) {
    const size_t nVertices = positions.size() / 3;
    auto vertex = [&](uint32_t nIndex) {
        const float* p = &positions[size_t{nIndex} * 3];
        return TransformPoint(world, {p[0], p[1], p[2]});
    };
    std::optional<float> nearest;
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        if (indices[i] >= nVertices || indices[i + 1] >= nVertices || indices[i + 2] >= nVertices)
            continue;
        const std::optional<float> t = IntersectTriangle(
            ray, vertex(indices[i]), vertex(indices[i + 1]), vertex(indices[i + 2]));
        if (t && (!nearest || *t < *nearest))
            nearest = t;
    }
    return nearest;
}

} // namespace standin
