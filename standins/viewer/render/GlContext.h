// An OpenGL context on a window of a CS_OWNDC class: an RGBA, double-buffered pixel format
// with a 24-bit depth buffer, made current for each frame, released with the object.
#pragma once

#include <windows.h>

#include <memory>

#include "GlObjects.h"

namespace standin {

class GlContext {
public:
    // Null when the window's device context takes no such pixel format or no context.
    static std::unique_ptr<GlContext> Create(HWND hWnd);
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;
    ~GlContext();

    bool MakeCurrent() noexcept;
    void SwapBuffers() noexcept;

private:
    GlContext(HWND hWnd, HDC hdc, CUniqueGlContext context) noexcept;

    HWND m_hWnd;
    HDC m_hdc; // the window's own DC (CS_OWNDC): borrowed for the window's life
    CUniqueGlContext m_context;
};

} // namespace standin
