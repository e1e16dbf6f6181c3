// How the user moves the camera: the navigation modes and what a drag, the wheel and the arrow
// keys do in each, scaled to the scene's size and the navigation speed.
//
// EXAMINE turns the camera about the centre of the scene (a left drag) and moves it towards or
// away from that centre (a right drag, the wheel); arrow keys are left to the host. WALK and FLY
// move and turn (a left drag: up and down move forward and back, sideways turns; a right drag
// slides sideways and, in FLY, up and down) and the arrow keys step or turn; WALK keeps its
// height and turns about the scene's up axis, FLY goes where the camera looks. NONE moves
// nothing.
#pragma once

#include <optional>
#include <string_view>

#include "Avatar.h"
#include "Camera.h"

namespace standin {

enum class NavigationMode { Examine, Walk, Fly, None };

// The mode a NavigationInfo type or the control's setting names ("EXAMINE", "WALK", "FLY",
// "NONE", and "ANY" for EXAMINE), in any case; nothing for other names.
std::optional<NavigationMode> NavigationModeFromName(std::wstring_view name);
// The name a mode is reported by ("EXAMINE", "WALK", "FLY", "NONE").
std::wstring_view NavigationModeName(NavigationMode mode);

enum class DragButton { Left, Right };

class Navigator {
public:
    NavigationMode Mode() const { return m_mode; }
    void SetMode(NavigationMode mode) { m_mode = mode; }

    // Scene units per second of travel (NavigationInfo's speed times the control's speed); 0
    // travels nowhere but still turns, and a negative or non-finite value is ignored.
    void SetSpeed(float fSpeed);
    float Speed() const { return m_fSpeed; }

    // The point EXAMINE turns about and the scene's size, which scales steps and zooming.
    void SetScene(glm::vec3 center, float fRadius);
    glm::vec3 Center() const { return m_center; }

    // What WALK and FLY moves collide with (borrowed; null: nothing), and the avatar's size.
    // EXAMINE and the view service move through everything.
    void SetSurroundings(AvatarSurroundings* pSurroundings) { m_pSurroundings = pSurroundings; }
    void SetAvatarSize(const AvatarSize& avatar) { m_avatar = avatar; }

    Camera& GetCamera() { return m_camera; }
    const Camera& GetCamera() const { return m_camera; }

    // A drag by (dx, dy) pixels in a window nHeight pixels high, y counted down. Each input
    // returns true when the camera moved.
    bool Drag(int dx, int dy, int nHeight, DragButton button);
    // Wheel turns as WM_MOUSEWHEEL counts them (120 a notch), positive away from the user.
    bool Wheel(int nDelta);
    // An arrow key (VK_LEFT ... VK_DOWN); other keys do nothing.
    bool Key(unsigned nVirtualKey);

private:
    bool Examine(int dx, int dy, int nHeight, DragButton button);
    bool Travel(int dx, int dy, int nHeight, DragButton button);
    // Moves the eye towards the centre by a share of the distance to it (negative: away).
    bool Zoom(float fShare);
    // Moves the eye (in WALK and FLY as far as the surroundings let it); false when it stays
    // where it is.
    bool MoveBy(glm::vec3 offset);
    void Turn(const glm::quat& turn, bool bAboutCenter);
    // The direction "forward" means for WALK (level) and FLY (where the camera looks).
    glm::vec3 TravelForward() const;
    float TravelStep() const;

    NavigationMode m_mode = NavigationMode::Examine;
    float m_fSpeed = 1.0f;
    glm::vec3 m_center;
    float m_fRadius = 1.0f;
    Camera m_camera;
    AvatarSurroundings* m_pSurroundings = nullptr;
    AvatarSize m_avatar;
};

} // namespace standin
