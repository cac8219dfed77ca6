/*
 * Gives one torch its visible and audible effects and takes them away again. Each setter first
 * passes its values to the base half, then drops the old effect and makes a new one at the torch's
 * position, so the torch must be set beforehand: without it positions start from the origin and no
 * light is made. LightUp and PutOut switch the existing emitter and light without rebuilding them,
 * while the sound is stopped and started afresh.
 */
#include "mapobjects/torch_object_client.h"

#include <algorithm>
#include <cmath>

#include "mapobjects/map_object_services.h"
#include "mapobjects/particle_services.h"
#include "render/light.h"
#include "sound/sound_services.h"

namespace {

constexpr float kSoundMinDistance = 1.0f;
// The sound's reach in light ranges: the first start, and the start when the
// torch lights up.
constexpr float kSoundReachAtStart = 5.0f;
constexpr float kSoundReachLit = 3.0f;

Vector3 Plus(const Vector3& a, const Vector3& b) {
    return Vector3{a.x + b.x, a.y + b.y, a.z + b.z};
}

} // namespace

CBaseObject* MakeClientTorchHalf() {
    return new CTorchObjectClientSpecific;
}

// Covers a half deleted without Done; after Done the three calls find nothing left to release.
CTorchObjectClientSpecific::~CTorchObjectClientSpecific() {
    StopSound();
    ReleaseLight();
    ReleaseEmitter();
}

int CTorchObjectClientSpecific::Init() {
    CTorchObjectSpecific::Init();
    StopSound();
    ReleaseEmitter();
    ReleaseLight();
    return 1;
}

void CTorchObjectClientSpecific::Done() {
    // Switching off first stops the sound and takes a lit light out of the terrain, so the
    // releases below only drop what is left.
    PutOut();
    ReleaseLight();
    ReleaseEmitter();
    CTorchObjectSpecific::Done();
}

Vector3 CTorchObjectClientSpecific::TorchPosition() const {
    return GetTorch() ? GetTorch()->GetLocalPosition() : Vector3{0.0f, 0.0f, 0.0f};
}

IMapObjectWorld* CTorchObjectClientSpecific::FindWorld() const {
    return GetTorch() ? FindMapObjectWorld(*GetTorch()) : nullptr;
}

bool CTorchObjectClientSpecific::IsLightOn() const {
    return light_ && !(light_->GetFlags() & CLight::kFlagOff);
}

void CTorchObjectClientSpecific::ReleaseEmitter() {
    if (!emitter_)
        return;
    CParticleEmitter* emitter = emitter_;
    emitter_ = nullptr;
    emitter->StopEmitting();
    emitter->SetCarrier(nullptr);
    emitter->Release();
}

void CTorchObjectClientSpecific::ReleaseLight() {
    if (!light_)
        return;
    CLight* light = light_;
    light_ = nullptr;
    // lightWorld_ is null once PutOut has taken the light out of the terrain, so it is not removed
    // twice.
    if (lightWorld_)
        lightWorld_->RemoveTerrainLight(*light);
    lightWorld_ = nullptr;
    light->Release();
}

void CTorchObjectClientSpecific::StopSound() {
    if (sound_ == -1)
        return;
    GetSoundManager().StopSample(sound_);
    sound_ = -1;
}

// With a light range of 10 and a reach of 5 the sound carries 50; a negative, zero or infinite
// range falls back to 1.
void CTorchObjectClientSpecific::PlaySound(float reach) {
    StopSound();
    if (soundName.empty())
        return;
    const Vector3 at = TorchPosition();
    // A range the light could not take still leaves the sound a reach.
    const float maxDistance = std::max(kSoundMinDistance, lightRange * reach);
    sound_ = GetSoundManager().PlaySampleAt(soundName, 0, at.x, at.y, at.z, kSoundMinDistance,
                                            std::isfinite(maxDistance) ? maxDistance : kSoundMinDistance,
                                            true, false);
    // StopSound tests for -1 alone, so any other negative result is folded into it.
    if (sound_ < 0)
        sound_ = -1;
}

void CTorchObjectClientSpecific::SetFlame(std::int32_t particleType, const Vector3& offset, float size) {
    CTorchObjectSpecific::SetFlame(particleType, offset, size);
    ReleaseEmitter();
    CParticleEmitter* emitter = GetParticleManager().CreateParticle(particleType);
    if (!emitter)
        return;
    emitter_ = emitter;
    emitter_->SetPosition(Plus(TorchPosition(), offset));
    emitter_->ScaleSize(size);
    emitter_->SetCarrier(nullptr);
}

void CTorchObjectClientSpecific::SetLight(const Vector3& offset, float range, const float colour[4]) {
    CTorchObjectSpecific::SetLight(offset, range, colour);
    ReleaseLight();
    // The first test also refuses NaN. The last refuses tiny ranges: 1e-20 squared is about 1e-40,
    // and its inverse is too large for a float.
    if (!(range > 0.0f) || !std::isfinite(range) || !std::isfinite(1.0f / (range * range)))
        return;
    IMapObjectWorld* world = FindWorld();
    CLight* light = world ? world->CreatePointLight() : nullptr;
    if (!light)
        return;
    light_ = light;
    light_->SetPoint(Vector3{colour[0], colour[1], colour[2]}, Plus(TorchPosition(), offset));
    light_->SetRange(range);
    light_->SetFlags(light_->GetFlags() & ~CLight::kFlagOff);
    world->AddTerrainLight(*light_);
    lightWorld_ = world;
}

void CTorchObjectClientSpecific::SetSound(const std::string& name) {
    CTorchObjectSpecific::SetSound(name);
    PlaySound(kSoundReachAtStart);
}

void CTorchObjectClientSpecific::LightUp() {
    if (emitter_)
        emitter_->ResumeEmitting();
    // A light that is already on is skipped, so it does not enter the terrain twice; without a
    // world it stays off.
    if (light_ && !IsLightOn()) {
        if (IMapObjectWorld* world = FindWorld()) {
            light_->SetFlags(light_->GetFlags() & ~CLight::kFlagOff);
            world->AddTerrainLight(*light_);
            lightWorld_ = world;
        }
    }
    PlaySound(kSoundReachLit);
}

// Keeps the emitter and the switched-off light, so LightUp can bring them back without new
// settings.
void CTorchObjectClientSpecific::PutOut() {
    if (emitter_)
        emitter_->StopEmitting();
    if (IsLightOn()) {
        light_->SetFlags(light_->GetFlags() | CLight::kFlagOff);
        if (lightWorld_)
            lightWorld_->RemoveTerrainLight(*light_);
        lightWorld_ = nullptr;
    }
    StopSound();
}

void CTorchObjectClientSpecific::PreWarm() {
    if (emitter_)
        emitter_->Advance(kPreWarmSteps);
}
