/*
 * Turns brain field structs into the bytes of a given stream version. WriteBrain lays out the
 * whole image, calling WriteRecord for the behaviour records and the perception and attack-options
 * writers for their parts. A motivation's own bytes are made earlier, by functions such as
 * FearFields, and are copied in unchanged. The caller must therefore use the same version for
 * those functions and for WriteBrain.
 */
#include "writers/brain_writer.h"
#include "writers/byte_appender.h"

#include <cstring>

namespace brainwriter {
namespace {

using namespace writerbytes;

void P(Bytes& b, const Point& p) {
    F32(b, p.x);
    F32(b, p.y);
    F32(b, p.z);
}
// A given count replaces only the number written; the callers still write their whole list. With
// two entries and a given count of 5, the image announces 5 and holds 2.
void Count(Bytes& b, const std::optional<std::int64_t>& given, std::size_t size) {
    I32(b, std::int32_t(given ? *given : std::int64_t(size)));
}
// A look takes 12 bytes before version 68 and 13 from then on, so a wrong version shifts
// everything after the first look.
void Looks(Bytes& b, const std::vector<LookFields>& looks, const std::optional<std::int64_t>& count,
           std::int32_t version) {
    Count(b, count, looks.size());
    for (const LookFields& l : looks) {
        F32(b, l.heading);
        I32(b, l.turnParameter);
        F32(b, l.stay);
        if (version >= 68)
            U8(b, l.special);
    }
}

} // namespace

// Without patrol points a record is 52 bytes, or 56 from version 83. Both the point count and each
// point's look count can be overridden, independently of each other. The 20-byte looks here are a
// different form from those written by Looks and do not change with the version.
Bytes WriteRecord(const RecordFields& r, std::int32_t version) {
    Bytes b;
    I32(b, r.mode);
    Count(b, r.patrolCount, r.patrolPoints.size());
    for (const RecordPointFields& p : r.patrolPoints) {
        P(b, p.point);
        Count(b, p.lookCount, p.looks.size());
        for (const RecordLookFields& l : p.looks) {
            P(b, l.lookAt);
            I32(b, l.turnParameter);
            I16(b, l.stay);
            U8(b, l.flags);
            U8(b, l.spare);
        }
    }
    P(b, r.guardPoint);
    I32(b, r.loopFlag);
    I32(b, r.flags);
    F32(b, r.guardRadius);
    I32(b, r.alarmNumber);
    I32(b, r.answersAlarm);
    F32(b, r.callForHelpRadius);
    I32(b, r.alarmMode);
    I32(b, r.alarmCountdown);
    if (version >= 83)
        I32(b, r.reaction);
    return b;
}

Bytes GuardFields(float radius, float stay, Point point, std::int32_t failures, std::int32_t version) {
    Bytes b;
    F32(b, radius);
    F32(b, stay);
    P(b, point);
    if (version >= 102)
        I32(b, failures);
    return b;
}

// Both counts are the true sizes here, since no override is passed on. The index follows the
// points, so its offset depends on how many points and looks there are.
Bytes PatrolFields(const std::vector<std::pair<Point, std::vector<LookFields>>>& points, std::int32_t index,
                   std::int32_t version) {
    Bytes b;
    I32(b, std::int32_t(points.size()));
    for (const auto& [point, looks] : points) {
        P(b, point);
        Looks(b, looks, std::nullopt, version);
    }
    I32(b, index);
    return b;
}

Bytes SentryFields(Point point) {
    Bytes b;
    P(b, point);
    return b;
}

Bytes SuspectionFields(Point point, std::int32_t value) {
    Bytes b;
    P(b, point);
    I32(b, value);
    return b;
}

Bytes AggressionFields(std::int32_t targetKey, std::uint8_t mode) {
    Bytes b;
    I32(b, targetKey);
    U8(b, mode);
    return b;
}

// The length is 20 bytes before version 83, 21 up to 111 and 33 from 112. The kind and flee point
// are silently left out of versions too old for them.
Bytes FearFields(float radius, float spread, Point hazard, std::uint8_t kind, Point fleePoint,
                 std::int32_t version) {
    Bytes b;
    F32(b, radius);
    F32(b, spread);
    P(b, hazard);
    if (version >= 83)
        U8(b, kind);
    if (version >= 112)
        P(b, fleePoint);
    return b;
}

Bytes FollowFields(std::int32_t followedKey) {
    Bytes b;
    I32(b, followedKey);
    return b;
}

Bytes PlayerFields(std::int32_t orderTargetKey, std::int32_t followedKey, Point orderPoint, std::int32_t orderKind,
                   std::int32_t version, const std::vector<std::int32_t>& obsoleteSet) {
    Bytes b;
    I32(b, orderTargetKey);
    I32(b, followedKey);
    P(b, orderPoint);
    I32(b, orderKind);
    // Both ends are inclusive. In this span an empty set still writes its zero count, making 28
    // bytes instead of 24; outside it the ids are ignored.
    if (version >= 70 && version <= 93) {
        I32(b, std::int32_t(obsoleteSet.size()));
        for (std::int32_t id : obsoleteSet)
            I32(b, id);
    }
    return b;
}

Bytes WriteBrain(const BrainFields& f, std::int32_t version) {
    Bytes b;
    I32(b, f.actionState);
    P(b, f.actionPoint);
    Looks(b, f.lookList, f.lookCount, version);
    I32(b, f.actionParameter);
    I32(b, f.targetKey);
    I32(b, f.attackerKey);
    F32(b, f.callForHelpRadius);
    F32(b, f.nearRange);
    F32(b, f.farRange);
    F32(b, f.reactionFactor);
    P(b, f.previousHome);
    P(b, f.home);
    I32(b, f.alarmMode);
    Count(b, f.motivationCount, f.motivations.size());
    // The index stands between the count and the entries, and is written without a check against
    // the list.
    I32(b, f.currentIndex);
    for (const MotivationFields& m : f.motivations) {
        I32(b, m.kind);
        // No length precedes these bytes: only the kind just written tells a reader how many to
        // expect.
        Append(b, m.fields);
    }
    Append(b, perceptionwriter::BuildPerceptionRecord(f.record));
    U8(b, f.alarmFlag);
    U8(b, f.alarmNumber);
    Count(b, f.recordCount, f.records.size());
    for (const RecordFields& r : f.records)
        Append(b, WriteRecord(r, version));
    I32(b, f.alarmCountdown);
    U8(b, f.alwaysActive);
    // Adds nothing below version 75, where the options image is empty.
    Append(b, attackoptionswriter::BuildOptionsImage(f.attackOptions, version));
    if (version >= 113)
        U8(b, f.recordIndex);
    return b;
}

// The version is needed already here because the Fear entry is encoded at once. Pass the same one
// to WriteBrain; a brain made for 112 but written as 83 would hold 12 bytes too many.
BrainFields FightingBrain(std::int32_t enemyKey, std::int32_t version) {
    BrainFields f;
    f.actionState = 3;
    f.actionPoint = Point{12.5f, 8.5f, 0.0f};
    f.lookList = {LookFields{0.5f, 2, 3.0f, 1}, LookFields{-1.25f, 0, 0.0f, 0}};
    f.actionParameter = 0;
    f.targetKey = enemyKey;
    f.attackerKey = enemyKey;
    f.callForHelpRadius = 12.0f;
    f.nearRange = 35.0f;
    f.farRange = 80.0f;
    f.reactionFactor = 0.75f;
    f.previousHome = Point{10.0f, 10.0f, 0.0f};
    f.home = Point{11.0f, 10.0f, 0.0f};
    f.alarmMode = 2;
    f.motivations = {
        {2, SentryFields(Point{10.0f, 10.0f, 0.0f})},
        {4, AggressionFields(enemyKey, 0)},
        {3, SuspectionFields(Point{14.0f, 9.0f, 0.0f}, 400)},
        {5, {}},
        {7, FearFields(10.0f, 3.0f, Point{-1313.0f, 0.0f, 0.0f}, 0, Point{0.0f, 0.0f, 0.0f}, version)},
    };
    // Counts from zero, so 1 selects the AggressionFields entry; reordering the list above means
    // changing this too.
    f.currentIndex = 1;
    f.record.candidates = {enemyKey};
    f.record.seen = {enemyKey};
    f.record.investigationX = 14.0f;
    f.record.investigationY = 9.0f;
    f.record.alert = 900;
    f.record.alertStep = 3;
    f.alarmFlag = 1;
    f.alarmNumber = 1;
    RecordFields patrol;
    patrol.mode = 2;
    // The first point has one look and the second none, so both a filled and an empty look list
    // get written.
    patrol.patrolPoints = {RecordPointFields{Point{10.0f, 10.0f, 0.0f}, {RecordLookFields{Point{12.0f, 10.0f, 0.0f}, 1, 20, 1, 0}}, {}},
                           RecordPointFields{Point{16.0f, 10.0f, 0.0f}, {}, {}}};
    patrol.loopFlag = 0;
    patrol.alarmNumber = 1;
    patrol.alarmCountdown = 40;
    RecordFields guard;
    guard.mode = 5;
    guard.answersAlarm = 1;
    guard.guardRadius = 6.0f;
    guard.reaction = 1;
    f.records = {patrol, guard};
    f.alarmCountdown = 31;
    // One default option, with slot -1 and no damage, so the offensive array is not empty in
    // versions that store it.
    if (version >= 75)
        f.attackOptions.offensive = {attackoptionswriter::OptionFields{}};
    if (version >= 90)
        f.attackOptions.bestRating = 0.0f;
    return f;
}

} // namespace brainwriter
