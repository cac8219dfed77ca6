// What the brain's attack options read of a unit and its server half: the
// attack and the spells it carries, its health and armour, the reach tests.
#include <algorithm>
#include <cmath>

#include "ai/ai_map.h"
#include "foundation/named_variables.h"
#include "gamedata/spell.h"
#include "units/unit.h"
#include "units/unit_server.h"
#include "units/unit_server_params.h"

IAttackUnit* CUnit::GetAttackUnit() {
    return dynamic_cast<CUnitServer*>(GetHalf());
}

namespace {

std::int32_t RoundedHitPoints(float value) {
    const double v = std::nearbyint(double(value));
    return std::isfinite(v) ? std::int32_t(std::clamp(v, -32768.0, 32767.0)) : 0;
}

} // namespace

bool CUnitServer::HasNameDerivedId() {
    return unit_ && IsNameObjectId(unit_->GetKey());
}

int CUnitServer::GetStatisticsClass() {
    return unit_ ? unit_->GetUnitStats().bareHandClass : 0;
}

float CUnitServer::GetAttackRange() {
    return GetWeaponReach();
}

float CUnitServer::GetNaturalRange() {
    return unit_ ? unit_->GetUnitStats().bareHandReach : 0.0f;
}

void CUnitServer::FillNaturalDamage(std::int16_t (&record)[1 + kDamageKinds]) {
    std::fill(std::begin(record), std::end(record), std::int16_t(0));
    GetDamageByKind(record);
    record[0] = kNaturalDamageMark;
}

bool CUnitServer::GetSlotSpell(int slot, AttackSpellValues& out) {
    if (!unit_ || slot < 0 || slot >= kAttackSpellSlots)
        return false;
    const CSpell* spell = unit_->GetSpellOfSpellItem(slot);
    if (!spell)
        return false;
    out.prototypeIndex = spell->GetPrototypeIndex();
    out.range = spell->range;
    out.targetCount = spell->targetCount;
    out.areaRadius = spell->effect.radius;
    // The spell's composed value is its effect strength (the damage it
    // deals, the hit points it heals).
    out.strength = spell->value;
    out.duration = spell->effect.duration;
    out.castAtPoint = (spell->spellFlags & CSpell::kCastAtPoint) != 0;
    return true;
}

void CUnitServer::FillSpellDamage(int slot, std::int16_t (&record)[1 + kDamageKinds]) {
    GetSpellDamageByKind(slot, record);
}

float CUnitServer::GetRouteLimit(float distance) {
    if (!unit_ || !unit_->HasPlayer())
        return distance * 3.0f + 10.0f;
    // A player's unit looking for a fight of its own searches near by.
    if (unit_->GetFlags() & kUnitSearchingFlag)
        return std::min(distance, 10.0f) * 3.0f + 10.0f;
    return 1000000.0f;
}

bool CUnitServer::PlanStandpoint(CMapObject& object, float limit, float /*approach*/, Vector3& end) {
    CAIMap* map = GetAIMap();
    if (!unit_ || !map)
        return false;
    // The object does not stand in the way of the route to it.
    const bool lifted = map->GetSectorGrid().RemoveObject(&object);
    CRoute route;
    const bool planned = map->PlanRoute(unit_, object.GetLocalPosition(), route, limit, 0.0f);
    if (lifted)
        map->GetSectorGrid().AddObject(&object);
    if (!planned)
        return false;
    end = Vector3{route.GetGoalX() * 0.5f, route.GetGoalY() * 0.5f, unit_->GetLocalPosition().z};
    return true;
}

bool CUnitServer::CanAttackObjectFrom(const Vector3& from, CMapObject& object, std::int32_t slot) {
    CUnitOrder order;
    order.target.Assign(&object);
    if (slot == -1) {
        order.type = kOrderAttack;
        order.parameter = 6;
    } else {
        order.type = kOrderCastAtObject;
        order.parameter = slot;
    }
    return CanReachTargetFrom(order, from);
}

void CUnitServer::OrderUseOnObject(std::int32_t slot, CMapObject& object) {
    OrderCastAtObject(slot, &object, false);
}

void CUnitServer::GetArmour(std::int16_t (&armour)[kDamageKinds]) {
    for (int k = 0; k < kDamageKinds; ++k)
        armour[k] = std::int16_t(armourSummary_.values[k]);
}

std::int32_t CUnitServer::GetCurrentHitPoints() {
    ObjectParams params;
    return unit_ && ReadUnitParams(*unit_, params) ? RoundedHitPoints(params.hitPoints) : 0;
}

std::int32_t CUnitServer::GetMaximumHitPoints() {
    ObjectParams params;
    return unit_ && ReadUnitParams(*unit_, params) ? RoundedHitPoints(params.maxHitPoints) : 0;
}

// A healer reckons with what the unit can still get back: a crippled
// location's share of the maximum stays lost until it is mended.
std::int32_t CUnitServer::GetEffectiveMaxHitPoints() {
    ObjectParams params;
    if (!unit_ || !ReadUnitParams(*unit_, params))
        return 0;
    return RoundedHitPoints(
        unit_->GetUnitStats().GetUncrippledShare(float(RoundedHitPoints(params.maxHitPoints))));
}

bool CUnitServer::IsOnGroundLayer() {
    return unit_ && unit_->GetAILayer() == 0;
}

float CUnitServer::GetPrototypeHeight() {
    return unit_ ? unit_->GetBodyHeight() : 0.0f;
}
