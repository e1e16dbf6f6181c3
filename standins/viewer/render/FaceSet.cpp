/*
 * Turns polygons given as indices into a list of points into a triangle mesh that has its own
 * vertex for every face corner. CollectFaces splits coordIndex at negative entries, keeps the
 * faces that have at least three in-range, finite corners and a non-zero normal, and records each
 * face's unit normal. BuildFaceSet then writes a position, a normal, an optional colour and a
 * texture coordinate for each corner of each kept face, and triangulates the face onto those
 * vertices. Normals come from the given list, or, when they are generated with a crease angle
 * above zero, from averaging the faces around each point (FacesAroundPoints, SmoothNormal);
 * otherwise each corner takes its face's normal. Texture coordinates that are missing come from
 * BoxMapping over the kept faces.
 */
#include "FaceSet.h"

#include <algorithm>
#include <cmath>

#include "PolygonTriangulation.h"

namespace standin {

namespace {

// Empty lists that Or returns for a null input pointer, so the builder reads every list the same
// way.
const std::vector<float> kNone;
const std::vector<int32_t> kNoIndex;

// Past this many faces around one point a smooth normal is taken without comparing each pair
// of faces against the crease angle (which is quadratic in that number).
constexpr size_t kMaxCreaseComparisons = 256;

template <class T> const std::vector<T>& Or(const std::vector<T>* p, const std::vector<T>& none) {
    return p ? *p : none;
}

// A kept face: its corners are coordIndex[nBegin, nEnd), with the separator left out.
struct Face {
    size_t nBegin; // position of its first corner in coordIndex
    size_t nEnd;
    size_t nFaceIndex; // counting every face written, for per-face values
    glm::vec3 normal;  // unit normal as drawn (turned for ccw FALSE)
};

// Element i of a list of n-component values, when there is one and every component is a
// finite number (exporters write NaN for what they could not work out).
bool ValueAt(const std::vector<float>& values, int n, int64_t i, float* pOut) {
    // The division rounds down, so a trailing partial value is never read: 7 floats with n 3 hold
    // values 0 and 1 only. A negative index, such as the -1 from ValueIndex for a short index
    // list, fails here.
    if (i < 0 || static_cast<uint64_t>(i) >= values.size() / static_cast<size_t>(n))
        return false;
    const auto first = values.begin() + static_cast<std::ptrdiff_t>(i) * n;
    if (!std::all_of(first, first + n, [](float f) { return std::isfinite(f); }))
        return false;
    std::copy_n(first, n, pOut);
    return true;
}

// The index of a corner's value: from the value's own index list when it has one, otherwise
// the corner's coordinate index (per vertex) or the face's number (per face).
int64_t ValueIndex(const std::vector<int32_t>& ownIndex, const std::vector<int32_t>& coordIndex,
                   bool bPerVertex, size_t nCorner, size_t nFace) {
    // Per vertex, the corner's position c in coordIndex picks the entry; per face, the face number
    // does. With a colorIndex of {2, 0} per face, face 1 takes colour 0.
    const size_t nAt = bPerVertex ? nCorner : nFace;
    if (!ownIndex.empty())
        return nAt < ownIndex.size() ? ownIndex[nAt] : -1;
    // With no index list of its own, a per-vertex value reuses the corner's point index, and a
    // per-face value is taken by the face's own number.
    return bPerVertex ? coordIndex[nCorner] : static_cast<int64_t>(nFace);
}

// Precondition: i is non-negative and below points.size() / 3. CollectFaces checks this for every
// corner of a kept face.
glm::vec3 PointAt(const std::vector<float>& points, int32_t i) {
    const size_t n = static_cast<size_t>(i) * 3;
    return {points[n], points[n + 1], points[n + 2]};
}

std::vector<Face> CollectFaces(const std::vector<float>& points,
                               const std::vector<int32_t>& coordIndex, bool bCcw) {
    std::vector<Face> faces;
    // There is one face per separator, plus one more for a last face that has no trailing -1.
    faces.reserve(static_cast<size_t>(std::count_if(coordIndex.begin(), coordIndex.end(),
                                                    [](int32_t i) { return i < 0; })) +
                  1);
    const size_t nPoints = points.size() / 3;
    size_t nBegin = 0, nFaceIndex = 0;
    std::vector<glm::vec3> corners;
    // The loop runs to coordIndex.size() inclusive, so the end of the list closes a last face just
    // as a -1 would.
    for (size_t i = 0; i <= coordIndex.size(); ++i) {
        if (i < coordIndex.size() && coordIndex[i] >= 0)
            continue;
        // An empty run, from two separators in a row or one at the start, is skipped before
        // ++nFaceIndex, so it takes no face number.
        if (i == nBegin) {
            nBegin = i + 1;
            continue;
        }
        corners.clear();
        // Corners inside a run are non-negative by construction, so the cast to size_t below only
        // has to test the upper bound.
        bool bValid = i - nBegin >= 3;
        for (size_t c = nBegin; bValid && c < i; ++c) {
            bValid = static_cast<size_t>(coordIndex[c]) < nPoints;
            if (bValid) {
                corners.push_back(PointAt(points, coordIndex[c]));
                bValid = IsFinite(corners.back());
            }
        }
        // A face whose corners give a zero normal, such as collinear corners, is dropped too. It
        // is still counted in nFaceIndex, so the faces after it keep their per-face values.
        const glm::vec3 normal = bValid ? UnitOrZero(PolygonNormal(corners)) : glm::vec3{};
        if (glm::dot(normal, normal) > 0)
            faces.push_back({nBegin, i, nFaceIndex, bCcw ? normal : normal * -1.0f});
        ++nFaceIndex;
        nBegin = i + 1;
    }
    return faces;
}

// For each point, the faces that use it, as one list cut into runs.
struct PointFaces {
    std::vector<size_t> offsets; // run of point p: [offsets[p], offsets[p + 1])
    std::vector<uint32_t> faces;
};

PointFaces FacesAroundPoints(const std::vector<Face>& faces, const std::vector<int32_t>& coordIndex,
                             size_t nPoints) {
    PointFaces around;
    around.offsets.assign(nPoints + 1, 0);
    // A counting sort: the number of corners at each point goes into offsets[p + 1], and the
    // running sum below turns those counts into run starts. Counts of {2, 1} give offsets {0, 2,
    // 3}.
    for (const Face& face : faces)
        for (size_t c = face.nBegin; c < face.nEnd; ++c)
            ++around.offsets[static_cast<size_t>(coordIndex[c]) + 1];
    for (size_t p = 0; p < nPoints; ++p)
        around.offsets[p + 1] += around.offsets[p];
    around.faces.resize(around.offsets[nPoints]);
    // fill holds the next free slot in each point's run. A face that uses a point twice is listed
    // twice in that point's run.
    std::vector<size_t> fill(around.offsets.begin(), around.offsets.end() - 1);
    for (size_t f = 0; f < faces.size(); ++f)
        for (size_t c = faces[f].nBegin; c < faces[f].nEnd; ++c)
            around.faces[fill[static_cast<size_t>(coordIndex[c])]++] = static_cast<uint32_t>(f);
    return around;
}

glm::vec3 SmoothNormal(const std::vector<Face>& faces, const PointFaces& around, size_t nPoint,
                       const Face& face, float fCosCrease) {
    const size_t nBegin = around.offsets[nPoint], nEnd = around.offsets[nPoint + 1];
    // Past the limit, every face around the point is averaged, whatever the crease angle.
    const bool bCompare = nEnd - nBegin <= kMaxCreaseComparisons;
    glm::vec3 sum;
    for (size_t i = nBegin; i < nEnd; ++i) {
        const glm::vec3 other = faces[around.faces[i]].normal;
        // Faces within the crease angle of this face add their unit normals; the face itself
        // always does, since its dot is 1. Each face weighs the same, whatever its area.
        if (!bCompare || glm::dot(other, face.normal) >= fCosCrease)
            sum = sum + other;
    }
    const glm::vec3 n = UnitOrZero(sum);
    // Opposed normals can cancel to zero; the corner then takes its face's own normal.
    return glm::dot(n, n) > 0 ? n : face.normal;
}

// Texture coordinates spread over the bounding box: s along its longest side, t along the
// second longest, both from its lower corner.
struct BoxMapping {
    int sAxis = 0, tAxis = 1;
    float fOrigin[3] = {0, 0, 0};
    float fSize = 1;

    explicit BoxMapping(const std::vector<Face>& faces, const std::vector<float>& points,
                        const std::vector<int32_t>& coordIndex) {
        // The box covers only the corners of kept faces, so points that no face uses do not
        // stretch it.
        float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
        for (const Face& face : faces)
            for (size_t c = face.nBegin; c < face.nEnd; ++c)
                for (int k = 0; k < 3; ++k) {
                    const float v = points[static_cast<size_t>(coordIndex[c]) * 3 + k];
                    lo[k] = std::min(lo[k], v);
                    hi[k] = std::max(hi[k], v);
                }
        if (faces.empty())
            return;
        int axes[3] = {0, 1, 2};
        // The stable sort keeps x before y before z on equal extents, so for a cube s runs along x
        // and t along y.
        std::stable_sort(axes, axes + 3,
                         [&](int a, int b) { return hi[a] - lo[a] > hi[b] - lo[b]; });
        sAxis = axes[0];
        tAxis = axes[1];
        std::copy_n(lo, 3, fOrigin);
        // Both s and t are divided by the longest side, so the texture keeps its proportions: a
        // box 4 by 2 gives s from 0 to 1 and t from 0 to 0.5.
        fSize = hi[sAxis] - lo[sAxis] > 0 ? hi[sAxis] - lo[sAxis] : 1;
    }
    void Map(glm::vec3 p, float* st) const {
        const float v[3] = {p.x, p.y, p.z};
        st[0] = (v[sAxis] - fOrigin[sAxis]) / fSize;
        st[1] = (v[tAxis] - fOrigin[tAxis]) / fSize;
    }
};

} // namespace

Mesh BuildFaceSet(const FaceSetInput& input) {
    const std::vector<float>& points = Or(input.pPoints, kNone);
    const std::vector<int32_t>& coordIndex = Or(input.pCoordIndex, kNoIndex);
    const std::vector<float>& colors = Or(input.pColors, kNone);
    const std::vector<float>& normals = Or(input.pNormals, kNone);
    const std::vector<float>& texCoords = Or(input.pTexCoords, kNone);
    const std::vector<int32_t>& colorIndex = Or(input.pColorIndex, kNoIndex);
    const std::vector<int32_t>& normalIndex = Or(input.pNormalIndex, kNoIndex);
    const std::vector<int32_t>& texCoordIndex = Or(input.pTexCoordIndex, kNoIndex);

    Mesh mesh;
    mesh.bSolid = input.bSolid;
    const std::vector<Face> faces = CollectFaces(points, coordIndex, input.bCcw);
    // With nothing drawable, the mesh carries only bSolid.
    if (faces.empty())
        return mesh;
    const bool bColors = colors.size() >= 3;
    const bool bGeneratedNormals = normals.size() < 3;
    // With a crease angle of zero, the adjacency is not built, and the else-if below sees empty
    // offsets, so every corner keeps its face's flat normal.
    const PointFaces around = bGeneratedNormals && input.fCreaseAngle > 0
                                  ? FacesAroundPoints(faces, coordIndex, points.size() / 3)
                                  : PointFaces{};
    // The angle is clamped to pi: at pi or more its cosine is -1, and every face around a point
    // counts.
    const float fCosCrease = std::cos(std::min(input.fCreaseAngle, 3.14159265f));
    const BoxMapping boxMapping(faces, points, coordIndex);
    size_t nCorners = 0, nTriangles = 0;
    for (const Face& face : faces) {
        nCorners += face.nEnd - face.nBegin;
        // The reserve assumes k - 2 triangles for a face of k corners.
        nTriangles += face.nEnd - face.nBegin - 2;
    }
    mesh.positions.reserve(nCorners * 3);
    mesh.normals.reserve(nCorners * 3);
    if (bColors)
        mesh.colors.reserve(nCorners * 3);
    mesh.texCoords.reserve(nCorners * 2);
    mesh.indices.reserve(nTriangles * 3);

    std::vector<glm::vec3> corners;
    for (const Face& face : faces) {
        // Vertices are not shared between faces; each face appends its corners anew, and nFirst
        // shifts the face-local indices of its triangles.
        const uint32_t nFirst = static_cast<uint32_t>(mesh.VertexCount());
        corners.clear();
        for (size_t c = face.nBegin; c < face.nEnd; ++c) {
            const glm::vec3 p = PointAt(points, coordIndex[c]);
            corners.push_back(p);
            mesh.positions.insert(mesh.positions.end(), {p.x, p.y, p.z});

            float n[3] = {face.normal.x, face.normal.y, face.normal.z};
            float given[3];
            // In this file a given normal is used as it is: it is neither normalized nor flipped
            // for ccw FALSE.
            if (!bGeneratedNormals) {
                // A zero normal lights nothing: the face's own takes its place.
                if (ValueAt(normals, 3,
                            ValueIndex(normalIndex, coordIndex, input.bNormalPerVertex, c,
                                       face.nFaceIndex),
                            given) &&
                    (given[0] != 0 || given[1] != 0 || given[2] != 0))
                    std::copy_n(given, 3, n);
            } else if (!around.offsets.empty()) {
                const glm::vec3 smooth = SmoothNormal(
                    faces, around, static_cast<size_t>(coordIndex[c]), face, fCosCrease);
                n[0] = smooth.x, n[1] = smooth.y, n[2] = smooth.z;
            }
            mesh.normals.insert(mesh.normals.end(), n, n + 3);

            if (bColors) {
                float rgb[3] = {1, 1, 1};
                // The result is not needed: a failed lookup leaves rgb white.
                ValueAt(
                    colors, 3,
                    ValueIndex(colorIndex, coordIndex, input.bColorPerVertex, c, face.nFaceIndex),
                    rgb);
                mesh.colors.insert(mesh.colors.end(), rgb, rgb + 3);
            }

            float st[2];
            // Texture coordinates are always per vertex here, so ValueIndex gets true and face 0.
            if (texCoords.size() < 2 ||
                !ValueAt(texCoords, 2, ValueIndex(texCoordIndex, coordIndex, true, c, 0), st))
                boxMapping.Map(p, st);
            mesh.texCoords.insert(mesh.texCoords.end(), st, st + 2);
        }
        const size_t nTriangleStart = mesh.indices.size();
        // Triangulated about the polygon's own orientation, then turned for ccw FALSE.
        TriangulatePolygon(corners, input.bCcw ? face.normal : face.normal * -1.0f, mesh.indices);
        for (size_t i = nTriangleStart; i < mesh.indices.size(); i += 3) {
            mesh.indices[i] += nFirst;
            mesh.indices[i + 1] += nFirst;
            mesh.indices[i + 2] += nFirst;
            // For ccw FALSE, swapping the last two corners reverses each triangle's winding to
            // match the flipped normal.
            if (!input.bCcw)
                std::swap(mesh.indices[i + 1], mesh.indices[i + 2]);
        }
    }
    return mesh;
}

} // namespace standin
