// Small vector and random helpers shared by the particle type callbacks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "effects/particle.h"

namespace particletypes {

inline constexpr float kTwoPi = 6.2831855f;
inline constexpr float kPi = 3.1415927f;

inline Vector3 V3Add(const Vector3& a, const Vector3& b) { return Vector3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 V3Sub(const Vector3& a, const Vector3& b) { return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 V3Scale(const Vector3& a, float s) { return Vector3{a.x * s, a.y * s, a.z * s}; }
inline float V3Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float V3Length(const Vector3& a) { return std::sqrt(V3Dot(a, a)); }
inline Vector3 V3Cross(const Vector3& a, const Vector3& b) {
    return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// (v.x / d, v.y / d, v.z / d).
inline Vector3 Vec3Divide(const Vector3& v, float d) { return Vector3{v.x / d, v.y / d, v.z / d}; }
// v / |v|, or the fallback when v has no length.
inline Vector3 UnitOr(const Vector3& v, const Vector3& fallback) {
    const float l = V3Length(v);
    return l > 0.0f && std::isfinite(l) ? Vec3Divide(v, l) : fallback;
}

// Word access of a source record.
inline Vector3 SourceVector(const ParticleSource& s, int first) {
    return Vector3{s.w[first].f, s.w[first + 1].f, s.w[first + 2].f};
}
inline void SetSourceVector(ParticleSource& s, int first, const Vector3& v) {
    s.w[first].f = v.x;
    s.w[first + 1].f = v.y;
    s.w[first + 2].f = v.z;
}

inline float DrawUnit(CParticle& e) { return UnitFromRandom(e.Random()); }
inline float DrawSigned(CParticle& e) { return SignedFromRandom(e.Random()); }

// A point in the unit ball: x signed, y and z by range, drawn again while
// the point lies on or outside the sphere, ten draws at most (the last kept).
inline Vector3 DrawBallPoint(CParticle& e) {
    Vector3 v{};
    for (int attempt = 0; attempt < 10; ++attempt) {
        v.x = DrawSigned(e);
        v.y = RandomRange(e, -1.0f, 1.0f);
        v.z = RandomRange(e, -1.0f, 1.0f);
        if (V3Dot(v, v) < 1.0f)
            break;
    }
    return v;
}

// The same with x and y signed unit numbers and z by range.
inline Vector3 DrawBallPointXY(CParticle& e) {
    Vector3 v{};
    for (int attempt = 0; attempt < 10; ++attempt) {
        v.x = DrawSigned(e);
        v.y = DrawSigned(e);
        v.z = RandomRange(e, -1.0f, 1.0f);
        if (V3Dot(v, v) < 1.0f)
            break;
    }
    return v;
}

// The next frame within its group of four (8, 9, 10, 11, 8, ...).
inline std::int32_t NextInGroupOfFour(std::int32_t frame) { return (frame & ~3) | ((frame + 1) & 3); }

// An alpha table read by life: below 0 reads the first entry, past the end
// the last.
template <std::size_t N>
inline std::uint32_t TableAt(const std::uint32_t (&table)[N], std::int64_t index) {
    return table[std::size_t(std::clamp<std::int64_t>(index, 0, std::int64_t(N) - 1))];
}

inline std::uint32_t Alpha(std::uint32_t colour) { return colour >> 24; }
inline std::uint32_t WithAlpha(std::uint32_t colour, std::int64_t alpha) {
    return (std::uint32_t(std::clamp<std::int64_t>(alpha, 0, 255)) << 24) | (colour & 0xFFFFFFu);
}

} // namespace particletypes
