/*
 * Carries out the orders a player gives a unit, as a motivation inside the unit's brain. The order
 * methods record what was asked and pass it to the unit's server half; Act then follows the
 * order's progress and, when no move is pending, turns to following a leader and looking for
 * targets through SupportAttack. Units are tied into groups by their followed handles, which the
 * group methods walk. During a move and fight, orderPoint.z is no height but a stage: 1 while
 * marching, anything else while the group gathers.
 */
#include "units/unit_motivations.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "ai/ai_map.h"
#include "ai/route.h"
#include "ai/rules_config.h"
#include "ai/sector_grid.h"
#include "ai/unit_logic.h"
#include "foundation/object_set.h"
#include "foundation/stream.h"
#include "services/log_channels.h"
#include "units/unit.h"
#include "units/unit_server.h"

namespace {

constexpr std::int32_t kSearchingFlag = kUnitSearchingFlag;
// The gap between the two factors keeps a group from stopping and starting at one distance. With
// followMaxDist 5 the limits are 5 * 2 + 1 = 11 to keep marching and 5 * 1.4 + 1 = 8 to set off.
constexpr float kWideFactor = 2.0f;
constexpr float kNarrowFactor = 1.4f;

float Distance3(const Vector3& a, const Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

CUnit* UnitOfBrain(CUnitLogic& brain) {
    return dynamic_cast<CUnit*>(brain.GetUnit());
}

CUnitServer* HalfOfBrain(CUnitLogic& brain) {
    return dynamic_cast<CUnitServer*>(brain.GetHost());
}

// The owning player's combat status: 0 no danger, 1 close to being noticed,
// 2 combat. A unit without a player is never in combat.
int CombatStatus(CUnitLogic& brain) {
    CUnit* unit = UnitOfBrain(brain);
    CUnitServer* half = HalfOfBrain(brain);
    IUnitPlayer* player = unit ? unit->GetPlayer() : nullptr;
    IUnitServerWorld* world = half ? half->GetServerWorld() : nullptr;
    return player && world ? world->GetAlertState(player) : 0;
}

// The units of the unit's player, none without one.
std::vector<CUnit*> UnitsOfPlayer(CUnit* unit) {
    std::vector<CUnit*> units;
    if (IUnitPlayer* player = unit ? unit->GetPlayer() : nullptr)
        player->GetUnits(units);
    return units;
}

// How many steps a walk along follow chains may take: as many as the zone
// has units (at least the player's own, for a half outside a world).
int ChainStepLimit(CUnitLogic& brain) {
    CUnitServer* half = HalfOfBrain(brain);
    IUnitServerWorld* world = half ? half->GetServerWorld() : nullptr;
    const int zone = world ? world->CountUnits() : 0;
    const int own = int(UnitsOfPlayer(UnitOfBrain(brain)).size());
    // The floor of 1 lets a walk take at least one step even when no units can be counted.
    return std::max({zone, own, 1});
}

// The next link of a follow chain: the followed object of the unit's first
// Player motivation, else the target it approaches.
CMapObject* ChainNext(CMapObject* unit) {
    // A Player motivation that follows nothing does not end the search; the approach target below
    // is still tried.
    if (CPlayerMotivation* m = FindPlayerMotivation(unit))
        if (CMapObject* f = BrainMapObject(m->followed.Get()))
            return f;
    CUnitLogic* brain = BrainOf(unit);
    if (brain && brain->actionState == kBrainApproach)
        return brain->GetTarget();
    return nullptr;
}

// The farthest a unit can notice anything.
float PerceptionRangeOf(CMapObject* object) {
    IPerceptionUnit* unit = AsPerceptionUnit(object);
    if (!unit)
        return 0.0f;
    const PerceptionValues& v = unit->GetPerceptionValues();
    return std::max({v.sightRange, v.hearingRange, v.smellRange, v.senseLifeRange});
}

// Gives -1 for no object, so a key can be taken without a null check first.
std::int32_t KeyOf(const CBaseObject* object) {
    return object ? object->GetKey() : -1;
}

// A stand-in for the maker of the brain stream: the owner-order kinds live
// with the units.
CMotivation* MakeOwnerKind(std::int32_t kind) {
    if (kind == kMotivationPlayer)
        return new CPlayerMotivation;
    if (kind == kMotivationTamed)
        return new CTamedMotivation;
    return nullptr;
}

// The comma expression installs the maker while the program's statics are initialised; the bool
// exists just to make that happen.
const bool kMakerInstalled = (SetOwnerMotivationMaker(&MakeOwnerKind), true);

} // namespace

// ---------------------------------------------------------------------------
// Finding the motivation

CUnitLogic* BrainOf(CMapObject* object) {
    // Gives none for a null object, for an object that is not a unit and for a unit whose half is
    // not the server's, so callers can pass any map object and test the result once.
    auto* unit = dynamic_cast<CUnit*>(object);
    auto* half = unit ? dynamic_cast<CUnitServer*>(unit->GetHalf()) : nullptr;
    return half ? &half->GetLogic() : nullptr;
}

CPlayerMotivation* FindPlayerMotivation(CUnitLogic& brain) {
    return dynamic_cast<CPlayerMotivation*>(brain.FindMotivation(kMotivationPlayer));
}

CPlayerMotivation* FindPlayerMotivation(CMapObject* unit) {
    CUnitLogic* brain = BrainOf(unit);
    return brain ? FindPlayerMotivation(*brain) : nullptr;
}

CPlayerMotivation* GivePlayerMotivation(CUnitLogic& brain) {
    (void)kMakerInstalled;
    // An existing motivation is returned with its orders intact. The kinds listed below are
    // removed just when the unit gets its first one.
    if (CPlayerMotivation* m = FindPlayerMotivation(brain))
        return m;
    for (std::int32_t kind : {kMotivationGuard, kMotivationPatrol, kMotivationSentry, kMotivationSuspection,
                              kMotivationAggression, kMotivationCorpseWatcher, kMotivationFear, kMotivationFollow})
        brain.RemoveMotivationsOfKind(kind);
    auto* m = new CPlayerMotivation;
    brain.AddMotivation(m);
    return m;
}

// ---------------------------------------------------------------------------
// The motivation as an object

void CPlayerMotivation::CopyFrom(const CPlayerMotivation& other) {
    orderTarget = other.orderTarget;
    followed = other.followed;
    orderPoint = other.orderPoint;
    orderKind = other.orderKind;
    runFlag = other.runFlag;
}

void CPlayerMotivation::Clear() {
    orderTarget.Reset();
    followed.Reset();
    orderPoint = Vector3{};
    orderKind = kOwnerOrderNone;
    runFlag = 0;
}

CSharedObject* CPlayerMotivation::Clone() const {
    auto* copy = new CPlayerMotivation;
    copy->CopyFrom(*this);
    return copy;
}

CSharedObject* CTamedMotivation::Clone() const {
    auto* copy = new CTamedMotivation;
    copy->CopyFrom(*this);
    return copy;
}

void CPlayerMotivation::OnObjectRemoved(const CBaseObject* object) {
    // Both handles are tested, since the same object can be the order's target and the leader at
    // once.
    if (orderTarget.Get() == object)
        orderTarget.Reset();
    if (followed.Get() == object)
        followed.Reset();
}

// Ends the order but keeps the followed handle, so a unit that still has a leader goes back to
// following it in a later Act.
void CPlayerMotivation::StopOrder(CUnitLogic& brain) {
    orderKind = kOwnerOrderNone;
    brain.StopAction();
}

// ---------------------------------------------------------------------------
// Orders

Vector3 CPlayerMotivation::PrepareMove(CUnitLogic& brain, std::int32_t kind, const Vector3& point,
                                       std::uint8_t run, const Vector3& offset) {
    orderKind = kind;
    orderPoint = point;
    const Vector3 placed{point.x + offset.x, point.y + offset.y, point.z + offset.z};
    // The offset counts only when the unit can really walk from the point to the shifted place.
    // For a point at (10, 10) and an offset of (1, 0) the unit is sent to (11, 10), or to (10, 10)
    // itself when no route ends there.
    if (CanWalkBetween(brain, point, placed))
        orderPoint = placed;
    runFlag = run;
    // In combat a follower keeps its leader through a move.
    if (CombatStatus(brain) != 2)
        followed.Reset();
    orderTarget.Reset();
    return orderPoint;
}

void CPlayerMotivation::OrderMove(CUnitLogic& brain, const Vector3& point, std::int32_t options, std::uint8_t run,
                                  const Vector3& offset) {
    const Vector3 to = PrepareMove(brain, kOwnerOrderMove, point, run, offset);
    brain.actionState = kBrainMoveOrTurn;
    if (CUnitServer* half = HalfOfBrain(brain))
        half->OrderMoveTo(to, run != 0, options != 0, kUsualRouteLimit);
}

void CPlayerMotivation::OrderMoveAndFight(CUnitLogic& brain, const Vector3& point, std::int32_t options,
                                          std::uint8_t run, const Vector3& offset) {
    // The destination is taken before orderPoint.z is overwritten with the stage, so the half
    // still receives the real height.
    const Vector3 to = PrepareMove(brain, kOwnerOrderMoveAndFight, point, run, offset);
    CUnitServer* half = HalfOfBrain(brain);
    brain.actionState = kBrainMoveOrTurn;
    // A gathered group, or any unit in combat, marches at once. Otherwise the order starts in the
    // gathering stage, and Act sends the unit on when the followers are near.
    if (CombatStatus(brain) == 2 || IsGroupGathered(brain, true)) {
        orderPoint.z = 1.0f;
        if (half)
            half->OrderMoveTo(to, run != 0, options != 0, kUsualRouteLimit);
    } else {
        orderPoint.z = 0.0f;
        if (half)
            half->OrderMoveWithGroup(to, options, 0, kUsualRouteLimit);
    }
}

void CPlayerMotivation::OrderAttack(CUnitLogic& brain, CMapObject* target, std::int32_t hitLocation,
                                    std::int32_t parameter) {
    CMapObject* unit = brain.GetUnit();
    // A hit location other than 0..5 or 6 (anywhere) is no attack.
    if (!target || !unit || target == unit || hitLocation < 0 || hitLocation > 6)
        return;
    // With no order kind set, Act leaves the move branches and takes its default path, where an
    // attack with an ordered target runs on undisturbed.
    orderKind = kOwnerOrderNone;
    orderTarget.Assign(target);
    CUnit* self = UnitOfBrain(brain);
    IPerceptionUnit* me = brain.GetPerceptionUnit();
    IPerceptionUnit* other = AsPerceptionUnit(target);
    // Without an owner the unit attacks only units it knows of.
    if (self && !self->HasPlayer() && other && (!me || !brain.record.IsKnown(*me, *other)))
        return;
    // The brain's state and target are set before the host is told, so both are already in place
    // when the host handles the order.
    brain.actionState = kBrainAttack;
    brain.target.Assign(target);
    if (IUnitBrainHost* host = brain.GetHost())
        host->OrderAttack(*target, hitLocation, parameter, 2);
}

void CPlayerMotivation::OrderActOnObject(CUnitLogic& brain, CMapObject* object, std::int32_t kind, CMapObject* item,
                                         std::int32_t parameter) {
    if (!object)
        return;
    orderKind = kOwnerOrderNone;
    brain.ActOnObject(object, kind, item, parameter);
}

void CPlayerMotivation::OrderUseOnObject(CUnitLogic& brain, std::int32_t slot, CMapObject* object) {
    CUnitServer* half = HalfOfBrain(brain);
    if (!object || !half)
        return;
    orderKind = kOwnerOrderNone;
    // An instant item leaves the action state as it was, so Act goes on judging the unit by what
    // it was doing before.
    if (!half->IsInstantQuickItem(slot))
        brain.actionState = kBrainUse;
    brain.target.Assign(object);
    brain.actionParameter = slot;
    // No run flag comes with this order; the one from the last move order still applies.
    half->OrderCastAtObject(slot, object, runFlag != 0);
}

void CPlayerMotivation::OrderUseAtPoint(CUnitLogic& brain, std::int32_t slot, const Vector3& point) {
    CUnitServer* half = HalfOfBrain(brain);
    if (!half)
        return;
    orderKind = kOwnerOrderNone;
    if (!half->IsInstantQuickItem(slot))
        brain.actionState = kBrainUse;
    brain.actionParameter = slot;
    half->OrderCastAtPoint(slot, point, runFlag != 0);
}

void CPlayerMotivation::SetTarget(CUnitLogic& brain, CMapObject* target) {
    CMapObject* unit = brain.GetUnit();
    // An order to follow itself is taken as an order to follow nobody.
    if (target && target == unit) {
        followed.Reset();
        return;
    }
    if (target) {
        // Players can close follow chains into circles that leave this unit
        // out; the walk ends at the first unit seen twice, and never takes
        // more steps than the zone has units.
        std::set<std::int32_t> seen;
        const int limit = ChainStepLimit(brain);
        CMapObject* link = target;
        for (int step = 0; link && step <= limit; ++step) {
            if (link == unit) {
                if (CPlayerMotivation* own = FindPlayerMotivation(brain))
                    own->SetTarget(brain, nullptr);
                break;
            }
            if (!seen.insert(KeyOf(link)).second)
                break;
            CPlayerMotivation* m = FindPlayerMotivation(link);
            link = m ? BrainMapObject(m->followed.Get()) : nullptr;
        }
    }
    // A move under way must end first: while orderKind is still a move, Act returns before it
    // reaches the part that follows a leader.
    if (brain.actionState == kBrainMoveOrTurn)
        StopOrder(brain);
    followed.Assign(target);
}

// ---------------------------------------------------------------------------
// The group

bool CPlayerMotivation::CanWalkBetween(CUnitLogic& brain, const Vector3& from, const Vector3& to) {
    const float dx = to.x - from.x, dy = to.y - from.y;
    // Points less than 0.1 apart count as no walk, and the negated test also turns away
    // coordinates that are not numbers. PrepareMove then simply keeps the plain point.
    if (!(dx * dx + dy * dy >= 0.01f))
        return false;
    CUnitServer* half = HalfOfBrain(brain);
    CMapObject* unit = brain.GetUnit();
    CAIMap* map = half ? half->GetAIMap() : nullptr;
    if (!map || !unit)
        return false;
    CSectorGrid& grid = map->GetSectorGrid();
    const Vector3 home = unit->GetLocalPosition();
    // The unit stands at the start for the test and goes back afterwards.
    if (!grid.MoveObject(unit, from))
        return false;
    CRoute route;
    bool found = map->PlanRoute(unit, to, route, 2.0f * Distance3(from, to), 0.0f);
    // The planner settles for the nearest reachable tile; only a route that
    // ends where the unit was sent counts (goals are kept in half tiles).
    if (found) {
        // Half tiles are turned into tiles before comparing: a goal of 21 is 10.5. The route
        // counts if it ends within 0.5 of the target, as 0.25 is that distance squared.
        const float gx = route.GetGoalX() * 0.5f - to.x, gy = route.GetGoalY() * 0.5f - to.y;
        found = gx * gx + gy * gy <= 0.25f;
    }
    // The unit has to be put back whether or not a route was found. If the grid refuses the move,
    // the position is restored directly.
    if (!grid.MoveObject(unit, home))
        unit->SetLocalPosition(home);
    return found;
}

// Looks at the direct followers alone; a unit that follows one of them is not measured. A unit
// nobody follows therefore counts as gathered at once.
bool CPlayerMotivation::IsGroupGathered(CUnitLogic& brain, bool wide) {
    CUnit* unit = UnitOfBrain(brain);
    if (!unit)
        return true;
    const float limit = GetRulesConfig().followMaxDist * (wide ? kWideFactor : kNarrowFactor) + 1.0f;
    const Vector3 at = unit->GetLocalPosition();
    for (CUnit* other : UnitsOfPlayer(unit)) {
        if (!other || other == unit)
            continue;
        CPlayerMotivation* m = FindPlayerMotivation(other);
        if (!m || m->followed.Get() != unit)
            continue;
        if (Distance3(other->GetLocalPosition(), at) > limit)
            return false;
    }
    return true;
}

// The list begins with the unit itself, then the chain it follows, then the player's units whose
// chains lead into the list. The key set keeps each object from being added twice.
void CPlayerMotivation::CollectFollowers(CUnitLogic& brain, std::vector<CMapObject*>& out) {
    out.clear();
    CUnit* unit = UnitOfBrain(brain);
    if (!unit)
        return;
    std::set<std::int32_t> keys;
    out.push_back(unit);
    keys.insert(KeyOf(unit));
    if (!unit->HasPlayer())
        return;
    // The chain the unit follows, until it ends or comes round again.
    const int limit = ChainStepLimit(brain);
    CMapObject* link = ChainNext(unit);
    for (int step = 0; link && step < limit; ++step) {
        if (!keys.insert(KeyOf(link)).second)
            break;
        out.push_back(link);
        link = ChainNext(link);
    }
    // Every unit of the player whose chain leads into the list.
    const std::vector<CUnit*> units = UnitsOfPlayer(unit);
    // Passes repeat until one adds nobody, because a unit may come before the one it follows. If C
    // follows B, B follows A and the order is C, B, the first pass adds B and the second adds C.
    for (bool added = true; added;) {
        added = false;
        for (CUnit* other : units) {
            if (!other || keys.count(KeyOf(other)))
                continue;
            CMapObject* next = ChainNext(other);
            if (next && keys.count(KeyOf(next))) {
                keys.insert(KeyOf(other));
                out.push_back(other);
                added = true;
            }
        }
    }
}

// Adds to the list without clearing it and skips targets already there, so it can extend the
// candidates SupportAttack has gathered.
void CPlayerMotivation::CollectAllyTargets(CUnitLogic& brain, std::vector<CMapObject*>& list) {
    CUnit* unit = UnitOfBrain(brain);
    CUnitServer* half = HalfOfBrain(brain);
    CAIMap* map = half ? half->GetAIMap() : nullptr;
    IUnitPlayer* player = unit ? unit->GetPlayer() : nullptr;
    if (!unit || !map || !player)
        return;
    std::vector<CMapObject*> near;
    map->GetSectorGrid().QueryRadius(unit->GetLocalPosition(), near, GetRulesConfig().playerCallForHelp);
    for (CMapObject* object : near) {
        auto* other = dynamic_cast<CUnit*>(object);
        if (!other || other == unit || other->GetPlayer() != player)
            continue;
        CUnitLogic* ally = BrainOf(other);
        // Only allies already attacking call for help, and a target owned by the same player is
        // passed over below.
        if (!ally || ally->actionState != kBrainAttack)
            continue;
        auto* target = dynamic_cast<CUnit*>(ally->GetTarget());
        if (!target || target->GetPlayer() == player)
            continue;
        if (std::find(list.begin(), list.end(), target) == list.end())
            list.push_back(target);
    }
}

// ---------------------------------------------------------------------------
// The tick

void CPlayerMotivation::SupportAttack(CUnitLogic& brain) {
    CUnit* unit = UnitOfBrain(brain);
    CUnitServer* half = HalfOfBrain(brain);
    // A unit picks its own fights in initiative mode 1 alone; in other modes Act just notifies the
    // player of an attacker.
    if (!unit || !half || unit->GetInitiativeMode() != 1)
        return;
    const bool combat = CombatStatus(brain) == 2;
    // 1. The ordered target, when it can be hit from here.
    CMapObject* ordered = BrainMapObject(orderTarget.Get());
    // An ordered target that is dead or out of reach is not dropped here. The search goes on
    // below, and the handle is cleared once another attack has started.
    if (ordered && !ordered->IsDead() && half->CanReachTarget(*ordered)) {
        brain.AttackTarget(ordered);
        return;
    }
    // 2. Candidates: enemies around the point of a move and fight, else
    // anywhere it knows of, that could notice it; and its allies' targets.
    // Only a move and fight keeps its point; a unit fighting on its own
    // forgets where it was last sent.
    const bool swarm = orderKind == kOwnerOrderMoveAndFight;
    if (!swarm)
        orderPoint = Vector3{};
    std::vector<CMapObject*> candidates;
    if (IPerceptionUnit* self = brain.GetPerceptionUnit()) {
        // The height is set to 0 because orderPoint.z holds the stage of the march, not a place.
        const Vector3 centre = swarm ? Vector3{orderPoint.x, orderPoint.y, 0.0f} : Vector3{};
        brain.record.GetEnemiesNear(*self, candidates, centre, swarm ? GetRulesConfig().swarmRadius : -1.0f);
    }
    const Vector3 at = unit->GetLocalPosition();
    // Keeps enemies that are near enough to notice the unit, with a tenth to spare: one with a
    // range of 20 is dropped beyond 22. Objects without perception are kept at any distance.
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [&](CMapObject* c) {
                                        return !c || (AsPerceptionUnit(c) && Distance3(c->GetLocalPosition(), at) >
                                                                                 1.1f * PerceptionRangeOf(c));
                                    }),
                     candidates.end());
    // Added after the filter, so an ally's target stays a candidate even when it is too far off to
    // notice this unit.
    CollectAllyTargets(brain, candidates);
    // 3. The choice, with the unit marked as searching.
    unit->SetFlags(unit->GetFlags() | kSearchingFlag);
    AttackChoice choice;
    brain.attackOptions.ChooseAttack(brain, choice, candidates, unit->GetLocalPosition(), 0, false);
    // Cleared before the result is looked at, so the flag does not stay up when nothing was
    // chosen.
    unit->SetFlags(unit->GetFlags() & ~kSearchingFlag);
    CMapObject* chosen = choice.object;
    if (!chosen)
        return;
    // 4. The group stops what it does and the unit attacks.
    if (!combat) {
        std::vector<CMapObject*> followers;
        CollectFollowers(brain, followers);
        for (CMapObject* f : followers) {
            CUnitLogic* other = BrainOf(f);
            // The unit itself heads the list and is skipped. Members already attacking or using
            // something are left to finish.
            if (!other || f == unit || other->actionState == kBrainAttack || other->actionState == kBrainUse)
                continue;
            // The order kind has to go as well as the action; a move and fight left in place would
            // have Act march the member off again.
            if (CPlayerMotivation* m = FindPlayerMotivation(*other))
                m->orderKind = kOwnerOrderNone;
            other->StopAction();
        }
    }
    brain.attackOptions.StartAttack(brain, choice);
    // With the handle empty, Act sees an attack of the unit's own choosing and comes back here
    // each time to choose afresh. An ordered attack keeps its target and is left alone.
    orderTarget.Reset();
}

void CPlayerMotivation::Act(CUnitLogic& brain) {
    CUnit* unit = UnitOfBrain(brain);
    CUnitServer* half = HalfOfBrain(brain);
    if (!unit || !half)
        return;
    const bool combat = CombatStatus(brain) == 2;
    if (brain.attacker.Get() && unit->GetInitiativeMode() != 1)
        half->NotifyPlayer(kEventAttackedWithoutInitiative);

    switch (orderKind) {
    case kOwnerOrderMove:
        // An idle brain under a move order means the move is over, whether or not the point was
        // reached.
        if (brain.actionState == kBrainIdle)
            StopOrder(brain);
        return;
    case kOwnerOrderMoveAndFight:
        // The stage is set to exactly 0 or 1 here, so the exact comparison is sound; any other
        // value, such as one from a save, counts as gathering.
        if (orderPoint.z != 1.0f) {
            if (combat || IsGroupGathered(brain, false)) {
                orderPoint.z = 1.0f;
                brain.actionState = kBrainMoveOrTurn;
                // The real height was lost when z became the stage, so kNoMovePoint is passed in
                // its place.
                half->OrderMoveTo(Vector3{orderPoint.x, orderPoint.y, kNoMovePoint}, runFlag != 0, false,
                                  kUsualRouteLimit);
            }
        } else if (brain.actionState == kBrainIdle) {
            StopOrder(brain);
        } else if (!combat && !IsGroupGathered(brain, true)) {
            half->NotifyPlayer(kEventGroupFellBehind);
            // The order itself stays, so the unit waits until its followers are within the
            // narrower limit and then marches again. With followMaxDist 5 it halts when one is
            // beyond 11 and sets off at 8 or less.
            orderPoint.z = 0.0f;
            brain.StopAction();
        }
        // StopOrder above may just have ended the order; no target is sought in that case until
        // the next Act.
        if (orderKind == kOwnerOrderMoveAndFight)
            SupportAttack(brain);
        return;
    default:
        break;
    }

    CMapObject* leader = BrainMapObject(followed.Get());
    // The leader has gone, so an approach towards it has no goal any more.
    if (!leader && brain.actionState == kBrainApproach)
        brain.StopAction();
    if (brain.actionState == kBrainAttack && !orderTarget.Get()) {
        SupportAttack(brain);
        return;
    }
    // Whatever else the unit is busy with runs to its end. An approach to a leader is the
    // exception, as it is renewed below and may be broken off for a fight.
    if (brain.actionState != kBrainIdle && !(brain.actionState == kBrainApproach && leader))
        return;
    // In combat the unit does not trail its leader but goes straight to looking for a target.
    if (leader && !combat) {
        brain.ApproachObject(leader);
        CPlayerMotivation* m = FindPlayerMotivation(leader);
        // While the leader is on a plain move the follower keeps up and starts no fights. Under a
        // move and fight, or with a leader that has no order, it goes on to look for targets.
        if (m && m->orderKind == kOwnerOrderMove)
            return;
    }
    SupportAttack(brain);
}

// ---------------------------------------------------------------------------
// Persistence

void CPlayerMotivation::Save(CStream& stream) const {
    // The order of the fields is the save format and must match Load. The run flag is not written.
    orderTarget.Save(stream);
    followed.Save(stream);
    stream.WriteFloat(orderPoint.x);
    stream.WriteFloat(orderPoint.y);
    stream.WriteFloat(orderPoint.z);
    stream.WriteInt32(orderKind);
}

bool CPlayerMotivation::Load(CStream& stream, std::int32_t version, IObjectResolver& world) {
    // Everything is read into locals first, so a refused image leaves the motivation as it was.
    const std::int32_t targetKey = stream.ReadInt32();
    const std::int32_t followedKey = stream.ReadInt32();
    Vector3 point;
    point.x = stream.ReadFloat();
    point.y = stream.ReadFloat();
    point.z = stream.ReadFloat();
    const std::int32_t kind = stream.ReadInt32();
    if (!stream.IsGood())
        return false;
    // Saves in this range of versions carry one more set of objects. It is read and thrown away so
    // that the stream stands at the right place for whatever comes next.
    if (version >= kObsoleteSetFirst && version <= kObsoleteSetLast) {
        CObjectSet obsolete;
        if (!obsolete.LoadIds(stream, world))
            return false;
    }
    // A point that is not a number, or a kind no order has, would drive
    // the unit somewhere no order can.
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z) || kind < kOwnerOrderNone ||
        kind > kOwnerOrderMoveAndFight) {
        // The stream is marked bad as well, so later reads see the failure even if this result is
        // ignored.
        stream.SetGood(false);
        return false;
    }
    // A key of -1 stands for no object and is not looked up.
    orderTarget.Assign(targetKey == -1 ? nullptr : world.GetObjectById(targetKey));
    followed.Assign(followedKey == -1 ? nullptr : world.GetObjectById(followedKey));
    orderPoint = point;
    orderKind = kind;
    // Not part of the saved state, so it starts at 0 and a restored march goes on at a walk.
    runFlag = 0;
    return true;
}
