// A small bird the client world shows by itself: it shows up at a perch
// with a clear view of an object, flies to it, circles it at head height,
// then flies off to a perch far away and vanishes. No server, no messages.
#pragma once

#include "effects/objects/effect.h"

class CParticle;

class CEffectMoshka : public CEffect {
public:
    static constexpr int kTrailType = 8252;
    // Tries of a perch search before the bird gives up (or, leaving, takes
    // its last candidate).
    static constexpr int kPerchTries = 64;

    ~CEffectMoshka() override { Reset(); }
    const char* GetClassName() const override { return "CEffectMoshka"; }
    int GetClassCode() const override { return effectclass::kMoshka; }
    // One flight step at the client's tick count; the world ignores the result.
    int Segment() override;
    void Reset() override;
    int ReadState(int) override { return 1; }
    void WriteState() override {}
    void Start(int) override {}

    // Shows the bird at a perch that sees the object; false (no bird) when
    // the object is gone or no perch is found.
    bool Attach(std::int32_t object);
    void Fly(float now);
    // A point that sees `centre`; false after kPerchTries tries, with
    // `out` the last candidate.
    bool FindPerch(const Vector3& centre, Vector3& out);

    std::int32_t figure = 0;
    CParticle* trail = nullptr;
    std::int32_t objectId = -1;
    float lastTime = 0.0f;
    float timer = 0.0f;
    float angleOffset = 0.0f;
    float circleHeight = 0.0f;
    std::int32_t phase = 0;
    // Where the figure stands.
    Vector3 figurePosition;
    // Departure tries made while circling.
    int departureTries = 0;
};
