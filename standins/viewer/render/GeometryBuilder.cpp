/*
 * Chooses a builder for a geometry node by matching its TypeName against kGeometryTypes, gives the
 * mesh its bounds and hands it out as a shared, immutable mesh. The small builders read node
 * fields with their defaults and pass them on; the IndexedFaceSet builder copies the node's fields
 * straight into a FaceSetInput.
 */
#include "GeometryBuilder.h"

#include <algorithm>
#include <string_view>

#include "FaceSet.h"
#include "Primitives.h"
#include "TextGeometry.h"

namespace standin {

namespace {

Mesh Box(const SceneNode& node) {
    return BuildBox(node.Vector("size", {2, 2, 2}));
}

Mesh Sphere(const SceneNode& node) {
    return BuildSphere(node.Float("radius", 1));
}

Mesh Cylinder(const SceneNode& node) {
    return BuildCylinder(node.Float("radius", 1), node.Float("height", 2), node.Bool("side", true),
                         node.Bool("top", true), node.Bool("bottom", true));
}

Mesh Cone(const SceneNode& node) {
    return BuildCone(node.Float("bottomRadius", 1), node.Float("height", 2),
                     node.Bool("side", true), node.Bool("bottom", true));
}

struct GeometryType {
    std::string_view name;
    Mesh (*build)(const SceneNode&);
};

// Only finite positions widen the bounds, so a NaN point does not spread into the box.
void SetBounds(Mesh& mesh) {
    const std::vector<float>& p = mesh.positions;
    for (size_t i = 0; i + 2 < p.size(); i += 3) {
        const glm::vec3 v{p[i], p[i + 1], p[i + 2]};
        if (IsFinite(v))
            mesh.bounds.Add(v);
    }
}

constexpr GeometryType kGeometryTypes[] = {
    {"Box", Box},
    {"Sphere", Sphere},
    {"Cylinder", Cylinder},
    {"Cone", Cone},
    {"IndexedFaceSet", BuildIndexedFaceSet},
    {"ElevationGrid", BuildElevationGrid},
    {"Extrusion", BuildExtrusion},
    {"IndexedLineSet", BuildIndexedLineSet},
    {"PointSet", BuildPointSet},
    {"Text", BuildText},
};

} // namespace

std::shared_ptr<const Mesh> BuildGeometry(const SceneNode& geometry) {
    // The first type whose name matches wins; a type that is not in the table gives null.
    for (const GeometryType& type : kGeometryTypes)
        if (type.name == geometry.TypeName()) {
            Mesh mesh = type.build(geometry);
            // An empty mesh gives null rather than a shared empty mesh.
            if (mesh.Empty())
                return nullptr;
            SetBounds(mesh);
            return std::make_shared<const Mesh>(std::move(mesh));
        }
    return nullptr;
}

Mesh BuildIndexedFaceSet(const SceneNode& node) {
    FaceSetInput input;
    input.pPoints = &node.Child("coord").Floats("point");
    input.pCoordIndex = &node.Ints("coordIndex");
    input.pColors = &node.Child("color").Floats("color");
    input.pColorIndex = &node.Ints("colorIndex");
    input.bColorPerVertex = node.Bool("colorPerVertex", true);
    input.pNormals = &node.Child("normal").Floats("vector");
    input.pNormalIndex = &node.Ints("normalIndex");
    input.bNormalPerVertex = node.Bool("normalPerVertex", true);
    input.pTexCoords = &node.Child("texCoord").Floats("point");
    input.pTexCoordIndex = &node.Ints("texCoordIndex");
    input.bCcw = node.Bool("ccw", true);
    input.bSolid = node.Bool("solid", true);
    input.fCreaseAngle = node.Float("creaseAngle", 0);
    return BuildFaceSet(input);
}

} // namespace standin
