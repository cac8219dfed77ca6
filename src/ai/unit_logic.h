// A unit's brain, held by its server half. Each tick it perceives, runs its
// alarm countdown, lets its motivations bid, hands control to the strongest
// and advances the action that turns the decision into orders for the half.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ai/attack_options.h"
#include "ai/motivations.h"
#include "ai/perception.h"
#include "ai/unit_ai_params.h"
#include "ai/unit_brain_host.h"
#include "foundation/object_ref.h"
#include "foundation/ref_object.h"

class CMapObject;
class CStream;
class IObjectResolver;

// Brain action states.
enum BrainAction : std::int32_t {
    kBrainIdle = 0,
    kBrainMoveOrTurn = 1,
    kBrainWalkAndLook = 2,
    kBrainAttack = 3,
    kBrainUse = 4,
    kBrainActOn = 5,
    kBrainApproach = 6,
};

// Action parameter values of the walk-and-look action.
inline constexpr std::int32_t kNoStopRunning = -10000;
inline constexpr std::int32_t kTurningToStop = -9999;

class CUnitLogic : public IPerceptionBrain {
public:
    CUnitLogic();
    ~CUnitLogic() override;
    CUnitLogic(const CUnitLogic&) = delete;
    CUnitLogic& operator=(const CUnitLogic&) = delete;

    // ---- binding and clearing ----
    // Marks the home points unset when the owner changes.
    void SetOwner(IUnitBrainHost* host);
    void Bind(IUnitBrainHost* host) { SetOwner(host); }
    IUnitBrainHost* GetHost() const { return host_; }
    // The state after construction (the owner is kept apart: see SetOwner).
    void Clear();
    // Motivations dropped, ranges and reaction factor reset.
    void Reset();
    // Reset, then action, perception record, action point and references cleared.
    void ClearAll();
    void ResetTargets() { ClearAll(); }

    // ---- the tick ----
    void ChooseMotivation();

    // ---- motivations ----
    void AddMotivation(CMotivation* motivation);
    void RemoveMotivationsOfKind(std::int32_t kind);
    CMotivation* FindMotivation(std::int32_t kind) const;
    CPatrolMotivation* FindPatrolMotivation() const;
    // The first Player motivation (kind 6); the units library gives it its type.
    CMotivation* FindPlayerMotivation() const { return FindMotivation(kMotivationPlayer); }
    CMotivation* GetCurrentMotivation() const;
    // The current motivation's kind, -1 for none.
    std::int32_t GetCurrentKind() const;
    const std::vector<CRefHandle>& GetMotivations() const { return motivations_; }

    // ---- behaviour records ----
    // With no records the brain builds from one default record (a sentry at
    // the unit's position) and keeps it.
    void SetBehaviourRecords(const CUnitAIParams* records, std::size_t count);
    void BuildMotivations(const CUnitAIParams& record, std::int32_t index);
    void SwitchRecord(std::int32_t alarm);
    // Forgets what the unit perceived and builds again from the current
    // record; from record 0 when there is none at that index.
    void RebuildMotivations();
    // Replace the motivation set, not the records: a guard (a negative
    // radius takes the rule constant) or a sentry at the point, with the
    // alert kinds of reaction 0.
    void SetGuardBehaviour(const Vector3& point, float radius);
    void SetSentryBehaviour(const Vector3& point);
    const std::vector<CUnitAIParams>& GetBehaviourRecords() const { return records_; }

    // ---- persistence ----
    // Stream versions from which parts of the brain are read.
    static constexpr std::int32_t kLookFlagVersion = 68;
    static constexpr std::int32_t kRecordIndexVersion = 113;

    // The brain as a stream holds it, read whole before it is taken in.
    // References are already resolved.
    struct SavedImage {
        SavedImage();
        ~SavedImage();
        SavedImage(SavedImage&&) noexcept;
        SavedImage& operator=(SavedImage&&) noexcept;

        std::int32_t version = 0;
        std::int32_t actionState = kBrainIdle;
        Vector3 actionPoint;
        std::vector<LookStop> lookList;
        std::int32_t actionParameter = kNoStopRunning;
        CObjectRef target;
        CObjectRef attacker;
        float callForHelpRadius = 10.0f;
        float nearRange = 100000.0f;
        float farRange = 100000.0f;
        float reactionFactor = 1.0f;
        Vector3 previousHome;
        Vector3 home;
        std::int32_t alarmMode = 0;
        std::vector<CRefHandle> motivations;
        std::int32_t currentIndex = -1;
        std::unique_ptr<CPerceptionRecord> record;
        std::uint8_t alarmFlag = 0;
        std::int8_t alarmNumber = 0;
        std::vector<CUnitAIParams> records;
        std::int32_t alarmCountdown = 1;
        std::uint8_t alwaysActive = 0;
        bool hasAttackOptions = false;
        CAttackOptions attackOptions;
        std::uint8_t recordIndex = 0;
    };

    // Writes the whole brain in the newest layout.
    void Save(CStream& stream) const;
    // Reads a brain image of the stream's version. False, with the reason,
    // when the stream ends early, a count is more than the bytes left can
    // back, a motivation kind is unknown, the current index names no
    // motivation, or a value cannot be what its field holds: the brain has
    // then not changed. Keys name objects of `world`.
    static bool ReadImage(CStream& stream, IObjectResolver& world, SavedImage& out, std::string* error = nullptr);
    // Takes a read image in whole, in place of everything but the owner.
    void ApplyImage(SavedImage&& image);
    // Both steps; the brain changes only when the whole image reads.
    bool Load(CStream& stream, IObjectResolver& world, std::string* error = nullptr);

    // ---- actions ----
    void StopAction();
    void MoveTo(const Vector3& point, bool run, bool passThrough);
    void RotateTo(const Vector3& point, std::int32_t turnParameter);
    void AttackTarget(CMapObject* object);
    void ActOnObject(CMapObject* object, std::int32_t kind, CMapObject* item, std::int32_t parameter);
    void UseAtPoint(std::int32_t slot, const Vector3& point, std::int32_t parameter);
    void ApproachObject(CMapObject* object);
    // Starts walk-and-look at the record's point and orders the move there.
    void StartWalk(const ActionPoint& record);
    void CopyActionPoint(const ActionPoint& record);
    void ReactToAttacker(CMapObject* object);
    void CallForHelp(const Vector3& point);
    void FindLookPoint(ActionPoint& record, const Vector3& bias, float stay, bool special);
    bool FindRandomPoint(const Vector3& centre, float radius, Vector3& out);
    bool IsNearHome(const Vector3& point, float distance) const;
    // Routes from the unit to the point within the limit: its cost and the
    // centre of its end tile. False when none was found.
    bool PlanRouteTo(const Vector3& point, float limit, std::int32_t& cost, Vector3& end);

    // ---- queries ----
    CMapObject* GetUnit() const;
    IPerceptionUnit* GetPerceptionUnit() const;
    // The perception step of a player's unit: per sense, how close the
    // hostile units around it are to noticing it (3.0 each when none is).
    void ComputeExposure(float out[5]) const;
    CAlarmState* GetAlarm() const;
    void RaiseAlarm(std::int32_t level);
    std::int32_t Now() const;
    // The unit's current or pending order is of this type.
    bool HasOrder(std::int32_t type) const;
    bool HasPlayerTarget() const { return GetPlayerTarget() != nullptr; }
    CMapObject* GetPlayerTarget() const;
    void ForgetObject(CMapObject* object);
    // The friendly units the brain sees, refreshed by its perception.
    const std::vector<CMapObject*>& GetSeenFriends() const { return seenFriends_; }
    void SetSeenFriends(std::vector<CMapObject*> friends) { seenFriends_ = std::move(friends); }
    void OnObjectRemoved(const CBaseObject* object);
    void RebuildAttackOptions() { attackOptions.Build(GetUnit()); }
    // Entries whose hostility changed are dropped by perception itself.
    void DropFlaggedEnemies() {}
    bool IsEnemyInSight() const { return enemyInSight != 0; }
    // A living enemy is among the objects the perception record holds as
    // seen: what the enemy-in-sight byte says once perception has run.
    bool SeesLivingEnemy() const;
    CPerceptionRecord& GetRecord() { return record; }
    const CPerceptionRecord& GetRecord() const { return record; }
    // A digest of what replays must repeat: action state, current kind,
    // alert, investigation point and the keys seen.
    std::uint64_t StateDigest() const;

    // ---- the perception brain ----
    int GetActionState() const override { return actionState; }
    CMapObject* GetTarget() const override;
    CMapObject* GetAggressionTarget() const override;
    bool HasActiveAggression() const override;

    // ---- state (read by the motivations and the tests) ----
    std::int32_t actionState = kBrainIdle;
    Vector3 actionPoint;
    std::vector<LookStop> lookList;
    std::int32_t actionParameter = kNoStopRunning;
    CObjectRef target;
    CObjectRef attacker;
    std::uint8_t alarmFlag = 0;
    std::int8_t alarmNumber = 0;
    std::uint8_t recordIndex = 0;
    std::uint8_t alwaysActive = 0;
    float callForHelpRadius = 10.0f;
    std::int32_t alarmMode = 0;
    std::int32_t alarmCountdown = 1;
    float nearRange = 100000.0f;
    float farRange = 100000.0f;
    float reactionFactor = 1.0f;
    Vector3 previousHome;
    Vector3 home;
    std::int32_t searchBackOff = 0;
    std::int32_t approachCounter = 0;
    CAttackOptions attackOptions;
    CPerceptionRecord record;
    std::uint8_t enemyInSight = 0;

    // Home points for a walk of the standing kinds: previous takes home (both
    // the point when previous was unset), home the point.
    void MoveHome(const Vector3& point);

private:
    void StepAction();
    void StepWalkAndLook();
    void StepAttack();
    void StepApproach();

    IUnitBrainHost* host_ = nullptr;
    std::vector<CRefHandle> motivations_;
    CRefHandle current_;
    std::vector<CUnitAIParams> records_;
    std::vector<CMapObject*> seenFriends_;
};

// The map object behind a reference, or none.
CMapObject* BrainMapObject(CBaseObject* object);
// Random helpers over the shared table: [0, 1) in steps of 2^-32, and [lo, hi).
double RandomUnit();
float RandomRange(float lo, float hi);
