// The client's map half (kind 71) of every map object: turns the object's
// replicated spell effects into emitters, sounds, the invisibility shimmer and
// the stun glow, warns a hero shortly before an effect runs out, and owns the
// object's quest light, which scripts switch through the light mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mapobjects/map_object.h"

class CLight;
class CParticleEmitter;
class IMapObjectWorld;

class CMapObjectClientSpecific : public CMapObjectSpecific {
public:
    static constexpr int kClassCode = 58;

    // Light flags of the quest light.
    static constexpr std::int32_t kLightExtra = 0x40;
    static constexpr std::int32_t kLightOff = 0x80;
    static constexpr std::int32_t kLightDynamic = 0x100;
    static constexpr std::int32_t kLightHeld = 0x200;
    static constexpr std::int32_t kLightNoShadow = 0x400;

    struct ParticleEntry {
        std::int32_t code = 0;
        std::int32_t level = 0;
        CParticleEmitter* emitter = nullptr; // counted
        bool matched = false;
    };
    struct SoundEntry {
        std::int32_t code = 0;
        std::int32_t handle = -1;
        std::int32_t timer = 0;
        bool matched = false;
    };

    ~CMapObjectClientSpecific() override;
    int Init() override;
    void Done() override;
    int Segment() override;
    const char* GetClassName() const override { return "CMapObjectClientSpecific"; }
    int GetClassCode() const override { return kClassCode; }

    void OnStateReceived(bool created) override;
    void ShowHitPoints(int number, int style) override;
    bool IsDead() override;
    bool IsDestroyed() override;
    void SetLightMode(int mode) override;

    void UpdateParticles(bool created);
    void UpdateSounds(bool created);
    // A range that is not a positive finite number (or whose 1 / range²
    // overflows) makes no light.
    void CreateLight(const Vector3& colour, float range, bool extra);
    void SwitchLightOn();
    void SwitchLightOff();

    const std::vector<ParticleEntry>& GetParticleEntries() const { return particles_; }
    const std::vector<SoundEntry>& GetSoundEntries() const { return sounds_; }
    CLight* GetQuestLight() const { return light_; }
    int GetWarningSound() const { return warningSound_; }

    // The particle type of an effect code's lasting emitter, 0 for none.
    static int ParticleTypeOf(int code);
    // The burst type of codes 17, 29 and 30, 0 for others.
    static int BurstTypeOf(int code);
    // The "magic" sound folder of an effect code, empty for none.
    static std::string SoundFolderOf(int code);
    // The emitter scale of a level: level / 16 over the type's base size,
    // level / 16 itself when the base size is 0 or not finite.
    static float ParticleScale(int level, float baseSize);

private:
    IMapObjectWorld* FindWorld() const;
    Vector3 Position() const;
    void ReleaseParticles();
    void Burst(int type, int level, bool negate);
    void PlayOnce(const std::string& name);
    void StartOrEnd(SoundEntry& entry, bool play, bool start);
    void DropLight();
    bool LightOn() const;

    std::int32_t words_[2] = {0, 0};
    std::vector<ParticleEntry> particles_;
    std::vector<SoundEntry> sounds_;
    CLight* light_ = nullptr; // counted
    // The world that made the light; its terrain holds the light while on.
    IMapObjectWorld* lightWorld_ = nullptr;
    bool inTerrain_ = false;
    int warningSound_ = -1;
};

// The client map half's maker for the client-half factory (kind 71).
CBaseObject* MakeClientMapHalf();
