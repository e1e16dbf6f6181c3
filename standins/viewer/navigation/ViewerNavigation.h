// Everything the viewer control does with its camera, apart from its window: pointer and key
// input turned into navigation, the view service's record applied with or without a glide, a
// bound viewpoint, and the frame-rate measurement. Each change reports the camera-move reason
// the control fires, so the window code only forwards input and events.
#pragma once

#include <optional>
#include <string_view>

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

    // The control's settings; a navigation type that names no mode changes nothing.
    void SetNavigationType(std::wstring_view type);
    void SetTransitionType(std::wstring_view type) {
        m_transitionKind = TransitionKindFromName(type);
    }
    // The control's speed factor (below 1 counts as 1) times the scene's speed.
    void SetSpeed(short nFactor, float fSceneSpeed = 1);

    // A new scene: its first viewpoint (or the default view), its centre and size. The glide in
    // progress, if any, stops. Returns CAMERA_MOVE_VIEWPOINT.
    long BindViewpoint(const Camera& viewpoint, Vec3 center, float fRadius);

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
