// The viewer end to end: the ActiveX host window, CreateControl / CreateCortonaControl /
// InitCortonaInterface against the registered stand-in viewer, and real window input reaching
// the host's handlers through the control's connection point and the host's sinks.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RecordingHost.h"
#include "RectText.h"
#include "ViewerTest.h"
#include "atl/AtlDC.h"
#include "atl/AtlResource.h"
#include "viewer/control/ViewerTestHooks.h"
#include "viewer/engine/EngineTestHooks.h"

namespace {

// Reads the count without changing it: AddRef raises it by one and Release brings it back down,
// returning the count as it stood before the call.
LONG RefCount(IUnknown* p) {
    p->AddRef();
    return static_cast<LONG>(p->Release());
}

// Counts direct children only, walking from the first child through its siblings. Windows nested
// deeper are not counted, so a host window holding a control counts as one.
int ChildCount(HWND hWnd) {
    int n = 0;
    for (HWND h = ::GetWindow(hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
        ++n;
    return n;
}

// A 64-character buffer is enough for the class names compared here. If GetClassNameW writes
// nothing, the initial empty string is returned.
std::wstring ClassOf(HWND hWnd) {
    wchar_t sz[64] = L"";
    ::GetClassNameW(hWnd, sz, 64);
    return sz;
}

// The rectangle of a child window in its parent's client coordinates.
CRect RectInParent(HWND hWnd) {
    // MapWindowPoints converts both corners of the screen rectangle. The cast treats the rectangle
    // as two POINTs, which is why the count is 2.
    CRect rc;
    ::GetWindowRect(hWnd, &rc);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(hWnd), reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

// A recording host's main window and viewer. The window stays hidden unless a test needs the
// pointer: its children take messages all the same, and showing a top-level window costs
// seconds on the virtual display. Recorded: what window input and the scene changes here cause;
// pointer moves only while a test asks for them.
class Viewer : public ViewerTest<RecordingHost> {
protected:
    // The main window's rectangle goes to the base fixture. The listed handlers are kept out of
    // m_calls so expectations hold only the events under test, and pointer moves start out ignored
    // as well.
    Viewer() : ViewerTest(CRect(40, 40, 520, 400)) {
        m_host.m_ignored = {L"OnEventOut", L"OnSceneUnloaded", L"OnDrag", L"OnDrop",
                            L"OnFrameRateMeasured"};
        RecordMoves(false);
    }
    // After the base teardown, checks each engine pointer a handler received. A null entry means
    // some event reached the host without an engine.
    void TearDown() override {
        ViewerTest::TearDown();
        for (IEngine* pEngine : m_host.m_engines)
            EXPECT_NE(nullptr, pEngine) << "a handler got no engine";
    }

    // Handlers named in m_ignored are left out of m_calls. Removing these three names records
    // pointer moves and enter/leave; adding them back stops recording them.
    void RecordMoves(bool bRecord) {
        for (const wchar_t* pszHandler : {L"MouseMove", L"OnMouseEnter", L"OnMouseOut"}) {
            if (bRecord)
                m_host.m_ignored.erase(pszHandler);
            else
                m_host.m_ignored.insert(pszHandler);
        }
    }
    // The -1 preset means a get_SinkCount that fails or writes nothing shows up as -1, never as a
    // plausible count.
    LONG SinkCount() {
        LONG n = -1;
        m_spHooks->get_SinkCount(&n);
        return n;
    }
};

// A null window object and an empty ProgID are both refused before anything is made. The CAxWindow
// gets no handle and the main window gets no child.
TEST_F(Viewer, CreateControlRefusesAMissingWindowObjectOrProgID) {
    CAxWindow ax;
    EXPECT_FALSE(m_host.CreateControl(nullptr, m_main, L"Cortona.Control.1", CRect()));
    EXPECT_FALSE(m_host.CreateControl(&ax, m_main, L"", CRect()));
    EXPECT_EQ(nullptr, ax.m_hWnd);
    EXPECT_EQ(0, ChildCount(m_main));
}

// An already attached window is accepted as the control even with an unknown ProgID. Nothing is
// created inside it, and the main window keeps just that STATIC child.
TEST_F(Viewer, AnExistingWindowIsTakenAsTheControl) {
    CAxWindow existing(::CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, m_main, nullptr,
                                         nullptr, nullptr));
    EXPECT_TRUE(m_host.CreateControl(&existing, m_main, L"No.Such.Control", CRect(1, 2, 3, 4)));
    EXPECT_EQ(1, ChildCount(m_main));
    EXPECT_EQ(0, ChildCount(existing));
}

// An empty rectangle makes the host window fill the main window's client area; any other rectangle
// is used as given. The control is the host's only child, sitting at 0,0 with the host's full
// size.
TEST_F(Viewer, TheHostWindowTakesItsRectangleAndTheControlFillsIt) {
    CRect rcClient;
    m_main.GetClientRect(&rcClient);
    const struct {
        CRect rcControl;
        CRect rcExpected;
    } cases[] = {
        {CRect(0, 0, 0, 0), rcClient},
        {CRect(10, 20, 110, 220), CRect(10, 20, 110, 220)},
    };
    for (const auto& c : cases) {
        CAxWindow ax;
        ASSERT_TRUE(m_host.CreateCortonaControl(&ax, m_main, c.rcControl));
        // AtlAxWin100 is the ATL host window class, so the control sits inside an ATL container
        // window.
        EXPECT_EQ(L"AtlAxWin100", ClassOf(ax));
        EXPECT_EQ(c.rcExpected, RectInParent(ax));
        HWND hControl = ::GetWindow(ax, GW_CHILD);
        ASSERT_TRUE(::IsWindow(hControl));
        EXPECT_EQ(CRect(0, 0, c.rcExpected.Width(), c.rcExpected.Height()), RectInParent(hControl));
        // The control follows its host window.
        ax.MoveWindow(5, 6, 70, 80);
        EXPECT_EQ(CRect(0, 0, 70, 80), RectInParent(hControl));
        // Destroying the host destroys the control with it, so the next case starts from no
        // control.
        ax.DestroyWindow();
        EXPECT_FALSE(::IsWindow(hControl));
    }
}

// The ProgID is not registered: CreateControl fails but keeps the host window it made, and that
// window holds no control.
TEST_F(Viewer, AnUnregisteredProgIDFailsAndLeavesTheHostWindow) {
    EXPECT_FALSE(m_host.CreateControl(&m_ax, m_main, L"Velmora.NoSuchControl.1", CRect()));
    ASSERT_TRUE(m_ax.IsWindow());
    EXPECT_EQ(L"AtlAxWin100", ClassOf(m_ax));
    CComPtr<IUnknown> spControl;
    EXPECT_TRUE(FAILED(m_ax.QueryControl(&spControl)));
    EXPECT_EQ(nullptr, spControl.p);
    // The window stands for the control from now on.
    EXPECT_TRUE(m_host.CreateCortonaControl(&m_ax, m_main, CRect()));
    CComPtr<ICortona> spCortona;
    CComPtr<IEngine> spEngine;
    CComPtr<I3DViewService4> spView;
    CComPtr<INodesCollection> spNodes;
    EXPECT_FALSE(m_host.InitCortonaInterface(&m_ax, spCortona, spEngine, spView, spNodes));
}

TEST_F(Viewer, InitWithoutAHostedControlFillsNothing) {
    // CreateControl takes any existing window as hosting the control; Init must not.
    CAxWindow buttonWindow(::CreateWindowExW(0, L"BUTTON", L"", WS_CHILD, 0, 0, 10, 10, m_main,
                                             nullptr, nullptr, nullptr));
    ASSERT_TRUE(m_host.CreateCortonaControl(&buttonWindow, m_main, CRect()));
    CAxWindow noWindow;
    CAxWindow mainWindow(m_main);
    // Four cases: null, an unattached object, a window that hosts nothing, and a BUTTON that
    // CreateCortonaControl accepted. Each must fail, leave all four pointers empty and create no
    // sink.
    CAxWindow* const windows[] = {nullptr, &noWindow, &mainWindow, &buttonWindow};
    for (CAxWindow* pWnd : windows) {
        EXPECT_FALSE(
            m_host.InitCortonaInterface(pWnd, m_spCortona, m_spEngine, m_spView, m_spNodes));
        EXPECT_FALSE(m_spCortona || m_spEngine || m_spView || m_spNodes);
    }
    EXPECT_TRUE(m_host.m_vecSinks.empty());
    CComPtr<IUnknown> spControl;
    // Passing the main window to Init must not have turned it into a host.
    EXPECT_TRUE(FAILED(mainWindow.QueryControl(&spControl)));
    EXPECT_EQ(nullptr, spControl.p);
    buttonWindow.DestroyWindow();
}

TEST_F(Viewer, InitFillsThePointersAndMakesOneSinkPerNewEngine) {
    // CreateViewer leaves every pointer filled and one sink connected. The control's own
    // connection count agrees with the host's vector.
    CreateViewer();
    EXPECT_TRUE(m_spView != nullptr);
    EXPECT_TRUE(m_spNodes != nullptr);
    ASSERT_EQ(1u, m_host.m_vecSinks.size());
    EXPECT_EQ(1, SinkCount());

    // With every pointer filled, nothing more is made.
    EXPECT_TRUE(m_host.InitCortonaInterface(&m_ax, m_spCortona, m_spEngine, m_spView, m_spNodes));
    EXPECT_EQ(1u, m_host.m_vecSinks.size());

    // A cleared engine pointer makes a second sink: every event then arrives twice.
    m_spEngine.Release();
    EXPECT_TRUE(m_host.InitCortonaInterface(&m_ax, m_spCortona, m_spEngine, m_spView, m_spNodes));
    EXPECT_EQ(2u, m_host.m_vecSinks.size());
    EXPECT_EQ(2, SinkCount());
    ::SendMessageW(m_hControl, WM_LBUTTONDOWN, 0, MAKELPARAM(3, 4));
    m_host.m_calls.clear();
    ::SendMessageW(m_hControl, WM_LBUTTONUP, 0, MAKELPARAM(3, 4));
    const std::vector<std::wstring> twice = {L"MouseUp(1,0,3,4)", L"MouseUp(1,0,3,4)", L"Click()",
                                             L"Click()"};
    EXPECT_EQ(twice, m_host.m_calls);
}

// The same control in m_ax is reused for each case, with a fresh host whose main window is null or
// unattached. Init must fail before connecting, so the control reports zero sinks.
TEST_F(Viewer, NoSinkIsMadeForAMainWindowThatIsNotThere) {
    ASSERT_TRUE(m_host.CreateCortonaControl(&m_ax, m_main, CRect()));
    CWindow noWindow;
    CWindow* const mainWindows[] = {nullptr, &noWindow};
    for (CWindow* pMain : mainWindows) {
        RecordingHost host(pMain);
        CComPtr<ICortona> spCortona;
        CComPtr<IEngine> spEngine;
        CComPtr<I3DViewService4> spView;
        CComPtr<INodesCollection> spNodes;
        EXPECT_FALSE(host.InitCortonaInterface(&m_ax, spCortona, spEngine, spView, spNodes));
        EXPECT_TRUE(host.m_vecSinks.empty());
        EXPECT_EQ(nullptr, spEngine.p);
        CComPtr<IViewerTestHooks> spHooks;
        ASSERT_TRUE(SUCCEEDED(m_ax.QueryControl(&spHooks)));
        LONG nSinks = -1;
        spHooks->get_SinkCount(&nSinks);
        EXPECT_EQ(0, nSinks);
    }
}

TEST_F(Viewer, WindowInputReachesTheHandlersWithItsArguments) {
    CreateViewer();
    // Snapshot of the engine's count. Handlers borrow the engine for every event, and the final
    // check shows all those references are given back.
    const LONG nEngineRefs = RefCount(m_spEngine);
    const struct Input {
        UINT uMsg;
        WPARAM wParam;
        LPARAM lParam;
    } click[] = {{WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(15, 25)},
                 {WM_LBUTTONUP, MK_SHIFT, MAKELPARAM(16, 26)}},
      rightClick[] = {{WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, MAKELPARAM(7, 8)},
                      {WM_RBUTTONUP, MK_CONTROL, MAKELPARAM(7, 8)}},
      middlePress[] = {{WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(1, 2)}},
      doubleClick[] = {{WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)},
                       {WM_LBUTTONUP, 0, MAKELPARAM(5, 5)},
                       {WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5)},
                       {WM_LBUTTONUP, 0, MAKELPARAM(5, 5)}},
      keys[] = {{WM_KEYDOWN, VK_F5, 0}, {WM_KEYUP, 'A', 0}},
      enterMoveLeave[] = {{WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(30, 40)},
                          {WM_MOUSEMOVE, 0, MAKELPARAM(31, 41)},
                          {WM_MOUSELEAVE, 0, 0}};
    const struct {
        const char* name;
        std::vector<Input> inputs;
        std::vector<std::wstring> calls;
    } cases[] = {
        {"left click",
         {std::begin(click), std::end(click)},
         {L"MouseDown(1,1,15,25)", L"MouseUp(1,1,16,26)", L"Click()"}},
        {"right click",
         {std::begin(rightClick), std::end(rightClick)},
         {L"MouseDown(2,2,7,8)", L"MouseUp(2,2,7,8)"}},
        {"middle press", {std::begin(middlePress), std::end(middlePress)}, {L"MouseDown(4,0,1,2)"}},
        {"double click",
         {std::begin(doubleClick), std::end(doubleClick)},
         {L"MouseDown(1,0,5,5)", L"MouseUp(1,0,5,5)", L"Click()", L"DblClick()",
          L"MouseUp(1,0,5,5)"}},
        {"keys", {std::begin(keys), std::end(keys)}, {L"OnKeyDown(116,0)", L"OnKeyUp(65,0)"}},
        {"enter, move, leave",
         {std::begin(enterMoveLeave), std::end(enterMoveLeave)},
         {L"OnMouseEnter()", L"MouseMove(1,0,30,40)", L"MouseMove(0,0,31,41)", L"OnMouseOut()"}},
    };
    for (const auto& c : cases) {
        // Messages left over from the previous case are delivered before the record is cleared, so
        // they cannot land in this case's list.
        PumpMessages();
        m_host.m_calls.clear();
        // Moves are recorded only for the case that starts with a move, so stray moves never enter
        // the other cases.
        RecordMoves(c.inputs.front().uMsg == WM_MOUSEMOVE);
        for (const Input& input : c.inputs)
            ::PostMessageW(m_hControl, input.uMsg, input.wParam, input.lParam);
        PumpMessages();
        RecordMoves(false);
        EXPECT_EQ(c.calls, m_host.m_calls) << c.name;
    }
    ::ReleaseCapture();
    EXPECT_EQ(nEngineRefs, RefCount(m_spEngine));
}

TEST_F(Viewer, RealPointerInputClicksTheViewer) {
    CreateViewer();
    // Real pointer input needs a visible foreground window. The point 20,30 in the control's
    // client area is turned into screen coordinates for the cursor.
    m_main.ShowWindow(SW_SHOW);
    ::SetForegroundWindow(m_main);
    POINT pt{20, 30};
    ::ClientToScreen(m_hControl, &pt);
    ::SetCursorPos(pt.x, pt.y);
    PumpMessages();
    POINT ptNow{};
    ::GetCursorPos(&ptNow);
    // The cursor may not move, or the control may not be under it. Either way the test cannot
    // click, so it is skipped.
    if (ptNow.x != pt.x || ptNow.y != pt.y || ::WindowFromPoint(pt) != m_hControl)
        GTEST_SKIP() << "no pointer to move on this display";
    m_host.m_calls.clear();
    // Mouse inputs with no MOVE flag and zero dx/dy press and release at the current cursor, which
    // is over 20,30 in the control.
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ASSERT_EQ(2u, ::SendInput(2, inputs, sizeof(INPUT)));
    // Waits up to 50 rounds of 10 ms for the three expected calls.
    for (int i = 0; i < 50 && m_host.m_calls.size() < 3; ++i) {
        ::Sleep(10);
        PumpMessages();
    }
    const std::vector<std::wstring> calls = {L"MouseDown(1,0,20,30)", L"MouseUp(1,0,20,30)",
                                             L"Click()"};
    EXPECT_EQ(calls, m_host.m_calls);
    EXPECT_EQ(m_hControl, ::GetFocus()) << "a click gives the viewer the keyboard";
}

TEST_F(Viewer, AHandlerMayCloseTheViewerFromInsideItsMouseEvent) {
    CreateViewer();
    // Only the host window and the host's sink keep the control from here on.
    m_spHooks.Release();
    m_spCortona.Release();
    m_host.m_onCall = [this](const std::wstring& call) {
        // A prefix test: only a MouseUp call closes the viewer.
        if (call.rfind(L"MouseUp", 0) == 0)
            m_ax.DestroyWindow();
    };
    ::SendMessageW(m_hControl, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
    m_host.m_calls.clear();
    ::SendMessageW(m_hControl, WM_LBUTTONUP, 0, MAKELPARAM(3, 4));
    // Cleared so no later call tries to destroy the window again.
    m_host.m_onCall = nullptr;
    EXPECT_FALSE(::IsWindow(m_hControl));
    EXPECT_FALSE(m_ax.IsWindow());
    // The release that closed the viewer is the last event: no click from a closed viewer.
    const std::vector<std::wstring> calls = {L"MouseUp(1,0,3,4)"};
    EXPECT_EQ(calls, m_host.m_calls);
}

TEST_F(Viewer, EventsFiredByTheControlReachTheirHandlers) {
    CreateViewer();
    // An event that input cannot cause, through the control's real connection point.
    VARIANT args[4];
    // DISPPARAMS lists arguments in reverse order, so the last text, the URL, is the handler's
    // first argument. That is why OnAnchor shows them back to front.
    const wchar_t* const texts[] = {L"param", L"descr", L"_blank", L"http://127.0.0.1/a.wrl"};
    // The BSTRs are owned by CUniqueBstr and only borrowed by the VARIANTs, so each string is
    // freed once and VariantClear is not used.
    std::vector<CUniqueBstr> bstrs;
    for (int i = 0; i < 4; ++i) {
        bstrs.emplace_back(::SysAllocString(texts[i]));
        ::VariantInit(&args[i]);
        args[i].vt = VT_BSTR;
        args[i].bstrVal = bstrs.back().get();
    }
    DISPPARAMS params{args, nullptr, 4, 0};
    EXPECT_EQ(S_OK, m_spHooks->FireEvent(7, &params));
    // A scene change in the engine: setting the view moves the camera.
    ViewRecord view{};
    ASSERT_TRUE(SUCCEEDED(m_spView->GetView(&view)));
    // Changing the pan makes the view differ from the current one, so setting it with the notify
    // flag reports a camera move.
    view.fPanX += 1.0f;
    ASSERT_TRUE(SUCCEEDED(m_spView->SetView(&view, VIEW_SET_ANIMATED_NOTIFY)));
    // A node added to the scene: the scene is loaded.
    const char szModel[] = "#VRML V2.0 utf8\nDEF box Transform {}\n";
    CComPtr<IStream> spStream;
    ASSERT_EQ(S_OK, ::CreateStreamOnHGlobal(nullptr, TRUE, &spStream));
    // sizeof minus one leaves out the terminating NUL.
    ASSERT_EQ(S_OK, spStream->Write(szModel, sizeof(szModel) - 1, nullptr));
    // The stream is rewound so node creation reads the model from its start.
    ASSERT_EQ(S_OK, spStream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr));
    CComPtr<IMFNodeObject> spModel;
    ASSERT_EQ(S_OK, m_spEngine->CreateNodesFromStream(spStream, &spModel));
    CComPtr<INodeObject> spNode;
    ASSERT_EQ(S_OK, spModel->get_Element(0, &spNode));
    // Add's second argument is passed as a VT_ERROR variant with scode 0.
    VARIANT before;
    before.vt = VT_ERROR;
    before.scode = 0;
    ASSERT_EQ(S_OK, m_spNodes->Add(spNode, &before));
    const std::vector<std::wstring> calls = {L"OnAnchor(http://127.0.0.1/a.wrl,_blank,descr,param)",
                                             L"OnCameraMove(3)", L"OnSceneLoaded(1)"};
    EXPECT_EQ(calls, m_host.m_calls);
}

TEST_F(Viewer, TheControlKeepsItsNavigationSettings) {
    CreateViewer();
    CUniqueBstr bstrWalk(::SysAllocString(L"WALK")), bstrTeleport(::SysAllocString(L"TELEPORT"));
    EXPECT_EQ(S_OK, m_spCortona->put_Headlight(0));
    EXPECT_EQ(S_OK, m_spCortona->put_Speed(7));
    EXPECT_EQ(S_OK, m_spCortona->put_NavigationType(bstrWalk.get()));
    EXPECT_EQ(S_OK, m_spCortona->put_TransitionType(bstrTeleport.get()));
    // Each out value is preset to something other than what was put, so a getter that writes
    // nothing fails its check.
    LONG bHeadlight = -1;
    SHORT nSpeed = -1;
    CUniqueBstr bstrNavigation, bstrTransition;
    m_spCortona->get_Headlight(&bHeadlight);
    m_spCortona->get_Speed(&nSpeed);
    m_spCortona->get_NavigationType(bstrNavigation.put());
    m_spCortona->get_TransitionType(bstrTransition.put());
    EXPECT_EQ(0, bHeadlight);
    EXPECT_EQ(7, nSpeed);
    EXPECT_STREQ(L"WALK", bstrNavigation.get());
    EXPECT_STREQ(L"TELEPORT", bstrTransition.get());
}

// A process-wide look at the stand-in's objects: a probe control of its own.
struct LiveObjects {
    // Left at -1 when the probe cannot be created or the engine's hooks cannot be reached.
    LONG nControls = -1;
    LONG nEngineObjects = -1;
};

// The probe is itself a live control, so with nothing else alive the control count is 1. Each
// failed step leaves the matching field at -1.
LiveObjects CountLiveObjects() {
    LiveObjects live;
    CComPtr<IViewerTestHooks> spProbe;
    if (FAILED(spProbe.CoCreateInstance(CLSID_StandinViewer, nullptr, CLSCTX_INPROC_SERVER)))
        return live;
    spProbe->get_LiveObjectCount(&live.nControls);
    CComPtr<ICortona> spCortona;
    CComPtr<IUnknown> spEngine;
    CComPtr<IEngineTestHooks> spEngineHooks;
    spProbe.QueryInterface(&spCortona);
    if (spCortona && SUCCEEDED(spCortona->GetEngine(&spEngine)) && spEngine &&
        SUCCEEDED(spEngine.QueryInterface(&spEngineHooks)))
        spEngineHooks->GetLiveObjectCount(&live.nEngineObjects);
    return live;
}

TEST(ViewerLifetime, TheHostObjectGoesAfterTheControlWindowAndNothingIsLeft) {
    const LiveObjects before = CountLiveObjects();
    // Only the probe is alive before the test.
    ASSERT_EQ(1, before.nControls);
    {
        CWindow main(::CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200,
                                       nullptr, nullptr, nullptr, nullptr));
        {
            // The host is declared before the window and the pointers, so it is destroyed after
            // them, last in this scope.
            RecordingHost host(&main);
            CAxWindow ax;
            CComPtr<ICortona> spCortona;
            CComPtr<IEngine> spEngine;
            CComPtr<I3DViewService4> spView;
            CComPtr<INodesCollection> spNodes;
            ASSERT_TRUE(host.CreateCortonaControl(&ax, main, CRect()));
            ASSERT_TRUE(host.InitCortonaInterface(&ax, spCortona, spEngine, spView, spNodes));
            HWND hControl = ::GetWindow(ax, GW_CHILD);
            ::SendMessageW(hControl, WM_LBUTTONDOWN, MK_LBUTTON, 0);
            ::SendMessageW(hControl, WM_LBUTTONUP, 0, 0);
            for (IEngine* pEngine : host.m_engines)
                EXPECT_NE(nullptr, pEngine) << "a handler got no engine";
            ax.DestroyWindow();
            EXPECT_FALSE(::IsWindow(hControl));
            // Two live controls: the probe and the hosted control, still held by the host after
            // its window is gone.
            EXPECT_EQ(2, CountLiveObjects().nControls) << "the host still holds the control";
            // Releasing the pointers here leaves the host and its sinks as the last holders.
            spCortona.Release();
            spEngine.Release();
            spView.Release();
            spNodes.Release();
        } // the host object and its sinks, after the control's window
        main.DestroyWindow();
    }
    const LiveObjects after = CountLiveObjects();
    // Both counts back at the baseline mean no control or engine object outlived the host.
    EXPECT_EQ(before.nControls, after.nControls);
    EXPECT_EQ(before.nEngineObjects, after.nEngineObjects);
}

} // namespace
