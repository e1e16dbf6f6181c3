#include "LocalFiles.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <string_view>

#include "atl/AtlResource.h"

namespace standin {

namespace {

constexpr std::wstring_view kDeviceNames[] = {L"CON", L"PRN",    L"AUX",
                                              L"NUL", L"CONIN$", L"CONOUT$"};
// COM and LPT take a digit 1 to 9, or one of the superscript digits the system counts as well.
constexpr std::wstring_view kNumberedDevices[] = {L"COM", L"LPT"};
constexpr std::wstring_view kDeviceDigits = L"123456789\u00B9\u00B2\u00B3";

bool IsSeparator(wchar_t c) noexcept {
    return c == L'\\' || c == L'/';
}

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](wchar_t x, wchar_t y) { return std::towupper(x) == std::towupper(y); });
}

// What decides whether a component names a device: up to its first dot, without trailing
// spaces (the system drops both).
bool NamesDevice(std::wstring_view component) {
    std::wstring_view stem = component.substr(0, component.find(L'.'));
    while (!stem.empty() && stem.back() == L' ')
        stem.remove_suffix(1);
    if (std::any_of(std::begin(kDeviceNames), std::end(kDeviceNames),
                    [&](std::wstring_view name) { return EqualsIgnoringCase(stem, name); }))
        return true;
    return stem.size() == 4 && kDeviceDigits.find(stem[3]) != std::wstring_view::npos &&
           std::any_of(std::begin(kNumberedDevices), std::end(kNumberedDevices),
                       [&](std::wstring_view prefix) {
                           return EqualsIgnoringCase(stem.substr(0, 3), prefix);
                       });
}

} // namespace

bool IsLocalFilePath(const std::wstring& path) {
    // Two separators at the start open every UNC and device namespace form.
    if (path.empty() || (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])))
        return false;
    const std::wstring_view view(path);
    for (size_t nStart = 0; nStart <= view.size();) {
        const size_t nEnd = std::min(view.find_first_of(L"\\/", nStart), view.size());
        if (NamesDevice(view.substr(nStart, nEnd - nStart)))
            return false;
        nStart = nEnd + 1;
    }
    return true;
}

std::wstring CanonicalPath(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD nLength =
            ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (nLength == 0)
            return {};
        if (nLength < full.size()) {
            full.resize(nLength);
            break;
        }
        full.resize(nLength);
    }
    std::replace(full.begin(), full.end(), L'/', L'\\');
    ::CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
    return full;
}

namespace {

// Reads up to nBytes from the start of a local regular file into bytes; nFileSize is the whole
// file's. With bWhole, a larger file is refused as too large instead.
FileRead ReadFromStart(const std::wstring& path, size_t nBytes, bool bWhole, std::string& bytes,
                       uint64_t& nFileSize) {
    bytes.clear();
    nFileSize = 0;
    if (!IsLocalFilePath(path))
        return FileRead::Refused;
    // Opened without waiting for anything: a path that still reaches a device or a pipe is
    // refused by its type before a byte is read.
    const CUniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return FileRead::Missing;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file.get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return FileRead::Refused;
    nFileSize = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (bWhole && nFileSize > nBytes)
        return FileRead::TooLarge;
    bytes.resize(static_cast<size_t>(std::min<uint64_t>(nFileSize, nBytes)));
    size_t nDone = 0;
    while (nDone < bytes.size()) {
        DWORD nRead = 0;
        const DWORD nWant = static_cast<DWORD>(std::min<size_t>(bytes.size() - nDone, 1u << 24));
        if (!::ReadFile(file.get(), bytes.data() + nDone, nWant, &nRead, nullptr) || nRead == 0) {
            bytes.clear();
            return FileRead::Failed;
        }
        nDone += nRead;
    }
    return FileRead::Ok;
}

} // namespace

FileRead ReadLocalFile(const std::wstring& path, size_t nMaxBytes, std::string& bytes) {
    uint64_t nFileSize = 0;
    return ReadFromStart(path, nMaxBytes, true, bytes, nFileSize);
}

FileRead ReadLocalFileStart(const std::wstring& path, size_t nBytes, std::string& bytes,
                            uint64_t& nFileSize) {
    return ReadFromStart(path, nBytes, false, bytes, nFileSize);
}

} // namespace standin
