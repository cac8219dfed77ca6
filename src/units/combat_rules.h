// The records one hit is described and fought with, and the rules that need
// no armour items: the hit decision, difficulty scaling, damage to map objects
// that are not units, the packed map-object parameters and the choice of a
// hit location.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "ai/rules_config.h"
#include "units/unit_stats.h"

// One hit (a 60-byte image inside saves).
struct HitRecord {
    float shares[kDamageKinds] = {1, 1, 1, 1, 1, 1, 1};
    std::int32_t weaponWord = 0;
    float skill = 3.4028236e36f;
    float amount = 3.4028236e36f;
    float armourFactor = 1.0f;
    // 0..5, 6 for the whole body; anything else does nothing.
    std::int32_t location = 6;
    std::int32_t directionOverride = 0;
    float backstabPower = 0.0f;
    std::uint8_t calledShot = 0;
    std::uint8_t reserved[3] = {};

    static constexpr std::size_t kImageSize = 60;

    // A deadly hit on the whole body that always lands.
    void Reset() { *this = HitRecord{}; }
    std::array<std::uint8_t, kImageSize> ToImage() const;
    // Refuses, leaving the record unchanged, an image with a value that is not finite.
    bool LoadImage(const std::uint8_t* image);
    bool HasElementalDamage() const { return shares[3] != 0.0f || shares[4] != 0.0f || shares[5] != 0.0f; }
};

struct CombatParams {
    std::int32_t weaponClass = 8;
    std::int32_t damageKind = 0;
    float weight = 0.0f;
    float damageMin = 0.0f;
    float damageMax = 0.0f;
    float attackSpread = 1.0f;
    std::int32_t attack = 0;
    std::int32_t defence = 0;

    // Scales attack and defence by the difficulty's factors unless `named` is
    // not 0 (then returns it unchanged); otherwise returns the new defence.
    int ApplyDifficulty(int named, const RulesConfig& rules, int difficulty);
};

// The replicated map-object parameters (24 bytes on the wire).
struct PackedObjectParams {
    std::int16_t unused = 0;
    std::int16_t hitPoints = 0;
    std::int16_t maxHitPoints = 0;
    std::int16_t mana = 0;
    std::int16_t maxMana = 0;
    std::int16_t absorption[kDamageKinds] = {};

    void Reset() { *this = PackedObjectParams{}; }
};

void PackObjectParams(const ObjectParams& params, PackedObjectParams& out);

// Damage to a map object that is not a unit; always true.
bool TakeObjectHit(ObjectParams& params, const HitRecord& hit);

// What the hit decision needs of the unit that is hit.
struct HitDefence {
    // The unit's wanted posture has its combat stance flag.
    bool inCombatStance = false;
    // The defence of its own combat parameters, after difficulty.
    std::int32_t defence = 0;
};

// The hit decision: the attack roll p (none without an attacker) against the
// defence. Writes the decided skill into the hit; true for a hit.
bool DecideHit(HitRecord& hit, bool hasAttacker, float attackRoll, const HitDefence& defender);

// The location a hit aimed at `requested` lands on; `randomWord` picks among
// the whole locations when neither the request nor its neighbours are whole.
int ChooseHitLocation(const CUnitStats& stats, int requested, std::uint32_t randomWord);

// Wears an item by `amount`; the broken or critical code goes through
// `reportTo` when that is a server half.
void WearItem(IWearItem* item, IRulesUnit* reportTo, float amount, int brokenCode, int criticalCode,
              const RulesConfig& rules);

// Damage of one hit to a unit. The striking weapon's wear is reported to the
// attacker, who wields it; armour wear to the unit that is hit.
struct HitContext {
    IRulesUnit& unit;
    ObjectParams& params;
    IWearItem* weapon = nullptr;
    IRulesUnit* attacker = nullptr;
    const RulesConfig& rules;
    int difficulty = 0;
};
bool ApplyHit(CUnitStats& stats, HitContext& ctx, const HitRecord& hit);
bool ApplyDamage(CUnitStats& stats, HitContext& ctx, const HitRecord& hit);
void WearArmour(IRulesUnit& unit, int location, int layer, float amount, const RulesConfig& rules);
