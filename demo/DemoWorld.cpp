#include "DemoWorld.h"

#include <string>

#include "DemoLog.h"
#include "atl/AtlResource.h"
#include "viewer/control/ViewerTestHooks.h"

namespace {

// What keeps the file from being read as a world before the engine sees it; empty when
// nothing does.
CString FileProblem(const CString& strPath) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(strPath, GetFileExInfoStandard, &data)) {
        const DWORD dwError = ::GetLastError();
        if (dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND ||
            dwError == ERROR_INVALID_NAME)
            return L"no such file";
        CString text;
        text.Format(L"the file cannot be read (error %lu)", dwError);
        return text;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return L"a folder, not a file";
    if (data.nFileSizeHigh == 0 && data.nFileSizeLow == 0)
        return L"the file is empty";
    return CString();
}

// Why the viewer's engine refused the last file, as ":line:column: reason" to follow the file's
// path. The stand-in viewer keeps that record; a viewer without it gives no reason.
CString Refusal(ICortona* pCortona) {
    CComPtr<IViewerTestHooks> spRecord;
    CUniqueBstr reason;
    LONG nLine = 0, nColumn = 0;
    if (SUCCEEDED(
            pCortona->QueryInterface(IID_IViewerTestHooks, reinterpret_cast<void**>(&spRecord))) &&
        spRecord->get_LoadError(reason.put(), &nLine, &nColumn) == S_OK) {
        CString text;
        text.Format(L":%ld:%ld: %ls", nLine, nColumn, reason.get() ? reason.get() : L"");
        return text;
    }
    return L": not a VRML97 world that the viewer reads";
}

// Every root of the model in the scene, as README.md shows a whole world; how many it took.
LONG AddWholeWorld(IMFNodeObject* pModel, INodesCollection* pNodes, LONG& nCount) {
    LONG nAdded = 0;
    nCount = 0;
    if (FAILED(pModel->get_Count(&nCount)))
        return 0;
    for (LONG i = 0; i < nCount; ++i) {
        CComPtr<INodeObject> spRoot;
        VARIANT varAppend; // a missing "before" argument: append
        varAppend.vt = VT_ERROR;
        varAppend.scode = DISP_E_PARAMNOTFOUND;
        if (SUCCEEDED(pModel->get_Element(i, &spRoot)) && spRoot &&
            SUCCEEDED(pNodes->Add(spRoot, &varAppend)))
            ++nAdded;
    }
    return nAdded;
}

} // namespace

CString FullPath(const CString& strPath) {
    const DWORD nLength = ::GetFullPathNameW(strPath, 0, nullptr, nullptr);
    std::wstring full(nLength, L'\0');
    const DWORD nWritten = nLength ? ::GetFullPathNameW(strPath, nLength, full.data(), nullptr) : 0;
    if (nWritten == 0 || nWritten >= nLength)
        return strPath;
    return CString(full.c_str(), static_cast<int>(nWritten));
}

bool OpenWorld(CDemoHost& host, const CString& strPath, CString& strProblem) {
    const CString strFile = FullPath(strPath);
    const CString strFileProblem = FileProblem(strFile);
    if (!strFileProblem.IsEmpty()) {
        strProblem = strFile + L": " + strFileProblem;
        return false;
    }
    CDemoViewer viewer;
    if (!viewer.Create(host, *host.m_pMainWnd) || !viewer.m_spNodes) {
        strProblem = strFile + L": the viewer control could not be created";
        return false;
    }
    const CComPtr<IMFNodeObject> spModel =
        host.CreateModelFromStream(viewer.m_spEngine, strFile, false);
    if (!spModel) {
        strProblem = strFile + Refusal(viewer.m_spCortona);
        return false;
    }
    LONG nCount = 0;
    const LONG nAdded = AddWholeWorld(spModel, viewer.m_spNodes, nCount);
    if (nAdded != nCount) {
        strProblem.Format(L"%ls: the scene took %ld of the world's %ld root nodes",
                          strFile.GetString(), nAdded, nCount);
        return false;
    }
    DemoLog(L"opened %ls: %ld root nodes", strFile.GetString(), nCount);
    // The new viewer takes the current one's place; the current one closes with `viewer`.
    host.m_view.Swap(viewer);
    host.HideTip(); // a tip over the old world names what is gone
    ::SetFocus(host.ViewerInputWindow());
    return true;
}
