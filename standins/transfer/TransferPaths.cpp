// Names and paths of the stand-in file-transfer component.
#include "TransferPaths.h"

#include <windows.h>

#include <string_view>

namespace standin {

namespace {

bool IsSeparator(wchar_t ch) {
    return ch == L'\\' || ch == L'/';
}

bool IsUnreserved(unsigned char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
           ch == '-' || ch == '.' || ch == '_' || ch == '~';
}

// Encodes the text as UTF-8 first, so one character may become several escapes: U+00E9 is the
// bytes C3 A9 and appends "%C3%A9", and a space appends "%20". WC_ERR_INVALID_CHARS makes the size
// query fail on an unpaired surrogate, which returns false with strOut unchanged.
bool AppendPercentEncoded(const std::wstring& strText, std::wstring& strOut) {
    // Zero-length input would make the size query return 0, which would read as a failure.
    if (strText.empty())
        return true;
    const int nText = static_cast<int>(strText.size());
    const int nBytes = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, strText.data(), nText,
                                             nullptr, 0, nullptr, nullptr);
    if (nBytes <= 0)
        return false;
    std::string utf8(static_cast<size_t>(nBytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, strText.data(), nText, utf8.data(), nBytes,
                          nullptr, nullptr);
    static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
    for (const char c : utf8) {
        const auto ch = static_cast<unsigned char>(c);
        if (IsUnreserved(ch)) {
            strOut += static_cast<wchar_t>(ch);
        } else {
            strOut += L'%';
            // High nibble first: byte 0x2F gives '2' then 'F', so "%2F".
            strOut += kHex[ch >> 4];
            strOut += kHex[ch & 0xF];
        }
    }
    return true;
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9, also with an extension: Windows opens the device
// instead of a file of that name.
bool IsDeviceName(const std::wstring& strSegment) {
    // Only the text before the first dot counts, uppercased in ASCII alone: "nul.txt" and
    // "Com1.a.b" give "NUL" and "COM1".
    std::wstring strStem = strSegment.substr(0, strSegment.find(L'.'));
    for (wchar_t& ch : strStem)
        if (ch >= L'a' && ch <= L'z')
            ch = static_cast<wchar_t>(ch - L'a' + L'A');
    for (const wchar_t* pszDevice : {L"CON", L"PRN", L"AUX", L"NUL"})
        if (strStem == pszDevice)
            return true;
    // Exactly one digit from 1 to 9 must follow COM or LPT, so "COM0" and "COM10" are not device
    // names here.
    return strStem.size() == 4 &&
           (strStem.compare(0, 3, L"COM") == 0 || strStem.compare(0, 3, L"LPT") == 0) &&
           strStem[3] >= L'1' && strStem[3] <= L'9';
}

} // namespace

bool IsPlainSegment(const std::wstring& strSegment) {
    // Windows drops trailing dots and spaces, so such a name would reach another file.
    if (strSegment.empty() || strSegment.back() == L'.' || strSegment.back() == L' ' ||
        IsDeviceName(strSegment))
        return false;
    for (const wchar_t ch : strSegment)
        if (ch < 0x20 || IsSeparator(ch) ||
            std::wstring_view(L"<>:\"|?*").find(ch) != std::wstring_view::npos)
            return false;
    return true;
}

// Every separator ends a segment, so a leading, doubled or trailing separator yields an empty
// segment and fails, as does an empty name. "a/b\c.txt" gives {"a","b","c.txt"}, while "\a" fails
// on "" and "C:\a" fails on "C:". On failure the vector is left empty.
bool SplitRelativeName(const std::wstring& strName, std::vector<std::wstring>& vecSegments) {
    vecSegments.clear();
    size_t nStart = 0;
    for (;;) {
        size_t nEnd = nStart;
        while (nEnd < strName.size() && !IsSeparator(strName[nEnd]))
            ++nEnd;
        std::wstring strSegment = strName.substr(nStart, nEnd - nStart);
        if (!IsPlainSegment(strSegment)) {
            vecSegments.clear();
            return false;
        }
        vecSegments.push_back(std::move(strSegment));
        if (nEnd == strName.size())
            return true;
        nStart = nEnd + 1;
    }
}

// strPath is cleared first and assigned only at the end, so a failure leaves it empty rather than
// half built. Service "svc" with {"my file.txt"} gives "/svc/my%20file.txt".
bool ServerPath(const std::wstring& strService, const std::vector<std::wstring>& vecSegments,
                std::wstring& strPath) {
    strPath.clear();
    std::wstring strOut = L"/";
    if (!AppendPercentEncoded(strService, strOut))
        return false;
    for (const std::wstring& strSegment : vecSegments) {
        strOut += L'/';
        if (!AppendPercentEncoded(strSegment, strOut))
            return false;
    }
    strPath = std::move(strOut);
    return true;
}

// A path with no separator comes back whole, and one ending in a separator gives an empty name.
std::wstring FileNameOfPath(const std::wstring& strPath) {
    const size_t nSeparator = strPath.find_last_of(L"\\/");
    return nSeparator == std::wstring::npos ? strPath : strPath.substr(nSeparator + 1);
}

} // namespace standin
