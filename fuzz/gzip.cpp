// Gzip data as the engine reads a model stream that opens with the gzip magic: any bytes are
// refused or inflated within the limit, and any bytes gzipped by zlib (one member or two, with
// the limit at their size or just below it) come back exactly or are refused as too large.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <zlib.h>

#include "FuzzCheck.h"
#include "viewer/engine/GzipData.h"

namespace {

using standin::GunzipResult;

constexpr size_t kMaxBytes = 1 << 20;

// One gzip member holding the bytes, as zlib writes it at the given level.
std::string Gzip(std::string_view bytes, int nLevel) {
    z_stream stream{};
    FUZZ_CHECK(deflateInit2(&stream, nLevel, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK);
    std::string member(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(member.data());
    stream.avail_out = static_cast<uInt>(member.size());
    FUZZ_CHECK(deflate(&stream, Z_FINISH) == Z_STREAM_END);
    member.resize(stream.total_out);
    deflateEnd(&stream);
    return member;
}

// Reading data with the limit: what comes back, or the limit refusing it.
void CheckReadsBack(const std::string& data, std::string_view expected) {
    std::string text;
    FUZZ_CHECK(standin::Gunzip(data, expected.size(), text) == GunzipResult::Ok);
    FUZZ_CHECK(text == expected);
    if (!expected.empty()) {
        FUZZ_CHECK(standin::Gunzip(data, expected.size() - 1, text) == GunzipResult::TooLarge);
        FUZZ_CHECK(text.empty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    const std::string_view data(reinterpret_cast<const char*>(pData), nSize);
    std::string text;
    const GunzipResult result = standin::Gunzip(data, kMaxBytes, text);
    if (result == GunzipResult::Ok) {
        FUZZ_CHECK(standin::IsGzip(data));
        FUZZ_CHECK(text.size() <= kMaxBytes);
    } else {
        FUZZ_CHECK(text.empty());
    }
    if (nSize > 0 && nSize <= 4096) {
        const std::string_view content = data.substr(1);
        const std::string member = Gzip(content, pData[0] % 10);
        CheckReadsBack(member, content);
        const size_t nSplit = content.size() / 2;
        CheckReadsBack(Gzip(content.substr(0, nSplit), 6) + Gzip(content.substr(nSplit), 6),
                       content);
    }
    return 0;
}
