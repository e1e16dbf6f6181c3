// Draws a draw list with OpenGL's fixed-function pipeline (no shaders: what OpenGL 1.1 offers
// through opengl32, plus texture clamping and mipmap generation where the driver has them).
// Meshes are drawn from their own arrays; textures are uploaded once per image and deleted
// when no draw list uses the image any more.
#pragma once

#include <optional>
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
    // The colours glMaterial holds for both faces, as OpenGL takes them.
    struct MaterialColors {
        glm::vec3 ambient, diffuse, specular, emissive;
        float fShininess;
        float fAlpha;
        bool operator==(const MaterialColors& other) const noexcept;
    };
    // The state that shapes switch, as the context holds it now: each shape of a frame changes
    // only what differs from the shape before. Every switch is off at the start of the shapes
    // and after them.
    struct ShapeState {
        bool bLighting = false;
        bool bCullFace = false;
        bool bColorMaterial = false;
        bool bTexture = false;
        bool bNormalArray = false;
        bool bColorArray = false;
        bool bTexCoordArray = false;
        bool bTextureMatrix = false; // a shape loaded its texture transform
        GLint nTwoSide = -1;         // light model values; -1 until set in this frame
        GLint nColorControl = -1;
        std::optional<MaterialColors> material; // unknown after vertex colours wrote it
    };
    struct UploadedTexture {
        std::shared_ptr<const TextureImage> spImage; // keeps the key's address unique
        CUniqueGlTexture texture;
        uint32_t nLastFrame;
    };

    void SetUpLights(const DrawList& list, const DrawItem& item, const FrameCamera& camera);
    // The lit surface's colours, when the material state does not hold them already.
    void SetMaterial(const MaterialColors& colors);
    // Every switch of ShapeState off and the texture matrix back to the identity, as the shapes
    // of a frame end.
    void SwitchShapeStateOff();
    void DrawShape(const DrawList& list, const DrawItem& item, const FrameCamera& camera);
    GLuint TextureOf(const std::shared_ptr<const TextureImage>& spImage);
    // With the background's matrices: each image on its face of the unit cube.
    void DrawPanorama(const BackgroundSphere& sphere);

    std::unordered_map<const TextureImage*, UploadedTexture> m_textures;
    uint32_t m_nFrame = 0;
    ShapeState m_state;
    std::vector<uint16_t> m_lightsSet; // the scene lights the GL state holds now
    bool m_bLightsSet = false;
};

} // namespace standin
