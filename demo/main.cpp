// The demo host application.
//
//   VelmoraDemo.exe [--headless] [world]
//
// Without a world it runs the scripted tour (its log goes to demo-log.txt); with one it opens
// that VRML97 world (.wrl, .wrz, .wrl.gz), every root node of it. On a desktop the window then
// stays open, with File > Open, files dropped on it, arrow keys and hover tips, until it is
// closed; the tour ends in its interactive world. With --headless (--tour is its older name)
// nobody is at the screen: the demo writes demo-screenshot.png (the tour's three models, or
// the world given), and the tour also demo-study-screenshot.png of its interactive world; it
// prints their paths and exits with 0 when the tour passed or the world opened, with 1
// otherwise. A world that cannot be opened is reported with the engine's reason
// and line:column on the error output, and on a desktop in a message box.
#include <ole2.h>

#include <commdlg.h>
#include <shellapi.h>

#include <cwchar>
#include <string>

#include "DemoHost.h"
#include "DemoLog.h"
#include "DemoTour.h"
#include "DemoWorld.h"
#include "Screenshot.h"
#include "atl/AtlResource.h"

namespace {

constexpr UINT WM_START = WM_APP + 1;
constexpr WORD kIdOpen = 101;
constexpr WORD kIdExit = 102;

struct DemoApp {
    CWindow mainWnd;
    CDemoHost* pHost = nullptr;
    bool bHeadless = false; // nobody at the screen: save the screenshot and exit
    CString strWorld;       // the world given on the command line
    bool bPassed = false;
};
DemoApp g_app;

void FinishDrop(HDROP hDrop) noexcept {
    ::DragFinish(hDrop);
}
using CUniqueDrop = CUniqueResource<HDROP, FinishDrop>;

void DestroyAccelerators(HACCEL hAccel) noexcept {
    ::DestroyAcceleratorTable(hAccel);
}
using CUniqueAccelerators = CUniqueResource<HACCEL, DestroyAccelerators>;

// Opens a world in place of the current one; a failure goes to the error output and, on a
// desktop, into a message box.
bool OpenAndReport(const CString& strPath) {
    CString strProblem;
    if (OpenWorld(*g_app.pHost, strPath, strProblem))
        return true;
    DemoLogError(L"cannot open the world: %ls", strProblem.GetString());
    if (!g_app.bHeadless)
        ::MessageBoxW(g_app.mainWnd, strProblem, L"The world cannot be opened",
                      MB_OK | MB_ICONERROR);
    return false;
}

// The standard open-file dialog for a world file; empty when it was cancelled.
CString AskForWorld(HWND hOwner) {
    wchar_t szFile[32768] = L"";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hOwner;
    ofn.lpstrFilter = L"VRML worlds (*.wrl;*.wrz;*.wrl.gz)\0*.wrl;*.wrz;*.wrl.gz\0"
                      L"All files (*.*)\0*.*\0";
    ofn.lpstrFile = szFile;
    ofn.nMaxFile = static_cast<DWORD>(std::size(szFile));
    ofn.lpstrTitle = L"Open a world";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    return ::GetOpenFileNameW(&ofn) ? CString(szFile) : CString();
}

// The first file dropped on the window.
CString DroppedFile(HDROP hDrop) {
    const CUniqueDrop drop(hDrop);
    const UINT nLength = ::DragQueryFileW(drop.get(), 0, nullptr, 0);
    if (nLength == 0)
        return CString();
    std::wstring path(nLength + 1, L'\0');
    const UINT nCopied = ::DragQueryFileW(drop.get(), 0, path.data(), nLength + 1);
    return CString(path.c_str(), static_cast<int>(nCopied));
}

HMENU CreateMainMenu() {
    HMENU hFile = ::CreatePopupMenu();
    ::AppendMenuW(hFile, MF_STRING, kIdOpen, L"&Open...\tCtrl+O");
    ::AppendMenuW(hFile, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(hFile, MF_STRING, kIdExit, L"E&xit");
    HMENU hMenu = ::CreateMenu();
    ::AppendMenuW(hMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(hFile), L"&File");
    return hMenu;
}

// What runs once the window is up: the tour or the world given, and without anyone at the
// screen the end (and for a world its picture).
void Start(HWND hWnd) {
    const bool bTour = g_app.strWorld.IsEmpty();
    if (bTour) {
        g_app.bPassed = RunDemoTour(*g_app.pHost, g_app.mainWnd, g_app.bHeadless);
    } else {
        g_app.bPassed = OpenAndReport(g_app.strWorld);
        if (!g_app.bHeadless)
            g_app.pHost->InitTipDlg();
    }
    if (!g_app.bHeadless)
        return;
    // The tour saves its own pictures as it goes. A world that did not open has none to show,
    // and one that opened has not passed until its picture is written.
    if (!bTour && g_app.bPassed)
        g_app.bPassed = SaveDemoPicture(hWnd, kDemoPicture);
    ::DestroyWindow(hWnd);
}

LRESULT CALLBACK MainWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    CDemoHost* pHost = g_app.pHost;
    switch (uMsg) {
    case WM_VIEWER_EVENT:
        if (pHost) {
            BOOL bHandled = TRUE;
            return pHost->SinkInvoke(uMsg, wParam, lParam, bHandled);
        }
        return 0;
    case WM_START:
        if (pHost)
            Start(hWnd);
        return 0;
    case WM_OPEN_WORLD:
        if (pHost)
            OpenAndReport(pHost->m_strPendingWorld);
        return 0;
    case WM_DROPFILES:
        if (const CString strPath = DroppedFile(reinterpret_cast<HDROP>(wParam));
            pHost && !strPath.IsEmpty())
            OpenAndReport(strPath);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == kIdOpen && pHost) {
            if (const CString strPath = AskForWorld(hWnd); !strPath.IsEmpty())
                OpenAndReport(strPath);
        } else if (LOWORD(wParam) == kIdExit) {
            ::DestroyWindow(hWnd);
        }
        return 0;
    case WM_SIZE:
        // The viewer fills the client area.
        if (pHost && pHost->m_view.m_window.IsWindow())
            pHost->m_view.m_window.MoveWindow(0, 0, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_TIMER:
        if (wParam == kHoverTimer && pHost)
            pHost->ShowHoverTip();
        return 0;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"--headless") == 0 || std::wcscmp(argv[i], L"--tour") == 0)
            g_app.bHeadless = true;
        else
            g_app.strWorld = argv[i];
    }
    if (FAILED(::OleInitialize(nullptr)))
        return 2;
    DemoLogOpen(L"demo-log.txt");

    WNDCLASSW wc{};
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"VelmoraDemoMain";
    ::RegisterClassW(&wc);
    // The menu belongs to the window, which destroys it.
    g_app.mainWnd = ::CreateWindowExW(WS_EX_ACCEPTFILES, wc.lpszClassName, L"VelmoraBase demo",
                                      WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40, 1000, 700,
                                      nullptr, CreateMainMenu(), wc.hInstance, nullptr);
    if (!g_app.mainWnd.IsWindow())
        return 2;
    ACCEL open{FCONTROL | FVIRTKEY, 'O', kIdOpen};
    const CUniqueAccelerators accelerators(::CreateAcceleratorTableW(&open, 1));
    int exitCode = 0;
    {
        CDemoHost host(&g_app.mainWnd);
        g_app.pHost = &host;
        g_app.mainWnd.ShowWindow(SW_SHOW);
        g_app.mainWnd.UpdateWindow();
        g_app.mainWnd.PostMessage(WM_START);

        MSG msg;
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (::TranslateAcceleratorW(g_app.mainWnd, accelerators.get(), &msg))
                continue;
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        g_app.pHost = nullptr;
        exitCode = g_app.bPassed ? 0 : 1;
    }
    ::OleUninitialize();
    return exitCode;
}
