/*
 * Lays out fixed-size binary records by putting each value at a set byte offset, little-endian.
 * Each image starts as zeros, so bytes that no field covers stay 0, and the order of members in
 * the structs has no bearing on the layout. WholeBody supplies a filled-in description that
 * StatsImage can encode.
 */
#include "writers/unit_stats_writer.h"

#include "foundation/little_endian.h"

namespace unitstatswriter {

StatsFields WholeBody() {
    StatsFields s;
    const std::int32_t classes[6] = {0, 1, 2, 2, 3, 3};
    // The weights add up to 1: 0.1 + 0.4 + 4 * 0.125.
    const float weights[6] = {0.1f, 0.4f, 0.125f, 0.125f, 0.125f, 0.125f};
    for (int i = 0; i < 6; ++i) {
        LocationSpec& loc = s.locations[i];
        loc.bodyPartClass = classes[i];
        loc.state = 3;
        loc.hitPoints = loc.maximum = loc.baseMaximum = 10.0f;
        loc.weight = weights[i];
    }
    s.storedMaxHitPoints = 10.0f;
    return s;
}

std::vector<std::uint8_t> StatsImage(const StatsFields& fields, std::size_t length) {
    std::vector<std::uint8_t> image(1796, 0);
    std::uint8_t* p = image.data();
    PutF32LE(p + 4, fields.experience);
    PutF32LE(p + 8, fields.spentExperience);
    // Strength, dexterity and intelligence each fill two neighbouring slots with the same value,
    // so the two never differ in an image made here.
    PutF32LE(p + 12, fields.strength);
    PutF32LE(p + 16, fields.strength);
    PutF32LE(p + 20, fields.dexterity);
    PutF32LE(p + 24, fields.dexterity);
    PutF32LE(p + 28, fields.intelligence);
    PutF32LE(p + 32, fields.intelligence);
    PutF32LE(p + 120, 1.0f); // attack spread
    PutU32LE(p + 172, 8);    // bare hands
    for (int i = 0; i < 6; ++i) {
        const LocationSpec& loc = fields.locations[i];
        // Six records of 244 bytes run from 272 to 1735; location 2, for example, starts at 272 +
        // 488 = 760.
        std::uint8_t* l = p + 272 + 244 * i;
        PutU32LE(l, static_cast<std::uint32_t>(loc.bodyPartClass));
        PutU32LE(l + 4, loc.cripplingMask);
        for (int n = 0; n < 3; ++n) {
            // Three layers of 72 bytes fill bytes 8 to 223 of the location, right up to its state.
            // Within a layer the seven absorptions take bytes 4 to 31, and those from 32 to 59
            // stay zero.
            std::uint8_t* layer = l + 8 + 72 * n;
            for (int k = 0; k < 7; ++k)
                PutF32LE(layer + 4 + 4 * k, loc.layerAbsorption[n][k]);
            PutU32LE(layer + 60, static_cast<std::uint32_t>(loc.layerPresence[n]));
        }
        PutU32LE(l + 224, static_cast<std::uint32_t>(loc.state));
        PutF32LE(l + 228, loc.hitPoints);
        PutF32LE(l + 232, loc.maximum);
        PutF32LE(l + 236, loc.baseMaximum);
        PutF32LE(l + 240, loc.weight);
    }
    // These byte arrays are packed tightly: skills at 1739 to 1746, perks at 1747 to 1782. Byte
    // 1783 stays zero before the hit flags.
    for (int i = 0; i < 8; ++i)
        p[1739 + i] = fields.combatSkills[i];
    for (int i = 0; i < 36; ++i)
        p[1747 + i] = fields.perkLevels[i];
    p[1784] = fields.hitFlags;
    PutF32LE(p + 1788, fields.storedMaxHitPoints);
    PutF32LE(p + 1792, fields.accumulator);
    // Shorter images are the full one cut at the end: 1792 loses the accumulator, 1788 the stored
    // maximum too, and 1784 also the hit flags.
    image.resize(length);
    return image;
}

std::vector<std::uint8_t> PackedImage(const PackedFields& fields) {
    std::vector<std::uint8_t> image(264, 0);
    std::uint8_t* p = image.data();
    p[14] = fields.intelligence;
    for (int i = 0; i < 6; ++i) {
        std::uint8_t* l = p + 48 + 28 * i;
        PutU32LE(l, static_cast<std::uint32_t>(fields.locationClass[i]));
        for (int k = 0; k < 7; ++k)
            PutU16LE(l + 6 + 2 * k, static_cast<std::uint16_t>(fields.locationAbsorption[i][k]));
        PutU32LE(l + 20, static_cast<std::uint32_t>(fields.locationState[i]));
    }
    return image;
}

std::vector<std::uint8_t> ObjectParamsImage(const ObjectParamsFields& fields) {
    std::vector<std::uint8_t> image(88, 0);
    std::uint8_t* p = image.data();
    PutU32LE(p + 4, static_cast<std::uint32_t>(fields.tickCounter));
    PutF32LE(p + 8, fields.hitPoints);
    PutF32LE(p + 12, fields.maxHitPoints);
    PutF32LE(p + 16, fields.hitPointRate);
    PutF32LE(p + 20, fields.mana);
    PutF32LE(p + 24, fields.maxMana);
    PutF32LE(p + 28, fields.manaRate);
    for (int k = 0; k < 7; ++k) {
        // The two arrays alternate: entry 0 lies at 32 and 36, entry 6 at 80 and 84, which ends
        // the block at 88.
        PutF32LE(p + 32 + 8 * k, fields.absorptionBase[k]);
        PutF32LE(p + 36 + 8 * k, fields.absorption[k]);
    }
    return image;
}

std::vector<std::uint8_t> HitRecordImage(const HitFields& fields) {
    std::vector<std::uint8_t> image(60, 0);
    std::uint8_t* p = image.data();
    for (int k = 0; k < 7; ++k)
        PutF32LE(p + 4 * k, fields.shares[k]);
    PutU32LE(p + 28, static_cast<std::uint32_t>(fields.weaponWord));
    PutF32LE(p + 32, fields.skill);
    PutF32LE(p + 36, fields.amount);
    PutF32LE(p + 40, fields.armourFactor);
    PutU32LE(p + 44, static_cast<std::uint32_t>(fields.location));
    PutU32LE(p + 48, static_cast<std::uint32_t>(fields.directionOverride));
    PutF32LE(p + 52, fields.backstabPower);
    // A single byte; 57 to 59 stay zero and complete the 60.
    p[56] = fields.calledShot;
    return image;
}

} // namespace unitstatswriter
