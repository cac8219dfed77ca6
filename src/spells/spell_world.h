// What a spell object and the loot collector reach of the server world: the
// objects by key, the effect objects they make, the AI map's marks, the
// stimulus map, perception and the players' visibility. The program answers
// them over the server world (spell_world_server.h); tests use recording fakes.
// Objects are known by key (-1 for none); nothing is held by address.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/vector_math.h"

class CSpell;
struct SpellEffectRecord;
struct SpellPrototype;

inline constexpr int kSpellUnitClassCode = 80;

// Effect class codes of the world's effect manager.
enum SpellEffectClass : int {
    kEffectSound = 72,
    kEffectParticle = 74,
    kEffectPointLight = 75,
    kEffectLightning = 77,
    kEffectMissile = 78,
    kEffectWall = 90,
    kEffectShowVisibility = 94,
    kEffectSoundSequence = 99,
};

// Everything an effect is made with; each class reads its own fields.
struct SpellEffectSetup {
    int classCode = 0;
    Vector3 position{};
    // Missiles: where they fly from; lightning, walls and visibility: the
    // second end.
    Vector3 end{};
    Vector3 velocity{};
    std::int32_t targetKey = -1;
    std::int32_t casterKey = -1;
    // Missiles: 1 when the caster's key is set.
    std::uint8_t hasCaster = 0;
    // Particles: the object they ride on; fireballs: their owner.
    std::int32_t carrierKey = -1;
    // Missile appearance or particle type.
    std::int32_t appearance = 0;
    float size = 0.0f;
    float secondSize = 0.0f;
    // Particles: the radius; lightning: the thickness.
    float radius = 0.0f;
    float thickness = 0.0f;
    std::int32_t variant = 0;
    // Walls: the half extent along the wall.
    Vector3 extent{};
    // Sounds: the name (sequences: the first name) and the further names.
    std::string sound;
    std::vector<std::string> names;
    float nearDistance = 10.0f;
    float farDistance = 50.0f;
    std::int32_t playing = 0;
    std::uint8_t keep = 0;
    // Lights.
    Vector3 colour{};
    float range = 0.0f;
    std::int32_t kind = 0;
};

// An effect object of the world's effect manager, registered with the world.
class ISpellEffect {
public:
    virtual ~ISpellEffect() = default;
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual std::int32_t GetKey() const = 0;
    virtual int GetClassCode() const = 0;
    // What it was made with; its position and velocity as they are now.
    virtual const SpellEffectSetup& GetSetup() const = 0;
    virtual Vector3 GetPosition() const = 0;
    virtual void SetVelocity(const Vector3& velocity) = 0;
    // Missiles: true once they reached their target.
    virtual bool HasArrived() const = 0;
};

// The hit a spell hands to a unit.
struct SpellHit {
    // Impaling, slashing, crushing, termical, chemical, electrical, general.
    float shares[7] = {};
    float extra = 0.0f;
    float distanceLimit = 0.0f;
    float amount = 0.0f;
    float rate = 0.0f;
    std::int32_t kind = 0;
    std::int32_t lasting = 0;
    float factor = 0.0f;
    std::uint8_t flag = 0;
};

enum SpellHitShare : int {
    kShareImpaling = 0,
    kShareSlashing = 1,
    kShareCrushing = 2,
    kShareTermical = 3,
    kShareChemical = 4,
    kShareElectrical = 5,
    kShareGeneral = 6,
};

// A stretch of the AI map a lasting spell keeps units away from.
struct SpellAreaMark {
    bool box = false;
    Vector3 centre{};
    Vector3 halfExtents{};
    float boxParameter = 0.0f;
    float radius = 0.0f;
};

class ISpellWorld {
public:
    virtual ~ISpellWorld() = default;

    virtual std::int32_t GetTick() const = 0;
    virtual float GetGroundHeight(float x, float y) = 0;
    // The spell prototype of the index, or none.
    virtual const SpellPrototype* FindPrototype(int index) = 0;

    // Objects. The class code is -1 for a key the world does not hold.
    virtual int GetClassCode(std::int32_t key) = 0;
    virtual Vector3 GetPosition(std::int32_t key) = 0;
    virtual Vector3 GetAimPoint(std::int32_t key) = 0;
    // The figure size value units derive their sight height from.
    virtual float GetFigureSize(std::int32_t key) = 0;
    virtual bool IsDead(std::int32_t key) = 0;
    // The units' state query whose true answer breaks a spell link.
    virtual bool BreaksLink(std::int32_t key) = 0;
    // -1 without a player.
    virtual int GetPlayerNumber(std::int32_t key) = 0;
    virtual std::int32_t GetFlags(std::int32_t key) = 0;
    virtual void SetFlags(std::int32_t key, std::int32_t flags) = 0;
    // A unit whose movement layer is not 0 or whose prototype's targeting
    // value is below 0.5.
    virtual bool IsSpellTarget(std::int32_t key) = 0;
    // Units within the radius, in the sector grid's order.
    virtual void QueryRadius(const Vector3& point, float radius, std::vector<std::int32_t>& keys) = 0;

    // Units at work.
    virtual bool CanAffect(const CSpell& spell, std::int32_t casterKey, std::int32_t unitKey) = 0;
    virtual void Hit(std::int32_t unitKey, const SpellHit& hit, std::int32_t attackerKey,
                     std::int32_t sourceKey) = 0;
    virtual void Heal(std::int32_t unitKey, float amount) = 0;
    // The two displayed hit-point values.
    virtual void GetHitPoints(std::int32_t unitKey, int& current, int& maximum) = 0;
    // One taming step; true while taming goes on or has succeeded.
    virtual bool TameStep(std::int32_t unitKey, std::int32_t tamerKey, float power) = 0;
    // The caster's own share of its taming power.
    virtual float GetTameBonus(std::int32_t unitKey) = 0;
    virtual void NotifyPlayer(std::int32_t unitKey, int event) = 0;
    virtual void AddEffectRecord(std::int32_t key, const SpellEffectRecord& record) = 0;
    virtual bool CanStandAt(std::int32_t key, const Vector3& point) = 0;
    virtual void MoveObject(std::int32_t key, const Vector3& point) = 0;
    virtual void StopUnit(std::int32_t key) = 0;
    virtual void EmitNoise(std::int32_t unitKey, const Vector3& point, float loudness, int kind) = 0;
    virtual void ActivateArea(const Vector3& point, float radius) = 0;
    virtual void SetInvestigation(std::int32_t unitKey, const Vector3& point, std::int32_t alert) = 0;
    // The objects of the unit's two perception lists.
    virtual void GetPerceived(std::int32_t unitKey, std::vector<std::int32_t>& keys) = 0;
    // max(sight range x sight factor, hearing range) of the unit's server half.
    virtual float GetPerceptionRange(std::int32_t unitKey) = 0;

    // Players' visibility sets; Insert is true when the key was not there.
    virtual bool InsertVisible(int player, std::int32_t key) = 0;
    virtual void RemoveVisible(int player, std::int32_t key) = 0;
    virtual std::int32_t GetViewedUnit(int player) = 0;
    virtual void SetViewedUnit(int player, std::int32_t key) = 0;

    // The AI map.
    virtual void MarkArea(const SpellAreaMark& mark, std::int32_t tick) = 0;
    virtual void UnmarkArea(const SpellAreaMark& mark) = 0;

    // Effects: a new effect registered with the world (one reference for
    // the caller), or none; one by key; the world's removal of one.
    virtual ISpellEffect* CreateEffect(const SpellEffectSetup& setup) = 0;
    virtual ISpellEffect* FindEffect(std::int32_t key) = 0;
    virtual void RemoveEffect(ISpellEffect& effect) = 0;
};
