/*
 * Turns a VRML97 scene graph into a flat draw list on each Compile call. Compile walks the roots
 * depth-first through VisitChildren, Visit and VisitGrouping, carrying a Walk that holds the world
 * transform, the folder relative urls start from, the lights in scope and the path of nodes from
 * the root. Shapes become draw items, or collision proxies inside a Collision's proxy. Their
 * meshes, textures and inlined files come from caches keyed by node and by a content key, and
 * Compile drops every entry the walk did not use. Bound nodes are noted where the walk meets them
 * and become view, navigation, background and fog settings after the walk.
 */
#include "SceneCompiler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <utility>

#include "GeometryBuilder.h"
#include "TextureImages.h"
#include "engine/ModelUrls.h"
#include "engine/StandinEngine.h"

namespace standin {

namespace {

// Bounds for hostile scenes: nesting, nodes visited per walk (shared subgraphs can multiply),
// shapes and lights drawn, Inline files within Inline files.
constexpr int kMaxDepth = 128;
// 4,194,304 visits per Compile; past that, Visit returns at once, so a graph whose shared groups
// are USEd many times over is cut short instead of walked exponentially.
constexpr size_t kMaxVisits = size_t{1} << 22;
// Counts draw items and collision proxies together, as AddShape checks their sum.
constexpr size_t kMaxItems = size_t{1} << 20;
// Keeps every light index within the uint16_t that AddLight stores it in.
constexpr size_t kMaxLights = 1024;
// Compared with the number of Inline files being walked, so an Inline deeper than eight files is
// skipped.
constexpr size_t kMaxInlineNesting = 8;

// Folds v into h with shifted copies of h, so the result depends on the order of the values mixed
// in as well as on the values themselves.
uint64_t Mix(uint64_t h, uint64_t v) noexcept {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

// Changes when the node or one of the nodes it takes its data from is written or replaced.
uint64_t ContentKey(const SceneNode& node, std::initializer_list<std::string_view> dataFields) {
    // Mixing each child's interface pointer as well as its revision changes the key when a field
    // is given a different node, even if the new node's revision equals the old one's.
    uint64_t h = node.Revision();
    for (std::string_view field : dataFields) {
        const SceneNode child = node.Child(field);
        h = Mix(h, reinterpret_cast<uintptr_t>(child.Interface()));
        h = Mix(h, child.Revision());
    }
    return h;
}

// Non-finite input takes the default, and anything else is pinned to the range: Clamped(1.5f, 0,
// 1, 0.2f) is 1, and Clamped(NaN, 0, 1, 0.2f) is 0.2.
float Clamped(float f, float fLow, float fHigh, float fDefault) noexcept {
    return std::isfinite(f) ? std::clamp(f, fLow, fHigh) : fDefault;
}

glm::vec3 ClampedColor(glm::vec3 c, glm::vec3 fallback) noexcept {
    return {Clamped(c.r, 0, 1, fallback.r), Clamped(c.g, 0, 1, fallback.g),
            Clamped(c.b, 0, 1, fallback.b)};
}

glm::mat4 TransformOf(const SceneNode& node) {
    // Each field keeps TransformFields' own default when the node lacks it.
    TransformFields fields;
    fields.translation = node.Vector("translation", fields.translation);
    fields.rotation = node.RotationValue("rotation", fields.rotation);
    fields.scale = node.Vector("scale", fields.scale);
    fields.scaleOrientation = node.RotationValue("scaleOrientation", fields.scaleOrientation);
    fields.center = node.Vector("center", fields.center);
    return TransformMatrix(fields);
}

// Turns the billboard's local Z toward the viewer: about its axis, or wholly (with local Y
// kept toward the viewer's up) when the axis is zero.
glm::mat4 BillboardTurn(const SceneNode& node, const glm::mat4& world,
                        const ViewerPosition& viewer) {
    // The eye is taken into the billboard's coordinates before the turn, so the turn is worked out
    // in the frame the children would otherwise be drawn in.
    const glm::mat4 toLocal = InverseAffine(world);
    const glm::vec3 eye = TransformPoint(toLocal, viewer.eye);
    const glm::vec3 axis = node.Vector("axisOfRotation", {0, 1, 0});
    if (glm::length(axis) == 0 || !IsFinite(axis)) {
        // The frame is z toward the eye, x = up × z and y = z × x. It is degenerate, and no turn
        // is made, when the eye is at the origin or the viewer's up is parallel to the line of
        // sight.
        const glm::vec3 z = UnitOrZero(eye);
        const glm::vec3 x = UnitOrZero(glm::cross(TransformDirection(toLocal, viewer.up), z));
        if (glm::length(z) == 0 || glm::length(x) == 0)
            return glm::mat4();
        const glm::vec3 y = glm::cross(z, x);
        return glm::mat4(glm::mat3(x, y, z));
    }
    // Both the eye and local +Z are projected onto the plane across the axis, and the signed angle
    // between them about the axis is the turn. For example, with axis Y and the eye at (1,0,0),
    // atan2(1, 0) = pi/2 turns +Z onto +X.
    const glm::vec3 a = UnitOrZero(axis);
    const glm::vec3 toEye = UnitOrZero(eye - a * glm::dot(eye, a));
    const glm::vec3 front = UnitOrZero(glm::vec3(0, 0, 1) - a * a.z);
    if (glm::length(toEye) == 0 || glm::length(front) == 0)
        return glm::mat4();
    return RotationMatrix(
        {a, std::atan2(glm::dot(glm::cross(front, toEye), a), glm::dot(front, toEye))});
}

Material MaterialOf(const SceneNode& appearance) {
    Material m;
    const SceneNode node = appearance.Child("material");
    // With no Material node the shape is drawn unlit in white.
    if (!node) {
        m.bLit = false;
        m.diffuse = {1, 1, 1};
        return m;
    }
    const Material defaults;
    m.diffuse = ClampedColor(node.ColorValue("diffuseColor", defaults.diffuse), defaults.diffuse);
    m.fAmbientIntensity = Clamped(node.Float("ambientIntensity", 0.2f), 0, 1, 0.2f);
    m.emissive = ClampedColor(node.ColorValue("emissiveColor", {}), {});
    m.specular = ClampedColor(node.ColorValue("specularColor", {}), {});
    m.fShininess = Clamped(node.Float("shininess", 0.2f), 0, 1, 0.2f);
    m.fTransparency = Clamped(node.Float("transparency", 0), 0, 1, 0);
    return m;
}

// The colours of an MFColor field with as many angles after the first as the field has
// colours: angles that are not finite or go back are raised to the one before (so that each
// colour still has its place), and none exceeds pi.
void Gradient(const SceneNode& node, std::string_view colorField, std::string_view angleField,
              std::vector<glm::vec3>& colors, std::vector<float>& angles) {
    const std::vector<float>& c = node.Floats(colorField);
    const std::vector<float>& a = node.Floats(angleField);
    // Whole colour triples only, and no more colours than angles plus one: 9 floats and 1 angle
    // give 2 colours.
    const size_t nColors = std::min(c.size() / 3, a.size() + 1);
    constexpr float kPi = 3.14159265f;
    for (size_t i = 0; i < nColors; ++i) {
        colors.push_back(ClampedColor({c[3 * i], c[3 * i + 1], c[3 * i + 2]}, {}));
        if (i > 0) {
            const float fBefore = angles.empty() ? 0 : angles.back();
            // For example, angles 0.5, 0.3 and 4 become 0.5, 0.5 and pi.
            angles.push_back(Clamped(a[i - 1], fBefore, kPi, fBefore));
        }
    }
}

// A Background turns with the groups that hold it; their scale and translation do not apply.
BackgroundSphere BackgroundOf(const SceneNode& node, const glm::mat4& world) {
    BackgroundSphere sphere;
    Gradient(node, "skyColor", "skyAngle", sphere.skyColors, sphere.skyAngles);
    Gradient(node, "groundColor", "groundAngle", sphere.groundColors, sphere.groundAngles);
    glm::mat3 axes;
    for (int c = 0; c < 3; ++c) {
        // Normalising the columns of the upper 3×3 removes the scale, and taking only that part
        // drops the translation. A zero column, from a scale of 0, leaves the sphere's rotation at
        // its default.
        axes[c] = UnitOrZero(glm::vec3(world[c]));
        if (axes[c] == glm::vec3())
            return sphere;
    }
    sphere.rotation = glm::mat4(axes);
    return sphere;
}

// Distances are in the Fog's coordinates: its range is scaled as the groups above it scale
// (by the mean of their axes' scales, as a range has no direction). A range of 0 means no fog.
std::optional<SceneFog> FogOf(const SceneNode& node, const glm::mat4& world) {
    // The cube root of the determinant's magnitude is the geometric mean of the axes' scales: a
    // scale of (1, 1, 8) gives 2, and so does (2, 2, 2).
    const float fScale = std::cbrt(std::fabs(glm::determinant(glm::mat3(world))));
    const float fRange = node.Float("visibilityRange", 0) * fScale;
    // Written as a negation so that a NaN range also means no fog.
    if (!(fRange > 0) || !std::isfinite(fRange))
        return std::nullopt;
    const std::vector<std::wstring>& type = node.Strings("fogType");
    // Only an exact "EXPONENTIAL" selects exponential fog; any other or missing fogType is linear.
    return SceneFog{ClampedColor(node.ColorValue("color", {1, 1, 1}), {1, 1, 1}),
                    !type.empty() && type.front() == L"EXPONENTIAL", fRange};
}

// Tc' = -C * S * R * C * T * Tc, as a matrix on (s, t, 0, 1).
glm::mat4 TextureTransformOf(const SceneNode& node) {
    if (!node)
        return {};
    const std::vector<float>& c = node.Floats("center");
    const std::vector<float>& s = node.Floats("scale");
    const std::vector<float>& t = node.Floats("translation");
    // A field with fewer than two floats keeps its default: centre and translation 0, and scale 1.
    const glm::vec3 center = c.size() >= 2 ? glm::vec3{c[0], c[1], 0} : glm::vec3{};
    const glm::vec3 scale = s.size() >= 2 ? glm::vec3{s[0], s[1], 1} : glm::vec3{1, 1, 1};
    const glm::vec3 translation = t.size() >= 2 ? glm::vec3{t[0], t[1], 0} : glm::vec3{};
    // Applied to a column vector from right to left: the translation first, then the centre, the
    // rotation about Z, the scale and the centre taken back off.
    return glm::translate(glm::mat4(), center * -1.0f) * glm::scale(glm::mat4(), scale) *
           RotationMatrix({{0, 0, 1}, node.Float("rotation", 0)}) *
           glm::translate(glm::mat4(), center) * glm::translate(glm::mat4(), translation);
}

} // namespace

// The state of one Compile call. Grouping nodes change it on the way down and restore it on the
// way back up.
struct SceneCompiler::Walk {
    DrawList list;
    ViewerPosition viewer;
    glm::mat4 world;
    std::wstring folder;
    std::vector<std::wstring> inlineFiles; // keys of the Inline files being walked, outermost first
    std::vector<uint16_t> scopedLights;    // DirectionalLights of the enclosing groups
    std::vector<uint16_t> globalLights;    // PointLights and SpotLights anywhere
    // The nodes from the root to the node being visited, each held by reference while it is on the
    // path.
    std::vector<CComPtr<INodeObject>> path;
    // Inside a Collision's proxy: its shapes are collided with, not drawn, and its lights and
    // bindable nodes count for nothing. The Collision's index on the path.
    std::optional<size_t> proxyOf;
    size_t nVisits = 0;
    // The bound Viewpoint, NavigationInfo, Background and Fog, and where the walk met each:
    // the transform above it and the folder its urls start from.
    struct Bound {
        CComPtr<INodeObject> spNode;
        glm::mat4 world;
        std::wstring folder;
        bool bMet = false;
    };
    // Indexed as Compile fills it: 0 Viewpoint, 1 NavigationInfo, 2 Background, 3 Fog.
    std::array<Bound, 4> bound;
};

SceneCompiler::SceneCompiler(IEngine* pEngine, std::wstring baseFolder, SceneFileBudget budget)
    : m_pEngine(pEngine), m_baseFolder(std::move(baseFolder)), m_files(pEngine, budget) {}

size_t SceneCompiler::CachedCount() const noexcept {
    // The total number of entries across the three caches.
    return m_meshes.size() + m_textures.size() + m_inlines.size();
}

DrawList SceneCompiler::Compile(const std::vector<CComPtr<INodeObject>>& roots,
                                const ViewerPosition& viewer) {
    // Lookup stamps each cache entry it uses with this walk number, and the purge below erases the
    // entries without it.
    ++m_nWalk;
    // The file cache starts a new world when no root is shared with the previous call. This also
    // happens on the first call and on every call with no roots, since none_of over an empty range
    // is true.
    if (std::none_of(roots.begin(), roots.end(), [&](const CComPtr<INodeObject>& spRoot) {
            return std::find(m_lastRoots.begin(), m_lastRoots.end(), spRoot) != m_lastRoots.end();
        }))
        m_files.NewWorld();
    m_lastRoots = roots;
    Walk walk;
    walk.viewer = viewer;
    walk.folder = m_baseFolder;
    // A bound node the walk does not meet (outside the scene, in a Switch choice not shown)
    // counts as standing at the root.
    const BoundNodes bound = EngineBoundNodes(m_pEngine);
    walk.bound[0].spNode = bound.spViewpoint;
    walk.bound[1].spNode = bound.spNavigationInfo;
    walk.bound[2].spNode = bound.spBackground;
    walk.bound[3].spNode = bound.spFog;
    for (Walk::Bound& place : walk.bound)
        place.folder = m_baseFolder;
    // Point and spot lights are added to every item only after the whole walk, so a light that
    // comes after a shape in the scene still lights that shape.
    VisitChildren(roots, walk);
    AddBoundNodes(walk);
    for (DrawItem& item : walk.list.items)
        item.lights.insert(item.lights.end(), walk.globalLights.begin(), walk.globalLights.end());

    // Only entries used in this walk survive, so a node that has left the scene, or an Inline that
    // is no longer shown, releases its mesh, texture or model.
    const auto purge = [this](auto& cache) {
        for (auto it = cache.begin(); it != cache.end();)
            it = it->second.nLastWalk == m_nWalk ? std::next(it) : cache.erase(it);
    };
    purge(m_meshes);
    purge(m_textures);
    purge(m_inlines);
    return std::move(walk.list);
}

void SceneCompiler::VisitChildren(const std::vector<CComPtr<INodeObject>>& children, Walk& walk) {
    // A DirectionalLight lights its siblings and what they hold, wherever it stands among them.
    const size_t nScope = walk.scopedLights.size();
    // All of the level's DirectionalLights are added before any sibling is visited, so a shape
    // listed before the light is still lit by it. Visit leaves DirectionalLights alone, as
    // VisitGrouping has no branch for them.
    for (const CComPtr<INodeObject>& spChild : children) {
        const SceneNode child(spChild);
        if (child.TypeName() == "DirectionalLight")
            AddLight(child, walk);
    }
    for (const CComPtr<INodeObject>& spChild : children)
        Visit(spChild, walk);
    // Drops the DirectionalLights this level added, so they do not reach the siblings of the
    // enclosing group.
    walk.scopedLights.resize(nScope);
}

void SceneCompiler::Visit(INodeObject* pNode, Walk& walk) {
    const SceneNode node(pNode);
    // A visit is counted even when the depth limit then turns it away.
    if (!node || ++walk.nVisits > kMaxVisits || walk.path.size() >= kMaxDepth)
        return;
    walk.path.emplace_back(pNode);
    // A model read from a file takes its relative urls from that file's folder.
    std::wstring outerFolder;
    const bool bOwnFolder = !node.BaseFolder().empty();
    if (bOwnFolder)
        outerFolder = std::exchange(walk.folder, node.BaseFolder());
    const std::string& type = node.TypeName();
    if (const SceneNode body = node.ProtoBody()) {
        // A PROTO instance shows its body's first node, which stands in the path after it.
        Visit(body.Interface(), walk);
    } else if (type == "Shape") {
        AddShape(node, walk);
    } else if (type == "PointLight" || type == "SpotLight") {
        AddLight(node, walk);
    } else if (walk.proxyOf) {
        VisitGrouping(node, walk);
    } else if (type == "Viewpoint" || type == "NavigationInfo" || type == "Background" ||
               type == "Fog") {
        for (Walk::Bound& bound : walk.bound)
            if (bound.spNode == pNode && !std::exchange(bound.bMet, true)) {
                bound.world = walk.world;
                bound.folder = walk.folder;
            }
    } else {
        VisitGrouping(node, walk);
    }
    if (bOwnFolder)
        walk.folder = std::move(outerFolder);
    walk.path.pop_back();
}

void SceneCompiler::AddBoundNodes(Walk& walk) {
    DrawList& list = walk.list;
    if (const Walk::Bound& bound = walk.bound[0]; bound.spNode) {
        const SceneNode node(bound.spNode);
        list.bHasViewpoint = true;
        list.viewpoint.position = node.Vector("position", {0, 0, 10});
        list.viewpoint.orientation = node.RotationValue("orientation", {});
        // Non-finite values take the default, and others are kept between 0.01 and 3.1 radians.
        list.viewpoint.fFieldOfView =
            Clamped(node.Float("fieldOfView", 0.785398f), 0.01f, 3.1f, 0.785398f);
        list.viewpoint.bJump = node.Bool("jump", true);
        list.viewpoint.world = bound.world;
        list.viewpoint.spNode = bound.spNode;
    }
    if (const Walk::Bound& bound = walk.bound[1]; bound.spNode) {
        const SceneNode node(bound.spNode);
        list.navigation = SceneNavigation{node.Bool("headlight", true), node.Float("speed", 1),
                                          node.Strings("type"), node.Floats("avatarSize")};
        list.bHeadlight = list.navigation->bHeadlight;
    }
    if (const Walk::Bound& bound = walk.bound[2]; bound.spNode) {
        const SceneNode node(bound.spNode);
        list.background = ClampedColor(node.ColorValue("skyColor", {}), {});
        list.backgroundSphere = BackgroundOf(node, bound.world);
        // The panorama goes into the sphere just stored in list.backgroundSphere.
        LoadPanorama(node, bound.folder, *list.backgroundSphere);
    }
    if (const Walk::Bound& bound = walk.bound[3]; bound.spNode)
        list.fog = FogOf(SceneNode(bound.spNode), bound.world);
}

void SceneCompiler::LoadPanorama(const SceneNode& background, const std::wstring& folder,
                                 BackgroundSphere& sphere) {
    constexpr std::string_view kFaceFields[] = {"frontUrl", "backUrl", "leftUrl",
                                                "rightUrl", "topUrl",  "bottomUrl"};
    // This checks only that the counts match; the order of the names must also match the order of
    // the panorama's faces.
    static_assert(std::size(kFaceFields) == std::tuple_size_v<decltype(sphere.panorama)>);
    // For each face, urls are tried in order until one maps to a local path whose image loads.
    for (size_t nFace = 0; nFace < std::size(kFaceFields); ++nFace)
        for (const std::wstring& url : background.Strings(kFaceFields[nFace])) {
            const std::wstring path = LocalPathOfUrl(url, folder);
            // The images meet at the cube's edges: they do not repeat.
            if (!path.empty() && (sphere.panorama[nFace] = m_files.Image(path, false, false)))
                break;
        }
}

void SceneCompiler::VisitGrouping(const SceneNode& node, Walk& walk) {
    const std::string& type = node.TypeName();
    // Restored at the end, so a Transform's or Billboard's matrix never reaches the siblings of
    // the node.
    const glm::mat4 outerWorld = walk.world;
    if (type == "Transform") {
        // The local matrix goes on the right, so a child's points are mapped by this Transform
        // first and then by the groups above it.
        walk.world = walk.world * TransformOf(node);
        VisitChildren(node.Children("children"), walk);
    } else if (type == "Group" || type == "Anchor") {
        VisitChildren(node.Children("children"), walk);
    } else if (type == "Collision") {
        VisitChildren(node.Children("children"), walk);
        if (const SceneNode proxy = node.Child("proxy"); proxy && !walk.proxyOf) {
            // The Collision is the last node on the path, as Visit pushed it. A proxy inside a
            // proxy is not visited.
            walk.proxyOf = walk.path.size() - 1;
            Visit(proxy.Interface(), walk);
            walk.proxyOf.reset();
        }
    } else if (type == "Billboard") {
        // The list then depends on where the viewer is.
        walk.list.bFollowsViewer = true;
        walk.world = walk.world * BillboardTurn(node, walk.world, walk.viewer);
        VisitChildren(node.Children("children"), walk);
    } else if (type == "Switch") {
        const std::vector<CComPtr<INodeObject>>& choices = node.Children("choice");
        const int32_t nChoice = node.Int("whichChoice", -1);
        // A whichChoice of -1, or any index past the choices, shows nothing.
        if (nChoice >= 0 && static_cast<size_t>(nChoice) < choices.size())
            Visit(choices[static_cast<size_t>(nChoice)], walk);
    } else if (type == "LOD") {
        walk.list.bFollowsViewer = true;
        const std::vector<CComPtr<INodeObject>>& levels = node.Children("level");
        const std::vector<float>& ranges = node.Floats("range");
        // The distance is measured in the LOD's own coordinates. With ranges 10 and 50, a distance
        // of 30 selects level 1 and a distance of 60 selects level 2. A level past the last one
        // given falls back to the last level.
        const glm::vec3 eye = TransformPoint(InverseAffine(walk.world), walk.viewer.eye);
        const float fDistance = glm::length(eye - node.Vector("center", {}));
        size_t nLevel = 0;
        while (nLevel < ranges.size() && fDistance >= ranges[nLevel])
            ++nLevel;
        if (!levels.empty())
            Visit(levels[std::min(nLevel, levels.size() - 1)], walk);
    } else if (type == "Inline") {
        if (walk.inlineFiles.size() < kMaxInlineNesting) {
            // Held here: walking the scene may replace the cache entry.
            const std::shared_ptr<const InlineModel> spScene = InlineOf(node, walk.folder);
            // An Inline whose file is already being walked further out is skipped, which stops a
            // file from including itself.
            if (spScene && std::find(walk.inlineFiles.begin(), walk.inlineFiles.end(),
                                     spScene->key) == walk.inlineFiles.end()) {
                std::wstring outerFolder = std::exchange(walk.folder, FolderOf(spScene->file));
                walk.inlineFiles.push_back(spScene->key);
                VisitChildren(spScene->roots, walk);
                walk.inlineFiles.pop_back();
                walk.folder = std::move(outerFolder);
            }
        }
    }
    walk.world = outerWorld;
}

void SceneCompiler::AddLight(const SceneNode& node, Walk& walk) {
    // Lights in a proxy, lights that are switched off and lights past the cap are all dropped.
    if (walk.proxyOf || !node.Bool("on", true) || walk.list.lights.size() >= kMaxLights)
        return;
    Light light;
    const std::string& type = node.TypeName();
    light.kind = type == "DirectionalLight" ? LightKind::Directional
                 : type == "SpotLight"      ? LightKind::Spot
                                            : LightKind::Point;
    light.color = ClampedColor(node.ColorValue("color", {1, 1, 1}), {1, 1, 1});
    light.fIntensity = Clamped(node.Float("intensity", 1), 0, 1, 1);
    light.fAmbientIntensity = Clamped(node.Float("ambientIntensity", 0), 0, 1, 0);
    // The position and direction are stored in world coordinates; a zero direction stays zero.
    light.position = TransformPoint(walk.world, node.Vector("location", {}));
    light.direction =
        UnitOrZero(TransformDirection(walk.world, node.Vector("direction", {0, 0, -1})));
    light.attenuation = node.Vector("attenuation", {1, 0, 0});
    light.fRadius = node.Float("radius", 100);
    light.fBeamWidth = Clamped(node.Float("beamWidth", 1.570796f), 0, 1.570796f, 1.570796f);
    light.fCutOffAngle = Clamped(node.Float("cutOffAngle", 0.785398f), 0, 1.570796f, 0.785398f);
    // Fits in 16 bits because of the cap checked above.
    const uint16_t nIndex = static_cast<uint16_t>(walk.list.lights.size());
    walk.list.lights.push_back(light);
    (light.kind == LightKind::Directional ? walk.scopedLights : walk.globalLights)
        .push_back(nIndex);
}

void SceneCompiler::AddShape(const SceneNode& node, Walk& walk) {
    if (walk.list.items.size() + walk.list.proxies.size() >= kMaxItems)
        return;
    // A shape with no geometry, or whose geometry builds no mesh, adds nothing.
    std::shared_ptr<const Mesh> spMesh = MeshOf(node.Child("geometry"));
    if (!spMesh)
        return;
    if (walk.proxyOf) {
        // Keeps the mesh, the transform, the path and the Collision's place on that path, so that
        // a collision can name the Collision node.
        walk.list.proxies.push_back({std::move(spMesh), walk.world, walk.path, *walk.proxyOf});
        return;
    }
    DrawItem item;
    item.spMesh = std::move(spMesh);
    item.world = walk.world;
    const SceneNode appearance = node.Child("appearance");
    item.material = MaterialOf(appearance);
    item.spTexture = TextureOf(appearance.Child("texture"), walk.folder);
    item.textureTransform = TextureTransformOf(appearance.Child("textureTransform"));
    // Only the DirectionalLights in scope at this point; Compile adds the global lights after the
    // walk.
    item.lights = walk.scopedLights;
    item.path = walk.path;
    walk.list.items.push_back(std::move(item));
}

template <class T, class Make>
const T& SceneCompiler::Lookup(Cache<T>& cache, const SceneNode& node, uint64_t nKey, Make make) {
    // Keyed by the node's interface pointer. A stored entry counts as a hit only while its content
    // key still matches.
    const auto it = cache.find(node.Interface());
    if (it != cache.end() && it->second.nKey == nKey) {
        it->second.nLastWalk = m_nWalk;
        return it->second.value;
    }
    // Made before it is stored: making an inlined scene may add entries to the same cache.
    T value = make();
    Cached<T>& entry = cache[node.Interface()];
    // The entry holds a reference to the node, so while the entry exists the node stays alive and
    // its address cannot be reused by another node as a key. A null value is cached too, so a
    // failed build is not retried until the key changes.
    entry = Cached<T>{nKey, std::move(value), CComPtr<INodeObject>(node.Interface()), m_nWalk};
    // This reference stays valid only until the cache next changes.
    return entry.value;
}

std::shared_ptr<const Mesh> SceneCompiler::MeshOf(const SceneNode& geometry) {
    if (!geometry)
        return nullptr;
    // The key covers the geometry node and the nodes that hold its data, so editing its
    // coordinates or colours rebuilds the mesh.
    return Lookup(m_meshes, geometry,
                  ContentKey(geometry, {"coord", "color", "normal", "texCoord", "fontStyle"}),
                  [&] { return BuildGeometry(geometry); });
}

std::shared_ptr<const TextureImage> SceneCompiler::TextureOf(const SceneNode& texture,
                                                             const std::wstring& folder) {
    if (!texture)
        return nullptr;
    // Only the texture's own revision is in the key.
    return Lookup(m_textures, texture, ContentKey(texture, {}),
                  [&]() -> std::shared_ptr<const TextureImage> {
                      const bool bRepeatS = texture.Bool("repeatS", true);
                      const bool bRepeatT = texture.Bool("repeatT", true);
                      if (texture.TypeName() == "ImageTexture") {
                          // One image per file and repeat flags, shared by every texture
                          // naming it.
                          for (const std::wstring& url : texture.Strings("url")) {
                              const std::wstring path = LocalPathOfUrl(url, folder);
                              if (path.empty())
                                  continue;
                              if (auto spImage = m_files.Image(path, bRepeatS, bRepeatT))
                                  return spImage;
                          }
                      } else if (texture.TypeName() == "PixelTexture") {
                          // A PixelTexture's image is made for this texture alone, so the repeat
                          // flags are set on it directly.
                          if (auto spImage = ImageFromPixels(texture.Ints("image"))) {
                              spImage->bRepeatS = bRepeatS;
                              spImage->bRepeatT = bRepeatT;
                              return spImage;
                          }
                      }
                      return nullptr;
                  });
}

const std::shared_ptr<const InlineModel>& SceneCompiler::InlineOf(const SceneNode& node,
                                                                  const std::wstring& folder) {
    return Lookup(m_inlines, node, ContentKey(node, {}), [&] {
        std::shared_ptr<const InlineModel> spModel;
        // The first url that maps to a local path and loads as a model is used; if none does, null
        // is cached.
        for (const std::wstring& url : node.Strings("url")) {
            const std::wstring path = LocalPathOfUrl(url, folder);
            if (!path.empty() && (spModel = m_files.Model(path)))
                break;
        }
        return spModel;
    });
}

} // namespace standin
