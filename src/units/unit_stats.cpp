/*
 * Turns a unit's base attributes, experience, skills, perks, wounds and armour into its current
 * values, and converts them to and from saved images and the packed form sent to clients.
 * Experience and base attributes give the maximum health, which scales every hit location; the
 * locations' losses then give current health and the limb factors behind speed and actions.
 * Changes to a base value or skill show fully only after a recalculation, which starts again from
 * the bases. Results are split between the block and the caller's ObjectParams, so both must be
 * stored together.
 */
#include "units/unit_stats.h"

#include "units/rules_image_io.h"

#include "foundation/little_endian.h"
#include "foundation/stream.h"
#include "platform/ascii.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using rulesimage::ImageIo;

// One visitor serves both reading and writing, so the order of these calls is the saved layout.
// Moving or resizing a field breaks existing images; new fields can only go at the end, behind
// another size check.
void VisitStats(ImageIo& io, CUnitStats& s) {
    io.Bytes(s.reserved0, 4);
    io.F32(s.experience);
    io.F32(s.spentExperience);
    io.F32(s.strengthBase);
    io.F32(s.strength);
    io.F32(s.dexterityBase);
    io.F32(s.dexterity);
    io.F32(s.intelligenceBase);
    io.F32(s.intelligence);
    io.F32(s.speedBase);
    io.F32(s.speed);
    io.F32(s.actionsBase);
    io.F32(s.actions);
    io.F32s(s.gait);
    io.F32(s.viewCone);
    io.F32(s.peripheralRange);
    io.F32(s.secondCone);
    io.F32(s.load);
    io.F32(s.capacity);
    io.F32(s.legFactor);
    io.F32(s.armFactor);
    io.I32(s.bodyType);
    io.F32(s.reachFactor);
    io.U16(s.layerUpright);
    io.Bytes(s.reserved106, 2);
    io.U16(s.layerPosture0);
    io.U16(s.layerPosture1);
    io.F32(s.bareHandReach);
    io.F32(s.naturalAttack);
    io.F32(s.attackSpread);
    io.F32(s.naturalDefence);
    io.F32(s.naturalWeight);
    io.F32(s.naturalDamageMin);
    io.F32(s.naturalDamageRange);
    io.F32(s.bareHandAttackTime);
    io.F32s(s.naturalDamage);
    io.I32(s.bareHandClass);
    for (auto& pair : s.perceptionA)
        io.F32s(pair);
    for (auto& pair : s.perceptionB)
        io.F32s(pair);
    for (HitLocation& loc : s.locations) {
        io.I32(loc.bodyPartClass);
        io.U32(loc.cripplingMask);
        for (ArmourLayer& layer : loc.layers) {
            io.U32(layer.mask);
            io.F32s(layer.absorption);
            io.F32s(layer.spare, false);
            io.I32(layer.presence);
            io.I32(layer.spareWords[0]);
            io.I32(layer.spareWords[1]);
        }
        io.I32(loc.state);
        io.F32(loc.hitPoints);
        io.F32(loc.maximum);
        io.F32(loc.baseMaximum);
        io.F32(loc.weight);
    }
    io.Bytes(s.actionSkills, kActionSkills);
    io.Bytes(s.combatSkills, kCombatSkills);
    io.Bytes(s.perkLevels, kPerkGroups);
    io.U8(s.reserved1783);
    // Older images end here (1784 bytes).
    if (io.Position() >= io.Size())
        return;
    io.U8(s.hitFlags);
    io.Bytes(s.reserved1785, 3);
    if (io.Position() >= io.Size())
        return;
    io.F32(s.storedMaxHitPoints);
    if (io.Position() >= io.Size())
        return;
    io.F32(s.accumulator);
}

// This order is the layout of the image sent in state block 4, and sender and receiver must share
// it.
void VisitPacked(ImageIo& io, PackedUnitStats& p) {
    io.Bytes(p.reserved, 4);
    io.I32(p.experience);
    io.I32(p.freeExperience);
    io.Bytes(p.stats, 3);
    io.U8(p.bodyType);
    io.Bytes(p.gait, 4);
    io.U8(p.speed);
    io.U8(p.actions);
    io.U16(p.capacity);
    io.Bytes(p.naturals, 5);
    io.Bytes(p.naturalDamage, 2);
    io.U8(p.bareHandClass);
    io.U16(p.hitSound);
    io.Bytes(p.perceptionA, 6);
    io.Bytes(p.perceptionB, 6);
    io.Bytes(p.reserved2, 2);
    for (PackedLocation& loc : p.locations) {
        io.I32(loc.bodyPartClass);
        io.U8(loc.cripplingMask);
        io.U8(loc.reserved);
        for (std::int16_t& a : loc.absorption)
            io.I16(a);
        io.I32(loc.state);
        io.I16(loc.hitPoints);
        io.I16(loc.maximum);
    }
    io.Bytes(p.actionSkills, kActionSkills);
    io.Bytes(p.combatSkills, kCombatSkills);
    io.Bytes(p.perkLevels, kPerkGroups);
    io.U8(p.hitFlags);
}

// Nearest integer (ties to even) kept in range; a value beyond any integer gives 0.
std::int64_t RoundSafe(float v) {
    if (!std::isfinite(v))
        return 0;
    const double d = std::nearbyint(double(v));
    // The bounds lie inside the 64-bit range, so the cast is defined even for huge floats.
    return static_cast<std::int64_t>(std::clamp(d, -9.0e18, 9.0e18));
}
// Drops the fraction toward zero where RoundSafe rounds: 7.9 gives 7 and -7.9 gives -7. Non-finite
// input gives 0.
std::int64_t TruncSafe(float v) {
    if (!std::isfinite(v))
        return 0;
    return static_cast<std::int64_t>(std::clamp(std::trunc(double(v)), -9.0e18, 9.0e18));
}
// Keeps the low 8 bits and does not clamp: 300 becomes 44 and -1 becomes 255. Callers that need a
// ceiling clamp first.
std::uint8_t LowByte(std::int64_t v) {
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(v));
}
std::uint16_t LowWord(std::int64_t v) {
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(v));
}
std::int32_t LowInt(std::int64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

// Effects of one code do not add up; the highest value counts. The any flag lets a lone negative
// value win over the starting 0. No unit or no such effect gives 0.
float StrongestEffect(const IRulesUnit* unit, int code) {
    if (!unit)
        return 0.0f;
    std::vector<UnitEffect> effects;
    unit->GetActiveEffects(effects);
    float best = 0.0f;
    bool any = false;
    for (const UnitEffect& e : effects)
        if (e.code == code && (!any || e.value > best)) {
            best = e.value;
            any = true;
        }
    return best;
}

// The skill bytes, perk levels and current stats that skills are computed
// from: the block's own or those of its packed form.
struct SkillView {
    // Both pointers borrow from the block the view was made from, so a view must not outlive it.
    const std::uint8_t* combat;
    const std::uint8_t* perkLevels;
    float strength, dexterity, intelligence;
};

SkillView View(const CUnitStats& s) {
    return SkillView{s.combatSkills, s.perkLevels, s.strength, s.dexterity, s.intelligence};
}

std::uint32_t PerkBonusOf(const std::uint8_t* levels, int group, const IPerkSource* perks) {
    if (!perks || group < 0 || group >= kPerkGroups)
        return 0;
    const int level = levels[group];
    if (level == 0)
        return 0;
    std::uint32_t amount = 0;
    std::int32_t power = 0;
    // Each group has three consecutive records, one per level, and level 0 means not learned.
    // Group 7 at level 2 reads record 3 * 7 + 2 - 1 = 22.
    if (!perks->GetPerk(3 * group + level - 1, amount, power))
        return 0;
    return amount;
}

float CombatSkillOf(const SkillView& v, int i, const IPerkSource* perks) {
    if (i < 0 || i >= kCombatSkills)
        return 0.0f;
    // 25 is the neutral attribute value. A skill byte of 40 with a governing attribute of 30 gives
    // 45; without a perk source or a known letter the byte counts alone.
    float stat = 25.0f;
    switch (perks ? perks->GetSkillStatLetter(i) : 0) {
    case 'd':
        stat = v.dexterity;
        break;
    case 'i':
        stat = v.intelligence;
        break;
    case 's':
        stat = v.strength;
        break;
    default:
        break;
    }
    return float(v.combat[i]) + (stat - 25.0f);
}

// For classes 0 to 6 the weapon class is also the perk group. Classes 0 to 4 use combat skill 0,
// and 5 and 6 use skill 1. Class 8, the bare hand class set by Reset, uses skill 0 without a perk.
// Only named units gain from attributes and item modifiers.
float WeaponSkillOf(const SkillView& v, int weaponClass, bool named, int meleeMod, int rangedMod,
                    const IPerkSource* perks) {
    const bool melee = weaponClass >= 0 && weaponClass <= 4;
    const bool ranged = weaponClass == 5 || weaponClass == 6;
    if (melee || ranged) {
        const float b = float(PerkBonusOf(v.perkLevels, weaponClass, perks));
        const int skill = melee ? 0 : 1;
        if (!named)
            return float(v.combat[skill]) + b;
        return b + float(melee ? meleeMod : rangedMod) + CombatSkillOf(v, skill, perks);
    }
    if (weaponClass == 8)
        return named ? float(meleeMod) + CombatSkillOf(v, 0, perks) : float(v.combat[0]);
    return 0.0f;
}

} // namespace

bool CPerksDatabaseSource::GetPerk(int index, std::uint32_t& amount, std::int32_t& power) const {
    const PerkRecord* p = database_.GetPerk(index);
    if (!p)
        return false;
    amount = p->amount;
    power = p->power;
    return true;
}

// Returns the first letter of the first entry. The 0 given for a missing record or letter makes
// CombatSkillOf ignore attributes.
char CPerksDatabaseSource::GetSkillStatLetter(int skill) const {
    const SkillRecord* r = database_.GetSkill(skill);
    if (!r || r->statLetters.empty() || r->statLetters.front().empty())
        return 0;
    return r->statLetters.front().front();
}

namespace {

void VisitObjectParams(ImageIo& io, ObjectParams& p) {
    io.Bytes(p.reserved, 4);
    io.I32(p.tickCounter);
    io.F32(p.hitPoints);
    io.F32(p.maxHitPoints);
    io.F32(p.hitPointRate);
    io.F32(p.mana);
    io.F32(p.maxMana);
    io.F32(p.manaRate);
    // Base and current absorption alternate for each damage kind in the image; they are not two
    // separate runs.
    for (int k = 0; k < kDamageKinds; ++k) {
        io.F32(p.absorptionBase[k]);
        io.F32(p.absorption[k]);
    }
}

} // namespace

std::array<std::uint8_t, ObjectParams::kImageSize> ObjectParams::ToImage() const {
    return rulesimage::WriteImage<kImageSize>(*this, VisitObjectParams);
}

bool ObjectParams::LoadImage(const std::uint8_t* image) {
    // Reads into a fresh object, so a rejected image leaves this one unchanged.
    ObjectParams next;
    if (!rulesimage::ReadImage<kImageSize>(image, kImageSize, next, VisitObjectParams))
        return false;
    *this = next;
    return true;
}

void ObjectParams::Reset() {
    // The reserved bytes survive a reset; everything else returns to its default.
    std::uint8_t keep[4];
    std::memcpy(keep, reserved, 4);
    *this = ObjectParams{};
    std::memcpy(reserved, keep, 4);
}

bool ScienceRecord::Matches(const ScienceRecord& requirement) const {
    // Only flags set on both sides count. Bit 8 matches on an equal key, and if the keys differ
    // the low three bits may still match by level. The levels are compared as unsigned numbers.
    const std::uint32_t m = flags & requirement.flags;
    if (m == 0)
        return false;
    if (m & 8u)
        if (key == requirement.key)
            return true;
    if (m & 7u)
        return static_cast<std::uint32_t>(level) >= static_cast<std::uint32_t>(requirement.level);
    return false;
}

// Adds up only the kinds where this armour is stronger. Values 5 and 3 against 2 and 6 give 3, as
// the weaker second kind is not subtracted.
std::uint16_t ArmourSummary::Advantage(const ArmourSummary& other) const {
    std::uint16_t sum = 0;
    for (int k = 0; k < kDamageKinds; ++k)
        if (values[k] > other.values[k])
            sum = static_cast<std::uint16_t>(sum + (values[k] - other.values[k]));
    return sum;
}

std::uint16_t ArmourSummary::Strongest() const {
    return *std::max_element(std::begin(values), std::end(values));
}

void PackedUnitStats::Reset() {
    *this = PackedUnitStats{};
}

std::array<std::uint8_t, PackedUnitStats::kImageSize> PackedUnitStats::ToImage() const {
    return rulesimage::WriteImage<kImageSize>(*this, VisitPacked);
}

PackedUnitStats PackedUnitStats::FromImage(const std::uint8_t* image) {
    PackedUnitStats p;
    // The packed record holds no floats: every image is accepted.
    rulesimage::ReadImage<kImageSize>(image, kImageSize, p, VisitPacked);
    return p;
}

float PackedUnitStats::GetSightRange(float nightLevel) const {
    // A night level that is not finite counts as full day. Level 0.5, sight 20 and night sight 50
    // give (0.25 + 0.5) * 20 = 15.
    const float n = std::isfinite(nightLevel) ? std::clamp(nightLevel, 0.0f, 1.0f) : 0.0f;
    const float sight = static_cast<float>(perceptionA[0]);
    const float nightSight = static_cast<float>(perceptionA[1]) / 100.0f;
    return (n * nightSight + (1.0f - n)) * sight;
}

float PackedUnitStats::GetSpellCostFactor() const {
    // An intelligence of 25 costs the normal amount and 50 costs half.
    return 25.0f / float(stats[2]);
}

void PackedUnitStats::GetDisplayedArmour(const std::int16_t (&paramsAbsorption)[kDamageKinds],
                                         float (&out)[kDamageKinds], bool named, const RulesConfig& rules,
                                         int difficulty) const {
    static const float kClassWeights[5] = {10.0f, 30.0f, 15.0f, 15.0f, 15.0f};
    float average[kDamageKinds] = {};
    if (named) {
        float total = 0.0f;
        float sums[kDamageKinds] = {};
        for (const PackedLocation& loc : locations) {
            // Absent and crippled locations count neither in the sums nor in the total weight, so
            // the average covers the remaining ones only.
            if (loc.state != kDown && loc.state != kWhole)
                continue;
            // An unknown class is weighted as class 4. Absorption 10 on class 1 and 2 on class 0
            // averages (30 * 10 + 10 * 2) / 40 = 8.
            const int cls = (loc.bodyPartClass >= 0 && loc.bodyPartClass <= 4) ? loc.bodyPartClass : 4;
            const float w = kClassWeights[cls];
            total += w;
            for (int k = 0; k < kDamageKinds; ++k)
                sums[k] += w * float(loc.absorption[k]);
        }
        if (total > 0.0f)
            for (int k = 0; k < kDamageKinds; ++k)
                average[k] = sums[k] / total;
    }
    // For units that are not named the average is still 0, so they show only the absorption from
    // their parameters, scaled by difficulty.
    const float f = named ? 1.0f : rules.absorption[ClampDifficulty(difficulty)];
    for (int k = 0; k < kDamageKinds; ++k)
        out[k] = f * (average[k] + float(paramsAbsorption[k]));
}

// This is not the same as a new object: the gait, load, body type, stored maximum and each
// location's base maximum and weight keep their values.
void CUnitStats::Reset() {
    experience = spentExperience = 0.0f;
    strengthBase = strength = dexterityBase = dexterity = 0.0f;
    intelligenceBase = intelligence = speedBase = speed = actionsBase = actions = 0.0f;
    capacity = 0.0f;
    bareHandReach = naturalAttack = naturalDefence = naturalWeight = 0.0f;
    attackSpread = 1.0f;
    naturalDamageMin = naturalDamageRange = 0.0f;
    std::fill(std::begin(naturalDamage), std::end(naturalDamage), 0.0f);
    bareHandClass = 8;
    for (auto& pair : perceptionA)
        pair[0] = pair[1] = 0.0f;
    for (auto& pair : perceptionB)
        pair[0] = pair[1] = 0.0f;
    for (HitLocation& loc : locations) {
        loc.bodyPartClass = 4;
        loc.cripplingMask = 0;
        loc.state = kAbsent;
        loc.hitPoints = loc.maximum = 0.0f;
        for (ArmourLayer& layer : loc.layers) {
            layer.mask = 0;
            std::fill(std::begin(layer.absorption), std::end(layer.absorption), 0.0f);
            layer.presence = 0;
            layer.spareWords[0] = layer.spareWords[1] = 0;
        }
    }
    std::fill(std::begin(actionSkills), std::end(actionSkills), std::uint8_t(0));
    std::fill(std::begin(combatSkills), std::end(combatSkills), std::uint8_t(0));
    std::fill(std::begin(perkLevels), std::end(perkLevels), std::uint8_t(0));
    hitFlags = 0;
    accumulator = 0.0f;
}

// Each step adds four bytes to the tail that VisitStats reads. Version 79 gives 1788 bytes, which
// end after the hit flags, before the stored maximum.
std::size_t CUnitStats::ImageLengthForVersion(std::int32_t version) {
    if (version <= 68)
        return 1784;
    if (version <= 79)
        return 1788;
    if (version <= 98)
        return 1792;
    return 1796;
}

std::array<std::uint8_t, CUnitStats::kImageSize> CUnitStats::ToImage() const {
    return rulesimage::WriteImage<kImageSize>(*this, VisitStats);
}

bool CUnitStats::LoadImage(const std::uint8_t* image, std::size_t length) {
    if (length != 1784 && length != 1788 && length != 1792 && length != 1796)
        return false;
    // Starts from the current block so that tail fields absent from a shorter image keep their
    // values. The accumulator is the exception and is cleared first.
    CUnitStats next = *this;
    next.accumulator = 0.0f;
    if (!rulesimage::ReadImage<kImageSize>(image, length, next, VisitStats))
        return false;
    // The fields past the image's end keep their values; they must be usable too.
    if (!std::isfinite(next.storedMaxHitPoints))
        return false;
    for (const HitLocation& loc : next.locations) {
        // The state and class are used later to choose branches and weights, so numbers outside
        // the known ranges reject the whole image and leave this block unchanged.
        if (loc.state < 0 || loc.state > 3 || loc.bodyPartClass < 0 || loc.bodyPartClass > 4)
            return false;
        // Every division by a location's maximum or base maximum is guarded,
        // so 0 is allowed for both: units made from records have present
        // locations without a maximum until their first recalculation, and
        // the default block has no base maximum. Negative ones mean nothing.
        if (loc.state != kAbsent && !(loc.maximum >= 0.0f && loc.baseMaximum >= 0.0f))
            return false;
    }
    *this = next;
    return true;
}

void CUnitStats::Save(CStream& stream) const {
    const auto image = ToImage();
    stream.Write(image.data(), int(image.size()));
}

bool CUnitStats::Load(CStream& stream) {
    const std::size_t n = ImageLengthForVersion(stream.GetVersion());
    std::array<std::uint8_t, kImageSize> image{};
    // A short read marks the stream bad and stops here, before a partly filled image could be
    // parsed.
    if (stream.Read(image.data(), int(n)) != int(n)) {
        stream.SetGood(false);
        return false;
    }
    return LoadImage(image.data(), n);
}

void CUnitStats::AddExperience(float amount) {
    // Intelligence 25 earns the plain amount and each point above it 4 percent more, compounded.
    // Intelligence 43 roughly doubles the gain.
    accumulator += amount * std::pow(1.04f, intelligence - 25.0f);
    // The accumulator may be negative, and then a gain pays that off first. From -30, a gain of 50
    // adds 20 to experience; a gain of 20 adds nothing and leaves -10.
    if (accumulator > 0.0f) {
        experience += accumulator;
        accumulator = 0.0f;
    }
}

void CUnitStats::AddRawExperience(float amount) {
    accumulator += amount;
    if (accumulator > 0.0f) {
        experience += accumulator;
        accumulator = 0.0f;
    }
}

float CUnitStats::StatFormula(const float (&vals)[5], float stat, float bonusPercent) const {
    // No experience yet: nothing before the callers' floor, never a logarithm of 0.
    if (!(experience > 0.0f))
        return 0.0f;
    // Whenever experience grows by the factor vals[4], the result grows by the factor vals[3]; at
    // experience vals[2] that power is 1. With vals of 25, 50, 1000, 2 and 10, experience 10000,
    // stat 30 and no bonus, the result is 2 * 30 / 25 * 50 = 120.
    const float v = std::pow(vals[3], std::log(experience / vals[2]) / std::log(vals[4])) * stat / vals[0] *
                    vals[1] * (1.0f + bonusPercent / 100.0f);
    return std::isfinite(v) ? v : 0.0f;
}

float CUnitStats::ComputeMaxHealth(const RulesConfig& rules, const IPerkSource* perks) const {
    return StatFormula(rules.hpVal, strength, float(GetPerkBonus(16, perks)));
}

float CUnitStats::ComputeMaxMana(const RulesConfig& rules, const IPerkSource* perks) const {
    return StatFormula(rules.mpVal, dexterity, float(GetPerkBonus(17, perks)));
}

// Returns the worst share among the present locations of a class, so legs at 10 of 20 and 18 of 20
// give 0.5. Locations with no maximum are passed over, and 1 is returned when none is hurt.
float CUnitStats::LocationRatio(const RulesConfig&, int bodyPartClass) const {
    float r = 1.0f;
    for (const HitLocation& loc : locations)
        if (loc.state != kAbsent && loc.bodyPartClass == bodyPartClass && loc.hitPoints != loc.maximum &&
            loc.maximum > 0.0f)
            r = std::min(r, loc.hitPoints / loc.maximum);
    return r;
}

float CUnitStats::DamageLevelFactor(const RulesConfig& rules, float r) const {
    // The damageLevel2 threshold is tested first, so it decides when a ratio lies under both
    // thresholds.
    if (r <= rules.damageLevel2)
        return rules.damageLevel2Value;
    if (r <= rules.damageLevel1)
        return rules.damageLevel1Value;
    return 1.0f;
}

float CUnitStats::GetLegFactor(const RulesConfig& rules) const {
    return DamageLevelFactor(rules, LocationRatio(rules, 3));
}

float CUnitStats::GetArmFactor(const RulesConfig& rules) const {
    return DamageLevelFactor(rules, LocationRatio(rules, 2));
}

// Returns 2 for too much load, which outranks 1 for badly hurt legs; 0 means neither.
int CUnitStats::GetRunState(const RulesConfig& rules, bool checkLoad) const {
    if (checkLoad && load > capacity)
        return 2;
    return LocationRatio(rules, 3) < rules.damageLevelRunLimit ? 1 : 0;
}

float CUnitStats::GetUncrippledShare(float x) const {
    float r = x;
    for (const HitLocation& loc : locations)
        if (loc.state == kCrippled)
            r -= x * loc.weight;
    return r;
}

float CUnitStats::GetCarryCapacity(const IPerkSource* perks) const {
    // Strength 25 carries 300, and a perk bonus of 20 percent makes it 360.
    return strength * 12.0f * (1.0f + float(GetPerkBonus(21, perks)) / 100.0f);
}

float CUnitStats::GetDisplayedActions(const IPerkSource* perks) const {
    // Uses the arm factor of the last recalculation and leaves out effects 33 and 34, so it can
    // differ from the actions field.
    return armFactor * (1.0f + float(GetPerkBonus(20, perks)) / 100.0f) * (dexterity * 0.2f + 10.0f);
}

float CUnitStats::GetBackstabPower(const RulesConfig& rules, const IPerkSource* perks) const {
    return rules.backstabAdd + float(GetPerkBonus(22, perks)) * 0.01f;
}

void CUnitStats::GetBodyShape(float& shape0, float& shape1) const {
    // Attributes from 15 to 35 map to 0 to 1, with dexterity reversed. Strength and dexterity of
    // 25 give shapes 0.5 and 0.6. Values outside that range are not clamped.
    const float e = (strength - 15.0f) / 20.0f;
    const float d = 1.0f - (dexterity - 15.0f) / 20.0f;
    shape0 = 0.3f * d + 0.7f * e;
    shape1 = (0.8f * d + 0.2f * e) * 0.8f + 0.2f;
}

float CUnitStats::GetSizeHealthFactor(const IRulesUnit* unit) {
    if (!unit)
        return 1.0f;
    // Effect 29 raises health and effect 30 lowers it. A value of 100 gives 1.5 for the first
    // alone and about 0.67 for the second alone.
    return (1.0f + 0.005f * StrongestEffect(unit, 29)) / (1.0f + 0.005f * StrongestEffect(unit, 30));
}

float CUnitStats::ScaleHealthBySize(const IRulesUnit* unit, float x) {
    return std::max(1.0f, x * GetSizeHealthFactor(unit));
}

float CUnitStats::ScaleBySizeEffects(const IRulesUnit* unit, float x) {
    return std::max(1.0f, x * (1.0f + 0.003f * StrongestEffect(unit, 29)) /
                              (1.0f + 0.003f * StrongestEffect(unit, 30)));
}

float CUnitStats::GetActionSkill(int i) const {
    if (i == 0 || i == 1)
        return float(actionSkills[i]) + (dexterity - 25.0f);
    if (i == 2)
        return float(actionSkills[i]) + (intelligence - 25.0f);
    return 0.0f;
}

float CUnitStats::GetCombatSkill(int i, const IPerkSource* perks) const {
    return CombatSkillOf(View(*this), i, perks);
}

int CUnitStats::GetCombatSkillByClass(int weaponClass) const {
    if ((weaponClass >= 0 && weaponClass <= 4) || weaponClass == 8)
        return combatSkills[0];
    if (weaponClass == 5 || weaponClass == 6)
        return combatSkills[1];
    return 0;
}

float CUnitStats::GetWeaponSkill(int weaponClass, const IRulesUnit& unit, const IPerkSource* perks) const {
    int meleeMod = 0, rangedMod = 0;
    // The modifiers are cleared again when the call fails, so that anything it wrote to them is
    // not used.
    if (unit.IsNamed() && !unit.GetWieldedModifiers(meleeMod, rangedMod))
        meleeMod = rangedMod = 0;
    return WeaponSkillOf(View(*this), weaponClass, unit.IsNamed(), meleeMod, rangedMod, perks);
}

float PackedUnitStats::GetWeaponSkill(int weaponClass, const WeaponPrototype* weapon, bool named,
                                      const IPerkSource* perks) const {
    // The attributes here are the rounded bytes of the packed form, so the result can differ by a
    // fraction from the one CUnitStats computes.
    const SkillView v{combatSkills, perkLevels, float(stats[0]), float(stats[1]), float(stats[2])};
    const int meleeMod = weapon ? weapon->skillBonus[0] : 0;
    const int rangedMod = weapon ? weapon->skillBonus[1] : 0;
    return WeaponSkillOf(v, weaponClass, named, meleeMod, rangedMod, perks);
}

int GetWeaponSkillModifier(const ItemsDatabase& items, std::uint32_t itemId) {
    // The high 16 bits of an item id are its prototype index.
    const WeaponPrototype* p = items.Weapons().At(int(itemId >> 16));
    if (!p)
        return 0;
    if ((p->klass >= 0 && p->klass <= 4) || p->klass == 8)
        return p->skillBonus[0];
    if (p->klass == 5 || p->klass == 6)
        return p->skillBonus[1];
    return 0;
}

float CUnitStats::GetSkillValue(int school, const IPerkSource* perks) const {
    // Only the eight schools have a base byte and a perk group of their own.
    if (school < 0 || school > 7)
        return 0.0f;
    int s = school;
    // Schools 3 and 4 share one perk group, and so do 5, 6 and 7. School 4 becomes 3 and reads
    // combat skill 4 and perk group 10; school 7 becomes 5 and reads skill 5 and group 12.
    if (s == 4)
        s = 3;
    else if (s == 6 || s == 7)
        s = 5;
    const int base = s <= 2 ? combatSkills[3] : (s <= 4 ? combatSkills[4] : combatSkills[5]);
    return float(base) + float(GetPerkBonus(7 + s, perks)) + (intelligence - 25.0f);
}

int CUnitStats::GetRaiseCost(const RulesConfig& rules, int from, int to) {
    // The price of a level grows by the factor 1.61 for each skillVal2 levels. With skillVal1 100
    // and skillVal2 10, going from 0 to 10 costs 161 - 100 = 61. Lowering a skill gives a negative
    // cost.
    const double a = double(rules.skillVal1) * std::pow(1.61, double(to) / rules.skillVal2);
    const double b = double(rules.skillVal1) * std::pow(1.61, double(from) / rules.skillVal2);
    return LowInt(TruncSafe(float(a - b)));
}

void CUnitStats::RefreshMaxima(const IRulesUnit& unit, ObjectParams& params, const RulesConfig& rules,
                               const IPerkSource* perks) {
    // Units that are not named keep their stored maximum and their mana
    // maximum, as every recalculation does: the formula (0 without
    // experience) would first shrink their locations to a maximum of 1.
    const bool named = unit.IsNamed();
    params.maxHitPoints =
        ScaleHealthBySize(&unit, named ? ComputeMaxHealth(rules, perks) : storedMaxHitPoints);
    if (named)
        params.maxMana = ComputeMaxMana(rules, perks);
    // Each location keeps its share of damage, so current health, computed next from those shares,
    // moves in step with the new maximum.
    RescaleLocations(params.maxHitPoints);
    params.hitPoints = ComputeCurrentHealth(params.maxHitPoints);
}

bool CUnitStats::GiveSkill(std::uint8_t& byte, int amount, IRulesUnit& unit, ObjectParams& params,
                           const RulesConfig& rules, const IPerkSource* perks) {
    if (!unit.IsServerHalf())
        return false;
    const int from = byte;
    // Clamped before the cost is worked out, so only the levels really gained are charged.
    const int to = std::clamp(from + amount, 0, 255);
    accumulator += float(GetRaiseCost(rules, from, to));
    byte = static_cast<std::uint8_t>(to);
    if (accumulator > 0.0f) {
        // Experience and spent experience rise together, so a skill given this way uses no free
        // experience. From an empty accumulator a cost of 61 adds 61 to both, and their difference
        // stays the same.
        experience += accumulator;
        spentExperience += accumulator;
        accumulator = 0.0f;
    }
    RefreshMaxima(unit, params, rules, perks);
    RecalculateForUnit(params, unit, rules, perks);
    return true;
}

bool CUnitStats::GiveCombatSkill(int index, int amount, IRulesUnit& unit, ObjectParams& params,
                                 const RulesConfig& rules, const IPerkSource* perks) {
    if (index < 0 || index >= kCombatSkills)
        return false;
    return GiveSkill(combatSkills[index], amount, unit, params, rules, perks);
}

bool CUnitStats::GiveActionSkill(int index, int amount, IRulesUnit& unit, ObjectParams& params,
                                 const RulesConfig& rules, const IPerkSource* perks) {
    if (index < 0 || index >= kActionSkills)
        return false;
    return GiveSkill(actionSkills[index], amount, unit, params, rules, perks);
}

std::uint32_t CUnitStats::GetPerkBonus(int group, const IPerkSource* perks) const {
    return PerkBonusOf(perkLevels, group, perks);
}

int CUnitStats::GetPerkCost(int recordIndex, const RulesConfig& rules, const IPerkSource& perks) const {
    std::uint32_t amount = 0;
    std::int32_t p = 0;
    if (recordIndex < 0 || !perks.GetPerk(recordIndex, amount, p))
        return 0;
    std::int32_t q = 0;
    // The price covers the step from the group's previous record to this one. The first record of
    // a group has no earlier level, so q stays 0.
    if (recordIndex % 3 != 0 && !perks.GetPerk(recordIndex - 1, amount, q))
        q = 0;
    const double base = std::trunc(double(rules.skillVal1) * (std::pow(1.61, double(p) / rules.skillVal2) -
                                                              std::pow(1.61, double(q) / rules.skillVal2)));
    // n is the sum of all learned levels, and every level already held multiplies the next price
    // by perkPowerBase.
    unsigned n = 0;
    for (std::uint8_t level : perkLevels)
        n += level;
    n %= 256;
    const double k = std::pow(double(rules.perkPowerBase), double(n)) * base;
    // Two levels at one cost level cost nothing; the logarithm below needs K above 0.
    if (!(k > 0.0) || !std::isfinite(k))
        return 0;
    const double e = std::floor(std::log10(k));
    const double pw = std::pow(10.0, e);
    const double x = k / pw;
    double cost;
    // Rounds to one leading figure from 4 up and to two below it: 4567 becomes 5000 and 2345
    // becomes 2300. Below 100, leading figures under 4 are only rounded up, so 23.4 becomes 24.
    if (x >= 4.0)
        cost = std::floor(x + 0.5) * pw;
    else if (pw > 10.0)
        cost = std::floor(k / (pw / 10.0) + 0.5) * (pw / 10.0);
    else
        cost = std::ceil(k);
    if (cost >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(cost);
}

// Each present location takes off its weight times the share it has lost. With max 100, a location
// of weight 0.3 at 10 of 20 costs 15 and leaves 85. Negative hit points or a missing maximum cost
// the full weight.
float CUnitStats::ComputeCurrentHealth(float max) const {
    float h = max;
    for (const HitLocation& loc : locations) {
        if (loc.state <= 0)
            continue;
        if (loc.hitPoints >= 0.0f && loc.maximum > 0.0f)
            h -= max * loc.weight * ((loc.maximum - loc.hitPoints) / loc.maximum);
        else
            h -= max * loc.weight;
    }
    return h;
}

// The body's base maximum is the yardstick, and without one nothing changes. Max 60 over a body
// base of 30 gives ratio 2, so a location at 5 of 10 with base 10 becomes 10 of 20.
void CUnitStats::RescaleLocations(float max) {
    const float body = locations[kBody].baseMaximum;
    if (!(body > 0.0f))
        return;
    const float ratio = max / body;
    for (HitLocation& loc : locations) {
        if (loc.state <= 0)
            continue;
        const float newMax = ratio * loc.baseMaximum;
        if (loc.maximum > 0.0f)
            loc.hitPoints = std::min(newMax, newMax / loc.maximum * loc.hitPoints);
        else
            loc.hitPoints = std::min(newMax, loc.hitPoints);
        loc.maximum = newMax;
    }
}

// Unlike RescaleLocations this does not scale hit points, it only caps them. A location at 5 of 10
// whose maximum doubles stays at 5, so a recalculation does not heal by itself.
void CUnitStats::RescaleLocationMaxima(float max) {
    const float body = locations[kBody].baseMaximum;
    if (!(body > 0.0f))
        return;
    const float ratio = max / body;
    for (HitLocation& loc : locations) {
        if (loc.state <= 0)
            continue;
        loc.maximum = ratio * loc.baseMaximum;
        loc.hitPoints = std::min(loc.hitPoints, loc.maximum);
    }
}

bool CUnitStats::HealLocations(float max, float amount) {
    if (std::fabs(amount) <= 0.001f)
        return true;
    // The total weight of the damaged locations is needed before any is healed, because it sets
    // the share each receives.
    float w = 0.0f;
    for (const HitLocation& loc : locations)
        if (loc.state >= kDown && loc.hitPoints < loc.maximum)
            w += loc.weight;
    if (w == 0.0f || max == 0.0f)
        return true;
    for (HitLocation& loc : locations) {
        if (loc.state < kDown || !(loc.hitPoints < loc.maximum))
            continue;
        // Every damaged location gains the same share of its own maximum. With max 100, amount 6
        // and weights 0.1 and 0.2, that share is 0.2, which raises total health by 100 * 0.3 * 0.2
        // = 6. What exceeds a location's maximum is lost, not passed on.
        loc.hitPoints = std::min(loc.maximum, loc.hitPoints + amount / (w * max) * loc.maximum);
        // A location that is down becomes whole again as soon as it has a trace of hit points.
        if (loc.hitPoints >= 0.001f)
            loc.state = kWhole;
    }
    return true;
}

void CUnitStats::Heal(ObjectParams& params, float amount) {
    HealLocations(params.maxHitPoints, amount);
    params.hitPoints = ComputeCurrentHealth(params.maxHitPoints);
}

// Crippled locations are left out and no state changes. RestoreAllLocations is the stronger form,
// which also makes crippled locations whole.
void CUnitStats::HealAllLocations() {
    for (HitLocation& loc : locations)
        if (loc.state == kDown || loc.state == kWhole)
            loc.hitPoints = loc.maximum;
}

void CUnitStats::RestoreAllLocations() {
    for (HitLocation& loc : locations)
        if (loc.state > 0) {
            loc.state = kWhole;
            loc.hitPoints = loc.maximum;
        }
}

void CUnitStats::RefreshMaxHealth(ObjectParams& params, const IRulesUnit& unit, const RulesConfig& rules,
                                  const IPerkSource* perks) {
    const float base = unit.IsNamed() ? ComputeMaxHealth(rules, perks) : storedMaxHitPoints;
    // Does the work of RefreshMaxima but leaves mana alone, and it also raises hit flag 8 while
    // the unit has health.
    params.maxHitPoints = std::max(1.0f, base * GetSizeHealthFactor(&unit));
    RescaleLocations(params.maxHitPoints);
    params.hitPoints = ComputeCurrentHealth(params.maxHitPoints);
    if (params.hitPoints > 0.0f)
        hitFlags |= 8u;
}

void CUnitStats::AddExperienceAndRefresh(IRulesUnit& unit, float amount, ObjectParams& params,
                                         const RulesConfig& rules, const IPerkSource* perks) {
    // Experience is added on the server half only; elsewhere the call changes nothing.
    if (!unit.IsServerHalf())
        return;
    AddExperience(amount);
    RefreshMaxima(unit, params, rules, perks);
}

void CUnitStats::RecalculateForUnit(ObjectParams& params, const IRulesUnit& unit, const RulesConfig& rules,
                                    const IPerkSource* perks) {
    const bool named = unit.IsNamed();
    // Everything derived starts again from its base, so repeated calls do not pile up perk or
    // effect bonuses.
    strength = strengthBase;
    dexterity = dexterityBase;
    intelligence = intelligenceBase;
    // The first value of each pair is the base and the second the current one, to which perks and
    // effects are applied.
    for (auto& pair : perceptionA)
        pair[1] = pair[0];
    for (auto& pair : perceptionB)
        pair[1] = pair[0];
    const float nightBonus = float(GetPerkBonus(15, perks));
    // The percentage is applied before effect 13 is added, so the perk does not enlarge the
    // effect.
    if (nightBonus != 0.0f)
        perceptionA[1][1] += perceptionA[1][1] * nightBonus * 0.01f;
    strength += float(GetPerkBonus(23, perks));
    dexterity += float(GetPerkBonus(24, perks));
    intelligence += float(GetPerkBonus(25, perks));
    for (int k = 0; k < kDamageKinds; ++k)
        params.absorption[k] = params.absorptionBase[k];

    // Keeps the strongest effect of each code, with 0 for codes that are not active. Codes outside
    // 0 to 39 are ignored.
    float e[40] = {};
    bool seen[40] = {};
    std::vector<UnitEffect> effects;
    unit.GetActiveEffects(effects);
    for (const UnitEffect& fx : effects) {
        if (fx.code < 0 || fx.code >= 40)
            continue;
        if (!seen[fx.code] || fx.value > e[fx.code])
            e[fx.code] = fx.value;
        seen[fx.code] = true;
    }
    // Effect 26 competes with the single-kind effects 9, 10 and 11 and does not add to them.
    // Effect 9 at 10 and effect 26 at 15 add 15 to kind 3.
    params.absorption[3] += std::max(e[9], e[26]);
    params.absorption[5] += std::max(e[10], e[26]);
    params.absorption[4] += std::max(e[11], e[26]);
    perceptionA[0][1] += e[12];
    perceptionA[1][1] += e[13];
    perceptionA[2][1] += e[14];
    // Effects 15 to 17 lower these values but not below 0; effect 15 is given in hundredths.
    perceptionB[0][1] = std::max(0.0f, perceptionB[0][1] - e[15] * 0.01f);
    perceptionB[3][1] = std::max(0.0f, perceptionB[3][1] - e[16]);
    perceptionB[2][1] = std::max(0.0f, perceptionB[2][1] - e[17]);
    perceptionB[4][1] += e[19];
    const float t = e[33] - e[34];

    if (named) {
        // The maxima must follow the attribute perks above, because health is computed from
        // strength and mana from dexterity.
        params.maxHitPoints = ComputeMaxHealth(rules, perks);
        params.maxMana = ComputeMaxMana(rules, perks);
    } else {
        params.maxHitPoints = storedMaxHitPoints;
    }
    params.maxHitPoints = std::max(1.0f, params.maxHitPoints * GetSizeHealthFactor(&unit));
    // Must come before the leg and arm factors, which compare hit points with these new maxima.
    RescaleLocationMaxima(params.maxHitPoints);

    if (named) {
        viewCone = -2.0f;
        capacity = strength * 12.0f * (1.0f + float(GetPerkBonus(21, perks)) / 100.0f);
    } else {
        // So large that GetRunState hardly ever finds a unit that is not named overloaded.
        capacity = 1000000.0f;
    }
    load = unit.GetEquippedWeight();
    // Leg wounds slow only units of body type 1.
    legFactor = bodyType == 1 ? GetLegFactor(rules) : 1.0f;
    speed = speedBase * legFactor;
    armFactor = GetArmFactor(rules);
    actionsBase = named ? dexterity * 0.2f + 10.0f : 15.0f;
    // Effects 33 and 34 are added last, so arm wounds and the perk percentage do not scale them.
    // Dexterity 25 gives a base of 15, which is also the fixed base of units that are not named.
    actions = armFactor * (1.0f + float(GetPerkBonus(20, perks)) / 100.0f) * actionsBase + t;
    params.hitPoints = ComputeCurrentHealth(params.maxHitPoints);
}

// A recalculation without a unit: it uses the formulas for named units, applies no effects and
// takes the load from the caller. Maximum health goes only into the locations, as there are no
// parameters to store it in.
void CUnitStats::Recalculate(float newLoad, const RulesConfig& rules, const IPerkSource* perks) {
    strength = strengthBase;
    dexterity = dexterityBase;
    intelligence = intelligenceBase;
    for (auto& pair : perceptionA)
        pair[1] = pair[0];
    for (auto& pair : perceptionB)
        pair[1] = pair[0];
    const float nightBonus = float(GetPerkBonus(15, perks));
    if (nightBonus != 0.0f)
        perceptionA[1][1] += perceptionA[1][1] * nightBonus * 0.01f;
    strength += float(GetPerkBonus(23, perks));
    dexterity += float(GetPerkBonus(24, perks));
    intelligence += float(GetPerkBonus(25, perks));
    viewCone = -2.0f;
    RescaleLocationMaxima(ComputeMaxHealth(rules, perks));
    load = newLoad;
    capacity = GetCarryCapacity(perks);
    legFactor = GetLegFactor(rules);
    speed = speedBase * legFactor;
    armFactor = GetArmFactor(rules);
    actionsBase = dexterity * 0.2f + 10.0f;
    actions = (1.0f + float(GetPerkBonus(20, perks)) / 100.0f) * armFactor * actionsBase;
}

void CUnitStats::Pack(PackedUnitStats& out) const {
    out.experience = LowInt(RoundSafe(experience));
    // Free experience is what was earned but not spent, including an accumulator that may be
    // negative.
    out.freeExperience = LowInt(RoundSafe(accumulator + experience - spentExperience));
    out.stats[0] = LowByte(RoundSafe(strength));
    out.stats[1] = LowByte(RoundSafe(dexterity));
    out.stats[2] = LowByte(RoundSafe(intelligence));
    out.bodyType = static_cast<std::uint8_t>(bodyType);
    // Gait from 0 to 2 is spread over 0 to 255, so 1 becomes 128. Values outside are clamped and
    // do not wrap.
    for (int i = 0; i < 4; ++i)
        out.gait[i] =
            static_cast<std::uint8_t>(std::clamp<std::int64_t>(RoundSafe(gait[i] * 255.0f / 2.0f), 0, 255));
    // Speed is stored in steps of 1/25.5, so 4 becomes 102 and anything from 10 up becomes 255.
    out.speed = static_cast<std::uint8_t>(std::clamp<std::int64_t>(RoundSafe(speed * 25.5f), 0, 255));
    out.actions = LowByte(RoundSafe(actions));
    out.capacity = LowWord(RoundSafe(capacity));
    out.naturals[0] = LowByte(RoundSafe(bareHandReach));
    out.naturals[1] = LowByte(RoundSafe(naturalAttack));
    out.naturals[2] = LowByte(RoundSafe(attackSpread));
    out.naturals[3] = LowByte(RoundSafe(naturalDefence));
    out.naturals[4] = LowByte(RoundSafe(naturalWeight));
    out.naturalDamage[0] = LowByte(TruncSafe(naturalDamageMin));
    out.naturalDamage[1] = LowByte(TruncSafe(naturalDamageRange));
    out.bareHandClass = static_cast<std::uint8_t>(bareHandClass);
    for (int i = 0; i < 6; ++i) {
        // Only the current values are sent, so clients do not see the bases.
        out.perceptionA[i] = LowByte(RoundSafe(perceptionA[i][1]));
        out.perceptionB[i] = LowByte(RoundSafe(perceptionB[i][1]));
    }
    for (int i = 0; i < kHitLocations; ++i) {
        const HitLocation& loc = locations[i];
        PackedLocation& p = out.locations[i];
        p.bodyPartClass = loc.bodyPartClass;
        p.cripplingMask = static_cast<std::uint8_t>(loc.cripplingMask);
        for (int k = 0; k < kDamageKinds; ++k) {
            // The layers are summed before rounding: three layers of 0.4 give 1.2 and pack as 1,
            // whereas rounding each first would give 0.
            float sum = 0.0f;
            for (const ArmourLayer& layer : loc.layers)
                sum += layer.absorption[k];
            p.absorption[k] = static_cast<std::int16_t>(LowWord(RoundSafe(sum)));
        }
        p.state = loc.state;
        p.hitPoints = static_cast<std::int16_t>(LowWord(RoundSafe(loc.hitPoints)));
        p.maximum = static_cast<std::int16_t>(LowWord(RoundSafe(loc.maximum)));
    }
    std::memcpy(out.actionSkills, actionSkills, kActionSkills);
    std::memcpy(out.combatSkills, combatSkills, kCombatSkills);
    std::memcpy(out.perkLevels, perkLevels, kPerkGroups);
    out.hitFlags = hitFlags;
}

// Only the best of the four quick item bonuses counts, and a negative one is ignored. Units that
// are not named get the plain base skill.
float CUnitStats::GetActionSkillWithItems(int i, const IRulesUnit& unit) const {
    if (!unit.IsNamed())
        return float(GetActionSkillBase(i));
    int best = 0;
    for (int slot = 0; slot < 4; ++slot)
        best = std::max(best, unit.GetQuickItemSkillBonus(slot, i));
    return float(best) + GetActionSkill(i);
}

// base must refer to one of this block's own attribute bases, since the recalculation at the end
// reads it from there. A morph of -1 means the attribute does not change the body.
bool CUnitStats::GiveStat(float& base, float amount, int morph, float morphChange, IRulesUnit& unit,
                          ObjectParams& params, const RulesConfig& rules, const IPerkSource* perks) {
    if (!unit.IsServerHalf())
        return false;
    base += amount;
    RefreshMaxima(unit, params, rules, perks);
    if (morph >= 0) {
        float morphBase = 0.0f, morphCurrent = 0.0f;
        unit.GetMorph(morph, morphBase, morphCurrent);
        // Base and current coefficient move by the same amount, so a temporary difference between
        // them is kept.
        morphBase += morphChange;
        morphCurrent += morphChange;
        // Only the shrinking coefficient has a floor.
        if (morphChange < 0.0f) {
            morphBase = std::max(0.0f, morphBase);
            morphCurrent = std::max(0.0f, morphCurrent);
        }
        unit.SetMorph(morph, morphBase, morphCurrent);
        unit.MarkBlock(1);
    }
    RecalculateForUnit(params, unit, rules, perks);
    if (morph >= 0)
        unit.MarkBlock(4);
    return true;
}

bool CUnitStats::GiveStrength(float amount, IRulesUnit& unit, ObjectParams& params, const RulesConfig& rules,
                              const IPerkSource* perks) {
    // Each gift of strength moves morph 0 by 0.2, whatever the amount given.
    return GiveStat(strengthBase, amount, 0, 0.2f, unit, params, rules, perks);
}

bool CUnitStats::GiveDexterity(float amount, IRulesUnit& unit, ObjectParams& params, const RulesConfig& rules,
                               const IPerkSource* perks) {
    // Dexterity moves morph 1 down by 0.2, so the floor of 0 in GiveStat applies here.
    return GiveStat(dexterityBase, amount, 1, -0.2f, unit, params, rules, perks);
}

bool CUnitStats::GiveIntelligence(float amount, IRulesUnit& unit, ObjectParams& params,
                                  const RulesConfig& rules, const IPerkSource* perks) {
    return GiveStat(intelligenceBase, amount, -1, 0.0f, unit, params, rules, perks);
}

const PerkRecord* CUnitStats::GetPerk(int group, const IPerkSource* perks) const {
    if (!perks || group < 0 || group >= kPerkGroups || perkLevels[group] == 0)
        return nullptr;
    return perks->GetPerkRecord(3 * group + perkLevels[group] - 1);
}

namespace {

bool NamesSomething(const std::string& name) {
    // Both an empty name and "none" in any letter case mean that the record makes no such demand.
    return !name.empty() && !AsciiEqualNoCase(name, "none");
}

} // namespace

bool CUnitStats::CanLearnPerk(int recordIndex, const IPerkSource& perks) const {
    const PerkRecord* p = recordIndex >= 0 ? perks.GetPerkRecord(recordIndex) : nullptr;
    if (!p || recordIndex / 3 >= kPerkGroups)
        return false;
    if (!p->learnable)
        return false;
    // Compares the current attributes, so bonuses from the attribute perks help to meet the
    // demand.
    if (strength < p->requiredStrength || dexterity < p->requiredDexterity ||
        intelligence < p->requiredIntelligence)
        return false;
    if (NamesSomething(p->requiredSkill)) {
        // Only the combat skills have a byte a requirement can read.
        if (p->skillNumber < 0 || p->skillNumber >= kCombatSkills)
            return false;
        if (combatSkills[p->skillNumber] < p->requiredSkillValue)
            return false;
    }
    if (NamesSomething(p->prerequisite)) {
        const int pre = perks.FindPerkIndex(p->prerequisite);
        // The index splits into group and level: 22 is group 7 at level 2. The prerequisite must
        // be held at exactly that level.
        if (pre < 0 || pre / 3 >= kPerkGroups)
            return false;
        if (perkLevels[pre / 3] != pre % 3 + 1)
            return false;
    }
    const int group = recordIndex / 3;
    for (int g = 0; g <= 25; ++g) {
        const PerkRecord* learned = GetPerk(g, &perks);
        // Another learned group with the same exclusion number blocks this perk. The perk's own
        // group is passed over, or no second level could be learned.
        if (learned && learned->exclusionGroup == p->exclusionGroup && g != group)
            return false;
    }
    // True only when the record is a higher level than the one held; an unlearned group counts as
    // -1.
    return perkLevels[group] - 1 < recordIndex % 3;
}

// Checks only the index range, so requirements must be tested beforehand with CanLearnPerk.
// Returns the level now held counted from 0, or -1 for a bad index; a level is never lowered.
int CUnitStats::LearnPerk(int recordIndex, const RulesConfig& rules, const IPerkSource& perks) {
    if (recordIndex < 0 || recordIndex / 3 >= kPerkGroups)
        return -1;
    const int group = recordIndex / 3;
    const float oldMax = ComputeMaxHealth(rules, &perks);
    const float oldHealth = ComputeCurrentHealth(oldMax);
    if (perkLevels[group] - 1 >= recordIndex % 3)
        return perkLevels[group] - 1;
    perkLevels[group] = static_cast<std::uint8_t>(recordIndex % 3 + 1);
    const float newMax = ComputeMaxHealth(rules, &perks);
    if (oldMax > 1.0f && newMax > 1.0f)
        HealLocations(newMax, newMax * oldHealth / oldMax - ComputeCurrentHealth(newMax));
    return perkLevels[group] - 1;
}

bool CUnitStats::Regenerate(ObjectParams& params, const IRulesUnit& unit, bool suppressMana,
                            const IPerkSource* perks) {
    // A counter from a save may hold any value; count in 64 bits.
    const std::int64_t next = std::int64_t(params.tickCounter) + 1;
    // Fourteen calls only count and the fifteenth regenerates. A stored counter outside this range
    // regenerates at once and restarts at 0.
    if (next >= 1 && next <= 14) {
        params.tickCounter = std::int32_t(next);
        return false;
    }
    params.tickCounter = 0;
    bool updated = false;
    if (!suppressMana && params.mana < params.maxMana) {
        // The rate is a share of the maximum. Maximum 100, rate 0.05 and a 20 percent perk restore
        // 6 mana, capped at the maximum.
        params.mana = std::min(
            params.maxMana, params.mana + params.manaRate * (1.0f + float(GetPerkBonus(19, perks)) / 100.0f) *
                                              params.maxMana);
        updated = true;
    }
    if (params.hitPoints < params.maxHitPoints) {
        float amount =
            params.maxHitPoints * params.hitPointRate * (1.0f + float(GetPerkBonus(18, perks)) / 100.0f);
        const float boost = StrongestEffect(&unit, 31);
        // Effect 31 multiplies the amount, so a value of 0, meaning no effect, must be left out or
        // it would stop all healing.
        if (boost > 0.0f)
            amount *= boost;
        HealLocations(params.maxHitPoints, amount);
        // Derived from the healed locations and not simply increased, so the total agrees with
        // them.
        params.hitPoints = ComputeCurrentHealth(params.maxHitPoints);
        updated = true;
    }
    return updated;
}

namespace {

// The locations an armour kind covers: its primary location (or -1) and up
// to two secondary ones.
struct ArmourCoverage {
    int layer;
    int primary;
    int secondary[2];
};

// Indexed by armour kind, so the order of the rows matters. Kinds 0 to 2 fill layer 2 and kinds 3
// to 6 fill layer 1; layer 0 is not touched by worn armour.
constexpr ArmourCoverage kCoverage[7] = {
    {2, kHead, {-1, -1}},         {2, kBody, {kLHand, kRHand}}, {2, -1, {kLLeg, kRLeg}},
    {1, kBody, {kLHand, kRHand}}, {1, -1, {kLLeg, kRLeg}},      {1, -1, {kLLeg, kRLeg}},
    {1, -1, {kLHand, kRHand}},
};

// Leaves the presence and the spare words alone; RebuildArmour resets those itself.
void ClearLayer(ArmourLayer& layer) {
    layer.mask = 0;
    std::fill(std::begin(layer.absorption), std::end(layer.absorption), 0.0f);
    std::fill(std::begin(layer.spare), std::end(layer.spare), 0.0f);
}

} // namespace

void CUnitStats::AddArmourItem(const IArmourItem& item) {
    const int kind = item.GetArmourKind();
    if (kind < 0 || kind > 6)
        return;
    const ArmourCoverage& c = kCoverage[kind];
    const int covered[3] = {c.primary, c.secondary[0], c.secondary[1]};
    for (int n = 0; n < 3; ++n) {
        // Absent locations and unused table entries are skipped, so armour gives nothing to a limb
        // the unit does not have.
        if (covered[n] < 0 || locations[covered[n]].state == kAbsent)
            continue;
        float values[kDamageKinds] = {};
        std::uint32_t mask = 0;
        // The first argument is true only for the primary location, so the item can protect it
        // differently from the secondary ones.
        item.GetProtection(n == 0, values, mask);
        ArmourLayer& layer = locations[covered[n]].layers[c.layer];
        // Several kinds can share a layer, as kinds 4 and 5 do on the legs, so values add up and
        // masks merge.
        for (int k = 0; k < kDamageKinds; ++k)
            layer.absorption[k] += values[k];
        layer.mask |= mask;
        layer.presence = 3;
    }
}

void CUnitStats::ClearArmourLayers() {
    for (HitLocation& loc : locations)
        for (int n = 1; n <= 2; ++n)
            ClearLayer(loc.layers[n]);
}

void CUnitStats::RebuildArmour(IRulesUnit& unit) {
    for (HitLocation& loc : locations)
        for (int n = 1; n <= 2; ++n) {
            ClearLayer(loc.layers[n]);
            loc.layers[n].presence = 0;
            loc.layers[n].spareWords[0] = loc.layers[n].spareWords[1] = 0;
        }
    for (int kind = 0; kind <= 6; ++kind) {
        const IArmourItem* item = unit.GetArmourSlotItem(kind);
        // The condition is rounded first, so a piece at 0.4 no longer protects though it is still
        // worn.
        if (item && RoundSafe(item->GetCondition()) > 0)
            AddArmourItem(*item);
    }
}

void CUnitStats::GetBodyArmour(const IRulesUnit& unit, const ObjectParams& params, ArmourSummary& out) const {
    const HitLocation& body = locations[kBody];
    const bool named = unit.IsNamed();
    for (int k = 0; k < kDamageKinds; ++k) {
        float c = params.absorption[k];
        // Named units count all three body layers and others only layer 0, each only when its
        // presence is at least 2. Absorption 2 with layers of 3.4 and 1.2 sums to 6.6 and is
        // stored as 7.
        for (int n = named ? 2 : 0; n >= 0; --n)
            if (body.layers[n].presence >= 2)
                c += body.layers[n].absorption[k];
        out.values[k] = LowWord(RoundSafe(c));
    }
}
