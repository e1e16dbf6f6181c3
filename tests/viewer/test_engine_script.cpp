// Script nodes running ECMAScript in the stand-in engine: events in and out along ROUTEs, the
// field objects and the Browser object, code from a .js file beside its world, and scripts as
// hostile input (endless loops, exceptions, errors named after their Script). Every test
// checks that the engine's objects all go once the scene is released.
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestData.h"
#include "ViewerTest.h"

#include "VelmoraBase.h"
#include "atl/AtlResource.h"
#include "viewer/engine/ComObject.h"
#include "viewer/engine/EngineTestHooks.h"
#include "viewer/engine/NodeObject.h"
#include "viewer/engine/StandinEngine.h"

namespace {

using standin::AsStandinNode;
using standin::FieldValue;
using standin::NodeObject;

std::string Narrow(const wchar_t* pszText) {
    const std::wstring text = pszText ? pszText : L"";
    std::string narrow;
    for (const wchar_t c : text)
        narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return narrow;
}

std::wstring Widen(const char* pszText) {
    return std::wstring(pszText, pszText + strlen(pszText));
}

class ScriptScene : public ::testing::Test {
protected:
    CVelmoraBase m_host{nullptr};
    CComPtr<IEngine> m_spEngine;
    CComPtr<IEngineTestHooks> m_spHooks;
    std::vector<CComPtr<INodeObject>> m_roots;
    LONG m_nObjectsBefore = 0;

    void SetUp() override {
        m_nObjectsBefore = standin::LiveEngineObjects();
        ASSERT_HRESULT_SUCCEEDED(standin::CreateStandinEngine(&m_spEngine));
        ASSERT_HRESULT_SUCCEEDED(m_spEngine.QueryInterface(&m_spHooks));
    }
    void TearDown() override {
        // The scripts' heaps go with the scene, and every node with them.
        m_roots.clear();
        m_spHooks.Release();
        m_spEngine.Release();
        EXPECT_EQ(m_nObjectsBefore, standin::LiveEngineObjects());
    }

    void Load(const std::string& body) {
        m_roots = ParseScene(m_spEngine, "#VRML V2.0 utf8\n" + body);
        ASSERT_FALSE(m_roots.empty()) << LoadError();
        CComPtr<INodesCollection> spNodes;
        ASSERT_HRESULT_SUCCEEDED(m_spEngine->get_Nodes(&spNodes));
        AddToScene(spNodes, m_roots);
    }
    std::string LoadError() {
        CUniqueBstr reason;
        LONG nLine = 0, nColumn = 0;
        m_spHooks->GetLoadError(reason.put(), &nLine, &nColumn);
        return std::to_string(nLine) + ":" + std::to_string(nColumn) + " " + Narrow(reason.get());
    }
    // The engine's runtime error record, one line per error.
    std::string Errors() {
        CUniqueBstr errors;
        EXPECT_HRESULT_SUCCEEDED(m_spHooks->GetRuntimeErrors(errors.put()));
        return Narrow(errors.get());
    }

    NodeObject& Node(const wchar_t* pszName) {
        for (const CComPtr<INodeObject>& spRoot : m_roots)
            if (NodeObject* pNode = AsStandinNode(spRoot); pNode->Name() == pszName)
                return *pNode;
        ADD_FAILURE() << "no root of that name";
        return *AsStandinNode(m_roots.front());
    }
    size_t Field(NodeObject& node, const char* pszField) {
        const int nField = node.Type().FindField(std::string_view(pszField));
        EXPECT_GE(nField, 0) << pszField;
        return static_cast<size_t>(nField);
    }
    const FieldValue& Value(const wchar_t* pszNode, const char* pszField) {
        NodeObject& node = Node(pszNode);
        return node.Value(Field(node, pszField));
    }
    // A write through the node's field, as a host makes it: the member's events go out.
    void Write(const wchar_t* pszNode, const char* pszField, FieldValue value) {
        NodeObject& node = Node(pszNode);
        ASSERT_HRESULT_SUCCEEDED(node.SetValue(Field(node, pszField), std::move(value)));
    }
    static FieldValue Floats(std::vector<float> floats) {
        FieldValue value;
        value.floats = std::move(floats);
        return value;
    }
    static FieldValue Text(const std::wstring& text) {
        FieldValue value;
        value.strings.push_back(text);
        return value;
    }
};

// Behaviour belongs to a node's type: an eventIn that happens to be named addChildren adds
// nothing to a PROTO instance or a Script, even where they have a member named children.
TEST_F(ScriptScene, AddChildrenIsAGroupingNodesEventOnly) {
    Load(R"(
PROTO Holder [ eventIn MFNode addChildren exposedField MFNode children [] ] {
  Group { children IS children }
}
DEF P Holder { }
DEF S Script {
  eventIn MFNode addChildren
  field MFNode children [ ]
  url "javascript: function addChildren(value) { }"
}
DEF G Group { }
DEF Extra Transform { }
)");
    FieldValue extra;
    extra.nodes.emplace_back(&Node(L"Extra"));
    for (const wchar_t* pszName : {L"P", L"S", L"G"})
        Write(pszName, "addChildren", extra);
    EXPECT_TRUE(Value(L"P", "children").nodes.empty());
    EXPECT_TRUE(Value(L"S", "children").nodes.empty());
    EXPECT_EQ(1u, Value(L"G", "children").nodes.size());
    EXPECT_EQ("", Errors());
}

constexpr char kCounter[] = R"(
DEF Source Transform { }
DEF Counter Script {
  eventIn SFVec3f tick
  field SFInt32 count 5
  field SFInt32 batches 0
  eventOut SFVec3f position
  url "javascript:
    function initialize() { count = 0; }
    function tick(value, time) {
      count = count + 1;
      position = new SFVec3f(count, value.y, time);
    }
    function eventsProcessed() { batches = batches + 1; }"
}
DEF Target Transform { }
ROUTE Source.translation_changed TO Counter.tick
ROUTE Counter.position TO Target.set_translation
)";

// eventIn -> field -> eventOut -> ROUTE: the count reaches the Target with the event's
// timestamp, initialize ran first and eventsProcessed once per cascade.
TEST_F(ScriptScene, ACountingScriptSendsAlongItsRoutes) {
    Load(kCounter);
    ASSERT_HRESULT_SUCCEEDED(m_spHooks->AdvanceTime(7.0));
    for (int i = 1; i <= 3; ++i)
        Write(L"Source", "translation", Floats({0, 2, 0}));
    EXPECT_EQ(std::vector<float>({3, 2, 7}), Value(L"Target", "translation").floats);
    EXPECT_EQ(std::vector<int32_t>{3}, Value(L"Counter", "count").ints);
    EXPECT_EQ(std::vector<int32_t>{3}, Value(L"Counter", "batches").ints);
    EXPECT_EQ("", Errors());
}

// A script that never returns is stopped at its time limit; the error names it, and the
// events of the same cascade and of later ones still reach the other nodes.
TEST_F(ScriptScene, AnEndlessLoopIsStoppedAndEventsFlowOn) {
    Load(std::string(kCounter) + R"(
DEF Loop Script {
  eventIn SFVec3f tick
  url "javascript: function tick(value) { for (;;) { } }"
}
ROUTE Source.translation_changed TO Loop.tick
)");
    Write(L"Source", "translation", Floats({0, 1, 0}));
    EXPECT_NE(std::string::npos, Errors().find("Script 'Loop'")) << Errors();
    EXPECT_NE(std::string::npos, Errors().find("ran longer than")) << Errors();
    const auto start = std::chrono::steady_clock::now();
    Write(L"Source", "translation", Floats({0, 1, 0}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200))
        << "a stopped script is not run again";
    EXPECT_EQ(std::vector<int32_t>{2}, Value(L"Counter", "count").ints);
    EXPECT_EQ(2.0f, Value(L"Target", "translation").floats.at(0));
}

// Each script has a budget of its own, and the scripts of a scene one together: scripts that
// each keep 8 MiB are stopped once the scene's 256 MiB are spent, and a stopped script gives its
// memory back, so that a script that comes later still runs. (Each keeps strings of its own:
// equal strings are kept once, whichever script made them.)
TEST_F(ScriptScene, ScriptsShareTheScenesMemoryBudget) {
    std::string world;
    for (int i = 0; i < 40; ++i)
        world += "Script { url \"javascript: var kept = [];"
                 " for (var s = '" +
                 std::to_string(10 + i) + "'; s.length < 4194304; s = s + s) kept.push(s);\" }\n";
    Load(world + kCounter);
    const std::string errors = Errors();
    EXPECT_NE(std::string::npos,
              errors.find("Script stopped: the scene's scripts together needed more than 256 MiB"))
        << errors;
    Write(L"Source", "translation", Floats({0, 1, 0}));
    EXPECT_EQ(std::vector<int32_t>{1}, Value(L"Counter", "count").ints) << errors;
}

// Scripts share nothing: each has its own global names and built-ins, so that what one defines,
// assigns or replaces (even Array.prototype.push) another does not see; nor do scripts see the
// engine's own object, whose finalizers would run a script's code after it has gone. A script
// may take a field object type's name for itself and still be handed field objects.
TEST_F(ScriptScene, ScriptsShareNothing) {
    Load(R"(
DEF A Script {
  field SFInt32 count 0
  field SFString seen ""
  url "javascript:
    function initialize() {
      count = 1;
      leaked = 'A';
      Array.prototype.push = null;
      Object.prototype.poisoned = true;
      Math.max = function () { return -1; };
      seen = typeof Duktape;
    }"
}
DEF B Script {
  eventIn SFBool check
  field SFInt32 count 0
  field SFString seen ""
  url "javascript:
    function initialize() { count = 10; }
    function check() {
      var a = [];
      a.push(2);
      count = count + a[0] + Math.max(1, 3);
      seen = [typeof leaked, typeof ({}).poisoned, typeof Duktape].join(' ');
    }"
}
DEF C Script {
  eventIn SFVec3f set_position
  field SFString seen ""
  url "javascript:
    var SFColor = 'mine';
    function SFVec3f() { }
    function set_position(v) {
      seen = [v.y, v.length(), SFColor, v instanceof SFVec3f, new SFRotation().z].join(' ');
    }"
}
)");
    FieldValue yes;
    yes.ints.push_back(1);
    Write(L"B", "check", yes);
    Write(L"C", "set_position", Floats({0, 3, 4}));
    EXPECT_EQ(std::vector<int32_t>{1}, Value(L"A", "count").ints);
    EXPECT_EQ(std::vector<int32_t>{15}, Value(L"B", "count").ints);
    EXPECT_EQ(std::vector<std::wstring>{L"undefined"}, Value(L"A", "seen").strings);
    EXPECT_EQ(std::vector<std::wstring>{L"undefined undefined undefined"},
              Value(L"B", "seen").strings);
    EXPECT_EQ(std::vector<std::wstring>{L"3 5 mine false 1"}, Value(L"C", "seen").strings);
    EXPECT_EQ("", Errors());
}

// A script's fault names its Script, the line and the message; a Script without a name is
// named by its type. A script that does not compile is one too, and the world still loads.
TEST_F(ScriptScene, ErrorsNameTheScriptTheLineAndTheMessage) {
    Load(R"(
DEF Source Transform { }
DEF Thrower Script {
  eventIn SFVec3f tick
  url "javascript:
    function tick(value) {
      var missing = null;
      return missing.field;
    }"
}
Script { url "javascript: function (" }
Script { url [ "http://127.0.0.1/code.js" "code.class" ] }
DEF Hog Script { url "javascript: var kept = []; for (var s = 'x';; s = s + s) kept.push(s);" }
ROUTE Source.translation_changed TO Thrower.tick
)");
    Write(L"Source", "translation", Floats({1, 2, 3}));
    const std::string errors = Errors();
    EXPECT_NE(std::string::npos, errors.find("Script 'Thrower' line 4: TypeError")) << errors;
    EXPECT_NE(std::string::npos, errors.find("Script line 1: SyntaxError")) << errors;
    EXPECT_NE(std::string::npos, errors.find("not a file on this machine")) << errors;
    EXPECT_NE(std::string::npos, errors.find("Java classes are not run")) << errors;
    EXPECT_NE(std::string::npos, errors.find("Script 'Hog' stopped: it needed more than 16 MiB"))
        << errors;
}

// Nodes built from text and routed to at run time: createVrmlFromString, an event straight to
// a grouping node's addChildren (directOutput) and addRoute from the Script itself.
TEST_F(ScriptScene, ScriptsBuildNodesAndRouteToThem) {
    Load(R"(
DEF Root Group { }
DEF Builder Script {
  directOutput TRUE
  field SFNode root USE Root
  field SFNode self USE Builder
  eventIn SFVec3f tick
  eventIn SFBool unroute
  eventOut SFVec3f moved
  field SFNode made NULL
  url "javascript:
    function unroute() { Browser.deleteRoute(self, 'moved', made, 'set_translation'); }
    function initialize() {
      var nodes = Browser.createVrmlFromString('Transform { children Shape { geometry Box { } } }');
      made = nodes[0];
      root.addChildren = nodes;
      Browser.addRoute(self, 'moved', nodes[0], 'set_translation');
      Browser.loadURL(new MFString('http://127.0.0.1/'), new MFString());
    }
    function tick(value) { moved = value; }"
}
DEF Source Transform { }
ROUTE Source.translation_changed TO Builder.tick
)");
    const auto& children = Value(L"Root", "children").nodes;
    ASSERT_EQ(1u, children.size()) << Errors();
    Write(L"Source", "translation", Floats({4, 5, 6}));
    NodeObject& made = *AsStandinNode(children[0]);
    EXPECT_EQ(std::vector<float>({4, 5, 6}), made.Value(Field(made, "translation")).floats);
    EXPECT_EQ(L"Transform", std::wstring(made.Type().wideName));
    FieldValue yes;
    yes.ints.push_back(1);
    Write(L"Builder", "unroute", yes);
    Write(L"Source", "translation", Floats({7, 8, 9}));
    EXPECT_EQ(std::vector<float>({4, 5, 6}), made.Value(Field(made, "translation")).floats)
        << "the route was deleted";
    EXPECT_NE(std::string::npos, Errors().find("Browser.loadURL refused")) << Errors();
}

// A node whose event is queued when a script lets it go (it empties the group holding the
// node) still delivers that event, and goes once the cascade is over.
TEST_F(ScriptScene, ASenderLetGoMidCascadeStillDelivers) {
    Load(R"(
DEF Holder Group { children DEF Relay Transform { } }
DEF Emptier Script {
  directOutput TRUE
  field SFNode holder USE Holder
  eventIn SFVec3f go
  url "javascript: function go(value) { holder.children = new MFNode(); }"
}
DEF Head Transform { }
DEF Tail Transform { }
ROUTE Head.translation_changed TO Relay.set_translation
ROUTE Head.translation_changed TO Emptier.go
ROUTE Relay.translation_changed TO Tail.set_translation
)");
    const LONG nObjects = standin::LiveEngineObjects();
    Write(L"Head", "translation", Floats({1, 2, 3}));
    EXPECT_TRUE(Value(L"Holder", "children").nodes.empty()) << Errors();
    EXPECT_EQ(std::vector<float>({1, 2, 3}), Value(L"Tail", "translation").floats);
    EXPECT_EQ(nObjects - 1, standin::LiveEngineObjects()) << "Relay is gone";
    EXPECT_EQ("", Errors());
}

// The field objects' methods: each expression's result as text, numbers rounded to 1/1000.
TEST_F(ScriptScene, FieldObjectMethods) {
    Load(R"(
DEF Eval Script {
  eventIn SFString run
  eventOut SFString result
  eventOut MFFloat floats
  url "javascript:
    function r(v) {
      if (typeof v === 'number')
        return String(Math.round(v * 1000) / 1000 + 0);
      if (typeof v !== 'object')
        return String(v);
      var parts = [];
      for (var i = 0; v[i] !== undefined; ++i)
        parts.push(r(v[i]));
      return parts.join(' ');
    }
    function run(expression) { result = r(eval(expression)); }"
}
)");
    const struct {
        const char* pszExpression;
        const char* pszResult;
    } cases[] = {
        {"new SFVec2f(1, 2).add(new SFVec2f(3, 4))", "4 6"},
        {"new SFVec2f(1, 2).subtract(new SFVec2f(3, 5))", "-2 -3"},
        {"new SFVec2f(1, 2).multiply(3)", "3 6"},
        {"new SFVec2f(1, 2).divide(4)", "0.25 0.5"},
        {"new SFVec2f(1, -2).negate()", "-1 2"},
        {"new SFVec2f(1, 2).dot(new SFVec2f(3, 4))", "11"},
        {"new SFVec2f(3, 4).length()", "5"},
        {"new SFVec2f(0, 2).normalize()", "0 1"},
        {"new SFVec3f(1, 2, 3).add(new SFVec3f(1, 1, 1))", "2 3 4"},
        {"new SFVec3f(1, 2, 3).subtract(new SFVec3f(1, 1, 1))", "0 1 2"},
        {"new SFVec3f(1, 2, 3).multiply(2)", "2 4 6"},
        {"new SFVec3f(1, 2, 3).divide(2)", "0.5 1 1.5"},
        {"new SFVec3f(1, 2, 3).negate()", "-1 -2 -3"},
        {"new SFVec3f(1, 2, 3).dot(new SFVec3f(1, 2, 3))", "14"},
        {"new SFVec3f(1, 0, 0).cross(new SFVec3f(0, 1, 0))", "0 0 1"},
        {"new SFVec3f(3, 4, 0).length()", "5"},
        {"new SFVec3f(0, 3, 4).normalize()", "0 0.6 0.8"},
        {"new SFVec3f(0, 0, 0).normalize()", "0 0 0"},
        {"new SFVec3f(1, 2, 3).y", "2"},
        {"(function () { var v = new SFVec3f(); v.z = 5; return v; })()", "0 0 5"},
        {"new SFRotation(0, 1, 0, 2).getAxis()", "0 1 0"},
        {"new SFRotation(0, 1, 0, 2).inverse()", "0 1 0 -2"},
        {"new SFRotation(0, 1, 0, Math.PI / 2).multiply(new SFRotation(0, 1, 0, Math.PI / 2))",
         "0 1 0 3.142"},
        {"new SFRotation(0, 0, 1, Math.PI / 2).multVec(new SFVec3f(1, 0, 0))", "0 1 0"},
        {"(function () { var r = new SFRotation(0, 1, 0, 1); r.setAxis(new SFVec3f(1, 0, 0)); "
         "return r; })()",
         "1 0 0 1"},
        {"new SFRotation(0, 1, 0, 0).slerp(new SFRotation(0, 1, 0, Math.PI), 0.5)", "0 1 0 1.571"},
        {"new SFRotation(new SFVec3f(1, 0, 0), new SFVec3f(0, 1, 0))", "0 0 1 1.571"},
        {"new SFRotation(new SFVec3f(0, 0, 1), 2).angle", "2"},
        {"(function () { var c = new SFColor(); c.setHSV(120, 1, 1); return c; })()", "0 1 0"},
        {"new SFColor(0, 0, 0.5).getHSV()", "240 1 0.5"},
        {"new SFColor(0.25, 0.5, 1).g", "0.5"},
        {"new SFImage(2, 1, 1, new MFInt32(255, 7)).array[1]", "7"},
        {"new SFImage(2, 1, 1, new MFInt32(255, 7)).x", "2"},
        {"new MFFloat(1, 2, 3).length", "3"},
        {"new MFVec3f(new SFVec3f(1, 2, 3), new SFVec3f(4, 5, 6))[1]", "4 5 6"},
        {"(function () { var m = new MFInt32(1, 2); m.length = 5; return m.length; })()", "5"},
        {"new MFColor(new SFColor(1, 0, 0)).length", "1"},
        {"new MFString('a', 'b')[1] === 'b' ? 1 : 0", "1"},
        {"(floats = new MFFloat(1, 2), floats.length = 4, floats.length)", "4"},
        {"Browser.getCurrentTime()", "0"},
        {"Browser.getName()", "VelmoraBase stand-in viewer"},
        {"Browser.getVersion()", "1.0"},
        {"Browser.getWorldURL()", ""},
        {"typeof Browser.getCurrentFrameRate()", "number"},
        {"Browser.getCurrentSpeed()", "0"},
    };
    for (const auto& c : cases) {
        Write(L"Eval", "run", Text(Widen(c.pszExpression)));
        const auto& result = Value(L"Eval", "result").strings;
        EXPECT_EQ(Widen(c.pszResult), result.empty() ? L"(none)" : result[0])
            << c.pszExpression << "\n"
            << Errors();
    }
    // An MF eventOut made longer sends its new elements as zeros.
    EXPECT_EQ(std::vector<float>({1, 2, 0, 0}), Value(L"Eval", "floats").floats);
    EXPECT_EQ("", Errors());
}

// Code from a .js file in the world's folder, named relative to the world's file.
TEST_F(ScriptScene, CodeFromAJsFileBesideTheWorld) {
    CComPtr<IMFNodeObject> spModel = m_host.CreateModelFromStream(
        m_spEngine, CString(TestDataPath(L"script_world.wrl").c_str()), false);
    ASSERT_TRUE(spModel) << LoadError();
    LONG nCount = 0;
    ASSERT_HRESULT_SUCCEEDED(spModel->get_Count(&nCount));
    for (LONG i = 0; i < nCount; ++i) {
        CComPtr<INodeObject> spNode;
        ASSERT_HRESULT_SUCCEEDED(spModel->get_Element(i, &spNode));
        m_roots.push_back(spNode);
    }
    Write(L"Source", "translation", Floats({1, 1, 1}));
    EXPECT_EQ(std::vector<float>({2, 2, 2}), Value(L"Target", "translation").floats) << Errors();
    EXPECT_EQ("", Errors());
}

} // namespace
