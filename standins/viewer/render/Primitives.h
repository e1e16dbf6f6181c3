// The four solid primitives of VRML97 as triangle meshes, centred on the origin, with normals
// and the texture mapping VRML97 gives each.
#pragma once

#include "Mesh.h"
#include "math/Transform.h"

namespace standin {

// Non-positive or non-finite sizes give an empty mesh.
Mesh BuildBox(glm::vec3 size);
Mesh BuildSphere(float fRadius);
Mesh BuildCylinder(float fRadius, float fHeight, bool bSide, bool bTop, bool bBottom);
Mesh BuildCone(float fBottomRadius, float fHeight, bool bSide, bool bBottom);

} // namespace standin
