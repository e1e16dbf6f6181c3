// Reading VRML97 classic text at the level of its characters: the header line, UTF-8, tokens,
// numbers, strings and images, and syntax errors with their line and column. Only standard C++
// here, so that this part builds and is tested anywhere; nodes are read by VrmlParser.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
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
// What may follow a number: a separator, a comment or a bracket; "1x" or "2.5.1" is no number.
constexpr std::array<bool, 256> NumberEndTable() {
    std::array<bool, 256> table = SpaceTable();
    for (char c : {'#', '[', ']', '{', '}'})
        table[static_cast<unsigned char>(c)] = true;
    return table;
}
constexpr auto kNumberEnd = NumberEndTable();

// Eight bytes at a time, as one word whose lowest byte is the first: the scans of long runs of
// text (the byte check, list sizes, integers) look at a word where they would loop over bytes.
// Each test below sets the high bit of every byte it holds for, exactly (no carry crosses
// bytes), and clears the rest.
namespace text_words {
constexpr uint64_t kOnes = ~uint64_t{0} / 0xFF;
constexpr uint64_t kHighBits = kOnes * 0x80;

// Written out byte by byte, which compilers turn into one load.
inline uint64_t Load(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return uint64_t{b[0]} | uint64_t{b[1]} << 8 | uint64_t{b[2]} << 16 | uint64_t{b[3]} << 24 |
           uint64_t{b[4]} << 32 | uint64_t{b[5]} << 40 | uint64_t{b[6]} << 48 |
           uint64_t{b[7]} << 56;
}
// Bytes below n, for n up to 0x80.
constexpr uint64_t Below(uint64_t word, unsigned n) {
    return ~(((word & ~kHighBits) + kOnes * (0x80 - n)) | word) & kHighBits;
}
constexpr uint64_t Equal(uint64_t word, unsigned char c) {
    return Below(word ^ (kOnes * c), 1);
}
constexpr uint64_t Digits(uint64_t word) {
    const uint64_t low = word & ~kHighBits;
    return (low + kOnes * (0x80 - '0')) & ~(low + kOnes * (0x80 - '9' - 1)) & ~word & kHighBits;
}
// How many of the marked bytes (high bits) there are.
constexpr int Count(uint64_t marks) {
    return static_cast<int>(((marks >> 7) * kOnes) >> 56);
}
// How many bytes come before the first marked one (8 for none).
constexpr int Leading(uint64_t marks) {
    return marks == 0 ? 8 : Count(((marks ^ (marks - 1)) >> 8) & kHighBits);
}
} // namespace text_words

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
        if (!kNumberEnd[static_cast<unsigned char>(*m_p)])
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
        // Short runs of digits: a plain loop reads them faster than words would.
        uint64_t nMantissa = 0;
        const char* pWhole = p;
        for (; p != m_end && *p >= '0' && *p <= '9'; ++p)
            nMantissa = nMantissa * 10 + static_cast<unsigned>(*p - '0');
        ptrdiff_t nDigits = p - pWhole;
        const char* pFraction = p;
        if (p != m_end && *p == '.') {
            for (pFraction = ++p; p != m_end && *p >= '0' && *p <= '9'; ++p)
                nMantissa = nMantissa * 10 + static_cast<unsigned>(*p - '0');
            nDigits += p - pFraction;
        }
        // Up to 19 digits cannot overflow; trailing zeros of the fraction change nothing (they
        // are dropped only where the integer or the power would be too large). An exponent, or
        // MSVC's spelling of a special value, is left to the full reading.
        if (nDigits == 0 || nDigits > 19 || (p != m_end && (*p == 'e' || *p == 'E' || *p == '#')))
            return nullptr;
        auto nFraction = static_cast<int>(p - pFraction);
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
    // Reads the decimal digits at p onto nValue (times ten, plus the digit, for each) and
    // counts them in nDigits; the end of the digits. Past 19 digits it stops early: the value
    // could overflow, and readers leave such numbers to from_chars.
    const char* DigitsInto(const char* p, uint64_t& nValue, int& nDigits) const {
        static constexpr uint64_t kPowers[] = {1,      10,      100,      1000,     10000,
                                               100000, 1000000, 10000000, 100000000};
        while (m_end - p >= 8 && nDigits <= 19) {
            const uint64_t word = text_words::Load(p);
            const int n = text_words::Leading(~text_words::Digits(word) & text_words::kHighBits);
            if (n == 0)
                return p;
            // The digits' values, the first n bytes moved to the top: the number they make.
            nValue = nValue * kPowers[n] +
                     EightDigits((word - text_words::kOnes * '0') << (8 * (8 - n)));
            nDigits += n;
            p += n;
            if (n < 8)
                return p;
        }
        for (; p != m_end && *p >= '0' && *p <= '9' && nDigits <= 19; ++p, ++nDigits)
            nValue = nValue * 10 + static_cast<unsigned>(*p - '0');
        return p;
    }
    // Eight digit values (0 to 9), one a byte, the first in the lowest byte, as one number:
    // pairs of digits, then pairs of pairs, each step one multiplication for all of them.
    static uint64_t EightDigits(uint64_t digits) {
        digits = digits * 10 + (digits >> 8);
        constexpr uint64_t kPairs = 0x000000FF000000FF;
        return ((digits & kPairs) * (100 + (uint64_t{1000000} << 32)) +
                ((digits >> 16) & kPairs) * (1 + (uint64_t{10000} << 32))) >>
               32;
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
        uint64_t nShort = 0;
        int nDigits = 0;
        const char* pEnd = DigitsInto(p, nShort, nDigits);
        if (nDigits > 0 && nDigits <= 9 && (pEnd == m_end || (*pEnd != 'x' && *pEnd != 'X'))) {
            EndOfNumber(pEnd);
            const auto nValue = static_cast<int32_t>(nShort);
            return bNegative ? -nValue : nValue;
        }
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

    // The numbers of a list whose '[' was taken, up to and with its ']', nComponents to an
    // element (3 for MFVec3f): int32_t, float or double, read straight into values.
    template <class T> void NumberListInto(std::vector<T>& values, int nComponents) {
        values.reserve(NumbersBeforeClosing());
        for (;;) {
            SkipSpace();
            if (m_p == m_end)
                FailExpected(']');
            if (*m_p == ']') {
                ++m_p;
                return;
            }
            for (int i = 0; i < nComponents; ++i) {
                if constexpr (std::is_same_v<T, int32_t>)
                    values.push_back(Int32());
                else
                    values.push_back(Real<T>());
            }
        }
    }
    // A list takes its size once: the words before its closing bracket are counted first, eight
    // bytes at a time. A list with a comment in it grows as it is read (0).
    size_t NumbersBeforeClosing() const {
        using namespace text_words;
        size_t nNumbers = 0;
        uint64_t inPrevious = 0; // the high bit of the byte before the word, when in a number
        const char* p = m_p;
        for (; m_end - p >= 8; p += 8) {
            const uint64_t word = Load(p);
            if (Equal(word, ']') | Equal(word, '#'))
                break;
            // Control characters count as separators: they are refused with the text anyway.
            const uint64_t inNumber = ~(Below(word, ' ' + 1) | Equal(word, ',')) & kHighBits;
            nNumbers += static_cast<size_t>(Count(inNumber & ~((inNumber << 8) | inPrevious)));
            inPrevious = inNumber >> 56;
        }
        bool bInNumber = inPrevious != 0;
        for (; p != m_end && *p != ']'; ++p) {
            if (*p == '#')
                return 0;
            const bool bSpace = kSpace[static_cast<unsigned char>(*p)];
            nNumbers += !bSpace && !bInNumber;
            bInNumber = !bSpace;
        }
        return nNumbers;
    }

protected:
    const char* m_begin;
    const char* m_p;
    const char* m_end;
    const char* m_pToken = m_begin;
};

} // namespace standin
