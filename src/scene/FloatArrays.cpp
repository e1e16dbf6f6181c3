// Float arrays in variants: the form in which the viewer exchanges vector field values.
//
// Packing always builds a one-dimensional, zero-based array of VARIANTs holding VT_R4 values.
// Unpacking accepts an array (directly or by reference) of VT_R4 elements or of VARIANTs that
// convert to a float. Everything about the array is checked before anything is read (its real
// element type and layout, its dimensions, its bounds), and the elements are read from the
// array's own lower bound on. Floats are written one by one as they are read: a failure
// part-way, or a count beyond the array's length, leaves every float read before it written
// and returns false.
#include "VelmoraBase.h"

#include <algorithm>
#include <climits>

#include "atl/AtlResource.h"

namespace velmora {

namespace {

// The array a variant holds, or null when it holds none (also for a null reference).
SAFEARRAY* ArrayOf(const VARIANT& var) {
    if (!(var.vt & VT_ARRAY))
        return nullptr;
    if (var.vt & VT_BYREF)
        return var.pparray ? *var.pparray : nullptr;
    return var.parray;
}

// Features that make SafeArrayGetElement copy an element as something other than plain bytes.
constexpr USHORT kTypedElementFeatures =
    FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT | FADF_RECORD;

// Whether the array really holds elements of vtElement: its recorded element type, its element
// size and its features must all agree, since SafeArrayGetElement copies by the features and
// the size. A descriptor that says VARIANT in its features and 4 bytes in its size would
// otherwise write a whole VARIANT into one float.
bool HoldsElementsOf(SAFEARRAY* pArray, VARTYPE vtElement) {
    VARTYPE vtReal = VT_EMPTY;
    if (FAILED(::SafeArrayGetVartype(pArray, &vtReal)) || vtReal != vtElement)
        return false;
    const USHORT nTyped = pArray->fFeatures & kTypedElementFeatures;
    switch (vtElement) {
    case VT_R4:
        return pArray->cbElements == sizeof(float) && nTyped == 0;
    case VT_VARIANT:
        return pArray->cbElements == sizeof(VARIANT) && nTyped == FADF_VARIANT;
    default:
        return false;
    }
}

bool ReadFloat(SAFEARRAY* pArray, LONG nIndex, float& fValue) {
    return SUCCEEDED(::SafeArrayGetElement(pArray, &nIndex, &fValue));
}

bool ReadVariantAsFloat(SAFEARRAY* pArray, LONG nIndex, float& fValue) {
    CUniqueVariant element;
    if (FAILED(::SafeArrayGetElement(pArray, &nIndex, static_cast<VARIANT*>(&element))))
        return false;
    if (FAILED(::VariantChangeType(&element, &element, 0, VT_R4)))
        return false;
    fValue = element.fltVal;
    return true;
}

// The largest count packed: its elements take at most 2 GiB - 64 KiB. The array functions
// work out the block's size (elements, descriptor and hidden header) in 32 bits, and some of
// them index it with signed offsets, so the elements keep below 2 GiB with room for the rest.
constexpr LONG kMaxPackedBytes = LONG_MAX - 0xFFFF;
constexpr int kMaxPackedCount = kMaxPackedBytes / static_cast<LONG>(sizeof(VARIANT));

} // namespace

} // namespace velmora

bool CVelmoraBase::Pack_ArrayToVariant(VARIANT* pVariant, float* pValues, int nCount) {
    if (!pVariant || !pValues || nCount <= 0 || nCount > velmora::kMaxPackedCount)
        return false;
    CUniqueSafeArray array(::SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(nCount)));
    if (!array)
        return false;
    for (LONG i = 0; i < nCount; ++i) {
        VARIANT element;
        ::VariantInit(&element);
        element.vt = VT_R4;
        element.fltVal = pValues[i];
        if (FAILED(::SafeArrayPutElement(array.get(), &i, &element)))
            return false;
    }
    // An out-parameter: initialised, not cleared, as whatever it held is not ours to free.
    ::VariantInit(pVariant);
    pVariant->vt = VT_ARRAY | VT_VARIANT;
    pVariant->parray = array.release();
    return true;
}

bool CVelmoraBase::Unpack_VariantToArray(VARIANT* pVariant, float* pValues, int nCount) {
    if (!pVariant || !pValues || nCount <= 0)
        return false;
    SAFEARRAY* pArray = velmora::ArrayOf(*pVariant);
    if (!pArray || ::SafeArrayGetDim(pArray) != 1 || !pArray->pvData)
        return false;
    const VARTYPE vtElement = pVariant->vt & ~(VT_ARRAY | VT_BYREF);
    if (!velmora::HoldsElementsOf(pArray, vtElement))
        return false;
    LONG nLower = 0;
    LONG nUpper = 0;
    if (FAILED(::SafeArrayGetLBound(pArray, 1, &nLower)) ||
        FAILED(::SafeArrayGetUBound(pArray, 1, &nUpper)))
        return false;
    // Never read past the array's end: a longer count fills what there is and fails.
    const LONGLONG nLength = static_cast<LONGLONG>(nUpper) - nLower + 1;
    const LONG nAvailable = static_cast<LONG>(std::min<LONGLONG>(nCount, nLength));
    const auto read = vtElement == VT_R4 ? velmora::ReadFloat : velmora::ReadVariantAsFloat;
    for (LONG i = 0; i < nAvailable; ++i)
        if (!read(pArray, nLower + i, pValues[i]))
            return false;
    return nAvailable == nCount;
}
