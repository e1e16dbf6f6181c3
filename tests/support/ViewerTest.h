// A main window with the registered stand-in viewer in it, wired through the library as a host
// wires it, for tests that drive the viewer end to end: the fixture, loading VRML text into its
// scene, and reading back what it draws.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MessagePump.h"
#include "TestMainWindow.h"
#include "VelmoraBase.h"
#include "viewer/control/ViewerTestHooks.h"

struct Rgb {
    int r, g, b;
};

inline bool Near(Rgb a, Rgb b, int nTolerance = 12) {
    return std::abs(a.r - b.r) <= nTolerance && std::abs(a.g - b.g) <= nTolerance &&
           std::abs(a.b - b.b) <= nTolerance;
}

inline std::ostream& operator<<(std::ostream& os, Rgb c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// A frame read back from the viewer: RGBA rows from the top.
struct CapturedFrame {
    LONG nWidth = 0;
    LONG nHeight = 0;
    std::vector<BYTE> rgba;

    Rgb At(int x, int y) const {
        const BYTE* p = &rgba[(static_cast<size_t>(y) * nWidth + x) * 4];
        return {p[0], p[1], p[2]};
    }
    Rgb Center() const { return rgba.empty() ? Rgb{-1, -1, -1} : At(nWidth / 2, nHeight / 2); }
    // Pixels per scene unit at the centre of the default view (10 units away, a field of view
    // of 0.785 radians across the height).
    int Pixels(float fUnits) const {
        return static_cast<int>(fUnits * static_cast<float>(nHeight) / 2 / 4.142f);
    }
    // Pixels that differ from the background colour.
    int CountNotLike(Rgb background) const;
};

// The root nodes that the engine makes of VRML text (none when it refuses the text).
std::vector<CComPtr<INodeObject>> ParseScene(IEngine* pEngine, const std::string& vrml);
// Appends nodes to the scene's root nodes.
void AddToScene(INodesCollection* pNodes, const std::vector<CComPtr<INodeObject>>& nodes);
// Sends an SFBool event to a node's member through its field object, as a host writes it
// (set_bind, loop); false when the member cannot take it.
bool WriteBool(INodeObject* pNode, const wchar_t* pszField, bool bValue);
// A member's number (SFTime, SFFloat, SFInt32, SFBool as 0 or 1) read through its field object;
// NaN when it cannot be read.
double ReadNumber(INodeObject* pNode, const wchar_t* pszField);
// Draws a frame and reads it back.
CapturedFrame CaptureFrame(IViewerTestHooks* pHooks);

// The fixture: a main window that routes WM_VIEWER_EVENT to a host of type Host, and the
// viewer pointers that host's InitCortonaInterface fills. Derived fixtures give the window's
// rectangle, and create the viewer in their SetUp or in each test.
template <class Host = CVelmoraBase> class ViewerTest : public ::testing::Test {
protected:
    explicit ViewerTest(const RECT& rcMain) : m_main(rcMain) {}

    void SetUp() override {
        ASSERT_TRUE(m_main.IsWindow());
        m_main.RouteEventsTo(&m_host);
    }
    void TearDown() override {
        // The control's window first, then the host object (in the fixture's destructor).
        DestroyViewer();
        m_main.DestroyWindow();
    }

    // Creates and wires the viewer over the main window's client area.
    void CreateViewer() {
        ASSERT_TRUE(m_host.CreateCortonaControl(&m_ax, m_main, CRect()));
        ASSERT_TRUE(
            m_host.InitCortonaInterface(&m_ax, m_spCortona, m_spEngine, m_spView, m_spNodes));
        ASSERT_TRUE(SUCCEEDED(m_spCortona.QueryInterface(&m_spHooks)));
        ASSERT_TRUE(SUCCEEDED(m_spHooks->get_ControlWindow(&m_hControl)));
        ASSERT_TRUE(::IsWindow(m_hControl));
        PumpMessages();
    }
    void DestroyViewer() {
        if (m_ax.IsWindow())
            m_ax.DestroyWindow();
        m_spHooks.Release();
        m_spNodes.Release();
        m_spView.Release();
        m_spEngine.Release();
        m_spCortona.Release();
        m_hControl = nullptr;
        PumpMessages();
    }

    std::vector<CComPtr<INodeObject>> Parse(const std::string& vrml) {
        return ParseScene(m_spEngine, vrml);
    }
    // Adds the root nodes of VRML text to the scene, and gives them back.
    std::vector<CComPtr<INodeObject>> Load(const std::string& vrml) {
        std::vector<CComPtr<INodeObject>> nodes = Parse(vrml);
        AddToScene(m_spNodes, nodes);
        PumpMessages();
        return nodes;
    }
    CapturedFrame Capture() { return CaptureFrame(m_spHooks); }

    CTestMainWindow m_main;
    Host m_host{&m_main};
    CAxWindow m_ax;
    CComPtr<ICortona> m_spCortona;
    CComPtr<IEngine> m_spEngine;
    CComPtr<I3DViewService4> m_spView;
    CComPtr<INodesCollection> m_spNodes;
    CComPtr<IViewerTestHooks> m_spHooks;
    HWND m_hControl = nullptr;
};

// A shown 200 x 160 main window with a viewer over it, for tests that read drawn frames.
class DrawnViewerTest : public ViewerTest<> {
protected:
    DrawnViewerTest() : ViewerTest(CRect(40, 40, 240, 200)) {}

    void SetUp() override {
        ViewerTest::SetUp();
        m_main.ShowWindow(SW_SHOWNOACTIVATE);
        CreateViewer();
    }
    // A new viewer with an empty scene in place of the current one.
    void Restart() {
        DestroyViewer();
        CreateViewer();
    }
};
