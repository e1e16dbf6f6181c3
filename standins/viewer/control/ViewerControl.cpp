// The stand-in viewer control: its main interface, its events, and what it coordinates between
// the engine, navigation, picking and the drawing of the scene. In-place embedding and the test
// hooks are in files of their own.
#include "ViewerControl.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "InputEvents.h"
#include "StandinServer.h"
#include "ViewerWindow.h"

namespace standin {

namespace {

HRESULT CopyText(std::wstring_view text, BSTR* pbstrTo) {
    if (!pbstrTo)
        return E_POINTER;
    *pbstrTo = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *pbstrTo ? S_OK : E_OUTOFMEMORY;
}

HRESULT CopyBstr(BSTR bstrFrom, BSTR* pbstrTo) {
    return CopyText({bstrFrom, ::SysStringLen(bstrFrom)}, pbstrTo);
}

HRESULT KeepBstr(BSTR bstrFrom, CUniqueBstr& bstrTo) {
    BSTR bstrCopy = ::SysAllocStringLen(bstrFrom, ::SysStringLen(bstrFrom));
    if (!bstrCopy)
        return E_OUTOFMEMORY;
    bstrTo.reset(bstrCopy);
    return S_OK;
}

// Glides step at about 60 frames a second.
constexpr UINT_PTR kGlideTimer = 1;
// The scene's clock: TimeSensors, interpolators and ProximitySensors advance on each tick, and a
// tick whose events change what is drawn repaints the window.
constexpr UINT_PTR kSceneClockTimer = 2;

// The control's timers and their intervals in milliseconds. Neither ticks faster than frames
// are drawn: a tick that leaves a frame to draw waits for it, so that the host's message loop
// finds its queue empty between frames however long they take.
struct PacedTimer {
    UINT_PTR nId;
    UINT nInterval;
};
constexpr PacedTimer kTimers[] = {{kGlideTimer, 16}, {kSceneClockTimer, 33}};

const PacedTimer* FindTimer(UINT_PTR nId) noexcept {
    for (const PacedTimer& timer : kTimers)
        if (timer.nId == nId)
            return &timer;
    return nullptr;
}

const std::vector<std::wstring> kNoTypes;

// The viewer's clock, in VRML97's time base: seconds since 1970-01-01 00:00 UTC. The system's
// clock is read once and the steady clock carries it on, so that it never goes back when the
// system's clock is set.
double VrmlSeconds() {
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    static const double startUtc = duration<double>(system_clock::now().time_since_epoch()).count();
    return startUtc + duration<double>(steady_clock::now() - start).count();
}

} // namespace

HRESULT CViewerControl::Create(CViewerControl** ppControl) {
    *ppControl = nullptr;
    CComPtr<IEngine> spEngine;
    HRESULT hr = CreateStandinEngine(&spEngine);
    if (FAILED(hr))
        return hr;
    // Engines handed out may outlive every control, and only the engine knows when it is gone:
    // the server stays loaded for the rest of the process.
    PinThisModule();
    auto* pControl = new (std::nothrow) CViewerControl();
    if (!pControl)
        return E_OUTOFMEMORY;
    pControl->m_spEngine = spEngine;
    SetEngineListener(spEngine, pControl);
    // The scene's time starts now: scripts initialized before the first tick read it.
    AdvanceEngineTime(spEngine, VrmlSeconds());
    *ppControl = pControl;
    return S_OK;
}

CViewerControl::CViewerControl() noexcept
    : m_eventPoint(this), m_bstrTransitionType(::SysAllocString(L"LINEAR")) {
    m_navigation.SetSurroundings(&m_collision);
}

CViewerControl::~CViewerControl() {
    if (m_hWnd) {
        // Messages during the destruction must not reach (and reference) this control.
        DetachViewerWindow(m_hWnd);
        ::DestroyWindow(m_hWnd);
    }
    // Hosts may keep the engine longer: it must not call a control that is gone.
    if (m_spEngine)
        SetEngineListener(m_spEngine, nullptr);
}

void CViewerControl::Fire(DISPID dispid, std::initializer_list<VARIANT> args) {
    std::vector<VARIANT> rgvarg(args.begin(), args.end());
    std::reverse(rgvarg.begin(), rgvarg.end());
    DISPPARAMS params{rgvarg.data(), nullptr, static_cast<UINT>(rgvarg.size()), 0};
    // Held for the event: a handler may release the host's last reference.
    CComPtr<IUnknown> spSelf(static_cast<ICortona*>(this));
    m_eventPoint.Fire(dispid, &params);
}

HRESULT CViewerControl::GetEngine(IUnknown** ppEngine) {
    return m_home.Run([&] {
        if (!ppEngine)
            return E_POINTER;
        *ppEngine = nullptr;
        return m_spEngine->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppEngine));
    });
}

HRESULT CViewerControl::put_Headlight(LONG bOn) {
    return m_home.Run([&] {
        m_headlight = bOn != 0;
        if (m_hWnd)
            ::InvalidateRect(m_hWnd, nullptr, FALSE);
        return S_OK;
    });
}

HRESULT CViewerControl::get_Headlight(LONG* pbOn) {
    return m_home.Run(
        [&] { return ReturnValue(LONG{m_headlight.value_or(m_bSceneHeadlight) ? 1 : 0}, pbOn); });
}

HRESULT CViewerControl::put_Speed(SHORT nSpeed) {
    return m_home.Run([&] {
        m_nSpeed = nSpeed;
        m_navigation.SetSpeedFactor(nSpeed);
        return S_OK;
    });
}

HRESULT CViewerControl::get_Speed(SHORT* pnSpeed) {
    return m_home.Run([&] { return ReturnValue(m_nSpeed, pnSpeed); });
}

HRESULT CViewerControl::put_NavigationType(BSTR bstrType) {
    return m_home.Run([&] {
        const HRESULT hr = KeepBstr(bstrType, m_bstrNavigationType);
        if (SUCCEEDED(hr))
            m_navigation.SetNavigationType({bstrType, ::SysStringLen(bstrType)});
        return hr;
    });
}

HRESULT CViewerControl::get_NavigationType(BSTR* pbstrType) {
    return m_home.Run([&] {
        if (m_bstrNavigationType)
            return CopyBstr(m_bstrNavigationType.get(), pbstrType);
        // Until the host sets one, the mode the scene chose.
        return CopyText(NavigationModeName(m_navigation.Mode()), pbstrType);
    });
}

HRESULT CViewerControl::put_TransitionType(BSTR bstrType) {
    return m_home.Run([&] {
        const HRESULT hr = KeepBstr(bstrType, m_bstrTransitionType);
        if (SUCCEEDED(hr))
            m_navigation.SetTransitionType({bstrType, ::SysStringLen(bstrType)});
        return hr;
    });
}

HRESULT CViewerControl::get_TransitionType(BSTR* pbstrType) {
    return m_home.Run([&] { return CopyBstr(m_bstrTransitionType.get(), pbstrType); });
}

HRESULT CViewerControl::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    return m_home.Run([&] { return NoOutput(ppEnum); });
}

HRESULT CViewerControl::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    return m_home.Run([&] {
        if (!ppCP)
            return E_POINTER;
        *ppCP = nullptr;
        if (riid != DIID_ICortonaEvents)
            return CONNECT_E_NOCONNECTION;
        *ppCP = &m_eventPoint;
        m_eventPoint.AddRef();
        return S_OK;
    });
}

void CViewerControl::SceneLoaded(short nStatus) {
    m_bReframe = true;
    Fire(DISPID_VIEWER_SCENELOADED, {EventVariant::I2(nStatus)});
}

void CViewerControl::SceneUnloaded() {
    Fire(DISPID_VIEWER_SCENEUNLOADED);
}

void CViewerControl::CameraMoved(long nFlags) {
    ViewRecord view{};
    if (!GetEngineView(m_spEngine, view))
        return;
    // Without a window nothing would step a glide: the view is taken at once.
    if (!m_hWnd)
        nFlags &= ~VIEW_SET_ANIMATED;
    const std::optional<long> nReason = m_navigation.ViewSet(view, nFlags, VrmlSeconds());
    PutEngineView(m_spEngine, view);
    if (m_navigation.Gliding())
        StartTimer(kGlideTimer);
    CameraChanged(nReason);
}

void CViewerControl::CameraChanged(std::optional<long> nReason) {
    ViewRecord view{};
    if (GetEngineView(m_spEngine, view)) {
        m_navigation.StoreView(view);
        PutEngineView(m_spEngine, view);
    }
    if (m_hWnd)
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
    if (nReason)
        Fire(DISPID_VIEWER_CAMERAMOVE, {EventVariant::I4(*nReason)});
}

void CViewerControl::NavigationPress(int x, int y, short nButton) {
    if (nButton == 1 || nButton == 2)
        m_navigation.PointerPressed(x, y, nButton == 1 ? DragButton::Left : DragButton::Right);
}

void CViewerControl::NavigationMove(int x, int y) {
    RECT rc{};
    if (!m_hWnd || !::GetClientRect(m_hWnd, &rc))
        return;
    PrepareCollision();
    if (const std::optional<long> nReason = m_navigation.PointerMoved(x, y, rc.bottom))
        CameraChanged(nReason);
    ReportCollisions();
}

bool CViewerControl::NavigationRelease(int x, int y) {
    return m_navigation.PointerReleased(x, y);
}

void CViewerControl::NavigationWheel(int nDelta) {
    PrepareCollision();
    if (const std::optional<long> nReason = m_navigation.Wheel(nDelta))
        CameraChanged(nReason);
    ReportCollisions();
}

void CViewerControl::NavigationKey(unsigned nVirtualKey) {
    PrepareCollision();
    if (const std::optional<long> nReason = m_navigation.Key(nVirtualKey))
        CameraChanged(nReason);
    ReportCollisions();
}

void CViewerControl::PrepareCollision() {
    const NavigationMode mode = m_navigation.Mode();
    if (mode != NavigationMode::Walk && mode != NavigationMode::Fly)
        return;
    if (std::exchange(m_bCollisionStale, false)) {
        if (const SceneView* pView = ViewerSceneView(m_hWnd))
            m_collision.Rebuild(pView->LastDrawList());
        else
            m_collision.Clear();
    }
}

void CViewerControl::ReportCollisions() {
    const std::vector<CComPtr<INodeObject>> starts = m_collision.TakeCollisionStarts();
    // A camera-move handler may have closed the viewer: nothing more comes from it then.
    if (starts.empty() || (m_hWnd && !ViewerSceneView(m_hWnd)))
        return;
    std::vector<INodeObject*> nodes(starts.begin(), starts.end());
    const CComPtr<IEngine> spEngine(m_spEngine);
    CollideEngine(spEngine, nodes.data(), nodes.size(), ClockNow());
}

double CViewerControl::ClockNow() {
    return VrmlSeconds();
}

void CViewerControl::StartSceneClock() {
    StartTimer(kSceneClockTimer);
}

void CViewerControl::StartTimer(UINT_PTR nTimer) {
    const PacedTimer* pTimer = FindTimer(nTimer);
    if (!pTimer || !m_hWnd)
        return;
    m_timersAwaitingFrame.erase(nTimer);
    ::SetTimer(m_hWnd, nTimer, pTimer->nInterval, nullptr);
}

void CViewerControl::TimerElapsed(UINT_PTR nTimer) {
    // Only the timers set here: the message may come from anywhere.
    if (!FindTimer(nTimer) || !m_hWnd)
        return;
    // One tick at a time: the next is set when this one is done, and the frame it asks for
    // drawn.
    ::KillTimer(m_hWnd, nTimer);
    bool bGoOn = true;
    if (nTimer == kSceneClockTimer) {
        SceneClockTick();
    } else {
        if (m_navigation.Step(VrmlSeconds()))
            ::InvalidateRect(m_hWnd, nullptr, FALSE);
        bGoOn = m_navigation.Gliding();
    }
    // The tick's handlers may have closed the viewer.
    if (!bGoOn || !m_hWnd || !::IsWindow(m_hWnd))
        return;
    if (::IsWindowVisible(m_hWnd) && ::GetUpdateRect(m_hWnd, nullptr, FALSE))
        m_timersAwaitingFrame.insert(nTimer);
    else
        StartTimer(nTimer);
}

void CViewerControl::SceneClockTick() {
    const double now = VrmlSeconds();
    const Camera& camera = ViewCamera();
    MoveEngineCamera(m_spEngine, camera.Position(), camera.Orientation(), now);
    // A handler of the ProximitySensors' or VisibilitySensors' events may have closed the
    // viewer.
    if (m_hWnd && ::IsWindow(m_hWnd))
        ShowSensorsTheView(now);
    if (m_hWnd && ::IsWindow(m_hWnd))
        AdvanceEngineTime(m_spEngine, now);
}

void CViewerControl::FrameDrawn() {
    // The ticks that waited for this frame go on.
    for (const UINT_PTR nTimer : std::exchange(m_timersAwaitingFrame, {}))
        StartTimer(nTimer);
    if (const std::optional<float> fRate = m_navigation.FrameDrawn(VrmlSeconds()))
        Fire(DISPID_VIEWER_FRAMERATEMEASURED, {EventVariant::R4(*fRate)});
}

void CViewerControl::EventOut(INodeObject* pNode, const wchar_t* pszField, const wchar_t* pszValue,
                              double time) {
    // Nothing more from a viewer that a handler of an earlier event of the cascade closed.
    if (m_bHadWindow && !ViewerSceneView(m_hWnd))
        return;
    // Hosts receive the node as a dispatch interface when it offers one, and null otherwise.
    CComPtr<IDispatch> spNode;
    if (pNode)
        pNode->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&spNode));
    const CUniqueBstr bstrField(::SysAllocString(pszField));
    const CUniqueBstr bstrValue(::SysAllocString(pszValue));
    if (!bstrField || !bstrValue)
        return;
    Fire(DISPID_VIEWER_EVENTOUT,
         {EventVariant::Dispatch(spNode), EventVariant::Bstr(bstrField.get()),
          EventVariant::Bstr(bstrValue.get()), EventVariant::R8(time)});
}

SceneView* CViewerControl::UpdatedSceneView() {
    const bool bSceneChanged = std::exchange(m_bSceneStale, false);
    SceneView* pView = ViewerSceneView(m_hWnd);
    if (!pView)
        return nullptr;
    if (bSceneChanged)
        pView->Invalidate();
    pView->SetHeadlight(m_headlight);
    const std::optional<ViewpointBinding> binding = pView->Update(ViewCamera());
    const std::optional<SceneNavigation>& navigation = pView->LastDrawList().navigation;
    m_bSceneHeadlight = !navigation || navigation->bHeadlight;
    m_navigation.SetSceneNavigation(navigation ? navigation->fSpeed : 1,
                                    navigation ? navigation->types : kNoTypes);
    m_navigation.SetAvatarSize(navigation ? navigation->avatarSize : std::vector<float>());
    m_bCollisionStale = true;
    const bool bReframe = std::exchange(m_bReframe, false);
    if (binding) {
        const std::optional<double> glideFrom =
            binding->bReplaces && m_hWnd ? std::optional<double>(VrmlSeconds()) : std::nullopt;
        const long nReason = m_navigation.BindViewpoint(binding->camera, binding->center,
                                                        binding->fRadius, glideFrom);
        if (m_navigation.Gliding())
            StartTimer(kGlideTimer);
        CameraChanged(nReason);
        // The camera-move handler may have closed the viewer.
        pView = ViewerSceneView(m_hWnd);
    } else if (bReframe) {
        // The camera stays; what it turns about and the record measured from there change.
        glm::vec3 center;
        float fRadius = 1;
        pView->Bounds(center, fRadius);
        m_navigation.Reframe(center, fRadius);
        CameraChanged(std::nullopt);
    }
    return pView;
}

void CViewerControl::CatchUpWithScene() {
    if (m_bSceneStale)
        UpdatedSceneView();
}

void CViewerControl::SceneChanged() {
    // Brought up to date when next drawn or used, not at once: a model's roots arrive one
    // change each, and updating the whole scene for every one of them is quadratic.
    m_bSceneStale = true;
    if (m_hWnd)
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CViewerControl::ViewNeeded() {
    CatchUpWithScene();
}

} // namespace standin
