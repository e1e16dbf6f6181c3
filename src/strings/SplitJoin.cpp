// Splitting a text at separator code units into a list, and joining a list with a separator.
#include <algorithm>
#include <climits>
#include <new>
#include <vector>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include "VelmoraBase.h"
#include "strings/TextRange.h"

using namespace velmora;

bool CVelmoraBase::Split(CString strText, CString strSeparators, std::vector<CString>& vecParts,
                         bool bCompress) {
    vecParts.clear();
    const TextRange text = VisibleText(strText);
    if (text.empty())
        return false;
    const TextRange separators = VisibleText(strSeparators);
    if (separators.empty()) {
        vecParts.push_back(ToCString(strText, text));
        return false;
    }
    // The pieces are ranges over strText's buffer; each is copied once, into its CString.
    std::vector<TextRange> pieces;
    boost::algorithm::split(pieces, text, boost::algorithm::is_any_of(separators),
                            bCompress ? boost::algorithm::token_compress_on
                                      : boost::algorithm::token_compress_off);
    vecParts.reserve(pieces.size());
    for (const TextRange& piece : pieces)
        vecParts.push_back(ToCString(strText, piece));
    return true;
}

// The first item, then the separator and the next item for each further one, as
// boost::algorithm::join puts them; the total length is known first, so the result is written
// once into a buffer of its exact size.
CString CVelmoraBase::Join(std::vector<CString> vecParts, CString strSeparator) {
    if (vecParts.empty())
        return CString();
    const TextRange separator = VisibleText(strSeparator);
    std::size_t nTotal = VisibleText(vecParts.front()).size();
    for (auto it = vecParts.begin() + 1; it != vecParts.end(); ++it) {
        nTotal += separator.size() + VisibleText(*it).size();
        if (nTotal > static_cast<std::size_t>(INT_MAX))
            throw std::bad_alloc(); // more than a CString can hold
    }
    return WriteCString(nTotal, [&](wchar_t* out) {
        const TextRange first = VisibleText(vecParts.front());
        out = std::copy(first.begin(), first.end(), out);
        for (auto it = vecParts.begin() + 1; it != vecParts.end(); ++it) {
            const TextRange item = VisibleText(*it);
            out = std::copy(separator.begin(), separator.end(), out);
            out = std::copy(item.begin(), item.end(), out);
        }
        return out;
    });
}
