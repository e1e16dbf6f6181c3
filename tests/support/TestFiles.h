// Whole files as bytes, for tests that check what was written to disk byte for byte, and
// scratch folders for the files a test writes.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    FILE* pFile = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(pFile, nullptr) << path.string();
    fwrite(bytes.data(), 1, bytes.size(), pFile);
    fclose(pFile);
}

// The file's bytes; nothing when it cannot be opened.
inline std::optional<std::string> ReadBytes(const std::filesystem::path& path) {
    FILE* pFile = _wfopen(path.c_str(), L"rb");
    if (!pFile)
        return std::nullopt;
    std::string bytes;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), pFile)) > 0)
        bytes.append(chunk, n);
    fclose(pFile);
    return bytes;
}

// The named pipe of the Unix file system that a test command made for the tests it runs, with
// nothing writing to it, as drive Z: shows it (from VELMORA_TEST_FIFO); empty when there is none.
inline std::wstring TestFifoPath() {
    wchar_t szPath[MAX_PATH] = {};
    const DWORD cch = ::GetEnvironmentVariableW(L"VELMORA_TEST_FIFO", szPath, MAX_PATH);
    std::wstring path(szPath, cch < MAX_PATH ? cch : 0);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

// A fresh folder under the temporary folder, removed with what it holds.
class ScratchFolder {
public:
    explicit ScratchFolder(const wchar_t* pszName) {
        wchar_t szTemp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, szTemp);
        m_path = std::filesystem::path(szTemp) / pszName;
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
        std::filesystem::create_directories(m_path);
    }
    ~ScratchFolder() {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};
