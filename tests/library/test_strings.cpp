// The string utilities through the public API only, so that the same cases also run against the
// DLL (test_strings_dll): the global locale a test installs here must reach the library.
#include <climits>
#include <cwchar>
#include <locale>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VelmoraBase.h"

namespace {

// One row of a table: the call as written, its result, and the expected result.
#define CALL(expr) #expr, expr

// Each actual value is computed when the table is initialised, so every call in a table runs
// before the first check. The call text is printed with any failure.
struct BoolCase {
    const char* call;
    bool actual;
    bool expected;
};
struct IntCase {
    const char* call;
    int actual;
    int expected;
};
struct TextCase {
    const char* call;
    CString actual;
    const wchar_t* expected;
};

// This generic overload serves BoolCase and IntCase. The TextCase overload below is more
// specialised and is chosen for text tables.
template <class Case, size_t N> void ExpectAll(const Case (&cases)[N]) {
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.actual) << c.call;
}

// Text results compare in full, embedded NULs included.
template <size_t N> void ExpectAll(const TextCase (&cases)[N]) {
    // EXPECT_STREQ stops at the first NUL, so the length check is what catches hidden code units.
    // For example, a result "ab\0cd" of length 5 fails against L"ab" here even though its string
    // comparison passes.
    for (const TextCase& c : cases) {
        EXPECT_EQ(static_cast<int>(wcslen(c.expected)), c.actual.GetLength()) << c.call;
        EXPECT_STREQ(c.expected, c.actual.GetString()) << c.call;
    }
}

// This fixture provides one host and two texts with embedded NULs. The CString constructors given
// explicit lengths keep every code unit, so GetLength reports 5 and 3.
class Strings : public ::testing::Test {
protected:
    CVelmoraBase host{nullptr};
    const CString abNulCd{L"ab\0cd", 5}; // seen as 'ab' by every method
    const CString nulAb{L"\0ab", 3};     // seen as ''
};

// Case conversion returns only the text before the first NUL: "ab\0cd" upper-cased gives "AB" with
// length 2. Is_Equal also compares only up to the first NUL on each side, so "ab\0cd" equals
// "ab\0xy".
TEST_F(Strings, CaseConversionAndEquality) {
    const TextCase texts[] = {
        {CALL(host.To_Upper_lower(L"", true)), L""},
        {CALL(host.To_Upper_lower(L"", false)), L""},
        {CALL(host.To_Upper_lower(L"abC1", true)), L"ABC1"},
        {CALL(host.To_Upper_lower(L"abC1", false)), L"abc1"},
        {CALL(host.To_Upper_lower(abNulCd, true)), L"AB"},
        {CALL(host.To_Upper_lower(nulAb, true)), L""},
    };
    ExpectAll(texts);
    const BoolCase tests[] = {
        {CALL(host.Is_Equal(L"", L"", false)), true},
        {CALL(host.Is_Equal(L"", L"", true)), true},
        {CALL(host.Is_Equal(L"abc", L"ABC", true)), true},
        {CALL(host.Is_Equal(L"abc", L"ABC", false)), false},
        {CALL(host.Is_Equal(L"abc", L"abcd", true)), false},
        {CALL(host.Is_Equal(abNulCd, L"ab", false)), true},
        {CALL(host.Is_Equal(abNulCd, CString(L"ab\0xy", 5), false)), true},
        {CALL(host.Is_Equal(nulAb, L"", true)), true},
    };
    ExpectAll(tests);
}

// Every character test returns false for an empty text. Is_Any_Of returns false for an empty set,
// and the set also ends at its first NUL, so 'c' after it is not a member. Is_From_Range bounds
// are inclusive; a reversed range or a zero bound gives false, while 1 is a valid lower bound. The
// 0x8000–0xFFFF case shows that code units compare as unsigned values. Is_Ansi accepts code units
// up to 0x7F.
TEST_F(Strings, EveryCharacterTests) {
    const BoolCase cases[] = {
        {CALL(host.Is_Alpha(L"")), false},
        {CALL(host.Is_Alpha(L"abc")), true},
        {CALL(host.Is_Alpha(L"ab1")), false},
        {CALL(host.Is_Alpha(abNulCd)), true},
        {CALL(host.Is_Alpha(nulAb)), false},
        {CALL(host.Is_Num(L"0123")), true},
        {CALL(host.Is_Num(L"12.5")), false},
        {CALL(host.Is_Num(L"-1")), false},
        {CALL(host.Is_Num(L"")), false},
        {CALL(host.Is_Alpha_Num(L"a1")), true},
        {CALL(host.Is_Alpha_Num(L"a 1")), false},
        {CALL(host.Is_Any_Of(L"abba", L"ab")), true},
        {CALL(host.Is_Any_Of(L"abc", L"ab")), false},
        {CALL(host.Is_Any_Of(L"a", L"")), false},
        {CALL(host.Is_Any_Of(L"", L"a")), false},
        {CALL(host.Is_Any_Of(abNulCd, CString(L"ab\0c", 4))), true},
        {CALL(host.Is_Any_Of(L"c", CString(L"ab\0c", 4))), false},
        {CALL(host.Is_From_Range(L"abc", L'a', L'z')), true},
        {CALL(host.Is_From_Range(L"abc", L'b', L'z')), false},
        {CALL(host.Is_From_Range(L"a", L'z', L'a')), false},
        {CALL(host.Is_From_Range(L"a", 0, L'z')), false},
        {CALL(host.Is_From_Range(L"a", L'a', 0)), false},
        {CALL(host.Is_From_Range(L"a", 1, L'z')), true},
        {CALL(host.Is_From_Range(L"", 1, L'z')), false},
        {CALL(host.Is_From_Range(L"\xFFFF\x8000", L'\x8000', L'\xFFFF')), true},
        {CALL(host.Is_Ansi(L"abc~")), true},
        {CALL(host.Is_Ansi(L"a\x7F")), true},
        {CALL(host.Is_Ansi(L"a\x80")), false},
        {CALL(host.Is_Ansi(L"caf\xE9")), false},
        {CALL(host.Is_Ansi(L"")), false},
        {CALL(host.Is_Ansi(CString(L"ab\0\xE9", 4))), true},
    };
    ExpectAll(cases);
}

// The third argument picks the side: -1 trims the left only, 1 the right only, and 0 both. Values
// such as 7 and -2 trim both sides as well. An empty set leaves the text alone. Because only "ab"
// of abNulCd is seen, trimming 'b' from the right leaves "a".
TEST_F(Strings, Trimming) {
    const TextCase cases[] = {
        {CALL(host.Trim_Any_Of(L"xxabcxx", L"x", -1)), L"abcxx"},
        {CALL(host.Trim_Any_Of(L"xxabcxx", L"x", 1)), L"xxabc"},
        {CALL(host.Trim_Any_Of(L"xxabcxx", L"x", 0)), L"abc"},
        {CALL(host.Trim_Any_Of(L"xxabcxx", L"x", 7)), L"abc"},
        {CALL(host.Trim_Any_Of(L"xxabcxx", L"x", -2)), L"abc"},
        {CALL(host.Trim_Any_Of(L"xyx", L"xy", 0)), L""},
        {CALL(host.Trim_Any_Of(L"abc", L"", 0)), L"abc"},
        {CALL(host.Trim_Any_Of(L"", L"x", 0)), L""},
        {CALL(host.Trim_Any_Of(L"", L"", 0)), L""},
        {CALL(host.Trim_Any_Of(abNulCd, L"x", 0)), L"ab"},
        {CALL(host.Trim_Any_Of(abNulCd, L"", 0)), L"ab"},
        {CALL(host.Trim_Any_Of(abNulCd, L"b", 1)), L"a"},
        {CALL(host.Trim_Num(L"12ab34", 0)), L"ab"},
        {CALL(host.Trim_Num(L"12ab34", -1)), L"ab34"},
        {CALL(host.Trim_Num(L"12ab34", 1)), L"12ab"},
        {CALL(host.Trim_Alpha(L"ab12cd", 0)), L"12"},
        {CALL(host.Trim_Alpha(L"abc", 1)), L""},
        {CALL(host.Trim_Alpha(L"", 1)), L""},
        {CALL(host.Trim_Punct(L"..a,b!!", 0)), L"a,b"},
        {CALL(host.Trim_Punct(L"a,b", 0)), L"a,b"},
        {CALL(host.Trim_From_Range(L"aXb", L'a', L'b', 0)), L"X"},
        {CALL(host.Trim_From_Range(L"abc", 0, L'z', 0)), L"abc"},
        {CALL(host.Trim_From_Range(L"abc", L'a', 0, 0)), L"abc"},
        {CALL(host.Trim_From_Range(L"abc", L'z', L'a', 0)), L"abc"},
        {CALL(host.Trim_From_Range(L"", L'a', 0, 0)), L""},
        {CALL(host.Trim_From_Range(CString(L"ab\0", 3), 0, L'z', 0)), L"ab"},
    };
    ExpectAll(cases);
}

// Positions are zero-based. Find_Nth counts non-overlapping matches from the left starting at 0,
// or from the right starting at -1. In "aaaa", the matches of "aa" are at 0 and 2, so index 1
// gives 2. In "aaa" there is only one match either way: 0 from the left, 1 from the right. An
// empty pattern, or one that differs only in case, gives -1. A pattern is also cut at its NUL:
// "bc\0x" finds 1, and nulAb is empty.
TEST_F(Strings, PositionSearchesCountOccurrencesWithoutOverlap) {
    const IntCase cases[] = {
        {CALL(host.Find_First(L"abcabc", L"bc")), 1},
        {CALL(host.Find_Last(L"abcabc", L"bc")), 4},
        {CALL(host.Find_Nth(L"abcabc", L"bc", 0)), 1},
        {CALL(host.Find_Nth(L"abcabc", L"bc", 1)), 4},
        {CALL(host.Find_Nth(L"abcabc", L"bc", 2)), -1},
        {CALL(host.Find_Nth(L"abcabc", L"bc", -1)), 4},
        {CALL(host.Find_Nth(L"abcabc", L"bc", -2)), 1},
        {CALL(host.Find_Nth(L"abcabc", L"bc", -3)), -1},
        {CALL(host.Find_Nth(L"aaaa", L"aa", 1)), 2},
        {CALL(host.Find_Nth(L"aaa", L"aa", 1)), -1},
        {CALL(host.Find_Nth(L"aaa", L"aa", -1)), 1},
        {CALL(host.Find_Nth(L"aaa", L"aa", -2)), -1},
        {CALL(host.Find_Nth(L"aaa", L"a", -3)), 0},
        {CALL(host.Find_Nth(L"aaa", L"a", -4)), -1},
        {CALL(host.Find_Nth(L"aaa", L"a", LONG_MIN)), -1},
        {CALL(host.Find_Nth(L"aaa", L"a", LONG_MAX)), -1},
        {CALL(host.Find_First(L"abc", L"")), -1},
        {CALL(host.Find_First(L"", L"a")), -1},
        {CALL(host.Find_First(L"abc", L"abcd")), -1},
        {CALL(host.Find_First(L"abc", L"B")), -1},
        {CALL(host.Find_Last(L"abc", L"")), -1},
        {CALL(host.Find_First(abNulCd, L"cd")), -1},
        {CALL(host.Find_Last(abNulCd, L"b")), 1},
        {CALL(host.Find_First(L"abc", CString(L"bc\0x", 4))), 1},
        {CALL(host.Find_First(L"abc", nulAb)), -1},
    };
    ExpectAll(cases);
}

// A positive count takes that many characters from the start (Find_Head) or from the end
// (Find_Tail), capped at the length. A negative count keeps everything except |count| characters
// from the opposite end: Find_Head(-2) drops "ef" to give "abcd", and Find_Tail(-2) drops "ab" to
// give "cdef". Counts at or below minus the length, LONG_MIN included, give "".
TEST_F(Strings, HeadAndTailByCount) {
    const TextCase cases[] = {
        {CALL(host.Find_Head(L"abcdef", 2)), L"ab"},
        {CALL(host.Find_Head(L"abcdef", 0)), L""},
        {CALL(host.Find_Head(L"abcdef", 6)), L"abcdef"},
        {CALL(host.Find_Head(L"abcdef", 10)), L"abcdef"},
        {CALL(host.Find_Head(L"abcdef", -2)), L"abcd"},
        {CALL(host.Find_Head(L"abcdef", -6)), L""},
        {CALL(host.Find_Head(L"abcdef", -10)), L""},
        {CALL(host.Find_Head(L"abcdef", LONG_MIN)), L""},
        {CALL(host.Find_Tail(L"abcdef", 2)), L"ef"},
        {CALL(host.Find_Tail(L"abcdef", 0)), L""},
        {CALL(host.Find_Tail(L"abcdef", 6)), L"abcdef"},
        {CALL(host.Find_Tail(L"abcdef", 10)), L"abcdef"},
        {CALL(host.Find_Tail(L"abcdef", -2)), L"cdef"},
        {CALL(host.Find_Tail(L"abcdef", -6)), L""},
        {CALL(host.Find_Tail(L"abcdef", -10)), L""},
        {CALL(host.Find_Tail(L"abcdef", LONG_MIN)), L""},
        {CALL(host.Find_Head(L"", 3)), L""},
        {CALL(host.Find_Tail(L"", -3)), L""},
        {CALL(host.Find_Head(abNulCd, 2)), L"ab"},
        {CALL(host.Find_Tail(abNulCd, 1)), L"b"},
    };
    ExpectAll(cases);
}

// Occurrences are numbered as in Find_Nth, and an index that reaches no match leaves the text
// unchanged. An empty pattern also changes nothing. An empty replacement deletes the match. A
// replacement ends at its first NUL, so "+\0x" inserts "+" and nulAb inserts nothing.
TEST_F(Strings, ReplaceOneOccurrence) {
    const TextCase cases[] = {
        {CALL(host.Replace_First(L"x-y-z", L"-", L"+")), L"x+y-z"},
        {CALL(host.Replace_Last(L"x-y-z", L"-", L"+")), L"x-y+z"},
        {CALL(host.Replace_Nth(L"x-y-z", L"-", L"+", 1)), L"x-y+z"},
        {CALL(host.Replace_Nth(L"x-y-z", L"-", L"+", -2)), L"x+y-z"},
        {CALL(host.Replace_Nth(L"x-y-z", L"-", L"+", 2)), L"x-y-z"},
        {CALL(host.Replace_Nth(L"x-y-z", L"-", L"+", LONG_MIN)), L"x-y-z"},
        {CALL(host.Replace_Nth(L"aaaa", L"aa", L"b", 1)), L"aab"},
        {CALL(host.Replace_Nth(L"aaa", L"aa", L"b", -1)), L"ab"},
        {CALL(host.Replace_First(L"abc", L"x", L"y")), L"abc"},
        {CALL(host.Replace_First(L"abc", L"", L"y")), L"abc"},
        {CALL(host.Replace_First(L"", L"a", L"y")), L""},
        {CALL(host.Replace_First(L"a-b", L"-", L"")), L"ab"},
        {CALL(host.Replace_Last(L"a-b-c", L"-", L"")), L"a-bc"},
        {CALL(host.Replace_Nth(L"a-b-c", L"-", L"", 1)), L"a-bc"},
        {CALL(host.Replace_First(L"aaa", L"a", L"aa")), L"aaaa"},
        {CALL(host.Replace_First(L"ab", L"ab", L"a much longer text")), L"a much longer text"},
        {CALL(host.Replace_First(abNulCd, L"b", L"B")), L"aB"},
        {CALL(host.Replace_First(abNulCd, L"c", L"C")), L"ab"},
        {CALL(host.Replace_First(L"a-b", L"-", CString(L"+\0x", 3))), L"a+b"},
        {CALL(host.Replace_First(L"a-b", L"-", nulAb)), L"ab"},
    };
    ExpectAll(cases);
}

// Erase_All removes matches in a single left-to-right pass without rescanning the result. In
// "aabb", only the "ab" at position 1 goes, leaving "ab" rather than "". In "aaa", the first "aa"
// goes and "a" remains.
TEST_F(Strings, EraseOccurrences) {
    const TextCase cases[] = {
        {CALL(host.Erase_All(L"x-y-z", L"-")), L"xyz"},
        {CALL(host.Erase_All(L"aabb", L"ab")), L"ab"},
        {CALL(host.Erase_All(L"aaa", L"aa")), L"a"},
        {CALL(host.Erase_All(L"abc", L"")), L"abc"},
        {CALL(host.Erase_All(L"", L"a")), L""},
        {CALL(host.Erase_Nth(L"abcabc", L"bc", -1)), L"abca"},
        {CALL(host.Erase_Nth(L"abc", L"b", 5)), L"abc"},
        {CALL(host.Erase_Nth(L"aaaa", L"aa", 1)), L"aa"},
        {CALL(host.Erase_Nth(L"abc", L"b", LONG_MIN)), L"abc"},
        {CALL(host.Erase_First(L"abc", L"")), L"abc"},
        {CALL(host.Erase_First(L"abab", L"ab")), L"ab"},
        {CALL(host.Erase_Last(L"abab", L"a")), L"abb"},
        {CALL(host.Erase_All(abNulCd, L"b")), L"a"},
    };
    ExpectAll(cases);
}

// A count that reaches the length leaves the text unchanged when replacing, but erases all of
// it; an empty replacement turns a replacement into the erasure.
TEST_F(Strings, ReplaceAndEraseHeadAndTail) {
    // With 0 < n < length, Replace_Head replaces the first n characters. A negative count replaces
    // all but the last |n|: -2 on "abcdef" keeps "ef" and gives "Xef". Replace_Tail mirrors this,
    // so -2 gives "abX". For abNulCd the seen length is 2, so a count of 2 already reaches it and
    // leaves "ab". Erase_Head with -2 keeps only the last two characters, "ef".
    const TextCase cases[] = {
        {CALL(host.Replace_Head(L"abcdef", L"X", 2)), L"Xcdef"},
        {CALL(host.Replace_Head(L"abcdef", L"X", 0)), L"abcdef"},
        {CALL(host.Replace_Head(L"abcdef", L"X", 6)), L"abcdef"},
        {CALL(host.Replace_Head(L"abcdef", L"X", 10)), L"abcdef"},
        {CALL(host.Replace_Head(L"abcdef", L"X", -2)), L"Xef"},
        {CALL(host.Replace_Head(L"abcdef", L"X", -6)), L"abcdef"},
        {CALL(host.Replace_Head(L"abcdef", L"X", LONG_MIN)), L"abcdef"},
        {CALL(host.Replace_Tail(L"abcdef", L"X", 2)), L"abcdX"},
        {CALL(host.Replace_Tail(L"abcdef", L"X", -2)), L"abX"},
        {CALL(host.Replace_Tail(L"abcdef", L"X", 0)), L"abcdef"},
        {CALL(host.Replace_Tail(L"abcdef", L"X", 6)), L"abcdef"},
        {CALL(host.Replace_Tail(L"abcdef", L"X", LONG_MIN)), L"abcdef"},
        {CALL(host.Replace_Head(L"abc", L"X", 5)), L"abc"},
        {CALL(host.Replace_Head(L"abc", L"", 5)), L""},
        {CALL(host.Replace_Tail(L"abc", L"", 1)), L"ab"},
        {CALL(host.Replace_Head(L"", L"X", 1)), L""},
        {CALL(host.Erase_Head(L"abcdef", 2)), L"cdef"},
        {CALL(host.Erase_Head(L"abcdef", 0)), L"abcdef"},
        {CALL(host.Erase_Head(L"abcdef", 6)), L""},
        {CALL(host.Erase_Head(L"abcdef", 10)), L""},
        {CALL(host.Erase_Head(L"abcdef", -2)), L"ef"},
        {CALL(host.Erase_Head(L"abcdef", -6)), L"abcdef"},
        {CALL(host.Erase_Head(L"abcdef", -10)), L"abcdef"},
        {CALL(host.Erase_Head(L"abcdef", LONG_MIN)), L"abcdef"},
        {CALL(host.Erase_Tail(L"abcdef", 2)), L"abcd"},
        {CALL(host.Erase_Tail(L"abcdef", -2)), L"ab"},
        {CALL(host.Erase_Tail(L"abcdef", 6)), L""},
        {CALL(host.Erase_Tail(L"abcdef", -6)), L"abcdef"},
        {CALL(host.Erase_Tail(L"", 1)), L""},
        {CALL(host.Erase_Head(abNulCd, 1)), L"b"},
        {CALL(host.Erase_Tail(abNulCd, 2)), L""},
        {CALL(host.Replace_Tail(abNulCd, L"X", 1)), L"aX"},
        {CALL(host.Replace_Head(abNulCd, L"X", 2)), L"ab"},
    };
    ExpectAll(cases);
}

// A null-free text and separator set, the compress flag, and Split's expected return value and
// output list.
struct SplitCase {
    const wchar_t* text;
    const wchar_t* separators;
    bool bCompress;
    bool expectedResult;
    std::vector<const wchar_t*> expectedParts;
};

// Each separator character ends a piece. Without compression, k separators give k + 1 pieces.
// Compression merges a run of separators between pieces into one, but a leading or trailing run
// still yields one empty piece each, so ",,," gives {"", ""}. An empty text returns false with no
// pieces. An empty separator set returns false with the whole text as the only piece.
TEST_F(Strings, SplitCompressesRunsButKeepsOneEmptyPieceAtEachEnd) {
    const SplitCase cases[] = {
        {L"x,y;z", L",;", false, true, {L"x", L"y", L"z"}},
        {L"x,,y", L",", false, true, {L"x", L"", L"y"}},
        {L"x,,y", L",", true, true, {L"x", L"y"}},
        {L",x,", L",", false, true, {L"", L"x", L""}},
        {L",x,", L",", true, true, {L"", L"x", L""}},
        {L"x,,", L",", true, true, {L"x", L""}},
        {L",,,", L",", false, true, {L"", L"", L"", L""}},
        {L",,,", L",", true, true, {L"", L""}},
        {L"xyz", L",", false, true, {L"xyz"}},
        {L"", L",", true, false, {}},
        {L"x,y", L"", false, false, {L"x,y"}},
    };
    for (const SplitCase& c : cases) {
        // The list starts with a stale entry. The expected sizes leave it out, which shows that
        // Split clears its output before filling it.
        std::vector<CString> parts{L"left over"};
        EXPECT_EQ(c.expectedResult, host.Split(c.text, c.separators, parts, c.bCompress))
            << "'" << testing::PrintToString(c.text) << "' compress " << c.bCompress;
        ASSERT_EQ(c.expectedParts.size(), parts.size()) << testing::PrintToString(c.text);
        for (size_t i = 0; i < parts.size(); ++i)
            EXPECT_STREQ(c.expectedParts[i], parts[i]) << testing::PrintToString(c.text);
    }
}

// The text is seen as "a,b" and the separator set as ",", so 'b' after the NUL in the set is not a
// separator. With no separators, Split returns false but still hands back the seen text of length
// 2. nulAb is seen as empty, so the list comes back empty.
TEST_F(Strings, SplitSeesTextAndSeparatorsUpToTheFirstNul) {
    std::vector<CString> parts;
    EXPECT_TRUE(host.Split(CString(L"a,b\0,c", 6), CString(L",\0b", 3), parts, false));
    ASSERT_EQ(2u, parts.size());
    EXPECT_STREQ(L"a", parts[0]);
    EXPECT_STREQ(L"b", parts[1]);
    EXPECT_FALSE(host.Split(abNulCd, L"", parts, false));
    ASSERT_EQ(1u, parts.size());
    EXPECT_EQ(2, parts[0].GetLength());
    EXPECT_FALSE(host.Split(nulAb, L",", parts, false));
    EXPECT_TRUE(parts.empty());
}

// The separator goes only between items, and an empty item still keeps its neighbouring
// separators: "x--y". The separator is cut at its NUL to "-", and abNulCd contributes "ab". The
// unchanged buffer pointer shows that xyz[0] was neither reassigned nor written through.
TEST_F(Strings, JoinLeavesTheCallersListUntouched) {
    const std::vector<CString> xyz{L"x", L"y", L"z"};
    const wchar_t* const firstBuffer = xyz[0].GetString();
    const TextCase cases[] = {
        {CALL(host.Join(xyz, L", ")), L"x, y, z"},
        {CALL(host.Join({}, L"-")), L""},
        {CALL(host.Join({L"x"}, L"-")), L"x"},
        {CALL(host.Join({L"x", L"", L"y"}, L"-")), L"x--y"},
        {CALL(host.Join({L"x", L"y"}, L"")), L"xy"},
        {CALL(host.Join({L"", L""}, L"")), L""},
        {CALL(host.Join({abNulCd, L"c"}, CString(L"-\0-", 3))), L"ab-c"},
    };
    ExpectAll(cases);
    ASSERT_EQ(3u, xyz.size());
    EXPECT_STREQ(L"x", xyz[0]);
    EXPECT_STREQ(L"z", xyz[2]);
    EXPECT_EQ(firstBuffer, xyz[0].GetString());
}

// The visible length is found in blocks on long texts: a NUL anywhere, at a block's edge or in
// the tail after the last block, ends the text there.
TEST_F(Strings, LongTextsEndAtTheirFirstNulWherever) {
    // The NUL positions sit on both sides of the 16-, 32- and 64-unit edges and in the 22-unit
    // tail after 128. The last code unit is always a NUL too, so the seen length must equal the
    // first position, for example 33 for a NUL at 33.
    const int kLength = 150;
    const int nulPositions[] = {0, 1, 15, 16, 31, 32, 33, 63, 64, 79, 127, 128, 140, 149};
    for (const int at : nulPositions) {
        std::wstring raw(kLength, L'a');
        raw[at] = L'\0';
        raw[kLength - 1] = L'\0';
        const CString text(raw.data(), kLength);
        EXPECT_EQ(at, host.To_Upper_lower(text, true).GetLength()) << "NUL at " << at;
        EXPECT_EQ(at, host.Find_Tail(text, kLength).GetLength()) << "NUL at " << at;
    }
    // A text with no NUL is seen in full: all 150 units, across every block and the tail.
    EXPECT_EQ(kLength, host.Find_Head(CString(L'a', kLength), kLength).GetLength());
}

// A string remembers where its first NUL is; every edit after the utilities have seen the string
// must move that knowledge along, on the edited string only.
struct EditCase {
    // Names the edit in failure messages.
    const char* edit;
    CString text;
    void (*apply)(CString&);
    const wchar_t* expected; // the text the utilities see after the edit
};

// For each case, the seen text is taken first, then a copy is made, the edit is applied, and the
// seen text is taken again. For example, SetAt(1, 'b') on "a\0c\0e" makes "abc\0e", which is seen
// as "abc". MakeReverse on "ab\0cd" makes "dc\0ba", seen as "dc". Format with %c and 0 yields 'a',
// NUL, 'b', seen as "a".
TEST_F(Strings, EditsAfterUseMoveTheFirstNul) {
    const EditCase cases[] = {
        {"SetAt writes a NUL", L"abcd", [](CString& s) { s.SetAt(2, L'\0'); }, L"ab"},
        {"SetAt writes an earlier NUL", CString(L"abc\0e", 5), [](CString& s) { s.SetAt(1, 0); },
         L"a"},
        {"SetAt overwrites the first NUL", CString(L"a\0c\0e", 5),
         [](CString& s) { s.SetAt(1, L'b'); }, L"abc"},
        {"SetAt after the first NUL", CString(L"a\0c", 3), [](CString& s) { s.SetAt(2, L'x'); },
         L"a"},
        {"Replace a character by NUL", L"a-b", [](CString& s) { s.Replace(L'-', L'\0'); }, L"a"},
        {"GetBuffer, ReleaseBuffer(n)", L"abcd",
         [](CString& s) {
             s.GetBuffer()[1] = L'\0';
             s.ReleaseBuffer(4);
         },
         L"a"},
        {"GetBuffer, ReleaseBuffer()", CString(L"a\0cd", 4),
         [](CString& s) {
             s.GetBuffer()[1] = L'b';
             s.ReleaseBuffer();
         },
         L"abcd"},
        {"GetBufferSetLength", L"ab",
         [](CString& s) {
             wchar_t* p = s.GetBufferSetLength(4);
             p[2] = L'\0';
             p[3] = L'd';
         },
         L"ab"},
        {"append a text with a NUL", L"ab", [](CString& s) { s += CString(L"c\0d", 3); }, L"abc"},
        {"append to a text with a NUL", CString(L"a\0b", 3), [](CString& s) { s += L"cd"; }, L"a"},
        {"append a NUL character", L"ab",
         [](CString& s) {
             s += L'\0';
             s += L"cd";
         },
         L"ab"},
        {"Append with a length", L"ab", [](CString& s) { s.Append(L"c\0d", 3); }, L"abc"},
        {"Truncate before the NUL", CString(L"abc\0", 4), [](CString& s) { s.Truncate(2); }, L"ab"},
        {"Truncate keeps the NUL", CString(L"a\0cd", 4), [](CString& s) { s.Truncate(3); }, L"a"},
        {"MakeReverse", CString(L"ab\0cd", 5), [](CString& s) { s.MakeReverse(); }, L"dc"},
        {"MakeUpper", CString(L"ab\0cd", 5), [](CString& s) { s.MakeUpper(); }, L"AB"},
        {"Mid after the NUL", CString(L"ab\0cd", 5), [](CString& s) { s = s.Mid(3); }, L"cd"},
        {"Right after the NUL", CString(L"ab\0cd", 5), [](CString& s) { s = s.Right(2); }, L"cd"},
        {"Left holding the NUL", CString(L"ab\0cd", 5), [](CString& s) { s = s.Left(4); }, L"ab"},
        {"Mid across the NUL", CString(L"ab\0cd", 5), [](CString& s) { s = s.Mid(1, 3); }, L"b"},
        {"Delete the NUL", CString(L"ab\0cd", 5), [](CString& s) { s.Delete(2); }, L"abcd"},
        {"Insert before the NUL", CString(L"ab\0cd", 5), [](CString& s) { s.Insert(0, L"x"); },
         L"xab"},
        {"Format a NUL character", L"abc", [](CString& s) { s.Format(L"a%cb", 0); }, L"a"},
        {"assign narrow text", L"abc", [](CString& s) { s = CString("x\0y", 3); }, L"x"},
        {"assign repeated NULs", L"abc", [](CString& s) { s = CString(L'\0', 3); }, L""},
    };
    // A count past any length gives back the whole text the utilities see.
    const auto seen = [&](const CString& s) {
        // Find_Tail with a count of LONG_MAX returns the whole visible text, so it serves as a
        // probe of where the first NUL lies.
        return host.Find_Tail(s, LONG_MAX);
    };
    for (const EditCase& c : cases) {
        CString text = c.text;
        // Taking this first makes sure the utilities have looked at the string before it is
        // edited, which is the case the struct describes.
        const CString before = seen(text);
        // The copy is made after the first look and before the edit. It must still report the old
        // text, which shows that the edit updated only the edited string.
        const CString untouchedCopy = text;
        c.apply(text);
        const CString after = seen(text);
        EXPECT_EQ(static_cast<int>(wcslen(c.expected)), after.GetLength()) << c.edit;
        EXPECT_STREQ(c.expected, after) << c.edit;
        EXPECT_STREQ(before, seen(untouchedCopy)) << c.edit << ": the copy taken before";
    }
}

// A long text crosses the growth steps of the joined result and of the written buffers.
TEST_F(Strings, LongTextsKeepEveryCodeUnit) {
    // 500 four-letter words joined by single spaces give 500 × 4 + 499 = 2499 code units.
    // Splitting with compression returns the 500 words. Erasing the spaces leaves 2000 units.
    // Replacing the last "d" by "DDD" adds 2. The upper-cased tail is "WORD".
    std::vector<CString> words(500, CString(L"word"));
    const CString joined = host.Join(words, L" ");
    EXPECT_EQ(500 * 5 - 1, joined.GetLength());
    std::vector<CString> parts;
    EXPECT_TRUE(host.Split(joined, L" ", parts, true));
    EXPECT_EQ(500u, parts.size());
    EXPECT_EQ(500 * 4, host.Erase_All(joined, L" ").GetLength());
    EXPECT_EQ(joined.GetLength() + 2, host.Replace_Last(joined, L"d", L"DDD").GetLength());
    EXPECT_STREQ(L"WORD", host.Find_Tail(host.To_Upper_lower(joined, true), 4));
}

// A joined text longer than a CString can hold is refused before anything is written; the items
// share one buffer, so the lists cost little memory.
TEST_F(Strings, JoinRefusesAResultPastTheLengthLimit) {
    // block is 32768 units. 131072 copies of it come to 2^32 units. In the second call, 131071
    // separators of that size also exceed the largest int. The three-block join fits: 98304 units
    // plus 2 separators.
    const CString block(L'x', 1 << 15);
    EXPECT_THROW(host.Join(std::vector<CString>(1 << 17, block), L""), std::bad_alloc);
    EXPECT_THROW(host.Join(std::vector<CString>(1 << 17, CString()), block), std::bad_alloc);
    EXPECT_EQ((1 << 15) * 3 + 2, host.Join(std::vector<CString>(3, block), L"-").GetLength());
}

// A locale that marks '#' as a letter, '7' as punctuation instead of a digit, and maps '#' to
// '@' in upper case and back in lower case.
class MarkedCtype : public std::ctype<wchar_t> {
protected:
    using std::ctype<wchar_t>::do_is;
    using std::ctype<wchar_t>::do_toupper;
    using std::ctype<wchar_t>::do_tolower;
    // '#' answers true only for masks that include alpha, and '7' only for masks that include
    // punct, so the digit test fails for '7'. Every other character defers to the base facet.
    bool do_is(mask m, char_type c) const override {
        if (c == L'#')
            return (m & alpha) != 0;
        if (c == L'7')
            return (m & punct) != 0;
        return std::ctype<wchar_t>::do_is(m, c);
    }
    // Only '#' becomes '@'; every other character keeps the base upper-case mapping.
    char_type do_toupper(char_type c) const override {
        return c == L'#' ? L'@' : std::ctype<wchar_t>::do_toupper(c);
    }
    // Only '@' becomes '#', which makes '#' and '@' a case pair for case-insensitive comparison.
    char_type do_tolower(char_type c) const override {
        return c == L'@' ? L'#' : std::ctype<wchar_t>::do_tolower(c);
    }
};

// This installs a global locale and restores the previous one on destruction. The restore also
// runs when an expectation fails, so later tests see the old locale. Copying is deleted so that
// the restore cannot run twice.
class GlobalLocale {
public:
    explicit GlobalLocale(const std::locale& locale) : m_previous(std::locale::global(locale)) {}
    ~GlobalLocale() { std::locale::global(m_previous); }
    GlobalLocale(const GlobalLocale&) = delete;
    GlobalLocale& operator=(const GlobalLocale&) = delete;

private:
    std::locale m_previous;
};

struct LocaleDependent {
    bool alpha, num, alnum, equalIgnoringCase;
    CString trimmedAlpha, trimmedNum, trimmedPunct, upper, lower;
};

// Every call here depends on the ctype facet of the global locale that is in force when the call
// runs.
LocaleDependent Evaluate(CVelmoraBase& host) {
    return {host.Is_Alpha(L"a#b"),
            host.Is_Num(L"17"),
            host.Is_Alpha_Num(L"#1"),
            host.Is_Equal(L"a#", L"A@", true),
            host.Trim_Alpha(L"#1#", 0),
            host.Trim_Num(L"7a7", 0),
            host.Trim_Punct(L"7a7", 0),
            host.To_Upper_lower(L"a#", true),
            host.To_Upper_lower(L"A@", false)};
}

// Under the classic locale, '#' is not a letter, '7' is a digit, and '#' and '@' are not case
// pairs. So "a#b" is not all letters, Trim_Num strips the 7s to leave "a", and "a#" upper-cases to
// "A#".
void ExpectClassic(const LocaleDependent& r) {
    EXPECT_FALSE(r.alpha);
    EXPECT_TRUE(r.num);
    EXPECT_FALSE(r.alnum);
    EXPECT_FALSE(r.equalIgnoringCase);
    EXPECT_STREQ(L"#1#", r.trimmedAlpha);
    EXPECT_STREQ(L"a", r.trimmedNum);
    EXPECT_STREQ(L"7a7", r.trimmedPunct);
    EXPECT_STREQ(L"A#", r.upper);
    EXPECT_STREQ(L"a@", r.lower);
}

// Evaluating before, inside and after the scope shows that each call reads the current global
// locale. A value cached at first use would fail either the middle block or the last check.
TEST_F(Strings, FollowTheGlobalLocaleAtTheTimeOfTheCall) {
    ExpectClassic(Evaluate(host));
    {
        // The std::locale constructor takes ownership of the new facet, so nothing here deletes
        // it.
        const GlobalLocale marked(std::locale(std::locale::classic(), new MarkedCtype));
        const LocaleDependent r = Evaluate(host);
        EXPECT_TRUE(r.alpha);
        EXPECT_FALSE(r.num);
        EXPECT_TRUE(r.alnum);
        EXPECT_TRUE(r.equalIgnoringCase);
        // Under MarkedCtype, "#1#" loses both '#' as letters, leaving "1". The 7s in "7a7" now
        // count as punctuation rather than digits, so Trim_Num keeps them and Trim_Punct strips
        // them.
        EXPECT_STREQ(L"1", r.trimmedAlpha);
        EXPECT_STREQ(L"7a7", r.trimmedNum);
        EXPECT_STREQ(L"a", r.trimmedPunct);
        EXPECT_STREQ(L"A@", r.upper);
        EXPECT_STREQ(L"a#", r.lower);
    }
    ExpectClassic(Evaluate(host));
}

} // namespace
