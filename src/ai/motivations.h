// What a unit wants: guard a spot, patrol, keep watch, follow, investigate,
// fight, look at corpses, flee. Every tick each motivation of a brain bids a
// power; the strongest acts by starting the brain's actions.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/object_ref.h"
#include "foundation/ref_object.h"
#include "foundation/vector_math.h"

class CBaseObject;
class CStream;
class CUnitLogic;
class IObjectResolver;

enum MotivationKind : std::int32_t {
    kMotivationGuard = 0,
    kMotivationPatrol = 1,
    kMotivationSentry = 2,
    kMotivationSuspection = 3,
    kMotivationAggression = 4,
    kMotivationCorpseWatcher = 5,
    kMotivationPlayer = 6,
    kMotivationFear = 7,
    kMotivationTamed = 8,
    kMotivationFollow = 10,
};

// The log name of a kind; empty for a kind no class has.
const char* MotivationKindName(std::int32_t kind);

class CMotivation;
// The owner-order kinds (Player, Tamed) live with the units, above this
// library: the units library installs their maker. Returns the previous one.
using OwnerMotivationMaker = CMotivation* (*)(std::int32_t kind);
OwnerMotivationMaker SetOwnerMotivationMaker(OwnerMotivationMaker maker);
// A new motivation of an owner-order kind; none for another kind or while
// no maker is installed.
CMotivation* MakeOwnerMotivation(std::int32_t kind);

// The mark of an unset point (in x).
inline constexpr float kUnsetPoint = -1313.0f;

// One look stop: face the heading, then stay.
struct LookStop {
    float heading = 0.0f;
    std::int32_t turnParameter = 0;
    float stay = 0.0f;
    // The unit plays its look-around action.
    std::uint8_t special = 0;
};

// A point with the look stops to perform there.
struct ActionPoint {
    Vector3 point;
    std::vector<LookStop> looks;
};

class CMotivation : public CSharedObject {
public:
    virtual std::int32_t GetPower(CUnitLogic& brain) = 0;
    virtual void Act(CUnitLogic& brain) = 0;
    virtual void Enter(CUnitLogic& brain) = 0;
    virtual void Leave(CUnitLogic& brain) = 0;
    virtual std::int32_t GetKind() const = 0;
    virtual bool IsPassive() const = 0;
    // Drops its references to an object that leaves the world.
    virtual void OnObjectRemoved(const CBaseObject* /*object*/) {}
    // The unit its owner told it to follow (owner-order kinds), or none.
    virtual CBaseObject* GetFollowedObject() const { return nullptr; }
    // The motivation's own fields in the brain's save, after its kind.
    virtual void Save(CStream& /*stream*/) const {}
    // Reads them into a motivation just made for its kind: false when the
    // stream ends early or a value cannot be one of the kind's; the stream's
    // version says which fields it holds. Keys name objects of `world`.
    virtual bool Load(CStream& /*stream*/, std::int32_t /*version*/, IObjectResolver& /*world*/) { return true; }
};

// A new motivation of a kind a brain stream may name (0..8 and 10), made as
// a load fills it; none for any other kind, and for the owner-order kinds
// while no maker is installed.
CMotivation* MakeMotivation(std::int32_t kind);

// The everyday kinds: bid 50 and walk about when nothing else happens.
class CStandingMotivation : public CMotivation {
public:
    std::int32_t GetPower(CUnitLogic&) override { return 50; }
    // The idle step.
    void Act(CUnitLogic& brain) override;
    void Enter(CUnitLogic& brain) override;
    void Leave(CUnitLogic&) override {}
    bool IsPassive() const override { return true; }
};

class CActiveMotivation : public CMotivation {
public:
    void Enter(CUnitLogic& brain) override;
    void Leave(CUnitLogic&) override {}
    bool IsPassive() const override { return false; }
};

class CGuardMotivation : public CStandingMotivation {
public:
    // A negative radius or stay takes the rule constants.
    CGuardMotivation(const Vector3& point, float radius, float stay);
    void Clear() override { failures = 0; }
    CSharedObject* Clone() const override { return new CGuardMotivation(*this); }
    void Act(CUnitLogic& brain) override;
    std::int32_t GetKind() const override { return kMotivationGuard; }
    void Save(CStream& stream) const override;
    bool Load(CStream& stream, std::int32_t version, IObjectResolver& world) override;

    Vector3 guardPoint;
    float radius = 10.0f;
    float stay = 10.0f;
    std::int32_t failures = 0;
};

class CPatrolMotivation : public CStandingMotivation {
public:
    void Clear() override {
        points.clear();
        index = 0;
    }
    CSharedObject* Clone() const override { return new CPatrolMotivation(*this); }
    std::int32_t GetPower(CUnitLogic& brain) override;
    void Act(CUnitLogic& brain) override;
    std::int32_t GetKind() const override { return kMotivationPatrol; }
    void Save(CStream& stream) const override;
    bool Load(CStream& stream, std::int32_t version, IObjectResolver& world) override;
    // Appends the point's tile centre with no look stops.
    void AddPoint(const Vector3& point);
    ActionPoint* GetLastPoint() { return points.empty() ? nullptr : &points.back(); }

    std::vector<ActionPoint> points;
    std::int32_t index = 0;
};

class CSentryMotivation : public CStandingMotivation {
public:
    explicit CSentryMotivation(const Vector3& point) : sentryPoint(point) {}
    void Clear() override {}
    CSharedObject* Clone() const override { return new CSentryMotivation(*this); }
    void Act(CUnitLogic& brain) override;
    std::int32_t GetKind() const override { return kMotivationSentry; }
    void Save(CStream& stream) const override;
    bool Load(CStream& stream, std::int32_t version, IObjectResolver& world) override;

    Vector3 sentryPoint;
};

class CFollowMotivation : public CStandingMotivation {
public:
    explicit CFollowMotivation(CBaseObject* object = nullptr) : followed(object) {}
    void Clear() override { followed.Reset(); }
    CSharedObject* Clone() const override { return new CFollowMotivation(*this); }
    void Act(CUnitLogic& brain) override;
    std::int32_t GetKind() const override { return kMotivationFollow; }
    void Save(CStream& stream) const override;
    bool Load(CStream& stream, std::int32_t version, IObjectResolver& world) override;
    void OnObjectRemoved(const CBaseObject* object) override {
        if (followed.Get() == object)
            followed.Reset();
    }

    CObjectRef followed;
};

class CSuspectionMotivation : public CActiveMotivation {
public:
    void Clear() override {}
    CSharedObject* Clone() const override { return new CSuspectionMotivation(*this); }
    std::int32_t GetPower(CUnitLogic& brain) override;
    void Act(CUnitLogic& brain) override;
    void Enter(CUnitLogic& brain) override;
    void Leave(CUnitLogic& brain) override;
    std::int32_t GetKind() const override { return kMotivationSuspection; }
    void Save(CStream& stream) const override;
    bool Load(CStream& stream, std::int32_t version, IObjectResolver& world) override;

    Vector3 point;
    std::int32_t value = 0;
};

class CAggressionMotivation : public CActiveMotivation {
public:
    explicit CAggressionMotivation(std::uint8_t mode = 0) : mode(mode) {}
    void Clear() override {
        target.Reset();
        mode = 0;
        optionIndex = -1;
        optionObject.Reset();
    }
    CSharedObject* Clone() const override { return new CAggressionMotivation(*this); }
    std::int32_t GetPower(CUnitLogic& brain) override;
    void Act(CUnitLogic& brain) override;
    void Enter(CUnitLogic& brain) override;
    void Leave(CUnitLogic& brain) override;
    std::int32_t GetKind() const override { return kMotivationAggression; }
    void Save(CStream& stream) const override;
    bool Load(CStream& stream, std::int32_t version, IObjectResolver& world) override;
    void OnObjectRemoved(const CBaseObject* object) override {
        if (target.Get() == object)
            target.Reset();
        if (optionObject.Get() == object)
            optionObject.Reset();
    }

    CObjectRef target;
    std::uint8_t mode = 0;
    // The chosen option: -1 is the plain attack; no object, nothing chosen.
    std::int32_t optionIndex = -1;
    CObjectRef optionObject;
};

class CCorpseWatcherMotivation : public CActiveMotivation {
public:
    void Clear() override {}
    CSharedObject* Clone() const override { return new CCorpseWatcherMotivation(*this); }
    std::int32_t GetPower(CUnitLogic& brain) override;
    void Act(CUnitLogic&) override {}
    std::int32_t GetKind() const override { return kMotivationCorpseWatcher; }
};

class CFearMotivation : public CActiveMotivation {
public:
    explicit CFearMotivation(std::uint8_t kind = 0) : fearKind(kind) {}
    void Clear() override { *this = CFearMotivation(); }
    CSharedObject* Clone() const override { return new CFearMotivation(*this); }
    std::int32_t GetPower(CUnitLogic& brain) override;
    void Act(CUnitLogic& brain) override;
    void Enter(CUnitLogic& brain) override;
    void Leave(CUnitLogic& brain) override;
    std::int32_t GetKind() const override { return kMotivationFear; }
    void Save(CStream& stream) const override;
    bool Load(CStream& stream, std::int32_t version, IObjectResolver& world) override;

    float radius = 10.0f;
    float spread = 3.0f;
    Vector3 hazard{kUnsetPoint, 0.0f, 0.0f};
    // z is the valid flag.
    Vector3 fleePoint;
    std::uint8_t fearKind = 0;
};
