// The effects that make sound on the clients: one positional sample ('H'),
// a sequence of samples ('c') and an ambient source ('I'). The server holds
// and replicates their fields; the clients play them.
#pragma once

#include <string>
#include <vector>

#include "effects/objects/effect.h"

class CEffectSound : public CEffect {
public:
    static constexpr int kNameSize = 256;

    CEffectSound() { ClearFields(); }
    ~CEffectSound() override { Reset(); }
    const char* GetClassName() const override { return "CEffectSound"; }
    int GetClassCode() const override { return effectclass::kSound; }
    float GetRange() const override { return maxDistance; }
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
    // False when the record is cut short; nothing is applied then.
    bool LoadRecord(CStream& in);
    // Stores the name when it fits the field (shorter than 254 characters), else "".
    void SetName(const std::string& text);
    std::string GetNameText() const { return name; }

    char name[kNameSize];
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    std::int32_t loop = 1;
    std::uint8_t highPriority = 0;
    std::int32_t soundId = -1;
    std::uint8_t firstTick = 1;

private:
    void ClearFields();
};

class CEffectSoundSeq : public CEffect {
public:
    // More names than this do not travel (a count above it is refused).
    static constexpr int kMaxNames = 255;

    ~CEffectSoundSeq() override { Reset(); }
    const char* GetClassName() const override { return "CEffectSoundSeq"; }
    int GetClassCode() const override { return effectclass::kSoundSeq; }
    float GetRange() const override { return maxDistance; }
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

    // The play list's index for the next sample; bit 30 asks for a loop.
    static int Choose(bool hasOpening, int nameCount, int previous, int picks, CRandom& random);

    std::string name;
    std::vector<std::string> names;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    std::uint8_t highPriority = 0;
    std::int32_t sequenceHandle = -1;
};

class CEffectAmbientSound : public CEffect {
public:
    // The count travels in one byte.
    static constexpr int kMaxNames = 255;

    ~CEffectAmbientSound() override { Reset(); }
    const char* GetClassName() const override { return "CEffectAmbientSound"; }
    int GetClassCode() const override { return effectclass::kAmbientSound; }
    float GetRange() const override { return outerRadius; }
    int Segment() override { return 1; }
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

    std::vector<std::string> names;
    float innerRadius = 0.0f;
    float outerRadius = 0.0f;
    std::int32_t minPause = 0;
    std::int32_t maxPause = 0;
    std::int32_t ambientSlot = -1;
};
