// The stand-in file-transfer component: IInstallCtl over HTTP.
#include "InstallCtl.h"

#include <shlobj.h>

#include "TransferPaths.h"

namespace standin {

namespace {

// A null BSTR reads as empty text, and embedded nulls are kept because the length comes from
// SysStringLen.
std::wstring TextOf(BSTR bstr) {
    return bstr ? std::wstring(bstr, ::SysStringLen(bstr)) : std::wstring();
}

HRESULT LastError() {
    const DWORD nError = ::GetLastError();
    return nError ? HRESULT_FROM_WIN32(nError) : E_FAIL;
}

// A folder that exists already is no failure; pbCreated tells whether this call made it.
HRESULT EnsureFolder(const std::wstring& strFolder, bool* pbCreated = nullptr) {
    // GetLastError is read right after CreateDirectoryW fails, before any other call can overwrite
    // it.
    const bool bCreated = ::CreateDirectoryW(strFolder.c_str(), nullptr) != FALSE;
    if (pbCreated)
        *pbCreated = bCreated;
    if (bCreated || ::GetLastError() == ERROR_ALREADY_EXISTS)
        return S_OK;
    return LastError();
}

// What a download has put on disk on its way to the file (the folders it created, the file it
// was writing): removed again, newest first, unless the download succeeded, so a failed download
// leaves the local folder as it found it and never a partial file.
class CDownloadLeftovers {
public:
    CDownloadLeftovers() = default;
    CDownloadLeftovers(const CDownloadLeftovers&) = delete;
    CDownloadLeftovers& operator=(const CDownloadLeftovers&) = delete;
    // Entries are undone in reverse order, so the partial file goes before its folder and inner
    // folders before outer ones, letting RemoveDirectoryW find them empty.
    ~CDownloadLeftovers() {
        for (auto it = m_vecPaths.rbegin(); it != m_vecPaths.rend(); ++it) {
            if (it->bFolder)
                ::RemoveDirectoryW(it->strPath.c_str());
            else
                ::DeleteFileW(it->strPath.c_str());
        }
    }

    void Add(std::wstring strPath, bool bFolder) {
        m_vecPaths.push_back({std::move(strPath), bFolder});
    }
    // Clearing the list makes the destructor remove nothing.
    void Keep() noexcept { m_vecPaths.clear(); }

private:
    struct Leftover {
        std::wstring strPath;
        bool bFolder;
    };
    std::vector<Leftover> m_vecPaths;
};

HRESULT LocalAppDataFolder(std::wstring& strFolder) {
    wchar_t szPath[MAX_PATH] = {};
    // CSIDL_FLAG_CREATE makes the shell create the folder if it is missing. When the shell call
    // fails, the LOCALAPPDATA variable is used instead.
    if (SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                                     SHGFP_TYPE_CURRENT, szPath))) {
        strFolder = szPath;
        return S_OK;
    }
    const DWORD nLength = ::GetEnvironmentVariableW(L"LOCALAPPDATA", szPath, MAX_PATH);
    // A length of MAX_PATH or more is the buffer size the variable would need, meaning szPath
    // holds nothing usable; 0 means the variable is unset.
    if (nLength == 0 || nLength >= MAX_PATH)
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    strFolder = szPath;
    return S_OK;
}

} // namespace

HRESULT CInstallCtl::SetServiceName(BSTR bstrName) {
    // The service name is one folder locally and one path segment on the server.
    std::wstring strName = TextOf(bstrName);
    if (!IsPlainSegment(strName))
        return E_INVALIDARG;
    m_strService = std::move(strName);
    return S_OK;
}

HRESULT CInstallCtl::SetServerAddress(BSTR bstrAddress) {
    std::wstring strAddress = TextOf(bstrAddress);
    if (strAddress.empty())
        return E_INVALIDARG;
    m_strAddress = std::move(strAddress);
    return S_OK;
}

HRESULT CInstallCtl::SetServerPort(int nPort) {
    // Port 0 is refused, so an m_nPort of 0 always means the port was never set.
    if (nPort <= 0 || nPort > 65535)
        return E_INVALIDARG;
    m_nPort = nPort;
    return S_OK;
}

HRESULT CInstallCtl::LocalFolder(std::wstring& strFolder) const {
    if (m_strService.empty())
        return E_UNEXPECTED;
    std::wstring strBase;
    HRESULT hr = LocalAppDataFolder(strBase);
    if (FAILED(hr))
        return hr;
    // A base path ending in a backslash is not given a second one.
    if (!strBase.empty() && strBase.back() != L'\\')
        strBase += L'\\';
    std::wstring strService = strBase + m_strService;
    hr = EnsureFolder(strService);
    if (FAILED(hr))
        return hr;
    // The returned folder ends with a backslash, so callers can append segments directly.
    strFolder = strService + L'\\';
    return S_OK;
}

HRESULT CInstallCtl::GetLocalFolder(BSTR* pbstrFolder) {
    if (!pbstrFolder)
        return E_POINTER;
    *pbstrFolder = nullptr;
    std::wstring strFolder;
    const HRESULT hr = LocalFolder(strFolder);
    if (FAILED(hr))
        return hr;
    *pbstrFolder = ::SysAllocStringLen(strFolder.data(), static_cast<UINT>(strFolder.size()));
    return *pbstrFolder ? S_OK : E_OUTOFMEMORY;
}

HRESULT CInstallCtl::ServerNameOf(const std::wstring& strName, ServerName& name) const {
    // Service name, address and port must all be set before any server name can be formed.
    if (m_strService.empty() || m_strAddress.empty() || m_nPort == 0)
        return E_UNEXPECTED;
    if (!SplitRelativeName(strName, name.vecSegments) ||
        !ServerPath(m_strService, name.vecSegments, name.strPath))
        return E_INVALIDARG;
    return S_OK;
}

HRESULT CInstallCtl::SendAccepted(HttpRequest& request, const char* pszVerb,
                                  const std::wstring& strPath, HANDLE hBody,
                                  unsigned long long nBodySize) const {
    const HRESULT hr = request.Send(m_strAddress, m_nPort, pszVerb, strPath, hBody, nBodySize);
    if (FAILED(hr))
        return hr;
    // A non-2xx status becomes an interface-facility error carrying the status code. For example,
    // 404 gives 0x80040194.
    return request.Head().Succeeded() ? S_OK : HttpStatusError(request.Head().nStatus);
}

HRESULT CInstallCtl::IsLocalFileCurrent(BSTR bstrName, long nSize, VARIANT_BOOL* pbCurrent) {
    if (!pbCurrent)
        return E_POINTER;
    *pbCurrent = VARIANT_FALSE;
    return NoThrow([&] {
        ServerName name;
        HRESULT hr = ServerNameOf(TextOf(bstrName), name);
        if (FAILED(hr))
            return hr;
        // A negative size is no file's size: such a copy is never current.
        if (nSize < 0)
            return S_OK;
        // Each call gets its own request, and with it a fresh deadline from m_limits.
        HttpRequest request(m_limits);
        hr = SendAccepted(request, "HEAD", name.strPath);
        if (FAILED(hr))
            return hr;
        const ResponseHead& head = request.Head();
        // Only a declared length matching nSize counts as current. A chunked or until-close answer
        // gives VARIANT_FALSE even with status 2xx.
        if (head.framing == BodyFraming::Length &&
            head.nContentLength == static_cast<unsigned long long>(nSize))
            *pbCurrent = VARIANT_TRUE;
        return S_OK;
    });
}

HRESULT CInstallCtl::Download(BSTR bstrName) {
    return NoThrow([&] {
        ServerName name;
        HRESULT hr = ServerNameOf(TextOf(bstrName), name);
        if (FAILED(hr))
            return hr;
        std::wstring strFolder;
        hr = LocalFolder(strFolder);
        if (FAILED(hr))
            return hr;
        HttpRequest request(m_limits);
        // The request runs before anything is created on disk, so a refused or failed request
        // leaves the local folder untouched.
        hr = SendAccepted(request, "GET", name.strPath);
        if (FAILED(hr))
            return hr;
        // Subfolders of the name are created as needed; the last segment is the file, written
        // to a temporary file beside it first.
        CDownloadLeftovers leftovers;
        for (size_t i = 0; i + 1 < name.vecSegments.size(); ++i) {
            strFolder += name.vecSegments[i];
            bool bCreated = false;
            hr = EnsureFolder(strFolder, &bCreated);
            // A folder is recorded before hr is checked, but only if this call created it; folders
            // that already existed are never removed.
            if (bCreated)
                leftovers.Add(strFolder, true);
            if (FAILED(hr))
                return hr;
            strFolder += L'\\';
        }
        wchar_t szPartial[MAX_PATH] = {};
        // GetTempFileNameW with 0 as the unique number creates an empty file. It is therefore
        // recorded at once and opened with TRUNCATE_EXISTING rather than created anew.
        if (!::GetTempFileNameW(strFolder.c_str(), L"vdl", 0, szPartial))
            return LastError();
        leftovers.Add(szPartial, false);
        CUniqueFile hPartial(::CreateFileW(szPartial, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!hPartial)
            return LastError();
        unsigned long long nWritten = 0;
        hr = request.ReadBody(hPartial.get(), nWritten);
        // A failed or oversized body returns here, and the leftovers destructor deletes the
        // partial file and any new folders.
        if (FAILED(hr))
            return hr;
        // The handle is closed before the move, because it was opened without sharing and an open
        // file would block MoveFileExW.
        hPartial.reset();
        if (!::MoveFileExW(szPartial, (strFolder + name.vecSegments.back()).c_str(),
                           MOVEFILE_REPLACE_EXISTING))
            return LastError();
        // The final file now exists, so nothing is undone.
        leftovers.Keep();
        return S_OK;
    });
}

HRESULT CInstallCtl::Upload(BSTR bstrPath) {
    return NoThrow([&] {
        const std::wstring strLocalPath = TextOf(bstrPath);
        ServerName name;
        // Only the file name of the local path becomes the server name, so folders in the local
        // path never reach the server.
        HRESULT hr = ServerNameOf(FileNameOfPath(strLocalPath), name);
        if (FAILED(hr))
            return hr;
        // FILE_SHARE_READ lets others read the file but not write it while it is sent.
        CUniqueFile hFile(::CreateFileW(strLocalPath.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!hFile)
            return LastError();
        LARGE_INTEGER size = {};
        if (!::GetFileSizeEx(hFile.get(), &size))
            return LastError();
        HttpRequest request(m_limits);
        // The size is taken once at open. If the file then has fewer bytes, SendBody fails with
        // kClosedEarly.
        return SendAccepted(request, "PUT", name.strPath, hFile.get(),
                            static_cast<unsigned long long>(size.QuadPart));
    });
}

} // namespace standin
