// Drawing speed: the viewer control's frame time for generated scenes of 10 k, 100 k and 1 M
// triangles at 800 x 600, against a bare OpenGL loop in the same process that draws the same
// triangle arrays with the same state; and the time from AddObjectFromModelFile to the first
// frame for generated IndexedFaceSet files of 1, 10 and 100 MB.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchHarness.h"
#include "VelmoraBase.h"
#include "viewer/control/ViewerTestHooks.h"
#include "viewer/engine/StandinEngine.h"
#include "viewer/render/GlContext.h"
#include "viewer/render/SceneCompiler.h"
#include "viewer/render/SceneView.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// A grid of gently curved triangles filling the default view; the file name is returned.
std::wstring WriteGridModel(int nTriangles, const wchar_t* pszName) {
    const int n = std::max(1, static_cast<int>(std::sqrt(nTriangles / 2.0)));
    wchar_t szTemp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, szTemp);
    const std::wstring path = std::wstring(szTemp) + pszName;
    FILE* f = _wfopen(path.c_str(), L"wb");
    std::fputs("#VRML V2.0 utf8\nShape { appearance Appearance { material Material { "
               "diffuseColor 0.8 0.6 0.3 } }\ngeometry IndexedFaceSet { coord Coordinate { "
               "point [\n",
               f);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const double x = -5.0 + 10.0 * i / n, y = -4.0 + 8.0 * j / n;
            std::fprintf(f, "%.4f %.4f %.4f,\n", x, y, 0.3 * std::sin(x) * std::cos(y));
        }
    std::fputs("] }\ncoordIndex [\n", f);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            std::fprintf(f, "%d %d %d -1 %d %d %d -1\n", a, a + 1, a + n + 2, a, a + n + 2,
                         a + n + 1);
        }
    std::fputs("] } }\n", f);
    std::fclose(f);
    return path;
}

HWND CreateTopWindow(const wchar_t* pszClass, DWORD dwClassStyle) {
    WNDCLASSW wc{};
    wc.style = dwClassStyle;
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = pszClass;
    ::RegisterClassW(&wc);
    RECT rc{0, 0, kWidth, kHeight};
    ::AdjustWindowRect(&rc, WS_OVERLAPPEDWINDOW, FALSE);
    HWND hWnd = ::CreateWindowExW(0, pszClass, L"bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                  rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr,
                                  wc.hInstance, nullptr);
    return hWnd;
}

// The viewer: the control created and loaded through the library.
struct Viewer {
    HWND hMain = CreateTopWindow(L"VelmoraBenchMain", 0);
    CWindow main{hMain};
    CVelmoraBase host{&main};
    CAxWindow ax;
    CComPtr<ICortona> spCortona;
    CComPtr<IEngine> spEngine;
    CComPtr<I3DViewService4> spView;
    CComPtr<INodesCollection> spNodes;
    CComPtr<IViewerTestHooks> spHooks;

    Viewer() {
        host.CreateCortonaControl(&ax, hMain, CRect());
        host.InitCortonaInterface(&ax, spCortona, spEngine, spView, spNodes);
        spCortona.QueryInterface(&spHooks);
    }
    ~Viewer() {
        ax.DestroyWindow();
        ::DestroyWindow(hMain);
    }
};

// The bare loop: its own window and context, the mesh the viewer makes of the same file, and
// the state the viewer sets for it (headlight, material, depth test, culling, normals). Like
// the viewer, it asks for its context at the start of every frame.
class BareLoop {
public:
    explicit BareLoop(const std::wstring& path) {
        CComPtr<IEngine> spEngine;
        standin::CreateStandinEngine(&spEngine);
        standin::SceneCompiler compiler(spEngine, L"");
        const standin::DrawList list =
            compiler.Compile(standin::ReadModelFile(spEngine, path), standin::ViewerPosition{});
        if (!list.items.empty())
            m_spMesh = list.items[0].spMesh;
        const standin::Camera camera;
        m_camera = standin::CameraFrame(camera, kWidth, kHeight,
                                        standin::DepthRangeOf(list, camera.ViewMatrix()));
        m_spContext = standin::GlContext::Create(m_hWnd);
    }
    BareLoop(const BareLoop&) = delete;
    BareLoop& operator=(const BareLoop&) = delete;
    ~BareLoop() {
        m_spContext.reset();
        ::DestroyWindow(m_hWnd);
    }

    bool Ready() const { return m_spMesh && m_spContext; }

    void DrawFrame() {
        const standin::Mesh& mesh = *m_spMesh;
        m_spContext->MakeCurrent();
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_NORMALIZE);
        glEnable(GL_CULL_FACE);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        const GLfloat diffuse[4] = {0.8f, 0.6f, 0.3f, 1};
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(glm::value_ptr(m_camera.projection));
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(glm::value_ptr(m_camera.view));
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, mesh.positions.data());
        glNormalPointer(GL_FLOAT, 0, mesh.normals.data());
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_INT,
                       mesh.indices.data());
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        m_spContext->SwapBuffers();
        glFinish();
    }

private:
    HWND m_hWnd = CreateTopWindow(L"VelmoraBenchBare", CS_OWNDC);
    std::shared_ptr<const standin::Mesh> m_spMesh;
    std::unique_ptr<standin::GlContext> m_spContext;
    standin::FrameCamera m_camera;
};

double SecondsPerCall(const std::function<void()>& f, int nCalls) {
    LARGE_INTEGER frequency, start, stop;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    for (int i = 0; i < nCalls; ++i)
        f();
    ::QueryPerformanceCounter(&stop);
    return static_cast<double>(stop.QuadPart - start.QuadPart) /
           static_cast<double>(frequency.QuadPart) / nCalls;
}

double Median(std::vector<double> samples) {
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

struct FrameSeconds {
    double fBare = 0;
    double fViewer = 0;
};

// Median seconds per frame of the bare loop and of the viewer, from runs that alternate
// between the two, so that both meet the same load of the shared machine.
FrameSeconds MedianFrameSeconds(const std::wstring& path) {
    constexpr int kRuns = 9;
    constexpr int kFramesPerRun = 3;
    BareLoop bare(path);
    Viewer viewer;
    viewer.host.AddObjectFromModelFile(viewer.spEngine, viewer.spNodes, path.c_str());
    if (!bare.Ready() || !viewer.spHooks)
        return {};
    const std::function<void()> bareFrame = [&] {
        bare.DrawFrame();
    };
    const std::function<void()> viewerFrame = [&] {
        viewer.spHooks->DrawFrames(1);
    };
    bareFrame(); // warm-up: shaders compiled, arrays touched
    viewerFrame();
    std::vector<double> bareRuns, viewerRuns;
    for (int r = 0; r < kRuns; ++r) {
        bareRuns.push_back(SecondsPerCall(bareFrame, kFramesPerRun));
        viewerRuns.push_back(SecondsPerCall(viewerFrame, kFramesPerRun));
    }
    return {Median(bareRuns), Median(viewerRuns)};
}

// Seconds from AddObjectFromModelFile to the end of the first frame.
double FirstFrameSeconds(const std::wstring& path) {
    Viewer viewer;
    LARGE_INTEGER frequency, start, stop;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    viewer.host.AddObjectFromModelFile(viewer.spEngine, viewer.spNodes, path.c_str());
    viewer.spHooks->DrawFrames(1);
    ::QueryPerformanceCounter(&stop);
    return static_cast<double>(stop.QuadPart - start.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

LONGLONG FileBytes(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

} // namespace

int main() {
    ::OleInitialize(nullptr);
    bench::PrintHeader("Frame time at 800 x 600: the viewer against a bare OpenGL loop");
    const struct {
        const char* name;
        int nTriangles;
        double fTarget;
    } scenes[] = {{"10 k triangles", 10000, 1.5},
                  {"100 k triangles", 100000, 1.2},
                  {"1 M triangles", 1000000, 1.2}};
    for (const auto& scene : scenes) {
        const std::wstring path = WriteGridModel(scene.nTriangles, L"velmora_bench_grid.wrl");
        const FrameSeconds seconds = MedianFrameSeconds(path);
        bench::ReportRatio(scene.name, seconds.fBare, seconds.fViewer, scene.fTarget);
        ::DeleteFileW(path.c_str());
    }

    std::printf("\nFrom AddObjectFromModelFile to the first frame\n"
                "| file | triangles | seconds | growth against the previous row |\n"
                "|---|---|---|---|\n");
    double fPrevious = 0;
    for (const int nTriangles : {25000, 250000, 2500000}) {
        const std::wstring path = WriteGridModel(nTriangles, L"velmora_bench_load.wrl");
        const double fSeconds = FirstFrameSeconds(path);
        const double fMegabytes = static_cast<double>(FileBytes(path)) / (1 << 20);
        if (fPrevious > 0)
            std::printf("| %6.1f MB | %9d | %7.3f | %5.2fx |\n", fMegabytes, nTriangles, fSeconds,
                        fSeconds / fPrevious);
        else
            std::printf("| %6.1f MB | %9d | %7.3f | |\n", fMegabytes, nTriangles, fSeconds);
        std::fflush(stdout);
        fPrevious = fSeconds;
        ::DeleteFileW(path.c_str());
    }
    ::OleUninitialize();
    return 0;
}
