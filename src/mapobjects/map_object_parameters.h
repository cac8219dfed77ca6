// The parameter block of a map object's server half (hit points, armour) and
// its 24-byte packed form that travels as state block 0.
#pragma once

#include <array>
#include <cstdint>

class CStream;

#include "foundation/damage_kinds.h"

struct CMapObjectParameters {
    static constexpr int kSize = 88;
    static constexpr int kHitPoints = 8;
    static constexpr int kMaxHitPoints = 12;
    static constexpr int kValue20 = 20;
    static constexpr int kValue24 = 24;
    static constexpr int kPairs = 32; // (bonus, armour) per damage kind

    // The record as it lies: 22 little-endian 4-byte fields.
    std::array<std::uint32_t, kSize / 4> words{};

    float Get(int offset) const;
    void Set(int offset, float value);
    float GetHitPoints() const { return Get(kHitPoints); }
    void SetHitPoints(float v) { Set(kHitPoints, v); }
    float GetMaxHitPoints() const { return Get(kMaxHitPoints); }
    void SetMaxHitPoints(float v) { Set(kMaxHitPoints, v); }
    float GetBonus(int kind) const { return Get(kPairs + 8 * kind); }
    void SetBonus(int kind, float v) { Set(kPairs + 8 * kind, v); }
    float GetArmour(int kind) const { return Get(kPairs + 8 * kind + 4); }
    void SetArmour(int kind, float v) { Set(kPairs + 8 * kind + 4, v); }

    // Every field from offset 4 to 0.
    void Reset();
    void Write(CStream& stream) const;
    // From 88 bytes.
    void Read(const std::uint8_t* bytes);
};

// Seven amounts by damage kind and the multiplier at offset 36.
struct DamageRecord {
    float amounts[kDamageKinds] = {0, 0, 0, 0, 0, 0, 0};
    float reserved[2] = {0, 0};
    float multiplier = 1.0f;
};

// Rounded to nearest, ties to even, held at -32768..32767 (never wrapped);
// NaN gives 0.
std::int16_t RoundToInt16(float value);

using PackedParameters = std::array<std::uint8_t, 24>;

// [int16 0][hit points][maximum][value at 20][value at 24][seven armour values].
PackedParameters PackParameterBlock(const CMapObjectParameters& block);
// The packed hit points (offset 2).
std::int16_t PackedHitPoints(const PackedParameters& packed);
