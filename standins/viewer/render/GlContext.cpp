/*
 * Creates a WGL context on a window's device context: it asks for a double-buffered RGBA format,
 * sets it on the DC and creates the context. The DC is held for the object's life, and the
 * destructor deletes the context before releasing the DC.
 */
#include "GlContext.h"

namespace standin {

std::unique_ptr<GlContext> GlContext::Create(HWND hWnd) {
    HDC hdc = ::GetDC(hWnd);
    if (!hdc)
        return nullptr;
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof(pfd);
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cAlphaBits = 8;
    pfd.cDepthBits = 24;
    pfd.iLayerType = PFD_MAIN_PLANE;
    const int nFormat = ::ChoosePixelFormat(hdc, &pfd);
    CUniqueGlContext context;
    if (nFormat != 0 && ::SetPixelFormat(hdc, nFormat, &pfd))
        context.reset(::wglCreateContext(hdc));
    // A failure at any step releases the DC taken above.
    if (!context) {
        ::ReleaseDC(hWnd, hdc);
        return nullptr;
    }
    return std::unique_ptr<GlContext>(new GlContext(hWnd, hdc, std::move(context)));
}

GlContext::GlContext(HWND hWnd, HDC hdc, CUniqueGlContext context) noexcept
    : m_hWnd(hWnd), m_hdc(hdc), m_context(std::move(context)) {}

GlContext::~GlContext() {
    // Reset in the body, so the context is deleted before its DC is released; members would
    // otherwise be destroyed only after the body has run.
    m_context.reset();
    ::ReleaseDC(m_hWnd, m_hdc);
}

bool GlContext::MakeCurrent() noexcept {
    // Every frame asks for its context; a switch is made only when another one is current.
    if (::wglGetCurrentContext() == m_context.get() && ::wglGetCurrentDC() == m_hdc)
        return true;
    return ::wglMakeCurrent(m_hdc, m_context.get()) != FALSE;
}

void GlContext::SwapBuffers() noexcept {
    ::SwapBuffers(m_hdc);
}

} // namespace standin
