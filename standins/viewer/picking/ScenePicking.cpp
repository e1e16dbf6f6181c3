/*
 * Tests the ray against every draw item drawn with triangles, in list order, and keeps the
 * nearest. Only a strictly smaller distance replaces the current one, so on a tie the earlier item
 * wins. The result copies the Shape's path and so outlives the list.
 */
#include "ScenePicking.h"

#include "RayTriangles.h"

namespace standin {

std::optional<PickedShape> PickShape(const DrawList& list, const Ray& ray) {
    const DrawItem* pNearest = nullptr;
    float fNearest = 0;
    for (const DrawItem& item : list.items) {
        if (!item.spMesh || item.spMesh->primitive != Primitive::Triangles)
            continue;
        const std::optional<float> t =
            IntersectMesh(ray, item.spMesh->positions, item.spMesh->indices, item.world);
        if (t && (!pNearest || *t < fNearest)) {
            pNearest = &item;
            fNearest = *t;
        }
    }
    if (!pNearest)
        return std::nullopt;
    return PickedShape{pNearest->path, fNearest, ray.origin + ray.direction * fNearest};
}

} // namespace standin
