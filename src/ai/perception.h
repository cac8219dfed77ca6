// How a unit notices others. The brain's perception record keeps what the
// unit sees, the corpses it noticed, the sounds it will react to and a point
// to investigate whose alert decays each tick. The steps that update it read
// the unit's server half and its brain through the interfaces declared here:
// the units library implements them, tests use fakes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/object_ref.h"
#include "foundation/vector_math.h"

class CAIMap;
class CAlarmState;
class CMapObject;
class CPerceptionRecord;
class CStream;
class IObjectResolver;

// Per-tick and fixed values of the unit server half that perception reads.
struct PerceptionValues {
    // Per-tick multipliers (posture, light, night vision).
    float noiseMultiplier = 1.0f;
    float hearingMultiplier = 1.0f;
    float visibilityMultiplier = 1.0f;
    float sightMultiplier = 1.0f;
    float sightRange = 0.0f;
    float visibilityFactor = 0.0f;
    float viewConeCos = 0.0f;
    float peripheralRadius = 0.0f;
    float senseLifeRange = 0.0f;
    float lifeSignFactor = 0.0f;
    float smellRange = 0.0f;
    float smellFactor = 0.0f;
    float hearingRange = 0.0f;
    float stepNoise = 0.0f;
};

// The terms of the eye height: eye z += 1.8 x height term + offset 1 + offset 2.
struct EyeTerms {
    float heightTerm = 0.0f;
    float offset1 = 0.0f;
    float offset2 = 0.0f;
};

// Brain action states that mean the unit is attacking its target.
inline constexpr int kActionAttack = 3;
inline constexpr int kActionAttackAlt = 4;

// Object flag bits perception sets and clears.
inline constexpr std::int32_t kFlagHostilityChanged = 0x80000; // bit 19
inline constexpr std::int32_t kFlagForcedToSee = 0x2000000;    // bit 25

// What perception asks of a unit's brain.
class IPerceptionBrain {
public:
    virtual ~IPerceptionBrain() = default;
    virtual int GetActionState() const = 0;
    // The brain's target object, or none.
    virtual CMapObject* GetTarget() const = 0;
    // The Aggression motivation's current target, or none.
    virtual CMapObject* GetAggressionTarget() const = 0;
    // The brain has an Aggression motivation that is not in mode 1 without a target.
    virtual bool HasActiveAggression() const = 0;
};

// What perception asks of a unit's server half (and through it, the unit).
class IPerceptionUnit {
public:
    virtual ~IPerceptionUnit() = default;
    virtual CMapObject& GetUnitObject() = 0;
    const CMapObject& GetUnitObject() const { return const_cast<IPerceptionUnit*>(this)->GetUnitObject(); }
    virtual int GetSide() const = 0;
    // The owning player's key, -1 for a computer-controlled unit.
    virtual std::int32_t GetPlayerKey() const = 0;
    bool HasPlayer() const { return GetPlayerKey() != -1; }
    // The other's side bit is set in this unit's enemy sides and target mask.
    virtual bool IsEnemyOf(const IPerceptionUnit& other) const = 0;
    virtual void AddEnemySides(std::uint32_t mask) = 0;
    virtual const PerceptionValues& GetPerceptionValues() const = 0;
    virtual EyeTerms GetEyeTerms() const = 0;
    virtual bool GetAlertFlag() const = 0;
    // The byte that also keeps the unit in the server world's active set.
    virtual bool IsKeptActive() const = 0;
    virtual Vector3 GetAimPoint() = 0;
    // The aim point's x and y (z unused): enough for the ground distance that
    // decides whether a sense can reach at all, without the height look-up.
    virtual Vector3 GetAimGround() { return GetAimPoint(); }
    virtual float GetSightHeight() = 0;
    // The brain's record and the brain itself; none for a unit without a brain.
    virtual CPerceptionRecord* GetPerceptionRecord() = 0;
    virtual const IPerceptionBrain* GetPerceptionBrain() const = 0;
    virtual CAlarmState* GetAlarmState() = 0;
};

// The unit behind a map object of class code 80 that has a server half, or none.
IPerceptionUnit* AsPerceptionUnit(CMapObject* object);

// What perception asks of the server world.
class IPerceptionWorld {
public:
    virtual ~IPerceptionWorld() = default;
    // The sides friendly towards `side`, as a bit mask.
    virtual std::uint32_t GetFriendMask(int side) const = 0;
    // The unit event goes to every player whose visible set holds the unit.
    virtual void SendUnitEventToViewers(CMapObject& unit, int event) = 0;
};

// One entry of the heard list.
struct HeardSound {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    std::int32_t delay = 0;
    // 0: an ordinary sound to investigate; otherwise sides taken as enemies.
    std::int32_t event = 0;
    std::string text;
};

struct IgnoreEntry {
    CObjectRef object;
    std::int32_t ticks = 0;
};

// The byte map of tiles a unit sees: byte (x - origin x, y - origin y) is tile (x, y).
class CVisibleArea {
public:
    static constexpr std::int32_t kEmpty = 0x7FFFFFFF;

    CVisibleArea() { Reset(); }
    void Reset();
    bool IsEmpty() const { return originX_ == kEmpty; }
    // Makes room for the square of tiles within r of (x, y), growing to a
    // square over both; false (unchanged) for a size beyond what a map has.
    bool Cover(std::int32_t x, std::int32_t y, std::int32_t r);
    // Makes room for the rectangle [x0, x1) x [y0, y1), growing to the
    // rectangle over both.
    bool CoverRect(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
    void Save(CStream& stream) const;
    // False (unchanged) for negative sizes or sizes the bytes cannot back.
    bool Load(CStream& stream);

    std::int32_t GetOriginX() const { return originX_; }
    std::int32_t GetOriginY() const { return originY_; }
    std::int32_t GetWidth() const { return width_; }
    std::int32_t GetHeight() const { return height_; }
    // The byte of tile (x, y); 0 outside.
    std::uint8_t At(std::int32_t x, std::int32_t y) const;
    void Set(std::int32_t x, std::int32_t y, std::uint8_t value);
    const std::vector<std::uint8_t>& GetBytes() const { return bytes_; }
    std::uint8_t* Data() { return bytes_.data(); }

private:
    std::int32_t originX_ = kEmpty;
    std::int32_t originY_ = kEmpty;
    std::int32_t width_ = 1;
    std::int32_t height_ = 1;
    std::vector<std::uint8_t> bytes_;
};

// The largest area a visible area may take (bytes): a 2048 x 2048-tile map.
inline constexpr std::int64_t kVisibleAreaLimit = std::int64_t(2048) * 2048;

class CPerceptionRecord {
public:
    CPerceptionRecord() = default;
    CPerceptionRecord(const CPerceptionRecord&) = delete;
    CPerceptionRecord& operator=(const CPerceptionRecord&) = delete;

    void Reset();
    // Takes over the other record's whole state (the other is left reset).
    void TakeFrom(CPerceptionRecord& other);

    bool SetInvestigation(const Vector3& point, std::int32_t alert, std::int32_t step);
    void ForceSee(IPerceptionUnit& observer, IPerceptionUnit& target);
    void CorpseSeen(IPerceptionUnit& observer, CMapObject& corpse);
    void Forget(const CBaseObject* object);

    void GetSeenEnemies(IPerceptionUnit& unit, std::vector<CMapObject*>& out) const;
    void GetEnemiesNear(IPerceptionUnit& unit, std::vector<CMapObject*>& out, const Vector3& point,
                        float radius) const;
    CMapObject* GetNearestEnemy(IPerceptionUnit& unit) const;
    bool IsKnown(IPerceptionUnit& unit, IPerceptionUnit& other) const;
    bool IsIgnored(const CBaseObject* object) const;
    void Ignore(CBaseObject* object, std::int32_t ticks);

    void AddSound(const Vector3& point, std::int32_t delay, const std::string& text);
    void AddEvent(std::int32_t delay, std::int32_t sideMask, const std::string& text);
    void RemoveEvents();

    // Exposure of the unit owning this record: sight, smell, hearing, unused,
    // sense life; below 1.0 some enemy notices the unit.
    void ComputeExposure(IPerceptionUnit& unit, float out[5]) const;

    void Save(CStream& stream) const;
    // Checks the whole record before it changes anything: counts against the
    // bytes, ids that name no unit of the world dropped, heard entries whose
    // point is not finite dropped. False (unchanged) when cut short.
    bool Load(CStream& stream, IObjectResolver& world);

    // ---- state ----
    float investigationX = 0.0f;
    float investigationY = 0.0f;
    std::int32_t alert = 0;
    std::int32_t alertStep = 0;
    std::int32_t candidateCountdown = 0;
    std::vector<CObjectRef> candidates;
    std::vector<CObjectRef> seen;
    std::vector<CObjectRef> corpses;
    std::vector<CObjectRef> newFriendlyCorpses;
    std::vector<IgnoreEntry> ignored;
    std::vector<HeardSound> heard;

    bool IsSeen(const CBaseObject* object) const;
    bool IsCorpse(const CBaseObject* object) const;
    // The unit behind candidate i, or none. Remembered per entry so that the
    // cross-cast runs once per candidate, not once per look.
    IPerceptionUnit* CandidateUnit(std::size_t i) const;
    // Forgets the remembered units (every change of the list but an append).
    void CandidatesChanged() const { candidateUnits_.clear(); }

private:
    mutable std::vector<std::pair<const CBaseObject*, IPerceptionUnit*>> candidateUnits_;
    void AddCorpse(IPerceptionUnit& observer, CMapObject& corpse);
};

// The program-wide state of the observer being updated: the AI map and world,
// the eye and its tile.
struct CPerceptionContext {
    CAIMap* map = nullptr;
    IPerceptionWorld* world = nullptr;
    Vector3 eye;
    Vector3 viewDirection;
    std::int32_t eyeTileX = 0;
    std::int32_t eyeTileY = 0;
    std::uint8_t eyeReady = 0;
};

CPerceptionContext& SharedPerceptionContext();

// The brain's perception steps, as operations on a unit and its record.
namespace perception {
// Ages the ignore list, delivers due sounds, updates sight, decays the alert.
void UpdatePerception(IPerceptionUnit& unit, CPerceptionRecord& record, CPerceptionContext& context);
void UpdateSight(IPerceptionUnit& unit, CPerceptionRecord& record, CPerceptionContext& context);
void Look(IPerceptionUnit& unit, CPerceptionRecord& record, CPerceptionContext& context);
// The sight pass at once, out of the tick: the eye as a sight step sets it,
// then a look over the present candidates (a witness forced to see looks at
// all of them). The candidates are not rebuilt and the seen list not aged.
void RefreshSight(IPerceptionUnit& unit, CPerceptionRecord& record, CPerceptionContext& context);
void HearDelayedSounds(IPerceptionUnit& unit, CPerceptionRecord& record);
// The observer's side counts the other as friendly.
bool IsFriendly(const IPerceptionUnit& observer, const CMapObject& other, const IPerceptionWorld* world);
} // namespace perception

// The tiles that `unit` would see `other` on (the visibility effect).
void ComputeVisibleArea(IPerceptionUnit& unit, IPerceptionUnit& other, const CAIMap& map, CVisibleArea& area);

// Whether the "ai" log channel passes lines (lines are built only then).
bool AiChannelOpen();
