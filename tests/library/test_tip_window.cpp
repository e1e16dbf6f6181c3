// The tip on real windows: the dialog layer and template, placement, the show/hide rules of the
// tip dialog and the host's tip operations, and the painted pixels.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "MessagePump.h"
#include "RectText.h"
#include "VelmoraBase.h"
#include "atl/AtlDC.h"

namespace {

// Cell of 8 by 16 pixels for most tests: a text of n units gets a window 8n+2 wide, and each line
// adds 16 to a height of 2, since the frame takes one pixel on every side.
const CSize kCell(8, 16);
// The tip's fixed colours: a pale yellow box, a yellow-green top and left edge, a grey bottom
// and right edge.
constexpr COLORREF kPaleYellow = RGB(255, 255, 166);
constexpr COLORREF kFrameTopLeft = RGB(222, 255, 0);
constexpr COLORREF kFrameBottomRight = RGB(192, 192, 192);
constexpr wchar_t kFace[] = L"Tahoma";

// Screen rectangle in the same text form that Describe gives the expected values; if GetWindowRect
// fails, the zeroed RECT is described instead.
std::string WindowRectOf(HWND hWnd) {
    RECT rc{};
    ::GetWindowRect(hWnd, &rc);
    return Describe(rc);
}

// A plain popup standing in for the host's main window; hidden, since under a display without
// a window manager every hide of a shown window waits for one.
struct MainWindow {
    // Created without WS_VISIBLE and with no parent, menu or instance, so the window stays hidden
    // and unowned.
    MainWindow()
        : m_wnd(::CreateWindowExW(0, L"STATIC", L"main", WS_POPUP, 200, 300, 400, 300, nullptr,
                                  nullptr, nullptr, nullptr)) {}
    // The destructor destroys the window, so a copy would destroy it a second time.
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    // Tests may destroy this window themselves, so the destructor checks that it still exists
    // before destroying it.
    ~MainWindow() {
        if (m_wnd.IsWindow())
            m_wnd.DestroyWindow();
    }
    CWindow m_wnd;
};

// A host whose tip window exists, owned by a main window.
class TipHost : public ::testing::Test {
protected:
    // An ASSERT failing here skips the test body, so no test runs against a host without a live
    // tip window.
    void SetUp() override {
        ASSERT_TRUE(m_main.m_wnd.IsWindow());
        ASSERT_TRUE(m_host.InitTipDlg());
        ASSERT_NE(nullptr, m_host.m_pTipDlg);
        ASSERT_TRUE(m_host.m_pTipDlg->IsWindow());
    }
    // Dereferences m_pTipDlg unchecked; it is valid only after SetUp has passed.
    CTipDlg& Tip() { return *m_host.m_pTipDlg; }
    HWND TipWindow() { return m_host.m_pTipDlg->m_hWnd; }
    bool Visible() { return ::IsWindowVisible(TipWindow()) != FALSE; }
    // Gap 10, Tahoma and normal weight are fixed, so expected rectangles depend only on the point,
    // text and cell.
    void Show(CPoint pt, const CString& text, CSize cell = kCell) {
        m_host.ShowTip(pt, text, 10, cell, kFace, FW_NORMAL);
    }

    // Declared before m_host so it is built first and destroyed last: the host keeps its address.
    MainWindow m_main;
    CVelmoraBase m_host{&m_main.m_wnd};
};

// The template as the library's resources hold it, field by field.
TEST(TipTemplate, IsTheExtendedDialogOfTheLibrary) {
    // Type 5 is RT_DIALOG, and the lookup asks for dialog 101 in Simplified Chinese from the test
    // executable's own resources.
    const HMODULE hModule = ::GetModuleHandleW(nullptr);
    const HRSRC hResource = ::FindResourceExW(hModule, MAKEINTRESOURCEW(5), MAKEINTRESOURCEW(101),
                                              MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED));
    ASSERT_NE(nullptr, hResource) << "dialog 101 in language 2052";
    const auto* p = static_cast<const BYTE*>(::LockResource(::LoadResource(hModule, hResource)));
    ASSERT_NE(nullptr, p);
    // Offsets follow the DLGTEMPLATEEX layout: version, signature, help id, extended style, style,
    // item count, then x, y, cx and cy.
    auto word = [&](size_t offset) {
        return *reinterpret_cast<const WORD*>(p + offset);
    };
    auto dword = [&](size_t offset) {
        return *reinterpret_cast<const DWORD*>(p + offset);
    };
    // Version 1 with signature 0xFFFF marks an extended template; otherwise the later offsets
    // would mean nothing.
    EXPECT_EQ(1, word(0));
    EXPECT_EQ(0xFFFF, word(2));
    EXPECT_EQ(DWORD(WS_EX_TOPMOST | WS_EX_WINDOWEDGE | WS_EX_NOACTIVATE), dword(8));
    EXPECT_EQ(DWORD(WS_POPUP | DS_SETFONT | DS_FIXEDSYS), dword(12));
    EXPECT_EQ(0, word(16)) << "controls";
    EXPECT_EQ("0,0,317,180", std::to_string(word(18)) + "," + std::to_string(word(20)) + "," +
                                 std::to_string(word(22)) + "," + std::to_string(word(24)));
    // Menu, class and title are each a single zero word, meaning none, which keeps the font fields
    // at fixed offsets 32 to 38.
    EXPECT_EQ(0, word(26)) << "menu";
    EXPECT_EQ(0, word(28)) << "class";
    EXPECT_EQ(0, word(30)) << "title";
    // These font fields exist only because the style includes DS_SETFONT.
    EXPECT_EQ(8, word(32)) << "points";
    EXPECT_EQ(400, word(34)) << "weight";
    EXPECT_EQ(0, p[36]) << "italic";
    EXPECT_EQ(1, p[37]) << "character set";
    EXPECT_STREQ(L"MS Shell Dlg", reinterpret_cast<const wchar_t*>(p + 38));
}

// A dialog of the same template that records what its map sees.
class ProbeDlg : public CDialogImpl<ProbeDlg> {
public:
    // Ties the probe to the tip's own template, so its dialog layer is exercised with the same
    // resource.
    enum { IDD = 101 };

    // WM_APP + 1 has two handlers: OnDecline clears bHandled, so the map goes on to
    // OnSecondChance, whose result 2 is the one returned.
    BEGIN_MSG_MAP(ProbeDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_APP, OnAnswer)
    MESSAGE_HANDLER(WM_APP + 1, OnDecline)
    MESSAGE_HANDLER(WM_APP + 1, OnSecondChance)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
        // Records m_hWnd at WM_INITDIALOG to show the handle is attached before Create returns.
        m_hWndAtInit = m_hWnd;
        return TRUE;
    }
    // Adds 1000 to wParam, so sending 7 must come back as 1007 only if the handler's result passes
    // through the dialog procedure.
    LRESULT OnAnswer(UINT, WPARAM wParam, LPARAM, BOOL&) { return 1000 + wParam; }
    LRESULT OnDecline(UINT, WPARAM, LPARAM, BOOL& bHandled) {
        bHandled = FALSE;
        return 1;
    }
    LRESULT OnSecondChance(UINT, WPARAM, LPARAM, BOOL&) { return 2; }

    HWND m_hWndAtInit = nullptr;
};

TEST(DialogLayer, RoutesTheMapAndForgetsItsWindowWhenDestroyed) {
    ProbeDlg dlg;
    const HWND hWnd = dlg.Create(nullptr);
    ASSERT_NE(nullptr, hWnd);
    EXPECT_EQ(hWnd, dlg.m_hWnd);
    EXPECT_EQ(hWnd, dlg.m_hWndAtInit) << "m_hWnd is usable from WM_INITDIALOG on";
    EXPECT_EQ(1007, ::SendMessageW(hWnd, WM_APP, 7, 0)) << "result through the dialog procedure";
    EXPECT_EQ(2, ::SendMessageW(hWnd, WM_APP + 1, 0, 0)) << "a declined message goes on";
    // WM_APP + 2 has no entry, so default dialog processing answers 0.
    EXPECT_EQ(0, ::SendMessageW(hWnd, WM_APP + 2, 0, 0)) << "unmapped: default processing";
    ::DestroyWindow(hWnd);
    // Destroying the window must clear the object's handle, or later IsWindow checks would test a
    // stale handle.
    EXPECT_EQ(nullptr, dlg.m_hWnd);
}

// The object dies while its window lives; a message must then answer 0 rather than reach the freed
// map, and the window is destroyed by hand.
TEST(DialogLayer, WindowThatOutlivesItsObjectNoLongerReachesIt) {
    HWND hWnd = nullptr;
    {
        ProbeDlg dlg;
        hWnd = dlg.Create(nullptr);
        ASSERT_NE(nullptr, hWnd);
    }
    EXPECT_TRUE(::IsWindow(hWnd));
    EXPECT_EQ(0, ::SendMessageW(hWnd, WM_APP, 7, 0));
    ::DestroyWindow(hWnd);
}

TEST_F(TipHost, WindowIsAHiddenTopmostPopupOwnedByTheMainWindow) {
    EXPECT_FALSE(Visible());
    EXPECT_EQ(m_main.m_wnd.m_hWnd, ::GetWindow(TipWindow(), GW_OWNER));
    const LONG style = ::GetWindowLongW(TipWindow(), GWL_STYLE);
    // Among these style bits only WS_POPUP may be set: no child, caption or borders.
    EXPECT_EQ(WS_POPUP, style & (WS_POPUP | WS_CHILD | WS_CAPTION | WS_BORDER | WS_THICKFRAME));
    EXPECT_TRUE(::GetWindowLongW(TipWindow(), GWL_EXSTYLE) & WS_EX_TOPMOST);

    const HWND hWnd = TipWindow();
    // InitTipDlg on an existing window must return true and keep the same handle instead of making
    // a second window.
    EXPECT_TRUE(m_host.InitTipDlg()) << "a second call while the window exists";
    EXPECT_EQ(hWnd, TipWindow());
}

// Placement follows the layout with the real screen width, near each edge and in the middle.
TEST_F(TipHost, LandsAtTheComputedRectangle) {
    // For the right-edge case: 50 pixels to the edge over a width of 8 gives a budget of 6, so 30
    // units break as 12, 12, 6; three lines give a height of 3*16+2 = 50 (440 to 490) and a width
    // of 96+2 = 98, centred so the left edge is S-50-49.
    const int S = ::GetSystemMetrics(SM_CXSCREEN);
    const CString text30(L'a', 30);
    struct Case {
        CPoint pt;
        CString text;
        RECT expected;
    } const cases[] = {
        {CPoint(100, 500), text30, {3, 456, 197, 490}},
        // 50 pixels from the right edge: 6 widths each side, lines of 12 units.
        {CPoint(S - 50, 500), text30, {S - 99, 440, S - 1, 490}},
        {CPoint(S / 2, 300), L"abc", {S / 2 - 13, 272, S / 2 + 13, 290}},
    };
    for (const Case& c : cases) {
        // Each case has a new point, so every Show moves the window rather than repeating a
        // request.
        Show(c.pt, c.text);
        EXPECT_TRUE(Visible());
        EXPECT_EQ(Describe(c.expected), WindowRectOf(TipWindow()))
            << "at " << c.pt.x << "," << c.pt.y;
    }
}

TEST_F(TipHost, PointsFromClientCoordinatesAndTheCursor) {
    POINT origin{0, 0};
    ::ClientToScreen(m_main.m_wnd, &origin);
    // The client origin is turned into screen coordinates, and the recorded m_nLastX is in screen
    // terms too.
    m_host.ShowTip(m_main.m_wnd, CPoint(0, 0), L"abc", 10, kCell, kFace, FW_NORMAL);
    EXPECT_EQ(Describe({origin.x - 13, origin.y - 28, origin.x + 13, origin.y - 10}),
              WindowRectOf(TipWindow()));
    EXPECT_EQ(origin.x, Tip().m_nLastX);

    ::SetCursorPos(640, 400);
    // SetCursorPos can be clamped or refused, so the expected rectangle uses the position read
    // back.
    POINT cursor{};
    ASSERT_TRUE(::GetCursorPos(&cursor));
    m_host.ShowTip(L"abc", 10, kCell, kFace, FW_NORMAL);
    EXPECT_EQ(Describe({cursor.x - 13, cursor.y - 28, cursor.x + 13, cursor.y - 10}),
              WindowRectOf(TipWindow()));
}

TEST_F(TipHost, RepeatedRequestChangesNothingNewPointMovesWithoutHiding) {
    Show(CPoint(300, 400), L"hello");
    const std::string rc = WindowRectOf(TipWindow());
    // Same point and text with a 20 by 40 cell: taken as a repeat, so neither the rectangle nor
    // the stored cell changes.
    Show(CPoint(300, 400), L"hello", CSize(20, 40));
    EXPECT_EQ(rc, WindowRectOf(TipWindow()));
    EXPECT_EQ(8, Tip().m_nCharWidth) << "font parameters of a repeat are ignored";
    EXPECT_EQ(16, Tip().m_nCharHeight);

    Show(CPoint(500, 400), L"hello");
    EXPECT_TRUE(Visible());
    // 5 units of 8 give 40+2 = 42 wide, left 500-21 = 479, top 400-10-18 = 372.
    EXPECT_EQ("479,372 42x18", WindowRectOf(TipWindow()));
    Show(CPoint(500, 400), L"Hello");
    EXPECT_EQ(L"Hello", Tip().m_strLastText) << "the text comparison is case-sensitive";
}

TEST_F(TipHost, MouseMoveHidesForGoodHideTipForgets) {
    Show(CPoint(300, 400), L"hello");
    ASSERT_TRUE(Visible());
    ::SendMessageW(TipWindow(), WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    EXPECT_FALSE(Visible());
    Show(CPoint(300, 400), L"hello");
    EXPECT_FALSE(Visible()) << "the same request after a mouse move";

    // HideTip zeroes the record, which is what lets the same request show the tip again.
    m_host.HideTip();
    EXPECT_EQ(0, Tip().m_nLastX);
    EXPECT_EQ(0, Tip().m_nLastY);
    EXPECT_TRUE(Tip().m_strLastText.IsEmpty());
    Show(CPoint(300, 400), L"hello");
    EXPECT_TRUE(Visible()) << "the same request after HideTip";
}

TEST_F(TipHost, DisablingLeavesAVisibleTipUntilTheNextRequest) {
    Show(CPoint(300, 400), L"hello");
    // Turning tips off does not hide the visible tip; only the next request does, and that refused
    // request leaves the old record at 300.
    m_host.SetUseTip(false);
    EXPECT_FALSE(Tip().m_bUseTip);
    EXPECT_TRUE(Visible());
    Show(CPoint(320, 400), L"other");
    EXPECT_FALSE(Visible());
    EXPECT_EQ(300, Tip().m_nLastX) << "a refused request leaves the record";

    m_host.SetUseTip(true);
    Show(CPoint(320, 400), L"other");
    EXPECT_TRUE(Visible());
}

TEST_F(TipHost, CharacterWidthBelowOneIsIgnored) {
    Show(CPoint(300, 400), L"hello");
    const std::string rc = WindowRectOf(TipWindow());
    // A cell width of 0 or below is refused before anything changes: rectangle, record and stored
    // width all stay as they were.
    for (int cx : {0, -8}) {
        Show(CPoint(600, 400), L"other", CSize(cx, 16));
        EXPECT_EQ(rc, WindowRectOf(TipWindow())) << "cx=" << cx;
        EXPECT_EQ(300, Tip().m_nLastX) << "cx=" << cx;
        EXPECT_EQ(8, Tip().m_nCharWidth) << "cx=" << cx;
    }
}

TEST_F(TipHost, OwnerDestroyedTakesTheTipAndInitMakesANewOne) {
    ::DestroyWindow(m_main.m_wnd);
    // Destroying the owner also destroys the owned tip window, and the dialog layer clears its
    // handle.
    EXPECT_EQ(nullptr, Tip().m_hWnd);
    Show(CPoint(300, 400), L"hello");
    EXPECT_TRUE(Tip().m_strLastText.IsEmpty()) << "no window, no show";
    // Cleared so the MainWindow destructor does not act on the dead handle; InitTipDlg then reuses
    // the dialog object for a new window.
    m_main.m_wnd.m_hWnd = nullptr;
    CTipDlg* pDialog = m_host.m_pTipDlg;
    EXPECT_TRUE(m_host.InitTipDlg());
    EXPECT_EQ(pDialog, m_host.m_pTipDlg) << "the same dialog object";
    EXPECT_TRUE(Tip().IsWindow());
}

TEST(TipOperations, DoNothingBeforeInitTipDlg) {
    MainWindow main;
    CVelmoraBase host(&main.m_wnd);
    // Every operation before InitTipDlg is a no-op, including SetUseTip, so its setting is not
    // kept.
    host.SetUseTip(false);
    host.ShowTip(CPoint(300, 400), L"hello", 10, kCell, kFace, FW_NORMAL);
    host.ShowTip(main.m_wnd, CPoint(3, 4), L"hello", 10, kCell, kFace, FW_NORMAL);
    host.ShowTip(L"hello", 10, kCell, kFace, FW_NORMAL);
    host.HideTip();
    EXPECT_EQ(nullptr, host.m_pTipDlg);

    ASSERT_TRUE(host.InitTipDlg());
    EXPECT_TRUE(host.m_pTipDlg->m_bUseTip) << "a switch before the dialog existed is lost";
    host.ShowTip(CPoint(300, 400), L"hello", 10, kCell, kFace, FW_NORMAL);
    EXPECT_TRUE(host.m_pTipDlg->IsWindowVisible());
}

TEST(TipOperations, MainWindowDecidesTheOwner) {
    // A null main-window pointer makes InitTipDlg fail, yet the dialog object is still allocated,
    // so later calls find it and do nothing.
    CVelmoraBase orphan(nullptr);
    EXPECT_FALSE(orphan.InitTipDlg());
    ASSERT_NE(nullptr, orphan.m_pTipDlg) << "the dialog object stays";
    EXPECT_FALSE(orphan.m_pTipDlg->IsWindow());
    orphan.ShowTip(CPoint(300, 400), L"hello", 10, kCell, kFace, FW_NORMAL);
    EXPECT_TRUE(orphan.m_pTipDlg->m_strLastText.IsEmpty());

    // A CWindow with no handle gives a tip window with no owner.
    CWindow noWindow;
    CVelmoraBase unowned(&noWindow);
    EXPECT_TRUE(unowned.InitTipDlg());
    ASSERT_TRUE(unowned.m_pTipDlg->IsWindow());
    EXPECT_EQ(nullptr, ::GetWindow(unowned.m_pTipDlg->m_hWnd, GW_OWNER));
}

TEST(TipOperations, HostDestructionDestroysTheTipWindowCopiesFindNone) {
    MainWindow main;
    auto host = std::make_unique<CVelmoraBase>(&main.m_wnd);
    ASSERT_TRUE(host->InitTipDlg());
    // The copy shares the same dialog object, so it outlives the original's destruction but is
    // left without a window.
    CVelmoraBase copy(*host);
    const HWND hTip = host->m_pTipDlg->m_hWnd;
    ASSERT_TRUE(::IsWindow(hTip));
    ASSERT_EQ(host->m_pTipDlg, copy.m_pTipDlg);

    host.reset();
    EXPECT_FALSE(::IsWindow(hTip));
    ASSERT_NE(nullptr, copy.m_pTipDlg);
    EXPECT_FALSE(copy.m_pTipDlg->IsWindow());
    copy.ShowTip(CPoint(300, 400), L"hello", 10, kCell, kFace, FW_NORMAL);
    copy.HideTip();
    EXPECT_TRUE(copy.m_pTipDlg->m_strLastText.IsEmpty());
}

// Assignment gives up the target's own tip; when it was the last owner, the window goes too,
// rather than staying on screen, topmost, with nothing left to hide it.
TEST(TipOperations, AssignmentDestroysATipWindowItOwnedLast) {
    MainWindow main;
    CVelmoraBase host(&main.m_wnd);
    ASSERT_TRUE(host.InitTipDlg());
    host.ShowTip(CPoint(300, 400), L"hello", 10, kCell, kFace, FW_NORMAL);
    const HWND hOwnedAlone = host.m_pTipDlg->m_hWnd;

    CVelmoraBase shared(&main.m_wnd);
    ASSERT_TRUE(shared.InitTipDlg());
    const CVelmoraBase copy(shared);
    const HWND hShared = shared.m_pTipDlg->m_hWnd;

    const CVelmoraBase other(&main.m_wnd);
    // host was the only holder of its tip, so its window is destroyed and it takes other's null
    // dialog pointer.
    host = other;
    // shared's tip is also held by copy, so that window survives.
    shared = other;
    EXPECT_FALSE(::IsWindow(hOwnedAlone));
    EXPECT_TRUE(::IsWindow(hShared)) << "the copy still holds that tip";
    EXPECT_EQ(nullptr, host.m_pTipDlg);
}

// A new text that lays out to the same rectangle must still be painted: moving the window to
// where it already is invalidates nothing by itself.
TEST_F(TipHost, ANewTextOfTheSameSizeIsRepainted) {
    Show(CPoint(400, 400), L"abc");
    ::UpdateWindow(TipWindow());
    RECT rcUpdate{};
    // Pumps messages until the first paint has emptied the update region, or until the limit of 5
    // is reached.
    ASSERT_TRUE(PumpUntil([&] { return !::GetUpdateRect(TipWindow(), &rcUpdate, FALSE); }, 5));
    Show(CPoint(400, 400), L"xyz");
    // The text changed but the rectangle did not, so only an explicit invalidation leaves an
    // update region here.
    EXPECT_TRUE(::GetUpdateRect(TipWindow(), &rcUpdate, FALSE));
}

// The painted tip read back from the screen: fill, both frame colours at their exact pixels,
// and text in the text colour inside the first line.
TEST_F(TipHost, PaintsFillFrameAndText) {
    // Eight units of 8 give 64+2 = 66 wide: left 400-33 = 367, top 400-10-18 = 372.
    m_host.ShowTip(CPoint(400, 400), L"MM      ", 10, kCell, kFace, FW_BOLD);
    ::UpdateWindow(TipWindow());
    RECT rc{};
    ::GetWindowRect(TipWindow(), &rc);
    ASSERT_EQ("367,372 66x18", Describe(rc));
    const int W = rc.right - rc.left;
    const int H = rc.bottom - rc.top;

    // Pixels are read from the screen DC, so they show what was actually composed, not what the
    // window meant to draw.
    const CWindowDC screen(nullptr);
    auto pixel = [&](int x, int y) {
        return ::GetPixel(screen, rc.left + x, rc.top + y);
    };
    // The display shows the window once it has taken the paint: until then the screen holds
    // what was there before.
    ASSERT_TRUE(PumpUntil([&] { return pixel(W - 3, H / 2) == kPaleYellow; }, 5));
    struct Probe {
        const char* what;
        int x, y;
        COLORREF expected;
    } const probes[] = {
        {"fill", W - 3, H / 2, kPaleYellow},
        {"top-left corner", 0, 0, kFrameTopLeft},
        {"top edge end", W - 2, 0, kFrameTopLeft},
        {"left edge end", 0, H - 2, kFrameTopLeft},
        {"top-right corner", W - 1, 0, kFrameBottomRight},
        {"bottom-left corner", 0, H - 1, kFrameBottomRight},
        {"bottom-right corner", W - 1, H - 1, kFrameBottomRight},
        {"bottom edge", W / 2, H - 1, kFrameBottomRight},
        {"right edge", W - 1, H / 2, kFrameBottomRight},
    };
    for (const Probe& probe : probes)
        EXPECT_EQ(probe.expected, pixel(probe.x, probe.y))
            << probe.what << " at " << probe.x << "," << probe.y;

    // Counts black pixels inside the one-pixel frame over the first two cells, where the bold "MM"
    // is drawn.
    int nTextPixels = 0;
    for (int y = 1; y < 1 + kCell.cy; ++y)
        for (int x = 1; x < 1 + 2 * kCell.cx; ++x)
            nTextPixels += pixel(x, y) == RGB(0, 0, 0);
    EXPECT_GT(nTextPixels, 10) << "text pixels in the first line";
}

} // namespace
