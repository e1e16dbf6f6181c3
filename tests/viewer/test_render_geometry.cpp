// The viewer's geometry conversion without a window: polygons to triangles, face-set
// attributes, hostile indices and values, and which local file a url names.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "viewer/render/FaceSet.h"
#include "viewer/engine/ModelUrls.h"
#include "viewer/render/PolygonTriangulation.h"
#include "viewer/render/Primitives.h"
#include "viewer/render/TextLayout.h"
#include "viewer/render/TextureImages.h"

using namespace standin;

namespace {

float TriangleArea2D(glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    return ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
}

glm::vec3 Vertex(const Mesh& mesh, uint32_t i) {
    return {mesh.positions[i * 3], mesh.positions[i * 3 + 1], mesh.positions[i * 3 + 2]};
}

} // namespace

// Checks a triangulation by three properties: the triangle count is corners minus two, every
// triangle turns counter-clockwise about +z, and the triangle areas add up to the outline's area.
TEST(Triangulation, NonConvexPolygonsKeepTheirAreaWithCounterClockwiseTriangles) {
    // An L shape (area 3) and an arrow head whose fan from corner 0 would leave the outline.
    const std::vector<glm::vec3> shapes[] = {
        {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}},
        {{0, 0, 0}, {4, 2, 0}, {0, 4, 0}, {1, 2, 0}},
    };
    // The L shape is a 2 by 2 square less a unit corner, so 4 - 1 = 3. The arrow head's shoelace
    // sum is 0 + 16 - 4 + 0 = 12, which halves to 6.
    const float areas[] = {3, 6};
    for (size_t s = 0; s < 2; ++s) {
        std::vector<uint32_t> triangles;
        // The normal comes from the corners themselves, so the test does not fix an orientation
        // for TriangulatePolygon. It only checks the winding of what comes back against +z.
        TriangulatePolygon(shapes[s], PolygonNormal(shapes[s]), triangles);
        // Six corners must give 4 triangles (12 indices), and four corners 2 triangles (6
        // indices). A fan from corner 0 of the arrow head has the right count: (0,1,2) has area 8
        // and (0,2,3) has area -2, which still totals 6.
        ASSERT_EQ((shapes[s].size() - 2) * 3, triangles.size()) << s;
        float fArea = 0;
        for (size_t i = 0; i < triangles.size(); i += 3) {
            const float a = TriangleArea2D(shapes[s][triangles[i]], shapes[s][triangles[i + 1]],
                                           shapes[s][triangles[i + 2]]);
            // This sign check is what rejects that fan, because its clockwise triangle still lets
            // the signed total reach the right area.
            EXPECT_GE(a, 0) << "shape " << s << " triangle " << i / 3 << " turns clockwise";
            fArea += a;
        }
        EXPECT_FLOAT_EQ(areas[s], fArea) << s;
    }
}

// Faces ear clipping cannot take: too many corners to clip, an outline that touches or crosses
// itself, corners on one line. Each comes back as triangles over its own corners; where the
// outline does not cross itself they turn counter-clockwise (a fan of a non-convex face has
// clockwise ones) and cover its area.
TEST(Triangulation, LargeSelfTouchingAndDegenerateFacesGiveCounterClockwiseTriangles) {
    // Builds a star of 2 * nPoints corners spaced pi / nPoints apart from angle 0, alternating
    // radius 1 and 0.5, so the outline turns counter-clockwise. star(300) gives 600 corners.
    const auto star = [](int nPoints) {
        std::vector<glm::vec3> corners;
        for (int i = 0; i < 2 * nPoints; ++i) {
            const float fAngle = 3.14159265f * static_cast<float>(i) / static_cast<float>(nPoints);
            const float fRadius = i % 2 ? 0.5f : 1.0f;
            corners.push_back({fRadius * std::cos(fAngle), fRadius * std::sin(fAngle), 0});
        }
        return corners;
    };
    const struct {
        const char* what;
        std::vector<glm::vec3> corners;
        bool bSimple; // the outline does not cross itself
    } cases[] = {
        {"star of 600 corners", star(300), true},
        {"two squares touching at a corner",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}, {1, 1, 0}, {0, 1, 0}},
         true},
        {"a bow tie crossing itself", {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}, false},
        {"a pentagram",
         {{0, 1, 0},
          {0.588f, -0.809f, 0},
          {-0.951f, 0.309f, 0},
          {0.951f, 0.309f, 0},
          {-0.588f, -0.809f, 0}},
         false},
        {"corners on one line", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, true},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> triangles;
        TriangulatePolygon(c.corners, PolygonNormal(c.corners), triangles);
        // Only a whole number of triangles is required here, because a face that crosses itself or
        // has all its corners on one line need not give corners minus two triangles.
        ASSERT_EQ(0u, triangles.size() % 3) << c.what;
        float fArea = 0;
        for (size_t i = 0; i < triangles.size(); i += 3) {
            for (size_t k = 0; k < 3; ++k)
                ASSERT_LT(triangles[i + k], c.corners.size()) << c.what;
            const float a = TriangleArea2D(c.corners[triangles[i]], c.corners[triangles[i + 1]],
                                           c.corners[triangles[i + 2]]);
            if (c.bSimple) {
                // The small negative margin lets near-flat triangles from collinear corners pass
                // when rounding tips their area just below zero.
                EXPECT_GE(a, -1e-5f) << c.what << ": triangle " << i / 3 << " turns clockwise";
            }
            fArea += a;
        }
        // The area is only compared for outlines that do not cross themselves, since the shoelace
        // sum of a bow tie or pentagram does not match the area it covers.
        if (c.bSimple) {
            float fOutline = 0;
            // Shoelace area of the outline. For the two touching squares the terms 0, 1, -1, 2, 2,
            // -1, 1, 0 sum to 4, giving 2. For corners on one line it is 0, so their triangles
            // must add up to about nothing.
            for (size_t i = 0; i < c.corners.size(); ++i) {
                const glm::vec3 p = c.corners[i], q = c.corners[(i + 1) % c.corners.size()];
                fOutline += (p.x * q.y - q.x * p.y) / 2;
            }
            // The outline area is taken unsigned, while the triangle sum must be positive. The
            // wide tolerance absorbs rounding over the 600-corner star.
            EXPECT_NEAR(std::fabs(fOutline), fArea, 1e-3f) << c.what;
        }
    }
}

TEST(Triangulation, GlyphOutlinesKeepTheirHoles) {
    // A square ring: the outer outline one way, the hole the other; area 16 - 4.
    const std::vector<std::vector<glm::vec2>> ring = {{{0, 0}, {4, 0}, {4, 4}, {0, 4}},
                                                      {{1, 1}, {1, 3}, {3, 3}, {3, 1}}};
    // Only the first index of each triangle is checked against that entry, at the check inside the
    // loop below.
    std::vector<glm::vec2> vertices{{9, 9}}; // what was there stays, and indices count it
    std::vector<uint32_t> triangles;
    ASSERT_TRUE(TessellateOutlines(ring, vertices, triangles));
    ASSERT_EQ(0u, triangles.size() % 3);
    float fArea = 0;
    for (size_t i = 0; i < triangles.size(); i += 3) {
        ASSERT_GE(triangles[i], 1u);
        const glm::vec2 a = vertices[triangles[i]], b = vertices[triangles[i + 1]],
                        c = vertices[triangles[i + 2]];
        const float fTriangle = TriangleArea2D({a, 0}, {b, 0}, {c, 0});
        // This must be strictly positive, unlike the polygon tests, so a glyph triangle of zero
        // area fails.
        EXPECT_GT(fTriangle, 0) << "counter-clockwise about +z";
        fArea += fTriangle;
        // Rejects a triangle whose centroid lies within 1 of (2,2) on both axes, which is the open
        // square of the hole from 1 to 3.
        EXPECT_FALSE(std::fabs((a.x + b.x + c.x) / 3 - 2) < 1 &&
                     std::fabs((a.y + b.y + c.y) / 3 - 2) < 1)
            << "a triangle inside the hole";
    }
    // Outer square 16 less the hole 4.
    EXPECT_NEAR(12.0f, fArea, 1e-4f);
}

// Two lines of glyphs one and two ems wide in all: where the first glyph of each line goes.
TEST(TextLayout, JustificationDirectionAndFitting) {
    // At fSize 2 the lines are 2 and 4 units wide. The expected y values read the font's two
    // numbers as the parts above and below the baseline, times 2: 1.5 and 0.5.
    const std::vector<std::vector<float>> advances = {{0.5f, 0.5f}, {1, 1}};
    const FontExtent font{0.75f, 0.25f};
    // Every case uses size 2, and the second line's baseline sits one size (2) from the first.
    const auto style = [](TextJustify major, TextJustify minor) {
        TextStyle s;
        s.fSize = 2;
        s.major = major;
        s.minor = minor;
        return s;
    };
    // Each of these three styles changes one direction flag away from BEGIN / FIRST.
    TextStyle rightToLeft = style(TextJustify::Begin, TextJustify::First);
    rightToLeft.bLeftToRight = false;
    TextStyle upward = style(TextJustify::Begin, TextJustify::First);
    upward.bTopToBottom = false;
    TextStyle vertical = style(TextJustify::Begin, TextJustify::First);
    vertical.bHorizontal = false;
    const struct {
        const char* what;
        TextStyle style;
        std::vector<float> lengths;
        float fMaxExtent;
        glm::vec2 first, second; // the first glyph of each line
        float fScaleX;           // of the second line's glyphs
    } cases[] = {
        {"BEGIN FIRST: lines start at x 0, the first baseline at y 0",
         style(TextJustify::Begin, TextJustify::First),
         {},
         0,
         {0, 0},
         {0, -2},
         2},
        {"MIDDLE: each line centred",
         style(TextJustify::Middle, TextJustify::First),
         {},
         0,
         {-1, 0},
         {-2, -2},
         2},
        {"END: each line ends at x 0",
         style(TextJustify::End, TextJustify::First),
         {},
         0,
         {-2, 0},
         {-4, -2},
         2},
        {"minor BEGIN: the first line's top at y 0",
         style(TextJustify::Begin, TextJustify::Begin),
         {},
         0,
         {0, -1.5f},
         {0, -3.5f},
         2},
        {"minor END: the last line's bottom at y 0",
         style(TextJustify::Begin, TextJustify::End),
         {},
         0,
         {0, 2.5f},
         {0, 0.5f},
         2},
        {"minor MIDDLE: the block centred",
         style(TextJustify::Begin, TextJustify::Middle),
         {},
         0,
         {0, 0.5f},
         {0, -1.5f},
         2},
        {"right to left: glyphs go toward -x from 0", rightToLeft, {}, 0, {-1, 0}, {-2, -2}, 2},
        {"bottom to top: lines go up", upward, {}, 0, {0, 0}, {0, 2}, 2},
        {"length fits each line",
         style(TextJustify::Begin, TextJustify::First),
         {0, 2},
         0,
         {0, 0},
         {0, -2},
         1},
        {"maxExtent shrinks the longest line to it, and the others alike",
         style(TextJustify::End, TextJustify::First),
         {},
         2,
         {-1, 0},
         {-2, -2},
         1},
        {"vertical: columns to the right, glyphs downward in cells of one size",
         vertical,
         {},
         0,
         {0, -1.5f},
         {2, -1.5f},
         2},
    };
    for (const auto& c : cases) {
        const std::vector<GlyphPlacement> placements =
            LayOutText(advances, font, c.style, c.lengths, c.fMaxExtent);
        // Four glyphs in all, so placements[2] is the first glyph of the second line.
        ASSERT_EQ(4u, placements.size()) << c.what;
        EXPECT_NEAR(c.first.x, placements[0].origin.x, 1e-5f) << c.what;
        EXPECT_NEAR(c.first.y, placements[0].origin.y, 1e-5f) << c.what;
        EXPECT_NEAR(c.second.x, placements[2].origin.x, 1e-5f) << c.what;
        EXPECT_NEAR(c.second.y, placements[2].origin.y, 1e-5f) << c.what;
        EXPECT_NEAR(c.fScaleX, placements[2].scale.x, 1e-5f) << c.what;
    }
}

TEST(FaceSet, BrokenFacesAreLeftOutAndTheRestIsDrawn) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Only point 4 is broken, with NaN x. Points 0 to 3 form the unit square.
    const std::vector<float> points = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, nan, 0, 0};
    const struct {
        const char* what;
        std::vector<int32_t> coordIndex;
        size_t nTriangles;
    } cases[] = {
        {"a good quad", {0, 1, 2, 3, -1}, 2},
        {"index past the end", {0, 1, 99, -1, 0, 1, 2, 3}, 2},
        {"huge negative and positive indices", {0, 1, -7, 2, 3, 2147483647, -1, 0, 1, 2}, 1},
        {"a NaN corner", {0, 1, 4, -1, 1, 2, 3, -1}, 1},
        {"two corners and a repeated corner", {0, 1, -1, 2, 2, 2, -1}, 0},
        {"nothing but separators", {-1, -1, -1}, 0},
    };
    for (const auto& c : cases) {
        FaceSetInput input;
        input.pPoints = &points;
        input.pCoordIndex = &c.coordIndex;
        const Mesh mesh = BuildFaceSet(input);
        EXPECT_EQ(c.nTriangles * 3, mesh.indices.size()) << c.what;
        // Every emitted index must be a real vertex, and every vertex it names must be finite, so
        // no NaN point reaches the mesh.
        for (uint32_t i : mesh.indices) {
            ASSERT_LT(i, mesh.VertexCount()) << c.what;
            EXPECT_TRUE(IsFinite(Vertex(mesh, i))) << c.what;
        }
    }
}

TEST(FaceSet, ColoursNormalsAndWindingFollowTheirIndices) {
    const std::vector<float> points = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const std::vector<int32_t> coordIndex = {0, 1, 2, -1, 0, 2, 3, -1};
    const std::vector<float> colors = {1, 0, 0, 0, 0, 1};
    // Colour index 1 picks blue (0,0,1) for the first face. Index 5 is past the two colours, and
    // the expected result gives that face white.
    const std::vector<int32_t> colorIndex = {1, 5}; // the second face's colour is out of range
    FaceSetInput input;
    input.pPoints = &points;
    input.pCoordIndex = &coordIndex;
    input.pColors = &colors;
    input.pColorIndex = &colorIndex;
    input.bColorPerVertex = false;
    input.bCcw = false;
    const Mesh mesh = BuildFaceSet(input);
    // Colour per face gives each face's three corners their own vertices: 2 faces times 3 corners
    // is 6. The first three vertices are blue and the next three are white.
    ASSERT_EQ(6u, mesh.VertexCount());
    const std::vector<float> expectedColors = {0, 0, 1, 0, 0, 1, 0, 0, 1,
                                               1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(expectedColors, mesh.colors);
    // ccw FALSE: the face is seen from -Z, so its normal points there and its triangles turn
    // counter-clockwise as seen from there.
    EXPECT_FLOAT_EQ(-1, mesh.normals[2]);
    // Points 0, 1, 2 run counter-clockwise seen from +z. A negative area means the built triangle
    // was reversed.
    EXPECT_LT(TriangleArea2D(Vertex(mesh, mesh.indices[0]), Vertex(mesh, mesh.indices[1]),
                             Vertex(mesh, mesh.indices[2])),
              0);
}

TEST(FaceSet, UnusableNormalsColoursAndCoordinatesGiveWayToDefaults) {
    // Exporters write zero normals and NaN (MSVC's "-1.#IND00") for what they could not work
    // out: the face normal, white and the generated texture coordinate stand in for them.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> points = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const std::vector<int32_t> coordIndex = {0, 1, 2, 3, -1};
    // Vertex 0 has a zero normal and vertex 1 a NaN one, so both should take the face normal
    // (0,0,1). Vertices 2 and 3 keep theirs, even the (1,0,0) that does not match the face.
    const std::vector<float> normals = {0, 0, 0, nan, nan, nan, 0, 0, 1, 1, 0, 0};
    // A colour with any unusable component is replaced whole by white: NaN red at vertex 0 and
    // infinite red at vertex 3. The greens at vertices 1 and 2 stay.
    const std::vector<float> colors = {nan, 0, 0, 0, 1, 0, 0, 1, 0, inf, 1, 1};
    // Only vertex 2's coordinate is NaN. It becomes (1,1), the generated coordinate at point 2,
    // which sits at (1,1,0).
    const std::vector<float> texCoords = {0.5f, 0.5f, 0.5f, 0.5f, nan, 0, 0.5f, 0.5f};
    FaceSetInput input;
    input.pPoints = &points;
    input.pCoordIndex = &coordIndex;
    input.pNormals = &normals;
    input.pColors = &colors;
    input.pTexCoords = &texCoords;
    const Mesh mesh = BuildFaceSet(input);
    EXPECT_EQ((std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0}), mesh.normals);
    EXPECT_EQ((std::vector<float>{1, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 1}), mesh.colors);
    EXPECT_EQ((std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f, 1, 1, 0.5f, 0.5f}), mesh.texCoords);
}

TEST(FaceSet, CreaseAngleDecidesBetweenSharpAndSmoothEdges) {
    // Two faces meeting at a right angle along the edge from point 1 to point 2.
    const std::vector<float> points = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, -1, 1, 1, -1};
    // The first face lies in z = 0 with normal +z. The second runs through x = 1 with normal +x,
    // so the faces meet at pi/2 radians.
    const std::vector<int32_t> coordIndex = {0, 1, 2, 3, -1, 1, 4, 5, 2, -1};
    for (const float fCrease : {0.5f, 2.0f}) {
        FaceSetInput input;
        input.pPoints = &points;
        input.pCoordIndex = &coordIndex;
        input.fCreaseAngle = fCrease;
        const Mesh mesh = BuildFaceSet(input);
        // The first face's second corner (point 1) is on the shared edge.
        const glm::vec3 n{mesh.normals[3], mesh.normals[4], mesh.normals[5]};
        // 0.5 radians is below the right angle between the faces and 2.0 is above it. 1.5707 sits
        // just under pi/2.
        if (fCrease < 1.5707f)
            EXPECT_NEAR(1, n.z, 1e-5) << "sharp edge keeps the face normal";
        else
            EXPECT_NEAR(0.7071, n.z, 1e-3) << "smooth edge averages both faces";
    }
}

TEST(Primitives, SizesThatAreNotPositiveGiveNothingAndSidesFollowTheirFlags) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A zero, NaN, negative or infinite size each gives an empty mesh rather than a degenerate
    // one.
    EXPECT_TRUE(BuildBox({0, 1, 1}).Empty());
    EXPECT_TRUE(BuildBox({nan, 1, 1}).Empty());
    EXPECT_TRUE(BuildSphere(-1).Empty());
    EXPECT_TRUE(BuildCone(1, std::numeric_limits<float>::infinity(), true, true).Empty());
    EXPECT_TRUE(BuildCylinder(1, 2, false, false, false).Empty());
    const size_t nSideOnly = BuildCylinder(1, 2, true, false, false).indices.size();
    const size_t nCapsOnly = BuildCylinder(1, 2, false, true, true).indices.size();
    // The side and the two caps are built apart: their index counts add up exactly, with no shared
    // or extra triangles.
    EXPECT_EQ(BuildCylinder(1, 2, true, true, true).indices.size(), nSideOnly + nCapsOnly);
    // Every box face looks outward: its normal agrees with its triangles' winding.
    const Mesh box = BuildBox({2, 2, 2});
    for (size_t i = 0; i < box.indices.size(); i += 3) {
        const glm::vec3 a = Vertex(box, box.indices[i]), b = Vertex(box, box.indices[i + 1]),
                        c = Vertex(box, box.indices[i + 2]);
        // The winding normal must point the same way as the corner's position. That test of
        // outward facing holds only if the box is centred on the origin, as this test expects.
        EXPECT_GT(glm::dot(glm::cross(b - a, c - a), a), 0) << "triangle " << i / 3;
    }
}

TEST(TextureImages, PixelImagesOfImpossibleSizesAreRefused) {
    // The pixel layout read here is width, height, components, then pixels. In the first bad case,
    // 2 by 2 claims four pixels but gives one.
    const std::vector<int32_t> refused[] = {
        {},
        {2, 2, 3, 0xFF},        // fewer pixels than claimed
        {100000, 100000, 1, 0}, // beyond the largest side
        {1, 1, 5, 0},           // components out of range
        {-1, 1, 1, 0},          // negative width
        {65536, 65536, 1},      // a product that overflows 32 bits
    };
    for (const std::vector<int32_t>& image : refused)
        EXPECT_EQ(nullptr, ImageFromPixels(image)) << image.size();
    // Two components: intensity in the high byte, alpha in the low one.
    const auto spImage = ImageFromPixels({1, 1, 2, 0x80FF});
    ASSERT_NE(nullptr, spImage);
    // Each pixel comes out as four bytes. The intensity 0x80 fills red, green and blue, and the
    // low byte gives alpha.
    EXPECT_EQ((std::vector<uint8_t>{0x80, 0x80, 0x80, 0xFF}), spImage->rgba);
}

TEST(ModelUrls, LocalFilesOnlyRelativeToTheNamingFile) {
    const struct {
        const wchar_t* url;
        const wchar_t* path;
    } cases[] = {
        {L"chair.wrl", L"Z:\\models\\chair.wrl"},
        {L"tex/wood%20grain.png", L"Z:\\models\\tex/wood%20grain.png"},
        {L"file:///C:/My%20Models/a.wrl", L"C:/My Models/a.wrl"},
        {L"file:///tmp/a.wrl", L"/tmp/a.wrl"},
        {L"D:\\abs\\b.png", L"D:\\abs\\b.png"},
        {L"http://127.0.0.1/a.wrl", L""},
        {L"urn:web3d:media:textures/x", L""},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(c.path), LocalPathOfUrl(c.url, L"Z:\\models\\")) << c.url;
    // FolderOf keeps the trailing backslash, which is the form LocalPathOfUrl appends to directly.
    // A bare name has no folder and gives an empty string.
    EXPECT_EQ(L"Z:\\models\\", FolderOf(L"Z:\\models\\chair.wrl"));
    EXPECT_EQ(L"", FolderOf(L"chair.wrl"));
}
