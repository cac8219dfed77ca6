// The motivations through which a unit obeys a player: the Player
// motivation of every unit a player commands, and the Tamed motivation that
// taming gives, whose power outbids every motivation of the unit's own.
// They turn the owner's orders into brain actions, keep the unit with its
// group and let it fight on its own when its owner allows it.
#pragma once

#include <cstdint>
#include <vector>

#include "ai/motivations.h"
#include "foundation/object_ref.h"
#include "foundation/vector_math.h"

class CMapObject;
class CStream;
class IObjectResolver;

// Order kinds of the owner-order motivations.
enum OwnerOrderKind : std::int32_t {
    kOwnerOrderNone = 0,
    kOwnerOrderMove = 1,
    kOwnerOrderMoveAndFight = 2,
};

// Unit events the motivations send to the owner.
inline constexpr int kEventAttackedWithoutInitiative = 32;
inline constexpr int kEventGroupFellBehind = 33;

class CPlayerMotivation : public CActiveMotivation {
public:
    // Stream versions that still carry an obsolete object set after the fields.
    static constexpr std::int32_t kObsoleteSetFirst = 70;
    static constexpr std::int32_t kObsoleteSetLast = 93;

    void Clear() override;
    CSharedObject* Clone() const override;
    std::int32_t GetPower(CUnitLogic&) override { return 10; }
    void Act(CUnitLogic& brain) override;
    std::int32_t GetKind() const override { return kMotivationPlayer; }
    void OnObjectRemoved(const CBaseObject* object) override;
    CBaseObject* GetFollowedObject() const override { return followed.Get(); }

    // ---- the owner's orders ----
    void OrderMove(CUnitLogic& brain, const Vector3& point, std::int32_t options, std::uint8_t run,
                   const Vector3& offset);
    void OrderMoveAndFight(CUnitLogic& brain, const Vector3& point, std::int32_t options, std::uint8_t run,
                           const Vector3& offset);
    void OrderAttack(CUnitLogic& brain, CMapObject* target, std::int32_t hitLocation, std::int32_t parameter);
    void OrderActOnObject(CUnitLogic& brain, CMapObject* object, std::int32_t kind, CMapObject* item,
                          std::int32_t parameter);
    void OrderUseOnObject(CUnitLogic& brain, std::int32_t slot, CMapObject* object);
    void OrderUseAtPoint(CUnitLogic& brain, std::int32_t slot, const Vector3& point);
    // The unit to follow; the unit itself clears it, none too.
    void SetTarget(CUnitLogic& brain, CMapObject* unit);

    // ---- support ----
    bool CanWalkBetween(CUnitLogic& brain, const Vector3& from, const Vector3& to);
    // Every unit of the player that follows this one stands within
    // FollowMaxDist x (2.0 when wide, else 1.4) + 1.
    bool IsGroupGathered(CUnitLogic& brain, bool wide);
    void SupportAttack(CUnitLogic& brain);
    // Appends the targets of the player's other units nearby that attack a
    // unit of another owner, each once.
    void CollectAllyTargets(CUnitLogic& brain, std::vector<CMapObject*>& list);
    // The unit, the chain it follows and every unit of its player whose
    // chain leads into them.
    void CollectFollowers(CUnitLogic& brain, std::vector<CMapObject*>& out);

    // ---- persistence ----
    // Order target, followed object (keys), order point, order kind; the run
    // flag is not kept.
    void Save(CStream& stream) const override;
    // Reads everything first: a stream cut short changes nothing and
    // answers false. Keys that name no object of the world hold nothing.
    bool Load(CStream& stream, std::int32_t version, IObjectResolver& world) override;

    CObjectRef orderTarget;
    CObjectRef followed;
    // z is the waiting flag of a move and fight: 1.0 once the move is given.
    Vector3 orderPoint;
    std::int32_t orderKind = kOwnerOrderNone;
    std::uint8_t runFlag = 0;

protected:
    void CopyFrom(const CPlayerMotivation& other);

private:
    // The common part of both moves; the point the unit goes to.
    Vector3 PrepareMove(CUnitLogic& brain, std::int32_t kind, const Vector3& point, std::uint8_t run,
                        const Vector3& offset);
    void StopOrder(CUnitLogic& brain);
};

class CTamedMotivation : public CPlayerMotivation {
public:
    CSharedObject* Clone() const override;
    std::int32_t GetPower(CUnitLogic&) override { return 100000000; }
    std::int32_t GetKind() const override { return kMotivationTamed; }
};

// The unit's first Player motivation (kind 6), or none.
CPlayerMotivation* FindPlayerMotivation(CUnitLogic& brain);
// The same for the brain of the unit behind a map object.
CPlayerMotivation* FindPlayerMotivation(CMapObject* unit);
// The brain of the unit behind a map object, or none.
CUnitLogic* BrainOf(CMapObject* unit);
// A player takes the unit: its brain obeys through a Player motivation
// alone (the kinds of its own records would outbid the owner). Nothing
// changes when it already has one.
CPlayerMotivation* GivePlayerMotivation(CUnitLogic& brain);
