#include "SceneView.h"

#include <algorithm>
#include <cmath>

#include "engine/StandinEngine.h"

namespace standin {

namespace {

// The near plane is never closer than this share of the far one: the 24-bit depth buffer
// still tells surfaces apart across that span, also with the eye inside the scene's bounds.
constexpr float kMinNearShare = 1e-5f;

// The sphere around the world-space positions of every mesh drawn.
void BoundingSphere(const DrawList& list, glm::vec3& center, float& fRadius) {
    BoundingBox box;
    for (const DrawItem& item : list.items) {
        const std::vector<float>& p = item.spMesh->positions;
        for (size_t i = 0; i + 2 < p.size(); i += 3) {
            const glm::vec3 v = TransformPoint(item.world, {p[i], p[i + 1], p[i + 2]});
            if (IsFinite(v))
                box.Add(v);
        }
    }
    if (box.IsEmpty()) {
        center = {};
        fRadius = 1;
        return;
    }
    center = (box.lower + box.upper) * 0.5f;
    fRadius = std::max(glm::length(box.upper - box.lower) * 0.5f, 1e-3f);
}

// A Viewpoint's orientation in world space: turned by the transforms above it (their scale
// left out), as its position is moved by them.
Rotation WorldOrientation(const glm::mat4& world, const Rotation& orientation) {
    const glm::vec3 back =
        UnitOrZero(TransformDirection(world, ToQuaternion(orientation) * glm::vec3(0, 0, 1)));
    const glm::vec3 right = UnitOrZero(glm::cross(
        TransformDirection(world, ToQuaternion(orientation) * glm::vec3(0, 1, 0)), back));
    if (!IsFinite(back) || !IsFinite(right) || glm::length(back) == 0 || glm::length(right) == 0)
        return orientation;
    return ToRotation(glm::quat_cast(glm::mat3(right, glm::cross(back, right), back)));
}

// Relative urls of a model whose stream has no name are taken from the current folder.
std::wstring CurrentFolder() {
    wchar_t sz[MAX_PATH];
    const DWORD n = ::GetCurrentDirectoryW(MAX_PATH, sz);
    if (n == 0 || n >= MAX_PATH)
        return {};
    std::wstring folder(sz, n);
    if (folder.back() != L'\\' && folder.back() != L'/')
        folder += L'\\';
    return folder;
}

} // namespace

DepthRange DepthRangeOf(const DrawList& list, const glm::mat4& view) {
    float fNearest = INFINITY, fFarthest = -INFINITY;
    for (const DrawItem& item : list.items) {
        const Mesh& mesh = *item.spMesh;
        if (mesh.bounds.IsEmpty())
            continue;
        const glm::mat4 toEye = view * item.world;
        for (int nCorner = 0; nCorner < 8; ++nCorner) {
            const float fDepth = -TransformPoint(toEye, mesh.bounds.Corner(nCorner)).z;
            if (!std::isfinite(fDepth))
                continue;
            fNearest = std::min(fNearest, fDepth);
            fFarthest = std::max(fFarthest, fDepth);
        }
    }
    if (!(fFarthest > 0) || !std::isfinite(fFarthest))
        return {};
    // A little room on both sides, so that faces on the bounds are not clipped.
    DepthRange range;
    range.fFar = fFarthest * 1.05f;
    range.fNear = std::max(fNearest * 0.95f, range.fFar * kMinNearShare);
    return range;
}

FrameCamera CameraFrame(const Camera& camera, int nWidth, int nHeight, DepthRange range) {
    const float fAspect =
        static_cast<float>(std::max(nWidth, 1)) / static_cast<float>(std::max(nHeight, 1));
    return {camera.ViewMatrix(), camera.ProjectionMatrix(fAspect, range.fNear, range.fFar)};
}

std::unique_ptr<SceneView> SceneView::Create(HWND hWnd, IEngine* pEngine) {
    std::unique_ptr<GlContext> spContext = GlContext::Create(hWnd);
    if (!spContext)
        return nullptr;
    std::unique_ptr<SceneView> spView(new SceneView(hWnd, pEngine, std::move(spContext)));
    GLint viewport[2] = {0, 0};
    if (spView->m_spContext->MakeCurrent()) {
        glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
        if (viewport[0] > 0 && viewport[1] > 0)
            spView->m_nMaxSide = std::min({kMaxFrameSide, viewport[0], viewport[1]});
    }
    return spView;
}

SceneView::SceneView(HWND hWnd, IEngine* pEngine, std::unique_ptr<GlContext> spContext)
    : m_hWnd(hWnd), m_pEngine(pEngine), m_spContext(std::move(spContext)),
      m_compiler(pEngine, CurrentFolder()) {}

SceneView::~SceneView() {
    // The renderer's textures are deleted in this context.
    m_spContext->MakeCurrent();
}

size_t SceneView::CachedCount() const noexcept {
    return m_compiler.CachedCount() + m_renderer.TextureCount();
}

void SceneView::Bounds(glm::vec3& center, float& fRadius) const {
    BoundingSphere(m_list, center, fRadius);
}

std::optional<ViewpointBinding> SceneView::Update(const Camera& camera) {
    const ViewerPosition viewer{camera.Position(), camera.Up()};
    uint64_t nRevision = 0;
    const bool bRevisionKnown = GetSceneRevision(m_pEngine, nRevision);
    if (!m_bListCurrent || !bRevisionKnown || nRevision != m_nListRevision ||
        (m_list.bFollowsViewer &&
         (viewer.eye != m_listViewer.eye || viewer.up != m_listViewer.up))) {
        // The revision read before the walk: what the walk itself changes (Inline files built,
        // nodes let go) shows in the next update.
        m_list = m_compiler.Compile(SceneRoots(m_pEngine), viewer);
        m_bListCurrent = bRevisionKnown;
        m_nListRevision = nRevision;
        m_listViewer = viewer;
    }
    m_list.bHeadlight = m_headlight.value_or(!m_list.navigation || m_list.navigation->bHeadlight);
    const BoundViewpoint& viewpoint = m_list.viewpoint;
    const bool bNewViewpoint = viewpoint.spNode != m_spBoundViewpoint;
    if (!bNewViewpoint && (m_bBound || m_list.items.empty()))
        return std::nullopt;
    const bool bReplaces = m_bBound;
    m_spBoundViewpoint = viewpoint.spNode;
    m_bBound = !m_list.items.empty() || viewpoint.spNode;
    // A Viewpoint bound with jump FALSE leaves the view where it is.
    if (bReplaces && !viewpoint.bJump)
        return std::nullopt;
    ViewpointBinding binding{
        Camera::FromViewpoint(TransformPoint(viewpoint.world, viewpoint.position),
                              WorldOrientation(viewpoint.world, viewpoint.orientation),
                              viewpoint.fFieldOfView),
        {},
        1,
        bReplaces};
    Bounds(binding.center, binding.fRadius);
    return binding;
}

void SceneView::FrameSize(int& nWidth, int& nHeight) const {
    RECT rc{};
    ::GetClientRect(m_hWnd, &rc);
    nWidth = std::clamp(static_cast<int>(rc.right - rc.left), 0, m_nMaxSide);
    nHeight = std::clamp(static_cast<int>(rc.bottom - rc.top), 0, m_nMaxSide);
}

bool SceneView::Render(const Camera& camera, int& nWidth, int& nHeight) {
    if (!m_spContext->MakeCurrent())
        return false;
    if (m_dwFrameDelay)
        ::Sleep(m_dwFrameDelay);
    FrameSize(nWidth, nHeight);
    const glm::mat4 view = camera.ViewMatrix();
    m_renderer.Draw(m_list, CameraFrame(camera, nWidth, nHeight, DepthRangeOf(m_list, view)),
                    nWidth, nHeight);
    return true;
}

void SceneView::DrawFrame(const Camera& camera) {
    int nWidth = 0, nHeight = 0;
    if (Render(camera, nWidth, nHeight))
        m_spContext->SwapBuffers();
}

void SceneView::Finish() {
    if (m_spContext->MakeCurrent())
        glFinish();
}

bool SceneView::CaptureFrame(const Camera& camera, std::vector<uint8_t>& rgba, int& nWidth,
                             int& nHeight) {
    if (!Render(camera, nWidth, nHeight) || nWidth <= 0 || nHeight <= 0)
        return false;
    // Read bottom-up, then the rows swapped in place: one frame's worth of memory.
    const size_t nStride = static_cast<size_t>(nWidth) * 4;
    rgba.resize(nStride * static_cast<size_t>(nHeight));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, nWidth, nHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    m_spContext->SwapBuffers();
    for (int y = 0; y < nHeight / 2; ++y)
        std::swap_ranges(rgba.begin() + static_cast<std::ptrdiff_t>(y * nStride),
                         rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * nStride),
                         rgba.begin() + static_cast<std::ptrdiff_t>((nHeight - 1 - y) * nStride));
    return true;
}

} // namespace standin
