#include "Interpolators.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "math/MathTypes.h"

namespace standin {

namespace {

float Dot(const float* a, const float* b, int n) {
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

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

void Normalize(float* v, int n) {
    const float length = std::sqrt(Dot(v, v, n));
    if (length > 0.0f)
        for (int i = 0; i < n; ++i)
            v[i] /= length;
}

// Great-circle blend of two unit vectors (or quaternions); nearly equal ends blend linearly.
void BlendOnSphere(const float* a, const float* b, int n, float t, float* out) {
    const float cosAngle = std::clamp(Dot(a, b, n), -1.0f, 1.0f);
    if (cosAngle > 0.9995f) {
        Lerp(a, b, n, t, out);
        Normalize(out, n);
        return;
    }
    const float angle = std::acos(cosAngle);
    const float sinAngle = std::sin(angle);
    const float wa = std::sin((1.0f - t) * angle) / sinAngle;
    const float wb = std::sin(t * angle) / sinAngle;
    for (int i = 0; i < n; ++i)
        out[i] = wa * a[i] + wb * b[i];
}

using Quaternion = std::array<float, 4>; // x, y, z, w

Quaternion FromAxisAngle(const float* rotation) {
    glm::vec3 axis{rotation[0], rotation[1], rotation[2]};
    Normalize(glm::value_ptr(axis), 3);
    if (Dot(glm::value_ptr(axis), glm::value_ptr(axis), 3) == 0.0f)
        return {0, 0, 0, 1};
    const float half = rotation[3] * 0.5f;
    const float s = std::sin(half);
    return {axis[0] * s, axis[1] * s, axis[2] * s, std::cos(half)};
}

// Back to axis and angle; a rotation by nothing keeps the axis given as a fallback.
void ToAxisAngle(Quaternion q, const float* fallbackAxis, float* rotation) {
    if (q[3] < 0.0f)
        for (float& c : q)
            c = -c;
    const float sinHalf = std::sqrt(Dot(q.data(), q.data(), 3));
    if (sinHalf < 1e-6f) {
        std::copy(fallbackAxis, fallbackAxis + 3, rotation);
        rotation[3] = 0.0f;
        return;
    }
    for (int i = 0; i < 3; ++i)
        rotation[i] = q[static_cast<size_t>(i)] / sinHalf;
    rotation[3] = 2.0f * std::atan2(sinHalf, std::clamp(q[3], -1.0f, 1.0f));
}

void BlendRotation(const float* a, const float* b, float t, float* out) {
    const Quaternion from = FromAxisAngle(a);
    Quaternion to = FromAxisAngle(b);
    if (Dot(from.data(), to.data(), 4) < 0.0f) // the shorter of the two arcs
        for (float& c : to)
            c = -c;
    Quaternion blended{};
    BlendOnSphere(from.data(), to.data(), 4, t, blended.data());
    Normalize(blended.data(), 4);
    ToAxisAngle(blended, a, out);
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
        glm::vec3 from{a[0], a[1], a[2]};
        glm::vec3 to{b[0], b[1], b[2]};
        Normalize(glm::value_ptr(from), 3);
        Normalize(glm::value_ptr(to), 3);
        BlendOnSphere(glm::value_ptr(from), glm::value_ptr(to), 3, t, out);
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
