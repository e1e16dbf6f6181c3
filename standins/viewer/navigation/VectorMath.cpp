/*
 * Implements the quaternion and matrix operations declared with the viewer's vector types.
 * Axis-angle rotations become quaternions to be composed and applied to vectors, and turn back
 * into axis and angle for reporting. Matrices are built and read through at(row, col) over
 * column-major storage. Input these functions cannot use falls back to no rotation or the identity
 * instead of producing NaN, and Inverse works in double precision before rounding back to float.
 */
#include "VectorMath.h"

#include <utility>

namespace standin {

namespace {

// The upper three rows of one column.
void SetColumn(Mat4& m, int col, Vec3 v) noexcept {
    m.at(0, col) = v.x;
    m.at(1, col) = v.y;
    m.at(2, col) = v.z;
}

} // namespace

// Hamilton product: used with Rotate, a * b turns a vector by b first and then by a.
Quaternion operator*(const Quaternion& a, const Quaternion& b) noexcept {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
            a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

Quaternion ToQuaternion(const Rotation& rotation) noexcept {
    const Vec3 axis = Normalized(rotation.axis);
    // Normalized gives the zero vector for a zero or non-finite axis, which this test catches; the
    // default Quaternion is no rotation.
    if (Dot(axis, axis) == 0 || !std::isfinite(rotation.fAngle))
        return {};
    // Half angles: a quarter turn about +Z (pi/2) gives w = cos(pi/4) ≈ 0.707 and z = sin(pi/4) ≈
    // 0.707.
    const float fSin = std::sin(rotation.fAngle / 2);
    return {std::cos(rotation.fAngle / 2), axis.x * fSin, axis.y * fSin, axis.z * fSin};
}

Quaternion Normalized(const Quaternion& q) noexcept {
    const float fNorm = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (!(fNorm > 0) || !std::isfinite(fNorm))
        return {};
    return {q.w / fNorm, q.x / fNorm, q.y / fNorm, q.z / fNorm};
}

Quaternion Conjugate(const Quaternion& q) noexcept {
    return {q.w, -q.x, -q.y, -q.z};
}

Rotation ToRotation(const Quaternion& quaternion) noexcept {
    Quaternion q = Normalized(quaternion);
    if (q.w < 0)
        q = {-q.w, -q.x, -q.y, -q.z}; // the same rotation, by the shorter way round
    const Vec3 vector{q.x, q.y, q.z};
    const float fSin = Length(vector);
    // The vector part's length is the sine of half the angle; below 1e-7 the axis cannot be
    // recovered, so the default +Z axis with angle 0 comes back.
    if (fSin < 1e-7f)
        return {};
    // With w kept non-negative, atan2 lies in [0, pi/2], so the angle lies in [0, pi]; w = z =
    // 0.707 gives 2 * pi/4 = pi/2 about +Z.
    return {vector * (1.0f / fSin), 2 * std::atan2(fSin, q.w)};
}

Vec3 Rotate(const Quaternion& q, Vec3 v) noexcept {
    // v + 2w(u x v) + 2u x (u x v), with u the vector part.
    const Vec3 u{q.x, q.y, q.z};
    // The formula holds for a unit q; a longer one would also stretch v.
    const Vec3 t = 2.0f * Cross(u, v);
    return v + q.w * t + Cross(u, t);
}

Quaternion Slerp(const Quaternion& a, const Quaternion& from, float fT) noexcept {
    Quaternion b = from;
    float fCos = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    // b and -b are the same rotation; flipping b when the dot product is negative makes the blend
    // take the shorter arc.
    if (fCos < 0) {
        b = {-b.w, -b.x, -b.y, -b.z};
        fCos = -fCos;
    }
    float fA = 1 - fT, fB = fT;
    // As the quaternions become nearly equal, sin(angle) approaches zero. Above a cosine of 0.9995
    // the linear weights 1 - fT and fT are kept, and the final Normalized brings the result back
    // to unit length.
    if (fCos < 0.9995f) {
        const float fAngle = std::acos(fCos);
        const float fSin = std::sin(fAngle);
        fA = std::sin((1 - fT) * fAngle) / fSin;
        fB = std::sin(fT * fAngle) / fSin;
    }
    return Normalized(Quaternion{fA * a.w + fB * b.w, fA * a.x + fB * b.x, fA * a.y + fB * b.y,
                                 fA * a.z + fB * b.z});
}

// Mat4 starts as the identity, so only the fourth column needs writing.
Mat4 Mat4::Translation(Vec3 t) noexcept {
    Mat4 r;
    SetColumn(r, 3, t);
    return r;
}

Mat4 Mat4::Scale(Vec3 s) noexcept {
    Mat4 r;
    r.at(0, 0) = s.x;
    r.at(1, 1) = s.y;
    r.at(2, 2) = s.z;
    return r;
}

Mat4 Mat4::Rotate(Rotation rotation) noexcept {
    return Rotate(ToQuaternion(rotation));
}

Mat4 Mat4::Rotate(const Quaternion& q) noexcept {
    // The columns are the rotated axes.
    Mat4 r;
    SetColumn(r, 0, standin::Rotate(q, {1, 0, 0}));
    SetColumn(r, 1, standin::Rotate(q, {0, 1, 0}));
    SetColumn(r, 2, standin::Rotate(q, {0, 0, 1}));
    return r;
}

// OpenGL convention with the eye looking down -Z: the at(3, 2) = -1 entry puts -z into w, and
// depth -fNear maps to -1 and -fFar to +1 after the divide; a 90-degree fFovY gives fFocal = 1.
Mat4 Mat4::Perspective(float fFovY, float fAspect, float fNear, float fFar) noexcept {
    Mat4 r;
    const float fFocal = 1.0f / std::tan(fFovY / 2);
    r.at(0, 0) = fFocal / fAspect;
    r.at(1, 1) = fFocal;
    r.at(2, 2) = (fFar + fNear) / (fNear - fFar);
    r.at(2, 3) = 2 * fFar * fNear / (fNear - fFar);
    r.at(3, 2) = -1;
    r.at(3, 3) = 0;
    return r;
}

// Row-times-column product; as a transform, b applies first and a second.
Mat4 operator*(const Mat4& a, const Mat4& b) noexcept {
    Mat4 r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            float fSum = 0;
            for (int k = 0; k < 4; ++k)
                fSum += a.at(row, k) * b.at(k, col);
            r.at(row, col) = fSum;
        }
    }
    return r;
}

Vec3 TransformPoint(const Mat4& m, Vec3 p) noexcept {
    float out[4];
    for (int row = 0; row < 4; ++row)
        out[row] = m.at(row, 0) * p.x + m.at(row, 1) * p.y + m.at(row, 2) * p.z + m.at(row, 3);
    // A w of 1 (an affine matrix) needs no divide, and a w of 0 is returned undivided rather than
    // divided by zero.
    if (out[3] == 0 || out[3] == 1)
        return {out[0], out[1], out[2]};
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

// Only the upper-left 3x3 applies, so translation never moves a direction.
Vec3 TransformDirection(const Mat4& m, Vec3 d) noexcept {
    return {m.at(0, 0) * d.x + m.at(0, 1) * d.y + m.at(0, 2) * d.z,
            m.at(1, 0) * d.x + m.at(1, 1) * d.y + m.at(1, 2) * d.z,
            m.at(2, 0) * d.x + m.at(2, 1) * d.y + m.at(2, 2) * d.z};
}

Mat4 Inverse(const Mat4& matrix) noexcept {
    // Gauss-Jordan elimination with partial pivoting on [matrix | identity].
    double a[4][8];
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            a[row][col] = matrix.at(row, col);
            a[row][col + 4] = row == col ? 1 : 0;
        }
    }
    for (int col = 0; col < 4; ++col) {
        int nPivot = col;
        for (int row = col + 1; row < 4; ++row)
            if (std::fabs(a[row][col]) > std::fabs(a[nPivot][col]))
                nPivot = row;
        // Even the largest candidate pivot is at most 1e-12, so the matrix is treated as singular
        // and the default identity comes back.
        if (!(std::fabs(a[nPivot][col]) > 1e-12))
            return {};
        for (int k = 0; k < 8; ++k)
            std::swap(a[col][k], a[nPivot][k]);
        // Each pass scales the pivot row so its pivot is 1 and clears that column from every other
        // row; after four passes the left half is the identity and the right half is the inverse.
        const double fScale = 1 / a[col][col];
        for (int k = 0; k < 8; ++k)
            a[col][k] *= fScale;
        for (int row = 0; row < 4; ++row) {
            if (row == col)
                continue;
            const double fFactor = a[row][col];
            for (int k = 0; k < 8; ++k)
                a[row][k] -= fFactor * a[col][k];
        }
    }
    Mat4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            r.at(row, col) = static_cast<float>(a[row][col + 4]);
    return r;
}

} // namespace standin
