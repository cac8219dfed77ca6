/*
 * Keeps the looks and sounds of one map object in step with its effect records. OnStateReceived
 * compares the records with two lists, particles_ and sounds_: entries still wanted are kept, new
 * ones started and the rest ended. Segment does the work between states: it counts the records
 * down, repeats or moves sounds and carries the light along with the object. The light has its own
 * state in an off flag, a held flag that blocks the switch calls, and inTerrain_. Init and Done
 * clear object_ last, because the clean-up before that still goes through it.
 */
#include "mapobjects/map_object_client.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

#include "foundation/error_report.h"
#include "foundation/named_variables.h"
#include "foundation/random.h"
#include "mapobjects/map_object_services.h"
#include "mapobjects/object3d_client.h"
#include "mapobjects/particle_services.h"
#include "render/light.h"
#include "services/settings.h"
#include "sound/sound_services.h"

namespace {

constexpr float kSoundNear = 10.0f;
constexpr float kSoundFar = 50.0f;
constexpr float kWarningNear = 8.0f;
constexpr float kWarningFar = 20.0f;
// Segment compares after taking a tick off, so an effect that starts with 100 ticks first warns
// with 29 left.
constexpr int kWarningTicks = 30;
constexpr int kPreRunSegments = 30;
// The sound plays when the count falls below 0, so a reload of 16 puts 17 segments between two
// sounds.
constexpr int kStenchTimer = 16;
constexpr float kLightHeight = 2.0f;
constexpr int kCodeLichdom = 17;
constexpr int kCodeStench = 19;
constexpr int kCodeFeebleMind = 32;
constexpr const char* kWarningSound = "magic\\end1.wav";

// Codes whose records merge into one entry at the largest level.
bool MergesPerCode(int code) {
    // Two records of code 9 with levels 3 and 5 become one entry of level 5 and share one emitter.
    // Codes outside this list, such as 17, keep one entry for each record.
    return (code >= 9 && code <= 14) || code == 16 || code == 19 || code == 25 || code == 26 ||
           (code >= 29 && code <= 34);
}

std::int16_t PackedWord(const PackedParameters& packed, std::size_t at) {
    // Low byte first, and the cast makes the result signed: bytes 0x38 and 0xFF read as -200.
    // IsDead and IsDestroyed depend on that sign.
    return static_cast<std::int16_t>(packed[at] | (packed[at + 1] << 8));
}

} // namespace

CBaseObject* MakeClientMapHalf() {
    return new CMapObjectClientSpecific;
}

// UpdateParticles deals with the codes that need no lasting emitter before it asks here, so a 0
// tells it that the code is unknown.
int CMapObjectClientSpecific::ParticleTypeOf(int code) {
    switch (code) {
    case 9:
        return 8215;
    case 10:
        return 8214;
    case 11:
        return 8213;
    case 12:
        return 8260;
    case 13:
        return 8261;
    case 14:
        return 8262;
    case 16:
        return 8268;
    case 19:
        return 8211;
    case 26:
        return 8218;
    case 31:
        return 8264;
    case 32:
        return 8265;
    case 33:
        return 8267;
    case 34:
        return 8266;
    default:
        return 0;
    }
}

// A non-zero result also sorts the code: UpdateParticles then shows single bursts at the start and
// end instead of a lasting emitter.
int CMapObjectClientSpecific::BurstTypeOf(int code) {
    if (code == kCodeLichdom)
        return 8216;
    if (code == effect::kStrengthen || code == effect::kWeaken)
        return 8219;
    return 0;
}

// Codes 19 and 32 have no folder because StartOrEnd handles them before it looks here.
std::string CMapObjectClientSpecific::SoundFolderOf(int code) {
    switch (code) {
    case 9:
        return "magic\\Fireshield";
    case 10:
        return "magic\\Lightsheild";
    case 11:
        return "magic\\PoisonShield";
    case 12:
        return "magic\\Eaglesight";
    case 13:
        return "magic\\Infravision";
    case 14:
        return "magic\\Detectlife";
    case 15:
        return "magic\\Invisibility";
    case 16:
        return "magic\\Silence";
    case 17:
        return "magic\\Lichdom";
    case 25:
        return "magic\\Stun";
    case 26:
        return "magic\\Antimagic";
    case 29:
        return "magic\\Strengthen";
    case 30:
        return "magic\\Weaken";
    case 31:
        return "magic\\Regeneration";
    case 33:
        return "magic\\Speed";
    case 34:
        return "magic\\Slow";
    case 37:
        return "magic\\Enlarge";
    case 38:
        return "magic\\Shrink";
    default:
        return std::string();
    }
}

// Level 32 gives 2, and a base size of 4 turns that into 0.5; with a base size of 0 it stays 2.
float CMapObjectClientSpecific::ParticleScale(int level, float baseSize) {
    const float scale = static_cast<float>(level) / 16.0f;
    // A type of size 0 would make the scale infinite.
    if (!(baseSize != 0.0f) || !std::isfinite(baseSize))
        return scale;
    const float scaled = scale / baseSize;
    // A tiny base size that is not 0 can still overflow the division.
    return std::isfinite(scaled) ? scaled : scale;
}

// Gives back the counted references if Done has not run; after Done both calls find nothing left.
CMapObjectClientSpecific::~CMapObjectClientSpecific() {
    ReleaseParticles();
    DropLight();
}

IMapObjectWorld* CMapObjectClientSpecific::FindWorld() const {
    return object_ ? FindMapObjectWorld(*object_) : nullptr;
}

Vector3 CMapObjectClientSpecific::Position() const {
    return object_ ? object_->GetLocalPosition() : Vector3{0.0f, 0.0f, 0.0f};
}

int CMapObjectClientSpecific::Init() {
    words_[0] = words_[1] = 0;
    // Must come before object_ is cleared, because the emitters are detached through the object.
    ReleaseParticles();
    sounds_.clear();
    warningSound_ = -1;
    object_ = nullptr;
    return 1;
}

void CMapObjectClientSpecific::Done() {
    words_[0] = words_[1] = 0;
    ReleaseParticles();
    sounds_.clear();
    if (light_) {
        // SwitchLightOff ignores a held light, so the held flag has to go first.
        light_->SetFlags(light_->GetFlags() & ~kLightHeld);
        if (LightOn())
            SwitchLightOff();
        // The key comes from light_ and the manager from lightWorld_. DropLight clears both
        // pointers, so the key is removed before it.
        if (CLightManager* manager = lightWorld_ ? lightWorld_->GetLightManager() : nullptr)
            manager->RemoveLightKey(light_->GetKey());
        DropLight();
    }
    object_ = nullptr;
}

void CMapObjectClientSpecific::ReleaseParticles() {
    // The list is emptied before an emitter is touched, so particles_ never holds one that has
    // already been released.
    std::vector<ParticleEntry> entries;
    entries.swap(particles_);
    for (ParticleEntry& e : entries) {
        if (!e.emitter)
            continue;
        e.emitter->StopEmitting();
        if (object_)
            object_->RemoveParticle(e.emitter);
        e.emitter->Release();
    }
}

// A value of 0 already counts as dead. Without an object the answer is false.
bool CMapObjectClientSpecific::IsDead() {
    return object_ && PackedWord(object_->GetPackedParameters(), 2) <= 0;
}

bool CMapObjectClientSpecific::IsDestroyed() {
    if (!object_)
        return false;
    const PackedParameters& p = object_->GetPackedParameters();
    // With 100 in the word at byte 4 the limit is -500: an object at -500 is not yet destroyed,
    // one at -501 is.
    return static_cast<int>(PackedWord(p, 2)) < -5 * static_cast<int>(PackedWord(p, 4));
}

void CMapObjectClientSpecific::ShowHitPoints(int number, int style) {
    if (!object_ || IsDead() || !(object_->GetFlags() & kMapObjectShowHitPoints))
        return;
    if (IMapObjectWorld* world = FindWorld())
        world->ShowFlyingNumber(object_->GetKey(), number, style);
}

// With created set, effects count as already under way: start bursts and folder start sounds are
// left out, and new emitters are run ahead.
void CMapObjectClientSpecific::OnStateReceived(bool created) {
    UpdateParticles(created);
    UpdateSounds(created);
}

// The sign of the scale tells the two uses of a type apart: level 16 on a base size of 1 gives 1,
// or -1 with negate.
void CMapObjectClientSpecific::Burst(int type, int level, bool negate) {
    if (!object_ || type == 0)
        return;
    CParticleEmitter* burst = GetParticleManager().CreateParticle(type);
    if (!burst)
        return;
    const float scale = ParticleScale(level, burst->GetBaseSize());
    burst->ScaleSize(negate ? -scale : scale);
    // The object carries the burst until it has run; it is not kept here.
    object_->AddParticle(burst);
    burst->Release();
}

// Works in three steps: merge the records into a wanted list, pair each wanted item with an entry
// or make a new one, then end the entries left unpaired. Ending comes last so that a replacement
// is already in the list when the old entry's flags are considered.
void CMapObjectClientSpecific::UpdateParticles(bool created) {
    if (!object_)
        return;
    struct Merged {
        int code;
        int level;
    };
    std::vector<Merged> merged;
    for (const EffectRecord& r : object_->GetEffects()) {
        const int code = r.code;
        if (MergesPerCode(code)) {
            auto same = std::find_if(merged.begin(), merged.end(),
                                     [code](const Merged& m) { return m.code == code; });
            if (same != merged.end()) {
                same->level = std::max(same->level, static_cast<int>(r.level));
                continue;
            }
        }
        merged.push_back({code, r.level});
    }
    for (ParticleEntry& e : particles_)
        e.matched = false;

    for (const Merged& m : merged) {
        // An entry is paired only once, so two records of an unmerged code with equal levels need
        // two entries.
        auto exact = std::find_if(particles_.begin(), particles_.end(), [&](const ParticleEntry& e) {
            return !e.matched && e.code == m.code && e.level == m.level;
        });
        if (exact != particles_.end()) {
            exact->matched = true;
            continue;
        }
        // A changed level resizes the running emitter instead of restarting it. Entries without an
        // emitter cannot be resized, so a burst code that goes from level 3 to 5 gets a new entry
        // and the old one ends.
        auto rescale = std::find_if(particles_.begin(), particles_.end(), [&](const ParticleEntry& e) {
            return !e.matched && e.code == m.code && e.emitter;
        });
        if (rescale != particles_.end()) {
            rescale->level = m.level;
            rescale->emitter->ScaleSize(ParticleScale(m.level, rescale->emitter->GetBaseSize()));
            rescale->matched = true;
            continue;
        }
        ParticleEntry entry;
        entry.code = m.code;
        entry.level = m.level;
        entry.matched = true;
        if (m.code == effect::kInvisibility) {
            object_->SetFlags(object_->GetFlags() | kMapObjectInvisible);
        } else if (m.code == effect::kStun) {
            object_->SetFlags(object_->GetFlags() | kMapObjectStunnedLook);
        } else if (m.code == effect::kHolding || m.code == effect::kEnlarge || m.code == effect::kShrink) {
            // No emitter.
        } else if (BurstTypeOf(m.code)) {
            if (!created)
                Burst(BurstTypeOf(m.code), m.level, m.code == effect::kWeaken);
        } else {
            int type = ParticleTypeOf(m.code);
            if (!type) {
                DebugTrace("%s", "ERROR: Spell effect on map object with unknown particle effect");
                // The borrowed emitter is stored under the unknown code, so the trace comes once
                // per entry and not with every state.
                type = ParticleTypeOf(kCodeStench);
            }
            // A type the manager cannot make leaves the entry without an emitter.
            if (CParticleEmitter* emitter = GetParticleManager().CreateParticle(type)) {
                emitter->ScaleSize(ParticleScale(m.level, emitter->GetBaseSize()));
                object_->AddParticle(emitter);
                entry.emitter = emitter; // the maker's reference
                // An effect that was there before the object appeared should not be seen building
                // up from nothing.
                if (created)
                    emitter->Advance(kPreRunSegments);
            }
        }
        // Stored even without an emitter; otherwise the next state would take the same effect for
        // a new one and burst or trace again.
        particles_.push_back(entry);
    }

    // Unmatched entries have ended.
    for (std::size_t i = 0; i < particles_.size();) {
        if (particles_[i].matched) {
            ++i;
            continue;
        }
        // The entry is copied and erased first, so that the check for remaining entries does not
        // count the one that is ending. The index stays, because the next entry moves into its
        // place.
        ParticleEntry ended = particles_[i];
        particles_.erase(particles_.begin() + static_cast<std::ptrdiff_t>(i));
        const auto remains = [this](int code) {
            return std::any_of(particles_.begin(), particles_.end(),
                               [code](const ParticleEntry& e) { return e.code == code; });
        };
        if (ended.code == effect::kInvisibility) {
            // When only the level changed, the new entry is found here and the object stays
            // invisible without a break.
            if (!remains(ended.code)) {
                object_->SetFlags(object_->GetFlags() & ~kMapObjectInvisible);
                if (auto* half = dynamic_cast<CObject3DClientSpecific*>(object_->GetHalf()))
                    half->ResetAlpha();
            }
        } else if (BurstTypeOf(ended.code)) {
            // The sign is the reverse of the one at the start: kWeaken ends with a positive scale,
            // the other burst codes with a negative one.
            if (!IsDead())
                Burst(BurstTypeOf(ended.code), ended.level, ended.code != effect::kWeaken);
        } else if (ended.code == effect::kStun) {
            if (!remains(ended.code)) {
                object_->SetFlags(object_->GetFlags() & ~kMapObjectStunnedLook);
                if (auto* half = dynamic_cast<CObject3DClientSpecific*>(object_->GetHalf()))
                    half->ResetGlow();
            }
        }
        if (ended.emitter) {
            ended.emitter->StopEmitting();
            object_->RemoveParticle(ended.emitter);
            ended.emitter->Release();
        }
    }
}

void CMapObjectClientSpecific::PlayOnce(const std::string& name) {
    const Vector3 at = Position();
    GetSoundManager().PlaySampleAt(name, 0, at.x, at.y, at.z, kSoundNear, kSoundFar, false, false);
}

// The code picks one of three ways: 19 only sets a timer for Segment, 32 keeps a sequence by its
// handle, and the others play one sample from their folder. The play argument silences the last
// group only.
void CMapObjectClientSpecific::StartOrEnd(SoundEntry& entry, bool play, bool start) {
    if (entry.code == kCodeStench) {
        // Segment takes 1 off before it tests, so 0 brings the first sound on its next call.
        entry.timer = 0;
        return;
    }
    ISoundManager& sound = GetSoundManager();
    if (entry.code == kCodeFeebleMind) {
        // The handle alone chooses between starting and stopping, so the sequence also begins for
        // an object received with the effect already on it.
        if (entry.handle == -1) {
            const Vector3 at = Position();
            const int id =
                sound.PlaySequence({"magic\\FeebleMind\\start.wav", "magic\\FeebleMind\\circle.wav"}, 0, at.x,
                                   at.y, at.z, kSoundNear, kSoundFar);
            // Failed ids are all stored as -1, the one value the other checks look for.
            entry.handle = id < 0 ? -1 : id;
        } else {
            sound.StopSample(entry.handle);
            entry.handle = -1;
            PlayOnce("magic\\FeebleMind\\end.wav");
        }
        return;
    }
    const std::string folder = SoundFolderOf(entry.code);
    if (play && !folder.empty())
        PlayOnce(folder + (start ? "\\start.wav" : "\\end.wav"));
}

// Pairs like UpdateParticles but keeps one entry per code, whatever the levels. A second record of
// a code makes no sound, and the end comes only when its last record is gone.
void CMapObjectClientSpecific::UpdateSounds(bool created) {
    if (!object_)
        return;
    std::vector<int> codes;
    for (const EffectRecord& r : object_->GetEffects())
        if (std::find(codes.begin(), codes.end(), r.code) == codes.end())
            codes.push_back(r.code);
    for (SoundEntry& e : sounds_)
        e.matched = false;
    for (int code : codes) {
        auto found = std::find_if(sounds_.begin(), sounds_.end(),
                                  [code](const SoundEntry& e) { return !e.matched && e.code == code; });
        if (found != sounds_.end()) {
            found->matched = true;
            continue;
        }
        SoundEntry entry;
        entry.code = code;
        entry.matched = true;
        // Must run before the entry is copied into the list, because it writes the handle or timer
        // into it.
        StartOrEnd(entry, !created, true);
        sounds_.push_back(entry);
    }
    const bool dead = IsDead();
    for (std::size_t i = 0; i < sounds_.size();) {
        if (sounds_[i].matched) {
            ++i;
            continue;
        }
        SoundEntry ended = sounds_[i];
        sounds_.erase(sounds_.begin() + static_cast<std::ptrdiff_t>(i));
        StartOrEnd(ended, !dead, false);
    }
}

int CMapObjectClientSpecific::Segment() {
    if (!object_)
        return 0;
    ISoundManager& sound = GetSoundManager();
    const Vector3 at = Position();
    // The records are changed in place, so the countdown goes on between states. Those at 0 or
    // below are neither counted nor warned about.
    for (EffectRecord& r : object_->GetEffects()) {
        if (r.ticksLeft <= 0)
            continue;
        --r.ticksLeft;
        if (r.ticksLeft >= kWarningTicks || r.noWarning || !IsNameObjectId(object_->GetKey()))
            continue;
        // One handle serves all effects, so several that run out together share a warning, which
        // repeats only once the last is neither playing nor pending.
        const bool playing = warningSound_ != -1 &&
                             (sound.IsSamplePlaying(warningSound_) || sound.GetPendingSound(warningSound_));
        if (playing)
            continue;
        const int id =
            sound.PlaySampleAt(kWarningSound, 0, at.x, at.y, at.z, kWarningNear, kWarningFar, false, false);
        warningSound_ = id < 0 ? -1 : id;
    }
    for (SoundEntry& e : sounds_) {
        if (e.code == kCodeStench) {
            if (--e.timer < 0) {
                char name[64];
                // The remainder is 0 to 2, so the name is 1.wav, 2.wav or 3.wav.
                std::snprintf(name, sizeof name, "magic\\Stench\\%i.wav",
                              static_cast<int>(IsaacNextRandom() % 3u) + 1);
                PlayOnce(name);
                e.timer = kStenchTimer;
            }
        } else if (e.code == kCodeFeebleMind && e.handle != -1) {
            sound.MoveSample(e.handle, at.x, at.y, at.z);
        }
    }
    if (light_ && LightOn()) {
        const Vector3 want{at.x, at.y, at.z + kLightHeight};
        const Vector3 now = light_->GetLocalPosition();
        if (now.x != want.x || now.y != want.y || now.z != want.z) {
            // The terrain is given the offset from the old position, so this comes before SetPoint
            // replaces that position.
            if (lightWorld_ && inTerrain_)
                lightWorld_->MoveTerrainLight(*light_,
                                              Vector3{want.x - now.x, want.y - now.y, want.z - now.z});
            const float* d = light_->State().description.diffuse;
            // SetPoint takes colour and place together, so the present colour is read back and
            // passed in again.
            light_->SetPoint(Vector3{d[0], d[1], d[2]}, want);
        }
    }
    return 1;
}

bool CMapObjectClientSpecific::LightOn() const {
    return light_ && !(light_->GetFlags() & kLightOff);
}

// The members are cleared before the release, so nothing here can reach the light afterwards.
// Flags and the object's colours are left alone; a caller that cares about them switches the light
// off first.
void CMapObjectClientSpecific::DropLight() {
    if (!light_)
        return;
    CLight* light = light_;
    light_ = nullptr;
    if (lightWorld_ && inTerrain_)
        lightWorld_->RemoveTerrainLight(*light);
    inTerrain_ = false;
    lightWorld_ = nullptr;
    light->Release();
}

// An old light that is on and not held goes off even if no new one can be made, but it is replaced
// only once the world has supplied another.
void CMapObjectClientSpecific::CreateLight(const Vector3& colour, float range, bool extra) {
    if (light_ && LightOn() && !(light_->GetFlags() & kLightHeld))
        SwitchLightOff();
    // A range of 0 or less (or one whose 1 / range² overflows) makes no light.
    if (!(range > 0.0f) || !std::isfinite(range) || !std::isfinite(1.0f / (range * range)))
        return;
    IMapObjectWorld* world = FindWorld();
    CLight* light = world ? world->CreatePointLight() : nullptr;
    if (!light)
        return;
    DropLight();
    light_ = light;
    lightWorld_ = world;
    const Vector3 at = Position();
    light_->SetPoint(colour, Vector3{at.x, at.y, at.z + kLightHeight});
    light_->SetRange(range);
    // The light starts marked as off, because SwitchLightOn returns at once for one that is on and
    // would never add it to the terrain.
    std::int32_t flags = light_->GetFlags() | kLightOff | kLightDynamic | kLightNoShadow;
    if (extra)
        flags |= kLightExtra;
    light_->SetFlags(flags);
    SwitchLightOn();
}

void CMapObjectClientSpecific::SwitchLightOn() {
    if (!light_ || LightOn() || (light_->GetFlags() & kLightHeld))
        return;
    light_->SetFlags(light_->GetFlags() & ~kLightOff);
    // inTerrain_ keeps additions and removals paired, so the terrain is not given the same light
    // twice.
    if (lightWorld_ && !inTerrain_) {
        lightWorld_->AddTerrainLight(*light_);
        inTerrain_ = true;
    }
    if (object_ && object_->GetClassCode() == kClassCodeUnit)
        if (CObject3DSpecific* half = object_->GetHalf())
            half->PushColours(true);
}

void CMapObjectClientSpecific::SwitchLightOff() {
    if (!light_ || !LightOn() || (light_->GetFlags() & kLightHeld))
        return;
    light_->SetFlags(light_->GetFlags() | kLightOff);
    if (lightWorld_ && inTerrain_)
        lightWorld_->RemoveTerrainLight(*light_);
    inTerrain_ = false;
    if (object_)
        if (CObject3DSpecific* half = object_->GetHalf())
            half->PushColours(false);
}

// Mode 1 turns the quest light on and mode 2 takes it away; other values do nothing.
void CMapObjectClientSpecific::SetLightMode(int mode) {
    if (mode == 1) {
        if (!light_) {
            const CSettings& s = GetSettings();
            CreateLight(Vector3{s.questLightR, s.questLightG, s.questLightB}, s.questLightRadius, true);
        } else {
            // A held light would refuse to switch on. The existing light keeps its colour and
            // range; the settings are read only for a new one.
            light_->SetFlags(light_->GetFlags() & ~kLightHeld);
            SwitchLightOn();
        }
        if (!light_)
            return;
        // From here on SwitchLightOn and SwitchLightOff do nothing until the flag is lifted again.
        light_->SetFlags(light_->GetFlags() | kLightHeld);
        if (CLightManager* manager = lightWorld_ ? lightWorld_->GetLightManager() : nullptr)
            manager->AddLightKey(light_->GetKey());
    } else if (mode == 2) {
        if (!light_)
            return;
        light_->SetFlags(light_->GetFlags() & ~kLightHeld);
        SwitchLightOff();
        light_->SetFlags(light_->GetFlags() | kLightHeld);
        // Has to come before DropLight, which clears the light and the world that lead to the key
        // and the manager.
        if (CLightManager* manager = lightWorld_ ? lightWorld_->GetLightManager() : nullptr)
            manager->RemoveLightKey(light_->GetKey());
        DropLight();
    }
}
