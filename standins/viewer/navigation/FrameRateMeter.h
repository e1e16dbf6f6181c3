// Counts drawn frames and reports the rate about once a second, while frames are drawn: a pause
// in drawing starts a fresh measurement instead of averaging the idle time in.
#pragma once

#include <optional>

namespace standin {

class FrameRateMeter {
public:
    static constexpr double kInterval = 1.0; // seconds between reports
    static constexpr double kIdleGap = 2.0;  // a longer gap between frames starts afresh

    // A frame was drawn at fNow (seconds on a steady clock); the frames per second when a
    // measurement interval is complete.
    std::optional<float> FrameDrawn(double fNow);

private:
    bool m_bStarted = false;
    double m_fStart = 0;
    double m_fLast = 0;
    int m_nFrames = 0;
};

} // namespace standin
