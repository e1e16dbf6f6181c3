#include "EventCascade.h"

namespace standin {

void EventCascade::Begin(double timestamp) {
    m_timestamp = timestamp;
    m_sent.clear();
    m_pending.clear();
}

bool EventCascade::Send(EventPort from) {
    if (!m_sent.insert(from).second)
        return false;
    m_pending.push_back(from);
    return true;
}

} // namespace standin
