// HTTP/1.1 response heads and chunked bodies of the stand-in file-transfer component.
#include "HttpMessage.h"

#include <algorithm>

namespace standin {

namespace {

// Longest line accepted in a head or a chunked body: a server sending an endless line is
// refused instead of filling memory.
constexpr size_t kMaxLine = 8192;

// Returns an empty view when the text is all blanks; otherwise it cuts spaces and tabs from both
// ends.
std::string_view Trimmed(std::string_view text) {
    const size_t nFirst = text.find_first_not_of(" \t");
    if (nFirst == std::string_view::npos)
        return {};
    return text.substr(nFirst, text.find_last_not_of(" \t") - nFirst + 1);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   // Only ASCII letters are folded, which is enough for header names and the token
                   // "chunked".
                   return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
               };
               return lower(x) == lower(y);
           });
}

bool IsDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

int HexValue(char ch) {
    if (IsDigit(ch))
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// Splits off the next line (without its CR LF or bare LF).
std::string_view NextLine(std::string_view& text) {
    const size_t nEnd = text.find('\n');
    std::string_view line = text.substr(0, nEnd);
    // With no newline left, the rest of the text is the line and the remainder becomes empty. This
    // is how ParseResponseHead reaches the end of a head.
    text = nEnd == std::string_view::npos ? std::string_view() : text.substr(nEnd + 1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// "HTTP/1.x NNN reason"
bool ParseStatusLine(std::string_view line, unsigned& nStatus) {
    // For "HTTP/1.1 200 OK" the checks run as follows: the prefix is 7 characters; line[7] is the
    // digit '1'; line[8] is a space; the code is the three characters from index 9, "200". A
    // status line longer than 12 characters must have a space at index 12.
    constexpr std::string_view kVersion = "HTTP/1.";
    if (line.size() < kVersion.size() + 5 || line.substr(0, kVersion.size()) != kVersion ||
        !IsDigit(line[kVersion.size()]) || line[kVersion.size() + 1] != ' ')
        return false;
    const std::string_view code = line.substr(kVersion.size() + 2, 3);
    if (!std::all_of(code.begin(), code.end(), IsDigit) ||
        (line.size() > kVersion.size() + 5 && line[kVersion.size() + 5] != ' '))
        return false;
    nStatus = static_cast<unsigned>((code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0'));
    // A three-digit code below 100, such as "099", is refused.
    return nStatus >= 100;
}

} // namespace

// The head ends at an LF followed by either LF or CR LF. For "HTTP/1.1 200 OK\r\n\r\n", the first
// LF is at 16 and is followed by CR LF at 17 and 18, so the length is 19. This covers the whole
// text and leaves no body bytes.
size_t HeadLength(std::string_view received) {
    for (size_t nPos = received.find('\n'); nPos != std::string_view::npos;
         nPos = received.find('\n', nPos + 1)) {
        if (nPos + 1 < received.size() && received[nPos + 1] == '\n')
            return nPos + 2;
        if (nPos + 2 < received.size() && received[nPos + 1] == '\r' && received[nPos + 2] == '\n')
            return nPos + 3;
    }
    return 0;
}

bool ParseContentLength(std::string_view value, unsigned long long& nLength) {
    if (value.empty())
        return false;
    unsigned long long nValue = 0;
    for (const char ch : value) {
        if (!IsDigit(ch))
            return false;
        const unsigned digit = static_cast<unsigned>(ch - '0');
        // This test is nValue * 10 + digit > max, rearranged so it cannot overflow itself. A value
        // that would wrap past 2^64 - 1 is refused, not truncated.
        if (nValue > (~0ULL - digit) / 10)
            return false;
        nValue = nValue * 10 + digit;
    }
    nLength = nValue;
    return true;
}

bool ParseResponseHead(std::string_view head, ResponseHead& parsed) {
    ResponseHead result;
    // The result is built in a local copy and written to parsed only at the end, so a refused head
    // leaves the caller's ResponseHead unchanged.
    if (!ParseStatusLine(NextLine(head), result.nStatus))
        return false;
    bool bHasLength = false;
    bool bChunked = false;
    // The loop stops at the first empty line (the blank line ending the head) or when the text
    // runs out.
    for (std::string_view line = NextLine(head); !line.empty(); line = NextLine(head)) {
        // A line starting with a space or tab would continue the previous header (folding). It is
        // refused along with overlong lines.
        if (line.size() > kMaxLine || line.front() == ' ' || line.front() == '\t')
            return false;
        const size_t nColon = line.find(':');
        if (nColon == 0 || nColon == std::string_view::npos)
            return false;
        const std::string_view name = line.substr(0, nColon);
        const std::string_view value = Trimmed(line.substr(nColon + 1));
        if (EqualsIgnoringCase(name, "Content-Length")) {
            unsigned long long nLength = 0;
            // A repeated Content-Length is accepted only when it carries the same number. For
            // example, "5" twice passes, but "5" then "6" fails.
            if (!ParseContentLength(value, nLength) ||
                (bHasLength && nLength != result.nContentLength))
                return false;
            result.nContentLength = nLength;
            bHasLength = true;
        } else if (EqualsIgnoringCase(name, "Transfer-Encoding")) {
            if (!EqualsIgnoringCase(value, "chunked"))
                return false;
            bChunked = true;
        }
    }
    // A chunked body ends by its own coding, whatever a Content-Length says.
    if (bChunked) {
        // Without chunked coding or a Content-Length, framing stays UntilClose as set by the
        // ResponseHead default.
        result.framing = BodyFraming::Chunked;
        result.nContentLength = 0;
    } else if (bHasLength) {
        result.framing = BodyFraming::Length;
    }
    // A 204, a 304 or an interim 1xx status never carries a body, whatever the headers say.
    if (result.nStatus == 204 || result.nStatus == 304 || result.Interim()) {
        result.framing = BodyFraming::Length;
        result.nContentLength = 0;
    }
    parsed = result;
    return true;
}

// The piece is consumed up to and including its first LF. Without an LF, the whole piece is kept
// in m_line and false is returned, so a line split across pieces is joined on the next call.
bool ChunkedDecoder::LineComplete(std::string_view& piece) {
    const size_t nEnd = piece.find('\n');
    const size_t nTake = nEnd == std::string_view::npos ? piece.size() : nEnd + 1;
    m_line.append(piece.substr(0, nTake));
    piece.remove_prefix(nTake);
    if (nEnd == std::string_view::npos)
        return false;
    // The LF is dropped, then one CR if present, so both CR LF and bare LF endings work.
    m_line.pop_back();
    if (!m_line.empty() && m_line.back() == '\r')
        m_line.pop_back();
    return true;
}

// "<hex size>[;extension...]"
bool ChunkedDecoder::TakeSizeLine() {
    constexpr size_t kMaxDigits = 15; // below 2^60: no overflow, far beyond any size limit
    size_t nDigits = 0;
    unsigned long long nSize = 0;
    // Hex digits are read until the first non-hex character. For example, "1a;name=x" gives 26,
    // and the rest ";name=x" passes as an extension.
    for (; nDigits < m_line.size() && HexValue(m_line[nDigits]) >= 0; ++nDigits)
        nSize = nSize * 16 + static_cast<unsigned>(HexValue(m_line[nDigits]));
    if (nDigits == 0 || nDigits > kMaxDigits)
        return false;
    const std::string_view rest = Trimmed(std::string_view(m_line).substr(nDigits));
    if (!rest.empty() && rest.front() != ';')
        return false;
    m_nLeft = nSize;
    // A zero-sized chunk is the last one, and only trailer lines follow it.
    m_step = nSize == 0 ? Step::Trailer : Step::Data;
    return true;
}

ChunkedDecoder::State ChunkedDecoder::Feed(std::string_view piece, std::string& body) {
    while (m_state == State::NeedMore && !piece.empty()) {
        if (m_step == Step::Data) {
            // Data bytes are copied straight through, as many as the chunk still owes. A piece may
            // end mid-chunk, and m_nLeft carries the remainder to the next call.
            const size_t nTake =
                static_cast<size_t>(std::min<unsigned long long>(m_nLeft, piece.size()));
            body.append(piece.substr(0, nTake));
            piece.remove_prefix(nTake);
            m_nLeft -= nTake;
            if (m_nLeft == 0)
                m_step = Step::DataEnd;
            continue;
        }
        const bool bComplete = LineComplete(piece);
        // The length is checked before completeness, so a line with no LF in sight is refused once
        // it passes kMaxLine instead of growing without bound.
        if (m_line.size() > kMaxLine) {
            m_state = State::Broken;
            break;
        }
        if (!bComplete)
            break;
        if (m_step == Step::SizeLine) {
            if (!TakeSizeLine())
                m_state = State::Broken;
        } else if (m_step == Step::DataEnd) {
            // The line after a chunk's data must be empty.
            if (m_line.empty())
                m_step = Step::SizeLine;
            else
                m_state = State::Broken;
        } else if (m_line.empty()) {
            // In the Trailer step, non-empty trailer lines are skipped; the first empty line ends
            // the body.
            m_state = State::Done;
        }
        // m_line is cleared only after a complete line has been handled, so a partial line
        // survives to the next Feed.
        m_line.clear();
    }
    return m_state;
}

} // namespace standin
