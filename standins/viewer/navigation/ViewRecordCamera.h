// The view service's record and the camera, each made from the other.
//
// The record places the camera relative to the centre the camera turns about: the eye sits at
// centre + orientation * (pan x, pan y, distance), so the first two values shift the camera in
// its view plane in scene units, and the third is its distance from the centre along the view.
// Then come the orientation (axis, angle) and the field of view; the last four values belong to
// whoever set them and are never touched here.
#pragma once

#include "Camera.h"
#include "ViewerInterfaces.h"

namespace standin {

// Fills the record's camera values (the first eight) from the camera.
void StoreCameraInViewRecord(const Camera& camera, glm::vec3 center, ViewRecord& record);

// Moves the camera to the record's view. Values that cannot be used (not finite, a zero axis, a
// field of view outside (0, pi)) leave their part of the camera as it was; false when any was.
bool ApplyViewRecordToCamera(const ViewRecord& record, glm::vec3 center, Camera& camera);

} // namespace standin
