// The stand-in viewer navigated as a user and a host do it: real mouse and key messages in the
// control's window and view records through the library, with the events they raise reaching
// the host's handlers through the library's sink.
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestMainWindow.h"
#include "VelmoraBase.h"
#include "atl/AtlResource.h"
#include "viewer/control/ViewerTestHooks.h"

namespace {

// Records the reason of every camera move and every measured frame rate, in the order they arrive,
// for the tests to inspect.
class ViewingHost : public CVelmoraBase {
public:
    using CVelmoraBase::CVelmoraBase;

    std::vector<long> m_cameraMoves;
    std::vector<float> m_frameRates;

    void OnCameraMove(CComPtr<IEngine>, long nReason) override { m_cameraMoves.push_back(nReason); }
    void OnFrameRateMeasured(CComPtr<IEngine>, float fRate) override {
        m_frameRates.push_back(fRate);
    }
};

// Drains the thread's queue without waiting and returns once it is empty. Messages posted after
// that are left for the next call.
void PumpMessages() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// Pumps messages until done() holds or the time is up; the last answer of done().
template <class Done> bool PumpUntil(Done done, double fSeconds) {
    // done() is checked before the deadline on every round, so an answer that is already true
    // returns at once without pumping. Each round pumps and then sleeps 5 ms.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(fSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        PumpMessages();
        ::Sleep(5);
    }
    return true;
}

LPARAM Point(int x, int y) {
    // Mouse messages expect x in the low word and y in the high word.
    return MAKELPARAM(x, y);
}

class NavigationViewer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_main.IsWindow());
        // Events are routed to m_host before the control is created.
        m_main.RouteEventsTo(&m_host);
        // Shown: a window that cannot be seen is never painted.
        m_main.ShowWindow(SW_SHOWNOACTIVATE);
        ASSERT_TRUE(m_host.CreateCortonaControl(&m_ax, m_main, CRect()));
        ASSERT_TRUE(
            m_host.InitCortonaInterface(&m_ax, m_spCortona, m_spEngine, m_spView, m_spNodes));
        CComPtr<IViewerTestHooks> spHooks;
        ASSERT_TRUE(SUCCEEDED(m_spCortona.QueryInterface(&spHooks)));
        ASSERT_TRUE(SUCCEEDED(spHooks->get_ControlWindow(&m_hControl)));
        PumpMessages();
    }
    void TearDown() override {
        // The control's window is destroyed, and its remaining messages pumped, before the main
        // window goes.
        if (m_ax.IsWindow())
            m_ax.DestroyWindow();
        PumpMessages();
        m_main.DestroyWindow();
    }

    ViewRecord View() {
        ViewRecord view{};
        EXPECT_TRUE(SUCCEEDED(m_spView->GetView(&view)));
        return view;
    }
    // Sends a button down, four moves at quarter steps, and a button up with no buttons held. For
    // example, 100,100 to 160,100 moves through x = 115, 130, 145 and 160. SendMessageW returns
    // only after each message has been handled.
    void Drag(UINT uDown, UINT uUp, WPARAM wButton, int x0, int y0, int x1, int y1) {
        ::SendMessageW(m_hControl, uDown, wButton, Point(x0, y0));
        for (int i = 1; i <= 4; ++i)
            ::SendMessageW(m_hControl, WM_MOUSEMOVE, wButton,
                           Point(x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4));
        ::SendMessageW(m_hControl, uUp, 0, Point(x1, y1));
    }
    void SetNavigationType(const wchar_t* pszType) {
        // CUniqueBstr frees the string after the call.
        CUniqueBstr bstrType(::SysAllocString(pszType));
        ASSERT_EQ(S_OK, m_spCortona->put_NavigationType(bstrType.get()));
    }

    // A window rectangle 320 x 260 placed at 40,40.
    CTestMainWindow m_main{CRect(40, 40, 360, 300)};
    ViewingHost m_host{&m_main};
    CAxWindow m_ax;
    CComPtr<ICortona> m_spCortona;
    CComPtr<IEngine> m_spEngine;
    CComPtr<I3DViewService4> m_spView;
    CComPtr<INodesCollection> m_spNodes;
    HWND m_hControl = nullptr;
};

} // namespace

TEST_F(NavigationViewer, ExamineDragTurnsTheViewAndReportsMouseMoves) {
    const ViewRecord before = View();
    Drag(WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, 100, 100, 160, 100);
    const ViewRecord after = View();
    EXPECT_NEAR(before.fDistance, after.fDistance, 1e-4f) << "turning keeps the distance";
    EXPECT_GT(std::fabs(after.fAngle - before.fAngle), 0.1f);
    ASSERT_FALSE(m_host.m_cameraMoves.empty());
    // Every move raised by the drag must carry the mouse reason.
    for (long nReason : m_host.m_cameraMoves)
        EXPECT_EQ(CAMERA_MOVE_MOUSE, nReason);

    // A right drag upwards zooms in; the wheel too.
    Drag(WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, 100, 150, 100, 100);
    // An upward right drag (y from 150 to 100) must bring the camera closer.
    EXPECT_LT(View().fDistance, after.fDistance);
    const float fDistance = View().fDistance;
    ::SendMessageW(m_hControl, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), Point(100, 100));
    EXPECT_LT(View().fDistance, fDistance);

    // A press and release in place is a click, not a move.
    m_host.m_cameraMoves.clear();
    // A one-pixel movement counts as a click, so no camera move is reported.
    Drag(WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, 50, 50, 51, 50);
    EXPECT_TRUE(m_host.m_cameraMoves.empty());
}

TEST_F(NavigationViewer, ArrowKeysStepInWalkAndNothingMovesInNone) {
    SetNavigationType(L"WALK");
    const ViewRecord before = View();
    ::SendMessageW(m_hControl, WM_KEYDOWN, VK_UP, 0);
    // One key press gives exactly one move, with the key reason.
    EXPECT_EQ(std::vector<long>{CAMERA_MOVE_KEY}, m_host.m_cameraMoves);
    EXPECT_LT(View().fDistance, before.fDistance) << "a step forward";

    // With "none", keys, drags and the wheel must all leave the view alone and raise no events.
    SetNavigationType(L"none");
    m_host.m_cameraMoves.clear();
    const ViewRecord still = View();
    ::SendMessageW(m_hControl, WM_KEYDOWN, VK_UP, 0);
    Drag(WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, 100, 100, 160, 130);
    ::SendMessageW(m_hControl, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), Point(100, 100));
    EXPECT_TRUE(m_host.m_cameraMoves.empty());
    const ViewRecord after = View();
    // memcmp compares the whole record byte for byte, including fields the test does not name.
    EXPECT_EQ(0, std::memcmp(&still, &after, sizeof still));
}

TEST_F(NavigationViewer, ViewTransferMovesTheCameraAndReportsTheViewService) {
    // The call must raise exactly one camera move, reported as coming from the view service.
    ASSERT_TRUE(m_host.ViewTransfer(m_spView, -2, 1)); // one unit to the right
    EXPECT_EQ(std::vector<long>{CAMERA_MOVE_VIEW_SERVICE}, m_host.m_cameraMoves);
    EXPECT_FLOAT_EQ(1.0f, View().fPanX);
    // Unusable values are not taken: the record tells the camera as it is.
    ViewRecord view = View();
    // A negative field of view is refused, and the camera keeps its 0.785398. The reserved value
    // must still read back as 5.
    view.fFieldOfView = -1;
    view.fReserved[2] = 5;
    ASSERT_TRUE(SUCCEEDED(m_spView->SetView(&view, VIEW_SET_NOTIFY)));
    EXPECT_FLOAT_EQ(0.785398f, View().fFieldOfView);
    EXPECT_EQ(5, View().fReserved[2]);
}

TEST_F(NavigationViewer, FrameRateIsReportedWhileFramesAreDrawn) {
    // Forces repaints for up to 1.5 s until a rate arrives; the first rate must be above one frame
    // a second.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end && m_host.m_frameRates.empty()) {
        ::InvalidateRect(m_hControl, nullptr, FALSE);
        ::UpdateWindow(m_hControl);
        PumpMessages();
    }
    ASSERT_FALSE(m_host.m_frameRates.empty());
    EXPECT_GT(m_host.m_frameRates.front(), 1.0f);
    // Nothing drawn, nothing reported.
    m_host.m_frameRates.clear();
    // A predicate that never holds just pumps messages for 1.2 s, with no repaints forced in
    // between.
    PumpUntil([] { return false; }, 1.2);
    EXPECT_TRUE(m_host.m_frameRates.empty());
}
