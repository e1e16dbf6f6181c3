// Message pumping for tests that drive real windows: what is queued now, or until a condition
// holds.
#pragma once

#include <windows.h>

#include <chrono>

// Dispatches every message queued for this thread's windows.
inline void PumpMessages() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// Pumps messages until done() holds or the time is up; the last answer of done().
template <class Done> bool PumpUntil(Done done, double fSeconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(fSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        PumpMessages();
        ::Sleep(5);
    }
    return true;
}
