// One HTTP request of the stand-in file-transfer component: a fresh connection per request
// ("Connection: close"), no proxy (the server is on this machine), and the component's limits:
// the whole request, body included, ends by its deadline, and a body beyond the size limit is
// refused. A body is taken only when it is complete and well formed.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "HttpConnection.h"
#include "HttpMessage.h"
#include "ViewerInterfaces.h"

namespace standin {

struct TransferLimits {
    unsigned long nTimeLimitMs = kInstallCtlTimeLimitMs;
    unsigned long long nSizeLimit = kInstallCtlSizeLimit;
};

// The error an HTTP status outside 2xx turns into.
inline HRESULT HttpStatusError(unsigned nStatus) {
    return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, nStatus & 0xFFFF);
}

class HttpRequest {
public:
    // The deadline starts now.
    explicit HttpRequest(const TransferLimits& limits);

    // Sends pszVerb for strPath to strAddress:nPort and reads the response head. When hBody is
    // a file, its next nBodySize bytes are the request body.
    HRESULT Send(const std::wstring& strAddress, int nPort, const char* pszVerb,
                 const std::wstring& strPath, HANDLE hBody = nullptr,
                 unsigned long long nBodySize = 0);

    const ResponseHead& Head() const noexcept { return m_head; }

    // Writes the response body to hFile; nWritten receives the number of bytes written.
    HRESULT ReadBody(HANDLE hFile, unsigned long long& nWritten);

private:
    HRESULT SendBody(HANDLE hBody, unsigned long long nBodySize);
    HRESULT ReadHead();
    // The next bytes of the response: what is left over from the head first.
    HRESULT ReceiveMore(std::string& piece);

    TransferLimits m_limits;
    Deadline m_deadline;
    std::unique_ptr<HttpConnection> m_connection;
    ResponseHead m_head;
    std::string m_leftover;
};

} // namespace standin
