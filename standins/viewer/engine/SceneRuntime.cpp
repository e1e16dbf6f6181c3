/*
 * Gives the standard node types their behaviour at run time and carries events from node to node.
 * The constructor builds a table from each standard type to handlers for creation, events in and
 * removal, plus whether its changes need a repaint. Host calls (FieldWritten, AdvanceTime,
 * PointerAt, CameraAt, ViewedThrough, Collided, SendEventIn and others) each open a cascade at one
 * timestamp. Within it, Send queues routed members, Deliver takes them off the queue, Receive
 * stores into the targets, and React passes the value on through IS links, exposedFields or a
 * behaviour. Scripts then hear eventsProcessed() in rounds, and Notify finally tells the listener.
 * A call made while a cascade runs joins it, and HoldNodes keeps queued nodes alive once anything
 * may let them go.
 */
#include "SceneRuntime.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <cmath>
#include <set>
#include <utility>

#include "EngineState.h"
#include "Interpolators.h"
#include "NodeObject.h"
#include "VrmlParser.h"
#include "VrmlStandardNodes.h"
#include "script/Script.h"
#include "script/ScriptSource.h"
#include "math/BoundingBox.h"
#include "math/Frustum.h"
#include "math/Transform.h"

namespace standin {

namespace {

// One interpolator type: how its keyValues blend, how many floats make one value, and whether each
// key holds a whole list of values (Coordinate and Normal) rather than one.
struct InterpolatorKind {
    const char* pszType;
    Blend blend;
    int nComponents;
    bool bList;
};

// Interpolate looks up its row by type name. PositionInterpolator, for example, blends 3 floats
// linearly per key, and one key gives one vector.
constexpr InterpolatorKind kInterpolators[] = {
    {"ColorInterpolator", Blend::HsvColor, 3, false},
    {"CoordinateInterpolator", Blend::Linear, 3, true},
    {"NormalInterpolator", Blend::UnitVector, 3, true},
    {"OrientationInterpolator", Blend::Rotation, 4, false},
    {"PositionInterpolator", Blend::Linear, 3, false},
    {"ScalarInterpolator", Blend::Linear, 1, false},
};

// Grouping nodes: they take addChildren and removeChildren.
constexpr const char* kGroupingTypes[] = {"Anchor", "Billboard", "Collision", "Group", "Transform"};

// Further standard node types that draw nothing themselves: their changes need no repaint.
constexpr const char* kUndrawnTypes[] = {"WorldInfo"};

// The drag sensors, and the eventOut that sends each one's value.
struct DragSensorKind {
    const char* pszType;
    DragKind kind;
    const char* pszValue;
};

// DragSensorPointer sends each drag step through pszValue: a PlaneSensor sends a translation
// vector, and the other two send a rotation.
constexpr DragSensorKind kDragSensors[] = {
    {"PlaneSensor", DragKind::Plane, "translation_changed"},
    {"SphereSensor", DragKind::Sphere, "rotation_changed"},
    {"CylinderSensor", DragKind::Cylinder, "rotation_changed"},
};

// Calls into scripts that call into scripts (a script building a Script whose initialize()
// builds another) stop at this depth; rounds of eventsProcessed() in one cascade that keep
// sending events, at this count.
constexpr int kMaxScriptNesting = 16;
// What the scripts of one scene may hold together, each within its own heap's budget.
constexpr size_t kMaxScriptSceneBytes = size_t{256} << 20;
// The count is checked after a round's deliveries have run, so the events of the last round
// allowed still arrive before the cascade gives up.
constexpr int kMaxScriptRounds = 100;

struct TimeSensorMember {
    const char* pszName;
    TimeSensorSetting setting;
};

// TimeSensorTakes searches this by member name. A clocked node's member that is not listed here is
// always taken, and a listed one is taken only if the clock's Accepts says so.
constexpr TimeSensorMember kTimeSensorSettings[] = {
    {"enabled", TimeSensorSetting::Enabled},
    {"loop", TimeSensorSetting::Loop},
    {"cycleInterval", TimeSensorSetting::CycleInterval},
    {"startTime", TimeSensorSetting::StartTime},
    {"stopTime", TimeSensorSetting::StopTime},
    // An AudioClip's pitch and a MovieTexture's speed set the length of its cycle.
    {"pitch", TimeSensorSetting::CycleInterval},
    {"speed", TimeSensorSetting::CycleInterval},
};

// Behaviour belongs to the standard types only: a PROTO may reuse a standard name.
bool IsStandardType(const NodeType& type, const char* pszName) {
    // Both name and identity must match. A PROTO named "Transform" has the name, but its NodeType
    // is not the one FindStandardNodeType returns, so it gets no Transform behaviour.
    return type.name == pszName && FindStandardNodeType(type.name).get() == &type;
}

// A negative FindField means the type has no such member. Null then makes every *Member reader
// below fall back to its default.
const FieldValue* MemberValue(const NodeObject& node, const char* pszName) {
    const int nField = node.Type().FindField(std::string_view(pszName));
    return nField < 0 ? nullptr : &node.Value(static_cast<size_t>(nField));
}

// An SFBool lives in ints[0]: any nonzero value is TRUE, and an empty value takes the default.
bool BoolMember(const NodeObject& node, const char* pszName, bool bDefault) {
    const FieldValue* pValue = MemberValue(node, pszName);
    return pValue && !pValue->ints.empty() ? pValue->ints[0] != 0 : bDefault;
}

float FloatMember(const NodeObject& node, const char* pszName, float fallback) {
    const FieldValue* pValue = MemberValue(node, pszName);
    return pValue && !pValue->floats.empty() ? pValue->floats[0] : fallback;
}

// Needs at least two floats. A shorter value, or one of another type, yields the fallback rather
// than reading past the end.
glm::vec2 Vec2Member(const NodeObject& node, const char* pszName, glm::vec2 fallback) {
    const FieldValue* pValue = MemberValue(node, pszName);
    return pValue && pValue->floats.size() >= 2 ? glm::make_vec2(pValue->floats.data()) : fallback;
}

double TimeMember(const NodeObject& node, const char* pszName, double fallback) {
    const FieldValue* pValue = MemberValue(node, pszName);
    return pValue && !pValue->times.empty() ? pValue->times[0] : fallback;
}

// An SFVec3f or SFRotation member, or the fallback when the node has no such value.
glm::vec3 Vec3Member(const NodeObject& node, const char* pszName, glm::vec3 fallback) {
    const FieldValue* pValue = MemberValue(node, pszName);
    return pValue && pValue->floats.size() >= 3 ? glm::make_vec3(pValue->floats.data()) : fallback;
}

// Fewer than four floats (axis x, y, z and angle) give a default-built Rotation, as a missing
// member does.
Rotation RotationMember(const NodeObject& node, const char* pszName) {
    const FieldValue* pValue = MemberValue(node, pszName);
    if (!pValue || pValue->floats.size() < 4)
        return {};
    return {glm::make_vec3(pValue->floats.data()), pValue->floats[3]};
}

// Builds one-element values in the layout the readers above expect: SFBool as 0 or 1 in ints,
// SFTime in times, and float types in floats.
FieldValue BoolValue(bool bValue) {
    FieldValue value;
    value.ints.push_back(bValue ? 1 : 0);
    return value;
}

FieldValue TimeValue(double time) {
    FieldValue value;
    value.times.push_back(time);
    return value;
}

FieldValue FloatsValue(std::vector<float> floats) {
    FieldValue value;
    value.floats = std::move(floats);
    return value;
}

FieldValue Vec3Value(glm::vec3 v) {
    return FloatsValue({v.x, v.y, v.z});
}

// Axis first, then the angle, the same order RotationMember reads back.
FieldValue RotationValue(const Rotation& rotation) {
    return FloatsValue({rotation.axis.x, rotation.axis.y, rotation.axis.z, rotation.fAngle});
}

// An AudioClip's or MovieTexture's fields; the urls stay with the node.
MediaSettings MediaSettingsOf(const NodeObject& node) {
    // The rate prefers pitch, then speed, then the default: an AudioClip has pitch and a
    // MovieTexture has speed, so each node finds its own. pUrls points at the node's url strings
    // rather than copying them.
    MediaSettings settings;
    settings.bLoop = BoolMember(node, "loop", settings.bLoop);
    settings.rate =
        FloatMember(node, "pitch", FloatMember(node, "speed", static_cast<float>(settings.rate)));
    settings.startTime = TimeMember(node, "startTime", settings.startTime);
    settings.stopTime = TimeMember(node, "stopTime", settings.stopTime);
    if (const FieldValue* pUrls = MemberValue(node, "url"))
        settings.pUrls = &pUrls->strings;
    return settings;
}

// Read afresh at every call, so a write between frames counts at the next Advance.
TimeSensorSettings SettingsOf(const NodeObject& node) {
    TimeSensorSettings settings;
    settings.bEnabled = BoolMember(node, "enabled", settings.bEnabled);
    settings.bLoop = BoolMember(node, "loop", settings.bLoop);
    settings.cycleInterval = TimeMember(node, "cycleInterval", settings.cycleInterval);
    settings.startTime = TimeMember(node, "startTime", settings.startTime);
    settings.stopTime = TimeMember(node, "stopTime", settings.stopTime);
    return settings;
}

// Where a sensor sits in the scene: the map from its coordinates to the world's, and that map's
// rotation alone, which turns orientations (scales do not turn a viewer's orientation).
struct Frame {
    glm::mat4 toWorld;
    glm::quat turn;
};

// outer applied after inner: points of the inner frame's children reach the outer's parent.
Frame Compose(const Frame& outer, const Frame& inner) {
    // Matrices and quaternions multiply in the same order, so the turn follows exactly the
    // rotation part that toWorld applies.
    return {outer.toWorld * inner.toWorld, outer.turn * inner.turn};
}

// Only a standard Transform moves its children. Every other node, a PROTO that reuses the name
// included, gives an identity frame and leaves the composed frame as it was.
Frame FrameOf(const NodeObject& node) {
    if (!IsStandardType(node.Type(), "Transform"))
        return Frame();
    TransformFields fields;
    fields.translation = Vec3Member(node, "translation", fields.translation);
    fields.rotation = RotationMember(node, "rotation");
    fields.scale = Vec3Member(node, "scale", fields.scale);
    fields.scaleOrientation = RotationMember(node, "scaleOrientation");
    fields.center = Vec3Member(node, "center", fields.center);
    return {TransformMatrix(fields), ToQuaternion(fields.rotation)};
}

// The frame of the nodes on a path from a root, counting the nodes visited.
Frame PathFrame(const std::vector<const NodeObject*>& path, uint64_t& nVisited) {
    // The root comes first, so each Compose puts the deeper node inside. For a path [T1, G, T2]
    // this gives T1 * identity * T2.
    Frame frame;
    for (const NodeObject* pNode : path)
        frame = Compose(frame, FrameOf(*pNode));
    nVisited += path.size();
    return frame;
}

// A world point in the frame's coordinates; a frame that flattens space keeps it as it is.
glm::vec3 ToLocal(const Frame& frame, glm::vec3 point) {
    return TransformPoint(InverseAffine(frame.toWorld), point);
}

// A world orientation as seen in the frame's coordinates.
Rotation ToLocal(const Frame& frame, const Rotation& orientation) {
    // The frame's quaternion is unit length, so its conjugate is its inverse: this takes away the
    // frame's turn and ignores its scale.
    return ToRotation(glm::conjugate(frame.turn) * ToQuaternion(orientation));
}

// The nodes drawn below a node: its children, the chosen choice of a Switch, and for a PROTO
// instance its body.
template <class Visit> void ForEachChild(const NodeObject& node, Visit&& visit) {
    // A child made by another engine (AsStandinNode gives null) is skipped; it has no fields this
    // code can read.
    const auto visitNode = [&](INodeObject* pChild) {
        if (NodeObject* pNode = AsStandinNode(pChild))
            visit(*pNode);
    };
    if (const FieldValue* pChildren = MemberValue(node, "children"))
        for (const CComPtr<INodeObject>& spChild : pChildren->nodes)
            visitNode(spChild);
    // Only an index inside [0, number of choices) is visited. With three choices, a whichChoice of
    // -1 or 5 visits none.
    if (IsStandardType(node.Type(), "Switch")) {
        const FieldValue* pChoice = MemberValue(node, "choice");
        const FieldValue* pWhich = MemberValue(node, "whichChoice");
        if (pChoice && pWhich && !pWhich->ints.empty() && pWhich->ints[0] >= 0 &&
            static_cast<size_t>(pWhich->ints[0]) < pChoice->nodes.size())
            visitNode(pChoice->nodes[static_cast<size_t>(pWhich->ints[0])]);
    }
    // The body comes after children and choice, so a PROTO instance's shown node is reached
    // through here.
    for (const CComPtr<INodeObject>& spBody : node.BodyNodes())
        visitNode(spBody);
}

// The nodes above each sensor under the roots, from its root down to its parent; a node used
// twice keeps the first place it is found at.
template <class IsSensor>
SceneRuntime::SensorPaths FindSensorPaths(const std::vector<NodeObject*>& roots,
                                          IsSensor&& isSensor, uint64_t& nVisited) {
    // The walk is depth first with an explicit stack. Roots and children are pushed in reverse so
    // the first ones pop first, and each visited node is kept in places with its parent's index.
    constexpr size_t kNoParent = SIZE_MAX;
    struct Place {
        const NodeObject* pNode;
        size_t nParent; // index into places
    };
    std::vector<Place> places;
    std::vector<Place> pending;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        pending.push_back(Place{*it, kNoParent});
    std::set<const NodeObject*> visited;
    SceneRuntime::SensorPaths paths;
    while (!pending.empty()) {
        const Place place = pending.back();
        pending.pop_back();
        // A node used twice (DEF/USE) or reached again through a cycle is entered only once: its
        // first place gives its path.
        if (!visited.insert(place.pNode).second)
            continue;
        ++nVisited;
        if (isSensor(place.pNode)) {
            // operator[] makes an entry even for a sensor that is itself a root. Its path stays
            // empty, which PathFrame turns into the identity frame. Example: R holding T holding
            // sensor S; S's parent index 1 leads to T, then to R, and reversing gives [R, T].
            std::vector<const NodeObject*>& path = paths[place.pNode];
            for (size_t n = place.nParent; n != kNoParent; n = places[n].nParent)
                path.push_back(places[n].pNode);
            std::reverse(path.begin(), path.end());
        }
        const size_t nSelf = places.size();
        places.push_back(place);
        std::vector<const NodeObject*> children;
        ForEachChild(*place.pNode, [&](const NodeObject& child) { children.push_back(&child); });
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.push_back(Place{*it, nSelf});
    }
    return paths;
}

// An SFTime, or the numbers of a float type, as VRML text, each as short as it can be while
// reading back the same.
std::wstring EventText(const FieldValue& value) {
    // Times come first, then floats, each written in the shortest form std::to_chars finds. A
    // value holding neither (an SFBool, strings) gives empty text, which Notify does not send.
    // Example: a rotation {0, 1, 0, 1.5} gives "0 1 0 1.5".
    std::wstring text;
    const auto add = [&](auto number) {
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
        text += text.empty() ? L"" : L" ";
        text.append(buffer, result.ptr);
    };
    for (const double time : value.times)
        add(time);
    for (const float number : value.floats)
        add(number);
    return text;
}

// offset is read three ways because its type differs by sensor. A Cylinder's single float fills
// only fOffsetAngle, since it is too short for the vector or rotation readers, which keep their
// defaults. A Sphere's four floats fill all three.
DragSettings DragSettingsOf(const NodeObject& node, DragKind kind) {
    DragSettings settings;
    settings.kind = kind;
    settings.offset = Vec3Member(node, "offset", settings.offset);
    settings.offsetRotation = RotationMember(node, "offset");
    settings.fOffsetAngle = FloatMember(node, "offset", settings.fOffsetAngle);
    settings.minPosition = Vec2Member(node, "minPosition", settings.minPosition);
    settings.maxPosition = Vec2Member(node, "maxPosition", settings.maxPosition);
    settings.fDiskAngle = FloatMember(node, "diskAngle", settings.fDiskAngle);
    settings.fMinAngle = FloatMember(node, "minAngle", settings.fMinAngle);
    settings.fMaxAngle = FloatMember(node, "maxAngle", settings.fMaxAngle);
    return settings;
}

// What autoOffset keeps of a drag's last step.
FieldValue OffsetValue(DragKind kind, const DragStep& step) {
    // Matches the offset type of each kind: a vector for Plane, a rotation for Sphere, and for
    // Cylinder, which breaks out of the switch, one float holding the angle.
    switch (kind) {
    case DragKind::Plane:
        return Vec3Value(step.translation);
    case DragKind::Sphere:
        return RotationValue(step.rotation);
    case DragKind::Cylinder:
        break;
    }
    return FloatsValue({step.fAngle});
}

// A bearing in the coordinates toLocal leads to.
Ray LocalRay(const glm::mat4& toLocal, const Ray& ray) {
    // The origin moves as a point; the direction goes through TransformDirection, which is given
    // only the matrix's direction part, unlike the point.
    return {TransformPoint(toLocal, ray.origin), TransformDirection(toLocal, ray.direction)};
}

// The bindable type of a node of a standard bindable type.
std::optional<BindableType> BindableOf(const NodeObject& node) {
    // A type with no standard type behind it is never bindable. For a standard type,
    // BindableTypeOf decides.
    const NodeType* pStandard = node.Type().pStandard;
    return pStandard ? BindableTypeOf(*pStandard) : std::nullopt;
}

// The nodes below root and root itself, depth first in the order of each node's fields (as a
// file writes them), each once, while visit returns true. A Script's fields name nodes outside
// the scene graph; a PROTO instance holds its body.
template <class Visit> void WalkInFileOrder(NodeObject& root, Visit&& visit) {
    // Body nodes are pushed before field values, and all go on in reverse, so the body comes first
    // and fields follow in declared order. A false from visit ends the whole walk at once.
    const NodeType* pScript = ScriptBaseType().get();
    std::vector<NodeObject*> pending{&root};
    std::set<const NodeObject*> visited;
    std::vector<NodeObject*> children;
    while (!pending.empty()) {
        NodeObject* pNode = pending.back();
        pending.pop_back();
        if (!visited.insert(pNode).second)
            continue;
        if (!visit(*pNode))
            return;
        children.clear();
        const auto add = [&](INodeObject* pChild) {
            if (NodeObject* pChildNode = AsStandinNode(pChild))
                children.push_back(pChildNode);
        };
        for (const CComPtr<INodeObject>& spBody : pNode->BodyNodes())
            add(spBody);
        const NodeType& type = pNode->Type();
        // A Script's node-valued fields are not descended into; nodes they name are reached only
        // if something else in the graph holds them.
        if (type.pStandard != pScript)
            for (size_t nField = 0; nField < type.fields.size(); ++nField)
                for (const CComPtr<INodeObject>& spChild : pNode->Value(nField).nodes)
                    add(spChild);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

} // namespace

// Behaviour entries read as {drawn, created, eventIn, gone}. Grouping nodes and bindables are
// drawn; interpolators, sensors, Scripts and media are not, so their stores set no repaint.
SceneRuntime::SceneRuntime(EngineState& state)
    : m_state(state), m_scriptBudget{kMaxScriptSceneBytes, 0} {
    const auto add = [&](const NodeTypePtr& spType, Behaviour behaviour) {
        m_behaviours.emplace(spType.get(), behaviour);
    };
    for (const char* pszType : kGroupingTypes)
        add(FindStandardNodeType(pszType), {true, nullptr, &SceneRuntime::ChangeChildren, nullptr});
    for (const InterpolatorKind& kind : kInterpolators)
        add(FindStandardNodeType(kind.pszType),
            {false, nullptr, &SceneRuntime::Interpolate, nullptr});
    add(FindStandardNodeType("TimeSensor"),
        {false, &SceneRuntime::TimeSensorCreated, nullptr, &SceneRuntime::TimeSensorGone});
    add(FindStandardNodeType("TouchSensor"),
        {false, &SceneRuntime::TouchSensorCreated, nullptr, &SceneRuntime::TouchSensorGone});
    add(FindStandardNodeType("ProximitySensor"), {false, &SceneRuntime::ProximitySensorCreated,
                                                  nullptr, &SceneRuntime::ProximitySensorGone});
    for (const DragSensorKind& kind : kDragSensors)
        add(FindStandardNodeType(kind.pszType),
            {false, &SceneRuntime::DragSensorCreated, nullptr, &SceneRuntime::DragSensorGone});
    add(FindStandardNodeType("VisibilitySensor"), {false, &SceneRuntime::VisibilitySensorCreated,
                                                   nullptr, &SceneRuntime::VisibilitySensorGone});
    // An entry without handlers only marks the type undrawn. A standard type with no entry at all
    // still counts as drawn in IsDrawn.
    for (const char* pszType : kUndrawnTypes)
        add(FindStandardNodeType(pszType), {false, nullptr, nullptr, nullptr});
    add(ScriptBaseType(),
        {false, nullptr, &SceneRuntime::ScriptEventIn, &SceneRuntime::ScriptGone});
    for (const char* pszType : {"AudioClip", "MovieTexture"})
        add(FindStandardNodeType(pszType),
            {false, &SceneRuntime::MediaCreated, nullptr, &SceneRuntime::MediaGone});
    // Walks every bindable type by index, which takes BindableType's values to run from 0 to
    // kBindableTypeCount - 1.
    for (size_t i = 0; i < kBindableTypeCount; ++i)
        add(FindStandardNodeType(BindableTypeName(static_cast<BindableType>(i))),
            {true, &SceneRuntime::BindableCreated, &SceneRuntime::SetBind,
             &SceneRuntime::BindableGone});
    // The types whose timing members TimeSensorTakes filters through their clock.
    m_clockedTypes = {FindStandardNodeType("TimeSensor").get(),
                      FindStandardNodeType("AudioClip").get(),
                      FindStandardNodeType("MovieTexture").get()};
}

SceneRuntime::~SceneRuntime() = default;

// Looked up by the standard type behind a node's type. A type without one gets no behaviour, so
// events to it are only stored and passed on.
const SceneRuntime::Behaviour* SceneRuntime::BehaviourOf(const NodeType& type) const {
    if (!type.pStandard)
        return nullptr;
    const auto it = m_behaviours.find(type.pStandard);
    return it == m_behaviours.end() ? nullptr : &it->second;
}

// A type with no behaviour counts as drawn, so only types listed undrawn in the constructor skip
// the repaint.
bool SceneRuntime::IsDrawn(const NodeType& type) {
    // A cascade mostly meets nodes of one type in a row: the last answer is kept until a node
    // goes.
    if (&type != m_pLastTypeSeen) {
        m_pLastTypeSeen = &type;
        const Behaviour* pBehaviour = BehaviourOf(type);
        m_bLastTypeDrawn = !pBehaviour || pBehaviour->bDrawn;
    }
    return m_bLastTypeDrawn;
}

void SceneRuntime::NodeCreated(NodeObject& node) {
    // created points at a member function; a type without one, such as an interpolator, needs no
    // setup.
    if (const Behaviour* pBehaviour = BehaviourOf(node.Type()); pBehaviour && pBehaviour->created)
        (this->*pBehaviour->created)(node);
}

void SceneRuntime::TimeSensorCreated(NodeObject& node) {
    m_timeSensors.emplace(&node, TimeSensorClock());
}

void SceneRuntime::TimeSensorGone(NodeObject& node) {
    m_timeSensors.erase(&node);
}

void SceneRuntime::TouchSensorCreated(NodeObject& node) {
    m_touchSensors.emplace(&node, TouchState());
}

void SceneRuntime::TouchSensorGone(NodeObject& node) {
    m_touchSensors.erase(&node);
}

void SceneRuntime::ProximitySensorCreated(NodeObject& node) {
    m_proximitySensors.emplace(&node, ProximityState());
    // Any sensor that comes or goes makes the cached paths stale; the next CameraAt or
    // ViewedThrough walks the scene again.
    m_bPathsKnown = false;
}

void SceneRuntime::ProximitySensorGone(NodeObject& node) {
    m_proximitySensors.erase(&node);
    m_bPathsKnown = false;
}

void SceneRuntime::DragSensorCreated(NodeObject& node) {
    const auto pKind =
        std::find_if(std::begin(kDragSensors), std::end(kDragSensors),
                     [&](const DragSensorKind& kind) { return node.Type().name == kind.pszType; });
    // The type name picks the drag kind. The state starts with no tracker and no last step, so the
    // next press over the sensor starts a drag.
    if (pKind != std::end(kDragSensors))
        m_dragSensors.emplace(&node,
                              DragState{pKind->kind, std::nullopt, glm::mat4(), std::nullopt});
}

void SceneRuntime::DragSensorGone(NodeObject& node) {
    m_dragSensors.erase(&node);
}

void SceneRuntime::VisibilitySensorCreated(NodeObject& node) {
    m_visibilitySensors.emplace(&node, VisibilityState());
    m_bPathsKnown = false;
}

void SceneRuntime::VisibilitySensorGone(NodeObject& node) {
    m_visibilitySensors.erase(&node);
    m_bPathsKnown = false;
}

// Only body members that send events get an outward link. Keyed by the body node, it lets Send
// forward the member's events out through the instance's interface member.
void SceneRuntime::BodyBound(NodeObject& instance) {
    for (const IsLink& link : instance.IsLinks())
        if (link.spNode->Type().fields[link.nNodeField].SendsEvents())
            m_outward.emplace(link.spNode.p,
                              OutwardLink{link.nNodeField, &instance, link.nInterfaceField});
}

// Runs the type's gone handler, then drops outward links from this node. For an instance it also
// drops its body nodes' links back to it, since a body node may outlive the instance and must not
// point at it afterwards.
void SceneRuntime::NodeGone(NodeObject& node) {
    if (&node.Type() == m_pLastTypeSeen)
        m_pLastTypeSeen = nullptr; // another type may take its place
    if (const Behaviour* pBehaviour = BehaviourOf(node.Type()); pBehaviour && pBehaviour->gone)
        (this->*pBehaviour->gone)(node);
    m_outward.erase(&node);
    for (const IsLink& link : node.IsLinks()) {
        const auto range = m_outward.equal_range(link.spNode.p);
        for (auto it = range.first; it != range.second;)
            it = it->second.pInstance == &node ? m_outward.erase(it) : std::next(it);
    }
}

// A call made while a cascade runs just does its work in that cascade, at its timestamp and into
// its queue. Only the outermost call begins, runs the queue and ends.
template <class Start> void SceneRuntime::Cascade(double timestamp, Start&& start) {
    if (m_bCascading) {
        start();
        return;
    }
    m_cascade.Begin(timestamp);
    m_pLastTypeSeen = nullptr;
    m_bCascading = true;
    try {
        start();
        // m_cascade.Run calls this for each queued member until the queue is empty, including
        // members queued during the deliveries.
        const auto deliver = [this](EventPort from) {
            Deliver(from);
        };
        m_cascade.Run(deliver);
        // Scripts that received events hear eventsProcessed(); what they send then belongs
        // to the same timestamp.
        int nRounds = 0;
        // Each round gives the scripts that received events their eventsProcessed() call; when one
        // returns true, the events it queued are delivered before the next round.
        while (ScriptsProcessEvents()) {
            m_cascade.Run(deliver);
            if (++nRounds == kMaxScriptRounds) {
                KeepRuntimeError("eventsProcessed() kept sending events: the cascade stopped "
                                 "after " +
                                 std::to_string(kMaxScriptRounds) + " rounds");
                break;
            }
        }
    } catch (...) {
        // Out of memory halfway: the nodes held for the cascade must not stay held for good.
        EndCascade();
        m_notices.clear();
        throw;
    }
    // Notify runs after the cascade has ended, so a listener that calls back into the engine
    // starts a fresh cascade of its own.
    EndCascade();
    Notify();
}

// Drops every reference the cascade held (receiving node, senders, scripts waiting for
// eventsProcessed), then clears the flag last.
void SceneRuntime::EndCascade() {
    m_pReceiving = nullptr;
    m_spReceiving.Release();
    m_bHoldingNodes = false;
    m_senders.clear();
    m_scriptsWithEvents.clear();
    m_bCascading = false;
}

// Held at most once per cascade, and only once a store or a script may let a node go. It takes
// references to the nodes already queued and the one now receiving; from then on Send and Deliver
// add the nodes they meet.
void SceneRuntime::HoldNodes() {
    // Outside a cascade the queue holds only what the next one drops unread.
    if (m_bHoldingNodes || !m_bCascading)
        return;
    m_bHoldingNodes = true;
    m_cascade.ForEachQueued(
        [&](EventPort port) { m_senders.emplace_back(static_cast<NodeObject*>(port.pNode)); });
    m_spReceiving = m_pReceiving;
}

// The keys are copied, with references, before any sensor runs: a visit may emit events that
// remove sensors from the map or add new ones. Each key is looked up again, so one gone meanwhile
// is skipped and one added waits for the next call.
template <class State, class Visit>
void SceneRuntime::CascadeOverSensors(double timestamp,
                                      std::map<NodeObject*, State, std::less<>>& sensors,
                                      Visit&& visit) {
    std::vector<CComPtr<NodeObject>> held;
    for (const auto& entry : sensors)
        held.emplace_back(entry.first);
    Cascade(timestamp, [&] {
        for (const CComPtr<NodeObject>& spSensor : held) {
            ++m_state.nNodesVisited;
            const auto it = sensors.find(spSensor.p);
            if (it != sensors.end())
                visit(*spSensor, it->second);
        }
    });
}

// A host's write through a field object, made after the value was stored. A plain field starts
// nothing. An eventOut sends its new value; an eventIn or exposedField reacts as if an event had
// arrived. The reference keeps the node alive if the cascade drops its last other holder.
void SceneRuntime::FieldWritten(NodeObject& node, size_t nField) {
    const FieldDecl& decl = node.Type().fields[nField];
    if (decl.access == FieldAccess::Field)
        return;
    // Copied, so what React passes on stays the written value even if events change the member
    // meanwhile.
    const FieldValue value = node.Value(nField);
    const CComPtr<NodeObject> spKeep(&node);
    Cascade(m_now, [&] {
        if (decl.access == FieldAccess::EventOut)
            Send(node, nField);
        else
            React(node, nField, value);
    });
}

// Only eventIns and exposedFields take events. An exposedField of a clocked node may further be
// refused by its clock, and a failed store passes nothing on.
void SceneRuntime::Receive(NodeObject& node, size_t nField, const FieldValue& value) {
    const FieldDecl& decl = node.Type().fields[nField];
    if (!decl.TakesEvents())
        return;
    if (decl.access == FieldAccess::ExposedField && !TimeSensorTakes(node, nField))
        return;
    if (Store(node, nField, value))
        React(node, nField, value);
}

// An IS-bound interface member passes the value into the body first. Each link is copied by value
// and read by index, since a delivery may change the list.
void SceneRuntime::React(NodeObject& node, size_t nField, const FieldValue& value) {
    for (size_t i = 0; i < node.IsLinks().size(); ++i) {
        const IsLink link = node.IsLinks()[i];
        if (link.nInterfaceField == nField)
            Receive(*link.spNode, link.nNodeField, value);
    }
    // An exposedField answers by sending its own new value and goes no further; behaviour handlers
    // run only for eventIns.
    if (node.Type().fields[nField].access == FieldAccess::ExposedField) {
        Send(node, nField);
        return;
    }
    if (const Behaviour* pBehaviour = BehaviourOf(node.Type()); pBehaviour && pBehaviour->eventIn)
        (this->*pBehaviour->eventIn)(node, nField, value);
}

// If the old value held nodes, replacing it may drop their last reference, so nodes start being
// held first. A store StoreValue refuses returns false and nothing goes on.
bool SceneRuntime::Store(NodeObject& node, size_t nField, const FieldValue& value) {
    if (!node.Value(nField).nodes.empty())
        HoldNodes(); // the nodes the value held may go with it
    if (FAILED(node.StoreValue(nField, value)))
        return false;
    if (IsDrawn(node.Type()))
        m_bSceneChanged = true;
    return true;
}

void SceneRuntime::Send(NodeObject& node, size_t nField) {
    // An IS-bound body member's event is stored into the instance's interface member and sent from
    // there; this repeats outward through nested PROTOs.
    if (!m_outward.empty()) {
        const auto range = m_outward.equal_range(&node);
        for (auto it = range.first; it != range.second; ++it) {
            const OutwardLink link = it->second;
            if (link.nNodeField == nField &&
                Store(*link.pInstance, link.nInterfaceField, node.Value(nField)))
                Send(*link.pInstance, link.nInterfaceField);
        }
    }
    const auto& routes = node.Routes();
    const bool bRouted = std::any_of(routes.begin(), routes.end(), [&](const Route& route) {
        return route.nFromField == nField;
    });
    // bRouted means the member has had a route, so SentMarkOf is not null. The mark lets the
    // cascade refuse a member that already sent in this cascade; a member newly queued while nodes
    // are held joins m_senders and stays alive until delivered.
    if (bRouted && m_cascade.Send({&node, nField}, *node.SentMarkOf(nField)) && m_bHoldingNodes)
        m_senders.emplace_back(&node);
}

// A member name the type lacks sends nothing, so a node type without a given eventOut just stays
// silent.
void SceneRuntime::Emit(NodeObject& node, const char* pszEventOut, const FieldValue& value) {
    const int nField = node.Type().FindField(std::string_view(pszEventOut));
    if (nField >= 0 && Store(node, static_cast<size_t>(nField), value))
        Send(node, static_cast<size_t>(nField));
}

// The notice records only node and member; Notify reads the value at the end of the cascade, so
// the host hears the member's last value.
void SceneRuntime::EmitToHost(NodeObject& node, const char* pszEventOut, const FieldValue& value) {
    Emit(node, pszEventOut, value);
    const int nField = node.Type().FindField(std::string_view(pszEventOut));
    if (nField >= 0)
        m_notices.push_back(Notice{&node, static_cast<size_t>(nField)});
}

void SceneRuntime::Deliver(EventPort from) {
    // Send only queues routed members of NodeObjects, so the cast holds.
    NodeObject& node = *static_cast<NodeObject*>(from.pNode); // alive: see HoldNodes
    const auto& routes = node.Routes();
    const size_t nTargets =
        static_cast<size_t>(std::count_if(routes.begin(), routes.end(), [&](const Route& route) {
            return route.nFromField == from.nField;
        }));
    // With several targets, one of them may write back into the member before the others
    // have it: they all get the value it sent.
    std::optional<FieldValue> copy;
    if (nTargets > 1)
        copy = node.Value(from.nField);
    const FieldValue& value = copy ? *copy : node.Value(from.nField);
    // By index: a delivery may change the routes of the node it reaches.
    for (size_t i = 0; i < node.Routes().size(); ++i) {
        // Copied by value: the receiver may add or remove routes here, and the vector may
        // reallocate.
        const Route route = node.Routes()[i];
        if (route.nFromField != from.nField)
            continue;
        // Kept so that HoldNodes, called during this delivery, can hold the receiving node too.
        m_pReceiving = route.pTo;
        if (m_bHoldingNodes)
            m_spReceiving = route.pTo;
        Receive(*route.pTo, route.nToField, value);
        m_pReceiving = nullptr;
        m_spReceiving.Release();
    }
}

// The kind is found by type name. Without key or keyValue nothing happens, and an empty fraction
// is passed as NaN for standin::Interpolate to judge. Example: PositionInterpolator, key [0 1],
// keyValue [0 0 0, 10 0 0], fraction 0.5 gives 5 0 0.
void SceneRuntime::Interpolate(NodeObject& node, size_t /*nField*/, const FieldValue& fraction) {
    // set_fraction is an interpolator's one eventIn.
    const auto pKind = std::find_if(
        std::begin(kInterpolators), std::end(kInterpolators),
        [&](const InterpolatorKind& kind) { return node.Type().name == kind.pszType; });
    const FieldValue* pKeys = MemberValue(node, "key");
    const FieldValue* pKeyValues = MemberValue(node, "keyValue");
    if (pKind == std::end(kInterpolators) || !pKeys || !pKeyValues)
        return;
    const float fractionValue = fraction.floats.empty() ? NAN : fraction.floats[0];
    const std::optional<std::vector<float>> result =
        standin::Interpolate(pKind->blend, pKind->nComponents, pKeys->floats, pKeyValues->floats,
                             pKind->bList, fractionValue);
    // No result means no value_changed at all, rather than a default value.
    if (!result)
        return;
    FieldValue value;
    value.floats = *result;
    Emit(node, "value_changed", value);
}

// addChildren appends only nodes not yet present; removeChildren erases the first match of each.
// Example: children [A B] with addChildren [B C] gives [A B C].
void SceneRuntime::ChangeChildren(NodeObject& node, size_t nField, const FieldValue& nodes) {
    // A grouping node's two eventIns.
    const bool bAdd = node.Type().fields[nField].name == "addChildren";
    const int nChildren = node.Type().FindField(std::string_view("children"));
    if (nChildren < 0)
        return;
    FieldValue children = node.Value(static_cast<size_t>(nChildren));
    for (const CComPtr<INodeObject>& spNode : nodes.nodes) {
        const auto it = std::find(children.nodes.begin(), children.nodes.end(), spNode);
        if (bAdd && it == children.nodes.end())
            children.nodes.push_back(spNode);
        else if (!bAdd && it != children.nodes.end())
            children.nodes.erase(it);
    }
    // The new list arrives as an event on children, so it goes through the same checks and sends
    // children's own event on.
    Receive(node, static_cast<size_t>(nChildren), children);
}

// Only clocked types are filtered, and only when their node has a clock registered; media is
// looked up only when no TimeSensor clock is found. Every member not in kTimeSensorSettings is
// taken.
bool SceneRuntime::TimeSensorTakes(NodeObject& node, size_t nField) {
    if (std::find(m_clockedTypes.begin(), m_clockedTypes.end(), node.Type().pStandard) ==
        m_clockedTypes.end())
        return true;
    const auto sensor = m_timeSensors.find(&node);
    const auto media = sensor == m_timeSensors.end() ? m_media.find(&node) : m_media.end();
    if (sensor == m_timeSensors.end() && media == m_media.end())
        return true;
    const std::string& name = node.Type().fields[nField].name;
    for (const TimeSensorMember& member : kTimeSensorSettings)
        if (name == member.pszName)
            return sensor != m_timeSensors.end()
                       ? sensor->second.Accepts(member.setting, SettingsOf(node))
                       : media->second.Accepts(member.setting, MediaSettingsOf(node));
    return true;
}

void SceneRuntime::MediaCreated(NodeObject& node) {
    m_media.emplace(&node, MediaClock());
}

void SceneRuntime::MediaGone(NodeObject& node) {
    m_media.erase(&node);
}

// Media clocks that have no folder yet take the folder of the model just built; clocks that
// already have one keep it.
void SceneRuntime::ModelBuilt(const std::wstring& baseFolder) {
    for (auto& [pNode, clock] : m_media)
        if (!clock.FolderKnown())
            clock.SetBaseFolder(baseFolder);
}

// Skipped while a cascade runs. The frame rate comes from the interval: a call at 10.00 after one
// at 9.98 gives 50. A time not later than the last keeps the old rate.
void SceneRuntime::AdvanceTime(double now) {
    if (m_bCascading)
        return;
    if (now > m_now)
        m_frameRate = 1.0 / (now - m_now);
    m_now = now;
    Cascade(now, [&] {
        // Nodes that BindableGone left on top of a stack announce isBound only now, and only if
        // they are still on top.
        for (const auto& [type, pNode] : std::exchange(m_quietBinds, {}))
            if (m_bindables.Top(type) == pNode)
                EmitBindChanges({{pNode, true}});
        CascadeOverSensors(now, m_timeSensors, [&](NodeObject& sensor, TimeSensorClock& clock) {
            EmitTimeSensor(sensor, clock.Advance(SettingsOf(sensor), now));
        });
        CascadeOverSensors(now, m_media, [&](NodeObject& node, MediaClock& clock) {
            const MediaEvents events = clock.Advance(MediaSettingsOf(node), now);
            if (events.duration)
                Emit(node, "duration_changed", TimeValue(*events.duration));
            if (events.isActive)
                Emit(node, "isActive", BoolValue(*events.isActive));
        });
    });
}

// Counts live bindables per type, so RootAdded can tell whether a walk could find any.
void SceneRuntime::BindableCreated(NodeObject& node) {
    if (const std::optional<BindableType> type = BindableOf(node))
        ++m_nBindables[static_cast<size_t>(*type)];
}

void SceneRuntime::BindableGone(NodeObject& node) {
    const std::optional<BindableType> type = BindableOf(node);
    if (!type)
        return;
    --m_nBindables[static_cast<size_t>(*type)];
    // Any pending quiet bind of this node is dropped before the stack's own changes are queued;
    // those changes are emitted at the next AdvanceTime.
    m_quietBinds.erase(std::remove_if(m_quietBinds.begin(), m_quietBinds.end(),
                                      [&](const auto& bind) { return bind.second == &node; }),
                       m_quietBinds.end());
    for (const BindChange& change : m_bindables.Remove(*type, &node))
        m_quietBinds.emplace_back(*type, change.pNode);
}

// Only set_bind with a value counts: nonzero binds, zero unbinds. Each change that Bind or Unbind
// returns is emitted.
void SceneRuntime::SetBind(NodeObject& node, size_t nField, const FieldValue& value) {
    const std::optional<BindableType> type = BindableOf(node);
    if (!type || node.Type().fields[nField].name != "set_bind" || value.ints.empty())
        return;
    EmitBindChanges(value.ints[0] ? m_bindables.Bind(*type, &node)
                                  : m_bindables.Unbind(*type, &node));
}

// Roots are searched in order, each in file order, and the first Viewpoint whose name matches
// wins. Binding goes through Receive like any set_bind event; false when no such Viewpoint is
// found.
bool SceneRuntime::BindViewpointNamed(const std::vector<NodeObject*>& roots,
                                      const std::wstring& name, double time) {
    CComPtr<NodeObject> spViewpoint;
    for (NodeObject* pRoot : roots) {
        WalkInFileOrder(*pRoot, [&](NodeObject& node) {
            if (BindableOf(node) == BindableType::Viewpoint && node.Name() == name)
                spViewpoint = &node;
            return !spViewpoint;
        });
        if (spViewpoint)
            break;
    }
    const int nField =
        spViewpoint ? spViewpoint->Type().FindField(std::string_view("set_bind")) : -1;
    if (nField < 0)
        return false;
    Cascade(time, [&] { Receive(*spViewpoint, static_cast<size_t>(nField), BoolValue(true)); });
    return true;
}

void SceneRuntime::EmitBindChanges(const std::vector<BindChange>& changes) {
    for (const BindChange& change : changes) {
        // The reference keeps the node alive through its own events, which may drop its last other
        // holder.
        const CComPtr<NodeObject> spNode(change.pNode);
        Emit(*spNode, "isBound", BoolValue(change.bBound));
        // bindTime is the cascade's timestamp, the same for every change in the list.
        Emit(*spNode, "bindTime", TimeValue(m_cascade.Timestamp()));
        const int nField = spNode->Type().FindField(std::string_view("isBound"));
        if (nField >= 0)
            m_notices.push_back(Notice{spNode, static_cast<size_t>(nField)});
    }
}

// nWanted counts the types that have live nodes but an empty stack. The walk stops once each has
// its first node in file order. Example: two Viewpoints and one NavigationInfo alive with both
// stacks empty gives nWanted 2, and the walk ends at the first node of each.
void SceneRuntime::RootAdded(NodeObject& root) {
    // The walk is made only while a stack is empty that a node alive could fill.
    std::array<NodeObject*, kBindableTypeCount> first{};
    size_t nWanted = 0;
    for (size_t i = 0; i < kBindableTypeCount; ++i)
        if (m_nBindables[i] > 0 && m_bindables.IsEmpty(static_cast<BindableType>(i)))
            ++nWanted;
    if (nWanted == 0)
        return;
    WalkInFileOrder(root, [&](NodeObject& node) {
        if (const std::optional<BindableType> type = BindableOf(node)) {
            NodeObject*& pFirst = first[static_cast<size_t>(*type)];
            if (!pFirst && m_bindables.IsEmpty(*type)) {
                pFirst = &node;
                --nWanted;
            }
        }
        return nWanted > 0;
    });
    // No node found for any wanted type: nothing to bind and no cascade.
    if (std::none_of(first.begin(), first.end(), [](NodeObject* pNode) { return pNode; }))
        return;
    const CComPtr<NodeObject> spKeep(&root);
    Cascade(CurrentTime(), [&] {
        // Checked again: binding one type's node may send events that fill another stack first.
        for (size_t i = 0; i < kBindableTypeCount; ++i)
            if (first[i] && m_bindables.IsEmpty(static_cast<BindableType>(i)))
                EmitBindChanges(m_bindables.Bind(static_cast<BindableType>(i), first[i]));
    });
}

// Within one call the events go out as isActive TRUE, cycleTime, fraction_changed, time, isActive
// FALSE, each only when present.
void SceneRuntime::EmitTimeSensor(NodeObject& node, const TimeSensorEvents& events) {
    // A sensor that starts says so first; one that stops says so last.
    if (events.isActive && *events.isActive)
        Emit(node, "isActive", BoolValue(true));
    if (events.cycleTime)
        Emit(node, "cycleTime", TimeValue(*events.cycleTime));
    if (events.fraction)
        Emit(node, "fraction_changed", FloatsValue({*events.fraction}));
    if (events.time)
        Emit(node, "time", TimeValue(*events.time));
    if (events.isActive && !*events.isActive)
        Emit(node, "isActive", BoolValue(false));
}

void SceneRuntime::Collided(const std::vector<NodeObject*>& collisions, double time) {
    // Held, since the events may let colliding nodes go before the loop reaches them.
    const std::vector<CComPtr<NodeObject>> held(collisions.begin(), collisions.end());
    Cascade(time, [&] {
        for (const CComPtr<NodeObject>& spNode : held)
            EmitToHost(*spNode, "collideTime", TimeValue(time));
    });
}

void SceneRuntime::PointerAt(const std::vector<NodeObject*>& path, bool bPressed,
                             const glm::vec3& hitPoint, const Ray& bearing, double time) {
    // The sensors under the pointer: the enabled pointing-device sensors among the children of
    // the lowest node on the path that has any, seen in that node's frame.
    std::vector<Frame> frames;
    // frames[i] is the frame after path[i], the frame of its children. Example: path [T, G] with
    // the sensor a child of G gives level 1 and frames[1] = T then G.
    Frame frame;
    for (NodeObject* pNode : path) {
        frame = Compose(frame, FrameOf(*pNode));
        frames.push_back(frame);
    }
    std::vector<NodeObject*> under;
    const size_t nLevel = SensorsOnPath(path, under);
    const Frame sensorFrame = nLevel < frames.size() ? frames[nLevel] : Frame();
    // A press edge is the first call pressed after one not pressed; holding the button down across
    // calls gives it once.
    const bool bPressEdge = bPressed && !m_bPointerPressed;
    m_bPointerPressed = bPressed;
    // A sensor made active holds the pointer: the others hear nothing of it until the release.
    const bool bHeld =
        std::any_of(m_touchSensors.begin(), m_touchSensors.end(),
                    [](const auto& entry) { return entry.second.bActive; }) ||
        std::any_of(m_dragSensors.begin(), m_dragSensors.end(),
                    [](const auto& entry) { return entry.second.tracker.has_value(); });
    const auto isUnder = [&](NodeObject& sensor) {
        return std::find(under.begin(), under.end(), &sensor) != under.end();
    };
    Cascade(time, [&] {
        CascadeOverSensors(time, m_touchSensors, [&](NodeObject& sensor, TouchState& state) {
            if (!bHeld || state.bActive)
                TouchSensorPointer(sensor, state, isUnder(sensor), bPressEdge, bPressed,
                                   ToLocal(sensorFrame, hitPoint), time);
        });
        CascadeOverSensors(time, m_dragSensors, [&](NodeObject& sensor, DragState& state) {
            // An active drag goes on whether or not the pointer is still over its sensor; bUnder
            // only matters for starting one.
            DragSensorPointer(sensor, state, isUnder(sensor) && !bHeld, bPressEdge, bPressed,
                              sensorFrame.toWorld, hitPoint, bearing);
        });
    });
}

void SceneRuntime::TouchSensorPointer(NodeObject& sensor, TouchState& state, bool bOver,
                                      bool bPressEdge, bool bPressed, const glm::vec3& hitPoint,
                                      double time) {
    // isOver goes out only on a change; hitPoint_changed goes out at every call while the pointer
    // is over.
    if (bOver != state.bOver) {
        state.bOver = bOver;
        Emit(sensor, "isOver", BoolValue(bOver));
    }
    if (bOver)
        Emit(sensor, "hitPoint_changed", Vec3Value(hitPoint));
    // Activation needs a press edge while over. Release deactivates whether over or not, and
    // touchTime goes to the host only if still over.
    if (bOver && bPressEdge && !state.bActive) {
        state.bActive = true;
        Emit(sensor, "isActive", BoolValue(true));
    } else if (!bPressed && state.bActive) {
        state.bActive = false;
        Emit(sensor, "isActive", BoolValue(false));
        if (bOver)
            EmitToHost(sensor, "touchTime", TimeValue(time));
    }
}

void SceneRuntime::DragSensorPointer(NodeObject& sensor, DragState& state, bool bUnder,
                                     bool bPressEdge, bool bPressed, const glm::mat4& sensorToWorld,
                                     const glm::vec3& hitPoint, const Ray& bearing) {
    // Read at every call, so disabling the sensor mid-drag ends the drag at its next pointer call.
    const bool bEnabled = BoolMember(sensor, "enabled", true);
    if (!state.tracker) {
        if (!bUnder || !bPressEdge || !bEnabled)
            return;
        // The press sets up the virtual geometry in the sensor's coordinates as they are now;
        // what moves the sensor during the drag does not move it.
        state.toLocal = InverseAffine(sensorToWorld);
        state.tracker.emplace(DragSettingsOf(sensor, state.kind),
                              TransformPoint(state.toLocal, hitPoint),
                              LocalRay(state.toLocal, bearing));
        // A new drag starts with no step, so a release before any move keeps no offset.
        state.last.reset();
        Emit(sensor, "isActive", BoolValue(true));
        return;
    }
    const auto pKind =
        std::find_if(std::begin(kDragSensors), std::end(kDragSensors),
                     [&](const DragSensorKind& kind) { return kind.kind == state.kind; });
    if (bPressed && bEnabled) {
        const std::optional<DragStep> step = state.tracker->Track(LocalRay(state.toLocal, bearing));
        // A bearing that gives no step sends nothing, and the previous step stays as last.
        if (!step)
            return;
        state.last = step;
        Emit(sensor, "trackPoint_changed", Vec3Value(step->trackPoint));
        EmitToHost(sensor, pKind->pszValue,
                   state.kind == DragKind::Plane ? Vec3Value(step->translation)
                                                 : RotationValue(step->rotation));
        return;
    }
    // Released, or disabled meanwhile: the drag ends, and on a release autoOffset keeps the
    // value it ended at.
    const std::optional<DragStep> last = std::exchange(state.last, std::nullopt);
    state.tracker.reset();
    Emit(sensor, "isActive", BoolValue(false));
    // bPressed still true here means the drag ended by being disabled, not by release: no offset
    // is kept.
    if (!last || bPressed || !BoolMember(sensor, "autoOffset", true))
        return;
    Emit(sensor, "offset", OffsetValue(state.kind, *last));
}

// From the lowest node upwards, the first level with any enabled touch or drag sensor among its
// children wins, and its index is returned. None at any level returns path.size().
size_t SceneRuntime::SensorsOnPath(const std::vector<NodeObject*>& path,
                                   std::vector<NodeObject*>& sensors) const {
    sensors.clear();
    for (size_t i = path.size(); i-- > 0;) {
        ForEachChild(*path[i], [&](NodeObject& child) {
            if ((m_touchSensors.count(&child) || m_dragSensors.count(&child)) &&
                BoolMember(child, "enabled", true))
                sensors.push_back(&child);
        });
        if (!sensors.empty())
            return i;
    }
    return path.size();
}

void SceneRuntime::CameraAt(const std::function<std::vector<NodeObject*>()>& roots,
                            const glm::vec3& position, const Rotation& orientation, double time) {
    // Without proximity sensors, no walk and no cascade.
    if (m_proximitySensors.empty())
        return;
    FindSensorPathsOnce(roots);
    CascadeOverSensors(time, m_proximitySensors, [&](NodeObject& sensor, ProximityState& state) {
        const auto path = m_sensorPaths.find(&sensor);
        const bool bEnabled = BoolMember(sensor, "enabled", true);
        glm::vec3 local;
        Rotation localOrientation;
        bool bInside = false;
        if (path != m_sensorPaths.end() && bEnabled) {
            // The transforms along the path may move at any frame, so the frame is rebuilt at
            // every call even when the path is cached.
            const Frame frame = PathFrame(path->second, m_state.nNodesVisited);
            local = ToLocal(frame, position);
            localOrientation = ToLocal(frame, orientation);
            bInside = BoundingBox::Centred(Vec3Member(sensor, "center", {}),
                                           Vec3Member(sensor, "size", {}))
                          .Contains(local);
        }
        // Entering sends isActive and enterTime; position and orientation go out on entry and then
        // only when they differ from the last stored ones.
        if (bInside && !state.bInside) {
            Emit(sensor, "isActive", BoolValue(true));
            Emit(sensor, "enterTime", TimeValue(time));
        }
        if (bInside && (!state.bInside || local != state.position))
            Emit(sensor, "position_changed", Vec3Value(local));
        if (bInside && (!state.bInside || localOrientation != state.orientation))
            Emit(sensor, "orientation_changed", RotationValue(localOrientation));
        if (!bInside && state.bInside) {
            Emit(sensor, "exitTime", TimeValue(time));
            Emit(sensor, "isActive", BoolValue(false));
        }
        // Stored even outside, so the next entry compares against fresh state.
        state = ProximityState{bInside, local, localOrientation};
    });
}

void SceneRuntime::ViewedThrough(const std::function<std::vector<NodeObject*>()>& roots,
                                 const glm::mat4& toClip, double time) {
    if (m_visibilitySensors.empty())
        return;
    FindSensorPathsOnce(roots);
    CascadeOverSensors(time, m_visibilitySensors, [&](NodeObject& sensor, VisibilityState& state) {
        const auto path = m_sensorPaths.find(&sensor);
        bool bSeen = false;
        if (path != m_sensorPaths.end() && BoolMember(sensor, "enabled", true))
            bSeen = BoxMayBeSeen(BoundingBox::Centred(Vec3Member(sensor, "center", {}),
                                                      Vec3Member(sensor, "size", {})),
                                 toClip * PathFrame(path->second, m_state.nNodesVisited).toWorld);
        // Events only on a change of seen; a sensor that stays seen sends nothing.
        if (bSeen == state.bSeen)
            return;
        state.bSeen = bSeen;
        if (bSeen) {
            Emit(sensor, "isActive", BoolValue(true));
            Emit(sensor, "enterTime", TimeValue(time));
        } else {
            Emit(sensor, "exitTime", TimeValue(time));
            Emit(sensor, "isActive", BoolValue(false));
        }
    });
}

// roots is a function, so the list of roots is only built when a walk is actually needed.
void SceneRuntime::FindSensorPathsOnce(const std::function<std::vector<NodeObject*>()>& roots) {
    // The walk through the scene is what costs: it is made again only once nodes moved within
    // the scene. The transforms along each path may change at every frame.
    if (m_bPathsKnown && m_nPathsRevision == m_state.nSceneRevision)
        return;
    m_sensorPaths = FindSensorPaths(
        roots(),
        [&](const NodeObject* pNode) {
            return m_proximitySensors.count(pNode) != 0 || m_visibilitySensors.count(pNode) != 0;
        },
        m_state.nNodesVisited);
    m_nPathsRevision = m_state.nSceneRevision;
    m_bPathsKnown = true;
}

void SceneRuntime::Notify() {
    // Both are taken out before any listener call, so a listener that starts a new cascade starts
    // with empty lists.
    const bool bSceneChanged = std::exchange(m_bSceneChanged, false);
    const std::vector<Notice> notices = std::exchange(m_notices, {});
    const double timestamp = m_cascade.Timestamp();
    // Read again for each call: a host that hears one event may close the viewer, which takes
    // the listener back.
    for (const Notice& notice : notices) {
        const FieldValue& value = notice.spNode->Value(notice.nField);
        // An SFBool is written as TRUE or FALSE; other types go through EventText, and a type it
        // cannot write gives empty text, which is not sent.
        const std::wstring text =
            notice.spNode->Type().fields[notice.nField].type == VRML_SFBOOL
                ? std::wstring(!value.ints.empty() && value.ints[0] ? L"TRUE" : L"FALSE")
                : EventText(value);
        if (EngineListener* pListener = m_state.pListener; pListener && !text.empty())
            pListener->EventOut(notice.spNode,
                                notice.spNode->Type().fields[notice.nField].wideName.c_str(),
                                text.c_str(), timestamp);
    }
    // SceneChanged comes once, after all the event notices.
    if (EngineListener* pListener = m_state.pListener; pListener && bSceneChanged)
        pListener->SceneChanged();
}

void SceneRuntime::ScriptsLoaded(const std::vector<CComPtr<NodeObject>>& scripts,
                                 const std::wstring& baseFolder, const std::wstring& worldUrl) {
    // One heap serves all scripts of the scene; it is made when the first scripts arrive.
    if (!m_spScriptHeap && !scripts.empty())
        m_spScriptHeap = std::make_unique<ScriptHeap>(m_scriptBudget);
    Cascade(CurrentTime(), [&] {
        for (const CComPtr<NodeObject>& spNode : scripts) {
            // A node already running a script, from an earlier load or listed twice, is not
            // started again.
            if (m_scripts.count(spNode.p))
                continue;
            auto spScript = std::make_unique<Script>(*spNode, static_cast<ScriptHost&>(*this),
                                                     *m_spScriptHeap, baseFolder, worldUrl);
            Script& script = *spScript;
            // Put in the map before Initialize, so events the script sends to itself during
            // initialize() find it.
            m_scripts.emplace(spNode.p, std::move(spScript));
            RunScript(script, [&] { script.Initialize(m_cascade.Timestamp()); });
        }
    });
}

// Each node is looked up again before its shutdown, since shutting down one script may end
// another.
void SceneRuntime::ShutdownScripts() {
    // Every Script node stays alive until all scripts have gone: a heap letting go of its
    // nodes must not end a Script whose script is still being shut down.
    std::vector<CComPtr<NodeObject>> nodes;
    for (const auto& entry : m_scripts)
        nodes.emplace_back(entry.first);
    for (const CComPtr<NodeObject>& spNode : nodes) {
        const auto it = m_scripts.find(spNode.p);
        if (it != m_scripts.end())
            RunScript(*it->second, [&] { it->second->Shutdown(CurrentTime()); });
    }
    // The map is moved out first, so m_scripts is empty while the Scripts are destroyed; the heap
    // goes only after all of them.
    std::exchange(m_scripts, {}).clear();
    m_spScriptHeap.reset();
}

// A script call that is too deep is stopped instead of run. Leave restores the depth even when the
// call throws.
template <class Call> void SceneRuntime::RunScript(Script& script, Call&& call) {
    HoldNodes(); // a script's code may let any node go
    if (m_nScriptNesting >= kMaxScriptNesting) {
        script.Stop("stopped: scripts called one another more than " +
                    std::to_string(kMaxScriptNesting) + " deep");
        return;
    }
    ++m_nScriptNesting;
    struct Leave {
        int& nNesting;
        ~Leave() { --nNesting; }
    } leave{m_nScriptNesting};
    call();
}

void SceneRuntime::ScriptEventIn(NodeObject& node, size_t nField, const FieldValue& value) {
    const auto it = m_scripts.find(&node);
    if (it == m_scripts.end())
        return;
    Script& script = *it->second;
    // Noted for the eventsProcessed() round; the node is kept alive until that round.
    m_scriptsWithEvents.emplace_back(&node);
    RunScript(script, [&] { script.EventIn(nField, value, m_cascade.Timestamp()); });
}

bool SceneRuntime::ScriptsProcessEvents() {
    bool bCalled = false;
    // Taken out before the calls, so scripts that get events during this round are collected for
    // the next.
    for (const CComPtr<NodeObject>& spNode : std::exchange(m_scriptsWithEvents, {})) {
        const auto it = m_scripts.find(spNode.p);
        if (it == m_scripts.end())
            continue;
        Script& script = *it->second;
        RunScript(script, [&] { bCalled |= script.EventsProcessed(m_cascade.Timestamp()); });
    }
    return bCalled;
}

void SceneRuntime::ScriptGone(NodeObject& node) {
    const auto it = m_scripts.find(&node);
    if (it == m_scripts.end())
        return;
    // Out of the map before Shutdown, so events sent to this node while it shuts down find no
    // script.
    const std::unique_ptr<Script> spScript = std::move(it->second);
    m_scripts.erase(it);
    RunScript(*spScript, [&] { spScript->Shutdown(CurrentTime()); });
}

// Inside a cascade every event shares the cascade's timestamp; outside, the time of the last
// AdvanceTime.
double SceneRuntime::CurrentTime() const {
    return m_bCascading ? m_cascade.Timestamp() : m_now;
}

double SceneRuntime::FrameRate() const {
    return m_frameRate;
}

void SceneRuntime::Report(const NodeObject& script, const std::string& message) {
    KeepRuntimeError("Script" +
                     (script.Name().empty() ? "" : " '" + ScriptText(script.Name()) + "'") + " " +
                     message);
}

// Keeps at most kMaxRuntimeErrors messages; the oldest goes first.
void SceneRuntime::KeepRuntimeError(std::string text) {
    std::deque<std::string>& errors = m_state.runtimeErrors;
    errors.push_back(std::move(text));
    if (errors.size() > EngineState::kMaxRuntimeErrors)
        errors.pop_front();
}

// A script's eventOut: it starts no cascade, and the value is sent into the queue already in
// place.
void SceneRuntime::SendEventOut(NodeObject& script, size_t nField, const FieldValue& value) {
    if (Store(script, nField, value))
        Send(script, nField);
}

// The node is held through the cascade, since the event may drop its last other holder.
void SceneRuntime::SendEventIn(NodeObject& node, size_t nField, const FieldValue& value) {
    const CComPtr<NodeObject> spKeep(&node);
    Cascade(CurrentTime(), [&] { Receive(node, nField, value); });
}

// Parses with the rules checks; roots from a named stream get its folder, media clocks take it,
// and scripts are started before the roots are returned.
std::vector<CComPtr<INodeObject>> SceneRuntime::CreateVrmlFromString(std::string_view text,
                                                                     const std::wstring& baseFolder,
                                                                     const std::wstring& worldUrl) {
    std::vector<CComPtr<NodeObject>> scripts;
    std::vector<CComPtr<INodeObject>> roots =
        ParseVrmlScene(m_state.shared_from_this(), text, VrmlChecks::Rules, &scripts);
    // Every root is taken to be this engine's node, since the parser made it here.
    if (!baseFolder.empty())
        for (const CComPtr<INodeObject>& spRoot : roots)
            AsStandinNode(spRoot)->SetBaseFolder(baseFolder);
    ModelBuilt(baseFolder);
    ScriptsLoaded(scripts, baseFolder, worldUrl);
    return roots;
}

void SceneRuntime::SetDescription(const std::wstring& description) {
    m_state.description = description;
}

} // namespace standin
