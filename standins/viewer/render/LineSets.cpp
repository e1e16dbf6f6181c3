// IndexedLineSet and PointSet: unlit lines and points, in their own colours when they have
// them.
#include <cmath>

#include "GeometryBuilder.h"

namespace standin {

namespace {

// Copies colour i into rgb only when i names a whole r g b triple; otherwise rgb keeps what the
// caller put there and false comes back. For example, 7 floats hold 2 colours, so i = 2 is
// refused.
bool ColorAt(const std::vector<float>& colors, int64_t i, float* rgb) {
    if (i < 0 || static_cast<uint64_t>(i) >= colors.size() / 3)
        return false;
    for (int k = 0; k < 3; ++k)
        rgb[k] = colors[static_cast<size_t>(i) * 3 + k];
    return true;
}

// Appends point i as a vertex when it exists and is finite.
bool AddPoint(Mesh& mesh, const std::vector<float>& points, int32_t i) {
    if (i < 0 || static_cast<size_t>(i) >= points.size() / 3)
        return false;
    const float* p = &points[static_cast<size_t>(i) * 3];
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
        return false;
    mesh.positions.insert(mesh.positions.end(), p, p + 3);
    return true;
}

} // namespace

Mesh BuildIndexedLineSet(const SceneNode& node) {
    Mesh mesh;
    mesh.primitive = Primitive::Lines;
    const std::vector<float>& points = node.Child("coord").Floats("point");
    const std::vector<int32_t>& coordIndex = node.Ints("coordIndex");
    const std::vector<float>& colors = node.Child("color").Floats("color");
    const std::vector<int32_t>& colorIndex = node.Ints("colorIndex");
    const bool bPerVertex = node.Bool("colorPerVertex", true);
    const bool bColors = colors.size() >= 3;

    size_t nPolyline = 0;
    bool bHasPrevious = false; // the last corner of this polyline was drawn
    for (size_t c = 0; c < coordIndex.size(); ++c) {
        if (coordIndex[c] < 0) {
            ++nPolyline;
            bHasPrevious = false;
            continue;
        }
        // A corner that is skipped adds no colour either, so colors stays one triple per vertex,
        // in step with positions.
        if (!AddPoint(mesh, points, coordIndex[c])) {
            bHasPrevious = false; // a broken corner breaks the line there
            continue;
        }
        if (bColors) {
            // Per vertex, the colour follows the corner's place c in coordIndex, or the coordinate
            // number itself when colorIndex is empty. Per polyline, it follows the polyline count:
            // with colorPerVertex false and no colorIndex, the third polyline takes colour 2. A
            // colorIndex that runs short yields -1, which leaves the corner white.
            const size_t nAt = bPerVertex ? c : nPolyline;
            const int64_t nColor = !colorIndex.empty()
                                       ? (nAt < colorIndex.size() ? colorIndex[nAt] : -1)
                                       : (bPerVertex ? coordIndex[c] : static_cast<int64_t>(nAt));
            float rgb[3] = {1, 1, 1};
            ColorAt(colors, nColor, rgb);
            mesh.colors.insert(mesh.colors.end(), rgb, rgb + 3);
        }
        // Each drawn corner appended exactly one vertex, so nVertex - 1 is the previous drawn
        // corner. bHasPrevious keeps a segment from joining across a -1 or a broken corner.
        const uint32_t nVertex = static_cast<uint32_t>(mesh.VertexCount() - 1);
        if (bHasPrevious)
            mesh.indices.insert(mesh.indices.end(), {nVertex - 1, nVertex});
        bHasPrevious = true;
    }
    return mesh;
}

Mesh BuildPointSet(const SceneNode& node) {
    Mesh mesh;
    mesh.primitive = Primitive::Points;
    const std::vector<float>& points = node.Child("coord").Floats("point");
    const std::vector<float>& colors = node.Child("color").Floats("color");
    const bool bColors = colors.size() >= 3;
    // Colour i stays with point i even when earlier points were skipped as not finite; points past
    // the last colour stay white.
    for (size_t i = 0; i < points.size() / 3; ++i) {
        if (!AddPoint(mesh, points, static_cast<int32_t>(i)))
            continue;
        if (bColors) {
            float rgb[3] = {1, 1, 1};
            ColorAt(colors, static_cast<int64_t>(i), rgb);
            mesh.colors.insert(mesh.colors.end(), rgb, rgb + 3);
        }
        mesh.indices.push_back(static_cast<uint32_t>(mesh.VertexCount() - 1));
    }
    return mesh;
}

} // namespace standin
