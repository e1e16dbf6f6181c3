// Packed model files: any bytes through the header check and the unscrambling, the way the
// model reader takes a file; and any bytes packed and read back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "reader/PackedForm.h"

namespace {

// The content of a packed file, or false where the reader refuses it.
bool Unpack(const uint8_t* pFile, size_t nSize, std::vector<uint8_t>& content) {
    standin::PackedHeader header{};
    uint32_t nContentSize = 0;
    if (nSize < standin::kPackedHeaderSize)
        return false;
    std::memcpy(header, pFile, standin::kPackedHeaderSize);
    if (!standin::ReadPackedHeader(header, nSize, nContentSize))
        return false;
    FUZZ_CHECK(nContentSize == nSize - standin::kPackedHeaderSize);
    content.assign(pFile + standin::kPackedHeaderSize, pFile + nSize);
    return standin::UnscrambleContent(header, content.data(), content.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    std::vector<uint8_t> content;
    if (Unpack(pData, nSize, content)) {
        // A file the reader takes is exactly what packing its content makes.
        const std::vector<uint8_t> packed = standin::PackModel(content.data(), content.size());
        FUZZ_CHECK(packed.size() == nSize && std::memcmp(packed.data(), pData, nSize) == 0);
    }
    const std::vector<uint8_t> packed = standin::PackModel(pData, nSize);
    FUZZ_CHECK(Unpack(packed.data(), packed.size(), content));
    FUZZ_CHECK(content.size() == nSize &&
               (nSize == 0 || std::memcmp(content.data(), pData, nSize) == 0));
    return 0;
}
