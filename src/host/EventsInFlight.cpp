// The list of event records in flight: a doubly linked list through the registrations, which
// live on the senders' stacks, so registering allocates nothing and cannot fail.
#include "host/EventsInFlight.h"

namespace velmora {

namespace {

SRWLOCK g_lock = SRWLOCK_INIT;
CEventInFlight* g_pNewest = nullptr;

class CExclusive {
public:
    CExclusive() noexcept { ::AcquireSRWLockExclusive(&g_lock); }
    CExclusive(const CExclusive&) = delete;
    CExclusive& operator=(const CExclusive&) = delete;
    ~CExclusive() { ::ReleaseSRWLockExclusive(&g_lock); }
};

} // namespace

CEventInFlight::CEventInFlight(const SinkEventParams& event) noexcept : m_event(event) {
    CExclusive lock;
    m_pNext = g_pNewest;
    if (g_pNewest)
        g_pNewest->m_pPrevious = this;
    g_pNewest = this;
}

CEventInFlight::~CEventInFlight() {
    CExclusive lock;
    if (m_pPrevious)
        m_pPrevious->m_pNext = m_pNext;
    else
        g_pNewest = m_pNext;
    if (m_pNext)
        m_pNext->m_pPrevious = m_pPrevious;
}

bool TakeEventInFlight(WPARAM wParam, SinkEventParams& event) noexcept {
    CExclusive lock;
    for (const CEventInFlight* p = g_pNewest; p; p = p->m_pNext)
        if (reinterpret_cast<WPARAM>(&p->m_event) == wParam) {
            event = p->m_event;
            return true;
        }
    return false;
}

} // namespace velmora
