// The server half's movement: planning routes, following them a tick at a
// time around other units (waiting, detouring, breaking waiting cycles),
// running, posture changes and turning.
#include <cmath>
#include <unordered_set>
#include <vector>

#include "ai/ai_map.h"
#include "ai/rules_config.h"
#include "ai/sector_grid.h"
#include "mapobjects/map_object_parameters.h"
#include "mapobjects/server_halves.h"
#include "units/unit.h"
#include "units/unit_server.h"

namespace {

// The unit is out of the sector grid while the guard lives; it goes back
// on every exit path.
class GridLeave {
public:
    GridLeave(CAIMap* map, CMapObject* unit) : map_(map), unit_(unit) {
        // out_ takes the result of RemoveObject, so the guard puts back only a unit it really took
        // out. With no map or no unit it stays false, and Return never touches the null map.
        if (map_ && unit_)
            out_ = map_->GetSectorGrid().RemoveObject(unit_);
    }
    ~GridLeave() { Return(); }
    // A copy would carry the same out_ flag and add the unit to the grid a second time.
    GridLeave(const GridLeave&) = delete;
    GridLeave& operator=(const GridLeave&) = delete;
    // Puts the unit back now; true when it is in the grid afterwards.
    bool Return() {
        if (out_) {
            // Cleared before the add, so an early Return followed by the destructor adds the unit
            // once.
            out_ = false;
            return map_->GetSectorGrid().AddObject(unit_);
        }
        return true;
    }
    // The caller keeps the unit out (a refused posture goes back first).
    void Keep() { out_ = false; }

private:
    CAIMap* map_;
    CMapObject* unit_;
    bool out_ = false;
};

// The class codes are compared before each static_cast, so a null object, something that is not a
// unit, or a unit with another kind of half gives null. Callers pass unchecked pointers and test
// the result.
CUnitServer* ServerHalfOf(CMapObject* object) {
    if (!object || object->GetClassCode() != CUnit::kClassCode)
        return nullptr;
    auto* unit = static_cast<CUnit*>(object);
    CUnitSpecific* half = unit->GetHalf();
    if (!half || half->GetClassCode() != CUnitServer::kClassCode)
        return nullptr;
    return static_cast<CUnitServer*>(half);
}

// Relies on the numeric order of the order types: whatever lies between kOrderAttack and
// kOrderCastAtObject counts as an attack, including a type inserted there later.
bool IsAttackType(std::int32_t type) {
    return type >= kOrderAttack && type <= kOrderCastAtObject;
}

// Left squared to save the root, so callers must compare it with a squared limit.
float Distance3DSquared(const Vector3& a, const Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

} // namespace

// ---------------------------------------------------------------------------
// Small services

std::int32_t CUnitServer::Now() const {
    IUnitServerWorld* world = GetServerWorld();
    return world ? world->GetTick() : 0;
}

IUnitServerWorld* CUnitServer::GetServerWorld() const {
    return unit_ ? FindUnitServerWorld(*unit_) : nullptr;
}

CAIMap* CUnitServer::GetAIMap() const {
    IUnitServerWorld* world = GetServerWorld();
    return world ? world->GetAIMap() : nullptr;
}

CMapObject* CUnitServer::GetBlockingUnit() const {
    // The cast holds as long as blocking_ is attached to map objects, as FollowRoute does.
    return static_cast<CMapObject*>(blocking_.Get());
}

void CUnitServer::RecomputeLayer() {
    if (unit_)
        unit_->UpdateFootprint();
}

void CUnitServer::DropEffect() {
    effect_.Reset();
}

void CUnitServer::TellRouteChanged() {
    if (!unit_)
        return;
    // FollowRoute samples plan_ together with route_, so every change to route_ has to end in this
    // call or the two no longer belong together.
    unit_->RebuildMotionPlan();
    plan_ = unit_->GetMotionPlan().plan;
}

void CUnitServer::SwitchWeapon() {
    if (unit_ && unit_->GetWantedWeapon() != unit_->GetCurrentWeapon())
        SelectWeapon(unit_->GetWantedWeapon());
}

void CUnitServer::StandStill() {
    if (!unit_)
        return;
    // Taken before Clear so the result can be compared with the old state: a unit that already
    // stood still with an equal header and no motion points does not rebuild its plan.
    const MotionHeader before = route_.GetHeader();
    const std::size_t points = route_.GetMotionPoints().Points().size();
    route_.Clear();
    route_.StandStill(unit_);
    route_.GetHeader().startTick = Now();
    if (!(route_.GetHeader() == before) || points != 0)
        TellRouteChanged();
    SetMovingMark(false);
}

void CUnitServer::SetDead(bool dead) {
    if (!unit_ || unit_->IsDead() == dead)
        return;
    // The flag flips while the unit is out of the grid, and the guard adds it back when the
    // function ends. The early return above spares the grid this work when nothing changes.
    GridLeave out(GetAIMap(), unit_);
    unit_->SetDead(dead);
    if (dead)
        DropEffect();
}

void CUnitServer::SetMovingMark(bool moving) {
    if (!unit_ || unit_->IsMoving() == moving)
        return;
    GridLeave out(GetAIMap(), unit_);
    unit_->SetMoving(moving);
}

void CUnitServer::SetWantedPosture(std::int32_t posture) {
    if (!unit_ || unit_->GetRequestedPosture() == posture)
        return;
    // Changes the wish only: the posture in force is passed back as it is. wantedPosture_ is not
    // written here but read from the unit by ReadPostureState, and ApplyPostureChange makes the
    // wish real.
    unit_->SetPosture(unit_->GetPosture(), posture);
}

void CUnitServer::SetActionState(std::int32_t state) {
    actionState_ = state;
    if (state == kActionCarryOut) {
        // Carrying out an action leaves the footprint and the effect alone and only notes a tick
        // 10 ahead, 210 when entered at 200. Every other state refreshes the footprint and drops
        // the effect at once.
        layerRefreshTick_ = Now() + 10;
        return;
    }
    RecomputeLayer();
    DropEffect();
}

// ---------------------------------------------------------------------------
// Routes

bool CUnitServer::PlanRouteTo(const Vector3& point, float lengthLimit) {
    CAIMap* map = GetAIMap();
    // Has to come before replan_ is cleared, because it can set replan_ itself when it switches
    // running on or off. The plan made below already starts from the new posture.
    CheckRunning();
    replan_ = 0;
    unreachable_ = 0;
    route_.Clear();
    if (!unit_ || !map) {
        resume_ = 0;
        StandStill();
        SetActionState(kActionStopped);
        return false;
    }
    routeBook_.notPlayerOwned = unit_->HasPlayer() ? 0 : 1;
    const bool planned = map->PlanRoute(unit_, point, route_, lengthLimit, 0.0f);
    if (!planned) {
        resume_ = 0;
        // Read before StandStill, which clears route_ and with it the partial mark.
        unreachable_ = route_.IsPartial() ? 1 : 0;
        StandStill();
        SetActionState(kActionStopped);
        return false;
    }
    route_.SetTarget(point);
    routeBook_.lengthLimit = lengthLimit;
    runCheck_ = 0;
    TellRouteChanged();
    if (actionState_ >= kActionPlayOnce)
        ShowStand(false);
    SetActionState(kActionFollowRoute);
    // FollowRoute sets resume_ when it first shows the walk. If it is still set here, the unit was
    // already walking and goes straight on with it.
    if (resume_)
        ShowWalk(true);
    return true;
}

// Takes units of the same player out of the sector grid so that they do not stand in the way of a
// plan. The caller must add every object in the list back once the plan is made. A unit without a
// player gets an empty list.
void CUnitServer::ClearFriendsForPlan(std::vector<CMapObject*>& list, const Vector3& point,
                                      bool passThrough) {
    list.clear();
    CAIMap* map = GetAIMap();
    IUnitPlayer* player = unit_ ? unit_->GetPlayer() : nullptr;
    if (!map || !player)
        return;
    CSectorGrid& grid = map->GetSectorGrid();
    std::vector<CUnit*> own;
    player->GetUnits(own);
    for (CUnit* other : own) {
        if (!other || other == unit_ || other->IsDead())
            continue;
        CUnitServer* half = ServerHalfOf(other);
        if (!half)
            continue;
        const bool moving =
            half->GetCurrentOrder().type == kOrderMove || half->GetPendingOrder().type == kOrderMove;
        // Units that are moving or about to move are lifted only with passThrough; units whose
        // logic targets this one are lifted in either case. Only those the grid really gave up are
        // listed, so none is added back that was not there.
        if ((passThrough && moving) || half->GetLogic().GetPlayerTarget() == unit_)
            if (grid.RemoveObject(other))
                list.push_back(other);
    }
    (void)point;
}

// Follows the waits from one unit to its blocker. If this unit is blocked by B, B waits for C and
// C waits for this unit, the third step finds this and returns true.
bool CUnitServer::WaitChainReturns(CUnitServer& other) {
    // A chain that leaves this unit out never comes back: stop at the first
    // unit seen twice, and after as many steps as the zone has units.
    IUnitServerWorld* world = GetServerWorld();
    const int limit = world ? std::max(world->CountUnits(), 1) : 64;
    std::unordered_set<std::int32_t> seen;
    CUnitServer* cur = &other;
    for (int step = 0; step <= limit && cur; ++step) {
        if (cur == this)
            return true;
        CUnit* unit = cur->GetUnit();
        if (!unit || !seen.insert(unit->GetKey()).second)
            return false;
        // A unit that is not waiting can still move and free those behind it, so the chain is no
        // deadlock.
        if (!cur->IsWaiting())
            return false;
        cur = ServerHalfOf(cur->GetBlockingUnit());
    }
    return false;
}

// One tick along the route: sample the plan, let a requested change interrupt, test the next tile,
// then act on the verdict. Running is charged and checked last, after the moving mark has been
// settled.
void CUnitServer::FollowRoute() {
    CAIMap* map = GetAIMap();
    IUnitServerWorld* world = GetServerWorld();
    if (!unit_ || !map || !world)
        return;
    const std::int32_t now = Now();
    MotionSample sample;
    const bool goesOn = plan_.EvaluateAt(world->GetRouteObjects(), route_, now, sample);
    const bool ended = !goesOn;
    const Vector3 position = unit_->GetLocalPosition();
    // Samples count in half units, so a sample x of 41 is 20.5 on the map. Height stays as it was,
    // and a sample that is not finite leaves the unit where it stands.
    Vector3 next{sample.x * 0.5f, sample.y * 0.5f, position.z};
    if (!std::isfinite(next.x) || !std::isfinite(next.y))
        next = position;

    if (!sample.turning && !resume_) {
        ShowWalk(false);
        resume_ = 1;
    }
    if (HandleRequestedWhileMoving(sample.turning))
        return;

    // 0 takes the step, 1 drops the route and plans a new one to the same goal, 2 waits and keeps
    // the route.
    int verdict = 0;
    bool detour = false;
    if (sample.tileX >= 0 && sample.tileY >= 0) {
        // The unit must be out of the grid or it could block its own step. The guard's block ends
        // before MoveObject below, which works on a unit that is in the grid again.
        GridLeave out(map, unit_);
        // Centre of the sampled tile in map units: tile 10 gives (10 + 0.5) * 0.5 = 5.25.
        const float tx = (static_cast<float>(sample.tileX) + 0.5f) * 0.5f;
        const float ty = (static_cast<float>(sample.tileY) + 0.5f) * 0.5f;
        int reason = 0;
        if (!map->CanUnitStepTo(unit_, tx, ty, reason)) {
            verdict = reason == 2 ? 2 : 1;
            CMapObject* blocker = map->FindBlockingUnit(unit_, Vector3{tx, ty, position.z});
            CUnitServer* other = ServerHalfOf(blocker);
            if (!blocker) {
                // The step was refused but no object is found in the way, so it goes ahead unless
                // the layer test further down objects.
                verdict = 0;
            } else if (waiting_ && blocker == GetBlockingUnit()) {
                // Still held up by the same object: go on waiting without following the chain
                // again.
                verdict = 2;
            } else if (other && static_cast<CUnit*>(blocker)->GetSide() == unit_->GetSide() &&
                       IsAttackType(current_.type) && IsAttackType(other->GetCurrentOrder().type) &&
                       current_.target.Get() &&
                       current_.target.Get() == other->GetCurrentOrder().target.Get() &&
                       static_cast<CUnit*>(blocker)->GetAILayer() == unit_->GetAILayer() &&
                       other->GetActionState() != kActionCarryOut &&
                       Distance3DSquared(static_cast<CMapObject*>(current_.target.Get())->GetLocalPosition(),
                                         position) > 60.0f) {
                // Both units attack the same target from the same side and layer, and this one is
                // still more than about 7.7 units away (the root of 60), so it can queue behind
                // the other. If the chain leads back here nobody would ever move: both waits are
                // dropped and this unit plans anew.
                if (WaitChainReturns(*other)) {
                    other->waiting_ = 0;
                    other->blocking_.Reset();
                    waiting_ = 0;
                    blocking_.Reset();
                    verdict = 1;
                    detour = true;
                } else {
                    waiting_ = 1;
                    blocking_.Attach(blocker);
                    verdict = 2;
                }
            } else if (verdict == 2 && blocker->GetMoveSpeed() < unit_->GetMoveSpeed()) {
                // Waiting behind something slower would hold the unit back, so at speed 3 behind
                // speed 2 it plans a new route instead. Behind an equal or faster blocker it
                // waits.
                verdict = 1;
                detour = true;
            }
        }
    }
    // The route may be older than the map: one started at tick 100 knows nothing of a change at
    // tick 140. Such a route is planned again once the next position is no longer open for the
    // unit's layer.
    if (verdict == 0 && actionState_ == kActionFollowRoute && !wantedPosture_.combatStance &&
        route_.GetHeader().startTick < map->GetChangeTick() && !map->IsLayerOpen(unit_->GetAILayer(), next))
        verdict = 1;

    if (verdict == 0) {
        waiting_ = 0;
        blocking_.Reset();
        // If the grid refuses the move, the turn and the end of the route are not handled in this
        // call either.
        if (map->GetSectorGrid().MoveObject(unit_, next)) {
            SetMovingMark(actionState_ == kActionFollowRoute);
            const Vector3 dir{sample.dirX, sample.dirY, sample.dirZ};
            if (dir.x != 0.0f || dir.y != 0.0f)
                unit_->TurnToDirection(dir);
            if (ended) {
                // A route can come in batches. The end of the last one stops the unit; the end of
                // an earlier one asks the map for more, and the unit stops if there is none.
                if (route_.IsFinalBatch()) {
                    const bool partial = route_.IsPartial();
                    StandStill();
                    SetActionState(kActionStopped);
                    unreachable_ = partial ? 1 : 0;
                } else if (map->ContinueRoute(unit_, route_)) {
                    TellRouteChanged();
                    if (actionState_ >= kActionPlayOnce)
                        ShowStand(false);
                } else {
                    StandStill();
                    SetActionState(kActionStopped);
                    unreachable_ = 0;
                }
            }
        }
    } else if (verdict == 1) {
        (void)detour;
        route_.GetRoutePoints().Clear();
        routeBook_.notPlayerOwned = unit_->HasPlayer() ? 0 : 1;
        const Vector3 goal = route_.GetTarget();
        // Planned into a separate route, so the partial mark of a failed attempt can still be read
        // after StandStill has cleared route_.
        CRoute fresh;
        const bool planned = map->PlanRoute(unit_, goal, fresh, routeBook_.lengthLimit, 0.0f);
        if (planned) {
            fresh.SetTarget(goal);
            route_ = fresh;
            TellRouteChanged();
            if (actionState_ >= kActionPlayOnce)
                ShowStand(false);
        } else {
            const bool partial = fresh.IsPartial();
            StandStill();
            SetActionState(kActionStopped);
            unreachable_ = partial ? 1 : 0;
        }
    } else {
        if (unit_->GetUnitStats().bodyType == 2)
            delayed_ = 1;
        else
            held_ = 1;
        // With the mark off, DrainRunningMana below returns at once, so waiting costs no mana.
        SetMovingMark(false);
    }
    DrainRunningMana();
    CheckRunning();
}

namespace {

// The current and largest mana of a unit's parameter block.
constexpr int kManaOffset = 20;
constexpr int kMaxManaOffset = 24;

} // namespace

// Units without a player, players in god mode and units without a parameter block run free of
// mana; the rest need more than zero.
bool CUnitServer::HasManaToRun() {
    if (!unit_ || !unit_->HasPlayer())
        return true;
    IUnitServerWorld* world = GetServerWorld();
    if (world && world->IsGodMode(unit_->GetPlayer()))
        return true;
    const CMapObjectServer* params = unit_->GetServerHalf();
    return !params || params->GetParameters().Get(kManaOffset) > 0.0f;
}

void CUnitServer::DrainRunningMana() {
    if (!unit_ || !unit_->IsMoving() || currentPosture_.posture != kPostureStanding ||
        wantedPosture_.posture != kPostureStanding || !(currentPosture_.runBits & 1) || !unit_->HasPlayer())
        return;
    IUnitServerWorld* world = GetServerWorld();
    if (world && world->IsGodMode(unit_->GetPlayer()))
        return;
    CMapObjectServer* half = unit_->GetServerHalf();
    if (!half)
        return;
    CMapObjectParameters& params = half->GetParameters();
    const float mana = params.Get(kManaOffset);
    if (mana == 0.0f) {
        // Spent to the last drop: the unit stops wanting to run, quietly.
        wantedPosture_.runBits = 0;
        // The plain posture goes to the unit as well, since ReadPostureState would otherwise read
        // the wish to run back from it.
        SetWantedPosture(wantedPosture_.posture);
        return;
    }
    // Each call costs 1/150 of the largest mana: with 300 that is 2, so a full store lasts about
    // 150 calls. With 1.5 left the result is below zero; it is set to 0, the player is told and
    // the wish to run ends.
    float left = mana - params.Get(kMaxManaOffset) * (1.0f / 150.0f);
    if (left < 0.0f) {
        NotifyPlayer(29);
        left = 0.0f;
        wantedPosture_.runBits = 0;
        SetWantedPosture(wantedPosture_.posture);
    }
    params.Set(kManaOffset, left);
    unit_->MarkBlock(0);
}

void CUnitServer::CheckRunning() {
    if (!unit_)
        return;
    CAIMap* map = GetAIMap();
    const int test = unit_->GetUnitStats().GetRunState(GetRulesConfig(), true);
    if (test != 0 && (wantedPosture_.runBits & 3)) {
        NotifyPlayer(test == 1 ? 21 : 20);
        // The order's own flag must go too, or ReadPostureState would set the wish to run again.
        current_.runFlag = 0;
        wantedPosture_.runBits = 0;
        SetWantedPosture(wantedPosture_.posture);
    }
    const bool mayRunHere = map && map->IsLayerOpen(unit_->GetAILayer(), unit_->GetLocalPosition());
    if (currentPosture_.runBits & 1) {
        if ((wantedPosture_.runBits & 3) && mayRunHere && test == 0) {
            runCheck_ = 0;
            return;
        }
        // On ground that is not open the unit keeps running for five calls in a row and stops on
        // the sixth, so a short stretch does not make it change pace. When the wish is gone or
        // running is forbidden, it stops at once.
        ++runCheck_;
        if (runCheck_ <= 5 && (wantedPosture_.runBits & 3) && test == 0)
            return;
        currentPosture_.runBits &= ~1;
        if (unit_->GetPosture() != kPostureStanding)
            unit_->SetPosture(kPostureStanding, unit_->GetRequestedPosture());
        RecomputeLayer();
        replan_ = 1;
        return;
    }
    if (currentPosture_.posture == kPostureStanding && (wantedPosture_.runBits & 3) && HasManaToRun() &&
        mayRunHere && test == 0) {
        runCheck_ = 0;
        // Running is standing plus a run bit, so ApplyPostureChange, which compares only posture
        // and combat stance, would not notice the switch. It is made here, and replan_ asks for a
        // route that suits the new pace.
        currentPosture_.runBits |= 1;
        unit_->SetPosture(kPostureRunning, unit_->GetRequestedPosture());
        RecomputeLayer();
        replan_ = 1;
    }
}

// ---------------------------------------------------------------------------
// Posture

bool CUnitServer::ApplyPostureChange() {
    if (!unit_)
        return false;
    // Returns true only when a change took effect, and callers then end their turn. The run bits
    // are left out because CheckRunning handles them.
    if (wantedPosture_.posture == currentPosture_.posture &&
        wantedPosture_.combatStance == currentPosture_.combatStance)
        return false;
    CAIMap* map = GetAIMap();
    const PostureState old = currentPosture_;
    const std::int32_t oldUnitPosture = unit_->GetPosture();
    GridLeave out(map, unit_);
    const bool fittedBefore = map ? map->IsUnitTileOpen(unit_) : true;
    currentPosture_ = wantedPosture_;
    unit_->SetPosture(currentPosture_.UnitPosture(), unit_->GetRequestedPosture());
    RecomputeLayer();
    bool fits = true;
    // A unit that fitted before must fit on its tile afterwards. One that was already on a closed
    // tile needs only an open neighbour, or it could never change posture to get away.
    if (map && old.posture != currentPosture_.posture)
        fits = fittedBefore ? map->IsUnitTileOpen(unit_) : map->HasOpenNeighbour(unit_);
    if (!fits) {
        // The refusal undoes the wish as well as the posture; otherwise the same change would be
        // tried and refused, with a notice, on each later call.
        currentPosture_ = old;
        unit_->SetPosture(oldUnitPosture, unit_->GetRequestedPosture());
        wantedPosture_.posture = old.posture;
        wantedPosture_.combatStance = old.combatStance;
        wantedPosture_.runBits = old.posture == kPostureStanding ? old.runBits : 0;
        SetWantedPosture(wantedPosture_.UnitPosture());
        RecomputeLayer();
        out.Return();
        NotifyPlayer(13);
        return false;
    }
    out.Return();
    unit_->MarkBlock(6);
    if (actionState_ == kActionFollowRoute && old.posture != currentPosture_.posture) {
        StandStill();
        SetActionState(kActionStopped);
    }
    if (current_.type != kOrderAttack)
        ShowTransition(old, currentPosture_);
    RecomputeLayer();
    // The order is queued again so that StartPendingOrder begins it afresh from the new posture.
    // An order already pending takes precedence.
    if (pending_.type == kOrderNone && current_.type != kOrderNone)
        pending_ = current_;
    return true;
}

bool CUnitServer::CanTakePosture(std::int32_t posture) {
    if (!unit_)
        return false;
    // Running takes the room of standing, so it is tested as standing.
    const std::int32_t plain = posture == kPostureRunning ? kPostureStanding : posture;
    if (plain == currentPosture_.posture)
        return true;
    CAIMap* map = GetAIMap();
    if (!map)
        return true;
    const std::int32_t oldPosture = unit_->GetPosture();
    const std::int32_t oldWanted = unit_->GetRequestedPosture();
    // The posture is tried on and taken off again. The guard outlives both changes, so the unit
    // returns to the grid only after its old posture and footprint are restored.
    GridLeave out(map, unit_);
    unit_->SetPosture(plain, oldWanted);
    RecomputeLayer();
    const bool fits = map->IsUnitTileOpen(unit_);
    unit_->SetPosture(oldPosture, oldWanted);
    RecomputeLayer();
    return fits;
}
