/*
 * Checks the orders a player gives to one bound unit and passes the good ones to that unit's
 * Player motivation. Each order method first calls Ready to find the brain and the motivation,
 * then tests its points, slot or target key, and calls the motivation last. A failed test ends in
 * Ignore, which writes one log line, and the order then changes nothing. Target keys are turned
 * into objects anew for each order, so no target pointer is kept here between orders.
 */
#include "players/motivation_orders.h"

#include <cmath>
#include <cstdio>

#include "units/unit.h"
#include "units/unit_motivations.h"
#include "units/unit_server.h"

bool IsFinitePoint(const Vector3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

CPlayerMotivation* CMotivationOrders::GetMotivation() const {
    return unit_ ? FindPlayerMotivation(unit_) : nullptr;
}

// Text past 159 characters is cut by snprintf. Key -1 in the line means that no unit is bound, and
// without a log sink the line is dropped.
void CMotivationOrders::Ignore(const char* order, const char* why) {
    char line[160];
    std::snprintf(line, sizeof line, "%s for unit %i ignored: %s", order, unit_ ? int(unit_->GetKey()) : -1, why);
    if (log_)
        log_(line);
}

// An unbound unit takes the same path as a unit without a motivation. After false the brain may
// still be set, so callers must go by the result and not by the pointers.
bool CMotivationOrders::Ready(const char* order, CUnitLogic*& brain, CPlayerMotivation*& motivation) {
    brain = unit_ ? BrainOf(unit_) : nullptr;
    motivation = brain ? FindPlayerMotivation(*brain) : nullptr;
    if (!motivation) {
        Ignore(order, "the unit has no Player motivation");
        return false;
    }
    return true;
}

CMapObject* CMotivationOrders::Resolve(const char* order, std::int32_t key) {
    CMapObject* object = resolve_ ? resolve_(key) : nullptr;
    if (!object)
        Ignore(order, "it names an object that is not in the world");
    return object;
}

void CMotivationOrders::OrderMove(int kind, const Vector3& point, bool several, bool flag,
                                  const Vector3& direction) {
    const char* name = kind == 2 ? "Move and fight" : "Move";
    CUnitLogic* brain;
    CPlayerMotivation* m;
    if (!Ready(name, brain, m))
        return;
    if (!IsFinitePoint(point) || !IsFinitePoint(direction))
        return Ignore(name, "a point is not finite");
    if (kind == 1)
        m->OrderMove(*brain, point, several ? 1 : 0, flag ? 1 : 0, direction);
    else if (kind == 2)
        m->OrderMoveAndFight(*brain, point, several ? 1 : 0, flag ? 1 : 0, direction);
    else
        Ignore(name, "no such move");
}

void CMotivationOrders::OrderTarget(std::int32_t targetKey, std::int32_t index, bool flag) {
    CUnitLogic* brain;
    CPlayerMotivation* m;
    if (!Ready("Attack", brain, m))
        return;
    if (CMapObject* target = Resolve("Attack", targetKey))
        m->OrderAttack(*brain, target, index, flag ? 1 : 0);
}

void CMotivationOrders::OrderUse(std::int32_t targetKey, std::int32_t action, std::int32_t argument, bool flag) {
    CUnitLogic* brain;
    CPlayerMotivation* m;
    if (!Ready("Use", brain, m))
        return;
    CMapObject* target = Resolve("Use", targetKey);
    if (!target)
        return;
    // The flag is stored before the call because the order itself does not carry it, and after the
    // target check so that an ignored order leaves the old value in place.
    m->runFlag = flag ? 1 : 0;
    m->OrderActOnObject(*brain, target, action, nullptr, argument);
}

void CMotivationOrders::OrderActionAtPoint(std::int32_t action, const Vector3& point, bool flag) {
    CUnitLogic* brain;
    CPlayerMotivation* m;
    if (!Ready("Use at point", brain, m))
        return;
    if (!IsCastSlotValid(action))
        return Ignore("Use at point", "no such slot");
    if (!IsFinitePoint(point))
        return Ignore("Use at point", "a point is not finite");
    m->runFlag = flag ? 1 : 0;
    m->OrderUseAtPoint(*brain, action, point);
}

void CMotivationOrders::OrderActionOnObject(std::int32_t action, std::int32_t targetKey, bool flag) {
    CUnitLogic* brain;
    CPlayerMotivation* m;
    if (!Ready("Use on object", brain, m))
        return;
    if (!IsCastSlotValid(action))
        return Ignore("Use on object", "no such slot");
    CMapObject* target = Resolve("Use on object", targetKey);
    if (!target)
        return;
    m->runFlag = flag ? 1 : 0;
    m->OrderUseOnObject(*brain, action, target);
}

void CMotivationOrders::SetTarget(std::int32_t targetUnitKey) {
    CUnitLogic* brain;
    CPlayerMotivation* m;
    if (!Ready("Follow", brain, m))
        return;
    // Key -1 means no target. It goes on as null without a lookup, so clearing the target is not
    // logged as a missing object.
    if (targetUnitKey == -1)
        return m->SetTarget(*brain, nullptr);
    CMapObject* target = Resolve("Follow", targetUnitKey);
    if (!target)
        return;
    // The resolver can return any kind of map object, but only a unit can be followed.
    if (!dynamic_cast<CUnit*>(target))
        return Ignore("Follow", "the object is not a unit");
    m->SetTarget(*brain, target);
}
