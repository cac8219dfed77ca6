/*
 * Keeps the life cycle of a unit's server half and its plain answers. Construction, Init and Done
 * share one Reset, which brings orders, route, action plan, postures and cached sequences back to
 * a standing start; Init then ties the brain to the half. Answers that read the unit's values
 * first check that there is one. The world is reached through one replaceable function shared by
 * the whole program, and StateDigest folds the state a replay must repeat into one number.
 */
#include "units/unit_server.h"

#include "units/saved_server_half.h"

#include <cstring>

#include "ai/ai_map.h"
#include "ai/rules_config.h"
#include "foundation/state_digest.h"
#include "units/combat_rules.h"
#include "units/unit.h"

namespace {

IUnitServerWorld* NoServerWorld(CBaseManager*) {
    return nullptr;
}

// Never null: SetUnitServerWorldLocator swaps null for NoServerWorld, so FindUnitServerWorld calls
// it unchecked.
UnitServerWorldLocator g_serverWorldLocator = &NoServerWorld;

bool WearsKinds(const CUnit* unit, int first, int last) {
    if (!unit)
        return false;
    for (int kind = first; kind <= last; ++kind)
        if (unit->GetArmor(kind))
            return true;
    return false;
}

} // namespace

UnitServerWorldLocator SetUnitServerWorldLocator(UnitServerWorldLocator locator) {
    UnitServerWorldLocator old = g_serverWorldLocator;
    g_serverWorldLocator = locator ? locator : &NoServerWorld;
    return old;
}

IUnitServerWorld* FindUnitServerWorld(const CBaseObject& object) {
    return g_serverWorldLocator(object.GetOwner());
}

// ---------------------------------------------------------------------------
// Life

CUnitServer::CUnitServer() {
    CUnitServer::Reset();
}

CUnitServer::~CUnitServer() = default;

int CUnitServer::Init() {
    // Reset leaves unit_ alone, so Init and Done clear it themselves.
    unit_ = nullptr;
    Reset();
    logic_.Bind(this);
    return 1;
}

void CUnitServer::Done() {
    Reset();
    unit_ = nullptr;
}

void CUnitServer::Reset() {
    current_.Clear();
    pending_.Clear();
    held_ = 0;
    delayed_ = 0;
    currentSequence_.Clear();
    route_.Clear();
    routeBook_ = RouteBookkeeping{};
    actionPlan_.Clear();
    blow_ = HitRecord{};
    blow_.armourFactor = 1.0f;
    savedSequence_.Clear();
    actionState_ = kActionStopped;
    requestedAnimation_ = -1;
    interrupted_ = 0;
    unreachable_ = 0;
    replan_ = 0;
    resume_ = 0;
    currentPosture_ = PostureState{};
    wantedPosture_ = PostureState{};
    runCheck_ = 0;
    effect_.Reset();
    layerRefreshTick_ = -1;
    // Must follow the Clear calls above, which give both orders type 9. Clear keeps an order's
    // parameter and point, so those mean something only once the type has been checked.
    current_.type = kOrderStand;
    pending_.type = kOrderNone;
    nextStrikeTick_ = 0;
    pursuitTick_ = 0;
    orderDone_ = 0;
    deathHandled_ = 0;
    postureForAction_ = 0;
    waiting_ = 0;
    blocking_.Reset();
    logic_.ResetTargets();
    alarm_.Init();
    fallSpeed_ = 0.0f;
    for (float& f : perception_)
        f = 1.0f;
    tameState_ = 0;
    sideBeforeTaming_ = -1;
    tamerSide_ = -1;
    stepNoiseMask_ = 15;
    lastStep_ = nullptr;
    walkKey_ = kUnsetAnimationKey;
    walkSequence_.Clear();
    // No stand key equals this value, so the next GetStandSequence sees a changed key and rebuilds
    // the emptied sequence.
    standKey_ = kUnsetAnimationKey;
    standSequence_.Clear();
    idleCounter_ = 0;
    spellItems_.clear();
    sequenceEnd_ = nullptr;
    knownEnemySides_ = 0;
    armourSummary_ = ArmourSummary{};
    restRefusalSent_ = 0;
    // Drops a saved state that was read but not yet applied.
    saved_.reset();
}

// ---------------------------------------------------------------------------
// Answers every half gives

int CUnitServer::GetConsiderLevel() {
    if (!unit_)
        return kNoConsiderLevel;
    return ComputeConsiderLevel(GetRulesConfig(), static_cast<float>(unit_->GetPackedStats().experience));
}

bool CUnitServer::WearsOuterArmor() {
    // A unit wearing only kind 3 gives true here and false in WearsBodyArmor.
    return WearsKinds(unit_, 3, 6);
}

bool CUnitServer::WearsBodyArmor() {
    return WearsKinds(unit_, 0, 2);
}

const CUnitStats* CUnitServer::GetStats() {
    return unit_ ? &unit_->GetUnitStats() : nullptr;
}

void CUnitServer::OnEnemiesChanged() {
    knownEnemySides_ = 0;
    logic_.DropFlaggedEnemies();
}

// ---------------------------------------------------------------------------
// What the brain asks

CMapObject* CUnitServer::GetBrainUnit() {
    return unit_;
}

bool CUnitServer::GetMoveTarget(Vector3& out) {
    // The current move wins over a pending one; with neither, out is left untouched.
    const CUnitOrder* order = current_.type == kOrderMove   ? &current_
                              : pending_.type == kOrderMove ? &pending_
                                                            : nullptr;
    if (!order)
        return false;
    // The third value is the move's route length limit, so out.z is no height: a move with the
    // usual limit gives 1000000.
    out = Vector3{order->point[0], order->point[1], order->point[2]};
    return true;
}

// ---------------------------------------------------------------------------
// Replays

std::uint64_t CUnitServer::StateDigest() const {
    CStateDigest d;
    for (const PostureState* p : {&currentPosture_, &wantedPosture_}) {
        d.Add(p->posture);
        d.Add(std::int32_t(p->combatStance));
        d.Add(std::int32_t(p->runBits));
    }
    d.Add(actionState_);
    // Orders enter by type alone; a different target or point does not show in these two values.
    d.Add(current_.type);
    d.Add(pending_.type);
    for (const AnimStep& step : currentSequence_.steps) {
        // Packs three values into one word, kept apart while first and second stay below 256:
        // first 5, second 2 and tag 1 give 5 + 512 + 65536 = 66053.
        d.Add(std::int32_t(step.first | (step.second << 8) | (step.tag << 16)));
        d.Add(step.ticks);
        d.Add(step.mode);
    }
    d.Add(currentSequence_.start);
    // A half without a unit still gives a digest, from its own state alone.
    if (unit_) {
        d.Add(std::int32_t(unit_->GetAnimationA() | (unit_->GetAnimationB() << 8) |
                           (unit_->GetAnimationByte() << 16)));
        d.Add(unit_->GetAnimationStart());
        d.Add(unit_->GetAnimationMode());
        d.Add(unit_->GetAnimationHold());
        d.Add(unit_->GetPosture());
        const Vector3 p = unit_->GetLocalPosition();
        d.Add(p.x);
        d.Add(p.y);
        d.Add(p.z);
    }
    const MotionHeader& h = route_.GetHeader();
    d.Add(h.type);
    d.Add(h.startX);
    d.Add(h.startY);
    d.Add(h.startHeading);
    d.Add(h.startTick);
    for (std::uint32_t v : h.param)
        d.Add(v);
    for (const PathPoint& point : route_.GetMotionPoints().Points()) {
        d.Add(std::int32_t(point.x));
        d.Add(std::int32_t(point.y));
    }
    d.Add(logic_.StateDigest());
    return d.Get();
}
