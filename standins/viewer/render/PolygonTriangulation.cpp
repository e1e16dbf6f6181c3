#include "PolygonTriangulation.h"

#include <cmath>
#include <numeric>

namespace standin {

namespace {

// Above this many corners a non-convex polygon is fanned: ear clipping is quadratic or worse.
constexpr size_t kMaxClippedCorners = 256;

struct Point2 {
    float x, y;
};

float Turn(Point2 a, Point2 b, Point2 c) noexcept {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool InsideTriangle(Point2 p, Point2 a, Point2 b, Point2 c) noexcept {
    return Turn(a, b, p) >= 0 && Turn(b, c, p) >= 0 && Turn(c, a, p) >= 0;
}

// The corners seen along the normal, so that the polygon runs counter-clockwise.
std::vector<Point2> Project(const std::vector<Vec3>& corners, Vec3 normal) {
    const float ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
    std::vector<Point2> points;
    points.reserve(corners.size());
    for (const Vec3& p : corners) {
        if (ax >= ay && ax >= az)
            points.push_back({p.y, normal.x >= 0 ? p.z : -p.z});
        else if (ay >= az)
            points.push_back({p.z, normal.y >= 0 ? p.x : -p.x});
        else
            points.push_back({p.x, normal.z >= 0 ? p.y : -p.y});
    }
    return points;
}

void Fan(const std::vector<uint32_t>& order, std::vector<uint32_t>& triangles) {
    for (size_t i = 1; i + 1 < order.size(); ++i)
        triangles.insert(triangles.end(), {order[0], order[i], order[i + 1]});
}

bool IsConvex(const std::vector<Point2>& points) noexcept {
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i)
        if (Turn(points[i], points[(i + 1) % n], points[(i + 2) % n]) < 0)
            return false;
    return true;
}

// Whether the corner at position i of `order` cuts off a triangle holding no other corner.
bool IsEar(const std::vector<Point2>& points, const std::vector<uint32_t>& order, size_t i) {
    const size_t n = order.size();
    const uint32_t prev = order[(i + n - 1) % n], cur = order[i], next = order[(i + 1) % n];
    const Point2 a = points[prev], b = points[cur], c = points[next];
    if (Turn(a, b, c) <= 0)
        return false;
    for (uint32_t other : order) {
        if (other == prev || other == cur || other == next)
            continue;
        const Point2 p = points[other];
        const bool bSameAsCorner =
            (p.x == a.x && p.y == a.y) || (p.x == b.x && p.y == b.y) || (p.x == c.x && p.y == c.y);
        if (!bSameAsCorner && InsideTriangle(p, a, b, c))
            return false;
    }
    return true;
}

} // namespace

Vec3 PolygonNormal(const std::vector<Vec3>& corners) noexcept {
    Vec3 n;
    for (size_t i = 0; i < corners.size(); ++i) {
        const Vec3 a = corners[i], b = corners[(i + 1) % corners.size()];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

void TriangulatePolygon(const std::vector<Vec3>& corners, Vec3 normal,
                        std::vector<uint32_t>& triangles) {
    std::vector<uint32_t> order(corners.size());
    std::iota(order.begin(), order.end(), 0u);
    if (order.size() < 3)
        return;
    const std::vector<Point2> points = Project(corners, normal);
    if (order.size() == 3 || order.size() > kMaxClippedCorners || IsConvex(points)) {
        Fan(order, triangles);
        return;
    }
    size_t i = 0;
    while (order.size() > 3) {
        size_t nTried = 0;
        while (nTried < order.size() && !IsEar(points, order, i)) {
            i = (i + 1) % order.size();
            ++nTried;
        }
        if (nTried == order.size())
            break;
        const size_t n = order.size();
        triangles.insert(triangles.end(), {order[(i + n - 1) % n], order[i], order[(i + 1) % n]});
        order.erase(order.begin() + static_cast<std::ptrdiff_t>(i));
        i %= order.size();
    }
    Fan(order, triangles);
}

} // namespace standin
