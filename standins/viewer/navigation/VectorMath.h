// The vector algebra the viewer's camera, navigation, picking and drawing share: 3-vectors,
// colours, VRML axis-angle rotations, unit quaternions to compose them, and 4x4 matrices
// stored column-major, the order OpenGL loads them in.
#pragma once

#include <cmath>

namespace standin {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) noexcept {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) noexcept {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator-(Vec3 a) noexcept {
    return {-a.x, -a.y, -a.z};
}
inline Vec3 operator*(Vec3 a, float s) noexcept {
    return {a.x * s, a.y * s, a.z * s};
}
inline Vec3 operator*(float s, Vec3 a) noexcept {
    return a * s;
}
inline float Dot(Vec3 a, Vec3 b) noexcept {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 Cross(Vec3 a, Vec3 b) noexcept {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(Vec3 a) noexcept {
    return std::sqrt(Dot(a, a));
}
inline bool IsFinite(Vec3 a) noexcept {
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}
// The unit vector along a; the zero vector (or a non-finite one) gives zero.
inline Vec3 Normalized(Vec3 a) noexcept {
    const float fLength = Length(a);
    return fLength > 0 && std::isfinite(fLength) ? a * (1.0f / fLength) : Vec3{};
}

struct Color {
    float r = 0, g = 0, b = 0;
};

// An axis and an angle in radians, as VRML's SFRotation: right-handed about the axis.
struct Rotation {
    Vec3 axis{0, 0, 1};
    float fAngle = 0;
};

// A unit quaternion: rotations that compose by multiplication without drifting off the sphere.
struct Quaternion {
    float w = 1, x = 0, y = 0, z = 0;
};

Quaternion operator*(const Quaternion& a, const Quaternion& b) noexcept;
// A zero or non-finite axis or angle gives no rotation.
Quaternion ToQuaternion(const Rotation& rotation) noexcept;
// The unit quaternion along q; a zero or non-finite one gives no rotation.
Quaternion Normalized(const Quaternion& q) noexcept;
Quaternion Conjugate(const Quaternion& q) noexcept;
// Angle in [0, pi]; no rotation comes back as the +Z axis and angle 0.
Rotation ToRotation(const Quaternion& q) noexcept;
Vec3 Rotate(const Quaternion& q, Vec3 v) noexcept;
inline Vec3 Rotate(const Rotation& rotation, Vec3 v) noexcept {
    return Rotate(ToQuaternion(rotation), v);
}
// Part of the way from a to b along the shorter arc, fT in [0, 1].
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float fT) noexcept;

struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    float& at(int row, int col) noexcept { return m[col * 4 + row]; }
    float at(int row, int col) const noexcept { return m[col * 4 + row]; }

    static Mat4 Translation(Vec3 t) noexcept;
    static Mat4 Scale(Vec3 s) noexcept;
    // A zero or non-finite axis gives the identity.
    static Mat4 Rotate(Rotation r) noexcept;
    static Mat4 Rotate(const Quaternion& q) noexcept;
    // As glFrustum: fFovY the vertical angle, fNear and fFar distances in front of the eye.
    static Mat4 Perspective(float fFovY, float fAspect, float fNear, float fFar) noexcept;
};

Mat4 operator*(const Mat4& a, const Mat4& b) noexcept;
// With the perspective divide when the matrix has one.
Vec3 TransformPoint(const Mat4& m, Vec3 p) noexcept;
Vec3 TransformDirection(const Mat4& m, Vec3 d) noexcept;
// A singular matrix gives the identity.
Mat4 Inverse(const Mat4& m) noexcept;

} // namespace standin
