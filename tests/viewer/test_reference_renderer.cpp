// Our viewer beside a reference renderer. Each world of tests/reference/worlds, drawn by the
// registered stand-in viewer at 640 x 480 through the library (every root the model file gives,
// added to the scene), is compared with view3dscene's picture of the same file, which
// tests/reference/run.sh takes first: how much of the picture both cover (the intersection over
// the union of the pixels that are not the worlds' purple background) and how far the colours
// lie apart where both cover (the mean absolute difference of R, G and B, 0-255). Each world
// has its own limits, measured with a margin. A picture per world (ours | reference | where they
// differ) and a table of the figures go to the output folder, for a person to look at.
//
// The folders come from the environment: VELMORA_REFERENCE_WORLDS (the worlds) and
// VELMORA_REFERENCE_OUT (the reference's pictures in view3dscene/, and what this test writes).
#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ViewerTest.h"
#include "atl/AtlComPtr.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 480;
// Every world's Background skyColor 0.4 0 0.4, as both renderers clear to it.
constexpr Rgb kBackground{102, 0, 102};

enum class Compare {
    kShapes,     // the silhouettes against the background, and the colours where both cover
    kWholeFrame, // a world whose background is what is compared: the colours of every pixel
};

// What a world must reach. A world that our viewer does not draw alike on purpose (a node it
// does not draw yet) is shown with its figures and never fails.
struct World {
    const char* pszName;
    double fMinOverlap;       // intersection over union of the covered pixels
    double fMaxColourDiff;    // mean absolute difference over the pixels both cover
    const char* pszNote = ""; // where the two differ on purpose, for the table of figures
    Compare compare = Compare::kShapes;
    bool bKnownToDiffer = false;
};

// Measured with both renderers on this machine (Mesa llvmpipe under Xvfb), with a margin. Two
// differences run through every lit world:
// - The reference adds a light of 0.2 everywhere (OpenGL's default scene ambient) times each
//   material's ambient colour (ambientIntensity x diffuseColor): a flat face of diffuse colour
//   (0.9, 0.2, 0.1) reads 10, 2, 1 brighter, and what no light reaches is dark grey, not black.
//   VRML97's lighting equation has no such term: ambient light comes only from the lights'
//   ambientIntensity, and the headlight's is 0. Ours is right.
// - The reference lights every pixel (Phong shading); ours lights the corners of the triangles
//   and blends between them (Gouraud shading). VRML97 leaves the shading method to the browser;
//   both are right, and on curved and large lit faces most of the colour difference is this.
const World kWorlds[] = {
    {"background_gradient", 0, 4, "", Compare::kWholeFrame},
    {"background_panorama", 0, 3, "", Compare::kWholeFrame},
    // Which way the top and bottom images turn: each continues the front image across its edge.
    {"background_panorama_down", 0, 3, "", Compare::kWholeFrame},
    {"background_panorama_up", 0, 3, "", Compare::kWholeFrame},
    {"billboard", 0.98, 9},
    {"box", 0.98, 6},
    {"cone", 0.98, 9},
    {"cylinder", 0.98, 8},
    {"elevation_grid", 0.98, 14},
    {"extrusion_caps", 0.98, 8},
    {"extrusion_default", 0.98, 9},
    {"extrusion_spine", 0.98, 16},
    {"fog", 0.98, 5},
    {"ifs_ccw_solid", 0.98, 9},
    {"ifs_color_per_face", 0.98, 11},
    {"ifs_color_per_vertex", 0.98, 11},
    {"ifs_crease", 0.98, 8},
    // Normals across a flat square: Gouraud shading blends the corners' light in a straight
    // line, Phong the normals, whose light falls off along a cosine (see above).
    {"ifs_normals", 0.98, 20, "Gouraud (ours) against Phong (the reference) across a flat face"},
    {"inline", 0.98, 8},
    {"light_directional", 0.98, 10},
    {"light_point", 0.98, 13},
    // VRML97's spot light is full within beamWidth and falls off linearly to nothing at
    // cutOffAngle, which the reference draws. Ours approximates the fall-off with OpenGL's spot
    // exponent (chosen to halve the light halfway between the two angles) and a cut-off at the
    // corners of the floor's triangles: a softer rim. The reference is right.
    {"light_spot", 0.98, 20,
     "ours approximates the fall-off (VRML97: linear from beamWidth to cutOffAngle)"},
    // Lines are one pixel wide in ours and about two in the reference; VRML97 sets no width.
    {"lineset", 0.45, 4, "lines 1 pixel wide in ours, about 2 in the reference"},
    // The reference draws none of the levels (its level is chosen as the camera moves, and in
    // a single shot it never has). VRML97: the viewer 10 away, between the ranges 5 and 20,
    // sees the second level, which ours draws.
    {"lod", 0, 255, "the reference draws no level; ours the second, as VRML97 says",
     Compare::kShapes, true},
    {"material", 0.98, 6},
    // Points are one pixel in ours and 3 x 3 in the reference (VRML97 sets no size): a point
    // of ours inside each of the reference's is an overlap of 1/9, in the same colour.
    {"pointset", 0.1, 4, "points 1 pixel in ours, 3 x 3 in the reference"},
    {"sphere", 0.98, 7},
    {"switch", 0.98, 8},
    // Both draw the same lines at the same places and spacing, the glyph's em as the size; the
    // faces' metrics and the reference's smoothing move strokes of a few pixels' width apart by
    // a pixel or two, so thin strokes overlap little and their shared pixels are edge pixels.
    {"text", 0.28, 100, "strokes a pixel or two apart: faces and smoothing differ"},
    {"texture", 0.98, 14},
    {"texture_intensity", 0.98, 7},
    // VRML97's lighting equation: an RGB texture takes the place of the diffuse colour (ours);
    // the reference multiplies the two, so its box is redder. Ours is right.
    {"texture_tinted", 0.98, 70,
     "an RGB texture replaces the diffuse colour (ours, VRML97); the reference multiplies"},
    {"transform_scale", 0.98, 9},
    {"viewpoint_fov", 0.98, 7},
    {"viewpoint_fov_portrait", 0.98, 7},
    {"viewpoint_scaled", 0.98, 9},
    // VRML97 does not say how a scale that is not the same each way turns a Viewpoint's
    // direction; both renderers take the turn alone.
    {"viewpoint_scaled_nonuniform", 0.98, 9},
    {"viewpoint_scaled_small", 0.98, 9},
};

// A picture: RGBA rows from the top.
struct Picture {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<BYTE> rgba;

    Rgb At(int x, int y) const {
        const BYTE* p = &rgba[(static_cast<size_t>(y) * nWidth + x) * 4];
        return {p[0], p[1], p[2]};
    }
};

std::wstring Environment(const wchar_t* pszName) {
    wchar_t szValue[MAX_PATH];
    const DWORD n = ::GetEnvironmentVariableW(pszName, szValue, MAX_PATH);
    return n > 0 && n < MAX_PATH ? szValue : L"";
}

CComPtr<IWICImagingFactory> ImagingFactory() {
    CComPtr<IWICImagingFactory> spFactory;
    ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                       IID_IWICImagingFactory, reinterpret_cast<void**>(&spFactory));
    return spFactory;
}

// An image file decoded through the platform's imaging component; empty when it cannot be.
Picture ReadPicture(const fs::path& path) {
    Picture picture;
    CComPtr<IWICImagingFactory> spFactory = ImagingFactory();
    CComPtr<IWICBitmapDecoder> spDecoder;
    CComPtr<IWICBitmapFrameDecode> spFrame;
    CComPtr<IWICBitmapSource> spBgra;
    UINT nWidth = 0, nHeight = 0;
    if (!spFactory ||
        FAILED(spFactory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                    WICDecodeMetadataCacheOnDemand, &spDecoder)) ||
        FAILED(spDecoder->GetFrame(0, &spFrame)) ||
        FAILED(::WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, spFrame, &spBgra)) ||
        FAILED(spBgra->GetSize(&nWidth, &nHeight)))
        return picture;
    std::vector<BYTE> bgra(static_cast<size_t>(nWidth) * nHeight * 4);
    if (FAILED(
            spBgra->CopyPixels(nullptr, nWidth * 4, static_cast<UINT>(bgra.size()), bgra.data())))
        return picture;
    for (size_t i = 0; i < bgra.size(); i += 4)
        std::swap(bgra[i], bgra[i + 2]);
    picture.nWidth = static_cast<int>(nWidth);
    picture.nHeight = static_cast<int>(nHeight);
    picture.rgba = std::move(bgra);
    return picture;
}

// Writes RGBA rows as a PNG file through the platform's imaging component.
bool WritePng(const Picture& picture, const fs::path& path) {
    const UINT nStride = (static_cast<UINT>(picture.nWidth) * 3 + 3) & ~3u;
    std::vector<BYTE> bgr(static_cast<size_t>(nStride) * picture.nHeight);
    for (int y = 0; y < picture.nHeight; ++y)
        for (int x = 0; x < picture.nWidth; ++x) {
            const Rgb c = picture.At(x, y);
            BYTE* p = &bgr[static_cast<size_t>(y) * nStride + x * 3];
            p[0] = static_cast<BYTE>(c.b), p[1] = static_cast<BYTE>(c.g),
            p[2] = static_cast<BYTE>(c.r);
        }
    CComPtr<IWICImagingFactory> spFactory = ImagingFactory();
    CComPtr<IWICStream> spStream;
    CComPtr<IWICBitmapEncoder> spEncoder;
    CComPtr<IWICBitmapFrameEncode> spFrame;
    CComPtr<IPropertyBag2> spOptions;
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    return spFactory && SUCCEEDED(spFactory->CreateStream(&spStream)) &&
           SUCCEEDED(spStream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
           SUCCEEDED(spFactory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &spEncoder)) &&
           SUCCEEDED(spEncoder->Initialize(spStream, WICBitmapEncoderNoCache)) &&
           SUCCEEDED(spEncoder->CreateNewFrame(&spFrame, &spOptions)) &&
           SUCCEEDED(spFrame->Initialize(spOptions)) &&
           SUCCEEDED(spFrame->SetSize(static_cast<UINT>(picture.nWidth),
                                      static_cast<UINT>(picture.nHeight))) &&
           SUCCEEDED(spFrame->SetPixelFormat(&format)) && format == GUID_WICPixelFormat24bppBGR &&
           SUCCEEDED(spFrame->WritePixels(static_cast<UINT>(picture.nHeight), nStride,
                                          static_cast<UINT>(bgr.size()), bgr.data())) &&
           SUCCEEDED(spFrame->Commit()) && SUCCEEDED(spEncoder->Commit());
}

struct Figures {
    double fOverlap = 0;    // intersection over union of the covered pixels
    double fColourDiff = 0; // mean absolute RGB difference where both cover
};

// The figures of two pictures of one size, and a third picture of where they differ: the
// colour difference (three times) where both cover, orange where only ours covers, cyan where
// only the reference does.
Figures ComparePictures(const Picture& ours, const Picture& reference, Compare compare,
                        Picture& difference) {
    difference = ours;
    long nBoth = 0, nEither = 0;
    double fSum = 0;
    for (int y = 0; y < ours.nHeight; ++y)
        for (int x = 0; x < ours.nWidth; ++x) {
            const Rgb a = ours.At(x, y), b = reference.At(x, y);
            const bool bOurs = compare == Compare::kWholeFrame || !Near(a, kBackground, 8);
            const bool bReference = compare == Compare::kWholeFrame || !Near(b, kBackground, 8);
            const int dr = std::abs(a.r - b.r), dg = std::abs(a.g - b.g), db = std::abs(a.b - b.b);
            Rgb shown{0, 0, 0};
            if (bOurs && bReference) {
                fSum += (dr + dg + db) / 3.0;
                shown = {std::min(255, 3 * dr), std::min(255, 3 * dg), std::min(255, 3 * db)};
            } else if (bOurs) {
                shown = {255, 160, 0};
            } else if (bReference) {
                shown = {0, 200, 255};
            }
            nBoth += bOurs && bReference;
            nEither += bOurs || bReference;
            BYTE* p = &difference.rgba[(static_cast<size_t>(y) * ours.nWidth + x) * 4];
            p[0] = static_cast<BYTE>(shown.r), p[1] = static_cast<BYTE>(shown.g),
            p[2] = static_cast<BYTE>(shown.b);
        }
    Figures figures;
    figures.fOverlap = nEither ? double(nBoth) / nEither : 1;
    figures.fColourDiff = nBoth ? fSum / nBoth : 0;
    return figures;
}

// Pictures of one height side by side.
Picture SideBySide(const std::vector<const Picture*>& pictures) {
    Picture all;
    all.nHeight = pictures.front()->nHeight;
    for (const Picture* p : pictures)
        all.nWidth += p->nWidth;
    all.rgba.resize(static_cast<size_t>(all.nWidth) * all.nHeight * 4);
    int nLeft = 0;
    for (const Picture* p : pictures) {
        for (int y = 0; y < all.nHeight; ++y)
            std::copy_n(&p->rgba[static_cast<size_t>(y) * p->nWidth * 4], p->nWidth * 4,
                        &all.rgba[(static_cast<size_t>(y) * all.nWidth + nLeft) * 4]);
        nLeft += p->nWidth;
    }
    return all;
}

// The main window's rectangle whose client area is the size given.
RECT MainWindowRect(SIZE client) {
    RECT rc{40, 40, 40 + client.cx, 40 + client.cy};
    ::AdjustWindowRect(&rc, WS_OVERLAPPEDWINDOW, FALSE);
    return rc;
}

// The size both renderers draw a world at: taller than wide for a name that ends in _portrait.
SIZE PictureSize(const std::string& strName) {
    const std::string suffix = "_portrait";
    const bool bPortrait =
        strName.size() > suffix.size() &&
        strName.compare(strName.size() - suffix.size(), suffix.size(), suffix) == 0;
    return bPortrait ? SIZE{kHeight, kWidth} : SIZE{kWidth, kHeight};
}

class ReferenceRenderer : public ViewerTest<> {
protected:
    ReferenceRenderer() : ViewerTest(MainWindowRect({kWidth, kHeight})) {}

    void SetUp() override {
        ViewerTest::SetUp();
        m_main.ShowWindow(SW_SHOWNOACTIVATE);
    }

    // The model file drawn alone in a new viewer of the size given, as a host shows a whole
    // world.
    Picture Draw(const fs::path& file, SIZE size) {
        DestroyViewer();
        const RECT rc = MainWindowRect(size);
        m_main.SetWindowPos(nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                            SWP_NOZORDER | SWP_NOACTIVATE);
        CreateViewer();
        CComPtr<IMFNodeObject> spModel =
            m_host.CreateModelFromStream(m_spEngine, CString(file.c_str()), false);
        LONG nCount = 0;
        EXPECT_TRUE(spModel && SUCCEEDED(spModel->get_Count(&nCount)) && nCount > 0)
            << file.string();
        std::vector<CComPtr<INodeObject>> roots(static_cast<size_t>(nCount));
        for (LONG i = 0; i < nCount; ++i)
            EXPECT_EQ(S_OK, spModel->get_Element(i, &roots[static_cast<size_t>(i)]));
        AddToScene(m_spNodes, roots);
        PumpMessages();
        const CapturedFrame frame = Capture();
        Picture picture;
        picture.nWidth = frame.nWidth;
        picture.nHeight = frame.nHeight;
        picture.rgba = frame.rgba;
        return picture;
    }
};

} // namespace

TEST_F(ReferenceRenderer, EveryWorldIsDrawnAsTheReferenceDrawsIt) {
    const fs::path worlds = Environment(L"VELMORA_REFERENCE_WORLDS");
    const fs::path out = Environment(L"VELMORA_REFERENCE_OUT");
    ASSERT_FALSE(worlds.empty() || out.empty())
        << "VELMORA_REFERENCE_WORLDS and VELMORA_REFERENCE_OUT name the folders";
    fs::create_directories(out / "compared");

    // Every world in the folder has its limits here, and every world here is in the folder.
    std::set<std::string> listed, found;
    for (const World& world : kWorlds)
        listed.insert(world.pszName);
    for (const fs::directory_entry& entry : fs::directory_iterator(worlds))
        if (entry.path().extension() == ".wrl")
            found.insert(entry.path().stem().string());
    EXPECT_EQ(listed, found) << "the worlds in " << worlds.string() << " and their limits here";

    std::ofstream summary(out / "summary.md");
    summary << "| world | overlap | colour difference | limits (overlap, colour) | note |\n"
               "|---|---|---|---|---|\n";
    for (const World& world : kWorlds) {
        const SIZE size = PictureSize(world.pszName);
        const Picture ours = Draw(worlds / (std::string(world.pszName) + ".wrl"), size);
        const Picture reference =
            ReadPicture(out / "view3dscene" / (std::string(world.pszName) + ".png"));
        ASSERT_EQ(size.cx, ours.nWidth) << world.pszName;
        ASSERT_EQ(size.cy, ours.nHeight) << world.pszName;
        ASSERT_EQ(size.cx, reference.nWidth) << world.pszName << ": no picture by the reference";
        ASSERT_EQ(size.cy, reference.nHeight) << world.pszName;

        Picture difference;
        const Figures figures = ComparePictures(ours, reference, world.compare, difference);
        EXPECT_TRUE(WritePng(SideBySide({&ours, &reference, &difference}),
                             out / "compared" / (std::string(world.pszName) + ".png")));

        const bool bWithin =
            figures.fOverlap >= world.fMinOverlap && figures.fColourDiff <= world.fMaxColourDiff;
        char szLine[256];
        std::snprintf(szLine, sizeof(szLine),
                      "%-28s overlap %.3f (at least %.2f)  colour difference %5.1f (at most "
                      "%.0f)  %s\n",
                      world.pszName, figures.fOverlap, world.fMinOverlap, figures.fColourDiff,
                      world.fMaxColourDiff,
                      world.bKnownToDiffer ? "known to differ"
                      : bWithin            ? "ok"
                                           : "OUTSIDE");
        std::fputs(szLine, stdout);
        char szOverlap[32], szLimits[64], szRow[512];
        std::snprintf(szOverlap, sizeof(szOverlap), "%.3f", figures.fOverlap);
        std::snprintf(szLimits, sizeof(szLimits), "≥ %.2f, ≤ %.0f", world.fMinOverlap,
                      world.fMaxColourDiff);
        std::snprintf(szRow, sizeof(szRow), "| %s | %s | %.1f | %s | %s |\n", world.pszName,
                      world.compare == Compare::kWholeFrame ? "(whole frame)" : szOverlap,
                      figures.fColourDiff, world.bKnownToDiffer ? "known to differ" : szLimits,
                      world.pszNote);
        summary << szRow;
        if (!world.bKnownToDiffer) {
            EXPECT_GE(figures.fOverlap, world.fMinOverlap) << world.pszName;
            EXPECT_LE(figures.fColourDiff, world.fMaxColourDiff) << world.pszName;
        }
    }
}
