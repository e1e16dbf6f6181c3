// The packed form of a model file: a 16-byte header followed by the content, scrambled so that
// it is no longer plain text. Only bytes here: the file and COM side is in PackedModel.h.
//
// Header (little-endian 32-bit values): the magic "VMPK", the format version (1), the
// content's size in bytes and an FNV-1a checksum of the content. The content is XORed with a
// keystream from a xorshift generator seeded by the size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace standin {

constexpr size_t kPackedHeaderSize = 16;
using PackedHeader = uint8_t[kPackedHeaderSize];

// The packed form of the content (less than 4 GiB).
std::vector<uint8_t> PackModel(const uint8_t* pContent, size_t nSize);

// The content size the header of a packed file of nFileSize bytes gives; false when magic or
// version are wrong or the file's size is not the header's plus the content's.
bool ReadPackedHeader(const PackedHeader& header, uint64_t nFileSize, uint32_t& nContentSize);

// Turns the nSize bytes that followed the header back into the content, in place; false when
// they do not match the header's checksum (the bytes are then unspecified).
bool UnscrambleContent(const PackedHeader& header, uint8_t* pContent, size_t nSize);

} // namespace standin
