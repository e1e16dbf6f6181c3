// The viewer's camera: start values, refused values, the matrices the renderer loads and the
// rays picking casts, checked against each other and against known projections; and where such
// a ray meets the triangles drawn.
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "viewer/navigation/Camera.h"
#include "viewer/picking/RayTriangles.h"

using namespace standin;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void ExpectNear(glm::vec3 actual, glm::vec3 expected, float fTolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, fTolerance);
    EXPECT_NEAR(actual.y, expected.y, fTolerance);
    EXPECT_NEAR(actual.z, expected.z, fTolerance);
}

// Where a scene point lands in normalised device coordinates.
glm::vec3 Project(const Camera& camera, float fAspect, glm::vec3 point) {
    return TransformPoint(camera.ProjectionMatrix(fAspect, 0.1f, 100.0f) * camera.ViewMatrix(),
                          point);
}

} // namespace

TEST(ViewerCamera, DefaultViewIsVrmlDefaultViewpoint) {
    const Camera camera;
    ExpectNear(camera.Position(), {0, 0, 10});
    ExpectNear(camera.Forward(), {0, 0, -1});
    ExpectNear(camera.Up(), {0, 1, 0});
    EXPECT_FLOAT_EQ(camera.FieldOfView(), 0.785398f);
    ExpectNear(TransformPoint(camera.ViewMatrix(), {0, 0, 0}), {0, 0, -10});
    // Half the 45-degree field at distance 10 is tan(22.5 deg) * 10 units: the top edge.
    const float fTop = std::tan(0.785398f / 2) * 10.0f;
    ExpectNear(Project(camera, 1.0f, {0, fTop, 0}), {0, 1, Project(camera, 1, {}).z});
}

TEST(ViewerCamera, ViewpointFieldsPlaceAndTurnTheEye) {
    // Standing on +X looking back at the origin: a quarter turn about +Y.
    const Camera camera = Camera::FromViewpoint({10, 2, 0}, {{0, 1, 0}, kPi / 2}, 0.5f);
    ExpectNear(camera.Forward(), {-1, 0, 0});
    ExpectNear(camera.Right(), {0, 0, -1});
    EXPECT_FLOAT_EQ(camera.FieldOfView(), 0.5f);
    ExpectNear(TransformPoint(camera.ViewMatrix(), {0, 2, 0}), {0, 0, -10});
    const glm::vec3 ndc = Project(camera, 1.0f, {0, 2, -1}); // one unit to the camera's right
    EXPECT_GT(ndc.x, 0.0f);
    EXPECT_NEAR(ndc.y, 0.0f, 1e-5f);
}

TEST(ViewerCamera, InvalidViewpointValuesKeepTheDefaults) {
    struct Case {
        const char* pszWhat;
        glm::vec3 position;
        Rotation orientation;
        float fFieldOfView;
    };
    const Case cases[] = {
        {"NaN position, zero axis, zero field", {kNaN, 0, 0}, {{0, 0, 0}, 1.0f}, 0.0f},
        {"infinite position, NaN angle, field of pi", {0, INFINITY, 0}, {{1, 0, 0}, kNaN}, kPi},
        {"NaN axis, NaN field", {0, 0, -INFINITY}, {{kNaN, 1, 0}, 1.0f}, kNaN},
        {"negative field", {0, 0, 10}, {{0, 0, 1}, 0.0f}, -0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        const Camera camera = Camera::FromViewpoint(c.position, c.orientation, c.fFieldOfView);
        ExpectNear(camera.Position(), {0, 0, 10});
        ExpectNear(camera.Forward(), {0, 0, -1});
        EXPECT_FLOAT_EQ(camera.FieldOfView(), 0.785398f);
    }
    Camera camera;
    EXPECT_FALSE(camera.SetOrientation(glm::quat{0, 0, 0, 0}));
    EXPECT_TRUE(camera.SetOrientation(glm::quat{2, 0, 0, 0})); // scaled, normalised
    ExpectNear(camera.Forward(), {0, 0, -1});
}

TEST(ViewerCamera, FieldOfViewSpansTheSmallerSide) {
    const Camera camera;
    const float fEdge = std::tan(0.785398f / 2) * 10.0f;
    // Wide window: the top edge is at the field's edge, the side sees further.
    EXPECT_NEAR(Project(camera, 2.0f, {0, fEdge, 0}).y, 1.0f, 1e-4f);
    EXPECT_NEAR(Project(camera, 2.0f, {fEdge, 0, 0}).x, 0.5f, 1e-4f);
    // Tall window: the other way round.
    EXPECT_NEAR(Project(camera, 0.5f, {fEdge, 0, 0}).x, 1.0f, 1e-4f);
    EXPECT_NEAR(Project(camera, 0.5f, {0, fEdge, 0}).y, 0.5f, 1e-4f);
}

TEST(ViewerCamera, PixelRaysHitWhatThePixelShows) {
    const Camera camera = Camera::FromViewpoint({1, 2, 3}, {{1, 1, 0}, 0.7f}, 0.9f);
    constexpr int kWidth = 320;
    constexpr int kHeight = 200;
    const float fAspect = static_cast<float>(kWidth) / kHeight;
    const Ray center = camera.RayThroughPixel(kWidth / 2.0f, kHeight / 2.0f, kWidth, kHeight);
    ExpectNear(center.direction, camera.Forward());
    const struct {
        float x, y;
    } pixels[] = {{0.5f, 0.5f}, {319.5f, 10.5f}, {40.5f, 199.5f}, {200.0f, 120.0f}};
    for (const auto& pixel : pixels) {
        const Ray ray = camera.RayThroughPixel(pixel.x, pixel.y, kWidth, kHeight);
        EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);
        const glm::vec3 ndc = Project(camera, fAspect, ray.origin + ray.direction * 7.0f);
        EXPECT_NEAR((ndc.x + 1) / 2 * kWidth, pixel.x, 1e-2f);
        EXPECT_NEAR((1 - ndc.y) / 2 * kHeight, pixel.y, 1e-2f);
    }
}

TEST(ViewerCamera, RotationsRoundTripThroughQuaternions) {
    const Rotation rotations[] = {
        {{0, 1, 0}, 0.3f}, {{1, 2, 3}, 2.5f}, {{0, 0, -1}, 1.0f}, {{1, 0, 0}, 0.0f}};
    for (const Rotation& rotation : rotations) {
        const glm::vec3 probe{0.3f, -0.7f, 0.2f};
        ExpectNear(ToQuaternion(ToRotation(ToQuaternion(rotation))) * probe,
                   ToQuaternion(rotation) * probe);
    }
    // A turn about +Z by a right angle takes +X to +Y (right-handed).
    ExpectNear(ToQuaternion(Rotation{{0, 0, 1}, kPi / 2}) * glm::vec3(1, 0, 0), {0, 1, 0});
}

TEST(ViewerPicking, RayMeetsTrianglesAsDrawn) {
    const Ray ray{{0, 0, 10}, {0, 0, -1}};
    const struct {
        const char* pszWhat;
        glm::vec3 a, b, c;
        std::optional<float> distance;
    } cases[] = {
        {"front face", {-1, -1, 0}, {1, -1, 0}, {0, 1, 0}, 10.0f},
        {"back face", {-1, -1, 2}, {0, 1, 2}, {1, -1, 2}, 8.0f},
        {"beside the ray", {1, 1, 0}, {2, 1, 0}, {1, 2, 0}, std::nullopt},
        {"behind the eye", {-1, -1, 11}, {1, -1, 11}, {0, 1, 11}, std::nullopt},
        {"edge on", {-1, 0, 1}, {1, 0, 1}, {0, 0, -1}, std::nullopt},
        {"degenerate", {-1, -1, 0}, {1, 1, 0}, {2, 2, 0}, std::nullopt},
        {"not finite", {kNaN, -1, 0}, {1, -1, 0}, {0, 1, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        const std::optional<float> t = IntersectTriangle(ray, c.a, c.b, c.c);
        ASSERT_EQ(c.distance.has_value(), t.has_value());
        if (t) {
            EXPECT_NEAR(*c.distance, *t, 1e-5f);
        }
    }
}

TEST(ViewerPicking, MeshHitIsTheNearestInSceneSpace) {
    // Two squares one behind the other, the mesh moved 3 units towards the eye; a bad index and
    // a partial triangle at the end are skipped.
    const std::vector<float> positions = {-1, -1, 0,  1,  -1, 0,  1,  1, 0, -1, 1,
                                          0,  -1, -1, -2, 1,  -1, -2, 1, 1, -2};
    const std::vector<uint32_t> indices = {4, 5, 6, 0, 1, 2, 0, 2, 3, 0, 2, 99, 1, 2};
    const Ray ray{{0.5f, 0.2f, 10}, {0, 0, -1}};
    const std::optional<float> t =
        IntersectMesh(ray, positions, indices, glm::translate(glm::mat4(), {0, 0, 3}));
    ASSERT_TRUE(t);
    EXPECT_NEAR(7.0f, *t, 1e-5f);
    EXPECT_FALSE(IntersectMesh({{5, 5, 10}, {0, 0, -1}}, positions, indices, glm::mat4()));
    EXPECT_FALSE(IntersectMesh(ray, positions, {0, 1, 7}, glm::mat4()));
}
