// The stand-in engine against hostile worlds: numbers that are no numbers, interpolators fed
// infinities, and frames that must cost what in the scene depends on time, not its size.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ViewerTest.h"

#include "viewer/engine/EngineTestHooks.h"
#include "viewer/engine/Interpolators.h"
#include "viewer/engine/NodeObject.h"
#include "viewer/engine/StandinEngine.h"
#include "viewer/engine/VrmlParser.h"

namespace {

using standin::Blend;

// Float infinity and quiet NaN, fed below as keys, fractions and key values; NaN compares false
// with everything, so each check is written to fail if a NaN slips through.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Each case is a key list with a non-number, infinities or keys out of order. FindKeySpan must
// still return a span whose first index lies inside the keys, whose weight lies in [0, 1], and
// which blends toward a next key only when one exists.
TEST(HostileInterpolation, KeysThatAreNoNumbersStayWithinTheLists) {
    const struct {
        const char* pszName;
        std::vector<float> keys;
        float fraction;
    } cases[] = {
        {"a last key that is not a number", {0, 0.5f, kNan}, 0.7f},
        {"a first key that is not a number", {kNan, 0.5f, 1}, 0.2f},
        {"only keys that are not numbers", {kNan, kNan}, 0.5f},
        {"a key that is not a number in the middle", {0, kNan, 1}, 0.5f},
        {"infinite keys", {-kInf, kInf}, 0.5f},
        {"keys out of order", {1, 0.2f, 0.8f, 0}, 0.5f},
        {"an infinite fraction", {0, 1}, kInf},
    };
    for (const auto& c : cases) {
        const auto span = standin::FindKeySpan(c.keys, c.fraction);
        ASSERT_TRUE(span) << c.pszName;
        EXPECT_LT(span->nFirst, c.keys.size()) << c.pszName;
        // A NaN weight fails both comparisons, so this also rejects a weight that is no number.
        EXPECT_TRUE(span->fWeight >= 0 && span->fWeight <= 1) << c.pszName << ": " << span->fWeight;
        // A positive weight means the value reaches the key after nFirst. For {0, 0.5, NaN} at
        // 0.7, a span starting at index 2 may not blend, since there is no index 3.
        if (span->fWeight > 0) {
            EXPECT_LT(span->nFirst + 1, c.keys.size()) << c.pszName << ": blends past the end";
        }
        // Every blend reads only the key values there are.
        for (const Blend blend : {Blend::Linear, Blend::HsvColor, Blend::UnitVector}) {
            // Three components of 0.5 per key, so the list holds exactly one triple per key; an
            // index past keys.size() would read beyond it.
            const std::vector<float> keyValues(c.keys.size() * 3, 0.5f);
            // false selects one value per key rather than a list of values per key.
            const auto value = standin::Interpolate(blend, 3, c.keys, keyValues, false, c.fraction);
            ASSERT_TRUE(value) << c.pszName;
            EXPECT_EQ(3u, value->size()) << c.pszName;
        }
    }
}

// Colours that overflow, are infinite or are no number, at both keys and between them, must still
// give three components from the HSV blend.
TEST(HostileInterpolation, ColoursBeyondAnyRangeGiveAColourWithoutCrashing) {
    // 1e39 reads as infinity: its hue is no number, and no number may pick an HSV sector.
    const std::vector<float> keyValueSets[] = {
        {kInf, kInf, 0, 0, 0, 1},
        {kNan, 0, 0, 0, 1, 0},
        {-kInf, 1, 0, 0, 0, 1},
        {1e30f, -1e30f, 0, 0, 0, 1},
    };
    // Each set is two colours, for keys 0 and 1. The fractions include both keys exactly and two
    // points between them.
    for (const std::vector<float>& keyValues : keyValueSets) {
        for (const float fraction : {0.0f, 0.25f, 0.5f, 1.0f}) {
            const auto value =
                standin::Interpolate(Blend::HsvColor, 3, {0, 1}, keyValues, false, fraction);
            ASSERT_TRUE(value);
            EXPECT_EQ(3u, value->size());
        }
    }
    // Between infinite keys the weight is no number either: the earlier key's colour holds.
    const auto value =
        standin::Interpolate(Blend::HsvColor, 3, {-kInf, kInf}, {1, 0, 0, 0, 0, 1}, false, 0.5f);
    ASSERT_TRUE(value);
    EXPECT_EQ((std::vector<float>{1, 0, 0}), *value);
}

TEST(HostileInterpolation, RotationsThatAreNoNumbersTurnByNothing) {
    // Axes and angles read as infinity or no number: a blend between two keys is a finite
    // rotation (at a key itself the key's value is sent as the file wrote it).
    const std::vector<float> keyValueSets[] = {
        {kNan, 0, 1, 1, 0, 1, 0, 1},
        {0, 1, 0, kInf, 0, 0, 1, 1},
        {kInf, kInf, 0, 1, 0, 0, 0, 2},
        {1e30f, 1e30f, 1e30f, 1, 0, 1, 0, kNan},
    };
    for (const std::vector<float>& keyValues : keyValueSets) {
        for (const float fraction : {0.25f, 0.5f, 0.75f}) {
            // Four components: an axis x, y, z, then an angle. The fractions stay strictly between
            // the keys, so each result is a blend and must be finite in every component.
            const auto value =
                standin::Interpolate(Blend::Rotation, 4, {0, 1}, keyValues, false, fraction);
            ASSERT_TRUE(value);
            ASSERT_EQ(4u, value->size());
            for (const float component : *value)
                EXPECT_TRUE(std::isfinite(component)) << fraction;
        }
    }
}

// A scene built by the engine from text and added to its node collection.
class HostileScene : public ::testing::Test {
protected:
    // A fresh engine is made on each Load; the timing test releases it before loading again.
    CComPtr<IEngine> m_spEngine;
    // The test-hook interface of the same engine, used to advance time directly and to read the
    // count of visited nodes.
    CComPtr<IEngineTestHooks> m_spHooks;
    std::vector<CComPtr<INodeObject>> m_roots;

    // Creates the engine and its hooks, parses the text into root nodes with that engine, and adds
    // those roots to the engine's node collection. The scene is only live after this last step.
    void Load(const std::string& scene) {
        ASSERT_HRESULT_SUCCEEDED(standin::CreateStandinEngine(&m_spEngine));
        ASSERT_HRESULT_SUCCEEDED(m_spEngine.QueryInterface(&m_spHooks));
        m_roots = ParseScene(m_spEngine, scene);
        CComPtr<INodesCollection> spNodes;
        ASSERT_HRESULT_SUCCEEDED(m_spEngine->get_Nodes(&spNodes));
        AddToScene(spNodes, m_roots);
    }
    // One tick of the control's scene clock: the camera where it is, then the time.
    void Tick(double now, float x = 0) {
        // The camera is placed at (x, 0, 10) with a default rotation before time advances, so that
        // anything depending on the viewer sees this frame's position at this time.
        standin::MoveEngineCamera(m_spEngine, glm::vec3(x, 0, 10), standin::Rotation(), now);
        standin::AdvanceEngineTime(m_spEngine, now);
    }
    // A running total across ticks; the timing test subtracts two readings. It stays -1 if the
    // hook call fails.
    LONGLONG Visited() {
        LONGLONG nVisited = -1;
        EXPECT_HRESULT_SUCCEEDED(m_spHooks->GetNodesVisited(&nVisited));
        return nVisited;
    }
};

// Fade starts from a colour that overflows to infinity, and Last has a final key spelled as an
// MSVC NaN. The clock loops with a cycle of 2, and the ticks run from 0 to 2.75 in quarter steps,
// past one full cycle. Only running without a crash is checked.
TEST_F(HostileScene, ColorInterpolatorWithInfiniteColoursRuns) {
    Load(R"(#VRML V2.0 utf8
DEF Clock TimeSensor { cycleInterval 2 loop TRUE }
DEF Fade ColorInterpolator { key [ 0 1 ] keyValue [ 1e39 1e39 0, 0 0 1 ] }
DEF Last ColorInterpolator { key [ 0 0.5 1.#QNAN0 ] keyValue [ 1 0 0, 0 1 0, 0 0 1 ] }
Shape { appearance Appearance { material DEF Paint Material { } } geometry Box { } }
ROUTE Clock.fraction_changed TO Fade.set_fraction
ROUTE Clock.fraction_changed TO Last.set_fraction
ROUTE Fade.value_changed TO Paint.set_diffuseColor
)");
    for (double now = 0.0; now < 3.0; now += 0.25)
        Tick(now);
}

// Parses text as the named field type and returns the value at nIndex: times for Time kinds,
// floats otherwise. -999 stands for an unknown type, an index past the parsed values, or a syntax
// error, which is also recorded as a failure.
double ParsedNumber(const char* pszType, const std::string& text, size_t nIndex) {
    const standin::FieldTypeInfo* pType = standin::FindFieldType(pszType);
    if (!pType)
        return -999;
    try {
        const standin::FieldValue value = standin::ParseVrmlFieldValue(*pType, text);
        if (pType->kind == standin::ValueKind::Time)
            return nIndex < value.times.size() ? value.times[nIndex] : -999;
        return nIndex < value.floats.size() ? value.floats[nIndex] : -999;
    } catch (const standin::VrmlSyntaxError& error) {
        ADD_FAILURE() << pszType << " '" << text << "': " << error.reason;
        return -999;
    }
}

// Each spelling must read as its table value in every floating type. 1e400 overflows to infinity
// and -1e-400 underflows to zero, which compares equal to 0 even when negative.
TEST(HostileNumbers, MsvcSpellingsOfInfinityAndNanInEveryFloatingType) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* pszSpelling;
        double value;
    } spellings[] = {
        {"1.#INF00", inf}, {"-1.#INF00", -inf},         {"-1.#IND00", nan}, {"1.#QNAN0", nan},
        {"1.#SNAN0", nan}, {"-1.#IND000000e+000", nan}, {"1e400", inf},     {"-1e-400", 0},
    };
    // Each type with the spelling at a place among other values, and what follows it read too.
    const struct {
        const char* pszType;
        const char* pszBefore;
        size_t nIndex;
        const char* pszAfter;
        double after;
    } types[] = {
        {"SFTime", "", 0, "", 0},
        {"MFTime", "[ 1 ", 1, " 2.5 ]", 2.5},
        {"SFFloat", "", 0, "", 0},
        {"MFFloat", "[ 1 ", 1, " 2.5 ]", 2.5},
        {"SFVec3f", "1 ", 1, " 2.5", 2.5},
        {"SFColor", "", 0, " 2.5 0", 2.5},
        {"SFRotation", "0 1 ", 2, " 2.5", 2.5},
        {"MFVec2f", "[ 1 2, ", 2, " 2.5 ]", 2.5},
    };
    for (const auto& type : types) {
        for (const auto& spelling : spellings) {
            const std::string text =
                std::string(type.pszBefore) + spelling.pszSpelling + type.pszAfter;
            const double value = ParsedNumber(type.pszType, text, type.nIndex);
            // NaN never equals itself, so a NaN expectation is checked by kind with isnan.
            const bool bSameKind =
                std::isnan(spelling.value) ? std::isnan(value) : value == spelling.value;
            EXPECT_TRUE(bSameKind) << type.pszType << " '" << text << "' read as " << value;
            // Only types with text after the spelling have a following value to check.
            if (*type.pszAfter) {
                EXPECT_EQ(type.after, ParsedNumber(type.pszType, text, type.nIndex + 1))
                    << type.pszType << " '" << text << "': the value after it";
            }
        }
    }
}

// An infinite cycleInterval, a startTime of minus infinity, and a startTime that is no number.
// After three time steps no sensor may be active, the loop field after each number must read TRUE,
// and Never must keep its startTime of 0.5.
TEST_F(HostileScene, InfiniteTimesNeitherCutTheLineNorStartTheClock) {
    Load(R"(#VRML V2.0 utf8
DEF Never TimeSensor { cycleInterval 1.#INF00 loop TRUE startTime 0.5 }
DEF Ever TimeSensor { startTime -1.#INF00 loop TRUE }
DEF Undefined TimeSensor { startTime -1.#IND00 loop TRUE }
)");
    ASSERT_EQ(3u, m_roots.size());
    for (const double now : {1.0, 2.0, 3.5})
        ASSERT_HRESULT_SUCCEEDED(m_spHooks->AdvanceTime(now));
    for (const CComPtr<INodeObject>& spSensor : m_roots) {
        standin::NodeObject* pNode = standin::AsStandinNode(spSensor);
        ASSERT_TRUE(pNode);
        // Finds the field's index by name on the node's type and returns that field's stored
        // value.
        const auto Member = [&](const char* pszName) -> const standin::FieldValue& {
            return pNode->Value(static_cast<size_t>(pNode->Type().FindField(pszName)));
        };
        // at(0) throws on an empty value, so a missing field value ends as a test failure rather
        // than an out-of-range read.
        EXPECT_EQ(0, Member("isActive").ints.at(0));
        EXPECT_EQ(1, Member("loop").ints.at(0)) << "what follows the number was read";
    }
    const standin::NodeObject* pNever = standin::AsStandinNode(m_roots[0]);
    EXPECT_EQ(
        0.5, pNever->Value(static_cast<size_t>(pNever->Type().FindField("startTime"))).times.at(0));
}

// Many nodes that depend on no time, and a few that do.
std::string BusyWorld(size_t nGroups, bool bProximity) {
    // The time-dependent part is a looping clock driving a PositionInterpolator that moves one
    // Transform. The static part is one Group holding nGroups Group and Transform pairs, which
    // makes 2 * nGroups nodes. With bProximity, a ProximitySensor of size 4 sits at x = 5.
    std::string scene = "#VRML V2.0 utf8\n"
                        "DEF Clock TimeSensor { cycleInterval 2 loop TRUE }\n"
                        "DEF Mover PositionInterpolator { key [ 0 1 ] keyValue [ 0 0 0, 1 0 0 ] }\n"
                        "DEF Box Transform { children Shape { geometry Box { } } }\n"
                        "ROUTE Clock.fraction_changed TO Mover.set_fraction\n"
                        "ROUTE Mover.value_changed TO Box.set_translation\n";
    if (bProximity)
        scene += "Transform { translation 5 0 0 children ProximitySensor { size 4 4 4 } }\n";
    scene += "Group { children [\n";
    for (size_t i = 0; i < nGroups; ++i)
        scene += "Group { children Transform { } }\n";
    return scene + "] }\n";
}

TEST_F(HostileScene, ClockTicksCostWhatDependsOnTimeNotTheSceneSize) {
    for (const bool bProximity : {false, true}) {
        const size_t nGroups = 20000;
        Load(BusyWorld(nGroups, bProximity));
        // This first tick is excluded from the count.
        Tick(0.0); // the first frame may find where the sensors are
        const LONGLONG nBefore = Visited();
        const int nTicks = 30;
        for (int i = 1; i <= nTicks; ++i)
            Tick(i / 30.0, static_cast<float>(i) * 0.2f); // the camera passes the sensor
        // The average visits per tick. With 40000 static nodes, a bound of 10 only holds if frames
        // skip the static part.
        const LONGLONG nPerTick = (Visited() - nBefore) / nTicks;
        std::printf("[ measured ] %lld nodes visited per frame %s a ProximitySensor\n",
                    static_cast<long long>(nPerTick), bProximity ? "with" : "without");
        EXPECT_LE(nPerTick, 10) << (bProximity ? "with" : "without")
                                << " a ProximitySensor, in a scene of "
                                << static_cast<unsigned long long>(nGroups * 2) << " nodes";
        // The next pass loads a new engine; releasing here drops the first scene before the second
        // is built.
        m_roots.clear();
        m_spHooks.Release();
        m_spEngine.Release();
    }
}

} // namespace
