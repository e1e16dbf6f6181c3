// A glide of the camera from one view to another over a fixed time, for views set with the
// animated flag: the position moves along a straight line and the orientation along the shorter
// arc, at an even pace (linear) or easing in and out (animate).
#pragma once

#include <string_view>

#include "Camera.h"

namespace standin {

enum class TransitionKind { Teleport, Linear, Animate };

// The kind a transition type names: "TELEPORT", "LINEAR", "ANIMATE", in any case; other names
// glide as LINEAR.
TransitionKind TransitionKindFromName(std::wstring_view name);

class CameraTransition {
public:
    static constexpr double kSeconds = 0.5;

    // Starts a glide at fNow (seconds on any steady clock); a teleport ends at once.
    void Start(const Camera& from, const Camera& to, TransitionKind kind, double fNow);
    void Stop() { m_bActive = false; }
    bool Active() const { return m_bActive; }
    // The camera at fNow; the glide ends (Active() false) once its time is up.
    Camera Step(double fNow);
    const Camera& Target() const { return m_to; }

private:
    Camera m_from;
    Camera m_to;
    TransitionKind m_kind = TransitionKind::Linear;
    double m_fStart = 0;
    bool m_bActive = false;
};

} // namespace standin
