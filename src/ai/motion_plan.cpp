/*
 * Turns a route into a path over time and samples it at a given tick. Building places way points
 * where the route crosses tile corners and edges, spreads segments along the legs between them and
 * lowers speeds where a turn needs more time. Sampling a move first plays any turn on the spot,
 * then finds the pair of segments for that moment and joins them with a cubic curve, cached for
 * the next call. Speeds must be set before building, because segments store them already scaled,
 * and sampling needs the route the plan was built from.
 */
#include "ai/motion_plan.h"

#include <algorithm>
#include <cmath>

#include "ai/path_points.h"
#include "ai/route.h"
#include "foundation/stream.h"
#include "mapobjects/map_object.h"

namespace {

// Replaces a length of zero, so that dividing by it stays finite.
constexpr float kShortestLeg = 0.00001f;
constexpr double kTwoPiD = 6.283185307179586;
constexpr double kPiD = 3.141592653589793;

// The angle between two step directions in eighths, 0..4 (0 when either is none).
int TurnBetween(int a, int b) {
    if (a == 0 || b == 0)
        return 0;
    // Directions run round a circle of eight: 1 and 8 differ by 7, which becomes 1, while 2 and 6
    // stay opposite at 4.
    const int d = std::abs(a - b) % 8;
    return std::min(d, 8 - d);
}

int StepDirection(const PathPoint& a, const PathPoint& b) {
    return DirectionOf(b.x - a.x, b.y - a.y);
}

float Sign(float v) {
    return v < 0.0f ? -1.0f : (v > 0.0f ? 1.0f : 0.0f);
}

float Hypot(float x, float y) {
    return float(std::sqrt(double(x) * x + double(y) * y));
}

bool Finite(float v) {
    return std::isfinite(v);
}

void SetHeading(MotionSample& out, double heading) {
    out.dirX = float(std::cos(heading));
    out.dirY = float(std::sin(heading));
}

} // namespace

void CMotionPlan::Clear() {
    segments_.clear();
    wayPoints_.clear();
    pointSpeeds_.clear();
    // No leg is cached. This has to be reset whenever the segments change, since the cached index
    // and curve come from them.
    leg_ = -1;
}

// Segments already built keep their old speeds until the next BuildFromRoute, though the first
// turn of a move reads the new turn speed at once.
void CMotionPlan::SetSpeeds(float moveSpeed, float turnSpeed) {
    moveSpeed_ = moveSpeed;
    turnSpeed_ = turnSpeed;
    leg_ = -1;
}

// EvaluateMove divides by the turn speed, so EvaluateAt asks this first. Zero, negative and
// non-finite speeds all count as not moving.
bool CMotionPlan::Moves() const {
    return Finite(moveSpeed_) && Finite(turnSpeed_) && moveSpeed_ > 0.0f && turnSpeed_ > 0.0f;
}

void CMotionPlan::BuildFromRoute(const CRoute& route) {
    const MotionHeader& h = route.GetHeader();
    leg_ = -1;
    segments_.clear();
    wayPoints_.clear();
    pointSpeeds_.clear();
    initialTurn_ = 0.0f;
    startHeading_ = Finite(h.startHeading) ? h.startHeading : 0.0f;
    const float h0 = startHeading_;
    if (h.type == kMotionStand || h.type == kMotionFaceObject)
        return;
    if (h.type == kMotionTurn || h.type == kMotionTimedTurn) {
        const float rate = h.type == kMotionTurn ? h.ParamFloat(1) : 0.0f;
        // The rate is kept as a magnitude, and the sign of initialTurn_ tells which way to turn. A
        // rate that is zero or not finite falls back to the plan's turn speed, which a timed turn
        // also uses.
        turnRate_ = rate != 0.0f && Finite(rate) ? std::fabs(rate) : turnSpeed_;
        const float target = WrapAngle(h.ParamFloat(0));
        initialTurn_ = WrapAngle(target - h0);
        return;
    }
    if (h.type != kMotionMove)
        return;

    // Way points: the start, tile corners of diagonal steps, edge middles
    // before sharp turns, the end.
    const CPathPointList& pts = route.GetMotionPoints();
    const std::size_t n = pts.Size();
    wayPoints_.push_back(MotionWayPoint{h.startX, h.startY, 0});
    pointSpeeds_.reserve(n);
    int previous = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const PathPoint& p = pts[k];
        // The count of a way point is the number of route points on the leg that starts there, so
        // each point goes to the leg now open.
        ++wayPoints_.back().count;
        // A speed value of 0 would give a leg that never ends.
        pointSpeeds_.push_back(p.speed == 0 ? 1.0f : float(p.speed));
        // The last point has no step after it; its leg is closed by the route's end below.
        if (k + 1 == n)
            break;
        const int m = StepDirection(p, pts[k + 1]);
        const float x = p.x, y = p.y;
        // A diagonal step passes through the corner both tiles share: direction 6 from tile (3, 5)
        // gives (4, 6).
        switch (m) {
        case 2: wayPoints_.push_back({x, y, 0}); break;
        case 4: wayPoints_.push_back({x, y + 1.0f, 0}); break;
        case 6: wayPoints_.push_back({x + 1.0f, y + 1.0f, 0}); break;
        case 8: wayPoints_.push_back({x + 1.0f, y, 0}); break;
        default: break;
        }
        // Sharp means a quarter turn or more just before or after this step. A straight step then
        // gets a way point at the middle of the edge it crosses: direction 7 from tile (3, 5)
        // gives (4, 5.5).
        const bool sharp = (previous != 0 && TurnBetween(m, previous) > 1) ||
                           (k + 2 < n && TurnBetween(m, StepDirection(pts[k + 1], pts[k + 2])) > 1);
        if (sharp) {
            switch (m) {
            case 1: wayPoints_.push_back({x + 0.5f, y, 0}); break;
            case 3: wayPoints_.push_back({x, y + 0.5f, 0}); break;
            case 5: wayPoints_.push_back({x + 0.5f, y + 1.0f, 0}); break;
            case 7: wayPoints_.push_back({x + 1.0f, y + 0.5f, 0}); break;
            default: break;
            }
        }
        previous = m;
    }
    // The end starts no leg, so its count stays 0.
    wayPoints_.push_back(MotionWayPoint{h.ParamFloat(0), h.ParamFloat(1), 0});

    // Segments: points spread along each leg.
    std::size_t k = 0;
    const std::size_t legs = wayPoints_.size() - 1;
    // Point speeds are shares of kFullPointSpeed, so a full one gives moveSpeed_. The index runs
    // on through all legs, in the order of the route points.
    auto speedOf = [&](std::size_t i) {
        const float s = i < pointSpeeds_.size() ? pointSpeeds_[i] : float(kFullPointSpeed);
        return s * moveSpeed_ / float(kFullPointSpeed);
    };
    for (std::size_t i = 0; i < legs; ++i) {
        const MotionWayPoint& w0 = wayPoints_[i];
        const MotionWayPoint& w1 = wayPoints_[i + 1];
        const int count = w0.count;
        // The first leg begins exactly at the start and the last one finishes exactly at the end,
        // while other legs keep half a step free at both ends. Two points on an inner leg sit at
        // 0.25 and 0.75; three on a lone leg sit at 0, 0.5 and 1.
        const float a = i == 0 ? -0.5f : 0.0f;
        const float b = i + 1 == legs ? 0.5f : 0.0f;
        const float ex = w1.x - w0.x, ey = w1.y - w0.y;
        float length = Hypot(ex, ey);
        if (length == 0.0f)
            length = kShortestLeg;
        const float ux = ex / length, uy = ey / length;
        // A lone leg with one point would make the divisor below -0.5 + 1 - 0.5 = 0. A curve also
        // needs two ends, so both are stored.
        if (i == 0 && legs == 1 && count == 1) {
            segments_.push_back(MotionSegment{w0.x, w0.y, ux, uy, speedOf(k), -1, -1});
            segments_.push_back(MotionSegment{w1.x, w1.y, ux, uy, speedOf(k), -1, -1});
            ++k;
            continue;
        }
        for (int j = 0; j < count; ++j) {
            const float f = (a + float(j) + 0.5f) / (a + float(count) - b);
            segments_.push_back(MotionSegment{w0.x + f * ex, w0.y + f * ey, ux, uy, speedOf(k), -1, -1});
            ++k;
        }
    }

    // Turn limit: no faster along a leg than the turn at its end allows.
    if (turnSpeed_ > 0.0f && Finite(turnSpeed_)) {
        // The speed of a point value of 1, used as a floor so that a tight turn cannot slow a leg
        // to almost nothing.
        const float slowest = moveSpeed_ / float(kFullPointSpeed);
        for (std::size_t i = 0; i + 1 < segments_.size(); ++i) {
            MotionSegment& s = segments_[i];
            const MotionSegment& t = segments_[i + 1];
            const float d = Hypot(t.x - s.x, t.y - s.y);
            // The raw difference can reach a full circle and is folded into 0 to pi: angles 3.0
            // and -3.0 differ by 6.0, which becomes about 0.28.
            double theta = std::fabs(std::atan2(double(s.dy), double(s.dx)) - std::atan2(double(t.dy), double(t.dx)));
            theta = std::fmod(theta, kTwoPiD);
            if (theta > kPiD)
                theta = kTwoPiD - theta;
            const double turnTime = theta / turnSpeed_;
            // A distance of 1 at speed 0.2 takes 5; if the turn needs 10, the speed drops to 0.1.
            if (s.speed > 0.0f && double(d) / s.speed < turnTime)
                s.speed = std::max(float(double(d) / turnTime), slowest);
        }
    }

    // Start: a first step close to the heading bends the curve instead of
    // turning on the spot.
    if (!segments_.empty()) {
        MotionSegment& first = segments_.front();
        const float phi = std::atan2(first.dy, first.dx);
        // A cosine above 0.9 means within about 26 degrees. The first curve then leaves along the
        // present heading; otherwise the signed angle is turned on the spot first. The speed
        // limits above were worked out with the unbent direction.
        if (std::cos(double(phi) - h0) > 0.9) {
            initialTurn_ = 0.0f;
            first.dx = std::cos(h0);
            first.dy = std::sin(h0);
        } else {
            turnRate_ = turnSpeed_;
            initialTurn_ = WrapAngle(phi - h0);
        }
    }
    for (std::size_t i = 0; i < segments_.size() && i < n; ++i) {
        segments_[i].tileX = pts[i].x;
        segments_[i].tileY = pts[i].y;
    }
    // Segments match route points one to one, except that a single point made two; its tile goes
    // on both.
    if (n == 1 && !segments_.empty()) {
        segments_.back().tileX = pts[0].x;
        segments_.back().tileY = pts[0].y;
    }
}

void CMotionPlan::EvaluateTurn(const CRoute& route, float d, bool timed, MotionSample& out, bool& result) const {
    const float h0 = startHeading_;
    const float rate = turnRate_;
    // Without a usable rate the heading stays at the start, and result keeps the caller's value.
    if (!(rate > 0.0f) || !Finite(rate)) {
        SetHeading(out, h0);
        return;
    }
    (void)route;
    // A turn of 1.5 at rate 0.5 lasts 3 ticks; after 2 ticks the heading has moved by 1.0 in the
    // direction of the sign.
    const float turnTime = std::fabs(initialTurn_ / rate);
    if (turnTime >= d) {
        out.turning = true;
        SetHeading(out, double(h0) + double(rate) * d * Sign(initialTurn_));
        result = true;
    } else {
        SetHeading(out, double(h0) + initialTurn_);
        // Once the turn is done, a timed one still reports true, while a plain one reports its end
        // with false.
        result = timed;
    }
}

// Returns false once a plain turn or a move has ended. Standing, facing an object and a move
// without usable speeds keep returning true. A move may replace the cached leg, so this is not
// const.
bool CMotionPlan::EvaluateAt(IRouteObjects* world, const CRoute& route, std::int32_t time, MotionSample& out) {
    const MotionHeader& h = route.GetHeader();
    out = MotionSample{};
    out.speed = 0.1f;
    bool result = true;
    // A time before the start counts as the start, so elapsed is never negative; the wider type
    // keeps the subtraction from overflowing.
    const std::int32_t t = std::max(time, h.startTick);
    const float elapsed = float(std::int64_t(t) - h.startTick);
    out.x = h.startX;
    out.y = h.startY;
    const float h0 = startHeading_;
    switch (h.type) {
    case kMotionTurn:
        EvaluateTurn(route, elapsed, false, out, result);
        // A plain turn counts as turning even after its angle is reached, unlike a timed one.
        out.turning = true;
        break;
    case kMotionTimedTurn:
        EvaluateTurn(route, elapsed, true, out, result);
        break;
    case kMotionFaceObject: {
        CMapObject* object = world ? world->FindRouteObject(h.ParamInt(0)) : nullptr;
        if (!object) {
            SetHeading(out, h0);
            break;
        }
        const std::int32_t predictionTick = h.ParamInt(1), endTick = h.ParamInt(2);
        // While the prediction tick is not yet past, the aim is the place predicted for it; after
        // that, the object's current position.
        Vector3 p = predictionTick >= t ? object->PredictPosition(float(predictionTick)) : object->GetPosition();
        // Route coordinates are twice the object's, so its position is doubled before subtracting.
        const float px = p.x * 2.0f - h.startX, py = p.y * 2.0f - h.startY;
        if (endTick > t && endTick != h.startTick) {
            const double toward = WrapAngle(std::atan2(py, px) - h0);
            // With start 100 and end 120, tick 105 has turned a quarter of the way. The angle is
            // taken afresh on each call, so a moving object is followed.
            const double share = double(std::int64_t(t) - h.startTick) / double(std::int64_t(endTick) - h.startTick);
            SetHeading(out, h0 + toward * share);
        } else {
            const float len = Hypot(px, py);
            // An object exactly at the start gives no direction, and dividing by its distance
            // would fail, so the sample's default stays.
            if (len > 0.0f && Finite(len)) {
                out.dirX = px / len;
                out.dirY = py / len;
            }
        }
        break;
    }
    case kMotionMove:
        if (!Moves()) {
            SetHeading(out, h0);
            break;
        }
        result = EvaluateMove(elapsed, out);
        break;
    default:
        SetHeading(out, h0);
        break;
    }
    return result;
}

// Prepares the curve from segment j to the next, so j + 1 must exist. Its speed is that of the
// first of the two.
void CMotionPlan::CacheLeg(int j, float startTime) {
    const MotionSegment& a = segments_[std::size_t(j)];
    const MotionSegment& b = segments_[std::size_t(j) + 1];
    legStart_[0] = a.x;
    legStart_[1] = a.y;
    legStartDir_[0] = a.dx;
    legStartDir_[1] = a.dy;
    legEnd_[0] = b.x;
    legEnd_[1] = b.y;
    legEndDir_[0] = b.dx;
    legEndDir_[1] = b.dy;
    float length = Hypot(b.x - a.x, b.y - a.y);
    if (length == 0.0f)
        length = kShortestLeg;
    legLength_ = length;
    legSpeed_ = a.speed;
    float* cubics[2] = {cubicX_, cubicY_};
    for (int c = 0; c < 2; ++c) {
        float* k = cubics[c];
        const float L = length;
        k[0] = legStart_[c];
        k[1] = legStartDir_[c];
        // Solves k0 + k1 s + k2 s^2 + k3 s^3 so that position and slope match both ends at s = 0
        // and s = L. From 0 with slope 1 to 2 with slope 0 over L = 2: l = 0, k3 = -0.25, k2 =
        // 0.5, which gives 2 + 2 - 2 = 2 at the end.
        const float l = (legEnd_[c] - legStart_[c] - L * k[1]) / L;
        k[3] = (legEndDir_[c] - legStartDir_[c] - 2.0f * l) / (L * L);
        k[2] = (l - L * L * k[3]) / L;
    }
    legStartTime_ = startTime;
    legEndTime_ = legSpeed_ > 0.0f ? startTime + length / legSpeed_ : startTime;
    leg_ = j;
}

void CMotionPlan::EvaluateLeg(float tau, MotionSample& out) const {
    // Distance along the straight line between the ends, the same measure that set the end time,
    // so s reaches legLength_ just as the leg ends.
    const float s = (tau - legStartTime_) * legSpeed_;
    out.x = ((cubicX_[3] * s + cubicX_[2]) * s + cubicX_[1]) * s + cubicX_[0];
    out.y = ((cubicY_[3] * s + cubicY_[2]) * s + cubicY_[1]) * s + cubicY_[0];
    // The direction is the slope of the curve and is not scaled to length 1.
    out.dirX = (3.0f * cubicX_[3] * s + 2.0f * cubicX_[2]) * s + cubicX_[1];
    out.dirY = (3.0f * cubicY_[3] * s + 2.0f * cubicY_[2]) * s + cubicY_[1];
    out.speed = legSpeed_;
    // The tile reported is the one the leg leads to, not the one it leaves.
    const MotionSegment& next = segments_[std::size_t(leg_) + 1];
    out.tileX = next.tileX;
    out.tileY = next.tileY;
}

bool CMotionPlan::EvaluateMove(float tau, MotionSample& out) {
    const std::size_t count = segments_.size();
    // Calls at nearby times mostly fall in the same leg and need no search.
    if (leg_ >= 0 && std::size_t(leg_) + 1 < count && tau >= legStartTime_ && tau <= legEndTime_) {
        EvaluateLeg(tau, out);
        return true;
    }
    std::size_t j = 0;
    float start = 0.0f;
    // With no cached leg, or a time before it, the search starts over, first turn included.
    // Otherwise the time lies past the cached leg, so the search resumes there with its known
    // start time.
    if (leg_ < 0 || std::size_t(leg_) + 1 >= count || tau < legStartTime_) {
        const float turnTime = std::fabs(initialTurn_ / turnSpeed_);
        if (tau <= turnTime && initialTurn_ != 0.0f) {
            out.turning = true;
            SetHeading(out, double(startHeading_) + double(tau) * turnSpeed_ * Sign(initialTurn_));
            return true;
        }
        // The first leg begins only when the turn on the spot is over.
        start = initialTurn_ != 0.0f ? turnTime : 0.0f;
    } else {
        j = std::size_t(leg_);
        start = legStartTime_;
    }
    for (; j + 1 < count; ++j) {
        const MotionSegment& a = segments_[j];
        const MotionSegment& b = segments_[j + 1];
        float length = Hypot(b.x - a.x, b.y - a.y);
        if (length == 0.0f)
            length = kShortestLeg;
        // A leg of length 2 at speed 0.5 that starts at 3 ends at 7. A leg without speed takes no
        // time and is passed over.
        const float end = a.speed > 0.0f ? start + length / a.speed : start;
        if (end >= tau) {
            CacheLeg(int(j), start);
            EvaluateLeg(tau, out);
            return true;
        }
        start = end;
    }
    // Past the last leg the sample rests on the final segment. With no segments it keeps the start
    // position that EvaluateAt filled in.
    out.speed = 0.0f;
    if (count == 0) {
        SetHeading(out, startHeading_);
        return false;
    }
    const MotionSegment& last = segments_.back();
    out.x = last.x;
    out.y = last.y;
    out.dirX = last.dx;
    out.dirY = last.dy;
    out.tileX = last.tileX;
    out.tileY = last.tileY;
    return false;
}

// The order and widths here must match Load. The cached leg is left out, as it can be rebuilt from
// the segments.
void CMotionPlan::Save(CStream& stream) const {
    stream.WriteInt32(std::int32_t(segments_.size()));
    for (const MotionSegment& s : segments_) {
        for (float v : {s.x, s.y, s.dx, s.dy, s.speed})
            stream.WriteFloat(v);
        stream.WriteInt32(s.tileX);
        stream.WriteInt32(s.tileY);
    }
    stream.WriteInt32(std::int32_t(wayPoints_.size()));
    for (const MotionWayPoint& w : wayPoints_) {
        stream.WriteFloat(w.x);
        stream.WriteFloat(w.y);
        stream.WriteInt32(w.count);
    }
    stream.WriteInt32(std::int32_t(pointSpeeds_.size()));
    for (float v : pointSpeeds_)
        stream.WriteFloat(v);
    for (float v : {moveSpeed_, turnSpeed_, turnRate_, startHeading_, initialTurn_})
        stream.WriteFloat(v);
}

namespace {

// Checks a stored count against the bytes left before memory is reserved for it. The product is
// taken in 64 bits, so a large count cannot wrap round.
bool CountFits(std::int32_t count, std::int64_t each, CStream& s) {
    return count >= 0 && std::int64_t(count) * each <= s.GetRemaining();
}

} // namespace

// Reads into a separate plan and moves it over only at the end, so a failed load leaves this one
// unchanged.
bool CMotionPlan::Load(CStream& stream) {
    CMotionPlan p;
    const std::int32_t segments = stream.ReadInt32();
    // A segment takes 28 bytes: five floats and two integers of 4 each. Way points below take 12
    // and point speeds 4.
    if (!stream.IsGood() || !CountFits(segments, 28, stream))
        return false;
    p.segments_.resize(std::size_t(segments));
    bool finite = true;
    for (MotionSegment& s : p.segments_) {
        for (float* v : {&s.x, &s.y, &s.dx, &s.dy, &s.speed}) {
            *v = stream.ReadFloat();
            // Reading goes on past a bad number; the check after the next count then rejects the
            // plan.
            finite = finite && Finite(*v);
        }
        s.tileX = stream.ReadInt32();
        s.tileY = stream.ReadInt32();
    }
    const std::int32_t ways = stream.ReadInt32();
    if (!stream.IsGood() || !finite || !CountFits(ways, 12, stream))
        return false;
    p.wayPoints_.resize(std::size_t(ways));
    for (MotionWayPoint& w : p.wayPoints_) {
        w.x = stream.ReadFloat();
        w.y = stream.ReadFloat();
        w.count = stream.ReadInt32();
        finite = finite && Finite(w.x) && Finite(w.y);
    }
    const std::int32_t speeds = stream.ReadInt32();
    if (!stream.IsGood() || !finite || !CountFits(speeds, 4, stream))
        return false;
    p.pointSpeeds_.resize(std::size_t(speeds));
    for (float& v : p.pointSpeeds_) {
        v = stream.ReadFloat();
        finite = finite && Finite(v);
    }
    for (float* v : {&p.moveSpeed_, &p.turnSpeed_, &p.turnRate_, &p.startHeading_, &p.initialTurn_}) {
        *v = stream.ReadFloat();
        finite = finite && Finite(*v);
    }
    if (!stream.IsGood() || !finite)
        return false;
    // The curve was not stored, so the first sample of a move has to build it again.
    p.leg_ = -1;
    *this = std::move(p);
    return true;
}
