// The stand-in viewer control: the pointer and the view as the scene's sensors see them. A left
// press over the geometry of a drag sensor is the scene's, not navigation's, and so are the
// moves and the release that follow it; a click anywhere else reaches the TouchSensors beside
// what it hit and the Anchor above it. Each tick of the scene's clock shows the
// VisibilitySensors the view.
//
// Every event sent into the scene may reach the host, which may repaint (replacing the draw
// list), run a modal loop or close the viewer: what picking found is copied out first, and
// nothing read before an engine call is used after it.
#include "ViewerControl.h"

#include <string>
#include <utility>
#include <vector>

#include "InputEvents.h"
#include "ViewerWindow.h"
#include "picking/AnchorLinks.h"

namespace standin {

void CViewerControl::PointerPress(int x, int y, short nButton) {
    if (m_bSensorDrag) {
        // Only the left button drags a sensor; a left press while one is dragged means its
        // release went elsewhere (the window lost the pointer): that drag ends first.
        if (nButton != 1)
            return;
        m_bSensorDrag = false;
        PointSensorsAt(false, Ray{}, std::nullopt);
        if (!ViewerSceneView(m_hWnd))
            return;
    }
    Ray bearing;
    std::optional<PickedShape> hit;
    bool bDrag = false;
    if (nButton == 1 && PickAt(x, y, bearing, hit) && hit) {
        std::vector<INodeObject*> nodes(hit->path.begin(), hit->path.end());
        TouchSensorLevel(m_spEngine, nodes.data(), nodes.size(), &bDrag);
    }
    if (!bDrag) {
        NavigationPress(x, y, nButton);
        return;
    }
    m_bSensorDrag = true;
    PointSensorsAt(true, bearing, hit);
}

void CViewerControl::PointerMove(int x, int y, bool bLeftDown) {
    if (!m_bSensorDrag) {
        NavigationMove(x, y);
        return;
    }
    // The button came up where this window did not hear it (over another window that took
    // the pointer): the drag ends here, as at a release.
    if (!bLeftDown) {
        PointerRelease(x, y, 1);
        return;
    }
    Ray bearing;
    std::optional<PickedShape> hit;
    if (PickAt(x, y, bearing, hit))
        PointSensorsAt(true, bearing, hit);
}

bool CViewerControl::PointerRelease(int x, int y, short nButton) {
    if (!m_bSensorDrag)
        return NavigationRelease(x, y);
    if (nButton != 1)
        return false;
    m_bSensorDrag = false;
    Ray bearing;
    std::optional<PickedShape> hit;
    PickAt(x, y, bearing, hit);
    PointSensorsAt(false, bearing, hit);
    // The sensors had the press: it clicks on nothing.
    return false;
}

void CViewerControl::PointerClicked(int x, int y) {
    Ray bearing;
    std::optional<PickedShape> hit;
    if (!PickAt(x, y, bearing, hit) || !hit)
        return;
    std::vector<INodeObject*> nodes(hit->path.begin(), hit->path.end());
    const size_t nSensorLevel = TouchSensorLevel(m_spEngine, nodes.data(), nodes.size());
    // A click is a press and a release over the same geometry: its TouchSensors go active and
    // then send touchTime.
    for (const bool bPressed : {true, false})
        PointSensorsAt(bPressed, bearing, hit);
    // A handler of the TouchSensors' events may have closed the viewer: no link from it then.
    if (!ViewerSceneView(m_hWnd))
        return;
    const std::optional<AnchorLink> link = AnchorOnPath(hit->path, nSensorLevel);
    if (!link)
        return;
    // A link to "#name" within the world binds the Viewpoint of that name; the host still hears
    // of the link. The isBound handlers may close the viewer.
    if (!link->url.empty() && link->url[0] == L'#' &&
        BindEngineViewpoint(m_spEngine, link->url.substr(1), ClockNow()) &&
        !ViewerSceneView(m_hWnd))
        return;
    const std::wstring* texts[] = {&link->url, &link->target, &link->description, &link->parameter};
    CUniqueBstr bstrs[4];
    for (size_t i = 0; i < 4; ++i) {
        bstrs[i].reset(::SysAllocStringLen(texts[i]->c_str(), static_cast<UINT>(texts[i]->size())));
        if (!bstrs[i])
            return;
    }
    Fire(DISPID_VIEWER_ANCHOR,
         {EventVariant::Bstr(bstrs[0].get()), EventVariant::Bstr(bstrs[1].get()),
          EventVariant::Bstr(bstrs[2].get()), EventVariant::Bstr(bstrs[3].get())});
}

bool CViewerControl::PickAt(int x, int y, Ray& bearing, std::optional<PickedShape>& hit) {
    hit.reset();
    const SceneView* pView = ViewerSceneView(m_hWnd);
    RECT rc{};
    int nWidth = 0, nHeight = 0;
    if (!pView || !::GetClientRect(m_hWnd, &rc))
        return false;
    // The frame last drawn is what the user points at: in the lower left of a window larger
    // than a frame can be.
    pView->FrameSize(nWidth, nHeight);
    if (nWidth <= 0 || nHeight <= 0)
        return false;
    y -= rc.bottom - nHeight;
    bearing = ViewCamera().RayThroughPixel(static_cast<float>(x) + 0.5f,
                                           static_cast<float>(y) + 0.5f, nWidth, nHeight);
    if (x >= 0 && y >= 0 && x < nWidth && y < nHeight)
        hit = PickShape(pView->LastDrawList(), bearing);
    return true;
}

void CViewerControl::PointSensorsAt(bool bPressed, const Ray& bearing,
                                    const std::optional<PickedShape>& hit) {
    std::vector<INodeObject*> nodes;
    glm::vec3 point{0, 0, 0};
    if (hit) {
        nodes.assign(hit->path.begin(), hit->path.end());
        point = hit->point;
    }
    const CComPtr<IEngine> spEngine(m_spEngine);
    PointEngineAt(spEngine, nodes.data(), nodes.size(), bPressed, point, bearing, ClockNow());
}

void CViewerControl::ShowSensorsTheView(double now) {
    const SceneView* pView = ViewerSceneView(m_hWnd);
    int nWidth = 0, nHeight = 0;
    if (!pView)
        return;
    pView->FrameSize(nWidth, nHeight);
    if (nWidth <= 0 || nHeight <= 0)
        return;
    // Near and far planes do not matter: a box is seen through the sides of the view, in
    // front of the eye.
    const Camera& camera = ViewCamera();
    const glm::mat4 toClip =
        camera.ProjectionMatrix(static_cast<float>(nWidth) / static_cast<float>(nHeight), 1, 2) *
        camera.ViewMatrix();
    const CComPtr<IEngine> spEngine(m_spEngine);
    ViewEngineThrough(spEngine, toClip, now);
}

} // namespace standin
