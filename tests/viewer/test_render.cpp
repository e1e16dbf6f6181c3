// The viewer draws the scene: small scenes loaded into the registered stand-in control and
// checked by the pixels it reads back after drawing them.
#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestData.h"
#include "TestFiles.h"
#include "ViewerTest.h"
#include "atl/AtlResource.h"
#include "viewer/engine/EngineTestHooks.h"

namespace {

std::string Scene(const std::string& body) {
    return "#VRML V2.0 utf8\n" + body + "\n";
}

// A temporary file that is removed with the object.
class TempFile {
public:
    // The file is written in binary mode into the system temporary folder, so the bytes on disk
    // match content exactly, embedded zero bytes included.
    TempFile(const wchar_t* pszName, const std::string& content) {
        wchar_t szFolder[MAX_PATH];
        ::GetTempPathW(MAX_PATH, szFolder);
        m_path = std::wstring(szFolder) + pszName;
        FILE* f = _wfopen(m_path.c_str(), L"wb");
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
    }
    ~TempFile() { ::DeleteFileW(m_path.c_str()); }
    const std::wstring& Path() const { return m_path; }
    std::string Url() const {
        std::string url = "file:///";
        for (wchar_t c : m_path)
            url += c == L'\\' ? '/' : static_cast<char>(c);
        return url;
    }

private:
    std::wstring m_path;
};

// A 2 x 2 24-bit BMP file of one colour.
std::string BmpFile(BYTE r, BYTE g, BYTE b) {
    // The file header's size field is 14 + 40 + 16 = 70: 14 bytes of file header, 40 of info
    // header and 16 of pixels, since each of the two rows holds 2 x 3 colour bytes plus 2 padding
    // bytes.
    std::string bmp = "BM";
    // Every multi-byte field in a BMP header is little-endian, so both helpers write the low byte
    // first.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto put16 = [&](uint16_t v) {
        bmp += static_cast<char>(v & 0xFF), bmp += static_cast<char>(v >> 8);
    };
    put32(14 + 40 + 16), put32(0), put32(14 + 40);
    // The info header gives width 2, height 2, one plane, 24 bits per pixel, no compression and a
    // 16-byte image.
    put32(40), put32(2), put32(2), put16(1), put16(24), put32(0), put32(16), put32(2835),
        put32(2835), put32(0), put32(0);
    for (int row = 0; row < 2; ++row) {
        for (int px = 0; px < 2; ++px)
            bmp += static_cast<char>(b), bmp += static_cast<char>(g), bmp += static_cast<char>(r);
        bmp += std::string(2, '\0'); // rows are padded to 4 bytes
    }
    return bmp;
}

class Render : public DrawnViewerTest {
protected:
    // Writes an SFNode field of a node through the engine's field interfaces.
    void SetNodeField(INodeObject* pNode, const wchar_t* pszField, INodeObject* pValue) {
        // SetNodeField finds the field by name through the Fields collection, then needs the
        // SFNode interface of that field to write a node into it.
        CComPtr<IFieldsCollection> spFields;
        CComPtr<IFieldObject> spField;
        CComPtr<ISFNodeObject> spNodeField;
        // ASSERT_EQ inside a void helper returns from the helper only, and the calling test
        // carries on with the fatal failure already recorded.
        ASSERT_EQ(S_OK, pNode->get_Fields(&spFields));
        CUniqueBstr bstrName(::SysAllocString(pszField));
        VARIANT varKey;
        ::VariantInit(&varKey);
        // The VARIANT borrows the string that bstrName owns and is never cleared, so the string is
        // freed once, when bstrName goes out of scope.
        varKey.vt = VT_BSTR;
        varKey.bstrVal = bstrName.get();
        ASSERT_EQ(S_OK, spFields->get_Item(&varKey, &spField));
        ASSERT_EQ(S_OK, spField.QueryInterface(&spNodeField));
        ASSERT_EQ(S_OK, spNodeField->put_Value(pValue));
    }
    // The centre pixel of a scene drawn alone.
    Rgb CenterOf(const std::string& body) {
        Load(Scene(body));
        return Capture().Center();
    }
};

// Unlit shapes in one flat colour: what they cover reads back as exactly that colour.
std::string Flat(const std::string& geometry, const char* pszColor = "1 0 0") {
    // The diffuse colour is black and only the emissive colour is set, so lights add nothing and
    // the covered pixels read back as the given colour.
    return std::string("Shape { appearance Appearance { material Material { diffuseColor 0 0 0 "
                       "emissiveColor ") +
           pszColor + " } } geometry " + geometry + " }";
}

// One blue sky, kept as a constant so that it can be put in front of any scene body.
const char kBlueSky[] = "Background { skyColor 0 0 1 }\n";

} // namespace

TEST_F(Render, ABoxFillsTheCenterOnTheSkyColour) {
    // The box is unlit and emissive red, so it reads back as pure red at the centre, while the
    // corners lie outside it and must match the sky colour with no tolerance at all.
    Load(Scene(kBlueSky + Flat("Box {}")));
    const CapturedFrame frame = Capture();
    EXPECT_TRUE(Near({255, 0, 0}, frame.Center())) << frame.Center();
    EXPECT_TRUE(Near({0, 0, 255}, frame.At(0, 0), 0)) << frame.At(0, 0);
    EXPECT_TRUE(Near({0, 0, 255}, frame.At(frame.nWidth - 1, frame.nHeight - 1), 0));
}

// Each case has a least number of pixels that are not black; a count of 0 instead demands that
// nothing be drawn, as with a Cylinder whose side, top and bottom are all turned off.
TEST_F(Render, EveryGeometryNodeDraws) {
    const struct {
        const char* name;
        std::string geometry;
        int nMinPixels;
    } cases[] = {
        {"Box", "Box { size 1 1 1 }", 200},
        {"Sphere", "Sphere { radius 0.6 }", 200},
        {"Cone", "Cone {}", 200},
        {"Cylinder", "Cylinder { radius 0.5 }", 200},
        {"Cylinder without parts", "Cylinder { side FALSE top FALSE bottom FALSE }", 0},
        {"IndexedFaceSet (non-convex, ccw FALSE)",
         "IndexedFaceSet { ccw FALSE solid FALSE coord Coordinate { point [0 0 0, 2 0 0, 2 1 0, "
         "1 1 0, 1 2 0, 0 2 0] } coordIndex [0 1 2 3 4 5] }",
         200},
        {"IndexedLineSet",
         "IndexedLineSet { coord Coordinate { point [-2 0 0, 2 0 0, 0 -2 0, 0 2 0] } coordIndex "
         "[0 1 -1 2 3] }",
         20},
        {"PointSet", "PointSet { coord Coordinate { point [0 0 0, 0.5 0.5 0] } }", 1},
        {"ElevationGrid",
         "ElevationGrid { xDimension 3 zDimension 3 xSpacing 1 zSpacing 1 height [0 0 0 0 1 0 0 0 "
         "0] solid FALSE }",
         200},
        {"Extrusion", "Extrusion { spine [0 -1 0, 0 1 0] }", 200},
        {"Text", "Text { string \"hello\" }", 200},
    };
    // One Shape, seen from above and in front so that flat pieces in any plane show; each
    // case writes its geometry into it.
    const std::vector<CComPtr<INodeObject>> roots = Load(
        Scene("Viewpoint { position 0 3 3 orientation 1 0 0 -0.785 }\n" + Flat("NULL", "1 1 1")));
    // The two roots are the Viewpoint and the Shape, in file order, so roots[1] is the Shape whose
    // geometry each case replaces.
    ASSERT_EQ(2u, roots.size());
    // The scene is loaded once; each case only rewrites the Shape's geometry field, so every case
    // also checks that a geometry swap on a live scene shows in the next frame.
    for (const auto& c : cases) {
        // The geometry node is parsed on its own from a scene whose only root it is, and the
        // assertion checks that it really parsed to one node.
        const std::vector<CComPtr<INodeObject>> geometry = Parse(Scene(c.geometry));
        ASSERT_EQ(1u, geometry.size()) << c.name;
        SetNodeField(roots[1], L"geometry", geometry[0]);
        const int nDrawn = Capture().CountNotLike({0, 0, 0});
        if (c.nMinPixels == 0)
            EXPECT_EQ(0, nDrawn) << c.name;
        else
            EXPECT_GE(nDrawn, c.nMinPixels) << c.name;
    }
}

// With the headlight off, the DirectionalLight is the only light, so the dark side of the sphere
// has nothing to light it.
TEST_F(Render, LightsShadeTheSurfaces) {
    // The headlight is off: a light from +X shines on the right half of a grey sphere only.
    Load(Scene("NavigationInfo { headlight FALSE }\n"
               "DirectionalLight { direction -1 0 0 }\n"
               "Shape { appearance Appearance { material Material {} } geometry Sphere {} }"));
    const CapturedFrame lit = Capture();
    // The two samples lie at equal offsets to the right of the centre and to the left of it, one
    // on the side that faces the light and one on the side that faces away.
    const Rgb toward = lit.At(lit.nWidth / 2 + lit.Pixels(0.5f), lit.nHeight / 2);
    const Rgb away = lit.At(lit.nWidth / 2 - lit.Pixels(0.5f), lit.nHeight / 2);
    EXPECT_GT(toward.r, away.r + 60) << toward << " " << away;
    EXPECT_LT(away.r, 20) << "only the light's side is lit";
}

// The DirectionalLight sits in the first Group next to the left box only; the right box is outside
// that Group and must stay dark even though the light points at both.
TEST_F(Render, ADirectionalLightLightsOnlyItsOwnGroup) {
    Load(Scene("NavigationInfo { headlight FALSE }\n"
               "Group { children [ DirectionalLight { direction 0 0 -1 }\n"
               "  Transform { translation -1.5 0 0 children Shape { appearance Appearance {\n"
               "    material Material { diffuseColor 1 1 1 } } geometry Box {} } } ] }\n"
               "Transform { translation 1.5 0 0 children Shape { appearance Appearance {\n"
               "    material Material { diffuseColor 1 1 1 } } geometry Box {} } }"));
    const CapturedFrame frame = Capture();
    const Rgb inside = frame.At(frame.nWidth / 2 - frame.Pixels(1.5f), frame.nHeight / 2);
    const Rgb outside = frame.At(frame.nWidth / 2 + frame.Pixels(1.5f), frame.nHeight / 2);
    EXPECT_GT(inside.r, 150) << inside;
    EXPECT_LT(outside.r, 20) << outside;
}

TEST_F(Render, TransparentShapesBlendWithWhatIsBehind) {
    // The half-transparent blue box is nearer the viewer than the red one, so an even blend gives
    // about 128 red and 128 blue at the centre.
    const Rgb center = CenterOf(Flat("Box {}") + "\nTransform { translation 0 0 2 children " +
                                "Shape { appearance Appearance { material Material { "
                                "diffuseColor 0 0 0 emissiveColor 0 0 1 transparency 0.5 } } "
                                "geometry Box { size 1 1 1 } } }");
    EXPECT_TRUE(Near({128, 0, 128}, center, 20)) << center;
}

TEST_F(Render, TexturesColourTheSurface) {
    const TempFile green(L"velmora_render_green.bmp", BmpFile(0, 255, 0));
    // Behind a real PNG signature lies text that cannot be decoded, so this file starts out
    // looking like an image and then fails to load.
    const TempFile corrupt(L"velmora_render_corrupt.png", "\x89PNG\r\n\x1a\nnot really");
    // No Material is given, so a texture that loads shows its own colours unlit, and a shape whose
    // textures all fail shows plain white.
    const auto textured = [](const std::string& texture) {
        return "Shape { appearance Appearance { texture " + texture + " } geometry Box {} }";
    };
    const struct {
        const char* what;
        std::string shape;
        Rgb center;
    } cases[] = {
        {"image file", textured("ImageTexture { url \"" + green.Url() + "\" }"), {0, 255, 0}},
        {"first usable url",
         textured("ImageTexture { url [\"missing.png\" \"" + corrupt.Url() + "\" \"" + green.Url() +
                  "\"] }"),
         {0, 255, 0}},
        {"missing and corrupt files: drawn untextured",
         textured("ImageTexture { url [\"no/such.png\" \"" + corrupt.Url() + "\"] }"),
         {255, 255, 255}},
        {"pixels", textured("PixelTexture { image 1 1 3 0xFF00FF }"), {255, 0, 255}},
    };
    // Restart comes before each case, so no case is drawn over the scene of the case before it.
    for (const auto& c : cases) {
        Restart();
        const Rgb center = CenterOf(c.shape);
        EXPECT_TRUE(Near(c.center, center)) << c.what << ": " << center;
    }
}

TEST_F(Render, GroupingNodesPlaceAndChooseWhatIsDrawn) {
    const TempFile inlined(L"velmora_render_inline.wrl", Scene(Flat("Box {}", "0 1 0")));
    const Rgb red{255, 0, 0}, green{0, 255, 0}, black{0, 0, 0};
    // The scale works about the centre: a point p moves to 2 + 1 + 3 x (p - 1), so the half-size
    // box at 0 lands on 0 again, at 1.5 units wide, and it still covers the centre. The default
    // view is 10 units from LOD's centre, past range 5, so level 1 (green) is chosen. The first
    // Viewpoint is bound, so the view sits at x = 3 in front of the shifted box.
    const struct {
        const char* what;
        std::string scene;
        Rgb center;
    } cases[] = {
        {"Transform moves the box aside",
         "Transform { translation 3 0 0 children " + Flat("Box {}") + " }", black},
        {"Transform scales about its centre",
         "Transform { center 1 0 0 scale 3 3 3 translation 2 0 0 children " +
             Flat("Box { size 0.5 0.5 0.5 }") + " }",
         red},
        {"Group, Anchor and Collision draw their children",
         "Group { children Anchor { children Collision { children " + Flat("Box {}") + " } } }",
         red},
        {"Switch draws its chosen child",
         "Switch { whichChoice 1 choice [" + Flat("Box {}") + " " + Flat("Box {}", "0 1 0") + "] }",
         green},
        {"Switch without a choice draws nothing",
         "Switch { whichChoice 7 choice [" + Flat("Box {}") + "] }", black},
        {"LOD picks the level for the distance (10 from the default view)",
         "LOD { range [5] level [" + Flat("Box {}") + " " + Flat("Box {}", "0 1 0") + "] }", green},
        {"Billboard turns a quad that would be edge-on toward the viewer",
         "Transform { rotation 0 1 0 1.5708 children Billboard { children " +
             Flat("IndexedFaceSet { coord Coordinate { point [-1 -1 0, 1 -1 0, 1 1 0, -1 1 0] "
                  "} coordIndex [0 1 2 3] }") +
             " } }",
         red},
        {"a bound Viewpoint sets the view",
         "Viewpoint { position 3 0 10 } Viewpoint { position -3 0 10 } Transform { "
         "translation 3 0 0 children " +
             Flat("Box {}") + " }",
         red},
        {"a Viewpoint in a turned Transform looks where the turn points it",
         "Transform { rotation 0 1 0 1.5708 children Viewpoint { position 0 0 10 } }\n" +
             Flat("Box {}"),
         red},
        {"a PROTO instance draws its body's first node",
         "PROTO GreenBox [] { " + Flat("Box {}", "0 1 0") + " " + Flat("Sphere {}") +
             " } GreenBox {}",
         green},
        {"Inline draws the file it names", "Inline { url \"" + inlined.Url() + "\" }", green},
        {"Inline of a missing file draws nothing", "Inline { url \"no/such/file.wrl\" }", black},
    };
    // Each case gets a fresh start so that the Viewpoints, Switch choices and PROTOs of one case
    // cannot leak into the next.
    for (const auto& c : cases) {
        Restart();
        const Rgb center = CenterOf(c.scene);
        EXPECT_TRUE(Near(c.center, center)) << c.what << ": " << center;
    }
}

// Out-of-range indices, huge or negative dimensions, empty arrays, degenerate spines, zero scales,
// an unreachable Inline and out-of-range material values must each be dropped without taking the
// rest of the scene down.
TEST_F(Render, HostileGeometryIsSkippedAndTheRestIsDrawn) {
    // Each scene ends with a red box in the centre that must still be drawn.
    const char* const scenes[] = {
        "Shape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 0 1 0] } "
        "coordIndex [0 1 2147483647 -1 5 -9 0 1 2] colorIndex [99] color Color { color [] } "
        "normal Normal { vector [0 0 1] } normalIndex [-5 7 100000] texCoordIndex [-3] } }",
        "Shape { geometry ElevationGrid { xDimension 2147483647 zDimension 2147483647 height [1 "
        "2] } }",
        "Shape { geometry ElevationGrid { xDimension -4 zDimension 3 height [] } }",
        "Shape { geometry Extrusion { spine [0 0 0] crossSection [] scale [0 0] } }",
        "Shape { geometry Extrusion { spine [0 0 0, 0 0 0, 0 0 0] orientation [0 0 0 0] } }",
        "Shape { geometry IndexedLineSet { coord Coordinate { point [0 0 0] } coordIndex [0 0 "
        "-1 3 4] colorIndex [8] color Color { color [1 0 0] } } }",
        "Shape { geometry Sphere { radius -1 } } Shape { geometry Box { size 0 -1 1e30 } }",
        "Transform { scale 0 0 0 children Shape { geometry Cone {} } }",
        "Switch { whichChoice -2147483648 choice [] } LOD { range [-1 1e30] level [] }",
        "Inline { url [\"\" \"http://127.0.0.1:1/x.wrl\" \"C:\\\\no\\\\such.wrl\"] }",
        "Shape { appearance Appearance { material Material { transparency 7 shininess -3 "
        "diffuseColor 9 -9 0 } textureTransform TextureTransform { scale 0 0 } } geometry "
        "IndexedFaceSet { coord Coordinate { point [] } coordIndex [0 1 2] } }",
    };
    for (const char* pszScene : scenes) {
        Restart();
        // The small red box comes after the hostile nodes, so it is drawn only if they did not
        // stop the rest of the scene from being drawn.
        const Rgb center =
            CenterOf(std::string(pszScene) + "\n" + Flat("Box { size 0.5 0.5 0.5 }"));
        EXPECT_TRUE(Near({255, 0, 0}, center)) << pszScene << ": " << center;
    }
}

TEST_F(Render, ReplacingTheSceneKeepsMemoryFlat) {
    // A single empty Shape is the one root; each round swaps both of its fields.
    const std::vector<CComPtr<INodeObject>> roots = Load(Scene("Shape {}"));
    ASSERT_EQ(1u, roots.size());
    const auto replace = [&](int nRound) {
        // A fresh mesh and a fresh texture each round; the old ones must go.
        std::string points;
        // Point i sits at (i % 7, i / 7 % 13, nRound % 3); for example point 8 is (1, 1, z), so
        // the face 0 1 8 7 is a unit square. Because z follows the round, each mesh differs from
        // the one just before it.
        for (int i = 0; i < 2000; ++i)
            points += std::to_string(i % 7) + " " + std::to_string(i / 7 % 13) + " " +
                      std::to_string(nRound % 3) + ", ";
        // Each round parses a new Appearance with a 2 x 2 PixelTexture and a new IndexedFaceSet,
        // so each round hands the renderer new objects to cache.
        const std::vector<CComPtr<INodeObject>> parts = Parse(
            Scene("Appearance { texture PixelTexture { image 2 2 3 0xFF0000 0x00FF00 0x0000FF "
                  "0xFFFFFF } }\nIndexedFaceSet { coord Coordinate { point [" +
                  points + "] } coordIndex [0 1 8 7 -1 2 3 10 9] }"));
        ASSERT_EQ(2u, parts.size());
        SetNodeField(roots[0], L"appearance", parts[0]);
        SetNodeField(roots[0], L"geometry", parts[1]);
        // Capture draws a frame, so the renderer builds and caches the new mesh and texture before
        // the next round replaces them.
        Capture();
    };
    const auto workingSet = [] {
        PROCESS_MEMORY_COUNTERS counters{};
        counters.cb = sizeof(counters);
        ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters));
        return counters.WorkingSetSize;
    };
    // Ten rounds first let caches and allocators settle, so the baseline is taken at a steady
    // state rather than from a cold start.
    for (int i = 0; i < 10; ++i)
        replace(i);
    LONG nCachedBefore = -1;
    ASSERT_EQ(S_OK, m_spHooks->get_RenderCacheCount(&nCachedBefore));
    const SIZE_T nBefore = workingSet();
    for (int i = 10; i < 110; ++i)
        replace(i);
    LONG nCachedAfter = -1;
    ASSERT_EQ(S_OK, m_spHooks->get_RenderCacheCount(&nCachedAfter));
    // The cache must hold exactly the current mesh, image and GL texture, and no more than that
    // after 100 further rounds; the working set may grow at most 10% over those rounds.
    EXPECT_EQ(3, nCachedBefore) << "one mesh, one image, one GL texture";
    EXPECT_EQ(nCachedBefore, nCachedAfter);
    EXPECT_LT(static_cast<double>(workingSet()), static_cast<double>(nBefore) * 1.1)
        << nBefore << " bytes before";
}

namespace {

// A PNG file of 8-bit samples (colour type 0 grey, 2 RGB, 4 grey and alpha, 6 RGBA), its
// pixel data in uncompressed deflate blocks.
std::string PngFile(uint32_t nWidth, uint32_t nHeight, int nColorType,
                    const std::vector<BYTE>& samples) {
    // PNG stores its integers big-endian, so the high byte is written first.
    const auto put32 = [](std::string& s, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            s += static_cast<char>((v >> shift) & 0xFF);
    };
    // This is the bitwise CRC-32 that PNG puts after each chunk; 0u - (crc & 1) is all ones when
    // the low bit is set and zero when it is not, so the polynomial is XORed in only when a 1 bit
    // is shifted out.
    const auto crc32 = [](const std::string& bytes) {
        uint32_t crc = 0xFFFFFFFFu;
        for (const char c : bytes) {
            crc ^= static_cast<BYTE>(c);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
        return ~crc;
    };
    std::string png = "\x89PNG\r\n\x1a\n";
    // A chunk is its data length, then its type and data, then a CRC that covers the type and data
    // but not the length.
    const auto chunk = [&](const char* pszType, const std::string& data) {
        put32(png, static_cast<uint32_t>(data.size()));
        const std::string typed = pszType + data;
        png += typed;
        put32(png, crc32(typed));
    };
    std::string header;
    put32(header, nWidth), put32(header, nHeight);
    // After width and height come bit depth 8, the colour type, and zero for compression, filter
    // and interlace.
    header += {8, static_cast<char>(nColorType), 0, 0, 0};
    chunk("IHDR", header);
    // Each row starts with filter type 0 (none).
    const size_t nRowBytes = samples.size() / nHeight;
    std::string raw;
    for (uint32_t y = 0; y < nHeight; ++y) {
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(&samples[y * nRowBytes]), nRowBytes);
    }
    // This is the Adler-32 checksum of the filtered rows, which a zlib stream must end with,
    // stored big-endian as (b << 16) | a.
    uint32_t a = 1, b = 0;
    for (const char c : raw)
        a = (a + static_cast<BYTE>(c)) % 65521, b = (b + a) % 65521;
    // All the filtered data goes into one stored deflate block, whose length field is 16 bits
    // wide, so the rows must total at most 65535 bytes; the tests use 1x1 images.
    const uint16_t nLength = static_cast<uint16_t>(raw.size());
    std::string zlib = "\x78\x01\x01";
    // The stored block's length and its ones' complement are written little-endian, unlike the PNG
    // fields around them.
    zlib += {static_cast<char>(nLength & 0xFF), static_cast<char>(nLength >> 8),
             static_cast<char>(~nLength & 0xFF), static_cast<char>((~nLength >> 8) & 0xFF)};
    zlib += raw;
    put32(zlib, (b << 16) | a);
    chunk("IDAT", zlib);
    chunk("IEND", "");
    return png;
}

} // namespace

TEST_F(Render, TextureAlphaBlendsAndIntensityTexturesModulateTheColour) {
    // A 1x1 RGBA image: opaque blue at alpha 128 in one file and alpha 255 in the other.
    const TempFile blueHalf(L"velmora_render_blue_half.png", PngFile(1, 1, 6, {0, 0, 255, 128}));
    const TempFile blueOpaque(L"velmora_render_blue_opaque.png",
                              PngFile(1, 1, 6, {0, 0, 255, 255}));
    const TempFile greyHalf(L"velmora_render_grey.png", PngFile(1, 1, 0, {128}));
    // A 1x1 grey-and-alpha image with full grey and zero alpha, so it is fully clear.
    const TempFile greyClear(L"velmora_render_grey_clear.png", PngFile(1, 1, 4, {255, 0}));
    // The textured box stands in front of a red one and comes first, so it is drawn first
    // unless blended shapes wait for the opaque ones; the lit material is green (the headlight
    // meets the front face square on, so the face shows the diffuse colour itself).
    const auto inFront = [](const std::string& appearance) {
        return "Transform { translation 0 0 2 children Shape { appearance Appearance { " +
               appearance + " } geometry Box { size 1 1 1 } } }\n" + Flat("Box {}");
    };
    // With a green diffuse colour and the headlight meeting the face square on, intensity textures
    // should scale the green and RGB textures should replace it.
    const std::string green = "material Material { diffuseColor 0 1 0 } ";
    // As worked examples: intensity 0xFF at alpha 0x80 gives half white over red, which is 255,
    // 128, 128. RGBA blue at alpha 0x80 gives 128, 0, 128 whatever the material's transparency. An
    // intensity of 0x80 on green gives 0, 128, 0.
    const struct {
        const char* what;
        std::string appearance;
        Rgb center;
    } cases[] = {
        {"intensity and alpha pixels, unlit white",
         "texture PixelTexture { image 1 1 2 0xFF80 }",
         {255, 128, 128}},
        {"RGBA pixels: their alpha replaces the material's transparency",
         "material Material { transparency 0.9 } texture PixelTexture { image 1 1 4 0x0000FF80 }",
         {128, 0, 128}},
        {"clear RGBA pixels show what is behind",
         "texture PixelTexture { image 1 1 4 0x0000FF00 }",
         {255, 0, 0}},
        {"intensity pixels modulate the diffuse colour",
         green + "texture PixelTexture { image 1 1 1 0x80 }",
         {0, 128, 0}},
        {"RGB pixels replace the diffuse colour",
         green + "texture PixelTexture { image 1 1 3 0x0000FF }",
         {0, 0, 255}},
        {"RGBA file", "texture ImageTexture { url \"" + blueHalf.Url() + "\" }", {128, 0, 128}},
        {"opaque RGBA file: the material's transparency applies",
         "material Material { diffuseColor 1 1 1 transparency 0.5 } texture ImageTexture { url \"" +
             blueOpaque.Url() + "\" }",
         {128, 0, 128}},
        {"grey file modulates the diffuse colour",
         green + "texture ImageTexture { url \"" + greyHalf.Url() + "\" }",
         {0, 128, 0}},
        {"clear grey and alpha file",
         "texture ImageTexture { url \"" + greyClear.Url() + "\" }",
         {255, 0, 0}},
    };
    // The red box behind the textured one is what any blending mixes with, so its colour is part
    // of each expected value.
    for (const auto& c : cases) {
        Restart();
        const Rgb center = CenterOf(inFront(c.appearance));
        EXPECT_TRUE(Near(c.center, center)) << c.what << ": " << center;
    }
}

// The near and far clipping planes have to follow the model's size and distance: a box 2 m across
// at 8 m, one 2 cm across at 4 cm, and a wall 100 km off behind a nearby box must all leave red at
// the centre.
TEST_F(Render, ModelsOfAnyScaleAreDrawn) {
    const struct {
        const char* what;
        std::string scene;
    } cases[] = {
        {"a model in millimetres seen from 8 m",
         "Viewpoint { position 0 0 8000 }\n" + Flat("Box { size 2000 2000 2000 }")},
        {"a part of 2 cm seen from 4 cm",
         "Viewpoint { position 0 0 0.04 }\n" + Flat("Box { size 0.02 0.02 0.02 }")},
        {"a box in front of a wall 100 km away",
         "Viewpoint { position 0 0 10 }\n" + Flat("Box {}") + "\n" +
             Flat("IndexedFaceSet { coord Coordinate { point [-1e6 -1e6 -1e5, 1e6 -1e6 -1e5, "
                  "1e6 1e6 -1e5, -1e6 1e6 -1e5] } coordIndex [0 1 2 3] }",
                  "0 1 0")},
    };
    for (const auto& c : cases) {
        Restart();
        const Rgb center = CenterOf(c.scene);
        EXPECT_TRUE(Near({255, 0, 0}, center)) << c.what << ": " << center;
    }
}

TEST_F(Render, GzipCompressedModelsLoadAndBrokenOnesAreRefused) {
    // A red box saved gzip-compressed (with dynamic Huffman codes), as many exporters save
    // their .wrl files.
    const std::string gzipped = ReadBytes(TestDataPath(L"box_gzipped.wrl")).value_or("");
    // ReadBytes falls back to an empty string when the data file cannot be read, and this
    // assertion stops the test in that case before any bytes are cut or changed.
    ASSERT_GT(gzipped.size(), 20u);
    std::string wrongChecksum = gzipped;
    // In a gzip file the last 8 bytes are the CRC-32 and then the length of the data, so this
    // flips one bit of the stored CRC and leaves the compressed data whole.
    wrongChecksum[gzipped.size() - 8] ^= 1;
    std::string wrongCode = gzipped;
    // XORing a byte in the middle with 0x55 damages the compressed stream itself.
    wrongCode[gzipped.size() / 2] ^= 0x55;
    const struct {
        const char* what;
        std::string bytes;
        bool bLoads;
    } cases[] = {
        {"whole", gzipped, true},
        {"cut in half", gzipped.substr(0, gzipped.size() / 2), false},
        {"wrong checksum", wrongChecksum, false},
        {"a damaged code", wrongCode, false},
        {"the magic bytes alone", gzipped.substr(0, 2), false},
    };
    for (const auto& c : cases) {
        Restart();
        const TempFile file(L"velmora_render_gzipped.wrl", c.bytes);
        // A model that is refused must report failure and add nothing, so the centre then stays
        // black; the whole file must load and show its red box.
        EXPECT_EQ(c.bLoads,
                  m_host.AddObjectFromModelFile(m_spEngine, m_spNodes, file.Path().c_str()))
            << c.what;
        const Rgb center = Capture().Center();
        EXPECT_TRUE(Near(c.bLoads ? Rgb{255, 0, 0} : Rgb{0, 0, 0}, center))
            << c.what << ": " << center;
    }
}

TEST_F(Render, NumbersExportersWroteOutOfRangeLoadAndTheRestIsDrawn) {
    // MSVC's spellings of NaN and infinity, and doubles beyond a float. The red box shares the
    // line: read as a comment, the spelling would take the box and the list's end with it.
    const char* const values[] = {"-1.#IND00",          "1.#QNAN0", "1.#INF00",
                                  "-1.#IND000000e+000", "1e39",     "-1e-50"};
    for (const char* pszValue : values) {
        Restart();
        // The odd value sits in the normal of a triangle off to the right, at x from 2 to 3, so it
        // cannot cover the centre; only the red box can make the centre red.
        const Rgb center = CenterOf(
            "Shape { geometry IndexedFaceSet { coord Coordinate { point [2 0 0, 3 0 0, 2 1 0] } "
            "coordIndex [0 1 2] normal Normal { vector [" +
            std::string(pszValue) + " 0 1, 0 0 1, 0 0 1] } } } " +
            Flat("Box { size 0.5 0.5 0.5 }"));
        EXPECT_TRUE(Near({255, 0, 0}, center)) << pszValue << ": " << center;
    }
}

// A model's roots reach the scene one change each; were each change to update the whole scene,
// a file of many root shapes would load in quadratic time. Against the same shapes under one
// Group, loaded into the same scene before them.
TEST_F(Render, ManyRootNodesLoadAboutAsFastAsOneGroupOfThem) {
    // 2000 tiny boxes, loaded once under one Group and once as 2000 separate roots.
    std::string shapes;
    for (int i = 0; i < 2000; ++i)
        shapes += "Shape { geometry Box { size 0.01 0.01 0.01 } }\n";
    const auto secondsToFrame = [this](const std::string& vrml) {
        const auto start = std::chrono::steady_clock::now();
        Load(vrml);
        Capture();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // The grouped scene is timed first and the root scene after it, so both go into the same
    // viewer one after the other and both timings include drawing a frame.
    const double fGrouped = secondsToFrame(Scene("Group { children [\n" + shapes + "] }"));
    const double fRoots = secondsToFrame(Scene(shapes));
    // A factor of 10 leaves room for noise but not for time that grows with the square of the root
    // count.
    EXPECT_LT(fRoots, 10 * fGrouped)
        << fRoots << " s for 2000 roots, " << fGrouped << " s for one Group of them";
}

// The scene is brought up to date when next drawn or used: a Viewpoint that a change binds
// reaches the view service's next call before any frame, and a view set then is not undone by
// the binding afterwards.
TEST_F(Render, AViewpointBoundByAChangeComesBeforeTheViewServicesNextCall) {
    // The scene is added without drawing a frame, so the new Viewpoint's binding is still pending
    // when GetView is called.
    AddToScene(m_spNodes, Parse(Scene("Viewpoint { position 0 3 3 orientation 1 0 0 -0.785 }\n" +
                                      Flat("Box {}"))));
    ViewRecord beforeAnyFrame{};
    ASSERT_EQ(S_OK, m_spView->GetView(&beforeAnyFrame));
    PumpMessages();
    ViewRecord drawn{};
    ASSERT_EQ(S_OK, m_spView->GetView(&drawn));
    // The view read before any frame must equal the one read after frames were drawn, so GetView
    // must have brought the binding up to date itself.
    EXPECT_EQ(0, std::memcmp(&beforeAnyFrame, &drawn, sizeof(ViewRecord)));

    // Adding another root leaves a change pending again, and SetView must then win over it once
    // the change is handled.
    AddToScene(m_spNodes, Parse(Scene(Flat("Sphere {}"))));
    const ViewRecord set{0.5f, 0.25f, 7, {0, 1, 0}, 0.3f, 0.8f, {}};
    ASSERT_EQ(S_OK, m_spView->SetView(&set, 0));
    PumpMessages();
    ViewRecord after{};
    ASSERT_EQ(S_OK, m_spView->GetView(&after));
    EXPECT_EQ(0, std::memcmp(&set, &after, sizeof(ViewRecord)));
}

// The Background and Fog drawn are the bound ones: binding the second changes the colours drawn,
// and unbinding it brings the first back.
TEST_F(Render, TheBoundBackgroundAndFogAreTheOnesDrawn) {
    // The roots come in file order: two Backgrounds, two Fogs and the red box, and the steps below
    // refer to them by index.
    const std::vector<CComPtr<INodeObject>> roots =
        Load(Scene("Background { skyColor 0 0 1 }\nBackground { skyColor 0 1 0 }\n"
                   "Fog { visibilityRange 0 }\nFog { color 1 1 0 visibilityRange 5 }\n" +
                   Flat("Box {}")));
    ASSERT_EQ(5u, roots.size());
    // The steps build on one another: each step's bind or unbind stays in force for the later
    // ones, so their order sets the colours expected.
    const struct {
        const char* what;
        INodeObject* pNode;
        bool bBind;
        Rgb corner, center;
    } steps[] = {
        {"the first ones", nullptr, false, {0, 0, 255}, {255, 0, 0}},
        {"the second Background", roots[1], true, {0, 255, 0}, {255, 0, 0}},
        {"the second Fog: the box beyond its range", roots[3], true, {0, 255, 0}, {255, 255, 0}},
        {"the second Background unbound", roots[1], false, {0, 0, 255}, {255, 255, 0}},
        {"the first Fog bound again: no fog", roots[2], true, {0, 0, 255}, {255, 0, 0}},
    };
    for (const auto& step : steps) {
        if (step.pNode) {
            ASSERT_TRUE(WriteBool(step.pNode, L"set_bind", step.bBind)) << step.what;
        }
        const CapturedFrame frame = Capture();
        EXPECT_TRUE(Near(step.corner, frame.At(0, 0))) << step.what << ": " << frame.At(0, 0);
        EXPECT_TRUE(Near(step.center, frame.Center())) << step.what << ": " << frame.Center();
    }
}

// The camera goes to a Viewpoint bound after the first: at once with TELEPORT, over the
// transition's half second with LINEAR, where the view record already reads its end; one whose
// jump is FALSE leaves the view where it is.
TEST_F(Render, TheCameraReachesANewlyBoundViewpoint) {
    // The Viewpoints stand 40 units apart, each in front of its own box: red at 0, green at 40,
    // blue at 80.
    const std::vector<CComPtr<INodeObject>> roots = Load(Scene(
        "Viewpoint { position 0 0 10 }\nViewpoint { position 40 0 10 }\n"
        "Viewpoint { position 80 0 10 jump FALSE }\n" +
        Flat("Box {}") + "\nTransform { translation 40 0 0 children " + Flat("Box {}", "0 1 0") +
        " }\nTransform { translation 80 0 0 children " + Flat("Box {}", "0 0 1") + " }"));
    const Rgb red{255, 0, 0}, green{0, 255, 0};
    // The first Viewpoint is bound at load time, so the first frame shows the red box.
    ASSERT_TRUE(Near(red, Capture().Center())) << Capture().Center();
    CUniqueBstr bstrTeleport(::SysAllocString(L"TELEPORT"));
    ASSERT_EQ(S_OK, m_spCortona->put_TransitionType(bstrTeleport.get()));
    ASSERT_TRUE(WriteBool(roots[1], L"set_bind", true));
    EXPECT_TRUE(Near(green, Capture().Center())) << "TELEPORT: " << Capture().Center();

    CUniqueBstr bstrLinear(::SysAllocString(L"LINEAR"));
    ASSERT_EQ(S_OK, m_spCortona->put_TransitionType(bstrLinear.get()));
    ASSERT_TRUE(WriteBool(roots[0], L"set_bind", true));
    ViewRecord gliding{};
    // The view is read as soon as the bind is made, before the glide has moved the camera; below
    // it must equal the view read after arrival.
    ASSERT_EQ(S_OK, m_spView->GetView(&gliding));
    EXPECT_FALSE(Near(red, Capture().Center())) << "LINEAR, at the start of the glide";
    // The predicate never holds, so this only lets 0.8 seconds of messages pass, which is longer
    // than the half-second glide.
    PumpUntil([] { return false; }, 0.8);
    EXPECT_TRUE(Near(red, Capture().Center())) << "LINEAR, after the glide: " << Capture().Center();
    ViewRecord arrived{};
    ASSERT_EQ(S_OK, m_spView->GetView(&arrived));
    EXPECT_EQ(0, std::memcmp(&gliding, &arrived, sizeof(ViewRecord)));

    // This Viewpoint has jump FALSE, so binding it must leave the camera at the red box.
    ASSERT_TRUE(WriteBool(roots[2], L"set_bind", true));
    PumpMessages();
    EXPECT_TRUE(Near(red, Capture().Center())) << "jump FALSE: " << Capture().Center();
}

// The scene's clock counts seconds since 1970 (UTC): a TimeSensor's time and a script's
// Browser.getCurrentTime() lie between the system's clock before and after, and a TimeSensor
// whose startTime lies half a second before now runs.
TEST_F(Render, TheSceneClockKeepsVrmlTime) {
    // Wall-clock seconds since the epoch, in the same units as the scene's SFTime values.
    const auto utcNow = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const double before = utcNow();
    // The second TimeSensor started half a second before the load and its cycle is 3600 seconds
    // long, so it must be active; the Script records the browser's time when it is initialised.
    const std::vector<CComPtr<INodeObject>> roots =
        Load(Scene("DEF Clock TimeSensor { loop TRUE }\n"
                   "DEF Started TimeSensor { cycleInterval 3600 startTime " +
                   std::to_string(before - 0.5) +
                   " }\n"
                   "DEF Now Script { field SFTime at 0 url \"javascript: function initialize() "
                   "{ at = Browser.getCurrentTime(); }\" }\n" +
                   Flat("Box {}")));
    ASSERT_EQ(4u, roots.size());
    PumpUntil([] { return false; }, 0.2);
    const double after = utcNow();
    for (const auto& [pNode, pszField] :
         {std::pair<INodeObject*, const wchar_t*>{roots[0], L"time"}, {roots[2], L"at"}}) {
        const double time = ReadNumber(pNode, pszField);
        // The lower bound is a second before the load, since the values may come from a frame
        // whose time was taken a little earlier.
        EXPECT_GE(time, before - 1.0) << pszField; // the last frame's time
        EXPECT_LE(time, after + 0.1) << pszField;
    }
    // isActive is read back as a number, so TRUE reads as 1.0.
    EXPECT_EQ(1.0, ReadNumber(roots[1], L"isActive"));
}

// A frame may be drawn from what an earlier frame made of the scene: every change to the scene
// since then shows in the next frame, drawn without a message handled in between.
TEST_F(Render, AFrameDrawnAgainShowsEveryChangeSinceTheFrameBefore) {
    const Rgb red{255, 0, 0}, black{0, 0, 0};
    // The box starts 3 units to the side of a view that looks at the origin, so the centre starts
    // out black; each change brings red to the centre.
    const std::string boxAside =
        "Viewpoint { position 0 0 10 }\nDEF T Transform { translation 3 0 0 children " +
        Flat("Box {}") + " }";
    using Roots = std::vector<CComPtr<INodeObject>>;
    const struct {
        const char* what;
        std::string scene;
        std::function<void(const Roots&)> change;
        Rgb before, after;
    } cases[] = {
        {"a field written by the host", boxAside,
         [&](const Roots& roots) {
             // The Transform is roots[1], after the Viewpoint, and writing 0 0 0 into its
             // translation moves the box to the centre.
             float centre[3] = {0, 0, 0};
             EXPECT_TRUE(m_host.OperatorSFVec3fFieldValue(L"translation", roots[1], centre, false));
         },
         black, red},
        {"a root added", boxAside,
         [&](const Roots&) { AddToScene(m_spNodes, Parse(Scene(Flat("Box {}")))); }, black, red},
        {"an interpolator moving a Transform on the engine's clock",
         boxAside + "\nDEF C TimeSensor { startTime 4e9 cycleInterval 2 }\n"
                    "DEF P PositionInterpolator { key [0 1] keyValue [0 0 0, 0 0 0] }\n"
                    "ROUTE C.fraction_changed TO P.set_fraction\n"
                    "ROUTE P.value_changed TO T.set_translation",
         [&](const Roots&) {
             // The TimeSensor starts at 4e9 with a 2-second cycle, so advancing the engine's clock
             // to 4e9 + 1 puts it halfway through its cycle; both interpolator keys are 0 0 0, so
             // the box moves to the origin.
             CComQIPtr<IEngineTestHooks> spClock(m_spEngine.p);
             ASSERT_TRUE(spClock);
             EXPECT_EQ(S_OK, spClock->AdvanceTime(4e9 + 1));
         },
         black, red},
        {"a step toward a LOD, which picks the nearer level",
         "NavigationInfo { type \"WALK\" }\nViewpoint { position 0 0 10 }\nLOD { range [9.75] "
         "level [" +
             Flat("Box {}") + " " + Flat("Box {}", "0 0 0") + "] }",
         [&](const Roots&) { ::SendMessageW(m_hControl, WM_KEYDOWN, VK_UP, 0); }, black, red},
    };
    for (const auto& c : cases) {
        Restart();
        const Roots roots = Load(Scene(c.scene));
        // Two frames are drawn before the change, so the frame after it can reuse what the earlier
        // frames made of the scene.
        for (int nFrame = 0; nFrame < 2; ++nFrame) {
            const Rgb before = Capture().Center();
            EXPECT_TRUE(Near(c.before, before)) << c.what << ", frame " << nFrame << ": " << before;
        }
        // No messages are pumped between the change and Capture, so the change must reach the next
        // frame without any message being handled in between.
        c.change(roots);
        const Rgb after = Capture().Center();
        EXPECT_TRUE(Near(c.after, after)) << c.what << ": " << after;
    }
}
