// The server half's orders: the setters that write the pending order, the
// promotion of the pending order when the unit is free, and the order step
// that finishes orders and starts the next one.
#include <cmath>
#include <vector>

#include "ai/ai_map.h"
#include "ai/sector_grid.h"
#include "models/animation_database.h"
#include "units/unit.h"
#include "units/unit_server.h"

namespace {

// A move order's point counts as reached within this squared 2D distance.
constexpr float kAlreadyThereSquared = 0.02f;
// A failed plan to a point nearer than this (squared, 2D) is taken as done.
constexpr float kNearPointSquared = 0.001f;

float Distance2DSquared(const Vector3& a, float x, float y) {
    const float dx = a.x - x;
    const float dy = a.y - y;
    return dx * dx + dy * dy;
}

} // namespace

// ---------------------------------------------------------------------------
// Setters

void CUnitServer::Stop() {
    current_.Clear();
    // A pending animation survives the stop; any other pending order gives way to a stand order.
    if (!pending_.IsAnimation()) {
        pending_.Clear();
        pending_.type = kOrderStand;
    }
    if (unit_) {
        // The unit's single posture value is split in two here: running becomes standing with run
        // bit 1. The posture rules compare this split form.
        currentPosture_.posture =
            unit_->GetPosture() == kPostureRunning ? kPostureStanding : unit_->GetPosture();
        currentPosture_.runBits = unit_->GetPosture() == kPostureRunning ? 1 : 0;
        const std::int32_t wanted = unit_->GetRequestedPosture();
        wantedPosture_.posture = wanted == kPostureRunning ? kPostureStanding : wanted;
        wantedPosture_.runBits = wanted == kPostureRunning ? 1 : 0;
    }
    StandStill();
    SetActionState(kActionStopped);
    if (unit_) {
        unit_->SetWantedWeapon(0);
        SwitchWeapon();
    }
    ShowStand(true);
    StandStill();
    // Set directly, since SetActionState would refresh the footprint and drop the effect once
    // more. This state also tells StartPendingOrder that the stand is already shown, so promoting
    // the stand order queued above does not show it again.
    actionState_ = kActionStandIdle;
}

void CUnitServer::OrderMoveTo(const Vector3& point, bool run, bool passThrough, float lengthLimit) {
    pending_.Clear();
    pending_.type = kOrderMove;
    pending_.point[0] = point.x;
    pending_.point[1] = point.y;
    pending_.point[2] = lengthLimit;
    pending_.parameter = passThrough ? 1 : 0;
    pending_.runFlag = run ? 1 : 0;
    pending_.extra = 0;
    // The order is complete at this point. What follows concerns only the feedback to a player,
    // which is left out for units without one and for a point marked with kNoMovePoint.
    if (!unit_ || !unit_->HasPlayer() || point.z == kNoMovePoint)
        return;
    // In a paused world the order would not start soon, so the route is tried and reported now.
    // Otherwise extra asks StartPendingOrder to report the real plan, so the player hears of it
    // from one place only.
    IUnitServerWorld* world = GetServerWorld();
    if (world && world->IsPaused())
        PlanMoveNow(point, passThrough, run, lengthLimit);
    else
        pending_.extra = 1;
}

void CUnitServer::OrderMoveWithGroup(const Vector3& point, std::int32_t options, std::uint8_t run,
                                     float lengthLimit) {
    OrderMoveTo(point, run != 0, options != 0, lengthLimit);
}

// A trial run for feedback: it plans into a scratch route and leaves route_ and the orders alone.
// Lifted units, posture and water flag are all put back before it returns.
bool CUnitServer::PlanMoveNow(const Vector3& point, bool passThrough, bool run, float lengthLimit) {
    CAIMap* map = GetAIMap();
    if (!unit_ || !map)
        return false;
    std::vector<CMapObject*> lifted;
    ClearFriendsForPlan(lifted, point, passThrough);
    CSectorGrid& grid = map->GetSectorGrid();

    const std::int32_t oldPosture = unit_->GetPosture();
    const std::int32_t oldWanted = unit_->GetRequestedPosture();
    // A run order makes a lying unit want to stand when it starts, so the trial plans from the
    // standing posture too.
    const bool tryStanding = run && oldPosture != kPostureStanding && oldPosture != kPostureRunning;
    if (tryStanding) {
        grid.RemoveObject(unit_);
        unit_->SetPosture(kPostureStanding, oldWanted);
        RecomputeLayer();
        // No room to stand: the old posture is restored and the route is planned from that. The
        // check after planning then finds nothing to undo.
        if (!map->HasOpenNeighbour(unit_)) {
            unit_->SetPosture(oldPosture, oldWanted);
            RecomputeLayer();
        }
        grid.AddObject(unit_);
    }
    CRoute scratch;
    // Planned as a move from here would be, the unit's own flag kept.
    const bool water = unit_->GetWaterFlag();
    unit_->SetWaterFlag(map->IsWater(unit_->GetLocalPosition()));
    const bool planned = map->PlanRoute(unit_, point, scratch, lengthLimit, 0.0f);
    unit_->SetWaterFlag(water);
    if (tryStanding && unit_->GetPosture() != oldPosture) {
        grid.RemoveObject(unit_);
        unit_->SetPosture(oldPosture, oldWanted);
        RecomputeLayer();
        grid.AddObject(unit_);
    }
    // There must be no return between ClearFriendsForPlan and this loop, or the lifted units would
    // be missing from the grid.
    for (CMapObject* object : lifted)
        grid.AddObject(object);
    // ReportRoute reads the ordered point from the route, and this scratch route is given it here
    // whether or not the plan succeeded.
    scratch.SetTarget(point);
    ReportRoute(scratch, planned);
    return planned;
}

void CUnitServer::OrderRotateTo(const Vector3& point, std::int32_t value) {
    pending_.Clear();
    pending_.type = kOrderRotate;
    pending_.point[0] = point.x;
    pending_.point[1] = point.y;
    pending_.point[2] = point.z;
    // Handed to StartTurn as a float when the order starts.
    pending_.extra = value;
}

// Negative slots use the sign bit as a mark and the low 31 bits as a number from 0 to 3:
// 0x80000002 is slot 2 and valid, while -1 leaves 0x7FFFFFFF and is not. Plain slots run from 0 to
// 7.
bool IsCastSlotValid(std::int32_t slot) {
    if (slot < 0)
        return (slot & 0x7FFFFFFF) <= 3;
    return slot <= 7;
}

const AnimationRecord* CUnitServer::FindRecordByName(const char* name) const {
    if (!unit_ || !name)
        return nullptr;
    const CAnimationDatabase* database = unit_->GetAnimationDatabase();
    const AnimationRecord* record = database ? database->FindByName(name) : nullptr;
    // Indices 254 and 255 are markers in the one-byte animation fields.
    if (!record || record->GetIndex() < 0 || record->GetIndex() >= 254)
        return nullptr;
    return record;
}

bool CUnitServer::PlayAnimation(const char* name) {
    if (!unit_ || !name)
        return false;
    const AnimationRecord* record = FindRecordByName(name);
    // Tested before pending_ is cleared, so an unknown name leaves the waiting order untouched.
    if (!record)
        return false;
    pending_.Clear();
    // The top flag bit of the record decides between endless and once. Only the index is kept, in
    // extra, for PlayOrderAnimation.
    pending_.type = (record->GetFlags() & 0x80000000u) ? kOrderAnimationEndless : kOrderAnimationOnce;
    pending_.extra = record->GetIndex();
    return true;
}

void CUnitServer::Rest() {
    if (current_.type == kOrderRest)
        return;
    pending_.Clear();
    pending_.type = kOrderRest;
    // Lets a new rest order be refused aloud once more; StartPendingOrder sets it after telling
    // the player.
    restRefusalSent_ = 0;
}

void CUnitServer::SetPosture(std::int32_t posture) {
    idleCounter_ = 0;
    if (!unit_ || posture < kPostureLying || posture > kPostureResting)
        return;
    // The wish is stored before the test and stays even if the posture does not fit now.
    // CanTakePosture only decides about the notice; ApplyPostureChange makes or refuses the change
    // itself.
    SetWantedPosture(posture);
    if (CanTakePosture(posture)) {
        const bool forbidden =
            posture == kPostureRunning && unit_->GetUnitStats().GetRunState(GetRulesConfig(), true) != 0;
        if (!forbidden)
            NotifyPlayer(9);
    }
    // A run flag left in the order would bring the wish to run back through ReadPostureState as
    // soon as the unit stood again.
    if (posture != kPostureStanding && posture != kPostureRunning)
        current_.runFlag = 0;
}

void CUnitServer::SetWantedWeapon(std::int32_t slot) {
    idleCounter_ = 0;
    if (unit_)
        unit_->SetWantedWeapon(slot);
}

// Unlike Stop, this queues no stand order and leaves posture and weapon alone; only a pending
// animation is kept.
void CUnitServer::ResetMotion() {
    SetActionState(kActionStopped);
    actionPlan_.Clear();
    StandStill();
    current_.Clear();
    const bool keep = pending_.IsAnimation();
    if (!keep)
        pending_.Clear();
}

// Replaces any pending order that is not an animation, which is why StartPendingOrder calls it
// only when nothing is pending.
void CUnitServer::FinishOrder() {
    if (current_.type != kOrderStand && !pending_.IsAnimation()) {
        pending_.Clear();
        pending_.type = kOrderStand;
    }
}

// ---------------------------------------------------------------------------
// Promotion

void CUnitServer::PromotePendingOrder() {
    current_ = pending_;
    pending_.Clear();
    // An order to run cannot be carried out lying down, so the unit is made to want to stand.
    // Standing and running units need no change.
    if (unit_ && current_.runFlag && unit_->GetPosture() != kPostureStanding &&
        unit_->GetPosture() != kPostureRunning) {
        // Action orders keep the posture when they can start from here.
        const bool keep = current_.IsAction() && CanReachTargetHeight(current_) && ProbeAction(current_);
        if (!keep)
            SetWantedPosture(kPostureStanding);
    }
    // Read again because both the wish above and the combat stance depend on the order that has
    // just become current.
    ReadPostureState();
}

void CUnitServer::ReadPostureState() {
    if (!unit_)
        return;
    // An attack brings the combat stance. For other orders a player's unit drops it, while a unit
    // without a player keeps the stance it had.
    if (current_.type == kOrderAttack)
        wantedPosture_.combatStance = 1;
    else if (unit_->HasPlayer())
        wantedPosture_.combatStance = 0;
    const std::int32_t now = unit_->GetPosture();
    currentPosture_.posture = now == kPostureRunning ? kPostureStanding : now;
    currentPosture_.runBits = now == kPostureRunning ? 1 : 0;
    const std::int32_t wanted = unit_->GetRequestedPosture();
    wantedPosture_.posture = wanted == kPostureRunning ? kPostureStanding : wanted;
    wantedPosture_.runBits = wanted == kPostureRunning ? 1 : 0;
    // Running counts as standing here, as in the state itself: read from the
    // raw posture, the wish would drop on every tick the unit runs, and the
    // unit would stop and start running (and plan its route again) by turns.
    if (current_.runFlag && wantedPosture_.posture == kPostureStanding &&
        currentPosture_.posture == kPostureStanding)
        wantedPosture_.runBits |= 2;
    // Units without a player run by themselves in combat stance. This uses bit 1 and an order's
    // run flag bit 2; the checks on the wish accept either by testing with 3.
    if (!unit_->HasPlayer() && wantedPosture_.combatStance)
        wantedPosture_.runBits |= 1;
}

bool CUnitServer::StartPendingOrder() {
    // Each pass either starts an order or consumes the pending one, so the
    // loop ends.
    for (int guard = 0; guard < 4; ++guard) {
        if (pending_.type == kOrderNone || !unit_)
            return false;
        // A resting unit has to get up before any order but rest. If that works, the call ends
        // with the order still pending; if it is refused, the order is started from the posture
        // the unit has.
        if (pending_.type != kOrderRest && unit_->GetPosture() == kPostureResting) {
            SetWantedPosture(kPostureStanding);
            ReadPostureState();
            if (ApplyPostureChange())
                return true;
        }
        const Vector3 position = unit_->GetLocalPosition();
        switch (pending_.type) {
        case kOrderStand:
            PromotePendingOrder();
            if (actionState_ == kActionStandIdle)
                return true;
            ShowStand(true);
            StandStill();
            actionState_ = kActionStandIdle;
            return true;
        case kOrderMove: {
            PromotePendingOrder();
            orderDone_ = 0;
            // The change uses up this call. ApplyPostureChange has put the move back into
            // pending_, so its route is planned on a later one.
            if (ApplyPostureChange())
                return true;
            // The third value is the length limit, not a height.
            if (Distance2DSquared(position, current_.point[0], current_.point[1]) < kAlreadyThereSquared) {
                // The limit of 0.02 is a distance of about 0.14: a point 0.1 away (0.01) is done,
                // one 0.2 away (0.04) gets a route. The next pass of the loop then starts the
                // stand order queued here.
                current_.Clear();
                if (pending_.type == kOrderNone)
                    FinishOrder();
                continue;
            }
            const Vector3 goal{current_.point[0], current_.point[1], 0.0f};
            // Taken from where the unit is now, before the route is planned.
            if (CAIMap* map = GetAIMap())
                unit_->SetWaterFlag(map->IsWater(position));
            std::vector<CMapObject*> lifted;
            ClearFriendsForPlan(lifted, goal, current_.parameter != 0);
            const bool planned = PlanRouteTo(goal, current_.point[2]);
            // The lifted units go back whether or not the plan succeeded, before anything else is
            // done.
            if (CAIMap* map = GetAIMap())
                for (CMapObject* object : lifted)
                    map->GetSectorGrid().AddObject(object);
            bool reported = false;
            if (current_.extra) {
                // Cleared so that the move, if a posture change on the way queues it again, is not
                // reported twice.
                current_.extra = 0;
                if (planned || Distance2DSquared(position, goal.x, goal.y) >= kNearPointSquared) {
                    // After a failed plan route_ has been cleared and has no target, and
                    // ReportRoute needs one.
                    route_.SetTarget(goal);
                    ReportRoute(route_, planned);
                    reported = true;
                }
            }
            (void)reported;
            if (planned)
                return true;
            orderDone_ = 1;
            current_.Clear();
            if (pending_.type == kOrderNone)
                FinishOrder();
            continue;
        }
        case kOrderRotate: {
            PromotePendingOrder();
            const Vector3 toward{current_.point[0], current_.point[1], current_.point[2]};
            // The turn is level: the height of the point is ignored.
            Vector3 facing{toward.x - position.x, toward.y - position.y, 0.0f};
            route_.StartTurn(Now(), unit_, facing, static_cast<float>(current_.extra));
            TellRouteChanged();
            if (actionState_ > kActionStandIdle)
                ShowStandForTurn();
            // Assigned directly, so footprint and effect stay as they are. FollowRoute sets the
            // moving mark and checks for later map changes only in kActionFollowRoute, so neither
            // applies to a turn.
            actionState_ = kActionFollowRouteUnchecked;
            return true;
        }
        case kOrderAttack:
        case kOrderCastAtPoint:
        case kOrderCastAtObject:
        case kOrderAct:
            PromotePendingOrder();
            orderDone_ = 0;
            CheckRunning();
            // CheckRunning can change the posture or drop the wish to run, so the state is read
            // from the unit again before the action starts.
            ReadPostureState();
            unreachable_ = 0;
            // A melee attack whose target is gone ends at once.
            if (current_.type == kOrderAttack && !current_.target.Get()) {
                current_.Clear();
                orderDone_ = 1;
                if (pending_.type == kOrderNone)
                    FinishOrder();
                continue;
            }
            StartAction();
            return true;
        case kOrderAnimationOnce:
        case kOrderAnimationEndless: {
            // Read first, because the promotion clears pending_.
            const bool endless = pending_.type == kOrderAnimationEndless;
            PromotePendingOrder();
            PlayOrderAnimation(current_.extra, endless);
            return true;
        }
        case kOrderRest:
            if (unit_->GetPosture() == kPostureResting) {
                PromotePendingOrder();
                if (actionState_ != kActionStandIdle) {
                    ShowStand(true);
                    StandStill();
                    actionState_ = kActionStandIdle;
                }
                return true;
            }
            // The order is not promoted yet: it stays pending while the unit settles down, and a
            // later call finds it resting and takes the branch above.
            SetWantedPosture(kPostureResting);
            ReadPostureState();
            if (ApplyPostureChange())
                return true;
            // The refusal is told once per rest order; the order stays
            // pending and is tried again on later ticks.
            if (!restRefusalSent_) {
                restRefusalSent_ = 1;
                NotifyPlayer(27);
            }
            current_.Clear();
            if (pending_.type == kOrderNone)
                FinishOrder();
            return false;
        default:
            // An unknown type is thrown away, or it would hold up the queue for good.
            pending_.Clear();
            return false;
        }
    }
    return false;
}

void CUnitServer::ProcessOrders() {
    if (!unit_)
        return;
    // A pending order comes first. Only if none starts are posture wishes applied, and only after
    // that is the current order checked for its end.
    if (StartPendingOrder()) {
        idleCounter_ = 0;
        return;
    }
    ReadPostureState();
    if (ApplyPostureChange())
        return;
    switch (current_.type) {
    case kOrderMove:
    case kOrderRotate:
        // FollowRoute and PlanRouteTo leave kActionStopped behind when a route ends or fails; in
        // any other state the order is still under way.
        if (actionState_ != kActionStopped)
            return;
        if (unreachable_) {
            orderDone_ = 1;
            if (!logic_.HasPlayerTarget())
                NotifyPlayer(14);
        }
        if (!pending_.IsAnimation()) {
            pending_.Clear();
            pending_.type = kOrderStand;
        }
        // The stand order is started in the same call, so the unit does not pass a turn with a
        // finished order.
        if (StartPendingOrder())
            idleCounter_ = 0;
        return;
    case kOrderAttack:
    case kOrderCastAtPoint:
    case kOrderCastAtObject:
    case kOrderAct:
        ContinueAction();
        return;
    // An animation played once gives way to standing or to the next animation. An endless one
    // falls to the default and lasts until another order is pending.
    case kOrderAnimationOnce:
        if (!pending_.IsAnimation()) {
            pending_.Clear();
            pending_.type = kOrderStand;
        }
        if (StartPendingOrder())
            idleCounter_ = 0;
        return;
    case kOrderStand:
        // A unit fresh in the world carries a stand order that never
        // started: it starts here, at a random phase, so the units of a zone
        // idle before any brain orders them and not in step.
        if (actionState_ == kActionStopped) {
            ShowStand(true);
            StandStill();
            actionState_ = kActionStandIdle;
        }
        return;
    default:
        return;
    }
}

void CUnitServer::ReportRoute(const CRoute& route, bool planned) {
    if (!unit_ || logic_.GetActionState() == 6)
        return;
    IUnitServerWorld* world = GetServerWorld();
    const Vector3 point = route.GetTarget();
    // Silences only the notices to the player; the order feedback is sent in either case.
    const bool quiet = logic_.HasPlayerTarget();
    if (!planned) {
        if (world)
            world->SendOrderFeedback(*unit_, 3, 1, &route, point, kUsualRouteLimit);
        if (!quiet)
            NotifyPlayer(14);
        return;
    }
    const Vector3 position = unit_->GetLocalPosition();
    const float ux = point.x - position.x, uy = point.y - position.y, uz = point.z - position.z;
    const float ex = point.x - route.GetGoalX() * 0.5f, ey = point.y - route.GetGoalY() * 0.5f;
    // The route's goal counts as near when it misses the ordered point by less than a tenth of the
    // unit's distance to it. At 20 units the left side is 0.01 * 400 = 4, so a miss of 1.5 (2.25)
    // is near and one of 2.5 (6.25) is not.
    const bool near = 0.01f * (ux * ux + uy * uy + uz * uz) > ex * ex + ey * ey;
    if (world)
        world->SendOrderFeedback(*unit_, 0, near ? 0 : 1, &route, point, kUsualRouteLimit);
    if (!quiet)
        NotifyPlayer(near ? 1 : 14);
}
