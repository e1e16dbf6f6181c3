// The demo's host class: the application's main object, derived from CVelmoraBase as every
// host is. It owns the viewer control in its main window, logs each viewer event, moves the
// view with the arrow keys, shows a tip where the mouse rests, names the object a click lands
// on (its Anchor's description) in the tip, and opens a world file dropped on the viewer.
#pragma once

#include "VelmoraBase.h"

// One viewer control over its parent's client area, wired to the host: its host window, its
// interfaces, and the event sink InitCortonaInterface connected for it. Closing it takes down
// all of them, the sink included, so a viewer that another one replaces leaves nothing behind.
class CDemoViewer {
public:
    CDemoViewer() = default;
    CDemoViewer(const CDemoViewer&) = delete;
    CDemoViewer& operator=(const CDemoViewer&) = delete;
    ~CDemoViewer() { Close(); }

    // Creates the control over hParent's client area and wires it to the host.
    bool Create(CVelmoraBase& host, HWND hParent);
    void Close();
    void Swap(CDemoViewer& other) noexcept;

    CAxWindow m_window;
    CComPtr<ICortona> m_spCortona;
    CComPtr<IEngine> m_spEngine;
    CComPtr<I3DViewService4> m_spViewService;
    CComPtr<INodesCollection> m_spNodes;

private:
    CVelmoraBase* m_pHost = nullptr; // whose sink list holds this viewer's sink
};

// Posted to the main window to open the host's m_strPendingWorld.
constexpr UINT WM_OPEN_WORLD = WM_APP + 2;

// Handles what the windows were sent or posted for at least nRounds x 20 ms (the viewer's
// glides between views take half a second).
void PumpMessages(int nRounds = 5);

class CDemoHost : public CVelmoraBase {
public:
    using CVelmoraBase::CVelmoraBase;

    // Destroyed before the CVelmoraBase part: the viewer goes before the host object.
    CDemoViewer m_view;
    CString m_strPendingWorld; // the world file that WM_OPEN_WORLD opens

    // How many events arrived, by handler, for the tour's checks.
    int m_nClicks = 0;
    int m_nMouseDowns = 0;
    int m_nMouseUps = 0;
    int m_nKeyDowns = 0;
    int m_nSceneLoads = 0;
    int m_nCameraMoves = 0;
    int m_nFrameRates = 0;
    CString m_strLastAnchor; // the description of the last Anchor clicked

    // The viewer control's own window, which receives the user's input.
    HWND ViewerInputWindow() const { return ::GetWindow(m_view.m_window, GW_CHILD); }
    // Asks the main window to open a world file once the current message is done.
    void RequestOpen(const CString& strPath);
    // Shows the tip at the point where the mouse came to rest (called by the hover timer).
    void ShowHoverTip();

    void Click(CComPtr<IEngine> spEngine) override;
    void DblClick(CComPtr<IEngine> spEngine) override;
    void MouseMove(CComPtr<IEngine> spEngine, short nButton, short nShift, long x, long y) override;
    void MouseDown(CComPtr<IEngine> spEngine, short nButton, short nShift, long x, long y) override;
    void MouseUp(CComPtr<IEngine> spEngine, short nButton, short nShift, long x, long y) override;
    void OnKeyDown(CComPtr<IEngine> spEngine, short nKeyCode, short nShift) override;
    void OnKeyUp(CComPtr<IEngine> spEngine, short nKeyCode, short nShift) override;
    void OnMouseEnter(CComPtr<IEngine> spEngine) override;
    void OnMouseOut(CComPtr<IEngine> spEngine) override;
    void OnEventOut(CComPtr<IEngine> spEngine, IDispatch* pNode, wchar_t* pszField,
                    wchar_t* pszValue, double dTime) override;
    void OnSceneLoaded(CComPtr<IEngine> spEngine, short nStatus) override;
    void OnSceneUnloaded(CComPtr<IEngine> spEngine) override;
    void OnCameraMove(CComPtr<IEngine> spEngine, long nReason) override;
    void OnFrameRateMeasured(CComPtr<IEngine> spEngine, float fRate) override;
    void OnAnchor(CComPtr<IEngine> spEngine, wchar_t* pszUrl, wchar_t* pszTarget,
                  wchar_t* pszDescription, wchar_t* pszParameter) override;
    void OnDrop(CComPtr<IEngine> spEngine, wchar_t* pszData, short nButton, short nShift, long x,
                long y) override;

private:
    // Shows text in the tip at a point of the viewer, in a face whose cell fits the text.
    void ShowViewerTip(CPoint pt, const CString& strText);

    CPoint m_ptHover;
    CPoint m_ptPress; // where the last button went down, in the viewer
};

// The timer the main window runs while the mouse rests over the viewer.
constexpr UINT_PTR kHoverTimer = 1;
