// Writes unit parameter-block images (1796 bytes, or the 1784, 1788 and 1792
// bytes older saves hold), packed parameter records (264 bytes), map-object
// parameter blocks (88 bytes) and hit records (60 bytes), laid out
// byte by byte so that tests check the loaders against the layout itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace unitstatswriter {

struct LocationSpec {
    std::int32_t bodyPartClass = 4;
    std::uint32_t cripplingMask = 0;
    std::int32_t state = 0;
    float hitPoints = 0.0f;
    float maximum = 0.0f;
    float baseMaximum = 0.0f;
    float weight = 0.0f;
    float layerAbsorption[3][7] = {};
    std::int32_t layerPresence[3] = {};
};

struct StatsFields {
    float experience = 0.0f;
    float spentExperience = 0.0f;
    float strength = 25.0f;
    float dexterity = 25.0f;
    float intelligence = 25.0f;
    LocationSpec locations[6];
    std::uint8_t combatSkills[8] = {};
    std::uint8_t perkLevels[36] = {};
    std::uint8_t hitFlags = 0;
    float storedMaxHitPoints = 0.0f;
    float accumulator = 0.0f;
};

// A whole body: six present, whole locations of 10 hit points.
StatsFields WholeBody();
// The first `length` bytes of the image (1784, 1788, 1792 or 1796).
std::vector<std::uint8_t> StatsImage(const StatsFields& fields, std::size_t length = 1796);

struct PackedFields {
    std::uint8_t intelligence = 25;
    std::int32_t locationClass[6] = {4, 4, 4, 4, 4, 4};
    std::int32_t locationState[6] = {};
    std::int16_t locationAbsorption[6][7] = {};
};
std::vector<std::uint8_t> PackedImage(const PackedFields& fields);

// The 88-byte parameter block of a damageable map object.
struct ObjectParamsFields {
    std::int32_t tickCounter = 0;
    float hitPoints = 0.0f, maxHitPoints = 0.0f, hitPointRate = 0.0f;
    float mana = 0.0f, maxMana = 0.0f, manaRate = 0.0f;
    float absorptionBase[7] = {};
    float absorption[7] = {};
};
std::vector<std::uint8_t> ObjectParamsImage(const ObjectParamsFields& fields);

// The 60-byte record of one hit.
struct HitFields {
    float shares[7] = {1, 1, 1, 1, 1, 1, 1};
    std::int32_t weaponWord = 0;
    float skill = 0.0f, amount = 0.0f, armourFactor = 1.0f;
    std::int32_t location = 6;
    std::int32_t directionOverride = 0;
    float backstabPower = 0.0f;
    std::uint8_t calledShot = 0;
};
std::vector<std::uint8_t> HitRecordImage(const HitFields& fields);

} // namespace unitstatswriter
