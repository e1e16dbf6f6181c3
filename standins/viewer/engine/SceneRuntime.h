// The scene at run time: events passing along ROUTEs and IS bindings, what each kind of node
// does with the events it receives, the TimeSensors' clocks, the sensors the viewer feeds and
// the Script nodes' code. One per engine; the engine's nodes report to it when they appear, get
// a PROTO body, are written through a field object, and go away.
//
// The routing core (cascade, receive, store, send, deliver) knows no node type. What a standard
// node type does is its behaviour, found through the node's type in one table: grouping nodes
// take addChildren and removeChildren, interpolators set_fraction, sensors keep their state,
// Scripts run their code.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "BindableStacks.h"
#include "DragSensors.h"
#include "EventCascade.h"
#include "MediaClock.h"
#include "TimeSensor.h"
#include "VrmlTypes.h"
#include "math/Rotation.h"
#include "script/ScriptHost.h"

namespace standin {

class NodeObject;
class Script;
class ScriptHeap;
struct EngineState;

class SceneRuntime final : private ScriptHost {
public:
    // Per sensor, the nodes above it from a root down to its parent.
    using SensorPaths = std::map<const NodeObject*, std::vector<const NodeObject*>>;

    explicit SceneRuntime(EngineState& state);
    SceneRuntime(const SceneRuntime&) = delete;
    SceneRuntime& operator=(const SceneRuntime&) = delete;
    ~SceneRuntime();

    void NodeCreated(NodeObject& node);
    void BodyBound(NodeObject& instance);
    void NodeGone(NodeObject& node);

    // Script nodes of a model just built: their code is found (relative urls from baseFolder),
    // run and initialized, in one cascade. worldUrl is what Browser.getWorldURL gives them.
    void ScriptsLoaded(const std::vector<CComPtr<NodeObject>>& scripts,
                       const std::wstring& baseFolder, const std::wstring& worldUrl);
    // The AudioClips and MovieTextures of a model just built take their relative urls from
    // baseFolder.
    void ModelBuilt(const std::wstring& baseFolder);
    // The scene is released: every script's shutdown() runs and its heap goes, with the nodes
    // it held.
    void ShutdownScripts();

    // A member was written through its field object: an exposedField or an eventOut sends its
    // new value along its ROUTEs, an eventIn acts as if an event had arrived.
    void FieldWritten(NodeObject& node, size_t nField);

    // A frame at time now (seconds): the TimeSensors run, and their events cascade.
    void AdvanceTime(double now);

    // A root node joined the scene: below it, in the order a file gives them, the first node of
    // each bindable type whose stack is empty is bound (a world's first ones, as its roots
    // arrive in order). Nodes of Inline files and createVrmlFromString join no scene this way.
    void RootAdded(NodeObject& root);
    // A link to "#name" within the world: the first Viewpoint of that name under the roots is
    // bound at time. False when there is none.
    bool BindViewpointNamed(const std::vector<NodeObject*>& roots, const std::wstring& name,
                            double time);
    // The node on top of a bindable type's stack, which the viewer shows; null for none.
    NodeObject* BoundNode(BindableType type) const { return m_bindables.Top(type); }

    // The pointer over the scene: the path from a root down to the Shape under it (empty when
    // over nothing), whether the button is down, the hit point and the bearing (the ray from
    // the eye through the pointer) in world coordinates. A drag sensor that a press made active
    // follows the bearing wherever the pointer goes until the release.
    void PointerAt(const std::vector<NodeObject*>& path, bool bPressed, const glm::vec3& hitPoint,
                   const Ray& bearing, double time);
    // The pointing-device sensors (TouchSensors and drag sensors) the pointer over that path
    // reaches: the enabled ones among the children of the lowest node on the path that has
    // any, and that node's index on the path (the path's size when there are none).
    size_t SensorsOnPath(const std::vector<NodeObject*>& path,
                         std::vector<NodeObject*>& sensors) const;
    bool IsDragSensor(const NodeObject* pNode) const { return m_dragSensors.count(pNode) != 0; }
    // The avatar began to touch the geometry (or proxy) of these Collision nodes at time: each
    // sends collideTime.
    void Collided(const std::vector<NodeObject*>& collisions, double time);
    // The viewer's camera in world coordinates. The roots let each ProximitySensor find the
    // transforms above it: they are asked for only when there are ProximitySensors and the
    // scene changed since their frames were last found.
    void CameraAt(const std::function<std::vector<NodeObject*>()>& roots, const glm::vec3& position,
                  const Rotation& orientation, double time);
    // The view drawn: toClip takes world coordinates to its clip coordinates. The
    // VisibilitySensors whose boxes come into it or leave it send their events.
    void ViewedThrough(const std::function<std::vector<NodeObject*>()>& roots,
                       const glm::mat4& toClip, double time);

private:
    // What a standard node type does, found through the node's type. Members left null do
    // nothing.
    struct Behaviour {
        bool bDrawn = true; // its changes may change the picture
        void (SceneRuntime::*created)(NodeObject& node) = nullptr;
        void (SceneRuntime::*eventIn)(NodeObject& node, size_t nField,
                                      const FieldValue& value) = nullptr;
        void (SceneRuntime::*gone)(NodeObject& node) = nullptr;
    };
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
    struct DragState {
        DragKind kind;
        std::optional<DragTracker> tracker; // while active
        glm::mat4 toLocal;                  // world to the sensor's coordinates at the press
        std::optional<DragStep> last;       // of this drag
    };
    struct VisibilityState {
        bool bSeen = false;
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
    // The same, and the listener hears of it once the cascade is over.
    void EmitToHost(NodeObject& node, const char* pszEventOut, const FieldValue& value);
    void Deliver(EventPort from);
    // From the first moment something in the cascade could let a node go (a script runs, a
    // stored value replaces nodes), its senders are held until it ends, those queued so far and
    // every later one, and the node a delivery reaches while it takes the event. Until then
    // nothing has let a node go, so all of them are alive without references.
    void HoldNodes();
    // Lets go of what a cascade held, whether it ran to its end or was cut short.
    void EndCascade();
    const Behaviour* BehaviourOf(const NodeType& type) const;

    // The behaviours of the standard types.
    void Interpolate(NodeObject& node, size_t nField, const FieldValue& value);
    void ChangeChildren(NodeObject& node, size_t nField, const FieldValue& nodes);
    void TimeSensorCreated(NodeObject& node);
    void TimeSensorGone(NodeObject& node);
    void TouchSensorCreated(NodeObject& node);
    void TouchSensorGone(NodeObject& node);
    void ProximitySensorCreated(NodeObject& node);
    void ProximitySensorGone(NodeObject& node);
    void DragSensorCreated(NodeObject& node);
    void DragSensorGone(NodeObject& node);
    void VisibilitySensorCreated(NodeObject& node);
    void VisibilitySensorGone(NodeObject& node);
    // One pointer event for one TouchSensor: whether the pointer is over its geometry, and
    // where in its coordinates.
    void TouchSensorPointer(NodeObject& sensor, TouchState& state, bool bOver, bool bPressEdge,
                            bool bPressed, const glm::vec3& hitPoint, double time);
    // One pointer event for one drag sensor: whether the pointer reaches it, and the map from
    // the coordinates of the sensors it reaches to the world's.
    void DragSensorPointer(NodeObject& sensor, DragState& state, bool bUnder, bool bPressEdge,
                           bool bPressed, const glm::mat4& sensorToWorld, const glm::vec3& hitPoint,
                           const Ray& bearing);
    // The nodes above each ProximitySensor and VisibilitySensor, found again when the scene
    // changed since.
    void FindSensorPathsOnce(const std::function<std::vector<NodeObject*>()>& roots);
    void ScriptEventIn(NodeObject& node, size_t nField, const FieldValue& value);
    void ScriptGone(NodeObject& node);
    void MediaCreated(NodeObject& node);
    void MediaGone(NodeObject& node);
    void BindableCreated(NodeObject& node);
    void SetBind(NodeObject& node, size_t nField, const FieldValue& value);
    void BindableGone(NodeObject& node);
    // isBound (and a Viewpoint's bindTime) of each node a stack change binds or unbinds.
    void EmitBindChanges(const std::vector<BindChange>& changes);

    // Whether a TimeSensor, AudioClip or MovieTexture takes a set_ event now.
    bool TimeSensorTakes(NodeObject& node, size_t nField);
    void EmitTimeSensor(NodeObject& node, const TimeSensorEvents& events);
    void Notify();
    // Whether a change to a node of this type may change the picture; PROTO instances count
    // as drawn.
    bool IsDrawn(const NodeType& type);

    // Scripts: each call into one goes through here, which keeps calls from nesting without
    // end (a script building scripts that build scripts); eventsProcessed() once the events of
    // a cascade are delivered.
    template <class Call> void RunScript(Script& script, Call&& call);
    bool ScriptsProcessEvents();
    // ScriptHost
    double CurrentTime() const override;
    double FrameRate() const override;
    void Report(const NodeObject& script, const std::string& message) override;
    void SendEventOut(NodeObject& script, size_t nField, const FieldValue& value) override;
    void SendEventIn(NodeObject& node, size_t nField, const FieldValue& value) override;
    std::vector<CComPtr<INodeObject>> CreateVrmlFromString(std::string_view text,
                                                           const std::wstring& baseFolder,
                                                           const std::wstring& worldUrl) override;
    void SetDescription(const std::wstring& description) override;
    void KeepRuntimeError(std::string text);

    EngineState& m_state;
    std::unordered_map<const NodeType*, Behaviour> m_behaviours; // by standard type
    // The standard types whose clocks may refuse set_ events: TimeSensor, AudioClip and
    // MovieTexture.
    std::array<const NodeType*, 3> m_clockedTypes{};
    const NodeType* m_pLastTypeSeen = nullptr;
    bool m_bLastTypeDrawn = false;
    EventCascade m_cascade;
    bool m_bCascading = false; // from a cascade's start until its listener was told
    double m_now = 0.0;
    double m_frameRate = 0.0;
    bool m_bHoldingNodes = false;
    std::vector<CComPtr<NodeObject>> m_senders; // held once m_bHoldingNodes, until the end
    NodeObject* m_pReceiving = nullptr;         // the node a delivery has reached
    CComPtr<NodeObject> m_spReceiving;          // it, held once m_bHoldingNodes
    bool m_bSceneChanged = false;
    bool m_bPointerPressed = false;
    std::vector<Notice> m_notices;

    std::unordered_multimap<const NodeObject*, OutwardLink> m_outward;
    std::map<NodeObject*, TimeSensorClock, std::less<>> m_timeSensors;
    std::map<NodeObject*, TouchState, std::less<>> m_touchSensors;
    std::map<NodeObject*, ProximityState, std::less<>> m_proximitySensors;
    std::map<NodeObject*, DragState, std::less<>> m_dragSensors;
    std::map<NodeObject*, VisibilityState, std::less<>> m_visibilitySensors;
    // The nodes above each ProximitySensor and VisibilitySensor in the scene, found at scene
    // revision m_nPathsRevision; none are known while m_bPathsKnown is false.
    SensorPaths m_sensorPaths;
    uint64_t m_nPathsRevision = 0;
    bool m_bPathsKnown = false;

    std::map<NodeObject*, MediaClock, std::less<>> m_media; // AudioClips and MovieTextures
    BindableStacks m_bindables;
    std::array<size_t, kBindableTypeCount> m_nBindables{}; // alive, by type
    // Nodes that took the binding when the node above them went away: they say so at the next
    // frame, since no event goes out while a node is being destroyed.
    std::vector<std::pair<BindableType, NodeObject*>> m_quietBinds;

    ScriptBudget m_scriptBudget;                // outlives the scripts that draw from it
    std::unique_ptr<ScriptHeap> m_spScriptHeap; // the scripts' realms; made for the first
    std::unordered_map<NodeObject*, std::unique_ptr<Script>> m_scripts;
    std::vector<CComPtr<NodeObject>> m_scriptsWithEvents; // in this cascade
    int m_nScriptNesting = 0;
};

} // namespace standin
