/*
 * Builds a unit's stats block from database records or from raw bytes. BuildPrototypeUnitStats
 * looks up a prototype, its stats record and, when asked for, a hero preset, fills a fresh block
 * from them and in hero mode recalculates and heals it. ApplyRecordStatsBlock instead lays a byte
 * block over existing stats. Both work on a local copy and hand it over at the end, so a refusal
 * leaves the caller's stats as they were. CHeroStatsBuilder wraps the first path, and two
 * converters carry object parameters between words and a byte image.
 */
#include "units/unit_prototype_block.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "units/units_database.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegreeStep = 0.005555555555555556;

// Cosine of an angle in degrees, computed as the rules always have.
float CosineOfDegrees(double degrees) {
    // The product stays in double and is narrowed once, at the end: 60 degrees gives 0.5.
    return static_cast<float>(std::cos(degrees * kPi * kDegreeStep));
}

// Copying the bytes allows any offset, aligned or not. The caller must make sure that four bytes
// exist there.
float FloatAt(const std::uint8_t* block, int offset) {
    float value = 0.0f;
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

std::int32_t IntAt(const std::uint8_t* block, int offset) {
    std::int32_t value = 0;
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

// Expects a block already reset: an absent location gets its state written and nothing else.
void FillFromStatsRecord(const CUnitsDatabase& db, const UnitStatsRecord& s, CUnitStats& b) {
    for (int i = 0; i < 4; ++i)
        b.gait[i] = s.gaitFactors[i];
    // The record holds the full angle and the cone the cosine of half of it: 120 degrees becomes
    // 60, stored as 0.5.
    b.viewCone = CosineOfDegrees(static_cast<double>(s.viewAngle * 0.5f));
    b.bodyType = s.bodyType;
    b.reachFactor = s.reachFactor;
    b.layerUpright = NarrowToLayerCode(s.uprightLayer);
    b.layerPosture0 = NarrowToLayerCode(s.lowLayers);
    b.layerPosture1 = b.layerPosture0;
    for (int k = 0; k < kDamageKinds; ++k)
        b.naturalDamage[k] = s.naturalDamage[k];
    for (int i = 0; i < kHitLocations; ++i) {
        HitLocation& loc = b.locations[i];
        // The negated comparison below is also true for NaN, which a plain "<= 0" test would let
        // through.
        const HitLocationEntry& entry = s.hitLocations[i];
        // A location without a positive, finite maximum cannot hold hit
        // points: the unit has no such location.
        if (!(entry.baseMaximum > 0.0f) || !std::isfinite(entry.baseMaximum) ||
            !std::isfinite(entry.weight)) {
            loc.state = kAbsent;
            continue;
        }
        const HitLocationSetup setup = db.GetHitLocationSetup(s, i);
        loc.bodyPartClass = std::clamp(setup.bodyPartClass, 0, 4);
        loc.cripplingMask = static_cast<std::uint32_t>(setup.cripplingMask);
        loc.baseMaximum = entry.baseMaximum;
        loc.weight = entry.weight;
        // A location starts whole but with no hit points; hero mode heals it later in
        // BuildPrototypeUnitStats.
        loc.hitPoints = 0.0f;
        for (ArmourLayer& layer : loc.layers)
            layer.mask = 0;
        loc.state = kWhole;
    }
}

} // namespace

// NaN has to be caught first, since clamping keeps it and converting it to an integer is
// undefined. In the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives
// 4, and 300 is capped at 255.
std::uint8_t RoundToSkillByte(float value) {
    if (std::isnan(value))
        return 0;
    const float rounded = std::nearbyint(std::clamp(value, 0.0f, 255.0f));
    return static_cast<std::uint8_t>(rounded);
}

// Drops the fraction where RoundToSkillByte would round: 40.6 gives 40 here and 41 there.
std::uint8_t TruncateToSkillByte(float value) {
    if (std::isnan(value))
        return 0;
    return static_cast<std::uint8_t>(std::trunc(std::clamp(value, 0.0f, 255.0f)));
}

// Saturates instead of wrapping: -1 gives 0, and 70000 gives 65535 where a bare cast would give
// 4464.
std::uint16_t NarrowToLayerCode(std::int32_t value) {
    return static_cast<std::uint16_t>(std::clamp<std::int32_t>(value, 0, 65535));
}

// Overwrites just the fields listed and does not reset the block, so everything else keeps what
// the caller had in it.
void FillDefaultUnitStats(CUnitStats& b) {
    b.experience = 0.0f;
    b.spentExperience = 0.0f;
    b.strengthBase = 50.0f;
    b.dexterityBase = 50.0f;
    b.intelligenceBase = 50.0f;
    for (float& g : b.gait)
        g = 0.13333334f;
    b.speedBase = 0.2f;
    b.actionsBase = 1.0f;
    b.load = 0.0f;
    b.bodyType = 0;
    for (auto& pair : b.perceptionA)
        pair[0] = pair[1] = 100.0f;
    for (auto& pair : b.perceptionB)
        pair[0] = pair[1] = 100.0f;
    for (HitLocation& loc : b.locations) {
        loc.bodyPartClass = 1;
        loc.cripplingMask = 0;
        for (ArmourLayer& layer : loc.layers)
            layer = ArmourLayer{};
        loc.state = kWhole;
        loc.hitPoints = 100.0f;
        loc.maximum = 100.0f;
    }
}

// Returns false for an unknown prototype, before out is touched. A null database or rules pointer
// in the context selects the global one; a null perks pointer skips the preset's perks.
bool BuildPrototypeUnitStats(const UnitBlockContext& context, const std::string& prototypeName,
                             UnitBlockMode mode, CUnitStats& out) {
    const CUnitsDatabase& db = context.database ? *context.database : GetUnitsDatabase();
    const RulesConfig& rules = context.rules ? *context.rules : GetRulesConfig();
    const UnitPrototype* p = db.FindPrototype(prototypeName);
    if (!p)
        return false;
    // -1 converts past every table end, so a missing record reads as none.
    const UnitStatsRecord* s = db.GetStatsRecord(static_cast<std::size_t>(p->statsIndex));
    // Null also when a preset was asked for but none exists; the prototype's own figures are used
    // then.
    const HeroPresetRecord* h = context.usePreset ? db.FindHeroPreset(prototypeName) : nullptr;

    CUnitStats b;
    b.Reset();
    b.reserved0[0] = static_cast<std::uint8_t>(b.reserved0[0] | 1u);
    b.storedMaxHitPoints = p->hitPoints;

    // Primary stats.
    if (h) {
        b.strengthBase = b.strength = h->strength;
        b.dexterityBase = b.dexterity = h->dexterity;
        b.intelligenceBase = b.intelligence = h->intelligence;
        b.actionsBase = b.dexterity * 0.5f;
    } else {
        // Without a preset, strength and dexterity are a third of the prototype's hit points and
        // mana: 150 hit points give a strength of about 50.
        b.strengthBase = b.strength = p->hitPoints * 0.33333334f;
        b.dexterityBase = b.dexterity = p->mana * 0.33333334f;
        b.intelligenceBase = b.intelligence = 25.0f;
        b.actionsBase = 15.0f;
    }
    b.speedBase = p->speed;
    if (mode == UnitBlockMode::kHero) {
        b.speed = b.speedBase;
        b.actions = b.actionsBase;
    }

    // Values copied as they stand.
    b.bareHandAttackTime = p->attackTime;
    // Fills element 0 of each pair; CUnit::GetPerceptionValues reads element 1, which is not set
    // here.
    for (int i = 0; i < 6; ++i) {
        b.perceptionA[i][0] = p->perceptionA[i];
        b.perceptionB[i][0] = p->perceptionB[i];
    }
    b.peripheralRange = p->peripheralRange;
    b.secondCone = CosineOfDegrees(90.0);
    b.bareHandReach = p->reach;
    b.naturalAttack = p->attack;
    b.attackSpread = p->attackSpread;
    b.naturalDefence = p->defence;
    b.naturalWeight = p->weight;
    b.naturalDamageMin = p->damageMinimum;
    b.naturalDamageRange = p->damageRange;
    b.bareHandClass = p->weaponClass;
    // Without its record the unit keeps the reset values the record would give.
    if (s)
        FillFromStatsRecord(db, *s, b);

    // Skills.
    if (h) {
        std::copy(std::begin(h->actionSkills), std::end(h->actionSkills), std::begin(b.actionSkills));
        std::copy(std::begin(h->combatSkills), std::end(h->combatSkills), std::begin(b.combatSkills));
    } else {
        b.actionSkills[0] = b.actionSkills[1] = RoundToSkillByte(p->actionSkills);
        b.actionSkills[2] = RoundToSkillByte(p->tamingSkill);
        // One figure serves five combat skills; slots 3 to 5 have their own values, which are
        // truncated, not rounded.
        const std::uint8_t general = RoundToSkillByte(p->skills);
        for (int i : {0, 1, 2, 6, 7})
            b.combatSkills[i] = general;
        for (int i = 0; i < 3; ++i)
            b.combatSkills[3 + i] = TruncateToSkillByte(p->combatSkills[i]);
    }

    // Experience and perks of the preset.
    b.spentExperience = 0.0f;
    if (h) {
        b.AddExperience(h->experience);
        if (context.perks)
            for (const std::string& name : h->perks) {
                // A perk name the table does not know gives a negative index and is passed over,
                // without failing the build.
                const int index = context.perks->FindPerkIndex(name);
                if (index >= 0)
                    b.LearnPerk(index, rules, *context.perks);
            }
        // Set after the perks are learned, so that all the experience held by then counts as
        // spent.
        b.spentExperience = b.experience;
    }

    if (mode == UnitBlockMode::kHero) {
        // The second pass is needed because healing changes the hit points that the first one
        // worked from.
        b.Recalculate(1.0f, rules, context.perks);
        b.HealAllLocations();
        b.Recalculate(1.0f, rules, context.perks);
    }
    out = b;
    return true;
}

// The block must reach through the action skill bytes that start at offset 164. Fields it does not
// carry, such as the combat skills, keep their values from stats.
bool ApplyRecordStatsBlock(const std::uint8_t* block, CUnitStats& stats) {
    // Every float the block gives must be a number the rules can work with.
    for (int offset = 16; offset < 164; offset += 4) {
        if (offset == 56 || offset == 112)
            continue; // bytes
        if (!std::isfinite(FloatAt(block, offset)))
            return false;
    }
    CUnitStats b = stats;
    const float maximum = static_cast<float>(IntAt(block, 4));
    // A maximum of 0 or less would leave living locations without hit
    // points: the locations keep their scale.
    if (maximum > 0.0f) {
        // Rescaling comes first, so that healing works on the new scale.
        b.RescaleLocations(maximum);
        b.HealAllLocations();
        b.storedMaxHitPoints = maximum;
    }
    b.speed = FloatAt(block, 16);
    b.actions = FloatAt(block, 20);
    for (int i = 0; i < 4; ++i)
        b.gait[i] = FloatAt(block, 24 + 4 * i);
    b.viewCone = FloatAt(block, 40);
    b.peripheralRange = FloatAt(block, 44);
    b.secondCone = FloatAt(block, 48);
    b.reachFactor = FloatAt(block, 52);
    b.layerUpright = block[56];
    b.layerPosture0 = b.layerPosture1 = block[57];
    // The order of this table is the block's layout: entry i is read from offset 60 + 4 * i, so
    // the reach is at 60 and the damage range at 80. Reordering it would mix up the values.
    float* naturals[6] = {&b.bareHandReach, &b.naturalAttack,    &b.naturalDefence,
                          &b.naturalWeight, &b.naturalDamageMin, &b.naturalDamageRange};
    for (int i = 0; i < 6; ++i)
        *naturals[i] = FloatAt(block, 60 + 4 * i);
    for (int k = 0; k < kDamageKinds; ++k)
        b.naturalDamage[k] = FloatAt(block, 84 + 4 * k);
    for (int i = 0; i < 6; ++i) {
        // Base and current value are both set, so the new senses hold without a recalculation.
        b.perceptionA[i][0] = b.perceptionA[i][1] = FloatAt(block, 116 + 4 * i);
        b.perceptionB[i][0] = b.perceptionB[i][1] = FloatAt(block, 140 + 4 * i);
    }
    for (int i = 0; i < kActionSkills; ++i)
        b.actionSkills[i] = block[164 + i];
    stats = b;
    return true;
}

// Unpacks each word lowest byte first, whatever the host's byte order: 0x11223344 becomes 44 33 22
// 11. The result is that of LoadImage.
bool ObjectParamsFromBlock(const CMapObjectParameters& block, ObjectParams& out) {
    std::array<std::uint8_t, CMapObjectParameters::kSize> image{};
    for (std::size_t i = 0; i < block.words.size(); ++i)
        for (std::size_t b = 0; b < 4; ++b)
            image[4 * i + b] = static_cast<std::uint8_t>(block.words[i] >> (8 * b));
    return out.LoadImage(image.data());
}

CMapObjectParameters BlockFromObjectParams(const ObjectParams& params) {
    const auto image = params.ToImage();
    CMapObjectParameters block;
    block.Read(image.data());
    return block;
}

void CHeroStatsBuilder::BuildHeroBlock(const std::string& prototypeName, bool withPreset) {
    UnitBlockContext context = context_;
    // Works on a copy of the context, so refusing the preset for one call does not affect the
    // next. The preset is used when both the context and the caller allow it.
    context.usePreset = context.usePreset && withPreset;
    // On failure stats_ still holds the previous build, so built_ must be checked before it is
    // relied on.
    built_ = BuildPrototypeUnitStats(context, prototypeName, UnitBlockMode::kHero, stats_);
}
