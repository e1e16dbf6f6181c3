// Geometry converted once from a geometry node into arrays that OpenGL draws as they are:
// per-vertex positions, optional normals, colours and texture coordinates, and an index list.
#pragma once

#include <cstdint>
#include <vector>

#include "math/BoundingBox.h"
#include "math/Transform.h"

namespace standin {

enum class Primitive { Triangles, Lines, Points };

struct Mesh {
    Primitive primitive = Primitive::Triangles;
    std::vector<float> positions; // x y z per vertex
    std::vector<float> normals;   // x y z per vertex; empty for unlit lines and points
    std::vector<float> colors;    // r g b per vertex, or empty
    std::vector<float> texCoords; // s t per vertex, or empty
    std::vector<uint32_t> indices;
    // Back faces are culled; front faces wind counter-clockwise whatever the node's ccw said.
    bool bSolid = true;
    BoundingBox bounds; // around the finite positions; empty when there are none

    size_t VertexCount() const noexcept { return positions.size() / 3; }
    bool Empty() const noexcept { return indices.empty(); }
};

} // namespace standin
