// Test-only controls of a stand-in engine, reached by QueryInterface on the engine: they make
// the engine refuse or fail on request and report what it was asked to do.
#pragma once

#include "ViewerInterfaces.h"

struct IEngineTestHooks : public IUnknown {
    // The seed object: offered or not by get_Seed, and the count it reports.
    virtual HRESULT STDMETHODCALLTYPE SetSeed(BOOL bAvailable, LONG nCount) = 0;
    // The next nCalls Add calls on the node collection fail and add nothing.
    virtual HRESULT STDMETHODCALLTYPE RefuseNextAdds(LONG nCalls) = 0;
    // The next nCalls put_Name calls on nodes this engine made fail and keep the old name.
    virtual HRESULT STDMETHODCALLTYPE FailNextNames(LONG nCalls) = 0;
    // How often the view service was asked for the view and given one.
    virtual HRESULT STDMETHODCALLTYPE GetViewCallCounts(LONG* pnGetView, LONG* pnSetView) = 0;
    // Engine-made COM objects alive in this process (engines, nodes, fields, collections).
    virtual HRESULT STDMETHODCALLTYPE GetLiveObjectCount(LONG* pnObjects) = 0;
    // Why the last CreateNodesFromStream refused its text and where (line and column from 1):
    // S_OK with the reason, or S_FALSE with an empty reason and 0, 0 after a success.
    virtual HRESULT STDMETHODCALLTYPE GetLoadError(BSTR* pbstrReason, LONG* pnLine,
                                                   LONG* pnColumn) = 0;
    // A frame at this time on a manual clock, as the control's frame loop makes them.
    virtual HRESULT STDMETHODCALLTYPE AdvanceTime(double now) = 0;
    // Nodes the scene's clock visited since the engine was made: a frame should cost what in
    // the scene depends on time, not the scene's size.
    virtual HRESULT STDMETHODCALLTYPE GetNodesVisited(LONGLONG* pnVisited) = 0;
    // The runtime error record (scripts' faults and refused calls), one line each, oldest
    // first: S_OK with the lines, or S_FALSE with an empty text when there are none.
    virtual HRESULT STDMETHODCALLTYPE GetRuntimeErrors(BSTR* pbstrErrors) = 0;
};
VELMORA_DECLARE_IID(IEngineTestHooks, 0x3F1D2A84, 0x6B0E, 0x4C57, 0x9E, 0x13, 0xA8, 0x42, 0x7C,
                    0x05, 0xD9, 0x6B)
