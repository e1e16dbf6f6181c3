// Loads every .wrl file of a folder with the stand-in engine and reports, one line per file,
// whether it loaded, was refused (with the engine's reason and position), crashed or hung, and
// how long the load took. Each file is loaded in a child process of this tool, so a crash or a
// hang names its file and the run goes on.
//
//   vrml_corpus.exe <folder>        every *.wrl file of the folder, then a summary
//   vrml_corpus.exe --load <file>   one file, in this process (what the children run)
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <ole2.h>
#include <shellapi.h>

#include "BenchHarness.h"
#include "VelmoraBase.h"
#include "atl/AtlResource.h"
#include "viewer/engine/EngineTestHooks.h"
#include "viewer/engine/StandinEngine.h"

namespace {

// Exit codes of a child; anything else is a crash.
enum LoadExit { kLoaded = 0, kRefused = 1, kUnreadable = 2 };
constexpr DWORD kHangMilliseconds = 30'000;
constexpr double kSlowSeconds = 2.0;

std::string ReadWholeFile(const std::wstring& path, bool& bRead) {
    std::string text;
    bRead = false;
    CUniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !::GetFileSizeEx(file.get(), &size) || size.QuadPart > INT32_MAX)
        return text;
    text.resize(static_cast<size_t>(size.QuadPart));
    DWORD nRead = 0;
    bRead = text.empty() || (::ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()),
                                        &nRead, nullptr) &&
                             nRead == text.size());
    return text;
}

double SecondsSince(const LARGE_INTEGER& start) {
    LARGE_INTEGER now{}, frequency{};
    ::QueryPerformanceCounter(&now);
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - start.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

// Prints "loaded N roots" or "refused line:column reason" with the load time.
int LoadOne(const std::wstring& path) {
    bool bRead = false;
    const std::string text = ReadWholeFile(path, bRead);
    CComPtr<IEngine> spEngine;
    CComPtr<IStream> spStream;
    if (!bRead || FAILED(standin::CreateStandinEngine(&spEngine)) ||
        FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, &spStream)) ||
        FAILED(spStream->Write(text.data(), static_cast<ULONG>(text.size()), nullptr)) ||
        FAILED(spStream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr))) {
        std::printf("unreadable\n");
        return kUnreadable;
    }
    LARGE_INTEGER start{};
    ::QueryPerformanceCounter(&start);
    CComPtr<IMFNodeObject> spModel;
    const HRESULT hr = spEngine->CreateNodesFromStream(spStream, &spModel);
    const double dSeconds = SecondsSince(start);
    if (SUCCEEDED(hr) && spModel) {
        long nRoots = 0;
        spModel->get_Count(&nRoots);
        std::printf("loaded %ld roots in %.1f ms\n", nRoots, dSeconds * 1e3);
        return kLoaded;
    }
    CComQIPtr<IEngineTestHooks> spHooks(spEngine);
    CUniqueBstr reason;
    LONG nLine = 0, nColumn = 0;
    if (spHooks)
        spHooks->GetLoadError(reason.put(), &nLine, &nColumn);
    std::printf("refused 0x%08lX at %ld:%ld: %ls\n", static_cast<unsigned long>(hr), nLine, nColumn,
                reason ? reason.get() : L"(no reason)");
    return kRefused;
}

void CloseFind(HANDLE hFind) noexcept {
    ::FindClose(hFind);
}
using CUniqueFind = CUniqueResource<HANDLE, CloseFind, -1>;

void FreeArgv(wchar_t** argv) noexcept {
    ::LocalFree(argv);
}
using CUniqueArgv = CUniqueResource<wchar_t**, FreeArgv>;

std::vector<std::wstring> WrlFilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    CUniqueFind find(::FindFirstFileW((folder + L"\\*.wrl").c_str(), &found));
    if (!find)
        return names;
    do
        names.emplace_back(found.cFileName);
    while (::FindNextFileW(find.get(), &found));
    std::sort(names.begin(), names.end());
    return names;
}

// Runs "--load file" in a child that shares this console; returns its exit code, or the
// hang marker when it had to be stopped.
constexpr DWORD kHung = 0xFFFFFFFF;
DWORD LoadInChild(const std::wstring& self, const std::wstring& file) {
    std::wstring command = L"\"" + self + L"\" --load \"" + file + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(self.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process))
        return kUnreadable;
    CUniqueHandle hProcess(process.hProcess);
    CUniqueHandle hThread(process.hThread);
    if (::WaitForSingleObject(hProcess.get(), kHangMilliseconds) != WAIT_OBJECT_0) {
        ::TerminateProcess(hProcess.get(), kHung);
        ::WaitForSingleObject(hProcess.get(), INFINITE);
        return kHung;
    }
    DWORD exitCode = kUnreadable;
    ::GetExitCodeProcess(hProcess.get(), &exitCode);
    return exitCode;
}

int CheckFolder(const std::wstring& folder) {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    int nLoaded = 0, nRefused = 0, nBroken = 0, nSlow = 0;
    for (const std::wstring& name : WrlFilesIn(folder)) {
        std::printf("%ls: ", name.c_str());
        std::fflush(stdout);
        LARGE_INTEGER start{};
        ::QueryPerformanceCounter(&start);
        const DWORD exitCode = LoadInChild(self, folder + L"\\" + name);
        const double dSeconds = SecondsSince(start);
        if (exitCode == kLoaded)
            ++nLoaded;
        else if (exitCode == kRefused)
            ++nRefused;
        else if (exitCode == kHung)
            std::printf("HUNG after %.0f s\n", dSeconds);
        else if (exitCode != kUnreadable)
            std::printf("CRASHED with 0x%08lX\n", static_cast<unsigned long>(exitCode));
        nBroken += exitCode != kLoaded && exitCode != kRefused;
        if (dSeconds > kSlowSeconds && exitCode != kHung) {
            ++nSlow;
            std::printf("  SLOW: %.1f s\n", dSeconds);
        }
        std::fflush(stdout);
    }
    std::printf("%d loaded, %d refused, %d crashed, hung or unreadable, %d slow\n", nLoaded,
                nRefused, nBroken, nSlow);
    return nBroken == 0 ? 0 : 1;
}

} // namespace

int main() {
    int argc = 0;
    const CUniqueArgv args(::CommandLineToArgvW(::GetCommandLineW(), &argc));
    wchar_t** argv = args.get();
    if (argv && argc == 3 && std::wstring(argv[1]) == L"--load")
        return bench::RunWithOle([&] { return LoadOne(argv[2]); }, kUnreadable);
    if (!argv || argc != 2) {
        std::fprintf(stderr, "usage: vrml_corpus <folder> | --load <file>\n");
        return 2;
    }
    return CheckFolder(argv[1]);
}
