// The brain's tick, its motivation list and its build from behaviour records.
#include "ai/unit_logic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ai/alarm_state.h"
#include "ai/cast_memo.h"
#include "ai/rules_config.h"
#include "foundation/random.h"
#include "foundation/state_digest.h"
#include "mapobjects/map_object.h"
#include "services/log_channels.h"

namespace {

// The marker sits in x alone; y and z are plain zeros, so a test for an unset point has to look at
// x.
const Vector3 kUnset{kUnsetPoint, 0.0f, 0.0f};

} // namespace

CMapObject* BrainMapObject(CBaseObject* object) {
    // One memo per thread, so calls from different threads share no cached state.
    thread_local CCastMemo<CMapObject, CBaseObject> memo;
    return memo.Cast(object);
}

double RandomUnit() {
    // Multiplying by 2^-32 maps a 32-bit draw to the range from 0 up to, but not including, 1; a
    // draw of 2147483648 gives 0.5.
    return double(IsaacNextRandom()) * (1.0 / 4294967296.0);
}

float RandomRange(float lo, float hi) {
    return float(double(lo) + double(IsaacNextRandom()) * (double(hi) - double(lo)) * (1.0 / 4294967296.0));
}

const char* MotivationKindName(std::int32_t kind) {
    static const char* const kNames[] = {"Guard", "Patrol",  "Sentry", "Suspection", "Aggression", "CorpseWatcher",
                                         "Player", "Fear",  "Tamed",  "",           "Follow"};
    // The bounds must follow the table's 11 entries. Unknown kinds and the gap at 9 both give an
    // empty string, never null, so the result can go straight into a format call.
    if (kind < 0 || kind > 10)
        return "";
    return kNames[kind];
}

CUnitLogic::CUnitLogic() {
    Clear();
}

CUnitLogic::~CUnitLogic() {
    // Motivations may hold references to objects; let them go first.
    current_.Release();
    motivations_.clear();
}

void CUnitLogic::SetOwner(IUnitBrainHost* host) {
    // Setting the same host again must not wipe the home points, which a real change of host marks
    // as unset.
    if (host == host_)
        return;
    host_ = host;
    previousHome = kUnset;
    home = kUnset;
}

// The innermost of three nested resets: ClearAll adds what the brain has perceived and is doing,
// and Clear adds the records and alarm settings. BuildMotivations uses this one, so the records
// survive a rebuild.
void CUnitLogic::Reset() {
    current_.Release();
    motivations_.clear();
    nearRange = 100000.0f;
    farRange = 100000.0f;
    // The resting value: each tick moves the factor 1/31 of the way back to 1, so 2.0 becomes
    // about 1.968.
    reactionFactor = 1.0f;
}

void CUnitLogic::ClearAll() {
    Reset();
    seenFriends_.clear();
    actionState = kBrainIdle;
    record.Reset();
    actionPoint = Vector3{};
    lookList.clear();
    target.Reset();
    attacker.Reset();
}

void CUnitLogic::Clear() {
    ClearAll();
    alarmFlag = 0;
    alarmNumber = 0;
    alwaysActive = 0;
    recordIndex = 0;
    alarmCountdown = 1;
    actionParameter = kNoStopRunning;
    enemyInSight = 0;
    records_.clear();
    attackOptions.Clear();
    callForHelpRadius = 10.0f;
    alarmMode = 0;
    searchBackOff = 0;
    approachCounter = 0;
    previousHome = Vector3{};
    home = Vector3{};
}

CMapObject* CUnitLogic::GetUnit() const {
    return host_ ? host_->GetBrainUnit() : nullptr;
}

IPerceptionUnit* CUnitLogic::GetPerceptionUnit() const {
    return host_ ? host_->GetBrainPerceptionUnit() : nullptr;
}

// Without a perception unit all five values are 3.0, so the caller's array is filled on that path
// too.
void CUnitLogic::ComputeExposure(float out[5]) const {
    if (IPerceptionUnit* self = GetPerceptionUnit()) {
        record.ComputeExposure(*self, out);
        return;
    }
    for (int i = 0; i < 5; ++i)
        out[i] = 3.0f;
}

CAlarmState* CUnitLogic::GetAlarm() const {
    IPerceptionUnit* u = GetPerceptionUnit();
    return u ? u->GetAlarmState() : nullptr;
}

void CUnitLogic::RaiseAlarm(std::int32_t level) {
    if (CAlarmState* a = GetAlarm())
        a->Raise(level);
}

std::int32_t CUnitLogic::Now() const {
    return host_ ? host_->GetWorldTick() : 0;
}

bool CUnitLogic::HasOrder(std::int32_t type) const {
    // A pending order counts as much as the current one.
    return host_ && (host_->GetOrderType(false) == type || host_->GetOrderType(true) == type);
}

// ---------------------------------------------------------------------------
// Motivations

CMotivation* CUnitLogic::GetCurrentMotivation() const {
    return static_cast<CMotivation*>(current_.Get());
}

// -1 stands for no motivation, because 0 is already a kind.
std::int32_t CUnitLogic::GetCurrentKind() const {
    const CMotivation* m = GetCurrentMotivation();
    return m ? m->GetKind() : -1;
}

// Replaces a listed motivation of the same kind, and a passive newcomer also replaces a listed
// passive one of another kind. A base motivation can therefore be swapped without removing the old
// one first.
void CUnitLogic::AddMotivation(CMotivation* m) {
    if (!m)
        return;
    // Keeps m alive while a listed copy of it is removed.
    CRefHandle keep(m);
    const std::int32_t kind = m->GetKind();
    const bool passive = m->IsPassive();
    for (std::size_t i = 0; i < motivations_.size(); ++i) {
        auto* e = static_cast<CMotivation*>(motivations_[i].GetRaw());
        if (e && (e->GetKind() == kind || (passive && e->IsPassive()))) {
            // If the replaced entry was in control, control is dropped with it, and the next tick
            // takes bids without a current motivation.
            if (current_.GetRaw() == e)
                current_.Release();
            motivations_.erase(motivations_.begin() + std::ptrdiff_t(i));
            break;
        }
    }
    motivations_.emplace_back();
    motivations_.back().AssignUnique(m);
}

void CUnitLogic::RemoveMotivationsOfKind(std::int32_t kind) {
    // The index advances only when nothing was erased, since an erase moves the next entry into
    // the same place. The current motivation is held by its own handle and is not released here.
    for (std::size_t i = 0; i < motivations_.size();) {
        auto* e = static_cast<CMotivation*>(motivations_[i].GetRaw());
        if (e && e->GetKind() == kind)
            motivations_.erase(motivations_.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
}

CMotivation* CUnitLogic::FindMotivation(std::int32_t kind) const {
    for (const CRefHandle& h : motivations_) {
        auto* m = static_cast<CMotivation*>(h.Get());
        if (m && m->GetKind() == kind)
            return m;
    }
    return nullptr;
}

CPatrolMotivation* CUnitLogic::FindPatrolMotivation() const {
    return static_cast<CPatrolMotivation*>(FindMotivation(kMotivationPatrol));
}

CMapObject* CUnitLogic::GetTarget() const {
    return static_cast<CMapObject*>(target.Get());
}

// Gives a target only while the aggression motivation is in control; one that is merely listed
// counts as having none.
CMapObject* CUnitLogic::GetAggressionTarget() const {
    auto* a = static_cast<CAggressionMotivation*>(FindMotivation(kMotivationAggression));
    if (!a || a != GetCurrentMotivation())
        return nullptr;
    return static_cast<CMapObject*>(a->target.Get());
}

bool CUnitLogic::HasActiveAggression() const {
    auto* a = static_cast<CAggressionMotivation*>(FindMotivation(kMotivationAggression));
    // In mode 1 aggression counts only once it has a target; in any other mode being listed is
    // enough, in control or not.
    return a && !(a->mode == 1 && a->target.IsEmpty());
}

// The object followed by the player motivation comes first. The brain's own target is used only
// while it is approaching, so a target kept in another action state is not reported.
CMapObject* CUnitLogic::GetPlayerTarget() const {
    if (const CMotivation* m = FindPlayerMotivation())
        if (CMapObject* followed = BrainMapObject(m->GetFollowedObject()))
            return followed;
    if (actionState == kBrainApproach)
        return GetTarget();
    return nullptr;
}

void CUnitLogic::ForgetObject(CMapObject* object) {
    OnObjectRemoved(object);
}

// Clears the object out of everything the brain keeps about others: friends, motivations, target,
// attacker and perception record.
void CUnitLogic::OnObjectRemoved(const CBaseObject* object) {
    if (!object)
        return;
    seenFriends_.erase(std::remove(seenFriends_.begin(), seenFriends_.end(), object), seenFriends_.end());
    for (CRefHandle& h : motivations_)
        if (auto* m = static_cast<CMotivation*>(h.Get()))
            m->OnObjectRemoved(object);
    // The current motivation can have left the list through RemoveMotivationsOfKind, so it is told
    // separately. While it is still listed it gets the call twice and has to bear that.
    if (CMotivation* c = GetCurrentMotivation())
        c->OnObjectRemoved(object);
    if (target.Get() == object)
        target.Reset();
    if (attacker.Get() == object)
        attacker.Reset();
    record.Forget(object);
}

// Reads the seen list left by the last perception update and looks at nothing anew, so the answer
// is as old as that update.
bool CUnitLogic::SeesLivingEnemy() const {
    IPerceptionUnit* self = GetPerceptionUnit();
    if (!self)
        return false;
    for (const CObjectRef& r : record.seen) {
        CMapObject* o = BrainMapObject(r.Get());
        IPerceptionUnit* s = AsPerceptionUnit(o);
        if (s && self->IsEnemyOf(*s) && !o->IsDead())
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The tick

void CUnitLogic::ChooseMotivation() {
    // The countdown and perception run before the early returns, so they go on while the half
    // carries out an action. Those returns skip the bids, StepAction and the clearing of attacker
    // and fresh corpses, which therefore wait for the next tick that decides.
    CMapObject* unit = GetUnit();
    if (!unit)
        return;
    IPerceptionUnit* self = GetPerceptionUnit();

    // 1. The alarm countdown.
    if (alarmFlag && alarmCountdown > 0) {
        --alarmCountdown;
        // Reached only while the countdown was above 0, so the alarm goes out once, on the step
        // from 1 to 0. Alarm number 0 lets the countdown run out silently.
        if (alarmCountdown == 0 && alarmNumber != 0) {
            host_->InvokeAlarm(alarmNumber, unit->GetLocalPosition());
            RaiseAlarm(8);
        }
    }
    // 2. The reaction factor drifts.
    reactionFactor = (reactionFactor * 30.0f + 1.0f) / 31.0f;
    // 3, 4. Perception and the enemy in sight.
    enemyInSight = 0;
    if (self) {
        perception::UpdatePerception(*self, record, SharedPerceptionContext());
        seenFriends_.clear();
        for (const CObjectRef& r : record.seen) {
            CMapObject* o = BrainMapObject(r.Get());
            IPerceptionUnit* s = AsPerceptionUnit(o);
            if (!s)
                continue;
            // A dead enemy does not count as in sight and falls through to the friendliness test.
            if (self->IsEnemyOf(*s) && !o->IsDead())
                enemyInSight = 1;
            else if (perception::IsFriendly(*self, *o, SharedPerceptionContext().world))
                seenFriends_.push_back(o);
        }
    }
    // 5. The half carries out an action.
    if (host_->GetHalfActionState() == IUnitBrainHost::kHalfCarryingOut)
        return;
    // A player's unit without an owner-order motivation takes its owner's
    // orders at the half alone.
    if (host_->IsPlayerUnit() && !FindMotivation(kMotivationPlayer) && !FindMotivation(kMotivationTamed))
        return;
    // A unit without motivations does only what it is ordered.
    if (motivations_.empty() && !current_.Get())
        return;
    // 6.
    if (enemyInSight && !alarmFlag && (alarmMode == 0 || alarmMode == 2))
        alarmFlag = 1;

    // 7. The bids.
    CMotivation* current = GetCurrentMotivation();
    CMotivation* best = nullptr;
    // Starting at 1 with a strict comparison means a bid needs at least 2 to win.
    std::int32_t bestPower = 1;
    if (current) {
        // The motivation in control gets a bonus of 100, which keeps near-equal bids from swapping
        // it every tick: at power 50 it holds against 150 and loses to 151. The sum is taken in 64
        // bits because a bid near INT32_MAX would overflow.
        const std::int64_t p = std::int64_t(current->GetPower(*this)) + 100;
        if (p > 1) {
            best = current;
            bestPower = std::int32_t(std::min<std::int64_t>(p, INT32_MAX));
        }
    }
    for (std::size_t i = 0; i < motivations_.size(); ++i) {
        auto* m = static_cast<CMotivation*>(motivations_[i].Get());
        if (!m || m == current)
            continue;
        const std::int32_t p = m->GetPower(*this);
        // Strictly greater, so on equal bids the earlier entry in the list stays ahead.
        if (p > bestPower) {
            best = m;
            bestPower = p;
        }
    }
    // 8. A change of control.
    if (best != current) {
        if (best) {
            if (AiChannelOpen()) {
                char line[160];
                std::snprintf(line, sizeof line, "Unit %i new motivation %s with power of %i", int(unit->GetKey()),
                              MotivationKindName(best->GetKind()), int(bestPower));
                AiLog << line << std::endl;
            }
            // With alarm mode 2 one of these four kinds taking control starts the countdown even
            // when no enemy is in sight. Mode 0 starts it only on a seen enemy, in step 6.
            const std::int32_t k = best->GetKind();
            if ((k == kMotivationSuspection || k == kMotivationAggression || k == kMotivationCorpseWatcher ||
                 k == kMotivationFear) &&
                alarmMode == 2 && !alarmFlag)
                alarmFlag = 1;
        }
        // Holds the winner while Leave and Enter run, in case they change the list. current_ is
        // assigned only after both, so during them GetCurrentMotivation still returns the outgoing
        // one. With no winning bid the handle is empty and control ends.
        CRefHandle keep(best);
        if (current)
            current->Leave(*this);
        if (best)
            best->Enter(*this);
        current_ = keep;
    }
    // 9.
    if (CMotivation* c = GetCurrentMotivation()) {
        c->Act(*this);
    } else {
        target.Reset();
        actionState = kBrainIdle;
    }
    // 10.
    attacker.Reset();
    // Cleared only after the bids and Act, so both can still react to corpses found in this tick.
    record.newFriendlyCorpses.clear();
    // 11.
    StepAction();
}

// ---------------------------------------------------------------------------
// Behaviour records

void CUnitLogic::SetBehaviourRecords(const CUnitAIParams* records, std::size_t count) {
    // The list is emptied before the copy, so the caller's pointer must not point into records_.
    records_.clear();
    if (records && count > 0) {
        records_.assign(records, records + count);
    } else {
        // A unit without records keeps watch where it stands.
        CUnitAIParams fallback;
        // The other fields keep their defaults, mode Sentry and reaction 0, so the unit also gets
        // the aggression, suspection, corpse and fear motivations.
        if (CMapObject* unit = GetUnit())
            fallback.guardPoint = unit->GetLocalPosition();
        records_.push_back(std::move(fallback));
    }
    // A copy: the build resets the brain, not the records.
    const CUnitAIParams first = records_[0];
    BuildMotivations(first, 0);
}

void CUnitLogic::BuildMotivations(const CUnitAIParams& r, std::int32_t index) {
    // Builds in two layers: the mode picks the base motivation, then the reaction adds those that
    // can outbid it. The index is both the record's place and the alarm number it answers.
    const RulesConfig& rules = GetRulesConfig();
    Reset();
    // A radius exactly equal to the rules' default gives way to the configured one; any other
    // value in the record is kept.
    callForHelpRadius = r.callForHelpRadius == rules.callForHelpRadiusDefault ? rules.callForHelpRadius
                                                                              : r.callForHelpRadius;
    alarmMode = r.alarmMode;
    switch (r.mode) {
    case CUnitAIParams::kModeGuard:
        AddMotivation(new CGuardMotivation(r.guardPoint, r.guardRadius, -1.0f));
        break;
    case CUnitAIParams::kModePatrol: {
        auto* patrol = new CPatrolMotivation();
        for (const AIParamsPatrolPoint& e : r.patrolPoints) {
            patrol->AddPoint(e.point);
            // Taken anew for each point, because adding the next one may move the vector's
            // storage.
            ActionPoint& p = patrol->points.back();
            for (const AIParamsLook& l : e.looks) {
                LookStop s;
                // A look at the point's own x and y has no direction, so the stop keeps its
                // default heading. From (10, 10) a look at (10, 15) gives atan2(5, 0), about
                // 1.571.
                if (l.lookAt.x != e.point.x || l.lookAt.y != e.point.y)
                    s.heading = std::atan2(l.lookAt.y - e.point.y, l.lookAt.x - e.point.x);
                s.turnParameter = l.turnParameter;
                s.stay = float(l.stay);
                s.special = l.flags & 1;
                p.looks.push_back(s);
            }
        }
        if (r.loopFlag == 0) {
            // The length is fixed before appending, so only the original points are mirrored: A B
            // C becomes A B C C B A, with the turning point twice in a row.
            const std::size_t n = patrol->points.size();
            for (std::size_t i = n; i-- > 0;)
                patrol->points.push_back(patrol->points[i]);
        }
        AddMotivation(patrol);
        break;
    }
    case CUnitAIParams::kModeSentry:
        AddMotivation(new CSentryMotivation(r.guardPoint));
        break;
    case CUnitAIParams::kModeGuardAtAlarm: {
        Vector3 p;
        // Without a known alarm point the unit guards where it stands, or the default point if
        // there is no unit either.
        if (!host_ || !host_->GetAlarmPoint(index, p)) {
            CMapObject* unit = GetUnit();
            p = unit ? unit->GetLocalPosition() : Vector3{};
        }
        AddMotivation(new CGuardMotivation(Vector3{p.x, p.y, 0.0f}, r.guardRadius, -1.0f));
        break;
    }
    case CUnitAIParams::kModePlayer:
        // A fresh Player motivation: no target, no order.
        AddMotivation(MakeOwnerMotivation(kMotivationPlayer));
        break;
    default:
        break;
    }
    // Units of mode None or Player get no reactions of their own.
    if (r.mode != CUnitAIParams::kModeNone && r.mode != CUnitAIParams::kModePlayer) {
        switch (r.reaction) {
        case 0:
        case 1:
            AddMotivation(new CAggressionMotivation(std::uint8_t(r.reaction)));
            AddMotivation(new CSuspectionMotivation());
            AddMotivation(new CCorpseWatcherMotivation());
            AddMotivation(new CFearMotivation(0));
            break;
        case 2:
        case 3:
            // Reactions 2 and 3 leave out aggression and suspection; they differ only in the value
            // given to the fear motivation.
            AddMotivation(new CCorpseWatcherMotivation());
            AddMotivation(new CFearMotivation(r.reaction == 3 ? 1 : 0));
            break;
        default:
            break;
        }
    }
    recordIndex = std::uint8_t(index);
    alwaysActive = (r.flags & CUnitAIParams::kFlagAlwaysActive) ? 1 : 0;
    // Keeps the low byte as a signed value: 255 becomes -1 and still raises an alarm, while 256
    // becomes 0 and raises none.
    alarmNumber = std::int8_t(std::uint8_t(r.alarmNumber & 0xFF));
    alarmFlag = 0;
    // At least 1, because the tick counts down only from above 0; a countdown of 0 would never
    // raise the alarm.
    alarmCountdown = std::max(r.alarmCountdown, 1);
    target.Reset();
    actionState = kBrainIdle;
    attackOptions.Build(GetUnit());
    if (alwaysActive && host_)
        host_->ActivateInWorld();
}

void CUnitLogic::SwitchRecord(std::int32_t alarm) {
    if (alarm < 0 || std::size_t(alarm) >= records_.size())
        return;
    // Record 0 is accepted whatever its answersAlarm says, so a unit can return to normal times.
    if (records_[std::size_t(alarm)].answersAlarm != 0 || alarm == 0) {
        const CUnitAIParams r = records_[std::size_t(alarm)];
        BuildMotivations(r, alarm);
    }
    // Raised for every alarm within the record range, even when the unit keeps its present
    // motivations.
    RaiseAlarm(7);
}

// ---------------------------------------------------------------------------
// Replays

std::uint64_t CUnitLogic::StateDigest() const {
    // Objects enter by key and not by address, so equal states give equal digests in separate
    // runs. An empty reference adds -1 and so still counts in the list.
    CStateDigest d;
    d.Add(actionState);
    d.Add(GetCurrentKind());
    d.Add(record.alert);
    d.Add(record.investigationX);
    d.Add(record.investigationY);
    for (const CObjectRef& r : record.seen)
        d.Add(r.Get() ? r.Get()->GetKey() : std::int32_t(-1));
    return d.Get();
}
