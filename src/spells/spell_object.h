// A cast spell at work in the server world: it plays the spell's visuals and
// sounds through effect objects, flies a missile, lays a wall or cloud, hits
// its targets and then ends. Its show is chosen by the spell type (the
// spell's identifier >> 16).
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/ref_object.h"
#include "foundation/vector_math.h"
#include "gamedata/spell.h"
#include "spells/spell_world.h"

class CStream;

class CSpellObject : public CRefObject {
public:
    enum Phase : std::int32_t { kPhaseStart = 0, kPhaseFlight = 1, kPhaseLasting = 2, kPhaseEnded = 3 };
    // A missile ends without a hit after this many ticks in flight.
    static constexpr std::int32_t kFlightTicks = 150;
    // A charm gives up after this many taming steps in one start.
    static constexpr int kMaxTameSteps = 1000;
    static constexpr std::int32_t kFlagNoAttacker = 0x1;
    static constexpr std::int32_t kPossessedFlag = 0x2000000;
    // Unit events told to the caster's player.
    static constexpr int kEventLinkBroken = 25;
    static constexpr int kEventTameFailed = 26;
    static constexpr int kEventCannotTeleport = 16;

    CSpellObject();
    ~CSpellObject() override;
    CSpellObject(const CSpellObject&) = delete;
    CSpellObject& operator=(const CSpellObject&) = delete;

    void Setup(ISpellWorld* world, const CSpell& spell, std::int32_t casterKey, const Vector3& start,
               std::int32_t targetKey, const Vector3& targetPoint, std::int32_t value);
    // One world tick; 0 when the object has ended and the world drops it.
    int Segment();
    // 0 when the removed object was the target (the spell ends); the caster
    // is forgotten; 1 otherwise.
    int OnObjectRemoved(std::int32_t key);

    void Save(CStream& stream) const;
    // Reads a saved object into `world`; false, with the object unchanged,
    // for a short stream, a spell whose prototype is unknown or a position
    // that is not finite.
    bool Load(CStream& stream, ISpellWorld& world);

    // The hit of the spell type, shared out over the duration.
    SpellHit BuildHit() const;
    // The visual size factor of the spell's strength against its prototype's.
    float GetVisualSize() const;

    int GetSpellType() const { return int(std::uint32_t(spell_.GetIdentifier()) >> 16); }
    std::int32_t GetPhase() const { return phase_; }
    std::int32_t GetTicksLeft() const { return ticksLeft_; }
    std::int32_t GetFlags() const { return flags_; }
    std::int32_t GetCasterKey() const { return casterKey_; }
    std::int32_t GetTargetKey() const { return targetKey_; }
    const Vector3& GetPosition() const { return position_; }
    const Vector3& GetTargetPoint() const { return targetPoint_; }
    const CSpell& GetSpell() const { return spell_; }
    // The caller's value given at creation. The object's own saved form has
    // no room for it: the world's list keeps it beside that form.
    std::int32_t GetValue() const { return value_; }
    void SetValue(std::int32_t value) { value_ = value; }
    bool IsAreaMarked() const { return areaMarked_ != 0; }
    ISpellEffect* GetMainEffect() const { return main_; }
    ISpellEffect* GetSoundEffect() const { return sound_; }
    ISpellEffect* GetLightEffect() const { return light_; }

private:
    enum Slot { kSlotNone, kSlotMain, kSlotSound, kSlotLight };

    const SpellPrototype* Prototype() const;
    ISpellEffect* Create(const SpellEffectSetup& setup, Slot slot);
    void DropEffect(ISpellEffect*& effect);
    void DropEffects();

    void CreateMissile(const Vector3& start, int appearance, float size, const char* flightSound);
    void CreateParticle(bool keep, int type, const Vector3& position, float size, float secondSize,
                        const Vector3& velocity, std::int32_t carrier, float radius = 0.0f);
    void CreateLightning(const Vector3& start, const Vector3& end, float thickness, int variant);
    void CreateSound(const char* name, const Vector3& position, float nearDistance = 10.0f,
                     float farDistance = 50.0f);
    void CreateSoundSequence(const Vector3& position, const Vector3& velocity, const char* first,
                             const char* pattern, int count);
    void CreatePointLight(const Vector3& position, const Vector3& colour, float range,
                          const Vector3& velocity);
    // The prototype's light; impacts make it half again as far and fast.
    void CreateSpellLight(const Vector3& position, float factor = 1.0f);
    // The light drifts upward as the spell fades.
    void SetLightBack();
    Vector3 RiseVelocity() const;

    bool IsUnit(std::int32_t key) const;
    bool IsUnitWithPlayer(std::int32_t key) const;
    Vector3 LightningEnd(std::int32_t key) const;
    void HitTarget(const SpellHit& hit, std::int32_t unitKey);
    void HitArea();
    void HitWallLine(const Vector3& direction);
    void MarkArea(bool mark);
    bool WallDirection(Vector3& direction) const;

    void Start();
    void Fly();
    void Last();
    void Explode();
    void Arrive();
    void Tame();
    void ForgetVisibility();
    void End() { phase_ = kPhaseEnded; }

    ISpellWorld* world_ = nullptr;
    std::int32_t flags_ = 0;
    Vector3 position_{};
    std::int32_t targetKey_ = -1;
    std::int32_t casterKey_ = -1;
    Vector3 targetPoint_{};
    std::int32_t phase_ = kPhaseStart;
    CSpell spell_;
    ISpellEffect* main_ = nullptr;
    ISpellEffect* sound_ = nullptr;
    ISpellEffect* light_ = nullptr;
    std::int32_t ticksLeft_ = 0;
    std::int32_t value_ = 0;
    std::uint8_t areaMarked_ = 0;
    SpellAreaMark mark_{};
    // What clairvoyance and possession put into the caster's player's view.
    int viewPlayer_ = -1;
    std::vector<std::int32_t> shown_;
    std::int32_t viewedSet_ = -1;
};
