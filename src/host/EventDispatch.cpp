// SinkInvoke: the DISPID table that routes a viewer event to its virtual handler.
#include <utility>

#include "VelmoraBase.h"
#include "host/EventArguments.h"
#include "host/EventsInFlight.h"

namespace velmora {

namespace {

// Calls one handler with the arguments read from the event's argument block. The handler's
// i-th argument after the engine is rgvarg[N - 1 - i]: the block holds the last argument first.
template <auto Handler> struct Route;

template <class... Args, void (CVelmoraBase::*Handler)(CComPtr<IEngine>, Args...)>
struct Route<Handler> {
    static void Call(CVelmoraBase& host, IEngine* pEngine, const DISPPARAMS* pParams) {
        if constexpr (sizeof...(Args) == 0) {
            // An event without arguments does not look at the argument block.
            (host.*Handler)(CComPtr<IEngine>(pEngine));
        } else {
            CallWith(host, pEngine, pParams, std::index_sequence_for<Args...>());
        }
    }

private:
    template <size_t... I>
    static void CallWith(CVelmoraBase& host, IEngine* pEngine, const DISPPARAMS* pParams,
                         std::index_sequence<I...>) {
        constexpr UINT nArgs = sizeof...(Args);
        if (!pParams || !pParams->rgvarg || pParams->cArgs < nArgs)
            return;
        const VARIANT* v = pParams->rgvarg;
        if (!(EventArgument<Args>::Holds(v[nArgs - 1 - I]) && ...))
            return;
        (host.*Handler)(CComPtr<IEngine>(pEngine), EventArgument<Args>::Get(v[nArgs - 1 - I])...);
    }
};

struct EventRoute {
    DISPID dispid;
    void (*call)(CVelmoraBase& host, IEngine* pEngine, const DISPPARAMS* pParams);
};

constexpr EventRoute kEventRoutes[] = {
    {DISPID_CLICK, Route<&CVelmoraBase::Click>::Call},
    {DISPID_DBLCLICK, Route<&CVelmoraBase::DblClick>::Call},
    {DISPID_KEYDOWN, Route<&CVelmoraBase::OnKeyDown>::Call},
    {DISPID_KEYUP, Route<&CVelmoraBase::OnKeyUp>::Call},
    {DISPID_MOUSEDOWN, Route<&CVelmoraBase::MouseDown>::Call},
    {DISPID_MOUSEMOVE, Route<&CVelmoraBase::MouseMove>::Call},
    {DISPID_MOUSEUP, Route<&CVelmoraBase::MouseUp>::Call},
    {DISPID_VIEWER_MOUSEENTER, Route<&CVelmoraBase::OnMouseEnter>::Call},
    {DISPID_VIEWER_MOUSEOUT, Route<&CVelmoraBase::OnMouseOut>::Call},
    {DISPID_VIEWER_EVENTOUT, Route<&CVelmoraBase::OnEventOut>::Call},
    {DISPID_VIEWER_SCENELOADED, Route<&CVelmoraBase::OnSceneLoaded>::Call},
    {DISPID_VIEWER_ANCHOR, Route<&CVelmoraBase::OnAnchor>::Call},
    {DISPID_VIEWER_SCENEUNLOADED, Route<&CVelmoraBase::OnSceneUnloaded>::Call},
    {DISPID_VIEWER_DRAG, Route<&CVelmoraBase::OnDrag>::Call},
    {DISPID_VIEWER_DROP, Route<&CVelmoraBase::OnDrop>::Call},
    {DISPID_VIEWER_FRAMERATEMEASURED, Route<&CVelmoraBase::OnFrameRateMeasured>::Call},
    {DISPID_VIEWER_CAMERAMOVE, Route<&CVelmoraBase::OnCameraMove>::Call},
};

} // namespace

} // namespace velmora

void CVelmoraBase::DeliverSinkEvent(HWND hWndTarget, const SinkEventParams& event) noexcept {
    const velmora::CEventInFlight inFlight(event);
    try {
        // The send's result means nothing to the viewer: the event is delivered or lost.
        ::SendMessageW(hWndTarget, WM_VIEWER_EVENT, reinterpret_cast<WPARAM>(&event), 0);
    } catch (...) {
        // Thrown by the host's own window procedure; it must not reach the viewer's call.
    }
}

LRESULT CVelmoraBase::SinkInvoke(UINT, WPARAM wParam, LPARAM, BOOL&) {
    SinkEventParams event{};
    if (!velmora::TakeEventInFlight(wParam, event))
        return 0;
    // Keeps the engine alive even if a handler drops the host's last reference to it.
    const CComPtr<IEngine> spHold(event.engine);
    try {
        for (const velmora::EventRoute& route : velmora::kEventRoutes)
            if (route.dispid == event.dispid) {
                route.call(*this, event.engine, event.params);
                break;
            }
    } catch (...) {
        // See the declaration: nothing may unwind into SendMessageW and the viewer's Invoke.
    }
    return 0;
}
