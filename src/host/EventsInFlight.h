// The viewer events that sinks of this process are delivering at this moment. A sink registers
// its event record for the length of its send, and SinkInvoke follows a WM_VIEWER_EVENT's word
// parameter only when it names a registered record: any program on the desktop can post message
// 3369 with any word parameter, and reading such an address would take the host down.
#pragma once

#include <windows.h>

#include "CortonaSink.h"

namespace velmora {

// Registers one record for the scope. Records of every thread share one list, so that a sink
// firing on another thread than the main window's (its send then waits for that thread) is
// recognised too.
class CEventInFlight {
public:
    explicit CEventInFlight(const SinkEventParams& event) noexcept;
    CEventInFlight(const CEventInFlight&) = delete;
    CEventInFlight& operator=(const CEventInFlight&) = delete;
    ~CEventInFlight();

private:
    friend bool TakeEventInFlight(WPARAM wParam, SinkEventParams& event) noexcept;

    const SinkEventParams& m_event;
    CEventInFlight* m_pPrevious = nullptr;
    CEventInFlight* m_pNext = nullptr;
};

// Copies the record that wParam names into event when a sink is delivering it; false, without
// reading anything at that address, when none is.
bool TakeEventInFlight(WPARAM wParam, SinkEventParams& event) noexcept;

} // namespace velmora
