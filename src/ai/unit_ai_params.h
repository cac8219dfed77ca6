// A unit's behaviour record: what it does by default, one record per alarm
// number (record 0 for normal times). The map file gives a unit five.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/vector_math.h"

class CStream;
struct MobBehaviour;

// One look of a patrol point as map files and streams carry it (20 bytes).
struct AIParamsLook {
    Vector3 lookAt;
    std::int32_t turnParameter = 0;
    std::int16_t stay = 0;
    // Bit 0: the special look-around.
    std::uint8_t flags = 0;
    std::uint8_t spare = 0;
};

struct AIParamsPatrolPoint {
    Vector3 point;
    std::vector<AIParamsLook> looks;
};

class CUnitAIParams {
public:
    // Base motivation of `mode`.
    static constexpr std::int32_t kModeNone = 0;
    static constexpr std::int32_t kModeGuard = 1;
    static constexpr std::int32_t kModePatrol = 2;
    static constexpr std::int32_t kModeSentry = 3;
    static constexpr std::int32_t kModePlayer = 4;
    static constexpr std::int32_t kModeGuardAtAlarm = 5;
    static constexpr std::int32_t kFlagAlwaysActive = 0x8;

    std::int32_t mode = kModeSentry;
    std::vector<AIParamsPatrolPoint> patrolPoints;
    Vector3 guardPoint;
    std::int32_t loopFlag = 1;
    std::int32_t flags = 0;
    float guardRadius = 10.0f;
    float spareValue = -1.0f;
    std::int32_t alarmNumber = 0;
    std::int32_t answersAlarm = 0;
    float callForHelpRadius = 10.0f;
    std::int32_t alarmMode = 0;
    std::int32_t alarmCountdown = 75;
    std::int32_t reaction = 0;

    // Stream versions: the reaction is read from 83 on (older streams derive
    // it from the flags).
    static constexpr std::int32_t kReactionVersion = 83;

    // The record's image in a brain's save (the spare value is not kept).
    void Save(CStream& stream) const;
    // Reads a whole record or changes nothing: false, with the reason, when
    // a count is more than the bytes left can back or the stream ends early.
    bool Load(CStream& stream, std::string* error = nullptr);
    // The fewest bytes one record takes in a stream of that version.
    static std::int64_t MinimumImageSize(std::int32_t version);

    bool operator==(const CUnitAIParams& other) const;
};

// The reaction a record of an old stream takes from its flags.
std::int32_t ReactionFromFlags(std::int32_t flags);

// The record the map file's behaviour chunk describes.
CUnitAIParams AIParamsFromMob(const MobBehaviour& behaviour);
