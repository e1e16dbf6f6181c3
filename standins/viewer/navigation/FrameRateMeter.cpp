/*
 * Reports a rate only after kInterval of continuous drawing; the first frame, a gap longer than
 * kIdleGap or a clock going backwards restarts the count without reporting.
 */
#include "FrameRateMeter.h"

namespace standin {

std::optional<float> FrameRateMeter::FrameDrawn(double fNow) {
    if (!m_bStarted || fNow - m_fLast > kIdleGap || fNow < m_fLast) {
        m_bStarted = true;
        m_fStart = m_fLast = fNow;
        m_nFrames = 0;
        return std::nullopt;
    }
    m_fLast = fNow;
    ++m_nFrames;
    const double fElapsed = fNow - m_fStart;
    if (fElapsed < kInterval)
        return std::nullopt;
    const float fRate = static_cast<float>(m_nFrames / fElapsed);
    m_fStart = fNow;
    m_nFrames = 0;
    return fRate;
}

} // namespace standin
