// The SSE2 path of the transform stage: four points per step, in the
// position-block layout where the data already comes in rows of four.
#include <emmintrin.h>

#include <cstring>
#include <limits>

#include "render/geometry_kernels.h"

namespace geometry_detail {
namespace simd {
namespace {

// Runs the transform, clip, projection, fog, bounds and lighting steps on four points at once,
// with one coordinate per register. Blocks load straight into that layout, while point records and
// vertices are transposed on the way in and out. Clip codes and bounds gather per lane and are
// folded together after the loop. Where a count need not be a multiple of four, the last one to
// three elements go to the scalar twin. A change to the arithmetic here therefore needs the same
// change there, or results would depend on an element's place in the array.
struct Broadcast {
    // Each register repeats one matrix element four times, so a[4 * r + c] serves row r, column c
    // for four points.
    __m128 a[16];
    explicit Broadcast(const Matrix4& m) {
        for (int i = 0; i < 16; ++i)
            a[i] = _mm_set1_ps(m.m[i]);
    }
};

// Sums in the same order as the scalar Apply; regrouping could change the last bit.
inline __m128 Row(const Broadcast& m, int r, __m128 x, __m128 y, __m128 z) {
    return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m.a[4 * r], x), _mm_mul_ps(m.a[4 * r + 1], y)),
                                 _mm_mul_ps(m.a[4 * r + 2], z)),
                      m.a[4 * r + 3]);
}

// Builds four codes, one per 32-bit lane. The sign tests shift bit 31 down to bit 0 and then up to
// bit 0, 2 or 4, so they rely on kClipLeft, kClipBottom and kClipNear being 1, 4 and 16;
// renumbering those constants means changing the shifts. The other three mask their constant with
// a comparison, which is false for NaN as in the scalar code.
inline __m128i Codes(__m128 x, __m128 y, __m128 z, __m128 w) {
    const __m128i left = _mm_srli_epi32(_mm_castps_si128(_mm_add_ps(w, x)), 31);
    const __m128i right = _mm_and_si128(_mm_castps_si128(_mm_cmpgt_ps(x, w)), _mm_set1_epi32(kClipRight));
    const __m128i bottom = _mm_slli_epi32(_mm_srli_epi32(_mm_castps_si128(_mm_add_ps(w, y)), 31), 2);
    const __m128i top = _mm_and_si128(_mm_castps_si128(_mm_cmpgt_ps(y, w)), _mm_set1_epi32(kClipTop));
    const __m128i nearPlane = _mm_slli_epi32(_mm_srli_epi32(_mm_castps_si128(z), 31), 4);
    const __m128i farPlane = _mm_and_si128(_mm_castps_si128(_mm_cmpgt_ps(z, w)), _mm_set1_epi32(kClipFar));
    return _mm_or_si128(_mm_or_si128(_mm_or_si128(left, right), _mm_or_si128(bottom, top)),
                        _mm_or_si128(nearPlane, farPlane));
}

// Narrows four 32-bit lanes to four bytes, lane 0 first: lanes 1, 0, 4, 0 become bytes 01 00 04
// 00. The saturating packs leave the values alone because codes fit in a byte. memcpy writes them,
// since codes need not be aligned to four bytes.
inline void StoreCodes(std::uint8_t* codes, __m128i c) {
    const __m128i words = _mm_packs_epi32(c, c);
    const __m128i bytes = _mm_packus_epi16(words, words);
    const std::int32_t packed = _mm_cvtsi128_si32(bytes);
    std::memcpy(codes, &packed, 4);
}

// The transpose turns four coordinate registers into four whole records. It relies on x, y, z and
// w being consecutive floats that fill a PointRecord.
inline void StorePoints(PointRecord* out, __m128 x, __m128 y, __m128 z, __m128 w) {
    _MM_TRANSPOSE4_PS(x, y, z, w);
    _mm_storeu_ps(&out[0].x, x);
    _mm_storeu_ps(&out[1].x, y);
    _mm_storeu_ps(&out[2].x, z);
    _mm_storeu_ps(&out[3].x, w);
}

// The inverse of StorePoints. The matrix transforms ignore the loaded w and treat it as 1;
// ProjectPoints needs it for the divide.
inline void LoadPoints(const PointRecord* in, __m128& x, __m128& y, __m128& z, __m128& w) {
    x = _mm_loadu_ps(&in[0].x);
    y = _mm_loadu_ps(&in[1].x);
    z = _mm_loadu_ps(&in[2].x);
    w = _mm_loadu_ps(&in[3].x);
    _MM_TRANSPOSE4_PS(x, y, z, w);
}

struct Projector {
    __m128 halfWidth, halfHeight, one;
    explicit Projector(const Settings& s)
        : halfWidth(_mm_set1_ps(s.halfWidth)), halfHeight(_mm_set1_ps(s.halfHeight)), one(_mm_set1_ps(1.0f)) {
    }
    void Apply(__m128& x, __m128& y, __m128& z, __m128& w) const {
        // A full division, because the faster SSE reciprocal is only an estimate and would not
        // match the scalar bits.
        const __m128 rhw = _mm_div_ps(one, w);
        x = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(x, rhw), halfWidth), halfWidth);
        y = _mm_sub_ps(halfHeight, _mm_mul_ps(_mm_mul_ps(y, rhw), halfHeight));
        z = _mm_mul_ps(z, rhw);
        w = rhw;
    }
};

// The registers hold a separate result per lane, so the four lanes still have to be combined: an
// all of 1, 1, 1, 0 means that some point is within that plane, and gives 0. count may be blocks
// or points, as it is only compared with zero.
int Reduce(__m128i all, __m128i any, std::uint32_t count) {
    alignas(16) std::uint32_t a[4], o[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(a), all);
    _mm_store_si128(reinterpret_cast<__m128i*>(o), any);
    const std::uint32_t allCodes = a[0] & a[1] & a[2] & a[3];
    const std::uint32_t anyCode = o[0] | o[1] | o[2] | o[3];
    if (count == 0 || allCodes != 0)
        return kClipOutside;
    return anyCode == 0 ? kClipInside : kClipCrossing;
}

// Goes through memory, so it is meant for use after a loop and not inside one.
inline float Lane(__m128 v, int i) {
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return f[i];
}

} // namespace

int TransformClipBlocks(const Settings& s, const Matrix4& m, const PositionBlock* blocks, PointRecord* out,
                        std::uint8_t* codes, std::uint32_t blockCount, bool projectInside) {
    const Broadcast mb(m);
    const Projector projector(s);
    __m128i all = _mm_set1_epi32(kClipAll), any = _mm_setzero_si128();
    // While every point so far is inside, the projected points are stored at
    // once (the usual case costs one pass); the first point outside turns the
    // earlier blocks back into clip space.
    bool projecting = projectInside;
    for (std::uint32_t b = 0; b < blockCount; ++b) {
        const __m128 x = _mm_loadu_ps(blocks[b].x), y = _mm_loadu_ps(blocks[b].y),
                     z = _mm_loadu_ps(blocks[b].z);
        __m128 cx = Row(mb, 0, x, y, z), cy = Row(mb, 1, x, y, z), cz = Row(mb, 2, x, y, z),
               cw = Row(mb, 3, x, y, z);
        const __m128i c = Codes(cx, cy, cz, cw);
        all = _mm_and_si128(all, c);
        any = _mm_or_si128(any, c);
        StoreCodes(codes + 4 * b, c);
        if (projecting) {
            // A mask of 0xFFFF means that all four lanes of any are still zero, this block
            // included, so the test must come after any is updated.
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) == 0xFFFF) {
                projector.Apply(cx, cy, cz, cw);
            } else {
                projecting = false;
                // Blocks 0 to b - 1 are transformed again from the source, since multiplying the
                // divide back out would not restore the exact bits. For this, out must not overlap
                // blocks. The current block has not been projected yet and is stored below as it
                // is.
                TransformPlainBlocks(m, blocks, out, b);
            }
        }
        StorePoints(out + 4 * b, cx, cy, cz, cw);
    }
    return Reduce(all, any, blockCount);
}

int TransformClipPoints(const Settings& s, const Matrix4& m, const PointRecord* points, PointRecord* out,
                        std::uint8_t* codes, std::uint32_t count, bool projectInside) {
    const Broadcast mb(m);
    __m128i all = _mm_set1_epi32(kClipAll), any = _mm_setzero_si128();
    std::uint32_t i = 0;
    // For a count of 6 this runs once and leaves points 4 and 5 to the tail.
    for (; i + 4 <= count; i += 4) {
        __m128 x, y, z, w;
        LoadPoints(points + i, x, y, z, w);
        const __m128 cx = Row(mb, 0, x, y, z), cy = Row(mb, 1, x, y, z), cz = Row(mb, 2, x, y, z),
                     cw = Row(mb, 3, x, y, z);
        const __m128i c = Codes(cx, cy, cz, cw);
        all = _mm_and_si128(all, c);
        any = _mm_or_si128(any, c);
        StoreCodes(codes + i, c);
        StorePoints(out + i, cx, cy, cz, cw);
    }
    if (i < count) {
        // The tail through the scalar twin; its result folds into ours.
        const std::uint32_t rest = count - i;
        // The tail is never projected here: whether to project depends on all the points, and
        // ProjectPoints below covers the tail too, so passing true could divide it twice.
        scalar::TransformClipPoints(s, m, points + i, out + i, codes + i, rest, false);
        std::uint32_t a = kClipAll, o = 0;
        for (std::uint32_t k = i; k < count; ++k) {
            a &= codes[k];
            o |= codes[k];
        }
        // The tail's codes are copied into all four lanes, which leaves the fold in Reduce correct
        // because repeating a value changes neither an AND nor an OR.
        all = _mm_and_si128(all, _mm_set1_epi32(static_cast<int>(a)));
        any = _mm_or_si128(any, _mm_set1_epi32(static_cast<int>(o)));
    }
    const int result = Reduce(all, any, count);
    if (result == kClipInside && projectInside)
        ProjectPoints(s, out, count);
    return result;
}

void TransformScreenBlocks(const Matrix4& m, const PositionBlock* blocks, PointRecord* out,
                           std::uint32_t blockCount) {
    const Broadcast mb(m);
    const __m128 one = _mm_set1_ps(1.0f);
    for (std::uint32_t b = 0; b < blockCount; ++b) {
        const __m128 x = _mm_loadu_ps(blocks[b].x), y = _mm_loadu_ps(blocks[b].y),
                     z = _mm_loadu_ps(blocks[b].z);
        // The fourth row comes first because the other three are multiplied by its reciprocal,
        // which is then stored as w.
        const __m128 r = _mm_div_ps(one, Row(mb, 3, x, y, z));
        StorePoints(out + 4 * b, _mm_mul_ps(Row(mb, 0, x, y, z), r), _mm_mul_ps(Row(mb, 1, x, y, z), r),
                    _mm_mul_ps(Row(mb, 2, x, y, z), r), r);
    }
}

void TransformScreenPoints(const Matrix4& m, const PointRecord* points, PointRecord* out,
                           std::uint32_t count) {
    const Broadcast mb(m);
    const __m128 one = _mm_set1_ps(1.0f);
    std::uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128 x, y, z, w;
        LoadPoints(points + i, x, y, z, w);
        const __m128 r = _mm_div_ps(one, Row(mb, 3, x, y, z));
        StorePoints(out + i, _mm_mul_ps(Row(mb, 0, x, y, z), r), _mm_mul_ps(Row(mb, 1, x, y, z), r),
                    _mm_mul_ps(Row(mb, 2, x, y, z), r), r);
    }
    // With a multiple of four, count - i is 0 and the scalar loop does nothing.
    scalar::TransformScreenPoints(m, points + i, out + i, count - i);
}

void TransformProjectPoints(const Settings& s, const Matrix4& m, const PointRecord* points, PointRecord* out,
                            std::uint32_t count) {
    const Broadcast mb(m);
    const Projector projector(s);
    std::uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128 x, y, z, w;
        LoadPoints(points + i, x, y, z, w);
        __m128 cx = Row(mb, 0, x, y, z), cy = Row(mb, 1, x, y, z), cz = Row(mb, 2, x, y, z),
               cw = Row(mb, 3, x, y, z);
        // Projects without looking at clip codes, so the points must have a usable w, neither zero
        // nor behind the viewer.
        projector.Apply(cx, cy, cz, cw);
        StorePoints(out + i, cx, cy, cz, cw);
    }
    scalar::TransformProjectPoints(s, m, points + i, out + i, count - i);
}

// Leaves the points in clip space with their true w. TransformClipBlocks also uses it to take back
// blocks it projected too early.
void TransformPlainBlocks(const Matrix4& m, const PositionBlock* blocks, PointRecord* out,
                          std::uint32_t blockCount) {
    const Broadcast mb(m);
    for (std::uint32_t b = 0; b < blockCount; ++b) {
        const __m128 x = _mm_loadu_ps(blocks[b].x), y = _mm_loadu_ps(blocks[b].y),
                     z = _mm_loadu_ps(blocks[b].z);
        StorePoints(out + 4 * b, Row(mb, 0, x, y, z), Row(mb, 1, x, y, z), Row(mb, 2, x, y, z),
                    Row(mb, 3, x, y, z));
    }
}

// Works in place and replaces w by 1/w, so it must run only once on a set of points.
void ProjectPoints(const Settings& s, PointRecord* points, std::uint32_t count) {
    const Projector projector(s);
    std::uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128 x, y, z, w;
        LoadPoints(points + i, x, y, z, w);
        projector.Apply(x, y, z, w);
        StorePoints(points + i, x, y, z, w);
    }
    scalar::ProjectPoints(s, points + i, count - i);
}

void ProjectVertices(const Settings& s, TexturedVertex* vertices, std::uint32_t count) {
    const Projector projector(s);
    std::uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        TexturedVertex* v = vertices + i;
        // Each load takes the first four floats of a vertex, so x, y, z and rhw have to stay
        // together at x. The other fields are neither read nor written.
        __m128 x = _mm_loadu_ps(&v[0].x), y = _mm_loadu_ps(&v[1].x), z = _mm_loadu_ps(&v[2].x),
               w = _mm_loadu_ps(&v[3].x);
        _MM_TRANSPOSE4_PS(x, y, z, w);
        projector.Apply(x, y, z, w);
        // Transposing again brings back one vertex per register, ready to be stored.
        _MM_TRANSPOSE4_PS(x, y, z, w);
        _mm_storeu_ps(&v[0].x, x);
        _mm_storeu_ps(&v[1].x, y);
        _mm_storeu_ps(&v[2].x, z);
        _mm_storeu_ps(&v[3].x, w);
    }
    scalar::ProjectVertices(s, vertices + i, count - i);
}

void FogVertices(const Settings& s, TexturedVertex* vertices, std::uint32_t count) {
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps(), scale = _mm_set1_ps(255.0f);
    const __m128 depthScale = _mm_set1_ps(s.depthScale), end = _mm_set1_ps(s.fogEnd),
                 inverseRange = _mm_set1_ps(s.fogInverseRange);
    const __m128i low = _mm_set1_epi32(0x00FFFFFF);
    std::uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        TexturedVertex* v = vertices + i;
        // _mm_set_ps takes the highest lane first, hence the reversed order; vertex 0 ends up in
        // lane 0.
        const __m128 rhw = _mm_set_ps(v[3].rhw, v[2].rhw, v[1].rhw, v[0].rhw);
        const __m128 depth = _mm_mul_ps(_mm_div_ps(one, rhw), depthScale);
        __m128 f;
        // min before max, with the constants second, turns a NaN into 1 as Clamp01 does. In the
        // other branch the comparison mask keeps or clears the bits of 1.0.
        if (s.fogLinear)
            f = _mm_max_ps(_mm_min_ps(_mm_mul_ps(_mm_sub_ps(end, depth), inverseRange), one), zero);
        else
            f = _mm_and_ps(_mm_cmplt_ps(depth, end), one);
        const __m128i fog = _mm_cvtps_epi32(_mm_mul_ps(f, scale));
        const __m128i specular =
            _mm_set_epi32(static_cast<int>(v[3].specular), static_cast<int>(v[2].specular),
                          static_cast<int>(v[1].specular), static_cast<int>(v[0].specular));
        // SSE2 has no 32-bit integer minimum. The 16-bit one serves because both values lie in 0
        // to 255, so the upper half of each lane is zero. Alpha 200 with fog 128 gives 128, and
        // alpha 100 stays 100.
        const __m128i alpha = _mm_min_epi16(_mm_srli_epi32(specular, 24), fog);
        alignas(16) std::uint32_t result[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(result),
                        _mm_or_si128(_mm_and_si128(specular, low), _mm_slli_epi32(alpha, 24)));
        for (int k = 0; k < 4; ++k)
            v[k].specular = result[k];
    }
    scalar::FogVertices(s, vertices + i, count - i);
}

void BoundsOfBlocks(BoundsRecord* out, const PositionBlock* blocks, std::uint32_t blockCount) {
    const float inf = std::numeric_limits<float>::infinity();
    __m128 lowX = _mm_set1_ps(inf), lowY = lowX, lowZ = lowX;
    __m128 highX = _mm_set1_ps(-inf), highY = highX, highZ = highX;
    for (std::uint32_t b = 0; b < blockCount; ++b) {
        const __m128 x = _mm_loadu_ps(blocks[b].x), y = _mm_loadu_ps(blocks[b].y),
                     z = _mm_loadu_ps(blocks[b].z);
        // The new value comes first because these instructions return the second operand when
        // either is NaN. A NaN coordinate is thus skipped, while swapped operands would let it
        // replace the limit. All four lanes count, so unused lanes of a last block widen the box
        // unless they repeat real points.
        lowX = _mm_min_ps(x, lowX);
        lowY = _mm_min_ps(y, lowY);
        lowZ = _mm_min_ps(z, lowZ);
        highX = _mm_max_ps(x, highX);
        highY = _mm_max_ps(y, highY);
        highZ = _mm_max_ps(z, highZ);
    }
    const __m128 lows[3] = {lowX, lowY, lowZ}, highs[3] = {highX, highY, highZ};
    float low[3], high[3];
    for (int a = 0; a < 3; ++a) {
        low[a] = inf;
        high[a] = -inf;
        // Folds the four lane limits into one per axis; until here each lane has seen only a
        // quarter of the points.
        for (int j = 0; j < 4; ++j) {
            const float l = Lane(lows[a], j), h = Lane(highs[a], j);
            low[a] = l < low[a] ? l : low[a];
            high[a] = h > high[a] ? h : high[a];
        }
    }
    FinishBounds(out, low, high);
}

namespace {

// Lights four vertices with the steps of LightOne. The kind of light is the same for all four
// lanes, so it can be an ordinary branch, while choices that differ by vertex are made with masks.
inline void LightFour(const LightJob& job, __m128 px, __m128 py, __m128 pz, __m128 nx, __m128 ny, __m128 nz,
                      std::uint32_t* result) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    __m128 r = _mm_set1_ps(job.base[0]), g = _mm_set1_ps(job.base[1]), b = _mm_set1_ps(job.base[2]);
    for (std::uint32_t i = 0; i < job.lightCount; ++i) {
        const PreparedLight& light = job.lights[i];
        const float* product = light.state->diffuseProduct;
        __m128 f;
        if (light.directional) {
            const __m128 c = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, _mm_set1_ps(light.direction[0])),
                                                   _mm_mul_ps(ny, _mm_set1_ps(light.direction[1]))),
                                        _mm_mul_ps(nz, _mm_set1_ps(light.direction[2])));
            // Surfaces facing away get 0 rather than negative light; a NaN also becomes 0, as zero
            // is the second operand.
            f = _mm_max_ps(c, zero);
        } else {
            const __m128 vx = _mm_sub_ps(_mm_set1_ps(light.position[0]), px);
            const __m128 vy = _mm_sub_ps(_mm_set1_ps(light.position[1]), py);
            const __m128 vz = _mm_sub_ps(_mm_set1_ps(light.position[2]), pz);
            const __m128 q =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, vx), _mm_mul_ps(vy, vy)), _mm_mul_ps(vz, vz));
            const __m128 t = _mm_sub_ps(one, _mm_mul_ps(q, _mm_set1_ps(light.state->reciprocalRangeSquared)));
            const __m128 dot =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, vx), _mm_mul_ps(ny, vy)), _mm_mul_ps(nz, vz));
            __m128 c = _mm_div_ps(dot, _mm_sqrt_ps(q));
            const __m128 positive = _mm_cmpgt_ps(q, zero);
            // SSE2 has no blend, so the choice is built from and, andnot and or: lanes with q
            // above 0 keep the cosine, the others get 1. It must come before the max, which would
            // turn the NaN of 0 / 0 into 0.
            c = _mm_or_ps(_mm_and_ps(positive, c), _mm_andnot_ps(positive, one));
            c = _mm_max_ps(c, zero);
            // The mask clears lanes at or beyond the range, where t would be zero or negative. It
            // also drops a NaN distance, since the comparison is then false.
            f = _mm_and_ps(_mm_cmplt_ps(q, _mm_set1_ps(light.state->rangeSquared)), _mm_mul_ps(c, t));
        }
        r = _mm_add_ps(r, _mm_mul_ps(f, _mm_set1_ps(product[0])));
        g = _mm_add_ps(g, _mm_mul_ps(f, _mm_set1_ps(product[1])));
        b = _mm_add_ps(b, _mm_mul_ps(f, _mm_set1_ps(product[2])));
    }
    const __m128 scale = _mm_set1_ps(255.0f);
    const auto channel = [&](__m128 v) {
        // Same clamp and rounding as PackColour, with the constants second so that a NaN channel
        // becomes 255.
        return _mm_cvtps_epi32(_mm_mul_ps(_mm_max_ps(_mm_min_ps(v, one), zero), scale));
    };
    const __m128i alpha = _mm_slli_epi32(channel(_mm_set1_ps(job.alpha)), 24);
    const __m128i packed = _mm_or_si128(_mm_or_si128(alpha, _mm_slli_epi32(channel(r), 16)),
                                        _mm_or_si128(_mm_slli_epi32(channel(g), 8), channel(b)));
    // An unaligned store, because result may point into the caller's colour array, as it does from
    // LightBlocks.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(result), packed);
}

} // namespace

void LightPairs(const LightJob& job, const PositionBlock* positions, const PositionBlock* normals,
                std::uint32_t* colours, const std::uint32_t* pairNormals, const std::uint32_t* pairPositions,
                std::uint32_t pairCount) {
    std::uint32_t i = 0;
    for (; i + 4 <= pairCount; i += 4) {
        alignas(16) float px[4], py[4], pz[4], nx[4], ny[4], nz[4];
        for (int k = 0; k < 4; ++k) {
            // Positions and normals are picked from unrelated blocks and lanes, so they are
            // gathered one by one into aligned arrays before the shared arithmetic.
            const std::uint32_t pi = pairPositions[i + k], ni = pairNormals[i + k];
            const PositionBlock& p = positions[pi >> 2];
            const PositionBlock& n = normals[ni >> 2];
            px[k] = p.x[pi & 3];
            py[k] = p.y[pi & 3];
            pz[k] = p.z[pi & 3];
            nx[k] = n.x[ni & 3];
            ny[k] = n.y[ni & 3];
            nz[k] = n.z[ni & 3];
        }
        alignas(16) std::uint32_t result[4];
        LightFour(job, _mm_load_ps(px), _mm_load_ps(py), _mm_load_ps(pz), _mm_load_ps(nx), _mm_load_ps(ny),
                  _mm_load_ps(nz), result);
        // Stored in rising order, so if a normal occurs twice within the four, the later pair wins
        // as in the scalar loop.
        for (int k = 0; k < 4; ++k)
            colours[pairNormals[i + k]] = result[k];
    }
    // Only the pair lists move on by i. positions, normals and colours keep their start, because
    // the pairs hold indices from the beginning of those arrays.
    scalar::LightPairs(job, positions, normals, colours, pairNormals + i, pairPositions + i, pairCount - i);
}

void LightBlocks(const LightJob& job, const PositionBlock* positions, const PositionBlock* normals,
                 std::uint32_t* colours, std::uint32_t blockCount) {
    // Lane j of a position block belongs to lane j of the same normal block. Whole blocks are
    // written, so colours needs room for 4 * blockCount entries even if the last block is only
    // partly used.
    for (std::uint32_t b = 0; b < blockCount; ++b)
        LightFour(job, _mm_loadu_ps(positions[b].x), _mm_loadu_ps(positions[b].y),
                  _mm_loadu_ps(positions[b].z), _mm_loadu_ps(normals[b].x), _mm_loadu_ps(normals[b].y),
                  _mm_loadu_ps(normals[b].z), colours + 4 * b);
}

} // namespace simd
} // namespace geometry_detail
