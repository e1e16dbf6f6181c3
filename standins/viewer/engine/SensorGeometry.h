// Coordinate frames for the sensors the viewer feeds: a Transform node's frame, the frame of a
// node below a chain of Transforms, and a point or an orientation carried into such a frame.
#pragma once

#include <array>

namespace standin {

using Vec3 = std::array<float, 3>;
using Rotation = std::array<float, 4>; // axis x, y, z and angle in radians, as SFRotation

// An affine map: a 3x3 matrix (rows) and a translation, plus the rotation part alone for
// orientations (scales do not turn a viewer's orientation).
struct Frame {
    std::array<Vec3, 3> rows{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    Vec3 offset{0, 0, 0};
    std::array<float, 4> turn{0, 0, 0, 1}; // the rotation as a quaternion x, y, z, w
};

// A Transform's frame: translation * center * rotation * scaleOrientation * scale *
// -scaleOrientation * -center, applied to points of its children.
Frame TransformFrame(const Vec3& translation, const Rotation& rotation, const Vec3& scale,
                     const Rotation& scaleOrientation, const Vec3& center);

// outer applied after inner: points of the inner frame's children reach the outer's parent.
Frame Compose(const Frame& outer, const Frame& inner);

// A world point in the frame's local coordinates. A frame that flattens space (a zero scale)
// has no inverse: the point then stays as it is.
Vec3 ToLocal(const Frame& frame, const Vec3& point);
// A world orientation as seen in the frame's local coordinates.
Rotation ToLocal(const Frame& frame, const Rotation& orientation);

// Inside the box of that centre and size, borders included; a box with a size of zero or
// less along any axis holds nothing.
bool InsideBox(const Vec3& point, const Vec3& center, const Vec3& size);

} // namespace standin
