// Data compressed with gzip (RFC 1952 around the deflate format of RFC 1951), as VRML files
// often are: inflated whole, through zlib, before it is parsed. Bytes in, text out, nothing of
// the platform: the same reader serves the engine, the viewer's Inline files and fuzzing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace standin {

// A file of more members than this is refused: each member costs a reset of the inflater, and
// real files have one (or a few, from tools that append).
constexpr size_t kMaxGzipMembers = 64;

enum class GunzipResult {
    Ok,
    NotGzip,        // no gzip header where a member should start
    Corrupt,        // bad deflate data, or a member's checksum or length does not match
    Truncated,      // the data ends inside a member
    TooLarge,       // it would inflate to more than the limit given
    TooManyMembers, // more than kMaxGzipMembers
};

// The gzip magic bytes (1F 8B) open the data.
bool IsGzip(std::string_view data) noexcept;

// Every gzip member of data inflated, in order, into text; anything after the last member that
// does not open with the magic bytes (padding) is ignored. Anything but Ok leaves text empty.
// The text grows toward nMaxBytes and never past it: data that would inflate to more is
// refused once the limit is reached, without holding more than the limit.
GunzipResult Gunzip(std::string_view data, size_t nMaxBytes, std::string& text);

} // namespace standin
