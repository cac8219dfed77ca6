// Writes a route's images: the motion image (header and motion points), the
// whole route image around it, the motion plan image, and the motion as
// state block 10 carries it. Little-endian, field by field; counts can be
// given apart from the lists to make damaged images.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class CDeltaStateBlock;

namespace routewriter {

using Bytes = std::vector<std::uint8_t>;

struct PointFields {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t speed = 512;
    std::uint16_t flags = 0;
};

struct MotionFields {
    std::int32_t type = 0;
    float startX = 0.0f, startY = 0.0f, heading = 0.0f;
    std::int32_t startTick = 0;
    std::uint32_t param[3] = {0, 0, 0};
    std::vector<PointFields> points;
    // Written in place of the list's size when set.
    std::optional<std::int64_t> count;
};

struct RouteFields {
    std::vector<PointFields> routePoints;
    std::optional<std::int64_t> routeCount;
    MotionFields motion;
    float goal[2] = {0.0f, 0.0f};
    float target[3] = {0.0f, 0.0f, 0.0f};
    std::uint8_t finalBatch = 1, partial = 0, retry = 0, firstPlanning = 1;
    std::vector<std::pair<std::int32_t, std::int32_t>> blocked;
    std::optional<std::int64_t> blockedCount;
    std::int32_t cost = 0;
};

struct SegmentFields {
    float x = 0, y = 0, dx = 1, dy = 0, speed = 0.1f;
    std::int32_t tileX = -1, tileY = -1;
};

struct WayPointFields {
    float x = 0, y = 0;
    std::int32_t count = 0;
};

struct PlanFields {
    std::vector<SegmentFields> segments;
    std::vector<WayPointFields> wayPoints;
    std::vector<float> pointSpeeds;
    std::optional<std::int64_t> segmentCount, wayPointCount, speedCount;
    float moveSpeed = 0.1f, turnSpeed = 0.1f, turnRate = 0.1f, heading = 0.0f, initialTurn = 0.0f;
};

// The raw bits of a float parameter.
std::uint32_t FloatParam(float v);
Bytes BuildMotion(const MotionFields& m);
Bytes BuildRoute(const RouteFields& r);
Bytes BuildPlan(const PlanFields& p);
// The motion's fields into a block being written (type, count bytes, start
// point, heading, tick and parameters, then the coded points). `cut` drops
// the last byte written: of the last point, or of the last parameter.
void WriteMotionFields(CDeltaStateBlock& block, const MotionFields& m, bool cut = false);
// The creation stream of one block holding the motion, against an empty baseline.
Bytes BuildMotionDelta(const MotionFields& m);

} // namespace routewriter
