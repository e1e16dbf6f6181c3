/*
 * Moves the viewer's avatar against the scene's triangles and reports the Collision nodes it
 * starts to touch. Rebuild flattens a DrawList into colliders, each holding a mesh, a world
 * matrix, a scene box and indices of its Collision nodes in m_groups. Move gathers the triangles
 * near the body's column and sweeps the column of spheres along the offset with Sweep and
 * NearestTo. It then slides the rest of the move along the blocking surface and, with gravity,
 * snaps to the ground found by GroundBelow. Last, Touch compares the groups touched now with
 * m_touching and queues new touches in m_starts until TakeCollisionStarts drains them.
 */
#include "AvatarCollision.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

#include "RayTriangles.h"
#include "math/Rotation.h"
#include "render/SceneReader.h"

namespace standin {

namespace {

// At most this many spheres make the body, and a move is checked in at most this many steps
// (each half the collision distance, so that no wall is stepped over) and then halved this
// many times to find where it stops.
constexpr size_t kMaxSpheres = 16;
// This is a float so it can bound std::clamp on the float step count; with a radius of 0.25, a
// 10-unit move needs 10 / 0.125 = 80 steps, well under the limit.
constexpr float kMaxSteps = 256;
constexpr int kHalvings = 16;
// A stop leaves the body this share of the collision distance nearer, and a body this share
// beyond it still touches.
constexpr float kStopSlack = 1e-3f;
constexpr float kTouchSlack = 1e-2f;

// The comparisons are inclusive, so boxes that only share a face or an edge count as overlapping.
bool Overlap(const BoundingBox& a, const BoundingBox& b) noexcept {
    return glm::all(glm::lessThanEqual(a.lower, b.upper)) &&
           glm::all(glm::lessThanEqual(b.lower, a.upper));
}

BoundingBox Grown(BoundingBox box, float fBy) noexcept {
    box.lower -= glm::vec3(fBy);
    box.upper += glm::vec3(fBy);
    return box;
}

// The point of triangle (a, b, c) nearest p, found by the region of the triangle's plane p
// falls in: a corner, an edge or the face.
glm::vec3 NearestOnTriangle(glm::vec3 p, glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    const glm::vec3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    const glm::vec3 bp = p - b;
    const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    // When vc <= 0, p lies outside edge ab. In the triangle (0,0,0), (2,0,0), (0,2,0), the point p
    // = (1,-1,0) gives d1 = 2, d3 = -2 and vc = -8, so the result is a + ab * 2/4 = (1,0,0).
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + ab * (d1 / (d1 - d3));
    const glm::vec3 cp = p - c;
    const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // Inside the face, vb and vc divided by va + vb + vc are the barycentric weights of b and c.
    const float fScale = 1 / (va + vb + vc);
    return a + ab * (vb * fScale) + ac * (vc * fScale);
}

// The centres of the body's spheres, as depths below the eye: the eye, and down to a radius
// above the step height over the feet, at most a radius apart.
std::vector<float> BodyDepths(const AvatarSize& avatar) {
    // With height 1.6, step 0.75 and collision 0.25, fLowest is 0.6 and fCount is ceil(2.4) = 3,
    // giving depths 0, 0.2, 0.4 and 0.6. When fLowest <= 0, only the eye's sphere remains.
    std::vector<float> depths{0};
    const float fLowest = avatar.fHeight - avatar.fStep - avatar.fCollision;
    if (fLowest > 0) {
        const float fCount =
            std::min(std::ceil(fLowest / avatar.fCollision), static_cast<float>(kMaxSpheres - 1));
        const size_t nCount = static_cast<size_t>(fCount);
        for (size_t i = 1; i <= nCount; ++i)
            depths.push_back(fLowest * static_cast<float>(i) / fCount);
    }
    return depths;
}

// The box around the body's column with its eye at eye.
BoundingBox ColumnBox(glm::vec3 eye, const std::vector<float>& depths) {
    // depths always holds at least 0, so back() is defined; the box is a vertical segment that the
    // callers grow.
    BoundingBox box;
    box.Add(eye);
    box.Add(eye - glm::vec3(0, depths.back(), 0));
    return box;
}

} // namespace

void AvatarCollision::Clear() {
    m_colliders.clear();
    m_groups.clear();
}

void AvatarCollision::Rebuild(const DrawList& list) {
    Clear();
    std::unordered_map<INodeObject*, uint32_t> groupIndex;
    const auto add = [&](const std::shared_ptr<const Mesh>& spMesh, const glm::mat4& world,
                         const std::vector<CComPtr<INodeObject>>& path, size_t nProxyOwner) {
        // Only non-empty triangle meshes collide; lines and points are skipped.
        if (!spMesh || spMesh->primitive != Primitive::Triangles || spMesh->bounds.IsEmpty())
            return;
        Collider collider{spMesh, world, {}, {}};
        for (size_t i = 0; i < path.size(); ++i) {
            const SceneNode node(path[i]);
            if (node.TypeName() != "Collision")
                continue;
            // Its children collide only without a proxy; a proxy's own shapes collide
            // whatever proxies they hold.
            const bool bInProxy = nProxyOwner < path.size() && i >= nProxyOwner;
            if (!node.Bool("collide", true) || (!bInProxy && node.Child("proxy")))
                return;
            // groupIndex gives each Collision node one slot in m_groups across all colliders, so a
            // node met by many shapes is stored once.
            const auto [it, bNew] =
                groupIndex.emplace(path[i], static_cast<uint32_t>(m_groups.size()));
            if (bNew)
                m_groups.emplace_back(path[i]);
            collider.groups.push_back(it->second);
        }
        // The scene box is made of the mesh box's eight corners transformed, so under an affine
        // world matrix it holds the whole transformed mesh; colliders with non-finite boxes are
        // dropped.
        for (int n = 0; n < 8; ++n)
            collider.box.Add(TransformPoint(world, spMesh->bounds.Corner(n)));
        if (IsFinite(collider.box.lower) && IsFinite(collider.box.upper))
            m_colliders.push_back(std::move(collider));
    };
    // Draw items pass SIZE_MAX, so bInProxy is always false for them; proxies pass the index of
    // their Collision node.
    for (const DrawItem& item : list.items)
        add(item.spMesh, item.world, item.path, SIZE_MAX);
    for (const CollisionProxy& proxy : list.proxies)
        add(proxy.spMesh, proxy.world, proxy.path, proxy.nCollision);
}

std::vector<AvatarCollision::Triangle>
AvatarCollision::TrianglesIn(const BoundingBox& region) const {
    std::vector<Triangle> triangles;
    for (size_t n = 0; n < m_colliders.size(); ++n) {
        const Collider& collider = m_colliders[n];
        if (!Overlap(collider.box, region))
            continue;
        // Triangles are transformed anew on each call; indices past the vertices and a trailing
        // partial triangle are skipped.
        const std::vector<float>& positions = collider.spMesh->positions;
        const std::vector<uint32_t>& indices = collider.spMesh->indices;
        const size_t nVertices = positions.size() / 3;
        const auto vertex = [&](uint32_t nIndex) {
            const float* p = &positions[size_t{nIndex} * 3];
            return TransformPoint(collider.world, {p[0], p[1], p[2]});
        };
        for (size_t i = 0; i + 2 < indices.size(); i += 3) {
            if (indices[i] >= nVertices || indices[i + 1] >= nVertices ||
                indices[i + 2] >= nVertices)
                continue;
            const Triangle triangle{vertex(indices[i]), vertex(indices[i + 1]),
                                    vertex(indices[i + 2]), static_cast<uint32_t>(n)};
            BoundingBox box;
            box.Add(triangle.a);
            box.Add(triangle.b);
            box.Add(triangle.c);
            // Degenerate triangles have no face to meet; their edges belong to others.
            const glm::vec3 normal = glm::cross(triangle.b - triangle.a, triangle.c - triangle.a);
            // The squared normal length must be positive and finite, which drops zero-area
            // triangles and those whose coordinates overflow.
            if (Overlap(box, region) && glm::dot(normal, normal) > 0 &&
                std::isfinite(glm::dot(normal, normal)))
                triangles.push_back(triangle);
        }
    }
    return triangles;
}

AvatarCollision::Nearest AvatarCollision::NearestTo(glm::vec3 eye, const std::vector<float>& depths,
                                                    const std::vector<Triangle>& triangles) {
    // With no triangles the distance stays infinite, which Sweep takes as clear at every share.
    Nearest nearest{std::numeric_limits<float>::infinity(), {}, 0};
    for (const Triangle& triangle : triangles)
        for (const float fDepth : depths) {
            const glm::vec3 centre = eye - glm::vec3(0, fDepth, 0);
            const glm::vec3 away =
                centre - NearestOnTriangle(centre, triangle.a, triangle.b, triangle.c);
            const float fDistance = glm::length(away);
            if (fDistance < nearest.fDistance)
                nearest = {fDistance, UnitOrZero(away), triangle.nCollider};
        }
    return nearest;
}

AvatarCollision::Swept AvatarCollision::Sweep(glm::vec3 from, glm::vec3 offset,
                                              const std::vector<float>& depths, float fRadius,
                                              const std::vector<Triangle>& triangles) {
    // A body that starts too near (a viewpoint inside a wall) may move as long as it comes no
    // nearer.
    const float fStart = NearestTo(from, depths, triangles).fDistance;
    // With a radius of 0.25, fClear is normally 0.24975; a body starting 0.1 from a wall gets an
    // fClear of 0.1, so it may move anywhere that keeps it at least that far away.
    const float fClear = std::min(fRadius * (1 - kStopSlack), fStart);
    const auto clear = [&](float fShare) {
        return NearestTo(from + offset * fShare, depths, triangles).fDistance >= fClear;
    };
    // Each step covers at most half a radius: an offset of length 1 with a radius of 0.25 takes
    // ceil(1 / 0.125) = 8 steps of 1/8 each, and a zero offset still takes one step.
    const float fSteps =
        std::clamp(std::ceil(glm::length(offset) / (fRadius / 2)), 1.0f, kMaxSteps);
    float fFree = 0;
    for (float fStep = 1; fStep <= fSteps; ++fStep) {
        const float fShare = fStep / fSteps;
        if (clear(fShare)) {
            fFree = fShare;
            continue;
        }
        // Sixteen halvings between the last clear share and the first blocked one narrow the stop
        // to 1/65536 of a step. The end is kept on the clear side, so the body never finishes
        // nearer than fClear.
        float fBlocked = fShare;
        for (int i = 0; i < kHalvings; ++i) {
            const float fMiddle = (fFree + fBlocked) / 2;
            (clear(fMiddle) ? fFree : fBlocked) = fMiddle;
        }
        return {from + offset * fFree, fFree, true};
    }
    return {from + offset, 1, false};
}

std::optional<float> AvatarCollision::GroundBelow(glm::vec3 eye) const {
    const Ray down{eye, {0, -1, 0}};
    std::optional<float> nearest;
    for (const Collider& collider : m_colliders) {
        const BoundingBox& box = collider.box;
        // A collider can lie under the eye only if its box spans the eye's x and z and reaches
        // down at or below the eye; the ray is then tested against every triangle of its mesh.
        if (!(box.lower.x <= eye.x && eye.x <= box.upper.x && box.lower.z <= eye.z &&
              eye.z <= box.upper.z && box.lower.y <= eye.y))
            continue;
        const std::optional<float> t = IntersectMesh(down, collider.spMesh->positions,
                                                     collider.spMesh->indices, collider.world);
        if (t && (!nearest || *t < *nearest))
            nearest = t;
    }
    if (!nearest)
        return std::nullopt;
    // t is the distance straight down from the eye, so this is the height of the hit point.
    return eye.y - *nearest;
}

glm::vec3 AvatarCollision::Move(glm::vec3 eye, glm::vec3 offset, bool bGravity,
                                const AvatarSize& avatar) {
    const float fRadius = avatar.fCollision;
    if (!IsFinite(eye) || !IsFinite(offset))
        return eye + offset; // the camera refuses it
    glm::vec3 to = eye + offset;
    const std::vector<float> depths = BodyDepths(avatar);
    if (fRadius > 0) {
        // Growing by the move's length plus a radius holds every triangle any sphere can reach in
        // both sweeps, since the slide never goes farther than the unswept part of the offset.
        const std::vector<Triangle> triangles =
            TrianglesIn(Grown(ColumnBox(eye, depths), glm::length(offset) + fRadius));
        const Swept swept = Sweep(eye, offset, depths, fRadius, triangles);
        to = swept.end;
        if (swept.bStopped) {
            // What is left of the move goes along the surface that stopped it.
            const glm::vec3 away = NearestTo(to, depths, triangles).away;
            // The unswept offset loses its part toward the surface: a rest of (1,0,-1) against a
            // wall whose away is (0,0,1) becomes (1,0,0). With gravity the vertical part is
            // dropped too, leaving height to the ground snap.
            glm::vec3 rest = offset * (1 - swept.fDone);
            rest -= away * glm::dot(rest, away);
            if (bGravity)
                rest.y = 0;
            if (glm::dot(rest, rest) > 0)
                to = Sweep(to, rest, depths, fRadius, triangles).end;
        }
    }
    if (bGravity) {
        if (const std::optional<float> ground = GroundBelow(to)) {
            const float fFeet = to.y - avatar.fHeight;
            // With height 1.6 and step 0.75, the feet of an eye at y = 1.6 are at 0. Ground at 0.5
            // lifts the eye to 2.1, while ground at 0.9 rejects the whole move and returns the
            // starting eye.
            if (*ground - fFeet > avatar.fStep * (1 + kStopSlack) + 1e-6f)
                return eye; // too high a step
            to.y = *ground + avatar.fHeight;
        }
    }
    // Touch runs only on the final position and also with a zero radius, where it empties
    // m_touching; the early returns above skip it.
    Touch(to, depths, fRadius);
    return to;
}

void AvatarCollision::Touch(glm::vec3 eye, const std::vector<float>& depths, float fRadius) {
    std::vector<CComPtr<INodeObject>> touching;
    if (fRadius > 0) {
        // The reach is 1% beyond the radius, so a body that Sweep stopped just outside 0.999 of
        // the radius still counts as touching.
        const float fReach = fRadius * (1 + kTouchSlack);
        for (const Triangle& triangle : TrianglesIn(Grown(ColumnBox(eye, depths), fReach))) {
            // Each triangle is measured alone, so every touched triangle adds its groups, not just
            // the nearest one.
            if (NearestTo(eye, depths, {triangle}).fDistance > fReach)
                continue;
            for (const uint32_t nGroup : m_colliders[triangle.nCollider].groups)
                if (std::find(touching.begin(), touching.end(), m_groups[nGroup]) == touching.end())
                    touching.push_back(m_groups[nGroup]);
        }
    }
    // A node is queued only if it was not touched after the previous Move and is not already
    // queued, so staying in contact raises no further starts.
    for (const CComPtr<INodeObject>& spNode : touching)
        if (std::find(m_touching.begin(), m_touching.end(), spNode) == m_touching.end() &&
            std::find(m_starts.begin(), m_starts.end(), spNode) == m_starts.end())
            m_starts.push_back(spNode);
    m_touching = std::move(touching);
}

std::vector<CComPtr<INodeObject>> AvatarCollision::TakeCollisionStarts() {
    // Returns the queued starts and leaves the queue empty.
    return std::exchange(m_starts, {});
}

} // namespace standin
