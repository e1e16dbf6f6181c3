// The pure logic under the stand-in engine's running scenes: interpolator maths, the TimeSensor
// clock and the event queue of one timestamp.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "viewer/engine/EventCascade.h"
#include "viewer/engine/Interpolators.h"
#include "viewer/engine/TimeSensor.h"

namespace {

using standin::Blend;
using standin::EventCascade;
using standin::EventPort;
using standin::TimeSensorClock;
using standin::TimeSensorEvents;
using standin::TimeSensorSettings;

// Pi as a float, for rotation angles.
constexpr float kPi = 3.14159265f;

// With bList, each key holds several values of nComponents each: in "a list of values per key", 12
// floats over 2 keys with 3 components give 2 values per key. An empty expected means Interpolate
// must return nothing.
struct InterpolationCase {
    const char* pszName;
    Blend blend;
    int nComponents;
    std::vector<float> keys;
    std::vector<float> keyValues;
    bool bList;
    float fraction;
    std::optional<std::vector<float>> expected;
};

// Between keys 0 and 0.5, a fraction of 0.25 has weight 0.5, so {0, 0, 0} and {2, 4, 6} give {1,
// 2, 3}. With a repeated key at 0.5, a fraction of 0.75 blends the later value 10 toward 11,
// giving 10.5.
TEST(Interpolation, ValuesAtFractions) {
    const float h = std::sqrt(0.5f);
    // clang-format off
    const InterpolationCase cases[] = {
        {"before the first key", Blend::Linear, 1, {0.2f, 1}, {5, 7}, false, -3, {{5}}},
        {"after the last key", Blend::Linear, 1, {0, 1}, {5, 7}, false, 2, {{7}}},
        {"between keys", Blend::Linear, 3, {0, 0.5f, 1}, {0, 0, 0, 2, 4, 6, 4, 4, 4}, false, 0.25f,
         {{1, 2, 3}}},
        {"a repeated key jumps", Blend::Linear, 1, {0, 0.5f, 0.5f, 1}, {0, 1, 10, 11}, false, 0.75f,
         {{10.5f}}},
        {"colours in HSV: red to green passes yellow", Blend::HsvColor, 3, {0, 1},
         {1, 0, 0, 0, 1, 0}, false, 0.5f, {{1, 1, 0}}},
        {"colours from black keep the other end's hue", Blend::HsvColor, 3, {0, 1},
         {0, 0, 0, 0, 0, 1}, false, 0.5f, {{0.25f, 0.25f, 0.5f}}},
        {"normals on the unit sphere", Blend::UnitVector, 3, {0, 1}, {1, 0, 0, 0, 1, 0}, true, 0.5f,
         {{h, h, 0}}},
        {"a list of values per key", Blend::Linear, 3, {0, 1}, {0, 0, 0, 1, 1, 1, 2, 0, 0, 3, 3, 3},
         true, 0.5f, {{1, 0, 0, 2, 2, 2}}},
        {"rotation about one axis", Blend::Rotation, 4, {0, 1}, {0, 1, 0, 0, 0, 1, 0, kPi / 2},
         false, 0.5f, {{0, 1, 0, kPi / 4}}},
        {"rotation from identity to another axis", Blend::Rotation, 4, {0, 1},
         {1, 0, 0, 0, 0, 0, 2, kPi / 2}, false, 0.5f, {{0, 0, 1, kPi / 4}}},
        {"rotation takes the shorter arc", Blend::Rotation, 4, {0, 1},
         {0, 0, 1, 0.2f, 0, 0, 1, 2 * kPi - 0.2f}, false, 0.5f, {{0, 0, 1, 0}}},
        {"no keys", Blend::Linear, 1, {}, {}, false, 0.5f, std::nullopt},
        {"too few key values", Blend::Linear, 3, {0, 1}, {1, 2, 3}, false, 0.5f, std::nullopt},
        {"a fraction that is not a number", Blend::Linear, 1, {0, 1}, {0, 1}, false, NAN,
         std::nullopt},
    };
    // clang-format on
    for (const InterpolationCase& c : cases) {
        const auto actual =
            standin::Interpolate(c.blend, c.nComponents, c.keys, c.keyValues, c.bList, c.fraction);
        // Presence must match first; for cases that expect nothing, there is no value to compare.
        ASSERT_EQ(c.expected.has_value(), actual.has_value()) << c.pszName;
        if (!c.expected)
            continue;
        ASSERT_EQ(c.expected->size(), actual->size()) << c.pszName;
        for (size_t i = 0; i < actual->size(); ++i)
            EXPECT_NEAR((*c.expected)[i], (*actual)[i], 1e-4f) << c.pszName << ", component " << i;
    }
}

// One frame of a TimeSensor and the events it should send (NaN: no such event).
struct ClockFrame {
    double now;
    // 0 means an isActive FALSE event and 1 means TRUE.
    int nActive; // -1: no isActive event
    double cycleTime;
    double fraction;
};

// Writes the events in a fixed order, isActive, cycleTime, fraction, so that expected and actual
// events compare as strings; " nothing" stands for no events.
std::string Describe(const TimeSensorEvents& events) {
    std::string text;
    if (events.isActive)
        text += std::string(" isActive ") + (*events.isActive ? "TRUE" : "FALSE");
    if (events.cycleTime)
        text += " cycleTime " + std::to_string(*events.cycleTime);
    if (events.fraction)
        text += " fraction " + std::to_string(*events.fraction);
    return text.empty() ? " nothing" : text;
}

// Turns a frame into events, with -1 and NaN meaning absent, so both sides go through the same
// formatter.
std::string Describe(const ClockFrame& frame) {
    TimeSensorEvents events;
    if (frame.nActive >= 0)
        events.isActive = frame.nActive != 0;
    if (!std::isnan(frame.cycleTime))
        events.cycleTime = frame.cycleTime;
    if (!std::isnan(frame.fraction))
        events.fraction = static_cast<float>(frame.fraction);
    return Describe(events);
}

struct ClockCase {
    const char* pszName;
    TimeSensorSettings settings;
    std::vector<ClockFrame> frames;
};

TEST(TimeSensorClock, EventsFrameByFrame) {
    const double none = NAN;
    // Settings: enabled, loop, cycleInterval, startTime, stopTime.
    const ClockCase cases[] = {
        {"one cycle",
         {true, false, 2, 10, 0},
         {{9, -1, none, none},
          {10, 1, 10, 0},
          {11, -1, none, 0.5},
          {12.5, 0, none, 1},
          {13, -1, none, none}}},
        {"looping, a cycle ends at 1 and the next sends cycleTime",
         {true, true, 1, 0, 0},
         {{0.25, 1, 0, 0.25}, {1, -1, none, 1}, {1.5, -1, 1, 0.5}, {3.75, -1, 3, 0.75}}},
        {"stopTime ends a loop with the fraction it had then",
         {true, true, 1, 0, 2.5},
         {{1.25, 1, 1, 0.25}, {3, 0, none, 0.5}, {4, -1, none, none}}},
        {"a single cycle already over when first seen never runs",
         {true, false, 1, 0, 0},
         {{5, -1, none, none}}},
        {"a stopTime already passed keeps it from starting",
         {true, true, 1, 0, 1},
         {{2, -1, none, none}}},
        {"disabled", {false, true, 1, 0, 0}, {{0.5, -1, none, none}}},
        {"a cycleInterval of 0 is invalid", {true, true, 0, 0, 0}, {{0.5, -1, none, none}}},
    };
    for (const ClockCase& c : cases) {
        TimeSensorClock clock;
        for (const ClockFrame& frame : c.frames) {
            const TimeSensorEvents events = clock.Advance(c.settings, frame.now);
            EXPECT_EQ(Describe(frame), Describe(events)) << c.pszName << " at " << frame.now;
            // Any frame that sends isActive or fraction must stamp the events with that frame's
            // time.
            if (events.isActive || events.fraction) {
                EXPECT_EQ(frame.now, events.time.value_or(-1)) << c.pszName;
            }
        }
    }
}

TEST(TimeSensorClock, ChangesWhileRunning) {
    TimeSensorSettings settings{true, true, 1, 0, 0};
    TimeSensorClock clock;
    clock.Advance(settings, 0.5);
    ASSERT_TRUE(clock.IsActive());
    // While the clock runs, startTime, cycleInterval and stopTime changes are refused, but loop
    // changes are accepted.
    EXPECT_FALSE(clock.Accepts(standin::TimeSensorSetting::StartTime, settings));
    EXPECT_FALSE(clock.Accepts(standin::TimeSensorSetting::CycleInterval, settings));
    EXPECT_FALSE(clock.Accepts(standin::TimeSensorSetting::StopTime, settings));
    EXPECT_TRUE(clock.Accepts(standin::TimeSensorSetting::Loop, settings));

    // Loop turned off in the third cycle: it runs to that cycle's end, then stops at 1.
    clock.Advance(settings, 2.25);
    settings.bLoop = false;
    EXPECT_EQ(" fraction 0.500000", Describe(clock.Advance(settings, 2.5)));
    EXPECT_EQ(" isActive FALSE fraction 1.000000", Describe(clock.Advance(settings, 3.1)));

    // Started again, then disabled: it stops at once with the fraction of that moment.
    settings = {true, true, 1, 10, 0};
    clock.Advance(settings, 10.5);
    settings.bEnabled = false;
    // Restarted at 10, at 10.75 it is three quarters through, and disabling sends that fraction
    // with isActive FALSE.
    EXPECT_EQ(" isActive FALSE fraction 0.750000", Describe(clock.Advance(settings, 10.75)));
    EXPECT_TRUE(clock.Accepts(standin::TimeSensorSetting::StartTime, settings));
}

// Nodes of the cascade tests are plain numbers with routes from each node's eventOut to the
// eventIns of others; a node receiving an event sends on, as an exposedField does.
struct RelayNodes {
    // Each node's address identifies its port, and IndexOf recovers the index by subtracting the
    // start of the array.
    int nodes[4] = {};
    // The marks record which nodes have sent during the current timestamp.
    standin::SentMark marks[4] = {};
    std::vector<std::vector<int>> routes;
    EventPort Out(int i) { return {&nodes[i], 1}; }
    // Returns whether the cascade accepted the send; a second send in the same timestamp is
    // refused.
    bool Send(EventCascade& cascade, int i) { return cascade.Send(Out(i), marks[i]); }
    int IndexOf(const void* p) const {
        return static_cast<int>(static_cast<const int*>(p) - nodes);
    }
};

// Node 0 sends, 1 receives and sends, 1 then reaches 2 and 3 in route order, and 2 reaches 0,
// whose send is refused. That gives "1230". At time 2, node 2 starts: 0, then 1, then 2 and 3,
// giving "0123".
TEST(EventCascade, LoopsStopAndOrderIsKept) {
    RelayNodes relay;
    // 0 -> 1 -> 2 -> 0 is a loop; 1 also fans out to 3, after 2.
    relay.routes = {{1}, {2, 3}, {0}, {}};
    EventCascade cascade;
    std::string order;
    const auto relayOn = [&](EventPort from) {
        for (int to : relay.routes[static_cast<size_t>(relay.IndexOf(from.pNode))]) {
            order += std::to_string(to);
            relay.Send(cascade, to);
        }
    };
    // Begin opens a new timestamp, so every node may send once again.
    cascade.Begin(1.0);
    EXPECT_TRUE(relay.Send(cascade, 0));
    cascade.Run(relayOn);
    EXPECT_EQ("1230", order); // node 0 receives once more, but its eventOut has already sent
    EXPECT_FALSE(cascade.IsRunning());

    // A new timestamp: everything may send again, once.
    order.clear();
    cascade.Begin(2.0);
    EXPECT_TRUE(relay.Send(cascade, 2));
    EXPECT_FALSE(relay.Send(cascade, 2));
    cascade.Run(relayOn);
    EXPECT_EQ("0123", order);
}

} // namespace
