#include "Primitives.h"

#include <cmath>

namespace standin {

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kSegments = 32; // around the axis of round solids
constexpr int kRings = 16;    // from pole to pole of a sphere

bool Usable(float f) noexcept {
    return std::isfinite(f) && f > 0;
}

void AddVertex(Mesh& mesh, glm::vec3 p, glm::vec3 n, float s, float t) {
    mesh.positions.insert(mesh.positions.end(), {p.x, p.y, p.z});
    mesh.normals.insert(mesh.normals.end(), {n.x, n.y, n.z});
    mesh.texCoords.insert(mesh.texCoords.end(), {s, t});
}

void AddQuad(Mesh& mesh, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    mesh.indices.insert(mesh.indices.end(), {a, b, c, a, c, d});
}

// The point at angle a around the Y axis, where 0 is the back (-Z) and angles grow
// counter-clockwise seen from above, as VRML97 wraps textures around round solids.
glm::vec3 Around(float a, float fRadius, float y) noexcept {
    return {-std::sin(a) * fRadius, y, -std::cos(a) * fRadius};
}

// A disc across Y at height y, facing up or down.
void AddDisc(Mesh& mesh, float fRadius, float y, bool bUp) {
    const uint32_t nCenter = static_cast<uint32_t>(mesh.VertexCount());
    const glm::vec3 n{0, bUp ? 1.0f : -1.0f, 0};
    AddVertex(mesh, {0, y, 0}, n, 0.5f, 0.5f);
    for (int i = 0; i <= kSegments; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / kSegments;
        const glm::vec3 p = Around(a, fRadius, y);
        AddVertex(mesh, p, n, 0.5f + p.x / (2 * fRadius),
                  bUp ? 0.5f - p.z / (2 * fRadius) : 0.5f + p.z / (2 * fRadius));
    }
    for (uint32_t i = 0; i < kSegments; ++i) {
        if (bUp)
            mesh.indices.insert(mesh.indices.end(), {nCenter, nCenter + 1 + i, nCenter + 2 + i});
        else
            mesh.indices.insert(mesh.indices.end(), {nCenter, nCenter + 2 + i, nCenter + 1 + i});
    }
}

// The side of a cylinder or cone: a band from radius r0 at y0 up to radius r1 at y1.
void AddBand(Mesh& mesh, float r0, float y0, float r1, float y1) {
    const uint32_t nFirst = static_cast<uint32_t>(mesh.VertexCount());
    const float fSlope = (r0 - r1) / (y1 - y0); // the normal leans up by this much per unit out
    for (int i = 0; i <= kSegments; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / kSegments;
        const glm::vec3 out = Around(a, 1, 0);
        const glm::vec3 n = UnitOrZero(glm::vec3{out.x, fSlope, out.z});
        const float s = static_cast<float>(i) / kSegments;
        AddVertex(mesh, Around(a, r0, y0), n, s, 0);
        AddVertex(mesh, Around(a, r1, y1), n, s, 1);
    }
    for (uint32_t i = 0; i < kSegments; ++i) {
        const uint32_t b = nFirst + 2 * i;
        AddQuad(mesh, b, b + 2, b + 3, b + 1);
    }
}

} // namespace

Mesh BuildBox(glm::vec3 size) {
    Mesh mesh;
    if (!Usable(size.x) || !Usable(size.y) || !Usable(size.z))
        return mesh;
    const glm::vec3 h = size * 0.5f;
    // Each face: its normal and the two in-plane axes along which s and t grow.
    const struct {
        glm::vec3 n, s, t;
    } faces[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    };
    for (const auto& face : faces) {
        const uint32_t nFirst = static_cast<uint32_t>(mesh.VertexCount());
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& st : corners) {
            const glm::vec3 local = face.n + face.s * (2 * st[0] - 1) + face.t * (2 * st[1] - 1);
            AddVertex(mesh, {local.x * h.x, local.y * h.y, local.z * h.z}, face.n, st[0], st[1]);
        }
        AddQuad(mesh, nFirst, nFirst + 1, nFirst + 2, nFirst + 3);
    }
    return mesh;
}

Mesh BuildSphere(float fRadius) {
    Mesh mesh;
    if (!Usable(fRadius))
        return mesh;
    for (int ring = 0; ring <= kRings; ++ring) {
        const float fPolar = kPi * static_cast<float>(ring) / kRings; // 0 at the bottom pole
        const float y = -std::cos(fPolar), r = std::sin(fPolar);
        for (int i = 0; i <= kSegments; ++i) {
            const float a = 2 * kPi * static_cast<float>(i) / kSegments;
            const glm::vec3 n = Around(a, r, y);
            AddVertex(mesh, n * fRadius, n, static_cast<float>(i) / kSegments,
                      static_cast<float>(ring) / kRings);
        }
    }
    for (uint32_t ring = 0; ring < kRings; ++ring)
        for (uint32_t i = 0; i < kSegments; ++i) {
            const uint32_t b = ring * (kSegments + 1) + i, above = b + kSegments + 1;
            AddQuad(mesh, b, b + 1, above + 1, above);
        }
    return mesh;
}

Mesh BuildCylinder(float fRadius, float fHeight, bool bSide, bool bTop, bool bBottom) {
    Mesh mesh;
    if (!Usable(fRadius) || !Usable(fHeight))
        return mesh;
    const float h = fHeight / 2;
    if (bSide)
        AddBand(mesh, fRadius, -h, fRadius, h);
    if (bTop)
        AddDisc(mesh, fRadius, h, true);
    if (bBottom)
        AddDisc(mesh, fRadius, -h, false);
    return mesh;
}

Mesh BuildCone(float fBottomRadius, float fHeight, bool bSide, bool bBottom) {
    Mesh mesh;
    if (!Usable(fBottomRadius) || !Usable(fHeight))
        return mesh;
    const float h = fHeight / 2;
    if (bSide)
        AddBand(mesh, fBottomRadius, -h, 0, h);
    if (bBottom)
        AddDisc(mesh, fBottomRadius, -h, false);
    return mesh;
}

} // namespace standin
