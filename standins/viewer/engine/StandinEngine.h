// The stand-in viewer's scene engine, as the control that owns it sees it.
//
// The engine is a COM object offering IEngine (nodes from VRML text, the node collection, the
// seed) and IServiceProvider (the view service). The control creates it, lends it a listener
// for the events that scene changes raise, and takes the listener back before it goes away:
// hosts may keep engine references longer than the control lives.
#pragma once

#include <cstdint>
#include <string>

#include "ViewerInterfaces.h"
#include "atl/AtlComPtr.h"
#include "math/Ray.h"
#include "math/Rotation.h"

namespace standin {

// What the engine reports to its control. Called on the thread that changed the scene.
class EngineListener {
public:
    virtual void SceneLoaded(short nStatus) = 0; // a node was added to the scene
    virtual void SceneUnloaded() = 0;            // the scene was cleared
    virtual void CameraMoved(long nFlags) = 0;   // a view was set, with SetView's flags
    virtual void SceneChanged() = 0;             // anything shown changed: repaint
    // The view is about to be read or set through the view service: whatever the scene changed
    // since it was last drawn (a Viewpoint to bind) must reach the camera first.
    virtual void ViewNeeded() {}
    // An eventOut the viewer reports to its hosts (a TouchSensor's touchTime, a drag sensor's
    // translation_changed or rotation_changed): the node, the eventOut's name, its value as
    // VRML text, and the time it was sent. The host may close the viewer meanwhile: the engine
    // reads its listener again after each call.
    virtual void EventOut(INodeObject* /*pNode*/, const wchar_t* /*pszField*/,
                          const wchar_t* /*pszValue*/, double /*time*/) {}

protected:
    ~EngineListener() = default;
};

// Creates an engine with an empty scene.
HRESULT CreateStandinEngine(IEngine** ppEngine);

// Lends the engine a listener; null takes it back. pEngine must come from CreateStandinEngine.
void SetEngineListener(IEngine* pEngine, EngineListener* pListener);

// The entries below do nothing for an engine that CreateStandinEngine did not make.

// A frame at time now, in seconds on the control's frame clock, which never goes back:
// TimeSensors advance and the events they send cascade along ROUTEs. Called once per frame.
void AdvanceEngineTime(IEngine* pEngine, double now);

// What picking found under the pointer: the path of nodes from a scene root down to the Shape
// hit (nPath 0: nothing is under the pointer), whether the button is down, the hit point in
// world coordinates (ignored when nothing is hit), the bearing (the ray from the eye through
// the pointer, in world coordinates) and the time. TouchSensors beside the geometry hit send
// isOver, isActive, hitPoint_changed and touchTime; drag sensors beside it go active at a
// press, follow the bearing (trackPoint_changed, translation_changed or rotation_changed)
// until the release, and keep where it ended as their offset when autoOffset is TRUE.
void PointEngineAt(IEngine* pEngine, INodeObject* const* ppPath, size_t nPath, bool bPressed,
                   const glm::vec3& hitPoint, const Ray& bearing, double time);

// Which node on such a path holds the pointing-device sensors a pointer over its Shape reaches
// (the lowest one with an enabled TouchSensor or drag sensor among its children): its index on
// the path; nPath when there is none. pbDrag, when given, tells whether a drag sensor is among
// them: a press there is theirs, not the navigation's.
size_t TouchSensorLevel(IEngine* pEngine, INodeObject* const* ppPath, size_t nPath,
                        bool* pbDrag = nullptr);

// The viewer's avatar began to touch what these Collision nodes collide with, at time: each
// sends collideTime (the host hears it). Nodes that are no Collision nodes are skipped.
void CollideEngine(IEngine* pEngine, INodeObject* const* ppCollisions, size_t nCollisions,
                   double time);

// Where the camera is: position and orientation in world coordinates, and the time.
// ProximitySensors in the scene send enterTime, exitTime, isActive, position_changed and
// orientation_changed.
void MoveEngineCamera(IEngine* pEngine, const glm::vec3& position, const Rotation& orientation,
                      double time);

// The view as it is drawn: toClip takes world coordinates to the clip coordinates of the
// perspective drawn. VisibilitySensors whose box comes into the view or leaves it send
// isActive, enterTime and exitTime.
void ViewEngineThrough(IEngine* pEngine, const glm::mat4& toClip, double time);
// The bound Viewpoint, NavigationInfo, Background and Fog: the top of each bindable stack, null
// where a stack is empty (and for an engine not made by CreateStandinEngine).
struct BoundNodes {
    CComPtr<INodeObject> spViewpoint;
    CComPtr<INodeObject> spNavigationInfo;
    CComPtr<INodeObject> spBackground;
    CComPtr<INodeObject> spFog;
};
BoundNodes EngineBoundNodes(IEngine* pEngine);

// A link to "#name" within the world: the scene's Viewpoint of that DEF name is bound at time,
// with the events that sends. False when the scene has no Viewpoint of that name.
bool BindEngineViewpoint(IEngine* pEngine, const std::wstring& name, double time);

// A number that changes whenever what the engine's nodes hold may have changed: a field value
// stored in any node, a root added, a node built, completed or gone. A frame made of the scene
// still shows it while the number stays. False for an engine not made by CreateStandinEngine.
bool GetSceneRevision(IEngine* pEngine, uint64_t& nRevision);

// The view record the view service reports, kept by the engine: the control reads what SetView
// stored when it hears CameraMoved, and writes its camera's view back as the camera moves. Both
// do nothing (GetEngineView returns false) for an engine not made by CreateStandinEngine.
bool GetEngineView(IEngine* pEngine, ViewRecord& view);
void PutEngineView(IEngine* pEngine, const ViewRecord& view);

} // namespace standin
