// How the viewer moves its camera: the view record both ways, the navigation modes under drags,
// the wheel and the arrow keys, glides between views, and the frame-rate measurement.
#include <windows.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "viewer/navigation/CameraTransition.h"
#include "viewer/navigation/FrameRateMeter.h"
#include "viewer/navigation/Navigator.h"
#include "viewer/navigation/ViewRecordCamera.h"
#include "viewer/navigation/ViewerNavigation.h"

using namespace standin;

namespace {

constexpr float kPi = 3.14159265358979f;

void ExpectNear(glm::vec3 actual, glm::vec3 expected, float fTolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, fTolerance);
    EXPECT_NEAR(actual.y, expected.y, fTolerance);
    EXPECT_NEAR(actual.z, expected.z, fTolerance);
}

ViewRecord RecordOf(const Camera& camera, glm::vec3 center) {
    ViewRecord record{};
    StoreCameraInViewRecord(camera, center, record);
    return record;
}

} // namespace

TEST(ViewerViewRecord, DefaultViewAndPanSteps) {
    const ViewRecord record = RecordOf(Camera(), {});
    const float expected[8] = {0, 0, 10, 0, 0, 1, 0, 0.785398f};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(expected[i], (&record.fPanX)[i], 1e-6f) << "value " << i;

    // A step of 1 in either pan value moves the eye one unit along the camera's own axes,
    // whichever way it is turned.
    Camera camera = Camera::FromViewpoint({3, 1, -2}, {{0, 1, 0}, kPi / 2}, 0.6f);
    const glm::vec3 center{1, 1, 0};
    ViewRecord shifted = RecordOf(camera, center);
    // The quarter turn about +Y makes the camera's right (0, 0, -1) and its up +Y, so +1 in fPanX
    // moves the eye 1 along -Z and -2 in fPanY moves it 2 down, whatever the centre.
    shifted.fPanX += 1;
    shifted.fPanY -= 2;
    const glm::vec3 before = camera.Position();
    // Apply returns true only when every value in the record can be used.
    ASSERT_TRUE(ApplyViewRecordToCamera(shifted, center, camera));
    ExpectNear(camera.Position(), before + glm::vec3{0, 0, -1} + glm::vec3{0, -2, 0});
}

TEST(ViewerViewRecord, RoundTripsAndLeavesReservedValues) {
    const Camera cameras[] = {Camera::FromViewpoint({0, 5, 5}, {{1, 0, 0}, -kPi / 4}, 0.5f),
                              Camera::FromViewpoint({-4, 2, 9}, {{1, 2, 3}, 2.0f}, 1.2f),
                              Camera::FromViewpoint({0, 0, -8}, {{0, 1, 0}, kPi}, 0.785398f)};
    const glm::vec3 center{0.5f, -1, 2};
    for (const Camera& original : cameras) {
        ViewRecord record{};
        // Storing must leave fReserved alone, so a value set there beforehand must still be there
        // afterwards.
        record.fReserved[1] = -7;
        StoreCameraInViewRecord(original, center, record);
        EXPECT_EQ(-7, record.fReserved[1]);
        Camera copy;
        // Applying a stored record onto a default camera must give back the original's eye, both
        // directions and field, for cameras turned about several axes, including a half turn.
        ASSERT_TRUE(ApplyViewRecordToCamera(record, center, copy));
        ExpectNear(copy.Position(), original.Position());
        ExpectNear(copy.Forward(), original.Forward());
        ExpectNear(copy.Up(), original.Up());
        EXPECT_FLOAT_EQ(copy.FieldOfView(), original.FieldOfView());
    }
}

TEST(ViewerViewRecord, UnusableValuesKeepTheirPartOfTheCamera) {
    const Camera original = Camera::FromViewpoint({1, 2, 3}, {{0, 1, 0}, 0.5f}, 0.7f);
    // Each case spoils one value of the record; the flags say which parts of the camera that
    // spoiled value leaves as they were. The other parts are still applied, even though Apply
    // returns false.
    struct Case {
        const char* pszWhat;
        void (*spoil)(ViewRecord&);
        bool bPositionKept, bOrientationKept, bFieldKept;
    };
    const Case cases[] = {
        {"NaN pan", [](ViewRecord& r) { r.fPanX = std::nanf(""); }, true, false, false},
        {"zero axis", [](ViewRecord& r) { r.fAxis[0] = r.fAxis[1] = r.fAxis[2] = 0; }, false, true,
         false},
        {"field of view of pi", [](ViewRecord& r) { r.fFieldOfView = 3.2f; }, false, false, true},
        {"infinite distance", [](ViewRecord& r) { r.fDistance = INFINITY; }, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // The record comes from a different camera than `original`, so each part that is applied
        // visibly moves away from `original`, and each kept part stays equal to it.
        ViewRecord record = RecordOf(Camera::FromViewpoint({0, 0, 4}, {{1, 0, 0}, 0.3f}, 0.4f), {});
        c.spoil(record);
        Camera camera = original;
        EXPECT_FALSE(ApplyViewRecordToCamera(record, {}, camera));
        EXPECT_EQ(c.bPositionKept, glm::length(camera.Position() - original.Position()) < 1e-5f);
        EXPECT_EQ(c.bOrientationKept, glm::length(camera.Forward() - original.Forward()) < 1e-5f);
        EXPECT_EQ(c.bFieldKept, camera.FieldOfView() == original.FieldOfView());
    }
}

TEST(ViewerNavigator, ModeNames) {
    const struct {
        const wchar_t* pszName;
        std::optional<NavigationMode> mode;
    } cases[] = {{L"EXAMINE", NavigationMode::Examine},
                 {L"examine", NavigationMode::Examine},
                 {L"ANY", NavigationMode::Examine},
                 {L"Walk", NavigationMode::Walk},
                 {L"FLY", NavigationMode::Fly},
                 {L"NONE", NavigationMode::None},
                 {L"", std::nullopt},
                 {L"WALKING", std::nullopt}};
    // The address is printed rather than the wide name, because the failure message is a narrow
    // stream.
    for (const auto& c : cases)
        EXPECT_EQ(c.mode, NavigationModeFromName(c.pszName)) << static_cast<const void*>(c.pszName);
}

TEST(ViewerNavigator, ExamineDragOrbitsTheCenterAndZoomNeverPassesIt) {
    Navigator navigator;
    // Centre (0, 1, 0); the eye placed below at (0, 1, 8) is 8 from it, straight ahead.
    navigator.SetScene({0, 1, 0}, 2);
    navigator.GetCamera() = Camera::FromViewpoint({0, 1, 8}, {}, 0.785398f);
    const ViewRecord before = RecordOf(navigator.GetCamera(), navigator.Center());

    // A drag right by half the height: a quarter turn; the camera ends on the left.
    ASSERT_TRUE(navigator.Drag(200, 0, 400, DragButton::Left));
    const ViewRecord after = RecordOf(navigator.GetCamera(), navigator.Center());
    // An orbit keeps the distance and keeps the centre dead ahead: no pan.
    EXPECT_NEAR(after.fDistance, before.fDistance, 1e-4f);
    EXPECT_NEAR(after.fPanX, 0, 1e-4f);
    ExpectNear(navigator.GetCamera().Position(), {-8, 1, 0});
    ExpectNear(navigator.GetCamera().Forward(), {1, 0, 0});

    // Zooming in: the wheel and a right drag upwards move towards the centre, never past it.
    ASSERT_TRUE(navigator.Wheel(120));
    // One wheel notch of 120 brings the eye from 8 to 7.2.
    EXPECT_NEAR(RecordOf(navigator.GetCamera(), navigator.Center()).fDistance, 7.2f, 1e-4f);
    // A drag 10 heights long would carry a linear zoom far past the centre; the eye must stop
    // between 0.5 and 1 short of it.
    ASSERT_TRUE(navigator.Drag(0, -4000, 400, DragButton::Right));
    const float fDistance = RecordOf(navigator.GetCamera(), navigator.Center()).fDistance;
    EXPECT_GT(fDistance, 0.5f);
    EXPECT_LT(fDistance, 1.0f);
    // Negative wheel steps move the eye back out.
    ASSERT_TRUE(navigator.Wheel(-240));
    EXPECT_GT(RecordOf(navigator.GetCamera(), navigator.Center()).fDistance, fDistance);
    EXPECT_FALSE(navigator.Key(VK_UP)) << "arrow keys are the host's in EXAMINE";
}

TEST(ViewerNavigator, WalkAndFlyStepAndTurn) {
    Navigator navigator;
    navigator.SetSpeed(2);
    // Looking down at 45 degrees.
    const Camera start = Camera::FromViewpoint({0, 5, 0}, {{1, 0, 0}, -kPi / 4}, 0.785398f);

    navigator.SetMode(NavigationMode::Walk);
    navigator.GetCamera() = start;
    // Walk moves level even though the camera looks down: the eye goes from (0, 5, 0) to (0, 5,
    // -1) and its height is unchanged.
    ASSERT_TRUE(navigator.Key(VK_UP)); // one unit (half a second at 2 units a second), level
    ExpectNear(navigator.GetCamera().Position(), {0, 5, -1});
    ASSERT_TRUE(navigator.Key(VK_LEFT)); // ten degrees about +Y, keeping the height
    ExpectNear(navigator.GetCamera().Position(), {0, 5, -1});
    // The turn is about +Y only, so the downward tilt stays the same; a negative x means the view
    // turned left from -Z.
    EXPECT_NEAR(navigator.GetCamera().Forward().y, start.Forward().y, 1e-5f);
    EXPECT_LT(navigator.GetCamera().Forward().x, 0);
    // Only the arrow keys move the camera; a letter is not handled.
    EXPECT_FALSE(navigator.Key('A'));

    navigator.SetMode(NavigationMode::Fly);
    navigator.GetCamera() = start;
    // Fly, unlike Walk, steps along the tilted view, so the eye drops as well as moving back.
    ASSERT_TRUE(navigator.Key(VK_DOWN)); // backwards along the line of view
    ExpectNear(navigator.GetCamera().Position(), start.Forward() * -1.0f + glm::vec3{0, 5, 0});
    navigator.GetCamera() = start;
    ASSERT_TRUE(navigator.Drag(0, -100, 400, DragButton::Left)); // drag up: forward
    EXPECT_GT(glm::dot(navigator.GetCamera().Position() - start.Position(), start.Forward()), 0);

    // With no navigation, drags, the wheel and keys all return false and leave the camera where it
    // was.
    navigator.SetMode(NavigationMode::None);
    navigator.GetCamera() = start;
    EXPECT_FALSE(navigator.Drag(50, 50, 400, DragButton::Left));
    EXPECT_FALSE(navigator.Wheel(120));
    EXPECT_FALSE(navigator.Key(VK_UP));
    ExpectNear(navigator.GetCamera().Position(), start.Position());
}

TEST(ViewerCameraTransition, GlidesThenArrives) {
    const Camera from;
    const Camera to = Camera::FromViewpoint({4, 0, 10}, {{0, 1, 0}, kPi / 2}, 0.5f);
    CameraTransition transition;
    // Linear takes half a second: the step at 100.25 is halfway, and the step at 100.6 is past the
    // end.
    transition.Start(from, to, TransitionKind::Linear, 100.0);
    ASSERT_TRUE(transition.Active());
    const Camera half = transition.Step(100.25);
    ExpectNear(half.Position(), {2, 0, 10});
    // Halfway between looking down -Z and down -X (the quarter turn) is the normalised (-1, 0,
    // -1).
    ExpectNear(half.Forward(), UnitOrZero(glm::vec3{-1, 0, -1}));
    EXPECT_TRUE(transition.Active());
    // A step past the end makes the transition inactive and lands exactly on the target camera,
    // field included.
    const Camera end = transition.Step(100.6);
    EXPECT_FALSE(transition.Active());
    ExpectNear(end.Position(), to.Position());
    EXPECT_FLOAT_EQ(end.FieldOfView(), 0.5f);

    transition.Start(from, to, TransitionKind::Animate, 0.0);
    // An even pace over the same half second would cover 0.05 / 0.5 of the 4 units, that is 0.4,
    // at this step.
    EXPECT_LT(transition.Step(0.05).Position().x, 0.2f) << "eases in (an even pace is at 0.4)";
    transition.Start(from, to, TransitionKind::Teleport, 0.0);
    // Teleport is done as soon as it starts: it is never active.
    EXPECT_FALSE(transition.Active());
    EXPECT_EQ(TransitionKind::Teleport, TransitionKindFromName(L"teleport"));
    // Names are matched regardless of case, and an unknown kind falls back to Linear.
    EXPECT_EQ(TransitionKind::Linear, TransitionKindFromName(L"SPIRAL"));
}

TEST(ViewerFrameRate, ReportsAboutOnceASecondWhileDrawing) {
    FrameRateMeter meter;
    std::vector<float> reports;
    // 79 frames 0.04 s apart span 10.0 to 13.12 s: three whole seconds, so three reports of about
    // 25.
    for (int i = 0; i <= 78; ++i) // 25 frames a second for three seconds
        if (auto rate = meter.FrameDrawn(10.0 + i * 0.04))
            reports.push_back(*rate);
    ASSERT_EQ(3u, reports.size());
    for (float fRate : reports)
        EXPECT_NEAR(25.0f, fRate, 0.5f);
    // After a pause the idle time is not averaged in: the next report is the new pace.
    std::optional<float> rate;
    // The loop stops at the first report. Frames resume at 60 s, 0.1 s apart, and a report of
    // about 10 must come within 13 frames, so the gap after 13.12 s is not counted.
    for (int i = 0; i <= 12 && !rate; ++i)
        rate = meter.FrameDrawn(60.0 + i * 0.1);
    ASSERT_TRUE(rate);
    EXPECT_NEAR(10.0f, *rate, 0.5f);
}

TEST(ViewerNavigationViews, AViewSetReadsBackExactlyUntilNavigationMovesOn) {
    ViewerNavigation navigation;
    navigation.BindViewpoint(Camera::FromViewpoint({0, 1, 5}, {{1, 0, 0}, -0.2f}, 0.8f),
                             {0.17f, 0.65f, 0}, 2);
    ViewRecord view{};
    navigation.StoreView(view);
    view.fPanX -= 3;
    view.fPanY += 2;
    const ViewRecord given = view;
    // ViewSet with VIEW_SET_NOTIFY reports that the view service moved the camera.
    EXPECT_EQ(std::optional<long>(CAMERA_MOVE_VIEW_SERVICE),
              navigation.ViewSet(view, VIEW_SET_NOTIFY, 0));
    ViewRecord back{};
    navigation.StoreView(back);
    // ViewSet leaves the caller's record untouched, and StoreView then returns it byte for byte up
    // to fReserved, with no rounding from the trip through the camera.
    EXPECT_EQ(0, std::memcmp(&given, &view, sizeof view));
    EXPECT_EQ(0, std::memcmp(&given, &back, offsetof(ViewRecord, fReserved)));
    // Once navigation moves the camera, StoreView reports the new camera instead.
    ASSERT_TRUE(navigation.Wheel(120));
    navigation.StoreView(back);
    EXPECT_LT(back.fDistance, given.fDistance);
}

TEST(ViewerNavigationSettings, SceneTypeAppliesUntilTheControlSetsAMode) {
    const struct {
        std::vector<std::wstring> sceneTypes;
        const wchar_t* pszControlType; // null: never set
        NavigationMode expected;
    } cases[] = {
        {{}, nullptr, NavigationMode::Examine}, // no NavigationInfo, or no type in it
        {{L"FLY", L"ANY"}, nullptr, NavigationMode::Fly},
        {{L"ORBIT", L"walk"}, nullptr, NavigationMode::Walk}, // the first type that names a mode
        {{L"NONE"}, nullptr, NavigationMode::None},
        {{L"ORBIT"}, nullptr, NavigationMode::Examine},
        {{L"FLY"}, L"WALK", NavigationMode::Walk}, // the control's setting wins
        {{L"FLY"}, L"ORBIT", NavigationMode::Fly}, // a name that is no mode changes nothing
        {{L"NONE"}, L"examine", NavigationMode::Examine},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        ViewerNavigation navigation;
        // Each case starts from a scene that said WALK. The later scene types replace it, since an
        // empty list ends in Examine rather than Walk.
        navigation.SetSceneNavigation(1, {L"WALK"});
        if (cases[i].pszControlType)
            navigation.SetNavigationType(cases[i].pszControlType);
        navigation.SetSceneNavigation(1, cases[i].sceneTypes);
        EXPECT_EQ(cases[i].expected, navigation.Mode()) << "case " << i;
    }
}

// The factor only counts when it is positive, else 1. A scene speed that is negative, NaN or
// infinite counts as 1, while a scene speed of 0 stays 0.
TEST(ViewerNavigationSettings, SpeedIsTheScenesTimesTheControlsFactor) {
    const struct {
        float fSceneSpeed;
        short nFactor;
        float fExpected;
    } cases[] = {{1, 1, 1},  {2.5f, 3, 7.5f}, {2, 0, 2},        {2, -4, 2},
                 {-1, 3, 3}, {NAN, 2, 2},     {INFINITY, 2, 2}, {0, 5, 0}};
    for (const auto& c : cases) {
        ViewerNavigation navigation;
        navigation.SetSpeedFactor(c.nFactor);
        navigation.SetSceneNavigation(c.fSceneSpeed, {L"WALK"});
        EXPECT_FLOAT_EQ(c.fExpected, navigation.TravelSpeed())
            << c.fSceneSpeed << " x " << c.nFactor;
    }
    // A speed of 0 travels nowhere, and says so, but still turns.
    ViewerNavigation still;
    still.SetSceneNavigation(0, {L"WALK"});
    // With speed 0, a forward step has nowhere to go, and Key returns no move.
    EXPECT_FALSE(still.Key(VK_UP));
    still.PointerPressed(100, 100, DragButton::Right);
    EXPECT_FALSE(still.PointerMoved(150, 100, 400)) << "no sideways slide";
    still.PointerReleased(150, 100);
    // A turn needs no speed, so it still happens and is reported as a key move; the eye stays at
    // the default position.
    EXPECT_EQ(std::optional<long>(CAMERA_MOVE_KEY), still.Key(VK_LEFT));
    ExpectNear(still.CurrentCamera().Position(), Camera::kDefaultPosition);
}

TEST(ViewerNavigationSettings, ReframingKeepsTheCameraAndTurnsAboutTheNewCenter) {
    ViewerNavigation navigation;
    navigation.BindViewpoint(Camera(), {-3, 0, 0}, 1);
    ViewRecord view{};
    navigation.StoreView(view);
    // The default eye at x = 0 is 3 to the right of the centre (-3, 0, 0).
    EXPECT_NEAR(3, view.fPanX, 1e-4f);
    // -3 + 1 puts the eye at x = -2.
    view.fPanX = 1; // a view set through the service: the eye at (-2, 0, 10)
    navigation.ViewSet(view, 0, 0);

    // Reframing moves only the centre: the eye stays put and is measured again from (0, 0, 0),
    // giving pan -2 and distance 10.
    navigation.Reframe({0, 0, 0}, 4);
    ExpectNear(navigation.CurrentCamera().Position(), {-2, 0, 10});
    ViewRecord reframed{};
    navigation.StoreView(reframed);
    EXPECT_NEAR(-2, reframed.fPanX, 1e-4f) << "measured from the new centre";
    EXPECT_NEAR(10, reframed.fDistance, 1e-4f);
    // EXAMINE turns about the new centre: the eye keeps its distance from there.
    navigation.PointerPressed(100, 100, DragButton::Left);
    // A quarter-height drag in Examine orbits the new centre, so the eye stays sqrt(104) from the
    // origin.
    ASSERT_TRUE(navigation.PointerMoved(200, 100, 400));
    EXPECT_NEAR(glm::length(glm::vec3{-2, 0, 10}),
                glm::length(navigation.CurrentCamera().Position()), 1e-3f);
}
