// Field lookup and the six field operators on nodes that the stand-in engine parsed from
// VRML text.
#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "FakeFields.h"
#include "VelmoraBase.h"
#include "atl/AtlResource.h"
#include "viewer/engine/EngineTestHooks.h"
#include "viewer/engine/StandinEngine.h"

namespace {

// Parsed into the six top-level nodes of m_roots, in Root order. The Transform, the first
// WorldInfo and the TextureTransform hold the values the tests read back. The second WorldInfo
// sets no title.
constexpr char kModel[] = R"(#VRML V2.0 utf8
Transform { translation 1 2 3 rotation 0 0 1 0.5 }
Shape {
  appearance Appearance { }
  geometry Text { string [ "first" "second" "third" ] }
}
WorldInfo { title "Harbour" }
TextureTransform { scale 2 3 }
WorldInfo { }
Box { size 4 5 6 }
)";
// The order must match the top-level nodes of kModel. kRoots is their count, which LoadRoots
// asserts before filling m_roots.
enum Root { kTransform, kShape, kWorldInfo, kTextureTransform, kEmptyWorldInfo, kBox, kRoots };

// Buffers are filled with this before an operator runs, so a slot that still holds it shows that
// nothing was written there.
constexpr float kUntouched = -999.0f;

// Each test gets a new engine with kModel parsed into m_roots. TearDown compares the engine's
// live-object count with the one taken after loading, so a reference an operator keeps, or a node
// left out of the scene, fails the test.
class FieldsTest : public ::testing::Test {
protected:
    CVelmoraBase m_host{nullptr};
    CComPtr<IEngine> m_spEngine;
    CComPtr<IEngineTestHooks> m_spHooks;
    // One reference per top-level node, indexed by Root.
    CComPtr<INodeObject> m_roots[kRoots];
    LONG m_nLiveAtStart = 0;

    void SetUp() override {
        ASSERT_HRESULT_SUCCEEDED(standin::CreateStandinEngine(&m_spEngine));
        ASSERT_HRESULT_SUCCEEDED(m_spEngine.QueryInterface(&m_spHooks));
        LoadRoots();
        // Counted after the roots are held, so they are part of the baseline TearDown expects.
        m_nLiveAtStart = LiveObjects();
    }
    void LoadRoots() {
        CComPtr<IStream> spStream;
        ASSERT_HRESULT_SUCCEEDED(::CreateStreamOnHGlobal(nullptr, TRUE, &spStream));
        // sizeof kModel - 1 leaves out the terminating NUL, so the stream holds only the VRML
        // text.
        ASSERT_HRESULT_SUCCEEDED(spStream->Write(kModel, sizeof kModel - 1, nullptr));
        // Rewinds to the start; otherwise the engine would begin reading at the end of what was
        // just written.
        ASSERT_HRESULT_SUCCEEDED(spStream->Seek({}, STREAM_SEEK_SET, nullptr));
        CComPtr<IMFNodeObject> spModel;
        ASSERT_HRESULT_SUCCEEDED(m_spEngine->CreateNodesFromStream(spStream, &spModel));
        LONG nCount = 0;
        ASSERT_HRESULT_SUCCEEDED(spModel->get_Count(&nCount));
        // A different count would make the Root indices point at the wrong nodes, so the fixture
        // stops here.
        ASSERT_EQ(nCount, kRoots);
        for (LONG i = 0; i < kRoots; ++i)
            ASSERT_HRESULT_SUCCEEDED(spModel->get_Element(i, &m_roots[i]));
    }
    void TearDown() override {
        // A SetUp that failed early leaves m_spHooks empty, and then there is no count to compare.
        if (m_spHooks) {
            EXPECT_EQ(LiveObjects(), m_nLiveAtStart) << "every reference given back";
        }
    }
    // Returns 0 if the hook call leaves n alone.
    LONG LiveObjects() {
        LONG n = 0;
        m_spHooks->GetLiveObjectCount(&n);
        return n;
    }
    // The first nCount strings of the Text node's "string" field, comma-separated.
    CString FirstStrings(int nCount) {
        CComPtr<INodeObject> spText;
        m_host.OperatorSFNodeFieldValue(L"geometry", m_roots[kShape], spText, true);
        CComPtr<IFieldObject> spStrings = m_host.GetFieldObject(spText, L"string");
        CComPtr<IMFStringObject> spTyped;
        spStrings.QueryInterface(&spTyped);
        CString strAll;
        // If the field is not an MFString, spTyped stays empty and the result is the empty string.
        for (LONG i = 0; spTyped && i < nCount; ++i) {
            CUniqueBstr bstr;
            spTyped->get_Element(i, bstr.put());
            // The comma goes only before entries after the first: three entries give
            // "first,second,third".
            strAll += (i ? L"," : L"");
            strAll += bstr.get();
        }
        return strAll;
    }
};

// Gives "(none)" for a null node or a failed get_TypeName, so a failed expectation still prints
// text.
std::wstring TypeName(INodeObject* pNode) {
    CUniqueBstr bstr;
    if (!pNode || FAILED(pNode->get_TypeName(bstr.put())))
        return L"(none)";
    return bstr.get();
}

// The three vector operators, as one table.
using VectorOperator = bool (CVelmoraBase::*)(CString, CComPtr<INodeObject>, float* const, bool);
// nFloats is the type's float count (2, 3 or 4). stored holds the values from kModel and written
// the values the test puts. Entries past nFloats are zero-initialised.
struct VectorCase {
    const char* name;
    VectorOperator op;
    Root root;
    const wchar_t* pszField;
    int nFloats;
    float stored[4];
    float written[4];
};
// One case per float count: rotation 4, translation 3, scale 2.
const VectorCase kVectorCases[] = {
    {"SFVec3f",
     &CVelmoraBase::OperatorSFVec3fFieldValue,
     kTransform,
     L"translation",
     3,
     {1, 2, 3},
     {-4.5f, 0, 1e6f}},
    {"SFRotation",
     &CVelmoraBase::OperatorSFRotationFieldValue,
     kTransform,
     L"rotation",
     4,
     {0, 0, 1, 0.5f},
     {1, 0, 0, 3.25f}},
    {"SFVec2f",
     &CVelmoraBase::OperatorSFVec2fFieldValue,
     kTextureTransform,
     L"scale",
     2,
     {2, 3},
     {0.5f, 8}},
};

TEST_F(FieldsTest, VectorFieldsReadAndWriteExactlyTheirFloats) {
    for (const VectorCase& c : kVectorCases) {
        float values[5];
        // Five slots, one more than the largest type, so a write past the rotation's fourth float
        // is caught too.
        std::fill(std::begin(values), std::end(values), kUntouched);
        EXPECT_TRUE((m_host.*c.op)(c.pszField, m_roots[c.root], values, true)) << c.name;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(values[i], i < c.nFloats ? c.stored[i] : kUntouched) << c.name << " " << i;

        float written[5];
        // All four entries are copied. For SFVec2f this gives {0.5, 8, 0, 0}, and then 777 goes
        // into index 2.
        std::copy(c.written, c.written + 4, written);
        written[4] = kUntouched;
        written[c.nFloats] = 777; // beyond the type's floats: never written to the field
        EXPECT_TRUE((m_host.*c.op)(c.pszField, m_roots[c.root], written, false)) << c.name;
        // Refilled so that the readback cannot pass on values left by the first read.
        std::fill(std::begin(values), std::end(values), kUntouched);
        EXPECT_TRUE((m_host.*c.op)(c.pszField, m_roots[c.root], values, true)) << c.name;
        for (int i = 0; i < c.nFloats; ++i)
            EXPECT_EQ(values[i], c.written[i]) << c.name << " " << i;
        // The readback must also stop at nFloats.
        EXPECT_EQ(values[c.nFloats], kUntouched) << c.name;
    }
}

TEST_F(FieldsTest, StringFieldsReadAndWrite) {
    // Starts as "old", so a read that left it alone would fail the comparison.
    CString strValue = L"old";
    EXPECT_TRUE(m_host.OperatorSFStringFieldValue(L"title", m_roots[kWorldInfo], strValue, true));
    EXPECT_STREQ(strValue, L"Harbour");
    // The assignment inside the argument makes this put write "Quay"; the reset below ensures the
    // next read must produce it.
    EXPECT_TRUE(m_host.OperatorSFStringFieldValue(L"title", m_roots[kWorldInfo], strValue = L"Quay",
                                                  false));
    strValue = L"old";
    EXPECT_TRUE(m_host.OperatorSFStringFieldValue(L"title", m_roots[kWorldInfo], strValue, true));
    EXPECT_STREQ(strValue, L"Quay");

    strValue = L"old";
    EXPECT_TRUE(
        m_host.OperatorSFStringFieldValue(L"title", m_roots[kEmptyWorldInfo], strValue, true));
    EXPECT_STREQ(strValue, L"") << "an empty value reads as the empty text";
}

// The read yields element 0. The write replaces only element 0, which FirstStrings shows by
// reading the field again.
TEST_F(FieldsTest, MFStringOnlyTouchesTheFirstString) {
    CComPtr<INodeObject> spText;
    ASSERT_TRUE(m_host.OperatorSFNodeFieldValue(L"geometry", m_roots[kShape], spText, true));
    CString strValue;
    EXPECT_TRUE(m_host.OperatorMFStringFieldValue(L"string", spText, strValue, true));
    EXPECT_STREQ(strValue, L"first");
    strValue = L"changed";
    EXPECT_TRUE(m_host.OperatorMFStringFieldValue(L"string", spText, strValue, false));
    EXPECT_STREQ(FirstStrings(3), L"changed,second,third");
}

TEST_F(FieldsTest, SFNodeReadsAndWritesNodes) {
    // Starts holding the Transform, so the check shows that the read replaced the value rather
    // than keeping it.
    CComPtr<INodeObject> spValue = m_roots[kTransform];
    ASSERT_TRUE(m_host.OperatorSFNodeFieldValue(L"geometry", m_roots[kShape], spValue, true));
    EXPECT_EQ(TypeName(spValue), L"Text") << "the previous value was replaced";

    CComPtr<INodeObject> spBox = m_roots[kBox];
    // The Text node stays alive through spValue while the Box takes its place.
    EXPECT_TRUE(m_host.OperatorSFNodeFieldValue(L"geometry", m_roots[kShape], spBox, false));
    EXPECT_TRUE(spBox.IsEqualObject(m_roots[kBox])) << "the written value stays with the caller";
    CComPtr<INodeObject> spRead;
    EXPECT_TRUE(m_host.OperatorSFNodeFieldValue(L"geometry", m_roots[kShape], spRead, true));
    EXPECT_TRUE(spRead.IsEqualObject(m_roots[kBox]));

    // A field that holds no node reads as an empty pointer.
    CComPtr<INodeObject> spAppearance, spMaterial = m_roots[kBox];
    ASSERT_TRUE(
        m_host.OperatorSFNodeFieldValue(L"appearance", m_roots[kShape], spAppearance, true));
    EXPECT_TRUE(m_host.OperatorSFNodeFieldValue(L"material", spAppearance, spMaterial, true));
    EXPECT_FALSE(spMaterial);

    // Putting the Text node back restores the scene the fixture counts objects against.
    EXPECT_TRUE(m_host.OperatorSFNodeFieldValue(L"geometry", m_roots[kShape], spValue, false));
}

// Every operator on a field of another type, on a missing field and on an empty node: false,
// and the value argument as it was.
TEST_F(FieldsTest, RefusalsLeaveTheValueAlone) {
    // One SFString field, one SFVec3f field and one field the node lacks.
    const struct {
        Root root;
        const wchar_t* pszField;
    } places[] = {
        {kWorldInfo, L"title"}, // a string: wrong for all but the string operators
        {kTransform, L"translation"},
        {kTransform, L"nosuchfield"},
    };
    // Empty node, used to check that every operator refuses when there is no node.
    CComPtr<INodeObject> spEmpty;
    // Both directions are checked, since a refused put must leave the argument alone as well.
    for (bool bRead : {true, false}) {
        for (const auto& place : places) {
            CComPtr<INodeObject>& spNode = m_roots[place.root];
            // These flags skip the single operator that matches each field's type, because those
            // calls would succeed.
            const bool bString = std::wcscmp(place.pszField, L"title") == 0;
            const bool bVec3f = std::wcscmp(place.pszField, L"translation") == 0;
            for (const VectorCase& c : kVectorCases) {
                if (bVec3f && c.op == &CVelmoraBase::OperatorSFVec3fFieldValue)
                    continue;
                float values[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
                EXPECT_FALSE((m_host.*c.op)(place.pszField, spNode, values, bRead)) << c.name;
                EXPECT_FALSE((m_host.*c.op)(place.pszField, spEmpty, values, bRead)) << c.name;
                EXPECT_FALSE((m_host.*c.op)(place.pszField, spNode, nullptr, bRead)) << c.name;
                // Only the first slot is checked; the three calls above share the buffer.
                EXPECT_EQ(values[0], kUntouched) << c.name;
            }
            CString strValue = L"kept";
            if (!bString) {
                EXPECT_FALSE(
                    m_host.OperatorSFStringFieldValue(place.pszField, spNode, strValue, bRead));
            }
            // Never skipped: no place is an MFString, so each call must be refused.
            EXPECT_FALSE(
                m_host.OperatorMFStringFieldValue(place.pszField, spNode, strValue, bRead));
            EXPECT_FALSE(
                m_host.OperatorSFStringFieldValue(place.pszField, spEmpty, strValue, bRead));
            EXPECT_STREQ(strValue, L"kept");
            // Holds the Box, so the check below shows that the refused SFNode calls did not clear
            // or replace it.
            CComPtr<INodeObject> spValue = m_roots[kBox];
            EXPECT_FALSE(m_host.OperatorSFNodeFieldValue(place.pszField, spNode, spValue, bRead));
            EXPECT_FALSE(m_host.OperatorSFNodeFieldValue(place.pszField, spEmpty, spValue, bRead));
            EXPECT_TRUE(spValue.IsEqualObject(m_roots[kBox]));
        }
    }
    // GetFieldObject gives an empty pointer for a missing field and for a null node.
    EXPECT_FALSE(m_host.GetFieldObject(m_roots[kTransform], L"nosuchfield"));
    EXPECT_FALSE(m_host.GetFieldObject(spEmpty, L"translation"));
    // Translation still reads 1, so none of the refused puts in the loop reached the field.
    float values[3] = {};
    EXPECT_TRUE(m_host.OperatorSFVec3fFieldValue(L"translation", m_roots[kTransform], values, true))
        << "the refusals changed nothing";
    EXPECT_EQ(values[0], 1);
}

// The viewer's get or put fails: the operator reports false and the caller's value stays as it
// was, although the failed get wrote a value of its own; each call reaches the viewer once and
// gives back every reference. The same calls succeeding change the value, so the failures
// above are the viewer's, not the fake's.
TEST(FieldOperatorFailures, AFailedGetOrPutIsReportedAndTheValueKept) {
    CVelmoraBase host(nullptr);
    // Each SFNode call starts with its value pointing here. The check at the end shows the count
    // back at 1.
    FakeFieldNode previous(L"none", IID_ISFNodeObject);
    // Runs one operator on pNode's field "speed"; whether the value is still what it was.
    using Operate = std::function<bool(INodeObject * pNode, bool bRead, bool& bKept)>;
    // Uses a four-float buffer of kUntouched. A successful put also leaves it unchanged, which the
    // expectation on bKept allows for.
    const auto vector = [&host](VectorOperator op) -> Operate {
        return [&host, op](INodeObject* pNode, bool bRead, bool& bKept) {
            float values[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
            const bool bResult = (host.*op)(L"speed", pNode, values, bRead);
            bKept = std::all_of(std::begin(values), std::end(values),
                                [](float f) { return f == kUntouched; });
            return bResult;
        };
    };
    using TextOperator = bool (CVelmoraBase::*)(CString, CComPtr<INodeObject>, CString&, bool);
    const auto text = [&host](TextOperator op) -> Operate {
        return [&host, op](INodeObject* pNode, bool bRead, bool& bKept) {
            CString strValue = L"before";
            const bool bResult = (host.*op)(L"speed", pNode, strValue, bRead);
            bKept = strValue == L"before";
            return bResult;
        };
    };
    // Constructing spValue adds a reference to previous; "kept" means the pointer is still
    // previous after the call.
    const Operate node = [&host, &previous](INodeObject* pNode, bool bRead, bool& bKept) {
        CComPtr<INodeObject> spValue(&previous);
        const bool bResult = host.OperatorSFNodeFieldValue(L"speed", pNode, spValue, bRead);
        bKept = spValue.p == &previous;
        return bResult;
    };
    // pszGet and pszPut are the third entry FakeFieldNode records. The MFString ones name element
    // 0, and the put entries show the value passed on.
    const struct {
        const char* name;
        const IID& type;
        Operate operate;
        const char* pszGet;
        const char* pszPut;
    } cases[] = {
        {"SFNode", IID_ISFNodeObject, node, "get", "put node"},
        {"SFString", IID_ISFStringObject, text(&CVelmoraBase::OperatorSFStringFieldValue), "get",
         "put before"},
        {"MFString", IID_IMFStringObject, text(&CVelmoraBase::OperatorMFStringFieldValue), "get 0",
         "put 0 before"},
        {"SFVec2f", IID_ISFVec2fObject, vector(&CVelmoraBase::OperatorSFVec2fFieldValue), "get",
         "put floats"},
        {"SFVec3f", IID_ISFVec3fObject, vector(&CVelmoraBase::OperatorSFVec3fFieldValue), "get",
         "put floats"},
        {"SFRotation", IID_ISFRotationObject, vector(&CVelmoraBase::OperatorSFRotationFieldValue),
         "get", "put floats"},
    };
    for (const auto& c : cases) {
        // The succeeding runs prove that the same calls work, so the failures come from hr alone.
        for (const HRESULT hr : {E_FAIL, S_OK}) {
            for (const bool bRead : {true, false}) {
                const std::string what = std::string(c.name) + (bRead ? " get " : " put ") +
                                         (FAILED(hr) ? "failing" : "succeeding");
                // A new node each run, so m_calls and the reference counts start fresh.
                FakeFieldNode fieldNode(L"speed", c.type);
                fieldNode.m_field.m_hrGet = fieldNode.m_field.m_hrPut = hr;
                bool bKept = false;
                // The operator reports true exactly when the viewer's call succeeded.
                EXPECT_EQ(SUCCEEDED(hr), c.operate(&fieldNode, bRead, bKept)) << what;
                // Only a successful read may change the value. A failed call and any put leave it
                // as it was.
                EXPECT_EQ(FAILED(hr) || !bRead, bKept) << what;
                // Field list, item lookup, then one get or put: each operator reaches the viewer
                // once.
                EXPECT_EQ((CallList{"fields", "item speed", bRead ? c.pszGet : c.pszPut}),
                          fieldNode.m_calls)
                    << what;
                // Both counts back at 1 mean the operator released every reference it took, even
                // on failure.
                EXPECT_EQ(1, fieldNode.m_nRefs) << what;
                EXPECT_EQ(1, fieldNode.m_field.m_nRefs) << what;
            }
        }
    }
    // Every SFNode run gave back the reference it took on previous.
    EXPECT_EQ(1, previous.m_nRefs);
}

} // namespace
