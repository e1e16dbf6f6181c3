// The clock of a TimeSensor node: when it runs, and what it reports at each frame.
#pragma once

#include <optional>

namespace standin {

// The sensor's exposed fields as they stand.
struct TimeSensorSettings {
    bool bEnabled = true;
    bool bLoop = false;
    double cycleInterval = 1.0;
    double startTime = 0.0;
    double stopTime = 0.0;
};

// The events one step sends; an empty member sends nothing.
struct TimeSensorEvents {
    std::optional<bool> isActive;
    std::optional<double> cycleTime;
    std::optional<float> fraction;
    std::optional<double> time;
};

// Which setting a set_ event asks to change.
enum class TimeSensorSetting { Enabled, Loop, CycleInterval, StartTime, StopTime };

class TimeSensorClock {
public:
    bool IsActive() const { return m_bActive; }

    // Whether a set_ event may change the setting now: startTime and cycleInterval are fixed
    // while the sensor runs, and so is a stopTime that does not lie after startTime.
    bool Accepts(TimeSensorSetting setting, const TimeSensorSettings& settings) const;

    // The events of the frame at time now: starting, running (a new cycle sends cycleTime),
    // or stopping at stopTime, at the end of the last cycle, or because enabled turned FALSE.
    TimeSensorEvents Advance(const TimeSensorSettings& settings, double now);

private:
    // The fraction at a time after startTime, in (0, 1]: a cycle ends at 1, not 0.
    static float FractionAt(const TimeSensorSettings& settings, double when);
    // The number of whole cycles before a time after startTime.
    static double CycleIndexAt(const TimeSensorSettings& settings, double when);

    bool m_bActive = false;
    double m_cycleIndex = 0.0;
};

} // namespace standin
