// Line-list files: the bytes on disk, reading them back, splitting of long lines and failures.
#include <windows.h>

#include <gtest/gtest.h>

#include <locale.h>
#include <stdio.h>

#include <climits>

#include <filesystem>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "VelmoraBase.h"
#include "atl/AtlResource.h"

namespace {

namespace fs = std::filesystem;

using Lines = std::vector<std::wstring>;

std::vector<CString> ToCStrings(const Lines& lines) {
    std::vector<CString> result;
    for (const std::wstring& line : lines)
        result.emplace_back(line.c_str(), static_cast<int>(line.size()));
    return result;
}

Lines ToLines(const std::vector<CString>& strings) {
    Lines result;
    for (const CString& str : strings)
        result.emplace_back(str.GetString(), str.GetLength());
    return result;
}

// Opens strPath on a worker thread and waits for it at most a few seconds. A call that is still
// running then would run, filling memory, until the suite's time-out: the process ends at once,
// failing the test.
bool OpenWithinDeadline(const std::wstring& strPath, std::vector<CString>& lines) {
    struct Open {
        const std::wstring& strPath;
        std::vector<CString>& lines;
        bool bResult = false;
        static DWORD WINAPI Run(void* pParameter) {
            auto& open = *static_cast<Open*>(pParameter);
            CVelmoraBase host(nullptr);
            open.bResult = host.OpenConfigeFile(open.strPath.c_str(), open.lines, 256);
            return 0;
        }
    } open{strPath, lines, false};
    const CUniqueHandle hWorker(::CreateThread(nullptr, 0, &Open::Run, &open, 0, nullptr));
    if (!hWorker) {
        ADD_FAILURE() << "no worker thread: " << ::GetLastError();
        return false;
    }
    if (::WaitForSingleObject(hWorker.get(), 5000) != WAIT_OBJECT_0) {
        fwprintf(stderr, L"OpenConfigeFile(%ls) did not return within 5 s\n", strPath.c_str());
        fflush(stderr);
        ::TerminateProcess(::GetCurrentProcess(), 1);
    }
    return open.bResult;
}

class LineListFile : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("velmora-lines-" + std::to_string(::GetCurrentProcessId()));
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    // Saves `lines` over a file that held something else, checks the bytes, reads them back.
    void ExpectRoundTrip(const Lines& lines, const std::string& bytes) {
        const fs::path path = m_dir / L"list.txt";
        WriteBytes(path, "previous content that must go\r\n");
        EXPECT_TRUE(m_host.SaveConfigeFile(path.c_str(), ToCStrings(lines)));
        EXPECT_EQ(ReadBytes(path), bytes);
        std::vector<CString> read = ToCStrings({L"stale"});
        EXPECT_TRUE(m_host.OpenConfigeFile(path.c_str(), read, 256));
        EXPECT_EQ(ToLines(read), lines);
    }

    CVelmoraBase m_host{nullptr};
    fs::path m_dir;
};

TEST_F(LineListFile, SavesOneCrLfLinePerEntryAndReadsItBack) {
    const struct {
        Lines lines;
        std::string bytes;
    } cases[] = {
        {{L"a", L"", L"b"}, "a\r\n\r\nb\r\n"},
        {{}, ""},
        // Entries are text, never a format.
        {{L"50%s %d %%", L"x"}, "50%s %d %%\r\nx\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        ExpectRoundTrip(c.lines, c.bytes);
    }
    // The user's default locale stays in force for the whole process.
    EXPECT_STRNE(setlocale(LC_ALL, nullptr), "C");
}

TEST_F(LineListFile, ReadsLinesSplittingThoseLongerThanTheBuffer) {
    const struct {
        std::string bytes;
        int nMaxLen;
        Lines lines;
    } cases[] = {
        {"x\r\ny", 256, {L"x", L"y"}}, // last line without a line end
        {"x\r\n", 256, {L"x"}},        // a final line end adds no entry
        {"\r\n\r\n", 256, {L"", L""}}, // empty lines
        {"", 256, {}},                 // empty file
        {"abcdefg\r\n", 4, {L"abc", L"def", L"g"}},
        {"abc\r\nd\r\n", 4, {L"abc", L"", L"d"}}, // exactly nMaxLen - 1: its line end comes alone
        {"ab", 2, {L"a", L"b"}},                  // the smallest buffer
        {"abcdef", INT_MAX, {L"abcdef"}},         // a buffer far larger than the file
        {"ab\r\n", INT_MAX, {L"ab"}},
    };
    const fs::path path = m_dir / L"read.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes + " / " + std::to_string(c.nMaxLen));
        WriteBytes(path, c.bytes);
        std::vector<CString> read = ToCStrings({L"stale"});
        EXPECT_TRUE(m_host.OpenConfigeFile(path.c_str(), read, c.nMaxLen));
        EXPECT_EQ(ToLines(read), c.lines);
    }
}

TEST_F(LineListFile, FailedOpenEmptiesTheList) {
    const fs::path present = m_dir / L"present.txt";
    WriteBytes(present, "a\r\nb\r\n");
    const struct {
        fs::path path;
        int nMaxLen;
    } cases[] = {
        {m_dir / L"missing.txt", 256},
        // fgetws cannot read into less than two characters: refused rather than looping.
        {present, 1},
        {present, 0},
        {present, -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string() + " / " + std::to_string(c.nMaxLen));
        std::vector<CString> read = ToCStrings({L"stale", L"entries"});
        EXPECT_FALSE(m_host.OpenConfigeFile(c.path.c_str(), read, c.nMaxLen));
        EXPECT_TRUE(read.empty());
    }
}

// A device is refused by its name before it is opened (a serial port or the console would be
// acted on), the list emptied.
TEST_F(LineListFile, OpenRefusesDeviceNames) {
    for (const std::wstring& strPath :
         {std::wstring(L"NUL"), std::wstring(L"con"), std::wstring(L"CONIN$"),
          (m_dir / L"nul.txt").wstring(), (m_dir / L"aux").wstring()}) {
        std::vector<CString> read = ToCStrings({L"stale"});
        EXPECT_FALSE(OpenWithinDeadline(strPath, read))
            << std::string(strPath.begin(), strPath.end());
        EXPECT_TRUE(read.empty());
    }
}

// What opens but is no file on a disk has no end to read to: a pipe whose writer never closes
// it, a device such as /dev/zero (through the drive for the Unix root) whose reads never end.
// Either is refused at once, the list emptied.
TEST_F(LineListFile, OpenRefusesWhatIsNoDiskFile) {
    const std::wstring strPipe =
        L"\\\\.\\pipe\\velmora-lines-" + std::to_wstring(::GetCurrentProcessId());
    const CUniqueFile hPipe(::CreateNamedPipeW(strPipe.c_str(), PIPE_ACCESS_OUTBOUND,
                                               PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr));
    ASSERT_TRUE(hPipe) << ::GetLastError();
    std::vector<CString> read = ToCStrings({L"stale"});
    EXPECT_FALSE(OpenWithinDeadline(strPipe, read));
    EXPECT_TRUE(read.empty());

    const std::wstring strZero = L"Z:\\dev\\zero";
    if (::GetFileAttributesW(strZero.c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "no Z:\\dev\\zero here (not Wine on a Unix system)";
    read = ToCStrings({L"stale"});
    EXPECT_FALSE(OpenWithinDeadline(strZero, read));
    EXPECT_TRUE(read.empty());
}

// A named pipe of the Unix file system that nothing writes to, through drive Z: (its test
// command makes one): opening it for reading could wait for a writer. It is refused at once,
// the list emptied.
TEST_F(LineListFile, OpenRefusesAFifoWithoutAWriter) {
    const std::wstring strFifo = TestFifoPath();
    if (strFifo.empty())
        GTEST_SKIP() << "no VELMORA_TEST_FIFO (test_files_fifo makes one)";
    std::vector<CString> read = ToCStrings({L"stale"});
    EXPECT_FALSE(OpenWithinDeadline(strFifo, read));
    EXPECT_TRUE(read.empty());
}

TEST_F(LineListFile, SaveReportsAPathItCannotOpen) {
    const fs::path noFolder = m_dir / L"no-such-folder" / L"list.txt";
    EXPECT_FALSE(m_host.SaveConfigeFile(noFolder.c_str(), ToCStrings({L"a"})));
    EXPECT_FALSE(fs::exists(noFolder));
}

TEST_F(LineListFile, CharacterMissingFromTheCodePageBecomesAQuestionMark) {
    // U+0E01 is in neither code page 1252 nor 936; the rest of its line is kept.
    const fs::path path = m_dir / L"lossy.txt";
    EXPECT_TRUE(m_host.SaveConfigeFile(path.c_str(), ToCStrings({L"a\u0E01b", L"c"})));
    EXPECT_EQ(ReadBytes(path), "a?b\r\nc\r\n");
}

// Runs in its own process under LC_ALL=zh_CN.UTF-8 (see test_files.cmake).
TEST_F(LineListFile, ChineseEntriesUseTheChineseCodePage) {
    if (::GetACP() != 936)
        GTEST_SKIP() << "needs ANSI code page 936 (LC_ALL=zh_CN.UTF-8); this process has "
                     << ::GetACP();
    ExpectRoundTrip({L"\u4E2D\u6587", L"a\u6D4B"}, "\xD6\xD0\xCE\xC4\r\na\xB2\xE2\r\n");
    // The buffer counts characters, not bytes.
    const fs::path path = m_dir / L"wide.txt";
    WriteBytes(path, "\xD6\xD0\xCE\xC4\xB2\xE2\r\n");
    std::vector<CString> read;
    EXPECT_TRUE(m_host.OpenConfigeFile(path.c_str(), read, 3));
    EXPECT_EQ(ToLines(read), (Lines{L"\u4E2D\u6587", L"\u6D4B"}));
}

// Runs in its own process under LC_ALL=hi_IN.UTF-8, a user locale whose code page is UTF-8:
// this runtime cannot convert in it and leaves character conversion in the "C" locale. Saving
// and opening then agree on that conversion, so a list still comes back as it was written.
TEST_F(LineListFile, AUserLocaleTheRuntimeCannotTakeStillRoundTrips) {
    if (::GetACP() != CP_UTF8)
        GTEST_SKIP() << "needs a UTF-8 user code page (LC_ALL=hi_IN.UTF-8); this process has "
                     << ::GetACP();
    ExpectRoundTrip({L"abc", L"\u00E9t\u00E9"}, "abc\r\n\xE9t\xE9\r\n");
    const fs::path path = m_dir / L"wide.txt";
    EXPECT_TRUE(m_host.SaveConfigeFile(path.c_str(), ToCStrings({L"a\u4E2Db"})));
    EXPECT_EQ(ReadBytes(path), "a?b\r\n");
}

} // namespace
