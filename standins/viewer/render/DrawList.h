// What one frame draws, flattened from the scene graph: every Shape with its mesh, its world
// matrix, its appearance and the path of nodes that leads to it, and the lights, background
// and bound viewpoint found on the way. Picking reads the same list: a shape's world-space
// triangles are its mesh's positions and indices transformed by its world matrix, and its path
// holds the Anchor and TouchSensor ancestors in order from the root.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mesh.h"
#include "math/Transform.h"
#include "ViewerInterfaces.h"
#include "atl/AtlComPtr.h"

namespace standin {

struct Material {
    glm::vec3 diffuse{0.8f, 0.8f, 0.8f};
    float fAmbientIntensity = 0.2f;
    glm::vec3 emissive;
    glm::vec3 specular;
    float fShininess = 0.2f;
    float fTransparency = 0;
    bool bLit = true; // no Material node: unlit, in white or the geometry's own colours
};

// A decoded texture image, 8-bit RGBA rows from the bottom up (as OpenGL takes them).
struct TextureImage {
    int nWidth = 0;
    int nHeight = 0;
    // As the image had them: 1 and 2 (intensity) modulate the colour, 3 and 4 replace it; the
    // alpha of 2 and 4 takes the place of the material's transparency.
    int nComponents = 4;
    bool bRepeatS = true;
    bool bRepeatT = true;
    std::vector<uint8_t> rgba;

    bool HasAlpha() const noexcept { return nComponents == 2 || nComponents == 4; }
    bool IsIntensity() const noexcept { return nComponents <= 2; }
};

enum class LightKind { Directional, Point, Spot };

// A light in world space.
struct Light {
    LightKind kind = LightKind::Directional;
    glm::vec3 color{1, 1, 1};
    float fIntensity = 1;
    float fAmbientIntensity = 0;
    glm::vec3 position;
    glm::vec3 direction{0, 0, -1};
    glm::vec3 attenuation{1, 0, 0};
    float fRadius = 100;
    float fBeamWidth = 1.570796f;
    float fCutOffAngle = 0.785398f;
};

struct DrawItem {
    std::shared_ptr<const Mesh> spMesh;
    glm::mat4 world;
    Material material;
    std::shared_ptr<const TextureImage> spTexture; // null: untextured
    glm::mat4 textureTransform;
    std::vector<uint16_t> lights; // indices into DrawList::lights that reach this shape
    // The nodes from a root node down to the Shape, both included.
    std::vector<CComPtr<INodeObject>> path;
};

// The bound Background's colour gradients on a sphere about the viewer: sky colours at angles
// from straight up (the first colour there, each further one at the angle before it), ground
// colours likewise from straight down, the ground covering the sky up to its last angle.
struct BackgroundSphere {
    std::vector<glm::vec3> skyColors;
    std::vector<float> skyAngles;
    std::vector<glm::vec3> groundColors;
    std::vector<float> groundAngles;
    glm::mat4 rotation; // the rotations of the groups that hold the Background, without scale
    // The panorama's images on the faces of a cube about the viewer, in front of the gradients:
    // front (-Z), back (+Z), left (-X), right (+X), top (+Y), bottom (-Y); null for a face
    // without one.
    std::array<std::shared_ptr<const TextureImage>, 6> panorama;
};

struct BoundViewpoint {
    glm::vec3 position{0, 0, 10};
    Rotation orientation;
    float fFieldOfView = 0.785398f;
    bool bJump = true;           // binding it moves the camera there
    glm::mat4 world;             // the transform of the group that holds the Viewpoint
    CComPtr<INodeObject> spNode; // null for the default view
};

// The bound NavigationInfo's values, as written.
struct SceneNavigation {
    bool bHeadlight = true;
    float fSpeed = 1;
    std::vector<std::wstring> types;
    std::vector<float> avatarSize;
};

// The bound Fog, when it has a visibility range: shapes blend toward its colour with their distance
// from the viewer, fully beyond the range; the background is not fogged.
struct SceneFog {
    glm::vec3 color{1, 1, 1};
    bool bExponential = false;
    float fVisibilityRange = 0; // in world units, from the Fog's own through its transforms
};

// A shape of a Collision node's proxy: collided with in place of the node's children, never
// drawn. Its path runs from a root through the Collision node (at nCollision) into the proxy.
struct CollisionProxy {
    std::shared_ptr<const Mesh> spMesh;
    glm::mat4 world;
    std::vector<CComPtr<INodeObject>> path;
    size_t nCollision = 0;
};

struct DrawList {
    std::vector<DrawItem> items;
    std::vector<CollisionProxy> proxies;
    std::vector<Light> lights;
    glm::vec3 background; // the bound Background's first sky colour, black without one
    std::optional<BackgroundSphere> backgroundSphere; // none without a Background
    std::optional<SceneFog> fog; // none without a Fog, or with a visibility range of 0
    bool bHeadlight = true;      // drawn: the scene's, unless the viewer's setting overrides it
    std::optional<SceneNavigation> navigation; // none without a NavigationInfo
    BoundViewpoint viewpoint; // the bound Viewpoint, or the default view without one
    bool bHasViewpoint = false;
    // A Billboard or LOD was met: the list holds for the viewer position it was made for only.
    bool bFollowsViewer = false;
};

} // namespace standin
