// What a unit's brain asks of the unit's server half. The half lives above
// this library and implements it; the brain holds it without owning it.
#pragma once

#include <cstdint>

#include "foundation/vector_math.h"

class CMapObject;
class IPerceptionUnit;

class IUnitBrainHost {
public:
    // Order types as the half reports them.
    static constexpr std::int32_t kOrderMove = 1;
    static constexpr std::int32_t kOrderTurn = 2;
    static constexpr std::int32_t kOrderAttack = 3;
    static constexpr std::int32_t kOrderCastAtPoint = 4;
    static constexpr std::int32_t kOrderCastAtObject = 5;
    static constexpr std::int32_t kOrderAct = 6;
    static constexpr std::int32_t kOrderNone = 9;
    // The half's action state in which it carries out an action.
    static constexpr std::int32_t kHalfCarryingOut = 5;

    virtual ~IUnitBrainHost() = default;
    // The unit the half drives, or none while the half has no unit.
    virtual CMapObject* GetBrainUnit() = 0;
    // The point of the current move order, else of the pending one.
    virtual bool GetMoveTarget(Vector3& out) = 0;
    // The current order has finished or failed.
    virtual bool IsOrderDone() const = 0;

    // ---- the unit ----
    // The unit as perception reads it; none while the half has no unit.
    virtual IPerceptionUnit* GetBrainPerceptionUnit() = 0;
    // A player owns the unit: its orders reach the half directly.
    virtual bool IsPlayerUnit() const = 0;
    // The half's own action state.
    virtual std::int32_t GetHalfActionState() const = 0;
    // The type of the current (or pending) order, kOrderNone for none, and its object.
    virtual std::int32_t GetOrderType(bool pending) const = 0;
    virtual CMapObject* GetOrderTarget(bool pending) const = 0;
    // The last move ended, reached or not.
    virtual bool HasMoveEnded() const = 0;
    virtual void SetAlertFlag(bool on) = 0;
    // The unit's size value (the spacing the random point search keeps).
    virtual float GetSizeValue() const = 0;
    // Where the unit's move order takes it; false without one.
    virtual bool GetMoveDestination(Vector3& out) = 0;
    // The unit fights at range and may keep its distance: ranged attack,
    // movement layer below 6, no spell in the first spell-item slot,
    // unwounded, damage-level factor above 0.6.
    virtual bool CanKeepRangedDistance() = 0;
    // A hazard zone hurts the unit: it is off the ground layer or its
    // prototype is lower than 0.5.
    virtual bool IsHurtByHazards() = 0;

    // ---- orders ----
    virtual void OrderMoveTo(const Vector3& point, bool run, bool passThrough, float lengthLimit) = 0;
    // Turns to face along `direction`.
    virtual void OrderTurn(const Vector3& direction, std::int32_t parameter) = 0;
    // The look-around action.
    virtual void OrderRest() = 0;
    // Stops the orders (nothing while no order runs or an animation waits).
    virtual void StopOrders() = 0;
    virtual void OrderAttack(CMapObject& target, std::int32_t hitLocation, std::int32_t parameter,
                             std::int32_t flags) = 0;
    virtual bool CanReachTarget(CMapObject& target) = 0;
    virtual bool CanReachTargetFrom(const Vector3& from, CMapObject& target) = 0;
    // Act kind 0: use `item` on the object; 1, 2, 101013: the act orders on units.
    virtual void OrderAct(std::int32_t kind, CMapObject& object, CMapObject* item, std::int32_t parameter) = 0;
    virtual void OrderUseAtPoint(std::int32_t slot, const Vector3& point, std::int32_t parameter) = 0;
    virtual bool IsInstantQuickItem(std::int32_t slot) const = 0;

    // ---- other units ----
    // The object has a current or pending move order.
    virtual bool IsObjectMoving(CMapObject& object) = 0;
    // Where the object will be at the given world tick.
    virtual Vector3 PredictObjectPosition(CMapObject& object, std::int32_t tick) = 0;

    // ---- the server world ----
    virtual std::int32_t GetWorldTick() const = 0;
    virtual void InvokeAlarm(std::int32_t number, const Vector3& at) = 0;
    // The point of the world's alarm record; false when it has none.
    virtual bool GetAlarmPoint(std::int32_t number, Vector3& out) = 0;
    // Puts the unit into the world's active set.
    virtual void ActivateInWorld() = 0;
};
