// Geometry nodes to meshes: one builder per VRML97 geometry node type, chosen from a table.
#pragma once

#include <memory>

#include "Mesh.h"
#include "SceneReader.h"

namespace standin {

// The mesh of a geometry node; null for a type that draws nothing (unknown types) or
// geometry with nothing usable in it.
std::shared_ptr<const Mesh> BuildGeometry(const SceneNode& geometry);

// The builders behind it that need more than a few lines.
Mesh BuildIndexedFaceSet(const SceneNode& node);
Mesh BuildElevationGrid(const SceneNode& node);
Mesh BuildExtrusion(const SceneNode& node);
Mesh BuildIndexedLineSet(const SceneNode& node);
Mesh BuildPointSet(const SceneNode& node);

} // namespace standin
