#include "EventCascade.h"

#include <atomic>

namespace standin {

namespace {

// The cascades begun in this process, by every engine on every thread.
std::atomic<SentMark> g_nCascades{0};

} // namespace

void EventCascade::Begin(double timestamp) {
    m_timestamp = timestamp;
    m_pending.clear();
    m_nNext = 0;
    m_nCascade = ++g_nCascades;
}

} // namespace standin
