/*
 * Finds how far along a ray it first meets a triangle mesh. IntersectMesh moves each indexed
 * triangle's corners into the scene with the world matrix and asks IntersectTriangle for the ray
 * parameter, keeping the smallest.
 */
#include "RayTriangles.h"

#include <cmath>

namespace standin {

std::optional<float> IntersectTriangle(const Ray& ray, Vec3 a, Vec3 b, Vec3 c) {
    // Moller-Trumbore: solve origin + t * direction = a + u * (b - a) + v * (c - a).
    const Vec3 edge1 = b - a;
    const Vec3 edge2 = c - a;
    const Vec3 p = Cross(ray.direction, edge2);
    const float fDeterminant = Dot(edge1, p);
    // The threshold grows with the edge lengths, so a triangle counts as edge-on by its angle to
    // the ray, not by its size: edges of length 10 and 10 raise the bar from 1e-9 to 1e-7.
    const float fScale = Length(edge1) * Length(edge2);
    if (!std::isfinite(fDeterminant) || !(std::fabs(fDeterminant) > 1e-9f * fScale))
        return std::nullopt; // parallel to the plane, degenerate or not finite
    const float fInverse = 1.0f / fDeterminant;
    const Vec3 s = ray.origin - a;
    const float u = Dot(s, p) * fInverse;
    // NaN fails every comparison, so writing these tests negated discards a non-finite u or v as
    // well as one outside the triangle.
    if (!(u >= 0 && u <= 1))
        return std::nullopt;
    const Vec3 q = Cross(s, edge1);
    const float v = Dot(ray.direction, q) * fInverse;
    if (!(v >= 0 && u + v <= 1))
        return std::nullopt;
    const float t = Dot(edge2, q) * fInverse;
    // Only hits strictly in front of the origin count; t is measured in lengths of ray.direction,
    // so it is in scene units only for a unit direction.
    if (!(t > 0) || !std::isfinite(t))
        return std::nullopt;
    return t;
}

std::optional<float> IntersectMesh(const Ray& ray, const std::vector<float>& positions,
                                   const std::vector<uint32_t>& indices, const Mat4& world) {
    // Floats left over past the last whole vertex are ignored, and a triangle naming an index
    // beyond the last vertex is skipped rather than read.
    const size_t nVertices = positions.size() / 3;
    auto vertex = [&](uint32_t nIndex) {
        const float* p = &positions[size_t{nIndex} * 3];
        return TransformPoint(world, {p[0], p[1], p[2]});
    };
    std::optional<float> nearest;
    // An incomplete final triple of indices is dropped.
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
