// The stand-in viewer's scene engine: node collection, seed, view service and listener calls,
// the building of nodes from VRML text, and the field objects of the nodes it builds.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeCom.h"
#include "TestData.h"
#include "VelmoraBase.h"
#include "atl/AtlResource.h"
#include "reader/PackedModel.h"
#include "viewer/engine/ComObject.h"
#include "viewer/engine/EngineTestHooks.h"
#include "viewer/engine/StandinEngine.h"

namespace {

// Reads a data file from the test data folder into a string, byte for byte. A failed read fails
// the test, naming the file, but still returns whatever the byte vector holds, so the caller goes
// on and fails on its own check.
std::string ReadDataFile(const wchar_t* pszName) {
    std::vector<uint8_t> bytes;
    EXPECT_HRESULT_SUCCEEDED(standin::ReadWholeFile(TestDataPath(pszName).c_str(), bytes))
        << pszName;
    return std::string(bytes.begin(), bytes.end());
}

// The stream owns its HGLOBAL (TRUE) and frees it on release. Writing moves the stream position to
// the end, so the seek back to the start is what lets the engine read the text from its first
// byte; without it the engine would see an empty stream.
CComPtr<IStream> StreamOf(const std::string& text) {
    CComPtr<IStream> spStream;
    EXPECT_HRESULT_SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &spStream));
    ULONG nWritten = 0;
    spStream->Write(text.data(), static_cast<ULONG>(text.size()), &nWritten);
    LARGE_INTEGER start{};
    spStream->Seek(start, STREAM_SEEK_SET, nullptr);
    return spStream;
}

// A null BSTR reads as empty. The length comes from SysStringLen rather than a terminator, so
// embedded NULs survive; the title test with "x\0y" depends on this.
std::wstring TextOf(BSTR bstr) {
    return std::wstring(bstr ? bstr : L"", bstr ? SysStringLen(bstr) : 0);
}

// The CUniqueBstr frees the name once it has been copied into the returned wstring.
std::wstring NameOf(INodeObject* pNode) {
    CUniqueBstr name;
    EXPECT_HRESULT_SUCCEEDED(pNode->get_Name(name.put()));
    return TextOf(name.get());
}

std::wstring TypeNameOf(INodeObject* pNode) {
    CUniqueBstr type;
    EXPECT_HRESULT_SUCCEEDED(pNode->get_TypeName(type.put()));
    return TextOf(type.get());
}

// Looks a field up by name through a VT_BSTR key. The result of get_Item is not checked, so an
// unknown name yields a null pointer; tests such as the exact-name check use that null to assert
// that a field is absent.
CComPtr<IFieldObject> FieldOf(INodeObject* pNode, const wchar_t* pszName) {
    CComPtr<IFieldsCollection> spFields;
    EXPECT_HRESULT_SUCCEEDED(pNode->get_Fields(&spFields));
    CUniqueVariant key;
    V_VT(&key) = VT_BSTR;
    V_BSTR(&key) = SysAllocString(pszName);
    CComPtr<IFieldObject> spField;
    spFields->get_Item(&key, &spField);
    return spField;
}

// Returns the root of the built model at a zero-based position, failing the test if the model
// refuses the index.
CComPtr<INodeObject> Element(IMFNodeObject* pModel, LONG nIndex) {
    CComPtr<INodeObject> spNode;
    EXPECT_HRESULT_SUCCEEDED(pModel->get_Element(nIndex, &spNode));
    return spNode;
}

// The floats of an array VARIANT in the packed form; fails the test for any other form.
std::vector<float> PackedFloats(const VARIANT& var) {
    // The packed form is a zero-based, one-dimensional SAFEARRAY of VARIANTs that each hold a
    // VT_R4.
    std::vector<float> floats;
    EXPECT_EQ(VT_ARRAY | VT_VARIANT, V_VT(&var));
    // Stops here so a VARIANT of any other form is never read as a SAFEARRAY.
    if (V_VT(&var) != (VT_ARRAY | VT_VARIANT))
        return floats;
    EXPECT_EQ(1u, SafeArrayGetDim(V_ARRAY(&var)));
    LONG nLower = -1, nUpper = -1;
    SafeArrayGetLBound(V_ARRAY(&var), 1, &nLower);
    SafeArrayGetUBound(V_ARRAY(&var), 1, &nUpper);
    EXPECT_EQ(0, nLower);
    for (LONG i = nLower; i <= nUpper; ++i) {
        CUniqueVariant element;
        // SafeArrayGetElement copies the element into the CUniqueVariant, which frees its copy at
        // the end of each iteration.
        SafeArrayGetElement(V_ARRAY(&var), &i, &element);
        EXPECT_EQ(VT_R4, V_VT(&element));
        floats.push_back(V_R4(&element));
    }
    return floats;
}

// Records listener calls as text, e.g. "SceneLoaded(1)".
class RecordingListener final : public standin::EngineListener {
public:
    // One entry per listener call, kept in the order the engine made the calls, so tests can
    // compare whole sequences.
    std::vector<std::string> m_calls;

    void SceneLoaded(short nStatus) override {
        m_calls.push_back("SceneLoaded(" + std::to_string(nStatus) + ")");
    }
    void SceneUnloaded() override { m_calls.push_back("SceneUnloaded()"); }
    void CameraMoved(long nReason) override {
        m_calls.push_back("CameraMoved(" + std::to_string(nReason) + ")");
    }
    void SceneChanged() override { m_calls.push_back("SceneChanged()"); }
};

// An engine with a recording listener; on teardown everything the test made must be gone.
class EngineTest : public ::testing::Test {
protected:
    // Counts the live engine objects before the listener is attached; TearDown compares against
    // this count. An ASSERT failure here ends the test before its body runs.
    void SetUp() override {
        ASSERT_HRESULT_SUCCEEDED(standin::CreateStandinEngine(&m_spEngine));
        m_spHooks = CComQIPtr<IEngineTestHooks>(m_spEngine.p);
        ASSERT_TRUE(m_spHooks);
        m_nObjectsAtStart = LiveObjects();
        standin::SetEngineListener(m_spEngine, &m_listener);
    }
    // Detaches the listener first, so no release below can call into the member listener as it
    // goes away. The model, the hooks and the engine are then released; the hooks pointer is a
    // second reference to the engine, so it must go too before the count. The count must then be
    // three lower than at start.
    void TearDown() override {
        standin::SetEngineListener(m_spEngine, nullptr);
        m_spModel.Release();
        m_spHooks.Release();
        m_spEngine.Release();
        // Gone with the engine: itself, its node collection and its view service.
        EXPECT_EQ(m_nObjectsAtStart - 3, standin::LiveEngineObjects())
            << "engine-made objects leaked";
    }

    // Stays -1 if the hook call fails, so a failed count can never match a real one.
    LONG LiveObjects() {
        LONG nObjects = -1;
        EXPECT_HRESULT_SUCCEEDED(m_spHooks->GetLiveObjectCount(&nObjects));
        return nObjects;
    }
    // Drops the previous model first, so each build starts without the nodes of the last. The
    // temporary stream lives until the call returns.
    HRESULT Build(const std::string& text) {
        m_spModel.Release();
        return m_spEngine->CreateNodesFromStream(StreamOf(text), &m_spModel);
    }
    // Adds the VRML 2.0 header and returns the first root, or null if the build failed.
    CComPtr<INodeObject> BuildOne(const std::string& text) {
        EXPECT_HRESULT_SUCCEEDED(Build("#VRML V2.0 utf8\n" + text)) << text;
        return m_spModel ? Element(m_spModel, 0) : nullptr;
    }
    CComPtr<INodesCollection> Nodes() {
        CComPtr<INodesCollection> spNodes;
        EXPECT_HRESULT_SUCCEEDED(m_spEngine->get_Nodes(&spNodes));
        return spNodes;
    }
    // Both the service id and the interface id are IID_I3DViewService4.
    CComPtr<I3DViewService4> ViewService() {
        CComQIPtr<IServiceProvider> spProvider(m_spEngine.p);
        CComPtr<I3DViewService4> spView;
        EXPECT_HRESULT_SUCCEEDED(spProvider->QueryService(IID_I3DViewService4, IID_I3DViewService4,
                                                          reinterpret_cast<void**>(&spView)));
        return spView;
    }

    CComPtr<IEngine> m_spEngine;
    CComQIPtr<IEngineTestHooks> m_spHooks;
    CComPtr<IMFNodeObject> m_spModel;
    RecordingListener m_listener;
    LONG m_nObjectsAtStart = 0;
};

// The default view has distance 10 and an axis whose third component is 1. SetView must keep the
// whole record byte for byte, including the reserved floats, which the memcmp checks. One
// animated, notifying set produces CameraMoved(10) followed by SceneChanged(). The hook counts two
// gets and one set at this point.
TEST_F(EngineTest, ViewServiceKeepsTheRecordAndReportsCameraMoves) {
    CComPtr<I3DViewService4> spView = ViewService();
    ASSERT_TRUE(spView);
    ViewRecord view{};
    ASSERT_HRESULT_SUCCEEDED(spView->GetView(&view));
    EXPECT_EQ(10.0f, view.fDistance);
    EXPECT_EQ(1.0f, view.fAxis[2]);
    view.fPanX = 3.5f;
    view.fReserved[3] = -7.0f;
    ASSERT_HRESULT_SUCCEEDED(spView->SetView(&view, VIEW_SET_ANIMATED_NOTIFY));
    ViewRecord back{};
    ASSERT_HRESULT_SUCCEEDED(spView->GetView(&back));
    EXPECT_EQ(0, std::memcmp(&view, &back, sizeof view));
    EXPECT_EQ((std::vector<std::string>{"CameraMoved(10)", "SceneChanged()"}), m_listener.m_calls);
    LONG nGets = 0, nSets = 0;
    ASSERT_HRESULT_SUCCEEDED(m_spHooks->GetViewCallCounts(&nGets, &nSets));
    EXPECT_EQ(2, nGets);
    EXPECT_EQ(1, nSets);

    // A null record returns E_POINTER and adds no listener calls, so the count stays at two.
    EXPECT_EQ(E_POINTER, spView->SetView(nullptr, VIEW_SET_ANIMATED_NOTIFY));
    EXPECT_EQ(2u, m_listener.m_calls.size()) << "no camera move without a view";

    CComQIPtr<IServiceProvider> spProvider(m_spEngine.p);
    // The out pointer is preset to a non-null value to show that a refused QueryService clears it.
    void* pv = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, spProvider->QueryService(IID_IEngine, IID_IEngine, &pv));
    EXPECT_EQ(nullptr, pv);
}

TEST(EngineListenerTest, IsOnlyLentToStandinEngines) {
    FakeEngine engine;
    RecordingListener listener;
    standin::SetEngineListener(&engine, &listener);
    standin::SetEngineListener(nullptr, &listener);
    EXPECT_EQ(1, engine.m_nRefs);
}

// SetSeed(TRUE, 5) makes get_Seed return an object that answers ISeedObject with a count of 5.
TEST_F(EngineTest, SeedIsSettableAndCanBeWithheld) {
    ASSERT_HRESULT_SUCCEEDED(m_spHooks->SetSeed(TRUE, 5));
    CComPtr<IUnknown> spUnknown;
    ASSERT_HRESULT_SUCCEEDED(m_spEngine->get_Seed(&spUnknown));
    CComQIPtr<ISeedObject> spSeed(spUnknown);
    ASSERT_TRUE(spSeed);
    LONG nCount = 0;
    ASSERT_HRESULT_SUCCEEDED(spSeed->get_Count(&nCount));
    EXPECT_EQ(5, nCount);
    // Both pointers are emptied before spUnknown is reused as an out parameter, because ATL's
    // operator& on a CComPtr expects it to be empty.
    spSeed.Release();
    spUnknown.Release();

    // With the seed withheld, get_Seed fails and leaves its out pointer null.
    ASSERT_HRESULT_SUCCEEDED(m_spHooks->SetSeed(FALSE, 5));
    EXPECT_HRESULT_FAILED(m_spEngine->get_Seed(&spUnknown));
    EXPECT_FALSE(spUnknown);
}

// The model holds A, B and C as its three roots. The nodes collection begins empty, as the single
// refused add shows: it produces no listener calls.
TEST_F(EngineTest, AddShowsNodesUnlessRefused) {
    ASSERT_HRESULT_SUCCEEDED(Build("#VRML V2.0 utf8\nDEF A Group {} DEF B Shape {} DEF C Box {}"));
    CComPtr<INodesCollection> spNodes = Nodes();
    CUniqueVariant missing;
    // A VT_ERROR VARIANT stands for an omitted position, so the node is appended.
    V_VT(&missing) = VT_ERROR;
    V_ERROR(&missing) = 0;

    // Only the next add is refused. The retry of the same node right after must succeed.
    ASSERT_HRESULT_SUCCEEDED(m_spHooks->RefuseNextAdds(1));
    EXPECT_HRESULT_FAILED(spNodes->Add(Element(m_spModel, 0), &missing));
    EXPECT_TRUE(m_listener.m_calls.empty());
    EXPECT_HRESULT_SUCCEEDED(spNodes->Add(Element(m_spModel, 0), &missing));
    EXPECT_HRESULT_SUCCEEDED(spNodes->Add(Element(m_spModel, 1), &missing));
    CUniqueVariant front;
    V_VT(&front) = VT_I4;
    V_I4(&front) = 0;
    // Position 0 puts C in front of A and B, which gives the order CAB checked below.
    EXPECT_HRESULT_SUCCEEDED(spNodes->Add(Element(m_spModel, 2), &front));
    V_I4(&front) = 9;
    // Position 9 lies past the three nodes, so the add returns E_INVALIDARG rather than appending.
    EXPECT_EQ(E_INVALIDARG, spNodes->Add(Element(m_spModel, 2), &front));

    std::wstring order;
    LONG nCount = 0;
    ASSERT_HRESULT_SUCCEEDED(spNodes->get_Count(&nCount));
    for (LONG i = 0; i < nCount; ++i) {
        CComPtr<INodeObject> spNode;
        ASSERT_HRESULT_SUCCEEDED(spNodes->get_Item(i, &spNode));
        order += NameOf(spNode);
    }
    EXPECT_EQ(L"CAB", order);
    CComPtr<INodeObject> spNone;
    // Index 3 equals the count, so the call fails and the out pointer stays null.
    EXPECT_HRESULT_FAILED(spNodes->get_Item(3, &spNone));
    EXPECT_FALSE(spNone);
    const std::vector<std::string> once{"SceneLoaded(1)", "SceneChanged()"};
    // Three adds succeeded and six calls were made. Only the first pair, SceneLoaded(1) then
    // SceneChanged(), is pinned down; the rest are checked by count alone.
    EXPECT_EQ(6u, m_listener.m_calls.size());
    EXPECT_EQ(once,
              std::vector<std::string>(m_listener.m_calls.begin(), m_listener.m_calls.begin() + 2));
}

// A node's name starts as its DEF name and its type name is the VRML node type. A node built
// without a DEF has an empty name.
TEST_F(EngineTest, NamesStartAsDefNamesAndFailOnRequest) {
    CComPtr<INodeObject> spNode = BuildOne("DEF Lamp Transform {}");
    EXPECT_EQ(L"Lamp", NameOf(spNode));
    EXPECT_EQ(L"Transform", TypeNameOf(spNode));
    // Makes exactly one put_Name fail. The failed call must leave "Lamp" in place, and the next
    // call must then succeed.
    ASSERT_HRESULT_SUCCEEDED(m_spHooks->FailNextNames(1));
    CUniqueBstr name(SysAllocString(L"$7"));
    EXPECT_HRESULT_FAILED(spNode->put_Name(name.get()));
    EXPECT_EQ(L"Lamp", NameOf(spNode));
    EXPECT_HRESULT_SUCCEEDED(spNode->put_Name(name.get()));
    EXPECT_EQ(L"$7", NameOf(spNode));
    EXPECT_EQ(L"", NameOf(BuildOne("Group {}")));
}

// nRoots is the number of top-level nodes the model must hold after the build.
struct AcceptedCase {
    const char* pszWhat;
    std::string text;
    LONG nRoots;
};

TEST_F(EngineTest, AcceptsVrml97Text) {
    const std::string h = "#VRML V2.0 utf8\n";
    // Only node statements count as roots. PROTO, EXTERNPROTO and ROUTE statements add none, so
    // the ROUTE case gives 2 and "PROTO with IS" gives 1. The header may carry text after a space
    // and end in CRLF, and may follow a UTF-8 byte order mark. Bytes that are not UTF-8 are
    // accepted inside comments and strings. An MF value may be written without brackets, and a
    // trailing comma inside brackets is allowed.
    const AcceptedCase cases[] = {
        {"header only", h, 0},
        {"header with trailing text", "#VRML V2.0 utf8 exported\r\nGroup {}", 1},
        {"comments and commas", h + "# c\nGroup { # in\n children [ Shape {}, Shape {} ] } # end",
         1},
        {"MF without brackets", h + "Coordinate { point 1 2 3 } Switch { choice Box {} }", 2},
        {"MF with brackets", h + "Coordinate { point [ 1 2 3, 4 5 6, ] }", 1},
        {"numbers", h + "Transform { translation +1 -2.5e1 .5 scale 1. 2E-1 3 }", 1},
        {"booleans and ints", h + "Cone { side FALSE bottom TRUE } Switch { whichChoice -1 }", 2},
        {"image with hex pixels", h + "PixelTexture { image 2 1 4 0xFF0000FF 0x00ff00ff }", 1},
        {"strings with escapes", h + "WorldInfo { title \"a \\\"b\\\" \\\\ c\" info [\"x\" \"\"] }",
         1},
        {"UTF-8 string", h + "WorldInfo { title \"Z\xC3\xBCrich \xE6\x97\xA5\" }", 1},
        {"SFNode NULL", h + "Shape { appearance NULL geometry Sphere {} }", 1},
        {"DEF and USE", h + "DEF A Material {} Shape { appearance Appearance { material USE A } }",
         2},
        {"ROUTE",
         h + "DEF T TimeSensor {} DEF S ScalarInterpolator {} "
             "ROUTE T.fraction_changed TO S.set_fraction",
         2},
        {"PROTO with IS",
         h + "PROTO P [ field SFFloat r 1 eventIn SFBool go ] "
             "{ Sphere { radius IS r } } P { r 2 }",
         1},
        {"PROTO inside a node", h + "Group { PROTO Q [] { Box {} } children Q {} }", 1},
        {"EXTERNPROTO", h + "EXTERNPROTO E [ field SFString s ] \"e.wrl#E\" E { s \"x\" }", 1},
        {"Script",
         h + "Script { field SFInt32 n 3 eventIn SFTime t eventOut SFBool b url "
             "\"javascript:\" }",
         1},
        {"every listed node",
         h + "Anchor {} Billboard {} Collision {} LOD {} Inline {} "
             "ImageTexture {} TextureTransform {} IndexedLineSet {} "
             "PointSet {} ElevationGrid {} Extrusion {} Text {} FontStyle {} "
             "Color {} Normal {} TextureCoordinate {} Viewpoint {} "
             "NavigationInfo {} Background {} Fog {} DirectionalLight {} "
             "PointLight {} SpotLight {} TouchSensor {} Cylinder {}",
         25},
        {"exposedField events bound with IS",
         h + "PROTO P [ eventIn MFNode set_kids eventOut MFNode kids_changed ] {\n"
             "  Group { set_children IS set_kids children_changed IS kids_changed } } P {}",
         1},
        {"byte order mark before the header", "\xEF\xBB\xBF" + h + "Group {}", 1},
        {"Latin-1 bytes in comments",
         "#VRML V2.0 utf8 export\xE9\n# Cr\xE9\xE9 \"par\nGroup {} # \xA9 1998\n"
         "WorldInfo { title \"a # \\\" b\" } # \xFF",
         2},
        {"Latin-1 bytes in strings",
         h + "WorldInfo { title \"\xA9 Caf\xE9\" info [ \"# \xC3\x28\" \"\xC3\xA9\" ] }", 1},
        {"hand-written file", ReadDataFile(L"lamp_handwritten.wrl"), 1},
        {"exported file", ReadDataFile(L"stool_exported.wrl"), 1},
        {"one-line file", ReadDataFile(L"box_minimal.wrl"), 1},
        {"USE and ROUTE file", ReadDataFile(L"fan_use_route.wrl"), 3},
        {"several roots file", ReadDataFile(L"room_several_roots.wrl"), 6},
    };
    // Each Build releases the previous model. The ASSERT stops at the first case that fails to
    // build, and pszWhat names that case.
    for (const AcceptedCase& c : cases) {
        ASSERT_HRESULT_SUCCEEDED(Build(c.text)) << c.pszWhat;
        LONG nRoots = -1;
        ASSERT_HRESULT_SUCCEEDED(m_spModel->get_Count(&nRoots));
        EXPECT_EQ(c.nRoots, nRoots) << c.pszWhat;
    }
}

// An input that every build must refuse, with pszWhat naming the case in failure messages.
struct RefusedCase {
    const char* pszWhat;
    std::string text;
};

// A refused input must fail, leave the out pointer null and leave no engine object behind. The
// engine must not keep a partial scene.
TEST_F(EngineTest, RefusesWhatIsNotValidVrmlWithoutAPartialScene) {
    const std::string h = "#VRML V2.0 utf8\n";
    const std::string valid = "Group { children [ Shape { geometry Box {} } ] }\n";
    // The same valid scene run through PackModel, so its refusal comes from the packed form alone
    // and not from the scene's content.
    const std::string packed = [&] {
        const std::string text = h + valid;
        const std::vector<uint8_t> bytes =
            standin::PackModel(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        return std::string(bytes.begin(), bytes.end());
    }();
    // Each case breaks one rule in otherwise valid text. The header must be followed by
    // whitespace. The eventIn of an exposedField (set_children) can take no value and can only be
    // IS-bound to an eventIn. 2147483648 is one past the largest 32-bit int. "image 2 2 1" needs
    // four pixels but gets three.
    const RefusedCase cases[] = {
        {"empty", ""},
        {"no header", valid},
        {"VRML 1.0 header", "#VRML V1.0 ascii\n" + valid},
        {"header glued to text", "#VRML V2.0 utf8Group {}"},
        {"packed file", packed},
        {"binary bytes", h + valid + std::string("\x01\x02\0\xff", 4)},
        {"value for an exposedField's eventIn", h + "PROTO P [] { Group { set_children [] } }"},
        {"exposedField's eventIn bound to a field",
         h + "PROTO P [ field MFNode kids [] ] { Group { set_children IS kids } }"},
        {"unknown node type", h + valid + "Teapot {}"},
        {"unknown field", h + "Box { colour 1 0 0 }"},
        {"text for a number", h + valid + "Sphere { radius big }"},
        {"number glued to text", h + "Sphere { radius 1.5cm }"},
        {"vector too short", h + "Transform { translation 1 2 }"},
        {"list not whole vectors", h + "Coordinate { point [ 1 2 3 4 ] }"},
        {"int out of range", h + "Switch { whichChoice 2147483648 }"},
        {"bad boolean", h + "Cone { side yes }"},
        {"unclosed node", h + "Group { children ["},
        {"unclosed string", h + "WorldInfo { title \"abc }"},
        {"USE before DEF", h + "Shape { appearance USE Missing }"},
        {"ROUTE to an unknown node", h + "DEF T TimeSensor {} ROUTE T.a TO X.b"},
        {"IS outside a prototype", h + "Sphere { radius IS r }"},
        {"IS to an undeclared field", h + "PROTO P [] { Sphere { radius IS r } }"},
        {"duplicate interface field", h + "PROTO P [ field SFFloat a 1 field SFFloat a 2 ] {}"},
        {"prototype used in its own default", h + "PROTO P [ field SFNode n P {} ] { Group {} }"},
        {"NULL in a node list", h + "Group { children [ NULL ] }"},
        {"image with missing pixels", h + "PixelTexture { image 2 2 1 0 0 0 }"},
        {"nesting too deep", h +
                                 [] {
                                     // Opens 5000 nested Groups around a Box and closes every
                                     // brace, so the text is well formed and only its depth can
                                     // refuse it.
                                     std::string deep;
                                     for (int i = 0; i < 5000; ++i)
                                         deep += "Group { children ";
                                     return deep + "Box {}" + std::string(5000, '}');
                                 }()},
    };
    for (const RefusedCase& c : cases) {
        // A fresh local pointer for each case, so a leftover model from one case cannot hide a
        // failure in the next.
        CComPtr<IMFNodeObject> spModel;
        EXPECT_HRESULT_FAILED(m_spEngine->CreateNodesFromStream(StreamOf(c.text), &spModel))
            << c.pszWhat;
        EXPECT_FALSE(spModel) << c.pszWhat;
        EXPECT_EQ(m_nObjectsAtStart, LiveObjects()) << c.pszWhat << ": objects left behind";
    }
    // A null stream must return E_POINTER exactly, not just some failure.
    EXPECT_EQ(E_POINTER, m_spEngine->CreateNodesFromStream(nullptr, &m_spModel));
}

// In this file the first root is Fan, and Fan's first child is Rotor. Element 0 of Rotor's
// children is the blade, and elements 1 to 3 each hold the blade again as their first child
// through USE.
TEST_F(EngineTest, UseSharesTheDefinedNode) {
    ASSERT_HRESULT_SUCCEEDED(Build(ReadDataFile(L"fan_use_route.wrl")));
    CComPtr<INodeObject> spFan = Element(m_spModel, 0);
    EXPECT_EQ(L"Fan", NameOf(spFan));
    CComPtr<INodeObject> spRotor = [&] {
        CUniqueVariant children;
        CComQIPtr<IVariantFieldObject>(FieldOf(spFan, L"children"))->get_Value(&children);
        LONG i = 0;
        CUniqueVariant first;
        SafeArrayGetElement(V_ARRAY(&children), &i, &first);
        return CComQIPtr<INodeObject>(V_UNKNOWN(&first));
    }();
    ASSERT_TRUE(spRotor);
    EXPECT_EQ(L"Rotor", NameOf(spRotor));

    CUniqueVariant blades;
    ASSERT_HRESULT_SUCCEEDED(
        CComQIPtr<IVariantFieldObject>(FieldOf(spRotor, L"children"))->get_Value(&blades));
    // Raw pointers are enough here: the model keeps the blades alive after each element VARIANT is
    // freed.
    std::vector<IUnknown*> shared;
    for (LONG i = 1; i < 4; ++i) {
        CUniqueVariant turned;
        SafeArrayGetElement(V_ARRAY(&blades), &i, &turned);
        CComQIPtr<INodeObject> spTurned(V_UNKNOWN(&turned));
        CUniqueVariant inner;
        CComQIPtr<IVariantFieldObject>(FieldOf(spTurned, L"children"))->get_Value(&inner);
        LONG zero = 0;
        CUniqueVariant blade;
        SafeArrayGetElement(V_ARRAY(&inner), &zero, &blade);
        shared.push_back(V_UNKNOWN(&blade));
    }
    LONG zero = 0;
    CUniqueVariant first;
    SafeArrayGetElement(V_ARRAY(&blades), &zero, &first);
    // Each USE must yield the very same object as the DEF, not a copy.
    for (IUnknown* pBlade : shared)
        EXPECT_EQ(V_UNKNOWN(&first), pBlade);
}

// In both files the last root is an instance of the NamedObject prototype. Its interface field
// _object_name_ must be an SFString field that answers ISFStringObject.
TEST_F(EngineTest, PrototypeInterfaceFieldsAreTypedFieldsOfInstances) {
    for (const wchar_t* pszFile : {L"lamp_handwritten.wrl", L"room_several_roots.wrl"}) {
        ASSERT_HRESULT_SUCCEEDED(Build(ReadDataFile(pszFile))) << pszFile;
        LONG nRoots = 0;
        m_spModel->get_Count(&nRoots);
        CComPtr<INodeObject> spObject = Element(m_spModel, nRoots - 1);
        EXPECT_EQ(L"NamedObject", TypeNameOf(spObject));
        CComQIPtr<ISFStringObject> spName(FieldOf(spObject, L"_object_name_"));
        ASSERT_TRUE(spName) << pszFile;
        CUniqueBstr value;
        ASSERT_HRESULT_SUCCEEDED(spName->get_Value(value.put()));
        // The first letter of the file name picks the expected value: "l" for the lamp file.
        EXPECT_EQ(pszFile[0] == 'l' ? L"Desk lamp" : L"Sign", TextOf(value.get()));
        LONG nType = 0;
        spName->get_Type(&nType);
        EXPECT_EQ(VRML_SFSTRING, nType);
        // Field lookup is exact. A name missing its last underscore, or written in other case,
        // finds nothing.
        EXPECT_FALSE(FieldOf(spObject, L"_object_name")) << "names match exactly";
        EXPECT_FALSE(FieldOf(spObject, L"_OBJECT_NAME_"));
    }
}

// Which interface a field of each type answers: its own for the six, IVariantFieldObject
// for the others, and never one of another type.
TEST_F(EngineTest, FieldsAnswerTheInterfaceOfTheirType) {
    // Declares twenty interface fields, a to t, in the order of VrmlFieldType from VRML_SFBOOL to
    // VRML_MFVEC3F. The loop below finds each field's name from its type as 'a' + type - 1, so the
    // SFBool field is a and field t has type 20.
    const std::string decls =
        "field SFBool a TRUE field SFColor b 1 0 0 field SFFloat c 1 field SFImage d 0 0 0 "
        "field SFInt32 e 1 field SFNode f NULL field SFRotation g 0 0 1 0 field SFString h \"\" "
        "field SFTime i 0 field SFVec2f j 0 0 field SFVec3f k 0 0 0 field MFColor l [] "
        "field MFFloat m [] field MFInt32 n [] field MFNode o [] field MFRotation p [] "
        "field MFString q [] field MFTime r [] field MFVec2f s [] field MFVec3f t []";
    // A PROTO adds no root, so the first root is the All instance.
    CComPtr<INodeObject> spNode = BuildOne("PROTO All [ " + decls + " ] { Group {} } All {}");
    ASSERT_TRUE(spNode);
    // The six own interfaces, and IVariantFieldObject (checked for every type as well).
    const struct {
        VrmlFieldType type;
        const IID* pIid;
    } own[] = {{VRML_SFNODE, &IID_ISFNodeObject},      {VRML_SFSTRING, &IID_ISFStringObject},
               {VRML_MFSTRING, &IID_IMFStringObject},  {VRML_SFVEC2F, &IID_ISFVec2fObject},
               {VRML_SFVEC3F, &IID_ISFVec3fObject},    {VRML_SFROTATION, &IID_ISFRotationObject},
               {VRML_SFBOOL, &IID_IVariantFieldObject}};
    for (LONG type = VRML_SFBOOL; type <= VRML_MFVEC3F; ++type) {
        const wchar_t name[2] = {static_cast<wchar_t>(L'a' + type - 1), 0};
        CComPtr<IFieldObject> spField = FieldOf(spNode, name);
        ASSERT_TRUE(spField) << type;
        LONG nType = 0;
        spField->get_Type(&nType);
        EXPECT_EQ(type, nType);
        const IID* pExpected = &IID_IVariantFieldObject;
        // At most one entry matches each type, so the order of the table does not matter.
        for (const auto& entry : own)
            if (entry.type == type)
                pExpected = entry.pIid;
        for (const auto& entry : own) {
            CComPtr<IUnknown> spInterface;
            const HRESULT hr =
                spField->QueryInterface(*entry.pIid, reinterpret_cast<void**>(&spInterface));
            EXPECT_EQ(entry.pIid == pExpected ? S_OK : E_NOINTERFACE, hr) << "field type " << type;
        }
        // Every field also answers the base IFieldObject, whatever its type.
        CComPtr<IFieldObject> spBase;
        EXPECT_EQ(S_OK,
                  spField->QueryInterface(IID_IFieldObject, reinterpret_cast<void**>(&spBase)));
    }

    // The collection also takes a numeric VT_I2 key, counted from zero. Index 19 reaches the last
    // field, t, and index 20 fails with a null result.
    CComPtr<IFieldsCollection> spFields;
    spNode->get_Fields(&spFields);
    LONG nCount = 0;
    spFields->get_Count(&nCount);
    EXPECT_EQ(20, nCount);
    CUniqueVariant index;
    V_VT(&index) = VT_I2;
    V_I2(&index) = 19;
    CComPtr<IFieldObject> spLast;
    ASSERT_HRESULT_SUCCEEDED(spFields->get_Item(&index, &spLast));
    CUniqueBstr lastName;
    spLast->get_Name(lastName.put());
    EXPECT_EQ(L"t", TextOf(lastName.get()));
    V_I2(&index) = 20;
    CComPtr<IFieldObject> spNone;
    EXPECT_HRESULT_FAILED(spFields->get_Item(&index, &spNone));
    EXPECT_FALSE(spNone);
}

// Builds a VARIANT holding a one-dimensional array of the given element type.
void MakeArray(VARIANT* pvar, VARTYPE vt, const std::vector<double>& values, LONG nLower = 0) {
    // Each value goes in through a VT_R8 VARIANT. For a VARIANT array the VARIANT itself is
    // stored, so elements stay VT_R8. For any other element type the VARIANT is converted in
    // place, and the address of its value storage, shared by every member of the union, is passed
    // to SafeArrayPutElement. nLower shifts the bounds, so a lower bound of 1 gives indices 1 to
    // 3.
    SAFEARRAYBOUND bound{static_cast<ULONG>(values.size()), nLower};
    SAFEARRAY* psa = SafeArrayCreate(vt, 1, &bound);
    for (size_t i = 0; i < values.size(); ++i) {
        LONG index = nLower + static_cast<LONG>(i);
        CUniqueVariant element;
        V_VT(&element) = VT_R8;
        V_R8(&element) = values[i];
        if (vt == VT_VARIANT) {
            SafeArrayPutElement(psa, &index, &element);
        } else {
            VariantChangeType(&element, &element, 0, vt);
            SafeArrayPutElement(psa, &index, &V_UI1(&element));
        }
    }
    V_VT(pvar) = VT_ARRAY | vt;
    V_ARRAY(pvar) = psa;
}

// A vector field reads back in the packed form whatever form was written to it.
TEST_F(EngineTest, VectorValuesTravelAsPackedArraysAndAcceptOtherForms) {
    CComPtr<INodeObject> spNode = BuildOne("Transform { translation 1 2 3 }");
    CComQIPtr<ISFVec3fObject> spTranslation(FieldOf(spNode, L"translation"));
    ASSERT_TRUE(spTranslation);
    CUniqueVariant value;
    ASSERT_HRESULT_SUCCEEDED(spTranslation->get_Value(&value));
    EXPECT_EQ((std::vector<float>{1, 2, 3}), PackedFloats(value));

    CUniqueVariant r4s, shifted, i4s, texts, inner, byRef;
    MakeArray(&r4s, VT_R4, {4, 5, 6});
    MakeArray(&shifted, VT_VARIANT, {7, 8, 9}, 1);
    MakeArray(&i4s, VT_VARIANT, {-1, 0, 1});
    MakeArray(&inner, VT_R8, {0.5, 1.5, 2.5});
    // byRef only borrows inner's array. VariantClear leaves VT_BYREF data alone, so only inner
    // frees that array.
    V_VT(&byRef) = VT_BYREF | VT_ARRAY | VT_R8;
    V_ARRAYREF(&byRef) = &V_ARRAY(&inner);
    const struct {
        const char* pszWhat;
        VARIANT* pvar;
        std::vector<float> expected;
    } accepted[] = {
        {"packed form", &value, {1, 2, 3}},
        {"array of floats", &r4s, {4, 5, 6}},
        {"lower bound 1", &shifted, {7, 8, 9}},
        {"array of VARIANTs converted", &i4s, {-1, 0, 1}},
        {"array behind a reference", &byRef, {0.5f, 1.5f, 2.5f}},
    };
    // Each accepted form is read back in packed form. After the loop the field holds 0.5, 1.5,
    // 2.5, the value every refused write below must leave unchanged.
    for (const auto& c : accepted) {
        ASSERT_HRESULT_SUCCEEDED(spTranslation->put_Value(*c.pvar)) << c.pszWhat;
        CUniqueVariant back;
        spTranslation->get_Value(&back);
        EXPECT_EQ(c.expected, PackedFloats(back)) << c.pszWhat;
    }

    // Refused for a three-float vector: two elements, four elements, a scalar, strings that are
    // not numbers, and a two-dimensional array.
    CUniqueVariant two, four, scalar, words, matrix;
    MakeArray(&two, VT_VARIANT, {1, 2});
    MakeArray(&four, VT_R4, {1, 2, 3, 4});
    V_VT(&scalar) = VT_R4;
    V_R4(&scalar) = 1;
    SAFEARRAY* psaWords = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    for (LONG i = 0; i < 3; ++i) {
        CUniqueVariant word;
        V_VT(&word) = VT_BSTR;
        V_BSTR(&word) = SysAllocString(L"many");
        SafeArrayPutElement(psaWords, &i, &word);
    }
    V_VT(&words) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&words) = psaWords;
    // A 3 by 1 array has the three elements a vector needs, so it is refused for its dimension
    // count alone.
    SAFEARRAYBOUND bounds[2] = {{3, 0}, {1, 0}};
    V_VT(&matrix) = VT_ARRAY | VT_R4;
    V_ARRAY(&matrix) = SafeArrayCreate(VT_R4, 2, bounds);
    for (VARIANT* pvar : {&two, &four, &scalar, &words, &matrix}) {
        EXPECT_HRESULT_FAILED(spTranslation->put_Value(*pvar));
        CUniqueVariant back;
        spTranslation->get_Value(&back);
        EXPECT_EQ((std::vector<float>{0.5f, 1.5f, 2.5f}), PackedFloats(back)) << "unchanged";
    }

    CComQIPtr<ISFRotationObject> spRotation(FieldOf(spNode, L"rotation"));
    CUniqueVariant rotation;
    // The same four floats the translation refused are the right length for a rotation.
    ASSERT_HRESULT_SUCCEEDED(spRotation->put_Value(four));
    spRotation->get_Value(&rotation);
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), PackedFloats(rotation));
    // TextureTransform's default scale is 1 1, read through the SFVec2f interface.
    CComQIPtr<ISFVec2fObject> spScale(FieldOf(BuildOne("TextureTransform {}"), L"scale"));
    CUniqueVariant scale;
    spScale->get_Value(&scale);
    EXPECT_EQ((std::vector<float>{1, 1}), PackedFloats(scale));
}

// An SFBool reads as VT_BOOL and an SFFloat as VT_R4. The MFInt32 list reads as a VARIANT array of
// all four indices, the -1 included.
TEST_F(EngineTest, VariantFieldsCarryScalarsAndLists) {
    CComPtr<INodeObject> spNode =
        BuildOne("IndexedFaceSet { solid FALSE creaseAngle 0.5 coordIndex [0 1 2 -1] "
                 "coord Coordinate { point [0 0 0, 1 0 0, 0 1 0] } }");
    const struct {
        const wchar_t* pszField;
        VARTYPE vt;
        double value; // for scalars; the element count for lists
    } reads[] = {
        {L"solid", VT_BOOL, 0},
        {L"creaseAngle", VT_R4, 0.5},
        {L"coordIndex", VT_ARRAY | VT_VARIANT, 4},
    };
    for (const auto& c : reads) {
        CComQIPtr<IVariantFieldObject> spField(FieldOf(spNode, c.pszField));
        ASSERT_TRUE(spField);
        CUniqueVariant value;
        ASSERT_HRESULT_SUCCEEDED(spField->get_Value(&value));
        ASSERT_EQ(c.vt, V_VT(&value));
        if (c.vt == VT_R4) {
            // 0.5 is exact as a float, so comparing it with the double is exact too.
            EXPECT_EQ(c.value, V_R4(&value));
        }
        if (c.vt == VT_BOOL) {
            EXPECT_EQ(VARIANT_FALSE, V_BOOL(&value));
        }
        if (c.vt & VT_ARRAY) {
            LONG nUpper = -1;
            SafeArrayGetUBound(V_ARRAY(&value), 1, &nUpper);
            // Counts from the upper bound; this assumes the list has a lower bound of 0.
            EXPECT_EQ(c.value, nUpper + 1);
        }
    }
    CComQIPtr<IVariantFieldObject> spSolid(FieldOf(spNode, L"solid"));
    CUniqueVariant one;
    V_VT(&one) = VT_I4;
    V_I4(&one) = 1;
    // A VT_I4 of 1 is converted to VARIANT_TRUE when stored in an SFBool.
    ASSERT_HRESULT_SUCCEEDED(spSolid->put_Value(one));
    CUniqueVariant solid;
    spSolid->get_Value(&solid);
    EXPECT_EQ(VARIANT_TRUE, V_BOOL(&solid));
    CComQIPtr<IVariantFieldObject> spIndex(FieldOf(spNode, L"coordIndex"));
    CUniqueVariant notNumber;
    V_VT(&notNumber) = VT_BSTR;
    V_BSTR(&notNumber) = SysAllocString(L"x");
    // A string that is not a number is refused for the integer list.
    EXPECT_HRESULT_FAILED(spIndex->put_Value(notNumber));
}

// put_Element replaces elements below the count and appends at an index equal to the count. Index
// 4, past the count, and -1 both fail, which leaves three strings.
TEST_F(EngineTest, StringFieldsKeepTheirTextAndBounds) {
    CComPtr<INodeObject> spNode = BuildOne("Text { string [ \"one\" \"two\" ] }");
    CComQIPtr<IMFStringObject> spStrings(FieldOf(spNode, L"string"));
    ASSERT_TRUE(spStrings);
    CUniqueBstr first(SysAllocString(L"first"));
    ASSERT_HRESULT_SUCCEEDED(spStrings->put_Element(0, first.get()));
    ASSERT_HRESULT_SUCCEEDED(spStrings->put_Element(2, first.get())) << "the count appends";
    EXPECT_HRESULT_FAILED(spStrings->put_Element(4, first.get()));
    EXPECT_HRESULT_FAILED(spStrings->put_Element(-1, first.get()));
    LONG nCount = 0;
    spStrings->get_Count(&nCount);
    EXPECT_EQ(3, nCount);
    std::wstring all;
    for (LONG i = 0; i < nCount; ++i) {
        CUniqueBstr element;
        ASSERT_HRESULT_SUCCEEDED(spStrings->get_Element(i, element.put()));
        all += TextOf(element.get()) + L"|";
    }
    EXPECT_EQ(L"first|two|first|", all);
    // Preset to a non-null value to show that a failed get_Element sets the result to null.
    BSTR bstrNone = reinterpret_cast<BSTR>(1);
    EXPECT_HRESULT_FAILED(spStrings->get_Element(3, &bstrNone));
    EXPECT_EQ(nullptr, bstrNone);

    CComQIPtr<ISFStringObject> spTitle(
        FieldOf(BuildOne("WorldInfo { title \"a\\\"b\" }"), L"title"));
    CUniqueBstr title;
    spTitle->get_Value(title.put());
    EXPECT_EQ(L"a\"b", TextOf(title.get()));
    // The string holds an embedded NUL and a length of 3. The field must keep all three characters
    // rather than stop at the NUL.
    const wchar_t withNul[] = L"x\0y";
    CUniqueBstr embedded(SysAllocStringLen(withNul, 3));
    ASSERT_HRESULT_SUCCEEDED(spTitle->put_Value(embedded.get()));
    spTitle->get_Value(title.put());
    EXPECT_EQ(std::wstring(withNul, 3), TextOf(title.get()));
    // A null BSTR is accepted and reads back as an empty string.
    ASSERT_HRESULT_SUCCEEDED(spTitle->put_Value(nullptr));
    spTitle->get_Value(title.put());
    EXPECT_EQ(L"", TextOf(title.get()));
}

// An SFNode written NULL in the text reads back as a null node, and one with a node reads back as
// that node.
TEST_F(EngineTest, NodeFieldsHoldNodesOrNullAndRefuseCycles) {
    CComPtr<INodeObject> spShape = BuildOne("Shape { geometry Box {} }");
    CComQIPtr<ISFNodeObject> spAppearance(FieldOf(spShape, L"appearance"));
    CComQIPtr<ISFNodeObject> spGeometry(FieldOf(spShape, L"geometry"));
    CComPtr<INodeObject> spValue;
    ASSERT_HRESULT_SUCCEEDED(spAppearance->get_Value(&spValue));
    EXPECT_FALSE(spValue) << "NULL reads as null";
    ASSERT_HRESULT_SUCCEEDED(spGeometry->get_Value(&spValue));
    EXPECT_EQ(L"Box", TypeNameOf(spValue));

    // BuildOne releases the previous model, but spShape keeps the shape alive through its own
    // reference.
    CComPtr<INodeObject> spGroup = BuildOne("Group { children Transform {} }");
    EXPECT_HRESULT_SUCCEEDED(spGeometry->put_Value(spGroup));
    CComQIPtr<IVariantFieldObject> spChildren(FieldOf(spGroup, L"children"));
    CUniqueVariant withShape;
    SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    LONG zero = 0;
    CUniqueVariant element;
    V_VT(&element) = VT_UNKNOWN;
    V_UNKNOWN(&element) = spShape;
    // The element VARIANT owns one reference, which it gives up when cleared, so this AddRef
    // balances it. SafeArrayPutElement takes its own copy.
    spShape.p->AddRef();
    SafeArrayPutElement(psa, &zero, &element);
    V_VT(&withShape) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&withShape) = psa;
    // The shape's geometry now holds the group, so putting the shape among the group's children
    // would close a cycle. The write is refused with E_INVALIDARG.
    EXPECT_EQ(E_INVALIDARG, spChildren->put_Value(withShape)) << "the shape holds the group";
    EXPECT_EQ(E_INVALIDARG, spGeometry->put_Value(spShape)) << "a node in itself";
    // Clearing the geometry breaks the link, so the same children write that was refused above
    // must now succeed.
    ASSERT_HRESULT_SUCCEEDED(spGeometry->put_Value(nullptr));
    ASSERT_HRESULT_SUCCEEDED(spGeometry->get_Value(&spValue));
    EXPECT_FALSE(spValue);
    EXPECT_HRESULT_SUCCEEDED(spChildren->put_Value(withShape)) << "no cycle any more";
}

} // namespace
