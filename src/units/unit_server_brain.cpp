// What the unit's brain asks of its server half: the unit, its orders and
// the server world it runs in.
#include <algorithm>
#include <cmath>

#include "ai/perception.h"
#include "units/unit.h"
#include "units/unit_server.h"

IPerceptionUnit* CUnitServer::GetBrainPerceptionUnit() {
    return dynamic_cast<IPerceptionUnit*>(static_cast<CMapObject*>(unit_));
}

CMapObject* CUnitServer::GetOrderTarget(bool pending) const {
    return dynamic_cast<CMapObject*>((pending ? pending_ : current_).target.Get());
}

float CUnitServer::GetSizeValue() const {
    return unit_ ? unit_->GetAIRadius() : 0.0f;
}

bool CUnitServer::IsPlayerUnit() const {
    return unit_ && unit_->HasPlayer();
}

bool CUnitServer::GetMoveDestination(Vector3& out) {
    if (!GetMoveTarget(out))
        return false;
    // A move order keeps its length limit where a point keeps its height.
    out.z = 0.0f;
    return true;
}

bool CUnitServer::CanKeepRangedDistance() {
    if (!unit_ || !IsRangedFighter() || unit_->GetAILayer() >= 6 || unit_->GetSpellOfSpellItem(0))
        return false;
    // Unwounded: no location crippled or down. The damage-level factor is the
    // worse of the legs' and the arms'.
    const CUnitStats& stats = unit_->GetUnitStats();
    for (const HitLocation& location : stats.locations)
        if (location.state == kCrippled || location.state == kDown)
            return false;
    return std::min(stats.legFactor, stats.armFactor) > 0.6f;
}

bool CUnitServer::IsHurtByHazards() {
    return unit_ && (unit_->GetAILayer() != 0 || unit_->GetBodyHeight() < 0.5f);
}

void CUnitServer::OrderTurn(const Vector3& direction, std::int32_t parameter) {
    if (!unit_)
        return;
    const Vector3& p = unit_->GetLocalPosition();
    OrderRotateTo(Vector3{p.x + direction.x, p.y + direction.y, p.z}, parameter);
}

void CUnitServer::StopOrders() {
    if (current_.type == kOrderNone || pending_.IsAnimation())
        return;
    Stop();
}

void CUnitServer::OrderAttack(CMapObject& target, std::int32_t hitLocation, std::int32_t /*parameter*/,
                              std::int32_t /*flags*/) {
    OrderAttack(&target, hitLocation, false, -1);
}

namespace {

// A plain attack anywhere on the target, as the reach tests read it.
CUnitOrder AttackOrder(CMapObject& target) {
    CUnitOrder order;
    order.type = kOrderAttack;
    order.target.Assign(&target);
    order.parameter = 6;
    return order;
}

} // namespace

bool CUnitServer::CanReachTarget(CMapObject& target) {
    return CanReachTarget(AttackOrder(target));
}

bool CUnitServer::CanReachTargetFrom(const Vector3& from, CMapObject& target) {
    return CanReachTargetFrom(AttackOrder(target), from);
}

void CUnitServer::OrderAct(std::int32_t kind, CMapObject& object, CMapObject* /*item*/, std::int32_t parameter) {
    // The act kinds are the skill codes of the act orders.
    switch (kind) {
    case kSkillScience:
        OrderScience(&object, parameter, false);
        break;
    case kSkillSteal:
        OrderSteal(&object, false);
        break;
    case kSkillTame:
        OrderTame(&object, false);
        break;
    case kSkillLootBody:
        OrderLootBody(&object, false);
        break;
    default:
        break;
    }
}

void CUnitServer::OrderUseAtPoint(std::int32_t slot, const Vector3& point, std::int32_t /*parameter*/) {
    OrderCastAtPoint(slot, point, false);
}

bool CUnitServer::IsObjectMoving(CMapObject& object) {
    auto* unit = dynamic_cast<CUnit*>(&object);
    auto* half = unit ? dynamic_cast<CUnitServer*>(unit->GetHalf()) : nullptr;
    return half && (half->current_.type == kOrderMove || half->pending_.type == kOrderMove);
}

Vector3 CUnitServer::PredictObjectPosition(CMapObject& object, std::int32_t tick) {
    if (auto* unit = dynamic_cast<CUnit*>(&object))
        return unit->PredictPosition(float(tick));
    return object.GetLocalPosition();
}

void CUnitServer::InvokeAlarm(std::int32_t number, const Vector3& at) {
    if (IUnitServerWorld* world = GetServerWorld())
        world->InvokeAlarm(number, at);
}

bool CUnitServer::GetAlarmPoint(std::int32_t number, Vector3& out) {
    IUnitServerWorld* world = GetServerWorld();
    return world && world->GetAlarmPoint(number, out);
}

void CUnitServer::ActivateInWorld() {
    if (IUnitServerWorld* world = GetServerWorld(); world && unit_)
        world->ActivateUnit(*unit_);
}
