// The stand-in engine's VRML97 scene model and load checks: access kinds of the standard
// interfaces, ROUTEs kept between nodes, PROTO instances with their expanded bodies, Script
// fields that name their own Script, and files refused with a reason and a position.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VelmoraBase.h"
#include "atl/AtlResource.h"
#include "viewer/control/ViewerTestHooks.h"
#include "viewer/engine/EngineTestHooks.h"
#include "viewer/engine/NodeObject.h"
#include "viewer/engine/StandinEngine.h"
#include "viewer/engine/VrmlParser.h"
#include "viewer/engine/VrmlStandardNodes.h"

namespace {

using standin::FieldAccess;
using standin::NodeObject;

const std::string kHeader = "#VRML V2.0 utf8\n";

// Parses through the C++ interface the engine's other parts use; everything parsed must be
// gone once the test lets go of it.
class VrmlSceneTest : public ::testing::Test {
protected:
    // Records how many engine objects are alive before the test, so TearDown can require the same
    // count afterwards.
    void SetUp() override { m_nObjectsAtStart = standin::LiveEngineObjects(); }
    // Releases the fixture's roots before counting. Roots still held here would otherwise be
    // counted as leaks. References held in test locals, such as the extra Script reference in
    // NodesMayBeNamedWhileTheirBodiesAreRead, are already released when the test body ends.
    void TearDown() override {
        m_roots.clear();
        EXPECT_EQ(m_nObjectsAtStart, standin::LiveEngineObjects()) << "engine-made objects leaked";
    }

    // Each call parses with a fresh EngineState and replaces m_roots, which releases the previous
    // roots. A syntax error becomes a test failure showing the reason and line:column. FAIL only
    // leaves Parse, so the caller goes on with whatever m_roots held before, and Root's at() then
    // throws if that is empty.
    void Parse(const std::string& body) {
        try {
            m_roots =
                standin::ParseVrmlScene(std::make_shared<standin::EngineState>(), kHeader + body);
        } catch (const standin::VrmlSyntaxError& error) {
            FAIL() << error.reason << " at " << error.nLine << ":" << error.nColumn;
        }
    }
    // Converts a root to the concrete node. at() throws if there are fewer roots than nIndex + 1.
    // The reference stays valid only while something, usually m_roots, still holds the node.
    NodeObject& Root(size_t nIndex) { return *standin::AsStandinNode(m_roots.at(nIndex)); }
    // Looks up a member's index by name. A missing name records a failure but lets the test
    // continue: the -1 cast to size_t becomes the largest size_t, which matches no real index, so
    // comparisons made with it fail too.
    static size_t Field(const NodeObject& node, const char* pszName) {
        const int nField = node.Type().FindField(pszName);
        EXPECT_GE(nField, 0) << pszName;
        return static_cast<size_t>(nField);
    }
    // Reads element nIndex of the node list held in an SFNode or MFNode member. at() throws if the
    // list is shorter than nIndex + 1.
    static NodeObject& Child(const NodeObject& node, const char* pszField, size_t nIndex = 0) {
        return *standin::AsStandinNode(node.Value(Field(node, pszField)).nodes.at(nIndex));
    }

    // Top-level nodes of the last parse in file order. Holding them is what keeps the parsed scene
    // alive.
    std::vector<CComPtr<INodeObject>> m_roots;
    LONG m_nObjectsAtStart = 0;
};

// Checks the standard node-type table: each listed member exists and has the expected access kind,
// covering every one of the four kinds across several node types.
TEST(VrmlStandardNodesTest, MembersCarryTheirAccessAndEventNames) {
    const struct {
        const char* pszNode;
        const char* pszMember;
        FieldAccess access;
    } members[] = {
        {"TimeSensor", "cycleInterval", FieldAccess::ExposedField},
        {"TimeSensor", "fraction_changed", FieldAccess::EventOut},
        {"Transform", "addChildren", FieldAccess::EventIn},
        {"Transform", "bboxSize", FieldAccess::Field},
        {"Box", "size", FieldAccess::Field},
        {"Viewpoint", "set_bind", FieldAccess::EventIn},
        {"TouchSensor", "touchTime", FieldAccess::EventOut},
        {"IndexedFaceSet", "set_coordIndex", FieldAccess::EventIn},
    };
    // ASSERT stops the test at the first missing type or member, because indexing fields with -1
    // would be meaningless.
    for (const auto& m : members) {
        const standin::NodeTypePtr spType = standin::FindStandardNodeType(m.pszNode);
        ASSERT_TRUE(spType) << m.pszNode;
        const int nField = spType->FindField(m.pszMember);
        ASSERT_GE(nField, 0) << m.pszNode << "." << m.pszMember;
        EXPECT_EQ(m.access, spType->fields[static_cast<size_t>(nField)].access)
            << m.pszNode << "." << m.pszMember;
    }

    // An exposedField answers to set_X and X_changed; a plain field to neither.
    const standin::NodeType& transform = *standin::FindStandardNodeType("Transform");
    // translation is an exposedField of Transform. set_translation, translation_changed and the
    // bare name used as an eventIn all resolve to the same field index, so one entry serves every
    // event name.
    const int nTranslation = transform.FindField("translation");
    EXPECT_EQ(nTranslation, transform.FindEventIn("set_translation"));
    EXPECT_EQ(nTranslation, transform.FindEventOut("translation_changed"));
    EXPECT_EQ(nTranslation, transform.FindEventIn("translation"));
    // bboxSize is a plain field, so neither derived event name finds it. addChildren is an eventIn
    // only, so FindEventOut rejects it. The suffix alone does not resolve to an empty name.
    EXPECT_EQ(-1, transform.FindEventIn("set_bboxSize"));
    EXPECT_EQ(-1, transform.FindEventOut("bboxSize"));
    EXPECT_EQ(-1, transform.FindEventOut("addChildren"));
    EXPECT_EQ(-1, transform.FindEventIn("_changed"));
}

TEST_F(VrmlSceneTest, RoutesJoinTheNamedMembersAndGoWithTheirNodes) {
    // Four routes. The second and third name the same target field in two spellings, and the last
    // one loops a node back to itself.
    Parse("DEF T TimeSensor {} DEF P PositionInterpolator {} DEF X Transform {}\n"
          "ROUTE T.fraction_changed TO P.set_fraction\n"
          "ROUTE P.value_changed TO X.set_translation\n"
          "ROUTE P.value_changed TO X.translation\n"
          "ROUTE T.isActive TO T.set_enabled\n");
    // Roots come back in file order: T, then P, then X.
    NodeObject& clock = Root(0);
    NodeObject& path = Root(1);
    NodeObject& target = Root(2);
    // Routes are stored on their source node, so the TimeSensor holds both of its routes, in file
    // order.
    ASSERT_EQ(2u, clock.Routes().size());
    EXPECT_EQ(Field(clock, "fraction_changed"), clock.Routes()[0].nFromField);
    EXPECT_EQ(&path, clock.Routes()[0].pTo);
    EXPECT_EQ(Field(path, "set_fraction"), clock.Routes()[0].nToField);
    EXPECT_EQ(&clock, clock.Routes()[1].pTo) << "a node may route to itself";
    // set_translation and translation resolve to the same field index, so the two ROUTE lines
    // collapse into one stored route.
    ASSERT_EQ(1u, path.Routes().size()) << "the same route twice is one route";
    EXPECT_EQ(&target, path.Routes()[0].pTo);
    EXPECT_EQ(Field(target, "translation"), path.Routes()[0].nToField);

    // A node that goes away takes the routes into it along.
    m_roots.erase(m_roots.begin() + 1);
    EXPECT_EQ(1u, clock.Routes().size());
}

TEST_F(VrmlSceneTest, PrototypeInstancesKeepTheirExpandedBodies) {
    // Each interface member is bound by one IS in the body: size to a field, set_tint to
    // diffuseColor, and extras to a children list. The TimeSensor and its ROUTE form the body's
    // second node.
    Parse("PROTO Ball [ field SFFloat size 1 eventIn SFColor set_tint\n"
          "             field MFNode extras [] ] {\n"
          "  DEF Body Transform { children [\n"
          "    Shape { appearance Appearance { material DEF M Material {\n"
          "              diffuseColor IS set_tint } }\n"
          "            geometry Sphere { radius IS size } }\n"
          "    Group { children IS extras } ] }\n"
          "  DEF Clock TimeSensor {}\n"
          "  ROUTE Clock.cycleTime TO Clock.set_startTime\n"
          "}\n"
          "Ball { size 2.5 extras Box {} } Ball {}\n");
    ASSERT_EQ(2u, m_roots.size());
    NodeObject& big = Root(0);
    EXPECT_EQ("Ball", big.Type().name);
    // The body holds the Transform and the TimeSensor. The ROUTE is not a body node; it is kept on
    // its source node.
    ASSERT_EQ(2u, big.BodyNodes().size());
    NodeObject& body = *standin::AsStandinNode(big.BodyNodes()[0]);
    EXPECT_EQ("Transform", body.Type().name) << "the first body node is what the ball shows";
    NodeObject& shape = Child(body, "children", 0);
    NodeObject& sphere = Child(shape, "geometry");
    // The instance's value 2.5 reached the Sphere through radius IS size.
    EXPECT_EQ(std::vector<float>{2.5f}, sphere.Value(Field(sphere, "radius")).floats);
    NodeObject& group = Child(body, "children", 1);
    // The Box given for extras became the Group's child through children IS extras.
    EXPECT_EQ("Box", Child(group, "children").Type().name);
    NodeObject& clock = *standin::AsStandinNode(big.BodyNodes()[1]);
    EXPECT_EQ(1u, clock.Routes().size()) << "routes inside the body are kept";

    // One link per IS, from the interface member to the body member.
    ASSERT_EQ(3u, big.IsLinks().size());
    const NodeObject& material = Child(Child(shape, "appearance"), "material");
    EXPECT_EQ(Field(big, "set_tint"), big.IsLinks()[0].nInterfaceField);
    // spNode is a smart pointer, and .p is its raw pointer, compared by identity.
    EXPECT_EQ(&material, big.IsLinks()[0].spNode.p);
    EXPECT_EQ(Field(material, "diffuseColor"), big.IsLinks()[0].nNodeField);
    EXPECT_EQ(&sphere, big.IsLinks()[1].spNode.p);

    // Each instance has a body of its own, with the interface's defaults.
    NodeObject& small = Root(1);
    ASSERT_EQ(2u, small.BodyNodes().size());
    // Different body objects per instance, so changing one ball's body cannot affect the other.
    EXPECT_NE(big.BodyNodes()[0].p, small.BodyNodes()[0].p);
    NodeObject& smallSphere =
        Child(Child(*standin::AsStandinNode(small.BodyNodes()[0]), "children"), "geometry");
    // With no value given, radius takes size's interface default of 1.
    EXPECT_EQ(std::vector<float>{1.0f}, smallSphere.Value(Field(smallSphere, "radius")).floats);
}

TEST_F(VrmlSceneTest, NodesMayBeNamedWhileTheirBodiesAreRead) {
    // Script fields may name the Script itself and the Group being read around it. The table in
    // RefusesEachBrokenRuleWithReasonAndPosition refuses a plain USE of a Group inside its own
    // children, so this is allowed only for Script fields.
    Parse("DEF G Group { children [\n"
          "  DEF S Script { field SFNode self USE S field MFNode around [ USE G USE S ]\n"
          "                 eventIn SFBool go eventOut SFBool done }\n"
          "] ROUTE S.done TO S.go }\n");
    NodeObject& group = Root(0);
    NodeObject& script = Child(group, "children");
    // self holds the very Script object, not a copy.
    EXPECT_EQ(&script, standin::AsStandinNode(script.Value(Field(script, "self")).nodes.at(0)));
    // around holds the Group and the Script, in the order written.
    EXPECT_EQ(2u, script.Value(Field(script, "around")).nodes.size());
    // The ROUTE written at Group level is stored on its source, the Script.
    ASSERT_EQ(1u, script.Routes().size());
    EXPECT_EQ(Field(script, "go"), script.Routes()[0].nToField);

    // The Script outlives its group: the element naming the group goes, the rest stays.
    CComPtr<INodeObject> spScript(&script);
    // Releases the Group even though the Script's around list names it; that entry must not keep
    // the Group alive. At test end spScript goes too, and TearDown's count then requires the
    // Script's references to itself not to keep it alive.
    m_roots.clear();
    const NodeObject& alone = *standin::AsStandinNode(spScript);
    ASSERT_EQ(1u, alone.Value(Field(alone, "around")).nodes.size());
    EXPECT_EQ(&alone, standin::AsStandinNode(alone.Value(Field(alone, "around")).nodes[0]));
}

TEST_F(VrmlSceneTest, EmptyScenesAndPrototypeOnlyFilesHaveNoRoots) {
    // An empty body, a comment only, a PROTO only, and an EXTERNPROTO only, which ends the file
    // right after its url list. Declarations add no roots. Each Parse replaces the roots of the
    // previous case.
    for (const char* pszBody : {"", "# nothing\n", "PROTO P [] { Group {} }\n",
                                "EXTERNPROTO E [ field SFInt32 n ] [ \"e.wrl#E\" \"f.wrl\" ]"}) {
        Parse(pszBody);
        EXPECT_TRUE(m_roots.empty()) << pszBody;
    }
}

// Text with one '^' marking where a fault is to be reported: the text without the mark, and the
// mark's line and column (in characters, from 1); 0, 0 when there is no mark.
struct MarkedText {
    std::string text;
    int nLine = 0;
    int nColumn = 0;
};

MarkedText Mark(const std::string& marked) {
    MarkedText result;
    const size_t nMark = marked.find('^');
    if (nMark == std::string::npos) {
        result.text = marked;
        return result;
    }
    result.text = marked.substr(0, nMark) + marked.substr(nMark + 1);
    result.nLine = 1;
    result.nColumn = 1;
    for (size_t i = 0; i < nMark; ++i) {
        if (marked[i] == '\n') {
            ++result.nLine;
            result.nColumn = 1;
        } else if ((static_cast<unsigned char>(marked[i]) & 0xC0) != 0x80) {
            ++result.nColumn;
        }
    }
    return result;
}

// Wraps inner in nLevels copies of open and close; Nested("[", 2, "x", "]") gives "[[x]]". With
// 100 Group openings around "^Group {}", the mark sits on the 101st Group, so the fault is
// reported at the node that crosses the limit.
std::string Nested(const std::string& open, int nLevels, const std::string& inner,
                   const std::string& close) {
    std::string text;
    for (int i = 0; i < nLevels; ++i)
        text += open;
    text += inner;
    for (int i = 0; i < nLevels; ++i)
        text += close;
    return text;
}

// A chain of prototypes, each instantiating the one before.
std::string PrototypeChain(int nLength) {
    // Each PROTO Pi has a body that instantiates P(i-1), down to P0 whose body is a Group. For
    // nLength 1 this gives "PROTO P0 [] { Group {} }\nPROTO P1 [] { P0 {} }\nP1 {}". The text has
    // no mark, so only the refusal reason is checked for it.
    std::string text = "PROTO P0 [] { Group {} }\n";
    for (int i = 1; i <= nLength; ++i)
        text += "PROTO P" + std::to_string(i) + " [] { P" + std::to_string(i - 1) + " {} }\n";
    return text + "P" + std::to_string(nLength) + " {}";
}

struct RefusedRule {
    // pszRule only names the case in failure messages; pszReason must appear somewhere inside the
    // reported reason.
    const char* pszRule;
    std::string body; // after the header line; '^' marks the reported position
    const char* pszReason;
};

TEST_F(VrmlSceneTest, RefusesEachBrokenRuleWithReasonAndPosition) {
    // Each mark sits where the offending token starts, such as the unknown type name, the member
    // after the dot in a ROUTE, or the end of the file for an unclosed list. In "1 2 3 4 ]" the
    // fourth number starts a second vector, so ']' comes where a number is needed.
    const RefusedRule rules[] = {
        {"unknown node type", "Group {}\n^Teapot {}", "unknown node type 'Teapot'"},
        {"unknown field", "Box { ^colour 1 0 0 }", "unknown field 'colour' in Box"},
        {"unknown field type", "PROTO P [ field ^SFFoo a 1 ] { Group {} }", "unknown field type"},
        {"value of the wrong type", "Sphere { radius ^TRUE }", "expected a number"},
        {"vector list not whole", "Coordinate { point [ 1 2 3 4 ^] }", "expected a number"},
        {"boolean as a number", "Cone { side ^1 }", "expected TRUE or FALSE"},
        {"string without quotes", "WorldInfo { title ^Hello }", "expected a quoted string"},
        {"node where a number goes", "Transform { scale ^Box {} }", "expected a number"},
        {"ROUTE from a plain field", "DEF B Box {} DEF S Sphere {}\nROUTE B.^size TO S.radius",
         "Box has no eventOut 'size'"},
        {"ROUTE to a plain field",
         "DEF A Sphere {} DEF T TimeSensor {}\nROUTE T.time TO A.^set_radius",
         "Sphere has no eventIn 'set_radius'"},
        {"ROUTE to an eventOut", "DEF T TimeSensor {} ROUTE T.isActive TO T.^isActive",
         "no eventIn 'isActive'"},
        {"ROUTE between types",
         "DEF T TimeSensor {} DEF X Transform {}\nROUTE T.fraction_changed TO X.^set_translation",
         "ROUTE from SFFloat to SFVec3f"},
        {"ROUTE to an unknown node", "DEF T TimeSensor {} ROUTE T.time TO ^X.set_startTime",
         "no DEF"},
        {"IS outside a PROTO body", "Sphere { radius IS ^r }", "IS outside a PROTO body"},
        {"IS to an undeclared name", "PROTO P [] { Sphere { radius IS ^r } }",
         "'r' is not in the interface of PROTO P"},
        {"IS between types", "PROTO P [ field SFInt32 r 1 ] { Sphere { radius IS ^r } }",
         "IS between 'radius' (SFFloat) and 'r' (SFInt32)"},
        {"IS from a field to an eventIn",
         "PROTO P [ eventIn SFFloat r ] { Sphere { radius IS ^r } }",
         "IS from field 'radius' to eventIn 'r'"},
        {"IS from a field to an exposedField",
         "PROTO P [ exposedField SFFloat r 1 ] { Sphere { radius IS ^r } }",
         "IS from field 'radius' to exposedField 'r'"},
        {"IS from an eventOut to an eventIn",
         "PROTO P [ eventIn SFBool e ] { TimeSensor { isActive IS ^e } }",
         "IS from eventOut 'isActive' to eventIn 'e'"},
        {"interface name twice", "PROTO P [ field SFFloat a 1 field SFFloat ^a 2 ] { Group {} }",
         "'a' declared twice"},
        {"eventIn named like an exposedField's",
         "PROTO P [ exposedField SFFloat a 1 eventIn SFFloat ^set_a ] { Group {} }",
         "'set_a' declared twice"},
        {"exposedField after its eventOut's name",
         "PROTO P [ eventOut SFFloat a_changed exposedField SFFloat ^a 1 ] { Group {} }",
         "'a' declared twice"},
        {"Script member twice", "Script { field SFBool on TRUE eventIn SFBool ^on }",
         "'on' declared twice"},
        {"value for an eventIn", "Transform { ^addChildren [] }",
         "no value may be given for eventIn 'addChildren'"},
        {"value for an eventOut", "TimeSensor { ^isActive TRUE }",
         "no value may be given for eventOut 'isActive'"},
        {"value for an exposedField's eventIn", "Transform { ^set_translation 1 2 3 }",
         "no value may be given for eventIn 'translation'"},
        {"exposedField in a Script", "Script { ^exposedField SFBool on TRUE }",
         "a Script may not declare an exposedField"},
        {"outer DEF used in a PROTO body",
         "DEF M Material {}\nPROTO P [] { Shape { appearance Appearance { material USE ^M } } }",
         "USE of 'M', which no DEF in this scope names"},
        {"PROTO body DEF used outside",
         "PROTO P [] { DEF M Material {} }\nShape { appearance Appearance { material USE ^M } }",
         "USE of 'M'"},
        {"DEF of one default used in another",
         "PROTO P [ field SFNode a DEF M Material {} field SFNode b USE ^M ] { Group {} }",
         "USE of 'M'"},
        {"ROUTE to a node inside a PROTO body",
         "PROTO P [] { DEF T TimeSensor {} }\nDEF S TimeSensor {} ROUTE ^T.time TO S.startTime",
         "ROUTE names 'T'"},
        {"node used inside itself", "DEF G Group { children [ Shape {} USE ^G ] }",
         "USE of 'G' inside its own body"},
        {"PROTO instantiating itself", "PROTO P [] { Group { children ^P {} } }",
         "PROTO 'P' used in its own definition"},
        {"PROTO without a node", "PROTO P [ field SFBool b TRUE ] ^{ }", "has no node in its body"},
        {"invalid UTF-8 outside strings and comments", "DEF ^\xC3\x28 Group {}", "invalid UTF-8"},
        {"control character", "Group {\n ^\x01 }", "control character"},
        {"unclosed list", "Group { children [ Shape {}^", "unexpected end of file, expected ']'"},
        {"unclosed number list", "Coordinate { point [ 1 2 3,\n 4 5 6^",
         "unexpected end of file, expected ']'"},
        {"number list ending inside a vector", "Coordinate { point [ 1 2 3 4 5^",
         "expected a number"},
        {"malformed number in a list", "IndexedFaceSet { coordIndex [ 0 1 ^2x -1 ] }",
         "malformed number"},
        {"control character after plain words",
         "Coordinate { point [ 0.5 0.25 1.75, 2.5 3.5 ^\x01 4.5 ] }", "control character"},
        {"invalid UTF-8 after plain words", "Group { children [ Group {} Group {} ] }\n^\xFF",
         "invalid UTF-8"},
        {"nodes nested too deep", Nested("Group { children ", 100, "^Group {}", " }"),
         "nesting deeper than 100 levels"},
        {"PROTO expansions nested too deep", PrototypeChain(60), "nesting deeper than 100"},
    };
    for (const RefusedRule& rule : rules) {
        // Every case gets the header prepended and its mark stripped, and parses with a fresh
        // EngineState, so DEFs and PROTOs of one case never reach the next.
        const MarkedText marked = Mark(kHeader + rule.body);
        try {
            standin::ParseVrmlScene(std::make_shared<standin::EngineState>(), marked.text);
            // Reached only when the parse succeeded; the returned roots are a temporary and are
            // released at once.
            ADD_FAILURE() << rule.pszRule << ": loaded";
        } catch (const standin::VrmlSyntaxError& error) {
            // A substring match, so a row may give only the start of a reason, such as "USE of
            // 'M'".
            EXPECT_NE(std::string::npos, error.reason.find(rule.pszReason))
                << rule.pszRule << ": " << error.reason;
            if (marked.nLine) {
                EXPECT_EQ(marked.nLine, error.nLine) << rule.pszRule;
                EXPECT_EQ(marked.nColumn, error.nColumn) << rule.pszRule;
            }
        }
    }
}

TEST_F(VrmlSceneTest, LoadsWhatBrowsersAccept) {
    const struct {
        const char* pszWhat;
        std::string body;
        // Number of top-level nodes expected. PROTO and EXTERNPROTO declarations and ROUTEs add
        // none, while instances do.
        size_t nRoots;
    } files[] = {
        {"byte order mark", "Group {}", 1},
        {"comments between tokens", "Transform#a\n{#b\ntranslation#c\n1#d\n2 3}", 1},
        {"numbers in every spelling",
         "Transform { translation +1 .5 -2e-1 scale 1. 1E2 3 } Switch { whichChoice +0x10 }", 2},
        {"one value for a list, and an empty list",
         "IndexedFaceSet { coordIndex 0 colorIndex [] coord Coordinate { point 0 0 0 } }", 1},
        {"ROUTE through exposedField names and spaces",
         "DEF A Transform {} DEF B Transform {}\n"
         "ROUTE A . translation_changed TO B . set_translation\n"
         "ROUTE A.rotation TO B.rotation",
         2},
        {"implied event names bound by IS",
         "PROTO P [ eventIn SFVec3f move eventOut SFVec3f moved ] {\n"
         "  Transform { set_translation IS move translation_changed IS moved } }\n"
         "P {}",
         1},
        {"exposedField bound to every kind",
         "PROTO P [ field SFFloat f 1 exposedField SFFloat x 1 eventIn SFFloat i\n"
         "          eventOut SFFloat o ] {\n"
         "  Group { children [\n"
         "    Shape { appearance Appearance { material Material {\n"
         "      transparency IS f shininess IS x ambientIntensity IS i } } }\n"
         "    Shape { appearance Appearance { material Material { transparency IS o } } } ] }\n"
         "  Script { eventIn SFFloat a IS i eventOut SFFloat b IS o field SFFloat c IS f } }\n"
         "P { x 2 }",
         1},
        {"nested and redeclared prototypes",
         "PROTO A [] { Box {} }\nPROTO B [] { PROTO C [] { A {} } C {} }\n"
         "PROTO A [] { B {} }\nA {} B {}",
         2},
        {"DEF inside an instance's field, used after",
         "PROTO P [ field SFNode n NULL ] { Group {} }\nP { n DEF M Material {} }\n"
         "Shape { appearance Appearance { material USE M } }",
         2},
        {"DEF names reused", "DEF A Box {} DEF A Sphere {} Shape { geometry USE A }", 3},
        {"EXTERNPROTO with several urls",
         "EXTERNPROTO E [ exposedField SFVec3f at eventIn SFBool go ]\n"
         "  [ \"e.wrl#E\", \"http://127.0.0.1/e.wrl#E\" ]\nDEF X E { at 1 2 3 }\n"
         "DEF T TouchSensor {} ROUTE T.isActive TO X.go",
         2},
        {"Script naming itself and its group",
         "DEF G Group { children DEF S Script { field SFNode me USE S field SFNode g USE G\n"
         "  eventOut SFBool done eventIn SFBool go } ROUTE S.done TO S.go }",
         1},
        {"empty PROTO interface and empty Script", "PROTO Q [] { Group {} } Q {} Script {}", 2},
    };
    for (const auto& file : files) {
        // The byte order mark goes before the header only for the body that is exactly "Group {}",
        // which is the "byte order mark" row. Any other row with that body would get one too.
        const std::string text =
            (file.body == "Group {}" ? "\xEF\xBB\xBF" + kHeader : kHeader) + file.body;
        try {
            // Assigning releases the previous case's roots. The last case's roots stay for
            // TearDown's leak check.
            m_roots = standin::ParseVrmlScene(std::make_shared<standin::EngineState>(), text);
            EXPECT_EQ(file.nRoots, m_roots.size()) << file.pszWhat;
        } catch (const standin::VrmlSyntaxError& error) {
            ADD_FAILURE() << file.pszWhat << ": " << error.reason << " at " << error.nLine << ":"
                          << error.nColumn;
        }
    }
}

// Through COM: the engine and the control report why the last text was refused, and a stream
// without the header is refused after its first bytes.
TEST(VrmlLoadErrorTest, EngineAndControlReportTheLastRefusal) {
    CComPtr<ICortona> spControl;
    // The control hands out the engine below. Both carry test hooks that report the last refusal.
    ASSERT_HRESULT_SUCCEEDED(
        spControl.CoCreateInstance(CLSID_StandinViewer, nullptr, CLSCTX_INPROC_SERVER));
    // Each query yields null if the interface is missing, which the ASSERT below checks all at
    // once.
    CComQIPtr<IViewerTestHooks> spControlHooks(spControl.p);
    CComPtr<IUnknown> spUnknown;
    ASSERT_HRESULT_SUCCEEDED(spControl->GetEngine(&spUnknown));
    CComQIPtr<IEngine> spEngine(spUnknown);
    CComQIPtr<IEngineTestHooks> spEngineHooks(spUnknown);
    ASSERT_TRUE(spControlHooks && spEngine && spEngineHooks);

    // Writes text into a memory stream and rewinds it, since Write leaves the position at the end.
    // It then asks the engine to build nodes and returns the HRESULT with the stream position
    // afterwards, which shows how many bytes the engine read.
    const auto load = [&](const std::string& text) {
        CComPtr<IStream> spStream;
        EXPECT_HRESULT_SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &spStream));
        spStream->Write(text.data(), static_cast<ULONG>(text.size()), nullptr);
        const LARGE_INTEGER start{};
        spStream->Seek(start, STREAM_SEEK_SET, nullptr);
        CComPtr<IMFNodeObject> spModel;
        const HRESULT hr = spEngine->CreateNodesFromStream(spStream, &spModel);
        // A model must be handed back exactly when the call succeeds, and only then.
        EXPECT_EQ(SUCCEEDED(hr), spModel != nullptr);
        ULARGE_INTEGER position{};
        // A zero move from the current position only reports where reading stopped.
        spStream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &position);
        return std::make_pair(hr, position.QuadPart);
    };
    // Queries the engine hooks, then the control hooks, expecting the same answer from both. S_OK
    // with a reason, or S_FALSE when none is expected. The reason is widened byte by byte, so only
    // ASCII reasons compare correctly.
    const auto expectError = [&](const char* pszReason, LONG nLine, LONG nColumn) {
        for (int nHooks = 0; nHooks < 2; ++nHooks) {
            CUniqueBstr reason;
            // Starts at -1, so a call that leaves its outputs unwritten fails the position checks.
            LONG nErrorLine = -1, nErrorColumn = -1;
            const HRESULT hr =
                nHooks == 0
                    ? spEngineHooks->GetLoadError(reason.put(), &nErrorLine, &nErrorColumn)
                    : spControlHooks->get_LoadError(reason.put(), &nErrorLine, &nErrorColumn);
            EXPECT_EQ(*pszReason ? S_OK : S_FALSE, hr);
            const std::wstring wide(pszReason, pszReason + std::strlen(pszReason));
            // For an empty expected reason the find always succeeds; S_FALSE and the 0, 0 position
            // carry that case.
            EXPECT_NE(std::wstring::npos,
                      std::wstring(reason.get() ? reason.get() : L"").find(wide))
                << pszReason;
            EXPECT_EQ(nLine, nErrorLine);
            EXPECT_EQ(nColumn, nErrorColumn);
        }
    };

    EXPECT_HRESULT_FAILED(load(kHeader + "Group {\n  children [ Cube {} ] }").first);
    expectError("unknown node type 'Cube'", 3, 14);
    EXPECT_HRESULT_SUCCEEDED(load(kHeader + "Group {}").first);
    // A successful load clears the earlier refusal, so no reason is reported and the position is
    // 0, 0.
    expectError("", 0, 0);

    // One MiB of zero bytes with no header at all.
    const auto [hr, nRead] = load(std::string(1 << 20, '\0'));
    EXPECT_HRESULT_FAILED(hr);
    // The engine must stop within the first 19 bytes instead of reading the whole MiB before
    // refusing.
    EXPECT_LE(nRead, 19u) << "read past the header";
    expectError("not VRML97 text", 1, 1);
}

// Numbers are read with a short road for plain decimals; every value must be the one from_chars
// reads, bit for bit: random decimals of every length, float ties (which the short road leaves
// to from_chars), the edges of the integer range, and the faults it reports.
TEST(VrmlNumbersTest, ReadAsFromCharsReadsThem) {
    // A fixed seed makes the random decimals the same on every run, so a failure can be repeated.
    std::mt19937 random(20261213);
    // Forms with a leading or trailing dot and leading zeros, plus values needing rounding. For
    // example, 16777217 is 2^24+1, halfway between the floats 16777216 and 16777218.
    std::vector<std::string> reals = {"0",
                                      "0.0",
                                      ".5",
                                      "5.",
                                      "007.250",
                                      "16777217",
                                      "16777219",
                                      "8388609.5",
                                      "0.1",
                                      "123.456789",
                                      "3.4028235e38",
                                      "1e-45",
                                      "9007199254740993",
                                      "0.0000000000000000000001"};
    for (int i = 0; i < 20000; ++i) {
        std::string digits;
        // random() % 21 is 0..20, so each string has 1 to 21 digits.
        const int nDigits = 1 + static_cast<int>(random() % 21);
        for (int d = 0; d < nDigits; ++d)
            digits += static_cast<char>('0' + random() % 10);
        // The dot may go at any place from before the first digit to after the last, giving forms
        // such as ".5" or "5.".
        digits.insert(random() % (digits.size() + 1), 1, '.');
        reals.push_back(digits == "." ? "0" : digits);
    }
    // n runs over odd numbers, and n/2 truncates. The first string is "4194304.5" for n = 8388609,
    // and each later one is one greater.
    for (uint32_t n = (1u << 23) + 1; n < (1u << 23) + 2000; n += 2) // float ties, odd halves
        reals.push_back(std::to_string(n / 2) + ".5");
    // Each value is written followed by its negation, so entry 2i is positive and 2i+1 negative in
    // both results below.
    std::string list = "[";
    for (const std::string& real : reals)
        list += " " + real + " -" + real;
    list += " ]";
    // The same text is read as MFFloat and MFTime and compared with from_chars for float and for
    // double.
    const standin::FieldValue floats =
        standin::ParseVrmlFieldValue(*standin::FindFieldType("MFFloat"), list);
    const standin::FieldValue times =
        standin::ParseVrmlFieldValue(*standin::FindFieldType("MFTime"), list);
    ASSERT_EQ(reals.size() * 2, floats.floats.size());
    ASSERT_EQ(reals.size() * 2, times.times.size());
    for (size_t i = 0; i < reals.size(); ++i) {
        float f = 0;
        double d = 0;
        const char* pEnd = reals[i].data() + reals[i].size();
        std::from_chars(reals[i].data(), pEnd, f);
        std::from_chars(reals[i].data(), pEnd, d);
        // EXPECT_EQ compares with ==, so it treats 0 and -0 as equal.
        EXPECT_EQ(f, floats.floats[2 * i]) << reals[i];
        EXPECT_EQ(-f, floats.floats[2 * i + 1]) << reals[i];
        EXPECT_EQ(d, times.times[2 * i]) << reals[i];
        EXPECT_EQ(-d, times.times[2 * i + 1]) << reals[i];
    }

    // A sign, hex, both ends of the int32 range, and leading zeros, which are read as decimal
    // ("0012" is 12).
    const standin::FieldValue ints = standin::ParseVrmlFieldValue(
        *standin::FindFieldType("MFInt32"),
        "[ 0 7 -1 +12 999999999 -999999999 1000000000 2147483647 -2147483648 0x7F 0012 ]");
    EXPECT_EQ((std::vector<int32_t>{0, 7, -1, 12, 999999999, -999999999, 1000000000, INT32_MAX,
                                    INT32_MIN, 0x7F, 12}),
              ints.ints);
    const struct {
        const char* pszText;
        const char* pszReason;
    } faults[] = {{"2147483648", "integer out of range"},
                  {"-2147483649", "integer out of range"},
                  {"123456789012345678901", "integer out of range"},
                  {"5.5", "malformed number"},
                  {"12x", "malformed number"},
                  {".5", "expected an integer"}};
    for (const auto& fault : faults) {
        try {
            standin::ParseVrmlFieldValue(*standin::FindFieldType("SFInt32"), fault.pszText);
            ADD_FAILURE() << fault.pszText << " was read";
        } catch (const standin::VrmlSyntaxError& error) {
            // Here the reason must match exactly, unlike the substring match used for whole
            // scenes.
            EXPECT_EQ(fault.pszReason, error.reason) << fault.pszText;
        }
    }
}

} // namespace
