// The server half of a unit: it takes orders, follows routes around other
// units, changes posture, runs, chooses what the body shows and ticks once
// per server tick. Orders are written to a pending slot and promoted by the
// half's order step when the unit is free; the movement, posture,
// animation and action machinery carry the current order out.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "ai/alarm_state.h"
#include "ai/motion_plan.h"
#include "ai/route.h"
#include "ai/unit_brain_host.h"
#include "ai/unit_logic.h"
#include "foundation/object_ref.h"
#include "foundation/vector_math.h"
#include "units/anim_sequence.h"
#include "units/combat_rules.h"
#include "units/unit_halves.h"
#include "units/unit_stats.h"

class AnimationRecord;
class CAIMap;
class CMapObject;
class CSpell;
class CUnit;
class IUnitItem;
class IRouteObjects;
class IUnitHitWorld;
class IUnitPlayer;
struct CStimulusTrace;

// Order types.
enum UnitOrderType : std::int32_t {
    kOrderStand = 0,
    kOrderMove = 1,
    kOrderRotate = 2,
    kOrderAttack = 3,
    kOrderCastAtPoint = 4,
    kOrderCastAtObject = 5,
    kOrderAct = 6,
    kOrderAnimationOnce = 7,
    kOrderAnimationEndless = 8,
    kOrderNone = 9,
    kOrderRest = 11,
};

// Skill codes of an act order.
inline constexpr std::int32_t kSkillScience = 0;
inline constexpr std::int32_t kSkillSteal = 1;
inline constexpr std::int32_t kSkillTame = 2;
inline constexpr std::int32_t kSkillLootBody = 101013;

// Action states of the half.
enum UnitActionState : std::int32_t {
    kActionFollowRoute = 0,
    kActionFollowRouteUnchecked = 1,
    kActionStandIdle = 2,
    kActionPlayOnce = 3,
    kActionPlayEndless = 4,
    kActionCarryOut = 5,
    kActionStopped = 6,
};

// Postures of a unit.
inline constexpr std::int32_t kPostureLying = 0;
inline constexpr std::int32_t kPostureCrawling = 1;
inline constexpr std::int32_t kPostureStanding = 2;
inline constexpr std::int32_t kPostureRunning = 3;
inline constexpr std::int32_t kPostureResting = 4;

// The third point value of a move order that names no point.
inline constexpr float kNoMovePoint = -1313.0f;
// The route length limit the AI and the interface pass.
inline constexpr float kUsualRouteLimit = 1000000.0f;
// The key no walk or stand key takes.
inline constexpr std::int32_t kUnsetAnimationKey = 0x666dead;

struct CUnitOrder {
    std::int32_t type = kOrderNone;
    // Pass-through flag of a move; hit location of a melee attack; item slot
    // of a cast (negative: quick slot with bit 31 set); skill code of an act.
    std::int32_t parameter = 0;
    CObjectRef target;
    // For a move the third value is the route length limit, not a height.
    float point[3] = {0.0f, 0.0f, 0.0f};
    std::uint8_t pointFlag = 0;
    // Deferred-planning flag of a move; value of a rotate; record index of
    // an animation order; extra value of a science order.
    std::int32_t extra = 0;
    std::uint8_t runFlag = 0;

    // Type 9, target released, point flag, extra and run flag zero.
    void Clear() {
        type = kOrderNone;
        target.Reset();
        pointFlag = 0;
        extra = 0;
        runFlag = 0;
    }
    bool IsAnimation() const { return type == kOrderAnimationOnce || type == kOrderAnimationEndless; }
    bool IsAction() const { return type >= kOrderAttack && type <= kOrderAct; }
};

// A posture as the half reads it: 3 (running) is kept as 2 with run bit 0.
struct PostureState {
    std::int32_t posture = kPostureStanding;
    std::uint8_t combatStance = 0;
    // Bit 0 running or running wanted; bit 1 the order's run flag while standing.
    std::uint8_t runBits = 0;

    bool operator==(const PostureState&) const = default;
    // The posture number the unit carries (3 for a running stand).
    std::int32_t UnitPosture() const {
        return posture == kPostureStanding && (runBits & 1) ? kPostureRunning : posture;
    }
};

// The plan of the action the unit carries out.
struct ActionPlan {
    AnimSequence sequence;
    std::int32_t startTick = 0;
    std::int32_t strikeTick = 0;
    std::int32_t targetKey = -1;
    float rangeSquared = 1e38f;
    std::uint8_t castFlag = 0;
    std::int32_t hitLocation = 1;
    std::uint8_t calledShot = 0;
    std::int32_t projectileKind = 8;
    Vector3 direction{0.0f, 0.0f, 0.0f};

    // Empty; the direction keeps its value.
    void Clear() {
        sequence.Clear();
        startTick = 0;
        strikeTick = 0;
        targetKey = -1;
        rangeSquared = 1e38f;
        castFlag = 0;
        hitLocation = 1;
        calledShot = 0;
        projectileKind = 8;
    }
};

// A spell item the unit carries in use whose spell works by itself.
struct CarriedSpellItem {
    CObjectRef item;
    std::int32_t countdown = 0;
    std::uint8_t seen = 0;
};

// The route's own bookkeeping the half keeps beside it.
struct RouteBookkeeping {
    float lengthLimit = kUsualRouteLimit;
    std::int32_t arrivalTick = 0;
    std::uint8_t triedOnce = 0;
    std::uint8_t waitingAllowed = 0;
    std::uint8_t notPlayerOwned = 0;
    std::uint8_t reserved = 0;
};

// What the world knows of a spell's class: the cast time, the projectile
// and whether the spell needs sight or is heard.
struct SpellClassInfo {
    std::int32_t castTime = 0;
    std::int32_t projectileKind = 8;
    float projectileSpeed = 0.0f;
    bool needsSight = true;
    bool silent = false;
};

// What the half needs of the server world it runs in. The world implements
// it and installs a locator; tests install their own.
class IUnitServerWorld {
public:
    virtual ~IUnitServerWorld() = default;
    virtual std::int32_t GetTick() const = 0;
    // While paused a player's move order is planned at once, so the player
    // sees the route.
    virtual bool IsPaused() const = 0;
    // The zone's AI map; none while no zone is loaded.
    virtual CAIMap* GetAIMap() = 0;
    virtual IRouteObjects* GetRouteObjects() = 0;
    // The number of units in the zone (bounds the walk of a waiting chain).
    virtual int CountUnits() = 0;
    // The player's god mode (no mana used by running).
    virtual bool IsGodMode(IUnitPlayer* /*player*/) { return false; }
    // Order feedback to a unit's owning player: kind, flag, the route or
    // none, the target point and the tick estimate.
    // Every player that sees the unit learns that its body has fallen.
    virtual void AnnounceBodyFallen(CUnit& /*unit*/) {}
    // The player's alert state: 0 while none of its units perceives danger.
    virtual int GetAlertState(IUnitPlayer* /*player*/) { return 0; }
    // The world's night level (0 noon .. 1 full night) and light factor.
    virtual float GetNightLevel() const { return 0.0f; }
    virtual float GetLightFactor() const { return 1.0f; }
    virtual void SendOrderFeedback(CUnit& /*unit*/, int /*kind*/, int /*flag*/, const CRoute* /*route*/,
                                   const Vector3& /*point*/, float /*ticks*/) {}
    // What the units' brains ask: raise an alarm at a point (not forced), the
    // point of a raised alarm, and the world's active set.
    virtual void InvokeAlarm(int /*number*/, const Vector3& /*at*/) {}
    virtual bool GetAlarmPoint(int /*number*/, Vector3& /*out*/) { return false; }
    virtual void ActivateUnit(CUnit& /*unit*/) {}
    // Where a saved half finds its carried items and its effect object by
    // key; none while the world has no such objects.
    virtual CBaseManager* GetItemObjects() { return nullptr; }
    virtual CBaseManager* GetEffectObjects() { return nullptr; }

    // ---- combat (unit_server_strike.cpp) ----
    // The difficulty level 0..2 the rules scale unnamed units by.
    virtual int GetDifficulty() const { return 0; }
    // The god-mode byte of a player (2 and above: blows deal the default hit).
    virtual int GetGodModeLevel(IUnitPlayer* /*player*/) { return 0; }
    // A projectile from `from` carrying the blow to `target`; false when no
    // projectile can be made (the blow is lost).
    virtual bool ShootArrow(CUnit& /*shooter*/, CMapObject& /*target*/, const Vector3& /*from*/,
                            const HitRecord& /*blow*/) {
        return false;
    }
    // A spell applied by the world: from `caster` at `origin` to the target
    // (or none) at `targetPoint`.
    virtual void ApplySpell(CSpell& /*spell*/, CUnit& /*caster*/, const Vector3& /*origin*/,
                            CMapObject* /*target*/, const Vector3& /*targetPoint*/) {}
    // The cast's particle effect of type id `effectType`, carried by the
    // unit; false when the world makes none.
    virtual bool GetSpellClassInfo(const CSpell& /*spell*/, SpellClassInfo& /*out*/) { return false; }
    virtual bool ShowCastEffect(CUnit& /*unit*/, int /*effectType*/) { return false; }
    virtual void RemoveCastEffect(CUnit& /*unit*/) {}
    // A noise the unit makes (kind 26 for blows and casts).
    virtual void EmitNoise(CUnit& /*unit*/, float /*loudness*/, int /*kind*/) {}
    // Whether the world's list of bodies' belongings lets the player (or
    // anyone, for none) take the body's belongings.
    virtual bool CanLootBody(CMapObject& /*body*/, IUnitPlayer* /*player*/) { return false; }
    // Whether the player's seen set holds the object.
    virtual bool PlayerSees(IUnitPlayer* /*player*/, CMapObject& /*object*/) { return true; }
    // The unit spent `spent` charges of the item: the world keeps it ticking
    // (it recharges) and the owning player's copy loses as much.
    virtual void MarkItemChanged(CUnit& /*unit*/, IUnitItem& /*item*/, float /*spent*/) {}

    // The melee blow's 15-bit sequence (the run-time library's rule), one
    // per world so that a fight repeats for a seed.
    std::int32_t DrawBlowRandom() {
        blowState_ = blowState_ * 214013u + 2531011u;
        return static_cast<std::int32_t>((blowState_ >> 16) & 0x7FFFu);
    }
    void SeedBlowRandom(std::uint32_t seed) { blowState_ = seed; }

    // What hits, deaths and skills reach in the world; none while the world
    // has none of it (unit_hit_world.h).
    virtual IUnitHitWorld* GetHitWorld() { return nullptr; }

private:
    std::uint32_t blowState_ = 1;
};

// Cast slots come from players' messages: a quick slot (bit 31 set) must
// be 0..3 once the bit is cleared, a spell-item slot 0..7.
bool IsCastSlotValid(std::int32_t slot);
// The wait for the next blow, stretched by a change of the unit's speed of
// action: the tick of the next blow after `before` actions became `after`.
std::int32_t StretchStrikeTick(std::int32_t now, std::int32_t strikeTick, float before, float after);
// The movement layer class of a body width and height.
int MovementLayerClass(float width, float height);

using UnitServerWorldLocator = IUnitServerWorld* (*)(CBaseManager* manager);
// Returns the previous locator.
UnitServerWorldLocator SetUnitServerWorldLocator(UnitServerWorldLocator locator);
IUnitServerWorld* FindUnitServerWorld(const CBaseObject& object);

struct SavedServerHalf;

// Bit of a unit's flags word set while its owner-order motivation looks for
// something to attack: its standpoint routes then search near by.
inline constexpr std::int32_t kUnitSearchingFlag = 1 << 26;

// The format version a half's saved state is written at, and the oldest
// one it reads.
inline constexpr std::int32_t kServerHalfSaveVersion = 113;
inline constexpr std::int32_t kServerHalfOldestVersion = 66;

class CUnitServer : public CUnitSpecific, public IUnitBrainHost, public IAttackUnit {
public:
    static constexpr int kClassCode = 62;
    using SequenceEndCallback = void (*)(CUnit* unit);

    CUnitServer();
    ~CUnitServer() override;
    CUnitServer(const CUnitServer&) = delete;
    CUnitServer& operator=(const CUnitServer&) = delete;

    // ---- the half interface ----
    int Init() override;
    void Done() override;
    void Reset() override;
    int Segment() override;
    const char* GetClassName() const override { return "CUnitServer"; }
    int GetClassCode() const override { return kClassCode; }
    CRoute* GetRoute() override { return &route_; }
    int GetConsiderLevel() override;
    int SelectWeapon(int index) override;
    bool WearsOuterArmor() override;
    bool WearsBodyArmor() override;
    int GetCombatParams(CombatParams& out) override;
    // The parameter block the unit keeps; none while the half has no unit.
    const CUnitStats* GetStats() override;
    int GetTameState() override { return tameState_; }
    void OnEnemiesChanged() override;
    void OnObjectRemoved(CMapObject* object) override;
    int Recalculate(int refreshMaximum) override;
    void RepackParameters() override;
    void UpdateMovementLayers() override;
    void UpdatePerceptionFactors() override;
    CUnitServer* AsServerHalf() override { return this; }

    // ---- the saved state (unit_server_save.cpp) ----
    void Save(CStream& stream) override;
    // Reads and takes in the saved state; a refused image leaves the half as
    // it was and clears the stream's good flag.
    void Load(CStream& stream) override;
    bool ReadSaved(CStream& stream) override;
    void ApplySaved() override;
    void DropSaved() override;
    // The route's motion plan again from the unit's (after a load).
    void RefreshMotion() override;
    // The reason the last refused image gave.
    const std::string& GetLoadError() const { return loadError_; }

    // ---- what the attack options ask (unit_server_attack.cpp) ----
    bool HasNameDerivedId() override;
    int GetStatisticsClass() override;
    float GetAttackRange() override;
    float GetNaturalRange() override;
    void FillNaturalDamage(std::int16_t (&record)[1 + kDamageKinds]) override;
    bool GetSlotSpell(int slot, AttackSpellValues& out) override;
    void FillSpellDamage(int slot, std::int16_t (&record)[1 + kDamageKinds]) override;
    float GetRouteLimit(float distance) override;
    bool PlanStandpoint(CMapObject& object, float limit, float approach, Vector3& end) override;
    bool CanAttackObjectFrom(const Vector3& from, CMapObject& object, std::int32_t slot) override;
    void OrderUseOnObject(std::int32_t slot, CMapObject& object) override;
    void GetArmour(std::int16_t (&armour)[kDamageKinds]) override;
    std::int32_t GetCurrentHitPoints() override;
    std::int32_t GetMaximumHitPoints() override;
    std::int32_t GetEffectiveMaxHitPoints() override;
    std::int32_t GetUnitActionState() override { return actionState_; }
    bool IsOnGroundLayer() override;
    float GetPrototypeHeight() override;
    CUnitLogic* GetAttackBrain() override { return &logic_; }

    // ---- what the brain asks ----
    CMapObject* GetBrainUnit() override;
    bool GetMoveTarget(Vector3& out) override;
    bool IsOrderDone() const override { return orderDone_ != 0; }
    // The rest of what the brain asks (unit_server_brain.cpp).
    IPerceptionUnit* GetBrainPerceptionUnit() override;
    std::int32_t GetHalfActionState() const override { return actionState_; }
    std::int32_t GetOrderType(bool pending) const override { return (pending ? pending_ : current_).type; }
    CMapObject* GetOrderTarget(bool pending) const override;
    bool HasMoveEnded() const override { return orderDone_ != 0; }
    void SetAlertFlag(bool on) override { brainAlert_ = on ? 1 : 0; }
    bool GetBrainAlertFlag() const { return brainAlert_ != 0; }
    float GetSizeValue() const override;
    bool GetMoveDestination(Vector3& out) override;
    bool CanKeepRangedDistance() override;
    bool IsHurtByHazards() override;
    bool IsPlayerUnit() const override;
    void OrderTurn(const Vector3& direction, std::int32_t parameter) override;
    void OrderRest() override { Rest(); }
    void StopOrders() override;
    void OrderAttack(CMapObject& target, std::int32_t hitLocation, std::int32_t parameter,
                     std::int32_t flags) override;
    bool CanReachTarget(CMapObject& target) override;
    bool CanReachTargetFrom(const Vector3& from, CMapObject& target) override;
    void OrderAct(std::int32_t kind, CMapObject& object, CMapObject* item, std::int32_t parameter) override;
    void OrderUseAtPoint(std::int32_t slot, const Vector3& point, std::int32_t parameter) override;
    bool IsObjectMoving(CMapObject& object) override;
    Vector3 PredictObjectPosition(CMapObject& object, std::int32_t tick) override;
    std::int32_t GetWorldTick() const override { return Now(); }
    void InvokeAlarm(std::int32_t number, const Vector3& at) override;
    bool GetAlarmPoint(std::int32_t number, Vector3& out) override;
    void ActivateInWorld() override;

    // ---- order setters (all write the pending order) ----
    void Stop();
    void OrderMoveTo(const Vector3& point, bool run, bool passThrough, float lengthLimit) override;
    // The move of a leader whose group is not gathered: the group keeps to
    // the run flag given here (the owner-order motivations pass 0, a walk),
    // whatever the owner asked.
    void OrderMoveWithGroup(const Vector3& point, std::int32_t options, std::uint8_t run, float lengthLimit);
    bool PlanMoveNow(const Vector3& point, bool passThrough, bool run, float lengthLimit);
    void OrderRotateTo(const Vector3& point, std::int32_t value);
    bool PlayAnimation(const char* name);
    void Rest();
    void SetPosture(std::int32_t posture);
    void SetWantedWeapon(std::int32_t slot);
    void ResetMotion();
    void FinishOrder();
    // The action orders; each answers 1 when the order was made.
    int OrderAttack(CMapObject* target, std::int32_t location, bool run, int eventCode);
    int OrderCastAtPoint(std::int32_t slot, const Vector3& point, bool run);
    int OrderCastAtObject(std::int32_t slot, CMapObject* target, bool run);
    int OrderScience(CMapObject* target, std::int32_t extra, bool run);
    int OrderSteal(CMapObject* target, bool run);
    int OrderTame(CMapObject* target, bool run);
    int OrderLootBody(CMapObject* target, bool run);
    // Whether an order can be carried out, with order feedback and the unit
    // event `eventCode` (-1 for none) to a player's unit.
    bool ValidateOrder(CUnitOrder& order, int eventCode);
    bool FindSciencePlace(CUnitOrder& order, CRoute& out);

    // ---- the order step ----
    void PromotePendingOrder();
    void ReadPostureState();
    bool StartPendingOrder();
    void ProcessOrders();
    void ReportRoute(const CRoute& route, bool planned);

    // ---- movement, posture and turning ----
    bool PlanRouteTo(const Vector3& point, float lengthLimit);
    // Takes out of the sector grid the units a plan of a player's unit may
    // ignore; the caller puts them back.
    void ClearFriendsForPlan(std::vector<CMapObject*>& list, const Vector3& point, bool passThrough);
    void FollowRoute();
    void CheckRunning();
    // While a player's unit runs (god mode aside) it spends 1/150 of its
    // largest mana each tick; out of mana it stops wanting to run.
    void DrainRunningMana();
    // Running may start: mana left, or no player, or god mode.
    bool HasManaToRun();
    void StandStill();
    bool ApplyPostureChange();
    bool CanTakePosture(std::int32_t posture);
    void SetDead(bool dead);
    void SetMovingMark(bool moving);
    void SetWantedPosture(std::int32_t posture);
    void SetActionState(std::int32_t state);
    // Follows the chain of units that `other` waits for. True when it comes
    // back to this unit; it ends at the first unit seen twice and after as
    // many steps as the zone has units.
    bool WaitChainReturns(CUnitServer& other);

    // ---- the action step ----
    void StepActionState();

    // ---- actions: planning, pursuit, the strike (unit_server_action.cpp,
    // unit_server_strike.cpp) ----
    void ContinueAction();
    void StartAction();
    bool PlanAction(const CUnitOrder& order, ActionPlan& plan);
    void Pursue();
    float GetActionRange(const CUnitOrder& order);
    struct AimData {
        Vector3 point{0.0f, 0.0f, 0.0f};
        CMapObject* unit = nullptr;
        float minDistanceSquared = 0.0f;
        float eyeHeight = 0.0f;
    };
    bool GetAimData(const CUnitOrder& order, AimData& aim);
    bool CanStrikeFrom(const CUnitOrder& order, const Vector3& target, std::int32_t tick);
    float EstimateTicksToRange(const CUnitOrder& order, const CRoute& route);
    bool ProbeAction(const CUnitOrder& order);
    bool CanReachTargetHeight(const CUnitOrder& order);
    bool CanReachTarget(const CUnitOrder& order);
    bool CanReachTargetFrom(const CUnitOrder& order, const Vector3& point);
    // A body that may not be looted now: kept by the world for someone
    // else, or being looted by a seen friend.
    bool IsBodyBeingLooted(CMapObject& body);
    bool IsChangingPostureForAction() const { return postureForAction_ != 0; }
    void BeginAction(bool track, std::uint8_t tag);
    void StepAction();
    void EndAction(bool immediate);
    bool IsActionValid();
    bool HasTimeBeforeStrike(std::int32_t ticks) const;
    void DeliverAction(std::int32_t hitLocation);
    void DeliverMeleeBlow(CMapObject* target, const HitRecord& blow);
    int BuildBlow(HitRecord& blow, bool backstab, std::int32_t hitLocation, bool calledShot);
    void DeliverCast();
    void ApplyWeaponSpell(CMapObject* target);
    void ApplyArmourSpells(bool hit);
    bool CanPayForCast(const CUnitOrder& order);
    // The attack roll of `attacker` against this unit.
    float EstimateAttack(CUnitServer& attacker, bool noWeight);
    // The hit decision of this unit for a blow of `attacker`: true for a hit.
    bool DecideHit(HitRecord& blow, CUnitServer* attacker);
    bool IsHostileOrder() const;
    float GetWeaponReach() const;
    bool WieldsRangedWeapon() const;
    bool IsRangedFighter() const;
    void GetDamageByKind(std::int16_t (&out)[8]) const;
    void GetSpellDamageByKind(std::int32_t slot, std::int16_t (&out)[8]) const;
    IUnitItem* GetCastQuickItem(std::int32_t slot) const;
    bool IsInstantQuickItem(std::int32_t slot) const override;
    CSpell* GetOrderSpell(std::int32_t slot) const;
    // The half is attacking: its current order is an attack, or the cast of
    // a hostile spell (prototype index below 9, or 26) at a point or object.
    bool IsAttacking() const;
    // The weapon the unit wields (its current slot 0..3), or none.
    IUnitItem* GetWieldedWeapon() const;
    const HitRecord& GetBlowRecord() const { return blow_; }
    std::int32_t GetPursuitTick() const { return pursuitTick_; }
    // An act order's strike: the skill used on the target (UseSkill).
    virtual void DeliverAct(CMapObject* target);
    // The hit entry that carries the blow: a blow of `attacker` reaches this
    // unit (OnAttacked).
    virtual int TakeBlow(const HitRecord& blow, CUnit* attacker, CMapObject* attackingObject);

    // ---- the tick and unit events ----
    // Sends unit event `code` (0..41 or 48) to the owning player; 0 when
    // nothing was sent.
    int NotifyPlayer(int code);
    // The items whose spell works by itself that the unit carries in use
    // (every item it holds but weapons it does not wield): items newly
    // listed start with no wait, items no longer held leave the list.
    void RebuildSpellItems();
    // Each listed item whose wait is over pays its spell's cost from its
    // charges and casts the spell on the unit; healing only when the unit
    // is hurt, one healing item a tick.
    void TickSpellItems();
    // The parameter block's regeneration: mana only while the unit stands
    // without an order; a change is recalculated and replicated.
    void Regenerate();

    // A digest of what replays must repeat: postures, the replicated
    // animation state, the action state, orders and the route.
    std::uint64_t StateDigest() const;

    // ---- fields ----
    const CUnitOrder& GetCurrentOrder() const { return current_; }
    const CUnitOrder& GetPendingOrder() const { return pending_; }
    std::int32_t GetActionState() const { return actionState_; }
    const PostureState& GetCurrentPosture() const { return currentPosture_; }
    const PostureState& GetWantedPosture() const { return wantedPosture_; }
    const AnimSequence& GetCurrentSequence() const { return currentSequence_; }
    const AnimSequence& GetSavedSequence() const { return savedSequence_; }
    const ActionPlan& GetActionPlan() const { return actionPlan_; }
    ActionPlan& GetActionPlan() { return actionPlan_; }
    const RouteBookkeeping& GetRouteBookkeeping() const { return routeBook_; }
    bool IsHeldThisTick() const { return held_ != 0; }
    bool IsDelayedThisTick() const { return delayed_ != 0; }
    bool IsUnreachable() const { return unreachable_ != 0; }
    bool IsWaiting() const { return waiting_ != 0; }
    CMapObject* GetBlockingUnit() const;
    std::int32_t GetIdleCounter() const { return idleCounter_; }
    void SetIdleCounter(std::int32_t n) { idleCounter_ = n; }
    float GetFallSpeed() const { return fallSpeed_; }
    const float* GetPerceptionFactors() const { return perception_; }
    std::int32_t GetStepNoiseMask() const { return stepNoiseMask_; }
    std::int32_t GetRunCheckCounter() const { return runCheck_; }
    bool GetReplanFlag() const { return replan_ != 0; }
    std::int32_t GetRequestedAnimation() const { return requestedAnimation_; }
    void SetRequestedAnimation(std::int32_t key) { requestedAnimation_ = key; }
    bool IsInterrupted() const { return interrupted_ != 0; }
    void SetSequenceEndCallback(SequenceEndCallback callback) { sequenceEnd_ = callback; }
    const std::list<CarriedSpellItem>& GetSpellItems() const { return spellItems_; }
    // ---- activity in the server world ----
    // Set while the server world keeps the unit in its active-object table.
    bool GetActivity() const { return activity_ != 0; }
    void SetActivity(bool active) { activity_ = active ? 1 : 0; }
    // The tick's idle rule: a wanted combat stance, an enemy in sight or an
    // always-active behaviour record keeps the unit ticking.
    bool IsBusy() const;
    // No save holds the activity byte: after a load it is set when the unit
    // is busy by the tick's rule, sees a living enemy, has an order other
    // than standing left, or is doing something other than standing or
    // stopping. Returns the byte.
    bool DeriveActivity();
    CUnitLogic& GetLogic() { return logic_; }
    const CUnitLogic& GetLogic() const { return logic_; }
    CAlarmState& GetAlarmState() { return alarm_; }
    std::int32_t GetNextStrikeTick() const { return nextStrikeTick_; }
    void SetNextStrikeTick(std::int32_t t) { nextStrikeTick_ = t; }
    // The world tick the half runs by (0 outside a server world).
    std::int32_t Now() const;
    IUnitServerWorld* GetServerWorld() const;
    CAIMap* GetAIMap() const;

    // Animation choice (unit_server_anim.cpp)
    // The clock: the current sequence (start unset becomes now) is advanced
    // and its head shown; AdvanceAnimation tells whether a step ended.
    void StartSequence(const AnimSequence& sequence);
    bool AdvanceAnimation();
    void ApplyAnimationHead();
    // Last in every tick.
    void TickAnimation();
    // One-off (action state 3) and endless (4) sequences: the unit stands
    // still while they play.
    void PlaySequenceOnce(const AnimSequence& sequence);
    void PlaySequenceEndless(const AnimSequence& sequence);
    void PlaySequence(const AnimSequence& sequence, std::int32_t actionState);
    // After an order ends: the stand sequence, at a random phase of 0..50
    // ticks when the unit shows nothing yet.
    void StartIdleStand();
    // Ticks of a record: its frames (or strike frame) over the unit's speed
    // factor for the record's class; 0 without a record.
    std::int32_t GetRecordTicks(const AnimationRecord* record) const;
    std::int32_t GetStrikeTicks(const AnimationRecord* record) const;
    // The unit's record for a key; records at the marker indices 254 and
    // 255 count as missing (one trace line per model).
    const AnimationRecord* FindKeyedRecord(std::uint32_t key, bool fallback);
    std::uint32_t GetWeaponBit() const;
    std::uint32_t GetPostureBits(const PostureState& state) const;
    // A unit of kind 50 standing without combat stance.
    bool IsStandingRelaxed(const PostureState& state) const;
    // The builders append to the caller's sequence.
    void BuildStandSequence(AnimSequence& out);
    // The cached stand sequence (start unset), rebuilt when its key changed.
    const AnimSequence& GetStandSequence();
    // Rotate orders: starts the stand sequence outside action states 0..2.
    void StartStandSequence();
    std::uint32_t WalkKey(bool endless) const;
    bool BuildWalkCycle(AnimSequence& out, bool endless);
    const AnimSequence& GetWalkSequence();
    bool BuildTransition(AnimSequence& out, const PostureState& from, const PostureState& to);
    bool BuildReactionSequence(AnimSequence& out, std::uint32_t direction, bool fall, bool walking);
    // The attack, cast or act sequence and the ticks from its start to the
    // strike; false when no record was found for the action itself.
    bool BuildActionSequence(AnimSequence& out, std::int32_t type, std::uint32_t parameter,
                             std::int32_t& strikeTicks);
    bool BuildCastSequence(AnimSequence& out, std::int32_t castTicks, std::int32_t& strikeTicks);
    // A melee blow at the order's target: settles the plan's hit location
    // (the order's, or one drawn when it names none) and builds the attack
    // by the height the blow lands at (heroes) or the reach (others).
    bool BuildMeleeSequence(ActionPlan& plan, const CUnitOrder& order, CMapObject* target, AnimSequence& out,
                            std::int32_t& strikeTicks);
    // The side an attacker strikes from: 0 for none.
    std::uint32_t GetHitDirectionKey(CMapObject* attacker) const;
    // Interruptions by the requested animation: while standing or turning
    // (true when the reaction started and the unit waits for it) and while
    // walking (true when the reaction was joined to the walk cycle).
    bool PlayRequestedAnimation();
    bool InterruptWalk();
    // End of animation choice

    // Hits, healing and death (unit_server_hits.cpp)
    // A hit on the unit: 1 when damage reached it. `attacker` is the unit
    // that strikes (its weapon wears), `attackingObject` the one on whose
    // behalf the hit is made.
    int OnAttacked(HitRecord& hit, CMapObject* attacker, CMapObject* attackingObject) override;
    int OnHealed(float amount) override;
    void OnDamagedToDeath(CMapObject* killer, std::int32_t directionOverride);
    void OnMurderSeen(const std::vector<CMapObject*>& nearby, CUnit& seen, CUnit& killer);
    void ClaimEnemies(CUnit& claimer, std::uint32_t sides);
    void ExchangeEnemyClaims();
    void AddEnemySides(std::uint32_t sides);
    std::uint32_t GetKnownEnemySides() const { return knownEnemySides_; }

    // Upkeep (unit_server_upkeep.cpp)
    void UpdateArmourSummary();
    const ArmourSummary& GetArmourSummary() const { return armourSummary_; }
    void SetArmourSummary(const ArmourSummary& summary) { armourSummary_ = summary; }
    bool PutOnArmor(std::uint32_t itemId) override;
    bool TakeOffArmor(int armorKind) override;
    void TakeOffAllArmor() override;
    int OnEquipmentChanged() override;
    int OnMorphChanged() override;
    int UpdateEffectFlags() override;
    int RefreshPerception() override;
    void SetStats(const CUnitStats& stats);
    void GetStats(CUnitStats& out) const;
    void AddExperience(float amount);

    // Skills and taming (unit_server_skills.cpp)
    void UseSkill(CMapObject* target);
    int TameStep(CUnit& tamer, float tamerSkill);
    void Untame();
    std::int32_t GetSideBeforeTaming() const { return sideBeforeTaming_; }
    std::int32_t GetTamerSide() const { return tamerSide_; }

protected:
    void ClearPending() { pending_.Clear(); }
    void ClearCurrent() { current_.Clear(); }
    bool LeaveGrid();
    void EnterGrid();
    void RecomputeLayer();
    void DropEffect();
    void TellRouteChanged();
    bool StandRoute();
    bool TryPlan(const Vector3& point, float lengthLimit);
    void SwitchWeapon();
    const AnimationRecord* FindRecordByName(const char* name) const;

    // What the orders, routes and actions ask the animation choice to show
    // (unit_server_anim.cpp).
    // The stand sequence after an order ends; at a random phase of 0..50
    // ticks when the unit shows nothing, so idle units do not move in step.
    void ShowStand(bool randomPhase);
    // The stand sequence while a rotate order turns the unit.
    void ShowStandForTurn();
    // The walk sequence as the route starts moving; with `resumeOnly` only
    // when the current sequence is not the same single step.
    void ShowWalk(bool resumeOnly);
    // The transition between two posture states, played once.
    void ShowTransition(const PostureState& from, const PostureState& to);
    void PlayOrderAnimation(std::int32_t index, bool endless);
    // A requested reaction while following a route; true ends the step.
    bool HandleRequestedWhileMoving(bool turning);
    void HandleRequestedWhileStanding();
    // The saved sequence back after an interruption.
    void ResumeSavedSequence();
    void RunAnimationClock();

    std::uint8_t held_ = 0;
    std::uint8_t delayed_ = 0;
    AnimSequence currentSequence_;
    CRoute route_;
    // The route's motion plan as the half evaluates it each tick.
    CMotionPlan plan_;
    RouteBookkeeping routeBook_;
    ActionPlan actionPlan_;
    HitRecord blow_;
    std::uint8_t interrupted_ = 0;
    std::uint8_t unreachable_ = 0;
    std::uint8_t replan_ = 0;
    std::uint8_t resume_ = 0;
    AnimSequence savedSequence_;
    std::int32_t requestedAnimation_ = -1;
    std::int32_t actionState_ = kActionStopped;
    PostureState currentPosture_;
    PostureState wantedPosture_;
    std::int32_t runCheck_ = 0;
    CObjectRef effect_;
    std::int32_t layerRefreshTick_ = -1;
    std::int32_t nextStrikeTick_ = 0;
    std::int32_t pursuitTick_ = 0;
    std::uint8_t orderDone_ = 0;
    std::uint8_t deathHandled_ = 0;
    std::uint8_t postureForAction_ = 0;
    std::uint8_t activity_ = 0;
    CUnitOrder current_;
    CUnitOrder pending_;
    std::uint8_t waiting_ = 0;
    CObjectRef blocking_;
    float fallSpeed_ = 0.0f;
    // Step loudness, hearing, visibility, sight.
    float perception_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::int32_t tameState_ = 0;
    std::int32_t sideBeforeTaming_ = -1;
    std::int32_t tamerSide_ = -1;
    std::int32_t stepNoiseMask_ = 15;
    CStimulusTrace* lastStep_ = nullptr;
    std::list<CarriedSpellItem> spellItems_;
    std::int32_t idleCounter_ = 0;
    std::int32_t walkKey_ = kUnsetAnimationKey;
    AnimSequence walkSequence_;
    std::int32_t standKey_ = kUnsetAnimationKey;
    AnimSequence standSequence_;
    SequenceEndCallback sequenceEnd_ = nullptr;
    std::uint32_t knownEnemySides_ = 0;
    ArmourSummary armourSummary_;
    // Set while the unit refits or clears its effects to die.
    std::uint8_t refitBlocked_ = 0;
    // A rest order that cannot start is reported once.
    std::uint8_t restRefusalSent_ = 0;
    CUnitLogic logic_;
    CAlarmState alarm_;
    std::uint8_t brainAlert_ = 0;
    // A saved state read and checked, waiting to be taken in.
    std::unique_ptr<SavedServerHalf> saved_;
    std::string loadError_;
};
