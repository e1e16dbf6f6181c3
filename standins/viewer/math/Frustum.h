// Whether a box may show in a view: its corners against the side planes of the view's frustum
// and the plane of the eye.
#pragma once

#include <algorithm>
#include <cmath>

#include "BoundingBox.h"

namespace standin {

// toClip takes the box's coordinates to a perspective view's clip coordinates. False only when
// every corner lies behind the eye or beyond one side plane, so a box that shows is never
// missed; one near a corner of the frustum may count as seen although it is not. There is no
// far plane: the drawing's follows the geometry drawn, which the box is not. An empty box and
// one that non-finite numbers place nowhere are never seen.
inline bool BoxMayBeSeen(const BoundingBox& box, const glm::mat4& toClip) noexcept {
    if (box.IsEmpty())
        return false;
    glm::vec4 corners[8];
    for (int i = 0; i < 8; ++i) {
        corners[i] = toClip * glm::vec4(box.Corner(i), 1);
        if (!std::isfinite(corners[i].x) || !std::isfinite(corners[i].y) ||
            !std::isfinite(corners[i].w))
            return false;
    }
    const auto allBeyond = [&](auto outside) {
        return std::all_of(std::begin(corners), std::end(corners), outside);
    };
    return !allBeyond([](const glm::vec4& c) { return c.w <= 0; }) &&
           !allBeyond([](const glm::vec4& c) { return c.x < -c.w; }) &&
           !allBeyond([](const glm::vec4& c) { return c.x > c.w; }) &&
           !allBeyond([](const glm::vec4& c) { return c.y < -c.w; }) &&
           !allBeyond([](const glm::vec4& c) { return c.y > c.w; });
}

} // namespace standin
