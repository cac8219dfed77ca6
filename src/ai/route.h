// A unit's route: the movement header (what the unit is doing and since
// when), the points its motion follows now, the planned points not yet
// handed over, and what planning needs to go on (goal, target, blocked
// blocks). The header and motion points travel to clients in the unit's
// state block 10 and are kept in saved games; both readers take their bytes
// from outside and refuse anything malformed without changing the route.
#pragma once

#include <cstdint>
#include <vector>

#include "ai/path_finder.h"
#include "ai/path_points.h"
#include "foundation/vector_math.h"

class CAIMap;
class CDeltaStateBlock;
class CMapObject;
class CStream;

enum MotionType : std::int32_t {
    kMotionStand = 0,
    kMotionTurn = 1,
    kMotionMove = 2,
    kMotionFaceObject = 3,
    kMotionTimedTurn = 4,
};

// Full move speed of a route point's speed value.
inline constexpr int kFullPointSpeed = 512;
// Points the motion takes at a time.
inline constexpr std::size_t kMotionBatch = 32;
// The most points block 10 can carry (the count travels in two bytes).
inline constexpr std::size_t kMaxDeltaPoints = 65535;

struct MotionHeader {
    std::int32_t type = kMotionStand;
    float startX = 0.0f; // tiles
    float startY = 0.0f;
    float startHeading = 0.0f;
    std::int32_t startTick = 0;
    // Raw 32-bit parameters; their meaning depends on the type.
    std::uint32_t param[3] = {0, 0, 0};

    bool operator==(const MotionHeader&) const = default;
    float ParamFloat(int i) const;
    std::int32_t ParamInt(int i) const { return std::int32_t(param[i]); }
    void SetParamFloat(int i, float v);
    void SetParamInt(int i, std::int32_t v) { param[i] = std::uint32_t(v); }
    // Types 0..4, and every float the type reads is finite.
    bool IsSound() const;
};

// The block path of a long route whose refinement stopped at the way-point
// limit. The next plan refines on along it instead of searching the blocks
// again, as long as nothing it was planned with has changed: the same map
// and graph generation, layer and target, and the unit standing on the tile
// the last refinement reached. Never saved: a loaded route plans afresh.
struct RouteCorridor {
    std::vector<RouteWayPoint> ways;
    std::size_t next = 0; // the first way point not yet refined
    std::int32_t endX = 0, endY = 0; // the tile the last refinement reached
    std::int32_t goalTileX = 0, goalTileY = 0;
    float goal[2] = {0.0f, 0.0f}; // the route's goal once it is complete (half units)
    Vector3 target{0.0f, 0.0f, 0.0f};
    const CAIMap* map = nullptr;
    std::uint64_t generation = 0;
    std::int32_t layer = -1;

    bool IsKept() const { return next < ways.size(); }
    void Clear() {
        std::vector<RouteWayPoint>().swap(ways);
        next = 0;
        map = nullptr;
        generation = 0;
        layer = -1;
    }
};

// The objects a header of type 3 may face; the world implements it.
class IRouteObjects {
public:
    virtual ~IRouteObjects() = default;
    virtual CMapObject* FindRouteObject(std::int32_t id) = 0;
};

class CRoute {
public:
    CRoute() { Clear(); }

    void Clear();

    // ---- movement header ----
    bool SetStanding(const Vector3& position, const Vector3& facing, std::int32_t tick);
    void SetTurn(const Vector3& facing, float rate);
    void SetFaceObject(std::int32_t objectId, std::int32_t predictionTick, std::int32_t turnEndTick);
    void SetTimedTurn(const Vector3& facing, std::int32_t value1, std::int32_t value2);
    void SetMoveTarget(float endX, float endY);
    void ForgetObject(std::int32_t objectId);
    void ShiftTime(std::int32_t delta);
    void SetPointSpeeds(int value);
    Vector3 GetTargetPoint() const;
    void ClearHeader();

    // ---- starting a motion from the unit's place ----
    void StartTurn(std::int32_t tick, CMapObject* unit, const Vector3& facing, float rate);
    void StartFaceObject(std::int32_t tick, CMapObject* unit, std::int32_t objectId,
                         std::int32_t predictionTick, std::int32_t turnEndTick);
    void StartTimedTurn(std::int32_t tick, CMapObject* unit, const Vector3& facing, std::int32_t value1,
                        std::int32_t value2);
    void StandStill(CMapObject* unit);
    void CopyMotionTo(CRoute& other) const;
    // A one-point route to the target's tile (speed value 512, no fit
    // test), handed to the motion. False for a target off the tile grid.
    bool SetStraightLine(CAIMap& map, CMapObject* unit, const Vector3& target);

    // ---- images ----
    void SaveMotion(CStream& stream) const;
    // False (route unchanged) when the motion list is not empty or the bytes
    // are not a sound header and point list.
    bool LoadMotion(CStream& stream);
    void Save(CStream& stream) const;
    // False (route unchanged) on anything malformed or cut short.
    bool Load(CStream& stream);
    void WriteMotionDelta(CDeltaStateBlock& block) const;
    // False (route unchanged) when the block does not hold a sound header and
    // the points its count announces.
    bool ReadMotionDelta(CDeltaStateBlock& block);

    // ---- fields ----
    const MotionHeader& GetHeader() const { return header_; }
    MotionHeader& GetHeader() { return header_; }
    std::int32_t GetType() const { return header_.type; }
    CPathPointList& GetMotionPoints() { return motion_; }
    const CPathPointList& GetMotionPoints() const { return motion_; }
    CPathPointList& GetRoutePoints() { return points_; }
    const CPathPointList& GetRoutePoints() const { return points_; }
    float GetGoalX() const { return goal_[0]; }
    float GetGoalY() const { return goal_[1]; }
    void SetGoal(float x, float y) {
        goal_[0] = x;
        goal_[1] = y;
    }
    const Vector3& GetTarget() const { return target_; }
    void SetTarget(const Vector3& t) { target_ = t; }
    bool IsFinalBatch() const { return finalBatch_ != 0; }
    void SetFinalBatch(bool on) { finalBatch_ = on ? 1 : 0; }
    bool IsPartial() const { return partial_ != 0; }
    void SetPartial(bool on) { partial_ = on ? 1 : 0; }
    bool GetRetryOnBlockFailure() const { return retry_ != 0; }
    void SetRetryOnBlockFailure(bool on) { retry_ = on ? 1 : 0; }
    bool IsFirstPlanning() const { return firstPlanning_ != 0; }
    void SetFirstPlanning(bool on) { firstPlanning_ = on ? 1 : 0; }
    std::vector<BlockPair>& GetBlockedBlocks() { return blocked_; }
    const std::vector<BlockPair>& GetBlockedBlocks() const { return blocked_; }
    RouteCorridor& GetCorridor() { return corridor_; }
    const RouteCorridor& GetCorridor() const { return corridor_; }
    std::int32_t GetCost() const { return cost_; }
    void SetCost(std::int32_t cost) { cost_ = cost; }

private:
    void ResetForMotion(CMapObject* unit);

    MotionHeader header_;
    CPathPointList motion_;
    CPathPointList points_;
    float goal_[2] = {0.0f, 0.0f};
    Vector3 target_{0.0f, 0.0f, 0.0f};
    std::uint8_t finalBatch_ = 1;
    std::uint8_t partial_ = 0;
    std::uint8_t retry_ = 0;
    std::uint8_t firstPlanning_ = 1;
    std::vector<BlockPair> blocked_;
    std::int32_t cost_ = 0;
    RouteCorridor corridor_;
};

// Brings an angle into -pi..pi; a non-finite angle counts as 0.
float WrapAngle(float angle);
// The facing of an object: the negated local Y axis of its orientation.
Vector3 ObjectFacing(const CMapObject& object);
