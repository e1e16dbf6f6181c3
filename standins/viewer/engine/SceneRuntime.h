// The scene at run time: events passing along ROUTEs and IS bindings, what each kind of node
// does with the events it receives, the TimeSensors' clocks, and the sensors the viewer feeds.
// One per engine; the engine's nodes report to it when they appear, get a PROTO body, are
// written through a field object, and go away.
#pragma once

#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "EventCascade.h"
#include "TimeSensor.h"
#include "VrmlTypes.h"
#include "math/Rotation.h"

namespace standin {

class NodeObject;
struct EngineState;

class SceneRuntime {
public:
    // Per sensor, the nodes above it from a root down to its parent.
    using SensorPaths = std::map<const NodeObject*, std::vector<const NodeObject*>>;

    explicit SceneRuntime(EngineState& state);
    SceneRuntime(const SceneRuntime&) = delete;
    SceneRuntime& operator=(const SceneRuntime&) = delete;

    void NodeCreated(NodeObject& node);
    void BodyBound(NodeObject& instance);
    void NodeGone(NodeObject& node);

    // A member was written through its field object: an exposedField or an eventOut sends its
    // new value along its ROUTEs, an eventIn acts as if an event had arrived.
    void FieldWritten(NodeObject& node, size_t nField);

    // A frame at time now (seconds): the TimeSensors run, and their events cascade.
    void AdvanceTime(double now);

    // The pointer over the scene: the path from a root down to the Shape under it (empty when
    // over nothing), whether the button is down, the hit point in world coordinates.
    void PointerAt(const std::vector<NodeObject*>& path, bool bPressed, const glm::vec3& hitPoint,
                   double time);
    // The TouchSensors the pointer over that path reaches: the enabled ones among the children
    // of the lowest node on the path that has any, and that node's index on the path (the
    // path's size when there are none).
    size_t SensorsOnPath(const std::vector<NodeObject*>& path,
                         std::vector<NodeObject*>& sensors) const;
    // The viewer's camera in world coordinates. The roots let each ProximitySensor find the
    // transforms above it: they are asked for only when there are ProximitySensors and the
    // scene changed since their frames were last found.
    void CameraAt(const std::function<std::vector<NodeObject*>()>& roots, const glm::vec3& position,
                  const Rotation& orientation, double time);

private:
    struct OutwardLink { // an IS binding seen from the body: events leave through the instance
        size_t nNodeField;
        NodeObject* pInstance;
        size_t nInterfaceField;
    };
    struct TouchState {
        bool bOver = false;
        bool bActive = false;
    };
    struct ProximityState {
        bool bInside = false;
        glm::vec3 position;
        Rotation orientation;
    };
    struct Notice { // an eventOut the listener hears of once the cascade is over
        CComPtr<NodeObject> spNode;
        size_t nField;
    };

    // Starts a cascade unless one is running (a write from inside one joins it), runs it
    // after the caller queued its first events, and tells the listener what changed.
    template <class Start> void Cascade(double timestamp, Start&& start);
    // One cascade that visits the sensors of one kind as they were when it began, each held
    // alive meanwhile; one that an earlier event of the cascade removed is skipped.
    template <class State, class Visit>
    void CascadeOverSensors(double timestamp, std::map<NodeObject*, State, std::less<>>& sensors,
                            Visit&& visit);

    // An event arrives at a member: it is stored unless the node ignores it now, then acts.
    void Receive(NodeObject& node, size_t nField, const FieldValue& value);
    // What a member's new value sets off: IS-bound body members receive it, an exposedField
    // sends it, an eventIn does what its node does with it.
    void React(NodeObject& node, size_t nField, const FieldValue& value);
    // False when the node refuses the value (a node value that would contain the node).
    bool Store(NodeObject& node, size_t nField, const FieldValue& value);
    // An eventOut (or exposedField) sends the value it holds: along its ROUTEs once per
    // timestamp, and out of the PROTO instances it is bound to by IS.
    void Send(NodeObject& node, size_t nField);
    // Stores and sends an eventOut of a sensor or interpolator, named as in the node type.
    void Emit(NodeObject& node, const char* pszEventOut, const FieldValue& value);
    void Deliver(EventPort from);
    void Interpolate(NodeObject& node, float fraction);
    void ChangeChildren(NodeObject& node, const FieldValue& nodes, bool bAdd);
    bool TimeSensorTakes(NodeObject& node, size_t nField);
    void EmitTimeSensor(NodeObject& node, const TimeSensorEvents& events);
    void Notify();
    // Whether a change to a node of this type may change the picture; PROTO instances count
    // as drawn.
    bool IsDrawn(const NodeType& type);

    EngineState& m_state;
    std::unordered_set<const NodeType*> m_undrawnTypes; // standard types that draw nothing
    const NodeType* m_pLastTypeSeen = nullptr;
    bool m_bLastTypeDrawn = false;
    EventCascade m_cascade;
    double m_now = 0.0;
    std::vector<CComPtr<NodeObject>> m_senders; // alive until their events are delivered
    bool m_bSceneChanged = false;
    bool m_bPointerPressed = false;
    std::vector<Notice> m_notices;

    std::unordered_multimap<const NodeObject*, OutwardLink> m_outward;
    std::map<NodeObject*, TimeSensorClock, std::less<>> m_timeSensors;
    std::map<NodeObject*, TouchState, std::less<>> m_touchSensors;
    std::map<NodeObject*, ProximityState, std::less<>> m_proximitySensors;
    // The nodes above each ProximitySensor in the scene, found at scene revision
    // m_nPathsRevision; none are known while m_bPathsKnown is false.
    SensorPaths m_proximityPaths;
    uint64_t m_nPathsRevision = 0;
    bool m_bPathsKnown = false;
};

} // namespace standin
