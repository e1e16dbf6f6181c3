// Scenes running in the stand-in engine: animation driven by a manual clock, events along
// ROUTEs and IS bindings from writes through the library, and the sensors fed by picking and
// the camera.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "ViewerTest.h"

#include "VelmoraBase.h"
#include "atl/AtlResource.h"
#include "viewer/engine/EngineTestHooks.h"
#include "viewer/engine/NodeObject.h"
#include "viewer/engine/StandinEngine.h"

namespace {

using standin::CreateStandinEngine;
using standin::EngineListener;
using standin::MoveEngineCamera;
using standin::PointEngineAt;
using standin::SetEngineListener;

// What the engine tells its control.
class RecordingListener final : public EngineListener {
public:
    int nSceneChanged = 0;
    std::vector<std::wstring> eventOuts; // "node.field=value@time"

    void SceneLoaded(short) override {}
    void SceneUnloaded() override {}
    void CameraMoved(long) override {}
    void SceneChanged() override { ++nSceneChanged; }
    void EventOut(INodeObject* pNode, const wchar_t* pszField, const wchar_t* pszValue,
                  double time) override {
        CUniqueBstr name;
        pNode->get_Name(name.put());
        eventOuts.push_back(std::wstring(name.get() ? name.get() : L"") + L"." + pszField + L"=" +
                            pszValue + L"@" + std::to_wstring(time));
    }
};

// A scene loaded into an engine whose listener records, with its DEF names at hand.
class RunningScene : public ::testing::Test {
protected:
    CVelmoraBase m_host{nullptr};
    CComPtr<IEngine> m_spEngine;
    CComPtr<IEngineTestHooks> m_spHooks;
    RecordingListener m_listener;
    std::vector<CComPtr<INodeObject>> m_roots;

    void Load(const char* pszScene) {
        ASSERT_HRESULT_SUCCEEDED(CreateStandinEngine(&m_spEngine));
        ASSERT_HRESULT_SUCCEEDED(m_spEngine.QueryInterface(&m_spHooks));
        SetEngineListener(m_spEngine, &m_listener);
        m_roots = ParseScene(m_spEngine, pszScene);
        CComPtr<INodesCollection> spNodes;
        ASSERT_HRESULT_SUCCEEDED(m_spEngine->get_Nodes(&spNodes));
        AddToScene(spNodes, m_roots);
        m_listener.nSceneChanged = 0;
    }
    void TearDown() override {
        if (m_spEngine)
            SetEngineListener(m_spEngine, nullptr);
    }

    // A root by its DEF name.
    CComPtr<INodeObject> Root(const wchar_t* pszName) {
        for (const CComPtr<INodeObject>& spRoot : m_roots) {
            CUniqueBstr name;
            spRoot->get_Name(name.put());
            if (name.get() && wcscmp(name.get(), pszName) == 0)
                return spRoot;
        }
        ADD_FAILURE() << "no root of that name";
        return nullptr;
    }
    std::vector<float> Vec3Of(const wchar_t* pszNode, const wchar_t* pszField) {
        std::vector<float> values(3, -999.0f);
        EXPECT_TRUE(m_host.OperatorSFVec3fFieldValue(pszField, Root(pszNode), values.data(), true));
        return values;
    }
    // A scalar member (SFBool as 0 or 1, SFTime, SFFloat, SFInt32) as a double.
    double ScalarOf(INodeObject* pNode, const wchar_t* pszField) {
        CComPtr<IFieldObject> spField = m_host.GetFieldObject(pNode, pszField);
        CComPtr<IVariantFieldObject> spValue;
        if (!spField || FAILED(spField.QueryInterface(&spValue)))
            return NAN;
        CUniqueVariant value;
        EXPECT_HRESULT_SUCCEEDED(spValue->get_Value(value.put()));
        if (V_VT(&value) == VT_BOOL)
            return V_BOOL(&value) ? 1.0 : 0.0;
        CUniqueVariant number;
        EXPECT_HRESULT_SUCCEEDED(VariantChangeType(number.put(), &value, 0, VT_R8));
        return V_R8(&number);
    }
    void ExpectVec3(const std::vector<float>& expected, const std::vector<float>& actual,
                    const std::string& where) {
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(expected[i], actual[i], 1e-4f) << where << ", component " << i;
    }
};

constexpr char kAnimation[] = R"(#VRML V2.0 utf8
DEF Clock TimeSensor { cycleInterval 4 startTime 1 }
DEF Mover PositionInterpolator { key [ 0 0.5 1 ] keyValue [ 0 0 0, 2 0 0, 2 4 0 ] }
DEF Spin OrientationInterpolator { key [ 0 1 ] keyValue [ 0 1 0 0, 0 1 0 3 ] }
DEF Box Transform { children Shape { geometry Box { } } }
ROUTE Clock.fraction_changed TO Mover.set_fraction
ROUTE Clock.fraction_changed TO Spin.set_fraction
ROUTE Mover.value_changed TO Box.set_translation
ROUTE Spin.value_changed TO Box.rotation
)";

TEST_F(RunningScene, ManualClockMovesATransformFrameByFrame) {
    Load(kAnimation);
    struct Step {
        double now;
        std::vector<float> translation;
        float angle; // about y
        bool bActive;
    };
    const Step steps[] = {
        {0.5, {0, 0, 0}, 0, false}, // before startTime
        {1.0, {0, 0, 0}, 0, true},  // fraction 0
        {2.0, {1, 0, 0}, 0.75f, true}, {3.0, {2, 0, 0}, 1.5f, true}, {4.0, {2, 2, 0}, 2.25f, true},
        {5.5, {2, 4, 0}, 3, false}, // past the end of the cycle: fraction 1, then stopped
        {7.0, {2, 4, 0}, 3, false},
    };
    int nChanges = 0;
    for (const Step& step : steps) {
        const std::string where = "at " + std::to_string(step.now);
        ASSERT_HRESULT_SUCCEEDED(m_spHooks->AdvanceTime(step.now));
        ExpectVec3(step.translation, Vec3Of(L"Box", L"translation"), where);
        float rotation[4] = {};
        EXPECT_TRUE(m_host.OperatorSFRotationFieldValue(L"rotation", Root(L"Box"), rotation, true));
        EXPECT_NEAR(step.angle, rotation[3] * (step.angle > 0 ? rotation[1] : 1.0f), 1e-4f)
            << where;
        EXPECT_EQ(step.bActive ? 1.0 : 0.0, ScalarOf(Root(L"Clock"), L"isActive")) << where;
        // A frame that moved the Transform asks for one repaint; one that did not, none.
        const bool bMoved = step.now >= 1.0 && step.now <= 5.5;
        nChanges += bMoved ? 1 : 0;
        EXPECT_EQ(nChanges, m_listener.nSceneChanged) << where;
    }
}

constexpr char kRoutes[] = R"(#VRML V2.0 utf8
DEF A Transform { }
DEF B Transform { }
DEF Script1 Script {
  eventIn SFVec3f set_where
  field SFVec3f where 0 0 0
  eventOut SFVec3f where_changed
  url "javascript: function set_where(v) { where = v; }"
}
PROTO Mover [ exposedField SFVec3f where 0 0 0 ] { Transform { translation IS where } }
DEF M Mover { }
ROUTE A.translation_changed TO B.set_translation
ROUTE B.translation_changed TO A.set_translation
ROUTE B.translation TO Script1.set_where
ROUTE B.translation_changed TO M.set_where
)";

TEST_F(RunningScene, LibraryWritesFireRoutesAndLoopsStop) {
    Load(kRoutes);
    float moved[3] = {1, 2, 3};
    ASSERT_TRUE(m_host.OperatorSFVec3fFieldValue(L"translation", Root(L"A"), moved, false));
    // A -> B -> A is a loop: it stops once each eventOut has sent, with both at the value.
    ExpectVec3({1, 2, 3}, Vec3Of(L"A", L"translation"), "A");
    ExpectVec3({1, 2, 3}, Vec3Of(L"B", L"translation"), "B");
    // A Script's eventIn keeps what it received, and its code stores it in the field.
    ExpectVec3({1, 2, 3}, Vec3Of(L"Script1", L"set_where"), "the Script's eventIn");
    ExpectVec3({1, 2, 3}, Vec3Of(L"Script1", L"where"), "the Script's field");
    // Through a PROTO's interface into the body it expanded to, bound by IS.
    ExpectVec3({1, 2, 3}, Vec3Of(L"M", L"where"), "the PROTO instance");
    standin::NodeObject* pInstance = standin::AsStandinNode(Root(L"M"));
    ASSERT_TRUE(pInstance && !pInstance->BodyNodes().empty());
    std::vector<float> body(3, -1.0f);
    EXPECT_TRUE(m_host.OperatorSFVec3fFieldValue(L"translation", pInstance->BodyNodes()[0],
                                                 body.data(), true));
    ExpectVec3({1, 2, 3}, body, "the PROTO body");

    // Writing again at the same frame time sends again: each write is an event of its own.
    float again[3] = {4, 5, 6};
    ASSERT_TRUE(m_host.OperatorSFVec3fFieldValue(L"translation", Root(L"B"), again, false));
    ExpectVec3({4, 5, 6}, Vec3Of(L"A", L"translation"), "A after writing B");
}

constexpr char kTouch[] = R"(#VRML V2.0 utf8
DEF Button Transform {
  translation 10 0 0
  children [
    DEF Touch TouchSensor { }
    DEF Ball Shape { geometry Sphere { } }
  ]
}
DEF Other Shape { geometry Box { } }
DEF Flash TimeSensor { cycleInterval 1 }
ROUTE Touch.touchTime TO Flash.set_startTime
)";

TEST_F(RunningScene, TouchSensorFollowsThePointer) {
    Load(kTouch);
    struct Step {
        const char* pszWhat;
        bool bOverBall;
        bool bPressed;
        double time;
        double isOver, isActive, touchTime;
        size_t nEventOuts;
    };
    const Step steps[] = {
        {"over the ball", true, false, 1, 1, 0, 0, 0},
        {"pressed", true, true, 2, 1, 1, 0, 0},
        {"released over it: touched", true, false, 3, 1, 0, 3, 1},
        {"pressed, moved off, released: no touch", true, true, 4, 1, 1, 3, 1},
        {"", false, true, 5, 0, 1, 3, 1},
        {"", false, false, 6, 0, 0, 3, 1},
    };
    standin::NodeObject* pButton = standin::AsStandinNode(Root(L"Button"));
    ASSERT_TRUE(pButton);
    const int nChildren = pButton->Type().FindField(std::string_view("children"));
    ASSERT_GE(nChildren, 0);
    CComPtr<INodeObject> spSensor = pButton->Value(static_cast<size_t>(nChildren)).nodes[0];
    CComPtr<INodeObject> spBall = pButton->Value(static_cast<size_t>(nChildren)).nodes[1];
    const glm::vec3 hit{10.5f, 0, 0};
    for (const Step& step : steps) {
        INodeObject* path[] = {Root(L"Button"), spBall};
        PointEngineAt(m_spEngine, path, step.bOverBall ? 2 : 0, step.bPressed, hit, {}, step.time);
        const std::string where = step.pszWhat + std::string(" at ") + std::to_string(step.time);
        EXPECT_EQ(step.isOver, ScalarOf(spSensor, L"isOver")) << where;
        EXPECT_EQ(step.isActive, ScalarOf(spSensor, L"isActive")) << where;
        EXPECT_EQ(step.touchTime, ScalarOf(spSensor, L"touchTime")) << where;
        EXPECT_EQ(step.nEventOuts, m_listener.eventOuts.size()) << where;
    }
    ASSERT_EQ(1u, m_listener.eventOuts.size());
    EXPECT_EQ(L"Touch.touchTime=3@3.000000", m_listener.eventOuts[0]);
    // The hit point in the sensor's own coordinates, below the Transform.
    std::vector<float> hitPoint(3);
    EXPECT_TRUE(
        m_host.OperatorSFVec3fFieldValue(L"hitPoint_changed", spSensor, hitPoint.data(), true));
    ExpectVec3({0.5f, 0, 0}, hitPoint, "hitPoint_changed");
    // touchTime started the TimeSensor it is routed to: it runs from the next frame.
    EXPECT_EQ(3.0, ScalarOf(Root(L"Flash"), L"startTime"));
    ASSERT_HRESULT_SUCCEEDED(m_spHooks->AdvanceTime(3.5));
    EXPECT_EQ(1.0, ScalarOf(Root(L"Flash"), L"isActive"));
    // Geometry without a sensor beside it touches nothing.
    INodeObject* other[] = {Root(L"Other")};
    PointEngineAt(m_spEngine, other, 1, true, hit, {}, 7);
    EXPECT_EQ(0.0, ScalarOf(spSensor, L"isOver"));
    EXPECT_EQ(0.0, ScalarOf(spSensor, L"isActive"));
}

constexpr char kProximity[] = R"(#VRML V2.0 utf8
DEF Room Transform {
  translation 10 0 0
  rotation 0 1 0 1.5707963
  children DEF Near ProximitySensor { size 4 4 4 }
}
DEF Off ProximitySensor { size 100 100 100 enabled FALSE }
)";

TEST_F(RunningScene, ProximitySensorFollowsTheCamera) {
    Load(kProximity);
    standin::NodeObject* pRoom = standin::AsStandinNode(Root(L"Room"));
    ASSERT_TRUE(pRoom);
    const int nChildren = pRoom->Type().FindField(std::string_view("children"));
    CComPtr<INodeObject> spNear = pRoom->Value(static_cast<size_t>(nChildren)).nodes[0];
    struct Step {
        float x;
        double time;
        double isActive, enterTime, exitTime;
    };
    const Step steps[] = {
        {0, 1, 0, 0, 0},  // outside
        {11, 2, 1, 2, 0}, // in: entered
        {10.5f, 3, 1, 2, 0},
        {13, 4, 0, 2, 4}, // out: left
    };
    const standin::Rotation orientation{{0, 1, 0}, 0};
    for (const Step& step : steps) {
        const glm::vec3 position{step.x, 0, 0};
        MoveEngineCamera(m_spEngine, position, orientation, step.time);
        const std::string where = "at " + std::to_string(step.time);
        EXPECT_EQ(step.isActive, ScalarOf(spNear, L"isActive")) << where;
        EXPECT_EQ(step.enterTime, ScalarOf(spNear, L"enterTime")) << where;
        EXPECT_EQ(step.exitTime, ScalarOf(spNear, L"exitTime")) << where;
    }
    // The last position inside, in the room's turned frame: world x 0.5 is the room's local z.
    std::vector<float> position(3);
    EXPECT_TRUE(
        m_host.OperatorSFVec3fFieldValue(L"position_changed", spNear, position.data(), true));
    ExpectVec3({0, 0, 0.5f}, position, "position_changed");
    float local[4] = {};
    EXPECT_TRUE(m_host.OperatorSFRotationFieldValue(L"orientation_changed", spNear, local, true));
    EXPECT_NEAR(-1.5707963f, local[3] * local[1], 1e-4f);
    // A disabled sensor senses nothing.
    EXPECT_EQ(0.0, ScalarOf(Root(L"Off"), L"enterTime"));
}

constexpr char kViewpoints[] = R"(#VRML V2.0 utf8
Group { children Shape { geometry Box { } } }
DEF V1 Viewpoint { position 0 0 10 }
DEF V2 Viewpoint { position 5 0 10 }
DEF V3 Viewpoint { position 9 0 10 }
DEF B1 Background { skyColor 0 0 1 }
DEF B2 Background { skyColor 0 1 0 }
)";

// set_bind moves Viewpoints through their stack: the events each write sends, in order, with
// its timestamp; bindTime follows every isBound.
TEST_F(RunningScene, SetBindPushesAndPopsTheViewpointStack) {
    Load(kViewpoints);
    // The first of each type in the file was bound when its root joined the scene.
    EXPECT_EQ(std::vector<std::wstring>({L"V1.isBound=TRUE@0.000000", L"B1.isBound=TRUE@0.000000"}),
              m_listener.eventOuts);
    EXPECT_EQ(0.0, ScalarOf(Root(L"B2"), L"isBound"));
    struct Step {
        const wchar_t* pszNode;
        bool bBind;
        std::vector<std::wstring> events; // at the step's time
        const wchar_t* pszBound;          // on top afterwards; null: none
    };
    const Step steps[] = {
        {L"V2", true, {L"V1.isBound=FALSE", L"V2.isBound=TRUE"}, L"V2"},
        {L"V2", true, {}, L"V2"}, // already on top
        {L"V3", true, {L"V2.isBound=FALSE", L"V3.isBound=TRUE"}, L"V3"},
        {L"V1", true, {L"V3.isBound=FALSE", L"V1.isBound=TRUE"}, L"V1"}, // from the bottom
        {L"V2", false, {}, L"V1"}, // further down: leaves quietly (the stack is V3, V1)
        {L"V1", false, {L"V1.isBound=FALSE", L"V3.isBound=TRUE"}, L"V3"},
        {L"V2", false, {}, L"V3"}, // not in the stack
        {L"V3", false, {L"V3.isBound=FALSE"}, nullptr},
        {L"V2", true, {L"V2.isBound=TRUE"}, L"V2"},
    };
    double now = 0;
    for (const Step& step : steps) {
        now += 1;
        ASSERT_HRESULT_SUCCEEDED(m_spHooks->AdvanceTime(now));
        m_listener.eventOuts.clear();
        ASSERT_TRUE(WriteBool(Root(step.pszNode), L"set_bind", step.bBind));
        const std::wstring where = std::wstring(step.pszNode) +
                                   (step.bBind ? L" TRUE" : L" FALSE") + L" at " +
                                   std::to_wstring(now);
        std::vector<std::wstring> expected;
        for (const std::wstring& event : step.events)
            expected.push_back(event + L"@" + std::to_wstring(now));
        EXPECT_EQ(expected, m_listener.eventOuts) << where;
        for (const std::wstring& event : step.events) {
            const std::wstring node = event.substr(0, 2);
            EXPECT_EQ(now, ScalarOf(Root(node.c_str()), L"bindTime")) << where << L" " << node;
        }
        const standin::BoundNodes bound = standin::EngineBoundNodes(m_spEngine);
        EXPECT_EQ(step.pszBound ? Root(step.pszBound).p : nullptr, bound.spViewpoint.p) << where;
    }
    // Another type has a stack of its own.
    ASSERT_TRUE(WriteBool(Root(L"B2"), L"set_bind", true));
    EXPECT_EQ(Root(L"B2").p, standin::EngineBoundNodes(m_spEngine).spBackground.p);
    EXPECT_EQ(Root(L"V2").p, standin::EngineBoundNodes(m_spEngine).spViewpoint.p);
}

// The first in the file counts, however deep; a later model's nodes bind nothing while one is
// bound, and a bound node going away hands the binding on at the next frame.
TEST_F(RunningScene, TheFirstBindableOfAWorldIsBoundAndALostOneHandsOn) {
    Load(R"(#VRML V2.0 utf8
DEF Outer Transform { children [
  Switch { whichChoice -1 choice DEF Deep Viewpoint { description "first" } }
  DEF Later Viewpoint { }
] }
DEF F Fog { }
DEF N NavigationInfo { }
)");
    const standin::BoundNodes bound = standin::EngineBoundNodes(m_spEngine);
    ASSERT_TRUE(bound.spViewpoint);
    CUniqueBstr name;
    bound.spViewpoint->get_Name(name.put());
    EXPECT_STREQ(L"Deep", name.get());
    EXPECT_EQ(Root(L"F").p, bound.spFog.p);
    EXPECT_EQ(Root(L"N").p, bound.spNavigationInfo.p);
    EXPECT_FALSE(bound.spBackground);

    CComPtr<INodesCollection> spNodes;
    ASSERT_HRESULT_SUCCEEDED(m_spEngine->get_Nodes(&spNodes));
    AddToScene(spNodes, ParseScene(m_spEngine, "#VRML V2.0 utf8\nDEF Other Viewpoint { }\n"));
    EXPECT_EQ(bound.spViewpoint.p, standin::EngineBoundNodes(m_spEngine).spViewpoint.p);

    // The Later Viewpoint bound over Deep leaves the scene and goes away: Deep takes the
    // binding back, and says so at the next frame.
    standin::NodeObject* pOuter = standin::AsStandinNode(Root(L"Outer"));
    ASSERT_TRUE(pOuter);
    const size_t nChildren =
        static_cast<size_t>(pOuter->Type().FindField(std::string_view("children")));
    CComPtr<INodeObject> spLater = pOuter->Value(nChildren).nodes[1];
    ASSERT_TRUE(WriteBool(spLater, L"set_bind", true));
    EXPECT_EQ(spLater.p, standin::EngineBoundNodes(m_spEngine).spViewpoint.p);
    standin::FieldValue switchOnly;
    switchOnly.nodes.push_back(pOuter->Value(nChildren).nodes[0]);
    spLater.Release();
    ASSERT_HRESULT_SUCCEEDED(pOuter->SetValue(nChildren, switchOnly));
    EXPECT_EQ(bound.spViewpoint.p, standin::EngineBoundNodes(m_spEngine).spViewpoint.p);
    m_listener.eventOuts.clear();
    ASSERT_HRESULT_SUCCEEDED(m_spHooks->AdvanceTime(1));
    EXPECT_EQ(std::vector<std::wstring>({L"Deep.isBound=TRUE@1.000000"}), m_listener.eventOuts);
}

// A listener that a host takes back in the middle of a call (its handler closed the viewer)
// hears nothing after that call.
TEST_F(RunningScene, AListenerTakenBackDuringACallHearsNoMore) {
    struct Leaving final : EngineListener {
        IEngine* pEngine = nullptr;
        bool bGone = false;
        int nAfter = 0;
        void Leave() {
            nAfter += bGone;
            SetEngineListener(pEngine, nullptr);
            bGone = true;
        }
        void SceneLoaded(short) override { Leave(); }
        void SceneUnloaded() override { Leave(); }
        void CameraMoved(long) override { Leave(); }
        void SceneChanged() override { Leave(); }
        void EventOut(INodeObject*, const wchar_t*, const wchar_t*, double) override { Leave(); }
    };
    const char* const worlds[] = {
        "#VRML V2.0 utf8\nGroup { }\n",                        // the scene loads, then changes
        "#VRML V2.0 utf8\nGroup { children Viewpoint { } }\n", // isBound, then the loading
    };
    for (const char* pszWorld : worlds) {
        CComPtr<IEngine> spEngine;
        ASSERT_HRESULT_SUCCEEDED(CreateStandinEngine(&spEngine));
        const std::vector<CComPtr<INodeObject>> roots = ParseScene(spEngine, pszWorld);
        Leaving listener;
        listener.pEngine = spEngine;
        SetEngineListener(spEngine, &listener);
        CComPtr<INodesCollection> spNodes;
        ASSERT_HRESULT_SUCCEEDED(spEngine->get_Nodes(&spNodes));
        AddToScene(spNodes, roots);
        EXPECT_TRUE(listener.bGone) << pszWorld;
        EXPECT_EQ(0, listener.nAfter) << pszWorld;
    }
}

// Times in files are seconds since 1970: a TimeSensor that starts at such a time (2025-12-13
// 09:50 UTC) starts when the clock gets there, and its fraction keeps the milliseconds of a
// short cycle, which a float of that size would lose.
TEST_F(RunningScene, ATimeSensorStartsAtAnAbsoluteTime) {
    Load("#VRML V2.0 utf8\n"
         "DEF Clock TimeSensor { startTime 1765619400 cycleInterval 0.01 loop TRUE }\n");
    const double start = 1765619400.0;
    const struct {
        double now;
        double isActive, fraction;
    } steps[] = {
        {start - 0.25, 0, 0},
        {start - 0.001, 0, 0},
        {start + 0.0025, 1, 0.25},
        {start + 1.0075, 1, 0.75},
    };
    for (const auto& step : steps) {
        ASSERT_HRESULT_SUCCEEDED(m_spHooks->AdvanceTime(step.now));
        const std::string where = "at start " + std::to_string(step.now - start);
        EXPECT_EQ(step.isActive, ScalarOf(Root(L"Clock"), L"isActive")) << where;
        EXPECT_NEAR(step.fraction, ScalarOf(Root(L"Clock"), L"fraction_changed"), 1e-3) << where;
    }
    EXPECT_EQ(start + 1.0075, ScalarOf(Root(L"Clock"), L"time"));
}

// RIFF files of the lengths a header gives: a WAV sound and an AVI movie of two seconds each.
std::string RiffChunk(const std::string& id, const std::string& data) {
    std::string chunk = id;
    for (int i = 0; i < 4; ++i)
        chunk += static_cast<char>((data.size() >> (8 * i)) & 0xFF);
    return chunk + data + (data.size() % 2 ? std::string(1, '\0') : "");
}

std::string Le32(uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// AudioClip and MovieTexture keep time: duration_changed from the file's header (-1 where none
// can be read), and isActive over one length of the file at the pitch or speed. A set_pitch
// that arrives while the clip plays is ignored, as a TimeSensor's set_cycleInterval is.
TEST_F(RunningScene, AudioClipAndMovieTextureKeepTime) {
    const ScratchFolder folder(L"velmora_media_clock");
    // 8 000 mono 8-bit samples a second, 16 000 of them; the format chunk after a LIST chunk.
    const std::string fmt = std::string("\x01\x00\x01\x00", 4) + Le32(8000) + Le32(8000) +
                            std::string("\x01\x00\x08\x00", 4);
    WriteBytes(folder.Path() / "clip.wav",
               RiffChunk("RIFF", "WAVE" + RiffChunk("LIST", "INFOnote") + RiffChunk("fmt ", fmt) +
                                     RiffChunk("data", std::string(16000, '\x80'))));
    // 50 frames of 40 000 microseconds.
    std::string avih = Le32(40000) + Le32(0) + Le32(0) + Le32(0) + Le32(50) + std::string(36, '\0');
    WriteBytes(folder.Path() / "movie.avi",
               RiffChunk("RIFF", "AVI " + RiffChunk("LIST", "hdrl" + RiffChunk("avih", avih))));
    WriteBytes(folder.Path() / "notes.txt", "not a sound");
    const std::string base = folder.Path().generic_string() + "/";
    Load(("#VRML V2.0 utf8\n"
          "DEF Clip AudioClip { url [\"" +
          base + "missing.wav\", \"" + base +
          "clip.wav\"] startTime 10 pitch 2 }\n"
          "DEF Movie MovieTexture { url \"" +
          base +
          "movie.avi\" startTime 10 speed -1 }\n"
          "DEF Unknown AudioClip { url \"" +
          base +
          "notes.txt\" startTime 10 loop TRUE }\n"
          "DEF Pitch ScalarInterpolator { key [0 1] keyValue [4 4] }\n"
          "ROUTE Pitch.value_changed TO Clip.set_pitch\n")
             .c_str());
    struct Step {
        double now;
        double clip, movie; // isActive
    };
    const Step steps[] = {
        {1, 0, 0}, {10, 1, 1}, {10.5, 1, 1}, {11.2, 0, 1}, {12.1, 0, 0},
    };
    for (const Step& step : steps) {
        ASSERT_HRESULT_SUCCEEDED(m_spHooks->AdvanceTime(step.now));
        const std::string where = "at " + std::to_string(step.now);
        EXPECT_EQ(step.clip, ScalarOf(Root(L"Clip"), L"isActive")) << where;
        EXPECT_EQ(step.movie, ScalarOf(Root(L"Movie"), L"isActive")) << where;
        EXPECT_EQ(0.0, ScalarOf(Root(L"Unknown"), L"isActive")) << where;
    }
    EXPECT_EQ(2.0, ScalarOf(Root(L"Clip"), L"duration_changed"));
    EXPECT_EQ(2.0, ScalarOf(Root(L"Movie"), L"duration_changed"));
    EXPECT_EQ(-1.0, ScalarOf(Root(L"Unknown"), L"duration_changed"));

    // Playing again from 20: the pitch sent meanwhile is ignored, so it stops at 21.
    standin::FieldValue start;
    start.times.push_back(20);
    standin::NodeObject* pClip = standin::AsStandinNode(Root(L"Clip"));
    ASSERT_HRESULT_SUCCEEDED(pClip->SetValue(
        static_cast<size_t>(pClip->Type().FindField(std::string_view("startTime"))), start));
    ASSERT_HRESULT_SUCCEEDED(m_spHooks->AdvanceTime(20.2));
    EXPECT_EQ(1.0, ScalarOf(Root(L"Clip"), L"isActive"));
    standin::FieldValue fraction;
    fraction.floats.push_back(0.5f);
    standin::NodeObject* pPitch = standin::AsStandinNode(Root(L"Pitch"));
    ASSERT_HRESULT_SUCCEEDED(pPitch->SetValue(
        static_cast<size_t>(pPitch->Type().FindField(std::string_view("set_fraction"))), fraction));
    EXPECT_EQ(2.0, ScalarOf(Root(L"Clip"), L"pitch"));
    ASSERT_HRESULT_SUCCEEDED(m_spHooks->AdvanceTime(20.8));
    EXPECT_EQ(1.0, ScalarOf(Root(L"Clip"), L"isActive"));
    ASSERT_HRESULT_SUCCEEDED(m_spHooks->AdvanceTime(21.1));
    EXPECT_EQ(0.0, ScalarOf(Root(L"Clip"), L"isActive"));
}

} // namespace
