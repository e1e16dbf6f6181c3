// A minimal host, built against the installed package and run by the test suite: its main
// class derives from CVelmoraBase, its main window routes WM_VIEWER_EVENT to SinkInvoke, and it
// creates the viewer, shows a whole world in it and shifts the view. The README quotes it.
#include <ole2.h>

#include <cstdio>

#include "VelmoraBase.h"

class CMyApp : public CVelmoraBase {
public:
    using CVelmoraBase::CVelmoraBase;
    int m_nClicks = 0;
    void Click(CComPtr<IEngine>) override { ++m_nClicks; }
};

static CMyApp* g_pApp = nullptr;

static LRESULT CALLBACK MainProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_VIEWER_EVENT && g_pApp) {
        BOOL bHandled = TRUE;
        return g_pApp->SinkInvoke(uMsg, wParam, lParam, bHandled);
    }
    return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// Shows every root node of a model file: AddObjectFromModelFile adds one object (the first
// root the scene takes) and names it; a world of several roots needs all of them.
static LONG AddWholeWorld(CMyApp& app, CComPtr<IEngine> spEngine, CComPtr<INodesCollection> spNodes,
                          CString strPath) {
    CComPtr<IMFNodeObject> spModel = app.CreateModelFromStream(spEngine, strPath, false);
    LONG nCount = 0, nAdded = 0;
    if (!spModel || FAILED(spModel->get_Count(&nCount)))
        return 0;
    for (LONG i = 0; i < nCount; ++i) {
        CComPtr<INodeObject> spRoot;
        VARIANT varAppend; // a missing "before" argument: append
        varAppend.vt = VT_ERROR;
        varAppend.scode = DISP_E_PARAMNOTFOUND;
        if (SUCCEEDED(spModel->get_Element(i, &spRoot)) &&
            SUCCEEDED(spNodes->Add(spRoot, &varAppend)))
            ++nAdded;
    }
    return nAdded;
}

int wmain(int argc, wchar_t** argv) {
    ::OleInitialize(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = MainProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"MyAppMain";
    ::RegisterClassW(&wc);
    CWindow mainWnd(::CreateWindowExW(0, wc.lpszClassName, L"My app", WS_OVERLAPPEDWINDOW, 0, 0,
                                      640, 480, nullptr, nullptr, wc.hInstance, nullptr));
    int failures = 0;
    {
        CMyApp app(&mainWnd);
        g_pApp = &app;
        CAxWindow viewer;
        CComPtr<ICortona> spCortona;
        CComPtr<IEngine> spEngine;
        CComPtr<I3DViewService4> spView;
        CComPtr<INodesCollection> spNodes;
        app.CreateCortonaControl(&viewer, mainWnd, CRect()); // empty rectangle: whole client area
        app.InitCortonaInterface(&viewer, spCortona, spEngine, spView, spNodes);
        CString strWorld = argc > 1 ? argv[1] : L"C:\\models\\room.wrl";
        LONG nRoots = AddWholeWorld(app, spEngine, spNodes, strWorld);
        app.ViewTransfer(spView, 2, 1); // shift the view left by one step
        viewer.DestroyWindow();         // the viewer goes before the host object
        failures += nRoots < 2;

        // A viewer event reaches the override through a sink and the main window.
        CCortonaSink sink(mainWnd, nullptr);
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        sink.Invoke(DISPID_CLICK, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
        failures += app.m_nClicks != 1;

        std::vector<CString> parts;
        app.Split(L"a,b,c", L",", parts, false);
        failures += app.Join(parts, L"+") != L"a+b+c";
        g_pApp = nullptr;
    }
    mainWnd.DestroyWindow();
    ::OleUninitialize();
    std::printf("consumer: %s\n", failures ? "FAILED" : "ok");
    return failures;
}
