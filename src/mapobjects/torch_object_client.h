// The client's torch half (kind 75): turns the torch's flame, light and sound
// settings into a particle emitter, a dynamic terrain light and a looping
// positional sound, and rebuilds them whenever state block 4 arrives.
#pragma once

#include "mapobjects/torch_object.h"

class CLight;
class CParticleEmitter;
class IMapObjectWorld;

class CTorchObjectClientSpecific : public CTorchObjectSpecific {
public:
    static constexpr int kClassCode = 65;
    // The flame is advanced this many steps before it is first drawn.
    static constexpr int kPreWarmSteps = 60;

    ~CTorchObjectClientSpecific() override;
    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CTorchObjectClientSpecific"; }
    int GetClassCode() const override { return kClassCode; }

    void LightUp() override;
    void PutOut() override;
    void PreWarm() override;
    void SetFlame(std::int32_t particleType, const Vector3& offset, float size) override;
    // A range that is not a positive finite number makes no light.
    void SetLight(const Vector3& offset, float range, const float colour[4]) override;
    void SetSound(const std::string& name) override;

    CParticleEmitter* GetEmitter() const { return emitter_; }
    CLight* GetLight() const { return light_; }
    bool IsLightOn() const;
    // -1 while no sound plays (0 is a valid sound id).
    int GetSoundHandle() const { return sound_; }

private:
    Vector3 TorchPosition() const;
    IMapObjectWorld* FindWorld() const;
    void ReleaseEmitter();
    void ReleaseLight();
    void StopSound();
    void PlaySound(float maxDistanceFactor);

    CParticleEmitter* emitter_ = nullptr;
    CLight* light_ = nullptr;
    // The world whose terrain holds the light while it is on.
    IMapObjectWorld* lightWorld_ = nullptr;
    int sound_ = -1;
};

// The client's torch half maker for the client-half factory (kind 75).
CBaseObject* MakeClientTorchHalf();
