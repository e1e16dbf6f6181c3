#include "EventCascade.h"

#include <algorithm>
#include <functional>

namespace standin {

namespace {

size_t SlotOf(const EventPort& port, size_t nMask) {
    const size_t nHash =
        std::hash<void*>()(port.pNode) * 0x9E3779B97F4A7C15ull + port.nField * 0xC2B2AE3Dull;
    return (nHash ^ (nHash >> 29)) & nMask;
}

} // namespace

void EventCascade::Begin(double timestamp) {
    m_timestamp = timestamp;
    m_pending.clear();
    m_nNext = 0;
    m_nSent = 0;
    if (++m_nGeneration == 0) { // after four billion timestamps, clear the slots for real
        for (SentSlot& slot : m_sent)
            slot.nGeneration = 0;
        m_nGeneration = 1;
    }
}

bool EventCascade::Send(EventPort from) {
    if (!MarkSent(from))
        return false;
    m_pending.push_back(from);
    return true;
}

bool EventCascade::MarkSent(EventPort port) {
    if ((m_nSent + 1) * 2 > m_sent.size())
        GrowSentTable();
    const size_t nMask = m_sent.size() - 1;
    for (size_t i = SlotOf(port, nMask);; i = (i + 1) & nMask) {
        SentSlot& slot = m_sent[i];
        if (slot.nGeneration != m_nGeneration) {
            slot = SentSlot{port, m_nGeneration};
            ++m_nSent;
            return true;
        }
        if (slot.port == port)
            return false;
    }
}

void EventCascade::GrowSentTable() {
    std::vector<SentSlot> old(std::max<size_t>(64, m_sent.size() * 2), SentSlot{{nullptr, 0}, 0});
    old.swap(m_sent);
    const size_t nMask = m_sent.size() - 1;
    for (const SentSlot& slot : old) {
        if (slot.nGeneration != m_nGeneration)
            continue;
        size_t i = SlotOf(slot.port, nMask);
        while (m_sent[i].nGeneration == m_nGeneration)
            i = (i + 1) & nMask;
        m_sent[i] = slot;
    }
}

} // namespace standin
