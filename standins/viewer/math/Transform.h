// Affine maps of the scene: a VRML Transform node's matrix, points and directions carried
// through a matrix, and the way back.
#pragma once

#include "Rotation.h"

namespace standin {

// A Transform node's fields, with their VRML defaults.
struct TransformFields {
    glm::vec3 translation{0, 0, 0};
    Rotation rotation;
    glm::vec3 scale{1, 1, 1};
    Rotation scaleOrientation;
    glm::vec3 center{0, 0, 0};
};

// translation * center * rotation * scaleOrientation * scale * -scaleOrientation * -center,
// applied to the points of the Transform's children.
glm::mat4 TransformMatrix(const TransformFields& fields) noexcept;

// With the perspective divide when the matrix has one.
glm::vec3 TransformPoint(const glm::mat4& m, glm::vec3 p) noexcept;
inline glm::vec3 TransformDirection(const glm::mat4& m, glm::vec3 d) noexcept {
    return glm::mat3(m) * d;
}

// The inverse of an affine map. One that flattens space (a zero scale, or one lost to rounding)
// or holds non-finite numbers has none: that gives the identity, which keeps points as they are.
glm::mat4 InverseAffine(const glm::mat4& m) noexcept;

} // namespace standin
