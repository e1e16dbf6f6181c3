// The thread a stand-in object was made on: the only one its interfaces answer on. The viewer
// control and its objects are apartment-threaded and have no proxy or stub, so a call from
// elsewhere cannot be carried over; it is refused with RPC_E_WRONG_THREAD rather than run
// beside the thread that draws the scene and delivers the control's events.
#pragma once

#include <windows.h>
#include <winerror.h>

namespace standin {

class HomeThread {
public:
    HomeThread() noexcept : m_dwThreadId(::GetCurrentThreadId()) {}

    bool IsCurrent() const noexcept { return ::GetCurrentThreadId() == m_dwThreadId; }
    // The body of an interface method, run on the home thread only.
    template <class Body> HRESULT Run(Body&& body) const {
        return IsCurrent() ? body() : RPC_E_WRONG_THREAD;
    }
    // The answer of a method that has nothing to do, given on the home thread only.
    HRESULT Answer(HRESULT hr) const noexcept { return IsCurrent() ? hr : RPC_E_WRONG_THREAD; }

private:
    DWORD m_dwThreadId;
};

} // namespace standin
