// ElevationGrid: a height field over the XZ plane, as quads through the face-set builder.
#include "FaceSet.h"
#include "GeometryBuilder.h"

namespace standin {

// The grid needs at least 2 by 2 posts and xDimension * zDimension heights. The product is taken
// in 64 bits so large dimensions cannot overflow the check, and any extra heights are ignored.
Mesh BuildElevationGrid(const SceneNode& node) {
    const int32_t nX = node.Int("xDimension", 0), nZ = node.Int("zDimension", 0);
    const float fSpacingX = node.Float("xSpacing", 1), fSpacingZ = node.Float("zSpacing", 1);
    const std::vector<float>& heights = node.Floats("height");
    // The heights bound the grid's size: a grid larger than its heights draws nothing.
    if (nX < 2 || nZ < 2 || static_cast<uint64_t>(nX) * static_cast<uint64_t>(nZ) > heights.size())
        return {};

    std::vector<float> points;
    std::vector<float> texCoords;
    points.reserve(static_cast<size_t>(nX) * nZ * 3);
    texCoords.reserve(static_cast<size_t>(nX) * nZ * 2);
    // Post (i, j) sits at (i * xSpacing, height[j * xDimension + i], j * zSpacing), and its
    // default texture coordinates run from 0 to 1 across the grid: in a 3 by 2 grid, post (1, 1)
    // gets (0.5, 1).
    for (int32_t j = 0; j < nZ; ++j)
        for (int32_t i = 0; i < nX; ++i) {
            points.insert(points.end(), {fSpacingX * static_cast<float>(i),
                                         heights[static_cast<size_t>(j) * nX + i],
                                         fSpacingZ * static_cast<float>(j)});
            texCoords.insert(texCoords.end(), {static_cast<float>(i) / static_cast<float>(nX - 1),
                                               static_cast<float>(j) / static_cast<float>(nZ - 1)});
        }
    // Quads counter-clockwise seen from above, one face per grid cell in row order.
    std::vector<int32_t> coordIndex;
    coordIndex.reserve(static_cast<size_t>(nX - 1) * (nZ - 1) * 5);
    for (int32_t j = 0; j + 1 < nZ; ++j)
        for (int32_t i = 0; i + 1 < nX; ++i) {
            // In a 3-wide grid the first cell is the quad 0, 3, 4, 1, closed by -1 as the face-set
            // indices expect.
            const int32_t a = j * nX + i;
            coordIndex.insert(coordIndex.end(), {a, a + nX, a + nX + 1, a + 1, -1});
        }

    FaceSetInput input;
    input.pPoints = &points;
    input.pCoordIndex = &coordIndex;
    input.pColors = &node.Child("color").Floats("color");
    input.bColorPerVertex = node.Bool("colorPerVertex", true);
    input.pNormals = &node.Child("normal").Floats("vector");
    input.bNormalPerVertex = node.Bool("normalPerVertex", true);
    const std::vector<float>& givenTexCoords = node.Child("texCoord").Floats("point");
    // Given texture coordinates replace the computed ones once they hold at least one pair.
    input.pTexCoords = givenTexCoords.size() >= 2 ? &givenTexCoords : &texCoords;
    input.bCcw = node.Bool("ccw", true);
    input.bSolid = node.Bool("solid", true);
    input.fCreaseAngle = node.Float("creaseAngle", 0);
    return BuildFaceSet(input);
}

} // namespace standin
