// VRML's SFRotation, an axis and an angle, and the unit quaternions that compose rotations.
// Scene values are untrusted: a zero or non-finite axis or angle means no rotation.
#pragma once

#include "MathTypes.h"

namespace standin {

// An axis and an angle in radians, right-handed about the axis.
struct Rotation {
    glm::vec3 axis{0, 0, 1};
    float fAngle = 0;
};

inline bool operator==(const Rotation& a, const Rotation& b) noexcept {
    return a.axis == b.axis && a.fAngle == b.fAngle;
}
inline bool operator!=(const Rotation& a, const Rotation& b) noexcept {
    return !(a == b);
}

inline bool IsFinite(glm::vec3 v) noexcept {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The unit vector along v; the zero vector (or a non-finite one) gives zero.
glm::vec3 UnitOrZero(glm::vec3 v) noexcept;

// A zero or non-finite axis or angle gives no rotation.
glm::quat ToQuaternion(const Rotation& rotation) noexcept;
// The unit quaternion along q; a zero or non-finite one gives no rotation.
glm::quat UnitOrIdentity(const glm::quat& q) noexcept;
// Angle in [0, pi]; no rotation comes back as the +Z axis and angle 0.
Rotation ToRotation(const glm::quat& q) noexcept;

inline glm::mat4 RotationMatrix(const Rotation& rotation) noexcept {
    return glm::mat4_cast(ToQuaternion(rotation));
}

} // namespace standin
