// The server half's tick: the fall and clean-up of a dead unit, the idle
// phrase, the brain, the order step and the action step of a living one,
// and at the end the animation clock. Also the unit events and the removal
// of objects the half refers to.
#include <algorithm>
#include <cmath>

#include "ai/ai_map.h"
#include "foundation/random.h"
#include "units/unit.h"
#include "units/unit_server.h"

namespace {

// Idle ticks before the unit may say its idle phrase.
constexpr std::int32_t kIdlePhraseAfter = 500;

} // namespace

int CUnitServer::Segment() {
    if (!unit_)
        return 1;
    if (unit_->IsDead()) {
        Vector3 position = unit_->GetLocalPosition();
        if (position.z > 0.0f) {
            fallSpeed_ += 0.01f;
            position.z -= fallSpeed_;
            if (position.z < 0.0f)
                position.z = 0.0f;
            unit_->SetLocalPosition(position);
            unit_->MarkBlock(2);
        }
        if (!deathHandled_ && currentSequence_.Empty()) {
            deathHandled_ = 1;
            if (IUnitServerWorld* world = GetServerWorld())
                world->AnnounceBodyFallen(*unit_);
            unit_->SetPlayer(nullptr);
            logic_.ResetTargets();
            alarm_.Init();
            current_.Clear();
            pending_.Clear();
        }
    } else {
        if (unit_->HasPlayer()) {
            float margins[CUnit::kDetectionMargins];
            logic_.ComputeExposure(margins);
            unit_->SetDetectionMargins(margins);
            unit_->MarkBlock(12);
            ++idleCounter_;
            if (idleCounter_ > kIdlePhraseAfter && IsaacNextRandom() % 1001u == 0) {
                IUnitServerWorld* world = GetServerWorld();
                if (!world || world->GetAlertState(unit_->GetPlayer()) == 0) {
                    NotifyPlayer(41);
                    idleCounter_ = 400;
                } else {
                    idleCounter_ = 0;
                }
            }
        }
        // Steps leave a trace every tick the noise mask lets through: fast
        // movers every tick, units at rest every 16th.
        if (IUnitServerWorld* world = GetServerWorld()) {
            if ((world->GetTick() & stepNoiseMask_) == 0)
                if (CAIMap* map = world->GetAIMap())
                    map->GetStimulusMap().EmitStep(*unit_);
        }
        if (IPerceptionWorld* perceptionWorld = SharedPerceptionContext().world)
            alarm_.Step(*unit_, *perceptionWorld);
        logic_.ChooseMotivation();
        ExchangeEnemyClaims();
        const bool held = (unit_->GetFlags() & kUnitHeld) != 0;
        if (!held && !interrupted_ &&
            (actionState_ == kActionFollowRoute || actionState_ == kActionFollowRouteUnchecked ||
             actionState_ == kActionStandIdle || actionState_ == kActionStopped))
            ProcessOrders();
        StepActionState();
    }
    RunAnimationClock();
    return 1;
}

void CUnitServer::StepActionState() {
    held_ = 0;
    delayed_ = 0;
    if (!unit_)
        return;
    if (actionState_ == kActionCarryOut && !IsActionValid())
        EndAction(false);
    if (unit_->GetFlags() & kUnitHeld) {
        held_ = 1;
        requestedAnimation_ = -1;
        return;
    }
    if (interrupted_) {
        if (!currentSequence_.Empty()) {
            delayed_ = 1;
            requestedAnimation_ = -1;
            return;
        }
        ResumeSavedSequence();
        interrupted_ = 0;
    }
    switch (actionState_) {
    case kActionFollowRoute:
        SwitchWeapon();
        if (replan_ && !PlanRouteTo(route_.GetTarget(), routeBook_.lengthLimit))
            break;
        FollowRoute();
        break;
    case kActionFollowRouteUnchecked:
        SwitchWeapon();
        FollowRoute();
        break;
    case kActionStandIdle:
    case kActionPlayEndless:
        SwitchWeapon();
        HandleRequestedWhileStanding();
        break;
    case kActionPlayOnce:
        if (currentSequence_.Empty()) {
            SetActionState(kActionStopped);
            if (sequenceEnd_)
                sequenceEnd_(unit_);
            ProcessOrders();
        }
        break;
    case kActionCarryOut:
        StepAction();
        break;
    default:
        break;
    }
    requestedAnimation_ = -1;
}

int CUnitServer::NotifyPlayer(int code) {
    if (code < 0 || (code > 41 && code != 48))
        return 0;
    if (!unit_ || !unit_->HasPlayer())
        return 0;
    unit_->NotifyPlayer(code);
    return 1;
}

void CUnitServer::OnObjectRemoved(CMapObject* object) {
    if (!object)
        return;
    if (current_.target.Get() == object) {
        current_.Clear();
        if (pending_.type == kOrderNone)
            FinishOrder();
    }
    if (pending_.target.Get() == object && current_.type != kOrderStand && !pending_.IsAnimation()) {
        pending_.Clear();
        pending_.type = kOrderStand;
    }
    logic_.ForgetObject(object);
    if (blocking_.Get() == object) {
        waiting_ = 0;
        blocking_.Reset();
    }
}
