// What a click hits in the frame last drawn: the nearest Shape under a pixel, exactly against
// the triangles drawn.
#pragma once

#include <optional>

#include "Camera.h"
#include "render/DrawList.h"

namespace standin {

struct PickedShape {
    const DrawItem* pItem;
    float fDistance; // along the ray, in scene units
    Vec3 point;      // where the ray meets the shape, in the scene
};

// The nearest shape drawn with triangles that the ray meets; lines and points are not picked.
std::optional<PickedShape> PickShape(const DrawList& list, const Ray& ray);

} // namespace standin
