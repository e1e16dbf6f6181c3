/*
 * Turns a VRML url into a local file path. A "file:" URL loses its scheme, is percent-decoded and
 * must name no host other than localhost; any other scheme is refused; anything else is taken as a
 * path. A relative result is joined to baseFolder, and the final path must still pass
 * IsLocalFilePath. FolderOf cuts a path back to its last separator.
 */
#include "ModelUrls.h"

#include <algorithm>
#include <cwctype>

#include "LocalFiles.h"

namespace standin {

namespace {

// Only the text side is folded, so pszPrefix must be lower case: "FILE:" matches L"file:", but a
// prefix with capitals never matches.
bool StartsWithNoCase(const std::wstring& text, const wchar_t* pszPrefix) {
    size_t i = 0;
    for (; pszPrefix[i]; ++i)
        if (i >= text.size() || std::towlower(text[i]) != pszPrefix[i])
            return false;
    return true;
}

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// A '%' is decoded only when two hex digits follow it, so "%zz" and a trailing "%4" are kept as
// written. Each escape gives one character: "%C3%A9" becomes the two characters 0xC3 and 0xA9.
std::wstring DecodePercent(const std::wstring& text) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<wchar_t>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// "C:x" counts as absolute as well as "C:\x", and so does a leading separator. Anything else is
// joined to baseFolder.
bool IsAbsolute(const std::wstring& path) {
    return (path.size() >= 2 && path[1] == L':') ||
           (!path.empty() && (path[0] == L'\\' || path[0] == L'/'));
}

// A scheme such as "http:" (two letters or more, so that "C:" stays a drive).
bool HasScheme(const std::wstring& url) {
    // A colon at index 1 ("C:\x") is a drive. "models\a:b" fails at the '\' and stays a path.
    const size_t nColon = url.find(L':');
    if (nColon == std::wstring::npos || nColon < 2)
        return false;
    for (size_t i = 0; i < nColon; ++i)
        if (!std::iswalnum(url[i]) && url[i] != L'+' && url[i] != L'-' && url[i] != L'.')
            return false;
    return true;
}

} // namespace

std::wstring LocalPathOfUrl(const std::wstring& url, const std::wstring& baseFolder) {
    std::wstring path;
    if (StartsWithNoCase(url, L"file:")) {
        path = DecodePercent(url.substr(5));
        // file:///C:/x and file:///x: the host part is empty (or names this machine); a file
        // URL that names another host is a share on it.
        if (path.compare(0, 2, L"//") == 0) {
            const size_t nHostEnd = std::min(path.find_first_of(L"\\/", 2), path.size());
            const std::wstring host = path.substr(2, nHostEnd - 2);
            if (!host.empty() && !StartsWithNoCase(host + L"/", L"localhost/"))
                return {};
            path.erase(0, nHostEnd);
        }
        // "/C:/x" becomes "C:/x" so that IsAbsolute sees the drive.
        if (path.size() >= 3 && path[0] == L'/' && path[2] == L':')
            path.erase(0, 1);
    } else if (HasScheme(url)) {
        return {};
    } else {
        path = url;
    }
    // "file:" alone gives nothing, not baseFolder itself.
    if (path.empty())
        return {};
    // No separator is inserted, so baseFolder must end with one.
    path = IsAbsolute(path) ? path : baseFolder + path;
    return IsLocalFilePath(path) ? path : std::wstring();
}

std::wstring FolderOf(const std::wstring& path) {
    const size_t nSlash = path.find_last_of(L"\\/");
    // "C:\a\b.wrl" gives "C:\a\", while "b.wrl" gives an empty folder.
    return nSlash == std::wstring::npos ? std::wstring() : path.substr(0, nSlash + 1);
}

} // namespace standin
