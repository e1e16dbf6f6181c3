/*
 * Builds affine frames from a Transform's fields, composes them down a chain of Transforms, and
 * carries world points and orientations into a frame's local coordinates. Each Frame keeps a 3x3
 * matrix, an offset and a quaternion. Compose multiplies the matrices and the quaternions
 * together, but only rotation frames set a quaternion, so the turn leaves out scales. ToLocal
 * inverts the matrix by Cramer's rule and the turn by conjugation.
 */
#include "SensorGeometry.h"

#include <cmath>

namespace standin {

namespace {

using Quaternion = std::array<float, 4>;

// The axis need not be unit length: dividing sin(angle/2) by its length normalises it, so the
// result is a unit quaternion. For example, axis (0,0,2) with angle π gives s = 1/2 and q =
// (0,0,1,0). A zero axis gives the identity, whatever the angle.
Quaternion ToQuaternion(const Rotation& rotation) {
    const float length = std::sqrt(rotation[0] * rotation[0] + rotation[1] * rotation[1] +
                                   rotation[2] * rotation[2]);
    if (length == 0.0f)
        return {0, 0, 0, 1};
    const float s = std::sin(rotation[3] * 0.5f) / length;
    return {rotation[0] * s, rotation[1] * s, rotation[2] * s, std::cos(rotation[3] * 0.5f)};
}

// The vector part's length is sin(angle/2). Below 1e-7 there is no turn, so the result is angle 0
// about z. Otherwise atan2 yields an angle in (0, 2π).
Rotation ToRotation(const Quaternion& q) {
    const float sinHalf = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    if (sinHalf < 1e-7f)
        return {0, 0, 1, 0};
    return {q[0] / sinHalf, q[1] / sinHalf, q[2] / sinHalf, 2.0f * std::atan2(sinHalf, q[3])};
}

// Hamilton product: rotating by the result applies b first, then a.
Quaternion Multiply(const Quaternion& a, const Quaternion& b) {
    return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
            a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
            a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
            a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

// This is the inverse only for unit quaternions, which is what ToQuaternion and Multiply produce
// here.
Quaternion Conjugate(const Quaternion& q) {
    return {-q[0], -q[1], -q[2], q[3]};
}

Frame RotationFrame(const Rotation& rotation) {
    const Quaternion q = ToQuaternion(rotation);
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    Frame frame;
    frame.rows = {{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                   {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                   {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}}};
    // Offset and scale frames keep the identity turn, so Compose tracks rotations alone.
    frame.turn = q;
    return frame;
}

Frame OffsetFrame(const Vec3& offset) {
    Frame frame;
    frame.offset = offset;
    return frame;
}

Frame ScaleFrame(const Vec3& scale) {
    Frame frame;
    for (size_t i = 0; i < 3; ++i)
        frame.rows[i] = {i == 0 ? scale[0] : 0.0f, i == 1 ? scale[1] : 0.0f,
                         i == 2 ? scale[2] : 0.0f};
    return frame;
}

// Cofactor expansion along the first row.
float Determinant(const std::array<Vec3, 3>& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

Vec3 Negated(const Vec3& v) {
    return {-v[0], -v[1], -v[2]};
}

// The same axis with the angle negated is the inverse rotation.
Rotation Reversed(const Rotation& r) {
    return {r[0], r[1], r[2], -r[3]};
}

} // namespace

// Applies inner first: the offset is the outer matrix applied to inner's offset, plus outer's
// offset. With identity matrices, an outer offset of (1,0,0) and an inner one of (0,2,0) give
// (1,2,0).
Frame Compose(const Frame& outer, const Frame& inner) {
    Frame result;
    for (size_t r = 0; r < 3; ++r) {
        for (size_t c = 0; c < 3; ++c)
            result.rows[r][c] = outer.rows[r][0] * inner.rows[0][c] +
                                outer.rows[r][1] * inner.rows[1][c] +
                                outer.rows[r][2] * inner.rows[2][c];
        result.offset[r] = outer.rows[r][0] * inner.offset[0] + outer.rows[r][1] * inner.offset[1] +
                           outer.rows[r][2] * inner.offset[2] + outer.offset[r];
    }
    result.turn = Multiply(outer.turn, inner.turn);
    return result;
}

Frame TransformFrame(const Vec3& translation, const Rotation& rotation, const Vec3& scale,
                     const Rotation& scaleOrientation, const Vec3& center) {
    // Listed from outermost to innermost. Folding from the identity puts each step inside the
    // previous ones, so -center reaches a point first. With center (1,0,0) and a rotation only, a
    // point is shifted by -1, rotated, then shifted back.
    const Frame steps[] = {OffsetFrame(translation),    OffsetFrame(center),
                           RotationFrame(rotation),     RotationFrame(scaleOrientation),
                           ScaleFrame(scale),           RotationFrame(Reversed(scaleOrientation)),
                           OffsetFrame(Negated(center))};
    Frame frame;
    for (const Frame& step : steps)
        frame = Compose(frame, step);
    return frame;
}

Vec3 ToLocal(const Frame& frame, const Vec3& point) {
    const float det = Determinant(frame.rows);
    if (std::fabs(det) < 1e-12f)
        return point;
    // Removing the offset leaves rows * local = d, which is solved per coordinate below.
    const Vec3 d{point[0] - frame.offset[0], point[1] - frame.offset[1],
                 point[2] - frame.offset[2]};
    // Cramer's rule: the column of m replaced by d, for each coordinate.
    Vec3 local{};
    for (size_t c = 0; c < 3; ++c) {
        std::array<Vec3, 3> replaced = frame.rows;
        for (size_t r = 0; r < 3; ++r)
            replaced[r][c] = d[r];
        // det is known to be nonzero here.
        local[c] = Determinant(replaced) / det;
    }
    return local;
}

// Removing the frame's accumulated turn gives the orientation relative to it. Scales play no part.
Rotation ToLocal(const Frame& frame, const Rotation& orientation) {
    return ToRotation(Multiply(Conjugate(frame.turn), ToQuaternion(orientation)));
}

bool InsideBox(const Vec3& point, const Vec3& center, const Vec3& size) {
    for (size_t i = 0; i < 3; ++i)
        if (!(size[i] > 0.0f) || std::fabs(point[i] - center[i]) > size[i] * 0.5f)
            return false;
    return true;
}

} // namespace standin
