/*
 * Builds and checks the packed form byte by byte. PackModel writes the header, copies the content
 * behind it and scrambles that copy. A reader passes the header to ReadPackedHeader to learn the
 * content size, then hands the bytes that followed to UnscrambleContent, which reverses the
 * scramble in place and compares the checksum. Both directions seed the keystream with the stored
 * size.
 */
#include "PackedForm.h"

#include <cstring>

namespace standin {

namespace {

constexpr uint8_t kMagic[4] = {'V', 'M', 'P', 'K'};
constexpr uint32_t kVersion = 1;

// FNV-1a over plain content; an empty content gives the starting value unchanged.
uint32_t Checksum(const uint8_t* p, size_t n) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < n; ++i)
        hash = (hash ^ p[i]) * 16777619u;
    return hash;
}

// XOR with the keystream; applying it twice gives the original back.
void Scramble(uint8_t* p, size_t n, uint32_t nSize) {
    uint32_t state = 0x9E3779B9u ^ nSize;
    // A zero state would stay zero under xorshift and give an all-zero keystream.
    if (state == 0)
        state = 1;
    for (size_t i = 0; i < n; ++i) {
        // The generator advances once per four bytes; byte i takes byte i % 4 of the state, lowest
        // first.
        if (i % 4 == 0) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
        }
        p[i] ^= static_cast<uint8_t>(state >> (8 * (i % 4)));
    }
}

void PutU32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

std::vector<uint8_t> PackModel(const uint8_t* pContent, size_t nSize) {
    std::vector<uint8_t> packed(kPackedHeaderSize + nSize);
    std::memcpy(packed.data(), kMagic, sizeof kMagic);
    PutU32(&packed[4], kVersion);
    PutU32(&packed[8], static_cast<uint32_t>(nSize));
    // The checksum is taken before scrambling, so it is checked against the restored content.
    PutU32(&packed[12], Checksum(pContent, nSize));
    if (nSize)
        std::memcpy(&packed[kPackedHeaderSize], pContent, nSize);
    Scramble(&packed[kPackedHeaderSize], nSize, static_cast<uint32_t>(nSize));
    return packed;
}

bool ReadPackedHeader(const PackedHeader& header, uint64_t nFileSize, uint32_t& nContentSize) {
    if (nFileSize < kPackedHeaderSize || std::memcmp(header, kMagic, sizeof kMagic) != 0 ||
        GetU32(header + 4) != kVersion)
        return false;
    nContentSize = GetU32(header + 8);
    // Exact match only: trailing or missing bytes are refused. A 20-byte file passes only with a
    // stored size of 4.
    return nFileSize - kPackedHeaderSize == nContentSize;
}

bool UnscrambleContent(const PackedHeader& header, uint8_t* pContent, size_t nSize) {
    Scramble(pContent, nSize, GetU32(header + 8));
    return Checksum(pContent, nSize) == GetU32(header + 12);
}

} // namespace standin
