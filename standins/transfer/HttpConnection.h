// A TCP connection of the stand-in file-transfer component, bounded by one deadline: every
// wait (connecting, sending, receiving) lasts at most until the deadline, so a silent or
// dripping server cannot hold a call for longer than the time it was given.
#pragma once

#include <windows.h>

#include <string>

#include "atl/AtlResource.h"

namespace standin {

// A point in time some milliseconds from now.
class Deadline {
public:
    explicit Deadline(unsigned long nMilliseconds) noexcept
        : m_nEnd(::GetTickCount64() + nMilliseconds) {}
    // Milliseconds left, 0 once passed.
    unsigned long long Remaining() const noexcept {
        const unsigned long long nNow = ::GetTickCount64();
        return nNow < m_nEnd ? m_nEnd - nNow : 0;
    }

private:
    unsigned long long m_nEnd;
};

// A Winsock socket (a SOCKET, kept as its underlying type so that this header does not need
// winsock2.h, which must come before windows.h).
void CloseSocket(UINT_PTR socket) noexcept;
using CUniqueSocket = CUniqueResource<UINT_PTR, CloseSocket, -1>;

// The error of a wait that reached the deadline.
inline const HRESULT kTransferTimedOut = HRESULT_FROM_WIN32(ERROR_TIMEOUT);

class HttpConnection {
public:
    explicit HttpConnection(const Deadline& deadline) noexcept;
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;
    ~HttpConnection();

    // Connects to strAddress (a host name or a numeric address) at nPort.
    HRESULT Connect(const std::wstring& strAddress, int nPort);
    HRESULT SendAll(const char* pData, size_t nSize);
    // Receives what has arrived, at most nCapacity bytes; nReceived = 0 once the server has
    // closed the connection.
    HRESULT Receive(char* pBuffer, size_t nCapacity, size_t& nReceived);

private:
    // Waits until the socket can be written (bWrite) or read; kTransferTimedOut at the deadline.
    HRESULT Wait(bool bWrite);

    const Deadline& m_deadline;
    bool m_bStarted = false;
    CUniqueSocket m_socket;
};

} // namespace standin
