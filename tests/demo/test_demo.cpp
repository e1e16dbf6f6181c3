// The demo host run as a user runs it without a display. Its scripted tour passes every step,
// the interactive world's included, and saves both pictures. With a world file on its command
// line it shows every root node of the world in its screenshot and exits 0; a world it cannot
// open makes it exit non-zero, saying why and, for a refused text, where the engine stopped.
#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "TestData.h"
#include "TestFiles.h"
#include "VelmoraBase.h"
#include "atl/AtlResource.h"
#include "reader/PackedModel.h"

namespace {

namespace fs = std::filesystem;

// Where VelmoraDemo.exe and its demo-data folder are: beside this test.
fs::path BinFolder() {
    wchar_t szSelf[MAX_PATH];
    ::GetModuleFileNameW(nullptr, szSelf, MAX_PATH);
    return fs::path(szSelf).parent_path();
}

struct DemoRun {
    DWORD dwExitCode = 0;
    std::string output; // standard and error output together
};

// VelmoraDemo.exe, built beside this test, run in a folder of its own until it ends.
DemoRun RunDemo(const fs::path& folder, const std::wstring& arguments) {
    DemoRun run;
    const fs::path demo = BinFolder() / L"VelmoraDemo.exe";
    std::wstring command = L"\"" + demo.wstring() + L"\" --headless " + arguments;

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE hRead = nullptr, hWrite = nullptr;
    EXPECT_TRUE(::CreatePipe(&hRead, &hWrite, &inherit, 0));
    const CUniqueHandle read(hRead);
    CUniqueHandle write(hWrite);
    ::SetHandleInformation(read.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = write.get();
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(demo.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          folder.c_str(), &startup, &process)) {
        ADD_FAILURE() << "cannot start " << demo << ": " << ::GetLastError();
        return run;
    }
    const CUniqueHandle hProcess(process.hProcess);
    const CUniqueHandle hThread(process.hThread);
    write.reset(); // the pipe ends when the demo's copy of it closes
    char chunk[4096];
    DWORD nRead = 0;
    while (::ReadFile(read.get(), chunk, sizeof chunk, &nRead, nullptr) && nRead > 0)
        run.output.append(chunk, nRead);
    ::WaitForSingleObject(hProcess.get(), INFINITE);
    ::GetExitCodeProcess(hProcess.get(), &run.dwExitCode);
    return run;
}

// A PNG file's pixels as 24-bit BGR rows from the top, decoded by the imaging component; no
// rows when it is not a PNG file.
struct Picture {
    UINT nWidth = 0;
    UINT nHeight = 0;
    std::vector<BYTE> bgr;

    bool Like(UINT x, UINT y, BYTE r, BYTE g, BYTE b) const {
        const BYTE* p = &bgr[(static_cast<size_t>(y) * nWidth + x) * 3];
        return std::abs(p[2] - r) <= 12 && std::abs(p[1] - g) <= 12 && std::abs(p[0] - b) <= 12;
    }
};

Picture ReadPng(const fs::path& path) {
    Picture picture;
    CComPtr<IWICImagingFactory> spFactory;
    CComPtr<IWICBitmapDecoder> spDecoder;
    CComPtr<IWICBitmapFrameDecode> spFrame;
    CComPtr<IWICFormatConverter> spConverter;
    GUID format{};
    if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICImagingFactory, reinterpret_cast<void**>(&spFactory))) ||
        FAILED(spFactory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                    WICDecodeMetadataCacheOnDemand, &spDecoder)) ||
        FAILED(spDecoder->GetContainerFormat(&format)) || format != GUID_ContainerFormatPng ||
        FAILED(spDecoder->GetFrame(0, &spFrame)) ||
        FAILED(spFactory->CreateFormatConverter(&spConverter)) ||
        FAILED(spConverter->Initialize(spFrame, GUID_WICPixelFormat24bppBGR,
                                       WICBitmapDitherTypeNone, nullptr, 0,
                                       WICBitmapPaletteTypeCustom)) ||
        FAILED(spConverter->GetSize(&picture.nWidth, &picture.nHeight)))
        return Picture();
    picture.bgr.resize(static_cast<size_t>(picture.nWidth) * picture.nHeight * 3);
    if (FAILED(spConverter->CopyPixels(nullptr, picture.nWidth * 3,
                                       static_cast<UINT>(picture.bgr.size()), picture.bgr.data())))
        return Picture();
    return picture;
}

// A folder of the Unix file system as Wine's drive for the Unix root shows it.
fs::path UnixFolder(const char* pszPath) {
    std::wstring path = L"Z:" + std::wstring(pszPath, pszPath + std::strlen(pszPath));
    for (wchar_t& ch : path)
        if (ch == L'/')
            ch = L'\\';
    return fs::path(path);
}

// Each step of the tour's output with the result logged for it ("ok", "skipped", "FAILED"),
// in the order they ran.
std::vector<std::pair<std::string, std::string>> StepResults(const std::string& output) {
    std::vector<std::pair<std::string, std::string>> steps;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("step: ", 0) == 0)
            steps.emplace_back(line.substr(6), "");
        else if (!steps.empty() && steps.back().second.empty() &&
                 (line == "  ok" || line == "  skipped" || line == "  FAILED"))
            steps.back().second = line.substr(2);
    }
    return steps;
}

// The whole tour, with its models placed as scripts/in-display-demo.sh places them: the build
// copies the plain ones to demo-data; the stool is packed for the model reader and the chair
// goes on the file server. Each step checks what it did through the library (the interactive
// world's: the globe's rotation after a drag, the Switch's choice and the label after each click
// on the button, the bound Viewpoint and the camera after a click on the board), so the tour
// passes only when every one of them did what it shows.
TEST(DemoTour, EveryStepPassesAndBothPicturesAreSaved) {
    const char* pszPort = std::getenv("VELMORA_HTTP_PORT");
    const char* pszServerRoot = std::getenv("VELMORA_HTTP_ROOT");
    ASSERT_TRUE(pszPort && pszServerRoot)
        << "VELMORA_HTTP_PORT/VELMORA_HTTP_ROOT unset: no file server (scripts/nginx.sh starts "
           "one) for the tour's download";
    const fs::path models = VELMORA_DEMO_MODELS;
    const fs::path data = BinFolder() / L"demo-data";
    ASSERT_TRUE(fs::exists(data / L"study.wrl")) << "the build copies the plain models to " << data;
    ASSERT_HRESULT_SUCCEEDED(
        standin::PackModelFile((models / L"stool.wrl").c_str(), (data / L"stool.vmpk").c_str()));
    const fs::path served =
        UnixFolder(pszServerRoot) / CVelmoraBase(nullptr).m_strServiceName.GetString();
    fs::create_directories(served);
    fs::copy_file(models / L"chair.wrl", served / L"chair.wrl",
                  fs::copy_options::overwrite_existing);

    const ScratchFolder folder(L"velmora_demo_tour");
    const DemoRun run = RunDemo(folder.Path(), L"");
    const auto steps = StepResults(run.output);
    std::string notPassed;
    for (const auto& [step, result] : steps)
        if (result != "ok")
            notPassed += step + ": " + (result.empty() ? "no result" : result) + "\n";
    EXPECT_EQ("", notPassed) << run.output;
    EXPECT_EQ(0u, run.dwExitCode) << (notPassed.empty() ? run.output : "(the log is above)");
    for (const char* pszStep :
         {"a click on an object names it in the tip", "the models' picture is saved",
          "the interactive world opens in a new viewer",
          "a drag turns the globe through its SphereSensor",
          "the button switches the lamp through a Script",
          "the interactive world's picture is saved", "the board binds the close-up Viewpoint"}) {
        const auto ran = [&](const auto& step) {
            return step.first == pszStep;
        };
        EXPECT_EQ(1, std::count_if(steps.begin(), steps.end(), ran)) << pszStep;
    }
    for (const wchar_t* pszPicture : {L"demo-screenshot.png", L"demo-study-screenshot.png"}) {
        const Picture picture = ReadPng(folder.Path() / pszPicture);
        EXPECT_GT(picture.nWidth, 200u) << "no PNG picture " << fs::path(pszPicture);
    }
}

// The box stands behind three roots of settings, the last of them the dark blue sky: the middle
// of the picture is red and its edge blue only when every root reached the scene.
TEST(DemoWorld, OpensEveryRootOfTheWorldAndSavesItsPicture) {
    const ScratchFolder folder(L"velmora_demo_world");
    const DemoRun run =
        RunDemo(folder.Path(), L"\"" + TestDataPath(L"box_after_settings.wrl") + L"\"");
    EXPECT_EQ(0u, run.dwExitCode) << run.output;
    const fs::path shot = folder.Path() / L"demo-screenshot.png";
    EXPECT_NE(std::string::npos, run.output.find("screenshot: ")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("demo-screenshot.png")) << run.output;

    const Picture picture = ReadPng(shot);
    ASSERT_GT(picture.nWidth, 200u) << "no PNG picture at " << shot;
    ASSERT_GT(picture.nHeight, 200u);
    int nRed = 0;
    const UINT cx = picture.nWidth / 2, cy = picture.nHeight / 2;
    for (UINT y = cy - 10; y <= cy + 10; ++y)
        for (UINT x = cx - 10; x <= cx + 10; ++x)
            nRed += picture.Like(x, y, 255, 0, 0) ? 1 : 0;
    EXPECT_GT(nRed, 21 * 21 / 2) << "the box is not in the middle";
    EXPECT_TRUE(picture.Like(picture.nWidth / 10, picture.nHeight * 9 / 10, 0, 0, 102))
        << "the world's sky is not behind it";
}

// Each world that cannot be opened: the exit code says so, and the output says why.
TEST(DemoWorld, AWorldThatCannotBeOpenedExitsNonZeroWithTheReason) {
    const ScratchFolder folder(L"velmora_demo_refused");
    const struct {
        const wchar_t* pszFile;
        const char* pszContent; // nullptr: no such file
        const char* pszSaid;
    } cases[] = {
        {L"broken.wrl", "#VRML V2.0 utf8\nGroup {\n  children [ Cube {} ] }\n",
         "broken.wrl:3:14: unknown node type 'Cube'"},
        {L"binary.wrz",
         "\x7F"
         "ELF\x02\x01\x01\xFF\xFE",
         "binary.wrz:1:1: not VRML97 text"},
        {L"empty.wrl", "", "empty.wrl: the file is empty"},
        {L"missing.wrl", nullptr, "missing.wrl: no such file"},
    };
    for (const auto& world : cases) {
        const fs::path path = folder.Path() / world.pszFile;
        if (world.pszContent)
            WriteBytes(path, std::string(world.pszContent, std::strlen(world.pszContent)));
        const DemoRun run = RunDemo(folder.Path(), world.pszFile);
        EXPECT_NE(0u, run.dwExitCode) << run.output;
        EXPECT_NE(std::string::npos, run.output.find(world.pszSaid)) << run.output;
        EXPECT_FALSE(fs::exists(folder.Path() / L"demo-screenshot.png")) << world.pszSaid;
    }
}

} // namespace
