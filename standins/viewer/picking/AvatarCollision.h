// What the viewer's avatar meets in WALK and FLY: the triangles of the shapes drawn and of
// Collision proxies, in the scene. A Collision whose collide is FALSE lets the avatar through
// its children; one with a proxy collides with the proxy in their place. Each shape keeps its
// box in the scene, so that a move looks at the triangles of the shapes near it only.
//
// The body is a column of spheres of the collision distance: from the eye down to the step
// height above the feet (a radius higher, so that a step the avatar may climb does not stop
// it). A move goes as far as no sphere comes nearer to a triangle than the collision distance,
// then slides along what stopped it. With gravity the eye then stands at the avatar's height
// above the first surface straight below it: it falls to a lower one, climbs one at most the
// step height higher, and a higher one stops the move. With nothing below, the eye keeps its
// height.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "math/BoundingBox.h"
#include "navigation/Avatar.h"
#include "render/DrawList.h"

namespace standin {

class AvatarCollision final : public AvatarSurroundings {
public:
    // Takes what the list's shapes and proxies collide with, holding their meshes; nothing in
    // the list is kept.
    void Rebuild(const DrawList& list);
    void Clear();

    glm::vec3 Move(glm::vec3 eye, glm::vec3 offset, bool bGravity,
                   const AvatarSize& avatar) override;

    // The Collision nodes the avatar began to touch (came within the collision distance of
    // their geometry or proxy) in the moves since the last call: each once per touch.
    std::vector<CComPtr<INodeObject>> TakeCollisionStarts();

private:
    struct Collider {
        std::shared_ptr<const Mesh> spMesh;
        glm::mat4 world;
        BoundingBox box;              // in the scene
        std::vector<uint32_t> groups; // the Collision nodes above it, in m_groups
    };
    struct Triangle {
        glm::vec3 a, b, c;
        uint32_t nCollider;
    };
    struct Swept {
        glm::vec3 end;
        float fDone; // the share of the offset gone
        bool bStopped;
    };
    struct Nearest {
        float fDistance;
        glm::vec3 away; // from the triangle towards the body, unit length
        uint32_t nCollider;
    };

    // The triangles of the shapes whose boxes meet region, in the scene.
    std::vector<Triangle> TrianglesIn(const BoundingBox& region) const;
    // How near the body with its eye at eye comes to the triangles.
    static Nearest NearestTo(glm::vec3 eye, const std::vector<float>& depths,
                             const std::vector<Triangle>& triangles);
    // The move as far as the body stays clear of the triangles.
    static Swept Sweep(glm::vec3 from, glm::vec3 offset, const std::vector<float>& depths,
                       float fRadius, const std::vector<Triangle>& triangles);
    // The first surface straight below the eye: its height.
    std::optional<float> GroundBelow(glm::vec3 eye) const;
    // Notes the Collision nodes whose geometry the body touches with its eye at eye.
    void Touch(glm::vec3 eye, const std::vector<float>& depths, float fRadius);

    std::vector<Collider> m_colliders;
    std::vector<CComPtr<INodeObject>> m_groups;
    std::vector<CComPtr<INodeObject>> m_touching; // Collision nodes the avatar touches now
    std::vector<CComPtr<INodeObject>> m_starts;
};

} // namespace standin
