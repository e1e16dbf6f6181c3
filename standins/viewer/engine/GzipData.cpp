#include "GzipData.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace standin {

namespace {

// Reads the bits of a deflate stream, least significant first; every read past the end of the
// data fails.
class BitReader {
public:
    BitReader(const uint8_t* pData, size_t nBytes) noexcept : m_pData(pData), m_nBytes(nBytes) {}

    bool Bits(int nCount, uint32_t& value) noexcept {
        while (m_nHeld < nCount) {
            if (m_nPosition >= m_nBytes)
                return false;
            m_buffer |= static_cast<uint32_t>(m_pData[m_nPosition++]) << m_nHeld;
            m_nHeld += 8;
        }
        value = m_buffer & ((1u << nCount) - 1);
        m_buffer >>= nCount;
        m_nHeld -= nCount;
        return true;
    }
    // Drops the rest of the current byte: fewer than 8 bits are ever held.
    void AlignToByte() noexcept {
        m_buffer = 0;
        m_nHeld = 0;
    }
    // After AlignToByte: the next nCount whole bytes, appended to out.
    bool CopyBytes(size_t nCount, std::string& out) {
        if (nCount > m_nBytes - m_nPosition)
            return false;
        out.append(reinterpret_cast<const char*>(m_pData + m_nPosition), nCount);
        m_nPosition += nCount;
        return true;
    }
    size_t BytePosition() const noexcept { return m_nPosition; }

private:
    const uint8_t* m_pData;
    size_t m_nBytes;
    size_t m_nPosition = 0;
    uint32_t m_buffer = 0;
    int m_nHeld = 0;
};

constexpr int kMaxCodeBits = 15;
constexpr int kLiteralLengthCodes = 288;
constexpr int kDistanceCodes = 30;
constexpr int kEndOfBlock = 256;

// A canonical Huffman code: how many codes each length has, and the symbols in code order.
struct HuffmanCode {
    std::array<uint16_t, kMaxCodeBits + 1> counts{};
    std::array<uint16_t, kLiteralLengthCodes> symbols{};
};

// False for lengths that claim more codes than the lengths can hold. A code with unused
// patterns is allowed; decoding one of them fails.
bool BuildCode(HuffmanCode& code, const uint8_t* pLengths, int nSymbols) {
    code.counts.fill(0);
    for (int i = 0; i < nSymbols; ++i)
        ++code.counts[pLengths[i]];
    int nLeft = 1;
    for (int nBits = 1; nBits <= kMaxCodeBits; ++nBits) {
        nLeft = nLeft * 2 - code.counts[nBits];
        if (nLeft < 0)
            return false;
    }
    std::array<uint16_t, kMaxCodeBits + 2> offsets{};
    for (int nBits = 1; nBits <= kMaxCodeBits; ++nBits)
        offsets[nBits + 1] = static_cast<uint16_t>(offsets[nBits] + code.counts[nBits]);
    for (int i = 0; i < nSymbols; ++i)
        if (pLengths[i] != 0)
            code.symbols[offsets[pLengths[i]]++] = static_cast<uint16_t>(i);
    return true;
}

bool DecodeSymbol(BitReader& in, const HuffmanCode& code, int& nSymbol) {
    int nCode = 0, nFirst = 0, nIndex = 0;
    for (int nBits = 1; nBits <= kMaxCodeBits; ++nBits) {
        uint32_t bit = 0;
        if (!in.Bits(1, bit))
            return false;
        nCode |= static_cast<int>(bit);
        const int nCount = code.counts[nBits];
        if (nCode - nFirst < nCount) {
            nSymbol = code.symbols[static_cast<size_t>(nIndex + nCode - nFirst)];
            return true;
        }
        nIndex += nCount;
        nFirst = (nFirst + nCount) << 1;
        nCode <<= 1;
    }
    return false;
}

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtraBits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[kDistanceCodes] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtraBits[kDistanceCodes] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                        4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                        9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// One block's literals and back references, up to its end-of-block code. A reference may
// reach back into earlier blocks of the same member (nMemberStart on), never before it.
bool InflateCodes(BitReader& in, const HuffmanCode& literals, const HuffmanCode& distances,
                  size_t nMemberStart, size_t nMaxBytes, std::string& out) {
    for (;;) {
        int nSymbol = 0;
        if (!DecodeSymbol(in, literals, nSymbol))
            return false;
        if (nSymbol < kEndOfBlock) {
            if (out.size() >= nMaxBytes)
                return false;
            out.push_back(static_cast<char>(nSymbol));
            continue;
        }
        if (nSymbol == kEndOfBlock)
            return true;
        const int nLengthCode = nSymbol - kEndOfBlock - 1;
        uint32_t extra = 0;
        int nDistanceCode = 0;
        if (nLengthCode >= 29 || !in.Bits(kLengthExtraBits[nLengthCode], extra))
            return false;
        const size_t nLength = kLengthBase[nLengthCode] + extra;
        if (!DecodeSymbol(in, distances, nDistanceCode) || nDistanceCode >= kDistanceCodes ||
            !in.Bits(kDistanceExtraBits[nDistanceCode], extra))
            return false;
        const size_t nDistance = kDistanceBase[nDistanceCode] + extra;
        if (nDistance > out.size() - nMemberStart || nLength > nMaxBytes - out.size())
            return false;
        // Byte by byte: the source may overlap what this reference writes.
        const size_t nFrom = out.size() - nDistance;
        for (size_t i = 0; i < nLength; ++i)
            out.push_back(out[nFrom + i]);
    }
}

bool InflateStored(BitReader& in, size_t nMaxBytes, std::string& out) {
    in.AlignToByte();
    uint32_t nLength = 0, nComplement = 0;
    if (!in.Bits(16, nLength) || !in.Bits(16, nComplement) || nLength != (~nComplement & 0xFFFF) ||
        nLength > nMaxBytes - out.size())
        return false;
    return in.CopyBytes(nLength, out);
}

bool InflateFixed(BitReader& in, size_t nMemberStart, size_t nMaxBytes, std::string& out) {
    std::array<uint8_t, kLiteralLengthCodes + kDistanceCodes> lengths{};
    std::fill(lengths.begin(), lengths.begin() + 144, 8);
    std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
    std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
    std::fill(lengths.begin() + 280, lengths.begin() + kLiteralLengthCodes, 8);
    std::fill(lengths.begin() + kLiteralLengthCodes, lengths.end(), 5);
    HuffmanCode literals, distances;
    BuildCode(literals, lengths.data(), kLiteralLengthCodes);
    BuildCode(distances, lengths.data() + kLiteralLengthCodes, kDistanceCodes);
    return InflateCodes(in, literals, distances, nMemberStart, nMaxBytes, out);
}

bool InflateDynamic(BitReader& in, size_t nMemberStart, size_t nMaxBytes, std::string& out) {
    uint32_t nLiteralCodes = 0, nDistanceCodes = 0, nLengthCodes = 0;
    if (!in.Bits(5, nLiteralCodes) || !in.Bits(5, nDistanceCodes) || !in.Bits(4, nLengthCodes))
        return false;
    nLiteralCodes += 257;
    nDistanceCodes += 1;
    nLengthCodes += 4;
    if (nLiteralCodes > 286 || nDistanceCodes > kDistanceCodes)
        return false;
    // The code lengths are themselves Huffman coded, their own lengths sent in this order.
    constexpr uint8_t kLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};
    std::array<uint8_t, kLiteralLengthCodes + kDistanceCodes> lengths{};
    for (uint32_t i = 0; i < nLengthCodes; ++i) {
        uint32_t nBits = 0;
        if (!in.Bits(3, nBits))
            return false;
        lengths[kLengthOrder[i]] = static_cast<uint8_t>(nBits);
    }
    HuffmanCode lengthCode;
    if (!BuildCode(lengthCode, lengths.data(), 19))
        return false;
    lengths.fill(0);
    const size_t nTotal = nLiteralCodes + nDistanceCodes;
    for (size_t nIndex = 0; nIndex < nTotal;) {
        int nSymbol = 0;
        if (!DecodeSymbol(in, lengthCode, nSymbol))
            return false;
        if (nSymbol < 16) {
            lengths[nIndex++] = static_cast<uint8_t>(nSymbol);
            continue;
        }
        // 16 repeats the previous length 3 to 6 times; 17 and 18 write runs of zeros.
        uint32_t nRepeat = 0;
        uint8_t nLength = 0;
        if (nSymbol == 16) {
            if (nIndex == 0 || !in.Bits(2, nRepeat))
                return false;
            nLength = lengths[nIndex - 1];
            nRepeat += 3;
        } else if (nSymbol == 17) {
            if (!in.Bits(3, nRepeat))
                return false;
            nRepeat += 3;
        } else {
            if (!in.Bits(7, nRepeat))
                return false;
            nRepeat += 11;
        }
        if (nRepeat > nTotal - nIndex)
            return false;
        std::fill_n(lengths.begin() + static_cast<std::ptrdiff_t>(nIndex), nRepeat, nLength);
        nIndex += nRepeat;
    }
    HuffmanCode literals, distances;
    if (lengths[kEndOfBlock] == 0 ||
        !BuildCode(literals, lengths.data(), static_cast<int>(nLiteralCodes)) ||
        !BuildCode(distances, lengths.data() + nLiteralCodes, static_cast<int>(nDistanceCodes)))
        return false;
    return InflateCodes(in, literals, distances, nMemberStart, nMaxBytes, out);
}

// The deflate stream of one member; nConsumed is where its last byte ends.
bool Inflate(const uint8_t* pData, size_t nBytes, size_t nMaxBytes, std::string& out,
             size_t& nConsumed) {
    BitReader in(pData, nBytes);
    const size_t nMemberStart = out.size();
    uint32_t bFinal = 0;
    do {
        uint32_t nType = 0;
        if (!in.Bits(1, bFinal) || !in.Bits(2, nType))
            return false;
        const bool bBlock = nType == 0   ? InflateStored(in, nMaxBytes, out)
                            : nType == 1 ? InflateFixed(in, nMemberStart, nMaxBytes, out)
                            : nType == 2 ? InflateDynamic(in, nMemberStart, nMaxBytes, out)
                                         : false;
        if (!bBlock)
            return false;
    } while (!bFinal);
    nConsumed = in.BytePosition();
    return true;
}

uint32_t Crc32(const char* p, size_t n) noexcept {
    static const std::array<uint32_t, 256> kTable = [] {
        std::array<uint32_t, 256> table{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
            table[i] = c;
        }
        return table;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i)
        crc = kTable[(crc ^ static_cast<uint8_t>(p[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t LittleEndian32(const uint8_t* p) noexcept {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Where a member's deflate stream starts, past its header and optional fields; 0 when the
// header is not one this reader takes.
size_t DeflateStart(const uint8_t* p, size_t n) noexcept {
    enum : uint8_t { kHeaderCrc = 2, kExtra = 4, kName = 8, kComment = 16, kReserved = 0xE0 };
    constexpr uint8_t kDeflate = 8;
    if (n < 10 || p[0] != 0x1F || p[1] != 0x8B || p[2] != kDeflate || (p[3] & kReserved))
        return 0;
    const uint8_t flags = p[3];
    size_t nPosition = 10;
    if (flags & kExtra) {
        if (n - nPosition < 2)
            return 0;
        nPosition += 2 + (p[nPosition] | (p[nPosition + 1] << 8));
    }
    for (const uint8_t text : {kName, kComment})
        if (flags & text) {
            while (nPosition < n && p[nPosition] != 0)
                ++nPosition;
            ++nPosition; // the terminating zero
        }
    if (flags & kHeaderCrc)
        nPosition += 2;
    return nPosition < n ? nPosition : 0;
}

} // namespace

bool IsGzip(const std::string& data) noexcept {
    return data.size() >= 2 && static_cast<uint8_t>(data[0]) == 0x1F &&
           static_cast<uint8_t>(data[1]) == 0x8B;
}

bool Gunzip(const std::string& data, size_t nMaxBytes, std::string& text) {
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    size_t nPosition = 0;
    text.clear();
    do {
        const size_t nStart = DeflateStart(p + nPosition, data.size() - nPosition);
        if (nStart == 0)
            return false;
        nPosition += nStart;
        const size_t nMemberStart = text.size();
        size_t nConsumed = 0;
        if (!Inflate(p + nPosition, data.size() - nPosition, nMaxBytes, text, nConsumed))
            return false;
        nPosition += nConsumed;
        // The trailer: the CRC-32 and the length (modulo 2^32) of what the member held.
        if (data.size() - nPosition < 8 ||
            LittleEndian32(p + nPosition) !=
                Crc32(text.data() + nMemberStart, text.size() - nMemberStart) ||
            LittleEndian32(p + nPosition + 4) != static_cast<uint32_t>(text.size() - nMemberStart))
            return false;
        nPosition += 8;
        // Another member may follow; anything else after a member (padding) is ignored.
    } while (IsGzip(data.substr(nPosition, 2)));
    return true;
}

} // namespace standin
