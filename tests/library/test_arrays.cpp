// Float arrays in variants: packing and its limit, the forms unpacking accepts and refuses, and
// what the vector field operators read through it.
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "FakeFields.h"
#include "VelmoraBase.h"
#include "atl/AtlResource.h"

namespace {

// Every output buffer is filled with this value before a call, so a test can tell each float the
// call wrote from each it left alone; no case here expects unpacking to produce it.
constexpr float kUntouched = -12345.0f;

// Each test gets its own CVelmoraBase, built with a null argument where the consumer host passes
// its main window.
class ArraysTest : public ::testing::Test {
protected:
    CVelmoraBase m_host{nullptr};
};

// A one-dimensional array of vt elements with the given lower bound, filled by put(i, pElem).
template <class Put> SAFEARRAY* MakeArray(VARTYPE vt, LONG nLowerBound, LONG nCount, Put put) {
    // The vector is indexed from nLowerBound, so element i goes at index nLowerBound + i: a lower
    // bound of -2 with three values puts them at -2, -1 and 0.
    SAFEARRAY* pArray = ::SafeArrayCreateVector(vt, nLowerBound, static_cast<ULONG>(nCount));
    for (LONG i = 0; i < nCount; ++i) {
        LONG index = nLowerBound + i;
        // put gets the zero-based position i to pick its source value, and the bound-adjusted
        // index that SafeArrayPutElement takes by pointer.
        put(i, pArray, &index);
    }
    return pArray;
}

// values is taken by value so &values[i] points into this copy while the array is filled;
// SafeArrayPutElement copies each float into the array.
SAFEARRAY* FloatArray(std::vector<float> values, LONG nLowerBound = 0) {
    return MakeArray(
        VT_R4, nLowerBound, static_cast<LONG>(values.size()),
        [&](LONG i, SAFEARRAY* p, LONG* pIndex) { ::SafeArrayPutElement(p, pIndex, &values[i]); });
}

// An array of nCount elements of type vt, each holding value (of the element type's C++ type).
template <class T> SAFEARRAY* FilledArray(VARTYPE vt, LONG nCount, T value) {
    // Every element gets the same value, and T must have the size of vt's elements because the
    // element is copied at that size: FilledArray(VT_R8, 2, 4.0) passes a double.
    return MakeArray(vt, 0, nCount, [&](LONG, SAFEARRAY* p, LONG* pIndex) {
        ::SafeArrayPutElement(p, pIndex, &value);
    });
}

// An array of VARIANTs; each element is made by make(i, element).
template <class Make> SAFEARRAY* VariantArray(LONG nCount, Make make) {
    // For a VT_VARIANT array SafeArrayPutElement copies the VARIANT with VariantCopy, so a BSTR in
    // element is duplicated into the array and the original freed when element goes out of scope.
    return MakeArray(VT_VARIANT, 0, nCount, [&](LONG i, SAFEARRAY* p, LONG* pIndex) {
        CUniqueVariant element;
        make(i, element);
        ::SafeArrayPutElement(p, pIndex, &element);
    });
}

// The variant takes ownership of pArray. The element type in vt is set apart from the array's own,
// so a case can label an array with a type it does not hold. var's old content is not freed: it is
// always a fresh variant here.
void HoldArray(CUniqueVariant& var, VARTYPE vtElement, SAFEARRAY* pArray) {
    var.vt = VT_ARRAY | vtElement;
    var.parray = pArray;
}

// Floats are compared by bit pattern because -0.0f == 0.0f would hide a lost sign; memcpy reads
// the bits without breaking aliasing rules.
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Negative zero, the smallest denormal, infinity and a value near the float maximum: any trip
// through another type that changed a bit shows in the comparison below.
TEST_F(ArraysTest, PackThenUnpackGivesTheSameBits) {
    float in[] = {1.5f, -0.0f, std::numeric_limits<float>::denorm_min(),
                  std::numeric_limits<float>::infinity(), 3.4e38f};
    CUniqueVariant packed;
    ASSERT_TRUE(m_host.Pack_ArrayToVariant(&packed, in, 5));

    // Packing gives a zero-based vector of VARIANTs, each holding VT_R4, not a VT_R4 array.
    EXPECT_EQ(packed.vt, VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(::SafeArrayGetDim(packed.parray), 1u);
    LONG lower = -1, upper = -1;
    ::SafeArrayGetLBound(packed.parray, 1, &lower);
    ::SafeArrayGetUBound(packed.parray, 1, &upper);
    EXPECT_EQ(lower, 0);
    // Five elements from 0 end at 4.
    EXPECT_EQ(upper, 4);
    VARIANT* pElements = nullptr;
    // SafeArrayAccessData locks the array; the matching SafeArrayUnaccessData must come before the
    // variant frees it.
    ASSERT_HRESULT_SUCCEEDED(::SafeArrayAccessData(packed.parray, (void**)&pElements));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(pElements[i].vt, VT_R4) << i;
    ::SafeArrayUnaccessData(packed.parray);

    // One slot more than the count, so a write past the fifth float shows in out[5].
    float out[6];
    std::fill(std::begin(out), std::end(out), kUntouched);
    ASSERT_TRUE(m_host.Unpack_VariantToArray(&packed, out, 5));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Bits(out[i]), Bits(in[i])) << i;
    EXPECT_EQ(out[5], kUntouched);
    EXPECT_EQ(packed.vt, VT_ARRAY | VT_VARIANT) << "unpacking leaves the variant alone";
}

// The largest count packed: its VARIANTs take 2 GiB - 64 KiB. The array functions work out the
// size of the block (elements and headers) in 32 bits and index it with signed offsets.
constexpr int kMaxPackedCount = 0x07FFF000;

// Counts at or below zero, one above the maximum, and counts whose VARIANT block no longer fits in
// 32 bits: 0x10000000 VARIANTs of 16 bytes come to 2^32 bytes, which is 0 in 32 bits.
TEST_F(ArraysTest, PackRefusesBadArgumentsWithoutTouchingTheVariant) {
    float values[] = {1, 2};
    // Refused before anything is allocated or read: 0x0AAAAAAA and the counts up to 0x0FFFFFFF
    // used to reach the array functions and fault there.
    for (int nCount :
         {0, -1, kMaxPackedCount + 1, 0x0AAAAAAA, 0x0FFFFFF0, 0x0FFFFFFF, 0x10000000, INT_MAX}) {
        // A plain VARIANT holding VT_I4 77, so the test sees that a refused call neither clears
        // nor overwrites it.
        VARIANT var;
        var.vt = VT_I4;
        var.lVal = 77;
        EXPECT_FALSE(m_host.Pack_ArrayToVariant(&var, values, nCount)) << nCount;
        EXPECT_EQ(var.vt, VT_I4);
        EXPECT_EQ(var.lVal, 77);
    }
    VARIANT var;
    var.vt = VT_I4;
    // A null source with a valid count is refused too, as is a null variant below.
    EXPECT_FALSE(m_host.Pack_ArrayToVariant(&var, nullptr, 2));
    EXPECT_EQ(var.vt, VT_I4);
    EXPECT_FALSE(m_host.Pack_ArrayToVariant(nullptr, values, 2));
}

// Each case: how to build the variant, how many floats to ask for, the expected result and
// the floats expected afterwards (kUntouched where nothing may be written).
struct UnpackCase {
    // The name tags each failed expectation.
    const char* name;
    // Builds the variant the case unpacks; the variant owns whatever is put into it.
    void (*make)(CUniqueVariant& var);
    int nCount;
    bool bResult;
    // Always four floats, matching the four-float buffer in UnpackForms.
    std::vector<float> expected;
};

// Each accepted form, then every refused one, each refused before anything is written.
const UnpackCase kUnpackCases[] = {
    {"array of VT_R4",
     [](CUniqueVariant& v) {
         HoldArray(v, VT_R4, FloatArray({1.5f, 2.5f, 3.5f}));
     },
     3,
     true,
     {1.5f, 2.5f, 3.5f, kUntouched}},
    {"VARIANTs of VT_R4, VT_I4, VT_R8 and a numeric BSTR",
     [](CUniqueVariant& v) {
         // Each element is converted to float whatever its numeric type, and the BSTR "2.25" is
         // read as a number.
         HoldArray(v, VT_VARIANT, VariantArray(4, [](LONG i, CUniqueVariant& e) {
                       switch (i) {
                       case 0:
                           e.vt = VT_R4;
                           e.fltVal = 0.25f;
                           break;
                       case 1:
                           e.vt = VT_I4;
                           e.lVal = -7;
                           break;
                       case 2:
                           e.vt = VT_R8;
                           e.dblVal = 2.5;
                           break;
                       default:
                           e.vt = VT_BSTR;
                           e.bstrVal = ::SysAllocString(L"2.25");
                       }
                   }));
     },
     4,
     true,
     {0.25f, -7.0f, 2.5f, 2.25f}},
    {"a BSTR that is no number fails the unpacking after the floats before it",
     [](CUniqueVariant& v) {
         // The second element stops the unpacking: element 0 is already written and nothing after
         // it, so floats are written as elements are read rather than after a check of the whole
         // array.
         HoldArray(v, VT_VARIANT, VariantArray(3, [](LONG i, CUniqueVariant& e) {
                       if (i == 1) {
                           e.vt = VT_BSTR;
                           e.bstrVal = ::SysAllocString(L"north");
                       } else {
                           e.vt = VT_R4;
                           e.fltVal = 9.0f;
                       }
                   }));
     },
     3,
     false,
     {9.0f, kUntouched, kUntouched, kUntouched}},
    {"a count below the length reads the first elements",
     [](CUniqueVariant& v) {
         // Count 2 of an array of 4 succeeds and writes just two floats.
         HoldArray(v, VT_R4, FloatArray({1, 2, 3, 4}));
     },
     2,
     true,
     {1, 2, kUntouched, kUntouched}},
    {"a count above the length fails after filling every element there is",
     [](CUniqueVariant& v) {
         // Count 4 of an array of 2 writes both floats, then returns false.
         HoldArray(v, VT_R4, FloatArray({1, 2}));
     },
     4,
     false,
     {1, 2, kUntouched, kUntouched}},
    {"VARIANTs: a count above the length fails after filling every element there is",
     [](CUniqueVariant& v) {
         HoldArray(v, VT_VARIANT, VariantArray(3, [](LONG i, CUniqueVariant& e) {
                       e.vt = VT_I4;
                       e.lVal = i + 1;
                   }));
     },
     4,
     false,
     {1, 2, 3, kUntouched}},
    {"lower bound 1 is read from",
     [](CUniqueVariant& v) {
         // The array's own lower bound is honoured: FloatArray({4, 5, 6}, -2) below holds 4 at
         // index -2, and it lands in out[0].
         HoldArray(v, VT_R4, FloatArray({1, 2, 3}, 1));
     },
     3,
     true,
     {1, 2, 3, kUntouched}},
    {"lower bound -2 is read from",
     [](CUniqueVariant& v) {
         HoldArray(v, VT_R4, FloatArray({4, 5, 6}, -2));
     },
     3,
     true,
     {4, 5, 6, kUntouched}},
    {"a count above the length from a lower bound of 1 fills from that bound, then fails",
     [](CUniqueVariant& v) {
         HoldArray(v, VT_R4, FloatArray({1, 2}, 1));
     },
     3,
     false,
     {1, 2, kUntouched, kUntouched}},
    {"a count above the length from a lower bound of -2 fills from that bound, then fails",
     [](CUniqueVariant& v) {
         // Bounds -2 to 0 with a count of 4: three floats written, then false.
         HoldArray(v, VT_R4, FloatArray({4, 5, 6}, -2));
     },
     4,
     false,
     {4, 5, 6, kUntouched}},
    {"an empty array fails with nothing written",
     [](CUniqueVariant& v) { HoldArray(v, VT_R4, FloatArray({})); },
     1,
     false,
     {kUntouched, kUntouched, kUntouched, kUntouched}},
    {"array of VT_R8 is refused",
     [](CUniqueVariant& v) { HoldArray(v, VT_R8, FilledArray(VT_R8, 2, 4.0)); },
     2,
     false,
     {kUntouched, kUntouched, kUntouched, kUntouched}},
    {"VT_R8 elements labelled as VT_R4 are refused, never overrun",
     [](CUniqueVariant& v) { HoldArray(v, VT_R4, FilledArray(VT_R8, 2, 4.0)); },
     1,
     false,
     {kUntouched, kUntouched, kUntouched, kUntouched}},
    {"VT_I4 elements labelled as VT_R4 are refused, not reinterpreted",
     [](CUniqueVariant& v) { HoldArray(v, VT_R4, FilledArray(VT_I4, 2, LONG{0x3F800000})); },
     2,
     false,
     {kUntouched, kUntouched, kUntouched, kUntouched}},
    {"VT_R4 elements labelled as VARIANTs are refused",
     [](CUniqueVariant& v) {
         // The label says VARIANT but the elements are 4-byte floats; the refusal means they are
         // never read as VARIANTs.
         HoldArray(v, VT_VARIANT, FloatArray({1, 2}));
     },
     1,
     false,
     {kUntouched, kUntouched, kUntouched, kUntouched}},
    {"a single float is refused",
     [](CUniqueVariant& v) {
         // A scalar float, not an array, is refused even for a count of 1.
         v.vt = VT_R4;
         v.fltVal = 1.0f;
     },
     1,
     false,
     {kUntouched, kUntouched, kUntouched, kUntouched}},
    {"two dimensions are refused",
     [](CUniqueVariant& v) {
         // Each bound is {element count, lower bound}: a 2 by 2 array of four zero floats, refused
         // for its two dimensions.
         SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
         HoldArray(v, VT_R4, ::SafeArrayCreate(VT_R4, 2, bounds));
     },
     1,
     false,
     {kUntouched, kUntouched, kUntouched, kUntouched}},
    {"VT_ARRAY with a null array is refused",
     [](CUniqueVariant& v) { HoldArray(v, VT_R4, nullptr); },
     1,
     false,
     {kUntouched, kUntouched, kUntouched, kUntouched}},
};

// Each case gets a fresh variant and a buffer of kUntouched, and its variant is freed at the end
// of its iteration.
TEST_F(ArraysTest, UnpackForms) {
    for (const UnpackCase& c : kUnpackCases) {
        CUniqueVariant var;
        c.make(var);
        float out[4];
        std::fill(std::begin(out), std::end(out), kUntouched);
        EXPECT_EQ(m_host.Unpack_VariantToArray(&var, out, c.nCount), c.bResult) << c.name;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], c.expected[i]) << c.name << ", float " << i;
    }
}

// A descriptor whose features say its elements are VARIANTs, BSTRs or interfaces while its
// element size says 4 would have a whole VARIANT, or a pointer, copied into one float.
TEST_F(ArraysTest, UnpackRefusesADescriptorWhoseFeaturesContradictItsElementSize) {
    // Each of these features claims a larger element than the 4 bytes VT_R4 gives the descriptor.
    for (USHORT nFeature : {FADF_VARIANT, FADF_BSTR, FADF_UNKNOWN, FADF_DISPATCH}) {
        SAFEARRAY* pArray = nullptr;
        // The descriptor gets VT_R4's element size and features but no data; pvData is pointed at
        // a local buffer below.
        ASSERT_HRESULT_SUCCEEDED(::SafeArrayAllocDescriptorEx(VT_R4, 1, &pArray));
        float data[8] = {};
        // Kept so the descriptor is destroyed with the features it was made with.
        const USHORT nOwnFeatures = pArray->fFeatures;
        pArray->fFeatures |= nFeature;
        // Two elements from lower bound 0, over eight zero floats.
        pArray->rgsabound[0] = {2, 0};
        pArray->pvData = data;
        VARIANT var;
        var.vt = VT_ARRAY | VT_R4;
        var.parray = pArray;
        float out[4];
        std::fill(std::begin(out), std::end(out), kUntouched);
        // Even a count of 1 is refused with nothing written.
        EXPECT_FALSE(m_host.Unpack_VariantToArray(&var, out, 1)) << nFeature;
        for (float f : out)
            EXPECT_EQ(f, kUntouched) << nFeature;
        pArray->fFeatures = nOwnFeatures;
        // The data is a stack buffer the descriptor does not own.
        pArray->pvData = nullptr;
        ::SafeArrayDestroyDescriptor(pArray);
    }
}

// pparray points at a SAFEARRAY*; owner keeps the array, and byRef is a plain VARIANT, so nothing
// is freed twice.
TEST_F(ArraysTest, UnpackFollowsAReferenceOnce) {
    CUniqueVariant owner;
    HoldArray(owner, VT_R4, FloatArray({6, 7}));
    SAFEARRAY* pArray = owner.parray;
    VARIANT byRef;
    byRef.vt = VT_ARRAY | VT_BYREF | VT_R4;
    byRef.pparray = &pArray;
    float out[2] = {};
    EXPECT_TRUE(m_host.Unpack_VariantToArray(&byRef, out, 2));
    EXPECT_EQ(out[0], 6);
    EXPECT_EQ(out[1], 7);

    SAFEARRAY* pNull = nullptr;
    byRef.pparray = &pNull;
    // A null at either level of the reference is refused.
    EXPECT_FALSE(m_host.Unpack_VariantToArray(&byRef, out, 1)) << "reference to a null array";
    byRef.pparray = nullptr;
    EXPECT_FALSE(m_host.Unpack_VariantToArray(&byRef, out, 1)) << "null reference";
}

// Count 0 or below, a null buffer and a null variant are each refused, and out[0] keeps its
// sentinel.
TEST_F(ArraysTest, UnpackRefusesBadArgumentsWithoutTouchingAnything) {
    CUniqueVariant var;
    HoldArray(var, VT_R4, FloatArray({1}));
    float out[1] = {kUntouched};
    EXPECT_FALSE(m_host.Unpack_VariantToArray(&var, out, 0));
    EXPECT_FALSE(m_host.Unpack_VariantToArray(&var, out, -3));
    EXPECT_FALSE(m_host.Unpack_VariantToArray(&var, nullptr, 1));
    EXPECT_FALSE(m_host.Unpack_VariantToArray(nullptr, out, 1));
    EXPECT_EQ(out[0], kUntouched);
}

// Reading a vector field succeeds with the viewer's call; a value that does not unpack whole
// leaves in the caller's floats what the unpacking wrote before it stopped.
TEST_F(ArraysTest, FieldReadKeepsWhatAShortValueFilled) {
    using VectorOperator =
        bool (CVelmoraBase::*)(CString, CComPtr<INodeObject>, float* const, bool);
    // Each vector operator, with the number of floats its field holds.
    const struct {
        const char* name;
        const IID& type;
        VectorOperator op;
        int nFloats;
    } kOperators[] = {
        {"SFVec2f", IID_ISFVec2fObject, &CVelmoraBase::OperatorSFVec2fFieldValue, 2},
        {"SFVec3f", IID_ISFVec3fObject, &CVelmoraBase::OperatorSFVec3fFieldValue, 3},
        {"SFRotation", IID_ISFRotationObject, &CVelmoraBase::OperatorSFRotationFieldValue, 4},
    };
    for (const auto& o : kOperators) {
        // The fake field gives every short length and the full one: SFVec3f with 2 given writes
        // values[0] and values[1], leaves values[2] to values[4] alone, and the call still returns
        // true.
        for (LONG nGiven = 0; nGiven <= o.nFloats; ++nGiven) {
            FakeFieldNode node(L"size", o.type);
            node.m_field.m_nFloats = nGiven;
            float values[5];
            std::fill(std::begin(values), std::end(values), kUntouched);
            EXPECT_TRUE((m_host.*o.op)(L"size", &node, values, true)) << o.name << " " << nGiven;
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(values[i] != kUntouched, i < nGiven)
                    << o.name << ", " << nGiven << " given, float " << i;
            // The counts end at 1 on short values too, so every reference the operator took is
            // given back.
            EXPECT_EQ(1, node.m_nRefs) << o.name;
            EXPECT_EQ(1, node.m_field.m_nRefs) << o.name;
        }
    }
}

} // namespace
