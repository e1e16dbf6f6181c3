// The stand-in engine's VRML97 scene model and load checks: access kinds of the standard
// interfaces, ROUTEs kept between nodes, PROTO instances with their expanded bodies, Script
// fields that name their own Script, and files refused with a reason and a position.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VelmoraBase.h"
#include "atl/AtlResource.h"
#include "viewer/engine/EngineTestHooks.h"
#include "viewer/engine/NodeObject.h"
#include "viewer/engine/StandinEngine.h"
#include "viewer/engine/VrmlParser.h"
#include "viewer/engine/VrmlStandardNodes.h"

namespace {

using standin::FieldAccess;
using standin::NodeObject;

// Parse puts this header before every body, so the tests write only the scene.
const std::string kHeader = "#VRML V2.0 utf8\n";

// Parses through the C++ interface the engine's other parts use; everything parsed must be
// gone once the test lets go of it.
class VrmlSceneTest : public ::testing::Test {
protected:
    // The count taken here is compared in TearDown. m_roots is cleared first there, or the nodes
    // it still holds would show up as leaks.
    void SetUp() override { m_nObjectsAtStart = standin::LiveEngineObjects(); }
    void TearDown() override {
        m_roots.clear();
        EXPECT_EQ(m_nObjectsAtStart, standin::LiveEngineObjects()) << "engine-made objects leaked";
    }

    // Each call gets a fresh EngineState and replaces m_roots. A syntax error fails the test with
    // its reason and line:column, and leaves m_roots as it was.
    void Parse(const std::string& body) {
        try {
            m_roots =
                standin::ParseVrmlScene(std::make_shared<standin::EngineState>(), kHeader + body);
        } catch (const standin::VrmlSyntaxError& error) {
            FAIL() << error.reason << " at " << error.nLine << ":" << error.nColumn;
        }
    }
    // at() throws on a missing root rather than reading past the end.
    NodeObject& Root(size_t nIndex) { return *standin::AsStandinNode(m_roots.at(nIndex)); }
    // A missing name fails the expectation, and the -1 it returns converts to the largest size_t.
    static size_t Field(const NodeObject& node, const char* pszName) {
        const int nField = node.Type().FindField(pszName);
        EXPECT_GE(nField, 0) << pszName;
        return static_cast<size_t>(nField);
    }
    // The nIndex-th node held in an SFNode or MFNode field; at() throws when there is none.
    static NodeObject& Child(const NodeObject& node, const char* pszField, size_t nIndex = 0) {
        return *standin::AsStandinNode(node.Value(Field(node, pszField)).nodes.at(nIndex));
    }

    std::vector<CComPtr<INodeObject>> m_roots;
    LONG m_nObjectsAtStart = 0;
};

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
    // Each entry's type must exist and must have the member, with exactly the access listed.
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
    const int nTranslation = transform.FindField("translation");
    EXPECT_EQ(nTranslation, transform.FindEventIn("set_translation"));
    EXPECT_EQ(nTranslation, transform.FindEventOut("translation_changed"));
    // An exposedField's bare name is accepted as an eventIn too, besides set_translation.
    EXPECT_EQ(nTranslation, transform.FindEventIn("translation"));
    EXPECT_EQ(-1, transform.FindEventIn("set_bboxSize"));
    EXPECT_EQ(-1, transform.FindEventOut("bboxSize"));
    EXPECT_EQ(-1, transform.FindEventOut("addChildren"));
    // "_changed" alone names no field, so it matches nothing.
    EXPECT_EQ(-1, transform.FindEventIn("_changed"));
}

// T gets two routes: fraction_changed and its route to itself. P's two routes to X.set_translation
// and X.translation name the same field, so they are kept as one. Routes are held by their source
// node, in the order written.
TEST_F(VrmlSceneTest, RoutesJoinTheNamedMembersAndGoWithTheirNodes) {
    Parse("DEF T TimeSensor {} DEF P PositionInterpolator {} DEF X Transform {}\n"
          "ROUTE T.fraction_changed TO P.set_fraction\n"
          "ROUTE P.value_changed TO X.set_translation\n"
          "ROUTE P.value_changed TO X.translation\n"
          "ROUTE T.isActive TO T.set_enabled\n");
    NodeObject& clock = Root(0);
    NodeObject& path = Root(1);
    NodeObject& target = Root(2);
    ASSERT_EQ(2u, clock.Routes().size());
    EXPECT_EQ(Field(clock, "fraction_changed"), clock.Routes()[0].nFromField);
    EXPECT_EQ(&path, clock.Routes()[0].pTo);
    EXPECT_EQ(Field(path, "set_fraction"), clock.Routes()[0].nToField);
    EXPECT_EQ(&clock, clock.Routes()[1].pTo) << "a node may route to itself";
    ASSERT_EQ(1u, path.Routes().size()) << "the same route twice is one route";
    EXPECT_EQ(&target, path.Routes()[0].pTo);
    EXPECT_EQ(Field(target, "translation"), path.Routes()[0].nToField);

    // A node that goes away takes the routes into it along.
    m_roots.erase(m_roots.begin() + 1);
    // Erasing P drops T's route into it, leaving only T's route to itself: 2 becomes 1.
    EXPECT_EQ(1u, clock.Routes().size());
}

// Ball's body has two nodes, the Transform and the TimeSensor. Its three IS uses are diffuseColor
// IS set_tint, radius IS size and children IS extras, recorded in the order they appear.
TEST_F(VrmlSceneTest, PrototypeInstancesKeepTheirExpandedBodies) {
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
    ASSERT_EQ(2u, big.BodyNodes().size());
    NodeObject& body = *standin::AsStandinNode(big.BodyNodes()[0]);
    EXPECT_EQ("Transform", body.Type().name) << "the first body node is what the ball shows";
    NodeObject& shape = Child(body, "children", 0);
    NodeObject& sphere = Child(shape, "geometry");
    // The sphere's radius takes the instance's size of 2.5 through its IS.
    EXPECT_EQ(std::vector<float>{2.5f}, sphere.Value(Field(sphere, "radius")).floats);
    NodeObject& group = Child(body, "children", 1);
    // The instance's extras value (the Box) lands in the inner Group's children.
    EXPECT_EQ("Box", Child(group, "children").Type().name);
    NodeObject& clock = *standin::AsStandinNode(big.BodyNodes()[1]);
    EXPECT_EQ(1u, clock.Routes().size()) << "routes inside the body are kept";

    // One link per IS, from the interface member to the body member.
    ASSERT_EQ(3u, big.IsLinks().size());
    const NodeObject& material = Child(Child(shape, "appearance"), "material");
    // The first link joins set_tint to the Material's diffuseColor; the second joins size to the
    // Sphere.
    EXPECT_EQ(Field(big, "set_tint"), big.IsLinks()[0].nInterfaceField);
    EXPECT_EQ(&material, big.IsLinks()[0].spNode.p);
    EXPECT_EQ(Field(material, "diffuseColor"), big.IsLinks()[0].nNodeField);
    EXPECT_EQ(&sphere, big.IsLinks()[1].spNode.p);

    // Each instance has a body of its own, with the interface's defaults.
    NodeObject& small = Root(1);
    ASSERT_EQ(2u, small.BodyNodes().size());
    // The two instances do not share body nodes.
    EXPECT_NE(big.BodyNodes()[0].p, small.BodyNodes()[0].p);
    NodeObject& smallSphere =
        Child(Child(*standin::AsStandinNode(small.BodyNodes()[0]), "children"), "geometry");
    // Ball {} sets no size, so the interface default of 1 reaches the radius.
    EXPECT_EQ(std::vector<float>{1.0f}, smallSphere.Value(Field(smallSphere, "radius")).floats);
}

// S is used inside its own fields and G inside its own children, so each name is bound before its
// node's body is finished. self points back at S, around holds G and S, and the route inside the
// Group joins S to itself.
TEST_F(VrmlSceneTest, NodesMayBeNamedWhileTheirBodiesAreRead) {
    Parse("DEF G Group { children [\n"
          "  DEF S Script { field SFNode self USE S field MFNode around [ USE G USE S ]\n"
          "                 eventIn SFBool go eventOut SFBool done }\n"
          "] ROUTE S.done TO S.go }\n");
    NodeObject& group = Root(0);
    NodeObject& script = Child(group, "children");
    EXPECT_EQ(&script, standin::AsStandinNode(script.Value(Field(script, "self")).nodes.at(0)));
    EXPECT_EQ(2u, script.Value(Field(script, "around")).nodes.size());
    ASSERT_EQ(1u, script.Routes().size());
    EXPECT_EQ(Field(script, "go"), script.Routes()[0].nToField);

    // The Script outlives its group: the element naming the group goes, the rest stays.
    CComPtr<INodeObject> spScript(&script);
    // spScript keeps S alive. Clearing m_roots releases G, and S's reference to G goes with it,
    // leaving only S in around: 2 becomes 1.
    m_roots.clear();
    const NodeObject& alone = *standin::AsStandinNode(spScript);
    ASSERT_EQ(1u, alone.Value(Field(alone, "around")).nodes.size());
    EXPECT_EQ(&alone, standin::AsStandinNode(alone.Value(Field(alone, "around")).nodes[0]));
}

// Comments alone, PROTO declarations and EXTERNPROTO declarations create no root nodes. Each Parse
// replaces m_roots, so every case is checked on its own.
TEST_F(VrmlSceneTest, EmptyScenesAndPrototypeOnlyFilesHaveNoRoots) {
    for (const char* pszBody : {"", "# nothing\n", "PROTO P [] { Group {} }\n",
                                "EXTERNPROTO E [ field SFInt32 n ] [ \"e.wrl#E\" \"f.wrl\" ]"}) {
        Parse(pszBody);
        EXPECT_TRUE(m_roots.empty()) << pszBody;
    }
}

} // namespace
