// A dynamic point light that lights the terrain of every client that sees
// it: the map's light sources, the lights of scripts and a missile's glow.
#pragma once

#include "effects/objects/effect.h"

class CLight;

// Flag bits of the client's light.
inline constexpr std::int32_t kLightMoves = 0x100;
inline constexpr std::int32_t kLightNegative = 0x400;

class CEffectPointLight : public CEffect {
public:
    ~CEffectPointLight() override { Reset(); }
    const char* GetClassName() const override { return "CEffectPointLight"; }
    int GetClassCode() const override { return effectclass::kPointLight; }
    int Segment() override;
    void Reset() override;
    int ReadState(int mode) override;
    void WriteState() override;
    void Start(int mode) override;
    void Save(CStream& out) override;
    // A record cut short leaves the stream failed, so no reader goes on past it.
    void Load(CStream& in) override {
        if (!LoadRecord(in))
            in.SetGood(false);
    }
    bool LoadRecord(CStream& in);
    // How far the light itself reaches a viewer: its range plus 100.
    float GetLightReach() const { return range + 100.0f; }
    // Whether the terrain holds the light.
    bool IsLightRegistered() const { return registered_; }

    Vector3 colour;
    float range = 0.0f;
    CLight* light = nullptr;
    std::int32_t lightFlags = 0;

private:
    // Radius, its square and inverse square from `range`; a light of no
    // radius gets an inverse of 0.
    void SetRadius();
    void Register();
    void Unregister();
    bool registered_ = false;
};
