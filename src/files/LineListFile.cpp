// Line-list files: one entry per line, CR LF line ends, stored in the code page of the user's
// default locale. The runtime's text mode turns LF into CR LF and back; each line is converted
// to the locale's code page here on writing, and by the runtime's wide-character input on
// reading.
#include "VelmoraBase.h"

#include <io.h>
#include <locale.h>
#include <stdio.h>
#include <sys/stat.h>
#include <wchar.h>

#include <algorithm>
#include <memory>
#include <string>

#include "files/DeviceNames.h"
#include "files/ReplacementFile.h"

namespace velmora {

namespace {

struct CFileCloser {
    void operator()(FILE* pFile) const noexcept { fclose(pFile); }
};
using CUniqueCFile = std::unique_ptr<FILE, CFileCloser>;

// Both directions convert in the code page of the user's default locale, so that a file written
// on a system reads back the same there. The setting is process-wide. When the runtime cannot
// take that locale (the call fails, or the user's code page is UTF-8, which this runtime leaves
// character conversion in the "C" locale for), both directions use the conversion that is in
// effect instead: writing asks the runtime for it, reading is done by the runtime, so what one
// writes the other reads back the same either way. Hence the call's result is not needed.
void UseUserDefaultLocale() {
    setlocale(LC_ALL, "");
}

// What the runtime reports as the code page of the "C" locale.
constexpr UINT kCLocaleCodePage = 0;

// fgetws needs room for one character and the terminating zero; with less it reads nothing
// and never reaches the end of the file.
constexpr int kMinLineBuffer = 2;

// Whether the stream reads a file on a disk. A character device or a pipe has no size to end
// at: the console waits for input, and a device such as /dev/zero (reached through a drive
// letter) never ends, so reading it whole would fill memory for as long as it runs.
bool ReadsDiskFile(FILE* pFile) {
    const intptr_t hFile = _get_osfhandle(_fileno(pFile));
    return hFile != -1 && ::GetFileType(reinterpret_cast<HANDLE>(hFile)) == FILE_TYPE_DISK;
}

// The line buffer for a disk file: nMaxLen characters, but never more than the file can fill.
// Every character read takes at least one byte of the file, so a buffer one longer than the
// file's size (for the terminating zero) cuts lines exactly where nMaxLen would.
size_t LineBufferLength(FILE* pFile, int nMaxLen) {
    struct _stat64 status;
    if (_fstat64(_fileno(pFile), &status) != 0)
        return static_cast<size_t>(nMaxLen);
    const __int64 nFileBound = std::max<__int64>(status.st_size + 1, kMinLineBuffer);
    return static_cast<size_t>(std::min<__int64>(nMaxLen, nFileBound));
}

// Writes one entry (its text up to the first NUL) and its line end, converted to the code page
// of the runtime locale. A character that code page lacks becomes its default character ('?'),
// without best-fit look-alikes; the runtime's own wide output would instead drop the rest of
// the line and still report success.
bool WriteLine(FILE* pFile, const CString& strLine) {
    std::string bytes;
    const int nLength = static_cast<int>(wcslen(strLine));
    const UINT nCodePage = ___lc_codepage_func();
    if (nCodePage == kCLocaleCodePage) {
        // The "C" locale's conversion, as the runtime's input reverses it: one byte per
        // character up to U+00FF.
        for (int i = 0; i < nLength; ++i)
            bytes += strLine[i] <= 0xFF ? static_cast<char>(strLine[i]) : '?';
    } else if (nLength > 0) {
        const DWORD dwFlags =
            nCodePage == CP_UTF8 || nCodePage == CP_UTF7 ? 0 : WC_NO_BEST_FIT_CHARS;
        const int nBytes = ::WideCharToMultiByte(nCodePage, dwFlags, strLine, nLength, nullptr, 0,
                                                 nullptr, nullptr);
        if (nBytes <= 0)
            return false;
        bytes.resize(static_cast<size_t>(nBytes));
        if (::WideCharToMultiByte(nCodePage, dwFlags, strLine, nLength, bytes.data(), nBytes,
                                  nullptr, nullptr) != nBytes)
            return false;
    }
    bytes += '\n'; // text mode stores it as CR LF
    return fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
}

} // namespace

} // namespace velmora

bool CVelmoraBase::SaveConfigeFile(CString strPath, std::vector<CString> vecLines) {
    // The list goes to a temporary file that replaces the old one only once it is complete: a
    // save that fails half-way leaves the previous list in place.
    velmora::CReplacementFile file(strPath);
    if (!file.Open())
        return false;
    velmora::UseUserDefaultLocale();
    for (const CString& strLine : vecLines)
        if (!velmora::WriteLine(file.Stream(), strLine))
            return false;
    return file.Commit();
}

bool CVelmoraBase::OpenConfigeFile(CString strPath, std::vector<CString>& vecLines, int nMaxLen) {
    vecLines.clear();
    // A device name is refused before it is opened: opening a serial port or the console for
    // reading is an act of its own.
    if (nMaxLen < velmora::kMinLineBuffer || velmora::NamesReservedDevice(strPath))
        return false;
    FILE* pOpened = nullptr;
    if (_wfopen_s(&pOpened, strPath, L"r") != 0 || !pOpened)
        return false;
    const velmora::CUniqueCFile file(pOpened);
    if (!velmora::ReadsDiskFile(file.get()))
        return false;
    velmora::UseUserDefaultLocale();
    const size_t nBuffer = velmora::LineBufferLength(file.get(), nMaxLen);
    std::vector<wchar_t> buffer(nBuffer);
    while (fgetws(buffer.data(), static_cast<int>(nBuffer), file.get())) {
        size_t nLength = wcslen(buffer.data());
        if (nLength > 0 && buffer[nLength - 1] == L'\n')
            --nLength;
        vecLines.emplace_back(buffer.data(), static_cast<int>(nLength));
    }
    // A read error leaves an unknown part of the file unread: a partial list would pass for the
    // whole configuration, so the caller gets none.
    if (ferror(file.get())) {
        vecLines.clear();
        return false;
    }
    return true;
}
