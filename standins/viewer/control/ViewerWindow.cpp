// The stand-in viewer's child window: the scene drawn with OpenGL, and input -> events.
#include "ViewerWindow.h"

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "InputEvents.h"
#include "StandinServer.h"
#include "ViewerControl.h"
#include "atl/AtlDC.h"
#include "atl/AtlResource.h"
#include "render/SceneView.h"

namespace standin {

namespace {

constexpr wchar_t kClassName[] = L"VelmoraStandinViewer";

// Shown where OpenGL is not to be had.
constexpr COLORREF kNoDrawingColor = RGB(24, 32, 48);

// The control whose window CreateViewerWindow is making on this thread: only that window's own
// creation message hands it its state.
thread_local CViewerControl* t_pCreating = nullptr;

// Per-window state, owned by the window from WM_NCCREATE until WM_NCDESTROY has been handled
// and no message of the window is being handled any more (a handler of an event the window
// fires may destroy it).
struct WindowState {
    CViewerControl* pControl; // null once the control is going
    std::unique_ptr<SceneView> spView;
    bool bTracking = false;    // the pointer is inside and a leave notice is requested
    bool bLeftPressed = false; // a left press started in this window: its release is a click
    int nMessagesInProgress = 0;
    bool bWindowGone = false; // WM_NCDESTROY came
    bool bCreated = false;    // WM_CREATE came: the drawing is made once
};

// Held while one message is handled: the control stays alive however its events end (a
// handler may release the host's last reference to it), and the state stays readable.
class MessageScope {
public:
    explicit MessageScope(WindowState& state) : m_state(state) {
        ++m_state.nMessagesInProgress;
        if (m_state.pControl)
            m_spControl = static_cast<ICortona*>(m_state.pControl);
    }
    MessageScope(const MessageScope&) = delete;
    MessageScope& operator=(const MessageScope&) = delete;
    ~MessageScope() {
        if (--m_state.nMessagesInProgress == 0 && m_state.bWindowGone)
            delete &m_state;
    }

private:
    WindowState& m_state;
    CComPtr<ICortona> m_spControl;
};

WindowState* StateOf(HWND hWnd) noexcept {
    return reinterpret_cast<WindowState*>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA));
}

bool KeyDown(int nVirtKey) noexcept {
    return (::GetKeyState(nVirtKey) & 0x8000) != 0;
}

short MouseShift(WPARAM wKeyFlags) noexcept {
    return ShiftState((wKeyFlags & MK_SHIFT) != 0, (wKeyFlags & MK_CONTROL) != 0, KeyDown(VK_MENU));
}

short KeyShift() noexcept {
    return ShiftState(KeyDown(VK_SHIFT), KeyDown(VK_CONTROL), KeyDown(VK_MENU));
}

void FireMouse(CViewerControl& control, DISPID dispid, short nButton, WPARAM wParam,
               LPARAM lParam) {
    control.Fire(dispid, {EventVariant::I2(nButton), EventVariant::I2(MouseShift(wParam)),
                          EventVariant::I4(static_cast<short>(LOWORD(lParam))),
                          EventVariant::I4(static_cast<short>(HIWORD(lParam)))});
}

bool ActsOnCamera(UINT uMsg) noexcept {
    return (uMsg >= WM_MOUSEFIRST && uMsg <= WM_MOUSELAST) || uMsg == WM_KEYDOWN ||
           uMsg == WM_TIMER;
}

void Paint(HWND hWnd, CViewerControl& control) {
    const CPaintDC hdc(hWnd);
    if (SceneView* pView = control.UpdatedSceneView()) {
        pView->DrawFrame(control.ViewCamera());
    } else {
        RECT rc{};
        ::GetClientRect(hWnd, &rc);
        CUniqueBrush background(::CreateSolidBrush(kNoDrawingColor));
        ::FillRect(hdc, &rc, background.get());
    }
}

// What OpenGL draws is in no GDI device context (under Wine it goes to the display directly),
// so a window asked to print itself draws a frame, reads it back and copies it into hdc.
void PrintFrame(HWND hWnd, HDC hdc, CViewerControl& control) {
    std::vector<uint8_t> pixels;
    int nWidth = 0, nHeight = 0;
    SceneView* pView = control.UpdatedSceneView();
    RECT rc{};
    ::GetClientRect(hWnd, &rc);
    if (!pView || !pView->CaptureFrame(control.ViewCamera(), pixels, nWidth, nHeight)) {
        CUniqueBrush background(::CreateSolidBrush(kNoDrawingColor));
        ::FillRect(hdc, &rc, background.get());
        return;
    }
    // RGBA rows from the top become the BGRA rows of a top-down DIB.
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        std::swap(pixels[i], pixels[i + 2]);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = nWidth;
    info.bmiHeader.biHeight = -nHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Where the window shows it: in the lower left when the window is larger than a frame.
    ::SetDIBitsToDevice(hdc, 0, rc.bottom - nHeight, static_cast<DWORD>(nWidth),
                        static_cast<DWORD>(nHeight), 0, 0, 0, static_cast<UINT>(nHeight),
                        pixels.data(), &info, DIB_RGB_COLORS);
}

LRESULT CALLBACK ViewerWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_NCCREATE) {
        // Any window or process may send this message: it is the window's creation only while
        // the window has no state yet and its parameter is the control being created here.
        const auto* pCreate = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (StateOf(hWnd) || !t_pCreating || !pCreate || pCreate->lpCreateParams != t_pCreating)
            return FALSE;
        auto* pState = new (std::nothrow) WindowState{};
        if (!pState)
            return FALSE;
        pState->pControl = std::exchange(t_pCreating, nullptr);
        ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pState));
        return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
    WindowState* pState = StateOf(hWnd);
    if (!pState || !pState->pControl) {
        if (pState && uMsg == WM_NCDESTROY) {
            ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
            pState->spView.reset();
            pState->bWindowGone = true;
            if (pState->nMessagesInProgress == 0)
                delete pState;
        }
        return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
    MessageScope scope(*pState);
    CViewerControl& control = *pState->pControl;
    // Input and the clock act on the camera: a Viewpoint that a change since the last frame
    // binds comes first. Its camera-move handler may close the viewer.
    if (ActsOnCamera(uMsg)) {
        control.CatchUpWithScene();
        if (pState->bWindowGone)
            return 0;
    }

    if (const MouseEvent* pEvent = FindMouseEvent(uMsg)) {
        const bool bPress = pEvent->dispid == DISPID_MOUSEDOWN;
        if (bPress) {
            ::SetFocus(hWnd);
            ::SetCapture(hWnd);
        } else if (!(wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON))) {
            ::ReleaseCapture();
        }
        const bool bClick = uMsg == WM_LBUTTONUP && pState->bLeftPressed;
        if (pEvent->nButton == 1)
            pState->bLeftPressed = bPress;
        const int x = static_cast<short>(LOWORD(lParam));
        const int y = static_cast<short>(HIWORD(lParam));
        bool bPointedAt = false; // a left press and release in place, not a drag
        if (bPress)
            control.PointerPress(x, y, pEvent->nButton);
        else
            bPointedAt = control.PointerRelease(x, y, pEvent->nButton) && bClick;
        // The scene's sensors may have reached a host that closed the viewer.
        if (pState->bWindowGone)
            return 0;
        FireMouse(control, pEvent->dispid, pEvent->nButton, wParam, lParam);
        // No click from a viewer that the press or release handler closed.
        if (bClick && !pState->bWindowGone)
            control.Fire(DISPID_CLICK);
        if (bPointedAt && !pState->bWindowGone)
            control.PointerClicked(x, y);
        return 0;
    }
    switch (uMsg) {
    case WM_LBUTTONDBLCLK:
        // The second press of a double click: its release ends it without another click.
        ::SetCapture(hWnd);
        pState->bLeftPressed = false;
        control.Fire(DISPID_DBLCLICK);
        return 0;
    case WM_MOUSEMOVE:
        if (!pState->bTracking) {
            TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, hWnd, 0};
            pState->bTracking = ::TrackMouseEvent(&tme) != FALSE;
            control.Fire(DISPID_VIEWER_MOUSEENTER);
        }
        // Each handler may close the viewer: nothing more comes from it then.
        if (!pState->bWindowGone)
            FireMouse(control, DISPID_MOUSEMOVE, MouseButtons(wParam), wParam, lParam);
        if (!pState->bWindowGone)
            control.PointerMove(static_cast<short>(LOWORD(lParam)),
                                static_cast<short>(HIWORD(lParam)), (wParam & MK_LBUTTON) != 0);
        return 0;
    case WM_MOUSEWHEEL:
        control.NavigationWheel(GET_WHEEL_DELTA_WPARAM(wParam));
        return 0;
    case WM_TIMER:
        control.TimerElapsed(wParam);
        return 0;
    case WM_MOUSELEAVE:
        // Only a leave that ends an enter: a stray notice must not report a second one.
        if (!pState->bTracking)
            return 0;
        pState->bTracking = false;
        control.Fire(DISPID_VIEWER_MOUSEOUT);
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
        control.Fire(uMsg == WM_KEYDOWN ? DISPID_KEYDOWN : DISPID_KEYUP,
                     {EventVariant::I2(static_cast<short>(wParam)), EventVariant::I2(KeyShift())});
        if (uMsg == WM_KEYDOWN && !pState->bWindowGone)
            control.NavigationKey(static_cast<unsigned>(wParam));
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND:
        return 1; // painted whole, from a back buffer
    case WM_CREATE:
        if (!std::exchange(pState->bCreated, true))
            pState->spView = SceneView::Create(hWnd, control.Engine());
        return 0;
    case WM_SIZE:
        ::InvalidateRect(hWnd, nullptr, FALSE);
        return 0;
    case WM_PRINTCLIENT:
        // Only into a device context: the handle may come from anywhere.
        if (const auto hdc = reinterpret_cast<HDC>(wParam);
            ::GetObjectType(hdc) == OBJ_DC || ::GetObjectType(hdc) == OBJ_MEMDC)
            PrintFrame(hWnd, hdc, control);
        return 0;
    case WM_PAINT:
        Paint(hWnd, control);
        if (!pState->bWindowGone)
            control.FrameDrawn();
        return 0;
    case WM_NCDESTROY:
        // The GL context goes while its window is still there. Not at WM_DESTROY: any window
        // or process may send that one to a window that then lives on without its drawing.
        pState->spView.reset();
        ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
        pState->bWindowGone = true; // freed when the scope ends
        break;
    default:
        break;
    }
    return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

bool RegisterViewerClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    if (::GetClassInfoExW(ThisModule(), kClassName, &wc))
        return true;
    wc.style = CS_DBLCLKS | CS_OWNDC;
    wc.lpfnWndProc = ViewerWindowProc;
    wc.hInstance = ThisModule();
    wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = kClassName;
    return ::RegisterClassExW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

} // namespace

HWND CreateViewerWindow(CViewerControl* pControl, HWND hWndParent, const RECT& rc) {
    if (!pControl || !RegisterViewerClass())
        return nullptr;
    CViewerControl* const pOuter = std::exchange(t_pCreating, pControl);
    HWND hWnd = ::CreateWindowExW(0, kClassName, nullptr,
                                  WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                  rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                                  hWndParent, nullptr, ThisModule(), pControl);
    t_pCreating = pOuter;
    return hWnd;
}

void DetachViewerWindow(HWND hWnd) {
    if (WindowState* pState = ::IsWindow(hWnd) ? StateOf(hWnd) : nullptr)
        pState->pControl = nullptr;
}

SceneView* ViewerSceneView(HWND hWnd) {
    WindowState* pState = ::IsWindow(hWnd) ? StateOf(hWnd) : nullptr;
    return pState ? pState->spView.get() : nullptr;
}

} // namespace standin
