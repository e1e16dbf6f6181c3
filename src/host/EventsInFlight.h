// The viewer events that sinks of this process are delivering at this moment. A sink registers
// its event record for the length of its send, and SinkInvoke follows a WM_VIEWER_EVENT's word
// parameter only when it names a registered record: any program on the desktop can post message
// 3369 with any word parameter, and reading such an address would take the host down.
#pragma once

#include <windows.h>

#include "CortonaSink.h"

namespace velmora {

// Registers one record for the scope, twice: in the sending thread's own chain, which the
// common case (a window of the same thread) reads without a lock, and in the list that all
// threads share, for a window of another thread (the send then waits for that thread).
class CEventInFlight {
public:
    explicit CEventInFlight(const SinkEventParams& event) noexcept;
    CEventInFlight(const CEventInFlight&) = delete;
    CEventInFlight& operator=(const CEventInFlight&) = delete;
    ~CEventInFlight();

private:
    friend bool TakeEventInFlight(WPARAM wParam, SinkEventParams& event) noexcept;

    const SinkEventParams& m_event;
    // The sending thread's chain: newest first, popped in reverse order of registration.
    CEventInFlight* m_pOlderOnThread;
    // The shared list.
    CEventInFlight* m_pPrevious = nullptr;
    CEventInFlight* m_pNext = nullptr;
};

// Copies the record that wParam names into event when a sink is delivering it; false, without
// reading anything at that address, when none is.
bool TakeEventInFlight(WPARAM wParam, SinkEventParams& event) noexcept;

} // namespace velmora
