// The strike of the server half: the blow record, the combat parameters and
// the attack roll of the hit decision, the weapon and item queries the AI
// and the player's half ask, the delivery of blows, weapon and armour
// spells, and the payment of casts.
#include <algorithm>
#include <cmath>
#include <limits>

#include "ai/rules_config.h"
#include "foundation/random.h"
#include "gamedata/item.h"
#include "gamedata/spell.h"
#include "mapobjects/server_halves.h"
#include "units/unit.h"
#include "units/unit_item_link.h"
#include "units/unit_server.h"

namespace {

// Blows start on the attacker, where BuildBlow fills a HitRecord and DeliverMeleeBlow passes it to
// an arrow or to the victim's TakeBlow. DecideHit runs on the victim's half and sets its defence
// against a roll from EstimateAttack, both drawn from GetCombatParams. Casts and item queries
// share one slot convention: a negative number means a quick item, any other a spell item of the
// unit. Item spells are paid from the item's magicEnergy, and spell items from the mana of units
// that have a player.
CItemWeapon* AsWeapon(IUnitItem* item) {
    return item ? dynamic_cast<CItemWeapon*>(LinkedItem(item)) : nullptr;
}

// The current and largest mana of a unit's parameter block.
constexpr int kManaOffset = 20;
constexpr int kMaxManaOffset = 24;

bool IsRangedClass(int weaponClass) {
    return weaponClass == 5 || weaponClass == 6;
}

// r mod (rint(x) + 1) for a draw r, with x from data: a value that is not a
// finite number of at least 0 counts as 0, and the modulus stays in range.
std::uint32_t DrawModulo(std::uint32_t r, float x) {
    // For x = 3.4 the bound is 3, the modulus 4 and the result 0..3. The cap of 4.0e9 and the
    // 64-bit sum keep the added 1 from wrapping the modulus to 0.
    const double bound = std::isfinite(x) && x > 0.0f ? std::min(std::nearbyint(double(x)), 4.0e9) : 0.0;
    return std::uint32_t(std::uint64_t(r) % (std::uint64_t(bound) + 1u));
}

} // namespace

// ---------------------------------------------------------------------------
// Weapon and item queries

IUnitItem* CUnitServer::GetWieldedWeapon() const {
    // Null stands for bare hands: no unit, a slot outside the weapon slots, or an empty slot.
    // Callers then fall back on the unit's natural values.
    if (!unit_)
        return nullptr;
    const std::int32_t slot = unit_->GetCurrentWeapon();
    return slot >= 0 && slot < CUnit::kWeaponSlots ? unit_->GetWeapon(slot) : nullptr;
}

float CUnitServer::GetWeaponReach() const {
    if (const CItemWeapon* weapon = AsWeapon(GetWieldedWeapon()))
        return weapon->reach;
    return unit_ ? unit_->GetUnitStats().bareHandReach : 0.0f;
}

bool CUnitServer::WieldsRangedWeapon() const {
    IUnitItem* weapon = GetWieldedWeapon();
    return weapon && IsRangedClass(weapon->GetWeaponClass());
}

// A wielded weapon decides alone, so a unit with a long natural reach is no ranged fighter while
// it holds a blade. Natural values count only with empty hands, and a reach of exactly 1 is not
// enough.
bool CUnitServer::IsRangedFighter() const {
    if (IUnitItem* weapon = GetWieldedWeapon())
        return IsRangedClass(weapon->GetWeaponClass());
    if (!unit_)
        return false;
    const CUnitStats& stats = unit_->GetUnitStats();
    return stats.bareHandClass != 16 && stats.bareHandReach > 1.0f;
}

bool CUnitServer::IsHostileOrder() const {
    if (current_.type == kOrderAttack)
        return true;
    if (current_.type != kOrderCastAtPoint && current_.type != kOrderCastAtObject)
        return false;
    const CSpell* spell = GetOrderSpell(current_.parameter);
    if (!spell)
        return false;
    const int index = spell->GetPrototypeIndex();
    // Prototypes below 9, and 26, make a cast hostile, whatever its target is.
    return index < 9 || index == 26;
}

IUnitItem* CUnitServer::GetCastQuickItem(std::int32_t slot) const {
    if (!unit_)
        return nullptr;
    // The mask strips bit 31, which marks a quick slot: 0x80000002 reads slot 2.
    IUnitItem* item = unit_->GetQuickItem(slot & 0x7FFFFFFF);
    if (!item)
        return nullptr;
    const int kind = item->GetQuickKind();
    return kind == 5 || kind == 8 ? item : nullptr;
}

bool CUnitServer::IsInstantQuickItem(std::int32_t slot) const {
    // Only a quick slot 0..3 (bit 31 set) can hold one; slots come from players.
    if (slot >= 0 || !IsCastSlotValid(slot))
        return false;
    IUnitItem* item = GetCastQuickItem(slot);
    return item && item->GetQuickKind() == 8;
}

// The sign of the slot chooses the source. Null covers an empty slot as well as a quick item of a
// kind that cannot be cast.
CSpell* CUnitServer::GetOrderSpell(std::int32_t slot) const {
    if (!unit_)
        return nullptr;
    if (slot >= 0)
        return unit_->GetSpellOfSpellItem(slot);
    IUnitItem* item = GetCastQuickItem(slot);
    return item ? item->GetSpell() : nullptr;
}

// Fills entries 1 to 7, one per damage kind, with the highest damage the unit can do, and leaves
// entry 0 to the caller. Without a unit the whole array stays as it was.
void CUnitServer::GetDamageByKind(std::int16_t (&out)[8]) const {
    if (!unit_)
        return;
    const CUnitStats& stats = unit_->GetUnitStats();
    float most = stats.naturalDamageMin + stats.naturalDamageRange;
    float factors[kDamageKinds];
    std::copy(std::begin(stats.naturalDamage), std::end(stats.naturalDamage), factors);
    // A unit without a player reports its natural damage even while it wields a weapon.
    const CItemWeapon* weapon = unit_->HasPlayer() ? AsWeapon(GetWieldedWeapon()) : nullptr;
    if (weapon) {
        most = weapon->minDamage + weapon->damageSpread;
        const auto f = weapon->GetDamageFactors();
        std::copy(f.begin(), f.end(), factors);
    }
    const float m = CUnitStats::ScaleBySizeEffects(unit_, most);
    for (int k = 0; k < kDamageKinds; ++k) {
        // Scaling comes before the split into kinds, and each share is rounded on its own: 12 at a
        // factor of 0.5 gives 6.
        const double v = std::nearbyint(double(m) * double(factors[k]));
        // The record holds 16-bit values; anything beyond is clamped.
        out[k + 1] = std::isfinite(v) ? std::int16_t(std::clamp(v, -32768.0, 32767.0)) : 0;
    }
}

void CUnitServer::GetSpellDamageByKind(std::int32_t slot, std::int16_t (&out)[8]) const {
    std::fill(std::begin(out), std::end(out), std::int16_t(0));
    out[0] = 0x7FFF;
    const CSpell* spell = GetOrderSpell(slot);
    if (!spell)
        return;
    // The kind comes from spell data: only 0..6 has an entry.
    const int kind = spell->GetDamageKind();
    if (kind < 0 || kind >= kDamageKinds)
        return;
    const float damage = spell->value;
    // Spell damage is cut, not rounded: 7.9 gives 7, where GetDamageByKind would give 8.
    out[1 + kind] = std::isfinite(damage) ? std::int16_t(std::clamp(std::trunc(damage), -32768.0f, 32767.0f)) : 0;
}

// ---------------------------------------------------------------------------
// Combat parameters and the attack roll

int CUnitServer::GetCombatParams(CombatParams& r) {
    // Fields that no branch below writes keep what the caller put in r, so callers pass a fresh
    // CombatParams.
    if (!unit_)
        return r.defence;
    const CUnitStats& stats = unit_->GetUnitStats();
    const bool named = unit_->IsNamed();
    IUnitItem* wielded = GetWieldedWeapon();
    const CItemWeapon* weapon = AsWeapon(wielded);
    // Only a named unit fights with the numbers of its weapon. An unnamed one keeps its natural
    // damage, attack, defence and weight, and takes just the class and damage kind from the
    // weapon.
    if (named && weapon) {
        const std::uint32_t id = weapon->itemId;
        r.damageMin = weapon->minDamage;
        r.damageMax = weapon->minDamage + weapon->damageSpread;
        r.weaponClass = weapon->GetWeaponClass();
        r.damageKind = GetWeaponDamageKind(id);
        r.weight = GetWeaponWeight(id);
        const float skill = stats.GetWeaponSkill(r.weaponClass, *unit_, nullptr);
        // The sum is cut once, after adding: 14.7 and 0.6 give 15, where cutting the parts first
        // would give 14.
        r.attack = std::int32_t(std::trunc(skill + CItemWeapon::GetAttackBonus(id)));
        r.defence = std::int32_t(std::trunc(skill + CItemWeapon::GetDefenceBonus(id)));
    } else {
        r.damageMin = stats.naturalDamageMin;
        r.damageMax = stats.naturalDamageMin + stats.naturalDamageRange;
        r.attack = std::int32_t(std::trunc(stats.naturalAttack));
        r.defence = std::int32_t(std::trunc(stats.naturalDefence));
        r.weight = stats.naturalWeight;
        if (weapon) {
            r.weaponClass = weapon->GetWeaponClass();
            r.damageKind = GetWeaponDamageKind(weapon->itemId);
        } else {
            r.weaponClass = stats.bareHandClass;
            // The first kind with a share other than 0 wins, in index order. If there is none,
            // damageKind stays as the caller set it.
            float kinds[kDamageKinds] = {};
            if (unit_->GetStatsDamageKinds(kinds))
                for (int k = 0; k < kDamageKinds; ++k)
                    if (kinds[k] != 0.0f) {
                        r.damageKind = k;
                        break;
                    }
        }
    }
    if (IsRangedClass(r.weaponClass))
        r.defence = 0;
    r.damageMax = CUnitStats::ScaleBySizeEffects(unit_, r.damageMax);
    r.damageMin = CUnitStats::ScaleBySizeEffects(unit_, r.damageMin);
    r.attackSpread = stats.attackSpread;
    IUnitServerWorld* world = GetServerWorld();
    // Difficulty is applied last, to the scaled values. A missing world counts as difficulty 0.
    return r.ApplyDifficulty(named ? 1 : 0, GetRulesConfig(), world ? world->GetDifficulty() : 0);
}

// Called on the defender with the attacker as argument. Each call may draw a random number, so two
// calls can give different values for the same pair.
float CUnitServer::EstimateAttack(CUnitServer& attacker, bool noWeight) {
    CombatParams a;
    CombatParams b;
    attacker.GetCombatParams(a);
    GetCombatParams(b);
    float distanceTerm = 0.0f;
    if (unit_ && attacker.unit_) {
        const Vector3 p = unit_->GetLocalPosition();
        const Vector3 q = attacker.unit_->GetLocalPosition();
        const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
        // The distance is measured in tens of the defender's radius: 6 apart with a radius of 0.5
        // takes 1.2 off the attack.
        const float radius = unit_->GetRadius();
        // A unit without a size has no distance term.
        if (radius > 0.0f)
            distanceTerm = std::sqrt(dx * dx + dy * dy + dz * dz) / (10.0f * radius);
    }
    float spread = 0.0f;
    // For a spread of 3 the draw is 0..3, which gives -4, -2, 0 or 2. A spread of 0 or less adds
    // nothing and draws nothing.
    const float s = a.attackSpread;
    if (s > 0.0f && std::isfinite(s))
        spread = float(DrawModulo(IsaacNextRandom(), s)) * 2.0f - (s + 1.0f);
    float value = float(a.attack) + spread - distanceTerm;
    // A defender without weight (the reset value) adds no weight term.
    if (!noWeight && b.weight > 0.0f)
        value += a.weight / (b.weight * 20.0f);
    // The caller gets a finite value of at least 0, even when bad data spoils the sum.
    return std::isfinite(value) ? std::max(value, 0.0f) : 0.0f;
}

bool CUnitServer::DecideHit(HitRecord& blow, CUnitServer* attacker) {
    HitDefence defence;
    // The wanted stance counts, not the one the body has reached.
    defence.inCombatStance = wantedPosture_.combatStance != 0;
    CombatParams own;
    GetCombatParams(own);
    defence.defence = own.defence;
    // The stance turns a backstab into a plain blow before the roll.
    const float power = defence.inCombatStance ? 1.0f : blow.backstabPower;
    // A backstab that still counts drops the weight term. Without an attacker the roll is 0 and no
    // random number is drawn.
    const float roll = attacker ? EstimateAttack(*attacker, power > 1.0f) : 0.0f;
    // The leading :: is needed because this member hides the free function of the same name.
    return ::DecideHit(blow, attacker != nullptr, roll, defence);
}

// ---------------------------------------------------------------------------
// The blow

int CUnitServer::BuildBlow(HitRecord& blow, bool backstab, std::int32_t hitLocation, bool calledShot) {
    // Everything is reset first, so a reused record carries nothing over. Without a unit the
    // caller still gets 1, with an empty blow.
    blow = HitRecord{};
    for (float& share : blow.shares)
        share = 0.0f;
    blow.skill = 0.0f;
    blow.amount = 0.0f;
    blow.location = 0;
    blow.armourFactor = 1.0f;
    if (!unit_)
        return 1;
    const CUnitStats& stats = unit_->GetUnitStats();
    IUnitServerWorld* world = GetServerWorld();
    const bool named = unit_->IsNamed();
    CItemWeapon* weapon = named ? AsWeapon(GetWieldedWeapon()) : nullptr;
    if (weapon) {
        const auto factors = weapon->GetDamageFactors();
        std::copy(factors.begin(), factors.end(), blow.shares);
        blow.weaponWord = weapon->hitValue;
        const std::int32_t r = world ? world->DrawBlowRandom() : 0;
        // The result is 0..4, and skill becomes -4, -2, 0, 2 or 4: a draw of 20000 gives 3 and so
        // 2. The remainder folds the top draw of 32767, which would give 5, back to 0.
        const std::int32_t k = (r * 5 / 32767) % 5;
        blow.skill = float(2 * k - 4);
        blow.amount = weapon->GetRandomDamage();
    } else {
        std::copy(std::begin(stats.naturalDamage), std::end(stats.naturalDamage), blow.shares);
        blow.weaponWord = 0;
        // Difficulty is clamped because it indexes the attack table, which applies to unnamed
        // units only.
        const int difficulty = world ? std::clamp(world->GetDifficulty(), 0, 2) : 0;
        blow.skill = stats.naturalAttack * (named ? 1.0f : GetRulesConfig().attack[difficulty]);
        // The range is drawn in hundredths: 2.5 becomes a draw of 0..250, which adds 0 to 2.50.
        blow.amount = stats.naturalDamageMin;
        // A range below 0, from data, counts as 0.
        if (stats.naturalDamageRange > 0.0f)
            blow.amount += float(DrawModulo(IsaacNextRandom(), stats.naturalDamageRange * 100.0f)) * 0.01f;
    }
    blow.amount = CUnitStats::ScaleBySizeEffects(unit_, blow.amount);
    blow.location = hitLocation;
    blow.directionOverride = 0;
    // A plain blow carries exactly 1, the value DeliverMeleeBlow compares with to decide on noise.
    blow.backstabPower = backstab ? stats.GetBackstabPower(GetRulesConfig(), nullptr) : 1.0f;
    if (world && unit_->GetPlayer() && world->GetGodModeLevel(unit_->GetPlayer()) >= 2)
        blow.Reset();
    // Written after the Reset above, so the called shot survives it.
    blow.calledShot = calledShot ? 1 : 0;
    return 1;
}

void CUnitServer::DeliverMeleeBlow(CMapObject* target, const HitRecord& blow) {
    if (!unit_ || !target)
        return;
    IUnitServerWorld* world = GetServerWorld();
    // A shot that fails to start returns at once, so it costs no weapon energy and makes no noise.
    // A melee target that is not a unit takes no damage, yet the weapon spell and the noise still
    // follow.
    if (WieldsRangedWeapon()) {
        // The projectile carries the blow; without one the blow is lost.
        if (!world || !world->ShootArrow(*unit_, *target, unit_->GetAimPoint(), blow))
            return;
    } else if (CUnit* victim = dynamic_cast<CUnit*>(target)) {
        if (auto* half = dynamic_cast<CUnitServer*>(victim->GetHalf()))
            half->TakeBlow(blow, unit_, unit_);
    }
    ApplyWeaponSpell(target);
    // Only a plain blow is heard; a backstab with any other power stays silent.
    if (blow.backstabPower == 1.0f && world)
        world->EmitNoise(*unit_, 2.0f * unit_->GetUnitStats().perceptionB[3][1], 26);
}

// ---------------------------------------------------------------------------
// Spells of weapons, armour and casts

void CUnitServer::ApplyWeaponSpell(CMapObject* target) {
    IUnitItem* weapon = GetWieldedWeapon();
    CItem* item = weapon ? LinkedItem(weapon) : nullptr;
    CSpell* spell = weapon ? weapon->GetSpell() : nullptr;
    IUnitServerWorld* world = GetServerWorld();
    // Energy equal to the cost is enough: 5 pays for 5 and leaves 0. The negated comparison
    // refuses values that are not numbers.
    if (!item || !spell || !world || !(spell->spellFlags & 0x10000) || !(spell->manaCost <= item->magicEnergy))
        return;
    item->magicEnergy -= spell->manaCost;
    world->MarkItemChanged(*unit_, *weapon, spell->manaCost);
    // Without a target the spell lands where the wielder stands.
    const Vector3 at = target ? target->GetPosition() : unit_->GetLocalPosition();
    world->ApplySpell(*spell, *unit_, unit_->GetLocalPosition(), target, at);
}

void CUnitServer::ApplyArmourSpells(bool hit) {
    IUnitServerWorld* world = GetServerWorld();
    if (!unit_ || !world)
        return;
    // Each piece pays from its own energy, so several can fire in one call.
    for (int kind = 0; kind < CUnit::kArmorSlots; ++kind) {
        IUnitItem* armour = unit_->GetArmor(kind);
        CItem* item = armour ? LinkedItem(armour) : nullptr;
        CSpell* spell = armour ? armour->GetSpell() : nullptr;
        if (!item || !spell || !(spell->spellFlags & 0x10000) || !(spell->manaCost <= item->magicEnergy))
            continue;
        // Healing fires when the wearer survives damage, the others on a hit.
        const bool healing = spell->GetPrototypeIndex() == 24;
        // Equal values mean the wrong occasion: healing on a hit, or another spell without one.
        if (healing == hit)
            continue;
        item->magicEnergy -= spell->manaCost;
        world->MarkItemChanged(*unit_, *armour, spell->manaCost);
        const Vector3 at = unit_->GetLocalPosition();
        world->ApplySpell(*spell, *unit_, at, unit_, at);
    }
}

bool CUnitServer::CanPayForCast(const CUnitOrder& order) {
    if (!unit_)
        return false;
    if (order.parameter < 0) {
        IUnitItem* item = GetCastQuickItem(order.parameter);
        CSpell* spell = item ? item->GetSpell() : nullptr;
        if (!spell)
            return false;
        // Kind 8 passes here without a look at its charge, but DeliverCast still compares the cost
        // with the item's energy.
        if (item->GetQuickKind() == 8)
            return true;
        return !(item->GetCharge() < spell->manaCost);
    }
    const CSpell* spell = unit_->GetSpellOfSpellItem(order.parameter);
    if (!spell)
        return false;
    // Units without a player cast their spell items for free, and DeliverCast takes no mana from
    // them.
    if (!unit_->HasPlayer())
        return true;
    const CMapObjectServer* half = unit_->GetServerHalf();
    const float mana = half ? half->GetParameters().Get(kManaOffset) : 0.0f;
    // With a cost of 10 and a factor of 0.8, 8 mana is enough. A unit without a server half counts
    // as having 0.
    return spell->manaCost * unit_->GetUnitStats().GetSpellCostFactor() <= mana;
}

void CUnitServer::DeliverCast() {
    if (!unit_)
        return;
    CSpell* spell = GetOrderSpell(current_.parameter);
    IUnitServerWorld* world = GetServerWorld();
    if (!spell || !world)
        return;
    CMapObject* target = dynamic_cast<CMapObject*>(current_.target.Get());
    // A target that still exists overrides the point in the order, so the spell follows it if it
    // has moved. Otherwise the stored point is used.
    const Vector3 point = target ? target->GetPosition()
                                 : Vector3{current_.point[0], current_.point[1], current_.point[2]};
    if (current_.parameter < 0) {
        IUnitItem* quick = GetCastQuickItem(current_.parameter);
        CItem* item = quick ? LinkedItem(quick) : nullptr;
        // Checked again at delivery, since the energy may have changed after the order was
        // accepted. Too little ends the cast with nothing spent.
        if (!item || spell->manaCost > item->magicEnergy)
            return;
        item->magicEnergy -= spell->manaCost;
        world->MarkItemChanged(*unit_, *quick, spell->manaCost);
    } else if (unit_->HasPlayer()) {
        if (CMapObjectServer* half = unit_->GetServerHalf()) {
            CMapObjectParameters& params = half->GetParameters();
            const float cost = spell->manaCost * unit_->GetUnitStats().GetSpellCostFactor();
            const float left = params.Get(kManaOffset) - cost;
            // Mana short of the cost does not stop the cast here: 5 minus 8 is stored as 0. The
            // inner max keeps the upper bound from falling below the lower one, which std::clamp
            // requires.
            params.Set(kManaOffset, std::clamp(std::isfinite(left) ? left : 0.0f, 0.0f,
                                               std::max(params.Get(kMaxManaOffset), 0.0f)));
            unit_->MarkBlock(0);
        }
    }
    world->ApplySpell(*spell, *unit_, unit_->GetLocalPosition(), target, point);
    SpellClassInfo info;
    // A spell whose class information cannot be found is treated as audible.
    if (!(world->GetSpellClassInfo(*spell, info) && info.silent))
        world->EmitNoise(*unit_, 2.0f * unit_->GetUnitStats().perceptionB[3][1], 26);
}

// Tells what the current order is, not whether a blow is under way, so it is already true while
// the unit walks to its target.
bool CUnitServer::IsAttacking() const {
    return IsHostileOrder();
}
