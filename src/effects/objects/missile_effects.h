// Missiles that fly from a shooter at a target object and follow it: the
// magic missile of spells ('N': a moving particle source, light and flight
// sound at once) and the arrow or bolt of a ranged weapon ('[': a small
// model that delivers the shooter's hit when it arrives).
#pragma once

#include <string>

#include "effects/objects/particle_effects.h"
#include "effects/objects/point_light_effect.h"
#include "effects/objects/sound_effects.h"

class CObject3D;

// How far above its position a missile aims at the object: the z of its
// bounds centre plus half its box's top, its bounds made from its figure
// first when they are not valid; 0 for none or an object without a figure.
float AimHeightOf(CObject3D* object);

class CEffectProjectile : public CEffect {
public:
    // Per-tick step of a spell's missile; a figure arrow flies twice as far.
    static constexpr float kStep = 0.6666667f;
    static constexpr float kFigureStep = 1.3333334f;

    void SetTarget(std::int32_t id) {
        arrived = 0;
        targetId = id;
    }
    // Aims at the target's current position; 1 while flying, 0 on arrival
    // (or when the target is gone).
    int Steer();
    // Drags the client-side parts along.
    virtual void MoveParts() {}

    std::int32_t arrived = 0;
    std::int32_t targetId = -1;
    std::uint8_t launched = 0;
    std::int32_t shooterId = -1;

protected:
    void ResetProjectile();
    // Where a missile read from the server starts: a launched missile of a
    // unit leaves from the shooter's own shot origin on this client.
    Vector3 LaunchPoint(const Vector3& sent) const;
};

class CEffectArrow : public CEffectProjectile {
public:
    ~CEffectArrow() override { Reset(); }
    const char* GetClassName() const override { return "CEffectArrow"; }
    int GetClassCode() const override { return effectclass::kArrow; }
    int Segment() override;
    void Reset() override;
    int ReadState(int mode) override;
    void WriteState() override;
    void Start(int mode) override;
    void MoveParts() override;
    void Save(CStream& out) override;
    // A record cut short leaves the stream failed, so no reader goes on past it.
    void Load(CStream& in) override {
        if (!LoadRecord(in))
            in.SetGood(false);
    }
    bool LoadRecord(CStream& in);

    CEffectParticle trail;
    CEffectPointLight glow;
    CEffectSound flightSound;
    std::string soundName;
    Vector3 lightColour;
    float lightRange = 0.0f;
    std::int32_t particleType = 0;
    float particleSize = 1.0f;

private:
    void ShareHost();
};

class CEffectArrowFigure : public CEffectProjectile {
public:
    static constexpr int kHitInfoSize = 60;

    CEffectArrowFigure() { ClearHitInfo(); }
    ~CEffectArrowFigure() override { Reset(); }
    const char* GetClassName() const override { return "CEffectArrowFigure"; }
    int GetClassCode() const override { return effectclass::kArrowFigure; }
    int Segment() override;
    void Reset() override;
    int ReadState(int mode) override;
    void WriteState() override;
    void Start(int mode) override;
    void MoveParts() override;
    void Save(CStream& out) override;
    // A record cut short leaves the stream failed, so no reader goes on past it.
    void Load(CStream& in) override {
        if (!LoadRecord(in))
            in.SetGood(false);
    }
    bool LoadRecord(CStream& in);

    // Field k (1 to 15) of the hit description.
    float GetHitFloat(int k) const;
    void SetHitFloat(int k, float value);

    std::int32_t figure = 0;
    std::uint8_t hitInfo[kHitInfoSize];

private:
    void ClearHitInfo();
};
