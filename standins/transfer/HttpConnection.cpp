// TCP connections of the stand-in file-transfer component over non-blocking Winsock sockets.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "HttpConnection.h"

#include <algorithm>

namespace standin {

namespace {

// Turns the thread's last Winsock error into an HRESULT, falling back to E_FAIL when none is
// recorded, so a failed call can never be reported as S_OK.
HRESULT LastSocketError() {
    const int nError = ::WSAGetLastError();
    return nError ? HRESULT_FROM_WIN32(nError) : E_FAIL;
}

void FreeAddresses(ADDRINFOW* p) noexcept {
    ::FreeAddrInfoW(p);
}
using CUniqueAddresses = CUniqueResource<ADDRINFOW*, FreeAddresses>;

} // namespace

void CloseSocket(UINT_PTR socket) noexcept {
    ::closesocket(socket);
}

// Winsock is started once per connection. m_bStarted records whether it worked: the destructor
// calls WSACleanup only in that case, and Connect refuses with E_FAIL when it did not.
HttpConnection::HttpConnection(const Deadline& deadline) noexcept : m_deadline(deadline) {
    WSADATA data;
    m_bStarted = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

HttpConnection::~HttpConnection() {
    // The socket is closed first, while Winsock is still started, because WSACleanup would
    // otherwise run before closesocket.
    m_socket.reset();
    if (m_bStarted)
        ::WSACleanup();
}

HRESULT HttpConnection::Wait(bool bWrite) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(m_socket.get(), &ready);
    fd_set failed = ready;
    // Each wait gets only the time the shared deadline has left. With 0 left, it fails at once
    // instead of calling select with a zero timeout.
    const unsigned long long nLeft = m_deadline.Remaining();
    if (nLeft == 0)
        return kTransferTimedOut;
    timeval wait;
    // The milliseconds are split for timeval. For example, 2500 becomes tv_sec 2 and tv_usec
    // 500000.
    wait.tv_sec = static_cast<long>(nLeft / 1000);
    wait.tv_usec = static_cast<long>(nLeft % 1000 * 1000);
    // The socket also sits in the exception set, which is where Winsock reports a failed
    // non-blocking connect. The outcome must still be checked afterwards, as Connect does with
    // SO_ERROR. A select result of 0 means the time ran out.
    const int nReady =
        ::select(0, bWrite ? nullptr : &ready, bWrite ? &ready : nullptr, &failed, &wait);
    if (nReady == SOCKET_ERROR)
        return LastSocketError();
    return nReady == 0 ? kTransferTimedOut : S_OK;
}

HRESULT HttpConnection::Connect(const std::wstring& strAddress, int nPort) {
    if (!m_bStarted)
        return E_FAIL;
    if (nPort <= 0 || nPort > 65535)
        return E_INVALIDARG;
    ADDRINFOW hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    CUniqueAddresses addresses;
    const int nResolved =
        ::GetAddrInfoW(strAddress.c_str(), std::to_wstring(nPort).c_str(), &hints, addresses.put());
    if (nResolved != 0)
        return HRESULT_FROM_WIN32(nResolved);
    HRESULT hr = HRESULT_FROM_WIN32(WSAEHOSTUNREACH);
    // Each resolved address is tried in turn. hr keeps the latest failure, and starts as "host
    // unreachable" in case no address succeeds.
    for (const ADDRINFOW* p = addresses.get(); p; p = p->ai_next) {
        m_socket.reset(::socket(p->ai_family, p->ai_socktype, p->ai_protocol));
        u_long nNonBlocking = 1;
        // Non-blocking mode makes connect, send and recv return immediately, so every wait goes
        // through Wait and its deadline. A socket that cannot be created or switched moves on to
        // the next address.
        if (!m_socket || ::ioctlsocket(m_socket.get(), FIONBIO, &nNonBlocking) != 0) {
            hr = LastSocketError();
            continue;
        }
        if (::connect(m_socket.get(), p->ai_addr, static_cast<int>(p->ai_addrlen)) == 0)
            return S_OK;
        // WSAEWOULDBLOCK means the connect is still in progress; any other error ends this address
        // only.
        if (::WSAGetLastError() != WSAEWOULDBLOCK) {
            hr = LastSocketError();
            continue;
        }
        // A timeout or select error stops all remaining addresses, since they would share the same
        // exhausted deadline.
        hr = Wait(true);
        if (FAILED(hr))
            break;
        int nError = 0;
        int nSize = sizeof(nError);
        // SO_ERROR gives the result of the pending connect. A nonzero value rejects this address
        // and the loop tries the next one.
        if (::getsockopt(m_socket.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&nError),
                         &nSize) != 0)
            hr = LastSocketError();
        else if (nError != 0)
            hr = HRESULT_FROM_WIN32(nError);
        else
            return S_OK;
    }
    // On failure, no half-connected socket is kept.
    m_socket.reset();
    return hr;
}

HRESULT HttpConnection::SendAll(const char* pData, size_t nSize) {
    while (nSize > 0) {
        HRESULT hr = Wait(true);
        if (FAILED(hr))
            return hr;
        const int nSent =
            ::send(m_socket.get(), pData, static_cast<int>(std::min<size_t>(nSize, 1 << 20)), 0);
        if (nSent == SOCKET_ERROR) {
            // A would-block result only means the buffer filled after select; the loop waits
            // again.
            if (::WSAGetLastError() == WSAEWOULDBLOCK)
                continue;
            return LastSocketError();
        }
        pData += nSent;
        nSize -= static_cast<size_t>(nSent);
    }
    return S_OK;
}

HRESULT HttpConnection::Receive(char* pBuffer, size_t nCapacity, size_t& nReceived) {
    nReceived = 0;
    for (;;) {
        const HRESULT hr = Wait(false);
        if (FAILED(hr))
            return hr;
        // A single successful recv ends the call with whatever arrived, possibly less than
        // nCapacity. A result of 0 is the server closing.
        const int nGot = ::recv(m_socket.get(), pBuffer,
                                static_cast<int>(std::min<size_t>(nCapacity, 1 << 20)), 0);
        if (nGot != SOCKET_ERROR) {
            nReceived = static_cast<size_t>(nGot);
            return S_OK;
        }
        if (::WSAGetLastError() != WSAEWOULDBLOCK)
            return LastSocketError();
    }
}

} // namespace standin
