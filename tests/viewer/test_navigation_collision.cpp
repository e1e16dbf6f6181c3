// The avatar in WALK and FLY: walls stop it at the collision distance, Collision nodes let it
// through or collide with their proxy and report each collision once, WALK climbs low steps,
// is stopped by tall ones and falls off ledges, FLY keeps its height, EXAMINE goes through
// everything. First the navigation core over small worlds compiled as the viewer compiles
// them, then the control driven by keys, with hosts that act inside the collision's event.
#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RecordingHost.h"
#include "ViewerTest.h"

#include "viewer/engine/StandinEngine.h"
#include "viewer/navigation/Navigator.h"
#include "viewer/picking/AvatarCollision.h"
#include "viewer/render/SceneCompiler.h"
#include "viewer/render/SceneReader.h"

using namespace standin;

namespace {

// A floor whose top is at y = 0 under z from 5 to -20, 20 wide.
constexpr char kFloor[] = "Transform { translation 0 -0.5 -7.5 children Shape { geometry Box "
                          "{ size 20 1 25 } } }\n";
// A wall across the way whose near face is at z = -4.9.
constexpr char kWall[] = "Transform { translation 0 0 -5 children Shape { geometry Box "
                         "{ size 20 20 0.2 } } }";

// A small world compiled as the viewer draws it, and a walker in it.
class CollisionWorld : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_HRESULT_SUCCEEDED(CreateStandinEngine(&m_spEngine)); }

    DrawList Compile(const std::string& body) {
        SceneCompiler compiler(m_spEngine, L"");
        m_roots = ModelFromText(m_spEngine, "#VRML V2.0 utf8\n" + body);
        EXPECT_FALSE(m_roots.empty()) << body;
        return compiler.Compile(m_roots, ViewerPosition{});
    }
    // A walker at eye, looking down -Z, one key press half a unit; every press of key.
    Navigator Walker(NavigationMode mode, glm::vec3 eye) {
        Navigator navigator;
        navigator.SetMode(mode);
        navigator.SetSpeed(1);
        navigator.SetScene({0, 1.6f, -10}, 10);
        navigator.GetCamera() = Camera::FromViewpoint(eye, {}, 0.785398f);
        navigator.SetSurroundings(&m_collision);
        return navigator;
    }

    CComPtr<IEngine> m_spEngine;
    std::vector<CComPtr<INodeObject>> m_roots;
    AvatarCollision m_collision;
};

TEST_F(CollisionWorld, WalkingAndFlyingMeetWhatCollides) {
    enum class Input { Key, Wheel };
    const struct {
        const char* name;
        std::string world;
        NavigationMode mode;
        Input input;
        glm::vec3 expected; // where the eye ends, from (0, 1.6, 0) after 20 steps forward
    } cases[] = {
        {"a wall stops the walk at the collision distance",
         kWall,
         NavigationMode::Walk,
         Input::Key,
         {0, 1.6f, -4.65f}},
        {"and the flight", kWall, NavigationMode::Fly, Input::Key, {0, 1.6f, -4.65f}},
        {"the wheel walks into it as well",
         kWall,
         NavigationMode::Walk,
         Input::Wheel,
         {0, 1.6f, -4.65f}},
        {"EXAMINE goes through it",
         kWall,
         NavigationMode::Examine,
         Input::Wheel,
         {0, 1.6f, -10 + 10 * 0.1215767f}},
        {"collide FALSE lets the walk through",
         std::string("Collision { collide FALSE children ") + kWall + " }",
         NavigationMode::Walk,
         Input::Key,
         {0, 1.6f, -10}},
        {"so does a Collision under one that is FALSE",
         std::string("Collision { collide FALSE children Collision { children ") + kWall + " } }",
         NavigationMode::Walk,
         Input::Key,
         {0, 1.6f, -10}},
        {"a proxy stops it where nothing is drawn",
         std::string("Collision { proxy ") + kWall + " }",
         NavigationMode::Walk,
         Input::Key,
         {0, 1.6f, -4.65f}},
        {"the drawn children of a Collision with a proxy let it through",
         std::string("Collision { proxy Transform { translation 50 0 0 children Shape { "
                     "geometry Box { size 0.1 0.1 0.1 } } } children ") +
             kWall + " }",
         NavigationMode::Walk,
         Input::Key,
         {0, 1.6f, -10}},
        {"walking climbs a low step",
         std::string(kFloor) + "Transform { translation 0 0.25 -8 children Shape { geometry "
                               "Box { size 20 0.5 6 } } }",
         NavigationMode::Walk,
         Input::Key,
         {0, 2.1f, -10}},
        {"a tall step stops it",
         std::string(kFloor) + "Transform { translation 0 0.6 -8 children Shape { geometry "
                               "Box { size 20 1.2 6 } } }",
         NavigationMode::Walk,
         Input::Key,
         {0, 1.6f, -4.75f}},
        {"walking off a ledge falls to the floor below",
         "Transform { translation 0 -0.5 0 children Shape { geometry Box { size 20 1 6 } } }\n"
         "Transform { translation 0 -3.5 -10 children Shape { geometry Box { size 20 1 20 } } }",
         NavigationMode::Walk,
         Input::Key,
         {0, -1.4f, -10}},
        {"flying keeps its height",
         "Transform { translation 0 -0.5 0 children Shape { geometry Box { size 20 1 6 } } }\n"
         "Transform { translation 0 -3.5 -10 children Shape { geometry Box { size 20 1 20 } } }",
         NavigationMode::Fly,
         Input::Key,
         {0, 1.6f, -10}},
        {"with nothing below, walking keeps its height",
         "",
         NavigationMode::Walk,
         Input::Key,
         {0, 1.6f, -10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DrawList list = Compile(c.world.empty() ? "Group {}" : c.world);
        m_collision.Rebuild(list);
        Navigator walker = Walker(c.mode, {0, 1.6f, 0});
        for (int i = 0; i < 20; ++i) {
            if (c.input == Input::Key)
                walker.Key(VK_UP);
            else
                walker.Wheel(120);
        }
        const glm::vec3 eye = walker.GetCamera().Position();
        EXPECT_NEAR(c.expected.x, eye.x, 2e-3f);
        EXPECT_NEAR(c.expected.y, eye.y, 2e-3f);
        EXPECT_NEAR(c.expected.z, eye.z, 2e-3f);
    }
}

TEST_F(CollisionWorld, AProxyIsNotDrawnAndTheAvatarSizeIsTheBoundNavigationInfos) {
    const DrawList list = Compile(std::string("Collision { proxy ") + kWall + " }");
    EXPECT_TRUE(list.items.empty());
    EXPECT_EQ(1u, list.proxies.size());

    // A collision distance of 1, a height of 2 and a step of 0.3 from the field; missing and
    // negative values keep the defaults.
    const AvatarSize sizes = AvatarSize::FromField({1, 2, 0.3f});
    EXPECT_FLOAT_EQ(1, sizes.fCollision);
    EXPECT_FLOAT_EQ(0.3f, sizes.fStep);
    const AvatarSize defaults = AvatarSize::FromField({-1, NAN});
    EXPECT_FLOAT_EQ(0.25f, defaults.fCollision);
    EXPECT_FLOAT_EQ(1.6f, defaults.fHeight);
    EXPECT_FLOAT_EQ(0.75f, defaults.fStep);

    m_collision.Rebuild(list);
    Navigator walker = Walker(NavigationMode::Walk, {0, 1.6f, 0});
    walker.SetAvatarSize(sizes);
    for (int i = 0; i < 20; ++i)
        walker.Key(VK_UP);
    EXPECT_NEAR(-3.9f, walker.GetCamera().Position().z, 2e-3f);
}

TEST_F(CollisionWorld, EachCollisionStartsOnce) {
    m_collision.Rebuild(Compile(std::string("DEF Wall Collision { children ") + kWall +
                                " }\nCollision { collide FALSE children Transform { translation "
                                "0 1 -3 children Shape { geometry Box { size 1 4 1 } } } }"));
    ASSERT_EQ(2u, m_roots.size());
    Navigator walker = Walker(NavigationMode::Walk, {0, 1.6f, 0});
    // The collisions that start over nPresses of a key.
    const auto walk = [&](unsigned nKey, int nPresses) {
        size_t nStarts = 0;
        for (int i = 0; i < nPresses; ++i) {
            walker.Key(nKey);
            for (const CComPtr<INodeObject>& spNode : m_collision.TakeCollisionStarts()) {
                EXPECT_TRUE(spNode == m_roots[0].p);
                ++nStarts;
            }
        }
        return nStarts;
    };
    EXPECT_EQ(0u, walk(VK_UP, 8)); // to z = -4, not yet touching
    EXPECT_EQ(1u, walk(VK_UP, 5)); // stopped at the wall, and pressing on
    EXPECT_EQ(0u, walk(VK_DOWN, 2));
    EXPECT_EQ(1u, walk(VK_UP, 4)); // again
}

TEST_F(CollisionWorld, AStepAmongTenThousandShapesLooksAtTheNearOnesOnly) {
    // Boxes a metre high every 3 units on a 100 x 100 grid, the walker in an aisle between two
    // rows: a step that tested every triangle (120 000 here) would take many times as long.
    std::string world;
    for (int x = 0; x < 100; ++x)
        for (int z = 0; z < 100; ++z)
            world += "Transform { translation " + std::to_string(x * 3) + " 0.5 " +
                     std::to_string(-z * 3) + " children Shape { geometry Box { size 1 1 1 } } }\n";
    const DrawList list = Compile(world);
    ASSERT_EQ(10000u, list.items.size());
    const auto start = std::chrono::steady_clock::now();
    m_collision.Rebuild(list);
    Navigator walker = Walker(NavigationMode::Walk, {1.5f, 1.6f, 0});
    for (int i = 0; i < 200; ++i)
        walker.Key(VK_UP);
    const double fSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NEAR(-100, walker.GetCamera().Position().z, 1e-3f);
    std::printf("rebuild and 200 steps among 10 000 shapes: %.1f ms\n", fSeconds * 1000);
    EXPECT_LT(fSeconds, 2.0);
}

// The viewer control, walked by the arrow keys through its window: a shown host whose
// handlers are recorded (mouse, frame rate and loading left out).
class WalkedViewer : public ViewerTest<RecordingHost> {
protected:
    WalkedViewer() : ViewerTest(CRect(40, 40, 360, 300)) {}

    void SetUp() override {
        ViewerTest::SetUp();
        m_host.m_ignored = {L"MouseMove",           L"OnMouseEnter",  L"OnMouseOut",
                            L"OnFrameRateMeasured", L"OnSceneLoaded", L"OnKeyDown",
                            L"OnCameraMove"};
        m_main.ShowWindow(SW_SHOWNOACTIVATE);
        CreateViewer();
    }
    size_t CollideTimes() const {
        size_t nCalls = 0;
        for (const std::wstring& call : m_host.m_calls)
            nCalls += call.find(L",collideTime,") != std::wstring::npos ? 1 : 0;
        return nCalls;
    }
    // Where the ProximitySensor named Here last saw the camera.
    glm::vec3 Eye(INodeObject* pSensor) {
        float values[3] = {NAN, NAN, NAN};
        m_host.OperatorSFVec3fFieldValue(L"position_changed", pSensor, values, true);
        return {values[0], values[1], values[2]};
    }
};

// Walking from (0, 1.6, 0) down -Z towards a wall in a Collision node, with a collision
// distance of 0.5.
constexpr char kWalledWorld[] =
    "#VRML V2.0 utf8\n"
    "NavigationInfo { type \"WALK\" avatarSize [0.5 1.6 0.75] }\n"
    "Viewpoint { position 0 1.6 0 }\n"
    "DEF Here ProximitySensor { size 100 100 100 }\n"
    "DEF Wall Collision { children Transform { translation 0 0 -5 children Shape { geometry "
    "Box { size 20 20 0.2 } } } }\n";

TEST_F(WalkedViewer, AWalkIntoAWallStopsThereAndFiresCollideTimeOnce) {
    const std::vector<CComPtr<INodeObject>> roots = Load(kWalledWorld);
    ASSERT_EQ(4u, roots.size());
    ASSERT_FALSE(Capture().rgba.empty());
    m_host.m_calls.clear();
    for (int i = 0; i < 20; ++i)
        ::SendMessageW(m_hControl, WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(1u, CollideTimes());
    EXPECT_TRUE(PumpUntil([&] { return std::abs(Eye(roots[2]).z + 4.4f) < 2e-3f; }, 3))
        << "the eye at z = " << Eye(roots[2]).z;
    ::SendMessageW(m_hControl, WM_KEYDOWN, VK_DOWN, 0);
    ::SendMessageW(m_hControl, WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(2u, CollideTimes());
}

TEST_F(WalkedViewer, AHostMayRepaintPumpOrCloseTheViewerInsideCollideTime) {
    enum class Act { Repaint, ModalLoop, Close };
    for (const Act act : {Act::Repaint, Act::ModalLoop, Act::Close}) {
        DestroyViewer();
        CreateViewer();
        Load(kWalledWorld);
        ASSERT_FALSE(Capture().rgba.empty());
        m_host.m_calls.clear();
        const HWND hControl = m_hControl;
        m_host.m_onCall = [&](const std::wstring& call) {
            if (call.find(L",collideTime,") == std::wstring::npos)
                return;
            if (act == Act::Repaint) {
                ::RedrawWindow(hControl, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            } else if (act == Act::ModalLoop) {
                ::InvalidateRect(hControl, nullptr, FALSE);
                PumpUntil([] { return false; }, 0.2);
            } else {
                m_ax.DestroyWindow();
            }
        };
        for (int i = 0; i < 12; ++i) {
            ::SendMessageW(hControl, WM_KEYDOWN, VK_UP, 0);
            ::SendMessageW(hControl, WM_KEYDOWN, i % 2 ? VK_UP : VK_DOWN, 0);
        }
        m_host.m_onCall = nullptr;
        EXPECT_LE(1u, CollideTimes());
        if (act == Act::Close)
            EXPECT_FALSE(::IsWindow(hControl));
        else
            EXPECT_FALSE(Capture().rgba.empty()) << "the viewer still draws";
    }
}

} // namespace
