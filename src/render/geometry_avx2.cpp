// The AVX2 path of the transforms: eight points per step, two position blocks
// at a time. Same float operations in the same order as the scalar path (no
// fused multiply-add), so the same bits.
//
// This file alone is compiled for AVX2 and runs only on processors that have
// it. So it must not emit any code another file could share: every helper has
// internal linkage, and no inline function of a header or template is used
// here, because the linker may keep this file's AVX2 copy for the whole
// program and run it on a processor without AVX2.
#include <immintrin.h>

#include "render/geometry_kernels.h"

namespace geometry_detail {
namespace avx2 {
namespace {

struct Broadcast {
    __m256 a[16];
    explicit Broadcast(const Matrix4& m) {
        for (int i = 0; i < 16; ++i)
            a[i] = _mm256_set1_ps(m.m[i]);
    }
};

inline __m256 Row(const Broadcast& m, int r, __m256 x, __m256 y, __m256 z) {
    return _mm256_add_ps(
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m.a[4 * r], x), _mm256_mul_ps(m.a[4 * r + 1], y)),
                      _mm256_mul_ps(m.a[4 * r + 2], z)),
        m.a[4 * r + 3]);
}

inline __m256i Codes(__m256 x, __m256 y, __m256 z, __m256 w) {
    const __m256i left = _mm256_srli_epi32(_mm256_castps_si256(_mm256_add_ps(w, x)), 31);
    const __m256i right =
        _mm256_and_si256(_mm256_castps_si256(_mm256_cmp_ps(x, w, _CMP_GT_OQ)), _mm256_set1_epi32(kClipRight));
    const __m256i bottom = _mm256_and_si256(_mm256_srli_epi32(_mm256_castps_si256(_mm256_add_ps(w, y)), 29),
                                            _mm256_set1_epi32(kClipBottom));
    const __m256i top =
        _mm256_and_si256(_mm256_castps_si256(_mm256_cmp_ps(y, w, _CMP_GT_OQ)), _mm256_set1_epi32(kClipTop));
    const __m256i nearPlane =
        _mm256_and_si256(_mm256_srli_epi32(_mm256_castps_si256(z), 27), _mm256_set1_epi32(kClipNear));
    const __m256i farPlane =
        _mm256_and_si256(_mm256_castps_si256(_mm256_cmp_ps(z, w, _CMP_GT_OQ)), _mm256_set1_epi32(kClipFar));
    return _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(left, right), _mm256_or_si256(bottom, top)),
                           _mm256_or_si256(nearPlane, farPlane));
}

// Eight codes, one per 32-bit lane, as eight bytes in lane order.
inline __m128i CodeBytes(__m256i c) {
    const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(c), _mm256_extracti128_si256(c, 1));
    return _mm_packus_epi16(words, words);
}

// The rows of four 4 x 4 blocks of two 128-bit lanes swapped with the columns,
// each lane on its own.
inline void TransposeLanes(__m256& a, __m256& b, __m256& c, __m256& d) {
    const __m256 t0 = _mm256_unpacklo_ps(a, b), t1 = _mm256_unpackhi_ps(a, b);
    const __m256 t2 = _mm256_unpacklo_ps(c, d), t3 = _mm256_unpackhi_ps(c, d);
    a = _mm256_shuffle_ps(t0, t2, 0x44);
    b = _mm256_shuffle_ps(t0, t2, 0xEE);
    c = _mm256_shuffle_ps(t1, t3, 0x44);
    d = _mm256_shuffle_ps(t1, t3, 0xEE);
}

// Position blocks: the low lanes hold the first block's four points, the high
// lanes the second's.
inline __m256 Pair(const float* first, const float* second) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(first)), _mm_loadu_ps(second), 1);
}

// Stores the points of the first block (four) or of both (eight).
inline void StoreBlockPoints(PointRecord* out, __m256 x, __m256 y, __m256 z, __m256 w, bool both) {
    TransposeLanes(x, y, z, w);
    _mm_storeu_ps(&out[0].x, _mm256_castps256_ps128(x));
    _mm_storeu_ps(&out[1].x, _mm256_castps256_ps128(y));
    _mm_storeu_ps(&out[2].x, _mm256_castps256_ps128(z));
    _mm_storeu_ps(&out[3].x, _mm256_castps256_ps128(w));
    if (both) {
        _mm_storeu_ps(&out[4].x, _mm256_extractf128_ps(x, 1));
        _mm_storeu_ps(&out[5].x, _mm256_extractf128_ps(y, 1));
        _mm_storeu_ps(&out[6].x, _mm256_extractf128_ps(z, 1));
        _mm_storeu_ps(&out[7].x, _mm256_extractf128_ps(w, 1));
    }
}

inline void StoreBlockCodes(std::uint8_t* codes, __m256i c, bool both) {
    const __m128i bytes = CodeBytes(c);
    if (both)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(codes), bytes);
    else
        _mm_storeu_si32(codes, bytes);
}

// Point records: eight consecutive records become lanes in the order
// 0 2 4 6 | 1 3 5 7, which needs no shuffle across the two 128-bit lanes.
inline void LoadRecords(const PointRecord* in, __m256& x, __m256& y, __m256& z, __m256& w) {
    x = _mm256_loadu_ps(&in[0].x);
    y = _mm256_loadu_ps(&in[2].x);
    z = _mm256_loadu_ps(&in[4].x);
    w = _mm256_loadu_ps(&in[6].x);
    TransposeLanes(x, y, z, w);
}

inline void StoreRecords(PointRecord* out, __m256 x, __m256 y, __m256 z, __m256 w) {
    TransposeLanes(x, y, z, w);
    _mm256_storeu_ps(&out[0].x, x);
    _mm256_storeu_ps(&out[2].x, y);
    _mm256_storeu_ps(&out[4].x, z);
    _mm256_storeu_ps(&out[6].x, w);
}

inline void StoreRecordCodes(std::uint8_t* codes, __m256i c) {
    // Bytes 0 2 4 6 1 3 5 7 back into order.
    const __m128i bytes = CodeBytes(c);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(codes), _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 4)));
}

struct Projector {
    __m256 halfWidth, halfHeight, one;
    explicit Projector(const Settings& s)
        : halfWidth(_mm256_set1_ps(s.halfWidth)), halfHeight(_mm256_set1_ps(s.halfHeight)),
          one(_mm256_set1_ps(1.0f)) {}
    void Apply(__m256& x, __m256& y, __m256& z, __m256& w) const {
        const __m256 rhw = _mm256_div_ps(one, w);
        x = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(x, rhw), halfWidth), halfWidth);
        y = _mm256_sub_ps(halfHeight, _mm256_mul_ps(_mm256_mul_ps(y, rhw), halfHeight));
        z = _mm256_mul_ps(z, rhw);
        w = rhw;
    }
};

int Reduce(__m256i all, __m256i any, std::uint32_t count) {
    const __m128i all4 = _mm_and_si128(_mm256_castsi256_si128(all), _mm256_extracti128_si256(all, 1));
    const __m128i any4 = _mm_or_si128(_mm256_castsi256_si128(any), _mm256_extracti128_si256(any, 1));
    const __m128i all2 = _mm_and_si128(all4, _mm_srli_si128(all4, 8));
    const __m128i any2 = _mm_or_si128(any4, _mm_srli_si128(any4, 8));
    const std::uint32_t allCodes =
        static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_and_si128(all2, _mm_srli_si128(all2, 4))));
    const std::uint32_t anyCode =
        static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_or_si128(any2, _mm_srli_si128(any2, 4))));
    if (count == 0 || allCodes != 0)
        return kClipOutside;
    return anyCode == 0 ? kClipInside : kClipCrossing;
}

// The codes of the scalar tail of a point-record loop, folded into the lanes.
void FoldTail(const std::uint8_t* codes, std::uint32_t count, __m256i& all, __m256i& any) {
    std::uint32_t a = kClipAll, o = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        a &= codes[k];
        o |= codes[k];
    }
    all = _mm256_and_si256(all, _mm256_set1_epi32(static_cast<int>(a)));
    any = _mm256_or_si256(any, _mm256_set1_epi32(static_cast<int>(o)));
}

} // namespace

int TransformClipBlocks(const Settings& s, const Matrix4& m, const PositionBlock* blocks, PointRecord* out,
                        std::uint8_t* codes, std::uint32_t blockCount, bool projectInside) {
    const Broadcast mb(m);
    const Projector projector(s);
    __m256i all = _mm256_set1_epi32(kClipAll), any = _mm256_setzero_si256();
    // While every point so far is inside, the projected points are stored at
    // once (the usual case costs one pass); the first point outside turns the
    // earlier blocks back into clip space.
    bool projecting = projectInside;
    for (std::uint32_t b = 0; b < blockCount; b += 2) {
        // An odd last block is taken twice; its copy is never stored, and
        // leaves the AND and OR of the codes as they are.
        const bool both = b + 1 < blockCount;
        const PositionBlock& first = blocks[b];
        const PositionBlock& second = blocks[both ? b + 1 : b];
        const __m256 x = Pair(first.x, second.x), y = Pair(first.y, second.y), z = Pair(first.z, second.z);
        __m256 cx = Row(mb, 0, x, y, z), cy = Row(mb, 1, x, y, z), cz = Row(mb, 2, x, y, z),
               cw = Row(mb, 3, x, y, z);
        const __m256i c = Codes(cx, cy, cz, cw);
        all = _mm256_and_si256(all, c);
        any = _mm256_or_si256(any, c);
        StoreBlockCodes(codes + 4 * b, c, both);
        if (projecting) {
            if (_mm256_testz_si256(any, any)) {
                projector.Apply(cx, cy, cz, cw);
            } else {
                projecting = false;
                TransformPlainBlocks(m, blocks, out, b);
            }
        }
        StoreBlockPoints(out + 4 * b, cx, cy, cz, cw, both);
    }
    return Reduce(all, any, blockCount);
}

int TransformClipPoints(const Settings& s, const Matrix4& m, const PointRecord* points, PointRecord* out,
                        std::uint8_t* codes, std::uint32_t count, bool projectInside) {
    const Broadcast mb(m);
    __m256i all = _mm256_set1_epi32(kClipAll), any = _mm256_setzero_si256();
    std::uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256 x, y, z, w;
        LoadRecords(points + i, x, y, z, w);
        const __m256 cx = Row(mb, 0, x, y, z), cy = Row(mb, 1, x, y, z), cz = Row(mb, 2, x, y, z),
                     cw = Row(mb, 3, x, y, z);
        const __m256i c = Codes(cx, cy, cz, cw);
        all = _mm256_and_si256(all, c);
        any = _mm256_or_si256(any, c);
        StoreRecordCodes(codes + i, c);
        StoreRecords(out + i, cx, cy, cz, cw);
    }
    if (i < count) {
        scalar::TransformClipPoints(s, m, points + i, out + i, codes + i, count - i, false);
        FoldTail(codes + i, count - i, all, any);
    }
    const int result = Reduce(all, any, count);
    if (result == kClipInside && projectInside)
        ProjectPoints(s, out, count);
    return result;
}

void TransformScreenBlocks(const Matrix4& m, const PositionBlock* blocks, PointRecord* out,
                           std::uint32_t blockCount) {
    const Broadcast mb(m);
    const __m256 one = _mm256_set1_ps(1.0f);
    for (std::uint32_t b = 0; b < blockCount; b += 2) {
        const bool both = b + 1 < blockCount;
        const PositionBlock& first = blocks[b];
        const PositionBlock& second = blocks[both ? b + 1 : b];
        const __m256 x = Pair(first.x, second.x), y = Pair(first.y, second.y), z = Pair(first.z, second.z);
        const __m256 r = _mm256_div_ps(one, Row(mb, 3, x, y, z));
        StoreBlockPoints(out + 4 * b, _mm256_mul_ps(Row(mb, 0, x, y, z), r),
                         _mm256_mul_ps(Row(mb, 1, x, y, z), r), _mm256_mul_ps(Row(mb, 2, x, y, z), r), r,
                         both);
    }
}

void TransformScreenPoints(const Matrix4& m, const PointRecord* points, PointRecord* out,
                           std::uint32_t count) {
    const Broadcast mb(m);
    const __m256 one = _mm256_set1_ps(1.0f);
    std::uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256 x, y, z, w;
        LoadRecords(points + i, x, y, z, w);
        const __m256 r = _mm256_div_ps(one, Row(mb, 3, x, y, z));
        StoreRecords(out + i, _mm256_mul_ps(Row(mb, 0, x, y, z), r), _mm256_mul_ps(Row(mb, 1, x, y, z), r),
                     _mm256_mul_ps(Row(mb, 2, x, y, z), r), r);
    }
    scalar::TransformScreenPoints(m, points + i, out + i, count - i);
}

void TransformProjectPoints(const Settings& s, const Matrix4& m, const PointRecord* points, PointRecord* out,
                            std::uint32_t count) {
    const Broadcast mb(m);
    const Projector projector(s);
    std::uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256 x, y, z, w;
        LoadRecords(points + i, x, y, z, w);
        __m256 cx = Row(mb, 0, x, y, z), cy = Row(mb, 1, x, y, z), cz = Row(mb, 2, x, y, z),
               cw = Row(mb, 3, x, y, z);
        projector.Apply(cx, cy, cz, cw);
        StoreRecords(out + i, cx, cy, cz, cw);
    }
    scalar::TransformProjectPoints(s, m, points + i, out + i, count - i);
}

void TransformPlainBlocks(const Matrix4& m, const PositionBlock* blocks, PointRecord* out,
                          std::uint32_t blockCount) {
    const Broadcast mb(m);
    for (std::uint32_t b = 0; b < blockCount; b += 2) {
        const bool both = b + 1 < blockCount;
        const PositionBlock& first = blocks[b];
        const PositionBlock& second = blocks[both ? b + 1 : b];
        const __m256 x = Pair(first.x, second.x), y = Pair(first.y, second.y), z = Pair(first.z, second.z);
        StoreBlockPoints(out + 4 * b, Row(mb, 0, x, y, z), Row(mb, 1, x, y, z), Row(mb, 2, x, y, z),
                         Row(mb, 3, x, y, z), both);
    }
}

void ProjectPoints(const Settings& s, PointRecord* points, std::uint32_t count) {
    const Projector projector(s);
    std::uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256 x, y, z, w;
        LoadRecords(points + i, x, y, z, w);
        projector.Apply(x, y, z, w);
        StoreRecords(points + i, x, y, z, w);
    }
    scalar::ProjectPoints(s, points + i, count - i);
}

} // namespace avx2
} // namespace geometry_detail
