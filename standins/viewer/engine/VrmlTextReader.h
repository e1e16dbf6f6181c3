// Reading VRML97 classic text at the level of its characters: the header line, UTF-8, tokens,
// numbers, strings and images, and syntax errors with their line and column. Only standard C++
// here, so that this part builds and is tested anywhere; nodes are read by VrmlParser.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace standin {

// Thrown for text that is not valid VRML97; nothing the parse made survives it. The position
// is where the fault was found: line and column (in characters) from 1.
struct VrmlSyntaxError {
    std::string reason;
    int nLine = 0;
    int nColumn = 0;
};

constexpr std::string_view kVrmlHeader = "#VRML V2.0 utf8";

// True when the text starts like VRML97 (its header); a stream can be refused on this alone.
bool HasVrmlHeader(std::string_view text);

// The text after a byte order mark, which Windows editors such as Notepad write before the
// header of UTF-8 files.
std::string_view WithoutByteOrderMark(std::string_view text);

// The first byte that is not valid UTF-8 (overlong forms and surrogates included), or with
// bControls a control character other than tab and line ends; null when there is none.
// Comments are whitespace whatever they hold, so their bytes are not checked, and strings may
// hold Latin-1 text (read as such): exporters and editors often leave it in both.
const char* FirstInvalidByte(std::string_view text, bool bControls);

// Characters that may not start (kNotIdFirst) or continue (kNotIdRest) an identifier.
constexpr std::array<bool, 256> CharTable(std::string_view chars, bool bControlAndDigits,
                                          bool bDigits) {
    std::array<bool, 256> table{};
    for (int c = 0; c <= 0x20; ++c)
        table[static_cast<size_t>(c)] = bControlAndDigits;
    if (bDigits)
        for (int c = '0'; c <= '9'; ++c)
            table[static_cast<size_t>(c)] = true;
    for (char c : chars)
        table[static_cast<unsigned char>(c)] = true;
    table[0x7f] = true;
    return table;
}
constexpr auto kNotIdFirst = CharTable("\"#',.[\\]{}+-", true, true);
constexpr auto kNotIdRest = CharTable("\"#',.[\\]{}", true, false);
// Separators between tokens: white space and commas.
constexpr std::array<bool, 256> SpaceTable() {
    std::array<bool, 256> table{};
    for (char c : {' ', '\t', '\n', '\r', ','})
        table[static_cast<unsigned char>(c)] = true;
    return table;
}
constexpr auto kSpace = SpaceTable();

// Tokens and values of one text, read in order; every fault throws VrmlSyntaxError. The parser
// reads nodes, prototypes and routes on top of it.
class VrmlTextReader {
public:
    explicit VrmlTextReader(std::string_view text)
        : m_begin(text.data()), m_p(text.data()), m_end(text.data() + text.size()) {}

    // Throws the fault found at pWhere in the text, with its line and column.
    [[noreturn]] void FailAt(const char* pWhere, std::string reason) const {
        VrmlSyntaxError error;
        error.reason = std::move(reason);
        error.nLine = 1;
        const char* pLine = m_begin;
        for (const char* p = m_begin; p < pWhere; ++p) {
            if (*p == '\n' || (*p == '\r' && (p + 1 == pWhere || p[1] != '\n'))) {
                ++error.nLine;
                pLine = p + 1;
            }
        }
        error.nColumn = 1;
        for (const char* p = pLine; p < pWhere; ++p)
            if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80)
                ++error.nColumn;
        throw error;
    }

    // At the token being read (or about to be read).
    [[noreturn]] void Fail(std::string reason) const { FailAt(m_pToken, std::move(reason)); }

    void SkipSpace() {
        while (m_p != m_end) {
            const char c = *m_p;
            if (kSpace[static_cast<unsigned char>(c)]) {
                ++m_p;
            } else if (c == '#') {
                while (m_p != m_end && *m_p != '\n' && *m_p != '\r')
                    ++m_p;
            } else {
                break;
            }
        }
        m_pToken = m_p;
    }
    bool Peek(char c) {
        SkipSpace();
        return m_p != m_end && *m_p == c;
    }
    bool Accept(char c) {
        if (!Peek(c))
            return false;
        ++m_p;
        return true;
    }
    void Expect(char c) {
        if (!Accept(c))
            FailExpected(c);
    }
    // True until the closing character comes (it is taken then); the end of the text before it
    // is an error.
    bool Before(char closing) {
        if (Accept(closing))
            return false;
        if (m_p == m_end)
            FailExpected(closing);
        return true;
    }
    [[noreturn]] void FailExpected(char c) const {
        Fail((m_p == m_end ? std::string("unexpected end of file, expected '")
                           : std::string("expected '")) +
             c + "'");
    }
    bool AtEnd() {
        SkipSpace();
        return m_p == m_end;
    }

    std::string_view Identifier() {
        SkipSpace();
        const char* pStart = m_p;
        if (m_p == m_end)
            Fail("unexpected end of file");
        if (kNotIdFirst[static_cast<unsigned char>(*m_p)])
            Fail("expected a name");
        ++m_p;
        while (m_p != m_end && !kNotIdRest[static_cast<unsigned char>(*m_p)])
            ++m_p;
        return std::string_view(pStart, static_cast<size_t>(m_p - pStart));
    }
    // Consumes the keyword when it is the next identifier.
    bool AcceptKeyword(std::string_view keyword) {
        SkipSpace();
        const char* pSaved = m_p;
        if (m_p != m_end && !kNotIdFirst[static_cast<unsigned char>(*m_p)] &&
            Identifier() == keyword)
            return true;
        m_p = pSaved;
        m_pToken = pSaved;
        return false;
    }

    // A number ends where a separator or a bracket starts; "1x" or "2.5.1" is no number.
    void EndOfNumber(const char* pEnd) {
        m_p = pEnd;
        if (m_p == m_end)
            return;
        const char c = *m_p;
        if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '#' || c == ']' ||
              c == '[' || c == '}' || c == '{'))
            Fail("malformed number");
    }
    // The start of a decimal number after an optional sign; from_chars takes no '+'.
    const char* NumberStart(bool& bNegative) {
        SkipSpace();
        const char* p = m_p;
        bNegative = false;
        if (p != m_end && (*p == '+' || *p == '-')) {
            bNegative = *p == '-';
            ++p;
        }
        if (p == m_end || !((*p >= '0' && *p <= '9') || *p == '.'))
            Fail("expected a number");
        return p;
    }
    template <class T> T Real() {
        bool bNegative = false;
        const char* p = NumberStart(bNegative);
        T value{};
        if (const char* pEnd = ShortDecimal(p, value)) {
            EndOfNumber(pEnd);
            return bNegative ? -value : value;
        }
        auto [pEnd, ec] = std::from_chars(p, m_end, value, std::chars_format::general);
        // Floats and times alike: what cannot be used (a TimeSensor's infinite cycleInterval)
        // is left out where it is used, not refused here.
        if (ec == std::errc::result_out_of_range)
            value = OutOfRange<T>(p, pEnd);
        else if (ec != std::errc())
            Fail("malformed number");
        else
            pEnd = PastMsvcSpecialValue(pEnd, value);
        EndOfNumber(pEnd);
        return bNegative ? -value : value;
    }
    // Most numbers in files are short decimals without an exponent ("12.345678"): their
    // digits make an integer m below 2^53 and their fraction a power of ten 10^e up to 10^22,
    // both exact in a double, so m / 10^e is the correctly rounded double. For a float, that
    // double rounds to the correctly rounded float unless it lies exactly halfway between two
    // floats. Null, with value untouched, for every other number (from_chars reads those).
    template <class T> const char* ShortDecimal(const char* p, T& value) const {
        static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        uint64_t nMantissa = 0;
        int nDigits = 0, nFraction = 0;
        for (; p != m_end && *p >= '0' && *p <= '9'; ++p, ++nDigits)
            nMantissa = nMantissa * 10 + static_cast<unsigned>(*p - '0');
        if (p != m_end && *p == '.') {
            for (++p; p != m_end && *p >= '0' && *p <= '9'; ++p, ++nDigits, ++nFraction)
                nMantissa = nMantissa * 10 + static_cast<unsigned>(*p - '0');
        }
        // Up to 19 digits cannot overflow; trailing zeros of the fraction change nothing (they
        // are dropped only where the integer or the power would be too large). An exponent, or
        // MSVC's spelling of a special value, is left to the full reading.
        if (nDigits == 0 || nDigits > 19 || (p != m_end && (*p == 'e' || *p == 'E' || *p == '#')))
            return nullptr;
        while ((nMantissa > (uint64_t{1} << 53) || nFraction > 22) && nFraction > 0 &&
               nMantissa % 10 == 0) {
            nMantissa /= 10;
            --nFraction;
        }
        if (nMantissa > (uint64_t{1} << 53) || nFraction > 22)
            return nullptr;
        const double dValue = static_cast<double>(nMantissa) / kPowers[nFraction];
        if constexpr (std::is_same_v<T, float>) {
            // The 29 bits a float drops: exactly half of their range is a tie.
            uint64_t nBits = 0;
            std::memcpy(&nBits, &dValue, sizeof nBits);
            if ((nBits & ((uint64_t{1} << 29) - 1)) == uint64_t{1} << 28)
                return nullptr;
        }
        value = static_cast<T>(dValue);
        return p;
    }
    // Exporters that wrote doubles can exceed a float: too large reads as infinity, too small
    // (a negative exponent) as zero; drawing leaves out what is not finite.
    template <class T> static T OutOfRange(const char* p, const char* pEnd) {
        const char* pExponent = std::find_if(p, pEnd, [](char c) { return c == 'e' || c == 'E'; });
        const bool bTiny = pExponent != pEnd && pExponent + 1 != pEnd && pExponent[1] == '-';
        return bTiny ? T{0} : std::numeric_limits<T>::infinity();
    }
    // MSVC's runtime prints NaN as "1.#QNAN0" or "-1.#IND00" and infinity as "1.#INF00", and
    // exporters built with it wrote these into files. Read after a number with no space between,
    // they stand for those values; taken as a comment, they would swallow the rest of the line.
    template <class T> const char* PastMsvcSpecialValue(const char* pEnd, T& value) const {
        static constexpr std::string_view kSpellings[] = {"#INF", "#IND", "#QNAN", "#SNAN"};
        for (const std::string_view spelling : kSpellings) {
            if (static_cast<size_t>(m_end - pEnd) < spelling.size() ||
                std::string_view(pEnd, spelling.size()) != spelling)
                continue;
            value = spelling == "#INF" ? std::numeric_limits<T>::infinity()
                                       : std::numeric_limits<T>::quiet_NaN();
            // The digits printf pads them with, and an exponent ("-1.#IND000000e+000").
            const char* p = pEnd + spelling.size();
            while (p != m_end && ((*p >= '0' && *p <= '9') || *p == 'e' || *p == 'E' ||
                                  ((*p == '+' || *p == '-') && (p[-1] == 'e' || p[-1] == 'E'))))
                ++p;
            return p;
        }
        return pEnd;
    }
    int32_t Int32() {
        bool bNegative = false;
        const char* p = NumberStart(bNegative);
        // Decimal integers of up to nine digits, the usual indices, need no range checks.
        const char* pDigits = p;
        int32_t nShort = 0;
        while (p != m_end && *p >= '0' && *p <= '9' && p - pDigits < 9)
            nShort = nShort * 10 + (*p++ - '0');
        if (p != pDigits && (p == m_end || !((*p >= '0' && *p <= '9') || *p == 'x' || *p == 'X'))) {
            EndOfNumber(p);
            return bNegative ? -nShort : nShort;
        }
        p = pDigits;
        int64_t value = 0;
        std::from_chars_result result{};
        if (m_end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
            // Hexadecimal values are bit patterns (image pixels such as 0xFF8000FF).
            uint32_t bits = 0;
            result = std::from_chars(p + 2, m_end, bits, 16);
            value = static_cast<int32_t>(bits);
        } else {
            result = std::from_chars(p, m_end, value);
            if (result.ec == std::errc() &&
                (value > INT32_MAX + int64_t{1} || (value > INT32_MAX && !bNegative)))
                Fail("integer out of range");
        }
        if (result.ec != std::errc())
            Fail(result.ec == std::errc::result_out_of_range ? "integer out of range"
                                                             : "expected an integer");
        EndOfNumber(result.ptr);
        return static_cast<int32_t>(bNegative ? -value : value);
    }
    int32_t Bool() {
        SkipSpace();
        if (m_p == m_end || kNotIdFirst[static_cast<unsigned char>(*m_p)])
            Fail("expected TRUE or FALSE");
        const std::string_view word = Identifier();
        if (word == "TRUE")
            return 1;
        if (word == "FALSE")
            return 0;
        Fail("expected TRUE or FALSE");
    }
    // A quoted string's bytes; a backslash takes the next character as it is (\" and \\).
    std::string String() {
        SkipSpace();
        if (m_p == m_end || *m_p != '"')
            Fail("expected a quoted string");
        ++m_p;
        std::string text;
        for (;;) {
            if (m_p == m_end)
                Fail("string not closed");
            char c = *m_p++;
            if (c == '"')
                break;
            if (c == '\\') {
                if (m_p == m_end)
                    Fail("string not closed");
                c = *m_p++;
            }
            text.push_back(c);
        }
        return text;
    }

    // Width, height, components per pixel, then width * height pixels.
    void ImageInto(std::vector<int32_t>& ints) {
        const int32_t nWidth = Int32();
        const int32_t nHeight = Int32();
        const int32_t nComponents = Int32();
        if (nWidth < 0 || nHeight < 0 || nComponents < 0 || nComponents > 4)
            Fail("SFImage size or components out of range");
        ints = {nWidth, nHeight, nComponents};
        const int64_t nPixels = int64_t{nWidth} * nHeight;
        for (int64_t i = 0; i < nPixels; ++i)
            ints.push_back(Int32());
    }

protected:
    const char* m_begin;
    const char* m_p;
    const char* m_end;
    const char* m_pToken = m_begin;
};

} // namespace standin
