// The role-playing parameter block of a unit (experience, stats, perception,
// hit locations with armour layers, skills and perk levels), its packed
// replicated form, the map-object parameter block and the small records the
// rules share. The block is saved as a fixed little-endian byte image, so its
// layout is a file format; the packed forms are wire formats.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ai/rules_config.h"
#include "gamedata/items_database.h"
#include "gamedata/perks_database.h"

class CStream;

constexpr int kHitLocations = 6;
constexpr int kArmourLayers = 3;
constexpr int kActionSkills = 3;
constexpr int kCombatSkills = 8;
constexpr int kPerkGroups = 36;

// The active effect of a unit as the rules see it.
struct UnitEffect {
    int code = 0;
    float value = 0.0f;
};

// An item that wears: a weapon or an armour piece.
class IWearItem {
public:
    virtual ~IWearItem() = default;
    virtual float GetCondition() const = 0;
    virtual void SetCondition(float condition) = 0;
    virtual float GetMaxCondition() const = 0;
    virtual std::int32_t GetWearDivisor() const = 0;
};

// An armour item as the parameter block's layers take it.
class IArmourItem : public IWearItem {
public:
    // 0..6: the armour slot it occupies and the layer it fills.
    virtual int GetArmourKind() const = 0;
    // The absorption values by damage kind and the mask for the item's primary
    // location (`primary`) or for its secondary locations.
    virtual void GetProtection(bool primary, float (&absorption)[kDamageKinds],
                               std::uint32_t& mask) const = 0;
};

// What the rules need of a unit; the unit object implements it.
class IRulesUnit {
public:
    virtual ~IRulesUnit() = default;
    // Its id is made from a name (heroes and named characters).
    virtual bool IsNamed() const = 0;
    virtual bool HasPlayer() const = 0;
    // Its map-object half is a server half.
    virtual bool IsServerHalf() const = 0;
    virtual void GetActiveEffects(std::vector<UnitEffect>& out) const = 0;
    virtual float GetEquippedWeight() const = 0;
    virtual void MarkBlock(int block) = 0;
    // A unit event for the unit's player (nothing reaches a unit without one).
    virtual void NotifyPlayer(int code) = 0;
    virtual void DropBrokenItems() = 0;
    // The item in the armour slot of kind 0..6, or none.
    virtual IArmourItem* GetArmourSlotItem(int kind) = 0;
    // The melee and ranged skill modifier bytes of the wielded weapon's
    // prototype; false without a wielded weapon.
    virtual bool GetWieldedModifiers(int& melee, int& ranged) const = 0;
    // The skill bonus byte `skill` (0 science, 1 stealing, 2 taming) of the
    // prototype of the item in quick slot 0..3; 0 for an empty slot or a
    // skill the item has no byte for.
    virtual int GetQuickItemSkillBonus(int slot, int skill) const = 0;
    // Morph coefficient 0 or 1 of the unit's figure, base and current.
    virtual void GetMorph(int index, float& base, float& current) const = 0;
    virtual void SetMorph(int index, float base, float current) = 0;
};

// The perk and skill tables as the rules read them.
class IPerkSource {
public:
    virtual ~IPerkSource() = default;
    // False for an index past the end of the perk table.
    virtual bool GetPerk(int index, std::uint32_t& amount, std::int32_t& power) const = 0;
    // The first letter of the first stat letter of skill record `skill`; 0
    // when the record is missing or its letter list is empty.
    virtual char GetSkillStatLetter(int skill) const = 0;
    // The whole perk record, or none past the end of the table.
    virtual const PerkRecord* GetPerkRecord(int index) const = 0;
    // The first perk of that name; -1 when there is none.
    virtual int FindPerkIndex(const std::string& name) const = 0;
};

// The perks database as the rules read it.
class CPerksDatabaseSource : public IPerkSource {
public:
    explicit CPerksDatabaseSource(const PerksDatabase& database) : database_(database) {}
    bool GetPerk(int index, std::uint32_t& amount, std::int32_t& power) const override;
    char GetSkillStatLetter(int skill) const override;
    const PerkRecord* GetPerkRecord(int index) const override { return database_.GetPerk(index); }
    int FindPerkIndex(const std::string& name) const override { return database_.FindPerkIndexByName(name); }

private:
    const PerksDatabase& database_;
};

// The parameter block of a damageable map object's server half (an 88-byte image).
struct ObjectParams {
    std::uint8_t reserved[4] = {};
    std::int32_t tickCounter = 0;
    float hitPoints = 0.0f;
    float maxHitPoints = 0.0f;
    float hitPointRate = 0.0f;
    float mana = 0.0f;
    float maxMana = 0.0f;
    float manaRate = 0.0f;
    // (base, current) pairs by damage kind; the image interleaves them.
    float absorptionBase[kDamageKinds] = {};
    float absorption[kDamageKinds] = {};

    static constexpr std::size_t kImageSize = 88;

    void Reset();
    std::array<std::uint8_t, kImageSize> ToImage() const;
    // Refuses, leaving the block unchanged, an image with a value that is not finite.
    bool LoadImage(const std::uint8_t* image);
};

struct ArmourLayer {
    std::uint32_t mask = 0;
    float absorption[kDamageKinds] = {};
    float spare[kDamageKinds] = {};
    std::int32_t presence = 0;
    std::int32_t spareWords[2] = {};
};

enum HitLocationIndex { kHead = 0, kBody = 1, kLHand = 2, kRHand = 3, kLLeg = 4, kRLeg = 5 };
enum LocationState { kAbsent = 0, kCrippled = 1, kDown = 2, kWhole = 3 };

struct HitLocation {
    // 0 head, 1 torso, 2 arm, 3 leg, 4 none.
    std::int32_t bodyPartClass = 4;
    std::uint32_t cripplingMask = 0;
    ArmourLayer layers[kArmourLayers];
    std::int32_t state = 0;
    float hitPoints = 0.0f;
    float maximum = 0.0f;
    float baseMaximum = 0.0f;
    float weight = 0.0f;
};

// A science ability or requirement.
struct ScienceRecord {
    std::uint32_t flags = 0;
    std::int32_t key = 0;
    std::int32_t level = 0;

    bool Matches(const ScienceRecord& requirement) const;
};

struct ArmourSummary {
    std::uint16_t word = 0;
    std::uint16_t values[kDamageKinds] = {};

    std::uint16_t Advantage(const ArmourSummary& other) const;
    std::uint16_t Strongest() const;
};

struct PackedLocation {
    std::int32_t bodyPartClass = 4;
    std::uint8_t cripplingMask = 0;
    std::uint8_t reserved = 0;
    std::int16_t absorption[kDamageKinds] = {};
    std::int32_t state = 0;
    std::int16_t hitPoints = 0;
    std::int16_t maximum = 0;
};

// The replicated form of the parameter block (264 bytes on the wire).
struct PackedUnitStats {
    static constexpr std::size_t kImageSize = 264;

    std::uint8_t reserved[4] = {};
    std::int32_t experience = 0;
    std::int32_t freeExperience = 0;
    std::uint8_t stats[3] = {};
    std::uint8_t bodyType = 0;
    std::uint8_t gait[4] = {};
    std::uint8_t speed = 0;
    std::uint8_t actions = 0;
    std::uint16_t capacity = 0;
    std::uint8_t naturals[5] = {};
    std::uint8_t naturalDamage[2] = {};
    std::uint8_t bareHandClass = 0;
    std::uint16_t hitSound = 0;
    std::uint8_t perceptionA[6] = {};
    std::uint8_t perceptionB[6] = {};
    std::uint8_t reserved2[2] = {};
    PackedLocation locations[kHitLocations];
    std::uint8_t actionSkills[kActionSkills] = {};
    std::uint8_t combatSkills[kCombatSkills] = {};
    std::uint8_t perkLevels[kPerkGroups] = {};
    std::uint8_t hitFlags = 0;

    void Reset();
    std::array<std::uint8_t, kImageSize> ToImage() const;
    // Any 264 bytes make a record; the queries check what they index with.
    static PackedUnitStats FromImage(const std::uint8_t* image);

    float GetSpellCostFactor() const;
    // The sight range at a night level (0 day .. 1 night, clamped; not a
    // number counts as day): the night sight percentage takes over from the
    // full range as the night deepens.
    float GetSightRange(float nightLevel) const;
    // The weapon skill a client works out from the packed record, with the
    // prototype of the wielded weapon (none without one).
    float GetWeaponSkill(int weaponClass, const WeaponPrototype* weapon, bool named,
                         const IPerkSource* perks) const;
    // A body-part class outside 0..4 weighs as "none".
    void GetDisplayedArmour(const std::int16_t (&paramsAbsorption)[kDamageKinds], float (&out)[kDamageKinds],
                            bool named, const RulesConfig& rules, int difficulty) const;
};

class CUnitStats {
public:
    static constexpr std::size_t kImageSize = 1796;

    std::uint8_t reserved0[4] = {};
    float experience = 0.0f;
    float spentExperience = 0.0f;
    float strengthBase = 0.0f, strength = 0.0f;
    float dexterityBase = 0.0f, dexterity = 0.0f;
    float intelligenceBase = 0.0f, intelligence = 0.0f;
    float speedBase = 0.0f, speed = 0.0f;
    float actionsBase = 0.0f, actions = 0.0f;
    // Postures 3, 2, 1, 0 in image order.
    float gait[4] = {};
    float viewCone = 0.0f;
    float peripheralRange = 0.0f;
    float secondCone = 0.0f;
    float load = 0.0f;
    float capacity = 0.0f;
    float legFactor = 0.0f;
    float armFactor = 0.0f;
    std::int32_t bodyType = 0;
    float reachFactor = 0.0f;
    std::uint16_t layerUpright = 0;
    std::uint8_t reserved106[2] = {};
    std::uint16_t layerPosture0 = 0;
    std::uint16_t layerPosture1 = 0;
    float bareHandReach = 0.0f;
    float naturalAttack = 0.0f;
    float attackSpread = 1.0f;
    float naturalDefence = 0.0f;
    float naturalWeight = 0.0f;
    float naturalDamageMin = 0.0f;
    float naturalDamageRange = 0.0f;
    float bareHandAttackTime = 0.0f;
    float naturalDamage[kDamageKinds] = {};
    std::int32_t bareHandClass = 8;
    // (base, current) pairs.
    float perceptionA[6][2] = {};
    float perceptionB[6][2] = {};
    HitLocation locations[kHitLocations];
    std::uint8_t actionSkills[kActionSkills] = {};
    std::uint8_t combatSkills[kCombatSkills] = {};
    std::uint8_t perkLevels[kPerkGroups] = {};
    std::uint8_t reserved1783 = 0;
    std::uint8_t hitFlags = 0;
    std::uint8_t reserved1785[3] = {};
    float storedMaxHitPoints = 0.0f;
    float accumulator = 0.0f;

    void Reset();

    // Image length read by a stream of this format version.
    static std::size_t ImageLengthForVersion(std::int32_t version);
    std::array<std::uint8_t, kImageSize> ToImage() const;
    // Reads the first `length` bytes of an image (1784, 1788, 1792 or 1796).
    // Refuses an image the rules cannot work with; a refused image leaves the
    // block unchanged. The accumulator is cleared on success.
    bool LoadImage(const std::uint8_t* image, std::size_t length);
    void Save(CStream& stream) const;
    bool Load(CStream& stream);

    // Experience.
    void AddExperience(float amount);
    void AddRawExperience(float amount);
    void RemoveExperience(float amount) { accumulator -= amount; }
    float GetFreeExperience() const { return experience + accumulator - spentExperience; }

    // Derived values.
    float ComputeMaxHealth(const RulesConfig& rules, const IPerkSource* perks) const;
    float ComputeMaxMana(const RulesConfig& rules, const IPerkSource* perks) const;
    float GetStrengthRatio(const RulesConfig& rules) const { return strength / rules.hpVal[0]; }
    float GetDexterityRatio(const RulesConfig& rules) const { return dexterity / rules.mpVal[0]; }
    float GetSpellCostFactor() const { return 25.0f / intelligence; }
    float GetLegFactor(const RulesConfig& rules) const;
    float GetArmFactor(const RulesConfig& rules) const;
    int GetRunState(const RulesConfig& rules, bool checkLoad) const;
    float GetUncrippledShare(float x) const;
    float GetCarryCapacity(const IPerkSource* perks) const;
    float GetDisplayedActions(const IPerkSource* perks) const;
    float GetBackstabPower(const RulesConfig& rules, const IPerkSource* perks) const;
    void GetBodyShape(float& shape0, float& shape1) const;

    static float GetSizeHealthFactor(const IRulesUnit* unit);
    static float ScaleHealthBySize(const IRulesUnit* unit, float x);
    static float ScaleBySizeEffects(const IRulesUnit* unit, float x);

    // Skills.
    int GetActionSkillBase(int i) const { return (i >= 0 && i < kActionSkills) ? actionSkills[i] : 0; }
    float GetActionSkill(int i) const;
    // Named units add the best bonus of the items in their quick slots.
    float GetActionSkillWithItems(int i, const IRulesUnit& unit) const;
    int GetCombatSkillBase(int i) const { return (i >= 0 && i < kCombatSkills) ? combatSkills[i] : 0; }
    float GetCombatSkill(int i, const IPerkSource* perks) const;
    int GetCombatSkillByClass(int weaponClass) const;
    float GetWeaponSkill(int weaponClass, const IRulesUnit& unit, const IPerkSource* perks) const;
    float GetSkillValue(int school, const IPerkSource* perks) const;
    static int GetRaiseCost(const RulesConfig& rules, int from, int to);
    // Raise a skill byte (clamped to 0..255) and charge what the change costs.
    bool GiveCombatSkill(int index, int amount, IRulesUnit& unit, ObjectParams& params,
                         const RulesConfig& rules, const IPerkSource* perks);
    bool GiveActionSkill(int index, int amount, IRulesUnit& unit, ObjectParams& params,
                         const RulesConfig& rules, const IPerkSource* perks);

    // Stat raises; false, with nothing changed, unless the unit's map-object
    // half is a server half.
    bool GiveStrength(float amount, IRulesUnit& unit, ObjectParams& params, const RulesConfig& rules,
                      const IPerkSource* perks);
    bool GiveDexterity(float amount, IRulesUnit& unit, ObjectParams& params, const RulesConfig& rules,
                       const IPerkSource* perks);
    bool GiveIntelligence(float amount, IRulesUnit& unit, ObjectParams& params, const RulesConfig& rules,
                          const IPerkSource* perks);

    // Perks. A perk record's group is its index / 3, its level index % 3 + 1.
    const PerkRecord* GetPerk(int group, const IPerkSource* perks) const;
    std::uint32_t GetPerkBonus(int group, const IPerkSource* perks) const;
    bool CanLearnPerk(int recordIndex, const IPerkSource& perks) const;
    // Learns the perk's level, keeping the unit's share of hit points; returns
    // the group's level - 1 afterwards (-1 for a record outside the groups).
    int LearnPerk(int recordIndex, const RulesConfig& rules, const IPerkSource& perks);
    int GetPerkCost(int recordIndex, const RulesConfig& rules, const IPerkSource& perks) const;

    // Hit points and locations.
    float ComputeCurrentHealth(float max) const;
    void RescaleLocations(float max);
    void RescaleLocationMaxima(float max);
    bool HealLocations(float max, float amount);
    void Heal(ObjectParams& params, float amount);
    void HealAllLocations();
    void RestoreAllLocations();

    // Recalculation.
    void RefreshMaxHealth(ObjectParams& params, const IRulesUnit& unit, const RulesConfig& rules,
                          const IPerkSource* perks);
    void AddExperienceAndRefresh(IRulesUnit& unit, float amount, ObjectParams& params,
                                 const RulesConfig& rules, const IPerkSource* perks);
    void RecalculateForUnit(ObjectParams& params, const IRulesUnit& unit, const RulesConfig& rules,
                            const IPerkSource* perks);
    void Recalculate(float newLoad, const RulesConfig& rules, const IPerkSource* perks);
    // One server tick of hit-point and mana regeneration into the unit's
    // params; true when either value was updated.
    bool Regenerate(ObjectParams& params, const IRulesUnit& unit, bool suppressMana,
                    const IPerkSource* perks);

    // Armour layers: kinds 0..2 fill layer 2, kinds 3..6 layer 1.
    void AddArmourItem(const IArmourItem& item);
    void ClearArmourLayers();
    void RebuildArmour(IRulesUnit& unit);
    void GetBodyArmour(const IRulesUnit& unit, const ObjectParams& params, ArmourSummary& out) const;

    void Pack(PackedUnitStats& out) const;

private:
    float StatFormula(const float (&vals)[5], float stat, float bonusPercent) const;
    float LocationRatio(const RulesConfig& rules, int bodyPartClass) const;
    float DamageLevelFactor(const RulesConfig& rules, float r) const;
    bool GiveSkill(std::uint8_t& byte, int amount, IRulesUnit& unit, ObjectParams& params,
                   const RulesConfig& rules, const IPerkSource* perks);
    void RefreshMaxima(const IRulesUnit& unit, ObjectParams& params, const RulesConfig& rules,
                       const IPerkSource* perks);
    // Raises a stat base; morph -1 changes no morph coefficient and marks no block.
    bool GiveStat(float& base, float amount, int morph, float morphChange, IRulesUnit& unit,
                  ObjectParams& params, const RulesConfig& rules, const IPerkSource* perks);
};

// The skill modifier of a weapon item: its prototype's melee byte for the
// melee classes and bare hands, its ranged byte for bows and crossbows.
int GetWeaponSkillModifier(const ItemsDatabase& items, std::uint32_t itemId);
