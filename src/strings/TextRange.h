// The plumbing every string utility shares: the text of a CString seen as a Boost range over the
// string's own buffer (up to the first NUL, never copied), the bounds that keep counts and
// occurrence numbers inside what a text can hold, and the ways back to a CString.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <new>
#include <optional>

#include <boost/range/iterator_range.hpp>

#include "atl/AtlString.h"

namespace velmora {

using TextRange = boost::iterator_range<const wchar_t*>;

// The number of code units before the first NUL among the n at p (n when there is none).
std::size_t LengthBeforeNul(const wchar_t* p, std::size_t n);

// A CString's cached length before its first NUL, and results that are born knowing theirs.
struct CStringAccess {
    // Scans the text only the first time its buffer is asked.
    static int VisibleLength(const CString& str) {
        CString::Data* const data = str.m_pData;
        if (!data)
            return 0;
        int nVisible = data->nBeforeNul.load(std::memory_order_relaxed);
        if (nVisible == CString::kUnscanned) {
            nVisible = static_cast<int>(
                LengthBeforeNul(data->Chars(), static_cast<std::size_t>(data->nLength)));
            data->nBeforeNul.store(nVisible, std::memory_order_relaxed);
        }
        return nVisible;
    }

    // A buffer of its own for an empty result, with room for nCapacity code units.
    static wchar_t* Room(CString& result, int nCapacity) {
        return result.Prepare(nCapacity, false);
    }

    // Ends a result written into that room: nLength code units, none of them NUL.
    static void SetNulFreeLength(CString& result, int nLength) {
        result.SetLength(nLength, nLength);
    }
};

// The text a string utility works on: the code units of str up to its first NUL.
inline TextRange VisibleText(const CString& str) {
    const wchar_t* const p = str.GetString();
    return TextRange(p, p + CStringAccess::VisibleLength(str));
}

// Empty as the string utilities see it: nothing before the first NUL.
inline bool IsEmptyText(const CString& str) {
    return str.GetString()[0] == L'\0';
}

// A character range bound of 0 (the NUL character) counts as no range given.
inline bool RangeGiven(wchar_t chFrom, wchar_t chTo) {
    return chFrom != 0 && chTo != 0;
}

inline int LengthOf(TextRange text) {
    return static_cast<int>(text.size());
}

// A result of at most nCapacity code units of visible text (no NUL), written straight into a new
// CString's buffer: write(begin) writes from begin and returns the end of what it wrote.
template <class Write> CString WriteCString(std::size_t nCapacity, Write write) {
    if (nCapacity > static_cast<std::size_t>(INT_MAX))
        throw std::bad_alloc();
    CString result;
    if (nCapacity > 0) {
        wchar_t* const begin = CStringAccess::Room(result, static_cast<int>(nCapacity));
        CStringAccess::SetNulFreeLength(result, static_cast<int>(write(begin) - begin));
    }
    return result;
}

// piece (a part of source's visible text) as a CString of its exact size. The whole of a NUL-free
// source comes back as source itself, sharing its buffer.
inline CString ToCString(const CString& source, TextRange piece) {
    if (piece.begin() == source.GetString() && LengthOf(piece) == source.GetLength())
        return source;
    return WriteCString(piece.size(),
                        [&](wchar_t* out) { return std::copy(piece.begin(), piece.end(), out); });
}

// A head or tail count for Boost's finders. Counts at or past the length are the callers' guards;
// below minus the length every count names the same empty head or tail, and keeping it there
// keeps Boost's negation of it from overflowing.
inline int BoundedCount(long nCount, int nLength) {
    return nCount < -static_cast<long>(nLength) ? -nLength : static_cast<int>(nCount);
}

// An occurrence number for Boost's nth finder, or nothing when no text of nLength code units can
// hold that occurrence (it has at most nLength of them). Boost negates a negative number, so a
// number that cannot occur must not reach it: -(INT_MAX + 1) would overflow.
inline std::optional<int> ReachableOccurrence(long nIndex, int nLength) {
    if (nIndex >= static_cast<long>(nLength) || nIndex < -static_cast<long>(nLength))
        return std::nullopt;
    return static_cast<int>(nIndex);
}

} // namespace velmora
