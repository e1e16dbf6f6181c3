// One HTTP request of the stand-in file-transfer component.
#include "HttpRequest.h"

#include <algorithm>

namespace standin {

namespace {

// One size serves every file read, socket read and send buffer of a request.
constexpr size_t kPieceSize = 64 * 1024;
// Longest response head accepted.
constexpr size_t kMaxHead = 64 * 1024;

// These HRESULTs tell callers apart a malformed response, a body over the size limit, and a
// connection or file that ended early.
const HRESULT kBrokenResponse = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
const HRESULT kTooLarge = HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
const HRESULT kClosedEarly = HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);

HRESULT LastError() {
    const DWORD nError = ::GetLastError();
    return nError ? HRESULT_FROM_WIN32(nError) : E_FAIL;
}

std::string Narrow(const std::wstring& strText) {
    // Paths are percent-encoded and addresses are host names or numbers: ASCII only.
    std::string text;
    for (const wchar_t ch : strText)
        text += ch < 0x80 ? static_cast<char>(ch) : '?';
    return text;
}

std::string HostHeader(const std::wstring& strAddress, int nPort) {
    const std::string host = Narrow(strAddress);
    // A colon in the host can only mean an IPv6 address, which needs brackets before the port. For
    // example, "::1" with 8080 gives "[::1]:8080".
    const bool bIpv6 = host.find(':') != std::string::npos;
    return (bIpv6 ? "[" + host + "]" : host) + ":" + std::to_string(nPort);
}

HRESULT WriteAll(HANDLE hFile, const std::string& bytes) {
    DWORD nDone = 0;
    // Bodies come in pieces of at most kPieceSize, so a single WriteFile with a DWORD length
    // covers them. A short write counts as failure.
    if (!bytes.empty() &&
        (!::WriteFile(hFile, bytes.data(), static_cast<DWORD>(bytes.size()), &nDone, nullptr) ||
         nDone != bytes.size()))
        return LastError();
    return S_OK;
}

} // namespace

HttpRequest::HttpRequest(const TransferLimits& limits)
    : m_limits(limits), m_deadline(limits.nTimeLimitMs) {}

HRESULT HttpRequest::Send(const std::wstring& strAddress, int nPort, const char* pszVerb,
                          const std::wstring& strPath, HANDLE hBody, unsigned long long nBodySize) {
    // The connection holds a reference to m_deadline, which this object owns and outlives.
    // Connecting, sending and reading therefore all share the one deadline started in the
    // constructor.
    m_connection = std::make_unique<HttpConnection>(m_deadline);
    HRESULT hr = m_connection->Connect(strAddress, nPort);
    if (FAILED(hr))
        return hr;
    std::string head = std::string(pszVerb) + " " + Narrow(strPath) +
                       " HTTP/1.1\r\nHost: " + HostHeader(strAddress, nPort) +
                       "\r\nUser-Agent: VelmoraTransfer/1.0\r\nConnection: close\r\n";
    // A Content-Length header is sent only with a body, so HEAD and GET requests carry none.
    if (hBody)
        head += "Content-Length: " + std::to_string(nBodySize) + "\r\n";
    head += "\r\n";
    hr = m_connection->SendAll(head.data(), head.size());
    if (SUCCEEDED(hr) && hBody)
        hr = SendBody(hBody, nBodySize);
    if (FAILED(hr))
        return hr;
    // Interim answers (100 Continue) come before the real one.
    do {
        // Each ReadHead starts from the bytes left over from the previous head. Interim heads are
        // parsed and discarded until a final status arrives.
        hr = ReadHead();
    } while (SUCCEEDED(hr) && m_head.Interim());
    return hr;
}

HRESULT HttpRequest::SendBody(HANDLE hBody, unsigned long long nBodySize) {
    std::string piece(kPieceSize, '\0');
    while (nBodySize > 0) {
        DWORD nRead = 0;
        const DWORD nWant = static_cast<DWORD>(std::min<unsigned long long>(nBodySize, kPieceSize));
        // Reading continues from the file's current position, and the loop stops once nBodySize
        // bytes have been sent.
        if (!::ReadFile(hBody, piece.data(), nWant, &nRead, nullptr))
            return LastError();
        if (nRead == 0)
            return kClosedEarly; // the file shrank while being sent
        const HRESULT hr = m_connection->SendAll(piece.data(), nRead);
        if (FAILED(hr))
            return hr;
        nBodySize -= nRead;
    }
    return S_OK;
}

HRESULT HttpRequest::ReceiveMore(std::string& piece) {
    if (!m_leftover.empty()) {
        // Bytes received past the head are handed out once, before any new read from the socket.
        piece.swap(m_leftover);
        m_leftover.clear();
        return S_OK;
    }
    piece.resize(kPieceSize);
    size_t nReceived = 0;
    const HRESULT hr = m_connection->Receive(piece.data(), piece.size(), nReceived);
    // An empty piece on success means the server closed the connection.
    piece.resize(SUCCEEDED(hr) ? nReceived : 0);
    return hr;
}

HRESULT HttpRequest::ReadHead() {
    std::string received;
    std::string piece;
    for (;;) {
        const size_t nHead = HeadLength(received);
        if (nHead > 0) {
            // Body bytes that arrived together with the head are kept in m_leftover, for ReadBody
            // or the next ReadHead.
            m_leftover = received.substr(nHead);
            received.resize(nHead);
            return ParseResponseHead(received, m_head) ? S_OK : kBrokenResponse;
        }
        // The size check runs only after no complete head was found, so the buffer can exceed
        // kMaxHead by at most one piece before the response is refused.
        if (received.size() > kMaxHead)
            return kBrokenResponse;
        const HRESULT hr = ReceiveMore(piece);
        if (FAILED(hr))
            return hr;
        if (piece.empty())
            return kClosedEarly;
        received += piece;
    }
}

HRESULT HttpRequest::ReadBody(HANDLE hFile, unsigned long long& nWritten) {
    nWritten = 0;
    const BodyFraming framing = m_head.framing;
    // A declared length over the limit is refused before any byte is written.
    if (framing == BodyFraming::Length && m_head.nContentLength > m_limits.nSizeLimit)
        return kTooLarge;
    ChunkedDecoder decoder;
    std::string piece;
    std::string body;
    for (;;) {
        // For Length framing, the body is finished as soon as the declared number of bytes is
        // written. Checking here also lets a zero-length body succeed without reading.
        if (framing == BodyFraming::Length && nWritten == m_head.nContentLength)
            return S_OK;
        HRESULT hr = ReceiveMore(piece);
        if (FAILED(hr))
            return hr;
        if (piece.empty())
            return framing == BodyFraming::UntilClose ? S_OK : kClosedEarly;
        body.clear();
        ChunkedDecoder::State state = ChunkedDecoder::State::NeedMore;
        if (framing == BodyFraming::Chunked)
            state = decoder.Feed(piece, body);
        else if (framing == BodyFraming::Length)
            body.assign(piece, 0,
                        static_cast<size_t>(std::min<unsigned long long>(
                            piece.size(), m_head.nContentLength - nWritten)));
        else
            body.swap(piece);
        if (state == ChunkedDecoder::State::Broken)
            return kBrokenResponse;
        // nWritten never exceeds nSizeLimit, so the subtraction cannot wrap. The check stops the
        // write before it would cross the limit.
        if (body.size() > m_limits.nSizeLimit - nWritten)
            return kTooLarge;
        hr = WriteAll(hFile, body);
        if (FAILED(hr))
            return hr;
        nWritten += body.size();
        if (state == ChunkedDecoder::State::Done)
            return S_OK;
    }
}

} // namespace standin
