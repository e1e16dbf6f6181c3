/*
 * Steps a TimeSensor frame by frame. Advance decides from the settings, the stored active flag and
 * the stored cycle index whether the sensor starts, keeps running or stops. It fills only the
 * events that change. Accepts uses the same active flag to gate set_ events. Cycle indices and
 * fractions come from the time since startTime divided by cycleInterval.
 */
#include "TimeSensor.h"

#include <cmath>

namespace standin {

bool TimeSensorClock::Accepts(TimeSensorSetting setting, const TimeSensorSettings& settings) const {
    if (!m_bActive)
        return true;
    switch (setting) {
    case TimeSensorSetting::StartTime:
    case TimeSensorSetting::CycleInterval:
        return false;
    case TimeSensorSetting::StopTime:
        // Judged on the stopTime and startTime already stored, not on the value the event brings.
        return settings.stopTime > settings.startTime;
    case TimeSensorSetting::Enabled:
    case TimeSensorSetting::Loop:
        break;
    }
    return true;
}

// With start 0 and interval 2, time 5 gives ceil(2.5)-1 = 2. Time 4 gives 1: a cycle ending
// exactly at that time still counts as running.
double TimeSensorClock::CycleIndexAt(const TimeSensorSettings& settings, double when) {
    const double cycles = (when - settings.startTime) / settings.cycleInterval;
    return cycles <= 0.0 ? 0.0 : std::ceil(cycles) - 1.0;
}

float TimeSensorClock::FractionAt(const TimeSensorSettings& settings, double when) {
    const double cycles = (when - settings.startTime) / settings.cycleInterval;
    if (cycles <= 0.0)
        return 0.0f;
    const double fraction = cycles - std::floor(cycles);
    // A whole number of cycles reports 1, so time 4 gives 1 rather than 0, while time 5 gives
    // 0.25.
    return fraction == 0.0 ? 1.0f : static_cast<float>(fraction);
}

TimeSensorEvents TimeSensorClock::Advance(const TimeSensorSettings& settings, double now) {
    TimeSensorEvents events;
    // Infinite or undefined times (MSVC's "1.#INF00" in a file) never start a sensor: its
    // cycles would have no number.
    const bool bValidInterval = settings.cycleInterval > 0.0 &&
                                std::isfinite(settings.cycleInterval) &&
                                std::isfinite(settings.startTime);
    // A stopTime at or before startTime is ignored.
    const bool bStopApplies = settings.stopTime > settings.startTime;
    if (!m_bActive) {
        const bool bStarts = settings.bEnabled && bValidInterval && now >= settings.startTime &&
                             !(bStopApplies && now >= settings.stopTime) &&
                             (settings.bLoop || now < settings.startTime + settings.cycleInterval);
        if (!bStarts)
            return events;
        m_bActive = true;
        // Starting mid-run reports the start of the current cycle. With start 0, interval 2 and
        // now 5: index 2, cycleTime 4, fraction 0.5.
        m_cycleIndex = CycleIndexAt(settings, now);
        events.isActive = true;
        events.cycleTime = settings.startTime + m_cycleIndex * settings.cycleInterval;
        events.fraction = FractionAt(settings, now);
        events.time = now;
        return events;
    }

    // The end of the cycle that runs now, once loop is FALSE.
    const double cycleEnd = settings.startTime + (m_cycleIndex + 1.0) * settings.cycleInterval;
    std::optional<double> stopAt;
    if (!settings.bEnabled)
        stopAt = now;
    else if (!settings.bLoop && now >= cycleEnd)
        stopAt = cycleEnd;
    // When several stop reasons hold, the earliest stopping time wins.
    if (bStopApplies && now >= settings.stopTime && (!stopAt || settings.stopTime < *stopAt))
        stopAt = settings.stopTime;
    events.time = now;
    if (stopAt) {
        m_bActive = false;
        // The fraction is taken at the stopping moment, so a sensor ending its last cycle reports
        // 1. No cycleTime is sent on a stop.
        events.fraction = FractionAt(settings, *stopAt);
        events.isActive = false;
        return events;
    }
    const double cycleIndex = CycleIndexAt(settings, now);
    // cycleTime is sent only when the index moves on.
    if (cycleIndex != m_cycleIndex) {
        m_cycleIndex = cycleIndex;
        events.cycleTime = settings.startTime + cycleIndex * settings.cycleInterval;
    }
    events.fraction = FractionAt(settings, now);
    return events;
}

} // namespace standin
