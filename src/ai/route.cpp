/*
 * Holds a unit's planned points and the motion it is carrying out, a typed header with a start
 * pose, three parameter words and its own points. The Start methods reset everything, record the
 * pose the unit stands in, then lay the new motion's type and parameters over it. Coordinates here
 * are world positions times two, and GetTargetPoint halves them again. The motion can be copied to
 * another route, saved to a stream with or without the plan, or packed into a delta block. Each
 * reader repeats its writer's field order and fills temporaries, so a refused image leaves the
 * route as it was.
 */
#include "ai/route.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/delta_state.h"
#include "foundation/little_endian.h"
#include "foundation/stream.h"
#include "mapobjects/map_object.h"

namespace {

constexpr double kTwoPiD = 6.283185307179586;
// Writer and reader of the delta image must pass the same limit to the range coder, or headings
// decode differently.
constexpr float kHeadingLimit = 6.2831855f;
// Bytes of a saved point and of the fixed part of a motion image.
constexpr std::int64_t kPointBytes = 8;
// Type 4, start pose 12, start tick 4, three parameter words 12 and the point count 4 make 36.
constexpr std::int64_t kMotionFixedBytes = 36;

std::uint32_t FloatBits(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
}

float BitsFloat(std::uint32_t u) {
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

// Uses only the ground direction. A vertical or non-finite facing gives 0, so the heading is a
// finite angle within plus or minus pi; facing (0, 1) gives about 1.571.
float HeadingOf(const Vector3& facing) {
    if (!std::isfinite(facing.x) || !std::isfinite(facing.y) || (facing.x == 0.0f && facing.y == 0.0f))
        return 0.0f;
    return std::atan2(facing.y, facing.x);
}

void WritePoint(CStream& s, const PathPoint& p) {
    s.WriteInt16(p.x);
    s.WriteInt16(p.y);
    s.WriteUInt16(p.speed);
    s.WriteUInt16(p.flags);
}

PathPoint ReadPoint(CStream& s) {
    PathPoint p;
    p.x = s.ReadInt16();
    p.y = s.ReadInt16();
    p.speed = s.ReadUInt16();
    p.flags = s.ReadUInt16();
    return p;
}

// A count read from outside that the remaining bytes can back.
bool CountFits(std::int32_t count, std::int64_t each, CStream& s) {
    // The product is taken in 64 bits: 0x7FFFFFFF points of 8 bytes would overflow 32 bits and
    // could pass the test.
    return count >= 0 && std::int64_t(count) * each <= s.GetRemaining();
}

void WriteDeltaI32(CDeltaStateBlock& block, std::uint32_t v) {
    std::uint8_t b[4];
    PutU32LE(b, v);
    block.Write(b, 4);
}

std::uint32_t ReadDeltaI32(CDeltaStateBlock& block) {
    // Zeroed first, so the value is defined even if a failed read leaves the bytes untouched.
    std::uint8_t b[4] = {0, 0, 0, 0};
    block.Read(b, 4);
    return GetU32LE(b);
}

void WriteRawU16(CDeltaStateBlock& block, std::uint16_t v) {
    std::uint8_t b[2];
    PutU16LE(b, v);
    block.WriteRaw(b, 2);
}

std::uint16_t ReadRawU16(CDeltaStateBlock& block) {
    std::uint8_t b[2] = {0, 0};
    block.ReadRaw(b, 2);
    return GetU16LE(b);
}

// Codes a coordinate against the previous one in two bits: -1, 0 and 1 become 0, 1 and 2, and 3
// means the full value follows. From 10, 11 gives 2 and 15 gives 3.
int StepCode(int value, int previous) {
    const int d = value - previous;
    return d >= -1 && d <= 1 ? d + 1 : 3;
}

} // namespace

float WrapAngle(float angle) {
    if (!std::isfinite(angle))
        return 0.0f;
    // remainder rounds to the nearest whole turn, so the result lies around zero, not in 0 to two
    // pi: 4.0 becomes about -2.283.
    return float(std::remainder(double(angle), kTwoPiD));
}

// An object faces along its negative local Y axis; with the identity orientation that is (0, -1,
// 0), a heading of minus pi / 2.
Vector3 ObjectFacing(const CMapObject& object) {
    Vector3 y;
    QuaternionAxisY(y, object.GetLocalOrientation());
    return Vector3{-y.x, -y.y, -y.z};
}

// A parameter word is raw 32 bits, and the motion type decides whether it is a float or an
// integer. The index is not checked.
float MotionHeader::ParamFloat(int i) const {
    return BitsFloat(param[i]);
}

void MotionHeader::SetParamFloat(int i, float v) {
    param[i] = FloatBits(v);
}

bool MotionHeader::IsSound() const {
    // The range test relies on stand being the lowest type value and timed turn the highest; a new
    // type must fit between them or move the bound.
    if (type < kMotionStand || type > kMotionTimedTurn)
        return false;
    if (!std::isfinite(startX) || !std::isfinite(startY) || !std::isfinite(startHeading))
        return false;
    switch (type) {
    case kMotionTurn:
    case kMotionMove:
        return std::isfinite(ParamFloat(0)) && std::isfinite(ParamFloat(1));
    case kMotionTimedTurn:
        // Only word 0 is a float here. Words 1 and 2 are integers, whose bits may happen to look
        // like a NaN, so they are not tested.
        return std::isfinite(ParamFloat(0));
    default:
        return true;
    }
}

void CRoute::Clear() {
    points_.Clear();
    ClearHeader();
    goal_[0] = goal_[1] = 0.0f;
    finalBatch_ = 1;
    partial_ = 0;
    retry_ = 0;
    firstPlanning_ = 1;
    // Swapping with an empty temporary releases the memory, which clear() would keep.
    std::vector<BlockPair>().swap(blocked_);
    cost_ = 0;
    corridor_.Clear();
}

// Returns whether the type or start pose differs from before. A new tick alone does not count,
// though it is stored, and neither do the motion points dropped here.
bool CRoute::SetStanding(const Vector3& position, const Vector3& facing, std::int32_t tick) {
    const float x = position.x * 2.0f, y = position.y * 2.0f;
    const float heading = HeadingOf(facing);
    const bool changed =
        header_.type != kMotionStand || header_.startX != x || header_.startY != y || header_.startHeading != heading;
    header_.type = kMotionStand;
    header_.startX = x;
    header_.startY = y;
    header_.startHeading = heading;
    header_.startTick = tick;
    motion_.Clear();
    return changed;
}

void CRoute::SetTurn(const Vector3& facing, float rate) {
    header_.type = kMotionTurn;
    header_.SetParamFloat(0, HeadingOf(facing));
    // A non-finite rate would make IsSound refuse the header when it is read back, so it becomes
    // 0.
    header_.SetParamFloat(1, std::isfinite(rate) ? rate : 0.0f);
}

void CRoute::SetFaceObject(std::int32_t objectId, std::int32_t predictionTick, std::int32_t turnEndTick) {
    header_.type = kMotionFaceObject;
    header_.SetParamInt(0, objectId);
    header_.SetParamInt(1, predictionTick);
    header_.SetParamInt(2, turnEndTick);
}

void CRoute::SetTimedTurn(const Vector3& facing, std::int32_t value1, std::int32_t value2) {
    header_.type = kMotionTimedTurn;
    header_.SetParamFloat(0, HeadingOf(facing));
    header_.SetParamInt(1, value1);
    header_.SetParamInt(2, value2);
}

// Takes coordinates already doubled, like goal_, not world positions.
void CRoute::SetMoveTarget(float endX, float endY) {
    header_.type = kMotionMove;
    header_.SetParamFloat(0, endX);
    header_.SetParamFloat(1, endY);
}

void CRoute::ForgetObject(std::int32_t objectId) {
    // The motion keeps its type and ticks; only the id is replaced by -1. The type test matters
    // because in other motions word 0 holds float bits that could equal an id.
    if (header_.type == kMotionFaceObject && header_.ParamInt(0) == objectId)
        header_.SetParamInt(0, -1);
}

void CRoute::ShiftTime(std::int32_t delta) {
    // Ticks wrap as the world's counter does.
    auto add = [delta](std::int32_t v) { return std::int32_t(std::uint32_t(v) + std::uint32_t(delta)); };
    header_.startTick = add(header_.startTick);
    // Words 1 and 2 are ticks in this motion. In a turn or a move, word 1 holds float bits, which
    // an integer addition would corrupt.
    if (header_.type == kMotionFaceObject) {
        header_.SetParamInt(1, add(header_.ParamInt(1)));
        header_.SetParamInt(2, add(header_.ParamInt(2)));
    }
}

void CRoute::SetPointSpeeds(int value) {
    // The cast keeps the low 16 bits, and the delta image later caps a speed at 1023.
    for (std::size_t i = 0; i < motion_.Size(); ++i)
        motion_[i].speed = std::uint16_t(value);
}

// A move answers with its end point, any other motion with its start point. A stored 21 gives
// 10.5; z is 0 and carries no height.
Vector3 CRoute::GetTargetPoint() const {
    if (header_.type == kMotionMove)
        return Vector3{header_.ParamFloat(0) * 0.5f, header_.ParamFloat(1) * 0.5f, 0.0f};
    return Vector3{header_.startX * 0.5f, header_.startY * 0.5f, 0.0f};
}

// Drops the motion and its points but leaves the planned points alone.
void CRoute::ClearHeader() {
    header_ = MotionHeader{};
    motion_.Clear();
}

void CRoute::ResetForMotion(CMapObject* unit) {
    Clear();
    if (!unit)
        return;
    const Vector3& p = unit->GetLocalPosition();
    // The goal becomes the unit's own position, so a motion without travel does not point at the
    // map origin. Without a unit it stays (0, 0).
    goal_[0] = p.x * 2.0f;
    goal_[1] = p.y * 2.0f;
}

// The order matters: the reset wipes the header, SetStanding stores pose and tick with the stand
// type, and SetTurn then replaces type and parameters. With SetStanding last, the turn would be
// lost. Without a unit, pose and tick keep the header's defaults.
void CRoute::StartTurn(std::int32_t tick, CMapObject* unit, const Vector3& facing, float rate) {
    ResetForMotion(unit);
    if (unit)
        SetStanding(unit->GetLocalPosition(), ObjectFacing(*unit), tick);
    SetTurn(facing, rate);
}

void CRoute::StartFaceObject(std::int32_t tick, CMapObject* unit, std::int32_t objectId,
                             std::int32_t predictionTick, std::int32_t turnEndTick) {
    // Same order as StartTurn: reset, standing pose, then the motion itself.
    ResetForMotion(unit);
    if (unit)
        SetStanding(unit->GetLocalPosition(), ObjectFacing(*unit), tick);
    SetFaceObject(objectId, predictionTick, turnEndTick);
}

void CRoute::StartTimedTurn(std::int32_t tick, CMapObject* unit, const Vector3& facing, std::int32_t value1,
                            std::int32_t value2) {
    ResetForMotion(unit);
    if (unit)
        SetStanding(unit->GetLocalPosition(), ObjectFacing(*unit), tick);
    SetTimedTurn(facing, value1, value2);
}

void CRoute::StandStill(CMapObject* unit) {
    ResetForMotion(unit);
    if (unit)
        SetStanding(unit->GetLocalPosition(), ObjectFacing(*unit), 0);
}

void CRoute::CopyMotionTo(CRoute& other) const {
    // Copying onto itself would append the plan to the route's own motion.
    if (&other == this)
        return;
    other.header_ = header_;
    other.motion_ = motion_;
    // A move hands over one continuous path: the points under way, then the planned ones, ending
    // at the goal. For other types the header and motion points are enough. The other route's own
    // planned points are not touched.
    if (header_.type == kMotionMove) {
        other.motion_.AppendList(points_);
        other.motion_.RemoveRepeats();
        // Overwrites the speeds copied with both lists, so the joined path has one speed
        // throughout.
        other.SetPointSpeeds(kFullPointSpeed);
        other.SetMoveTarget(goal_[0], goal_[1]);
    }
}

void CRoute::SaveMotion(CStream& stream) const {
    stream.WriteInt32(header_.type);
    stream.WriteFloat(header_.startX);
    stream.WriteFloat(header_.startY);
    stream.WriteFloat(header_.startHeading);
    stream.WriteInt32(header_.startTick);
    for (std::uint32_t p : header_.param)
        stream.WriteUInt32(p);
    stream.WriteInt32(std::int32_t(std::min<std::size_t>(motion_.Size(), 0x7FFFFFFF)));
    for (const PathPoint& p : motion_.Points())
        WritePoint(stream, p);
}

namespace {

// May leave header and points half filled when it returns false, so callers pass temporaries.
bool ReadMotionImage(CStream& stream, MotionHeader& header, CPathPointList& points) {
    if (stream.GetRemaining() < kMotionFixedBytes)
        return false;
    header.type = stream.ReadInt32();
    header.startX = stream.ReadFloat();
    header.startY = stream.ReadFloat();
    header.startHeading = stream.ReadFloat();
    header.startTick = stream.ReadInt32();
    for (std::uint32_t& p : header.param)
        p = stream.ReadUInt32();
    const std::int32_t count = stream.ReadInt32();
    // The count is checked against the remaining bytes before the loop, so a damaged one cannot
    // start a huge read.
    if (!stream.IsGood() || !header.IsSound() || !CountFits(count, kPointBytes, stream))
        return false;
    points.Clear();
    for (std::int32_t i = 0; i < count; ++i)
        points.PushTail(ReadPoint(stream));
    return stream.IsGood();
}

} // namespace

bool CRoute::LoadMotion(CStream& stream) {
    // A route that already has motion points refuses, without consuming anything from the stream.
    if (!motion_.Empty())
        return false;
    MotionHeader header;
    CPathPointList points;
    if (!ReadMotionImage(stream, header, points))
        return false;
    header_ = header;
    motion_ = std::move(points);
    return true;
}

// Load must read in exactly this order. The corridor is not part of the image.
void CRoute::Save(CStream& stream) const {
    stream.WriteUInt32(std::uint32_t(points_.Size()));
    for (const PathPoint& p : points_.Points())
        WritePoint(stream, p);
    SaveMotion(stream);
    stream.WriteFloat(goal_[0]);
    stream.WriteFloat(goal_[1]);
    stream.WriteFloat(target_.x);
    stream.WriteFloat(target_.y);
    stream.WriteFloat(target_.z);
    const std::uint8_t bytes[4] = {finalBatch_, partial_, retry_, firstPlanning_};
    stream.Write(bytes, 4);
    stream.WriteUInt32(std::uint32_t(blocked_.size()));
    for (const BlockPair& b : blocked_) {
        stream.WriteInt32(b.bx);
        stream.WriteInt32(b.by);
    }
    stream.WriteInt32(cost_);
}

bool CRoute::Load(CStream& stream) {
    const std::uint32_t count = stream.ReadUInt32();
    // The upper bound comes before the cast, which would turn larger counts negative.
    if (!stream.IsGood() || count > 0x7FFFFFFFu || !CountFits(std::int32_t(count), kPointBytes, stream))
        return false;
    CRoute r;
    for (std::uint32_t i = 0; i < count; ++i)
        r.points_.PushTail(ReadPoint(stream));
    if (!stream.IsGood() || !ReadMotionImage(stream, r.header_, r.motion_))
        return false;
    r.goal_[0] = stream.ReadFloat();
    r.goal_[1] = stream.ReadFloat();
    r.target_.x = stream.ReadFloat();
    r.target_.y = stream.ReadFloat();
    r.target_.z = stream.ReadFloat();
    std::uint8_t bytes[4] = {0, 0, 0, 0};
    if (stream.Read(bytes, 4) != 4)
        return false;
    r.finalBatch_ = bytes[0];
    r.partial_ = bytes[1];
    r.retry_ = bytes[2];
    r.firstPlanning_ = bytes[3];
    const std::uint32_t blocked = stream.ReadUInt32();
    // A block pair is two 32-bit integers, 8 bytes. Checking first keeps resize from allocating
    // for a count the stream cannot back.
    if (!stream.IsGood() || blocked > 0x7FFFFFFFu || !CountFits(std::int32_t(blocked), 8, stream))
        return false;
    r.blocked_.resize(blocked);
    for (BlockPair& b : r.blocked_) {
        b.bx = stream.ReadInt32();
        b.by = stream.ReadInt32();
    }
    r.cost_ = stream.ReadInt32();
    if (!stream.IsGood())
        return false;
    // Stream floats can hold any bit pattern, so NaN and infinity are refused before the route is
    // replaced.
    for (float v : {r.goal_[0], r.goal_[1], r.target_.x, r.target_.y, r.target_.z})
        if (!std::isfinite(v))
            return false;
    *this = std::move(r);
    return true;
}

void CRoute::WriteMotionDelta(CDeltaStateBlock& block) const {
    // Points past the limit are left out, so the receiver may get only the first part of a long
    // path.
    const std::size_t n = std::min(motion_.Size(), kMaxDeltaPoints);
    // The count travels high byte first: 300 points give 1 and 44.
    const std::uint8_t head[3] = {std::uint8_t(header_.type), std::uint8_t(n >> 8), std::uint8_t(n)};
    block.Write(&head[0], 1);
    block.Write(&head[1], 1);
    block.Write(&head[2], 1);
    block.WriteCoord2(header_.startX, header_.startY);
    block.WriteRange(header_.startHeading, -kHeadingLimit, kHeadingLimit);
    WriteDeltaI32(block, std::uint32_t(header_.startTick));
    for (std::uint32_t p : header_.param)
        WriteDeltaI32(block, p);
    // The first point is coded against (0, 0), so it usually needs full coordinates.
    int px = 0, py = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const PathPoint& p = motion_[i];
        const int cx = StepCode(p.x, px), cy = StepCode(p.y, py);
        // Ten bits remain for the speed; a larger one would lose its top bits in the shift, so it
        // is capped.
        const unsigned speed = std::min<unsigned>(p.speed, 1023u);
        // Bits 0-1 hold the x code, 2-3 the y code, 4-5 the low two flags and 6-15 the speed. A
        // step from (10, 10) to (11, 10) with flags 1 and speed 100 gives 2 + 4 + 16 + 6400 =
        // 6422.
        WriteRawU16(block, std::uint16_t(cx | cy << 2 | (p.flags & 3) << 4 | speed << 6));
        if (cx == 3)
            WriteRawU16(block, std::uint16_t(p.x));
        if (cy == 3)
            WriteRawU16(block, std::uint16_t(p.y));
        px = p.x;
        py = p.y;
    }
}

bool CRoute::ReadMotionDelta(CDeltaStateBlock& block) {
    std::uint8_t head[3] = {0, 0, 0};
    block.Read(&head[0], 1);
    block.Read(&head[1], 1);
    block.Read(&head[2], 1);
    MotionHeader h;
    h.type = head[0];
    const int count = head[1] << 8 | head[2];
    block.ReadCoord2(h.startX, h.startY);
    h.startHeading = block.ReadRange(-kHeadingLimit, kHeadingLimit);
    h.startTick = std::int32_t(ReadDeltaI32(block));
    for (std::uint32_t& p : h.param)
        p = ReadDeltaI32(block);
    // Each point takes at least its two-byte code, so this is the lowest size the count can need;
    // full coordinates are covered by the check inside the loop.
    if (!block.IsReadGood() || !h.IsSound() || std::int64_t(count) * 2 > block.GetReadRemaining())
        return false;
    CPathPointList points;
    int px = 0, py = 0;
    for (int i = 0; i < count; ++i) {
        const std::uint16_t code = ReadRawU16(block);
        const int cx = code & 3, cy = (code >> 2) & 3;
        // Full coordinates follow the code, x before y, and the cast restores their sign. Code
        // 6422 after (10, 10) gives x code 2 and y code 1, thus (11, 10).
        const int x = cx == 3 ? std::int16_t(ReadRawU16(block)) : px + cx - 1;
        const int y = cy == 3 ? std::int16_t(ReadRawU16(block)) : py + cy - 1;
        if (!block.IsReadGood())
            return false;
        PathPoint p;
        p.x = std::int16_t(x);
        p.y = std::int16_t(y);
        p.flags = std::uint16_t((code >> 4) & 3);
        p.speed = std::uint16_t(code >> 6);
        points.PushTail(p);
        px = p.x;
        py = p.y;
    }
    // Reached only when every point was read, so a cut-off block leaves the old motion in place.
    header_ = h;
    motion_ = std::move(points);
    return true;
}
