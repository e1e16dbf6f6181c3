/*
 * Keeps the camera's position, unit orientation and field of view, and each setter refuses invalid
 * input so the stored state stays usable. VerticalFieldOfView turns the stored angle across the
 * smaller side into the vertical angle that both the projection and picking use, so
 * ProjectionMatrix and RayThroughPixel agree on what a pixel shows.
 */
#include "Camera.h"

#include <algorithm>

namespace standin {

namespace {

constexpr float kPi = 3.14159265358979f;

float SafeAspect(float fAspect) {
    return std::isfinite(fAspect) && fAspect > 0.0f ? fAspect : 1.0f;
}

} // namespace

// Each setter applies on its own, so one invalid value leaves only that member at its default.
Camera Camera::FromViewpoint(glm::vec3 position, const Rotation& orientation, float fFieldOfView) {
    Camera camera;
    camera.SetPosition(position);
    camera.SetOrientation(orientation);
    camera.SetFieldOfView(fFieldOfView);
    return camera;
}

bool Camera::SetPosition(glm::vec3 position) {
    if (!IsFinite(position))
        return false;
    m_position = position;
    return true;
}

bool Camera::SetOrientation(const Rotation& orientation) {
    const glm::vec3 axis = UnitOrZero(orientation.axis);
    // Tests the unit axis rather than the raw one, so an axis whose length overflows to infinity
    // is refused too.
    if (glm::dot(axis, axis) == 0 || !std::isfinite(orientation.fAngle))
        return false;
    m_orientation = ToQuaternion(orientation);
    return true;
}

bool Camera::SetOrientation(const glm::quat& orientation) {
    const float fNorm = glm::length(orientation);
    if (!(fNorm > 0) || !std::isfinite(fNorm))
        return false;
    m_orientation = UnitOrIdentity(orientation);
    return true;
}

bool Camera::SetFieldOfView(float fFieldOfView) {
    if (!(fFieldOfView > 0.0f && fFieldOfView < kPi))
        return false;
    m_fFieldOfView = fFieldOfView;
    return true;
}

float Camera::VerticalFieldOfView(float fAspect) const {
    fAspect = SafeAspect(fAspect);
    // For a width/height ratio of 0.5 and 90 degrees across the width: tan(45°)/0.5 = 2, so the
    // vertical angle is 2·atan(2), about 127 degrees.
    if (fAspect >= 1.0f)
        return m_fFieldOfView;
    // A tall window: the field of view spans the width, the height sees more.
    return 2.0f * std::atan(std::tan(m_fFieldOfView * 0.5f) / fAspect);
}

glm::mat4 Camera::ViewMatrix() const {
    return glm::mat4_cast(glm::conjugate(m_orientation)) * glm::translate(glm::mat4(), -m_position);
}

glm::mat4 Camera::ProjectionMatrix(float fAspect, float fNear, float fFar) const {
    fAspect = SafeAspect(fAspect);
    // Out-of-range planes fall back to a near distance of 0.125 and a far distance ten thousand
    // times the near.
    if (!(fNear > 0.0f) || !std::isfinite(fNear))
        fNear = 0.125f;
    if (!(fFar > fNear) || !std::isfinite(fFar))
        fFar = fNear * 1e4f;
    return glm::perspective(VerticalFieldOfView(fAspect), fAspect, fNear, fFar);
}

Ray Camera::RayThroughPixel(float x, float y, int nWidth, int nHeight) const {
    // Clamped to one pixel so that a zero-sized window does not divide by zero.
    const float fWidth = static_cast<float>(std::max(nWidth, 1));
    const float fHeight = static_cast<float>(std::max(nHeight, 1));
    const float fAspect = fWidth / fHeight;
    const float fHalfHeight = std::tan(VerticalFieldOfView(fAspect) * 0.5f);
    // Eye coordinates of the pixel on the plane one unit in front of the eye.
    const float fEyeX = (2.0f * x / fWidth - 1.0f) * fHalfHeight * fAspect;
    const float fEyeY = (1.0f - 2.0f * y / fHeight) * fHalfHeight;
    const glm::vec3 direction = m_orientation * glm::vec3(fEyeX, fEyeY, -1.0f);
    return {m_position, UnitOrZero(direction)};
}

} // namespace standin
