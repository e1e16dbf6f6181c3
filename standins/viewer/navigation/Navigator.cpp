/*
 * Turns mouse drags, wheel notches and arrow keys into camera moves according to the navigation
 * mode. EXAMINE orbits the camera about the scene centre and zooms toward it. WALK and FLY turn in
 * place and move, passing each move through the avatar surroundings when they are set. NONE
 * ignores input. Each handler reports whether it acted, and every camera change goes through
 * Camera's setters.
 */
#include "Navigator.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "NameMatch.h"

namespace standin {

namespace {

constexpr float kPi = 3.14159265358979f;
// A drag across the window's height turns the scene half a turn.
constexpr float kTurnPerHeight = kPi;
// A drag across the window's height travels this many seconds' worth at the navigation speed.
constexpr float kTravelSecondsPerHeight = 4.0f;
// An arrow key steps half a second's worth, or turns by ten degrees.
constexpr float kKeyStepSeconds = 0.5f;
constexpr float kKeyTurn = kPi / 18;
// A wheel notch moves a tenth of the way to the centre; one zoom never passes it.
constexpr float kZoomPerNotch = 0.1f;
constexpr float kZoomLimit = 0.9f;
constexpr unsigned kVirtualKeyLeft = 0x25, kVirtualKeyUp = 0x26, kVirtualKeyRight = 0x27,
                   kVirtualKeyDown = 0x28;

struct ModeName {
    std::wstring_view name;
    NavigationMode mode;
};
// "ANY" maps to EXAMINE. Lookup by mode returns the first entry, so Examine is named "EXAMINE",
// not "ANY".
constexpr ModeName kModeNames[] = {{L"EXAMINE", NavigationMode::Examine},
                                   {L"ANY", NavigationMode::Examine},
                                   {L"WALK", NavigationMode::Walk},
                                   {L"FLY", NavigationMode::Fly},
                                   {L"NONE", NavigationMode::None}};

glm::quat TurnAbout(glm::vec3 axis, float fAngle) {
    return ToQuaternion(Rotation{axis, fAngle});
}

} // namespace

std::optional<NavigationMode> NavigationModeFromName(std::wstring_view name) {
    for (const ModeName& entry : kModeNames)
        if (EqualNoCase(entry.name, name))
            return entry.mode;
    return std::nullopt;
}

std::wstring_view NavigationModeName(NavigationMode mode) {
    for (const ModeName& entry : kModeNames)
        if (entry.mode == mode)
            return entry.name;
    return {};
}

// Negative or non-finite speeds are ignored. Zero is accepted; it makes WALK and FLY moves zero
// length, while turns still work.
void Navigator::SetSpeed(float fSpeed) {
    if (fSpeed >= 0 && std::isfinite(fSpeed))
        m_fSpeed = fSpeed;
}

void Navigator::SetScene(glm::vec3 center, float fRadius) {
    if (IsFinite(center))
        m_center = center;
    if (fRadius > 0 && std::isfinite(fRadius))
        m_fRadius = fRadius;
}

bool Navigator::Drag(int dx, int dy, int nHeight, DragButton button) {
    if ((dx == 0 && dy == 0) || nHeight <= 0)
        return false;
    switch (m_mode) {
    case NavigationMode::Examine:
        return Examine(dx, dy, nHeight, button);
    case NavigationMode::Walk:
    case NavigationMode::Fly:
        return Travel(dx, dy, nHeight, button);
    case NavigationMode::None:
        break;
    }
    return false;
}

bool Navigator::Wheel(int nDelta) {
    if (m_mode == NavigationMode::None || nDelta == 0)
        return false;
    // 120 wheel units make one notch: a delta of 240 gives two notches, which in EXAMINE is a zoom
    // of 0.2 of the distance ahead.
    const float fNotches = static_cast<float>(nDelta) / 120;
    if (m_mode == NavigationMode::Examine)
        return Zoom(fNotches * kZoomPerNotch);
    return MoveBy(TravelForward() * (fNotches * TravelStep()));
}

bool Navigator::Key(unsigned nVirtualKey) {
    if (m_mode != NavigationMode::Walk && m_mode != NavigationMode::Fly)
        return false;
    switch (nVirtualKey) {
    case kVirtualKeyUp:
    case kVirtualKeyDown: {
        const float fStep = nVirtualKey == kVirtualKeyUp ? TravelStep() : -TravelStep();
        return MoveBy(TravelForward() * fStep);
    }
    case kVirtualKeyLeft:
    case kVirtualKeyRight: {
        // WALK turns about world up so the horizon stays level; FLY turns about the camera's own
        // up.
        const glm::vec3 up = m_mode == NavigationMode::Walk ? glm::vec3{0, 1, 0} : m_camera.Up();
        Turn(TurnAbout(up, nVirtualKey == kVirtualKeyLeft ? kKeyTurn : -kKeyTurn), false);
        return true;
    }
    default:
        return false;
    }
}

bool Navigator::Examine(int dx, int dy, int nHeight, DragButton button) {
    const float fPerPixel = 1.0f / static_cast<float>(nHeight);
    // Right drag zooms: dragging up (negative dy) moves toward the centre. A full window height
    // asks for twice the distance, which Zoom clamps to 0.9.
    if (button == DragButton::Right)
        return Zoom(-static_cast<float>(dy) * fPerPixel * 2);
    // The camera goes the other way round the centre, so the scene follows the pointer.
    const glm::quat yaw =
        TurnAbout(m_camera.Up(), -static_cast<float>(dx) * fPerPixel * kTurnPerHeight);
    const glm::quat pitch =
        TurnAbout(m_camera.Right(), -static_cast<float>(dy) * fPerPixel * kTurnPerHeight);
    // yaw * pitch applies the pitch first, then the yaw; bAboutCenter also rotates the position
    // about the centre, so the camera orbits.
    Turn(yaw * pitch, true);
    return true;
}

bool Navigator::Travel(int dx, int dy, int nHeight, DragButton button) {
    const float fPerPixel = 1.0f / static_cast<float>(nHeight);
    // At speed 1 in a 400-pixel-high window: 1/400 × 4 = 0.01 units per pixel.
    const float fDistancePerPixel = fPerPixel * kTravelSecondsPerHeight * m_fSpeed;
    if (button == DragButton::Right) {
        glm::vec3 offset = m_camera.Right() * (static_cast<float>(dx) * fDistancePerPixel);
        if (m_mode == NavigationMode::Fly)
            offset = offset - m_camera.Up() * (static_cast<float>(dy) * fDistancePerPixel);
        return MoveBy(offset);
    }
    const bool bTurned = dx != 0;
    if (bTurned) {
        const glm::vec3 up = m_mode == NavigationMode::Walk ? glm::vec3{0, 1, 0} : m_camera.Up();
        // Half EXAMINE's rate: a drag across the full height turns a quarter turn.
        Turn(TurnAbout(up, -static_cast<float>(dx) * fPerPixel * kTurnPerHeight / 2), false);
    }
    const bool bMoved = MoveBy(TravelForward() * (-static_cast<float>(dy) * fDistancePerPixel));
    return bTurned || bMoved;
}

bool Navigator::MoveBy(glm::vec3 offset) {
    if (offset.x == 0 && offset.y == 0 && offset.z == 0)
        return false;
    const glm::vec3 from = m_camera.Position();
    glm::vec3 to = from + offset;
    // The surroundings take part only in WALK and FLY, with gravity only in WALK; their result
    // replaces the plain sum, and an unchanged position counts as no move.
    if (m_pSurroundings && (m_mode == NavigationMode::Walk || m_mode == NavigationMode::Fly))
        to = m_pSurroundings->Move(from, offset, m_mode == NavigationMode::Walk, m_avatar);
    return to != from && m_camera.SetPosition(to);
}

AvatarSize AvatarSize::FromField(const std::vector<float>& values) {
    AvatarSize avatar;
    // Fills collision, height and step in order from the field's values; extra values are ignored,
    // and a bad value keeps only its own default.
    float* const sizes[] = {&avatar.fCollision, &avatar.fHeight, &avatar.fStep};
    for (size_t i = 0; i < std::size(sizes) && i < values.size(); ++i)
        if (values[i] >= 0 && std::isfinite(values[i]))
            *sizes[i] = values[i];
    return avatar;
}

bool Navigator::Zoom(float fShare) {
    fShare = std::clamp(fShare, -kZoomLimit, kZoomLimit);
    // How far ahead the centre is; a centre beside or behind the eye zooms by the scene's size.
    float fAhead = glm::dot(m_center - m_camera.Position(), m_camera.Forward());
    // The centre must lie more than 1% of the radius ahead; otherwise the radius stands in. For
    // example, a centre 20 ahead with a share of 0.1 moves 2 units forward.
    if (!(fAhead > m_fRadius * 0.01f))
        fAhead = m_fRadius;
    if (fShare == 0)
        return false;
    return m_camera.SetPosition(m_camera.Position() + m_camera.Forward() * (fAhead * fShare));
}

void Navigator::Turn(const glm::quat& turn, bool bAboutCenter) {
    if (bAboutCenter)
        m_camera.SetPosition(m_center + turn * (m_camera.Position() - m_center));
    m_camera.SetOrientation(turn * m_camera.OrientationQuaternion());
}

glm::vec3 Navigator::TravelForward() const {
    const glm::vec3 forward = m_camera.Forward();
    if (m_mode != NavigationMode::Walk)
        return forward;
    // WALK moves along the view's horizontal direction, so looking up or down neither climbs nor
    // sinks.
    const glm::vec3 level = UnitOrZero(glm::vec3{forward.x, 0, forward.z});
    return glm::dot(level, level) > 0 ? level : forward; // looking straight down: along the view
}

float Navigator::TravelStep() const {
    // For example, speed 2 gives one unit per key press or wheel notch.
    return m_fSpeed * kKeyStepSeconds;
}

} // namespace standin
