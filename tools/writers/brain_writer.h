// Writes a unit brain's image and its behaviour records, field by field,
// little-endian, in the layout of each stream version: the look stops' flag
// byte from 68, the attack options from 75 (their old form until 89), the
// records' reaction from 83, the Guard's failure count from 102, the Fear's
// kind from 83 and its flee point from 112, the record index from 113, and
// the Player's obsolete object set between 70 and 93. Counts and kinds can
// be given apart from the lists to make damaged images.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "writers/attack_options_writer.h"
#include "writers/perception_writer.h"

namespace brainwriter {

using Bytes = std::vector<std::uint8_t>;

struct Point {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct LookFields {
    float heading = 0.0f;
    std::int32_t turnParameter = 0;
    float stay = 0.0f;
    std::uint8_t special = 0;
};

// One look of a behaviour record's patrol point (20 bytes).
struct RecordLookFields {
    Point lookAt;
    std::int32_t turnParameter = 0;
    std::int16_t stay = 0;
    std::uint8_t flags = 0;
    std::uint8_t spare = 0;
};

struct RecordPointFields {
    Point point;
    std::vector<RecordLookFields> looks;
    std::optional<std::int64_t> lookCount;
};

// A behaviour record; defaults are those of a new record.
struct RecordFields {
    std::int32_t mode = 3;
    std::vector<RecordPointFields> patrolPoints;
    std::optional<std::int64_t> patrolCount;
    Point guardPoint;
    std::int32_t loopFlag = 1;
    std::int32_t flags = 0;
    float guardRadius = 10.0f;
    std::int32_t alarmNumber = 0;
    std::int32_t answersAlarm = 0;
    float callForHelpRadius = 10.0f;
    std::int32_t alarmMode = 0;
    std::int32_t alarmCountdown = 75;
    // Written from 83 on.
    std::int32_t reaction = 0;
};

Bytes WriteRecord(const RecordFields& record, std::int32_t version);

// The own fields of each motivation kind.
Bytes GuardFields(float radius, float stay, Point point, std::int32_t failures, std::int32_t version);
Bytes PatrolFields(const std::vector<std::pair<Point, std::vector<LookFields>>>& points, std::int32_t index,
                   std::int32_t version);
Bytes SentryFields(Point point);
Bytes SuspectionFields(Point point, std::int32_t value);
Bytes AggressionFields(std::int32_t targetKey, std::uint8_t mode);
Bytes FearFields(float radius, float spread, Point hazard, std::uint8_t kind, Point fleePoint,
                 std::int32_t version);
Bytes FollowFields(std::int32_t followedKey);
// Player and Tamed: with the obsolete object set (its ids) between 70 and 93.
Bytes PlayerFields(std::int32_t orderTargetKey, std::int32_t followedKey, Point orderPoint, std::int32_t orderKind,
                   std::int32_t version, const std::vector<std::int32_t>& obsoleteSet = {});

struct MotivationFields {
    std::int32_t kind = 3;
    Bytes fields;
};

// The brain after a reset, as a freshly made half holds it.
struct BrainFields {
    std::int32_t actionState = 0;
    Point actionPoint;
    std::vector<LookFields> lookList;
    std::optional<std::int64_t> lookCount;
    std::int32_t actionParameter = -10000;
    std::int32_t targetKey = -1;
    std::int32_t attackerKey = -1;
    float callForHelpRadius = 10.0f;
    float nearRange = 100000.0f;
    float farRange = 100000.0f;
    float reactionFactor = 1.0f;
    // Unset (-1313 in x) once the brain has an owner.
    Point previousHome{-1313.0f, 0.0f, 0.0f};
    Point home{-1313.0f, 0.0f, 0.0f};
    std::int32_t alarmMode = 0;
    std::vector<MotivationFields> motivations;
    std::optional<std::int64_t> motivationCount;
    std::int32_t currentIndex = -1;
    perceptionwriter::RecordFields record;
    std::uint8_t alarmFlag = 0;
    std::uint8_t alarmNumber = 0;
    std::vector<RecordFields> records;
    std::optional<std::int64_t> recordCount;
    std::int32_t alarmCountdown = 1;
    std::uint8_t alwaysActive = 0;
    // From 75.
    attackoptionswriter::OptionsFields attackOptions;
    // From 113.
    std::uint8_t recordIndex = 0;
};

Bytes WriteBrain(const BrainFields& brain, std::int32_t version);

// A brain in the middle of a fight: a sentry with the alert kinds, Aggression
// current against `enemyKey`, which it sees and attacks, with a patrol record
// and a guard record that answers alarm 1.
BrainFields FightingBrain(std::int32_t enemyKey, std::int32_t version);

} // namespace brainwriter
