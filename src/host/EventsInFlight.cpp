// The records in flight: a chain per thread and a doubly linked list that all threads share,
// both through the registrations, which live on the senders' stacks, so registering allocates
// nothing and cannot fail. The shared list is guarded by a critical section: under Wine its
// uncontended enter and leave cost a third of a slim reader/writer lock's, and the event road
// takes it twice per event.
#include "host/EventsInFlight.h"

namespace velmora {

namespace {

// Only the owning thread reads or writes its chain, so it needs no lock.
thread_local CEventInFlight* t_pNewestOnThread = nullptr;

class CSharedList {
public:
    CSharedList() noexcept { ::InitializeCriticalSection(&m_section); }
    CSharedList(const CSharedList&) = delete;
    CSharedList& operator=(const CSharedList&) = delete;
    ~CSharedList() { ::DeleteCriticalSection(&m_section); }

    class CLock {
    public:
        explicit CLock(CSharedList& list) noexcept : m_list(list) {
            ::EnterCriticalSection(&m_list.m_section);
        }
        CLock(const CLock&) = delete;
        CLock& operator=(const CLock&) = delete;
        ~CLock() { ::LeaveCriticalSection(&m_list.m_section); }

    private:
        CSharedList& m_list;
    };

    CEventInFlight* m_pNewest = nullptr;

private:
    CRITICAL_SECTION m_section;
};

CSharedList g_shared;

} // namespace

CEventInFlight::CEventInFlight(const SinkEventParams& event) noexcept
    : m_event(event), m_pOlderOnThread(t_pNewestOnThread) {
    t_pNewestOnThread = this;
    CSharedList::CLock lock(g_shared);
    m_pNext = g_shared.m_pNewest;
    if (m_pNext)
        m_pNext->m_pPrevious = this;
    g_shared.m_pNewest = this;
}

CEventInFlight::~CEventInFlight() {
    t_pNewestOnThread = m_pOlderOnThread;
    CSharedList::CLock lock(g_shared);
    if (m_pPrevious)
        m_pPrevious->m_pNext = m_pNext;
    else
        g_shared.m_pNewest = m_pNext;
    if (m_pNext)
        m_pNext->m_pPrevious = m_pPrevious;
}

bool TakeEventInFlight(WPARAM wParam, SinkEventParams& event) noexcept {
    const auto names = [wParam](const CEventInFlight* p) {
        return reinterpret_cast<WPARAM>(&p->m_event) == wParam;
    };
    // A record of this thread stays alive for as long as the handler runs: its sender waits
    // deeper on this very stack.
    for (const CEventInFlight* p = t_pNewestOnThread; p; p = p->m_pOlderOnThread)
        if (names(p)) {
            event = p->m_event;
            return true;
        }
    CSharedList::CLock lock(g_shared);
    for (const CEventInFlight* p = g_shared.m_pNewest; p; p = p->m_pNext)
        if (names(p)) {
            event = p->m_event;
            return true;
        }
    return false;
}

} // namespace velmora
