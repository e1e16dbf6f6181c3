/*
 * Sits between the control's window and the Navigator. Pointer, wheel and key input stop any glide
 * and go to the Navigator. Binding a viewpoint or a view-service set either replaces the camera or
 * starts a CameraTransition that Step then advances. Changes return the camera-move reason to
 * fire. m_setView keeps the last record the service set, so StoreView can read it back exactly,
 * and any navigation that really moves the camera drops it.
 */
#include "ViewerNavigation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ViewRecordCamera.h"

namespace standin {

void ViewerNavigation::SetNavigationType(std::wstring_view type) {
    if (const std::optional<NavigationMode> mode = NavigationModeFromName(type)) {
        // Remembering the mode is what makes SetSceneNavigation leave it alone from now on.
        m_controlMode = mode;
        m_navigator.SetMode(*mode);
    }
}

void ViewerNavigation::SetSpeedFactor(short nFactor) {
    // Travel speed is the scene speed times this factor, e.g. a scene speed of 2.5 with factor 4
    // gives 10 units a second.
    m_nSpeedFactor = std::max<short>(nFactor, 1);
    ApplySpeed();
}

void ViewerNavigation::SetSceneNavigation(float fSpeed, const std::vector<std::wstring>& types) {
    m_fSceneSpeed = fSpeed >= 0 && std::isfinite(fSpeed) ? fSpeed : 1;
    ApplySpeed();
    if (m_controlMode)
        return;
    for (const std::wstring& type : types) {
        if (const std::optional<NavigationMode> mode = NavigationModeFromName(type)) {
            m_navigator.SetMode(*mode);
            return;
        }
    }
    m_navigator.SetMode(NavigationMode::Examine);
}

void ViewerNavigation::ApplySpeed() {
    m_navigator.SetSpeed(m_fSceneSpeed * static_cast<float>(m_nSpeedFactor));
}

long ViewerNavigation::BindViewpoint(const Camera& viewpoint, glm::vec3 center, float fRadius,
                                     std::optional<double> glideFrom) {
    // The old glide is stopped first, so Active below reports only the new one; when Start leaves
    // it inactive, the camera jumps to the viewpoint.
    m_transition.Stop();
    m_setView.reset();
    if (glideFrom)
        m_transition.Start(m_navigator.GetCamera(), viewpoint, m_transitionKind, *glideFrom);
    if (!m_transition.Active())
        m_navigator.GetCamera() = viewpoint;
    m_navigator.SetScene(center, fRadius);
    return CAMERA_MOVE_VIEWPOINT;
}

void ViewerNavigation::Reframe(glm::vec3 center, float fRadius) {
    m_setView.reset();
    m_navigator.SetScene(center, fRadius);
}

void ViewerNavigation::PointerPressed(int x, int y, DragButton button) {
    m_bPressed = true;
    m_bDragging = false;
    m_button = button;
    m_nPressX = m_nLastX = x;
    m_nPressY = m_nLastY = y;
}

std::optional<long> ViewerNavigation::PointerMoved(int x, int y, int nWindowHeight) {
    if (!m_bPressed)
        return std::nullopt;
    if (!m_bDragging) {
        // While both axes stay within kClickSlop of the press, it may still be a click. The first
        // drag step counts from the press, so a press at x 100 moved to 104 drags by 4.
        if (std::abs(x - m_nPressX) <= kClickSlop && std::abs(y - m_nPressY) <= kClickSlop)
            return std::nullopt;
        m_bDragging = true;
    }
    const int dx = x - m_nLastX;
    const int dy = y - m_nLastY;
    m_nLastX = x;
    m_nLastY = y;
    m_transition.Stop();
    return Moved(m_navigator.Drag(dx, dy, nWindowHeight, m_button), CAMERA_MOVE_MOUSE);
}

bool ViewerNavigation::PointerReleased(int x, int y) {
    // A press at (10, 10) released at (12, 13) that never became a drag is a click.
    const bool bClick = m_bPressed && !m_bDragging && std::abs(x - m_nPressX) <= kClickSlop &&
                        std::abs(y - m_nPressY) <= kClickSlop;
    m_bPressed = m_bDragging = false;
    return bClick;
}

std::optional<long> ViewerNavigation::Wheel(int nDelta) {
    m_transition.Stop();
    return Moved(m_navigator.Wheel(nDelta), CAMERA_MOVE_MOUSE);
}

std::optional<long> ViewerNavigation::Key(unsigned nVirtualKey) {
    m_transition.Stop();
    return Moved(m_navigator.Key(nVirtualKey), CAMERA_MOVE_KEY);
}

std::optional<long> ViewerNavigation::ViewSet(ViewRecord& record, long nFlags, double fNow) {
    // A glide in progress is overtaken from where the camera is now.
    const Camera from = m_navigator.GetCamera();
    // Values the record cannot use keep those of the glide's target, not those of the camera
    // partway there.
    Camera target = m_transition.Active() ? m_transition.Target() : from;
    if (ApplyViewRecordToCamera(record, m_navigator.Center(), target))
        m_setView = record;
    else
        m_setView.reset();
    // When any value was unusable, the record comes back holding the view the camera will actually
    // have.
    StoreCameraInViewRecord(target, m_navigator.Center(), record);
    if (m_setView)
        record = *m_setView; // the camera's values, as exactly as they were given
    if (nFlags & VIEW_SET_ANIMATED) {
        m_transition.Start(from, target, m_transitionKind, fNow);
    } else {
        m_transition.Stop();
    }
    // Without the animated flag, or when the transition kind does not glide, the camera takes the
    // target at once.
    if (!m_transition.Active())
        m_navigator.GetCamera() = target;
    if (nFlags & VIEW_SET_NOTIFY)
        return CAMERA_MOVE_VIEW_SERVICE;
    return std::nullopt;
}

bool ViewerNavigation::Step(double fNow) {
    if (!m_transition.Active())
        return false;
    // True for each call made while a glide was active, including the call that ends it.
    m_navigator.GetCamera() = m_transition.Step(fNow);
    return true;
}

void ViewerNavigation::StoreView(ViewRecord& record) const {
    if (m_setView) {
        // Copies the eight camera values from fPanX through fFieldOfView, leaving the record's
        // remaining values as they are.
        std::copy(&m_setView->fPanX, &m_setView->fFieldOfView + 1, &record.fPanX);
        return;
    }
    // During a glide the record already shows where it ends.
    StoreCameraInViewRecord(m_transition.Active() ? m_transition.Target() : m_navigator.GetCamera(),
                            m_navigator.Center(), record);
}

// Only real movement forgets the set view, so input that changes nothing, such as an arrow key in
// EXAMINE, keeps it readable exactly.
std::optional<long> ViewerNavigation::Moved(bool bMoved, long nReason) {
    if (!bMoved)
        return std::nullopt;
    m_setView.reset();
    return nReason;
}

} // namespace standin
