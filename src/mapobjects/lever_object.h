// Levers and other objects with discrete states (bridges, gates): switching
// animates the second morph coefficient from one state's position to the
// next; a lever may demand a science before it switches. State block 5
// carries the requirement, the switch animation and the used flag.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mapobjects/map_object.h"

class CMobLeverRecord;

// What a lever reads of its model's record in the levers table.
struct LeverModelData {
    float offsets[2][2] = {{0, 0}, {0, 0}};
    std::int32_t offsetCount = 0;
    float openingScale = 1.0f;
    std::int32_t switchTime = 10;
    std::string switchSound;
};

// The levers table as map objects see it (names compared with their case).
using LeverRecordFinder = const LeverModelData* (*)(const std::string& modelName);
LeverRecordFinder SetLeverRecordFinder(LeverRecordFinder finder);
const LeverModelData* FindLeverRecord(const std::string& modelName);

// A science offered or required: flags, value, level.
struct ScienceWords {
    std::int32_t flags = 0;
    std::int32_t value = 0;
    std::int32_t level = 0;
};
bool MatchScience(const ScienceWords& offered, const ScienceWords& required);

inline constexpr std::int32_t kLeverScienceUsed = 0x80000; // bit 19

class CLeverObject : public CMapObject {
public:
    static constexpr int kClassCode = 93;
    static constexpr int kStateBlocks = 6;
    // Distances of the switch sound.
    static constexpr float kSwitchSoundNear = 8.0f;
    static constexpr float kSwitchSoundFar = 40.0f;

    int Init() override;
    int Segment() override;
    void Load(CStream& stream) override { LoadLever(stream); }
    void Save(CStream& stream) override;
    const char* GetClassName() const override { return "CLeverObject"; }
    int GetClassCode() const override { return kClassCode; }
    bool IsDynamic() const override { return true; }
    int IsScienceTarget() override;
    bool HidesScienceCursor() override { return noScienceCursor != 0; }
    int GetScienceParameter() override;
    // The unit's offered science comes through OfferScience.
    bool ApplyScience(CMapObject* unit) override;
    int TestScience(CMapObject* unit) override;
    bool GetPassabilityFlag() override { return passability != 0; }
    void GetApproachPoints(std::vector<Vector3>& out, float distance) override;
    bool ReadStateBlocks(bool isUpdate) override;
    void WriteStateBlocks() override;
    float GetRadius() override { return boundsRadius_; }

    void SetFromRecord(const CMobLeverRecord& record);
    // Target below 0: the next state. Duration below 0: the model's switch time.
    void SwitchState(int target, int duration);
    void SetScienceEnabled(bool enabled);
    void SetRequirement(const ScienceWords& requirement);
    // False (lever unchanged) when the saved form is cut short.
    bool LoadLever(CStream& stream);

    // The coefficient of a state.
    float StateCoefficient(int stateIndex) const;

    std::int32_t state = 0;
    std::int32_t states = 1;
    bool cycling = false;
    ScienceWords requirement{1, 0, 0};
    float fromCoefficient = 0.0f;
    float toCoefficient = 0.0f;
    float endTick = 0.0f;
    float rate = 0.0f;
    std::uint8_t noScienceCursor = 0;
    std::uint8_t passability = 0;
};

// The science a unit offers to an object (the unit library implements it).
class IScienceOffer {
public:
    virtual ~IScienceOffer() = default;
    virtual ScienceWords GetOfferedScience() = 0;
};
