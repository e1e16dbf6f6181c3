// Text nodes to meshes: the platform's glyph outlines of the face the FontStyle chooses, laid
// out as the FontStyle says and tessellated with their holes.
#pragma once

#include "Mesh.h"
#include "SceneReader.h"

namespace standin {

// Flat glyphs in the z = 0 plane facing +z, seen from both sides, with texture coordinates of
// one unit per size from the first line's origin. Empty when there is nothing to draw.
Mesh BuildText(const SceneNode& node);

} // namespace standin
