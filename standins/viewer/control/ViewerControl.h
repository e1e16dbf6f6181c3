// The stand-in viewer control: the viewer's main interface over a scene engine, the event
// connection point, in-place activation in a container's window, and the test hooks. One class,
// its methods by concern: ViewerControl.cpp (the main interface, events, and the coordination of
// engine, navigation and drawing), ViewerSensors.cpp (pointer and view for the scene's sensors,
// picking), ViewerOleEmbedding.cpp, ViewerControlTestHooks.cpp.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oleidl.h>
#include <ocidl.h>

#include <initializer_list>
#include <optional>
#include <set>
#include <vector>

#include "EventConnectionPoint.h"
#include "HomeThread.h"
#include "StandinComObject.h"
#include "ViewerInterfaces.h"
#include "ViewerTestHooks.h"
#include "atl/AtlComPtr.h"
#include "atl/AtlResource.h"
#include "engine/StandinEngine.h"
#include "navigation/ViewerNavigation.h"
#include "picking/AvatarCollision.h"
#include "picking/ScenePicking.h"
#include "render/SceneView.h"

namespace standin {

// Counted as live objects of its own kind, for DllCanUnloadNow and the test hooks.
class CViewerControl final : public ComObject<CViewerControl, ICortona, IConnectionPointContainer,
                                              IOleObject, IOleInPlaceObject, IViewerTestHooks>,
                             private EngineListener {
public:
    // A new control with an empty scene, with one reference for the caller.
    static HRESULT Create(CViewerControl** ppControl);

    // Fires an event to every sink; the arguments in call order (the last one ends up first in
    // the argument block).
    void Fire(DISPID dispid, std::initializer_list<VARIANT> args = {});
    IEngine* Engine() const noexcept { return m_spEngine; }

    // The camera the scene is drawn with, and what the window hands on to the scene's drag
    // sensors and to navigation: pointer positions in client pixels, buttons 1 left and 2 right,
    // wheel turns, keys, the glide timer and each frame drawn. A left press over the geometry
    // of a drag sensor is the sensor's until its release; the camera stays. Camera changes are
    // kept in the view record and reported.
    const Camera& ViewCamera() const noexcept { return m_navigation.CurrentCamera(); }
    void PointerPress(int x, int y, short nButton);
    // bLeftDown: whether the move's key flags hold the left button.
    void PointerMove(int x, int y, bool bLeftDown);
    // True when the press that ends here was a click on the scene rather than a drag.
    bool PointerRelease(int x, int y, short nButton);
    void NavigationWheel(int nDelta);
    void NavigationKey(unsigned nVirtualKey);
    void TimerElapsed(UINT_PTR nTimer);
    void FrameDrawn();
    // A left click (not a drag) at a point: the Anchor of the shape under it raises its event.
    void PointerClicked(int x, int y);
    // Brings the scene up to date in its drawing, binding a new viewpoint to the camera when
    // there is one; null while the control has no window that draws.
    SceneView* UpdatedSceneView();
    // The same, only when the scene changed since the last update: before input, the clock
    // and the view service act on the camera.
    void CatchUpWithScene();

    // ICortona
    HRESULT STDMETHODCALLTYPE GetEngine(IUnknown** ppEngine) override;
    HRESULT STDMETHODCALLTYPE put_Headlight(LONG bOn) override;
    HRESULT STDMETHODCALLTYPE get_Headlight(LONG* pbOn) override;
    HRESULT STDMETHODCALLTYPE put_Speed(SHORT nSpeed) override;
    HRESULT STDMETHODCALLTYPE get_Speed(SHORT* pnSpeed) override;
    HRESULT STDMETHODCALLTYPE put_NavigationType(BSTR bstrType) override;
    HRESULT STDMETHODCALLTYPE get_NavigationType(BSTR* pbstrType) override;
    HRESULT STDMETHODCALLTYPE put_TransitionType(BSTR bstrType) override;
    HRESULT STDMETHODCALLTYPE get_TransitionType(BSTR* pbstrType) override;

    // IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

    // IOleObject
    HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* pClientSite) override;
    HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** ppClientSite) override;
    HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override {
        return m_home.Answer(S_OK);
    }
    HRESULT STDMETHODCALLTYPE Close(DWORD dwSaveOption) override;
    HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker*) override {
        return m_home.Answer(E_NOTIMPL);
    }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** ppmk) override;
    HRESULT STDMETHODCALLTYPE InitFromData(IDataObject*, BOOL, DWORD) override {
        return m_home.Answer(E_NOTIMPL);
    }
    HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject** ppData) override;
    HRESULT STDMETHODCALLTYPE DoVerb(LONG iVerb, LPMSG, IOleClientSite* pActiveSite, LONG,
                                     HWND hwndParent, LPCRECT lprcPosRect) override;
    HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** ppEnum) override;
    HRESULT STDMETHODCALLTYPE Update() override { return m_home.Answer(S_OK); }
    HRESULT STDMETHODCALLTYPE IsUpToDate() override { return m_home.Answer(S_OK); }
    HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* pClsid) override;
    HRESULT STDMETHODCALLTYPE GetUserType(DWORD, LPOLESTR*) override {
        return m_home.Answer(OLE_S_USEREG);
    }
    HRESULT STDMETHODCALLTYPE SetExtent(DWORD dwDrawAspect, SIZEL* psizel) override;
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD dwDrawAspect, SIZEL* psizel) override;
    HRESULT STDMETHODCALLTYPE Advise(IAdviseSink*, DWORD* pdwConnection) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return m_home.Answer(OLE_E_NOCONNECTION); }
    HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** ppEnum) override;
    HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD dwAspect, DWORD* pdwStatus) override;
    HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE*) override {
        return m_home.Answer(E_NOTIMPL);
    }

    // IOleWindow, IOleInPlaceObject
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* phwnd) override;
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override {
        return m_home.Answer(E_NOTIMPL);
    }
    HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override;
    HRESULT STDMETHODCALLTYPE UIDeactivate() override { return m_home.Answer(S_OK); }
    HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT lprcPosRect, LPCRECT lprcClipRect) override;
    HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override { return m_home.Answer(E_NOTIMPL); }

    // IViewerTestHooks
    HRESULT STDMETHODCALLTYPE FireEvent(DISPID dispid, DISPPARAMS* pParams) override;
    HRESULT STDMETHODCALLTYPE get_SinkCount(LONG* pnCount) override;
    HRESULT STDMETHODCALLTYPE get_LiveObjectCount(LONG* pnCount) override;
    HRESULT STDMETHODCALLTYPE get_ControlWindow(HWND* phWnd) override;
    HRESULT STDMETHODCALLTYPE get_LoadError(BSTR* pbstrReason, LONG* pnLine,
                                            LONG* pnColumn) override;
    HRESULT STDMETHODCALLTYPE CaptureFrame(ULONG cbPixels, BYTE* pPixels, LONG* pnWidth,
                                           LONG* pnHeight) override;
    HRESULT STDMETHODCALLTYPE DrawFrames(LONG nFrames) override;
    HRESULT STDMETHODCALLTYPE get_RenderCacheCount(LONG* pnCount) override;
    HRESULT STDMETHODCALLTYPE put_FrameDelay(LONG nMilliseconds) override;

private:
    CViewerControl() noexcept;
    ~CViewerControl() override;

    // IOleWindow is answered by the in-place object.
    void* FindExtraInterface(REFIID riid) override;

    // EngineListener
    void SceneLoaded(short nStatus) override;
    void SceneUnloaded() override;
    void CameraMoved(long nReason) override;
    void SceneChanged() override;
    void ViewNeeded() override;
    void EventOut(INodeObject* pNode, const wchar_t* pszField, const wchar_t* pszValue,
                  double time) override;

    HRESULT ActivateInPlace(IOleClientSite* pSite, HWND hwndParent, LPCRECT lprcPosRect);
    // Sets one of the control's timers going; the scene's clock, once its window is up.
    void StartTimer(UINT_PTR nTimer);
    void StartSceneClock();
    // One tick of the scene's clock: the camera's place and the time go to the engine.
    void SceneClockTick();
    // The pointer's press, moves and release for navigation when no drag sensor takes them.
    void NavigationPress(int x, int y, short nButton);
    void NavigationMove(int x, int y);
    bool NavigationRelease(int x, int y);
    // Before WALK or FLY input: what the avatar collides with, taken from the frame last drawn
    // when the scene was updated since.
    void PrepareCollision();
    // After it: the Collision nodes the avatar began to touch send collideTime. Call nothing of
    // the draw list after this; the host hears the events.
    void ReportCollisions();
    // The seconds of the scene's clock, which events from input carry.
    static double ClockNow();
    // The bearing through pixel (x, y) of the frame last drawn (y counted down from the
    // window's top), and what it hits there, copied out of the draw list: the events that
    // follow reach the host, whose repaint or closing of the viewer replaces it. False without
    // a drawing; no hit outside the frame.
    bool PickAt(int x, int y, Ray& bearing, std::optional<PickedShape>& hit);
    // The pointer for the sensors of the scene at pixel (x, y), the button down or not. The
    // nodes of the path are held here: the events reach the host.
    void PointSensorsAt(bool bPressed, const Ray& bearing, const std::optional<PickedShape>& hit);
    // The view drawn, for the VisibilitySensors, at the scene clock's time now.
    void ShowSensorsTheView(double now);
    // After the camera changed: the view record follows, the window repaints, and the move is
    // reported with its reason, if any.
    void CameraChanged(std::optional<long> nReason);

    HomeThread m_home; // every interface method runs there only
    CComPtr<IEngine> m_spEngine;
    CEventConnectionPoint m_eventPoint;
    CComPtr<IOleClientSite> m_spClientSite;
    CComPtr<IOleInPlaceSite> m_spInPlaceSite; // set while active in place
    HWND m_hWnd = nullptr;
    SIZEL m_extent{5000, 5000};      // HIMETRIC
    std::optional<bool> m_headlight; // the host's setting; the scene's applies until it is made
    bool m_bSceneHeadlight = true;   // the scene's NavigationInfo headlight
    SHORT m_nSpeed = 1;
    CUniqueBstr m_bstrNavigationType; // null until the host sets one
    bool m_bReframe = false;          // nodes were added since the last update
    bool m_bSceneStale = false;       // the scene changed since the last update
    bool m_bHadWindow = false;        // it was shown: once its window is gone, it was closed
    CUniqueBstr m_bstrTransitionType;
    ViewerNavigation m_navigation;
    AvatarCollision m_collision;
    bool m_bCollisionStale = true;            // the scene was updated since m_collision was built
    std::set<UINT_PTR> m_timersAwaitingFrame; // their ticks asked for a frame not drawn yet
    bool m_bSensorDrag = false;               // a drag sensor took the left press that is down
};

} // namespace standin
