// The stand-in viewer control as an embedded object: the container's client site, verbs,
// extent and in-place activation in the container's window.
#include "ViewerControl.h"

#include <utility>

#include "ViewerWindow.h"

namespace standin {

// IOleInPlaceObject derives from IOleWindow, so the in-place base answers for it.
void* CViewerControl::FindExtraInterface(REFIID riid) {
    return riid == IID_IOleWindow ? static_cast<IOleInPlaceObject*>(this) : nullptr;
}

HRESULT CViewerControl::SetClientSite(IOleClientSite* pClientSite) {
    return m_home.Run([&] {
        m_spClientSite = pClientSite;
        return S_OK;
    });
}

HRESULT CViewerControl::GetClientSite(IOleClientSite** ppClientSite) {
    return m_home.Run([&] {
        if (!ppClientSite)
            return E_POINTER;
        return m_spClientSite.CopyTo(ppClientSite);
    });
}

// The save option is ignored. Closing only leaves in-place activation.
HRESULT CViewerControl::Close(DWORD) {
    return m_home.Run([&] { return InPlaceDeactivate(); });
}

HRESULT CViewerControl::GetMoniker(DWORD, DWORD, IMoniker** ppmk) {
    return m_home.Run([&] { return NoOutput(ppmk); });
}

HRESULT CViewerControl::GetClipboardData(DWORD, IDataObject** ppData) {
    return m_home.Run([&] { return NoOutput(ppData); });
}

// Every show or activate verb ends in in-place activation. The site passed with the verb is
// preferred over the stored client site.
HRESULT CViewerControl::DoVerb(LONG iVerb, LPMSG, IOleClientSite* pActiveSite, LONG,
                               HWND hwndParent, LPCRECT lprcPosRect) {
    return m_home.Run([&] {
        switch (iVerb) {
        case OLEIVERB_PRIMARY:
        case OLEIVERB_SHOW:
        case OLEIVERB_INPLACEACTIVATE:
        case OLEIVERB_UIACTIVATE:
            return ActivateInPlace(pActiveSite ? pActiveSite : m_spClientSite.p, hwndParent,
                                   lprcPosRect);
        // Hiding keeps the window and the site, so a later show only makes the window visible
        // again.
        case OLEIVERB_HIDE:
            if (m_hWnd)
                ::ShowWindow(m_hWnd, SW_HIDE);
            return S_OK;
        // Any other verb, OLEIVERB_OPEN included, gets OLEOBJ_S_INVALIDVERB, which is a success
        // code rather than an error.
        default:
            return OLEOBJ_S_INVALIDVERB;
        }
    });
}

HRESULT CViewerControl::ActivateInPlace(IOleClientSite* pSite, HWND hwndParent,
                                        LPCRECT lprcPosRect) {
    // When a window already exists, the site and position arguments are ignored and the window is
    // only shown again.
    if (m_hWnd) {
        ::ShowWindow(m_hWnd, SW_SHOW);
        return S_OK;
    }
    if (!pSite)
        return E_UNEXPECTED;
    CComPtr<IOleInPlaceSite> spSite;
    HRESULT hr = pSite->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&spSite));
    if (FAILED(hr) || !spSite)
        return E_NOINTERFACE;
    // Sites refuse by returning S_FALSE, so the result is compared with S_OK exactly.
    if (spSite->CanInPlaceActivate() != S_OK)
        return E_FAIL;
    // With no parent from the verb, the site's window is used.
    if (!hwndParent && FAILED(spSite->GetWindow(&hwndParent)))
        return E_FAIL;

    // The site's own idea of the position wins over the one passed with the verb.
    RECT rcPos{};
    if (lprcPosRect)
        rcPos = *lprcPosRect;
    CComPtr<IOleInPlaceFrame> spFrame;
    CComPtr<IOleInPlaceUIWindow> spDoc;
    RECT rcClip{};
    OLEINPLACEFRAMEINFO frameInfo{};
    frameInfo.cb = sizeof(frameInfo);
    RECT rcSite{};
    // If GetWindowContext fails, the verb's rectangle is used; with no rectangle either, the
    // window starts at 0,0 with zero size.
    if (SUCCEEDED(spSite->GetWindowContext(&spFrame, &spDoc, &rcSite, &rcClip, &frameInfo)))
        rcPos = rcSite;

    // The site hears OnInPlaceActivate before the window exists. A failed window creation is
    // paired with OnInPlaceDeactivate.
    hr = spSite->OnInPlaceActivate();
    if (FAILED(hr))
        return hr;
    m_hWnd = CreateViewerWindow(this, hwndParent, rcPos);
    // Once any window has been made, this flag stays true.
    m_bHadWindow = m_bHadWindow || m_hWnd;
    if (!m_hWnd) {
        spSite->OnInPlaceDeactivate();
        return HRESULT_FROM_WIN32(::GetLastError());
    }
    // The site is stored only after success, so InPlaceDeactivate notifies only a site whose
    // activation produced a window.
    m_spInPlaceSite = spSite;
    StartSceneClock();
    return S_OK;
}

HRESULT CViewerControl::EnumVerbs(IEnumOLEVERB** ppEnum) {
    return m_home.Run([&] { return NoOutput(ppEnum, OLE_S_USEREG); });
}

HRESULT CViewerControl::GetUserClassID(CLSID* pClsid) {
    return m_home.Run([&] { return ReturnValue(CLSID_StandinViewer, pClsid); });
}

// Only the content aspect is accepted. The HIMETRIC size is recorded and handed back by GetExtent;
// the window's pixel size comes from SetObjectRects.
HRESULT CViewerControl::SetExtent(DWORD dwDrawAspect, SIZEL* psizel) {
    return m_home.Run([&] {
        if (dwDrawAspect != DVASPECT_CONTENT)
            return DV_E_DVASPECT;
        if (!psizel)
            return E_POINTER;
        m_extent = *psizel;
        return S_OK;
    });
}

HRESULT CViewerControl::GetExtent(DWORD dwDrawAspect, SIZEL* psizel) {
    return m_home.Run([&] {
        if (dwDrawAspect != DVASPECT_CONTENT)
            return DV_E_DVASPECT;
        return ReturnValue(m_extent, psizel);
    });
}

HRESULT CViewerControl::Advise(IAdviseSink*, DWORD* pdwConnection) {
    return m_home.Run([&] { return NoOutput(pdwConnection, OLE_E_ADVISENOTSUPPORTED); });
}

HRESULT CViewerControl::EnumAdvise(IEnumSTATDATA** ppEnum) {
    return m_home.Run([&] { return NoOutput(ppEnum, OLE_E_ADVISENOTSUPPORTED); });
}

// The same flags are answered for every aspect.
HRESULT CViewerControl::GetMiscStatus(DWORD, DWORD* pdwStatus) {
    return m_home.Run([&] {
        return ReturnValue(OLEMISC_RECOMPOSEONRESIZE | OLEMISC_INSIDEOUT |
                               OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST,
                           pdwStatus);
    });
}

HRESULT CViewerControl::GetWindow(HWND* phwnd) {
    return m_home.Run([&] {
        if (!phwnd)
            return E_POINTER;
        *phwnd = m_hWnd;
        // When the control is not active in place, the output is set to null and the call answers
        // E_FAIL.
        return m_hWnd ? S_OK : E_FAIL;
    });
}

// A second call finds no window and no site, and returns S_OK without side effects.
HRESULT CViewerControl::InPlaceDeactivate() {
    return m_home.Run([&] {
        if (m_hWnd) {
            ::DestroyWindow(m_hWnd);
            m_hWnd = nullptr;
        }
        // Moving the pointer out empties the member before the site is called, so a reentrant
        // deactivation cannot notify the site twice.
        if (CComPtr<IOleInPlaceSite> spSite = std::move(m_spInPlaceSite))
            spSite->OnInPlaceDeactivate();
        return S_OK;
    });
}

// The clip rectangle is ignored. {10,20,310,220} moves the window to (10,20) at 300 x 200. Without
// a window the rectangle is dropped.
HRESULT CViewerControl::SetObjectRects(LPCRECT lprcPosRect, LPCRECT) {
    return m_home.Run([&] {
        if (!lprcPosRect)
            return E_POINTER;
        if (m_hWnd)
            ::MoveWindow(m_hWnd, lprcPosRect->left, lprcPosRect->top,
                         lprcPosRect->right - lprcPosRect->left,
                         lprcPosRect->bottom - lprcPosRect->top, TRUE);
        return S_OK;
    });
}

} // namespace standin
