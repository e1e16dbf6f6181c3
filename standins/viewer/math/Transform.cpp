#include "Transform.h"

namespace standin {

glm::mat4 TransformMatrix(const TransformFields& fields) noexcept {
    const glm::mat4 identity;
    const glm::quat scaleOrientation = ToQuaternion(fields.scaleOrientation);
    return glm::translate(identity, fields.translation + fields.center) *
           glm::mat4_cast(ToQuaternion(fields.rotation) * scaleOrientation) *
           glm::scale(identity, fields.scale) * glm::mat4_cast(glm::conjugate(scaleOrientation)) *
           glm::translate(identity, -fields.center);
}

glm::vec3 TransformPoint(const glm::mat4& m, glm::vec3 p) noexcept {
    const glm::vec4 out = m * glm::vec4(p, 1);
    if (out.w == 0 || out.w == 1)
        return glm::vec3(out);
    return glm::vec3(out) / out.w;
}

glm::mat4 InverseAffine(const glm::mat4& m) noexcept {
    // Singular against the scale of the matrix's own columns, so that a tiny but sound scale
    // still inverts and a flattening one computed with rounding does not.
    const glm::mat3 linear(m);
    const float fBound = glm::length(linear[0]) * glm::length(linear[1]) * glm::length(linear[2]);
    const float fDeterminant = glm::determinant(linear);
    if (!std::isfinite(fBound) || !(std::fabs(fDeterminant) > 1e-6f * fBound) ||
        !IsFinite(glm::vec3(m[3])))
        return {};
    return glm::inverse(m);
}

} // namespace standin
