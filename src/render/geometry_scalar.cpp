// The plain scalar path of the transform stage. Each loop performs exactly
// the float operations of its SSE2 twin, in the same order; automatic
// vectorisation is kept off so that this stays a true one-at-a-time reference.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-vectorize")
#endif

#include <cmath>
#include <limits>

#include "render/geometry_kernels.h"

namespace geometry_detail {

// Takes points one at a time through a matrix, clip tests, the divide to pixels, fog and lighting.
// The helpers up to PackColour sit outside the scalar namespace, so the bounds and rounding rules
// can be shared. A transform runs Apply, then ClipCodeOf where codes are wanted; ProjectOne
// divides by w and leaves 1/w in its place, which FogVertices later turns back into depth.
// Projection must therefore happen once per point, and before fog. Nothing is kept between calls:
// settings and light data come in as arguments.
std::uint8_t ClipCodeOf(float x, float y, float z, float w) {
    std::uint8_t code = 0;
    // The sign bit stands in for a comparison with zero, as in the vector path. A point exactly on
    // the plane, x = -w, sums to +0 and counts as inside.
    if (std::signbit(w + x))
        code |= kClipLeft;
    if (x > w)
        code |= kClipRight;
    if (std::signbit(w + y))
        code |= kClipBottom;
    if (y > w)
        code |= kClipTop;
    // Depth runs from 0 to w, so z is tested alone; a z of -0 gets the near code.
    if (std::signbit(z))
        code |= kClipNear;
    if (z > w)
        code |= kClipFar;
    return code;
}

std::int32_t RoundToInt32(float value) {
    // As the processor's conversion: NaN and out-of-range values give INT32_MIN.
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        return std::numeric_limits<std::int32_t>::min();
    // In the default rounding mode ties go to the even number: 127.5 gives 128, but 2.5 gives 2.
    return static_cast<std::int32_t>(std::nearbyint(value));
}

// The limits must come from at least one point, as infinite start values add up to NaN. The
// corners are kept relative to the centre: low -1 and high 3 give centre 1, first -2 and second 2.
// The radius is the largest half extent of the three axes, not the distance to a corner.
void FinishBounds(BoundsRecord* out, const float low[3], const float high[3]) {
    *out = BoundsRecord{};
    float radius = 0.0f;
    for (int a = 0; a < 3; ++a) {
        out->centre[a] = (low[a] + high[a]) * 0.5f;
        out->first[a] = low[a] - out->centre[a];
        out->second[a] = high[a] - out->centre[a];
        radius = std::fmax(radius, std::fmax(std::fabs(out->first[a]), std::fabs(out->second[a])));
    }
    out->radius = radius;
    out->flags = kBoundsCube | kBoundsBox;
}

// A NaN fails the first comparison and becomes 1, just as with the vector min and max; turning the
// comparison round would make it 0.
float Clamp01(float value) {
    value = value < 1.0f ? value : 1.0f;
    return value > 0.0f ? value : 0.0f;
}

// Alpha takes the top byte, then red, green and blue: 1, 0.5, 0 and 1 become 255, 128, 0 and 255,
// packed as 0xFF8000FF.
std::uint32_t PackColour(float alpha, float red, float green, float blue) {
    const auto channel = [](float v) {
        return static_cast<std::uint32_t>(RoundToInt32(Clamp01(v) * 255.0f));
    };
    return channel(alpha) << 24 | channel(red) << 16 | channel(green) << 8 | channel(blue);
}

namespace scalar {
namespace {

struct Clip4 {
    float x, y, z, w;
};

// Multiplies each row by (x, y, z, 1), so elements 3, 7, 11 and 15 are the translation. The
// brackets fix the order of the sums; another order can change the last bit.
Clip4 Apply(const Matrix4& m, float x, float y, float z) {
    const float* a = m.m;
    return {((a[0] * x + a[1] * y) + a[2] * z) + a[3], ((a[4] * x + a[5] * y) + a[6] * z) + a[7],
            ((a[8] * x + a[9] * y) + a[10] * z) + a[11], ((a[12] * x + a[13] * y) + a[14] * z) + a[15]};
}

void ProjectOne(const Settings& s, float& x, float& y, float& z, float& w) {
    const float rhw = 1.0f / w;
    x = (x * rhw) * s.halfWidth + s.halfWidth;
    // Flips y, since pixel rows run downwards: y = w lands on 0 and y = -w on twice halfHeight.
    y = s.halfHeight - (y * rhw) * s.halfHeight;
    z = z * rhw;
    w = rhw;
}

// A bit left in all means that the points share one plane they are beyond. With one point past the
// left plane and one past the right, all is 0 and any is not, so the shape between them may still
// be visible and counts as crossing.
int ClipResult(std::uint32_t all, std::uint32_t any, std::uint32_t count) {
    if (count == 0 || all != 0)
        return kClipOutside;
    return any == 0 ? kClipInside : kClipCrossing;
}

} // namespace

int TransformClipBlocks(const Settings& s, const Matrix4& m, const PositionBlock* blocks, PointRecord* out,
                        std::uint8_t* codes, std::uint32_t blockCount, bool projectInside) {
    std::uint32_t all = kClipAll, any = 0;
    for (std::uint32_t b = 0; b < blockCount; ++b)
        for (int j = 0; j < 4; ++j) {
            const Clip4 c = Apply(m, blocks[b].x[j], blocks[b].y[j], blocks[b].z[j]);
            const std::uint8_t code = ClipCodeOf(c.x, c.y, c.z, c.w);
            out[4 * b + j] = {c.x, c.y, c.z, c.w};
            codes[4 * b + j] = code;
            all &= code;
            any |= code;
        }
    const int result = ClipResult(all, any, blockCount);
    // Projection waits for the verdict on the whole set, because a crossing shape must stay in
    // clip space to be clipped.
    if (result == kClipInside && projectInside)
        ProjectPoints(s, out, 4 * blockCount);
    return result;
}

int TransformClipPoints(const Settings& s, const Matrix4& m, const PointRecord* points, PointRecord* out,
                        std::uint8_t* codes, std::uint32_t count, bool projectInside) {
    std::uint32_t all = kClipAll, any = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const Clip4 c = Apply(m, points[i].x, points[i].y, points[i].z);
        const std::uint8_t code = ClipCodeOf(c.x, c.y, c.z, c.w);
        out[i] = {c.x, c.y, c.z, c.w};
        codes[i] = code;
        all &= code;
        any |= code;
    }
    const int result = ClipResult(all, any, count);
    if (result == kClipInside && projectInside)
        ProjectPoints(s, out, count);
    return result;
}

void TransformScreenBlocks(const Matrix4& m, const PositionBlock* blocks, PointRecord* out,
                           std::uint32_t blockCount) {
    for (std::uint32_t b = 0; b < blockCount; ++b)
        for (int j = 0; j < 4; ++j) {
            const Clip4 c = Apply(m, blocks[b].x[j], blocks[b].y[j], blocks[b].z[j]);
            // Only the divide is done here, so the matrix itself has to include the viewport
            // mapping. Without a clip test, w must not be zero.
            const float r = 1.0f / c.w;
            out[4 * b + j] = {c.x * r, c.y * r, c.z * r, r};
        }
}

void TransformScreenPoints(const Matrix4& m, const PointRecord* points, PointRecord* out,
                           std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const Clip4 c = Apply(m, points[i].x, points[i].y, points[i].z);
        const float r = 1.0f / c.w;
        out[i] = {c.x * r, c.y * r, c.z * r, r};
    }
}

void TransformProjectPoints(const Settings& s, const Matrix4& m, const PointRecord* points, PointRecord* out,
                            std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        Clip4 c = Apply(m, points[i].x, points[i].y, points[i].z);
        ProjectOne(s, c.x, c.y, c.z, c.w);
        out[i] = {c.x, c.y, c.z, c.w};
    }
}

void TransformPlainBlocks(const Matrix4& m, const PositionBlock* blocks, PointRecord* out,
                          std::uint32_t blockCount) {
    for (std::uint32_t b = 0; b < blockCount; ++b)
        for (int j = 0; j < 4; ++j) {
            const Clip4 c = Apply(m, blocks[b].x[j], blocks[b].y[j], blocks[b].z[j]);
            out[4 * b + j] = {c.x, c.y, c.z, c.w};
        }
}

void ProjectPoints(const Settings& s, PointRecord* points, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i)
        ProjectOne(s, points[i].x, points[i].y, points[i].z, points[i].w);
}

void ProjectVertices(const Settings& s, TexturedVertex* vertices, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i)
        ProjectOne(s, vertices[i].x, vertices[i].y, vertices[i].z, vertices[i].rhw);
}

void FogVertices(const Settings& s, TexturedVertex* vertices, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const float depth = (1.0f / vertices[i].rhw) * s.depthScale;
        float f;
        // With fogEnd 100 and fogInverseRange 1/64, depth 68 gives 32/64 = 0.5 and a fog byte of
        // 128. Without a linear range the fog is a hard edge at fogEnd.
        if (s.fogLinear)
            f = Clamp01((s.fogEnd - depth) * s.fogInverseRange);
        else
            f = depth < s.fogEnd ? 1.0f : 0.0f;
        const std::uint32_t fog = static_cast<std::uint32_t>(RoundToInt32(f * 255.0f));
        const std::uint32_t alpha = vertices[i].specular >> 24;
        // Fog only ever lowers the alpha, so a repeated call with the same settings changes
        // nothing more.
        if (fog < alpha)
            vertices[i].specular = (vertices[i].specular & 0x00FFFFFFu) | fog << 24;
    }
}

void BoundsOfBlocks(BoundsRecord* out, const PositionBlock* blocks, std::uint32_t blockCount) {
    const float inf = std::numeric_limits<float>::infinity();
    float low[3] = {inf, inf, inf}, high[3] = {-inf, -inf, -inf};
    for (std::uint32_t b = 0; b < blockCount; ++b)
        for (int j = 0; j < 4; ++j) {
            const float v[3] = {blocks[b].x[j], blocks[b].y[j], blocks[b].z[j]};
            for (int a = 0; a < 3; ++a) {
                low[a] = v[a] < low[a] ? v[a] : low[a];
                high[a] = v[a] > high[a] ? v[a] : high[a];
            }
        }
    FinishBounds(out, low, high);
}

namespace {

// The light sum may pass 1 on the way; it is clamped once, in PackColour. Alpha comes from the job
// and no light alters it.
std::uint32_t LightOne(const LightJob& job, float px, float py, float pz, float nx, float ny, float nz) {
    float r = job.base[0], g = job.base[1], b = job.base[2];
    for (std::uint32_t i = 0; i < job.lightCount; ++i) {
        const PreparedLight& light = job.lights[i];
        const float* product = light.state->diffuseProduct;
        float f;
        if (light.directional) {
            const float c = (nx * light.direction[0] + ny * light.direction[1]) + nz * light.direction[2];
            f = c > 0.0f ? c : 0.0f;
        } else {
            const float vx = light.position[0] - px, vy = light.position[1] - py, vz = light.position[2] - pz;
            const float q = (vx * vx + vy * vy) + vz * vz;
            // Brightness falls with the squared distance: for a range squared of 64 and q = 16 it
            // is 1 - 16/64 = 0.75.
            const float t = 1.0f - q * light.state->reciprocalRangeSquared;
            const float dot = (nx * vx + ny * vy) + nz * vz;
            float c = dot / std::sqrt(q);
            // A point at the light's own position divides 0 by 0; it is taken as facing the light.
            // This has to precede the clamp below, which would turn the NaN into 0.
            if (!(q > 0.0f))
                c = 1.0f;
            c = c > 0.0f ? c : 0.0f;
            // Past the range t is negative and would take light away, hence the cut to 0.
            f = q < light.state->rangeSquared ? c * t : 0.0f;
        }
        r = r + f * product[0];
        g = g + f * product[1];
        b = b + f * product[2];
    }
    return PackColour(job.alpha, r, g, b);
}

} // namespace

void LightPairs(const LightJob& job, const PositionBlock* positions, const PositionBlock* normals,
                std::uint32_t* colours, const std::uint32_t* pairNormals, const std::uint32_t* pairPositions,
                std::uint32_t pairCount) {
    for (std::uint32_t i = 0; i < pairCount; ++i) {
        // A pair entry holds the block above its two low bits and the lane in them: 13 is block 3,
        // lane 1.
        const PositionBlock& p = positions[pairPositions[i] >> 2];
        const PositionBlock& n = normals[pairNormals[i] >> 2];
        const std::uint32_t lp = pairPositions[i] & 3, ln = pairNormals[i] & 3;
        // Colours are filed by normal, so when a normal occurs in several pairs the last one wins.
        colours[pairNormals[i]] = LightOne(job, p.x[lp], p.y[lp], p.z[lp], n.x[ln], n.y[ln], n.z[ln]);
    }
}

void LightBlocks(const LightJob& job, const PositionBlock* positions, const PositionBlock* normals,
                 std::uint32_t* colours, std::uint32_t blockCount) {
    for (std::uint32_t b = 0; b < blockCount; ++b)
        for (int j = 0; j < 4; ++j)
            colours[4 * b + j] = LightOne(job, positions[b].x[j], positions[b].y[j], positions[b].z[j],
                                          normals[b].x[j], normals[b].y[j], normals[b].z[j]);
}

} // namespace scalar
} // namespace geometry_detail
