/*
 * Picks a Script node's code from its urls and converts text between the viewer's UTF-16 and the
 * UTF-8 the script engine takes. FindScriptCode walks the urls in order and returns at the first
 * one that gives code. That is either an inline scheme or a readable local .js file. Each url
 * passed over adds a reason to refused. ScriptText encodes each UTF-16 unit on its own, and
 * WideScriptText decodes back, splitting four-byte sequences into surrogate pairs.
 */
#include "ScriptSource.h"

#include <cwctype>

#include "engine/LocalFiles.h"
#include "engine/ModelUrls.h"

namespace standin {

namespace {

// A .js file larger than this is not read.
constexpr size_t kMaxSourceBytes = 4 << 20;

// Only the text's characters are lowered, so the prefix must be given in lower case: "JavaScript:"
// matches L"javascript:".
bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::towlower(text[i]) != prefix[i])
            return false;
    return true;
}

// Compares the last suffix.size() characters under the same lower-case rule.
bool EndsWithNoCase(const std::wstring& text, const std::wstring& suffix) {
    return text.size() >= suffix.size() &&
           StartsWithNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// Strips leading whitespace only; trailing space stays.
std::wstring Trimmed(const std::wstring& text) {
    size_t nBegin = 0;
    while (nBegin < text.size() && std::iswspace(text[nBegin]))
        ++nBegin;
    return text.substr(nBegin);
}

} // namespace

// Example: U+00E9 gives 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
std::string ScriptText(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        // Only the low 16 bits are used, so every unit takes one to three bytes.
        const unsigned u = static_cast<unsigned>(c) & 0xFFFF;
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

std::wstring WideScriptText(const char* pText, size_t nBytes) {
    std::wstring out;
    out.reserve(nBytes);
    const auto* p = reinterpret_cast<const unsigned char*>(pText);
    const unsigned char* pEnd = p + nBytes;
    // Reads the n bytes after the lead, six bits each; a byte past pEnd reads as zero, so a
    // sequence cut short at the end reads no further.
    const auto continuation = [&](size_t n) {
        unsigned value = 0;
        for (size_t i = 1; i <= n; ++i)
            value = (value << 6) | (p + i < pEnd ? (p[i] & 0x3Fu) : 0u);
        return value;
    };
    while (p < pEnd) {
        const unsigned lead = *p;
        if (lead < 0x80) {
            out += static_cast<wchar_t>(lead);
            p += 1;
        } else if (lead < 0xE0) {
            out += static_cast<wchar_t>(((lead & 0x1Fu) << 6) | continuation(1));
            p += 2;
        } else if (lead < 0xF0) {
            out += static_cast<wchar_t>(((lead & 0x0Fu) << 12) | continuation(2));
            p += 3;
        } else {
            // A code point beyond the first plane: two UTF-16 units.
            const unsigned value = (((lead & 0x07u) << 18) | continuation(3)) - 0x10000;
            out += static_cast<wchar_t>(0xD800 + ((value >> 10) & 0x3FF));
            out += static_cast<wchar_t>(0xDC00 + (value & 0x3FF));
            p += 4;
        }
    }
    return out;
}

ScriptCode FindScriptCode(const std::vector<std::wstring>& urls, const std::wstring& baseFolder) {
    ScriptCode code;
    // Each reason is "'url': why", joined to earlier ones by "; ".
    const auto refuse = [&](const std::wstring& url, const char* pszWhy) {
        code.refused +=
            (code.refused.empty() ? "" : "; ") + ScriptText(L"'" + url + L"'") + ": " + pszWhy;
    };
    for (const std::wstring& given : urls) {
        const std::wstring url = Trimmed(given);
        // Everything after the scheme is the source, and later urls are not looked at.
        for (const wchar_t* pszScheme : {L"javascript:", L"vrmlscript:"}) {
            if (StartsWithNoCase(url, pszScheme)) {
                code.source = ScriptText(url.substr(wcslen(pszScheme)));
                code.name = "inline";
                return code;
            }
        }
        // Query and fragment are cut before the extension checks, so "a.js?x=1" is tested as
        // "a.js".
        const std::wstring path = url.substr(0, url.find_first_of(L"?#"));
        if (EndsWithNoCase(path, L".class")) {
            refuse(url, "Java classes are not run");
            continue;
        }
        const std::wstring localPath = LocalPathOfUrl(path, baseFolder);
        if (localPath.empty()) {
            refuse(url, "not a file on this machine");
            continue;
        }
        if (!EndsWithNoCase(localPath, L".js")) {
            refuse(url, "not an ECMAScript (.js) file");
            continue;
        }
        std::string bytes;
        // On success the code is returned; any other outcome records a reason, and the break
        // leaves only the switch, so the next url is tried.
        switch (ReadLocalFile(localPath, kMaxSourceBytes, bytes)) {
        case FileRead::Ok:
            code.source = std::move(bytes);
            code.name = ScriptText(localPath);
            return code;
        case FileRead::Refused:
            refuse(url, "not a regular local file");
            break;
        case FileRead::Missing:
            refuse(url, "cannot be opened");
            break;
        case FileRead::TooLarge:
            refuse(url, "larger than 4 MiB");
            break;
        case FileRead::Failed:
            refuse(url, "could not be read");
            break;
        }
    }
    // Reached with no reason only when urls is empty.
    if (code.refused.empty())
        code.refused = "no url";
    return code;
}

} // namespace standin
