#include "Interpolators.h"

#include <algorithm>
#include <cmath>

#include "math/Rotation.h"

namespace standin {

namespace {

void Lerp(const float* a, const float* b, int n, float t, float* out) {
    for (int i = 0; i < n; ++i)
        out[i] = a[i] + (b[i] - a[i]) * t;
}

glm::vec3 RgbToHsv(const float* rgb) {
    const float maxC = std::max({rgb[0], rgb[1], rgb[2]});
    const float minC = std::min({rgb[0], rgb[1], rgb[2]});
    const float delta = maxC - minC;
    float hue = 0.0f;
    if (delta > 0.0f) {
        if (maxC == rgb[0])
            hue = std::fmod((rgb[1] - rgb[2]) / delta + 6.0f, 6.0f);
        else if (maxC == rgb[1])
            hue = (rgb[2] - rgb[0]) / delta + 2.0f;
        else
            hue = (rgb[0] - rgb[1]) / delta + 4.0f;
    }
    return {hue, maxC > 0.0f ? delta / maxC : 0.0f, maxC}; // hue in sixths of the circle
}

// A hue in sixths of the circle brought into [0, 6). Colours beyond any range (infinity read
// from the file) give a hue that is not a number: it counts as red rather than reach an index.
float HueInCircle(float hue) {
    if (!std::isfinite(hue))
        return 0.0f;
    const float sector = std::fmod(hue, 6.0f);
    return sector < 0.0f ? sector + 6.0f : sector;
}

void HsvToRgb(const glm::vec3& hsv, float* rgb) {
    const float value = hsv[2];
    const float chroma = value * hsv[1];
    const float sector = HueInCircle(hsv[0]);
    const float x = chroma * (1.0f - std::fabs(std::fmod(sector, 2.0f) - 1.0f));
    const float m = value - chroma;
    const glm::vec3 sectors[6] = {{chroma, x, 0}, {x, chroma, 0}, {0, chroma, x},
                                  {0, x, chroma}, {x, 0, chroma}, {chroma, 0, x}};
    const glm::vec3& base = sectors[std::min(5, static_cast<int>(sector))];
    for (int i = 0; i < 3; ++i)
        rgb[i] = base[i] + m;
}

// Hue goes the short way round; a grey end takes the other end's hue so it does not drift.
void BlendHsv(const float* a, const float* b, float t, float* out) {
    glm::vec3 from = RgbToHsv(a);
    glm::vec3 to = RgbToHsv(b);
    if (from[1] == 0.0f)
        from[0] = to[0];
    if (to[1] == 0.0f)
        to[0] = from[0];
    float hueStep = to[0] - from[0];
    if (hueStep > 3.0f)
        hueStep -= 6.0f;
    else if (hueStep < -3.0f)
        hueStep += 6.0f;
    HsvToRgb(
        {from[0] + hueStep * t, from[1] + (to[1] - from[1]) * t, from[2] + (to[2] - from[2]) * t},
        out);
}

// Great-circle blend of two unit vectors; nearly equal ends blend linearly.
glm::vec3 BlendOnSphere(glm::vec3 a, glm::vec3 b, float t) {
    const float cosAngle = std::clamp(glm::dot(a, b), -1.0f, 1.0f);
    if (cosAngle > 0.9995f)
        return UnitOrZero(glm::mix(a, b, t));
    const float angle = std::acos(cosAngle);
    const float sinAngle = std::sin(angle);
    return (std::sin((1.0f - t) * angle) * a + std::sin(t * angle) * b) / sinAngle;
}

// The shorter arc between two key rotations. A blend that rotates by nothing keeps the first
// key's axis, so that an animation passing through no rotation does not flip its axis to +Z.
void BlendRotation(const float* a, const float* b, float t, float* out) {
    const glm::vec3 fromAxis = glm::make_vec3(a);
    const glm::quat from = ToQuaternion({fromAxis, a[3]});
    const glm::quat to = ToQuaternion({glm::make_vec3(b), b[3]});
    Rotation blended = ToRotation(glm::slerp(from, to, t));
    if (blended.fAngle == 0 && UnitOrZero(fromAxis) != glm::vec3())
        blended.axis = UnitOrZero(fromAxis);
    out[0] = blended.axis.x;
    out[1] = blended.axis.y;
    out[2] = blended.axis.z;
    out[3] = blended.fAngle;
}

void BlendValue(Blend blend, int nComponents, const float* a, const float* b, float t, float* out) {
    switch (blend) {
    case Blend::Linear:
        Lerp(a, b, nComponents, t, out);
        break;
    case Blend::HsvColor:
        BlendHsv(a, b, t, out);
        break;
    case Blend::UnitVector: {
        const glm::vec3 blended =
            BlendOnSphere(UnitOrZero(glm::make_vec3(a)), UnitOrZero(glm::make_vec3(b)), t);
        std::copy_n(glm::value_ptr(blended), 3, out);
        break;
    }
    case Blend::Rotation:
        BlendRotation(a, b, t, out);
        break;
    }
}

} // namespace

std::optional<KeySpan> FindKeySpan(const std::vector<float>& keys, float fraction) {
    if (keys.empty() || std::isnan(fraction))
        return std::nullopt;
    if (fraction <= keys.front())
        return KeySpan{0, 0.0f};
    if (fraction >= keys.back())
        return KeySpan{keys.size() - 1, 0.0f};
    // The first key after the fraction. Keys that are not numbers leave the list unordered, so
    // the search may end at either end: those ends are taken as they are.
    const size_t nAfter =
        static_cast<size_t>(std::upper_bound(keys.begin(), keys.end(), fraction) - keys.begin());
    if (nAfter == 0)
        return KeySpan{0, 0.0f};
    if (nAfter == keys.size())
        return KeySpan{keys.size() - 1, 0.0f};
    const size_t nFirst = nAfter - 1;
    // Between infinite keys, or beside a key that is not a number, the weight is no number
    // either: the earlier key's value holds.
    const float weight = (fraction - keys[nFirst]) / (keys[nAfter] - keys[nFirst]);
    return KeySpan{nFirst, weight > 0.0f && weight <= 1.0f ? weight : 0.0f};
}

std::optional<std::vector<float>> Interpolate(Blend blend, int nComponents,
                                              const std::vector<float>& keys,
                                              const std::vector<float>& keyValues, bool bList,
                                              float fraction) {
    const std::optional<KeySpan> span = FindKeySpan(keys, fraction);
    if (!span)
        return std::nullopt;
    const size_t nComponentsPerKey = static_cast<size_t>(nComponents);
    const size_t nValuesPerKey =
        bList ? keyValues.size() / (keys.size() * nComponentsPerKey) : size_t{1};
    const size_t nStride = nValuesPerKey * nComponentsPerKey;
    if (keyValues.size() < keys.size() * nStride)
        return std::nullopt;
    std::vector<float> result(nStride);
    const float* pFirst = keyValues.data() + span->nFirst * nStride;
    if (span->fWeight == 0.0f) {
        std::copy(pFirst, pFirst + nStride, result.begin());
        return result;
    }
    for (size_t i = 0; i < nStride; i += nComponentsPerKey)
        BlendValue(blend, nComponents, pFirst + i, pFirst + nStride + i, span->fWeight,
                   result.data() + i);
    return result;
}

} // namespace standin
