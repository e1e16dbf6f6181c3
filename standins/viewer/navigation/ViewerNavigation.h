// Everything the viewer control does with its camera, apart from its window: pointer and key
// input turned into navigation, the view service's record applied with or without a glide, a
// bound viewpoint, and the frame-rate measurement. Each change reports the camera-move reason
// the control fires, so the window code only forwards input and events.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CameraTransition.h"
#include "FrameRateMeter.h"
#include "Navigator.h"
#include "ViewerInterfaces.h"

namespace standin {

class ViewerNavigation {
public:
    // A press and release closer than this many pixels is a click, not a drag.
    static constexpr int kClickSlop = 3;

    const Camera& CurrentCamera() const { return m_navigator.GetCamera(); }
    // The mode in effect, and the travel speed in scene units a second.
    NavigationMode Mode() const { return m_navigator.Mode(); }
    float TravelSpeed() const { return m_navigator.Speed(); }

    // The control's settings. A navigation type that names a mode holds from then on, whatever
    // the scene says; another name changes nothing.
    void SetNavigationType(std::wstring_view type);
    void SetTransitionType(std::wstring_view type) {
        m_transitionKind = TransitionKindFromName(type);
    }
    // The control's speed: a factor on the scene's (below 1 counts as 1).
    void SetSpeedFactor(short nFactor);
    // The scene's first NavigationInfo: its speed (scene units a second) and its type list; a
    // scene without one gives 1 and none. Travel goes at that speed times the control's factor
    // (a speed of 0 only turns; a negative or non-finite one counts as 1). Until the control's
    // navigation type is set, the first type that names a mode applies, and EXAMINE when none
    // does.
    void SetSceneNavigation(float fSpeed, const std::vector<std::wstring>& types);
    // The bound NavigationInfo's avatarSize (empty: the defaults), and what WALK and FLY
    // collide with (borrowed; null for nothing).
    void SetAvatarSize(const std::vector<float>& sizes) {
        m_navigator.SetAvatarSize(AvatarSize::FromField(sizes));
    }
    void SetSurroundings(AvatarSurroundings* pSurroundings) {
        m_navigator.SetSurroundings(pSurroundings);
    }

    // A bound viewpoint (or the default view), the scene's centre and size. The camera takes it
    // at once, or, given the time, glides there as the transition type says (the glide in
    // progress, if any, is overtaken). Returns CAMERA_MOVE_VIEWPOINT.
    long BindViewpoint(const Camera& viewpoint, glm::vec3 center, float fRadius,
                       std::optional<double> glideFrom = std::nullopt);
    // Nodes came or went: EXAMINE turns about the centre of what the scene holds now, and steps
    // and zooming scale with its size. The camera stays where it is, so the view record, which
    // is measured from the centre, changes with it.
    void Reframe(glm::vec3 center, float fRadius);

    // Pointer input in window pixels; each returns the camera-move reason when the camera moved.
    void PointerPressed(int x, int y, DragButton button);
    std::optional<long> PointerMoved(int x, int y, int nWindowHeight);
    // Ends a press; true when it was a click (it did not wander into a drag).
    bool PointerReleased(int x, int y);
    std::optional<long> Wheel(int nDelta);
    std::optional<long> Key(unsigned nVirtualKey);

    // The view service set record with flags at fNow: the camera goes there (gliding when asked
    // and the transition type glides), and record is rewritten with the view the camera will
    // have, leaving its reserved values. The reason when the event is to be reported.
    std::optional<long> ViewSet(ViewRecord& record, long nFlags, double fNow);
    // Moves a glide on; true when the camera changed.
    bool Step(double fNow);
    bool Gliding() const { return m_transition.Active(); }

    // The camera's view as the record shows it (the first eight values). A view the service
    // set reads back exactly as it was given until navigation moves the camera elsewhere.
    void StoreView(ViewRecord& record) const;

    // A frame was drawn at fNow: the frame rate when one is due.
    std::optional<float> FrameDrawn(double fNow) { return m_frameRate.FrameDrawn(fNow); }

private:
    std::optional<long> Moved(bool bMoved, long nReason);
    void ApplySpeed();

    std::optional<NavigationMode> m_controlMode; // set by the control's navigation type
    float m_fSceneSpeed = 1;
    short m_nSpeedFactor = 1;

    // The view last set through the service, while the camera is (or glides to) that view.
    std::optional<ViewRecord> m_setView;

    Navigator m_navigator;
    CameraTransition m_transition;
    TransitionKind m_transitionKind = TransitionKind::Linear;
    FrameRateMeter m_frameRate;
    bool m_bPressed = false;
    bool m_bDragging = false;
    DragButton m_button = DragButton::Left;
    int m_nPressX = 0, m_nPressY = 0, m_nLastX = 0, m_nLastY = 0;
};

} // namespace standin
