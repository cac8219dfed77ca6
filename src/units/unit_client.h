// The client half of a unit: it turns the state blocks the server sends into
// what the player sees and hears. It smooths the unit's motion between
// updates, restarts animations, fires the sounds, shakes and footprints of
// animation frames, dresses the figure in armour and weapons, composes the
// skins and wounds, moves the mouth, reacts to hits and speaks phrases.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "units/unit_halves.h"

class AnimationRecord;
class CFigure;
class CParticleEmitter;
struct ArmorPrototype;
struct ItemMaterial;
struct UnitStatsRecord;
struct WeaponPrototype;

// What the client half asks of the client world it lives in. The client
// world implements it; a half without one uses a quiet world that has its
// own random sequences and makes no prints.
class IUnitClientWorld {
public:
    virtual ~IUnitClientWorld() = default;
    // The client world's own generators, never the shared table the server
    // world draws from: a word of its ISAAC generator and a value 0..32767
    // of its 15-bit sequence.
    virtual std::uint32_t NextRandomWord() = 0;
    virtual int NextRandom15() = 0;
    virtual std::int32_t GetTick() = 0;
    // The platform's wrapping millisecond clock.
    virtual std::uint32_t GetMilliseconds() = 0;
    // The local player's interface mode (3 is the dialogue).
    virtual int GetInterfaceMode() = 0;
    virtual void AddCameraShake(const Vector3& position, float radius, float strength, float time) = 0;
    // The ground's surface kind under a point.
    virtual int GetSurfaceAt(float x, float y) = 0;
    // The highest bridge surface over a point, `floor` when there is none.
    virtual float GetBridgeHeight(float x, float y, float floor) = 0;
    // The id of the new footprint, negative when none was made.
    virtual int AddFootprint(float x, float y, float wx, float wy, float angle, std::uint32_t kindAndSide,
                             float size, bool shown, int previous) = 0;
    virtual void AddBloodPrint(float x, float y, float size, float length, std::uint32_t variantAndKind,
                               int fresh) = 0;
    virtual void MoveObject(CUnit& unit, const Vector3& position) = 0;
    virtual bool DrawsVisibleOnly() = 0;
    // The unit of that key starts or stops speaking. The server world learns
    // it through one operation run between its ticks and recorded with the
    // inputs, never by the client writing into it.
    virtual void SetUnitSpeaking(std::int32_t unitKey, bool speaking) = 0;
};

// Installs the world every client half reaches; null goes back to the quiet
// one. The installer keeps ownership.
void InstallUnitClientWorld(IUnitClientWorld* world);
IUnitClientWorld& GetUnitClientWorld();

// A phrase of a voice set: what is said is its sample name.
struct VoicePhrase {
    std::string sampleName;
};

struct VoiceEntry {
    const VoicePhrase* phrase = nullptr;
    std::int32_t event = 0;
    // Ticks until the phrase starts once it is at the front; negative once
    // started.
    std::int32_t countdown = 3;
    std::int32_t sound = -1;
    bool speakingMark = false;
};

// The fields of a unit model's animation record the client half reads.
namespace unitanim {
// Bits 0..14: hides the weapon; 15..17 class; 18..21 event kind; 22..29 skill.
std::uint32_t Flags(const AnimationRecord& r);
int EventKind(const AnimationRecord& r);
int ClassBits(const AnimationRecord& r);
int SkillId(const AnimationRecord& r);
std::int32_t StepMark(const AnimationRecord& r, int i);
std::uint32_t ImpactFrame(const AnimationRecord& r);
std::uint32_t SoundFrame(const AnimationRecord& r);
// The numbers up to the first 0 (at most 4).
int SoundNumberCount(const AnimationRecord& r);
std::int32_t SoundNumber(const AnimationRecord& r, int i);
float GroundSpeed(const AnimationRecord& r);
std::uint32_t ReleaseFrame(const AnimationRecord& r);
std::uint32_t ReloadFrame(const AnimationRecord& r);
bool IsShooting(const AnimationRecord& r);
} // namespace unitanim

// The rules of the client half that need no unit; the tests reach them.
namespace unitclient {

// The wound level 0..3 of a location.
int WoundLevel(std::int32_t state, std::int32_t hitPoints, std::int32_t maximum);
// "weapons\slash\<material>\1.wav" and the rest by hit-sound class; empty
// for classes without a sound.
std::string HitSoundName(int hitSoundClass, const std::string& material);
// A hero's armour material as the hit sounds name it.
std::string HitMaterialWord(const std::string& materialName);
// The first step mark that fires between the two times; -1 for none.
int FiringStepMark(const std::int32_t (&marks)[4], float lastTime, float now);
// The ratio of motion speed to animation speed, 1 when it cannot be worked
// out.
float MotionSpeedFactor(float headingLength, float speed, float groundSpeed, float s0, float s1, float q,
                        float morph);
// r in 0..32767 picks one of n: (r × n / 32767) mod n; 0 for n below 1.
int PickOf(int r, int n);

// One copy of a mouth frame: the source rectangle in the mouth texture and
// the destination point in the skin, already clipped to both surfaces.
struct MouthCopy {
    int srcLeft = 0, srcTop = 0, srcRight = 0, srcBottom = 0;
    int dstX = 0, dstY = 0;
};
// The copy of the open or closed frame at mip level 0; false when nothing is
// to be copied (a skin narrower than 256 pixels, an empty area, or one that
// lies outside either surface).
bool MouthFrameCopy(int skinWidth, int skinHeight, int mouthWidth, int mouthHeight,
                    const std::int32_t (&area)[4], bool open, MouthCopy& out);
// The same copy halved for the next mip level and clipped to its sizes;
// false when nothing is left of it.
bool HalveMouthCopy(const MouthCopy& in, int skinWidth, int skinHeight, int mouthWidth, int mouthHeight,
                    MouthCopy& out);

} // namespace unitclient

class CUnitClientSpecific : public CUnitSpecific {
public:
    static constexpr int kClassCode = 61;
    static constexpr std::uint32_t kNoItem = 0xFFFFFFFFu;

    CUnitClientSpecific();
    ~CUnitClientSpecific() override;
    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CUnitClientSpecific"; }
    int GetClassCode() const override { return kClassCode; }
    int Segment() override;

    // The client's copy of the server's route, as block 10 last gave it.
    CRoute* GetRoute() override { return &route_; }
    int GetConsiderLevel() override;
    int SelectWeapon(int index) override;
    bool PutOnArmor(std::uint32_t itemId) override;
    bool TakeOffArmor(int armorKind) override;
    int OnEquipmentChanged() override;
    int UpdateSkin() override;
    int UpdateWounds() override;
    int SetArmorLook(const std::uint32_t* ids, int count) override;
    int SetWeaponLook(const std::uint32_t* ids, int count) override;
    bool AddWeaponLook(std::uint32_t itemId) override;
    bool RemoveWeaponLook(std::uint32_t itemId) override;
    bool WearsOuterArmor() override;
    bool WearsBodyArmor() override;
    int GetCombatParams(CombatParams& out) override;
    int AdvanceTo(float time) override;
    void RefreshMotion() override;
    void OnAnimationStateChanged() override;
    void StartFadeIn() override;
    int OnFigureCompleted() override;
    void OnHitReaction(int location, float lostFraction, std::uint8_t hitFlags) override;
    void OnElectricalHit(float value) override;
    void OnBodyFallen() override;
    void QueueVoice(const void* phrase, int eventId) override;
    void ClearVoices() override;

    bool PlayPhrase(VoiceEntry& entry);
    void SetOrderMarkers(CParticleEmitter* a, CParticleEmitter* b);
    // The route dots (0) and target ring (1) of the unit's last order.
    CParticleEmitter* GetOrderMarker(int which) const { return which == 0 ? orderMarker1_ : orderMarker2_; }

    // The wound level of each hit location as the unit shows it.
    void GetWoundLevels(int (&levels)[6]) const;

    // Lip movement in dialogues. The mouth texture is "<model>mouth_NN" with
    // the prototype's head number for a hero, "<model>mouth" for others;
    // false without a prototype or when it does not load.
    static constexpr int kMouthTextureType = 61;
    bool LoadMouthTexture();
    std::string MouthTextureName() const;
    CTexture* GetMouthTexture() const { return mouthTexture_; }
    void ReleaseMouthTexture();
    void ShowMouthFrame(bool open, bool forced);
    void SetMouthMoving(bool moving) { mouthMoving_ = moving; }

    // The looks the state blocks last gave; 0xFFFFFFFF for none.
    const std::uint32_t* GetArmorLooks() const { return armorLooks_; }
    const std::uint32_t* GetWeaponLooks() const { return weaponLooks_; }
    int GetShownWeapon() const { return shownWeapon_; }
    // Whether the unit speaks a phrase that marks it as speaking.
    bool IsSpeaking() const { return speaking_; }
    const std::list<VoiceEntry>& GetVoiceQueue() const { return voices_; }
    int GetAttackSound() const { return attackSound_; }
    int GetIdleSound() const { return idleSound_; }
    float GetFade() const { return fade_; }
    int GetFlashCountdown() const { return flashCountdown_; }
    float GetMotionTime() const { return motionTime_; }
    float GetMotionSpeedFactor() const { return motionSpeedFactor_; }
    bool IsMouthOpen() const { return mouthOpen_ != 0; }
    // The white flash of an electrical hit, until the 3D half shows it.
    bool IsFlashing() const { return flashing_; }
    bool IsWeaponShown() const { return weaponPartsShown_; }
    bool IsArrowShown() const { return arrowShown_; }
    int GetLastFootprint() const { return lastFootprint_; }

protected:
    // The armour prototype and material of a look id, none when either half
    // is 0xFFFF or lies beyond its table.
    static const ArmorPrototype* ArmorOf(std::uint32_t id, const ItemMaterial** material = nullptr);
    static const WeaponPrototype* WeaponOf(std::uint32_t id, const ItemMaterial** material = nullptr);
    // The look id of the wielded weapon, kNoItem when none.
    std::uint32_t WieldedWeapon() const;

private:
    void ReleaseParticles();
    void SetWhiteFlash(bool on) { flashing_ = on; }
    void SetSpeaking(bool on);
    void StartEntry(VoiceEntry& entry);
    void StepVoices();
    void EvaluateMotion(float time, float elapsed);
    void ChooseIdle(bool restart);
    void FireAnimationEvents();
    void UpdateArrow();
    void UpdateWeaponParts();
    void SetNodeOpacity(float opacity);
    std::string EventSound(const AnimationRecord& anim, bool miss, float last, float now);
    std::string StepSound(int surface);
    void LeaveFootprint(int markIndex);
    bool ApplyArmorRow(int kind, std::uint32_t id, bool putOn);
    int ComposeSkin(bool body);

    CParticleEmitter* particle0_ = nullptr;
    CParticleEmitter* orderMarker1_ = nullptr;
    CParticleEmitter* orderMarker2_ = nullptr;
    float lastEventTime_ = 0.0f;
    const AnimationRecord* lastEventAnimation_ = nullptr;
    float motionTime_ = 0.0f;
    // How fast the figure animates against the ground it covers.
    float motionSpeedFactor_ = 1.0f;
    CRoute route_;
    bool routeReceived_ = false;
    bool weaponPartsShown_ = false;
    bool arrowShown_ = false;
    bool placementPending_ = true;
    float fade_ = 1.0f;
    std::int32_t flashCountdown_ = 0;
    std::int32_t lastFootprint_ = -1;
    std::int32_t footprintsLeft_ = -1;
    std::int32_t idleSound_ = -1;
    std::int32_t attackSound_ = -1;
    const VoicePhrase* lastPhrase_ = nullptr;
    std::uint32_t lastPhraseTime_ = 0;
    std::list<VoiceEntry> voices_;
    bool speaking_ = false;
    bool flashing_ = false;
    std::uint32_t armorLooks_[7];
    std::uint32_t weaponLooks_[4];
    int shownWeapon_ = -1;
    CTexture* mouthTexture_ = nullptr;
    bool mouthMoving_ = false;
    std::int32_t mouthCountdown_ = 0;
    std::int32_t mouthOpen_ = 0;
};
