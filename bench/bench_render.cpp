// Drawing speed: the viewer control's frame time for generated scenes of 10 k, 100 k and 1 M
// triangles, of 10 000 small shapes, of 1 000 Text strings and of a Background panorama at
// 800 x 600, against a bare OpenGL loop in the same process that draws the same triangle arrays
// and images with the same matrices and state; a world of 100 000 shapes loaded and drawn; and
// the time from AddObjectFromModelFile to the first frame for generated IndexedFaceSet files of
// 1, 10 and 100 MB.
#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// nShapes small shapes in rows across the square of half side fExtent about the origin, each a
// grid of 98 triangles in its own Transform with its own Material.
void WriteShapes(FILE* f, int nShapes, double fExtent) {
    constexpr int kSide = 7; // quads a side
    const int nRow = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(nShapes))));
    const double fCell = 2 * fExtent / nRow;
    for (int s = 0; s < nShapes; ++s) {
        std::fprintf(f,
                     "Transform { translation %.4f %.4f 0 scale %.5f %.5f %.5f children "
                     "Shape { appearance Appearance { material Material { diffuseColor "
                     "%.2f %.2f %.2f } }\ngeometry IndexedFaceSet { coord Coordinate { "
                     "point [\n",
                     -fExtent + fCell * (s % nRow), -fExtent + fCell * (s / nRow),
                     fCell / (kSide + 1), fCell / (kSide + 1), fCell / (kSide + 1), (s % 10) / 10.0,
                     (s % 7) / 7.0, (s % 3) / 3.0);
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
}

// A world of nShapes small shapes across the default view.
std::wstring WriteShapesModel(int nShapes, const wchar_t* pszName) {
    return bench::WriteTempFile(pszName, [&](FILE* f) {
        std::fputs("#VRML V2.0 utf8\n", f);
        WriteShapes(f, nShapes, 4.0);
    });
}

// A world of nStrings short Text strings in rows across the default view, each a Shape with its
// own Material in its own Transform.
std::wstring WriteTextModel(int nStrings, const wchar_t* pszName) {
    const int nRow = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(nStrings))));
    const double fCell = 8.0 / nRow;
    return bench::WriteTempFile(pszName, [&](FILE* f) {
        std::fputs("#VRML V2.0 utf8\n", f);
        for (int s = 0; s < nStrings; ++s)
            std::fprintf(f,
                         "Transform { translation %.4f %.4f 0 children Shape { appearance "
                         "Appearance { material Material { diffuseColor %.2f %.2f %.2f } }\n"
                         "geometry Text { string \"Tag %d\" fontStyle FontStyle { size %.4f } } "
                         "} }\n",
                         -4.0 + fCell * (s % nRow), -4.0 + fCell * (s / nRow), (s % 10) / 10.0,
                         (s % 7) / 7.0, (s % 3) / 3.0, s, fCell / 3);
    });
}

// Writes a PNG file of nSide x nSide pixels through the platform's imaging component: a
// gradient in the colour given, so that each face of a panorama differs.
bool WritePng(const std::wstring& path, int nSide, const BYTE (&bgr)[3]) {
    const UINT nStride = static_cast<UINT>(nSide) * 3;
    std::vector<BYTE> pixels(static_cast<size_t>(nStride) * static_cast<UINT>(nSide));
    for (int y = 0; y < nSide; ++y)
        for (int x = 0; x < nSide; ++x)
            for (int c = 0; c < 3; ++c)
                pixels[static_cast<size_t>(y) * nStride + static_cast<size_t>(x) * 3 +
                       static_cast<size_t>(c)] = static_cast<BYTE>(bgr[c] * (x + y) / (2 * nSide));
    CComPtr<IWICImagingFactory> spFactory;
    CComPtr<IWICStream> spStream;
    CComPtr<IWICBitmapEncoder> spEncoder;
    CComPtr<IWICBitmapFrameEncode> spFrame;
    CComPtr<IPropertyBag2> spOptions;
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    return SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IWICImagingFactory,
                                        reinterpret_cast<void**>(&spFactory))) &&
           SUCCEEDED(spFactory->CreateStream(&spStream)) &&
           SUCCEEDED(spStream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
           SUCCEEDED(spFactory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &spEncoder)) &&
           SUCCEEDED(spEncoder->Initialize(spStream, WICBitmapEncoderNoCache)) &&
           SUCCEEDED(spEncoder->CreateNewFrame(&spFrame, &spOptions)) &&
           SUCCEEDED(spFrame->Initialize(spOptions)) &&
           SUCCEEDED(spFrame->SetSize(static_cast<UINT>(nSide), static_cast<UINT>(nSide))) &&
           SUCCEEDED(spFrame->SetPixelFormat(&format)) && format == GUID_WICPixelFormat24bppBGR &&
           SUCCEEDED(spFrame->WritePixels(static_cast<UINT>(nSide), nStride,
                                          static_cast<UINT>(pixels.size()), pixels.data())) &&
           SUCCEEDED(spFrame->Commit()) && SUCCEEDED(spEncoder->Commit());
}

// The six panorama images of a Background, 64 x 64 pixels each, in the temporary folder.
constexpr const wchar_t* kPanoramaFaces[] = {L"front", L"back", L"left",
                                             L"right", L"top",  L"bottom"};

std::wstring PanoramaImagePath(size_t nFace) {
    wchar_t szTemp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, szTemp);
    return std::wstring(szTemp) + L"velmora_bench_panorama_" + kPanoramaFaces[nFace] + L".png";
}

// A world of a Background with six panorama images and nShapes small shapes in the middle of
// the view, which leave most of the panorama to be seen.
std::wstring WritePanoramaModel(int nShapes, const wchar_t* pszName) {
    static constexpr BYTE kColors[][3] = {{255, 64, 64},  {64, 255, 64},  {64, 64, 255},
                                          {255, 255, 64}, {255, 64, 255}, {64, 255, 255}};
    std::string urls;
    for (size_t nFace = 0; nFace < std::size(kPanoramaFaces); ++nFace) {
        const std::wstring path = PanoramaImagePath(nFace);
        if (!WritePng(path, 64, kColors[nFace]))
            return {};
        std::string url(path.begin(), path.end()); // the temporary folder's name is ASCII here
        std::replace(url.begin(), url.end(), '\\', '/');
        const std::wstring face = kPanoramaFaces[nFace];
        urls += std::string(face.begin(), face.end()) + "Url \"" + url + "\"\n";
    }
    return bench::WriteTempFile(pszName, [&](FILE* f) {
        std::fprintf(f, "#VRML V2.0 utf8\nBackground {\n%s}\n", urls.c_str());
        WriteShapes(f, nShapes, 1.5);
    });
}

void DeletePanoramaImages() {
    for (size_t nFace = 0; nFace < std::size(kPanoramaFaces); ++nFace)
        ::DeleteFileW(PanoramaImagePath(nFace).c_str());
}

// The bare loop: its own window and context, the meshes and panorama images the viewer makes of
// the same file, and the state the viewer sets for them (headlight, each shape's matrix and
// material, depth test, culling and two-sided lighting as each mesh asks, normals; the panorama's
// cube with the background's matrices). Like the viewer, it asks for its context at the start of
// every frame.
class BareLoop {
public:
    explicit BareLoop(const std::wstring& path) {
        CComPtr<IEngine> spEngine;
        standin::CreateStandinEngine(&spEngine);
        // The roots join the engine's scene as in the viewer, which binds the first Background.
        CComPtr<INodesCollection> spNodes;
        spEngine->get_Nodes(&spNodes);
        for (const CComPtr<INodeObject>& spRoot : standin::ReadModelFile(spEngine, path)) {
            VARIANT varAppend;
            varAppend.vt = VT_ERROR;
            varAppend.scode = DISP_E_PARAMNOTFOUND;
            spNodes->Add(spRoot, &varAppend);
        }
        standin::SceneCompiler compiler(spEngine, L"");
        m_list = compiler.Compile(standin::SceneRoots(spEngine), standin::ViewerPosition{});
        const standin::Camera camera;
        m_camera = standin::CameraFrame(camera, kWidth, kHeight,
                                        standin::DepthRangeOf(m_list, camera.ViewMatrix()));
        m_spContext = standin::GlContext::Create(m_hWnd);
        if (m_list.backgroundSphere && m_spContext && m_spContext->MakeCurrent())
            for (size_t nFace = 0; nFace < m_panorama.size(); ++nFace)
                if (const auto& spImage = m_list.backgroundSphere->panorama[nFace])
                    m_panorama[nFace] = Upload(*spImage);
    }
    BareLoop(const BareLoop&) = delete;
    BareLoop& operator=(const BareLoop&) = delete;
    ~BareLoop() {
        if (m_spContext)
            m_spContext->MakeCurrent();
        for (standin::CUniqueGlTexture& texture : m_panorama)
            texture.reset();
        m_spContext.reset();
        ::DestroyWindow(m_hWnd);
    }

    bool Ready() const { return !m_list.items.empty() && m_spContext; }

    void DrawFrame() {
        m_spContext->MakeCurrent();
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (m_list.backgroundSphere)
            DrawPanorama();
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_NORMALIZE);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(glm::value_ptr(m_camera.projection));
        glMatrixMode(GL_MODELVIEW);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        std::optional<bool> solid;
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
            if (solid != mesh.bSolid) {
                solid = mesh.bSolid;
                if (mesh.bSolid)
                    glEnable(GL_CULL_FACE);
                else
                    glDisable(GL_CULL_FACE);
                glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, mesh.bSolid ? GL_FALSE : GL_TRUE);
            }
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
    // As the viewer uploads an image of a panorama (OpenGL 1.2 and 1.4 names that opengl32's
    // header lacks).
    static standin::CUniqueGlTexture Upload(const standin::TextureImage& image) {
        constexpr GLenum kClampToEdge = 0x812F, kGenerateMipmap = 0x8191;
        standin::CUniqueGlTexture texture;
        glGenTextures(1, texture.put());
        glBindTexture(GL_TEXTURE_2D, texture.get());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, kClampToEdge);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, kClampToEdge);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, kGenerateMipmap, GL_TRUE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.nWidth, image.nHeight, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, image.rgba.data());
        return texture;
    }

    // The panorama's images on the faces of a cube about the eye, turned with the view only,
    // between near and far planes about the unit cube.
    void DrawPanorama() {
        static constexpr float kFaces[6][4][3] = {
            {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}},
            {{1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}},
            {{-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}},
            {{1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {1, 1, -1}},
            {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
            {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
        };
        static constexpr float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        constexpr float kNear = 0.1f, kFar = 10.0f;
        glm::mat4 projection = m_camera.projection;
        projection[2][2] = (kFar + kNear) / (kNear - kFar);
        projection[3][2] = 2 * kFar * kNear / (kNear - kFar);
        glm::mat4 turn = m_camera.view;
        turn[3] = glm::vec4(0, 0, 0, 1);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(glm::value_ptr(projection));
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(glm::value_ptr(turn * m_list.backgroundSphere->rotation));
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glColor4f(1, 1, 1, 1);
        for (size_t nFace = 0; nFace < m_panorama.size(); ++nFace) {
            if (!m_panorama[nFace])
                continue;
            glBindTexture(GL_TEXTURE_2D, m_panorama[nFace].get());
            glBegin(GL_QUADS);
            for (int i = 0; i < 4; ++i) {
                glTexCoord2fv(kCorners[i]);
                glVertex3fv(kFaces[nFace][i]);
            }
            glEnd();
        }
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
    }

    HWND m_hWnd = bench::CreateTopWindow(L"VelmoraBenchBare", CS_OWNDC, kWidth, kHeight);
    standin::DrawList m_list;
    std::unique_ptr<standin::GlContext> m_spContext;
    standin::FrameCamera m_camera;
    std::array<standin::CUniqueGlTexture, 6> m_panorama;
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

// With arguments, only the frame-time rows whose names hold one of them run, and nothing after
// them: a quick look at a few rows.
int main(int argc, char** argv) {
    const std::vector<std::string> only(argv + 1, argv + argc);
    ::OleInitialize(nullptr);
    bench::PrintHeader("Frame time at 800 x 600: the viewer against a bare OpenGL loop");
    const struct {
        const char* name;
        std::wstring (*write)(int, const wchar_t*);
        int nCount; // triangles, shapes or strings
        double fTarget;
    } scenes[] = {{"10 k triangles", WriteGridModel, 10000, 1.5},
                  {"100 k triangles", WriteGridModel, 100000, 1.2},
                  {"1 M triangles", WriteGridModel, 1000000, 1.2},
                  {"10 000 shapes of 98 triangles", WriteShapesModel, 10000, 1.5},
                  {"1 000 Text strings", WriteTextModel, 1000, 1.2},
                  {"Background panorama and 100 shapes", WritePanoramaModel, 100, 1.2}};
    for (const auto& scene : scenes) {
        if (!only.empty() && std::none_of(only.begin(), only.end(), [&](const std::string& part) {
                return std::string_view(scene.name).find(part) != std::string_view::npos;
            }))
            continue;
        const std::wstring path = scene.write(scene.nCount, L"velmora_bench_grid.wrl");
        const FrameSeconds seconds = MedianFrameSeconds(path);
        bench::ReportRatio(scene.name, seconds.fBare, seconds.fViewer, scene.fTarget);
        ::DeleteFileW(path.c_str());
    }
    DeletePanoramaImages();
    if (!only.empty()) {
        ::OleUninitialize();
        return 0;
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
