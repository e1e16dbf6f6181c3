/*
 * Interpolates between two cameras over kSeconds. Start records the endpoints and the start time,
 * and each Step computes the camera for the current time until the glide ends; after that, Step
 * keeps returning the target.
 */
#include "CameraTransition.h"

#include <algorithm>
#include "NameMatch.h"

namespace standin {

namespace {} // namespace

TransitionKind TransitionKindFromName(std::wstring_view name) {
    if (EqualNoCase(name, L"TELEPORT"))
        return TransitionKind::Teleport;
    if (EqualNoCase(name, L"ANIMATE"))
        return TransitionKind::Animate;
    return TransitionKind::Linear;
}

void CameraTransition::Start(const Camera& from, const Camera& to, TransitionKind kind,
                             double fNow) {
    m_from = from;
    m_to = to;
    m_kind = kind;
    m_fStart = fNow;
    m_bActive = kind != TransitionKind::Teleport;
}

Camera CameraTransition::Step(double fNow) {
    if (!m_bActive)
        return m_to;
    const double fElapsed = (fNow - m_fStart) / kSeconds;
    // Written as !(x < 1) so that a NaN elapsed time also ends the glide.
    if (!(fElapsed < 1)) {
        m_bActive = false;
        return m_to;
    }
    float fT = static_cast<float>(std::max(fElapsed, 0.0));
    if (m_kind == TransitionKind::Animate)
        fT = fT * fT * (3 - 2 * fT);
    Camera camera = m_to;
    camera.SetPosition(m_from.Position() + (m_to.Position() - m_from.Position()) * fT);
    camera.SetOrientation(
        glm::slerp(m_from.OrientationQuaternion(), m_to.OrientationQuaternion(), fT));
    camera.SetFieldOfView(m_from.FieldOfView() + (m_to.FieldOfView() - m_from.FieldOfView()) * fT);
    return camera;
}

} // namespace standin
