/*
 * Rewrites a tile route as a cheaper chain of single-tile moves by dynamic programming over pairs
 * of consecutive moves. SmoothFor hands the route to Pass repeatedly while the cost falls. Pass
 * walks the route, and Step moves up to nine states, one per template move, from one route tile to
 * the next along transitions that BuildSmoothingTable prepared. Improved states leave
 * back-pointers in pool_, from which Pass rebuilds the route starting at the goal. SmoothFor must
 * set map_, context_, clearanceValue_ and turnCosts_ before Pass runs, since Blocked and Step read
 * them.
 */
#include "ai/path_smoother.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "ai/ai_map.h"
#include "ai/ai_unit.h"

namespace {
constexpr std::size_t kPrefetchAhead = 6;
struct Axis {
    int dx, dy, px, py;
};
// Direction and perpendicular step of each template type 1..8.
constexpr Axis kAxes[9] = {{0, 0, 0, 0},  {0, -1, 1, 0}, {-1, -1, 0, -1}, {-1, 0, 0, -1}, {-1, 1, -1, 0},
                           {0, 1, -1, 0}, {1, 1, 0, 1},  {1, 0, 0, 1},    {1, -1, 1, 0}};

SmoothMove MoveOf(int sx, int sy, int ex, int ey) {
    return SmoothMove{sx, sy, ex, ey};
}
int MoveDirection(const SmoothMove& m) {
    return DirectionOf(m.x1 - m.x0, m.y1 - m.y0);
}
// Directions run round the circle from 1 to 8, so a difference above 4 is shorter the other way: 8
// against 1 gives 7, which folds to 1 eighth.
int Fold(int t) {
    t = std::abs(t);
    return t > 4 ? 8 - t : t;
}
int TurnCost(int turn, float factor) {
    return int(std::lrint(float(turn) * factor * 60.0f));
}
SmoothTransition Record(int from, int to, const SmoothMove& a, const SmoothMove& b) {
    SmoothTransition r;
    r.from = from;
    r.to = to;
    r.x0 = b.x0;
    r.y0 = b.y0;
    r.dx = b.x1 - b.x0;
    r.dy = b.y1 - b.y0;
    const int da = MoveDirection(a), db = MoveDirection(b);
    const int t = Fold(da - db);
    // Even directions are the diagonals, as in kAxes; the parity tested is that of the move
    // before, not of b.
    const bool diagonal = (da & 1) == 0;
    // The first eighth of a turn is free: t of 0 or 1 gives index 0, and a reversal, t = 4, gives
    // 3.
    r.turn = std::max(t - 1, 0);
    // Lengths are in 1/1024 of a straight step: carrying straight on counts 1024 along an axis and
    // 1448, about 1.414 times as much, on a diagonal.
    static constexpr int kStraight[5] = {1024, 1145, 1134, 512, 0};
    static constexpr int kDiagonal[5] = {1448, 1145, 1608, 512, 0};
    r.length = diagonal ? kDiagonal[t] : kStraight[t];
    // Leads from b's end to its start, which lets Pass follow a finished chain backwards.
    r.back = OppositeDirection(db);
    return r;
}
} // namespace

std::vector<SmoothMove> SmoothingTemplate(int type, bool outward) {
    std::vector<SmoothMove> out;
    if (type <= 0 || type > 8) {
        // Index i - 1 holds direction i in both forms. Pass relies on this order when it fills the
        // first states and reads the last ones.
        for (int i = 1; i <= 8; ++i)
            out.push_back(outward ? MoveOf(0, 0, kDirDx[i], kDirDy[i])
                                  : MoveOf(-kDirDx[i], -kDirDy[i], 0, 0));
        return out;
    }
    const Axis a = kAxes[type];
    const int dx = a.dx, dy = a.dy, px = a.px, py = a.py;
    if (type & 1) {
        // Three parallel lanes, the route's own and one on each side, and the four diagonals that
        // switch between them. For type 1 the fourth move runs from (-1, 0) to (0, -1), back into
        // the route's lane.
        out = {MoveOf(0, 0, dx, dy),
               MoveOf(-px, -py, dx - px, dy - py),
               MoveOf(px, py, dx + px, dy + py),
               MoveOf(-px, -py, dx, dy),
               MoveOf(0, 0, dx + px, dy + py),
               MoveOf(px, py, dx, dy),
               MoveOf(0, 0, dx - px, dy - py)};
    } else {
        // A diagonal step is the sum of two axis steps p and q: type 2 has d = (-1, -1), p = (0,
        // -1) and q = (-1, 0). Its nine moves make this the largest template, and the state arrays
        // are sized for it.
        const int qx = dx - px, qy = dy - py;
        out = {MoveOf(0, 0, dx, dy),
               MoveOf(px, py, px + dx, py + dy),
               MoveOf(px - dx, py - dy, px, py),
               MoveOf(qx, qy, qx + dx, qy + dy),
               MoveOf(-px, -py, qx, qy),
               MoveOf(0, 0, px, py),
               MoveOf(0, 0, qx, qy),
               MoveOf(px, py, dx, dy),
               MoveOf(qx, qy, dx, dy)};
    }
    return out;
}

const SmoothingTable& BuildSmoothingTable() {
    static const SmoothingTable table = [] {
        SmoothingTable t;
        for (int f = 0; f <= 8; ++f)
            for (int g = 0; g <= 8; ++g) {
                std::vector<SmoothMove> A = SmoothingTemplate(f, true);
                // The earlier template is relative to the route tile one step back, so that step
                // is subtracted to bring both into the current tile's frame. Type 0 is the start,
                // whose moves already leave the current tile.
                if (f != 0)
                    for (SmoothMove& m : A) {
                        m.x0 -= kDirDx[f];
                        m.x1 -= kDirDx[f];
                        m.y0 -= kDirDy[f];
                        m.y1 -= kDirDy[f];
                    }
                const std::vector<SmoothMove> B = SmoothingTemplate(g, false);
                SmoothingEntry& e = t.entries[f][g];
                // A move present in both templates is one and the same move; its state is carried
                // over so that it is not paid for twice.
                for (int i = 0; i < int(A.size()); ++i)
                    for (int j = 0; j < int(B.size()); ++j)
                        if (A[std::size_t(i)] == B[std::size_t(j)])
                            e.carries.push_back({i, j});
                for (int i = 0; i < int(A.size()); ++i)
                    for (int j = 0; j < int(B.size()); ++j)
                        if (A[std::size_t(i)].x1 == B[std::size_t(j)].x0 &&
                            A[std::size_t(i)].y1 == B[std::size_t(j)].y0)
                            e.entering.push_back(Record(i, j, A[std::size_t(i)], B[std::size_t(j)]));
                for (int i = 0; i < int(B.size()); ++i)
                    for (int j = 0; j < int(B.size()); ++j)
                        if (B[std::size_t(i)].x1 == B[std::size_t(j)].x0 &&
                            B[std::size_t(i)].y1 == B[std::size_t(j)].y0)
                            e.inner.push_back(Record(i, j, B[std::size_t(i)], B[std::size_t(j)]));
            }
        return t;
    }();
    return table;
}

inline bool CPathSmoother::Blocked(int sx, int sy, int ex, int ey, std::int64_t& unitCost) const {
    // Tiles outside the map are never entered nor read.
    if (!map_->IsInside(sx, sy) || !map_->IsInside(ex, ey))
        return true;
    const AITile& s = map_->Tile(sx, sy);
    const AITile& e = map_->Tile(ex, ey);
    // A tile over the limit stays open if its value is lower than that of the tile being left, so
    // a unit already among such tiles can get out. With a limit of 2, going from 5 to 4 is open
    // and from 4 to 4 is shut.
    if (e.clearance > clearanceValue_ && e.clearance >= s.clearance)
        return true;
    const std::int64_t type = context_.stepCost[(e.layers >> context_.shift) & 0xF];
    const int diff = int(e.height) - int(s.height);
    // slopeCentre is indexed with negative offsets too, so diff must be bounded before the lookup
    // below.
    if (type < 0 || diff < -kSlopeCentre || diff > kSlopeCentre)
        return true;
    const std::int64_t slope = context_.slopeCentre[diff];
    if (slope < 0)
        return true;
    unitCost = (slope * type) >> 10;
    return false;
}

void CPathSmoother::Step(int X, int Y, const SmoothingEntry& e, const State* p, State* s) {
    // A state's own record is taken when a move first improves it; the
    // chain of a state that nothing reaches is never followed.
    int fresh[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    for (int k = 0; k < 9; ++k)
        s[k] = State{kUnreachable, -1};
    for (const auto& [i, j] : e.carries) {
        s[j].cost = p[i].cost;
        s[j].chain = p[i].chain;
    }
    // Every transition into state j makes the same move of the template, so
    // each move's test is made once per route point.
    std::int8_t known[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0}; // 0 untested, 1 open, 2 shut
    std::int64_t units[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    const auto relax = [&](const SmoothTransition& r, const State& from) {
        if (from.cost >= kUnreachable)
            return;
        const int j = r.to;
        if (!known[j]) {
            const int sx = X + r.x0, sy = Y + r.y0;
            known[j] = Blocked(sx, sy, sx + r.dx, sy + r.dy, units[j]) ? 2 : 1;
        }
        if (known[j] == 2)
            return;
        // The length scales the unit cost in 1/1024: a unit cost of 2048 over a length of 1448
        // adds 2896, and the turn cost comes on top.
        const std::int64_t cost = from.cost + ((units[j] * r.length) >> 10) + turnCosts_[r.turn];
        State& to = s[r.to];
        if (cost >= to.cost)
            return;
        to.cost = std::min<std::int64_t>(cost, kUnreachable);
        // A state takes at most one new record per step and rewrites it on a later improvement.
        // The record it was carried in with is left alone, because other chains may run through
        // it.
        if (fresh[j] < 0)
            fresh[j] = int(used_++);
        pool_[std::size_t(fresh[j])] = ChainRecord{r.back, from.chain};
        to.chain = fresh[j];
    };
    // Entering transitions go first. Inner ones occur just in diagonal templates and never lead
    // into a state that another inner one leaves, so their starting costs are final by then and
    // one sweep is enough.
    for (const SmoothTransition& r : e.entering)
        relax(r, p[r.from]);
    for (const SmoothTransition& r : e.inner)
        relax(r, s[r.from]);
}

std::int64_t CPathSmoother::Pass(const CPathPointList& list, int heading, float goalOffset,
                                 CPathPointList& out) {
    const SmoothingTable& table = BuildSmoothingTable();
    // The points in one array: the walk below reads each several times.
    points_.assign(list.Points().begin(), list.Points().end());
    const std::vector<PathPoint>& route = points_;
    const std::size_t n = route.size();
    // Every record is written before it is read: no need to clear the pool.
    if (pool_.size() != n * 10 + 50)
        pool_.resize(n * 10 + 50, ChainRecord{0, -1});
    used_ = 0;
    State a[9], b[9];
    const int X0 = route[0].x, Y0 = route[0].y;
    for (int i = 1; i <= 8; ++i) {
        const int rec = int(used_++);
        pool_[std::size_t(rec)] = ChainRecord{OppositeDirection(i), -1};
        a[i - 1] = State{kUnreachable, rec};
        std::int64_t unit = 0;
        if (Blocked(X0, Y0, X0 + kDirDx[i], Y0 + kDirDy[i], unit))
            continue;
        const int diff =
            int(map_->Tile(X0 + kDirDx[i], Y0 + kDirDy[i]).height) - int(map_->Tile(X0, Y0).height);
        // The first move also refuses a slope of 0, which Blocked lets through.
        if (context_.slopeCentre[diff] <= 0)
            continue;
        std::int64_t cost = unit;
        if ((i & 1) == 0)
            cost = (cost * 1448) >> 10;
        // A heading outside 1..8 means no turn cost. With heading 1 and i = 4 the fold gives 3
        // eighths, charged as turn index 2.
        const int angle = heading >= 1 && heading <= 8 ? Fold(i - heading) : 0;
        a[i - 1].cost = cost + turnCosts_[std::max(angle - 1, 0)];
    }
    a[8] = State{0, -1};
    State* p = a;
    State* s = b;
    int prev = 0;
    const int width = map_->GetWidth();
    for (std::size_t k = 0; k + 1 < n; ++k) {
        // The tiles a few points ahead are fetched early: a long route runs
        // through far more of the map than the caches hold.
        if (k + kPrefetchAhead < n) {
            const PathPoint& q = route[k + kPrefetchAhead];
            // The margin of two tiles keeps the addresses one map width before and after q within
            // the map.
            if (map_->IsInside(q.x - 2, q.y - 2) && map_->IsInside(q.x + 2, q.y + 2)) {
                const AITile* t = &map_->Tile(q.x, q.y);
                __builtin_prefetch(t - width);
                __builtin_prefetch(t);
                __builtin_prefetch(t + width);
            }
        }
        const int g = DirectionOf(route[k + 1].x - route[k].x, route[k + 1].y - route[k].y);
        Step(route[k].x, route[k].y, table.entries[prev][g], p, s);
        std::swap(p, s);
        prev = g;
    }
    // The goal uses the inward form of template 0, so state i - 1 now means arriving by direction
    // i.
    Step(route[n - 1].x, route[n - 1].y, table.entries[prev][0], p, s);
    std::int64_t best = kUnreachable;
    int winner = -1;
    // Added to diagonal arrivals only: an offset of 0 adds 2048, 0.25 adds 1536 and 1 adds
    // nothing.
    const std::int64_t arrival = std::lrint((1.0f - goalOffset) * 2048.0f);
    for (int i = 1; i <= 8; ++i) {
        if (s[i - 1].cost >= kUnreachable)
            continue;
        const std::int64_t total = s[i - 1].cost + ((i & 1) == 0 ? arrival : 0);
        if (total < best) {
            best = total;
            winner = i - 1;
        }
    }
    if (winner < 0)
        return kUnreachable;
    // Rebuild from the end tile back along the chain; the walk is bounded by
    // the pool, so a damaged chain cannot loop forever.
    out.Clear();
    int x = route[n - 1].x, y = route[n - 1].y;
    out.AddHead(x, y);
    int rec = s[winner].chain;
    std::size_t walked = 0;
    // Each record steps from a move's end to its start; the first move's record has pred -1, so
    // the walk ends on the start tile.
    while (rec >= 0) {
        if (++walked > pool_.size())
            return kUnreachable;
        const ChainRecord& r = pool_[std::size_t(rec)];
        x += kDirDx[r.back];
        y += kDirDy[r.back];
        out.AddHead(x, y);
        rec = r.pred;
    }
    return best;
}

int CPathSmoother::Smooth(CMapObject* unit, CAIMap& map, CPathPointList& route, int heading,
                          float goalOffset) {
    // A null result leaves the route and the pass count as they were.
    IAIUnit* u = AsAIUnit(unit);
    if (!u)
        return kUnreachable;
    StepCostContext context;
    map.GetUnitStepCostContext(unit, context);
    return SmoothFor(context, std::clamp(u->GetAILayer(), 0, kAILayerCount - 1),
                     CAIMap::GetUnitClearanceValue(u->GetAIRadius()), map, route, heading, goalOffset);
}

int CPathSmoother::SmoothFor(const StepCostContext& context, int layer, int clearanceValue, CAIMap& map,
                             CPathPointList& route, int heading, float goalOffset) {
    passes_ = 0;
    if (route.Size() < 3)
        return 0;
    if (!context.stepCost || !context.slopeCentre)
        return kUnreachable;
    // A direction of 0 would select template 0 in mid-route, so such a route is refused before any
    // member is set up.
    for (std::size_t k = 0; k + 1 < route.Size(); ++k)
        if (DirectionOf(route[k + 1].x - route[k].x, route[k + 1].y - route[k].y) == 0)
            return kUnreachable;
    map_ = &map;
    context_ = context;
    layer_ = layer;
    clearanceValue_ = clearanceValue;
    for (int t = 0; t < int(std::size(turnCosts_)); ++t)
        turnCosts_[t] = TurnCost(t, context_.turnCostFactor);
    std::int64_t best = kUnreachable;
    CPathPointList current = route;
    while (passes_ < kMaxPasses) {
        CPathPointList next;
        const std::int64_t result = Pass(current, heading, goalOffset, next);
        ++passes_;
        // A pass that fails to lower the cost has its output dropped. The route becomes the last
        // one that did improve, or the original, while the returned cost is that of the dropped
        // pass.
        if (result >= best) {
            route = current;
            return SaturateCost(result);
        }
        best = result;
        current = next;
    }
    route = current;
    return SaturateCost(best);
}
