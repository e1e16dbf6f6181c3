// The stand-in engine: the scene's node collection, the seed, the view service and the
// building of nodes from VRML text.
#include "StandinEngine.h"

#include <servprov.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ComObject.h"
#include "EngineState.h"
#include "EngineTestHooks.h"
#include "NodeObject.h"
#include "SceneRuntime.h"
#include "SceneServices.h"
#include "VrmlModelBuilder.h"
#include "VrmlStandardNodes.h"

namespace standin {

namespace {

// Every piece of engine state lives in one shared EngineState that the node collection, view
// service and runtime also hold; each COM method below runs its body through m_home.Run.
class StandinEngine final : public EngineComObject<IEngine, IServiceProvider, IEngineTestHooks> {
public:
    // The initializers use m_spState, so it must stay declared before m_spNodes and
    // m_spViewService.
    StandinEngine()
        : m_spState(std::make_shared<EngineState>()), m_spNodes(CreateNodesCollection(m_spState)),
          m_spViewService(CreateViewService(m_spState)) {
        // The runtime is made last because it takes the finished state by reference, and is then
        // stored in that same state.
        m_spState->spRuntime = std::make_shared<SceneRuntime>(*m_spState);
    }
    // The scene is released with its engine: the scripts end, and their heaps let go of the
    // nodes they held (a Script naming itself or a node around it would keep both for good).
    ~StandinEngine() override { Runtime().ShutdownScripts(); }

    void SetListener(EngineListener* pListener) { m_spState->pListener = pListener; }
    ViewRecord& View() { return m_spState->view; }
    // Both counters only grow, so their sum changes whenever either does.
    uint64_t SceneRevision() const { return m_spState->nSceneRevision + m_spState->nValuesStored; }
    SceneRuntime& Runtime() { return *m_spState->spRuntime; }

    // The root nodes of the scene, held by the node collection.
    std::vector<NodeObject*> SceneRoots() {
        // Asks the collection item by item; a failed get_Item or an item that is not this engine's
        // node is skipped, so the list can be shorter than the count. A failed get_Count leaves
        // nCount at 0 and gives an empty list.
        std::vector<NodeObject*> roots;
        LONG nCount = 0;
        m_spNodes->get_Count(&nCount);
        for (LONG i = 0; i < nCount; ++i) {
            CComPtr<INodeObject> spNode;
            if (SUCCEEDED(m_spNodes->get_Item(i, &spNode)))
                if (NodeObject* pNode = AsStandinNode(spNode))
                    roots.push_back(pNode);
        }
        return roots;
    }

    // IEngine
    HRESULT STDMETHODCALLTYPE get_Nodes(INodesCollection** ppNodes) override {
        return m_home.Run([&] { return ReturnInterface<INodesCollection>(m_spNodes, ppNodes); });
    }
    HRESULT STDMETHODCALLTYPE CreateNodesFromStream(IStream* pStream,
                                                    IMFNodeObject** ppModel) override {
        return m_home.Run([&] { return BuildModelFromStream(m_spState, pStream, ppModel); });
    }
    HRESULT STDMETHODCALLTYPE get_Seed(IUnknown** ppSeed) override {
        return m_home.Run([&] {
            // The out pointer is nulled before any failure return, so a caller never sees a stale
            // value.
            if (!ppSeed)
                return E_POINTER;
            *ppSeed = nullptr;
            // SetSeed turns this off for tests, giving E_FAIL.
            if (!m_spState->bSeedAvailable)
                return E_FAIL;
            return NoThrow([&] {
                *ppSeed = CreateSeedObject(m_spState).Detach();
                return S_OK;
            });
        });
    }

    // IServiceProvider: the view service is the one service offered.
    HRESULT STDMETHODCALLTYPE QueryService(REFGUID guidService, REFIID riid, void** ppv) override {
        return m_home.Run([&] {
            if (!ppv)
                return E_POINTER;
            *ppv = nullptr;
            // Only the service guid is checked; riid then picks any interface the view service
            // object answers.
            if (guidService != IID_I3DViewService4)
                return E_NOINTERFACE;
            return m_spViewService->QueryInterface(riid, ppv);
        });
    }

    // IEngineTestHooks
    HRESULT STDMETHODCALLTYPE SetSeed(BOOL bAvailable, LONG nCount) override {
        return m_home.Run([&] {
            // Any nonzero BOOL counts as available.
            m_spState->bSeedAvailable = bAvailable != FALSE;
            m_spState->nSeedCount = nCount;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE RefuseNextAdds(LONG nCalls) override {
        return m_home.Run([&] {
            // Only stores the count; nothing in this class counts it down.
            m_spState->nAddsToRefuse = nCalls;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE FailNextNames(LONG nCalls) override {
        return m_home.Run([&] {
            m_spState->nNamesToFail = nCalls;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE GetViewCallCounts(LONG* pnGetView, LONG* pnSetView) override {
        return m_home.Run([&] {
            // Both pointers are checked before either is written, so a null one leaves the other
            // untouched.
            if (!pnGetView || !pnSetView)
                return E_POINTER;
            *pnGetView = m_spState->nGetViewCalls;
            *pnSetView = m_spState->nSetViewCalls;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE GetLiveObjectCount(LONG* pnObjects) override {
        // Counts every engine-made object in the process, not only this engine's.
        return m_home.Run([&] { return ReturnValue(LiveEngineObjects(), pnObjects); });
    }
    HRESULT STDMETHODCALLTYPE GetLoadError(BSTR* pbstrReason, LONG* pnLine,
                                           LONG* pnColumn) override {
        return m_home.Run([&] {
            if (!pbstrReason || !pnLine || !pnColumn)
                return E_POINTER;
            *pnLine = m_spState->nLoadErrorLine;
            *pnColumn = m_spState->nLoadErrorColumn;
            const HRESULT hr =
                NoThrow([&] { return AllocBstr(WidenUtf8(m_spState->loadError), pbstrReason); });
            if (FAILED(hr))
                return hr;
            // S_FALSE with an empty string when no load error was recorded.
            return m_spState->loadError.empty() ? S_FALSE : S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE AdvanceTime(double now) override {
        return m_home.Run([&] {
            // NaN or infinite times are refused before the runtime sees them.
            if (!std::isfinite(now))
                return E_INVALIDARG;
            return NoThrow([&] {
                Runtime().AdvanceTime(now);
                return S_OK;
            });
        });
    }
    HRESULT STDMETHODCALLTYPE GetNodesVisited(LONGLONG* pnVisited) override {
        // The visit counter is widened to LONGLONG for the caller.
        return ReturnValue(static_cast<LONGLONG>(m_spState->nNodesVisited), pnVisited);
    }
    HRESULT STDMETHODCALLTYPE GetRuntimeErrors(BSTR* pbstrErrors) override {
        return m_home.Run([&] {
            if (!pbstrErrors)
                return E_POINTER;
            *pbstrErrors = nullptr;
            const HRESULT hr = NoThrow([&] {
                std::string text;
                // Errors are joined with a newline between them and none at the ends: ["a", "b"]
                // gives "a\nb".
                for (const std::string& error : m_spState->runtimeErrors)
                    text += (text.empty() ? "" : "\n") + error;
                return AllocBstr(WidenUtf8OrLatin1(text), pbstrErrors);
            });
            if (FAILED(hr))
                return hr;
            // S_FALSE with an empty string when no runtime error was recorded.
            return m_spState->runtimeErrors.empty() ? S_FALSE : S_OK;
        });
    }

private:
    EngineStatePtr m_spState;
    CComPtr<INodesCollection> m_spNodes;
    CComPtr<I3DViewService4> m_spViewService;
};

} // namespace

HRESULT CreateStandinEngine(IEngine** ppEngine) {
    if (!ppEngine)
        return E_POINTER;
    *ppEngine = nullptr;
    // The caller owns the single reference that Detach hands over.
    return NoThrow([&] {
        *ppEngine = MakeComObject<StandinEngine>().Detach();
        return S_OK;
    });
}

namespace {

// Only this engine offers the test hooks, so another engine is left alone.
StandinEngine* AsStandinEngine(IEngine* pEngine) {
    // The static_cast from the hooks interface to StandinEngine holds only because this class is
    // the one offering IEngineTestHooks. The CComPtr releases its reference on return, so the
    // pointer is borrowed and the caller must keep pEngine alive while using it.
    CComPtr<IEngineTestHooks> spHooks;
    if (pEngine && SUCCEEDED(pEngine->QueryInterface(IID_IEngineTestHooks,
                                                     reinterpret_cast<void**>(&spHooks))))
        return static_cast<StandinEngine*>(spHooks.p);
    return nullptr;
}

// The engine's nodes of a path; false when one is not the engine's.
bool StandinPath(INodeObject* const* ppPath, size_t nPath, std::vector<NodeObject*>& path) {
    // Stops at the first foreign node, leaving path partly filled; every caller then drops it.
    for (size_t i = 0; i < nPath; ++i) {
        NodeObject* pNode = AsStandinNode(ppPath[i]);
        if (!pNode)
            return false;
        path.push_back(pNode);
    }
    return true;
}

} // namespace

void SetEngineListener(IEngine* pEngine, EngineListener* pListener) {
    if (StandinEngine* pStandin = AsStandinEngine(pEngine))
        pStandin->SetListener(pListener);
}

bool GetEngineView(IEngine* pEngine, ViewRecord& view) {
    StandinEngine* pStandin = AsStandinEngine(pEngine);
    if (!pStandin)
        return false;
    // The whole record is copied out; later changes to the engine's view do not reach the caller.
    view = pStandin->View();
    return true;
}

void PutEngineView(IEngine* pEngine, const ViewRecord& view) {
    if (StandinEngine* pStandin = AsStandinEngine(pEngine))
        pStandin->View() = view;
}

BoundNodes EngineBoundNodes(IEngine* pEngine) {
    // All four stay null for an engine that is not this one.
    BoundNodes bound;
    if (StandinEngine* pStandin = AsStandinEngine(pEngine)) {
        const SceneRuntime& runtime = pStandin->Runtime();
        bound.spViewpoint = runtime.BoundNode(BindableType::Viewpoint);
        bound.spNavigationInfo = runtime.BoundNode(BindableType::NavigationInfo);
        bound.spBackground = runtime.BoundNode(BindableType::Background);
        bound.spFog = runtime.BoundNode(BindableType::Fog);
    }
    return bound;
}

bool BindEngineViewpoint(IEngine* pEngine, const std::wstring& name, double time) {
    StandinEngine* pStandin = AsStandinEngine(pEngine);
    bool bBound = false;
    // A foreign engine or a non-finite time gives false without touching the runtime.
    if (pStandin && std::isfinite(time))
        NoThrow([&] {
            // The roots are gathered afresh on each call from the node collection.
            bBound = pStandin->Runtime().BindViewpointNamed(pStandin->SceneRoots(), name, time);
            return S_OK;
        });
    return bBound;
}

bool GetSceneRevision(IEngine* pEngine, uint64_t& nRevision) {
    StandinEngine* pStandin = AsStandinEngine(pEngine);
    if (!pStandin)
        return false;
    nRevision = pStandin->SceneRevision();
    return true;
}

void AdvanceEngineTime(IEngine* pEngine, double now) {
    // Goes through the COM method, so the finiteness check and m_home.Run apply; its HRESULT is
    // dropped.
    if (StandinEngine* pStandin = AsStandinEngine(pEngine))
        pStandin->AdvanceTime(now);
}

void PointEngineAt(IEngine* pEngine, INodeObject* const* ppPath, size_t nPath, bool bPressed,
                   const glm::vec3& hitPoint, const Ray& bearing, double time) {
    StandinEngine* pStandin = AsStandinEngine(pEngine);
    // A zero-length path with a null array is allowed and reaches the runtime as an empty path.
    if (!pStandin || !std::isfinite(time) || (nPath > 0 && !ppPath))
        return;
    NoThrow([&] {
        std::vector<NodeObject*> path;
        if (!StandinPath(ppPath, nPath, path))
            return E_INVALIDARG;
        pStandin->Runtime().PointerAt(path, bPressed, hitPoint, bearing, time);
        return S_OK;
    });
}

size_t TouchSensorLevel(IEngine* pEngine, INodeObject* const* ppPath, size_t nPath, bool* pbDrag) {
    StandinEngine* pStandin = AsStandinEngine(pEngine);
    // nPath is the answer whenever the engine or the path cannot be used.
    size_t nLevel = nPath;
    if (pbDrag)
        *pbDrag = false;
    if (!pStandin || (nPath > 0 && !ppPath))
        return nLevel;
    NoThrow([&] {
        std::vector<NodeObject*> path, sensors;
        if (!StandinPath(ppPath, nPath, path))
            return S_OK;
        SceneRuntime& runtime = pStandin->Runtime();
        // SensorsOnPath both gives the level and fills the sensors the drag check looks at.
        nLevel = runtime.SensorsOnPath(path, sensors);
        if (pbDrag)
            *pbDrag = std::any_of(sensors.begin(), sensors.end(), [&](const NodeObject* pNode) {
                return runtime.IsDragSensor(pNode);
            });
        return S_OK;
    });
    return nLevel;
}

void CollideEngine(IEngine* pEngine, INodeObject* const* ppCollisions, size_t nCollisions,
                   double time) {
    StandinEngine* pStandin = AsStandinEngine(pEngine);
    if (!pStandin || !std::isfinite(time) || (nCollisions > 0 && !ppCollisions))
        return;
    NoThrow([&] {
        // Only nodes of the standard Collision type are kept; others are dropped silently, and the
        // runtime is not called when none remain.
        const NodeType* pCollision = FindStandardNodeType("Collision").get();
        std::vector<NodeObject*> collisions;
        for (size_t i = 0; i < nCollisions; ++i)
            if (NodeObject* pNode = AsStandinNode(ppCollisions[i]);
                pNode && pNode->Type().pStandard == pCollision)
                collisions.push_back(pNode);
        if (!collisions.empty())
            pStandin->Runtime().Collided(collisions, time);
        return S_OK;
    });
}

void MoveEngineCamera(IEngine* pEngine, const glm::vec3& position, const Rotation& orientation,
                      double time) {
    StandinEngine* pStandin = AsStandinEngine(pEngine);
    if (!pStandin || !std::isfinite(time))
        return;
    NoThrow([&] {
        // The roots are passed as a function, so they are gathered when the runtime calls it
        // rather than before the call.
        pStandin->Runtime().CameraAt([&] { return pStandin->SceneRoots(); }, position, orientation,
                                     time);
        return S_OK;
    });
}

void ViewEngineThrough(IEngine* pEngine, const glm::mat4& toClip, double time) {
    StandinEngine* pStandin = AsStandinEngine(pEngine);
    if (!pStandin || !std::isfinite(time))
        return;
    NoThrow([&] {
        // As with the camera, the roots are gathered only when the runtime calls the function.
        pStandin->Runtime().ViewedThrough([&] { return pStandin->SceneRoots(); }, toClip, time);
        return S_OK;
    });
}

} // namespace standin
