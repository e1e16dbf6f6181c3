// Axis-aligned boxes: the extent of a mesh, the region a sensor watches.
#pragma once

#include <limits>

#include "MathTypes.h"

namespace standin {

struct BoundingBox {
    // Empty until a point is added.
    glm::vec3 lower{std::numeric_limits<float>::infinity()};
    glm::vec3 upper{-std::numeric_limits<float>::infinity()};

    // The box of that centre and size; a size of zero or less (or not a number) along any axis
    // makes an empty box.
    static BoundingBox Centred(glm::vec3 center, glm::vec3 size) noexcept;

    bool IsEmpty() const noexcept { return !glm::all(glm::lessThanEqual(lower, upper)); }
    void Add(glm::vec3 point) noexcept {
        lower = glm::min(lower, point);
        upper = glm::max(upper, point);
    }
    // Borders included; an empty box holds nothing.
    bool Contains(glm::vec3 point) const noexcept {
        return glm::all(glm::lessThanEqual(lower, point)) &&
               glm::all(glm::lessThanEqual(point, upper));
    }
    // Corner n (0 to 7): bit 0 picks upper x, bit 1 upper y, bit 2 upper z.
    glm::vec3 Corner(int n) const noexcept {
        return {(n & 1 ? upper : lower).x, (n & 2 ? upper : lower).y, (n & 4 ? upper : lower).z};
    }
};

inline BoundingBox BoundingBox::Centred(glm::vec3 center, glm::vec3 size) noexcept {
    if (!glm::all(glm::greaterThan(size, glm::vec3(0))))
        return {};
    return {center - size * 0.5f, center + size * 0.5f};
}

} // namespace standin
