// What an engine and the objects it made share: the listener, the current view, the seed, and
// the failures tests asked for. Nodes keep it alive, so a node may outlive its engine.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "StandinEngine.h"

namespace standin {

class SceneRuntime;

struct EngineState : std::enable_shared_from_this<EngineState> {
    // Runtime errors kept, the newest ones.
    static constexpr size_t kMaxRuntimeErrors = 100;

    EngineListener* pListener = nullptr;
    ViewRecord view{0.0f, 0.0f, 10.0f, {0.0f, 0.0f, 1.0f}, 0.0f, 0.785398f, {}};
    bool bSeedAvailable = true;
    LONG nSeedCount = 1;
    LONG nAddsToRefuse = 0;
    LONG nNamesToFail = 0;
    LONG nGetViewCalls = 0;
    LONG nSetViewCalls = 0;
    // Events, time and sensors of the scene: made by the engine, told of every node.
    std::shared_ptr<SceneRuntime> spRuntime;
    // Why the last model text was refused and where (line and column from 1); empty after a
    // model was built.
    std::string loadError;
    LONG nLoadErrorLine = 0;
    LONG nLoadErrorColumn = 0;
    // What went wrong while the scene ran, oldest first: a script's fault (its Script's name,
    // the line, the message) or a call it was refused.
    std::deque<std::string> runtimeErrors;
    // What the scene's scripts last gave Browser.setDescription.
    std::wstring description;
    // Grows with every change to which nodes lie below which (nodes stored in a field, a root
    // added, a node gone): what is derived from that, such as the nodes above each
    // ProximitySensor, is kept while it stands.
    uint64_t nSceneRevision = 0;
    // Grows with every field value stored in a node. With nSceneRevision it tells whether
    // anything drawn may have changed since a frame was made of the scene.
    uint64_t nValuesStored = 0;
    // Nodes the scene's clock has visited (TimeSensors advanced, sensors checked, nodes walked
    // to find the sensors' frames), for tests of what a frame costs.
    uint64_t nNodesVisited = 0;

    // Uses up one requested failure of a kind; true when this call is to fail.
    static bool TakeFailure(LONG& nRemaining) {
        if (nRemaining <= 0)
            return false;
        --nRemaining;
        return true;
    }
};

using EngineStatePtr = std::shared_ptr<EngineState>;

} // namespace standin
