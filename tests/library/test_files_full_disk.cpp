// Saving a line list when the disk fills up. This executable runs under a file size limit of
// 512 bytes with the limit's signal ignored (see CMakeLists.txt), so that a write past 512
// bytes fails as it does on a full disk.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdio.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "VelmoraBase.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPrevious[] = "previous\r\nlist\r\n";

TEST(LineListFileOnAFullDisk, AFailedSaveKeepsThePreviousFileAndLeavesNothingElse) {
    const fs::path dir = fs::temp_directory_path() /
                         ("velmora-full-disk-" + std::to_string(::GetCurrentProcessId()));
    fs::create_directories(dir);
    const fs::path path = dir / L"list.txt";
    const struct {
        const char* name;
        size_t nLines;
    } cases[] = {
        // Fits the stream's buffer: the failure shows only when the buffer is flushed at the end.
        {"fails at the last flush", 3},
        // Fails while the entries are still being written.
        {"fails half-way", 64},
    };
    CVelmoraBase host(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            FILE* pFile = _wfopen(path.c_str(), L"wb");
            ASSERT_NE(pFile, nullptr);
            fputs(kPrevious, pFile);
            fclose(pFile);
        }
        const std::vector<CString> lines(c.nLines, CString(std::wstring(300, L'x').c_str()));
        EXPECT_FALSE(host.SaveConfigeFile(path.c_str(), lines));
        EXPECT_EQ(ReadBytes(path), kPrevious);
        std::vector<fs::path> left;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir))
            left.push_back(entry.path().filename());
        EXPECT_EQ(left, std::vector<fs::path>{L"list.txt"});
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

} // namespace
