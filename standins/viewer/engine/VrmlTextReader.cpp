#include "VrmlTextReader.h"

namespace standin {

std::string_view WithoutByteOrderMark(std::string_view text) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());
    return text;
}

namespace {

// Bytes that need no look in or out of strings: ASCII other than '#', '"' and '\\', and
// control characters only where they are allowed.
constexpr std::array<bool, 256> PlainBytes(bool bControls) {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x80; ++c)
        table[static_cast<size_t>(c)] =
            c != '#' && c != '"' && c != '\\' &&
            (!bControls || c >= 0x20 || c == '\t' || c == '\n' || c == '\r');
    return table;
}
constexpr auto kPlainBytes = PlainBytes(true);
constexpr auto kPlainBytesAnyControl = PlainBytes(false);

// The bytes of a word that the table above leaves out, as marks.
uint64_t NotPlain(uint64_t word, bool bControls) {
    using namespace text_words;
    uint64_t marks = (word & kHighBits) | Equal(word, '#') | Equal(word, '"') | Equal(word, '\\');
    if (bControls)
        marks |= Below(word, 0x20) & ~(Equal(word, '\t') | Equal(word, '\n') | Equal(word, '\r'));
    return marks;
}

} // namespace

const char* FirstInvalidByte(std::string_view text, bool bControls) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    const std::array<bool, 256>& plain = bControls ? kPlainBytes : kPlainBytesAnyControl;
    bool bInString = false;
    while (p < end) {
        // Words of plain bytes, then byte by byte up to the one that needs a look.
        while (end - p >= 8 &&
               !NotPlain(text_words::Load(reinterpret_cast<const char*>(p)), bControls))
            p += 8;
        while (p < end && plain[*p])
            ++p;
        if (p == end)
            break;
        const unsigned char c = *p;
        if (c == '#' && !bInString) {
            while (p < end && *p != '\n' && *p != '\r')
                ++p;
            continue;
        }
        if (c < 0x80) {
            if (bControls && c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                break;
            if (c == '"')
                bInString = !bInString;
            else if (c == '\\' && bInString && end - p > 1 && (p[1] == '"' || p[1] == '\\'))
                ++p;
            ++p;
            continue;
        }
        // The length of the sequence and the range of its second byte.
        int nLength = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            nLength = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            nLength = 3;
            lo = c == 0xE0 ? 0xA0 : 0x80;
            hi = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            nLength = 4;
            lo = c == 0xF0 ? 0x90 : 0x80;
            hi = c == 0xF4 ? 0x8F : 0xBF;
        }
        bool bValid = nLength != 0 && end - p >= nLength && p[1] >= lo && p[1] <= hi;
        for (int i = 2; bValid && i < nLength; ++i)
            bValid = (p[i] & 0xC0) == 0x80;
        if (!bValid && !bInString)
            break;
        p += bValid ? nLength : 1;
    }
    return p < end ? reinterpret_cast<const char*>(p) : nullptr;
}

bool HasVrmlHeader(std::string_view text) {
    text = WithoutByteOrderMark(text);
    if (text.substr(0, kVrmlHeader.size()) != kVrmlHeader)
        return false;
    const std::string_view rest = text.substr(kVrmlHeader.size());
    return rest.empty() || rest[0] == ' ' || rest[0] == '\t' || rest[0] == '\n' || rest[0] == '\r';
}
} // namespace standin
