// Load to first picture: a generated 37 MB single-shape IndexedFaceSet of about 0.9 M triangles
// through the library's public road (CreateModelFromStream, every root added to the scene, the
// first frame drawn and read back), against the sum of what its parts need at least in the same
// run: the file read and its numbers converted with from_chars into arrays, and a bare OpenGL
// loop's first frame of those arrays, read back alike. Then each stage on its own, through the
// parts' own calls, and the peak working set at the first frame against the file's size.
//
// bench_load --write WORLD EMPTY   writes the world and an empty world, for a peer renderer
// bench_load --once WORLD          loads WORLD once through the public road, prints the seconds
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchHarness.h"
#include "BenchScenes.h"
#include "viewer/engine/EngineState.h"
#include "viewer/engine/StandinEngine.h"
#include "viewer/engine/VrmlParser.h"
#include "viewer/render/GlContext.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kGrid = 680; // 37 MB, 922 k triangles
constexpr int kRounds = 3;

double Now() {
    LARGE_INTEGER frequency, counter;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

template <class F> double Seconds(F&& f) {
    const double fStart = Now();
    f();
    return Now() - fStart;
}

void WriteWorld(FILE* f) {
    bench::FaceSetText(kGrid, [&](const char* p, size_t n) { std::fwrite(p, 1, n, f); });
}

double FileBytes(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return static_cast<double>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) |
                               data.nFileSizeLow);
}

std::string ReadWhole(const std::wstring& path) {
    std::string bytes;
    HANDLE hFile = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return bytes;
    bytes.resize(::GetFileSize(hFile, nullptr));
    DWORD nRead = 0;
    ::ReadFile(hFile, bytes.data(), static_cast<DWORD>(bytes.size()), &nRead, nullptr);
    ::CloseHandle(hFile);
    bytes.resize(nRead);
    return bytes;
}

SIZE_T PeakWorkingSet() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    ::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize;
}

// The public road, from the file's name to the first frame's pixels, in a viewer that shows
// its empty scene already; with pPeaks, the process's peak working set before the load, after
// the model is built, after it is added and after the picture.
double FirstPicture(const std::wstring& path, bool& bOk, SIZE_T* pPeaks = nullptr) {
    bench::Viewer viewer(kWidth, kHeight);
    std::vector<BYTE> pixels(size_t{4} * kWidth * kHeight);
    LONG nWidth = 0, nHeight = 0;
    viewer.spHooks->CaptureFrame(static_cast<ULONG>(pixels.size()), pixels.data(), &nWidth,
                                 &nHeight);
    if (pPeaks)
        *pPeaks++ = PeakWorkingSet();
    return Seconds([&] {
        CComPtr<IMFNodeObject> spModel =
            viewer.host.CreateModelFromStream(viewer.spEngine, path.c_str(), false);
        if (pPeaks)
            pPeaks[0] = PeakWorkingSet();
        bOk = spModel && viewer.AddRoots(spModel) > 0;
        if (pPeaks)
            pPeaks[1] = PeakWorkingSet();
        bOk = bOk && SUCCEEDED(viewer.spHooks->CaptureFrame(static_cast<ULONG>(pixels.size()),
                                                            pixels.data(), &nWidth, &nHeight));
        if (pPeaks)
            pPeaks[2] = PeakWorkingSet();
    });
}

// The baseline's arrays: the points and the faces' corners, as from_chars reads them.
struct Arrays {
    std::vector<float> points;
    std::vector<int32_t> coordIndex;
};

// Every number of the file into its array: the points' floats, then the indices' integers.
Arrays ReadNumbers(const std::string& text) {
    Arrays arrays;
    const char* p = text.data();
    const char* end = p + text.size();
    const char* pIndices = std::strstr(p, "coordIndex");
    const auto isNumberStart = [](char c) {
        return (c >= '0' && c <= '9') || c == '-';
    };
    for (; p < pIndices; ++p)
        if (isNumberStart(*p)) {
            float value = 0;
            p = std::from_chars(p, end, value).ptr;
            arrays.points.push_back(value);
        }
    for (; p < end; ++p)
        if (isNumberStart(*p)) {
            int32_t value = 0;
            p = std::from_chars(p, end, value).ptr;
            arrays.coordIndex.push_back(value);
        }
    return arrays;
}

// A bare OpenGL loop in a window of its own: the first frame of the arrays' triangles, read
// back as the viewer's first picture is.
class BareFrame {
public:
    BareFrame() = default;
    BareFrame(const BareFrame&) = delete;
    BareFrame& operator=(const BareFrame&) = delete;
    ~BareFrame() {
        m_spContext.reset();
        ::DestroyWindow(m_hWnd);
    }

    double FirstFrameSeconds(const Arrays& arrays) {
        std::vector<uint32_t> triangles;
        for (size_t b = 0, i = 0; i < arrays.coordIndex.size(); ++i) {
            if (arrays.coordIndex[i] >= 0)
                continue;
            for (size_t c = b + 1; c + 1 < i; ++c)
                triangles.insert(triangles.end(),
                                 {static_cast<uint32_t>(arrays.coordIndex[b]),
                                  static_cast<uint32_t>(arrays.coordIndex[c]),
                                  static_cast<uint32_t>(arrays.coordIndex[c + 1])});
            b = i + 1;
        }
        std::vector<BYTE> pixels(size_t{4} * kWidth * kHeight);
        if (!m_spContext)
            return 0;
        return Seconds([&] {
            m_spContext->MakeCurrent();
            glViewport(0, 0, kWidth, kHeight);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glEnable(GL_DEPTH_TEST);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(0, kGrid * 0.1, 0, kGrid * 0.1, -100, 100);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            glRotatef(90, 1, 0, 0);
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(3, GL_FLOAT, 0, arrays.points.data());
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(triangles.size()), GL_UNSIGNED_INT,
                           triangles.data());
            glDisableClientState(GL_VERTEX_ARRAY);
            glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            m_spContext->SwapBuffers();
        });
    }

private:
    HWND m_hWnd = bench::CreateTopWindow(L"VelmoraBenchBare", CS_OWNDC, kWidth, kHeight);
    std::unique_ptr<standin::GlContext> m_spContext = standin::GlContext::Create(m_hWnd);
};

enum Stage { kStream, kCopy, kValidate, kParse, kTakeIn, kCompile, kDraw, kReadBack, kStageCount };
constexpr const char* kStageNames[kStageCount] = {
    "file to stream (CreateStreamFromFile)",
    "stream to text (engine's read)",
    "UTF-8 and control character check",
    "parse and node building",
    "scene take-in (INodesCollection::Add)",
    "mesh compile (first frame less a later one)",
    "draw (a later frame)",
    "read-back (capture less a frame)",
};

// Each stage once, through the parts' own calls.
void TimeStages(const std::wstring& path, double (&seconds)[kStageCount], bool& bOk) {
    bench::Viewer viewer(kWidth, kHeight);
    IStream* pStream = nullptr;
    void* hGlobal = nullptr;
    seconds[kStream] = Seconds([&] {
        viewer.host.CreateStreamFromFile(viewer.spEngine, path.c_str(), &pStream, hGlobal, false);
    });
    CComPtr<IStream> spStream;
    spStream.Attach(pStream);
    CComPtr<IMFNodeObject> spModel;
    const double fEngine = Seconds([&] {
        bOk = spStream && SUCCEEDED(viewer.spEngine->CreateNodesFromStream(spStream, &spModel));
    });
    if (!bOk)
        return;
    std::string text = ReadWhole(path);
    seconds[kValidate] = Seconds([&] { bench::KeepAlive(standin::FirstInvalidByte(text, true)); });
    const auto spState = std::make_shared<standin::EngineState>();
    const double fParse =
        Seconds([&] { bench::KeepAlive(standin::ParseVrmlScene(spState, text).size()); });
    std::string().swap(text);
    seconds[kCopy] = fEngine - fParse;
    seconds[kParse] = fParse - seconds[kValidate];

    LONG nCount = 0;
    spModel->get_Count(&nCount);
    std::vector<CComPtr<INodeObject>> roots(static_cast<size_t>(nCount));
    for (LONG i = 0; i < nCount; ++i)
        spModel->get_Element(i, &roots[static_cast<size_t>(i)]);
    seconds[kTakeIn] = Seconds([&] {
        for (const CComPtr<INodeObject>& spRoot : roots) {
            VARIANT varAppend;
            varAppend.vt = VT_ERROR;
            varAppend.scode = DISP_E_PARAMNOTFOUND;
            viewer.spNodes->Add(spRoot, &varAppend);
        }
    });
    const double fFirstFrame = Seconds([&] { viewer.spHooks->DrawFrames(1); });
    seconds[kDraw] = Seconds([&] { viewer.spHooks->DrawFrames(1); });
    seconds[kCompile] = fFirstFrame - seconds[kDraw];
    std::vector<BYTE> pixels(size_t{4} * kWidth * kHeight);
    LONG nWidth = 0, nHeight = 0;
    const double fCapture = Seconds([&] {
        viewer.spHooks->CaptureFrame(static_cast<ULONG>(pixels.size()), pixels.data(), &nWidth,
                                     &nHeight);
    });
    seconds[kReadBack] = fCapture - seconds[kDraw];
}

double Median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

int RunLoadBenchmark() {
    const std::wstring path = bench::WriteTempFile(L"velmora_bench_first_picture.wrl", WriteWorld);
    const double fFileBytes = FileBytes(path);

    // Memory first, while the process's peak is that of a small program.
    bool bOk = true;
    SIZE_T peaks[4] = {};
    std::vector<double> pictures{FirstPicture(path, bOk, peaks)};
    const auto growth = [&](SIZE_T nPeak) {
        return static_cast<double>(nPeak - peaks[0]) / fFileBytes;
    };
    const double fMemoryRatio = growth(peaks[3]);

    std::vector<double> reads, numbers, bareFrames, stages[kStageCount];
    for (int nRound = 0; nRound < kRounds && bOk; ++nRound) {
        std::string text;
        reads.push_back(Seconds([&] { text = ReadWhole(path); }));
        Arrays arrays;
        numbers.push_back(Seconds([&] { arrays = ReadNumbers(text); }));
        std::string().swap(text);
        BareFrame bare;
        bareFrames.push_back(bare.FirstFrameSeconds(arrays));
        arrays = Arrays();
        double seconds[kStageCount] = {};
        TimeStages(path, seconds, bOk);
        for (int i = 0; i < kStageCount; ++i)
            stages[i].push_back(seconds[i]);
        if (nRound > 0)
            pictures.push_back(FirstPicture(path, bOk));
    }
    ::DeleteFileW(path.c_str());
    if (!bOk) {
        std::printf("the world did not load\n");
        return 1;
    }

    std::printf("\nLoad to first picture, %.1f MB single-shape IndexedFaceSet, %d x %d "
                "(medians of %d rounds)\n| stage | seconds |\n|---|---|\n",
                fFileBytes / 1e6, kWidth, kHeight, kRounds);
    double fStageSum = 0;
    for (int i = 0; i < kStageCount; ++i) {
        const double fStage = Median(stages[i]);
        fStageSum += fStage;
        std::printf("| %s | %.3f |\n", kStageNames[i], fStage);
    }
    std::printf("| sum of the stages | %.3f |\n", fStageSum);
    const double fRead = Median(reads), fNumbers = Median(numbers), fBare = Median(bareFrames);
    const double fPicture = Median(pictures);
    std::printf("baseline: file read %.3f s, from_chars into arrays %.3f s, bare first frame "
                "%.3f s\n",
                fRead, fNumbers, fBare);
    bench::PrintHeader("Load to first picture against its parts' limits");
    bench::ReportRatio("public road vs read + from_chars + frame", fRead + fNumbers + fBare,
                       fPicture, 3.0);
    std::printf("first picture in %.3f s (%s 1.0 s); peak working set grew by %.2fx the file "
                "(%s 3.00x): %.2fx once the model was built, %.2fx once it was added\n",
                fPicture, fPicture <= 1.0 ? "within" : "OVER", fMemoryRatio,
                fMemoryRatio <= 3.0 ? "within" : "OVER", growth(peaks[1]), growth(peaks[2]));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return bench::RunWithOle([&] {
        const auto wide = [](const char* psz) {
            const std::string s(psz);
            return std::wstring(s.begin(), s.end());
        };
        if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
            bench::WriteWholeFile(wide(argv[2]), WriteWorld);
            bench::WriteWholeFile(wide(argv[3]),
                                  [](FILE* f) { std::fputs("#VRML V2.0 utf8\n", f); });
            return 0;
        }
        if (argc == 3 && std::strcmp(argv[1], "--once") == 0) {
            bool bOk = false;
            const double fSeconds = FirstPicture(wide(argv[2]), bOk);
            std::printf("%.3f\n", fSeconds);
            return bOk ? 0 : 1;
        }
        return RunLoadBenchmark();
    });
}
