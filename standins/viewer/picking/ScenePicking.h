// What a click hits in the frame last drawn: the nearest Shape under a pixel, exactly against
// the triangles drawn.
#pragma once

#include <optional>
#include <vector>

#include "math/Ray.h"
#include "render/DrawList.h"

namespace standin {

// Owns what it tells: the events a click sends reach the host, whose repaint (or closing of
// the viewer) replaces the draw list the shape was found in.
struct PickedShape {
    std::vector<CComPtr<INodeObject>> path; // from a root node down to the Shape
    float fDistance;                        // along the ray, in scene units
    glm::vec3 point;                        // where the ray meets the shape, in the scene
};

// The nearest shape drawn with triangles that the ray meets; lines and points are not picked.
std::optional<PickedShape> PickShape(const DrawList& list, const Ray& ray);

} // namespace standin
