#include "GlRenderer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace standin {

namespace {

// OpenGL 1.2 and 1.4 names that opengl32's header lacks; the values are fixed by OpenGL.
constexpr GLenum kClampToEdge = 0x812F;
constexpr GLenum kGenerateMipmap = 0x8191;
constexpr GLenum kLightModelColorControl = 0x81F8;
constexpr GLenum kSingleColor = 0x81F9;
constexpr GLenum kSeparateSpecularColor = 0x81FA;

// GL_LIGHT0 is the headlight; scene lights take the rest.
constexpr int kSceneLightSlots = 7;
constexpr float kRadiansToDegrees = 57.2957795f;

void SetColor(GLenum face, GLenum what, glm::vec3 c, float fAlpha) {
    const GLfloat v[4] = {c.r, c.g, c.b, fAlpha};
    glMaterialfv(face, what, v);
}

// A capability, and a client array, switched only when it is not as asked already.
void Switch(GLenum capability, bool bOn, bool& bIsOn) {
    if (bIsOn == bOn)
        return;
    bIsOn = bOn;
    if (bOn)
        glEnable(capability);
    else
        glDisable(capability);
}

void SwitchArray(GLenum array, bool bOn, bool& bIsOn) {
    if (bIsOn == bOn)
        return;
    bIsOn = bOn;
    if (bOn)
        glEnableClientState(array);
    else
        glDisableClientState(array);
}

void SetLightModel(GLenum what, GLint nValue, GLint& nCurrent) {
    if (nCurrent != nValue)
        glLightModeli(what, nCurrent = nValue);
}

glm::vec3 Scaled(glm::vec3 c, float f) noexcept {
    return {c.r * f, c.g * f, c.b * f};
}

// The standard's spot light is at full intensity inside the beam width and falls linearly to
// nothing at the cut-off angle; OpenGL's falls as cos^exponent from the axis. The exponent
// that halves the light halfway between the two angles follows the standard's fall-off
// closely there (a beam as wide as the cut-off is even to its rim).
float SpotExponent(float fBeamWidth, float fCutOffAngle) {
    if (!(fBeamWidth < fCutOffAngle))
        return 0;
    const float fHalfway = std::cos((fBeamWidth + fCutOffAngle) / 2);
    if (!(fHalfway > 0 && fHalfway < 1))
        return 0;
    return std::clamp(std::log(0.5f) / std::log(fHalfway), 0.0f, 128.0f);
}

void SetLight(GLenum slot, const Light& light) {
    const GLfloat black[4] = {0, 0, 0, 1};
    const glm::vec3 diffuse = Scaled(light.color, light.fIntensity);
    const glm::vec3 ambient = Scaled(light.color, light.fAmbientIntensity * light.fIntensity);
    const GLfloat d[4] = {diffuse.r, diffuse.g, diffuse.b, 1};
    const GLfloat a[4] = {ambient.r, ambient.g, ambient.b, 1};
    glLightfv(slot, GL_DIFFUSE, d);
    glLightfv(slot, GL_SPECULAR, d);
    glLightfv(slot, GL_AMBIENT, light.fAmbientIntensity > 0 ? a : black);
    if (light.kind == LightKind::Directional) {
        const GLfloat towardLight[4] = {-light.direction.x, -light.direction.y, -light.direction.z,
                                        0};
        glLightfv(slot, GL_POSITION, towardLight);
        glLightf(slot, GL_SPOT_CUTOFF, 180);
        glLightf(slot, GL_CONSTANT_ATTENUATION, 1);
        glLightf(slot, GL_LINEAR_ATTENUATION, 0);
        glLightf(slot, GL_QUADRATIC_ATTENUATION, 0);
        return;
    }
    const GLfloat position[4] = {light.position.x, light.position.y, light.position.z, 1};
    glLightfv(slot, GL_POSITION, position);
    glm::vec3 att = light.attenuation;
    if (!IsFinite(att) || att.x < 0 || att.y < 0 || att.z < 0 || glm::dot(att, att) == 0)
        att = {1, 0, 0};
    glLightf(slot, GL_CONSTANT_ATTENUATION, att.x);
    glLightf(slot, GL_LINEAR_ATTENUATION, att.y);
    glLightf(slot, GL_QUADRATIC_ATTENUATION, att.z);
    if (light.kind == LightKind::Spot) {
        const GLfloat direction[3] = {light.direction.x, light.direction.y, light.direction.z};
        glLightfv(slot, GL_SPOT_DIRECTION, direction);
        glLightf(slot, GL_SPOT_CUTOFF, std::min(90.0f, light.fCutOffAngle * kRadiansToDegrees));
        glLightf(slot, GL_SPOT_EXPONENT, SpotExponent(light.fBeamWidth, light.fCutOffAngle));
    } else {
        glLightf(slot, GL_SPOT_CUTOFF, 180);
    }
}

// Depth of the item's origin in front of the eye: transparent shapes are drawn far to near.
float EyeDepth(const DrawItem& item, const FrameCamera& camera) {
    return -TransformPoint(camera.view * item.world, {}).z;
}

// The texture drawn on the item's surfaces: null for lines, points and meshes without texture
// coordinates.
const TextureImage* TextureDrawn(const DrawItem& item) {
    const Mesh& mesh = *item.spMesh;
    return mesh.primitive == Primitive::Triangles && !mesh.texCoords.empty() ? item.spTexture.get()
                                                                             : nullptr;
}

// A texture with alpha takes the place of the material's transparency.
float MaterialAlpha(const DrawItem& item) {
    const TextureImage* pTexture = TextureDrawn(item);
    return pTexture && pTexture->HasAlpha() ? 1 : 1 - item.material.fTransparency;
}

// Blended surfaces: drawn after the opaque ones, from far to near, without writing depth.
bool IsTransparent(const DrawItem& item) {
    const TextureImage* pTexture = TextureDrawn(item);
    return item.spMesh->primitive == Primitive::Triangles &&
           (MaterialAlpha(item) < 1 || (pTexture && pTexture->HasAlpha()));
}

// The colour at an angle along a gradient (see BackgroundSphere): the colours between their
// angles blend linearly, the last one holds beyond its angle.
glm::vec3 GradientColor(const std::vector<glm::vec3>& colors, const std::vector<float>& angles,
                        float fAngle) {
    for (size_t i = 0; i < angles.size(); ++i) {
        if (fAngle > angles[i])
            continue;
        const float fFrom = i == 0 ? 0 : angles[i - 1];
        const float fT = angles[i] > fFrom ? (fAngle - fFrom) / (angles[i] - fFrom) : 1;
        return glm::mix(colors[i], colors[i + 1], fT);
    }
    return colors.back();
}

// Bands of the sphere from the pole (angle 0) to fEnd, in even steps and at every angle of
// the gradient, so that the colours blend exactly as the gradient says between the bands.
std::vector<float> BandAngles(const std::vector<float>& gradientAngles, float fEnd) {
    constexpr int kSteps = 32;
    std::vector<float> bands;
    for (int i = 0; i <= kSteps; ++i)
        bands.push_back(fEnd * static_cast<float>(i) / kSteps);
    for (float fAngle : gradientAngles)
        if (fAngle < fEnd)
            bands.push_back(fAngle);
    std::sort(bands.begin(), bands.end());
    return bands;
}

// One gradient as bands of a unit sphere about the eye, from straight up (fPole 1) or straight
// down (fPole -1).
void DrawGradient(const std::vector<glm::vec3>& colors, const std::vector<float>& angles,
                  float fEnd, float fPole) {
    constexpr int kSegments = 32;
    constexpr float kTwoPi = 6.2831853f;
    const std::vector<float> bands = BandAngles(angles, fEnd);
    for (size_t i = 0; i + 1 < bands.size(); ++i) {
        glBegin(GL_QUAD_STRIP);
        for (int j = 0; j <= kSegments; ++j) {
            const float fAround = kTwoPi * static_cast<float>(j) / kSegments;
            for (const float fAngle : {bands[i], bands[i + 1]}) {
                const glm::vec3 c = GradientColor(colors, angles, fAngle);
                glColor3f(c.r, c.g, c.b);
                glVertex3f(std::sin(fAngle) * std::cos(fAround), fPole * std::cos(fAngle),
                           std::sin(fAngle) * std::sin(fAround));
            }
        }
        glEnd();
    }
}

// The sky and the ground behind everything: they turn with the view and never come nearer.
void DrawBackground(const BackgroundSphere& sphere, const FrameCamera& camera) {
    // The frame's field of view, with near and far planes about the unit sphere.
    constexpr float kNear = 0.1f, kFar = 10.0f;
    glm::mat4 projection = camera.projection;
    projection[2][2] = (kFar + kNear) / (kNear - kFar);
    projection[3][2] = 2 * kFar * kNear / (kNear - kFar);
    glm::mat4 turn = camera.view;
    turn[3] = glm::vec4(0, 0, 0, 1);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(glm::value_ptr(projection));
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(glm::value_ptr(turn * sphere.rotation));
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    constexpr float kPi = 3.14159265f;
    // One sky colour is the colour the frame was cleared with.
    if (sphere.skyColors.size() > 1)
        DrawGradient(sphere.skyColors, sphere.skyAngles, kPi, 1);
    // The ground reaches up to its last angle, and without one it has no extent.
    if (!sphere.groundAngles.empty())
        DrawGradient(sphere.groundColors, sphere.groundAngles, sphere.groundAngles.back(), -1);
}

// OpenGL's fog over the eye's depth. LINEAR is the standard's own blend (none at the eye, all
// at the range). EXPONENTIAL, exp(-d / (range - d)) in the standard, has no fixed-function
// equal: exp(-(2d / range)^2) meets it at half the range and stays within 0.08 of it at every
// distance.
void SetUpFog(const SceneFog& fog) {
    const GLfloat color[4] = {fog.color.r, fog.color.g, fog.color.b, 1};
    glFogfv(GL_FOG_COLOR, color);
    if (fog.bExponential) {
        glFogi(GL_FOG_MODE, GL_EXP2);
        glFogf(GL_FOG_DENSITY, 2 / fog.fVisibilityRange);
    } else {
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, 0);
        glFogf(GL_FOG_END, fog.fVisibilityRange);
    }
    glEnable(GL_FOG);
}

} // namespace

void GlRenderer::Draw(const DrawList& list, const FrameCamera& camera, int nWidth, int nHeight) {
    ++m_nFrame;
    m_bLightsSet = false;
    glViewport(0, 0, std::max(nWidth, 1), std::max(nHeight, 1));
    glClearColor(list.background.r, list.background.g, list.background.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_FOG);
    if (list.backgroundSphere) {
        DrawBackground(*list.backgroundSphere, camera);
        DrawPanorama(*list.backgroundSphere);
    }
    if (list.fog)
        SetUpFog(*list.fog);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_NORMALIZE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLfloat noAmbient[4] = {0, 0, 0, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, noAmbient);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(glm::value_ptr(camera.projection));
    glMatrixMode(GL_MODELVIEW);

    // The headlight shines along the view, set with the eye's own coordinates.
    glLoadIdentity();
    if (list.bHeadlight) {
        Light headlight;
        headlight.direction = {0, 0, -1};
        SetLight(GL_LIGHT0, headlight);
        glEnable(GL_LIGHT0);
    } else {
        glDisable(GL_LIGHT0);
    }

    glEnableClientState(GL_VERTEX_ARRAY);
    // Every switch off for certain, whatever came before the shapes.
    for (const GLenum capability : {GL_LIGHTING, GL_CULL_FACE, GL_COLOR_MATERIAL, GL_TEXTURE_2D})
        glDisable(capability);
    for (const GLenum array : {GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY})
        glDisableClientState(array);
    m_state = ShapeState{};
    // Blended shapes wait, each with its depth worked out once for the sort.
    std::vector<std::pair<float, const DrawItem*>> transparent;
    for (const DrawItem& item : list.items) {
        if (IsTransparent(item))
            transparent.emplace_back(EyeDepth(item, camera), &item);
        else
            DrawShape(list, item, camera);
    }
    std::stable_sort(transparent.begin(), transparent.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (const auto& waiting : transparent)
        DrawShape(list, *waiting.second, camera);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    SwitchShapeStateOff();
    glDisableClientState(GL_VERTEX_ARRAY);

    for (auto it = m_textures.begin(); it != m_textures.end();)
        it = it->second.nLastFrame == m_nFrame ? std::next(it) : m_textures.erase(it);
}

void GlRenderer::SetUpLights(const DrawList& list, const standin::DrawItem& item,
                             const FrameCamera& camera) {
    if (m_bLightsSet && m_lightsSet == item.lights)
        return;
    // Scene lights are in world coordinates: positions go in under the view matrix alone.
    glLoadMatrixf(glm::value_ptr(camera.view));
    for (int i = 0; i < kSceneLightSlots; ++i) {
        const GLenum slot = GL_LIGHT1 + static_cast<GLenum>(i);
        if (static_cast<size_t>(i) < item.lights.size()) {
            SetLight(slot, list.lights[item.lights[static_cast<size_t>(i)]]);
            glEnable(slot);
        } else {
            glDisable(slot);
        }
    }
    m_lightsSet = item.lights;
    m_bLightsSet = true;
}

bool GlRenderer::MaterialColors::operator==(const MaterialColors& other) const noexcept {
    return ambient == other.ambient && diffuse == other.diffuse && specular == other.specular &&
           emissive == other.emissive && fShininess == other.fShininess && fAlpha == other.fAlpha;
}

void GlRenderer::SetMaterial(const MaterialColors& colors) {
    if (m_state.material == colors)
        return;
    SetColor(GL_FRONT_AND_BACK, GL_AMBIENT, colors.ambient, colors.fAlpha);
    SetColor(GL_FRONT_AND_BACK, GL_DIFFUSE, colors.diffuse, colors.fAlpha);
    SetColor(GL_FRONT_AND_BACK, GL_SPECULAR, colors.specular, colors.fAlpha);
    SetColor(GL_FRONT_AND_BACK, GL_EMISSION, colors.emissive, colors.fAlpha);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, colors.fShininess);
    m_state.material = colors;
}

void GlRenderer::SwitchShapeStateOff() {
    ShapeState& s = m_state;
    Switch(GL_LIGHTING, false, s.bLighting);
    Switch(GL_CULL_FACE, false, s.bCullFace);
    Switch(GL_COLOR_MATERIAL, false, s.bColorMaterial);
    Switch(GL_TEXTURE_2D, false, s.bTexture);
    SwitchArray(GL_NORMAL_ARRAY, false, s.bNormalArray);
    SwitchArray(GL_COLOR_ARRAY, false, s.bColorArray);
    SwitchArray(GL_TEXTURE_COORD_ARRAY, false, s.bTexCoordArray);
    if (std::exchange(s.bTextureMatrix, false)) {
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    }
    s.nTwoSide = s.nColorControl = -1;
    s.material.reset();
}

void GlRenderer::DrawShape(const DrawList& list, const standin::DrawItem& item,
                           const FrameCamera& camera) {
    const Mesh& mesh = *item.spMesh;
    const Material& m = item.material;
    const bool bTriangles = mesh.primitive == Primitive::Triangles;
    const bool bLit = bTriangles && m.bLit && !mesh.normals.empty();
    const GLuint nTexture = TextureDrawn(item) ? TextureOf(item.spTexture) : 0;
    const float fAlpha = MaterialAlpha(item);
    // A colour texture replaces the diffuse colour and the geometry's colours; an intensity
    // texture modulates them.
    const bool bTextureColors = nTexture && !item.spTexture->IsIntensity();
    const bool bVertexColors = !mesh.colors.empty() && !bTextureColors;
    // Lit vertex colours take the diffuse colour's place through the colour material, which
    // is off while the material's own colours are set.
    const bool bColorMaterial = bLit && bVertexColors;
    ShapeState& s = m_state;

    if (!bColorMaterial)
        Switch(GL_COLOR_MATERIAL, false, s.bColorMaterial);
    if (bLit) {
        SetUpLights(list, item, camera);
        Switch(GL_LIGHTING, true, s.bLighting);
        // Specular highlights go on top of the texture, not under it.
        SetLightModel(kLightModelColorControl, nTexture ? kSeparateSpecularColor : kSingleColor,
                      s.nColorControl);
        const glm::vec3 diffuse = bTextureColors ? glm::vec3{1, 1, 1} : m.diffuse;
        SetMaterial({Scaled(diffuse, m.fAmbientIntensity), diffuse, m.specular, m.emissive,
                     m.fShininess * 128, fAlpha});
        SetLightModel(GL_LIGHT_MODEL_TWO_SIDE, mesh.bSolid ? GL_FALSE : GL_TRUE, s.nTwoSide);
        if (bColorMaterial && !s.bColorMaterial) {
            glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
            Switch(GL_COLOR_MATERIAL, true, s.bColorMaterial);
        }
    } else {
        Switch(GL_LIGHTING, false, s.bLighting);
        // Unlit: lines and points in their emissive colour, surfaces without a Material white.
        const glm::vec3 c = !bTriangles && m.bLit ? m.emissive : glm::vec3{1, 1, 1};
        glColor4f(c.r, c.g, c.b, fAlpha);
    }

    if (nTexture) {
        glMatrixMode(GL_TEXTURE);
        glLoadMatrixf(glm::value_ptr(item.textureTransform));
        glMatrixMode(GL_MODELVIEW);
        s.bTextureMatrix = true;
        glBindTexture(GL_TEXTURE_2D, nTexture);
        glTexCoordPointer(2, GL_FLOAT, 0, mesh.texCoords.data());
    }
    Switch(GL_TEXTURE_2D, nTexture != 0, s.bTexture);
    SwitchArray(GL_TEXTURE_COORD_ARRAY, nTexture != 0, s.bTexCoordArray);
    glLoadMatrixf(glm::value_ptr(camera.view * item.world));

    Switch(GL_CULL_FACE, mesh.bSolid && bTriangles, s.bCullFace);
    glVertexPointer(3, GL_FLOAT, 0, mesh.positions.data());
    SwitchArray(GL_NORMAL_ARRAY, bLit, s.bNormalArray);
    if (bLit)
        glNormalPointer(GL_FLOAT, 0, mesh.normals.data());
    SwitchArray(GL_COLOR_ARRAY, bVertexColors, s.bColorArray);
    if (bVertexColors)
        glColorPointer(3, GL_FLOAT, 0, mesh.colors.data());
    const GLenum mode = bTriangles                           ? GL_TRIANGLES
                        : mesh.primitive == Primitive::Lines ? GL_LINES
                                                             : GL_POINTS;
    glDrawElements(mode, static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_INT,
                   mesh.indices.data());
    // The colour material wrote the vertices' colours into the material's diffuse colour.
    if (bColorMaterial)
        s.material.reset();
}

void GlRenderer::DrawPanorama(const BackgroundSphere& sphere) {
    // Each face's corners as seen from inside the cube: bottom left, bottom right, top right,
    // top left of its image. The side images stand upright; the top image continues the front
    // one upward (its bottom edge meets the front's top), the bottom image continues it
    // downward.
    static constexpr float kFaces[6][4][3] = {
        {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}}, // front
        {{1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}},     // back
        {{-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}}, // left
        {{1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {1, 1, -1}},     // right
        {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},     // top
        {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}}, // bottom
    };
    static constexpr float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND); // transparent parts of an image show the gradients behind
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
    for (size_t nFace = 0; nFace < sphere.panorama.size(); ++nFace) {
        const GLuint nTexture = sphere.panorama[nFace] ? TextureOf(sphere.panorama[nFace]) : 0;
        if (!nTexture)
            continue;
        glBindTexture(GL_TEXTURE_2D, nTexture);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glBegin(GL_QUADS);
        for (int i = 0; i < 4; ++i) {
            glTexCoord2fv(kCorners[i]);
            glVertex3fv(kFaces[nFace][i]);
        }
        glEnd();
    }
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}

GLuint GlRenderer::TextureOf(const std::shared_ptr<const TextureImage>& spImage) {
    const auto it = m_textures.find(spImage.get());
    if (it != m_textures.end()) {
        it->second.nLastFrame = m_nFrame;
        return it->second.texture.get();
    }
    CUniqueGlTexture texture;
    glGenTextures(1, texture.put());
    if (!texture)
        return 0;
    glBindTexture(GL_TEXTURE_2D, texture.get());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, spImage->bRepeatS ? GL_REPEAT : kClampToEdge);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, spImage->bRepeatT ? GL_REPEAT : kClampToEdge);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, kGenerateMipmap, GL_TRUE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, spImage->nWidth, spImage->nHeight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, spImage->rgba.data());
    const GLuint nTexture = texture.get();
    m_textures.emplace(spImage.get(), UploadedTexture{spImage, std::move(texture), m_nFrame});
    return nTexture;
}

} // namespace standin
