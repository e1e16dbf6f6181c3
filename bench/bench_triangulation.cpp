// Non-convex faces: ear clipping (the viewer's own, for faces up to 256 corners) against the
// platform's GLU tessellator on the same faces, per face; and the tessellator alone on faces too
// large to clip, against fanning them (quick, and wrong for such faces).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "BenchHarness.h"
#include "viewer/render/PolygonTriangulation.h"

namespace {

// A star of nPoints points: corners alternate between radius 1 and 0.5.
std::vector<glm::vec3> Star(int nPoints) {
    std::vector<glm::vec3> corners;
    for (int i = 0; i < 2 * nPoints; ++i) {
        const float fAngle = 3.14159265f * static_cast<float>(i) / static_cast<float>(nPoints);
        const float fRadius = i % 2 ? 0.5f : 1.0f;
        corners.push_back({fRadius * std::cos(fAngle), fRadius * std::sin(fAngle), 0});
    }
    return corners;
}

template <class Triangulate>
double SecondsPerFace(const std::vector<glm::vec3>& corners, Triangulate triangulate,
                      int nIterations) {
    const glm::vec3 normal = standin::PolygonNormal(corners);
    std::vector<uint32_t> triangles;
    return bench::MedianSeconds(
        [&] {
            triangles.clear();
            triangulate(corners, normal, triangles);
            bench::KeepAlive(triangles);
        },
        nIterations, 7);
}

// "| case | baseline | tessellator | ratio |": the ratio is the tessellator's time over the
// baseline's; there is no target, the table chooses between the two.
void Row(const char* pszName, double fBaseline, double fTessellator) {
    std::printf("| %-24s | %10.2f us | %10.2f us | %6.2fx |\n", pszName, fBaseline * 1e6,
                fTessellator * 1e6, fTessellator / fBaseline);
    std::fflush(stdout);
}

void Header(const char* pszTitle) {
    std::printf("\n%s\n| case | baseline | tessellator | ratio |\n|---|---|---|---|\n", pszTitle);
}

void Fan(const std::vector<glm::vec3>& corners, glm::vec3, std::vector<uint32_t>& triangles) {
    for (uint32_t i = 1; i + 1 < corners.size(); ++i)
        triangles.insert(triangles.end(), {0u, i, i + 1});
}

} // namespace

int main() {
    const auto clip = [](const std::vector<glm::vec3>& corners, glm::vec3 normal,
                         std::vector<uint32_t>& triangles) {
        standin::TriangulatePolygon(corners, normal, triangles);
    };
    const auto tessellate = [](const std::vector<glm::vec3>& corners, glm::vec3 normal,
                               std::vector<uint32_t>& triangles) {
        standin::TessellatePolygon(corners, normal, triangles);
    };
    Header("Non-convex faces: ear clipping (baseline) against the GLU tessellator");
    const struct {
        const char* name;
        std::vector<glm::vec3> corners;
    } small[] = {
        {"L shape, 6 corners", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}},
        {"star, 16 corners", Star(8)},
        {"star, 64 corners", Star(32)},
        {"star, 256 corners", Star(128)},
    };
    for (const auto& c : small)
        Row(c.name, SecondsPerFace(c.corners, clip, 200),
            SecondsPerFace(c.corners, tessellate, 200));
    Header("Faces too large to clip: a fan (baseline, wrong) against the tessellator");
    for (const int nPoints : {512, 4096}) {
        const std::vector<glm::vec3> corners = Star(nPoints);
        char szName[64];
        std::snprintf(szName, sizeof szName, "star, %d corners", 2 * nPoints);
        Row(szName, SecondsPerFace(corners, Fan, 20), SecondsPerFace(corners, tessellate, 20));
    }
    return 0;
}
