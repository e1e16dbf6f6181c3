// Drawing speed: the viewer control's frame time for generated scenes of 10 k, 100 k and 1 M
// triangles and of 10 000 small shapes at 800 x 600, against a bare OpenGL loop in the same
// process that draws the same triangle arrays with the same matrices and state; a world of
// 100 000 shapes loaded and drawn; and the time from AddObjectFromModelFile to the first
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
#include "BenchScenes.h"
#include "VelmoraBase.h"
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

// A world of nShapes small shapes in rows across the default view, each a grid of 98 triangles
// in its own Transform with its own Material.
std::wstring WriteShapesModel(int nShapes, const wchar_t* pszName) {
    constexpr int kSide = 7; // quads a side
    const int nRow = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(nShapes))));
    const double fCell = 8.0 / nRow;
    return bench::WriteTempFile(pszName, [&](FILE* f) {
        std::fputs("#VRML V2.0 utf8\n", f);
        for (int s = 0; s < nShapes; ++s) {
            std::fprintf(f,
                         "Transform { translation %.4f %.4f 0 scale %.5f %.5f %.5f children "
                         "Shape { appearance Appearance { material Material { diffuseColor "
                         "%.2f %.2f %.2f } }\ngeometry IndexedFaceSet { coord Coordinate { "
                         "point [\n",
                         -4.0 + fCell * (s % nRow), -4.0 + fCell * (s / nRow), fCell / (kSide + 1),
                         fCell / (kSide + 1), fCell / (kSide + 1), (s % 10) / 10.0, (s % 7) / 7.0,
                         (s % 3) / 3.0);
            for (int j = 0; j <= kSide; ++j)
                for (int i = 0; i <= kSide; ++i)
                    std::fprintf(f, "%d %d %d ", i, j, (i * j) % 3);
            std::fputs("] }\ncoordIndex [\n", f);
            for (int j = 0; j < kSide; ++j)
                for (int i = 0; i < kSide; ++i) {
                    const int a = j * (kSide + 1) + i;
                    std::fprintf(f, "%d %d %d %d -1 ", a, a + 1, a + kSide + 2, a + kSide + 1);
                }
            std::fputs("] } } }\n", f);
        }
    });
}

// The bare loop: its own window and context, the meshes the viewer makes of the same file, and
// the state the viewer sets for them (headlight, each shape's matrix and material, depth test,
// culling, normals). Like the viewer, it asks for its context at the start of every frame.
class BareLoop {
public:
    explicit BareLoop(const std::wstring& path) {
        CComPtr<IEngine> spEngine;
        standin::CreateStandinEngine(&spEngine);
        standin::SceneCompiler compiler(spEngine, L"");
        m_list =
            compiler.Compile(standin::ReadModelFile(spEngine, path), standin::ViewerPosition{});
        const standin::Camera camera;
        m_camera = standin::CameraFrame(camera, kWidth, kHeight,
                                        standin::DepthRangeOf(m_list, camera.ViewMatrix()));
        m_spContext = standin::GlContext::Create(m_hWnd);
    }
    BareLoop(const BareLoop&) = delete;
    BareLoop& operator=(const BareLoop&) = delete;
    ~BareLoop() {
        m_spContext.reset();
        ::DestroyWindow(m_hWnd);
    }

    bool Ready() const { return !m_list.items.empty() && m_spContext; }

    void DrawFrame() {
        m_spContext->MakeCurrent();
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_NORMALIZE);
        glEnable(GL_CULL_FACE);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(glm::value_ptr(m_camera.projection));
        glMatrixMode(GL_MODELVIEW);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        for (const standin::DrawItem& item : m_list.items) {
            const standin::Material& m = item.material;
            const auto color = [](GLenum face, glm::vec3 c) {
                const GLfloat rgba[4] = {c.r, c.g, c.b, 1};
                glMaterialfv(GL_FRONT_AND_BACK, face, rgba);
            };
            color(GL_AMBIENT, m.diffuse * m.fAmbientIntensity);
            color(GL_DIFFUSE, m.diffuse);
            color(GL_SPECULAR, m.specular);
            color(GL_EMISSION, m.emissive);
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m.fShininess * 128);
            glLoadMatrixf(glm::value_ptr(m_camera.view * item.world));
            const standin::Mesh& mesh = *item.spMesh;
            glVertexPointer(3, GL_FLOAT, 0, mesh.positions.data());
            glNormalPointer(GL_FLOAT, 0, mesh.normals.data());
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_INT,
                           mesh.indices.data());
        }
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        m_spContext->SwapBuffers();
        glFinish();
    }

private:
    HWND m_hWnd = bench::CreateTopWindow(L"VelmoraBenchBare", CS_OWNDC, kWidth, kHeight);
    standin::DrawList m_list;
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
    bench::Viewer viewer(kWidth, kHeight);
    viewer.AddWholeWorld(path);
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
    bench::Viewer viewer(kWidth, kHeight);
    LARGE_INTEGER frequency, start, stop;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    viewer.host.AddObjectFromModelFile(viewer.spEngine, viewer.spNodes, path.c_str());
    viewer.spHooks->DrawFrames(1);
    ::QueryPerformanceCounter(&stop);
    return static_cast<double>(stop.QuadPart - start.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

// Whether a world of nShapes shapes loads whole and its first frame is drawn.
bool LoadsAndDraws(int nShapes) {
    const std::wstring path = WriteShapesModel(nShapes, L"velmora_bench_shapes.wrl");
    bench::Viewer viewer(kWidth, kHeight);
    LARGE_INTEGER frequency, start, stop;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    const long nAdded = viewer.AddWholeWorld(path);
    std::vector<BYTE> pixels(size_t{4} * kWidth * kHeight);
    LONG nWidth = 0, nHeight = 0;
    const bool bDrawn = SUCCEEDED(viewer.spHooks->CaptureFrame(static_cast<ULONG>(pixels.size()),
                                                               pixels.data(), &nWidth, &nHeight));
    ::QueryPerformanceCounter(&stop);
    LONG nMeshes = 0;
    viewer.spHooks->get_RenderCacheCount(&nMeshes);
    ::DeleteFileW(path.c_str());
    const bool bOk = nAdded == nShapes && bDrawn && nMeshes >= nShapes;
    std::printf("%d shapes: %ld roots added, %ld meshes, first picture %s in %.2f s\n", nShapes,
                nAdded, static_cast<long>(nMeshes), bDrawn ? "drawn" : "NOT drawn",
                static_cast<double>(stop.QuadPart - start.QuadPart) /
                    static_cast<double>(frequency.QuadPart));
    std::fflush(stdout);
    return bOk;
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
        std::wstring (*write)(int, const wchar_t*);
        int nCount; // triangles, or shapes
        double fTarget;
    } scenes[] = {{"10 k triangles", WriteGridModel, 10000, 1.5},
                  {"100 k triangles", WriteGridModel, 100000, 1.2},
                  {"1 M triangles", WriteGridModel, 1000000, 1.2},
                  {"10 000 shapes of 98 triangles", WriteShapesModel, 10000, 1.5}};
    for (const auto& scene : scenes) {
        const std::wstring path = scene.write(scene.nCount, L"velmora_bench_grid.wrl");
        const FrameSeconds seconds = MedianFrameSeconds(path);
        bench::ReportRatio(scene.name, seconds.fBare, seconds.fViewer, scene.fTarget);
        ::DeleteFileW(path.c_str());
    }
    const bool bManyShapes = LoadsAndDraws(100000);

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
    return bManyShapes ? 0 : 1;
}
