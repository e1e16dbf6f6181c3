/*
 * Converts between axis-angle rotations and unit quaternions, turning zero, non-finite or
 * degenerate input into the identity instead of passing NaNs on; ToRotation normalizes first, then
 * reads the axis from the vector part.
 */
#include "Rotation.h"

namespace standin {

glm::vec3 UnitOrZero(glm::vec3 v) noexcept {
    const float fLength = glm::length(v);
    return fLength > 0 && std::isfinite(fLength) ? v / fLength : glm::vec3();
}

glm::quat ToQuaternion(const Rotation& rotation) noexcept {
    const glm::vec3 axis = UnitOrZero(rotation.axis);
    if (axis == glm::vec3() || !std::isfinite(rotation.fAngle))
        return {};
    return glm::angleAxis(rotation.fAngle, axis);
}

glm::quat UnitOrIdentity(const glm::quat& q) noexcept {
    const float fNorm = glm::length(q);
    if (!(fNorm > 0) || !std::isfinite(fNorm))
        return {};
    return q / fNorm;
}

Rotation ToRotation(const glm::quat& quaternion) noexcept {
    glm::quat q = UnitOrIdentity(quaternion);
    if (q.w < 0)
        q = -q; // the same rotation, by the shorter way round
    const glm::vec3 vector(q.x, q.y, q.z);
    const float fSin = glm::length(vector);
    // Below this sine the axis cannot be read reliably, so the result is the identity: +Z with
    // angle 0.
    if (fSin < 1e-7f)
        return {};
    return {vector / fSin, 2 * std::atan2(fSin, q.w)};
}

} // namespace standin
