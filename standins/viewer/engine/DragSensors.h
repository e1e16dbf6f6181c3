// What the drag sensors (PlaneSensor, SphereSensor, CylinderSensor) make of the pointer: the
// virtual geometry that the press over their geometry sets up, and the values each later
// bearing gives on it. Everything here is in the sensor's own coordinates, as they were at the
// press; the scene runtime carries the bearings there and sends the events.
#pragma once

#include <optional>

#include "math/Ray.h"
#include "math/Rotation.h"

namespace standin {

enum class DragKind { Plane, Sphere, Cylinder };

// A drag sensor's fields as the press finds them.
struct DragSettings {
    DragKind kind = DragKind::Plane;
    glm::vec3 offset{0, 0, 0};   // PlaneSensor
    Rotation offsetRotation;     // SphereSensor
    float fOffsetAngle = 0;      // CylinderSensor
    glm::vec2 minPosition{0, 0}; // PlaneSensor: a component above maxPosition's is not clamped
    glm::vec2 maxPosition{-1, -1};
    float fDiskAngle = 0.262f; // CylinderSensor: a bearing nearer the Y axis turns a disk
    float fMinAngle = 0;       // CylinderSensor: not clamped when above fMaxAngle
    float fMaxAngle = -1;
};

// One position of the bearing on the virtual geometry: the point it meets (unclamped), and the
// sensor's value there with the offset, clamped (translation_changed for a PlaneSensor,
// rotation_changed for the others).
struct DragStep {
    glm::vec3 trackPoint;
    glm::vec3 translation;
    Rotation rotation;
    float fAngle = 0; // a CylinderSensor's rotation about +Y, which autoOffset keeps as offset
};

class DragTracker {
public:
    // A press: the point where the bearing met the sensor's geometry and the bearing itself
    // set up the virtual geometry (the plane Z = hitPoint.z, the sphere about the origin through
    // hitPoint, or a CylinderSensor's disk or cylinder about the Y axis).
    DragTracker(const DragSettings& settings, glm::vec3 hitPoint, const Ray& bearing) noexcept;

    // A later bearing: the step, or nothing when the bearing cannot be placed on the virtual
    // geometry (a plane seen edge on or behind the eye, a sphere or cylinder of no size).
    std::optional<DragStep> Track(const Ray& bearing) noexcept;

    // Whether a CylinderSensor turns a disk (the bearing at the press was within diskAngle of
    // its Y axis) rather than the side of a cylinder.
    bool DiskMode() const noexcept { return m_bDisk; }

private:
    std::optional<DragStep> TrackPlane(const Ray& bearing) const noexcept;
    std::optional<DragStep> TrackSphere(const Ray& bearing) const noexcept;
    std::optional<DragStep> TrackCylinder(const Ray& bearing) noexcept;

    DragSettings m_settings;
    glm::vec3 m_start;
    bool m_bDisk = false;
    float m_fRadius = 0;   // sphere and cylinder
    float m_fLastTurn = 0; // CylinderSensor: the angle from the start at the last step
    float m_fTurned = 0;   // and all the turns since the press, one step at a time
};

} // namespace standin
