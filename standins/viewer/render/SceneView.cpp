#include "SceneView.h"

#include <algorithm>
#include <cmath>

namespace standin {

namespace {

// The near plane is never closer than this share of the far one: the 24-bit depth buffer
// still tells surfaces apart across that span, also with the eye inside the scene's bounds.
constexpr float kMinNearShare = 1e-5f;

// The sphere around the world-space positions of every mesh drawn.
void BoundingSphere(const DrawList& list, Vec3& centre, float& fRadius) {
    Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    for (const DrawItem& item : list.items) {
        const std::vector<float>& p = item.spMesh->positions;
        for (size_t i = 0; i + 2 < p.size(); i += 3) {
            const Vec3 v = TransformPoint(item.world, {p[i], p[i + 1], p[i + 2]});
            if (!IsFinite(v))
                continue;
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
    }
    if (!(lo.x <= hi.x)) {
        centre = {};
        fRadius = 1;
        return;
    }
    centre = (lo + hi) * 0.5f;
    fRadius = std::max(Length(hi - lo) * 0.5f, 1e-3f);
}

// The unit quaternion of the rotation that turns the X, Y and Z axes onto the orthonormal,
// right-handed x, y and z.
Quaternion QuaternionOfAxes(Vec3 x, Vec3 y, Vec3 z) noexcept {
    Quaternion q;
    const float fTrace = x.x + y.y + z.z;
    if (fTrace > 0) {
        const float s = std::sqrt(fTrace + 1) * 2;
        q = {0.25f * s, (y.z - z.y) / s, (z.x - x.z) / s, (x.y - y.x) / s};
    } else if (x.x > y.y && x.x > z.z) {
        const float s = std::sqrt(1 + x.x - y.y - z.z) * 2;
        q = {(y.z - z.y) / s, 0.25f * s, (y.x + x.y) / s, (z.x + x.z) / s};
    } else if (y.y > z.z) {
        const float s = std::sqrt(1 + y.y - x.x - z.z) * 2;
        q = {(z.x - x.z) / s, (y.x + x.y) / s, 0.25f * s, (z.y + y.z) / s};
    } else {
        const float s = std::sqrt(1 + z.z - x.x - y.y) * 2;
        q = {(x.y - y.x) / s, (z.x + x.z) / s, (z.y + y.z) / s, 0.25f * s};
    }
    return Normalized(q);
}

// A Viewpoint's orientation in world space: turned by the transforms above it (their scale
// left out), as its position is moved by them.
Rotation WorldOrientation(const Mat4& world, const Rotation& orientation) {
    const Vec3 back = Normalized(TransformDirection(world, Rotate(orientation, {0, 0, 1})));
    const Vec3 right =
        Normalized(Cross(TransformDirection(world, Rotate(orientation, {0, 1, 0})), back));
    if (!IsFinite(back) || !IsFinite(right) || Length(back) == 0 || Length(right) == 0)
        return orientation;
    return ToRotation(QuaternionOfAxes(right, Cross(back, right), back));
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

DepthRange DepthRangeOf(const DrawList& list, const Mat4& view) {
    float fNearest = INFINITY, fFarthest = -INFINITY;
    for (const DrawItem& item : list.items) {
        const Mesh& mesh = *item.spMesh;
        if (mesh.lower.x > mesh.upper.x)
            continue;
        const Mat4 toEye = view * item.world;
        for (int nCorner = 0; nCorner < 8; ++nCorner) {
            const Vec3 corner{(nCorner & 1 ? mesh.upper : mesh.lower).x,
                              (nCorner & 2 ? mesh.upper : mesh.lower).y,
                              (nCorner & 4 ? mesh.upper : mesh.lower).z};
            const float fDepth = -TransformPoint(toEye, corner).z;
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

void SceneView::Bounds(Vec3& centre, float& fRadius) const {
    BoundingSphere(m_list, centre, fRadius);
}

std::optional<ViewpointBinding> SceneView::Update(const Camera& camera) {
    m_list = m_compiler.Compile(SceneRoots(m_pEngine), {camera.Position(), camera.Up()});
    if (m_headlight)
        m_list.bHeadlight = *m_headlight;
    const BoundViewpoint& viewpoint = m_list.viewpoint;
    const bool bNewViewpoint = viewpoint.spNode != m_spBoundViewpoint;
    if (!bNewViewpoint && (m_bBound || m_list.items.empty()))
        return std::nullopt;
    m_spBoundViewpoint = viewpoint.spNode;
    m_bBound = !m_list.items.empty() || viewpoint.spNode;
    ViewpointBinding binding{
        Camera::FromViewpoint(TransformPoint(viewpoint.world, viewpoint.position),
                              WorldOrientation(viewpoint.world, viewpoint.orientation),
                              viewpoint.fFieldOfView),
        {},
        1};
    Bounds(binding.centre, binding.fRadius);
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
    const Mat4 view = camera.ViewMatrix();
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
