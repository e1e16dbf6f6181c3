// Data compressed with gzip (RFC 1952 around the deflate format of RFC 1951), as VRML files
// often are: inflated whole before it is parsed.
#pragma once

#include <cstddef>
#include <string>

namespace standin {

// The gzip magic bytes (1F 8B) open the data.
bool IsGzip(const std::string& data) noexcept;

// Every gzip member of data inflated, in order, into text. False, with text unspecified, for
// data that is not well-formed gzip, fails a member's checksum or length, or would inflate to
// more than nMaxBytes.
bool Gunzip(const std::string& data, size_t nMaxBytes, std::string& text);

} // namespace standin
