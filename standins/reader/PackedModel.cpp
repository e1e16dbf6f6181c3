/*
 * Moves packed model files between disk and memory with Win32 file calls. UnpackModelFile checks
 * the file's size and header through ReadPackedHeader, refuses a buffer that is null or too small,
 * reads the content into its own vector, unscrambles and verifies it there, and copies to the
 * caller only after every check passes. PackModelFile reads the source whole, packs it in memory
 * with PackModel and writes the result through WriteWholeFile.
 */
#include "PackedModel.h"

#include <algorithm>
#include <cstring>

#include "atl/AtlResource.h"

namespace standin {

namespace {

// Reads exactly nSize bytes; a file that ends sooner is an error.
HRESULT ReadExactly(HANDLE hFile, uint8_t* pBuffer, size_t nSize) {
    size_t nDone = 0;
    while (nDone < nSize) {
        // ReadFile takes a DWORD count, so large reads go in chunks of at most 1 GiB.
        const DWORD nWant = static_cast<DWORD>(std::min<size_t>(nSize - nDone, 1u << 30));
        DWORD nRead = 0;
        if (!ReadFile(hFile, pBuffer + nDone, nWant, &nRead, nullptr))
            return HRESULT_FROM_WIN32(GetLastError());
        // A successful read of zero bytes means end of file; without this a short file would loop
        // forever.
        if (nRead == 0)
            return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
        nDone += nRead;
    }
    return S_OK;
}

} // namespace

HRESULT UnpackModelFile(LPCWSTR pszPath, uint8_t* pContent, size_t nCapacity) {
    // Every malformed, truncated or unrecognised packed file gives this one error.
    const HRESULT kDamaged = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    CUniqueFile file(CreateFileW(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size))
        return HRESULT_FROM_WIN32(GetLastError());
    PackedHeader header{};
    uint32_t nSize = 0;
    // A file under 16 bytes is damaged before any read is tried.
    if (size.QuadPart < static_cast<LONGLONG>(kPackedHeaderSize) ||
        FAILED(ReadExactly(file.get(), header, kPackedHeaderSize)) ||
        !ReadPackedHeader(header, static_cast<uint64_t>(size.QuadPart), nSize))
        return kDamaged;
    // A null buffer is refused even when the content is empty.
    if (!pContent || nCapacity < nSize)
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    // Unscrambling in a private copy leaves the caller's buffer untouched when the checksum fails.
    std::vector<uint8_t> content(nSize);
    HRESULT hr = ReadExactly(file.get(), content.data(), nSize);
    if (FAILED(hr))
        return hr;
    if (!UnscrambleContent(header, content.data(), content.size()))
        return kDamaged;
    if (nSize)
        std::memcpy(pContent, content.data(), nSize);
    return S_OK;
}

HRESULT ReadWholeFile(LPCWSTR pszPath, std::vector<uint8_t>& bytes) {
    CUniqueFile file(CreateFileW(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size))
        return HRESULT_FROM_WIN32(GetLastError());
    // The largest packed file a 32-bit content size can describe; anything larger is refused
    // before the resize.
    if (size.QuadPart > UINT32_MAX + int64_t{kPackedHeaderSize})
        return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    bytes.resize(static_cast<size_t>(size.QuadPart));
    return ReadExactly(file.get(), bytes.data(), bytes.size());
}

HRESULT WriteWholeFile(LPCWSTR pszPath, const std::vector<uint8_t>& bytes) {
    CUniqueFile file(CreateFileW(pszPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return HRESULT_FROM_WIN32(GetLastError());
    size_t nDone = 0;
    while (nDone < bytes.size()) {
        // Same 1 GiB chunks as reading; a partial write continues from where nWritten ended.
        const DWORD nWant = static_cast<DWORD>(std::min<size_t>(bytes.size() - nDone, 1u << 30));
        DWORD nWritten = 0;
        if (!WriteFile(file.get(), bytes.data() + nDone, nWant, &nWritten, nullptr))
            return HRESULT_FROM_WIN32(GetLastError());
        nDone += nWritten;
    }
    return S_OK;
}

HRESULT PackModelFile(LPCWSTR pszSource, LPCWSTR pszTarget) {
    std::vector<uint8_t> content;
    HRESULT hr = ReadWholeFile(pszSource, content);
    if (FAILED(hr))
        return hr;
    // ReadWholeFile allows 16 bytes beyond UINT32_MAX, but the content itself must fit the
    // header's 32-bit size field.
    if (content.size() > UINT32_MAX)
        return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    return WriteWholeFile(pszTarget, PackModel(content.data(), content.size()));
}

} // namespace standin
