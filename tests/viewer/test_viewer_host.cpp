// The stand-in viewer under a careless or hostile host: handlers that repaint, pump messages or
// close the viewer while its events are delivered, messages forged by other code, calls from
// another thread, slow frames and huge windows. Each case must end without a crash, with the
// events a careful host would get, and with the host's own message loop still running.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "RecordingHost.h"
#include "ViewerTest.h"
#include "atl/AtlResource.h"
#include "viewer/control/ViewerTestHooks.h"

namespace {

// A box that fills the middle of the default view, with a TouchSensor beside it.
constexpr char kTouchBox[] = "#VRML V2.0 utf8\n"
                             "Group { children [ TouchSensor { }"
                             " Shape { geometry Box { size 6 6 6 } } ] }\n";
// The same inside a link whose children are the sensor and the box: both sense the click.
constexpr char kAnchoredTouchBox[] = "#VRML V2.0 utf8\n"
                                     "Anchor { url \"http://127.0.0.1/a.wrl\" children ["
                                     " TouchSensor { } Shape { geometry Box { size 6 6 6 } } ] }\n";

class HostileHost : public ViewerTest<RecordingHost> {
protected:
    HostileHost() : ViewerTest(CRect(40, 40, 360, 300)) {}

    void SetUp() override {
        ViewerTest::SetUp();
        m_host.m_ignored = {L"MouseMove",    L"OnMouseEnter",        L"OnMouseOut",
                            L"OnCameraMove", L"OnFrameRateMeasured", L"OnSceneLoaded"};
        // Shown: a window that cannot be seen is never painted.
        m_main.ShowWindow(SW_SHOWNOACTIVATE);
        CreateViewer();
    }

    void ClickCenter() {
        RECT rc{};
        ::GetClientRect(m_hControl, &rc);
        const LPARAM lParam = MAKELPARAM(rc.right / 2, rc.bottom / 2);
        ::SendMessageW(m_hControl, WM_LBUTTONDOWN, MK_LBUTTON, lParam);
        m_host.m_calls.clear();
        ::SendMessageW(m_hControl, WM_LBUTTONUP, 0, lParam);
    }
    // The recorded calls of one handler, by name.
    std::vector<std::wstring> CallsTo(const std::wstring& handler) const {
        std::vector<std::wstring> calls;
        for (const std::wstring& call : m_host.m_calls)
            if (call.compare(0, handler.size() + 1, handler + L"(") == 0)
                calls.push_back(call);
        return calls;
    }
};

// Runs send_forged_message (beside this executable) against a window, pumping this thread's
// messages meanwhile: a message from another process is handled only while its thread pumps.
// The helper's exit code, or -1 when it could not be started or did not end within 20 s.
long SendFromAnotherProcess(HWND hWnd, const std::wstring& arguments) {
    wchar_t szExe[MAX_PATH] = {};
    const DWORD cch = ::GetModuleFileNameW(nullptr, szExe, MAX_PATH);
    if (!cch || cch == MAX_PATH)
        return -1;
    std::wstring helper(szExe);
    helper.replace(helper.find_last_of(L"\\/") + 1, std::wstring::npos, L"send_forged_message.exe");
    std::wstring command = L"\"" + helper + L"\" " +
                           std::to_wstring(reinterpret_cast<uintptr_t>(hWnd)) + L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(helper.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process))
        return -1;
    const CUniqueHandle hProcess(process.hProcess), hThread(process.hThread);
    const bool bEnded =
        PumpUntil([&] { return ::WaitForSingleObject(hProcess.get(), 0) == WAIT_OBJECT_0; }, 20);
    DWORD exitCode = 0;
    if (!bEnded) {
        ::TerminateProcess(hProcess.get(), 1);
        return -1;
    }
    return ::GetExitCodeProcess(hProcess.get(), &exitCode) ? static_cast<long>(exitCode) : -1;
}

} // namespace

TEST_F(HostileHost, AHandlerOfATouchSensorsEventMayRepaintPumpOrCloseTheViewer) {
    const std::function<void()> repaint = [this] {
        ::RedrawWindow(m_hControl, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    };
    // What a message box does while it is up: its own loop dispatches the viewer's messages.
    const std::function<void()> modalLoop = [this] {
        ::InvalidateRect(m_hControl, nullptr, FALSE);
        PumpUntil([] { return false; }, 0.2);
    };
    const std::function<void()> close = [this] {
        m_ax.DestroyWindow();
    };
    const struct {
        const char* name;
        const char* vrml;
        const std::function<void()>& handler;
        size_t nAnchors; // OnAnchor calls after the touch
    } cases[] = {
        {"repaint now", kAnchoredTouchBox, repaint, 1},
        {"a modal loop", kAnchoredTouchBox, modalLoop, 1},
        {"close the viewer", kTouchBox, close, 0},
        {"close a viewer with a link", kAnchoredTouchBox, close, 0},
    };
    for (const auto& c : cases) {
        DestroyViewer();
        CreateViewer();
        Load(c.vrml);
        ASSERT_FALSE(Capture().rgba.empty()) << c.name;
        m_host.m_onCall = [&c](const std::wstring& call) {
            if (call.rfind(L"OnEventOut(", 0) == 0 && call.find(L"touchTime") != std::wstring::npos)
                c.handler();
        };
        ClickCenter();
        m_host.m_onCall = nullptr;
        EXPECT_EQ(1u, CallsTo(L"OnEventOut").size()) << c.name;
        EXPECT_EQ(c.nAnchors, CallsTo(L"OnAnchor").size()) << c.name;
        EXPECT_TRUE(!::IsWindow(m_hControl) || !Capture().rgba.empty())
            << c.name << ": the viewer still draws";
    }
}

// A link to "#V2" binds that Viewpoint: V1 says it is unbound and V2 that it is bound, then the
// host hears of the link. A handler of the first isBound may repaint or close the viewer.
TEST_F(HostileHost, AnIsBoundHandlerOfALinkedViewpointMayRepaintOrCloseTheViewer) {
    const std::function<void()> repaint = [this] {
        ::RedrawWindow(m_hControl, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    };
    const std::function<void()> close = [this] {
        m_ax.DestroyWindow();
    };
    const struct {
        const char* name;
        const std::function<void()>& handler;
        size_t nEventOuts, nAnchors;
    } cases[] = {
        {"repaint now", repaint, 2, 1},
        {"close the viewer", close, 1, 0},
    };
    for (const auto& c : cases) {
        DestroyViewer();
        CreateViewer();
        Load("#VRML V2.0 utf8\nDEF V1 Viewpoint { }\nDEF V2 Viewpoint { position 0 40 10 }\n"
             "Anchor { url \"#V2\" children Shape { geometry Box { size 6 6 6 } } }\n");
        ASSERT_FALSE(Capture().rgba.empty()) << c.name;
        m_host.m_onCall = [&c](const std::wstring& call) {
            if (call.rfind(L"OnEventOut(", 0) == 0)
                c.handler();
        };
        ClickCenter();
        m_host.m_onCall = nullptr;
        const std::vector<std::wstring> eventOuts = CallsTo(L"OnEventOut");
        ASSERT_EQ(c.nEventOuts, eventOuts.size()) << c.name;
        EXPECT_NE(std::wstring::npos, eventOuts[0].find(L"FALSE")) << eventOuts[0];
        if (c.nEventOuts > 1) {
            EXPECT_NE(std::wstring::npos, eventOuts[1].find(L"TRUE")) << eventOuts[1];
        }
        const std::vector<std::wstring> anchors = CallsTo(L"OnAnchor");
        ASSERT_EQ(c.nAnchors, anchors.size()) << c.name;
        if (c.nAnchors) {
            EXPECT_NE(std::wstring::npos, anchors[0].find(L"#V2")) << anchors[0];
        }
        EXPECT_TRUE(!::IsWindow(m_hControl) || !Capture().rgba.empty())
            << c.name << ": the viewer still draws";
    }
}

TEST_F(HostileHost, ATouchSensorBelowAnAnchorTakesTheClick) {
    const struct {
        const char* name;
        std::string vrml;
        size_t nTouches; // touchTime events
        size_t nAnchors;
    } cases[] = {
        {"an enabled sensor in a group under the link",
         "Anchor { url \"a.wrl\" children Group { children [ TouchSensor { }"
         " Shape { geometry Box { size 6 6 6 } } ] } }",
         1, 0},
        {"a sensor two groups under the link",
         "Anchor { url \"a.wrl\" children Transform { children Group { children [ TouchSensor { }"
         " Shape { geometry Box { size 6 6 6 } } ] } } }",
         1, 0},
        {"a disabled sensor under the link",
         "Anchor { url \"a.wrl\" children Group { children [ TouchSensor { enabled FALSE }"
         " Shape { geometry Box { size 6 6 6 } } ] } }",
         0, 1},
        {"a sensor beside the link's shape",
         "Anchor { url \"a.wrl\" children [ TouchSensor { }"
         " Shape { geometry Box { size 6 6 6 } } ] }",
         1, 1},
    };
    for (const auto& c : cases) {
        DestroyViewer();
        CreateViewer();
        Load("#VRML V2.0 utf8\n" + c.vrml + "\n");
        ASSERT_FALSE(Capture().rgba.empty()) << c.name;
        ClickCenter();
        EXPECT_EQ(c.nTouches, CallsTo(L"OnEventOut").size()) << c.name;
        EXPECT_EQ(c.nAnchors, CallsTo(L"OnAnchor").size()) << c.name;
    }
}

TEST_F(HostileHost, ForgedCreationTimerAndDestructionMessagesAreNotTrusted) {
    Load(kTouchBox);
    // Creation messages for a window that exists: no state, a forged one whose parameter would
    // become the control, and a second creation that would make a second drawing.
    CREATESTRUCTW forged{};
    forged.lpCreateParams = reinterpret_cast<void*>(static_cast<uintptr_t>(0x4141414141414141));
    ::SendMessageW(m_hControl, WM_NCCREATE, 0, 0);
    ::SendMessageW(m_hControl, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&forged));
    ::SendMessageW(m_hControl, WM_CREATE, 0, reinterpret_cast<LPARAM>(&forged));
    // Timers the window never set, a timer procedure that is not there, and printing into a
    // device context that is not one.
    for (const WPARAM nTimer : {WPARAM{1}, WPARAM{2}, WPARAM{0x4141}})
        ::SendMessageW(m_hControl, WM_TIMER, nTimer, 0x41414141);
    ::SendMessageW(m_hControl, WM_PRINTCLIENT, 0x41414141, PRF_CLIENT);
    // And a destruction that is not one: the window stays, and so must its drawing.
    ::SendMessageW(m_hControl, WM_DESTROY, 0, 0);
    // The viewer goes on as before.
    PumpMessages();
    m_host.m_calls.clear();
    ClickCenter();
    EXPECT_EQ(1u, CallsTo(L"Click").size());
    EXPECT_EQ(1u, CallsTo(L"OnEventOut").size());
    EXPECT_FALSE(Capture().rgba.empty());
}

TEST_F(HostileHost, ForgedMessagesFromAnotherProcessAreNotTrusted) {
    Load(kTouchBox);
    const CapturedFrame before = Capture();
    ASSERT_FALSE(before.rgba.empty());
    // Arguments of send_forged_message after the window: message, wParam, lParam and, for a
    // creation, the lpCreateParams of the CREATESTRUCTW that the system copies across. A
    // message whose lParam points nowhere in the sender may be refused by the system.
    const struct {
        const char* name;
        std::wstring arguments;
        bool bAlwaysDelivered;
    } cases[] = {
        {"a creation without its structure", L"0x81 0 0", false},
        {"a creation whose structure is forged", L"0x81 0 0x41414141", false},
        {"a creation whose control is null", L"0x81 0 0 0", true},
        {"a creation whose control is forged", L"0x81 0 0 0x4141414141414141", true},
        {"a second WM_CREATE of a forged control", L"0x1 0 0 0x4141414141414141", true},
        {"a timer the window never set", L"0x113 0x4141 0x41414141", true},
        {"the scene clock's timer with a forged procedure", L"0x113 1 0x41414141", true},
        {"the navigation timer with a forged procedure", L"0x113 2 0x41414141", true},
        {"a destruction", L"0x2 0 0", true},
    };
    for (const auto& c : cases) {
        const long nExit = SendFromAnotherProcess(m_hControl, c.arguments);
        EXPECT_TRUE(nExit == 0 || (nExit == 1 && !c.bAlwaysDelivered))
            << c.name << ": the helper's exit code " << nExit;
        ASSERT_TRUE(::IsWindow(m_hControl)) << c.name;
    }
    // The viewer goes on as before: it draws the same picture and takes clicks.
    PumpMessages();
    const CapturedFrame after = Capture();
    ASSERT_FALSE(after.rgba.empty());
    EXPECT_TRUE(Near(before.Center(), after.Center())) << before.Center() << " " << after.Center();
    m_host.m_calls.clear();
    ClickCenter();
    EXPECT_EQ(1u, CallsTo(L"Click").size());
    EXPECT_EQ(1u, CallsTo(L"OnEventOut").size());
}

TEST_F(HostileHost, CallsFromAnotherThreadAreRefused) {
    CComPtr<IOleObject> spOleObject;
    CComPtr<IOleInPlaceObject> spInPlace;
    CComPtr<IConnectionPointContainer> spContainer;
    CComPtr<IConnectionPoint> spPoint;
    ASSERT_EQ(S_OK, m_spCortona.QueryInterface(&spOleObject));
    ASSERT_EQ(S_OK, m_spCortona.QueryInterface(&spInPlace));
    ASSERT_EQ(S_OK, m_spCortona.QueryInterface(&spContainer));
    ASSERT_EQ(S_OK, spContainer->FindConnectionPoint(DIID_ICortonaEvents, &spPoint));
    // And the objects the control hands out: its engine, the scene's nodes and their fields.
    const std::vector<CComPtr<INodeObject>> nodes = Load(kTouchBox);
    ASSERT_FALSE(nodes.empty());
    CComPtr<IFieldsCollection> spFields;
    ASSERT_EQ(S_OK, nodes[0]->get_Fields(&spFields));
    const struct {
        const char* name;
        std::function<HRESULT()> call;
    } calls[] = {
        {"ICortona::put_Speed",
         [&] {
             return m_spCortona->put_Speed(9);
         }},
        {"ICortona::GetEngine",
         [&] {
             CComPtr<IUnknown> spEngine;
             const HRESULT hr = m_spCortona->GetEngine(&spEngine);
             return spEngine ? E_UNEXPECTED : hr;
         }},
        {"IConnectionPointContainer::FindConnectionPoint",
         [&] {
             CComPtr<IConnectionPoint> sp;
             return spContainer->FindConnectionPoint(DIID_ICortonaEvents, &sp);
         }},
        {"IConnectionPoint::Unadvise",
         [&] {
             return spPoint->Unadvise(1);
         }},
        {"IOleObject::DoVerb",
         [&] {
             return spOleObject->DoVerb(OLEIVERB_HIDE, nullptr, nullptr, 0, nullptr, nullptr);
         }},
        {"IOleObject::SetHostNames",
         [&] {
             return spOleObject->SetHostNames(L"a", L"b");
         }},
        {"IOleInPlaceObject::InPlaceDeactivate",
         [&] {
             return spInPlace->InPlaceDeactivate();
         }},
        {"IViewerTestHooks::DrawFrames",
         [&] {
             return m_spHooks->DrawFrames(1);
         }},
        {"IEngine::get_Nodes",
         [&] {
             CComPtr<INodesCollection> sp;
             return m_spEngine->get_Nodes(&sp);
         }},
        {"INodesCollection::Add",
         [&] {
             return m_spNodes->Add(nodes[0], nullptr);
         }},
        {"I3DViewService4::GetView",
         [&] {
             ViewRecord view{};
             return m_spView->GetView(&view);
         }},
        {"INodeObject::get_TypeName",
         [&] {
             CUniqueBstr bstr;
             return nodes[0]->get_TypeName(bstr.put());
         }},
        {"IFieldsCollection::get_Count",
         [&] {
             LONG n = 0;
             return spFields->get_Count(&n);
         }},
    };
    std::vector<HRESULT> results(std::size(calls), S_OK);
    std::thread worker([&] {
        for (size_t i = 0; i < std::size(calls); ++i)
            results[i] = calls[i].call();
    });
    worker.join();
    for (size_t i = 0; i < std::size(calls); ++i)
        EXPECT_EQ(RPC_E_WRONG_THREAD, results[i]) << calls[i].name;
    // Nothing changed: the viewer is still there and connected, with its speed.
    SHORT nSpeed = 0;
    EXPECT_EQ(S_OK, m_spCortona->get_Speed(&nSpeed));
    EXPECT_EQ(1, nSpeed);
    EXPECT_TRUE(::IsWindowVisible(m_hControl));
    LONG nSinks = 0;
    EXPECT_EQ(S_OK, m_spHooks->get_SinkCount(&nSinks));
    EXPECT_EQ(1, nSinks);
    LONG nRoots = 0;
    EXPECT_EQ(S_OK, m_spNodes->get_Count(&nRoots));
    EXPECT_EQ(1, nRoots);
}

TEST_F(HostileHost, AHugeWindowIsDrawnAndReadBackAtMostAtTheCap) {
    DestroyViewer();
    // Wider than the cap, and low, so that even the whole window is cheap to draw.
    ASSERT_TRUE(m_host.CreateCortonaControl(&m_ax, m_main, CRect(0, 0, 9000, 60)));
    ASSERT_TRUE(m_host.InitCortonaInterface(&m_ax, m_spCortona, m_spEngine, m_spView, m_spNodes));
    ASSERT_EQ(S_OK, m_spCortona.QueryInterface(&m_spHooks));
    Load(kTouchBox);
    // Asked for the size only: answered at once, without drawing a (slow) frame.
    ASSERT_EQ(S_OK, m_spHooks->put_FrameDelay(2000));
    const auto start = std::chrono::steady_clock::now();
    LONG nWidth = -1, nHeight = -1;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER),
              m_spHooks->CaptureFrame(0, nullptr, &nWidth, &nHeight));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(S_OK, m_spHooks->put_FrameDelay(0));
    EXPECT_EQ(8192, nWidth);
    EXPECT_EQ(60, nHeight);
    const CapturedFrame frame = Capture();
    EXPECT_EQ(8192, frame.nWidth);
    EXPECT_EQ(60, frame.nHeight);
}

TEST_F(HostileHost, SlowFramesLeaveTheHostsMessageLoopRoom) {
    // An animation that changes what is drawn on every tick of the scene's clock.
    Load("#VRML V2.0 utf8\n"
         "DEF T Transform { children Shape { geometry Box { } } }\n"
         "DEF C TimeSensor { loop TRUE cycleInterval 2 }\n"
         "DEF P PositionInterpolator { key [ 0 1 ] keyValue [ 0 0 0 1 0 0 ] }\n"
         "ROUTE C.fraction_changed TO P.set_fraction\n"
         "ROUTE P.value_changed TO T.set_translation\n");
    // Frames take twice the clock's interval.
    ASSERT_EQ(S_OK, m_spHooks->put_FrameDelay(70));
    // A host loop that handles what is queued until the queue is empty, then does its idle
    // work: it must get there every few messages, while frames go on being drawn.
    constexpr int kMaxInARow = 100;
    int nLongestRun = 0, nPaints = 0, nIdle = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end) {
        int nRun = 0;
        MSG msg;
        while (nRun < kMaxInARow && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ++nRun;
            if (msg.hwnd == m_hControl && msg.message == WM_PAINT)
                ++nPaints;
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        nLongestRun = std::max(nLongestRun, nRun);
        if (nRun < kMaxInARow)
            ++nIdle;
        ::Sleep(1);
    }
    EXPECT_EQ(S_OK, m_spHooks->put_FrameDelay(0));
    EXPECT_LT(nLongestRun, kMaxInARow) << "messages in a row before the queue was empty";
    EXPECT_GE(nPaints, 5) << "frames drawn in 1.5 s";
    EXPECT_GE(nIdle, 5) << "idle turns of the host's loop";
}
