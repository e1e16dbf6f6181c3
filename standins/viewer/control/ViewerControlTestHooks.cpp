// The stand-in viewer control's test hooks: firing events, counting sinks and live objects,
// load errors, and drawing and capturing frames on request.
#include "ViewerControl.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ViewerWindow.h"
#include "engine/EngineTestHooks.h"

namespace standin {

// A null pParams is replaced by an empty block, so every sink is invoked with zero arguments
// rather than a null pointer.
HRESULT CViewerControl::FireEvent(DISPID dispid, DISPPARAMS* pParams) {
    return m_home.Run([&] {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        // Holds a reference for the whole firing, so a sink that releases the host's last
        // reference cannot destroy the control while the event point is still looping over sinks.
        CComPtr<IUnknown> spSelf(static_cast<ICortona*>(this));
        m_eventPoint.Fire(dispid, pParams ? pParams : &none);
        return S_OK;
    });
}

HRESULT CViewerControl::get_SinkCount(LONG* pnCount) {
    return m_home.Run([&] { return ReturnValue(m_eventPoint.SinkCount(), pnCount); });
}

HRESULT CViewerControl::get_LiveObjectCount(LONG* pnCount) {
    return m_home.Run([&] { return ReturnValue(LiveObjects<CViewerControl>(), pnCount); });
}

HRESULT CViewerControl::get_ControlWindow(HWND* phWnd) {
    return m_home.Run([&] { return ReturnValue(m_hWnd, phWnd); });
}

HRESULT CViewerControl::get_LoadError(BSTR* pbstrReason, LONG* pnLine, LONG* pnColumn) {
    return m_home.Run([&] {
        CComPtr<IEngineTestHooks> spEngineHooks;
        if (!m_spEngine || FAILED(m_spEngine->QueryInterface(
                               IID_IEngineTestHooks, reinterpret_cast<void**>(&spEngineHooks))))
            return E_UNEXPECTED;
        return spEngineHooks->GetLoadError(pbstrReason, pnLine, pnColumn);
    });
}

// Both sizes are zeroed first, so every failure path leaves defined outputs. The buffer is checked
// before anything is drawn. For example, 640 x 480 needs 4 * 640 * 480 = 1,228,800 bytes.
HRESULT CViewerControl::CaptureFrame(ULONG cbPixels, BYTE* pPixels, LONG* pnWidth, LONG* pnHeight) {
    return m_home.Run([&] {
        if (!pnWidth || !pnHeight)
            return E_POINTER;
        *pnWidth = *pnHeight = 0;
        // A request for the size alone is answered without drawing.
        const SceneView* pSized = ViewerSceneView(m_hWnd);
        int nWidth = 0, nHeight = 0;
        if (!pSized)
            return E_FAIL;
        pSized->FrameSize(nWidth, nHeight);
        *pnWidth = nWidth;
        *pnHeight = nHeight;
        // The product is formed in 64 bits, so it cannot wrap before it is compared with the
        // 32-bit byte count.
        if (!pPixels || cbPixels < uint64_t{4} * static_cast<uint64_t>(nWidth) * nHeight)
            return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
        // Updating the scene can run engine handlers, so the frame actually captured may differ
        // from the size checked above.
        SceneView* pView = UpdatedSceneView();
        std::vector<uint8_t> rgba;
        if (!pView || !pView->CaptureFrame(ViewCamera(), rgba, nWidth, nHeight))
            return E_FAIL;
        // The scene's camera-move handler may have resized the window meanwhile.
        *pnWidth = nWidth;
        *pnHeight = nHeight;
        // This second check covers a frame that grew after the first check; the pixels are copied
        // only when they fit.
        if (cbPixels < rgba.size())
            return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
        std::copy(rgba.begin(), rgba.end(), pPixels);
        return S_OK;
    });
}

// An nFrames of 0 or less draws nothing and returns S_OK. If the view disappears partway through,
// the frames already drawn stay drawn and the call answers E_FAIL.
HRESULT CViewerControl::DrawFrames(LONG nFrames) {
    return m_home.Run([&] {
        for (LONG i = 0; i < nFrames; ++i) {
            SceneView* pView = UpdatedSceneView();
            if (!pView)
                return E_FAIL;
            pView->DrawFrame(ViewCamera());
            // Finish is called only after the last frame, so the call waits once for all of them.
            if (i + 1 == nFrames)
                pView->Finish();
        }
        return S_OK;
    });
}

HRESULT CViewerControl::get_RenderCacheCount(LONG* pnCount) {
    return m_home.Run([&] {
        const SceneView* pView = ViewerSceneView(m_hWnd);
        // With no window or no drawing the count is 0, not a failure.
        return ReturnValue(pView ? static_cast<LONG>(pView->CachedCount()) : 0, pnCount);
    });
}

HRESULT CViewerControl::put_FrameDelay(LONG nMilliseconds) {
    return m_home.Run([&] {
        SceneView* pView = ViewerSceneView(m_hWnd);
        if (!pView)
            return E_FAIL;
        // Negative delays are clamped, so -5 becomes 0.
        pView->SetFrameDelay(static_cast<DWORD>(std::max(nMilliseconds, LONG{0})));
        return S_OK;
    });
}

} // namespace standin
