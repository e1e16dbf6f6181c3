// HTTP/1.1 responses as the stand-in file-transfer component reads them: where the head ends,
// what it says, and the chunked body coding. Pure logic over bytes, no I/O, so that every
// malformed answer a server can give is refused here and can be tested without a server.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace standin {

// How the end of a response body is found.
enum class BodyFraming {
    Length,    // Content-Length bytes
    Chunked,   // chunks up to the last, zero-sized one
    UntilClose // everything until the server closes the connection
};

struct ResponseHead {
    unsigned nStatus = 0;
    BodyFraming framing = BodyFraming::UntilClose;
    // The body's size when framing is Length.
    unsigned long long nContentLength = 0;

    bool Succeeded() const noexcept { return nStatus >= 200 && nStatus < 300; }
    bool Interim() const noexcept { return nStatus >= 100 && nStatus < 200; }
};

// The length of the head at the start of the bytes received so far, up to and including its
// blank line; 0 while the blank line has not arrived.
size_t HeadLength(std::string_view received);

// Parses a complete head. False for anything malformed: a bad status line, a header line
// without a name and colon, a folded header line, a Content-Length that is not plain decimal or
// whose copies differ, or a transfer coding other than chunked.
bool ParseResponseHead(std::string_view head, ResponseHead& parsed);

// A Content-Length value: decimal digits only, no sign, no overflow.
bool ParseContentLength(std::string_view value, unsigned long long& nLength);

// Decodes a chunked body handed over in pieces of any size.
class ChunkedDecoder {
public:
    enum class State { NeedMore, Done, Broken };

    // Appends the data bytes found in the piece to body. Done once the last chunk and its
    // trailer have been read (anything after them is ignored); Broken on a malformed size line,
    // a chunk not followed by its line end, or an overlong line. Once Done or Broken, it stays.
    State Feed(std::string_view piece, std::string& body);

private:
    enum class Step { SizeLine, Data, DataEnd, Trailer };

    bool LineComplete(std::string_view& piece);
    bool TakeSizeLine();

    Step m_step = Step::SizeLine;
    State m_state = State::NeedMore;
    unsigned long long m_nLeft = 0;
    std::string m_line;
};

} // namespace standin
