#include "files/ReplacementFile.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace velmora {

namespace {

// Where the file name starts in a path: after its last separator, or after a drive letter.
int NameStart(const CString& strPath) {
    int nStart = 0;
    for (int i = 0; i < strPath.GetLength(); ++i)
        if (strPath[i] == L'\\' || strPath[i] == L'/' || (i == 1 && strPath[i] == L':'))
            nStart = i + 1;
    return nStart;
}

// How many names Open tries before it gives up on a folder full of leftovers.
constexpr int kTemporaryNameAttempts = 64;

} // namespace

CReplacementFile::CReplacementFile(const CString& strTarget) : m_strTarget(strTarget) {}

CReplacementFile::~CReplacementFile() {
    if (m_pFile)
        fclose(m_pFile);
    if (!m_strTemporary.IsEmpty())
        ::DeleteFileW(m_strTemporary);
}

bool CReplacementFile::Open() {
    const int nNameStart = NameStart(m_strTarget);
    if (nNameStart == m_strTarget.GetLength())
        return false;
    // A prefix, not a suffix: a target such as "aux.txt" must not lend its device name to the
    // temporary file.
    const CString strStem = m_strTarget.Left(nNameStart) + L"~" + m_strTarget.Mid(nNameStart);
    static LONG s_nSerial = 0;
    for (int nAttempt = 0; nAttempt < kTemporaryNameAttempts; ++nAttempt) {
        CString strCandidate;
        strCandidate.Format(L"%s.%lx.%lx.tmp", static_cast<LPCWSTR>(strStem),
                            ::GetCurrentProcessId(), ::InterlockedIncrement(&s_nSerial));
        const HANDLE hFile = ::CreateFileW(strCandidate, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (hFile == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_FILE_EXISTS)
                continue;
            return false;
        }
        m_strTemporary = strCandidate;
        const int nDescriptor =
            _open_osfhandle(reinterpret_cast<intptr_t>(hFile), _O_WRONLY | _O_TEXT);
        if (nDescriptor == -1) {
            ::CloseHandle(hFile);
            return false;
        }
        m_pFile = _wfdopen(nDescriptor, L"wt");
        if (!m_pFile) {
            _close(nDescriptor);
            return false;
        }
        return true;
    }
    return false;
}

bool CReplacementFile::Commit() {
    if (!m_pFile)
        return false;
    // This runtime's fclose loses the error of its own final flush: flush first and ask.
    const bool bWritten = fflush(m_pFile) == 0 && !ferror(m_pFile);
    const bool bClosed = fclose(m_pFile) == 0;
    m_pFile = nullptr;
    if (!bWritten || !bClosed)
        return false;
    if (!::MoveFileExW(m_strTemporary, m_strTarget,
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return false;
    m_strTemporary.Empty();
    return true;
}

} // namespace velmora
