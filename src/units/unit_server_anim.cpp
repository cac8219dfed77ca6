// How the server half chooses what a unit's body shows: animation keys
// composed from weapon, posture and action, the sequences built from the
// records they find, the animation clock, and interruptions by hit
// reactions.
#include <cstdint>
#include <limits>
#include <set>
#include <string>

#include "ai/rules_config.h"
#include "foundation/random.h"
#include "mapobjects/map_object_manager.h"
#include "models/animation_database.h"
#include "units/unit.h"
#include "units/unit_server.h"

namespace {

// Turns posture, weapon and action into a key, finds the record for it, and plays the result as a
// timed sequence of steps. The Build methods write record indices and lengths into an
// AnimSequence, and StartSequence copies that into currentSequence_. TickAnimation then drops
// finished steps from the front and passes the head to unit_. A hit reaction either parks the
// running sequence in savedSequence_ until ResumeSavedSequence, or is joined in front of a fresh
// walk cycle. Stand and walk sequences are cached by key and rebuilt when that key changes.
constexpr std::uint32_t kStandKeyBase = 0x80580000u; // endless, class 6, parameter 1
constexpr std::uint32_t kPlainMelee = 0x2890000u;
constexpr std::uint32_t kAttackOrCast = 0x90000u;
// The five posture targets are the values 4, 3, 2, 1 and 5 of the three-bit field at bits 22 to
// 24. Random and damage variants use the same field, so a key has room for only one of these
// meanings.
constexpr std::uint32_t kToLying = 0x1000000u;
constexpr std::uint32_t kToCrawling = 0xC00000u;
constexpr std::uint32_t kToStanding = 0x800000u;
constexpr std::uint32_t kToRelaxed = 0x400000u;
constexpr std::uint32_t kToResting = 0x1400000u;
constexpr std::uint32_t kVariantBits = 0x1C00000u; // bits 22..24

// Adds in 64 bits, so two 32-bit ticks cannot overflow before ClampTick narrows the result.
std::int64_t Sum(std::int64_t a, std::int64_t b) {
    return a + b;
}

// Saturates at the 32-bit limits; a plain cast could turn a far future tick into a past one and
// end a step at once.
std::int32_t ClampTick(std::int64_t t) {
    if (t > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (t < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(t);
}

// A set start moves with the clock; an unset one (-1) stays unset.
void ShiftStart(std::int32_t& start) {
    if (start != -1)
        start = ClampTick(Sum(start, 1));
}

// 0x400000 or 0x800000 by the low bit of a draw of the server world's random.
std::uint32_t RandomVariant() {
    return (IsaacNextRandom() & 1u) ? 0x800000u : 0x400000u;
}

// Models already reported for records at the marker indices.
std::set<std::string>& MarkerModels() {
    static std::set<std::string> models;
    return models;
}

// Accepts null, so callers can pass unit_ without checking it first.
bool IsKind50(const CUnit* unit) {
    return unit && unit->GetType() == 50;
}

} // namespace

// Scales the length in frames by a speed factor that depends on the record's flags. A missing
// record or unit gives 0, and a step of 0 ticks is over as soon as its start is reached.
std::int32_t CUnitServer::GetRecordTicks(const AnimationRecord* record) const {
    if (!record || !unit_)
        return 0;
    return animkey::TicksFromFrames(double(record->GetLength()), unit_->GetAnimationSpeedFactor(record->GetFlags()));
}

// Uses the same speed factor as GetRecordTicks, so both results share one time scale and
// BuildCastSequence can subtract one from the other.
std::int32_t CUnitServer::GetStrikeTicks(const AnimationRecord* record) const {
    if (!record || !unit_)
        return 0;
    return animkey::TicksFromFrames(double(record->GetStrikeFrame()),
                                    unit_->GetAnimationSpeedFactor(record->GetFlags()));
}

// Null covers three cases: no unit, no record for the key, and a record at a marker index. Any
// record returned has an index below kAnimClientIdle, which is why callers can store it in a
// step's one-byte field.
const AnimationRecord* CUnitServer::FindKeyedRecord(std::uint32_t key, bool fallback) {
    if (!unit_)
        return nullptr;
    const AnimationRecord* record = unit_->FindAnimation(key, fallback);
    // The step fields are one byte, and their top two values are markers: a
    // record there could never be told apart from "none" or the idle.
    if (record && record->GetIndex() >= kAnimClientIdle) {
        // insert reports true only for a new name, so each model is logged once, however many of
        // its records lie at marker indices or however often they are asked for.
        if (MarkerModels().insert(unit_->GetModelName()).second)
            MapObjectLog("Model \"%s\": animation record %d lies at a marker index and is not used.\n",
                         unit_->GetModelName().c_str(), record->GetIndex());
        return nullptr;
    }
    return record;
}

// An empty hand and a weapon with a negative class are treated alike: both pass -1, along with the
// bare-hand class from the unit's stats.
std::uint32_t CUnitServer::GetWeaponBit() const {
    if (!unit_)
        return 0;
    int wielded = -1;
    if (IUnitItem* weapon = unit_->GetWeapon(unit_->GetCurrentWeapon()))
        wielded = weapon->GetWeaponClass();
    const int bare = unit_->GetUnitStats().bareHandClass;
    if (wielded < 0)
        return animkey::WeaponBit(-1, bare);
    return animkey::WeaponBit(wielded, bare);
}

std::uint32_t CUnitServer::GetPostureBits(const PostureState& state) const {
    return animkey::PostureBits(state.posture, state.combatStance != 0, IsKind50(unit_));
}

bool CUnitServer::IsStandingRelaxed(const PostureState& state) const {
    return IsKind50(unit_) && state.posture == kPostureStanding && state.combatStance == 0;
}

// ---- the clock ----

void CUnitServer::StartSequence(const AnimSequence& sequence) {
    // The copy matters: the clock erases steps and changes ticks in currentSequence_, which must
    // not reach the cached stand and walk sequences passed in here.
    currentSequence_ = sequence;
    // A start that is already set is kept, which lets StartIdleStand begin partway through an
    // idle.
    if (currentSequence_.start == -1)
        currentSequence_.start = Now();
    // A preset start may lie in the past and a step may have 0 ticks, so finished steps are
    // dropped before the head is shown.
    AdvanceAnimation();
    ApplyAnimationHead();
}

// Drops every step that has run out and returns whether there was one, so the caller knows to show
// the new head. With start 100, steps of 10 and 20 ticks and the clock at 115, the first step
// goes, start becomes 110 and the second runs until 130.
bool CUnitServer::AdvanceAnimation() {
    const std::int64_t now = Now();
    bool ended = false;
    AnimSequence& s = currentSequence_;
    while (!s.Empty()) {
        AnimStep& head = s.steps.front();
        // The end tick no longer belongs to the step: 10 ticks from 100 are over at 110. An
        // endless head stops the loop, so nothing behind it is reached.
        if (head.ticks == kAnimEndless || Sum(s.start, head.ticks) > now)
            break;
        ended = true;
        if (s.steps.size() > 1 && s.steps[1].Continues()) {
            AnimStep& next = s.steps[1];
            // A continuation goes on with the animation of the step before it. It inherits both
            // animation fields and adds the ended step's ticks to its own while start stays put,
            // so the animation keeps counting from where it began.
            next.first = head.first;
            next.second = head.second;
            // An endless continuation stays endless.
            if (next.ticks != kAnimEndless)
                next.ticks = ClampTick(Sum(next.ticks, head.ticks));
            if (next.mode == kAnimModeHold) {
                const std::int64_t missed = now - s.start - head.ticks;
                const std::int64_t shift = missed < head.ticks ? missed : head.ticks;
                if (shift > 0)
                    s.start = ClampTick(s.start + shift);
            }
        } else {
            // The next step starts where this one ended, not at the current tick, so a late call
            // does not stretch the sequence.
            s.start = ClampTick(Sum(s.start, head.ticks));
        }
        s.steps.erase(s.steps.begin());
    }
    return ended;
}

// Does nothing for an empty sequence or a head that is a continuation, so the unit keeps showing
// what it was last given.
void CUnitServer::ApplyAnimationHead() {
    if (!unit_ || currentSequence_.Empty())
        return;
    const AnimStep& head = currentSequence_.steps.front();
    if (head.Continues())
        return;
    unit_->SetAnimationState(head.first, head.second, currentSequence_.start, head.tag);
}

// Runs once per tick in one of three ways: held freezes everything, delayed lets only the current
// sequence run while the rest waits, and otherwise all clocks run. The shifts are by exactly one
// tick, so a second call within the same tick would push starts and strikes too far.
void CUnitServer::TickAnimation() {
    if (!unit_)
        return;
    if (held_) {
        // Nothing may end while the unit is held: every clock it runs by
        // moves on with the tick.
        unit_->SetAnimationMode(1);
        unit_->SetAnimationHold(1);
        route_.ShiftTime(1);
        ShiftStart(currentSequence_.start);
        ShiftStart(savedSequence_.start);
        actionPlan_.startTick = ClampTick(Sum(actionPlan_.startTick, 1));
        actionPlan_.strikeTick = ClampTick(Sum(actionPlan_.strikeTick, 1));
        // Moves the start stored in the unit itself, so its elapsed time stands still too. Reading
        // the values back from the unit also covers one whose sequence has run empty.
        unit_->SetAnimationState(unit_->GetAnimationA(), unit_->GetAnimationB(),
                                 ClampTick(Sum(unit_->GetAnimationStart(), 1)), unit_->GetAnimationByte());
        return;
    }
    // Set by PlayRequestedAnimation while a reaction plays. currentSequence_ is left out of the
    // shifts because it is the reaction and has to reach its end; the route, the saved sequence
    // and the planned strike wait for it.
    if (delayed_) {
        route_.ShiftTime(1);
        ShiftStart(savedSequence_.start);
        actionPlan_.startTick = ClampTick(Sum(actionPlan_.startTick, 1));
        actionPlan_.strikeTick = ClampTick(Sum(actionPlan_.strikeTick, 1));
        unit_->SetAnimationHold(1);
    } else {
        unit_->SetAnimationHold(0);
    }
    // The unit's state is written only when a step has ended; otherwise it already shows the head.
    if (AdvanceAnimation())
        ApplyAnimationHead();
    if (currentSequence_.Empty()) {
        unit_->SetAnimationMode(0);
        return;
    }
    AnimStep& head = currentSequence_.steps.front();
    unit_->SetAnimationMode(head.mode);
    // A held picture: the start follows the clock while the end stays.
    if (head.mode == kAnimModeHold && head.ticks != kAnimEndless) {
        // One tick is added to start and taken from the length, so start 100 with 13 ticks becomes
        // 101 with 12. Both end at 113, but the time elapsed since start no longer grows and the
        // pose stays frozen.
        ShiftStart(currentSequence_.start);
        head.ticks -= 1;
    }
}

// The action state is set first, so the calls after it already see the new state.
void CUnitServer::PlaySequence(const AnimSequence& sequence, std::int32_t actionState) {
    actionState_ = actionState;
    RecomputeLayer();
    DropEffect();
    StartSequence(sequence);
    StandStill();
}

void CUnitServer::PlaySequenceOnce(const AnimSequence& sequence) {
    PlaySequence(sequence, kActionPlayOnce);
}

// Does not make the sequence endless; that must already be in its steps. Only the action state
// differs from PlaySequenceOnce.
void CUnitServer::PlaySequenceEndless(const AnimSequence& sequence) {
    PlaySequence(sequence, kActionPlayEndless);
}

// ---- stand ----

void CUnitServer::BuildStandSequence(AnimSequence& out) {
    const PostureState& state = currentPosture_;
    // A hero standing relaxed plays the client's own idle; every other
    // posture plays its stand record.
    if (IsStandingRelaxed(state)) {
        out.SetSecondEndless(kAnimClientIdle);
        return;
    }
    const std::uint32_t key = GetWeaponBit() | GetPostureBits(state) | kStandKeyBase;
    // Without a record the sequence stays empty. Starting it then leaves the unit's last picture
    // in place, and the next running tick sets mode 0.
    if (const AnimationRecord* record = FindKeyedRecord(key, true))
        out.SetSecondEndless(std::uint8_t(record->GetIndex()));
}

// Rebuilds only when the weapon or posture bits change. A failed lookup is cached as well, as an
// empty sequence, and is not tried again until the key changes.
const AnimSequence& CUnitServer::GetStandSequence() {
    const std::int32_t key = std::int32_t(GetWeaponBit() | GetPostureBits(currentPosture_));
    if (key == standKey_) {
        // Clears the start so that StartSequence begins the cached stand at the current tick.
        standSequence_.start = -1;
        return standSequence_;
    }
    standKey_ = key;
    standSequence_.Clear();
    BuildStandSequence(standSequence_);
    return standSequence_;
}

void CUnitServer::StartStandSequence() {
    // Relies on the numeric order of the action states: a new state placed between these two would
    // also keep its present picture here.
    if (actionState_ >= kActionFollowRoute && actionState_ <= kActionStandIdle)
        return;
    StartSequence(GetStandSequence());
}

void CUnitServer::StartIdleStand() {
    const AnimSequence& stand = GetStandSequence();
    // A stand that is already playing goes on without jumping back to its beginning.
    if (stand.SameAs(currentSequence_))
        return;
    // Works on a copy so the random start does not stay in the cache. The start is set 0 to 50
    // ticks back: at tick 1000 a draw of 20 gives 980, and the idle begins 20 ticks in.
    AnimSequence started = stand;
    // Units that show nothing yet start at their own phase, so that
    // neighbours do not idle in step.
    if (currentSequence_.Empty() && currentSequence_.start == -1)
        started.start = ClampTick(std::int64_t(Now()) - std::int64_t(IsaacNextRandom() % 51u));
    StartSequence(started);
}

// ---- walk ----

std::uint32_t CUnitServer::WalkKey(bool endless) const {
    const PostureState& state = currentPosture_;
    std::uint32_t posture = GetPostureBits(state);
    // A hero's endless walk is keyed under the ready stance even when relaxed; the single opening
    // cycle keeps the relaxed posture.
    if (endless && IsStandingRelaxed(state))
        posture = animkey::kStandingReady;
    const bool running = state.UnitPosture() == kPostureRunning;
    std::uint32_t key = GetWeaponBit() | posture | (running ? animkey::kClassRun : animkey::kClassWalk);
    // The opening cycle has no damage variant; the leg check below applies to the endless walk
    // only.
    if (!endless)
        return key | animkey::kOneCycle;
    key |= animkey::kEndless;
    if (IsKind50(unit_) && !running) {
        const RulesConfig& rules = GetRulesConfig();
        const float leg = unit_->GetUnitStats().GetLegFactor(rules);
        // The level 2 limit has to be tested first, as the lower one. With limits of, say, 0.3 and
        // 0.6, a leg factor of 0.2 sets 0x800000, 0.5 sets 0x400000 and 0.8 sets neither.
        if (leg <= rules.damageLevel2Value)
            key |= 0x800000u;
        else if (leg <= rules.damageLevel1Value)
            key |= 0x400000u;
    }
    return key;
}

// An endless cycle goes into the second animation field, a single one into the first with its
// length in ticks. Without a record no step is added and the result is false, but the mode is
// still set on whatever out holds.
bool CUnitServer::BuildWalkCycle(AnimSequence& out, bool endless) {
    const AnimationRecord* record = FindKeyedRecord(WalkKey(endless), true);
    if (record) {
        if (endless)
            out.SetSecondEndless(std::uint8_t(record->GetIndex()));
        else
            out.AppendFirst(std::uint8_t(record->GetIndex()), GetRecordTicks(record));
    }
    out.SetModeAll(kAnimModeCycle);
    return record != nullptr;
}

// The cache key includes the leg damage variant, so a hero whose legs cross a limit gets a new
// walk on the next call.
const AnimSequence& CUnitServer::GetWalkSequence() {
    const std::int32_t key = std::int32_t(WalkKey(true));
    if (key == walkKey_)
        return walkSequence_;
    walkKey_ = key;
    walkSequence_.Clear();
    if (IsKind50(unit_)) {
        // A hero sets off with one cycle, then walks on endlessly.
        BuildWalkCycle(walkSequence_, false);
        AnimSequence cycle;
        BuildWalkCycle(cycle, true);
        walkSequence_.Join(cycle);
    } else {
        BuildWalkCycle(walkSequence_, true);
    }
    return walkSequence_;
}

// ---- transitions and reactions ----

bool CUnitServer::BuildTransition(AnimSequence& out, const PostureState& from, const PostureState& to) {
    // Returns false when no change needs showing or no record is found; callers then go without a
    // transition. Kinds other than 50 have transitions only into or out of resting.
    const bool resting = from.posture == kPostureResting || to.posture == kPostureResting;
    if (!IsKind50(unit_) && !resting)
        return false;
    // The same posture counts as a change only when standing, where the stance can switch between
    // relaxed and ready.
    if (from.posture == to.posture &&
        (from.posture != kPostureStanding || from.combatStance == to.combatStance))
        return false;
    std::uint32_t target = 0;
    switch (to.posture) {
    case kPostureLying:
        target = kToLying;
        break;
    case kPostureCrawling:
        target = kToCrawling;
        break;
    case kPostureStanding:
        target = IsStandingRelaxed(to) ? kToRelaxed : kToStanding;
        break;
    case kPostureResting:
        target = kToResting;
        break;
    default:
        break;
    }
    // The starting posture and the target are separate parts of the key, so going down and getting
    // up look up different records. A posture outside the four cases leaves the target part 0.
    const std::uint32_t key = GetWeaponBit() | GetPostureBits(from) | animkey::kClassTransition | target;
    const AnimationRecord* record = FindKeyedRecord(key, true);
    if (!record)
        return false;
    out.AppendFirst(std::uint8_t(record->GetIndex()), GetRecordTicks(record));
    out.steps.back().reserved = std::uint8_t(record->GetLength() >> 24);
    return true;
}

// Builds a single reaction step, or returns false when none applies. For kind 50 the direction
// counts only in a fall from standing; for other kinds it applies to hits and falls alike, except
// that left and right are left out of the key.
bool CUnitServer::BuildReactionSequence(AnimSequence& out, std::uint32_t direction, bool fall, bool walking) {
    const PostureState& state = currentPosture_;
    const bool lying = state.posture == kPostureLying;
    const bool crawling = state.posture == kPostureCrawling;
    const bool standing = state.posture == kPostureStanding;
    const bool resting = state.posture == kPostureResting;
    const std::uint32_t weapon = GetWeaponBit();
    std::uint32_t key = weapon | GetPostureBits(state);
    if (IsKind50(unit_)) {
        if (fall && !resting) {
            if (crawling) {
                if (walking)
                    key |= RandomVariant();
            } else if (standing) {
                key |= direction;
                // With weapon bit 1, a fall on the move swaps the direction for a random variant,
                // so the parameter field has to be cleared before the new bits go in.
                if (walking && (weapon & 1u)) {
                    key &= ~animkey::kParameterMask;
                    key |= RandomVariant();
                }
            }
        }
        key &= ~animkey::kStandingReady;
        if (walking && !lying)
            key |= standing && (state.runBits & 1) ? 0x2010000u : 0x4000000u;
        else
            key |= lying ? 0x6030000u : 0x6000000u;
    } else {
        // Other kinds have no hit reaction on the move, only falls.
        if (walking && !fall)
            return false;
        key |= 0x6000000u;
        if (direction != animkey::kFromRight && direction != animkey::kFromLeft)
            key |= direction;
    }
    key |= fall ? animkey::kClassFall : animkey::kClassHit;
    const AnimationRecord* record = nullptr;
    if (walking) {
        // A moving reaction is tried with its variant first, then with bits 22 to 24 cleared:
        // 0x4800000 becomes 0x4000000. A lying unit that is not walking gets no lookup at all and
        // so shows no reaction.
        record = FindKeyedRecord(key, true);
        if (!record)
            record = FindKeyedRecord(key & ~kVariantBits, true);
    } else if (!lying) {
        record = FindKeyedRecord(key, true);
    }
    if (!record)
        return false;
    out.AppendFirst(std::uint8_t(record->GetIndex()), GetRecordTicks(record));
    out.steps.back().reserved = std::uint8_t(record->GetLength() >> 24);
    if (walking)
        out.SetModeAll(kAnimModeCycle);
    return true;
}

// Returns 0, which adds nothing to a key, when there is no attacker or the unit hurt itself.
std::uint32_t CUnitServer::GetHitDirectionKey(CMapObject* attacker) const {
    if (!attacker || !unit_ || attacker == unit_)
        return 0;
    Vector3 forward, side;
    QuaternionAxisY(forward, unit_->GetLocalOrientation());
    QuaternionAxisX(side, unit_->GetLocalOrientation());
    return animkey::HitDirection(unit_->GetLocalPosition(), forward, side, attacker->GetLocalPosition());
}

// ---- actions ----

bool CUnitServer::BuildActionSequence(AnimSequence& out, std::int32_t type, std::uint32_t parameter,
                                      std::int32_t& strikeTicks) {
    // strikeTicks counts from the start of the sequence, including any move down before the
    // action. The result tells whether an action record was found; even when it is false, out may
    // hold posture transitions.
    strikeTicks = 0;
    const PostureState& state = currentPosture_;
    const bool crawling = state.posture == kPostureCrawling;
    std::uint32_t weapon = GetWeaponBit();
    std::uint32_t key = 0;
    bool postureChange = false;
    if (type == kOrderAct) {
        int wielded = -1;
        if (unit_)
            if (IUnitItem* item = unit_->GetWeapon(unit_->GetCurrentWeapon()))
                wielded = item->GetWeaponClass();
        const bool ranged = wielded == 5 || wielded == 6;
        const std::int32_t skill = std::int32_t(parameter);
        bool named = true;
        // These three skills are performed crawling: unless the unit already crawls, it goes down,
        // acts and gets up again. Looting while standing has its own records and needs no posture
        // change.
        if (skill == kSkillScience || skill == kSkillSteal || skill == kSkillTame) {
            key = skill == kSkillScience ? 0x5440000u : skill == kSkillSteal ? 0x5040000u : 0x4C40000u;
            postureChange = !crawling;
        } else if (skill == kSkillLootBody) {
            if (state.posture == kPostureStanding) {
                key = ranged ? 0xD000000u : 0xC000000u;
            } else {
                key = ranged ? 0x5800000u : 0xD400000u;
                postureChange = !crawling;
            }
        } else {
            named = false;
            // Any other skill brings its own key bits, and no weapon bit is added to them.
            key = parameter | animkey::kClassAct;
        }
        if (named) {
            if (weapon == 0 && unit_ && unit_->GetUnitStats().bareHandClass > 6)
                weapon = 0x20;
            key |= weapon | animkey::kClassAct;
        }
    } else {
        key = weapon | parameter | kAttackOrCast;
    }

    // Searches without fallback, so an attack lacking its own record reaches the plain melee key
    // below. An attack record whose flags lack the weapon bit is replaced in the same way.
    const AnimationRecord* record = FindKeyedRecord(key, false);
    if (type == kOrderAttack && (!record || (record->GetFlags() & weapon) != weapon)) {
        record = FindKeyedRecord(weapon | kPlainMelee, true);
        if (!record && unit_) {
            MapObjectLog("Model \"%s\" has no melee animation for key 0x%x.\n", unit_->GetModelName().c_str(),
                         key);
            // Record 0 stands in; an empty database has none, and the
            // sequence then stays empty while the strike keeps its tick.
            record = unit_->FindAnimationRecord(0);
            // This record did not come through FindKeyedRecord, so the marker check has to be
            // repeated.
            if (record && record->GetIndex() >= kAnimClientIdle)
                record = nullptr;
        }
    }

    PostureState crawl;
    crawl.posture = kPostureCrawling;
    if (postureChange) {
        AnimSequence down;
        if (BuildTransition(down, state, crawl) && !down.Empty()) {
            out.Append(down.steps.front());
            // Going down delays the strike: 12 ticks down and a strike 8 ticks into the action
            // give 20. Getting up comes after the strike and is not counted. A missing transition
            // is skipped, and the action starts directly.
            strikeTicks = ClampTick(Sum(strikeTicks, down.steps.front().ticks));
        }
    }
    if (record) {
        out.AppendFirst(std::uint8_t(record->GetIndex()), GetRecordTicks(record));
        strikeTicks = ClampTick(Sum(strikeTicks, GetStrikeTicks(record)));
    }
    if (postureChange) {
        AnimSequence up;
        if (BuildTransition(up, crawl, state) && !up.Empty())
            out.Append(up.steps.front());
    }
    return record != nullptr;
}

// Fits the cast animation to castTicks and reports when the strike falls. Without a record it
// returns false and strikeTicks stays 0.
bool CUnitServer::BuildCastSequence(AnimSequence& out, std::int32_t castTicks, std::int32_t& strikeTicks) {
    strikeTicks = 0;
    const PostureState& state = currentPosture_;
    std::uint32_t key = kPlainMelee;
    if (IsKind50(unit_)) {
        if (state.posture == kPostureCrawling)
            key = GetWeaponBit() | 0x28E0000u;
        else
            key = GetWeaponBit() | (state.combatStance ? 0xD0000u : 0xC0000u) |
                  ((IsaacNextRandom() & 1u) ? 0x2800000u : 0x1800000u);
    }
    const AnimationRecord* record = FindKeyedRecord(key, true);
    if (!record)
        return false;
    const std::uint8_t index = std::uint8_t(record->GetIndex());
    const std::int32_t g = GetRecordTicks(record);
    const std::int32_t s = GetStrikeTicks(record);
    // An animation at least as long as the cast plays in full and is never shortened.
    if (g >= castTicks) {
        out.AppendFirst(index, g);
        strikeTicks = s;
        return true;
    }
    const std::int32_t longer = ClampTick(std::int64_t(castTicks) - g);
    AnimStep still;
    if (unit_ && unit_->GetUnitStats().bodyType == 2) {
        // Swimmers wait first and cast at the end.
        still.ticks = longer;
        // The waiting step has no animation of its own, so the earlier picture stays. With a
        // 25-tick cast, a 20-tick animation and its strike at 8, the unit waits 5 ticks and
        // strikes at 13.
        out.Append(still);
        out.AppendFirst(index, g);
        strikeTicks = ClampTick(Sum(longer, s));
        return true;
    }
    // Others freeze on the strike frame for the difference.
    out.AppendFirst(index, s);
    // With the same numbers, started at tick 100, the animation runs to its strike frame at 108
    // and holds for 5 ticks while its start moves to 105. From 113 the last 12 ticks play on from
    // that frame and end at 125, so the strike falls at 13.
    still.ticks = longer;
    still.mode = kAnimModeHold;
    out.Append(still);
    AnimStep rest;
    rest.ticks = ClampTick(std::int64_t(g) - s);
    out.Append(rest);
    strikeTicks = ClampTick(Sum(s, longer));
    return true;
}

// ---- interruptions ----

bool CUnitServer::PlayRequestedAnimation() {
    // -1 means no reaction is asked for; any other value is passed on as the hit direction. The
    // request is read here but not reset.
    if (requestedAnimation_ == -1)
        return false;
    const bool onRoute = actionState_ == kActionFollowRoute || actionState_ == kActionFollowRouteUnchecked;
    if (currentPosture_.posture == kPostureLying && onRoute)
        return false;
    AnimSequence reaction;
    if (!BuildReactionSequence(reaction, std::uint32_t(requestedAnimation_), false, false))
        return false;
    // A reaction must not run past the next strike of an attacking unit. At tick 100 a 15-tick
    // reaction is refused if the strike is due at 110 and allowed if it is due at 115.
    if (current_.type == kOrderAttack && actionState_ == kActionStandIdle &&
        std::int64_t(nextStrikeTick_) < std::int64_t(Now()) + reaction.TotalTicks())
        return false;
    interrupted_ = 1;
    // Must come before StartSequence, which overwrites currentSequence_.
    savedSequence_ = currentSequence_;
    StartSequence(reaction);
    // From here TickAnimation moves the saved start along with the clock, so the saved sequence
    // can later go on from where it stopped.
    delayed_ = 1;
    return true;
}

// Unlike PlayRequestedAnimation, this neither saves the old sequence nor sets delayed_. The unit
// keeps moving along its route, and the reaction leads straight into a new endless walk cycle.
bool CUnitServer::InterruptWalk() {
    if (requestedAnimation_ == -1 || !unit_)
        return false;
    if (!currentSequence_.Empty()) {
        const AnimStep& head = currentSequence_.steps.front();
        // Marker values in the step name no record, so they are kept out of the lookup.
        const AnimationRecord* playing =
            head.first < kAnimClientIdle ? unit_->FindAnimationRecord(head.first) : nullptr;
        // A hit reaction that is still running is left to finish, so rapid hits do not restart it
        // again and again.
        if (playing && (playing->GetFlags() & animkey::kClassMask) == animkey::kClassHit &&
            Sum(currentSequence_.start, GetRecordTicks(playing)) > Now())
            return false;
    }
    AnimSequence reaction;
    if (!BuildReactionSequence(reaction, std::uint32_t(requestedAnimation_), false, true))
        return false;
    AnimSequence cycle;
    BuildWalkCycle(cycle, true);
    reaction.Join(cycle);
    StartSequence(reaction);
    return true;
}

// ---- what orders, routes and actions ask to show ----

void CUnitServer::ShowStand(bool randomPhase) {
    // With a random phase, a stand that is already showing is left alone; without one, the stand
    // starts afresh on each call.
    if (randomPhase)
        StartIdleStand();
    else
        StartSequence(GetStandSequence());
}

void CUnitServer::ShowStandForTurn() {
    StartStandSequence();
}

void CUnitServer::ShowWalk(bool resumeOnly) {
    const AnimSequence& walk = GetWalkSequence();
    // A unit already showing the same single cycle goes on with it.
    if (resumeOnly && walk.Count() == 1 && currentSequence_.Count() == 1 &&
        walk.steps[0].second == currentSequence_.steps[0].second)
        return;
    StartSequence(walk);
}

void CUnitServer::ShowTransition(const PostureState& from, const PostureState& to) {
    AnimSequence transition;
    if (BuildTransition(transition, from, to))
        PlaySequenceOnce(transition);
}

// An invalid index still plays an empty sequence, so the action state changes and the unit stops
// even though nothing new is shown. A valid index without a record gets 0 ticks when played once,
// and that step is dropped at once.
void CUnitServer::PlayOrderAnimation(std::int32_t index, bool endless) {
    // Indices come from the order; the one-byte step fields cannot carry the
    // markers or anything beyond them.
    const bool valid = index >= 0 && index < kAnimClientIdle;
    const AnimationRecord* record = valid && unit_ ? unit_->FindAnimationRecord(index) : nullptr;
    AnimSequence sequence;
    if (endless) {
        if (valid)
            sequence.SetSecondEndless(std::uint8_t(index));
        PlaySequenceEndless(sequence);
    } else {
        if (valid)
            sequence.AppendFirst(std::uint8_t(index), GetRecordTicks(record));
        PlaySequenceOnce(sequence);
    }
}

// True means a turn was interrupted by a reaction. On the move the result is false even when a
// reaction starts, because the route goes on underneath it.
bool CUnitServer::HandleRequestedWhileMoving(bool turning) {
    if (turning)
        return PlayRequestedAnimation();
    InterruptWalk();
    return false;
}

void CUnitServer::HandleRequestedWhileStanding() {
    PlayRequestedAnimation();
}

// The saved start was moved along while the reaction delayed the unit, so it is used as it stands;
// setting it to the current tick would play the sequence from its beginning.
void CUnitServer::ResumeSavedSequence() {
    currentSequence_ = savedSequence_;
    savedSequence_.Clear();
    // The unit shows again what it showed before the reaction.
    ApplyAnimationHead();
}

void CUnitServer::RunAnimationClock() {
    TickAnimation();
}
