// The viewer's camera: where the eye is, which way it looks and how wide it sees, with the
// view and projection matrices the renderer loads and the rays picking casts.
//
// Conventions are VRML97's: with no rotation the eye looks down -Z with +Y up, and the field of
// view is the angle across the window's smaller side. The camera keeps itself valid: a position
// or orientation with non-finite numbers, a zero rotation axis, or a field of view outside
// (0, pi) is refused and the previous value kept.
#pragma once

#include "math/Ray.h"
#include "math/Transform.h"

namespace standin {

class Camera {
public:
    // The view of a scene without a Viewpoint: at (0, 0, 10), looking down -Z, 45 degrees.
    static constexpr glm::vec3 kDefaultPosition{0.0f, 0.0f, 10.0f};
    static constexpr float kDefaultFieldOfView = 0.785398f;

    // A Viewpoint's position, orientation and fieldOfView; any invalid one keeps its default.
    static Camera FromViewpoint(glm::vec3 position, const Rotation& orientation,
                                float fFieldOfView);

    glm::vec3 Position() const { return m_position; }
    Rotation Orientation() const { return ToRotation(m_orientation); }
    const glm::quat& OrientationQuaternion() const noexcept { return m_orientation; }
    float FieldOfView() const { return m_fFieldOfView; }

    // Each returns false, changing nothing, when the value is refused.
    bool SetPosition(glm::vec3 position);
    bool SetOrientation(const Rotation& orientation);
    bool SetOrientation(const glm::quat& orientation);
    bool SetFieldOfView(float fFieldOfView);

    // The camera's axes in the scene.
    glm::vec3 Forward() const { return m_orientation * glm::vec3(0.0f, 0.0f, -1.0f); }
    glm::vec3 Up() const { return m_orientation * glm::vec3(0.0f, 1.0f, 0.0f); }
    glm::vec3 Right() const { return m_orientation * glm::vec3(1.0f, 0.0f, 0.0f); }

    // The angle the window's height covers for a width/height ratio of fAspect.
    float VerticalFieldOfView(float fAspect) const;
    // Scene to eye coordinates.
    glm::mat4 ViewMatrix() const;
    // Eye to clip coordinates, as glFrustum makes them; fNear and fFar are distances (> 0).
    glm::mat4 ProjectionMatrix(float fAspect, float fNear, float fFar) const;
    // The ray from the eye through pixel (x, y) of a window nWidth x nHeight, y counted down
    // from the top, as window messages give it. Pixel centres are at half-integers.
    Ray RayThroughPixel(float x, float y, int nWidth, int nHeight) const;

private:
    glm::vec3 m_position = kDefaultPosition;
    glm::quat m_orientation;
    float m_fFieldOfView = kDefaultFieldOfView;
};

} // namespace standin
