// The stand-in model reader looks at a file's header before anything else: a large file that is
// not a packed model, or whose content would not fit the caller's buffer, costs neither the
// time to read it nor the memory to hold it.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "atl/AtlComPtr.h"
#include "atl/AtlResource.h"
#include "reader/ModelReader.h"
#include "reader/PackedModel.h"

namespace {

namespace fs = std::filesystem;

SIZE_T PeakWorkingSet() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters));
    return counters.PeakWorkingSetSize;
}

TEST(StandinReader, LargeFilesAreRefusedByTheirHeaderAlone) {
    constexpr unsigned long long kFileSize = 0x80000000ULL; // 2 GiB, sparse on disk
    const fs::path path = fs::temp_directory_path() /
                          (L"velmora-reader-" + std::to_wstring(::GetCurrentProcessId()) + L".vmp");
    // A header that announces exactly the rest of the file, so only the buffer refuses it.
    std::string packedHeader = "VMPK";
    for (const unsigned long long value : {1ULL, kFileSize - standin::kPackedHeaderSize, 0ULL})
        for (int i = 0; i < 4; ++i)
            packedHeader += static_cast<char>(value >> (8 * i));
    const struct {
        const char* pszWhat;
        std::string header;
    } cases[] = {{"zeros", std::string(standin::kPackedHeaderSize, '\0')},
                 {"content larger than the buffer", packedHeader}};

    CComPtr<IModelReader> spReader;
    ASSERT_HRESULT_SUCCEEDED(standin::CreateStandinModelReader(&spReader));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        {
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file.write(c.header.data(), static_cast<std::streamsize>(c.header.size()));
        }
        std::error_code error;
        fs::resize_file(path, kFileSize, error);
        if (error)
            GTEST_SKIP() << "cannot make a 2 GiB file here: " << error.message();
        const SIZE_T nPeakBefore = PeakWorkingSet();
        CUniqueBstr bstrPath(::SysAllocString(path.c_str()));
        CUniqueBstr bstrBuffer(::SysAllocStringByteLen(nullptr, 64));
        BSTR bstrContent = bstrBuffer.get();
        EXPECT_HRESULT_FAILED(spReader->ReadPackedFile(bstrPath.get(), &bstrContent));
        EXPECT_EQ(bstrContent, bstrBuffer.get());
        EXPECT_LT(PeakWorkingSet() - nPeakBefore, SIZE_T{64} << 20);
    }
    fs::remove(path);
}

} // namespace
