#include "DemoLog.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <memory>

namespace {

struct FileCloser {
    void operator()(FILE* pFile) const { std::fclose(pFile); }
};
// Closed when the program ends (or another log is opened); each line is flushed as it goes.
std::unique_ptr<FILE, FileCloser> g_file;

} // namespace

void DemoLogOpen(const wchar_t* pszPath) {
    g_file.reset(_wfopen(pszPath, L"wb"));
}

namespace {

void WriteLine(FILE* pConsole, const wchar_t* pszFormat, va_list args) {
    wchar_t line[1024];
    _vsnwprintf(line, 1023, pszFormat, args);
    line[1023] = L'\0';
    // UTF-8 both ways, whatever the console's code page.
    char utf8[4096];
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8, sizeof utf8 - 2, nullptr, nullptr);
    if (n <= 0)
        return;
    utf8[n - 1] = '\n';
    std::fwrite(utf8, 1, n, pConsole);
    std::fflush(pConsole);
    if (g_file) {
        std::fwrite(utf8, 1, n, g_file.get());
        std::fflush(g_file.get());
    }
}

} // namespace

void DemoLog(const wchar_t* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    WriteLine(stdout, pszFormat, args);
    va_end(args);
}

void DemoLogError(const wchar_t* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    WriteLine(stderr, pszFormat, args);
    va_end(args);
}
