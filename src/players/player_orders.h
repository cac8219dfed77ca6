// What the server half's orders and zone records need of the server world:
// the units a player orders, each unit's Player motivation (which carries an
// order out over the following ticks), the objects orders aim at, the zone
// exits and campaign zones, briefings and the game session's leader. The
// server world implements it; the half passes action numbers, flags and
// indices through unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/vector_math.h"

class CPlayer;

// A unit's Player motivation: the orders a player gives it.
class IUnitOrders {
public:
    virtual ~IUnitOrders() = default;
    // kind 1 or 2; `several` when more than one unit got the order; the
    // direction is the unit's place in the formation.
    virtual void OrderMove(int kind, const Vector3& point, bool several, bool flag,
                           const Vector3& direction) = 0;
    virtual void OrderTarget(std::int32_t targetKey, std::int32_t index, bool flag) = 0;
    virtual void OrderUse(std::int32_t targetKey, std::int32_t action, std::int32_t argument, bool flag) = 0;
    virtual void OrderActionAtPoint(std::int32_t action, const Vector3& point, bool flag) = 0;
    virtual void OrderActionOnObject(std::int32_t action, std::int32_t targetKey, bool flag) = 0;
    // -1 clears the target.
    virtual void SetTarget(std::int32_t targetUnitKey) = 0;
};

// A unit of the server world as the orders see it.
class IOrderUnit {
public:
    // Flag of the unit's flags word: the unit takes no orders.
    static constexpr std::uint32_t kNotControllable = 0x800000;

    virtual ~IOrderUnit() = default;
    virtual std::int32_t GetKey() const = 0;
    // The player the unit belongs to, none for a unit of no player.
    virtual CPlayer* GetOwner() const = 0;
    virtual std::uint32_t GetFlags() const = 0;
    virtual bool IsDead() const = 0;
    virtual Vector3 GetPosition() const = 0;
    // None when the unit has no Player motivation: it ignores orders.
    virtual IUnitOrders* GetPlayerOrders() = 0;
    virtual void SetStanceValue(std::uint8_t value) = 0;
    virtual void SetPosture(std::uint8_t posture) = 0;
    virtual void SetInitiativeMode(std::uint8_t mode) = 0;
    // Whether the unit can carry out a use order (type 6) with the action on
    // the target from where it stands, or from the given point.
    virtual bool CanReachTarget(std::int32_t targetKey, std::int32_t action) = 0;
    virtual bool CanReachTargetFrom(std::int32_t targetKey, std::int32_t action, const Vector3& from) = 0;
};

class IPlayerOrderWorld {
public:
    virtual ~IPlayerOrderWorld() = default;
    // The unit of the key, none when the key names no unit.
    virtual IOrderUnit* FindUnit(std::int32_t key) = 0;
    // Whether an object of the key exists; its point goes to `point`.
    virtual bool FindObject(std::int32_t key, Vector3& point) = 0;
    // The last tile of a route planned for the unit to the point (column and
    // row); false when no route was found.
    virtual bool PlanRouteEnd(IOrderUnit& unit, const Vector3& point, int& column, int& row) = 0;

    // The zone and entry of the current zone's exit; false for an index
    // outside the list.
    virtual bool GetZoneExit(std::int32_t index, std::string& zone, std::int32_t& entry) = 0;
    // A zone of the campaign's map lists.
    virtual bool IsCampaignZone(const std::string& zone) = 0;
    // The current zone's type (1 game, 3 briefing, ...).
    virtual std::int32_t GetZoneType() const = 0;
    // The unit of the party's first hero is missing or dead.
    virtual bool IsPartyLeaderLost(CPlayer& player) = 0;
    // The lone hero of a network game fell: the world leaves the lost money
    // and the player's carried objects at the old unit.
    virtual void OnPartyDefeated(CPlayer& player, std::int32_t oldUnitId, std::int32_t lostMoney) = 0;
    // The part of its money a lone hero's party loses when the hero falls.
    virtual float GetDeathCostFraction() const { return 0.0f; }
    // Whether an object of the server world uses the id.
    virtual bool IsIdInUse(std::int32_t /*id*/) { return false; }
    // Stores the party as the game data's current party preset (game mode 1).
    virtual void StorePartyPreset(CPlayer& player) = 0;

    // Pays the briefing's rewards, once, when it was offered to the player.
    virtual void CompleteBriefing(std::int32_t playerNumber, const std::string& briefing) = 0;

    // The game server session's leader: false without a session.
    virtual bool GetSessionLeader(std::int32_t& leaderId) = 0;
    // The session tells every peer that the leader paused the game.
    virtual void PostLeaderPaused(std::int32_t leaderId) = 0;
};
