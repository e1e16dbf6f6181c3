// Extrusion: a 2D cross-section swept along a spine, scaled and turned at each spine point,
// with optional caps; the surface goes through the face-set builder.
#include <cmath>

#include "FaceSet.h"
#include "GeometryBuilder.h"

namespace standin {

namespace {

// The surface has a point per cross-section point per spine point: a few kilobytes of text can
// ask for gigabytes. Beyond a million points (about 150 MB of mesh while it is built) the
// extrusion is not drawn.
constexpr size_t kMaxExtrusionPoints = 1'000'000;

bool SamePoint(glm::vec3 a, glm::vec3 b) noexcept {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The spine-aligned cross-section planes: for each spine point its X, Y and Z axes.
struct SpineFrame {
    glm::vec3 x, y, z;
};

std::vector<SpineFrame> SpineFrames(const std::vector<glm::vec3>& spine) {
    const size_t n = spine.size();
    const bool bClosed = SamePoint(spine.front(), spine.back());
    std::vector<SpineFrame> frames(n);
    for (size_t i = 0; i < n; ++i) {
        glm::vec3 y;
        if (i > 0 && i + 1 < n)
            y = spine[i + 1] - spine[i - 1];
        else if (bClosed)
            y = spine[1] - spine[n - 2];
        else
            y = i == 0 ? spine[1] - spine[0] : spine[n - 1] - spine[n - 2];
        frames[i].y = UnitOrZero(y);
        glm::vec3 z;
        if (i > 0 && i + 1 < n)
            z = glm::cross(spine[i + 1] - spine[i], spine[i - 1] - spine[i]);
        else if (bClosed && n > 2)
            z = glm::cross(spine[1] - spine[0], spine[n - 2] - spine[0]);
        frames[i].z = UnitOrZero(z);
    }
    // Open ends take their neighbour's Z; a collinear point takes the previous one's; Z turns
    // to stay on the side of the previous one.
    if (!bClosed && n > 2) {
        frames[0].z = frames[1].z;
        frames[n - 1].z = frames[n - 2].z;
    }
    for (size_t i = 1; i < n; ++i) {
        if (glm::dot(frames[i].z, frames[i].z) == 0)
            frames[i].z = frames[i - 1].z;
        else if (glm::dot(frames[i].z, frames[i - 1].z) < 0)
            frames[i].z = frames[i].z * -1.0f;
    }
    if (glm::dot(frames[0].z, frames[0].z) == 0) {
        for (const SpineFrame& frame : frames)
            if (glm::dot(frame.z, frame.z) > 0) {
                frames[0].z = frame.z;
                break;
            }
    }
    // A straight spine: the cross-section turns with the rotation from +Y to the spine.
    if (glm::dot(frames[0].z, frames[0].z) == 0) {
        const glm::vec3 direction = frames[0].y;
        const glm::vec3 axis = glm::cross({0, 1, 0}, direction);
        const float fAngle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, direction.y)));
        const glm::mat4 turn = glm::length(axis) > 1e-6f
                                   ? RotationMatrix({axis, fAngle})
                                   : glm::scale(glm::mat4(), {1, direction.y < 0 ? -1.0f : 1, 1});
        for (SpineFrame& frame : frames)
            frame.z = UnitOrZero(TransformDirection(turn, {0, 0, 1}));
    }
    for (SpineFrame& frame : frames) {
        if (glm::dot(frame.y, frame.y) == 0)
            frame.y = {0, 1, 0};
        frame.x = UnitOrZero(glm::cross(frame.y, frame.z));
    }
    return frames;
}

// The length along a polyline up to each of its points, as a fraction of the whole.
std::vector<float> CumulativeLengths(const std::vector<glm::vec3>& points) {
    std::vector<float> lengths(points.size(), 0);
    for (size_t i = 1; i < points.size(); ++i)
        lengths[i] = lengths[i - 1] + glm::length(points[i] - points[i - 1]);
    const float fTotal = lengths.back() > 0 ? lengths.back() : 1;
    for (float& f : lengths)
        f /= fTotal;
    return lengths;
}

} // namespace

Mesh BuildExtrusion(const SceneNode& node) {
    const std::vector<float>& crossValues = node.Floats("crossSection");
    const std::vector<float>& spineValues = node.Floats("spine");
    const std::vector<float>& scaleValues = node.Floats("scale");
    const std::vector<float>& orientationValues = node.Floats("orientation");
    std::vector<glm::vec3> cross; // in the XZ plane of the cross-section
    for (size_t i = 0; i + 1 < crossValues.size(); i += 2)
        cross.push_back({crossValues[i], 0, crossValues[i + 1]});
    std::vector<glm::vec3> spine;
    for (size_t i = 0; i + 2 < spineValues.size(); i += 3)
        spine.push_back({spineValues[i], spineValues[i + 1], spineValues[i + 2]});
    if (cross.size() < 2 || spine.size() < 2 || cross.size() > kMaxExtrusionPoints / spine.size())
        return {};
    for (const glm::vec3& p : spine)
        if (!IsFinite(p))
            return {};
    for (const glm::vec3& c : cross)
        if (!IsFinite(c))
            return {};

    const std::vector<SpineFrame> frames = SpineFrames(spine);
    const size_t nCross = cross.size(), nSpine = spine.size();
    std::vector<float> points;
    points.reserve(nCross * nSpine * 3);
    for (size_t i = 0; i < nSpine; ++i) {
        const size_t nScale = scaleValues.size() >= 2 * nSpine ? i : 0;
        const float sx = scaleValues.size() >= 2 ? scaleValues[2 * nScale] : 1;
        const float sz = scaleValues.size() >= 2 ? scaleValues[2 * nScale + 1] : 1;
        const size_t nTurn = orientationValues.size() >= 4 * nSpine ? i : 0;
        const glm::mat4 turn =
            orientationValues.size() >= 4
                ? RotationMatrix({{orientationValues[4 * nTurn], orientationValues[4 * nTurn + 1],
                                   orientationValues[4 * nTurn + 2]},
                                  orientationValues[4 * nTurn + 3]})
                : glm::mat4();
        const SpineFrame& f = frames[i];
        for (const glm::vec3& c : cross) {
            const glm::vec3 local = TransformDirection(turn, {c.x * sx, 0, c.z * sz});
            const glm::vec3 p = spine[i] + f.x * local.x + f.y * local.y + f.z * local.z;
            points.insert(points.end(), {p.x, p.y, p.z});
        }
    }

    // Sides: s along the cross-section, t along the spine, both by length.
    const std::vector<float> sAlong = CumulativeLengths(cross);
    const std::vector<float> tAlong = CumulativeLengths(spine);
    std::vector<float> texCoords;
    std::vector<int32_t> coordIndex, texCoordIndex;
    for (size_t i = 0; i < nSpine; ++i)
        for (size_t j = 0; j < nCross; ++j)
            texCoords.insert(texCoords.end(), {sAlong[j], tAlong[i]});
    for (size_t i = 0; i + 1 < nSpine; ++i)
        for (size_t j = 0; j + 1 < nCross; ++j) {
            const int32_t a = static_cast<int32_t>(i * nCross + j);
            const int32_t nNext = static_cast<int32_t>(nCross);
            const int32_t quad[] = {a, a + 1, a + nNext + 1, a + nNext};
            for (int32_t q : quad) {
                coordIndex.push_back(q);
                texCoordIndex.push_back(q);
            }
            coordIndex.push_back(-1);
            texCoordIndex.push_back(-1);
        }

    // Caps: the cross-section (without its closing point) at each end, mapped by its box.
    const bool bCrossClosed = SamePoint(cross.front(), cross.back());
    const size_t nCapCorners = bCrossClosed ? nCross - 1 : nCross;
    float lo[2] = {cross[0].x, cross[0].z}, hi[2] = {cross[0].x, cross[0].z};
    for (const glm::vec3& c : cross) {
        lo[0] = std::fmin(lo[0], c.x), hi[0] = std::fmax(hi[0], c.x);
        lo[1] = std::fmin(lo[1], c.z), hi[1] = std::fmax(hi[1], c.z);
    }
    const float fCapSize = std::fmax(std::fmax(hi[0] - lo[0], hi[1] - lo[1]), 1e-6f);
    const int32_t nCapTex = static_cast<int32_t>(texCoords.size() / 2);
    for (const glm::vec3& c : cross)
        texCoords.insert(texCoords.end(), {(c.x - lo[0]) / fCapSize, (c.z - lo[1]) / fCapSize});
    const struct {
        bool bOn;
        size_t nSpinePoint;
        bool bReversed;
    } caps[] = {{node.Bool("beginCap", true), 0, true},
                {node.Bool("endCap", true), nSpine - 1, false}};
    for (const auto& cap : caps) {
        if (!cap.bOn || nCapCorners < 3)
            continue;
        for (size_t k = 0; k < nCapCorners; ++k) {
            const size_t j = cap.bReversed ? nCapCorners - 1 - k : k;
            coordIndex.push_back(static_cast<int32_t>(cap.nSpinePoint * nCross + j));
            texCoordIndex.push_back(nCapTex + static_cast<int32_t>(j));
        }
        coordIndex.push_back(-1);
        texCoordIndex.push_back(-1);
    }

    FaceSetInput input;
    input.pPoints = &points;
    input.pCoordIndex = &coordIndex;
    input.pTexCoords = &texCoords;
    input.pTexCoordIndex = &texCoordIndex;
    input.bCcw = node.Bool("ccw", true);
    input.bSolid = node.Bool("solid", true);
    input.fCreaseAngle = node.Float("creaseAngle", 0);
    return BuildFaceSet(input);
}

} // namespace standin
