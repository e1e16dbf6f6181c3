// The sensors the viewer feeds beside the TouchSensor: the drag sensors (PlaneSensor,
// SphereSensor, CylinderSensor) driven by recorded pointer sequences, first straight into the
// engine (bearings chosen so that the values are known exactly) and then through the control's
// window messages; and the VisibilitySensor as the camera turns.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RecordingHost.h"
#include "ViewerTest.h"

#include "VelmoraBase.h"
#include "atl/AtlResource.h"
#include "viewer/engine/ComObject.h"
#include "viewer/engine/EngineTestHooks.h"
#include "viewer/engine/NodeObject.h"
#include "viewer/engine/StandinEngine.h"
#include "viewer/navigation/Camera.h"

namespace {

using standin::Ray;
using standin::Rotation;

// Single-precision pi, used to write the expected turns below; the kPi / 2 and 2 * kPi results are
// compared with tolerances, so its rounding does not matter.
constexpr float kPi = 3.14159265f;

// What the engine reports to its host, as "Name.field=value".
class ReportingListener final : public standin::EngineListener {
public:
    // Each report is kept as text in arrival order. Load clears it, so a test counts exactly the
    // reports its own press, move or release produced.
    std::vector<std::wstring> eventOuts;
    // Called after the report has been stored, so a callback that detaches the listener still
    // leaves that report counted.
    std::function<void()> onEventOut; // runs inside each report

    void SceneLoaded(short) override {}
    void SceneUnloaded() override {}
    void CameraMoved(long) override {}
    void SceneChanged() override {}
    // The fourth argument, a time, is ignored. A node whose name comes back null is recorded with
    // an empty name, as ".field=value".
    void EventOut(INodeObject* pNode, const wchar_t* pszField, const wchar_t* pszValue,
                  double) override {
        // CUniqueBstr owns the BSTR filled through put(), so the name is freed when this call
        // returns.
        CUniqueBstr name;
        pNode->get_Name(name.put());
        eventOuts.push_back(std::wstring(name.get() ? name.get() : L"") + L"." + pszField + L"=" +
                            pszValue);
        // An empty std::function is skipped. Tests set this only around the one move they examine.
        if (onEventOut)
            onEventOut();
    }
};

// A member's value as a double (SFBool as 0 or 1, SFTime, SFFloat), NaN when it cannot be read.
double ScalarOf(CVelmoraBase& host, INodeObject* pNode, const wchar_t* pszField) {
    // Any failed step gives NaN: no field, no IVariantFieldObject, or an unreadable value. NaN
    // equals nothing, so an EXPECT_EQ against 0.0 or 1.0 then fails rather than passing by
    // accident.
    CComPtr<IFieldObject> spField = host.GetFieldObject(pNode, pszField);
    CComPtr<IVariantFieldObject> spValue;
    CUniqueVariant value, number;
    if (!spField || FAILED(spField.QueryInterface(&spValue)) ||
        FAILED(spValue->get_Value(value.put())))
        return NAN;
    // Booleans are mapped by hand. A VARIANT_TRUE converted to VT_R8 would give -1.0, and the
    // isActive checks compare against 1.0.
    if (V_VT(&value) == VT_BOOL)
        return V_BOOL(&value) ? 1.0 : 0.0;
    // Other types, such as SFTime and SFFloat values, go through VariantChangeType to a double. A
    // type that cannot convert gives NaN.
    return SUCCEEDED(VariantChangeType(number.put(), &value, 0, VT_R8)) ? V_R8(&number) : NAN;
}

glm::vec3 Vec3Of(CVelmoraBase& host, INodeObject* pNode, const wchar_t* pszField) {
    // The array starts as NaN, so a failed read fails both this EXPECT_TRUE and any later distance
    // check on the returned vector. The calls that set a field pass false instead of true.
    float values[3] = {NAN, NAN, NAN};
    EXPECT_TRUE(host.OperatorSFVec3fFieldValue(pszField, pNode, values, true)) << "no " << pszField;
    return {values[0], values[1], values[2]};
}

Rotation RotationOf(CVelmoraBase& host, INodeObject* pNode, const wchar_t* pszField) {
    // The four values are read as axis x, y, z and then the angle, which is the order of the
    // returned Rotation.
    float values[4] = {NAN, NAN, NAN, NAN};
    EXPECT_TRUE(host.OperatorSFRotationFieldValue(pszField, pNode, values, true))
        << "no " << pszField;
    return {{values[0], values[1], values[2]}, values[3]};
}

std::string Text(glm::vec3 v) {
    // Three %g floats fit easily in 96 characters. snprintf truncates rather than overflowing if
    // they ever did not.
    char text[96];
    std::snprintf(text, sizeof text, "(%g, %g, %g)", v.x, v.y, v.z);
    return text;
}

void ExpectNear(glm::vec3 expected, glm::vec3 actual, const std::string& where) {
    // The Euclidean distance is compared, not each component. For example, an error of 0.0007 on
    // each of the three axes gives about 0.0012 and fails.
    EXPECT_LT(glm::length(expected - actual), 1e-3f)
        << where << ": expected " << Text(expected) << ", got " << Text(actual);
}

// Two rotations that turn every vector alike.
void ExpectSameTurn(const Rotation& expected, const Rotation& actual, const std::string& where) {
    // q and -q are the same turn, hence the absolute value. A dot product of magnitude 1 also
    // accepts the same turn written with a flipped axis and a negated angle, for example (0, 1, 0,
    // 0.5) against (0, -1, 0, -0.5).
    const float fDot =
        std::abs(glm::dot(standin::ToQuaternion(expected), standin::ToQuaternion(actual)));
    EXPECT_NEAR(1.0f, fDot, 1e-5f)
        << where << ": got axis " << Text(actual.axis) << " angle " << actual.fAngle;
}

// The ray from an eye through a point.
Ray Toward(glm::vec3 eye, glm::vec3 target) {
    // The ray starts at the eye and has unit length. The target must differ from the eye, or
    // normalize divides by zero.
    return {eye, glm::normalize(target - eye)};
}

// A scene in an engine of its own whose listener reports; its nodes are found by DEF name,
// and every engine-made object is gone once the test is over.
class SensorScene : public ::testing::Test {
protected:
    // The count is taken before any engine exists in this test. Each case's engine must be gone by
    // TearDown for the counts to match.
    void SetUp() override { m_nObjectsAtStart = standin::LiveEngineObjects(); }
    void TearDown() override {
        // Unload comes first, so that the roots' and the engine's references are released before
        // the count is compared.
        Unload();
        EXPECT_EQ(m_nObjectsAtStart, standin::LiveEngineObjects()) << "engine-made objects leaked";
    }
    void Unload() {
        // The listener is detached before the engine reference is dropped, so the engine keeps no
        // pointer to m_listener afterwards.
        if (m_spEngine)
            standin::SetEngineListener(m_spEngine, nullptr);
        // The roots are cleared before the engine is released, so the nodes do not outlive their
        // engine through this fixture.
        m_roots.clear();
        m_spEngine.Release();
    }
    void Load(const std::string& scene) {
        // Every Load builds a new engine. Cases looping over Load therefore share no sensor state,
        // offsets included.
        Unload();
        ASSERT_HRESULT_SUCCEEDED(standin::CreateStandinEngine(&m_spEngine));
        standin::SetEngineListener(m_spEngine, &m_listener);
        // Only the scene body is passed in; the VRML header line is added here.
        m_roots = ParseScene(m_spEngine, "#VRML V2.0 utf8\n" + scene);
        // A failed ASSERT returns only from Load, and the test goes on. Later Node lookups then
        // add their own failures.
        ASSERT_FALSE(m_roots.empty()) << scene;
        CComPtr<INodesCollection> spNodes;
        ASSERT_HRESULT_SUCCEEDED(m_spEngine->get_Nodes(&spNodes));
        AddToScene(spNodes, m_roots);
        // Reports made while the scene was added are dropped, so a test can expect an empty list
        // right after its press.
        m_listener.eventOuts.clear();
    }

    // A node by its DEF name, among the roots and their children.
    INodeObject* Node(const wchar_t* pszName) {
        // The search is depth first, using a stack, and returns the first match it pops. Only
        // "children" fields are followed, so a Shape's geometry is never searched. Nodes that
        // AsStandinNode does not recognise are skipped along with their subtrees.
        std::vector<INodeObject*> pending(m_roots.begin(), m_roots.end());
        while (!pending.empty()) {
            INodeObject* pNode = pending.back();
            pending.pop_back();
            const standin::NodeObject* pStandin = standin::AsStandinNode(pNode);
            if (!pStandin)
                continue;
            if (pStandin->Name() == pszName)
                return pNode;
            // FindField gives a negative index for node types that have no children field, such as
            // Shape or a sensor.
            const int nChildren = pStandin->Type().FindField(std::string_view("children"));
            if (nChildren >= 0)
                for (const CComPtr<INodeObject>& spChild :
                     pStandin->Value(static_cast<size_t>(nChildren)).nodes)
                    pending.push_back(spChild);
        }
        // The wide name is narrowed character by character for the message; this reads correctly
        // for the ASCII DEF names used here. Callers get null.
        ADD_FAILURE() << "no node named " << std::string(pszName, pszName + wcslen(pszName));
        return nullptr;
    }
    // The path from a root down to a Shape, by DEF names.
    std::vector<INodeObject*> Path(std::initializer_list<const wchar_t*> names) {
        // The names must run from the root down to the Shape. Each lookup searches from the roots
        // again, so a name is resolved the same way wherever it sits in the list.
        std::vector<INodeObject*> path;
        for (const wchar_t* pszName : names)
            path.push_back(Node(pszName));
        return path;
    }

    // The pointer: pressed over geometry (a path and the point hit on it), then moved and
    // released wherever the bearing goes (over no geometry at all).
    void Press(const std::vector<INodeObject*>& path, glm::vec3 eye, glm::vec3 hit) {
        // The button is down, the path is the geometry hit, the point is where it was hit, and the
        // bearing runs from the eye through that point. A fresh time is used for each call.
        standin::PointEngineAt(m_spEngine, path.data(), path.size(), true, hit, Toward(eye, hit),
                               NextTime());
    }
    void Move(const Ray& bearing) {
        // A null path of length zero means no geometry is under the pointer. The hit point is left
        // at zero, and only the bearing carries the position.
        standin::PointEngineAt(m_spEngine, nullptr, 0, true, {}, bearing, NextTime());
    }
    // The button is up with no path and an empty ray, so the release says nothing about where the
    // pointer is.
    void Release() { standin::PointEngineAt(m_spEngine, nullptr, 0, false, {}, {}, NextTime()); }
    // The first event gets time 1 and each later call one more. The visibility test relies on
    // every time being distinct and increasing.
    double NextTime() { return m_time += 1; }

    double Scalar(const wchar_t* pszNode, const wchar_t* pszField) {
        return ScalarOf(m_host, Node(pszNode), pszField);
    }
    glm::vec3 Vec3(const wchar_t* pszNode, const wchar_t* pszField) {
        return Vec3Of(m_host, Node(pszNode), pszField);
    }
    Rotation Turn(const wchar_t* pszNode, const wchar_t* pszField) {
        return RotationOf(m_host, Node(pszNode), pszField);
    }

    // m_host is used here only to read and write fields of engine nodes.
    CVelmoraBase m_host{nullptr};
    CComPtr<IEngine> m_spEngine;
    ReportingListener m_listener;
    std::vector<CComPtr<INodeObject>> m_roots;
    // This is the live-object count at SetUp, which TearDown must see again.
    LONG m_nObjectsAtStart = 0;
    double m_time = 0;
};

// The eye sits on +Z looking at the origin. The front face of a 2-unit box lies at z = 1, nine
// units away.
constexpr glm::vec3 kEye{0, 0, 10};

// The Slide Transform holds the sensor Drag beside the Shape Face, whose box spans -1 to 1. The
// transform and sensor strings are pasted in as field text.
std::string PlaneScene(const std::string& transform, const std::string& sensor) {
    return "DEF Slide Transform { " + transform + " children [ DEF Drag PlaneSensor { " + sensor +
           " } DEF Face Shape { geometry Box { size 2 2 2 } } ] }";
}

TEST_F(SensorScene, PlaneSensorTranslatesInItsPlaneWithOffsetAndClamping) {
    // Example, "not clamped": the press at (0, 0, 1) sets a tracking plane z = 1. The bearing
    // toward (2, 1, 1) meets that plane at (2, 1, 1), and translation is track point minus hit,
    // giving (2, 1, 0). With the offset (1, 0, 4) and the step (2, -3, 0), the sum (3, -3, 4)
    // clamps to (1.5, -1, 4), with z kept. In the scaled frame, world (5, 0, 2) is local (0, 0, 1)
    // and world (7, 2, 2) is local (1, 1, 1).
    const struct {
        const char* name;
        const char* transform; // of the sensor's parent
        const char* sensor;
        glm::vec3 hit, target;             // in the world; the target is on the tracking plane
        glm::vec3 trackPoint, translation; // in the sensor's coordinates
    } cases[] = {
        {"not clamped", "", "", {0, 0, 1}, {2, 1, 1}, {2, 1, 1}, {2, 1, 0}},
        {"x clamped, y not (its minimum above its maximum)",
         "",
         "minPosition -1 5 maxPosition 1 -5",
         {0, 0, 1},
         {3, 2, 1},
         {3, 2, 1},
         {1, 2, 0}},
        {"a line: y held where minimum and maximum meet",
         "",
         "minPosition -10 0.5 maxPosition 10 0.5",
         {0, 0, 1},
         {2, 3, 1},
         {2, 3, 1},
         {2, 0.5f, 0}},
        {"clamped at the minimum",
         "",
         "minPosition 0 0 maxPosition 1 1",
         {0, 0, 1},
         {-2, -2, 1},
         {-2, -2, 1},
         {0, 0, 0}},
        {"the offset added, then clamped",
         "",
         "offset 1 0 4 minPosition -1 -1 maxPosition 1.5 1",
         {0, 0, 1},
         {2, -3, 1},
         {2, -3, 1},
         {1.5f, -1, 4}},
        {"in a moved and scaled frame",
         "translation 5 0 0 scale 2 2 2",
         "",
         {5, 0, 2},
         {7, 2, 2},
         {1, 1, 1},
         {1, 1, 0}},
    };
    // Every case loads its own engine, so offsets left by one case do not reach the next.
    for (const auto& c : cases) {
        Load(PlaneScene(c.transform, c.sensor));
        Press(Path({L"Slide", L"Face"}), kEye, c.hit);
        EXPECT_EQ(1.0, Scalar(L"Drag", L"isActive")) << c.name;
        // A press alone must produce no report; isActive is checked only by reading the field.
        EXPECT_TRUE(m_listener.eventOuts.empty()) << c.name << ": the press moved nothing";
        Move(Toward(kEye, c.target));
        ExpectNear(c.trackPoint, Vec3(L"Drag", L"trackPoint_changed"), c.name);
        ExpectNear(c.translation, Vec3(L"Drag", L"translation_changed"), c.name);
        // Exactly one report per move, and it must be translation_changed. trackPoint_changed is
        // checked only through its field.
        ASSERT_EQ(1u, m_listener.eventOuts.size()) << c.name;
        EXPECT_EQ(0u, m_listener.eventOuts[0].rfind(L"Drag.translation_changed=", 0)) << c.name;
        // Seen edge on, the plane gives no point: nothing is sent, and the drag goes on.
        Move({kEye, {1, 0, 0}});
        EXPECT_EQ(1u, m_listener.eventOuts.size()) << c.name;
        Release();
        EXPECT_EQ(0.0, Scalar(L"Drag", L"isActive")) << c.name;
        // After the release the offset equals the last translation, because these sensors take
        // autoOffset from the scene.
        ExpectNear(c.translation, Vec3(L"Drag", L"offset"), c.name + std::string(", offset"));
    }
}

// The first drag gives (2, 1, 0). The second runs from the same hit toward (1, 0, 1), a step of
// (1, 0, 0). With autoOffset TRUE that becomes (3, 1, 0). With FALSE the offset stays zero, giving
// (1, 0, 0). With maxPosition 2.5 10, x = 3 is held at 2.5 while y = 1 stays.
TEST_F(SensorScene, AutoOffsetCarriesOneDragIntoTheNext) {
    const struct {
        const char* sensor;
        glm::vec3 offsetAfterFirst, second; // the second drag's translation
    } cases[] = {
        {"autoOffset TRUE", {2, 1, 0}, {3, 1, 0}},
        {"autoOffset FALSE", {0, 0, 0}, {1, 0, 0}},
        {"autoOffset TRUE maxPosition 2.5 10", {2, 1, 0}, {2.5f, 1, 0}},
    };
    for (const auto& c : cases) {
        Load(PlaneScene("", c.sensor));
        const std::vector<INodeObject*> path = Path({L"Slide", L"Face"});
        Press(path, kEye, {0, 0, 1});
        Move(Toward(kEye, {2, 1, 1}));
        Release();
        ExpectNear(c.offsetAfterFirst, Vec3(L"Drag", L"offset"), c.sensor);
        Press(path, kEye, {0, 0, 1});
        Move(Toward(kEye, {1, 0, 1}));
        ExpectNear(c.second, Vec3(L"Drag", L"translation_changed"), c.sensor);
        Release();
    }
    // A press and release without a move changes no offset.
    Load(PlaneScene("", "offset 1 2 3"));
    Press(Path({L"Slide", L"Face"}), kEye, {0, 0, 1});
    Release();
    ExpectNear({1, 2, 3}, Vec3(L"Drag", L"offset"), "a click");
}

TEST_F(SensorScene, SphereSensorTurnsAboutItsCentre) {
    // This point lies on the unit sphere, turned 0.5 about +Y from the hit (0, 0, 1), because a
    // turn θ about Y carries +Z to (sin θ, 0, cos θ).
    const glm::vec3 onSphere{std::sin(0.5f), 0, std::cos(0.5f)};
    // The expected rotation composes the drag after the offset: for an offset about X, the drag's
    // turn about Y multiplies on the left. The last case's nearest point comes from t = -eye·d
    // with d = (1, 0, -2)/√5. That gives t = 20/√5, so the point is (0, 0, 10) + 4·(1, 0, -2) =
    // (4, 0, 2), which lies 63.4 degrees about Y from +Z.
    const struct {
        const char* name;
        const char* sensor;
        glm::vec3 target;
        Rotation rotation;
    } cases[] = {
        {"dragged over the sphere", "", onSphere, {{0, 1, 0}, 0.5f}},
        {"with an offset", "offset 0 1 0 0.25", onSphere, {{0, 1, 0}, 0.75f}},
        {"offset about another axis first", "offset 1 0 0 1.5707963", onSphere,
         standin::ToRotation(glm::angleAxis(0.5f, glm::vec3(0, 1, 0)) *
                             glm::angleAxis(kPi / 2, glm::vec3(1, 0, 0)))},
        // Past its outline: the nearest point of the bearing, (4, 0, 2), carried to the sphere.
        {"dragged past the outline", "", {5, 0, 0}, {{0, 1, 0}, std::atan2(4.0f, 2.0f)}},
    };
    for (const auto& c : cases) {
        Load("DEF Ball Transform { children [ DEF Drag SphereSensor { " + std::string(c.sensor) +
             " } DEF Face Shape { geometry Sphere { } } ] }");
        Press(Path({L"Ball", L"Face"}), kEye, {0, 0, 1});
        Move(Toward(kEye, c.target));
        ExpectSameTurn(c.rotation, Turn(L"Drag", L"rotation_changed"), c.name);
        // The default Sphere has radius 1, so every track point must lie 1 unit from the sensor's
        // origin, even past the outline.
        EXPECT_NEAR(1.0f, glm::length(Vec3(L"Drag", L"trackPoint_changed")), 1e-4f)
            << c.name << ": the track point is on the sphere";
        // One report per move, rotation_changed; the track point again reaches only its field.
        ASSERT_EQ(1u, m_listener.eventOuts.size()) << c.name;
        EXPECT_EQ(0u, m_listener.eventOuts[0].rfind(L"Drag.rotation_changed=", 0)) << c.name;
        Release();
        // Through autoOffset, the offset after the release is the same turn as the last
        // rotation_changed.
        ExpectSameTurn(c.rotation, Turn(L"Drag", L"offset"), c.name + std::string(", offset"));
    }
}

TEST_F(SensorScene, CylinderSensorTurnsADiskOrACylinderChosenAtThePress) {
    const glm::vec3 above{0, 10, 0};
    // The bearing from here to (0, 0.5, 1) is (0, -10, -10), which is 45 degrees, or 0.785
    // radians, from the Y axis. A diskAngle of 0.9 therefore picks the disk and 0.6 the cylinder.
    const glm::vec3 aslant{0, 10.5f, 11}; // 45 degrees above the side point (0, 0.5, 1)
    const struct {
        const char* name;
        const char* sensor;
        glm::vec3 eye, hit, target;
        bool bDisk;
        // Side cases: from (0, 0, 1) to (sin 0.5, 0, cos 0.5) is +0.5 about Y. maxAngle 0.3 holds
        // that at 0.3, minAngle 0 lifts -0.5 to 0, and offset 1 makes 1.5. Cap cases: from (0.5,
        // y, 0) to (0, y, -0.5) is +X to -Z, a quarter turn. Aslant, from (0, 1) to (0.5, 0.8) in
        // x and z is atan2(0.5, 0.8).
        float fAngle; // NaN: not checked
    } cases[] = {
        {"side: turned with the pointer",
         "",
         kEye,
         {0, 0, 1},
         {std::sin(0.5f), 0, std::cos(0.5f)},
         false,
         0.5f},
        {"side: the other way",
         "",
         kEye,
         {0, 0, 1},
         {-std::sin(0.5f), 0, std::cos(0.5f)},
         false,
         -0.5f},
        {"side: clamped to maxAngle",
         "minAngle 0 maxAngle 0.3",
         kEye,
         {0, 0, 1},
         {std::sin(0.5f), 0, std::cos(0.5f)},
         false,
         0.3f},
        {"side: clamped to minAngle",
         "minAngle 0 maxAngle 0.3",
         kEye,
         {0, 0, 1},
         {-std::sin(0.5f), 0, std::cos(0.5f)},
         false,
         0},
        {"side: the offset added",
         "offset 1",
         kEye,
         {0, 0, 1},
         {std::sin(0.5f), 0, std::cos(0.5f)},
         false,
         1.5f},
        {"cap seen from above: a disk", "", above, {0.5f, 1, 0}, {0, 1, -0.5f}, true, kPi / 2},
        {"45 degrees off the axis, within diskAngle 0.9: a disk",
         "diskAngle 0.9",
         aslant,
         {0, 0.5f, 1},
         {0.5f, 0.5f, 0.8f},
         true,
         std::atan2(0.5f, 0.8f)},
        {"45 degrees off the axis, beyond diskAngle 0.6: the cylinder",
         "diskAngle 0.6",
         aslant,
         {0, 0.5f, 1},
         {0.5f, 0.5f, 0.8f},
         false,
         NAN},
        {"looking up along the axis from below: a disk",
         "",
         {0, -10, 0},
         {0.5f, -1, 0},
         {0, -1, -0.5f},
         true,
         kPi / 2},
    };
    // The disk or cylinder is chosen from the press alone; the move only measures the angle on
    // whichever was chosen.
    for (const auto& c : cases) {
        Load("DEF Dial Transform { children [ DEF Drag CylinderSensor { " + std::string(c.sensor) +
             " } DEF Face Shape { geometry Cylinder { } } ] }");
        Press(Path({L"Dial", L"Face"}), c.eye, c.hit);
        Move(Toward(c.eye, c.target));
        const glm::vec3 track = Vec3(L"Drag", L"trackPoint_changed");
        if (c.bDisk) {
            // On a disk the track point is where the bearing meets the plane through the hit. The
            // targets here lie on that plane, so they are the expected points.
            ExpectNear(c.target, track, c.name + std::string(": on the disk"));
        } else {
            // On the cylinder only the distance from the Y axis is checked, 1 for the default
            // Cylinder. The height depends on the bearing.
            EXPECT_NEAR(1.0f, glm::length(glm::vec2(track.x, track.z)), 1e-4f)
                << c.name << ": on the cylinder, " << Text(track);
        }
        const Rotation rotation = Turn(L"Drag", L"rotation_changed");
        if (!std::isnan(c.fAngle))
            ExpectSameTurn({{0, 1, 0}, c.fAngle}, rotation, c.name);
        Release();
        // The scalar offset is the signed angle. axis.y times the angle gives -0.5 whether the
        // rotation reads (0, 1, 0, -0.5) or (0, -1, 0, 0.5).
        EXPECT_NEAR(rotation.axis.y * rotation.fAngle, Scalar(L"Drag", L"offset"), 1e-5) << c.name;
    }
}

TEST_F(SensorScene, ADiskTurnedRoundOnceSaysSo) {
    Load("DEF Dial Transform { children [ DEF Drag CylinderSensor { } DEF Face Shape { geometry "
         "Cylinder { } } ] }");
    const glm::vec3 above{0, 10, 0};
    // The press is at (1, 1, 0) on the top cap, angle 0. Each target (cos θ, 1, -sin θ) is θ
    // further about +Y.
    Press(Path({L"Dial", L"Face"}), above, {1, 1, 0});
    // Four quarter turns, each one report. The final 2π shows that the angle keeps counting past a
    // full turn instead of wrapping back to 0.
    for (int i = 1; i <= 4; ++i) {
        const float fTurn = static_cast<float>(i) * kPi / 2;
        Move(Toward(above, {std::cos(fTurn), 1, -std::sin(fTurn)}));
    }
    const Rotation rotation = Turn(L"Drag", L"rotation_changed");
    EXPECT_NEAR(2 * kPi, rotation.axis.y * rotation.fAngle, 1e-4f);
    EXPECT_EQ(4u, m_listener.eventOuts.size());
}

TEST_F(SensorScene, TheLowestEnabledSensorsTakeThePointer) {
    const struct {
        const char* name;
        const char* scene;
        // nLevel is an index into the path, and 3, the path's length, means no level takes the
        // pointer. The lowest level holding an enabled sensor wins, and disabled sensors count for
        // nothing.
        size_t nLevel; // of the path Top, Inner, Face; 3 for none
        bool bDrag;
    } cases[] = {
        {"a PlaneSensor beside the shape",
         "DEF Top Group { children DEF Inner Group { children [ PlaneSensor { } DEF Face Shape "
         "{ geometry Box { } } ] } }",
         1, true},
        {"a TouchSensor below a PlaneSensor",
         "DEF Top Group { children [ PlaneSensor { } DEF Inner Group { children [ TouchSensor { } "
         "DEF Face Shape { geometry Box { } } ] } ] }",
         1, false},
        {"a disabled drag sensor below a TouchSensor",
         "DEF Top Group { children [ TouchSensor { } DEF Inner Group { children [ SphereSensor { "
         "enabled FALSE } DEF Face Shape { geometry Box { } } ] } ] }",
         0, false},
        {"a TouchSensor and a CylinderSensor side by side",
         "DEF Top Group { children DEF Inner Group { children [ TouchSensor { } CylinderSensor { } "
         "DEF Face Shape { geometry Box { } } ] } }",
         1, true},
        {"only a disabled one",
         "DEF Top Group { children DEF Inner Group { children [ PlaneSensor "
         "{ enabled FALSE } DEF Face Shape { geometry Box { } } ] } }",
         3, false},
    };
    for (const auto& c : cases) {
        Load(c.scene);
        const std::vector<INodeObject*> path = Path({L"Top", L"Inner", L"Face"});
        // The output starts as the opposite of what is expected, so the check fails unless
        // TouchSensorLevel writes it, even for the case where no level is found.
        bool bDrag = !c.bDrag;
        EXPECT_EQ(c.nLevel, standin::TouchSensorLevel(m_spEngine, path.data(), path.size(), &bDrag))
            << c.name;
        EXPECT_EQ(c.bDrag, bDrag) << c.name;
    }
}

TEST_F(SensorScene, AnActiveDragSensorHoldsThePointer) {
    Load(PlaneScene("", "") + " DEF Other Transform { translation 5 0 0 children [ DEF Touch "
                              "TouchSensor { } DEF Knob Shape { geometry Box { } } ] }"
                              " DEF Off Transform { children [ DEF Sleeping PlaneSensor { enabled "
                              "FALSE } DEF Unused Shape { geometry Box { } } ] }");
    Press(Path({L"Slide", L"Face"}), kEye, {0, 0, 1});
    // Over another sensor's geometry while dragging: that sensor hears nothing of it.
    const std::vector<INodeObject*> other = Path({L"Other", L"Knob"});
    // The pointer lies over Knob, but the bearing still meets Drag's plane z = 1 at (5, 0, 1). The
    // drag goes on to (5, 0, 0), and Touch must not become isOver.
    standin::PointEngineAt(m_spEngine, other.data(), other.size(), true, {5, 0, 0.5f},
                           Toward(kEye, {5, 0, 1}), NextTime());
    EXPECT_EQ(0.0, Scalar(L"Touch", L"isOver"));
    ExpectNear({5, 0, 0}, Vec3(L"Drag", L"translation_changed"), "dragged over the other");
    // Disabled during the drag: the drag ends there, keeping no offset.
    ASSERT_TRUE(m_host.OperatorSFVec3fFieldValue(L"offset", Node(L"Drag"),
                                                 std::vector<float>{0, 0, 0}.data(), false));
    CComPtr<IFieldObject> spEnabled = m_host.GetFieldObject(Node(L"Drag"), L"enabled");
    CComPtr<IVariantFieldObject> spValue;
    ASSERT_TRUE(spEnabled && SUCCEEDED(spEnabled.QueryInterface(&spValue)));
    // A VT_BOOL VARIANT_FALSE written through the variant interface switches the sensor off in the
    // middle of the drag.
    CUniqueVariant off;
    V_VT(&off) = VT_BOOL;
    V_BOOL(&off) = VARIANT_FALSE;
    ASSERT_HRESULT_SUCCEEDED(spValue->put_Value(off));
    // The first move after disabling ends the drag. It must not step the translation or carry
    // anything into the offset at the release.
    Move(Toward(kEye, {1, 1, 1}));
    EXPECT_EQ(0.0, Scalar(L"Drag", L"isActive"));
    Release();
    ExpectNear({0, 0, 0}, Vec3(L"Drag", L"offset"), "offset after a disabled drag");
    ExpectNear({5, 0, 0}, Vec3(L"Drag", L"translation_changed"), "no step once disabled");
}

TEST_F(SensorScene, AHostThatLetsGoOfTheEngineDuringOneReportHearsNoMoreOfIt) {
    // Two drag sensors side by side: each drag step reports twice in one cascade.
    Load("DEF Both Transform { children [ DEF Slide PlaneSensor { } DEF Spin SphereSensor { } "
         "DEF Face Shape { geometry Sphere { } } ] }");
    Press(Path({L"Both", L"Face"}), kEye, {0, 0, 1});
    // The listener detaches itself during the first report. The second report, made in that same
    // cascade, must not reach it.
    m_listener.onEventOut = [this] {
        standin::SetEngineListener(m_spEngine, nullptr);
    };
    Move(Toward(kEye, {0.2f, 0.1f, 1}));
    // The callback is cleared so that it runs for that one move only.
    m_listener.onEventOut = nullptr;
    EXPECT_EQ(1u, m_listener.eventOuts.size());
    // Both sensors still moved.
    ExpectNear({0.2f, 0.1f, 0}, Vec3(L"Slide", L"translation_changed"), "the PlaneSensor");
    EXPECT_GT(Turn(L"Spin", L"rotation_changed").fAngle, 0.0f);
    Release();
}

TEST_F(SensorScene, VisibilitySensorEntersAndLeavesAsTheCameraTurns) {
    // Front sits 10 ahead along -Z, Back 10 behind, and Side at local (-10, 0, 0), which rotation
    // 0.3 carries to about (-9.55, 0, 2.96). Nothing has no size. Off would surround the camera
    // but is disabled.
    Load("DEF Ahead Transform { translation 0 0 -10 children DEF Front VisibilitySensor { "
         "size 2 2 2 } }"
         " DEF Back VisibilitySensor { center 0 0 10 size 1 1 1 }"
         " DEF Left Transform { rotation 0 1 0 0.3 children DEF Side VisibilitySensor {"
         " center -10 0 0 size 1 1 1 } }"
         " DEF Nothing VisibilitySensor { center 0 0 -5 }"
         " DEF Off VisibilitySensor { size 100 100 100 enabled FALSE }");
    const struct {
        // The turn is about +Y. From looking down -Z, a quarter turn looks down -X, a half turn
        // down +Z, and a full turn comes back to -Z.
        float fTurn;              // the camera's turn about +Y, at the origin
        double front, back, side; // isActive after the frame
    } steps[] = {
        {0, 1, 0, 0},
        {kPi / 2, 0, 0, 1}, // looking down -X: the side box, turned 0.3 about Y, is in view
        {kPi, 0, 1, 0},
        {2 * kPi, 1, 0, 0},
    };
    // The expected times are worked out beside the engine. enterTime is the frame time of each 0
    // to 1 change and exitTime of each 1 to 0 change. Front, for example, enters at the first
    // frame, leaves at the second, and enters again at the fourth.
    double lastActive[3] = {0, 0, 0};
    double enterTimes[3] = {0, 0, 0}, exitTimes[3] = {0, 0, 0};
    const wchar_t* names[3] = {L"Front", L"Back", L"Side"};
    for (const auto& step : steps) {
        standin::Camera camera;
        // Each frame uses a new camera at the origin, so the steps do not build on one another.
        ASSERT_TRUE(camera.SetPosition({0, 0, 0}));
        ASSERT_TRUE(camera.SetOrientation(Rotation{{0, 1, 0}, step.fTurn}));
        const double time = NextTime();
        standin::ViewEngineThrough(
            m_spEngine, camera.ProjectionMatrix(4.0f / 3, 0.1f, 1) * camera.ViewMatrix(), time);
        const double expected[3] = {step.front, step.back, step.side};
        for (int i = 0; i < 3; ++i) {
            const std::string where =
                "turned " + std::to_string(step.fTurn) + ", sensor " + std::to_string(i);
            EXPECT_EQ(expected[i], Scalar(names[i], L"isActive")) << where;
            // enterTime and exitTime on the changes only.
            if (expected[i] > lastActive[i])
                enterTimes[i] = time;
            if (expected[i] < lastActive[i])
                exitTimes[i] = time;
            lastActive[i] = expected[i];
            EXPECT_EQ(enterTimes[i], Scalar(names[i], L"enterTime")) << where;
            EXPECT_EQ(exitTimes[i], Scalar(names[i], L"exitTime")) << where;
        }
        // A box of no size is never seen, and a disabled sensor sees nothing.
        EXPECT_EQ(0.0, Scalar(L"Nothing", L"enterTime"));
        EXPECT_EQ(0.0, Scalar(L"Off", L"enterTime"));
    }
    // Moved out of the view by its Transform.
    const float away[3] = {0, 0, 50};
    // Moved to z = 50, behind a camera that looks down -Z, the box leaves the view. The accessor
    // takes a non-const float*, hence the cast.
    ASSERT_TRUE(m_host.OperatorSFVec3fFieldValue(L"translation", Node(L"Ahead"),
                                                 const_cast<float*>(away), false));
    standin::Camera camera;
    ASSERT_TRUE(camera.SetPosition({0, 0, 0}));
    standin::ViewEngineThrough(
        m_spEngine, camera.ProjectionMatrix(1, 0.1f, 1) * camera.ViewMatrix(), NextTime());
    EXPECT_EQ(0.0, Scalar(L"Front", L"isActive"));
    // The exit is stamped with this last frame's time, the current m_time.
    EXPECT_EQ(m_time, Scalar(L"Front", L"exitTime"));
}

// The viewer control driven through its window: a shown 320 x 260 host whose handlers are
// recorded (those of every mouse move, the frame rate and loading left out).
class DraggedViewer : public ViewerTest<RecordingHost> {
protected:
    // This rectangle makes the 320 x 260 host.
    DraggedViewer() : ViewerTest(CRect(40, 40, 360, 300)) {}

    void SetUp() override {
        ViewerTest::SetUp();
        // Calls to these handlers are not recorded, so m_calls holds only the handlers a test
        // counts or lists.
        m_host.m_ignored = {L"MouseMove", L"OnMouseEnter", L"OnMouseOut", L"OnFrameRateMeasured",
                            L"OnSceneLoaded"};
        // The window is shown without taking activation, so the viewer can draw.
        m_main.ShowWindow(SW_SHOWNOACTIVATE);
        CreateViewer();
    }
    // Press at the centre of a control's window, move by each offset in turn with the button
    // down, release at the last; what the host heard is kept from the press on.
    static void Drag(RecordingHost& host, HWND hControl, const std::vector<POINT>& offsets) {
        // The press is at the centre of the client area. An empty offset list releases at the
        // centre itself.
        RECT rc{};
        ::GetClientRect(hControl, &rc);
        const POINT c{rc.right / 2, rc.bottom / 2};
        // Calls are cleared before the press, so what is recorded is this drag's alone. The moves
        // carry MK_LBUTTON, and the release does not.
        host.m_calls.clear();
        ::SendMessageW(hControl, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
        POINT last = c;
        for (const POINT& offset : offsets) {
            last = {c.x + offset.x, c.y + offset.y};
            ::SendMessageW(hControl, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(last.x, last.y));
        }
        ::SendMessageW(hControl, WM_LBUTTONUP, 0, MAKELPARAM(last.x, last.y));
    }
    static size_t CallsTo(const RecordingHost& host, const std::wstring& handler) {
        size_t nCalls = 0;
        for (const std::wstring& call : host.m_calls)
            nCalls += call.compare(0, handler.size() + 1, handler + L"(") == 0 ? 1 : 0;
        return nCalls;
    }
    // The first root of the scene with this DEF name.
    INodeObject* Root(const std::vector<CComPtr<INodeObject>>& roots, const wchar_t* pszName) {
        // Only the roots are searched, with exact names. The pointer returned stays valid while
        // the caller's roots vector holds the node.
        for (const CComPtr<INodeObject>& spRoot : roots) {
            CUniqueBstr name;
            spRoot->get_Name(name.put());
            if (name.get() && wcscmp(name.get(), pszName) == 0)
                return spRoot;
        }
        ADD_FAILURE() << "no root of that name";
        return nullptr;
    }
};

// A box filling the middle of the view with a PlaneSensor beside it, whose translation and
// offset reach two root nodes.
constexpr char kSlidingBox[] =
    "#VRML V2.0 utf8\n"
    "Group { children [ DEF Drag PlaneSensor { } Shape { geometry Box { size 6 6 6 } } ] }\n"
    "DEF Moved Transform { } DEF Offset Transform { }\n"
    "ROUTE Drag.translation_changed TO Moved.set_translation\n"
    "ROUTE Drag.offset_changed TO Offset.set_translation\n";

TEST_F(DraggedViewer, ADragOverAPlaneSensorMovesWhatItIsRoutedToAndNotTheCamera) {
    const struct {
        const char* name;
        const char* vrml;
        bool bSensor;
    } cases[] = {
        {"a PlaneSensor beside the box", kSlidingBox, true},
        {"the same box without it",
         "#VRML V2.0 utf8\nGroup { children Shape { geometry Box { size 6 6 6 } } }\n"
         "DEF Moved Transform { } DEF Offset Transform { }\n",
         false},
    };
    for (const auto& c : cases) {
        // Each case starts from a newly created viewer.
        DestroyViewer();
        CreateViewer();
        const std::vector<CComPtr<INodeObject>> roots = Load(c.vrml);
        const CapturedFrame frame = Capture();
        ASSERT_FALSE(frame.rgba.empty()) << c.name;
        Drag(m_host, m_hControl, {{10, 0}, {20, -10}});
        // Without the sensor the same drag turns the camera.
        EXPECT_EQ(!c.bSensor, CallsTo(m_host, L"OnCameraMove") > 0) << c.name;
        EXPECT_EQ(c.bSensor ? 2u : 0u, CallsTo(m_host, L"OnEventOut")) << c.name;
        // The press met the box's front face 7 units from the eye: there a pixel is this much
        // of the scene (45 degrees across the frame's smaller side).
        const float fUnitsPerPixel = 2 * 7 * std::tan(0.785398f / 2) /
                                     static_cast<float>(std::min(frame.nWidth, frame.nHeight));
        const glm::vec3 expected =
            c.bSensor ? glm::vec3(20 * fUnitsPerPixel, 10 * fUnitsPerPixel, 0) : glm::vec3(0);
        const glm::vec3 moved = Vec3Of(m_host, Root(roots, L"Moved"), L"translation");
        EXPECT_LT(glm::length(expected - moved), 0.02f)
            << c.name << ": expected " << Text(expected) << ", got " << Text(moved);
        // Through autoOffset, Offset ends equal to Moved. Without the sensor both stay at zero.
        ExpectNear(moved, Vec3Of(m_host, Root(roots, L"Offset"), L"translation"),
                   c.name + std::string(": autoOffset"));
    }
}

// Controls and engine-made objects alive in the viewer's server, through a probe control.
struct LiveObjects {
    // -1 marks a count that could not be read.
    LONG nControls = -1;
    LONG nEngineObjects = -1;
};

// A new in-process probe control reads the counts. It is alive while it counts, so it adds the
// same amount to each reading that is compared.
LiveObjects CountLiveObjects() {
    LiveObjects live;
    CComPtr<IViewerTestHooks> spProbe;
    CComPtr<ICortona> spCortona;
    CComPtr<IUnknown> spEngine;
    CComPtr<IEngineTestHooks> spEngineHooks;
    // If any step fails, both counts stay at -1.
    if (FAILED(spProbe.CoCreateInstance(CLSID_StandinViewer, nullptr, CLSCTX_INPROC_SERVER)) ||
        FAILED(spProbe.QueryInterface(&spCortona)) || FAILED(spCortona->GetEngine(&spEngine)) ||
        FAILED(spEngine.QueryInterface(&spEngineHooks)))
        return live;
    // The HRESULTs are not checked; a failed read leaves -1 in that field.
    spProbe->get_LiveObjectCount(&live.nControls);
    spEngineHooks->GetLiveObjectCount(&live.nEngineObjects);
    return live;
}

TEST_F(DraggedViewer, AHandlerOfADragsEventMayRepaintPumpOrCloseTheViewer) {
    enum class Act { Repaint, ModalLoop, Close };
    const struct {
        const char* name;
        Act act;
        // Closing in the first translation_changed handler stops the drag's later moves from
        // reaching the host.
        size_t nEventOuts; // a step for each of the three moves, unless the first closed it
    } cases[] = {
        {"repaint now", Act::Repaint, 3},
        {"a modal loop", Act::ModalLoop, 3},
        {"close the viewer", Act::Close, 1},
    };
    // Each case has a host of its own, whose going takes its event sinks (and so every
    // reference to the viewer) along: what it leaves must be what was there before.
    DestroyViewer();
    for (const auto& c : cases) {
        const LiveObjects before = CountLiveObjects();
        {
            RecordingHost host(&m_main);
            // The fixture's ignored list is copied, so the same handlers are left out of the
            // record.
            host.m_ignored = m_host.m_ignored;
            // Events from the main window now go to this case's host until the end of the case.
            m_main.RouteEventsTo(&host);
            CAxWindow ax;
            CComPtr<ICortona> spCortona;
            CComPtr<IEngine> spEngine;
            CComPtr<I3DViewService4> spView;
            CComPtr<INodesCollection> spNodes;
            CComPtr<IViewerTestHooks> spHooks;
            HWND hControl = nullptr;
            ASSERT_TRUE(host.CreateCortonaControl(&ax, m_main, CRect()));
            ASSERT_TRUE(host.InitCortonaInterface(&ax, spCortona, spEngine, spView, spNodes));
            ASSERT_HRESULT_SUCCEEDED(spCortona.QueryInterface(&spHooks));
            ASSERT_HRESULT_SUCCEEDED(spHooks->get_ControlWindow(&hControl));
            AddToScene(spNodes, ParseScene(spEngine, kSlidingBox));
            PumpMessages();
            ASSERT_FALSE(CaptureFrame(spHooks).rgba.empty()) << c.name;
            // Only translation_changed reports act; the offset's report and every other call pass
            // through untouched.
            host.m_onCall = [&](const std::wstring& call) {
                if (call.rfind(L"OnEventOut(", 0) != 0 ||
                    call.find(L"translation_changed") == std::wstring::npos)
                    return;
                if (c.act == Act::Repaint) {
                    ::RedrawWindow(hControl, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
                } else if (c.act == Act::ModalLoop) {
                    // What a message box does while it is up: its own loop dispatches the
                    // viewer's messages.
                    ::InvalidateRect(hControl, nullptr, FALSE);
                    // The predicate never becomes true, so this pumps messages for the whole 0.2
                    // seconds from inside the handler.
                    PumpUntil([] { return false; }, 0.2);
                } else {
                    // The viewer's window is destroyed from inside its own report.
                    ax.DestroyWindow();
                }
            };
            Drag(host, hControl, {{5, 0}, {10, 5}, {15, 5}});
            host.m_onCall = nullptr;
            EXPECT_EQ(c.nEventOuts, CallsTo(host, L"OnEventOut")) << c.name;
            EXPECT_EQ(0u, CallsTo(host, L"OnCameraMove")) << c.name;
            // Either the control's window is gone, or it must still produce a frame.
            EXPECT_TRUE(!::IsWindow(hControl) || !CaptureFrame(spHooks).rgba.empty())
                << c.name << ": the viewer still draws";
            if (ax.IsWindow())
                ax.DestroyWindow();
            // The route is cut before this host goes out of scope.
            m_main.RouteEventsTo(nullptr);
        }
        // Messages are pumped first, so that teardown posted as messages finishes before the
        // objects are counted.
        PumpMessages();
        const LiveObjects after = CountLiveObjects();
        EXPECT_EQ(before.nControls, after.nControls) << c.name;
        EXPECT_EQ(before.nEngineObjects, after.nEngineObjects) << c.name;
    }
    // Events go back to the fixture's host for the rest of the test.
    m_main.RouteEventsTo(&m_host);
}

TEST_F(DraggedViewer, ATouchSensorBesideADragSensorIsTouchedAtTheReleaseAndMayCloseTheViewer) {
    const struct {
        const char* name;
        bool bClose; // the touch's handler closes the viewer
        std::vector<std::wstring> handlers;
    } cases[] = {
        {"kept open", false, {L"MouseDown", L"OnEventOut", L"OnEventOut", L"MouseUp", L"Click"}},
        // Nothing more comes from a viewer that is gone.
        {"closed by the touch's handler", true, {L"MouseDown", L"OnEventOut", L"OnEventOut"}},
    };
    for (const auto& c : cases) {
        DestroyViewer();
        CreateViewer();
        Load("#VRML V2.0 utf8\nGroup { children [ TouchSensor { } CylinderSensor { }"
             " Shape { geometry Box { size 6 6 6 } } ] }\n");
        ASSERT_FALSE(Capture().rgba.empty()) << c.name;
        m_host.m_onCall = [&](const std::wstring& call) {
            if (c.bClose && call.rfind(L"OnEventOut(", 0) == 0 &&
                call.find(L"touchTime") != std::wstring::npos)
                m_ax.DestroyWindow();
        };
        Drag(m_host, m_hControl, {{4, 0}});
        m_host.m_onCall = nullptr;
        std::vector<std::wstring> handlers;
        // Only the text before "(" is kept, so the order of handlers is compared without their
        // arguments.
        for (const std::wstring& call : m_host.m_calls)
            handlers.push_back(call.substr(0, call.find(L'(')));
        EXPECT_EQ(c.handlers, handlers) << c.name;
        // This ASSERT guards the indexing of the second and third calls below.
        ASSERT_GE(m_host.m_calls.size(), 3u) << c.name;
        EXPECT_NE(std::wstring::npos, m_host.m_calls[1].find(L"rotation_changed")) << c.name;
        EXPECT_NE(std::wstring::npos, m_host.m_calls[2].find(L"touchTime")) << c.name;
    }
}

TEST_F(DraggedViewer, ADragWhoseReleaseWentElsewhereEndsAtTheNextMoveWithoutTheButton) {
    const std::vector<CComPtr<INodeObject>> roots = Load(kSlidingBox);
    ASSERT_FALSE(Capture().rgba.empty());
    RECT rc{};
    ::GetClientRect(m_hControl, &rc);
    // The drag here is sent message by message, because its release never reaches the control.
    const int x = rc.right / 2, y = rc.bottom / 2;
    ::SendMessageW(m_hControl, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    ::SendMessageW(m_hControl, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + 10, y));
    const glm::vec3 dragged = Vec3Of(m_host, Root(roots, L"Moved"), L"translation");
    // The first move, made with the button down, has already dragged Moved along +X.
    EXPECT_GT(dragged.x, 0.0f);
    // The button came up over another window: the next move here has it up.
    ::SendMessageW(m_hControl, WM_MOUSEMOVE, 0, MAKELPARAM(x + 30, y));
    ::SendMessageW(m_hControl, WM_MOUSEMOVE, 0, MAKELPARAM(x + 50, y));
    // The moves made without MK_LBUTTON end the drag, so Moved keeps the translation it had.
    ExpectNear(dragged, Vec3Of(m_host, Root(roots, L"Moved"), L"translation"),
               "moves after the release");
    // Ending the drag this way still carries its translation into the offset.
    ExpectNear(dragged, Vec3Of(m_host, Root(roots, L"Offset"), L"translation"), "autoOffset");
}

TEST_F(DraggedViewer, VisibilitySensorsFollowTheCameraTurnedByKeys) {
    // Walking: the left arrow turns the camera 10 degrees in place.
    const std::vector<CComPtr<INodeObject>> roots =
        Load("#VRML V2.0 utf8\nNavigationInfo { type \"WALK\" }\n"
             "DEF Ahead VisibilitySensor { size 2 2 2 }\n"
             "DEF Aside VisibilitySensor { center -10 0 10 size 2 2 2 }\n");
    ASSERT_FALSE(Capture().rgba.empty());
    // The field is read without pumping; the PumpUntil calls around it wait for the frames that
    // update it.
    const auto seen = [&](const wchar_t* pszName) {
        return ScalarOf(m_host, Root(roots, pszName), L"isActive") == 1.0;
    };
    // Up to three seconds are allowed for a frame to mark Ahead as seen.
    EXPECT_TRUE(PumpUntil([&] { return seen(L"Ahead"); }, 3));
    EXPECT_FALSE(seen(L"Aside"));
    // Nine presses at 10 degrees each make a 90-degree turn. A camera that began looking down -Z
    // then looks down -X, toward Aside.
    for (int i = 0; i < 9; ++i)
        ::SendMessageW(m_hControl, WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_TRUE(PumpUntil([&] { return seen(L"Aside") && !seen(L"Ahead"); }, 3));
    // Ahead entered first and left after the turn, so its exitTime is the later of the two.
    EXPECT_GT(ScalarOf(m_host, Root(roots, L"Ahead"), L"exitTime"),
              ScalarOf(m_host, Root(roots, L"Ahead"), L"enterTime"));
}

} // namespace
