// Worlds as modelling tools and authors write them, drawn by the registered stand-in viewer:
// files that name their textures and Inlines relative to themselves, Viewpoints under scaled
// Transforms, PROTO instances in every kind of node field, Background gradients, and headers
// and nodes that older exporters write.
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "ViewerTest.h"

namespace {

namespace fs = std::filesystem;

std::string Scene(const std::string& body) {
    return "#VRML V2.0 utf8\n" + body + "\n";
}

// Unlit shapes in one flat colour: what they cover reads back as exactly that colour.
std::string Flat(const std::string& geometry, const char* pszColor = "1 0 0") {
    return std::string("Shape { appearance Appearance { material Material { diffuseColor 0 0 0 "
                       "emissiveColor ") +
           pszColor + " } } geometry " + geometry + " }";
}

// A 1 x 1 24-bit BMP file of one colour.
std::string BmpFile(BYTE r, BYTE g, BYTE b) {
    std::string bmp = "BM";
    const auto put = [&bmp](uint32_t v, int nBytes) {
        for (int i = 0; i < nBytes; ++i)
            bmp += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(14 + 40 + 4, 4), put(0, 4), put(14 + 40, 4);
    put(40, 4), put(1, 4), put(1, 4), put(1, 2), put(24, 2), put(0, 4), put(4, 4), put(2835, 4),
        put(2835, 4), put(0, 4), put(0, 4);
    bmp += static_cast<char>(b), bmp += static_cast<char>(g), bmp += static_cast<char>(r);
    bmp += '\0'; // the row is padded to 4 bytes
    return bmp;
}

// The process's current folder, changed for the object's life.
class CurrentFolder {
public:
    explicit CurrentFolder(const fs::path& folder) : m_old(fs::current_path()) {
        fs::current_path(folder);
    }
    ~CurrentFolder() { fs::current_path(m_old); }

private:
    fs::path m_old;
};

class RenderWorlds : public DrawnViewerTest {
protected:
    // A world alone in a new viewer, drawn.
    CapturedFrame Draw(const std::string& body) {
        Restart();
        const std::vector<CComPtr<INodeObject>> roots = Load(Scene(body));
        EXPECT_FALSE(roots.empty()) << "refused: " << body;
        return Capture();
    }
};

// Pixels of one colour.
int CountLike(const CapturedFrame& frame, Rgb colour) {
    int n = 0;
    for (int y = 0; y < frame.nHeight; ++y)
        for (int x = 0; x < frame.nWidth; ++x)
            n += Near(frame.At(x, y), colour) ? 1 : 0;
    return n;
}

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

} // namespace

// Urls in a model file are relative to that file, wherever the process's current folder is.
TEST_F(RenderWorlds, AModelFilesRelativeUrlsAreTakenFromItsFolder) {
    const ScratchFolder world(L"velmora_world_urls");
    const ScratchFolder elsewhere(L"velmora_world_elsewhere");
    fs::create_directories(world.Path() / "parts");
    WriteBytes(world.Path() / "parts" / "box.wrl", Scene(Flat("Box {}", "0 0 1")));
    WriteBytes(world.Path() / "green.bmp", BmpFile(0, 255, 0));
    WriteBytes(
        world.Path() / "world.wrl",
        Scene("Group { children [\n"
              "  Transform { translation -1.5 0 0 children Inline { url \"parts/box.wrl\" } }\n"
              "  Transform { translation 1.5 0 0 children Shape {\n"
              "    appearance Appearance { texture ImageTexture { url \"green.bmp\" } }\n"
              "    geometry Box {} } } ] }"));
    {
        const CurrentFolder current(elsewhere.Path());
        ASSERT_TRUE(m_host.AddObjectFromModelFile(m_spEngine, m_spNodes,
                                                  CString((world.Path() / "world.wrl").c_str())));
    }
    PumpMessages();
    const CapturedFrame frame = Capture();
    const int x = frame.nWidth / 2, y = frame.nHeight / 2, d = frame.Pixels(1.5f);
    EXPECT_TRUE(Near(kBlue, frame.At(x - d, y))) << "inlined box: " << frame.At(x - d, y);
    EXPECT_TRUE(Near(kGreen, frame.At(x + d, y))) << "textured box: " << frame.At(x + d, y);
}

// A Viewpoint's position is in the coordinates of the groups above it, their scale included;
// what the camera sees is not scaled. fieldOfView spans the window's smaller side.
TEST_F(RenderWorlds, ScaledViewpointsAndFieldsOfViewShowWhatTheStandardSays) {
    const std::string box = Flat("Box {}");
    const int nDefault = CountLike(Draw("Viewpoint { position 0 0 10 }\n" + box), kRed);
    ASSERT_GT(nDefault, 200);
    const struct {
        const char* what;
        std::string world;
        double fRatio; // red pixels against the default view's
    } cases[] = {
        {"scaled up: the eye at 10",
         "Transform { scale 10 10 10 children Viewpoint { position "
         "0 0 1 } }\n" +
             box,
         1},
        {"scaled down: the eye at 10",
         "Transform { scale 0.01 0.01 0.01 children Viewpoint { position 0 0 1000 } }\n" + box, 1},
        {"scaled and moved: the eye at 10",
         "Transform { translation 0 0 5 scale 2 2 2 children Viewpoint { position 0 0 2.5 } }\n" +
             box,
         1},
        // tan(0.3927 / 2) / tan(0.7854 / 2) = 0.4776: the box looks 2.09 times as wide.
        {"half the field of view", "Viewpoint { position 0 0 10 fieldOfView 0.3927 }\n" + box,
         4.38},
    };
    for (const auto& c : cases) {
        const int nRed = CountLike(Draw(c.world), kRed);
        EXPECT_NEAR(nRed / double(nDefault), c.fRatio, 0.08 * c.fRatio)
            << c.what << ": " << nRed << " red pixels, " << nDefault << " in the default view";
    }
}

// A PROTO instance is its body's first node wherever a node of that kind may stand.
TEST_F(RenderWorlds, ProtoInstancesStandForTheirFirstBodyNode) {
    const std::string box = "geometry Box {}";
    const struct {
        const char* what;
        std::string world;
        Rgb center;
    } cases[] = {
        {"Material",
         "PROTO Red [] { Material { diffuseColor 0 0 0 emissiveColor 1 0 0 } }\n"
         "Shape { appearance Appearance { material Red {} } " +
             box + " }",
         kRed},
        {"Appearance",
         "PROTO Red [] { Appearance { material Material { diffuseColor 0 0 0 emissiveColor 1 0 0 "
         "} } }\nShape { appearance Red {} " +
             box + " }",
         kRed},
        {"geometry", "PROTO Ball [] { Sphere {} }\n" + Flat("Ball {}"), kRed},
        {"geometry with an interface",
         "PROTO Block [ field SFVec3f size 1 1 1 ] { Box { size IS size } }\n" +
             Flat("Block { size 2 2 2 }"),
         kRed},
        {"an instance in an instance",
         "PROTO Ball [] { Sphere {} }\nPROTO Wrapped [] { Ball {} }\n" + Flat("Wrapped {}"), kRed},
        {"texture",
         "PROTO Magenta [] { PixelTexture { image 1 1 3 0xFF00FF } }\n"
         "Shape { appearance Appearance { texture Magenta {} } " +
             box + " }",
         {255, 0, 255}},
        {"textureTransform: moved from between the two texels onto the second",
         "PROTO Moved [] { TextureTransform { translation 0.25 0 } }\n"
         "Shape { appearance Appearance { texture PixelTexture { image 2 1 3 0xFF0000 0x00FF00 } "
         "textureTransform Moved {} } " +
             box + " }",
         kGreen},
        {"coord and color",
         "PROTO Quad [] { Coordinate { point [-1 -1 0, 1 -1 0, 1 1 0, -1 1 0] } }\n"
         "PROTO Blue [] { Color { color [0 0 1] } }\n"
         "Shape { geometry IndexedFaceSet { coord Quad {} color Blue {} colorPerVertex FALSE "
         "coordIndex [0 1 2 3] colorIndex [0] } }",
         kBlue},
    };
    for (const auto& c : cases) {
        const CapturedFrame frame = Draw(c.world);
        EXPECT_TRUE(Near(c.center, frame.Center())) << c.what << ": " << frame.Center();
    }
}

// The sky and ground gradients surround the viewer at their angles and turn with the view.
TEST_F(RenderWorlds, BackgroundGradientsSurroundTheViewer) {
    const std::string background = "Background { skyColor [0 0 1, 1 1 1] skyAngle [1.5708] "
                                   "groundColor [0 1 0, 1 0 0] groundAngle [1.5708] }\n";
    const struct {
        const char* what;
        std::string world;
        Rgb center;
        Rgb edges; // the middle of the top and the bottom row
    } poles[] = {
        {"looking down: the ground's nadir colour",
         background + "Viewpoint { position 0 50 0 orientation 1 0 0 -1.5708 fieldOfView 0.3 }",
         kGreen, kGreen},
        {"looking up: the sky's zenith colour",
         background + "Viewpoint { position 0 -50 0 orientation 1 0 0 1.5708 fieldOfView 0.3 }",
         kBlue, kBlue},
        {"a Background turns with its Transform: upside down, the ground is overhead",
         "Transform { rotation 1 0 0 3.14159 children " + background +
             "}\nViewpoint { orientation 1 0 0 1.5708 fieldOfView 0.3 }",
         kGreen, kGreen},
        {"the ground ends at its last angle, and the sky shows beyond it",
         "Background { skyColor [0 0 1] groundColor [0 1 0, 0 1 0] groundAngle [0.1] }\n"
         "Viewpoint { orientation 1 0 0 -1.5708 fieldOfView 0.6 }",
         kGreen, kBlue},
    };
    for (const auto& c : poles) {
        const CapturedFrame frame = Draw(c.world);
        const int x = frame.nWidth / 2;
        EXPECT_TRUE(Near(c.center, frame.Center(), 40)) << c.what << ": " << frame.Center();
        for (const LONG y : {0L, frame.nHeight - 1})
            EXPECT_TRUE(Near(c.edges, frame.At(x, y), 40))
                << c.what << ": row " << y << " " << frame.At(x, y);
    }
    // Level, far from the origin: the sky above the horizon toward white, the ground below it
    // toward red.
    const CapturedFrame level = Draw(background + "Viewpoint { position 1000 0 1000 }");
    const Rgb top = level.At(level.nWidth / 2, 0);
    const Rgb bottom = level.At(level.nWidth / 2, level.nHeight - 1);
    EXPECT_GT(top.b, 200) << top;
    EXPECT_GT(top.r, 120) << top;
    EXPECT_GT(bottom.r, 120) << bottom;
    EXPECT_LT(bottom.b, 40) << bottom;
    // Shapes are drawn over it.
    const CapturedFrame shape =
        Draw(background + "Viewpoint { position 0 50 0 orientation 1 0 0 -1.5708 }\n" +
             Flat("Box { size 10 10 10 }", "1 1 0"));
    EXPECT_TRUE(Near({255, 255, 0}, shape.Center())) << shape.Center();
}

// Fog blends shapes toward its colour with their distance from the viewer (the box's front face
// is 9 units away) in the Fog's own units; the background is not fogged.
TEST_F(RenderWorlds, FogBlendsShapesByDistanceButNotTheBackground) {
    const std::string scene = "Background { skyColor 0 1 0 }\n" + Flat("Box { size 2 2 2 }");
    const struct {
        const char* what;
        std::string fog;
        float fFogShare; // of the fog's colour in the box's
    } cases[] = {
        {"no range, no fog", "Fog { color 0 0 1 visibilityRange 0 }", 0},
        {"linear: the distance's share of the range", "Fog { color 0 0 1 visibilityRange 20 }",
         0.45f},
        {"a range in scaled units",
         "Transform { scale 2 2 2 children Fog { color 0 0 1 visibilityRange 10 } }", 0.45f},
        {"beyond the range only fog", "Fog { color 0 0 1 visibilityRange 5 }", 1},
        {"exponential: 1 - exp(-1) at half the range",
         "Fog { color 0 0 1 fogType \"EXPONENTIAL\" visibilityRange 18 }", 0.63f},
    };
    for (const auto& c : cases) {
        const CapturedFrame frame = Draw(c.fog + "\n" + scene);
        const Rgb expected{static_cast<int>(255 * (1 - c.fFogShare) + 0.5f), 0,
                           static_cast<int>(255 * c.fFogShare + 0.5f)};
        EXPECT_TRUE(Near(expected, frame.Center(), 30)) << c.what << ": " << frame.Center();
        EXPECT_TRUE(Near(kGreen, frame.At(0, 0))) << c.what << ": " << frame.At(0, 0);
    }
}

// Text is drawn from the platform's glyph outlines, holes kept open, where its FontStyle puts it.
TEST_F(RenderWorlds, TextIsDrawnFromGlyphOutlinesWithTheirHoles) {
    const auto text = [](const std::string& string, const std::string& fontStyle) {
        return Flat("Text { string " + string + " fontStyle FontStyle { " + fontStyle + " } }");
    };
    // An O centred on the view: its ring is drawn, its middle is not.
    const CapturedFrame ring =
        Draw(text("\"O\"", "family \"SANS\" size 6 justify [\"MIDDLE\", \"MIDDLE\"]"));
    EXPECT_FALSE(Near(kRed, ring.Center())) << "the hole: " << ring.Center();
    int nRedAcross = 0;
    for (LONG x = 0; x < ring.nWidth; ++x)
        nRedAcross += Near(kRed, ring.At(x, ring.nHeight / 2)) ? 1 : 0;
    EXPECT_GT(nRedAcross, 10) << "both sides of the ring";
    // Justified to END, the text lies left of the origin; BEGIN, right of it.
    const CapturedFrame end = Draw(text("\"HHH\"", "size 2 justify \"END\""));
    const CapturedFrame begin = Draw(text("\"HHH\"", "size 2 justify \"BEGIN\""));
    const auto redHalves = [](const CapturedFrame& frame) {
        std::pair<int, int> n{0, 0};
        for (LONG y = 0; y < frame.nHeight; ++y)
            for (LONG x = 0; x < frame.nWidth; ++x)
                if (Near(kRed, frame.At(x, y)))
                    (x < frame.nWidth / 2 ? n.first : n.second)++;
        return n;
    };
    const auto endHalves = redHalves(end), beginHalves = redHalves(begin);
    EXPECT_GT(endHalves.first, 100);
    EXPECT_EQ(0, endHalves.second);
    EXPECT_EQ(0, beginHalves.first);
    EXPECT_GT(beginHalves.second, 100);
    // Bold glyphs cover more than plain ones; a length squeezes the line.
    const int nPlain = CountLike(Draw(text("\"HHH\"", "size 2 justify \"MIDDLE\"")), kRed);
    const int nBold =
        CountLike(Draw(text("\"HHH\"", "size 2 style \"BOLD\" justify \"MIDDLE\"")), kRed);
    EXPECT_GT(nBold, nPlain * 11 / 10) << nPlain << " plain";
    const int nSqueezed = CountLike(
        Draw(Flat(
            "Text { string \"HHH\" length 1 fontStyle FontStyle { size 2 justify \"MIDDLE\" } }")),
        kRed);
    EXPECT_LT(nSqueezed, nPlain * 3 / 4) << nPlain << " natural";
    // Lines spaced beyond any number are left out, and the first line and the rest are drawn.
    const CapturedFrame distant =
        Draw(text("[\"HHH\", \"HHH\"]", "size 1e30 spacing 1e30 justify \"MIDDLE\"") + "\n" +
             Flat("Box { size 0.5 0.5 0.5 }", "0 1 0"));
    EXPECT_TRUE(Near(kGreen, distant.Center()) || Near(kRed, distant.Center())) << distant.Center();
}

// Files that older exporters write and other viewers load: a comment after the header on its
// line, and the standard's Fog and VisibilitySensor.
TEST_F(RenderWorlds, ExportedFilesWithStandardContentLoad) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"header comment",
         "#VRML V2.0 utf8 Produced by Modeller 4.2, exporter 1.7\n" + Flat("Box {}")},
        {"header comment after a tab", "#VRML V2.0 utf8\t(c) 1998\r\n" + Flat("Box {}")},
        {"Fog and VisibilitySensor",
         Scene("Fog { color 0.5 0.5 0.5 fogType \"EXPONENTIAL\" visibilityRange 50 }\n"
               "DEF VS VisibilitySensor { center 0 0 0 size 2 2 2 enabled TRUE }\n"
               "DEF F Fog {}\nROUTE VS.isActive TO F.set_bind\n" +
               Flat("Box {}"))},
    };
    for (const auto& c : cases) {
        Restart();
        EXPECT_FALSE(Parse(c.text).empty()) << c.what;
    }
}
