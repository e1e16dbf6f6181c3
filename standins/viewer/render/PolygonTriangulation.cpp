#include "PolygonTriangulation.h"

#include <windows.h>
#include <GL/glu.h>

#include <array>
#include <cmath>
#include <numeric>

#include "atl/AtlResource.h"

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

// The corners seen along the normal, so that the polygon runs counter-clockwise; one point
// for each corner goes to pOut.
void Project(const std::vector<glm::vec3>& corners, glm::vec3 normal, Point2* pOut) {
    const float ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
    for (const glm::vec3& p : corners) {
        if (ax >= ay && ax >= az)
            *pOut++ = {p.y, normal.x >= 0 ? p.z : -p.z};
        else if (ay >= az)
            *pOut++ = {p.z, normal.y >= 0 ? p.x : -p.x};
        else
            *pOut++ = {p.x, normal.z >= 0 ? p.y : -p.y};
    }
}

void Fan(const std::vector<uint32_t>& order, std::vector<uint32_t>& triangles) {
    for (size_t i = 1; i + 1 < order.size(); ++i)
        triangles.insert(triangles.end(), {order[0], order[i], order[i + 1]});
}

// The fan over corners 0..n-1 in their own order.
void FanCorners(uint32_t n, std::vector<uint32_t>& triangles) {
    for (uint32_t i = 1; i + 1 < n; ++i)
        triangles.insert(triangles.end(), {0u, i, i + 1});
}

bool IsConvex(const Point2* points, size_t n) noexcept {
    for (size_t i = 0; i < n; ++i)
        if (Turn(points[i], points[(i + 1) % n], points[(i + 2) % n]) < 0)
            return false;
    return true;
}

// Whether the corner at position i of `order` cuts off a triangle holding no other corner.
bool IsEar(const Point2* points, const std::vector<uint32_t>& order, size_t i) {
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

using CUniqueTessellator = CUniqueResource<GLUtesselator*, gluDeleteTess>;

// What the tessellator hands back: corners three by three (an edge-flag callback keeps it to
// separate triangles), or a failure.
struct TessellatorOutput {
    std::vector<uint32_t> triangles;
    bool bFailed = false;
    std::vector<glm::vec2>* pVertices =
        nullptr; // outlines that take new vertices where edges cross
};

// Corner numbers travel through the tessellator as its vertex data.
void* CornerData(uint32_t nCorner) noexcept {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(nCorner));
}

void CALLBACK OnTessBegin(GLenum, void*) {}
void CALLBACK OnTessEdgeFlag(GLboolean, void*) {}
void CALLBACK OnTessVertex(void* pVertex, void* pOutput) {
    static_cast<TessellatorOutput*>(pOutput)->triangles.push_back(
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pVertex)));
}
// Where edges cross, the tessellator asks for a new vertex. Outlines that own their vertices
// get one there; a face of mesh corners has no room for it, so the crossing takes the corner
// that weighs most in it.
void CALLBACK OnTessCombine(GLdouble coordinates[3], void* corners[4], GLfloat weights[4],
                            void** ppOut, void* pOutput) {
    if (std::vector<glm::vec2>* pVertices = static_cast<TessellatorOutput*>(pOutput)->pVertices) {
        pVertices->emplace_back(coordinates[0], coordinates[1]);
        *ppOut = CornerData(static_cast<uint32_t>(pVertices->size() - 1));
        return;
    }
    size_t nHeaviest = 0;
    for (size_t i = 1; i < 4; ++i)
        if (corners[i] && weights[i] > weights[nHeaviest])
            nHeaviest = i;
    *ppOut = corners[nHeaviest];
}
void CALLBACK OnTessError(GLenum, void* pOutput) {
    static_cast<TessellatorOutput*>(pOutput)->bFailed = true;
}

template <class Callback> void SetCallback(GLUtesselator* pTess, GLenum which, Callback callback) {
    gluTessCallback(pTess, which, reinterpret_cast<void(CALLBACK*)()>(callback));
}

// A tessellator that hands its triangles to output: everything an outline goes round (in
// either direction) is filled, also where it crosses itself, as glyph outlines and faces need.
CUniqueTessellator NewTessellator(glm::vec3 normal) {
    CUniqueTessellator tess(gluNewTess());
    if (!tess)
        return tess;
    SetCallback(tess.get(), GLU_TESS_BEGIN_DATA, OnTessBegin);
    SetCallback(tess.get(), GLU_TESS_EDGE_FLAG_DATA, OnTessEdgeFlag);
    SetCallback(tess.get(), GLU_TESS_VERTEX_DATA, OnTessVertex);
    SetCallback(tess.get(), GLU_TESS_COMBINE_DATA, OnTessCombine);
    SetCallback(tess.get(), GLU_TESS_ERROR_DATA, OnTessError);
    gluTessProperty(tess.get(), GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessNormal(tess.get(), normal.x, normal.y, normal.z);
    return tess;
}

} // namespace

bool TessellatePolygon(const std::vector<glm::vec3>& corners, glm::vec3 normal,
                       std::vector<uint32_t>& triangles) {
    const CUniqueTessellator tess = NewTessellator(normal);
    if (!tess)
        return false;
    TessellatorOutput output;
    // The tessellator reads the coordinates until the polygon ends.
    std::vector<std::array<GLdouble, 3>> coordinates(corners.size());
    gluTessBeginPolygon(tess.get(), &output);
    gluTessBeginContour(tess.get());
    for (uint32_t i = 0; i < corners.size(); ++i) {
        coordinates[i] = {corners[i].x, corners[i].y, corners[i].z};
        gluTessVertex(tess.get(), coordinates[i].data(), CornerData(i));
    }
    gluTessEndContour(tess.get());
    gluTessEndPolygon(tess.get());
    if (output.bFailed || output.triangles.size() % 3 != 0)
        return false;
    triangles.insert(triangles.end(), output.triangles.begin(), output.triangles.end());
    return true;
}

bool TessellateOutlines(const std::vector<std::vector<glm::vec2>>& outlines,
                        std::vector<glm::vec2>& vertices, std::vector<uint32_t>& triangles) {
    const CUniqueTessellator tess = NewTessellator({0, 0, 1});
    if (!tess)
        return false;
    const size_t nFirstVertex = vertices.size();
    std::vector<std::array<GLdouble, 3>> coordinates;
    for (const std::vector<glm::vec2>& outline : outlines)
        for (const glm::vec2& point : outline) {
            coordinates.push_back({point.x, point.y, 0});
            vertices.push_back(point);
        }
    TessellatorOutput output;
    output.pVertices = &vertices;
    gluTessBeginPolygon(tess.get(), &output);
    uint32_t nVertex = static_cast<uint32_t>(nFirstVertex);
    for (const std::vector<glm::vec2>& outline : outlines) {
        gluTessBeginContour(tess.get());
        for (size_t i = 0; i < outline.size(); ++i, ++nVertex)
            gluTessVertex(tess.get(), coordinates[nVertex - nFirstVertex].data(),
                          CornerData(nVertex));
        gluTessEndContour(tess.get());
    }
    gluTessEndPolygon(tess.get());
    if (output.bFailed || output.triangles.size() % 3 != 0) {
        vertices.resize(nFirstVertex);
        return false;
    }
    triangles.insert(triangles.end(), output.triangles.begin(), output.triangles.end());
    return true;
}

glm::vec3 PolygonNormal(const std::vector<glm::vec3>& corners) noexcept {
    glm::vec3 n;
    for (size_t i = 0; i < corners.size(); ++i) {
        const glm::vec3 a = corners[i], b = corners[(i + 1) % corners.size()];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

void TriangulatePolygon(const std::vector<glm::vec3>& corners, glm::vec3 normal,
                        std::vector<uint32_t>& triangles) {
    const size_t nCorners = corners.size();
    if (nCorners < 3)
        return;
    // Faces of a few corners, most faces of most files, are projected on the stack.
    constexpr size_t kFewCorners = 8;
    std::array<Point2, kFewCorners> few;
    std::vector<Point2> many(nCorners > kFewCorners ? nCorners : 0);
    Point2* points = many.empty() ? few.data() : many.data();
    if (nCorners > 3)
        Project(corners, normal, points);
    if (nCorners == 3 || IsConvex(points, nCorners)) {
        FanCorners(static_cast<uint32_t>(nCorners), triangles);
        return;
    }
    std::vector<uint32_t> order(nCorners);
    std::iota(order.begin(), order.end(), 0u);
    const size_t nStart = triangles.size();
    size_t i = 0;
    while (order.size() > 3 && order.size() <= kMaxClippedCorners) {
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
    // An outline that touches itself can leave a last triangle that turns the wrong way.
    if (order.size() == 3 && Turn(points[order[0]], points[order[1]], points[order[2]]) >= 0) {
        Fan(order, triangles);
        return;
    }
    // Too many corners to clip, or an outline that touches or crosses itself: the tessellator
    // takes the whole polygon, and a fan is the last resort.
    triangles.resize(nStart);
    if (!TessellatePolygon(corners, normal, triangles)) {
        order.resize(corners.size());
        std::iota(order.begin(), order.end(), 0u);
        Fan(order, triangles);
    }
}

} // namespace standin
