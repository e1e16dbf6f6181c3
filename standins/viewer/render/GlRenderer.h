// Draws a draw list with OpenGL's fixed-function pipeline (no shaders: what OpenGL 1.1 offers
// through opengl32, plus texture clamping and mipmap generation where the driver has them).
// Meshes are drawn from their own arrays; textures are uploaded once per image and deleted
// when no draw list uses the image any more.
#pragma once

#include <unordered_map>

#include "DrawList.h"
#include "GlObjects.h"

namespace standin {

// Where the frame is seen from.
struct FrameCamera {
    glm::mat4 view;       // world to eye
    glm::mat4 projection; // eye to clip
};

// Lives inside one GL context, which must be current for every call and for its destruction.
class GlRenderer {
public:
    void Draw(const DrawList& list, const FrameCamera& camera, int nWidth, int nHeight);
    size_t TextureCount() const noexcept { return m_textures.size(); }

private:
    struct UploadedTexture {
        std::shared_ptr<const TextureImage> spImage; // keeps the key's address unique
        CUniqueGlTexture texture;
        uint32_t nLastFrame;
    };

    void SetUpLights(const DrawList& list, const DrawItem& item, const FrameCamera& camera);
    void DrawShape(const DrawList& list, const DrawItem& item, const FrameCamera& camera);
    GLuint TextureOf(const std::shared_ptr<const TextureImage>& spImage);
    // With the background's matrices: each image on its face of the unit cube.
    void DrawPanorama(const BackgroundSphere& sphere);

    std::unordered_map<const TextureImage*, UploadedTexture> m_textures;
    uint32_t m_nFrame = 0;
    std::vector<uint16_t> m_lightsSet; // the scene lights the GL state holds now
    bool m_bLightsSet = false;
};

} // namespace standin
