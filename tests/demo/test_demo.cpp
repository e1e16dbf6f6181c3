// The demo host run as a user runs it without a display: a world file on its command line. It
// shows every root node of the world in its screenshot and exits 0; a world it cannot open
// makes it exit non-zero, saying why and, for a refused text, where the engine stopped.
#include <windows.h>
#include <wincodec.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestData.h"
#include "TestFiles.h"
#include "VelmoraBase.h"
#include "atl/AtlResource.h"

namespace {

namespace fs = std::filesystem;

struct DemoRun {
    DWORD dwExitCode = 0;
    std::string output; // standard and error output together
};

// VelmoraDemo.exe, built beside this test, run in a folder of its own until it ends.
DemoRun RunDemo(const fs::path& folder, const std::wstring& arguments) {
    DemoRun run;
    wchar_t szSelf[MAX_PATH];
    ::GetModuleFileNameW(nullptr, szSelf, MAX_PATH);
    const fs::path demo = fs::path(szSelf).parent_path() / L"VelmoraDemo.exe";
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
