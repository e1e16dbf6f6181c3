// The stand-in file-transfer component: IInstallCtl over HTTP. Files live on the server under
// /<service name>/<file name>; the local folder is <local application data>\<service name>\.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "HttpRequest.h"
#include "StandinComObject.h"
#include "ViewerInterfaces.h"

namespace standin {

// Counted as live objects of its own kind, for DllCanUnloadNow. The server makes it with the
// limits of the interface header; tests give it shorter ones.
class CInstallCtl final : public ComObject<CInstallCtl, IInstallCtl> {
public:
    explicit CInstallCtl(const TransferLimits& limits = TransferLimits()) noexcept
        : m_limits(limits) {}

    HRESULT STDMETHODCALLTYPE SetServiceName(BSTR bstrName) override;
    HRESULT STDMETHODCALLTYPE SetServerAddress(BSTR bstrAddress) override;
    HRESULT STDMETHODCALLTYPE SetServerPort(int nPort) override;
    HRESULT STDMETHODCALLTYPE GetLocalFolder(BSTR* pbstrFolder) override;
    HRESULT STDMETHODCALLTYPE IsLocalFileCurrent(BSTR bstrName, long nSize,
                                                 VARIANT_BOOL* pbCurrent) override;
    HRESULT STDMETHODCALLTYPE Download(BSTR bstrName) override;
    HRESULT STDMETHODCALLTYPE Upload(BSTR bstrPath) override;

private:
    ~CInstallCtl() override = default;

    // The local folder, ending with a backslash, created if missing.
    HRESULT LocalFolder(std::wstring& strFolder) const;
    // A name relative to the local folder: its segments, and its path on the server.
    struct ServerName {
        std::vector<std::wstring> vecSegments;
        std::wstring strPath;
    };
    HRESULT ServerNameOf(const std::wstring& strName, ServerName& name) const;
    // Sends one request to the server; a response with a status other than success fails with
    // an error made from that status.
    HRESULT SendAccepted(HttpRequest& request, const char* pszVerb, const std::wstring& strPath,
                         HANDLE hBody = nullptr, unsigned long long nBodySize = 0) const;

    TransferLimits m_limits;
    std::wstring m_strService;
    std::wstring m_strAddress;
    int m_nPort = 0;
};

} // namespace standin
