// Smoothing of tile routes on zones written by the map-archive writer whose
// walls are height steps too steep for every layer.
#include <cmath>
#include <random>
#include <vector>

#include "ai/path_smoother.h"
#include "ai_map_fixtures.h"

namespace aimaptest {
namespace {

// The random ground in these tests is drawn from 0 to 40, so a step onto or off a wall tile is at
// least 3960, while two neighbouring ground tiles differ by at most 40.
constexpr std::uint16_t kWall = 4000;

class PathSmootherTest : public AIMapTest {
protected:
    void SetUp() override {
        ASSERT_EQ(Load(FlatZone()), 1);
        // The layer must agree with the literal 3 given to GetCode and SmoothFor below, and the
        // radius is what the tests turn into a clearance value.
        unit.layer = 3;
        unit.radius = 0.4f;
    }
    // Assigning a tile's height changes only that field, so tests write all heights first and then
    // rebuild once. The bounds are inclusive, hence the minus one.
    void Rebuild() { map.RebuildArea(0, map.GetWidth() - 1, 0, map.GetHeight() - 1); }
    // A one-tile corridor along row 30: the rebuild closes the tiles beside each wall row.
    void Corridor() {
        // The walls run over all 64 columns, so no route can pass round their ends. With rows 29
        // and 31 closed by the rebuild, only row 30 is left between them.
        for (int x = 0; x < 64; ++x) {
            map.Tile(x, 28).height = kWall;
            map.Tile(x, 32).height = kWall;
        }
        Rebuild();
    }
    // Takes a number of moves, not of points: Line(10, 30, 1, 0, 20) holds 21 points, from (10,
    // 30) to (30, 30).
    static CPathPointList Line(int x0, int y0, int dx, int dy, int steps) {
        CPathPointList l;
        for (int i = 0; i <= steps; ++i)
            l.AddTail(x0 + i * dx, y0 + i * dy);
        return l;
    }
    // Reduces a route to its coordinates, so comparisons look at the tiles alone and gtest can
    // print them when they differ.
    static std::vector<std::pair<int, int>> Points(const CPathPointList& l) {
        std::vector<std::pair<int, int>> out;
        for (const PathPoint& p : l.Points())
            out.push_back({p.x, p.y});
        return out;
    }
    TestUnit unit;
    CPathSmoother smoother;
};

TEST(SmoothingTable, EveryTransitionStartsWhereItsFromMoveEnds) {
    const SmoothingTable& t = BuildSmoothingTable();
    // Comparing addresses shows that the table is shared and not built anew for each call.
    EXPECT_EQ(&t, &BuildSmoothingTable());
    // Index 0 stands for "no move": as f it is the start of the route, as g its end. 1 to 8 are
    // the unit moves.
    for (int f = 0; f <= 8; ++f)
        for (int g = 0; g <= 8; ++g) {
            std::vector<SmoothMove> A = SmoothingTemplate(f, true);
            // Template moves are relative to their own route point. The next point lies one move f
            // further on, so subtracting that move expresses A relative to the point B belongs to.
            // At the start there is no earlier point and nothing to shift.
            for (SmoothMove& m : A)
                if (f != 0) {
                    m.x0 -= kDirDx[f];
                    m.x1 -= kDirDx[f];
                    m.y0 -= kDirDy[f];
                    m.y1 -= kDirDy[f];
                }
            const std::vector<SmoothMove> B = SmoothingTemplate(g, false);
            const SmoothingEntry& e = t.entries[f][g];
            // A carried pair is the same tile move seen from two successive route points, which is
            // why its cost and chain can be copied without pricing it again.
            for (const auto& [i, j] : e.carries)
                EXPECT_EQ(A[std::size_t(i)], B[std::size_t(j)]);
            for (const SmoothTransition& r : e.entering) {
                EXPECT_EQ(A[std::size_t(r.from)].x1, r.x0);
                EXPECT_EQ(A[std::size_t(r.from)].y1, r.y0);
                EXPECT_NE(DirectionOf(r.dx, r.dy), 0);
                // The finished route is read from goal to start, so each transition stores the
                // direction that undoes its own move.
                EXPECT_EQ(r.back, OppositeDirection(DirectionOf(r.dx, r.dy)));
            }
            // Inner transitions continue from a move of the same template, so their source index
            // refers to B, not to A.
            for (const SmoothTransition& r : e.inner) {
                EXPECT_EQ(B[std::size_t(r.from)].x1, r.x0);
                EXPECT_EQ(B[std::size_t(r.from)].y1, r.y0);
            }
        }
}

TEST(SmoothingTable, TemplatesHaveTheirSizesAndTurnsAndLengthsFollowTheAngle) {
    EXPECT_EQ(SmoothingTemplate(0, true).size(), 8u);
    // Odd types are the straight moves and even types the diagonal ones. The nine of a diagonal
    // template set the size of the state arrays in PlainSmoother.
    for (int type = 1; type <= 8; ++type)
        EXPECT_EQ(SmoothingTemplate(type, false).size(), (type & 1) ? 7u : 9u) << type;
    // Into an east move at the route tile: from the straight east move, no
    // turn and 1024; from either diagonal move beside it, 1145.
    const SmoothingEntry& e = BuildSmoothingTable().entries[7][7];
    int seen = 0;
    for (const SmoothTransition& r : e.entering) {
        if (r.dx != 1 || r.dy != 0 || r.x0 != 0 || r.y0 != 0)
            continue;
        // Lengths are in 1/1024 of a tile: with a unit cost of 1000, length 1145 gives (1000 x
        // 1145) >> 10 = 1118. Any other source yields -1 here and fails the comparison.
        const int expected = r.from == 0 ? 1024 : (r.from == 3 || r.from == 5) ? 1145 : -1;
        EXPECT_EQ(r.length, expected) << r.from;
        EXPECT_EQ(r.turn, 0);
        EXPECT_EQ(r.back, 3);
        ++seen;
    }
    EXPECT_EQ(seen, 3);
}

// The first pass finds the only way along the corridor. The second cannot get below that cost,
// which ends the loop, so the count is 2 and not 1.
TEST_F(PathSmootherTest, AStraightCorridorRouteStopsAfterTheSecondPassUnchanged) {
    Corridor();
    CPathPointList route = Line(10, 30, 1, 0, 20);
    const auto before = Points(route);
    const int cost = smoother.Smooth(&unit, map, route, 7, 0.0f);
    EXPECT_LT(cost, kUnreachable);
    EXPECT_GT(cost, 0);
    EXPECT_EQ(smoother.GetPassCount(), 2);
    EXPECT_EQ(Points(route), before);
}

// The corridor fixes the route, so the two costs differ only by the first turn. Heading 3 against
// move 7 is an angle of 4 eighths; the first eighth is free, which leaves the price of three: 3 x
// 10 x 60 = 1800.
TEST_F(PathSmootherTest, AHeadingOppositeTheFirstStepAddsEighteenHundred) {
    Corridor();
    CPathPointList a = Line(10, 30, 1, 0, 12), b = a;
    const int ahead = smoother.Smooth(&unit, map, a, 7, 0.0f);
    const int behind = smoother.Smooth(&unit, map, b, 3, 0.0f);
    EXPECT_EQ(behind - ahead, 1800);
}

// A diagonal last move costs (1 - offset) x 2048 extra, so nothing at offset 1 and 2048 at offset
// 0. The difference may be smaller than 2048, because the smoother can choose a straight last move
// instead.
TEST_F(PathSmootherTest, TheGoalOffsetPricesDiagonalArrivals) {
    Rebuild();
    CPathPointList a = Line(10, 10, 1, 1, 12), b = a;
    const int free = smoother.Smooth(&unit, map, a, 6, 1.0f);
    const int full = smoother.Smooth(&unit, map, b, 6, 0.0f);
    EXPECT_GT(full, free);
    EXPECT_LE(full - free, 2048);
}

TEST_F(PathSmootherTest, RoutesItCannotUseAreLeftAsTheyWere) {
    Corridor();
    struct Case {
        const char* name;
        CPathPointList route;
        int expected;
    };
    CPathPointList gap = Line(10, 30, 1, 0, 5);
    // The line ends at (15, 30), so this point is two tiles on and no unit move joins them.
    gap.AddTail(17, 30);
    // Runs from (20, 30) to (20, 34), across the wall in row 32.
    CPathPointList intoWall = Line(20, 30, 0, 1, 4);
    // One step makes two points. Such a route is answered with cost 0, not with kUnreachable.
    CPathPointList twoPoints = Line(10, 30, 1, 0, 1);
    CPathPointList offMap = Line(-3, 30, 1, 0, 4);
    std::vector<Case> cases = {
        {"points that are not neighbours", gap, kUnreachable},
        {"a route through a wall", intoWall, kUnreachable},
        {"fewer than three points", twoPoints, 0},
        {"a route off the map", offMap, kUnreachable},
    };
    for (Case& c : cases) {
        const auto before = Points(c.route);
        EXPECT_EQ(smoother.Smooth(&unit, map, c.route, 7, 0.0f), c.expected) << c.name;
        EXPECT_EQ(Points(c.route), before) << c.name;
    }
}

TEST_F(PathSmootherTest, SmoothedRoutesAreOpenUnitMovesFromStartToGoal) {
    // The engine's numbers are fixed by the standard, but those of the distributions differ
    // between standard libraries. The checks therefore test properties of each route and never
    // exact routes.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> pct(0, 99), hill(0, 30);
    for (int y = 3; y < 61; ++y)
        for (int x = 3; x < 61; ++x)
            map.Tile(x, y).height = pct(rng) < 3 ? kWall : std::uint16_t(hill(rng));
    Rebuild();
    StepCostContext ctx;
    map.GetUnitStepCostContext(&unit, ctx);
    const int clearanceValue = CAIMap::GetUnitClearanceValue(unit.radius);
    int smoothed = 0;
    for (int round = 0; round < 20; ++round) {
        // A zigzag route through open tiles, made by a greedy walk.
        std::uniform_int_distribution<int> at(8, 55);
        int x = at(rng), y = at(rng);
        if (map.GetCode(x, y, 3) == 0)
            continue;
        CPathPointList route;
        route.AddTail(x, y);
        for (int i = 0; i < 25; ++i) {
            const int d = 1 + int(rng() % 8);
            const int nx = x + kDirDx[d], ny = y + kDirDy[d];
            // A refused step is skipped and not retried, so 25 tries may leave a route of fewer
            // than three points.
            if (nx < 5 || ny < 5 || nx > 58 || ny > 58 || map.GetCode(nx, ny, 3) == 0)
                continue;
            x = nx;
            y = ny;
            route.AddTail(x, y);
        }
        if (route.Size() < 3)
            continue;
        const PathPoint start = route.Front(), goal = route.Back();
        const int cost = smoother.Smooth(&unit, map, route, 1 + round % 8, 0.5f);
        EXPECT_LE(smoother.GetPassCount(), CPathSmoother::kMaxPasses);
        // The walk looked at tile codes only, not at slopes or clearance between neighbours, so
        // some routes are rightly refused.
        if (cost == kUnreachable)
            continue;
        ++smoothed;
        ASSERT_TRUE(route.Front().SamePlace(start));
        ASSERT_TRUE(route.Back().SamePlace(goal));
        for (std::size_t i = 1; i < route.Size(); ++i) {
            const PathPoint& a = route[i - 1];
            const PathPoint& b = route[i];
            ASSERT_NE(DirectionOf(b.x - a.x, b.y - a.y), 0) << "round " << round;
            const AITile& ta = map.Tile(a.x, a.y);
            const AITile& tb = map.Tile(b.x, b.y);
            // A tile too tight for the unit may still be entered from a tighter one, so that a
            // unit can work its way out. With a limit of 2, going from clearance 7 to 5 is
            // allowed, from 5 to 5 is not.
            EXPECT_FALSE(tb.clearance > clearanceValue && tb.clearance >= ta.clearance);
            EXPECT_GE(ctx.stepCost[map.GetCode(b.x, b.y, 3)], 0) << b.x << "," << b.y;
        }
    }
    // Without this the test would pass even if every route were refused.
    EXPECT_GT(smoothed, 5);
}

// A plain smoother written out from the rules: every state of every route
// point gets a record of its own, each move is tested where it is made, and
// passes repeat while the cost falls, at most 16 times.
class PlainSmoother {
public:
    // Keeps references to the map and the costs, so both must outlive the smoother. Turn prices
    // are rounded once here; a factor of 10 gives 0, 600, 1200, 1800 and 2400.
    PlainSmoother(const CAIMap& map, const StepCostContext& ctx, int clearanceValue)
        : map_(map), ctx_(ctx), clearance_(clearanceValue) {
        for (int t = 0; t < 5; ++t)
            turn_[t] = int(std::lrint(float(t) * ctx.turnCostFactor * 60.0f));
    }
    int Smooth(CPathPointList& route, int heading, float goalOffset) const {
        if (route.Size() < 3)
            return 0;
        std::int64_t best = kUnreachable;
        std::vector<PathPoint> current(route.Points().begin(), route.Points().end());
        for (int pass = 0; pass < CPathSmoother::kMaxPasses; ++pass) {
            std::vector<PathPoint> next;
            const std::int64_t result = Pass(current, heading, goalOffset, next);
            // Starting from kUnreachable, a failed first pass stops here with the given points
            // still in current. Later, a pass that does not improve is dropped and the points it
            // started from are kept.
            if (result >= best)
                return Finish(route, current, result);
            best = result;
            current = next;
        }
        return Finish(route, current, best);
    }

private:
    struct State {
        std::int64_t cost;
        int chain;
    };
    // One link of a route: the direction that leads back over one move, and the pool index of the
    // link before it, -1 at the first move.
    struct Rec {
        int back, pred;
    };
    static int Finish(CPathPointList& route, const std::vector<PathPoint>& points, std::int64_t cost) {
        route.Clear();
        for (const PathPoint& p : points)
            route.AddTail(p.x, p.y);
        return SaturateCost(cost);
    }
    // Tells whether a unit move is barred. The unit cost is written only when the answer is false.
    bool Blocked(int sx, int sy, int ex, int ey, std::int64_t& unit) const {
        if (!map_.IsInside(sx, sy) || !map_.IsInside(ex, ey))
            return true;
        const AITile& s = map_.Tile(sx, sy);
        const AITile& e = map_.Tile(ex, ey);
        if (e.clearance > clearance_ && e.clearance >= s.clearance)
            return true;
        const std::int64_t type = ctx_.stepCost[(e.layers >> ctx_.shift) & 0xF];
        const int diff = int(e.height) - int(s.height);
        // The height difference is checked against the table's reach before it is used as an
        // index. slopeCentre points at the middle of its table, so negative differences are valid
        // indices.
        if (type < 0 || diff < -kSlopeCentre || diff > kSlopeCentre || ctx_.slopeCentre[diff] < 0)
            return true;
        // Both factors are scaled by 1024: slope 1536 with step cost 2000 gives 3000.
        unit = (ctx_.slopeCentre[diff] * type) >> 10;
        return false;
    }
    // Carries the cheapest cost of each template move from one route point to the next, p holding
    // the states of the point before and s those of the current one, then follows the winner's
    // links back from the goal.
    std::int64_t Pass(const std::vector<PathPoint>& route, int heading, float goalOffset,
                      std::vector<PathPoint>& out) const {
        const SmoothingTable& table = BuildSmoothingTable();
        std::vector<Rec> pool;
        std::vector<State> p(9), s(9);
        const int X0 = route[0].x, Y0 = route[0].y;
        for (int i = 1; i <= 8; ++i) {
            pool.push_back(Rec{OppositeDirection(i), -1});
            p[std::size_t(i - 1)] = State{kUnreachable, int(pool.size()) - 1};
            std::int64_t unit = 0;
            if (Blocked(X0, Y0, X0 + kDirDx[i], Y0 + kDirDy[i], unit))
                continue;
            const int diff =
                int(map_.Tile(X0 + kDirDx[i], Y0 + kDirDy[i]).height) - int(map_.Tile(X0, Y0).height);
            // Blocked has already confined diff to the table, so the index is valid. Here a factor
            // of zero is refused too.
            if (ctx_.slopeCentre[diff] <= 0)
                continue;
            // 1448 / 1024 is the diagonal length: a unit cost of 1000 becomes 1414.
            std::int64_t cost = (i & 1) == 0 ? (unit * 1448) >> 10 : unit;
            // The difference is taken the short way round: heading 1 and move 8 are one eighth
            // apart, not seven. A heading outside 1 to 8 means no turn is charged.
            const int angle =
                heading >= 1 && heading <= 8 ? std::min(std::abs(i - heading), 8 - std::abs(i - heading)) : 0;
            p[std::size_t(i - 1)].cost = cost + turn_[std::max(angle - 1, 0)];
        }
        p[8] = State{0, -1};
        int prev = 0;
        for (std::size_t k = 0; k < route.size(); ++k) {
            const bool last = k + 1 == route.size();
            const int g = last ? 0 : DirectionOf(route[k + 1].x - route[k].x, route[k + 1].y - route[k].y);
            const SmoothingEntry& e = table.entries[prev][g];
            for (int j = 0; j < 9; ++j) {
                // Each point gets nine fresh records. A carried state keeps pointing at its older
                // record, and improving it writes the new one, so chains built from the old record
                // stay intact.
                pool.push_back(Rec{0, -1});
                s[std::size_t(j)] = State{kUnreachable, int(pool.size()) - 1};
            }
            const int base = int(pool.size()) - 9;
            for (const auto& [i, j] : e.carries)
                s[std::size_t(j)] = p[std::size_t(i)];
            const auto relax = [&](const SmoothTransition& r, const State& from) {
                if (from.cost >= kUnreachable)
                    return;
                const int sx = route[k].x + r.x0, sy = route[k].y + r.y0;
                std::int64_t unit = 0;
                if (Blocked(sx, sy, sx + r.dx, sy + r.dy, unit))
                    return;
                const std::int64_t cost = from.cost + ((unit * r.length) >> 10) + turn_[r.turn];
                State& to = s[std::size_t(r.to)];
                // On equal cost the first transition stays. The order of the table thus decides
                // between equal routes, and the tests compare points as well as costs.
                if (cost >= to.cost)
                    return;
                to.cost = std::min<std::int64_t>(cost, kUnreachable);
                pool[std::size_t(base + r.to)] = Rec{r.back, from.chain};
                to.chain = base + r.to;
            };
            for (const SmoothTransition& r : e.entering)
                relax(r, p[std::size_t(r.from)]);
            // Runs after the entering transitions, because it reads states of this same point that
            // those have just filled.
            for (const SmoothTransition& r : e.inner)
                relax(r, s[std::size_t(r.from)]);
            std::swap(p, s);
            prev = g;
        }
        std::int64_t best = kUnreachable;
        int winner = -1;
        const std::int64_t arrival = std::lrint((1.0f - goalOffset) * 2048.0f);
        for (int i = 1; i <= 8; ++i) {
            if (p[std::size_t(i - 1)].cost >= kUnreachable)
                continue;
            // Only diagonal arrivals pay the goal price. On a tie the lower direction wins.
            const std::int64_t total = p[std::size_t(i - 1)].cost + ((i & 1) == 0 ? arrival : 0);
            if (total < best) {
                best = total;
                winner = i - 1;
            }
        }
        if (winner < 0)
            return kUnreachable;
        int x = route.back().x, y = route.back().y;
        std::vector<PathPoint> reversed{PathPoint{std::int16_t(x), std::int16_t(y)}};
        std::size_t walked = 0;
        for (int rec = p[std::size_t(winner)].chain; rec >= 0; rec = pool[std::size_t(rec)].pred) {
            // A record can be rewritten after another was linked to it, so the steps are counted
            // and the walk gives up once it exceeds the pool.
            if (++walked > pool.size())
                return kUnreachable;
            x += kDirDx[pool[std::size_t(rec)].back];
            y += kDirDy[pool[std::size_t(rec)].back];
            reversed.push_back(PathPoint{std::int16_t(x), std::int16_t(y)});
        }
        out.assign(reversed.rbegin(), reversed.rend());
        return best;
    }

    const CAIMap& map_;
    const StepCostContext& ctx_;
    int clearance_;
    int turn_[5];
};

TEST_F(PathSmootherTest, SmoothingEqualsAPlainVersionOnRandomRoutes) {
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> pct(0, 99), hill(0, 40);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            map.Tile(x, y).height = pct(rng) < 4 ? kWall : std::uint16_t(hill(rng));
    Rebuild();
    StepCostContext ctx;
    map.GetUnitStepCostContext(&unit, ctx);
    const int clearanceValue = CAIMap::GetUnitClearanceValue(unit.radius);
    const PlainSmoother plain(map, ctx, clearanceValue);
    int changed = 0;
    for (int round = 0; round < 60; ++round) {
        // Random walks, some along the map's edge, of 3 to 200 points.
        std::uniform_int_distribution<int> at(0, 63), length(2, 200);
        int x = at(rng), y = at(rng);
        // Every fourth route starts on the map's edge, where many template moves leave the map and
        // must be refused by the bounds check.
        if (round % 4 == 0)
            y = 0;
        CPathPointList route;
        route.AddTail(x, y);
        const int steps = length(rng);
        for (int i = 0; i < steps; ++i) {
            const int d = 1 + int(rng() % 8);
            const int nx = x + kDirDx[d], ny = y + kDirDy[d];
            // Mostly over open tiles, so that most routes can be smoothed.
            if (!map.IsInside(nx, ny) || (map.GetCode(nx, ny, 3) == 0 && pct(rng) < 95))
                continue;
            x = nx;
            y = ny;
            route.AddTail(x, y);
        }
        CPathPointList expected = route;
        // Covers 0 as well, which is no heading at all, and goal offsets from 0 to 1 in quarters.
        const int heading = int(rng() % 9);
        const float goalOffset = float(rng() % 5) * 0.25f;
        const int want = plain.Smooth(expected, heading, goalOffset);
        const CPathPointList before = route;
        // Passes the same costs and clearance the plain version was built with, so a difference
        // can only come from the smoothing itself.
        const int got = smoother.SmoothFor(ctx, 3, clearanceValue, map, route, heading, goalOffset);
        ASSERT_EQ(got, want) << "round " << round;
        ASSERT_EQ(Points(route), Points(expected)) << "round " << round;
        if (!(route == before))
            ++changed;
    }
    // Two smoothers that left every route alone would agree as well, so some routes must really
    // change.
    EXPECT_GT(changed, 10);
}

} // namespace
} // namespace aimaptest
