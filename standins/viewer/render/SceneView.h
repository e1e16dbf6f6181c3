// The scene drawn in a window: its GL context, the compiler that flattens the scene and the
// renderer that draws it, and the draw list of the last frame (which picking reads).
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "GlContext.h"
#include "GlRenderer.h"
#include "SceneCompiler.h"
#include "navigation/Camera.h"

namespace standin {

// The distances from the eye between which a frame is drawn: its clipping planes.
struct DepthRange {
    float fNear = 0.05f;
    float fFar = 5000.0f;
};

// The range that holds everything in the list seen through view (world to eye), whatever
// the scene's scale: a model in millimetres seen from metres away, or a part of a few
// millimetres seen from centimetres. The default range for a list with nothing to draw.
DepthRange DepthRangeOf(const DrawList& list, const glm::mat4& view);

// The matrices a frame of nWidth x nHeight pixels is drawn with from camera.
FrameCamera CameraFrame(const Camera& camera, int nWidth, int nHeight, DepthRange range = {});

// A newly bound view: the camera of the bound Viewpoint (or the default view when none is
// bound), and the sphere around everything drawn. The scene's first binding is taken at once;
// one that replaces an earlier binding is reached by the viewer's transition.
struct ViewpointBinding {
    Camera camera;
    glm::vec3 center;
    float fRadius = 1;
    bool bReplaces = false;
};

class SceneView {
public:
    // The most pixels a side a frame is drawn and read back with, whatever the window's size
    // (fewer where OpenGL's viewport cannot be as large): a larger window shows the frame in
    // its lower left corner over the background.
    static constexpr int kMaxFrameSide = 8192;

    // Null when the window cannot take an OpenGL context. pEngine is borrowed and must outlive
    // the view.
    static std::unique_ptr<SceneView> Create(HWND hWnd, IEngine* pEngine);
    SceneView(const SceneView&) = delete;
    SceneView& operator=(const SceneView&) = delete;
    ~SceneView();

    // Flattens the scene as it is now, seen from camera (LOD and Billboard follow it). The list
    // of the last update is kept while the engine's scene revision stays, nothing invalidated
    // it, and the camera stays where it was wherever the list follows the viewer. When another
    // Viewpoint is bound (one whose jump is TRUE, after the first), or the first shapes arrive
    // in a scene without one, returns the new binding, which the camera should take.
    std::optional<ViewpointBinding> Update(const Camera& camera);
    // The scene changed in a way its revision may not tell: the next update flattens it again.
    void Invalidate() noexcept { m_bListCurrent = false; }
    // The viewer's headlight setting, which wins over the scene's NavigationInfo from the next
    // update on; none: the scene's.
    void SetHeadlight(std::optional<bool> bOn) { m_headlight = bOn; }
    // The sphere around everything the last update found (radius 1 about the origin for none).
    void Bounds(glm::vec3& center, float& fRadius) const;
    // Draws what the last update found and shows it.
    void DrawFrame(const Camera& camera);
    // Waits until OpenGL has finished the frames drawn so far.
    void Finish();
    // The size frames are drawn at: the window's client area, at most the largest frame side
    // a side.
    void FrameSize(int& nWidth, int& nHeight) const;
    // Draws a frame and reads it back before showing it: 8-bit RGBA rows from the top.
    bool CaptureFrame(const Camera& camera, std::vector<uint8_t>& rgba, int& nWidth, int& nHeight);

    // Each frame drawn from now on takes dwMilliseconds longer (a test's slow machine).
    void SetFrameDelay(DWORD dwMilliseconds) noexcept { m_dwFrameDelay = dwMilliseconds; }

    const DrawList& LastDrawList() const noexcept { return m_list; }
    // Meshes, textures and inlined scenes kept for the scene, and textures held by OpenGL.
    size_t CachedCount() const noexcept;

private:
    SceneView(HWND hWnd, IEngine* pEngine, std::unique_ptr<GlContext> spContext);
    bool Render(const Camera& camera, int& nWidth, int& nHeight);

    HWND m_hWnd;
    IEngine* m_pEngine;
    std::unique_ptr<GlContext> m_spContext;
    GlRenderer m_renderer; // its textures go while the context is still there
    SceneCompiler m_compiler;
    DrawList m_list;
    // m_list shows the scene at this revision, seen from this position.
    bool m_bListCurrent = false;
    uint64_t m_nListRevision = 0;
    ViewerPosition m_listViewer;
    CComPtr<INodeObject> m_spBoundViewpoint;
    bool m_bBound = false; // a binding was made for the current viewpoint (or default view)
    std::optional<bool> m_headlight;
    int m_nMaxSide = kMaxFrameSide; // and no more than OpenGL's largest viewport
    DWORD m_dwFrameDelay = 0;
};

} // namespace standin
