// Polygons with VRML97 face-set semantics turned into a triangle mesh: faces separated by -1,
// colours, normals and texture coordinates per vertex or per face with their own index lists,
// normals generated with a crease angle, ccw and solid, non-convex faces triangulated.
// IndexedFaceSet, ElevationGrid and Extrusion all end here.
#pragma once

#include <cstdint>
#include <vector>

#include "Mesh.h"

namespace standin {

struct FaceSetInput {
    const std::vector<float>* pPoints = nullptr; // x y z each
    const std::vector<int32_t>* pCoordIndex = nullptr;
    const std::vector<float>* pColors = nullptr; // r g b each; null or empty: none
    const std::vector<int32_t>* pColorIndex = nullptr;
    bool bColorPerVertex = true;
    const std::vector<float>* pNormals = nullptr; // null or empty: generated
    const std::vector<int32_t>* pNormalIndex = nullptr;
    bool bNormalPerVertex = true;
    const std::vector<float>* pTexCoords = nullptr; // s t each; null or empty: generated
    const std::vector<int32_t>* pTexCoordIndex = nullptr;
    bool bCcw = true;
    bool bSolid = true;
    float fCreaseAngle = 0;
};

// Faces with fewer than three corners, a corner index out of range or a position that is not
// finite are left out; a colour, normal or texture coordinate index out of range falls back to
// white, the generated normal or the generated coordinate.
Mesh BuildFaceSet(const FaceSetInput& input);

} // namespace standin
