// Route planning on zones written by the map-archive writer: short hops,
// long routes refined between block centres, goals moved to where a unit can
// stand, refusals, bounded retries and refinement, batches handed to the
// motion, and the patrols of the sample zone's units.
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>

#include "ai/motion_plan.h"
#include "ai/route.h"
#include "ai_map_fixtures.h"
#include "foundation/chunk_file.h"
#include "foundation/delta_state.h"
#include "foundation/stream.h"
#include "mapobjects/mob_file.h"
#include "mapobjects/mob_records.h"
#include "writers/chunk_writer.h"
#include "writers/sample_mob.h"
#include "writers/sample_zone.h"

namespace aimaptest {
namespace {

constexpr std::uint16_t kWall = 4000;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

Vector3 TileCentre(int x, int y) {
    return Vector3{(float(x) + 0.5f) * 0.5f, (float(y) + 0.5f) * 0.5f, 0.0f};
}

int Octile(int ax, int ay, int bx, int by) {
    const int a = std::abs(ax - bx), b = std::abs(ay - by);
    return std::abs(a - b) + ((std::min(a, b) * 1448) >> 10);
}

class RoutePlanningTest : public AIMapTest {
protected:
    // A flat zone of `across` x `down` sectors (64 tiles each), its block
    // graph built; walls are raised afterwards by the tests that want them.
    void Build(int across, int down) {
        ASSERT_EQ(Load(FlatZone(across, down)), 1);
        map.RebuildArea(0, map.GetWidth() - 1, 0, map.GetHeight() - 1);
        map.GetPathFinder().RebuildAll(&map);
        map.SetCurrentTick(1000);
    }
    // Raises walls and rebuilds the tile codes; the block graph is rebuilt
    // only when asked, so a stale graph can promise ways the tiles refuse.
    void Walls(const std::vector<std::pair<int, int>>& tiles, bool rebuildGraph) {
        for (const auto& [x, y] : tiles)
            map.Tile(x, y).height = kWall;
        map.RebuildArea(0, map.GetWidth() - 1, 0, map.GetHeight() - 1);
        if (rebuildGraph)
            map.GetPathFinder().RebuildAll(&map);
    }
    static std::vector<std::pair<int, int>> Column(int x, int y0, int y1) {
        std::vector<std::pair<int, int>> out;
        for (int y = y0; y <= y1; ++y)
            out.push_back({x, y});
        return out;
    }
    void PlaceOnTile(TestUnit& u, int x, int y) {
        const Vector3 c = TileCentre(x, y);
        u.Place(c.x, c.y);
    }
    // Every step of the list a single 8-neighbour step onto a tile open for the layer.
    void ExpectWalkable(const std::vector<PathPoint>& path, int layer) {
        for (std::size_t i = 0; i < path.size(); ++i) {
            ASSERT_TRUE(map.IsInside(path[i].x, path[i].y)) << i;
            EXPECT_NE(map.GetCode(path[i].x, path[i].y, layer), 0) << i;
            if (i > 0) {
                EXPECT_NE(DirectionOf(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y), 0)
                    << "step " << i << " (" << path[i - 1].x << "," << path[i - 1].y << ") -> (" << path[i].x
                    << "," << path[i].y << ")";
            }
        }
    }
    static void Collect(const CRoute& r, std::vector<PathPoint>& path) {
        for (const PathPoint& p : r.GetMotionPoints().Points())
            if (path.empty() || !path.back().SamePlace(p))
                path.push_back(p);
    }
    // Walks the route batch by batch: the unit is put at the end of each
    // batch and the route continued, until it has nothing more to give.
    std::vector<PathPoint> Walk(TestUnit& u, CRoute& r, int* batches = nullptr, int* replans = nullptr) {
        std::vector<PathPoint> path;
        Collect(r, path);
        int b = 1, p = 0;
        for (int guard = 0; guard < 200; ++guard) {
            if (!r.GetMotionPoints().Empty()) {
                const PathPoint& last = r.GetMotionPoints().Back();
                PlaceOnTile(u, last.x, last.y);
            }
            const bool replan = r.IsPartial() && r.GetRoutePoints().Empty();
            if (!map.ContinueRoute(&u, r))
                break;
            p += replan;
            ++b;
            Collect(r, path);
        }
        if (batches)
            *batches = b;
        if (replans)
            *replans = p;
        return path;
    }

    TestUnit unit;
};

TEST_F(RoutePlanningTest, AShortHopIsSearchedFromBothEndsAndFedToTheMotion) {
    Build(1, 1);
    Walls(Column(15, 4, 14), true);
    PlaceOnTile(unit, 10, 10);
    CRoute route;
    ASSERT_TRUE(map.PlanRoute(&unit, TileCentre(20, 10), route, 100.0f, 0.0f));
    EXPECT_FALSE(route.IsPartial());
    EXPECT_FALSE(route.IsFirstPlanning());
    EXPECT_TRUE(route.IsFinalBatch());
    EXPECT_EQ(route.GetType(), kMotionMove);
    EXPECT_EQ(route.GetHeader().startTick, 999);
    EXPECT_EQ(route.GetHeader().startX, 10.5f);
    EXPECT_EQ(route.GetGoalX(), 20.5f);
    EXPECT_EQ(route.GetTargetPoint().x, TileCentre(20, 10).x);
    std::vector<PathPoint> path;
    Collect(route, path);
    ASSERT_GE(path.size(), 2u);
    EXPECT_EQ(path.front().x, 10);
    EXPECT_EQ(path.back().x, 20);
    EXPECT_EQ(path.back().y, 10);
    ExpectWalkable(path, unit.layer);
    // Around the wall, not through it.
    for (const PathPoint& p : path)
        EXPECT_FALSE(p.x == 15 && p.y >= 4 && p.y <= 14);
    // Each point's speed value is that of the step onto the next tile: the
    // tile type's speed over the slope entry of the height step.
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const int code = map.GetCode(path[i + 1].x, path[i + 1].y, unit.layer);
        const int diff = int(map.Tile(path[i + 1].x, path[i + 1].y).height) - int(map.Tile(path[i].x, path[i].y).height);
        const int f = map.GetGentleSlope()[kSlopeCentre + diff];
        const int v = map.GetSpeedTable()[code] < 0 ? 1024 : map.GetSpeedTable()[code];
        EXPECT_EQ(path[i].speed, f <= 0 ? 512 : v * 512 / f) << i;
        EXPECT_EQ(path[i].flags, 0) << i;
    }
    // The searches are left reset.
    EXPECT_FALSE(map.GetForwardSearch().IsReady());
    EXPECT_FALSE(map.GetReverseSearch().IsReady());
}

TEST_F(RoutePlanningTest, RefusalsAndOnePointRoutes) {
    Build(2, 1);
    struct Case {
        const char* what;
        Vector3 target;
        float longest, acceptable;
        bool ok;
        std::size_t points; // 0: not checked
    };
    const Case cases[] = {
        {"standing on the goal", TileCentre(10, 10), 100.0f, 0.0f, false, 0},
        {"the goal's own tile", Vector3{5.3f, 5.3f, 0.0f}, 100.0f, 0.0f, true, 1},
        {"NaN target", Vector3{kNaN, 5.0f, 0.0f}, 100.0f, 0.0f, false, 0},
        {"infinite target", Vector3{5.0f, kInf, 0.0f}, 100.0f, 0.0f, false, 0},
        {"far target", Vector3{10001.0f, 0.0f, 0.0f}, 100.0f, 0.0f, false, 0},
        {"10 blocks within 30 units", TileCentre(10 + 72, 10), 30.0f, 0.0f, false, 0},
        {"10 blocks within 40 units", TileCentre(10 + 72, 10), 40.0f, 0.0f, true, 0},
        {"longest not finite counts as far", TileCentre(10 + 72, 10), kNaN, 0.0f, true, 0},
        {"acceptable distance not finite counts as 0", TileCentre(30, 10), 100.0f, kInf, true, 0},
    };
    for (const Case& c : cases) {
        PlaceOnTile(unit, 10, 10);
        CRoute route;
        EXPECT_EQ(map.PlanRoute(&unit, c.target, route, c.longest, c.acceptable), c.ok) << c.what;
        if (c.points) {
            EXPECT_EQ(route.GetMotionPoints().Size(), c.points) << c.what;
        }
        if (c.ok && !c.points) {
            std::vector<PathPoint> path = Walk(unit, route);
            ExpectWalkable(path, unit.layer);
            int gx, gy;
            ASSERT_TRUE(AITileOfPoint(c.target.x, c.target.y, gx, gy));
            EXPECT_EQ(path.back().x, gx) << c.what;
        }
        // Refusals for outside numbers leave no trace in the route's target.
        if (!std::isfinite(c.target.x) || !std::isfinite(c.target.y)) {
            EXPECT_EQ(route.GetTarget().x, 0.0f) << c.what;
        }
    }
    // The one-point route: speed value 512, not smoothed.
    PlaceOnTile(unit, 10, 10);
    CRoute one;
    ASSERT_TRUE(map.PlanRoute(&unit, Vector3{5.3f, 5.3f, 0.0f}, one, 100.0f, 0.0f));
    EXPECT_EQ(one.GetMotionPoints()[0].x, 10);
    EXPECT_EQ(one.GetMotionPoints()[0].speed, 512);
    EXPECT_EQ(one.GetCost(), 0);
}

TEST_F(RoutePlanningTest, ANonFiniteTargetDoesNotTouchTheSectorGrid) {
    Build(1, 1);
    TestUnit other;
    PlaceOnTile(unit, 10, 10);
    PlaceOnTile(other, 12, 10);
    CSectorGrid& grid = map.GetSectorGrid();
    ASSERT_TRUE(grid.AddObject(&unit));
    ASSERT_TRUE(grid.AddObject(&other));
    const std::vector<CMapObject*> before = *grid.GetUnitList(0, 0);
    const Snapshot tiles = Take();
    for (const Vector3& t : {Vector3{kNaN, 1, 0}, Vector3{1, kNaN, 0}, Vector3{1, 1, kNaN}, Vector3{kInf, 1, 0},
                             Vector3{-kInf, -kInf, 0}, Vector3{20000, 0, 0}}) {
        CRoute route;
        EXPECT_FALSE(map.PlanRoute(&unit, t, route, 100.0f, 0.0f));
        EXPECT_EQ(*grid.GetUnitList(0, 0), before) << "the unit was not taken out and put back";
        EXPECT_TRUE(Take() == tiles);
        EXPECT_TRUE(route.IsFirstPlanning());
    }
    // A real plan takes the unit out and puts it back (it comes back last).
    CRoute route;
    ASSERT_TRUE(map.PlanRoute(&unit, TileCentre(20, 20), route, 100.0f, 0.0f));
    const std::vector<CMapObject*> after = {&other, &unit};
    EXPECT_EQ(*grid.GetUnitList(0, 0), after);
    EXPECT_TRUE(Take() == tiles);
    grid.RemoveObject(&unit);
    grid.RemoveObject(&other);
}

TEST_F(RoutePlanningTest, GoalsMoveToWhereTheUnitCanStand) {
    Build(1, 1);
    PlaceOnTile(unit, 10, 20);
    struct Case {
        const char* what;
        int gx, gy;
        bool reachable;
        float acceptable;
        bool ok;
        float x, y; // half units
    };
    const Case cases[] = {
        {"open goal stays", 40, 20, false, 0.0f, true, 40.5f, 20.5f},
        {"reachable open goal stays", 40, 20, true, 0.0f, true, 40.5f, 20.5f},
        {"acceptable 2 starts at ring 3", 40, 20, true, 2.0f, true, 37.99f, 20.5f},
        {"acceptable 1 starts at ring 1", 40, 20, true, 1.0f, true, 39.99f, 20.5f},
        {"walled goal moves toward the unit", 50, 40, false, 0.0f, true, 0, 0},
        {"unit's own tile is no goal", 10, 20, true, 0.0f, false, 0, 0},
    };
    Walls({{50, 40}, {49, 39}, {49, 40}, {50, 39}}, true);
    for (const Case& c : cases) {
        Vector3 g = TileCentre(c.gx, c.gy);
        ASSERT_EQ(map.AdjustGoal(&unit, g, c.reachable, c.acceptable), c.ok) << c.what;
        if (!c.ok)
            continue;
        if (c.x != 0.0f) {
            EXPECT_NEAR(g.x, c.x, 1e-4f) << c.what;
            EXPECT_NEAR(g.y, c.y, 1e-4f) << c.what;
        } else {
            int tx = int(std::floor(g.x)), ty = int(std::floor(g.y));
            EXPECT_NE(map.GetCode(tx, ty, unit.layer), 0) << c.what;
            EXPECT_LT(std::max(std::abs(tx - c.gx), std::abs(ty - c.gy)), 4) << c.what;
            // Just inside the tile, at its side toward the goal.
            EXPECT_NEAR(g.x - float(tx), 0.99f, 1e-4f) << c.what;
        }
    }
}

TEST_F(RoutePlanningTest, ALongRouteIsCutAt32WayPointsAndContinuedToTheEnd) {
    Build(6, 1); // 384 tiles: a 40-block route fits
    PlaceOnTile(unit, 4, 32);
    CRoute route;
    const Vector3 target = TileCentre(4 + 8 * 40, 32);
    ASSERT_TRUE(map.PlanRoute(&unit, target, route, 1.0e6f, 0.0f));
    EXPECT_EQ(map.GetLastRefinedWayPoints(), 32);
    EXPECT_TRUE(route.IsPartial());
    EXPECT_FALSE(route.IsFinalBatch());
    EXPECT_EQ(route.GetMotionPoints().Size(), kMotionBatch);
    // The goal is the last tile reached, a block centre 32 blocks on.
    EXPECT_GT(route.GetGoalX(), 4.0f + 8 * 30);
    EXPECT_LT(route.GetGoalX(), 4.0f + 8 * 34);
    // Each batch starts where the last one ended.
    const PathPoint last = route.GetMotionPoints().Back();
    EXPECT_TRUE(route.GetRoutePoints().Front().SamePlace(last));
    EXPECT_EQ(route.GetHeader().ParamFloat(0), float(last.x) + 0.5f);

    int batches = 0, replans = 0;
    const std::vector<PathPoint> path = Walk(unit, route, &batches, &replans);
    EXPECT_EQ(replans, 1);
    EXPECT_GT(batches, 8);
    ExpectWalkable(path, unit.layer);
    EXPECT_EQ(path.front().x, 4);
    EXPECT_EQ(path.back().x, 4 + 8 * 40);
    EXPECT_EQ(path.back().y, 32);
    EXPECT_FALSE(route.IsPartial());
    EXPECT_TRUE(route.IsFinalBatch());
}

// A long route keeps its block path between plans: the plans that go on
// along it search no blocks, and every walk ends exactly as it does when each
// plan searches afresh from the unit's place. Each case changes one thing
// just before the first plan that goes on; a change the kept path depends on
// makes that plan search the blocks again.
// The octile length of a walk, in 1024ths of a tile.
int Length(const std::vector<PathPoint>& path) {
    int sum = 0;
    for (std::size_t i = 1; i < path.size(); ++i)
        sum += Octile(path[i - 1].x, path[i - 1].y, path[i].x, path[i].y) * 1024;
    return sum;
}

TEST_F(RoutePlanningTest, ContinuedPlansReuseTheKeptBlockPathUnlessSomethingChanged) {
    enum Change { kNothing, kGraphRefreshed, kUnitPushed, kUnitLayer, kWallRebuilt, kWallStale, kWallInFront };
    struct Case {
        const char* what;
        bool serpentine; // 6 x 2 sectors with a wall to go round, else a straight row
        Change change;
        bool searchesBlocks; // the first continued plan searches the blocks
    };
    const Case cases[] = {
        {"straight, nothing changed", false, kNothing, false},
        {"serpentine, nothing changed", true, kNothing, false},
        {"graph refreshed", false, kGraphRefreshed, true},
        {"unit pushed off its tile", false, kUnitPushed, true},
        {"unit on another layer", false, kUnitLayer, true},
        {"wall ahead, graph rebuilt", true, kWallRebuilt, true},
        // The refinement runs into the wall far from the unit and keeps the
        // partial route up to it, as a fresh plan does.
        {"wall ahead, graph stale", false, kWallStale, false},
        // Right in front of the unit: the refinement fails near it, and the
        // plan starts afresh.
        {"wall in front, graph stale", false, kWallInFront, true},
    };
    struct Outcome {
        bool planned = false;
        std::vector<PathPoint> path;
        bool partial = false;
        bool keptAfterFirstPlan = false;
        bool keptAtEnd = true;
        std::uint64_t blockWork = 0; // block-search expansions of the first continued plan
        int replans = 0;
    };
    const auto run = [&](const Case& c, bool keep) {
        Outcome out;
        // The serpentine's wall is raised before the one rebuild of the map.
        EXPECT_EQ(Load(FlatZone(6, c.serpentine ? 2 : 1)), 1);
        if (c.serpentine)
            for (int x = 0; x < 340; ++x)
                map.Tile(x, 64).height = kWall;
        map.RebuildArea(0, map.GetWidth() - 1, 0, map.GetHeight() - 1);
        map.GetPathFinder().RebuildAll(&map);
        map.SetCurrentTick(1000);
        map.SetKeepRouteCorridors(keep);
        TestUnit u;
        PlaceOnTile(u, 4, 32);
        CRoute route;
        const Vector3 target = c.serpentine ? TileCentre(4, 96) : TileCentre(4 + 8 * 40, 32);
        out.planned = map.PlanRoute(&u, target, route, 1.0e6f, 0.0f);
        if (!out.planned)
            return out;
        out.keptAfterFirstPlan = route.GetCorridor().IsKept();
        Collect(route, out.path);
        for (int guard = 0; guard < 200; ++guard) {
            if (!route.GetMotionPoints().Empty()) {
                const PathPoint& last = route.GetMotionPoints().Back();
                PlaceOnTile(u, last.x, last.y);
            }
            const bool replan = route.IsPartial() && route.GetRoutePoints().Empty();
            const bool first = replan && out.replans == 0;
            std::uint64_t before = 0;
            if (first) {
                const PathPoint at = route.GetMotionPoints().Back();
                switch (c.change) {
                case kNothing:
                    break;
                case kGraphRefreshed:
                    map.GetPathFinder().RebuildArea(&map, at.x / 8, at.x / 8 + 2, at.y / 8, at.y / 8 + 2);
                    break;
                case kUnitPushed:
                    PlaceOnTile(u, at.x, at.y + 1);
                    break;
                case kUnitLayer:
                    u.layer = 2;
                    break;
                case kWallRebuilt:
                case kWallStale:
                case kWallInFront: {
                    // Across the whole row, 5 blocks ahead (or 6 tiles): a
                    // rebuilt graph sends the route round the end, a stale
                    // one still promises the way through.
                    const int x = at.x + (c.change == kWallInFront ? 6 : 40);
                    const int y1 = c.change == kWallRebuilt ? 60 : 63;
                    for (int y = 0; y <= y1; ++y)
                        map.Tile(x, y).height = kWall;
                    // Only around the wall: the tiles, and with a rebuilt
                    // graph the blocks whose links can cross it.
                    map.RebuildArea(x - 1, x + 1, 0, y1);
                    if (c.change == kWallRebuilt)
                        map.GetPathFinder().RebuildArea(&map, x / 8 - 1, x / 8 + 2, 0, y1 / 8 + 2);
                    break;
                }
                }
                before = map.GetPathFinder().GetExpandedCount(0) + map.GetPathFinder().GetExpandedCount(1);
            }
            const bool more = map.ContinueRoute(&u, route);
            if (first)
                out.blockWork =
                    map.GetPathFinder().GetExpandedCount(0) + map.GetPathFinder().GetExpandedCount(1) - before;
            out.replans += replan;
            if (!more)
                break;
            Collect(route, out.path);
        }
        out.partial = route.IsPartial();
        out.keptAtEnd = route.GetCorridor().IsKept();
        return out;
    };
    for (const Case& c : cases) {
        const Outcome kept = run(c, true);
        const Outcome fresh = run(c, false);
        ASSERT_TRUE(kept.planned) << c.what;
        ASSERT_TRUE(fresh.planned) << c.what;
        EXPECT_TRUE(kept.keptAfterFirstPlan) << c.what;
        EXPECT_GE(kept.replans, 1) << c.what;
        // Planning afresh always searches the blocks again.
        EXPECT_GT(fresh.blockWork, 0u) << c.what;
        EXPECT_EQ(kept.blockWork > 0, c.searchesBlocks) << c.what;
        // The same walk either way.
        EXPECT_EQ(kept.partial, fresh.partial) << c.what;
        // A fresh block search may settle a tie between equal block paths
        // the other way round the serpentine's turn: the same length then.
        EXPECT_EQ(Length(kept.path), Length(fresh.path)) << c.what;
        ASSERT_EQ(kept.path.size(), fresh.path.size()) << c.what;
        std::size_t same = 0;
        while (same < kept.path.size() && kept.path[same].SamePlace(fresh.path[same]))
            ++same;
        if (!c.serpentine) {
            EXPECT_EQ(same, kept.path.size()) << c.what;
        }
        EXPECT_FALSE(kept.keptAtEnd) << c.what;
        if (c.change == kWallStale || c.change == kWallInFront || c.change == kUnitLayer)
            continue;
        // Complete routes, every step open.
        EXPECT_FALSE(kept.partial) << c.what;
        ExpectWalkable(kept.path, 3);
        const Vector3 target = c.serpentine ? TileCentre(4, 96) : TileCentre(4 + 8 * 40, 32);
        EXPECT_EQ(kept.path.back().x, int(target.x * 2.0f)) << c.what;
        EXPECT_EQ(kept.path.back().y, int(target.y * 2.0f)) << c.what;
    }
}

// Anything that starts a route afresh forgets the kept block path.
TEST_F(RoutePlanningTest, AKeptBlockPathIsForgottenByANewPlanAClearAndALoad) {
    Build(6, 1);
    PlaceOnTile(unit, 4, 32);
    const Vector3 far = TileCentre(4 + 8 * 40, 32);
    struct Case {
        const char* what;
        std::function<void(CRoute&)> act;
    };
    const Case cases[] = {
        {"a short plan", [&](CRoute& r) { ASSERT_TRUE(map.PlanRoute(&unit, TileCentre(12, 32), r, 1.0e6f, 0.0f)); }},
        {"a clear", [](CRoute& r) { r.Clear(); }},
        {"a load",
         [](CRoute& r) {
             CMemoryStream image;
             CRoute().Save(image);
             image.Seek(0);
             ASSERT_TRUE(r.Load(image));
         }},
    };
    for (const Case& c : cases) {
        PlaceOnTile(unit, 4, 32);
        CRoute route;
        ASSERT_TRUE(map.PlanRoute(&unit, far, route, 1.0e6f, 0.0f)) << c.what;
        ASSERT_TRUE(route.GetCorridor().IsKept()) << c.what;
        c.act(route);
        EXPECT_FALSE(route.GetCorridor().IsKept()) << c.what;
    }
}

// A square of walls of half side k around the unit's tile; the block graph
// still promises ways out of it.
std::vector<std::pair<int, int>> Box(int cx, int cy, int k) {
    std::vector<std::pair<int, int>> out;
    for (int i = -k; i <= k; ++i) {
        out.push_back({cx + i, cy - k});
        out.push_back({cx + i, cy + k});
        out.push_back({cx - k, cy + i});
        out.push_back({cx + k, cy + i});
    }
    return out;
}

TEST_F(RoutePlanningTest, FailedRefinementsRetryAtMostEightTimes) {
    Build(2, 1);
    Walls(Box(30, 32, 6), false);
    PlaceOnTile(unit, 30, 32);
    CRoute route;
    EXPECT_FALSE(map.PlanRoute(&unit, TileCentre(110, 32), route, 1.0e6f, 0.0f));
    EXPECT_EQ(map.GetLastRouteRetries(), 8);
    EXPECT_EQ(route.GetBlockedBlocks().size(), 8u);
    EXPECT_TRUE(route.IsPartial());
    EXPECT_FALSE(map.GetForwardSearch().IsReady());
    // Without the retry flag (not the first planning, not asked) no retry.
    route.SetRetryOnBlockFailure(false);
    EXPECT_FALSE(map.PlanRoute(&unit, TileCentre(110, 32), route, 1.0e6f, 0.0f));
    EXPECT_EQ(map.GetLastRouteRetries(), 0);
    EXPECT_EQ(route.GetBlockedBlocks().size(), 8u);
}

TEST_F(RoutePlanningTest, ARefinementThatBreaksOffFarEnoughIsKeptAsAPartialRoute) {
    // Boxes of growing size: a route that ends more than 15 tiles (octile)
    // from the start is kept as partial, a nearer break fails after retries.
    Build(2, 1);
    int partials = 0, failures = 0;
    for (int k = 8; k <= 24; k += 4) {
        const std::vector<std::pair<int, int>> box = Box(40, 32, k);
        Walls(box, false);
        PlaceOnTile(unit, 40, 32);
        CRoute route;
        const bool ok = map.PlanRoute(&unit, TileCentre(120, 32), route, 1.0e6f, 0.0f);
        if (ok) {
            ++partials;
            EXPECT_TRUE(route.IsPartial()) << k;
            const int cx = int(std::floor(route.GetGoalX())), cy = int(std::floor(route.GetGoalY()));
            EXPECT_GT(Octile(40, 32, cx, cy), 15) << k;
            EXPECT_LT(std::max(std::abs(cx - 40), std::abs(cy - 32)), k) << k;
            std::vector<PathPoint> path;
            Collect(route, path);
            ExpectWalkable(path, unit.layer);
        } else {
            ++failures;
            EXPECT_EQ(map.GetLastRouteRetries(), 8) << k;
        }
        for (const auto& [x, y] : box)
            map.Tile(x, y).height = 0;
        map.RebuildArea(0, map.GetWidth() - 1, 0, map.GetHeight() - 1);
    }
    EXPECT_GT(partials, 0);
    EXPECT_GT(failures, 0);
}

TEST_F(RoutePlanningTest, TraceDirectionsStopsOnLoopsAndLeavesTheMap) {
    Build(1, 1);
    // A loop of directions: right, down, left, up.
    map.DirectionByte(5, 5) = 7;
    map.DirectionByte(6, 5) = 5;
    map.DirectionByte(6, 6) = 3;
    map.DirectionByte(5, 6) = 1;
    CPathPointList out;
    map.TraceDirections(5, 5, out);
    EXPECT_TRUE(out.Empty());
    map.DirectionByte(0, 0) = 3; // leads off the map
    map.TraceDirections(0, 0, out);
    EXPECT_TRUE(out.Empty());
    map.TraceDirections(-1, 0, out);
    EXPECT_TRUE(out.Empty());
    // A chain ends at the tile holding 0, put first.
    map.DirectionByte(20, 20) = 3;
    map.DirectionByte(19, 20) = 2;
    map.DirectionByte(18, 19) = 0;
    map.TraceDirections(20, 20, out);
    ASSERT_EQ(out.Size(), 3u);
    EXPECT_EQ(out[0].x, 18);
    EXPECT_EQ(out[2].x, 20);
}

TEST_F(RoutePlanningTest, ARouteFollowsThroughBlock10OnTheClient) {
    Build(2, 1);
    Walls(Column(40, 10, 50), true);
    PlaceOnTile(unit, 10, 30);
    unit.SetLocalOrientation(kIdentityQuaternion);
    CRoute server;
    ASSERT_TRUE(map.PlanRoute(&unit, TileCentre(90, 20), server, 1.0e6f, 0.0f));
    // The server's block set writes creation and updates; the client reads them.
    CDeltaStateBlock out, in;
    out.Reset();
    auto send = [&](bool update) {
        out.BeginWrite(!update);
        server.WriteMotionDelta(out);
        out.Finish();
        CDeltaBytes& c = update ? out.GetUpdateChanges() : out.GetCreationChanges();
        CMemoryStream s;
        s.Write(c.GetBuffer(), c.GetSize());
        s.Seek(0);
        in.BeginRead(update, &s);
        CRoute client;
        // Updates are read against what the creation read left behind.
        const bool ok = client.ReadMotionDelta(in) && (!update || in.IsReadComplete());
        in.Finish();
        return std::make_pair(ok, std::move(client));
    };
    for (int batch = 0; batch < 6; ++batch) {
        auto [ok, client] = send(batch > 0);
        ASSERT_TRUE(ok) << batch;
        CMotionPlan a, b;
        a.SetSpeeds(unit.moveSpeed, unit.turnSpeed);
        b.SetSpeeds(unit.moveSpeed, unit.turnSpeed);
        a.BuildFromRoute(server);
        b.BuildFromRoute(client);
        MotionSample x, y;
        int t = server.GetHeader().startTick;
        for (; t < server.GetHeader().startTick + 2000; ++t) {
            const bool more = a.EvaluateAt(nullptr, server, t, x);
            EXPECT_EQ(b.EvaluateAt(nullptr, client, t, y), more) << t;
            ASSERT_LE(std::hypot(x.x - y.x, x.y - y.y), 0.02f) << "batch " << batch << " tick " << t;
            if (!more)
                break;
        }
        EXPECT_LT(t, server.GetHeader().startTick + 2000);
        if (server.GetRoutePoints().Empty())
            break;
        const PathPoint& last = server.GetMotionPoints().Back();
        PlaceOnTile(unit, last.x, last.y);
        map.SetCurrentTick(t + 1);
        ASSERT_TRUE(map.ContinueRoute(&unit, server));
    }
}

TEST_F(RoutePlanningTest, AStraightLineIsOnePointToTheTargetsTileWithoutAFitTest) {
    Build(1, 1);
    Walls({{20, 12}}, true);
    PlaceOnTile(unit, 10, 10);
    struct Case {
        const char* what;
        Vector3 target;
        int tx, ty;
    } cases[] = {
        {"an open tile", TileCentre(14, 9), 14, 9},
        {"a wall: no fit test", TileCentre(20, 12), 20, 12},
        {"off the map but on the grid", TileCentre(-30, 500), -30, 500},
        {"a corner of a tile", Vector3{7.0f, 3.0f, 0.0f}, 14, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRoute route;
        route.GetRoutePoints().PushTail(PathPoint{1, 1, 512, 0});
        ASSERT_TRUE(route.SetStraightLine(map, &unit, c.target));
        ASSERT_EQ(route.GetMotionPoints().Size(), 1u);
        EXPECT_EQ(route.GetMotionPoints()[0].x, c.tx);
        EXPECT_EQ(route.GetMotionPoints()[0].y, c.ty);
        EXPECT_EQ(route.GetMotionPoints()[0].speed, kFullPointSpeed);
        EXPECT_TRUE(route.GetRoutePoints().Empty()) << "the old rest is dropped";
        EXPECT_TRUE(route.IsFinalBatch());
        EXPECT_EQ(route.GetType(), kMotionMove);
        // The move ends at the target itself, from the unit's place a tick ago.
        EXPECT_EQ(route.GetHeader().ParamFloat(0), c.target.x * 2.0f);
        EXPECT_EQ(route.GetHeader().ParamFloat(1), c.target.y * 2.0f);
        EXPECT_EQ(route.GetGoalX(), c.target.x * 2.0f);
        EXPECT_EQ(route.GetHeader().startX, unit.GetLocalPosition().x * 2.0f);
        EXPECT_EQ(route.GetHeader().startY, unit.GetLocalPosition().y * 2.0f);
        EXPECT_EQ(route.GetHeader().startTick, 999);
        EXPECT_EQ(route.GetTarget().x, c.target.x);
    }
    // Targets off the tile grid, and no unit: refused, the route unchanged.
    const Vector3 refused[] = {Vector3{kNaN, 1.0f, 0.0f}, Vector3{1.0f, kInf, 0.0f}, Vector3{1.0e6f, 1.0f, 0.0f},
                               Vector3{1.0f, -20000.0f, 0.0f}};
    for (const Vector3& t : refused) {
        CRoute route;
        route.StartTurn(5, &unit, Vector3{1.0f, 0.0f, 0.0f}, 0.5f);
        const MotionHeader before = route.GetHeader();
        EXPECT_FALSE(route.SetStraightLine(map, &unit, t)) << t.x << "," << t.y;
        EXPECT_EQ(route.GetHeader(), before);
        EXPECT_TRUE(route.GetMotionPoints().Empty());
    }
    CRoute route;
    EXPECT_FALSE(route.SetStraightLine(map, nullptr, TileCentre(14, 9)));
    EXPECT_EQ(route.GetType(), kMotionStand);
}

TEST_F(RoutePlanningTest, TheSampleZonesUnitsPlanEveryPatrolPoint) {
    writers::WriteSampleZone(dir.path().string());
    aiinfowriter::WriteSampleAiInfo(dir.path().string());
    writers::WriteSampleMobFile(dir.path().string());
    const std::string base = dir.path().string() + "/" + writers::kSampleZoneMap;
    ASSERT_EQ(map.Load(base + ".mpr", dir.path().string() + "/"), 1) << map.GetLastError();
    map.GetPathFinder().RebuildAll(&map);
    CChunkFile file;
    ASSERT_TRUE(file.Open((base + ".mob").c_str(), CChunkFile::kModeRead));
    MobFileContents contents;
    ReadMobChunks(file, contents);
    ASSERT_FALSE(contents.damaged);
    int units = 0, plans = 0;
    for (const auto& record : contents.records) {
        const auto* u = dynamic_cast<const CMobUnitRecord*>(record.get());
        if (!u)
            continue;
        ++units;
        std::vector<Vector3> points;
        for (const MobBehaviour& b : u->behaviours)
            for (const MobRouteGroup& g : b.groups) {
                points.push_back(g.point);
                for (const MobRouteEntry& e : g.entries)
                    points.push_back(e.point);
            }
        TestUnit walker;
        walker.Place(u->position.x, u->position.y);
        for (const Vector3& p : points) {
            int gx, gy, sx, sy;
            ASSERT_TRUE(AITileOfPoint(p.x, p.y, gx, gy));
            ASSERT_TRUE(AITileOfPoint(walker.GetLocalPosition().x, walker.GetLocalPosition().y, sx, sy));
            if (gx == sx && gy == sy)
                continue; // already there
            CRoute route;
            ASSERT_TRUE(map.PlanRoute(&walker, p, route, 1.0e6f, 0.0f)) << u->id << " to " << p.x << "," << p.y;
            ++plans;
            EXPECT_FALSE(route.IsPartial());
            const std::vector<PathPoint> path = Walk(walker, route);
            ExpectWalkable(path, walker.layer);
            EXPECT_EQ(path.back().x, gx);
            EXPECT_EQ(path.back().y, gy);
            EXPECT_FALSE(route.IsPartial());
        }
    }
    EXPECT_GE(units, 2);
    EXPECT_GE(plans, 3);
}

} // namespace
} // namespace aimaptest
