#include "GzipData.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>

namespace standin {

namespace {

// Deflate cannot expand data more than about 1032 to 1; a length claimed beyond that is a lie.
constexpr size_t kMaxDeflateRatio = 1032;
constexpr size_t kFirstBuffer = size_t{1} << 16;

// One inflater for every member in turn, released on every path.
class Inflater {
public:
    Inflater() noexcept {
        // 16 + MAX_WBITS: gzip members only, with zlib checking their checksum and length.
        m_bReady = inflateInit2(&m_stream, 16 + MAX_WBITS) == Z_OK;
    }
    ~Inflater() {
        if (m_bReady)
            inflateEnd(&m_stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool Ready() const noexcept { return m_bReady; }
    z_stream& Stream() noexcept { return m_stream; }

private:
    z_stream m_stream{};
    bool m_bReady = false;
};

uint32_t LittleEndian32(const unsigned char* p) noexcept {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The first size to hold: the length the last member's trailer claims (exact for a file of one
// member), within what deflate can produce from this much data and within the limit.
size_t FirstCapacity(std::string_view data, size_t nMaxBytes) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const size_t nClaimed = data.size() >= 18 ? LittleEndian32(p + data.size() - 4) : 0;
    const size_t nPossible =
        data.size() > SIZE_MAX / kMaxDeflateRatio ? SIZE_MAX : data.size() * kMaxDeflateRatio;
    return std::min({std::max(nClaimed, kFirstBuffer), nPossible, nMaxBytes});
}

// Inflates data into text (sized to its capacity, nUsed bytes filled) up to nMaxBytes.
GunzipResult InflateMembers(std::string_view data, size_t nMaxBytes, std::string& text,
                            size_t& nUsed) {
    Inflater inflater;
    if (!inflater.Ready())
        throw std::bad_alloc();
    z_stream& z = inflater.Stream();
    const auto* pIn = reinterpret_cast<const unsigned char*>(data.data());
    size_t nIn = 0;
    size_t nMembers = 0;
    while (nIn < data.size() && IsGzip(data.substr(nIn))) {
        if (++nMembers > kMaxGzipMembers)
            return GunzipResult::TooManyMembers;
        if (nMembers > 1 && inflateReset(&z) != Z_OK)
            return GunzipResult::Corrupt;
        int nResult = Z_OK;
        while (nResult != Z_STREAM_END) {
            if (nUsed == text.size()) {
                if (text.size() >= nMaxBytes) {
                    // At the limit: one more byte of output means too much.
                    unsigned char probe = 0;
                    z.next_out = &probe;
                    z.avail_out = 1;
                    z.next_in = const_cast<unsigned char*>(pIn + nIn);
                    z.avail_in = static_cast<uInt>(std::min<size_t>(data.size() - nIn, UINT_MAX));
                    nResult = inflate(&z, Z_NO_FLUSH);
                    nIn = static_cast<size_t>(z.next_in - pIn);
                    if (z.avail_out == 0)
                        return GunzipResult::TooLarge;
                    if (nResult == Z_STREAM_END)
                        break;
                    if (nResult != Z_OK && nResult != Z_BUF_ERROR)
                        return GunzipResult::Corrupt;
                    if (nIn == data.size())
                        return GunzipResult::Truncated;
                    continue;
                }
                text.resize(std::min(std::max(text.size() * 2, kFirstBuffer), nMaxBytes));
            }
            z.next_in = const_cast<unsigned char*>(pIn + nIn);
            z.avail_in = static_cast<uInt>(std::min<size_t>(data.size() - nIn, UINT_MAX));
            z.next_out = reinterpret_cast<unsigned char*>(text.data() + nUsed);
            z.avail_out = static_cast<uInt>(std::min<size_t>(text.size() - nUsed, UINT_MAX));
            nResult = inflate(&z, Z_NO_FLUSH);
            nIn = static_cast<size_t>(z.next_in - pIn);
            nUsed = static_cast<size_t>(reinterpret_cast<char*>(z.next_out) - text.data());
            if (nResult == Z_MEM_ERROR)
                throw std::bad_alloc();
            if (nResult != Z_OK && nResult != Z_STREAM_END && nResult != Z_BUF_ERROR)
                return GunzipResult::Corrupt;
            // No progress with input left to read cannot happen while output has room; with
            // the input used up and the member unfinished, the data was cut short.
            if (nResult == Z_BUF_ERROR && nIn == data.size() && nUsed < text.size())
                return GunzipResult::Truncated;
        }
    }
    return nMembers == 0 ? GunzipResult::NotGzip : GunzipResult::Ok;
}

} // namespace

bool IsGzip(std::string_view data) noexcept {
    return data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1F &&
           static_cast<unsigned char>(data[1]) == 0x8B;
}

GunzipResult Gunzip(std::string_view data, size_t nMaxBytes, std::string& text) {
    text.clear();
    text.shrink_to_fit();
    text.resize(FirstCapacity(data, nMaxBytes));
    size_t nUsed = 0;
    const GunzipResult result = InflateMembers(data, nMaxBytes, text, nUsed);
    if (result != GunzipResult::Ok) {
        text.clear();
        text.shrink_to_fit();
        return result;
    }
    text.resize(nUsed);
    return result;
}

} // namespace standin
