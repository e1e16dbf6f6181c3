// The viewer's body in WALK and FLY: how near it comes to geometry, how high its eye is above
// the ground and how high a step it climbs, and what it meets as it moves.
#pragma once

#include <vector>

#include "math/MathTypes.h"

namespace standin {

// A NavigationInfo's avatarSize: the collision distance (the radius about the eye that no
// geometry comes within), the eye's height above the terrain, and the tallest step the viewer
// walks up. Missing, negative or non-finite values keep VRML97's defaults.
struct AvatarSize {
    float fCollision = 0.25f;
    float fHeight = 1.6f;
    float fStep = 0.75f;

    static AvatarSize FromField(const std::vector<float>& values);
};

// The collidable geometry about the viewer. Move takes the eye from where it is by an offset
// as far as geometry lets it and returns where it ends; with gravity (WALK) the eye then
// follows the terrain below it.
class AvatarSurroundings {
public:
    virtual glm::vec3 Move(glm::vec3 eye, glm::vec3 offset, bool bGravity,
                           const AvatarSize& avatar) = 0;

protected:
    ~AvatarSurroundings() = default;
};

} // namespace standin
