#include "DemoHost.h"

#include <utility>

#include "DemoLog.h"
#include "TipFace.h"

namespace {

constexpr UINT kHoverDelayMs = 400;
constexpr int kArrowStep = 1;
constexpr int kTipGap = 12;

} // namespace

void PumpMessages(int nRounds) {
    MSG msg;
    for (int round = 0; round < nRounds; ++round) {
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(20);
    }
}

bool CDemoViewer::Create(CVelmoraBase& host, HWND hParent) {
    Close();
    m_pHost = &host;
    return host.CreateCortonaControl(&m_window, hParent, CRect()) &&
           host.InitCortonaInterface(&m_window, m_spCortona, m_spEngine, m_spViewService,
                                     m_spNodes);
}

void CDemoViewer::Close() {
    if (m_window.IsWindow())
        m_window.DestroyWindow();
    m_window = nullptr;
    // The library keeps every sink it made until the host object goes; this viewer's sink is
    // disconnected and deleted now, with the engine it holds. The demo never copies its host
    // object, so no copy shares the sink.
    if (m_pHost && m_spEngine) {
        std::vector<CCortonaSink*>& sinks = m_pHost->m_vecSinks;
        for (auto it = sinks.begin(); it != sinks.end();) {
            if (*it && (*it)->m_spEngine.p == m_spEngine.p) {
                delete *it;
                it = sinks.erase(it);
            } else {
                ++it;
            }
        }
    }
    m_spNodes.Release();
    m_spViewService.Release();
    m_spEngine.Release();
    m_spCortona.Release();
}

void CDemoViewer::Swap(CDemoViewer& other) noexcept {
    std::swap(m_window.m_hWnd, other.m_window.m_hWnd);
    std::swap(m_spCortona, other.m_spCortona);
    std::swap(m_spEngine, other.m_spEngine);
    std::swap(m_spViewService, other.m_spViewService);
    std::swap(m_spNodes, other.m_spNodes);
    std::swap(m_pHost, other.m_pHost);
}

void CDemoHost::RequestOpen(const CString& strPath) {
    m_strPendingWorld = strPath;
    ::PostMessageW(*m_pMainWnd, WM_OPEN_WORLD, 0, 0);
}

void CDemoHost::ShowViewerTip(CPoint pt, const CString& strText) {
    const TipFace face = ChooseTipFace(strText);
    ShowTip(ViewerInputWindow(), pt, strText, kTipGap, face.sizeChar, face.strName, FW_NORMAL);
}

void CDemoHost::ShowHoverTip() {
    ::KillTimer(*m_pMainWnd, kHoverTimer);
    CString text;
    text.Format(L"Viewer point (%d, %d): click to select, arrows to move", m_ptHover.x,
                m_ptHover.y);
    ShowViewerTip(m_ptHover, text);
}

void CDemoHost::Click(CComPtr<IEngine>) {
    ++m_nClicks;
    DemoLog(L"  event: Click");
}

void CDemoHost::DblClick(CComPtr<IEngine>) {
    DemoLog(L"  event: DblClick");
}

void CDemoHost::MouseMove(CComPtr<IEngine>, short, short, long x, long y) {
    // Rest the mouse for a moment to see a tip; moving it restarts the wait.
    m_ptHover = CPoint(x, y);
    ::SetTimer(*m_pMainWnd, kHoverTimer, kHoverDelayMs, nullptr);
}

void CDemoHost::MouseDown(CComPtr<IEngine>, short nButton, short nShift, long x, long y) {
    ++m_nMouseDowns;
    m_ptPress = CPoint(x, y);
    DemoLog(L"  event: MouseDown button %d shift %d at (%ld, %ld)", nButton, nShift, x, y);
}

void CDemoHost::MouseUp(CComPtr<IEngine>, short nButton, short nShift, long x, long y) {
    ++m_nMouseUps;
    DemoLog(L"  event: MouseUp button %d shift %d at (%ld, %ld)", nButton, nShift, x, y);
}

void CDemoHost::OnKeyDown(CComPtr<IEngine>, short nKeyCode, short nShift) {
    ++m_nKeyDowns;
    DemoLog(L"  event: OnKeyDown key %d shift %d", nKeyCode, nShift);
    // The arrows shift the view: up and down move the second view value, left and right the
    // first; any other key is left alone.
    ViewTransfer_Key(m_view.m_spViewService, static_cast<wchar_t>(nKeyCode), VK_UP, VK_DOWN,
                     VK_LEFT, VK_RIGHT, kArrowStep);
}

void CDemoHost::OnKeyUp(CComPtr<IEngine>, short nKeyCode, short nShift) {
    DemoLog(L"  event: OnKeyUp key %d shift %d", nKeyCode, nShift);
}

void CDemoHost::OnMouseEnter(CComPtr<IEngine>) {
    DemoLog(L"  event: OnMouseEnter");
}

void CDemoHost::OnMouseOut(CComPtr<IEngine>) {
    DemoLog(L"  event: OnMouseOut");
    ::KillTimer(*m_pMainWnd, kHoverTimer);
    HideTip();
}

void CDemoHost::OnEventOut(CComPtr<IEngine>, IDispatch*, wchar_t* pszField, wchar_t* pszValue,
                           double) {
    // What the scene's sensors and bindings send out.
    DemoLog(L"  event: OnEventOut %ls %ls", pszField, pszValue);
}

void CDemoHost::OnSceneLoaded(CComPtr<IEngine>, short nStatus) {
    ++m_nSceneLoads;
    DemoLog(L"  event: OnSceneLoaded %d", nStatus);
}

void CDemoHost::OnSceneUnloaded(CComPtr<IEngine>) {
    DemoLog(L"  event: OnSceneUnloaded");
}

void CDemoHost::OnCameraMove(CComPtr<IEngine>, long nReason) {
    ++m_nCameraMoves;
    DemoLog(L"  event: OnCameraMove %ld", nReason);
}

void CDemoHost::OnFrameRateMeasured(CComPtr<IEngine>, float fRate) {
    // Logged once: the rate arrives every second while the view moves.
    if (m_nFrameRates++ == 0)
        DemoLog(L"  event: OnFrameRateMeasured %.1f frames a second", fRate);
}

void CDemoHost::OnAnchor(CComPtr<IEngine>, wchar_t* pszUrl, wchar_t* pszTarget,
                         wchar_t* pszDescription, wchar_t* pszParameter) {
    DemoLog(L"  event: OnAnchor url \"%ls\" target \"%ls\" description \"%ls\" parameter \"%ls\"",
            pszUrl, pszTarget, pszDescription, pszParameter);
    // The demo's objects are anchors named after themselves: a click names the object.
    m_strLastAnchor = pszDescription;
    ::KillTimer(*m_pMainWnd, kHoverTimer);
    ShowViewerTip(m_ptPress, m_strLastAnchor);
}

void CDemoHost::OnDrop(CComPtr<IEngine>, wchar_t* pszData, short nButton, short nShift, long x,
                       long y) {
    DemoLog(L"  event: OnDrop \"%ls\" button %d shift %d at (%ld, %ld)", pszData, nButton, nShift,
            x, y);
    // What was dropped on the viewer: a file is opened as a world, after this event, since
    // opening one replaces the viewer that sends it.
    const DWORD dwAttributes = ::GetFileAttributesW(pszData);
    if (dwAttributes != INVALID_FILE_ATTRIBUTES && !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
        RequestOpen(pszData);
}
