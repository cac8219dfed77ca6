// A unit's motion as a function of time: an optional turn on the spot, then
// a chain of cubic curves through points on the route's tiles, each run at a
// speed limited by how fast the unit turns. Built from a route's header and
// motion points on the server and, from state block 10, on every client, so
// both sides place the unit alike without per-tick position traffic.
#pragma once

#include <cstdint>
#include <vector>

class CRoute;
class CStream;
class IRouteObjects;

struct MotionSegment {
    float x = 0.0f, y = 0.0f;
    float dx = 0.0f, dy = 0.0f;
    float speed = 0.0f;
    std::int32_t tileX = -1, tileY = -1;
    bool operator==(const MotionSegment&) const = default;
};

struct MotionWayPoint {
    float x = 0.0f, y = 0.0f;
    std::int32_t count = 0;
    bool operator==(const MotionWayPoint&) const = default;
};

struct MotionSample {
    bool turning = false;
    float x = 0.0f, y = 0.0f;
    float dirX = 0.0f, dirY = 0.0f, dirZ = 0.0f;
    float speed = 0.0f;
    std::int32_t tileX = -1, tileY = -1;
};

class CMotionPlan {
public:
    void Clear();
    // Speeds in tiles and radians per tick; they clear the leg index.
    void SetSpeeds(float moveSpeed, float turnSpeed);
    void BuildFromRoute(const CRoute& route);
    // False once a move is past its last segment or a type 1 turn is over.
    // Only the evaluation cache changes.
    bool EvaluateAt(IRouteObjects* world, const CRoute& route, std::int32_t time, MotionSample& out);

    void Save(CStream& stream) const;
    // False (plan unchanged) on a negative or unbacked count or a float that
    // is not finite.
    bool Load(CStream& stream);

    const std::vector<MotionSegment>& GetSegments() const { return segments_; }
    const std::vector<MotionWayPoint>& GetWayPoints() const { return wayPoints_; }
    const std::vector<float>& GetPointSpeeds() const { return pointSpeeds_; }
    float GetMoveSpeed() const { return moveSpeed_; }
    float GetTurnSpeed() const { return turnSpeed_; }
    float GetTurnRate() const { return turnRate_; }
    float GetStartHeading() const { return startHeading_; }
    float GetInitialTurn() const { return initialTurn_; }
    int GetLegIndex() const { return leg_; }

private:
    bool Moves() const;
    void EvaluateTurn(const CRoute& route, float d, bool timed, MotionSample& out, bool& result) const;
    bool EvaluateMove(float tau, MotionSample& out);
    void CacheLeg(int j, float startTime);
    void EvaluateLeg(float tau, MotionSample& out) const;

    std::vector<MotionSegment> segments_;
    std::vector<MotionWayPoint> wayPoints_;
    std::vector<float> pointSpeeds_;
    float moveSpeed_ = 0.0f;
    float turnSpeed_ = 0.0f;
    float turnRate_ = 0.0f;
    float startHeading_ = 0.0f;
    float initialTurn_ = 0.0f;

    // Evaluation cache of the current leg.
    float legStart_[2] = {0, 0}, legStartDir_[2] = {0, 0};
    float legEnd_[2] = {0, 0}, legEndDir_[2] = {0, 0};
    float legLength_ = 0.0f, legSpeed_ = 0.0f;
    float cubicX_[4] = {0, 0, 0, 0}, cubicY_[4] = {0, 0, 0, 0};
    float legStartTime_ = 0.0f, legEndTime_ = 0.0f;
    int leg_ = -1;
};
