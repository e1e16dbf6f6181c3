// Device contexts borrowed from a window for a scope: CWindowDC (GetDC/ReleaseDC; a null window
// is the screen) and CPaintDC (BeginPaint/EndPaint, inside WM_PAINT). Both convert to HDC and
// cannot be copied; the context goes back when the owner leaves its scope.
#pragma once

#include <windows.h>

class CWindowDC {
public:
    explicit CWindowDC(HWND hWnd) noexcept : m_hWnd(hWnd), m_hDC(::GetDC(hWnd)) {}
    CWindowDC(const CWindowDC&) = delete;
    CWindowDC& operator=(const CWindowDC&) = delete;
    ~CWindowDC() {
        if (m_hDC)
            ::ReleaseDC(m_hWnd, m_hDC);
    }
    operator HDC() const noexcept { return m_hDC; }

private:
    HWND m_hWnd;
    HDC m_hDC;
};

class CPaintDC {
public:
    explicit CPaintDC(HWND hWnd) noexcept : m_hWnd(hWnd), m_hDC(::BeginPaint(hWnd, &m_ps)) {}
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    ~CPaintDC() { ::EndPaint(m_hWnd, &m_ps); }
    operator HDC() const noexcept { return m_hDC; }

private:
    HWND m_hWnd;
    PAINTSTRUCT m_ps{};
    HDC m_hDC;
};
