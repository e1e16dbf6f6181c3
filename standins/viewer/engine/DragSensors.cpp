#include "DragSensors.h"

#include <algorithm>
#include <cmath>

namespace standin {

namespace {

constexpr float kPi = 3.14159265358979f;

// Where along the ray it first meets the sphere or cylinder whose points p have
// a t^2 + b t + c = 0, in front of the eye; nothing when it misses.
std::optional<float> FirstRoot(float a, float b, float c) {
    const float fDiscriminant = b * b - 4 * a * c;
    if (!(a > 0) || !(fDiscriminant >= 0))
        return std::nullopt;
    const float fRoot = std::sqrt(fDiscriminant);
    for (const float t : {(-b - fRoot) / (2 * a), (-b + fRoot) / (2 * a)})
        if (t >= 0)
            return t;
    return std::nullopt;
}

// Where the ray meets the plane where coordinate nAxis is fValue, in front of the eye.
std::optional<glm::vec3> OnPlane(const Ray& ray, int nAxis, float fValue) {
    if (ray.direction[nAxis] == 0)
        return std::nullopt;
    const float t = (fValue - ray.origin[nAxis]) / ray.direction[nAxis];
    if (!(t >= 0))
        return std::nullopt;
    glm::vec3 point = ray.origin + t * ray.direction;
    point[nAxis] = fValue;
    return point;
}

// The clamp of min/max fields: none when the minimum is above the maximum.
float Clamped(float fValue, float fMin, float fMax) {
    return fMin <= fMax ? std::clamp(fValue, fMin, fMax) : fValue;
}

// The turn about +Y (right-handed) that takes the direction of a to that of b, seen from
// above; 0 when either lies on the axis.
float TurnAboutY(glm::vec3 a, glm::vec3 b) {
    const float fSin = a.z * b.x - a.x * b.z;
    const float fCos = a.x * b.x + a.z * b.z;
    return fSin == 0 && fCos == 0 ? 0 : std::atan2(fSin, fCos);
}

bool IsFiniteStep(const DragStep& step) {
    return IsFinite(step.trackPoint) && IsFinite(step.translation) &&
           IsFinite(step.rotation.axis) && std::isfinite(step.rotation.fAngle);
}

} // namespace

DragTracker::DragTracker(const DragSettings& settings, glm::vec3 hitPoint,
                         const Ray& bearing) noexcept
    : m_settings(settings), m_start(hitPoint) {
    switch (settings.kind) {
    case DragKind::Plane:
        break;
    case DragKind::Sphere:
        m_fRadius = glm::length(hitPoint);
        break;
    case DragKind::Cylinder: {
        // The acute angle between the bearing and the Y axis chooses, once, what is turned.
        const float fLength = glm::length(bearing.direction);
        const float fCos =
            fLength > 0 ? std::min(1.0f, std::abs(bearing.direction.y) / fLength) : 0;
        m_bDisk = std::acos(fCos) < settings.fDiskAngle;
        m_fRadius = glm::length(glm::vec2(hitPoint.x, hitPoint.z));
        break;
    }
    }
}

std::optional<DragStep> DragTracker::Track(const Ray& bearing) noexcept {
    std::optional<DragStep> step;
    switch (m_settings.kind) {
    case DragKind::Plane:
        step = TrackPlane(bearing);
        break;
    case DragKind::Sphere:
        step = TrackSphere(bearing);
        break;
    case DragKind::Cylinder:
        step = TrackCylinder(bearing);
        break;
    }
    if (step && !IsFiniteStep(*step))
        return std::nullopt;
    return step;
}

std::optional<DragStep> DragTracker::TrackPlane(const Ray& bearing) const noexcept {
    // Dragged off the plane (towards its horizon or behind the eye): no event.
    const std::optional<glm::vec3> point = OnPlane(bearing, 2, m_start.z);
    if (!point)
        return std::nullopt;
    DragStep step;
    step.trackPoint = *point;
    step.translation = *point - m_start + m_settings.offset;
    for (int i = 0; i < 2; ++i)
        step.translation[i] =
            Clamped(step.translation[i], m_settings.minPosition[i], m_settings.maxPosition[i]);
    return step;
}

std::optional<DragStep> DragTracker::TrackSphere(const Ray& bearing) const noexcept {
    const glm::vec3 o = bearing.origin, d = bearing.direction;
    const float a = glm::dot(d, d);
    glm::vec3 point;
    if (const std::optional<float> t =
            FirstRoot(a, 2 * glm::dot(o, d), glm::dot(o, o) - m_fRadius * m_fRadius)) {
        point = o + *t * d;
    } else {
        // Past the sphere's outline: the point of the bearing nearest the centre, carried out
        // to the sphere, so that the sphere keeps turning with the pointer.
        const float tNearest = a > 0 ? std::max(0.0f, -glm::dot(o, d) / a) : 0;
        point = o + tNearest * d;
        const float fLength = glm::length(point);
        if (!(fLength > 0))
            return std::nullopt;
        point *= m_fRadius / fLength;
    }
    if (!(m_fRadius > 0))
        return std::nullopt;
    const glm::quat turn(glm::normalize(m_start), glm::normalize(point));
    DragStep step;
    step.trackPoint = point;
    step.rotation = ToRotation(turn * ToQuaternion(m_settings.offsetRotation));
    return step;
}

std::optional<DragStep> DragTracker::TrackCylinder(const Ray& bearing) noexcept {
    std::optional<glm::vec3> point;
    if (m_bDisk) {
        point = OnPlane(bearing, 1, m_start.y);
    } else if (m_fRadius > 0) {
        const glm::vec3 o = bearing.origin, d = bearing.direction;
        const float a = d.x * d.x + d.z * d.z;
        const float b = 2 * (o.x * d.x + o.z * d.z);
        if (const std::optional<float> t =
                FirstRoot(a, b, o.x * o.x + o.z * o.z - m_fRadius * m_fRadius)) {
            point = o + *t * d;
        } else if (a > 0) {
            // Past the cylinder's outline: the point of the bearing nearest the axis, carried
            // out to the cylinder.
            glm::vec3 nearest = o + std::max(0.0f, -b / (2 * a)) * d;
            const float fLength = glm::length(glm::vec2(nearest.x, nearest.z));
            if (fLength > 0) {
                nearest.x *= m_fRadius / fLength;
                nearest.z *= m_fRadius / fLength;
                point = nearest;
            }
        }
    }
    if (!point || !IsFinite(*point))
        return std::nullopt;
    // Turns add up step by step, so that a dial turned round more than once says so.
    const float fTurn = TurnAboutY(m_start, *point);
    float fDelta = fTurn - m_fLastTurn;
    if (fDelta > kPi)
        fDelta -= 2 * kPi;
    else if (fDelta < -kPi)
        fDelta += 2 * kPi;
    m_fLastTurn = fTurn;
    m_fTurned += fDelta;
    DragStep step;
    step.trackPoint = *point;
    step.fAngle =
        Clamped(m_fTurned + m_settings.fOffsetAngle, m_settings.fMinAngle, m_settings.fMaxAngle);
    step.rotation = {{0, 1, 0}, step.fAngle};
    return step;
}

} // namespace standin
