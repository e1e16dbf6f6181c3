// The stand-in viewer navigated as a user and a host do it: real mouse and key messages in the
// control's window and view records through the library, checked by the events they raise
// (through the library's sink to the host's handlers) and by the pixels drawn.
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ViewerTest.h"
#include "atl/AtlResource.h"
#include "viewer/control/ViewerTestHooks.h"

namespace {

class ViewingHost : public CVelmoraBase {
public:
    using CVelmoraBase::CVelmoraBase;

    std::vector<long> m_cameraMoves;
    std::vector<float> m_frameRates;
    std::vector<std::wstring> m_anchors;
    int m_nClicks = 0;

    void OnCameraMove(CComPtr<IEngine>, long nReason) override { m_cameraMoves.push_back(nReason); }
    void OnFrameRateMeasured(CComPtr<IEngine>, float fRate) override {
        m_frameRates.push_back(fRate);
    }
    void OnAnchor(CComPtr<IEngine>, wchar_t* pszUrl, wchar_t* pszTarget, wchar_t* pszDescription,
                  wchar_t* pszParameter) override {
        m_anchors.push_back(std::wstring(pszUrl) + L"|" + pszTarget + L"|" + pszDescription + L"|" +
                            pszParameter);
    }
    void Click(CComPtr<IEngine>) override { ++m_nClicks; }
};

LPARAM Point(int x, int y) {
    return MAKELPARAM(x, y);
}

bool IsRed(Rgb c) {
    return c.r > 120 && c.g < 60 && c.b < 60;
}

// The middle of the red run across row y; -1 when the row has no red.
double RedCenterInRow(const CapturedFrame& frame, int y) {
    int nFirst = -1, nLast = -1;
    for (int x = 0; x < frame.nWidth; ++x) {
        if (IsRed(frame.At(x, y))) {
            nLast = x;
            if (nFirst < 0)
                nFirst = x;
        }
    }
    return nFirst < 0 ? -1 : (nFirst + nLast) / 2.0;
}

// A red box of size 2 at the origin (its front face 9 units from the default eye), lit only by
// its emissive colour so every face is the same red.
constexpr char kRedBox[] = "#VRML V2.0 utf8\n"
                           "Shape { appearance Appearance { material Material {"
                           " diffuseColor 0 0 0 emissiveColor 1 0 0 } } geometry Box {} }\n";
// The same box as a link.
constexpr char kAnchoredBox[] = "#VRML V2.0 utf8\n"
                                "Anchor { url [ \"http://127.0.0.1/next.wrl\" \"other.wrl\" ]"
                                " description \"Next room\" parameter [ \"target=_blank\" \"a=1\" ]"
                                " children Shape { geometry Box {} } }\n";

class NavigationViewer : public ViewerTest<ViewingHost> {
protected:
    NavigationViewer() : ViewerTest(CRect(40, 40, 360, 300)) {}

    void SetUp() override {
        ViewerTest::SetUp();
        // Shown: a window that cannot be seen is never painted.
        m_main.ShowWindow(SW_SHOWNOACTIVATE);
        CreateViewer();
    }

    ViewRecord View() {
        ViewRecord view{};
        EXPECT_TRUE(SUCCEEDED(m_spView->GetView(&view)));
        return view;
    }
    void Drag(UINT uDown, UINT uUp, WPARAM wButton, int x0, int y0, int x1, int y1) {
        ::SendMessageW(m_hControl, uDown, wButton, Point(x0, y0));
        for (int i = 1; i <= 4; ++i)
            ::SendMessageW(m_hControl, WM_MOUSEMOVE, wButton,
                           Point(x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4));
        ::SendMessageW(m_hControl, uUp, 0, Point(x1, y1));
    }
    void SetNavigationType(const wchar_t* pszType) {
        CUniqueBstr bstrType(::SysAllocString(pszType));
        ASSERT_EQ(S_OK, m_spCortona->put_NavigationType(bstrType.get()));
    }
    void SetTransitionType(const wchar_t* pszType) {
        CUniqueBstr bstrType(::SysAllocString(pszType));
        ASSERT_EQ(S_OK, m_spCortona->put_TransitionType(bstrType.get()));
    }
    void Click(int x, int y) {
        ::SendMessageW(m_hControl, WM_LBUTTONDOWN, MK_LBUTTON, Point(x, y));
        ::SendMessageW(m_hControl, WM_LBUTTONUP, 0, Point(x, y));
    }
};

} // namespace

TEST_F(NavigationViewer, ExamineDragTurnsTheViewAndReportsMouseMoves) {
    const ViewRecord before = View();
    Drag(WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, 100, 100, 160, 100);
    const ViewRecord after = View();
    EXPECT_NEAR(before.fDistance, after.fDistance, 1e-4f) << "turning keeps the distance";
    EXPECT_GT(std::fabs(after.fAngle - before.fAngle), 0.1f);
    ASSERT_FALSE(m_host.m_cameraMoves.empty());
    for (long nReason : m_host.m_cameraMoves)
        EXPECT_EQ(CAMERA_MOVE_MOUSE, nReason);

    // A right drag upwards zooms in; the wheel too.
    Drag(WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, 100, 150, 100, 100);
    EXPECT_LT(View().fDistance, after.fDistance);
    const float fDistance = View().fDistance;
    ::SendMessageW(m_hControl, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), Point(100, 100));
    EXPECT_LT(View().fDistance, fDistance);

    // A press and release in place is a click, not a move.
    m_host.m_cameraMoves.clear();
    Drag(WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, 50, 50, 51, 50);
    EXPECT_TRUE(m_host.m_cameraMoves.empty());
}

TEST_F(NavigationViewer, ArrowKeysStepInWalkAndNothingMovesInNone) {
    SetNavigationType(L"WALK");
    const ViewRecord before = View();
    ::SendMessageW(m_hControl, WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(std::vector<long>{CAMERA_MOVE_KEY}, m_host.m_cameraMoves);
    EXPECT_LT(View().fDistance, before.fDistance) << "a step forward";

    SetNavigationType(L"none");
    m_host.m_cameraMoves.clear();
    const ViewRecord still = View();
    ::SendMessageW(m_hControl, WM_KEYDOWN, VK_UP, 0);
    Drag(WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, 100, 100, 160, 130);
    ::SendMessageW(m_hControl, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), Point(100, 100));
    EXPECT_TRUE(m_host.m_cameraMoves.empty());
    const ViewRecord after = View();
    EXPECT_EQ(0, std::memcmp(&still, &after, sizeof still));
}

TEST_F(NavigationViewer, ViewTransferMovesTheCameraAndReportsTheViewService) {
    ASSERT_TRUE(m_host.ViewTransfer(m_spView, -2, 1)); // one unit to the right
    EXPECT_EQ(std::vector<long>{CAMERA_MOVE_VIEW_SERVICE}, m_host.m_cameraMoves);
    EXPECT_FLOAT_EQ(1.0f, View().fPanX);
    // Unusable values are not taken: the record tells the camera as it is.
    ViewRecord view = View();
    view.fFieldOfView = -1;
    view.fReserved[2] = 5;
    ASSERT_TRUE(SUCCEEDED(m_spView->SetView(&view, VIEW_SET_NOTIFY)));
    EXPECT_FLOAT_EQ(0.785398f, View().fFieldOfView);
    EXPECT_EQ(5, View().fReserved[2]);
}

TEST_F(NavigationViewer, FrameRateIsReportedWhileFramesAreDrawn) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end && m_host.m_frameRates.empty()) {
        ::InvalidateRect(m_hControl, nullptr, FALSE);
        ::UpdateWindow(m_hControl);
        PumpMessages();
    }
    ASSERT_FALSE(m_host.m_frameRates.empty());
    EXPECT_GT(m_host.m_frameRates.front(), 1.0f);
    // Nothing drawn, nothing reported: an idle viewer's queue holds nothing that draws (when
    // a report falls due is the meter's own test).
    m_host.m_frameRates.clear();
    PumpMessages();
    EXPECT_TRUE(m_host.m_frameRates.empty());
}

TEST_F(NavigationViewer, ExamineDragChangesWhatIsDrawn) {
    Load(kRedBox);
    const CapturedFrame before = Capture();
    ASSERT_TRUE(IsRed(before.At(before.nWidth / 2, before.nHeight / 2)));
    const ViewRecord viewBefore = View();
    Drag(WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, 100, 100, 100 + before.nHeight / 4, 100);
    EXPECT_GT(std::fabs(View().fAngle - viewBefore.fAngle), 0.5f);
    // An eighth of a turn about the box shows it corner-on: wider than face-on.
    const CapturedFrame after = Capture();
    int nRedBefore = 0, nRedAfter = 0;
    for (int x = 0; x < before.nWidth; ++x) {
        nRedBefore += IsRed(before.At(x, before.nHeight / 2));
        nRedAfter += IsRed(after.At(x, after.nHeight / 2));
    }
    EXPECT_GT(nRedAfter, nRedBefore * 5 / 4) << nRedBefore << " then " << nRedAfter;
}

TEST_F(NavigationViewer, ViewTransferPansTheBoxByTheStep) {
    SetTransitionType(L"TELEPORT");
    Load(kRedBox);
    const CapturedFrame before = Capture();
    const int y = before.nHeight / 2;
    const double fBefore = RedCenterInRow(before, y);
    ASSERT_GT(fBefore, 0);
    // A step of one unit to the right moves the box's front face (9 units away) left by
    // 1 / (9 tan 22.5 deg) half-heights; the window is wider than high, so the field of view
    // spans its height. Within 1.5 pixels.
    ASSERT_TRUE(m_host.ViewTransfer(m_spView, -2, 1));
    const CapturedFrame after = Capture();
    const double fExpected = (before.nHeight / 2.0) / (9 * std::tan(0.785398 / 2));
    EXPECT_NEAR(fBefore - fExpected, RedCenterInRow(after, y), 1.5);
    // And up by one: the box goes down by as much.
    ASSERT_TRUE(m_host.ViewTransfer(m_spView, 1, 1));
    const CapturedFrame raised = Capture();
    const int x = static_cast<int>(RedCenterInRow(after, y));
    int nTop = -1;
    for (int row = 0; row < raised.nHeight && nTop < 0; ++row)
        if (IsRed(raised.At(x, row)))
            nTop = row;
    int nTopBefore = -1;
    for (int row = 0; row < after.nHeight && nTopBefore < 0; ++row)
        if (IsRed(after.At(x, row)))
            nTopBefore = row;
    EXPECT_NEAR(nTopBefore + fExpected, nTop, 1.5);
}

TEST_F(NavigationViewer, ClickOnAnAnchorReachesTheHost) {
    Load(kAnchoredBox);
    const CapturedFrame frame = Capture();
    Click(frame.nWidth / 2, frame.nHeight / 2);
    EXPECT_EQ(std::vector<std::wstring>{L"http://127.0.0.1/next.wrl|_blank|Next room|a=1"},
              m_host.m_anchors);
    EXPECT_EQ(1, m_host.m_nClicks);
    // The background: only the plain click.
    Click(4, 4);
    EXPECT_EQ(1u, m_host.m_anchors.size());
    EXPECT_EQ(2, m_host.m_nClicks);
    // A drag that starts on the box is navigation, not a click on the link.
    Drag(WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, frame.nWidth / 2, frame.nHeight / 2,
         frame.nWidth / 2 + 40, frame.nHeight / 2);
    EXPECT_EQ(1u, m_host.m_anchors.size());
}

namespace {

// A white box lit by nothing but what the viewer adds: bright with the headlight, dark without.
constexpr char kUnlitWhiteBox[] =
    "#VRML V2.0 utf8\n"
    "NavigationInfo { headlight FALSE }\n"
    "Shape { appearance Appearance { material Material { diffuseColor 1 1 1 } } geometry Box {} "
    "}\n";

// The control's window printed into a white bitmap, at an offset from its corner.
struct PrintedWindow {
    static constexpr int kOffsetX = 10, kOffsetY = 20;
    int nWidth = 0, nHeight = 0; // of the bitmap
    std::vector<BYTE> bgra;

    Rgb At(int x, int y) const {
        const BYTE* p = &bgra[(static_cast<size_t>(y) * nWidth + x) * 4];
        return {p[2], p[1], p[0]};
    }
};

PrintedWindow PrintControl(HWND hControl) {
    RECT rc{};
    ::GetClientRect(hControl, &rc);
    PrintedWindow printed;
    printed.nWidth = rc.right + PrintedWindow::kOffsetX;
    printed.nHeight = rc.bottom + PrintedWindow::kOffsetY;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = printed.nWidth;
    info.bmiHeader.biHeight = -printed.nHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pBits = nullptr;
    CUniqueDC dc(::CreateCompatibleDC(nullptr));
    CUniqueBitmap bitmap(::CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &pBits, nullptr, 0));
    EXPECT_TRUE(dc && bitmap && pBits);
    if (!pBits)
        return printed;
    const size_t cbBits = static_cast<size_t>(printed.nWidth) * printed.nHeight * 4;
    std::memset(pBits, 0xFF, cbBits);
    {
        CSelectObject select(dc.get(), bitmap.get());
        ::SetViewportOrgEx(dc.get(), PrintedWindow::kOffsetX, PrintedWindow::kOffsetY, nullptr);
        EXPECT_TRUE(::PrintWindow(hControl, dc.get(), PW_CLIENTONLY));
        ::GdiFlush();
    }
    const BYTE* p = static_cast<const BYTE*>(pBits);
    printed.bgra.assign(p, p + cbBits);
    return printed;
}

} // namespace

TEST_F(NavigationViewer, PrintingTheWindowCopiesTheFrameDrawn) {
    Load(kRedBox);
    const PrintedWindow printed = PrintControl(m_hControl);
    ASSERT_FALSE(printed.bgra.empty());
    const Rgb center = printed.At((printed.nWidth + PrintedWindow::kOffsetX) / 2,
                                  (printed.nHeight + PrintedWindow::kOffsetY) / 2);
    EXPECT_TRUE(IsRed(center)) << center;
    const Rgb corner = printed.At(PrintedWindow::kOffsetX + 2, PrintedWindow::kOffsetY + 2);
    EXPECT_TRUE(Near(corner, {0, 0, 0})) << "the black background: " << corner;
    const Rgb outside = printed.At(PrintedWindow::kOffsetX / 2, PrintedWindow::kOffsetY / 2);
    EXPECT_TRUE(Near(outside, {255, 255, 255}, 0))
        << "nothing drawn beside the window: " << outside;
}

TEST_F(NavigationViewer, HeadlightSettingOverridesTheScenes) {
    Load(kUnlitWhiteBox);
    const auto centerBrightness = [this] {
        const Rgb center = Capture().Center();
        return center.r + center.g + center.b;
    };
    LONG bOn = -1;
    ASSERT_EQ(S_OK, m_spCortona->get_Headlight(&bOn));
    EXPECT_EQ(0, bOn) << "the scene's until the host sets it";
    EXPECT_LT(centerBrightness(), 90);

    const struct {
        LONG bSetting;
        bool bLit;
    } settings[] = {{1, true}, {0, false}, {-1, true}};
    for (const auto& s : settings) {
        ASSERT_EQ(S_OK, m_spCortona->put_Headlight(s.bSetting));
        ASSERT_EQ(S_OK, m_spCortona->get_Headlight(&bOn));
        EXPECT_EQ(s.bLit ? 1 : 0, bOn);
        if (s.bLit)
            EXPECT_GT(centerBrightness(), 450) << s.bSetting;
        else
            EXPECT_LT(centerBrightness(), 90) << s.bSetting;
    }
}

TEST_F(NavigationViewer, NavigationInfoChoosesModeAndSpeedUntilTheHostSetsThem) {
    Load("#VRML V2.0 utf8\n"
         "NavigationInfo { type [ \"ORBIT\" \"FLY\" ] speed 2 }\n"
         "Shape { geometry Box {} }\n");
    CUniqueBstr bstrType;
    ASSERT_EQ(S_OK, m_spCortona->get_NavigationType(bstrType.put()));
    EXPECT_STREQ(L"FLY", bstrType.get());

    // An arrow key steps half a second's worth: the scene's 2 units a second times the control's
    // factor, 1 and then 3.
    const float fStart = View().fDistance;
    ::SendMessageW(m_hControl, WM_KEYDOWN, VK_UP, 0);
    EXPECT_NEAR(fStart - 1, View().fDistance, 1e-4f);
    ASSERT_EQ(S_OK, m_spCortona->put_Speed(3));
    ::SendMessageW(m_hControl, WM_KEYDOWN, VK_UP, 0);
    EXPECT_NEAR(fStart - 4, View().fDistance, 1e-4f);
    EXPECT_EQ(std::vector<long>({CAMERA_MOVE_VIEWPOINT, CAMERA_MOVE_KEY, CAMERA_MOVE_KEY}),
              m_host.m_cameraMoves);

    // The host's mode holds from then on: the keys are the host's again in EXAMINE.
    ASSERT_TRUE(m_host.SetNavigationInfo(m_spCortona, true, 3, L"EXAMINE", L"LINEAR"));
    ::InvalidateRect(m_hControl, nullptr, FALSE);
    ::UpdateWindow(m_hControl);
    ::SendMessageW(m_hControl, WM_KEYDOWN, VK_UP, 0);
    EXPECT_NEAR(fStart - 4, View().fDistance, 1e-4f);
    ASSERT_EQ(S_OK, m_spCortona->get_NavigationType(bstrType.put()));
    EXPECT_STREQ(L"EXAMINE", bstrType.get());
}

TEST_F(NavigationViewer, ModelsAddedLaterMoveTheCenterButNotTheCamera) {
    Load("#VRML V2.0 utf8\nTransform { translation -3 0 0 children Shape { geometry Box {} } }");
    EXPECT_NEAR(3, View().fPanX, 1e-4f) << "the default view, measured from the first box";
    m_host.m_cameraMoves.clear();
    Load("#VRML V2.0 utf8\nTransform { translation 3 0 0 children Shape { geometry Box {} } }");
    const ViewRecord view = View();
    EXPECT_NEAR(0, view.fPanX, 1e-4f) << "measured from the middle of both";
    EXPECT_NEAR(10, view.fDistance, 1e-4f);
    EXPECT_TRUE(m_host.m_cameraMoves.empty()) << "the camera itself stayed";

    // A view centred on the scene shows both boxes, one on either side of the middle.
    ViewRecord centered = view;
    centered.fDistance = 12;
    SetTransitionType(L"TELEPORT");
    ASSERT_TRUE(SUCCEEDED(m_spView->SetView(&centered, VIEW_SET_NOTIFY)));
    const CapturedFrame frame = Capture();
    const int y = frame.nHeight / 2;
    const auto nonBlack = [&frame, y](int x) {
        return !Near(frame.At(x, y), {0, 0, 0});
    };
    EXPECT_FALSE(nonBlack(frame.nWidth / 2));
    EXPECT_TRUE(nonBlack(frame.nWidth / 2 - frame.nHeight / 4));
    EXPECT_TRUE(nonBlack(frame.nWidth / 2 + frame.nHeight / 4));
}
