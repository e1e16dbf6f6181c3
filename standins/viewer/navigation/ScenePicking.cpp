/*
 * Walks the draw list and keeps the triangle mesh whose ray hit is nearest; the returned item
 * pointer points into list.items, so it is only good while those items are.
 */
#include "ScenePicking.h"

#include "RayTriangles.h"

namespace standin {

std::optional<PickedShape> PickShape(const DrawList& list, const Ray& ray) {
    std::optional<PickedShape> nearest;
    for (const DrawItem& item : list.items) {
        if (!item.spMesh || item.spMesh->primitive != Primitive::Triangles)
            continue;
        const std::optional<float> t =
            IntersectMesh(ray, item.spMesh->positions, item.spMesh->indices, item.world);
        if (t && (!nearest || *t < nearest->fDistance))
            nearest = PickedShape{&item, *t, ray.origin + ray.direction * *t};
    }
    return nearest;
}

} // namespace standin
