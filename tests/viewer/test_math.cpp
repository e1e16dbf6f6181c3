// The stand-in viewer's geometry on GLM: SFRotation to quaternion and back (untrusted values
// included), the Transform node's matrix, the inverse of a frame, and boxes.
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "viewer/math/BoundingBox.h"
#include "viewer/math/Transform.h"

using namespace standin;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Compares the vectors component by component within 1e-5 and tags each failure with the case name
// and the component's index, so a failing table row shows which axis drifted.
void ExpectNear(glm::vec3 expected, glm::vec3 actual, const std::string& where) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-5f) << where << ", component " << i;
}

TEST(MathRotation, SFRotationToQuaternionAndBack) {
    struct Case {
        const char* pszWhat;
        Rotation rotation;
        Rotation expected; // what comes back: a unit axis, an angle in [0, pi]
    };
    // Every round trip must come back as a unit axis and an angle in [0, pi]. For example, 1.5 pi
    // about +y is the same turn as pi/2 about -y, and an angle of -1 about +x is 1 about -x. Each
    // degenerate input is expected to come back as a default-constructed Rotation.
    const Case cases[] = {
        {"quarter turn about y", {{0, 1, 0}, kPi / 2}, {{0, 1, 0}, kPi / 2}},
        {"an axis of any length", {{0, 0, 5}, 1}, {{0, 0, 1}, 1}},
        {"negative angle: the axis turns round", {{1, 0, 0}, -1}, {{-1, 0, 0}, 1}},
        {"more than half a turn: the shorter way", {{0, 1, 0}, 1.5f * kPi}, {{0, -1, 0}, kPi / 2}},
        {"zero axis", {{0, 0, 0}, 1}, {}},
        {"angle not a number", {{0, 1, 0}, kNaN}, {}},
        {"infinite angle", {{0, 1, 0}, kInf}, {}},
        {"axis not a number", {{kNaN, 0, 1}, 1}, {}},
        {"infinite axis", {{kInf, 0, 0}, 1}, {}},
        {"no angle", {{1, 0, 0}, 0}, {}},
    };
    for (const Case& c : cases) {
        const glm::quat q = ToQuaternion(c.rotation);
        // Even the degenerate rotations must give a quaternion of length 1, so code downstream
        // never sees a zero or non-finite quaternion.
        EXPECT_NEAR(1.0f, glm::length(q), 1e-6f) << c.pszWhat;
        const Rotation back = ToRotation(q);
        ExpectNear(c.expected.axis, back.axis, c.pszWhat);
        EXPECT_NEAR(c.expected.fAngle, back.fAngle, 1e-5f) << c.pszWhat;
    }
    // A quaternion that is no rotation at all (zero, or not finite) reads as none.
    for (const glm::quat& q : {glm::quat(0, 0, 0, 0), glm::quat(kNaN, 0, 0, 1)})
        EXPECT_EQ(Rotation(), ToRotation(q));
}

TEST(MathTransform, TransformFieldsPlacePoints) {
    struct Case {
        const char* pszWhat;
        TransformFields fields;
        glm::vec3 point;
        glm::vec3 expected;
    };
    // A quarter turn about z carries (1, 0, 0) to (0, 1, 0); the cases below are traced with it.
    const Rotation quarterZ{{0, 0, 1}, kPi / 2};
    // Trace for "quarter turn, doubled, moved": (1, 0, 0) is scaled by 2 to (2, 0, 0), turned to
    // (0, 2, 0), then moved by (1, 0, 0) to (1, 2, 0). About the center (1, 0, 0): (2, 0, 0)
    // becomes (1, 0, 0) relative to it, turns to (0, 1, 0), and is shifted back to (1, 1, 0).
    const Case cases[] = {
        {"identity", {}, {1, 2, 3}, {1, 2, 3}},
        {"quarter turn, doubled, moved",
         {{1, 0, 0}, quarterZ, {2, 2, 2}, {}, {}},
         {1, 0, 0},
         {1, 2, 0}},
        {"turned about the center", {{}, quarterZ, {1, 1, 1}, {}, {1, 0, 0}}, {2, 0, 0}, {1, 1, 0}},
        {"scaled about the center", {{}, {}, {2, 2, 2}, {}, {1, 1, 1}}, {2, 1, 1}, {3, 1, 1}},
        // scaleOrientation turns the scale's axes: x doubled along the turned x, world y.
        {"scaleOrientation: along turned x",
         {{}, {}, {2, 1, 1}, quarterZ, {}},
         {0, 1, 0},
         {0, 2, 0}},
        {"scaleOrientation: across it", {{}, {}, {2, 1, 1}, quarterZ, {}}, {1, 0, 0}, {1, 0, 0}},
        {"scaleOrientation does not turn", {{}, {}, {1, 1, 1}, quarterZ, {}}, {1, 0, 0}, {1, 0, 0}},
        {"degenerate rotations are none",
         {{0, 0, 1}, {{0, 0, 0}, 1}, {1, 1, 1}, {{1, 0, 0}, kNaN}, {}},
         {1, 2, 3},
         {1, 2, 4}},
        {"zero scale flattens", {{}, {}, {0, 1, 1}, {}, {}}, {5, 2, 3}, {0, 2, 3}},
    };
    // The matrix built from the fields is checked only through the points it places, so cases
    // depend on field order (translation, rotation, scale, scaleOrientation, center).
    for (const Case& c : cases)
        ExpectNear(c.expected, TransformPoint(TransformMatrix(c.fields), c.point), c.pszWhat);
}

TEST(MathTransform, InverseOfAFrame) {
    struct Case {
        const char* pszWhat;
        TransformFields fields;
        bool bInvertible;
    };
    const Case cases[] = {
        {"turned, scaled, moved",
         {{1, 2, 3}, {{1, 1, 0}, 0.7f}, {2, 3, 4}, {{0, 1, 1}, 0.3f}, {1, 0, 0}},
         true},
        {"tiny but sound scale", {{}, {}, {1e-5f, 1e-5f, 1e-5f}, {}, {}}, true},
        {"zero scale", {{}, {}, {0, 1, 1}, {}, {}}, false},
        // Rounding in the turns may leave a tiny determinant rather than 0: still flat.
        {"zero scale under a scaleOrientation", {{}, {}, {1, 0, 1}, {{1, 2, 3}, 0.9f}, {}}, false},
        {"translation not a number", {{kNaN, 0, 0}, {}, {1, 1, 1}, {}, {}}, false},
        {"infinite scale", {{}, {}, {kInf, 1, 1}, {}, {}}, false},
    };
    // The point is off every axis with fractional and negative parts, so an error in any row of
    // the inverse shows up.
    const glm::vec3 point{0.25f, -1.5f, 2};
    for (const Case& c : cases) {
        const glm::mat4 toWorld = TransformMatrix(c.fields);
        // Frames that can be inverted must carry the point to world and back unchanged. Flat or
        // non-finite frames must give a default-constructed glm::mat4 instead.
        const glm::mat4 toLocal = InverseAffine(toWorld);
        if (c.bInvertible)
            ExpectNear(point, TransformPoint(toLocal, TransformPoint(toWorld, point)), c.pszWhat);
        else
            EXPECT_EQ(glm::mat4(), toLocal) << c.pszWhat;
    }
}

TEST(MathTransform, PointsThroughAProjection) {
    glm::mat4 project;
    // With [3][3] set to 0, w becomes -z with no constant term. So (2, 4, -2) gets w = 2 and is
    // divided down to (1, 2, -1).
    project[2][3] = -1; // w = -z
    project[3][3] = 0;
    ExpectNear({1, 2, -1}, TransformPoint(project, {2, 4, -2}), "divided by w");
    // TransformDirection ignores the translation column, so (3, 0, 0) is unchanged by a move of
    // (5, 5, 5).
    ExpectNear({3, 0, 0}, TransformDirection(glm::translate(glm::mat4(), {5, 5, 5}), {3, 0, 0}),
               "directions ignore translation");
}

TEST(MathBoundingBox, CentredBoxesAndExtents) {
    struct Case {
        const char* pszWhat;
        glm::vec3 size;
        glm::vec3 point;
        bool bInside;
    };
    // A box centred at (1, 1, 1) with size 4 spans -1 to 3 on each axis. So (3, 1, 1) on its face
    // counts as inside, and (3.1, 1, 1) does not.
    const Case cases[] = {
        {"inside", {4, 4, 4}, {1, -1, 0}, true},
        {"on the border", {4, 4, 4}, {3, 1, 1}, true},
        {"just outside", {4, 4, 4}, {3.1f, 1, 1}, false},
        {"zero size holds nothing, not even its center", {0, 4, 4}, {1, 1, 1}, false},
        {"negative size", {4, -4, 4}, {1, 1, 1}, false},
        {"size not a number", {4, kNaN, 4}, {1, 1, 1}, false},
        {"point not a number", {4, 4, 4}, {kNaN, 1, 1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bInside, BoundingBox::Centred({1, 1, 1}, c.size).Contains(c.point))
            << c.pszWhat;

    // A default box is empty and contains nothing until points are added.
    BoundingBox extent;
    EXPECT_TRUE(extent.IsEmpty());
    EXPECT_FALSE(extent.Contains({0, 0, 0}));
    extent.Add({1, 5, -2});
    extent.Add({-1, 2, 3});
    EXPECT_FALSE(extent.IsEmpty());
    // After the two Add calls the minimum is (-1, 2, -2) and the maximum is (1, 5, 3). Going by
    // these three checks, corner 0 is the minimum, corner 7 is the maximum, and corner 5 (binary
    // 101) takes upper x and z.
    ExpectNear({-1, 2, -2}, extent.Corner(0), "lower corner");
    ExpectNear({1, 5, 3}, extent.Corner(7), "upper corner");
    ExpectNear({1, 2, 3}, extent.Corner(5), "corner 5: upper x and z");
}

} // namespace
