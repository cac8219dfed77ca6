// Route planning on the AI map: the goal moved to a place the unit can stand
// on, a two-sided tile search for short hops or the block path refined from
// block centre to block centre for long ones, smoothing, and the hand-over
// of points to the motion in batches. Targets come from players' orders and
// scripts: anything not finite is refused before the map is touched, and
// the work of one plan is bounded (a few retries, a fixed number of way
// points refined; the rest is planned on when the route has been walked).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "ai/ai_map.h"
#include "ai/ai_unit.h"
#include "ai/route.h"
#include "mapobjects/map_object.h"

namespace {

constexpr int kShortHop = 24;
constexpr int kPartialReach = 15;
constexpr int kMaxRetries = 8;
constexpr int kMaxRefinedWayPoints = 32;
constexpr std::size_t kSpareWayPoints = 4;
constexpr float kFarTarget = 1.0e8f;

int Octile(int ax, int ay, int bx, int by) {
    const std::int64_t a = std::llabs(std::int64_t(ax) - bx), b = std::llabs(std::int64_t(ay) - by);
    const std::int64_t v = std::llabs(a - b) + ((std::min(a, b) * 1448) >> 10);
    return v > INT_MAX ? INT_MAX : int(v);
}

// rint, saturated to the int range; NaN gives 0.
int SatRint(double v) {
    if (std::isnan(v))
        return 0;
    const double r = std::nearbyint(v);
    if (r <= double(INT_MIN))
        return INT_MIN;
    if (r >= double(INT_MAX))
        return INT_MAX;
    return int(r);
}

bool Finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

PathPoint MakePoint(int x, int y, int speed) {
    PathPoint p;
    p.x = std::int16_t(x);
    p.y = std::int16_t(y);
    p.speed = std::uint16_t(speed);
    return p;
}

} // namespace

// The unit fits on the tile and the tile is open for its layer.
static bool FitsOpen(const CAIMap& map, CMapObject* unit, int x, int y) {
    const IAIUnit* u = AsAIUnit(unit);
    if (!u || !map.IsInside(x, y))
        return false;
    int reason = 0;
    const float px = (float(x) + 0.5f) * 0.5f, py = (float(y) + 0.5f) * 0.5f;
    return map.CanUnitFitAt(unit, px, py, reason) && map.GetCode(x, y, std::clamp(u->GetAILayer(), 0, 7)) != 0;
}

bool CAIMap::PlanRoute(CMapObject* unit, const Vector3& target, CRoute& route, float longest, float acceptable) {
    if (!unit || !Finite(target))
        return false;
    route.SetTarget(target);
    if (double(target.x) * target.x + double(target.y) * target.y > kFarTarget)
        return false;
    if (!std::isfinite(longest))
        longest = 1.0e6f;
    if (!std::isfinite(acceptable))
        acceptable = 0.0f;

    const bool removed = sectorGrid_.RemoveObject(unit);
    route.SetPartial(false);
    route.GetRoutePoints().Clear();
    route.GetCorridor().Clear();
    lastRouteRetries_ = 0;
    lastRefinedWayPoints_ = 0;
    bool ok = false;
    [&] {
        Vector3 goal = target;
        if (!AdjustGoal(unit, goal, false, acceptable))
            return;
        route.SetGoal(goal.x, goal.y);
        const Vector3& at = unit->GetLocalPosition();
        const double ddx = double(at.x) * 2.0 - goal.x, ddy = double(at.y) * 2.0 - goal.y;
        if (ddx * ddx + ddy * ddy <= 0.001)
            return;
        int sx, sy;
        if (!AITileOfPoint(at.x, at.y, sx, sy))
            return;
        int gx = SatRint(double(goal.x) - 0.5), gy = SatRint(double(goal.y) - 0.5);
        CPathPointList& points = route.GetRoutePoints();
        if (sx == gx && sy == gy) {
            if (unit->GetClassCode() == kClassCodeUnit && !FitsOpen(*this, unit, gx, gy))
                return;
            points.PushTail(MakePoint(gx, gy, kFullPointSpeed));
            FeedMotion(unit, route);
            ok = true;
            return;
        }
        bool found = false;
        if (Octile(sx, sy, gx, gy) <= kShortHop) {
            points.Clear();
            if (forwardSearch_.SetupForUnit(unit, sx, sy, gx, gy)) {
                if (reverseSearch_.SetupForUnit(unit, gx, gy, sx, sy))
                    found = JoinSearches(points, nullptr);
                else
                    forwardSearch_.Reset();
            }
        }
        if (!found) {
            goal = target;
            if (!AdjustGoal(unit, goal, true, acceptable))
                return;
            route.SetGoal(goal.x, goal.y);
            gx = SatRint(double(goal.x) - 0.5);
            gy = SatRint(double(goal.y) - 0.5);
            if (sx == gx && sy == gy) {
                points.Clear();
                points.PushTail(MakePoint(gx, gy, kFullPointSpeed));
            } else {
                const bool retry = route.GetRetryOnBlockFailure() || route.IsFirstPlanning();
                if (!SearchRoute(unit, sx, sy, gx, gy, route, retry, SatRint(2.0 * double(longest) - 0.5)))
                    return;
            }
        }
        // A long route cut short keeps its block path and the goal it
        // will end at, for the plans that go on along it.
        RouteCorridor& corridor = route.GetCorridor();
        if (corridor.IsKept()) {
            corridor.goal[0] = goal.x;
            corridor.goal[1] = goal.y;
            corridor.target = target;
        }
        SmoothAndFeed(unit, route, goal.x, goal.y);
        ok = true;
    }();
    if (removed)
        sectorGrid_.AddObject(unit);
    if (!ok)
        route.SetPartial(true);
    route.SetFirstPlanning(false);
    return ok;
}

bool CAIMap::AdjustGoal(CMapObject* unit, Vector3& goal, bool reachable, float acceptable) {
    if (!unit)
        return false;
    int gx, gy;
    if (!AITileOfPoint(goal.x, goal.y, gx, gy))
        return false;
    goal.x *= 2.0f;
    goal.y *= 2.0f;
    const IAIUnit* u = AsAIUnit(unit);
    if (!reachable && (!u || FitsOpen(*this, unit, gx, gy)))
        return true;
    int ux, uy;
    const Vector3& at = unit->GetLocalPosition();
    if (!AITileOfPoint(at.x, at.y, ux, uy))
        return false;
    const int layer = u ? std::clamp(u->GetAILayer(), 0, 7) : 0;
    const std::int64_t ax = std::llabs(std::int64_t(gx) - ux), ay = std::llabs(std::int64_t(gy) - uy);
    int region = 0;
    if (reachable) {
        region = pathFinder_.GetRegionAt(layer, ux, uy);
        const std::int64_t x0 = std::max<std::int64_t>(0, gx - (ax + 1));
        const std::int64_t x1 = std::min<std::int64_t>(width_ - 1, gx + ax + 1);
        const std::int64_t y0 = std::max<std::int64_t>(0, gy - (ay + 1));
        const std::int64_t y1 = std::min<std::int64_t>(height_ - 1, gy + ay + 1);
        for (std::int64_t y = y0; y <= y1; ++y)
            std::fill_n(&DirectionByte(int(x0), int(y)), std::size_t(x1 - x0 + 1), std::uint8_t(0));
    }
    const std::int64_t n = std::max(ax, ay);
    if (n == 0)
        return !u;
    const double dx = double(std::int64_t(gx) - ux) / double(n), dy = double(std::int64_t(gy) - uy) / double(n);
    double v[8][2] = {{dx, dy},
                      {0.707 * (dx - dy), 0.707 * (dx + dy)},
                      {0.707 * (dx + dy), 0.707 * (dy - dx)},
                      {dy, -dx},
                      {-dy, dx},
                      {0, 0},
                      {0, 0},
                      {-dx, -dy}};
    const double larger = std::max(std::fabs(v[1][0]), std::fabs(v[1][1]));
    if (larger > 1.0)
        for (auto& e : v) {
            e[0] /= larger;
            e[1] /= larger;
        }
    // +135 and -135 degrees: the -45 and +45 vectors reversed.
    v[5][0] = -v[2][0];
    v[5][1] = -v[2][1];
    v[6][0] = -v[1][0];
    v[6][1] = -v[1][1];
    if (!std::isfinite(acceptable))
        acceptable = 0.0f;
    const std::int64_t first = std::max<std::int64_t>(0, std::int64_t(SatRint(2.0 * double(acceptable))) - 1);
    for (std::int64_t i = first; i <= n; ++i) {
        const int directions = i == 0 ? 1 : 8;
        for (int d = 0; d < directions; ++d) {
            const std::int64_t cx = gx - std::int64_t(std::nearbyint(double(i) * v[d][0]));
            const std::int64_t cy = gy - std::int64_t(std::nearbyint(double(i) * v[d][1]));
            if (cx < 0 || cy < 0 || cx >= width_ || cy >= height_)
                continue;
            const int x = int(cx), y = int(cy);
            if (u && !FitsOpen(*this, unit, x, y))
                continue;
            if (reachable) {
                const std::uint8_t mark = DirectionByte(x, y);
                if (mark != 1 && (mark == 2 || !pathFinder_.MarkRegionArea(layer, x, y, region)))
                    continue;
            }
            if (i == 0)
                return true;
            float ox = float(x) + 0.5f, oy = float(y) + 0.5f;
            if (x > gx)
                ox -= 0.49f;
            if (gx > x)
                ox += 0.49f;
            if (y > gy)
                oy -= 0.49f;
            if (gy > y)
                oy += 0.49f;
            goal.x = ox;
            goal.y = oy;
            return true;
        }
    }
    return false;
}

bool CAIMap::JoinSearches(CPathPointList& points, int* cost) {
    CTileSearch& f = forwardSearch_;
    CTileSearch& r = reverseSearch_;
    bool met = false;
    int mx = 0, my = 0;
    std::int64_t total = 0;
    // Each round closes a node of each window; the bound only guards the loop.
    for (int round = 0; round < 2 * CTileSearch::kSide * CTileSearch::kSide + 2 && !met; ++round) {
        f.Expand();
        r.Expand();
        int x = 0, y = 0, c = kUnreachable;
        f.GetCurrent(x, y, c);
        if (c == kUnreachable)
            break;
        int other = r.GetCost(x, y);
        if (other < kUnreachable) {
            met = true;
            mx = x;
            my = y;
            total = std::int64_t(c) + other;
            break;
        }
        r.GetCurrent(x, y, c);
        if (c == kUnreachable)
            break;
        other = f.GetCost(x, y);
        if (other < kUnreachable) {
            met = true;
            mx = x;
            my = y;
            total = std::int64_t(c) + other;
        }
    }
    if (met) {
        if (cost)
            *cost = SaturateCost(total);
        CPathPointList back;
        f.TracePath(mx, my, points);
        r.TracePath(mx, my, back);
        points.AppendList(back.ReversedCopy());
        points.RemoveRepeats();
    }
    f.Reset();
    r.Reset();
    return met;
}

// Refines the way points from `first` on, window by window from the start
// tile, at most kMaxRefinedWayPoints of them; the directions each window
// leaves on the map lead back to the start.
CAIMap::Refinement CAIMap::RefineWayPoints(CMapObject* unit, int sx, int sy, int gx, int gy,
                                           const std::vector<RouteWayPoint>& ways, std::size_t first) {
    CTileSearch& search = forwardSearch_;
    Refinement out;
    out.cx = sx;
    out.cy = sy;
    out.next = ways.size();
    // The windows of this refinement stay within kWindowReach tiles of the
    // start and of the way points it may reach: only those tiles are
    // cleared. Way points equal to the tile reached are passed over without
    // counting, so a few more than the limit are taken in.
    const std::size_t end = std::min(ways.size(), first + std::size_t(kMaxRefinedWayPoints) + kSpareWayPoints);
    ClearDirectionsAround(sx, sy, ways, first, end);
    int cx = sx, cy = sy;
    bool exact = true, started = false;
    int refined = 0;
    for (std::size_t i = first; i < ways.size(); ++i) {
        const RouteWayPoint& w = ways[i];
        if (w.x == cx && w.y == cy)
            continue;
        if (refined == kMaxRefinedWayPoints || i == end) {
            out.stopped = out.cut = true;
            out.next = i;
            break;
        }
        ++refined;
        const bool set = started ? search.ShiftWindow(cx, cy, w.x, w.y, !exact)
                                 : search.SetupForUnit(unit, cx, cy, w.x, w.y);
        started = true;
        if (!set) {
            out.stopped = true;
            out.failed = i;
            break;
        }
        const bool reached = search.RunUntil(w.x, w.y);
        if (reached) {
            cx = w.x;
            cy = w.y;
            exact = true;
        } else {
            bool near = false;
            for (const CellOffset& o : GetCellOffsets())
                if (search.GetCost(w.x + o.dx, w.y + o.dy) < kUnreachable) {
                    cx = w.x + o.dx;
                    cy = w.y + o.dy;
                    near = true;
                    break;
                }
            exact = false;
            if (!near) {
                out.stopped = true;
                out.failed = i;
                break;
            }
        }
        if (i + 1 == ways.size() && !reached && search.GetCost(gx, gy) == kUnreachable) {
            search.CopyDirections();
            if (!search.ShiftWindow(cx, cy, gx, gy, true)) {
                out.stopped = true;
                out.failed = i;
                break;
            }
            search.RunAll();
            if (search.GetCost(gx, gy) == kUnreachable) {
                out.stopped = true;
                out.failed = i;
                break;
            }
        }
        search.CopyDirections();
    }
    lastRefinedWayPoints_ = refined;
    out.cx = cx;
    out.cy = cy;
    return out;
}

// The tiles from (sx, sy) to the end of a refinement, traced along the
// directions it left; on a cut or far stop the route is partial, to the tile
// reached, and a cut keeps the rest of the way points for the next plan.
bool CAIMap::FinishRefinement(int sx, int sy, int gx, int gy, const Refinement& done, CRoute& route) {
    CTileSearch& search = forwardSearch_;
    CPathPointList& points = route.GetRoutePoints();
    int ex = gx, ey = gy;
    if (done.stopped) {
        // Far enough to be worth walking: a partial route to the tile reached.
        search.CopyDirections();
        route.SetPartial(true);
        route.SetGoal(float(done.cx) + 0.5f, float(done.cy) + 0.5f);
        ex = done.cx;
        ey = done.cy;
    }
    DirectionByte(sx, sy) = 0;
    TraceDirections(ex, ey, points);
    const bool ok = !points.Empty() && points.Front().x == sx && points.Front().y == sy;
    search.Reset();
    RouteCorridor& corridor = route.GetCorridor();
    if (!ok) {
        points.Clear();
        corridor.Clear();
        return false;
    }
    if (done.cut) {
        corridor.next = done.next;
        corridor.endX = done.cx;
        corridor.endY = done.cy;
    } else {
        corridor.Clear();
    }
    return true;
}

bool CAIMap::SearchRoute(CMapObject* unit, int sx, int sy, int gx, int gy, CRoute& route, bool retry,
                         int longest) {
    const IAIUnit* u = AsAIUnit(unit);
    RouteCorridor& corridor = route.GetCorridor();
    corridor.Clear();
    if (!u || !IsInside(sx, sy) || !IsInside(gx, gy))
        return false;
    const int layer = std::clamp(u->GetAILayer(), 0, 7);
    CPathPointList& points = route.GetRoutePoints();
    lastRouteRetries_ = 0;
    lastRefinedWayPoints_ = 0;
    // A failed refinement blocks its block and searches again, a bounded
    // number of times.
    for (;;) {
        points.Clear();
        CPathPointList blocks;
        if (!pathFinder_.FindBlockPath(layer, sx, sy, gx, gy, blocks, route.GetBlockedBlocks()))
            return false;
        if (8 * std::int64_t(blocks.Size()) > longest)
            return false;
        std::vector<RouteWayPoint>& ways = corridor.ways;
        ways.clear();
        ways.reserve(blocks.Size() + 1);
        for (const PathPoint& b : blocks.Points()) {
            const int c = pathFinder_.Centre(layer, b.x, b.y);
            ways.push_back(RouteWayPoint{8 * b.x + (c & 15), 8 * b.y + (c >> 4), b.x, b.y});
        }
        ways.push_back(RouteWayPoint{gx, gy, gx / 8, gy / 8});

        const Refinement done = RefineWayPoints(unit, sx, sy, gx, gy, ways, 0);
        if (done.stopped && !done.cut && Octile(sx, sy, done.cx, done.cy) <= kPartialReach) {
            forwardSearch_.Reset();
            if (!retry || lastRouteRetries_ >= kMaxRetries) {
                corridor.Clear();
                return false;
            }
            route.GetBlockedBlocks().push_back(BlockPair{ways[done.failed].bx, ways[done.failed].by});
            ++lastRouteRetries_;
            continue;
        }
        corridor.map = this;
        corridor.generation = pathFinder_.GetGeneration();
        corridor.layer = layer;
        corridor.goalTileX = gx;
        corridor.goalTileY = gy;
        return FinishRefinement(sx, sy, gx, gy, done, route);
    }
}

// The next part of a long route cut at the way-point limit, refined along
// the kept block path. False, with the route as it was, when the kept path
// does not apply (anything it was planned with has changed, or the rest is
// a short hop) or its refinement fails near the unit: the caller then plans
// afresh.
bool CAIMap::ContinueCorridor(CMapObject* unit, CRoute& route) {
    RouteCorridor& corridor = route.GetCorridor();
    const IAIUnit* u = AsAIUnit(unit);
    if (!unit || !u || !corridor.IsKept() || corridor.map != this ||
        corridor.generation != pathFinder_.GetGeneration() || corridor.layer != std::clamp(u->GetAILayer(), 0, 7) ||
        corridor.target.x != route.GetTarget().x || corridor.target.y != route.GetTarget().y ||
        corridor.target.z != route.GetTarget().z)
        return false;
    const Vector3& at = unit->GetLocalPosition();
    int sx, sy;
    if (!AITileOfPoint(at.x, at.y, sx, sy) || sx != corridor.endX || sy != corridor.endY)
        return false;
    const int gx = corridor.goalTileX, gy = corridor.goalTileY;
    if (!IsInside(gx, gy) || Octile(sx, sy, gx, gy) <= kShortHop)
        return false;

    const bool removed = sectorGrid_.RemoveObject(unit);
    lastRouteRetries_ = 0;
    lastRefinedWayPoints_ = 0;
    route.SetPartial(false);
    route.GetRoutePoints().Clear();
    const float goalX = corridor.goal[0], goalY = corridor.goal[1];
    route.SetGoal(goalX, goalY);
    const Refinement done = RefineWayPoints(unit, sx, sy, gx, gy, corridor.ways, corridor.next);
    bool ok = false;
    if (done.stopped && !done.cut && Octile(sx, sy, done.cx, done.cy) <= kPartialReach)
        forwardSearch_.Reset();
    else
        ok = FinishRefinement(sx, sy, gx, gy, done, route);
    if (ok) {
        SmoothAndFeed(unit, route, goalX, goalY);
    } else {
        route.SetPartial(true);
        route.GetRoutePoints().Clear();
        corridor.Clear();
    }
    if (removed)
        sectorGrid_.AddObject(unit);
    return ok;
}

// Smoothing starts from the unit's facing; the goal's place within its tile
// sets how far the last point may be moved.
void CAIMap::SmoothAndFeed(CMapObject* unit, CRoute& route, float goalX, float goalY) {
    const Vector3 facing = ObjectFacing(*unit);
    int k = 0;
    if (std::isfinite(facing.x) && std::isfinite(facing.y) && (facing.x != 0.0f || facing.y != 0.0f))
        k = SatRint(std::atan2(double(facing.y), double(facing.x)) * 1.273239605931458);
    const int heading = (((6 - k) % 8) + 8) % 8 + 1;
    const float offset = std::min(2.0f * std::fabs(goalX - std::nearbyint(goalX)),
                                  2.0f * std::fabs(goalY - std::nearbyint(goalY)));
    route.SetCost(smoother_.Smooth(unit, *this, route.GetRoutePoints(), heading, offset));
    FeedMotion(unit, route);
}

void CAIMap::TraceDirections(int x, int y, CPathPointList& out) {
    out.Clear();
    if (!IsInside(x, y))
        return;
    // Directions left over from other work could form a loop: a walk never
    // takes more steps than the map has tiles.
    const std::int64_t limit = std::int64_t(width_) * height_;
    for (std::int64_t steps = 0; steps < limit; ++steps) {
        const int d = DirectionByte(x, y);
        if (d == 0 || d > 8)
            break;
        out.AddHead(x, y);
        const int nx = x + kDirDx[d], ny = y + kDirDy[d];
        if (!IsInside(nx, ny)) {
            out.Clear();
            return;
        }
        x = nx;
        y = ny;
    }
    if (DirectionByte(x, y) != 0) {
        out.Clear();
        return;
    }
    out.AddHead(x, y);
}

void CAIMap::ClearDirectionsAround(int sx, int sy, const std::vector<RouteWayPoint>& ways, std::size_t first,
                                   std::size_t end) {
    int bx0 = sx / 8, bx1 = sx / 8, by0 = sy / 8, by1 = sy / 8;
    for (std::size_t i = first; i < end && i < ways.size(); ++i) {
        bx0 = std::min<int>(bx0, ways[i].bx);
        bx1 = std::max<int>(bx1, ways[i].bx);
        by0 = std::min<int>(by0, ways[i].by);
        by1 = std::max<int>(by1, ways[i].by);
    }
    const int x0 = std::max(0, 8 * bx0 - 32), x1 = std::min(width_, 8 * bx1 + 40);
    const int y0 = std::max(0, 8 * by0 - 32), y1 = std::min(height_, 8 * by1 + 40);
    for (int y = y0; y < y1; ++y)
        std::fill_n(&DirectionByte(x0, y), std::max(0, x1 - x0), std::uint8_t(0));
}

void CAIMap::FeedMotion(CMapObject* unit, CRoute& route) {
    if (!unit)
        return;
    route.ClearHeader();
    route.SetStanding(unit->GetLocalPosition(), ObjectFacing(*unit),
                      std::int32_t(std::uint32_t(currentTick_) - 1u));
    CPathPointList& motion = route.GetMotionPoints();
    CPathPointList& points = route.GetRoutePoints();
    while (motion.Size() < kMotionBatch && !points.Empty()) {
        motion.PushTail(points.Front());
        points.PopHead();
    }
    float ex = route.GetGoalX(), ey = route.GetGoalY();
    if (points.Empty()) {
        route.SetFinalBatch(true);
    } else {
        route.SetFinalBatch(false);
        // The next batch starts from the last point of this one.
        points.PushHead(motion.Back());
        ex = float(motion.Back().x) + 0.5f;
        ey = float(motion.Back().y) + 0.5f;
    }
    route.SetMoveTarget(ex, ey);
    AnnotatePoints(unit, motion);
}

void CAIMap::AnnotatePoints(CMapObject* unit, CPathPointList& points) const {
    StepCostContext context;
    GetUnitStepCostContext(unit, context);
    const IAIUnit* u = AsAIUnit(unit);
    const int layer = u ? std::clamp(u->GetAILayer(), 0, 7) : 0;
    auto tileFlags = [&](int x, int y) {
        const int c = GetCode(x, y, layer);
        const bool water = (Tile(x, y).flags & kTileWater) != 0;
        return std::uint16_t((water ? 1 : 0) | (context.stepCost[c] > 12000 ? 2 : 0));
    };
    for (std::size_t k = 0; k < points.Size(); ++k) {
        PathPoint& p = points[k];
        if (!IsInside(p.x, p.y))
            continue;
        if (k + 1 == points.Size()) {
            p.flags = tileFlags(p.x, p.y);
            break;
        }
        const PathPoint& q = points[k + 1];
        if (!IsInside(q.x, q.y))
            continue;
        const int c = GetCode(q.x, q.y, layer);
        std::int64_t v = speed_[c];
        if (v < 0)
            v = 1024;
        const int diff = int(Tile(q.x, q.y).height) - int(Tile(p.x, p.y).height);
        const std::int64_t f = diff >= -kSlopeCentre && diff <= kSlopeCentre ? context.slopeCentre[diff] : -1;
        // A zero slope entry would divide by zero: it walks at full speed.
        p.speed = std::uint16_t(f <= 0 ? kFullPointSpeed : std::min<std::int64_t>(v * kFullPointSpeed / f, 32767));
        p.flags = tileFlags(q.x, q.y);
    }
}

bool CAIMap::ContinueRoute(CMapObject* unit, CRoute& route) {
    const bool wasFinal = route.IsFinalBatch();
    if (route.IsPartial() && route.GetRoutePoints().Empty())
        return (keepCorridors_ && ContinueCorridor(unit, route)) ||
               PlanRoute(unit, route.GetTarget(), route, 1.0e6f, 0.0f);
    FeedMotion(unit, route);
    if (route.IsPartial())
        route.SetFinalBatch(false);
    return !wasFinal;
}

bool CRoute::SetStraightLine(CAIMap& map, CMapObject* unit, const Vector3& target) {
    int gx, gy;
    if (!unit || !AITileOfPoint(target.x, target.y, gx, gy) || gx < INT16_MIN || gx > INT16_MAX ||
        gy < INT16_MIN || gy > INT16_MAX)
        return false;
    points_.Clear();
    points_.PushTail(MakePoint(gx, gy, kFullPointSpeed));
    goal_[0] = target.x * 2.0f;
    goal_[1] = target.y * 2.0f;
    target_ = target;
    map.FeedMotion(unit, *this);
    return true;
}
