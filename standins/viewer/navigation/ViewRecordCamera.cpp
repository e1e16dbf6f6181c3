/*
 * Converts between the camera and the view record. Storing expresses the eye's offset from the
 * centre in the camera's own axes, and applying rotates that offset back into the scene.
 */
#include "ViewRecordCamera.h"

namespace standin {

void StoreCameraInViewRecord(const Camera& camera, glm::vec3 center, ViewRecord& record) {
    const glm::quat& orientation = camera.OrientationQuaternion();
    // The conjugate of the unit orientation undoes it, turning the scene offset into camera axes.
    const glm::vec3 offset = glm::conjugate(orientation) * (camera.Position() - center);
    const Rotation rotation = ToRotation(orientation);
    record.fPanX = offset.x;
    record.fPanY = offset.y;
    record.fDistance = offset.z;
    record.fAxis[0] = rotation.axis.x;
    record.fAxis[1] = rotation.axis.y;
    record.fAxis[2] = rotation.axis.z;
    record.fAngle = rotation.fAngle;
    record.fFieldOfView = camera.FieldOfView();
}

bool ApplyViewRecordToCamera(const ViewRecord& record, glm::vec3 center, Camera& camera) {
    bool bAllUsed = camera.SetOrientation(
        Rotation{{record.fAxis[0], record.fAxis[1], record.fAxis[2]}, record.fAngle});
    // Each call comes before && bAllUsed so it runs even after an earlier part failed.
    bAllUsed = camera.SetFieldOfView(record.fFieldOfView) && bAllUsed;
    const glm::vec3 offset{record.fPanX, record.fPanY, record.fDistance};
    // The offset is rotated by the orientation set above, or by the old one when that was
    // rejected, so the orientation has to be set first.
    bAllUsed = IsFinite(offset) &&
               camera.SetPosition(center + camera.OrientationQuaternion() * offset) && bAllUsed;
    return bAllUsed;
}

} // namespace standin
