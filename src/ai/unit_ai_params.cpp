/*
 * Converts a unit's behaviour record from the map file's chunk to CUnitAIParams and moves it to
 * and from a binary stream. AIParamsFromMob fills a record field by field, while Save and Load
 * mirror each other over one fixed byte order, so a change to one needs the same change in the
 * other. Load measures the bytes left before each block, builds a separate record and replaces the
 * target only after the last check passes. Records from streams older than version 83 get their
 * reaction from the flags, and operator== compares two records in full.
 */
#include "ai/unit_ai_params.h"

#include <cmath>

#include "foundation/stream.h"
#include "mapobjects/mob_records.h"

namespace {

// The stay of a map file's look entry: whole ticks within the 16 bits the
// record keeps; what is not a number counts as 0.
std::int16_t StayTicks(float stay) {
    // Tested first because neither clamp below catches a NaN. Infinities also end here as 0, not
    // at the limits.
    if (!std::isfinite(stay))
        return 0;
    // In the default rounding mode halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives
    // 4.
    const float r = std::nearbyint(stay);
    // The clamps work on the float, because converting a value outside the 16-bit range is
    // undefined; a stay of 40000 becomes 32767.
    if (r <= -32768.0f)
        return -32768;
    if (r >= 32767.0f)
        return 32767;
    return std::int16_t(r);
}

} // namespace

// The chunk's kind becomes the mode and its mode becomes the reaction, so fields cannot be matched
// by name here.
CUnitAIParams AIParamsFromMob(const MobBehaviour& b) {
    CUnitAIParams p;
    p.mode = b.kind;
    p.loopFlag = b.option1;
    p.reaction = b.mode;
    p.guardRadius = b.range1;
    p.guardPoint = b.home;
    p.alarmNumber = b.option2;
    p.answersAlarm = b.option3;
    p.spareValue = b.range2;
    p.alarmMode = b.option4;
    p.callForHelpRadius = b.range3;
    p.flags = std::int32_t(b.optionWord);
    p.alarmCountdown = b.further;
    for (const MobRouteGroup& g : b.groups) {
        AIParamsPatrolPoint point;
        point.point = g.point;
        for (const MobRouteEntry& e : g.entries) {
            AIParamsLook look;
            look.lookAt = e.point;
            look.turnParameter = e.value;
            look.stay = StayTicks(e.amount);
            look.flags = e.flag;
            point.looks.push_back(look);
        }
        p.patrolPoints.push_back(std::move(point));
    }
    return p;
}

// ---------------------------------------------------------------------------
// The record's image

namespace {

// The smallest patrol point: 12 bytes of position and a 4-byte look count of zero.
constexpr std::int64_t kPatrolPointBytes = 12 + 4;
// Position 12, turn parameter 4, stay 2, flags 1 and spare 1, as Save writes them.
constexpr std::int64_t kLookBytes = 20;

void WritePoint(CStream& s, const Vector3& p) {
    s.WriteFloat(p.x);
    s.WriteFloat(p.y);
    s.WriteFloat(p.z);
}

bool IsFinite(const Vector3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool SamePoint(const Vector3& a, const Vector3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Returns false in every case, so a caller can report and leave in one statement; a null error
// only drops the text.
bool Fail(std::string* error, const std::string& why) {
    if (error)
        *error = "behaviour record: " + why;
    return false;
}

// A count of entries of `bytes` each that the bytes left can back.
bool ReadCount(CStream& s, std::int64_t bytes, std::int32_t& count, const char* what, std::string* error) {
    if (s.GetRemaining() < 4)
        return Fail(error, std::string("the stream ends before the ") + what + " count");
    count = s.ReadInt32();
    // The product is taken in 64 bits so that a huge count cannot wrap. This also bounds the
    // resize in Load: with 100 bytes left, 5 looks of 20 bytes pass and 6 are refused.
    if (count < 0 || std::int64_t(count) * bytes > s.GetRemaining())
        return Fail(error, std::string("a ") + what + " count of " + std::to_string(count) +
                               " that the bytes cannot back");
    return true;
}

Vector3 ReadPoint(CStream& s) {
    Vector3 p;
    p.x = s.ReadFloat();
    p.y = s.ReadFloat();
    p.z = s.ReadFloat();
    return p;
}

} // namespace

// The first matching bit wins, so 0x6 gives 1 and 0x14 gives 2. Without a matching bit the result
// is 2, the same as for 0x4.
std::int32_t ReactionFromFlags(std::int32_t flags) {
    if (flags & 0x1)
        return 0;
    if (flags & 0x2)
        return 1;
    if (flags & 0x4)
        return 2;
    if (flags & 0x10)
        return 3;
    return 2;
}

std::int64_t CUnitAIParams::MinimumImageSize(std::int32_t version) {
    // Mode, patrol count, guard point, loop flag, flags, guard radius, alarm
    // number, answers alarm, call-for-help radius, alarm mode, countdown.
    const std::int64_t fixed = 4 + 4 + 12 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 4;
    // The sum is 52 bytes, or 56 from version 83 on, for a record with no patrol points.
    return version >= kReactionVersion ? fixed + 4 : fixed;
}

// The reaction is written whatever the stream's version, so a reader takes it back only at version
// 83 or later.
void CUnitAIParams::Save(CStream& s) const {
    s.WriteInt32(mode);
    s.WriteInt32(std::int32_t(patrolPoints.size()));
    for (const AIParamsPatrolPoint& p : patrolPoints) {
        WritePoint(s, p.point);
        s.WriteInt32(std::int32_t(p.looks.size()));
        for (const AIParamsLook& l : p.looks) {
            WritePoint(s, l.lookAt);
            s.WriteInt32(l.turnParameter);
            s.WriteInt16(l.stay);
            s.WriteUInt8(l.flags);
            s.WriteUInt8(l.spare);
        }
    }
    WritePoint(s, guardPoint);
    s.WriteInt32(loopFlag);
    s.WriteInt32(flags);
    s.WriteFloat(guardRadius);
    s.WriteInt32(alarmNumber);
    s.WriteInt32(answersAlarm);
    s.WriteFloat(callForHelpRadius);
    s.WriteInt32(alarmMode);
    s.WriteInt32(alarmCountdown);
    s.WriteInt32(reaction);
}

bool CUnitAIParams::Load(CStream& s, std::string* error) {
    const std::int32_t version = s.GetVersion();
    if (s.GetRemaining() < MinimumImageSize(version))
        return Fail(error, "the stream ends within a record");
    // Filled in place of *this, so that each failure return leaves the caller's record as it was.
    CUnitAIParams r;
    r.mode = s.ReadInt32();
    std::int32_t points = 0;
    if (!ReadCount(s, kPatrolPointBytes, points, "patrol point", error))
        return false;
    r.patrolPoints.resize(std::size_t(points));
    for (AIParamsPatrolPoint& p : r.patrolPoints) {
        // The count check assumed points without looks, so the bytes must be measured again for
        // each point. Two points pass with 36 bytes left, yet one look in the first uses up all
        // 36.
        if (s.GetRemaining() < 12)
            return Fail(error, "the stream ends within a patrol point");
        p.point = ReadPoint(s);
        std::int32_t looks = 0;
        if (!ReadCount(s, kLookBytes, looks, "look entry", error))
            return false;
        p.looks.resize(std::size_t(looks));
        for (AIParamsLook& l : p.looks) {
            l.lookAt = ReadPoint(s);
            l.turnParameter = s.ReadInt32();
            l.stay = s.ReadInt16();
            l.flags = s.ReadUInt8();
            l.spare = s.ReadUInt8();
        }
    }
    // What follows the patrol points.
    const std::int64_t rest = MinimumImageSize(version) - 8;
    // The 8 bytes taken off are the mode and the patrol count, already read, which leaves 44 or
    // 48. The check at the top cannot stand for this one, because the patrol points have used
    // bytes since.
    if (s.GetRemaining() < rest)
        return Fail(error, "the stream ends within a record");
    r.guardPoint = ReadPoint(s);
    r.loopFlag = s.ReadInt32();
    r.flags = s.ReadInt32();
    r.guardRadius = s.ReadFloat();
    r.alarmNumber = s.ReadInt32();
    r.answersAlarm = s.ReadInt32();
    r.callForHelpRadius = s.ReadFloat();
    r.alarmMode = s.ReadInt32();
    r.alarmCountdown = s.ReadInt32();
    r.reaction = version >= kReactionVersion ? s.ReadInt32() : ReactionFromFlags(r.flags);
    if (!s.IsGood())
        return Fail(error, "the stream ends within a record");
    // A point or radius that is not a number would send the unit nowhere.
    bool finite = IsFinite(r.guardPoint) && std::isfinite(r.guardRadius) && std::isfinite(r.callForHelpRadius);
    for (const AIParamsPatrolPoint& p : r.patrolPoints) {
        finite = finite && IsFinite(p.point);
        for (const AIParamsLook& l : p.looks)
            finite = finite && IsFinite(l.lookAt);
    }
    if (!finite)
        return Fail(error, "a point or radius that is not a number");
    // Streams do not carry the spare value: it keeps the default.
    *this = std::move(r);
    return true;
}

// The spare value takes part although Save leaves it out, so a record whose spare value is not -1
// differs from its reloaded copy. Floats are compared exactly, without a tolerance.
bool CUnitAIParams::operator==(const CUnitAIParams& o) const {
    if (mode != o.mode || patrolPoints.size() != o.patrolPoints.size() || !SamePoint(guardPoint, o.guardPoint) ||
        loopFlag != o.loopFlag || flags != o.flags || guardRadius != o.guardRadius || spareValue != o.spareValue ||
        alarmNumber != o.alarmNumber || answersAlarm != o.answersAlarm ||
        callForHelpRadius != o.callForHelpRadius || alarmMode != o.alarmMode ||
        alarmCountdown != o.alarmCountdown || reaction != o.reaction)
        return false;
    for (std::size_t i = 0; i < patrolPoints.size(); ++i) {
        const AIParamsPatrolPoint& a = patrolPoints[i];
        const AIParamsPatrolPoint& b = o.patrolPoints[i];
        // Equal look counts are settled here, which makes the index k below valid for both lists.
        if (!SamePoint(a.point, b.point) || a.looks.size() != b.looks.size())
            return false;
        for (std::size_t k = 0; k < a.looks.size(); ++k) {
            const AIParamsLook& x = a.looks[k];
            const AIParamsLook& y = b.looks[k];
            if (!SamePoint(x.lookAt, y.lookAt) || x.turnParameter != y.turnParameter || x.stay != y.stay ||
                x.flags != y.flags || x.spare != y.spare)
                return false;
        }
    }
    return true;
}
