// What several benchmarks share: generated VRML worlds, written in pieces so that writing them
// does not raise the process's peak working set, and the viewer control created through the
// library in a top-level window of a given client size.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

#include "VelmoraBase.h"
#include "viewer/control/ViewerTestHooks.h"

namespace bench {

// A terrain of nGrid x nGrid points as one IndexedFaceSet of quads, as exporters write it: one
// point and one face a line. Each line goes to sink(text, length).
template <class Sink> void FaceSetText(int nGrid, Sink&& sink) {
    const auto put = [&](const char* psz) {
        sink(psz, std::char_traits<char>::length(psz));
    };
    put("#VRML V2.0 utf8\nDEF Terrain Shape {\n  geometry IndexedFaceSet {\n"
        "    coord Coordinate {\n      point [\n");
    char line[96];
    for (int z = 0; z < nGrid; ++z)
        for (int x = 0; x < nGrid; ++x) {
            const int n = std::snprintf(line, sizeof line, "        %.6f %.6f %.6f,\n", x * 0.1,
                                        (x * z % 7) * 0.01, z * 0.1);
            sink(line, static_cast<size_t>(n));
        }
    put("      ]\n    }\n    coordIndex [\n");
    for (int z = 0; z + 1 < nGrid; ++z)
        for (int x = 0; x + 1 < nGrid; ++x) {
            const int i = z * nGrid + x;
            const int n = std::snprintf(line, sizeof line, "      %d, %d, %d, %d, -1,\n", i, i + 1,
                                        i + nGrid + 1, i + nGrid);
            sink(line, static_cast<size_t>(n));
        }
    put("    ]\n  }\n}\n");
}

// Writes the file at path through write(FILE*).
template <class Write> void WriteWholeFile(const std::wstring& path, Write&& write) {
    if (FILE* f = _wfopen(path.c_str(), L"wb")) {
        write(f);
        std::fclose(f);
    }
}

// The same for a file of the temporary folder; its path.
template <class Write> std::wstring WriteTempFile(const wchar_t* pszName, Write&& write) {
    wchar_t szTemp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, szTemp);
    const std::wstring path = std::wstring(szTemp) + pszName;
    WriteWholeFile(path, write);
    return path;
}

inline HWND CreateTopWindow(const wchar_t* pszClass, DWORD dwClassStyle, int nWidth, int nHeight) {
    WNDCLASSW wc{};
    wc.style = dwClassStyle;
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = pszClass;
    ::RegisterClassW(&wc);
    RECT rc{0, 0, nWidth, nHeight};
    ::AdjustWindowRect(&rc, WS_OVERLAPPEDWINDOW, FALSE);
    return ::CreateWindowExW(0, pszClass, L"bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                             rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr, wc.hInstance,
                             nullptr);
}

// The viewer: the control created through the library, filling a window of the size given.
struct Viewer {
    HWND hMain;
    CWindow main{hMain};
    CVelmoraBase host{&main};
    CAxWindow ax;
    CComPtr<ICortona> spCortona;
    CComPtr<IEngine> spEngine;
    CComPtr<I3DViewService4> spView;
    CComPtr<INodesCollection> spNodes;
    CComPtr<IViewerTestHooks> spHooks;

    Viewer(int nWidth, int nHeight)
        : hMain(CreateTopWindow(L"VelmoraBenchMain", 0, nWidth, nHeight)) {
        host.CreateCortonaControl(&ax, hMain, CRect());
        host.InitCortonaInterface(&ax, spCortona, spEngine, spView, spNodes);
        spCortona.QueryInterface(&spHooks);
    }
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;
    ~Viewer() {
        ax.DestroyWindow();
        ::DestroyWindow(hMain);
    }

    // Adds every root of the model file, as a host showing a whole world does; the count added.
    long AddWholeWorld(const std::wstring& path) {
        CComPtr<IMFNodeObject> spModel = host.CreateModelFromStream(spEngine, path.c_str(), false);
        return spModel ? AddRoots(spModel) : 0;
    }
    long AddRoots(IMFNodeObject* pModel) {
        LONG nCount = 0, nAdded = 0;
        if (FAILED(pModel->get_Count(&nCount)))
            return 0;
        for (LONG i = 0; i < nCount; ++i) {
            CComPtr<INodeObject> spRoot;
            VARIANT varAppend;
            varAppend.vt = VT_ERROR;
            varAppend.scode = DISP_E_PARAMNOTFOUND;
            if (SUCCEEDED(pModel->get_Element(i, &spRoot)) &&
                SUCCEEDED(spNodes->Add(spRoot, &varAppend)))
                ++nAdded;
        }
        return nAdded;
    }
};

} // namespace bench
