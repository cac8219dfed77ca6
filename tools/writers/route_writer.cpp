/*
 * Turns route, motion and plan structures into byte vectors by appending each value in a fixed
 * order, and writes the same motion in a more compact coded form into a delta-state block.
 * BuildRoute embeds the whole output of BuildMotion, so a change to the motion's layout changes
 * both images. List lengths go through Count, which lets a stated number disagree with the list
 * that follows it. BuildMotionDelta wraps WriteMotionFields in the block's begin and finish calls.
 */
#include "writers/route_writer.h"
#include "writers/byte_appender.h"

#include <algorithm>
#include <cstring>

#include "foundation/delta_state.h"
#include "foundation/stream.h"

namespace routewriter {
namespace {

using namespace writerbytes;

void Point(Bytes& b, const PointFields& p) {
    U16(b, std::uint16_t(p.x));
    U16(b, std::uint16_t(p.y));
    U16(b, p.speed);
    U16(b, p.flags);
}
// The given number is cut to 32 bits without a check, so -1 is written as 0xFFFFFFFF. The lists
// themselves are still written in full.
std::uint32_t Count(const std::optional<std::int64_t>& given, std::size_t size) {
    return std::uint32_t(given ? *given : std::int64_t(size));
}

} // namespace

// Copies the bits instead of converting the value: 1.0f gives 0x3F800000, which fits an integer
// slot of MotionFields::param.
std::uint32_t FloatParam(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
}

Bytes BuildMotion(const MotionFields& m) {
    Bytes b;
    U32(b, std::uint32_t(m.type));
    F32(b, m.startX);
    F32(b, m.startY);
    F32(b, m.heading);
    U32(b, std::uint32_t(m.startTick));
    for (std::uint32_t p : m.param)
        U32(b, p);
    U32(b, Count(m.count, m.points.size()));
    for (const PointFields& p : m.points)
        Point(b, p);
    return b;
}

Bytes BuildRoute(const RouteFields& r) {
    Bytes b;
    U32(b, Count(r.routeCount, r.routePoints.size()));
    for (const PointFields& p : r.routePoints)
        Point(b, p);
    // No length precedes the motion: it takes 36 bytes plus 8 for each point, so two points make
    // 52.
    const Bytes motion = BuildMotion(r.motion);
    b.insert(b.end(), motion.begin(), motion.end());
    F32(b, r.goal[0]);
    F32(b, r.goal[1]);
    for (float t : r.target)
        F32(b, t);
    U8(b, r.finalBatch);
    U8(b, r.partial);
    U8(b, r.retry);
    U8(b, r.firstPlanning);
    U32(b, Count(r.blockedCount, r.blocked.size()));
    for (const auto& [x, y] : r.blocked) {
        U32(b, std::uint32_t(x));
        U32(b, std::uint32_t(y));
    }
    U32(b, std::uint32_t(r.cost));
    return b;
}

Bytes BuildPlan(const PlanFields& p) {
    Bytes b;
    U32(b, Count(p.segmentCount, p.segments.size()));
    for (const SegmentFields& s : p.segments) {
        for (float v : {s.x, s.y, s.dx, s.dy, s.speed})
            F32(b, v);
        U32(b, std::uint32_t(s.tileX));
        U32(b, std::uint32_t(s.tileY));
    }
    U32(b, Count(p.wayPointCount, p.wayPoints.size()));
    for (const WayPointFields& w : p.wayPoints) {
        F32(b, w.x);
        F32(b, w.y);
        U32(b, std::uint32_t(w.count));
    }
    U32(b, Count(p.speedCount, p.pointSpeeds.size()));
    for (float v : p.pointSpeeds)
        F32(b, v);
    for (float v : {p.moveSpeed, p.turnSpeed, p.turnRate, p.heading, p.initialTurn})
        F32(b, v);
    return b;
}

void WriteMotionFields(CDeltaStateBlock& block, const MotionFields& m, bool cut) {
    const std::uint32_t n = Count(m.count, m.points.size());
    // Only the low byte of the type and the low 16 bits of the count survive here, the count with
    // its high byte first: 300 becomes 1, 44.
    const std::uint8_t head[3] = {std::uint8_t(m.type), std::uint8_t(n >> 8), std::uint8_t(n)};
    for (const std::uint8_t& h : head)
        block.Write(&h, 1);
    block.WriteCoord2(m.startX, m.startY);
    block.WriteRange(m.heading, -6.2831855f, 6.2831855f);
    std::uint8_t word[4];
    const std::uint32_t words[] = {std::uint32_t(m.startTick), m.param[0], m.param[1], m.param[2]};
    for (std::size_t w = 0; w < 4; ++w) {
        for (int i = 0; i < 4; ++i)
            word[i] = std::uint8_t(words[w] >> (8 * i));
        block.Write(word, cut && m.points.empty() && w == 3 ? 3 : 4);
    }
    int px = 0, py = 0;
    for (const PointFields& p : m.points) {
        // A step of -1, 0 or 1 from the previous point becomes 0, 1 or 2; 3 announces a full
        // coordinate after the word. The first point is measured from (0, 0).
        auto code = [](int v, int prev) { return v - prev >= -1 && v - prev <= 1 ? v - prev + 1 : 3; };
        const int cx = code(p.x, px), cy = code(p.y, py);
        const unsigned speed = std::min<unsigned>(p.speed, 1023u);
        Bytes raw;
        // Bits 0-1 hold the x code, 2-3 the y code, 4-5 the low flag bits and 6-15 the speed,
        // hence its cap of 1023. An unmoved point with speed 512 and no flags gives 0x8005.
        U16(raw, std::uint16_t(cx | cy << 2 | (p.flags & 3) << 4 | speed << 6));
        if (cx == 3)
            U16(raw, std::uint16_t(p.x));
        if (cy == 3)
            U16(raw, std::uint16_t(p.y));
        if (cut && &p == &m.points.back())
            raw.pop_back();
        block.WriteRaw(raw.data(), int(raw.size()));
        px = p.x;
        py = p.y;
    }
}

Bytes BuildMotionDelta(const MotionFields& m) {
    CDeltaStateBlock block;
    block.Reset();
    block.BeginWrite(false);
    WriteMotionFields(block, m);
    block.Finish();
    CDeltaBytes& changes = block.GetCreationChanges();
    return Bytes(changes.GetBuffer(), changes.GetBuffer() + changes.GetSize());
}

} // namespace routewriter
