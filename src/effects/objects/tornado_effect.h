// A whirlwind that crosses the map in a straight line at a random speed,
// strikes the units near it on the server, and on the clients is a particle
// column with a looped howl.
#pragma once

#include "effects/objects/effect.h"

class CParticle;

class CEffectTornado : public CEffect {
public:
    static constexpr int kColumnType = 8202;
    static constexpr float kStrikeRadius = 5.0f;

    ~CEffectTornado() override { Reset(); }
    const char* GetClassName() const override { return "CEffectTornado"; }
    int GetClassCode() const override { return effectclass::kTornado; }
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

    // On the server before registration: speed drawn, path from `from` to `to`.
    void Launch(const Vector3& from, const Vector3& to);

    CParticle* column = nullptr;
    std::int32_t soundId = -1;
    std::int32_t ticksLeft = 0;
    std::int32_t startTick = 0;
};
