#include "mapobjects/map_object_parameters.h"

#include <bit>
#include <cmath>

#include "foundation/little_endian.h"
#include "foundation/stream.h"

float CMapObjectParameters::Get(int offset) const {
    return std::bit_cast<float>(words[static_cast<std::size_t>(offset / 4)]);
}

void CMapObjectParameters::Set(int offset, float value) {
    words[static_cast<std::size_t>(offset / 4)] = std::bit_cast<std::uint32_t>(value);
}

void CMapObjectParameters::Reset() {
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
    if (std::isnan(value))
        return 0;
    // Compared before converting: an out-of-range value saturates.
    const float rounded = std::nearbyint(value);
    if (rounded <= -32768.0f)
        return -32768;
    if (rounded >= 32767.0f)
        return 32767;
    return static_cast<std::int16_t>(rounded);
}

PackedParameters PackParameterBlock(const CMapObjectParameters& block) {
    PackedParameters packed{};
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
}

std::int16_t PackedHitPoints(const PackedParameters& packed) {
    return static_cast<std::int16_t>(GetU16LE(packed.data() + 2));
}
