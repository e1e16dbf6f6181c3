// File transfer through the file-transfer component: creating and configuring it, downloads
// that skip a local copy the component calls current, uploads, and the optional failure
// messages.
#include "VelmoraBase.h"

#include "atl/AtlResource.h"
#include "files/DeviceNames.h"

#include <io.h>
#include <sys/stat.h>

#include <climits>

namespace velmora {

namespace {

// Message texts, written as escapes so the encoding of this file never matters.
constexpr wchar_t kFailureCaption[] = L"\u51FA\u9519\u5566";
constexpr wchar_t kDownloadFailurePrefix[] = L"\u4E0B\u8F7D\u6587\u4EF6<";
constexpr wchar_t kUploadFailurePrefix[] = L"\u4E0A\u4F20\u6587\u4EF6<";
constexpr wchar_t kFailureSuffix[] = L">\u5931\u8D25!";

// The result of a transfer that failed: false, after the message when the caller asked for one.
bool Failed(bool bShowMsg, const wchar_t* pszPrefix, const CString& strSubject) {
    if (bShowMsg)
        ::MessageBoxW(nullptr, pszPrefix + strSubject + kFailureSuffix, kFailureCaption, MB_OK);
    return false;
}

bool FileExists(const CString& strPath) {
    return _waccess(strPath, 0) == 0;
}

// The ports a server can listen on. Port 1 stays refused: the component is promised a port of at
// least 2.
constexpr int kMinServerPort = 2;
constexpr int kMaxServerPort = 65535;

// The settings handed to a new component, each checked first; false at the first one that is
// missing or that the component refuses (a port it cannot use, a service name that is no plain
// folder name), as a component without it could transfer nothing.
bool Configure(IInstallCtl* pCtl, const CString& strServiceName, const CString& strServerAddress,
               int nServerPort) {
    return !strServiceName.IsEmpty() &&
           SUCCEEDED(pCtl->SetServiceName(MakeBstr(strServiceName).get())) &&
           !strServerAddress.IsEmpty() &&
           SUCCEEDED(pCtl->SetServerAddress(MakeBstr(strServerAddress).get())) &&
           nServerPort >= kMinServerPort && nServerPort <= kMaxServerPort &&
           SUCCEEDED(pCtl->SetServerPort(nServerPort));
}

// The component takes the local size as a 32-bit number. A file too large for it is passed as
// -1, a size no file can have, so its copy is never taken as current and is fetched again.
long SizeForComponent(__int64 nSize) {
    return nSize <= LONG_MAX ? static_cast<long>(nSize) : -1L;
}

} // namespace

} // namespace velmora

bool CVelmoraBase::InitFileTransfer(CComPtr<IInstallCtl>& spCtl, CString strServiceName,
                                    CString strServerAddress, int nServerPort,
                                    CString& strLocalFolder) {
    if (spCtl)
        return false;
    spCtl.CoCreateInstance(CLSID_InstallCtl, nullptr, CLSCTX_ALL);
    if (!spCtl)
        return false;
    // A half-configured component is released rather than left in the pointer: there it would
    // make every later call refuse, and transfers would go ahead with settings missing.
    if (!velmora::Configure(spCtl, strServiceName, strServerAddress, nServerPort)) {
        spCtl.Release();
        return false;
    }
    // A component that reports no folder leaves it empty: names are then used as they are.
    CUniqueBstr bstrFolder;
    spCtl->GetLocalFolder(bstrFolder.put());
    strLocalFolder = bstrFolder.get();
    return true;
}

bool CVelmoraBase::DownloadFile(CString strName, bool bShowMsg) {
    // A device name would be taken as a local copy that exists, and nothing would be fetched.
    if (!m_spInstallCtl || strName.IsEmpty() || velmora::NamesReservedDevice(strName))
        return false;
    // The folder is expected to end with a separator; none is inserted.
    const CString strLocalPath = m_strLocalFolder + strName;
    if (!velmora::FileExists(strLocalPath)) {
        if (SUCCEEDED(m_spInstallCtl->Download(MakeBstr(strName).get())))
            return velmora::FileExists(strLocalPath);
    } else {
        // The 64-bit size, so that a file of 2 GiB or more is asked about too rather than
        // failing the size query and counting as current.
        struct _stat64 status;
        if (_wstat64(strLocalPath, &status) != 0)
            return true;
        // A component that cannot answer leaves the copy "not current", so it is fetched.
        VARIANT_BOOL bCurrent = VARIANT_FALSE;
        m_spInstallCtl->IsLocalFileCurrent(MakeBstr(strName).get(),
                                           velmora::SizeForComponent(status.st_size), &bCurrent);
        if (bCurrent)
            return true;
        if (SUCCEEDED(m_spInstallCtl->Download(MakeBstr(strName).get())))
            return true;
    }
    return velmora::Failed(bShowMsg, velmora::kDownloadFailurePrefix, strName);
}

bool CVelmoraBase::UploadFile(CString strPath, bool bShowMsg) {
    // A device "exists" and would be read as the file: the console would wait for input.
    if (!m_spInstallCtl || velmora::NamesReservedDevice(strPath) || !velmora::FileExists(strPath))
        return false;
    if (SUCCEEDED(m_spInstallCtl->Upload(MakeBstr(strPath).get())))
        return true;
    return velmora::Failed(bShowMsg, velmora::kUploadFailurePrefix, strPath);
}
