// Navigation settings and viewpoint transfer against a recording control and view service.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <servprov.h>

#include "FakeCom.h"
#include "VelmoraBase.h"
#include "viewer/engine/EngineTestHooks.h"
#include "viewer/engine/StandinEngine.h"

namespace {

// A control that records each navigation setting as text, e.g. "Speed(7)".
class RecordingCortona : public FakeCortona {
public:
    // Every setter appends its text here and then returns m_hr, so a setting is recorded even when
    // the call reports failure. A test can therefore check both the order of the writes and
    // whether the host went on past a failed one.
    std::vector<std::wstring> m_settings; // written, in order; the getters stay strict
    // This is the result every recorded setter hands back. PassedInOrderAndUnexamined sets it to
    // E_FAIL and still expects all four writes and a true result, which shows the host neither
    // stops at nor reports a failing setter.
    HRESULT m_hr = S_OK;

    HRESULT STDMETHODCALLTYPE put_Headlight(LONG b) override {
        return Record(L"Headlight(" + std::to_wstring(b) + L")");
    }
    HRESULT STDMETHODCALLTYPE put_Speed(SHORT n) override {
        return Record(L"Speed(" + std::to_wstring(n) + L")");
    }
    HRESULT STDMETHODCALLTYPE put_NavigationType(BSTR b) override {
        return Record(L"NavigationType(" + Text(b) + L")");
    }
    HRESULT STDMETHODCALLTYPE put_TransitionType(BSTR b) override {
        return Record(L"TransitionType(" + Text(b) + L")");
    }

private:
    // A null BSTR shows as "null" so that a test can tell it from an empty one.
    static std::wstring Text(BSTR b) { return b ? std::wstring(b, ::SysStringLen(b)) : L"null"; }
    // The push comes before the return so that the text is kept whatever HRESULT the caller
    // receives.
    HRESULT Record(std::wstring call) {
        m_settings.push_back(std::move(call));
        return m_hr;
    }
};

// A view service holding a record whose bytes 8 to 47 carry a pattern.
class FakeViewService : public FakeComObject<I3DViewService4> {
public:
    // GetView hands out this record and SetView overwrites it, so after a transfer the test reads
    // the host's written view straight from here.
    ViewRecord m_view{};
    // The count is raised before m_hrGet is checked, so failed reads count as well.
    // AViewThatCannotBeReadIsNotWritten relies on this when it expects 2.
    int m_nGets = 0;
    // This holds the flags of each SetView call, in order. Its size is the number of writes, and
    // DirectionTable expects exactly one write, with flag 10.
    std::vector<LONG> m_setFlags;
    // Set this to a failure code to make GetView fail without copying anything out.
    HRESULT m_hrGet = S_OK;

    // The two pan values are set to 100 and 200. Every byte from offset 8 to the end gets its
    // offset times 7, kept modulo 256; for example, offset 40 gives 280, stored as 24.
    // ExpectTailUnchanged compares those bytes, so a transfer that touches anything but the pan
    // values is caught.
    FakeViewService() {
        m_view.fPanX = 100;
        m_view.fPanY = 200;
        auto* pBytes = reinterpret_cast<unsigned char*>(&m_view);
        for (size_t i = 8; i < sizeof m_view; ++i)
            pBytes[i] = static_cast<unsigned char>(i * 7);
    }
    // This returns before writing *pView when m_hrGet is a failure, so the caller's record is left
    // as it was.
    HRESULT STDMETHODCALLTYPE GetView(ViewRecord* pView) override {
        ++m_nGets;
        if (FAILED(m_hrGet))
            return m_hrGet;
        *pView = m_view;
        return S_OK;
    }
    // The record is stored and the flags are logged, but the call answers E_FAIL. The tests still
    // expect ViewTransfer to return true, so the host's result does not depend on SetView.
    HRESULT STDMETHODCALLTYPE SetView(const ViewRecord* pView, LONG nFlags) override {
        m_view = *pView;
        m_setFlags.push_back(nFlags);
        return E_FAIL; // refusals are not reported
    }
};

// Members are initialised in declaration order. m_service is built before m_spService takes its
// reference, and m_start copies the view only after FakeViewService's constructor has filled it.
class NavigationTest : public ::testing::Test {
protected:
    CVelmoraBase m_host{nullptr};
    FakeViewService m_service;
    CComPtr<I3DViewService4> m_spService{&m_service};
    // This snapshot is taken once per test. Each case restores the view from it, and
    // ExpectTailUnchanged compares against it.
    const ViewRecord m_start = m_service.m_view;

    // This compares the 40 bytes that follow the two pan values, which is the whole patterned
    // tail.
    void ExpectTailUnchanged() {
        EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&m_service.m_view) + 8,
                              reinterpret_cast<const char*>(&m_start) + 8, 40),
                  0);
    }
    // The fixture's own reference is released first, so that a count of 1 means every AddRef the
    // host made was matched by a Release.
    void TearDown() override {
        m_spService.Release();
        EXPECT_EQ(m_service.m_nRefs, 1);
    }
};

// Direction 1 adds the amount to PanY and -1 subtracts it; 2 subtracts the amount from PanX and -2
// adds it. A negative amount reverses the step, so {1, -5} gives 200 - 5 = 195. An amount of 0
// still costs one read and one write.
TEST_F(NavigationTest, DirectionTable) {
    const struct {
        int nDirection, nAmount;
        float fPanX, fPanY;
    } cases[] = {
        {1, 5, 100, 205},  {-1, 5, 100, 195}, {2, 5, 95, 200},
        {-2, 5, 105, 200}, {1, -5, 100, 195}, {2, 0, 100, 200},
    };
    // The view, flags and read count are reset for each case, so that "one read, one write with
    // flag 10" applies to that case alone.
    for (const auto& c : cases) {
        m_service.m_view = m_start;
        m_service.m_setFlags.clear();
        m_service.m_nGets = 0;
        EXPECT_TRUE(m_host.ViewTransfer(m_spService, c.nDirection, c.nAmount)) << c.nDirection;
        EXPECT_EQ(m_service.m_view.fPanX, c.fPanX) << c.nDirection << " by " << c.nAmount;
        EXPECT_EQ(m_service.m_view.fPanY, c.fPanY) << c.nDirection << " by " << c.nAmount;
        EXPECT_EQ(m_service.m_nGets, 1);
        EXPECT_EQ(m_service.m_setFlags, std::vector<LONG>{10});
        ExpectTailUnchanged();
    }
}

// Direction codes other than ±1 and ±2 return false before any read. A null service makes both
// ViewTransfer and ViewTransfer_Key return false.
TEST_F(NavigationTest, OtherCodesMakeNoCall) {
    for (int nDirection : {0, 3, -3, 10})
        EXPECT_FALSE(m_host.ViewTransfer(m_spService, nDirection, 5)) << nDirection;
    EXPECT_EQ(m_service.m_nGets, 0);
    EXPECT_TRUE(m_service.m_setFlags.empty());
    CComPtr<I3DViewService4> spEmpty;
    EXPECT_FALSE(m_host.ViewTransfer(spEmpty, 1, 5));
    EXPECT_FALSE(m_host.ViewTransfer_Key(spEmpty, L'a', L'a', L'b', L'c', L'd', 5));
}

// A failed read makes both functions return false. The two reads are counted, and no write follows
// either of them.
TEST_F(NavigationTest, AViewThatCannotBeReadIsNotWritten) {
    m_service.m_hrGet = E_FAIL;
    EXPECT_FALSE(m_host.ViewTransfer(m_spService, 1, 5));
    EXPECT_FALSE(m_host.ViewTransfer_Key(m_spService, L'w', L'w', L's', L'a', L'd', 5));
    EXPECT_EQ(m_service.m_nGets, 2);
    EXPECT_TRUE(m_service.m_setFlags.empty());
}

// The four key arguments map in order to directions 1, -1, 2 and -2, as the table shows: w moves
// PanY by +3, s by -3, a moves PanX by -3, and d by +3. In the last case 'x' matches both ch1 and
// ch2, and ch1 wins, so PanY gets +3.
TEST_F(NavigationTest, KeysSelectTheFirstMatchingDirection) {
    const struct {
        wchar_t chKey, ch1, ch2, ch3, ch4;
        float fPanX, fPanY;
    } cases[] = {
        {L'w', L'w', L's', L'a', L'd', 100, 203}, {L's', L'w', L's', L'a', L'd', 100, 197},
        {L'a', L'w', L's', L'a', L'd', 97, 200},  {L'd', L'w', L's', L'a', L'd', 103, 200},
        {L'x', L'x', L'x', L'a', L'd', 100, 203}, // equal to the first two: direction 1
    };
    for (const auto& c : cases) {
        m_service.m_view = m_start;
        EXPECT_TRUE(m_host.ViewTransfer_Key(m_spService, c.chKey, c.ch1, c.ch2, c.ch3, c.ch4, 3));
        EXPECT_EQ(m_service.m_view.fPanX, c.fPanX) << c.chKey;
        EXPECT_EQ(m_service.m_view.fPanY, c.fPanY) << c.chKey;
        ExpectTailUnchanged();
    }
    // Five matching keys give exactly five reads, one per transfer.
    EXPECT_EQ(m_service.m_nGets, 5);
}

// Unlike ViewTransfer with an unknown code, a key that matches none of the four still returns
// true; it just makes no read and no write.
TEST_F(NavigationTest, AKeyBoundToNoDirectionMakesNoCall) {
    EXPECT_TRUE(m_host.ViewTransfer_Key(m_spService, L'W', L'w', L's', L'a', L'd', 3))
        << "keys compare exactly, without case folding";
    EXPECT_EQ(m_service.m_nGets, 0);
    EXPECT_TRUE(m_service.m_setFlags.empty());
}

// The host is expected to write Headlight, Speed, NavigationType and TransitionType in that order.
// The bool is sent as 1 or 0, and a negative speed or empty text passes through unchanged. The
// call returns true even though every setter fails, but it returns false for a null control.
TEST(NavigationSettings, PassedInOrderAndUnexamined) {
    CVelmoraBase host(nullptr);
    const struct {
        bool bSetting;
        short nSetting;
        const wchar_t *psz1, *psz2;
        std::vector<std::wstring> calls;
    } cases[] = {
        {true,
         7,
         L"EXAMINE",
         L"LINEAR",
         {L"Headlight(1)", L"Speed(7)", L"NavigationType(EXAMINE)", L"TransitionType(LINEAR)"}},
        {false,
         -2,
         L"",
         L"",
         {L"Headlight(0)", L"Speed(-2)", L"NavigationType()", L"TransitionType()"}},
    };
    for (const auto& c : cases) {
        // A new control for each case keeps m_settings and the reference count limited to that
        // case's calls.
        RecordingCortona cortona;
        cortona.m_hr = E_FAIL;
        EXPECT_TRUE(host.SetNavigationInfo(&cortona, c.bSetting, c.nSetting, c.psz1, c.psz2));
        EXPECT_EQ(cortona.m_settings, c.calls);
        EXPECT_EQ(cortona.m_nRefs, 1);
    }
    EXPECT_FALSE(host.SetNavigationInfo(nullptr, true, 1, L"a", L"b"));
}

// The stand-in engine's view service: one read and one write per transfer, none for a key
// bound to nothing.
TEST(NavigationOnEngine, ViewServiceSeesOneReadAndOneWrite) {
    CVelmoraBase host(nullptr);
    CComPtr<IEngine> spEngine;
    ASSERT_HRESULT_SUCCEEDED(standin::CreateStandinEngine(&spEngine));
    CComPtr<IServiceProvider> spProvider;
    ASSERT_HRESULT_SUCCEEDED(spEngine.QueryInterface(&spProvider));
    CComPtr<I3DViewService4> spService;
    ASSERT_HRESULT_SUCCEEDED(spProvider->QueryService(IID_I3DViewService4, IID_I3DViewService4,
                                                      reinterpret_cast<void**>(&spService)));
    ViewRecord before{}, after{};
    spService->GetView(&before);

    // Direction -1 with amount 5 is expected to lower PanY by 5; see the check below.
    EXPECT_TRUE(host.ViewTransfer(spService, -1, 5));
    // 'q' matches none of w, s, a or d, so this call neither reads nor writes the view.
    EXPECT_TRUE(host.ViewTransfer_Key(spService, L'q', L'w', L's', L'a', L'd', 5));
    // 'd' is the fourth key, direction -2, so PanX rises by 2.
    EXPECT_TRUE(host.ViewTransfer_Key(spService, L'd', L'w', L's', L'a', L'd', 2));
    spService->GetView(&after);
    EXPECT_EQ(after.fPanY, before.fPanY - 5);
    EXPECT_EQ(after.fPanX, before.fPanX + 2);
    CComPtr<IEngineTestHooks> spHooks;
    ASSERT_HRESULT_SUCCEEDED(spEngine.QueryInterface(&spHooks));
    LONG nGets = 0, nSets = 0;
    // The engine counts its own GetView and SetView calls. The test reads this number instead of
    // relying on the fake's counters.
    spHooks->GetViewCallCounts(&nGets, &nSets);
    EXPECT_EQ(nGets, 4) << "two transfers and the test's own two reads";
    EXPECT_EQ(nSets, 2);
}

} // namespace
