/*
 * Keeps a map object's parameters as 22 raw 32-bit words, addressed as floats by byte offset, and
 * reduces eleven of them to the 24-byte packed form. Write and Read carry the full 88 bytes in
 * field order, while PackParameterBlock rounds the chosen values to int16 and PackedHitPoints
 * reads the first one back. The SSE2 and plain packing paths follow one rounding rule, so a change
 * to either belongs in both.
 */
#include "mapobjects/map_object_parameters.h"

#include <bit>
#include <cmath>

#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/little_endian.h"
#include "foundation/stream.h"

// The byte offset must be a multiple of 4 from 0 to 84, since it is divided into a word index.
// Armour of kind 2 lies at 32 + 8 * 2 + 4 = 52, which is word 13.
float CMapObjectParameters::Get(int offset) const {
    return std::bit_cast<float>(words[static_cast<std::size_t>(offset / 4)]);
}

void CMapObjectParameters::Set(int offset, float value) {
    words[static_cast<std::size_t>(offset / 4)] = std::bit_cast<std::uint32_t>(value);
}

void CMapObjectParameters::Reset() {
    // Starts at 1, so word 0 keeps its value through a reset.
    for (std::size_t i = 1; i < words.size(); ++i)
        words[i] = 0;
}

void CMapObjectParameters::Write(CStream& stream) const {
    for (std::uint32_t w : words)
        stream.WriteUInt32(w);
}

void CMapObjectParameters::Read(const std::uint8_t* bytes) {
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = GetU32LE(bytes + 4 * i);
}

std::int16_t RoundToInt16(float value) {
    // NaN fails both range comparisons below and would reach the conversion, so it is answered
    // first.
    if (std::isnan(value))
        return 0;
#if defined(__SSE__)
    // Limited first, so that the one conversion instruction (rounding by the
    // current mode, as nearbyint does) stays in range; the result saturates.
    const float limited = value < -40000.0f ? -40000.0f : (value > 40000.0f ? 40000.0f : value);
    const int rounded = _mm_cvtss_si32(_mm_set_ss(limited));
    // An input of 50000 is limited to 40000 and then held at 32767; 2.5 gives 2 in the default
    // rounding mode.
    return static_cast<std::int16_t>(rounded < -32768 ? -32768 : (rounded > 32767 ? 32767 : rounded));
#else
    // Compared before converting: an out-of-range value saturates.
    const float rounded = std::nearbyint(value);
    if (rounded <= -32768.0f)
        return -32768;
    if (rounded >= 32767.0f)
        return 32767;
    return static_cast<std::int16_t>(rounded);
#endif
}

PackedParameters PackParameterBlock(const CMapObjectParameters& block) {
    PackedParameters packed{};
#if defined(__SSE2__)
    // The eleven values four at a time, with RoundToInt16's rule: limited,
    // rounded by the current mode (as nearbyint), NaN made 0, then held to
    // the int16 range by the saturating pack.
    const auto lane = [&block](int offset) { return block.Get(offset); };
    const auto armour = [&block](int kind) { return block.GetArmour(kind); };
    const __m128 values[3] = {
        _mm_setr_ps(lane(CMapObjectParameters::kHitPoints), lane(CMapObjectParameters::kMaxHitPoints),
                    lane(CMapObjectParameters::kValue20), lane(CMapObjectParameters::kValue24)),
        _mm_setr_ps(armour(0), armour(1), armour(2), armour(3)),
        _mm_setr_ps(armour(4), armour(5), armour(6), 0.0f)};
    static_assert(kDamageKinds == 7, "the packed block holds seven armour values");
    __m128i rounded[3];
    for (int i = 0; i < 3; ++i) {
        const __m128 limited =
            _mm_min_ps(_mm_max_ps(values[i], _mm_set1_ps(-40000.0f)), _mm_set1_ps(40000.0f));
        const __m128i whole = _mm_cvtps_epi32(limited);
        // The ordered compare gives all ones for a number and zero for NaN, which clears the lanes
        // where the max step replaced NaN with -40000.
        rounded[i] = _mm_and_si128(whole, _mm_castps_si128(_mm_cmpord_ps(values[i], values[i])));
    }
    // Packing keeps lane order: hit points to armour 3 here, armour 4 to 6 in the second register,
    // whose remaining zero lanes are not copied.
    const __m128i first = _mm_packs_epi32(rounded[0], rounded[1]);
    const __m128i second = _mm_packs_epi32(rounded[2], _mm_setzero_si128());
    std::uint8_t lanes[32];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + 16), second);
    // Lanes are little-endian int16, as the packed block is.
    std::memcpy(packed.data() + 2, lanes, 22);
    return packed;
#else
    auto put = [&packed](int at, float v) {
        PutU16LE(packed.data() + at, static_cast<std::uint16_t>(RoundToInt16(v)));
    };
    put(2, block.GetHitPoints());
    put(4, block.GetMaxHitPoints());
    put(6, block.Get(CMapObjectParameters::kValue20));
    put(8, block.Get(CMapObjectParameters::kValue24));
    for (int kind = 0; kind < kDamageKinds; ++kind)
        put(10 + 2 * kind, block.GetArmour(kind));
    return packed;
#endif
}

std::int16_t PackedHitPoints(const PackedParameters& packed) {
    return static_cast<std::int16_t>(GetU16LE(packed.data() + 2));
}
