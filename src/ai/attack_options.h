// The ways a unit can hurt an enemy or help an ally: its natural or weapon
// attack and one option per spell item it carries. The brain scores every
// option against every candidate and starts the best one the unit can carry
// out, preferring the attack it is already making.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/damage_kinds.h"
#include "foundation/vector_math.h"

class CStream;
class CMapObject;
class CUnitLogic;

// Option types.
enum AttackOptionType : std::int32_t {
    kOptionAttack = 0,
    kOptionDamage = 1,
    kOptionArea = 2,
    kOptionAreaOverTime = 3,
    kOptionEnemyEffect = 4,
    kOptionAllyEffect = 5,
    kOptionAllyEffectNear = 6,
    kOptionHeal = 7,
};

// Value 0 of a damage record: the natural attack or a spell.
inline constexpr std::int16_t kNaturalDamageMark = 0;
inline constexpr std::int16_t kSpellDamageMark = 32767;
// The spell-item slots a unit has.
inline constexpr int kAttackSpellSlots = 8;
// A score that makes a choice impossible.
inline constexpr float kInvalidScore = -1e30f;
// The lowest score a list starts from.
inline constexpr float kLowestScore = -1e20f;

struct CAttackOption {
    // Bytes of the option on a stream.
    static constexpr int kStreamSize = 40;
    // Bytes of an option of the offensive-only streams (versions 75 .. 89).
    static constexpr int kOldStreamSize = 24;

    std::int32_t type = kOptionAttack;
    std::int32_t slot = -1;
    float range = 0.0f;
    std::int32_t extraTargets = 0;
    // Area radius (types 2, 3), heal strength (type 7).
    float radius = 0.0f;
    // Duration (type 3), spell prototype index (types 4 .. 6).
    std::int32_t kindValue = 0;
    // Value 0 the mark, then the damage per damage kind.
    std::int16_t damage[1 + kDamageKinds] = {};

    bool operator==(const CAttackOption& o) const;
};

// The option type of a spell by its prototype index; -1 for none.
int AttackOptionTypeOfSpell(int prototypeIndex);

// A chosen option: the slot (-1 for a plain attack) and the object.
struct AttackChoice {
    std::int32_t slot = -1;
    CMapObject* object = nullptr;
    bool operator==(const AttackChoice& o) const { return slot == o.slot && object == o.object; }
};

// What a spell in a unit's spell-item slot offers the options.
struct AttackSpellValues {
    std::int32_t prototypeIndex = -1;
    float range = 0.0f;
    std::int32_t targetCount = 0;
    float areaRadius = 0.0f;
    float strength = 0.0f;
    std::int32_t duration = 0;
    // The spell is cast at a point on the ground, never at an object.
    bool castAtPoint = false;
};

// What the options ask of a unit, as the one that attacks and as the one
// attacked. The unit's server half implements it (see AsAttackUnit).
class IAttackUnit {
public:
    virtual ~IAttackUnit() = default;

    // ---- the attacker ----
    // Heroes and named units: their identifier is derived from a name.
    virtual bool HasNameDerivedId() = 0;
    // Statistics class 16 has no natural attack option.
    virtual int GetStatisticsClass() = 0;
    // The wielded weapon's reach, or the natural range when bare-handed.
    virtual float GetAttackRange() = 0;
    virtual float GetNaturalRange() = 0;
    virtual void FillNaturalDamage(std::int16_t (&record)[1 + kDamageKinds]) = 0;
    // False when the slot holds no spell.
    virtual bool GetSlotSpell(int slot, AttackSpellValues& out) = 0;
    virtual void FillSpellDamage(int slot, std::int16_t (&record)[1 + kDamageKinds]) = 0;
    // The search limit of a route over `distance`.
    virtual float GetRouteLimit(float distance) = 0;
    // Plans a route to the object, with the object out of the sector grid
    // while planning; the centre of the route's end tile on success.
    virtual bool PlanStandpoint(CMapObject& object, float limit, float approach, Vector3& end) = 0;
    // The attack (slot -1) or the use of the slot reaches the object from the point.
    virtual bool CanAttackObjectFrom(const Vector3& from, CMapObject& object, std::int32_t slot) = 0;
    // Uses the slot's spell or item on the object.
    virtual void OrderUseOnObject(std::int32_t slot, CMapObject& object) = 0;

    // ---- the attacked ----
    virtual void GetArmour(std::int16_t (&armour)[kDamageKinds]) = 0;
    virtual std::int32_t GetCurrentHitPoints() = 0;
    virtual std::int32_t GetMaximumHitPoints() = 0;
    virtual std::int32_t GetEffectiveMaxHitPoints() = 0;
    // The server half's action state.
    virtual std::int32_t GetUnitActionState() = 0;
    // On the ground movement layer.
    virtual bool IsOnGroundLayer() = 0;
    virtual float GetPrototypeHeight() = 0;
    // The unit's brain; none for a unit without one.
    virtual CUnitLogic* GetAttackBrain() = 0;
};

// The attack data behind a unit's map object, or none.
IAttackUnit* AsAttackUnit(CMapObject* object);

class CAttackOptions {
public:
    // Stream versions: none before 75, the offensive array alone before 90.
    static constexpr std::int32_t kFirstVersion = 75;
    static constexpr std::int32_t kFullVersion = 90;

    // Rebuilds both arrays and the best rating from the unit's equipment.
    void Build(CMapObject* unit);
    void Clear();

    void ChooseAttack(CUnitLogic& brain, AttackChoice& out, const std::vector<CMapObject*>& candidates,
                      const Vector3& position, int considerMode, bool standStill);
    void ConsiderAttack(CUnitLogic& brain, bool standStill);
    void StartAttack(CUnitLogic& brain, const AttackChoice& choice);
    AttackChoice GetCurrentAttack(const CUnitLogic& brain) const;
    bool IsChoiceValid(CUnitLogic& brain, const AttackChoice& choice) const;
    bool CanAttackFrom(CUnitLogic& brain, const AttackChoice& choice, bool standStill);
    float Evaluate(const Vector3& position, CMapObject& unit, const std::vector<CMapObject*>& list,
                   CMapObject* current, CMapObject& candidate, float threshold,
                   const CAttackOption& option) const;
    static float GetRating(const CAttackOption& option);

    // The option of a slot, offensive first; none when no option has it.
    const CAttackOption* FindOption(std::int32_t slot) const;

    // The image inside the brain's save.
    void Save(CStream& stream) const;
    // False, with the reason and the options unchanged, when the bytes cannot
    // back the counts or an option does not belong in its array; the stream
    // position is then undefined (the brain's whole load fails).
    bool Load(CStream& stream, std::int32_t version, std::string* error = nullptr);

    bool operator==(const CAttackOptions& o) const;

    std::vector<CAttackOption> offensive;
    std::vector<CAttackOption> support;
    float bestRating = 0.0f;

private:
    struct Standpoint {
        CMapObject* object = nullptr;
        Vector3 point;
    };
    bool CanAttackFrom(CUnitLogic& brain, const AttackChoice& choice, bool standStill,
                       std::vector<Standpoint>* known);
    // Standpoints planned within one choice: the standpoint depends on the
    // object alone, so each object is planned once however many options it has.
    std::vector<Standpoint> standpoints_;
};
