// A particle source ('J') on every client that sees it: one emitter of an
// effect type, which may ride on a carrier, glide toward a target over the
// ground and, for the one-shot types, ends by itself. A wall ('Z') adds the
// wall's extent, handed to the emitter.
#pragma once

#include "effects/objects/effect.h"

class CParticle;

class CEffectParticle : public CEffect {
public:
    ~CEffectParticle() override { Reset(); }
    const char* GetClassName() const override { return "CEffectParticle"; }
    int GetClassCode() const override { return effectclass::kParticle; }
    Vector3 GetPosition(const std::vector<std::int32_t>& seen) override;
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
    virtual bool LoadRecord(CStream& in);

    void SetCarrier(std::int32_t id);
    void SetSize(float value);
    void SetParams(float first, float second);
    void SetTarget(const Vector3& point);

    // The ticks a type lives (60 or 120), or 0 for a type without a limit.
    static int GetLifetime(int type);
    // The size handed to the emitter: the wanted size, kept at a magnitude
    // of at least 0.001 with its sign so that the emitter can take it.
    static float AppliedSize(float wanted);

    Vector3 followPoint;
    std::int32_t typeId = 0;
    float size = 1.0f;
    float param1 = 1.0f;
    float param2 = 1.0f;
    std::int32_t carrierId = -1;
    Vector3 target;
    CParticle* emitter = nullptr;
    std::int32_t shooterId = -1;

protected:
    // The wall's field after the common ones, read into the pending state.
    virtual void WriteExtra() {}
    virtual void ReadExtra() {}
    virtual void ApplyExtra(int /*mode*/) {}
    void ResetParticle();
    void UpdateCarrier();
    bool LoadCommon(CStream& in);
    void SaveCommon(CStream& out);
};

class CEffectWall : public CEffectParticle {
public:
    ~CEffectWall() override { Reset(); }
    const char* GetClassName() const override { return "CEffectWall"; }
    int GetClassCode() const override { return effectclass::kWall; }
    void Reset() override;
    void Save(CStream& out) override;
    bool LoadRecord(CStream& in) override;
    void SetWallVector(const Vector3& v);

    Vector3 wallVector;

protected:
    void WriteExtra() override { WriteVec3(wallVector); }
    void ReadExtra() override { ReadVec3(pendingWall_); }
    void ApplyExtra(int mode) override;

private:
    Vector3 pendingWall_;
};
