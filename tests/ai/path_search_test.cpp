// The block graph, its search and the tile search, on zones written by the
// map-archive writer whose tiles are then shaped: walls are height steps too
// steep for every layer, and the map's own rebuild turns them into codes.
#include <algorithm>
#include <functional>
#include <list>
#include <map>
#include <queue>
#include <random>
#include <thread>
#include <tuple>

#include "ai/path_finder.h"
#include "ai/tile_search.h"
#include "ai/window_search_cache.h"
#include "ai_map_fixtures.h"
#include "foundation/stream.h"
#include "writers/ai_graph_writer.h"

namespace aimaptest {
namespace {

constexpr int kLayer = 3;
constexpr std::uint16_t kWall = 4000;

class PathSearchTest : public AIMapTest {
protected:
    // A flat zone of `across` x `down` sectors (64 tiles each); `shape` raises walls.
    void Build(int across, int down, const std::vector<std::pair<int, int>>& walls = {}) {
        ASSERT_EQ(Load(FlatZone(across, down)), 1);
        for (const auto& [x, y] : walls)
            map.Tile(x, y).height = kWall;
        map.RebuildArea(0, map.GetWidth() - 1, 0, map.GetHeight() - 1);
        map.GetPathFinder().RebuildAll(&map);
    }
    void Raise(int x, int y, std::uint16_t h = kWall) { map.Tile(x, y).height = h; }

    std::vector<std::uint8_t> GraphBytes() {
        CMemoryStream s;
        map.GetPathFinder().Save(s);
        s.Seek(0);
        std::vector<std::uint8_t> bytes(std::size_t(s.GetSize()));
        s.Read(bytes.data(), int(bytes.size()));
        return bytes;
    }
    bool LoadGraph(const std::vector<std::uint8_t>& bytes) {
        CMemoryStream s;
        if (!bytes.empty())
            s.Write(bytes.data(), int(bytes.size()));
        s.Seek(0);
        return map.GetPathFinder().Load(s);
    }

    // The step rule written out independently of the search: the cost of
    // entering (nx, ny) from (ex, ey), or -1 when the step is shut.
    long long ReferenceStep(const StepCostContext& ctx, int clearanceValue, int ex, int ey, int nx, int ny, int base,
                            bool reverse = false) {
        if (!map.IsInside(nx, ny))
            return -1;
        const AITile& e = map.Tile(ex, ey);
        const AITile& n = map.Tile(nx, ny);
        if (n.clearance > clearanceValue && n.clearance >= e.clearance)
            return -1;
        const AITile& in = reverse ? e : n;
        const AITile& out = reverse ? n : e;
        const long long t = ctx.stepCost[(in.layers >> ctx.shift) & 0xF];
        const int d = int(in.height) - int(out.height);
        if (t < 0 || d < -511 || d > 511 || ctx.slopeCentre[d] < 0)
            return -1;
        return (((ctx.slopeCentre[d] * t) >> 10) * base) >> 10;
    }

    // Textbook Dijkstra with a binary heap over the window x0..x1, y0..y1,
    // using the step rule written out independently of the search.
    std::map<std::pair<int, int>, long long> Reference(int layer, bool reverse, int x0, int y0, int x1,
                                                       int y1, int sx, int sy) {
        StepCostContext ctx;
        map.GetStepCostContext(layer, ctx);
        const int clearanceValue = CAIMap::GetLayerClearanceValue(layer);
        auto step = [&](int ex, int ey, int nx, int ny, int base) -> long long {
            if (nx < x0 || nx > x1 || ny < y0 || ny > y1 || !map.IsInside(nx, ny))
                return -1;
            return ReferenceStep(ctx, clearanceValue, ex, ey, nx, ny, base, reverse);
        };
        std::map<std::pair<int, int>, long long> dist;
        using Item = std::pair<long long, std::pair<int, int>>;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
        dist[{sx, sy}] = 0;
        heap.push({0, {sx, sy}});
        while (!heap.empty()) {
            const auto [c, p] = heap.top();
            heap.pop();
            if (dist[p] != c)
                continue;
            for (int d = 1; d <= 8; ++d) {
                const int nx = p.first + kDirDx[d], ny = p.second + kDirDy[d];
                const long long k = step(p.first, p.second, nx, ny, (kDirDx[d] && kDirDy[d]) ? 1448 : 1024);
                if (k < 0)
                    continue;
                auto it = dist.find({nx, ny});
                if (it == dist.end() || c + k < it->second) {
                    dist[{nx, ny}] = c + k;
                    heap.push({c + k, {nx, ny}});
                }
            }
        }
        return dist;
    }

    // Random hills and walls inside the closed border.
    void RandomTerrain(std::mt19937& rng, int wallPercent) {
        std::uniform_int_distribution<int> pct(0, 99), hill(0, 40);
        for (int y = 3; y < map.GetHeight() - 3; ++y)
            for (int x = 3; x < map.GetWidth() - 3; ++x)
                Raise(x, y, pct(rng) < wallPercent ? kWall : std::uint16_t(hill(rng)));
        map.RebuildArea(0, map.GetWidth() - 1, 0, map.GetHeight() - 1);
    }
};

// ---- tile search -------------------------------------------------------

TEST_F(PathSearchTest, TileSearchCostsEqualATextbookDijkstraBothWays) {
    ASSERT_EQ(Load(FlatZone()), 1);
    std::mt19937 rng(7);
    CTileSearch search;
    search.Init(&map, false);
    for (int round = 0; round < 12; ++round) {
        RandomTerrain(rng, 15);
        const bool reverse = round & 1;
        const int layer = round % 8;
        const int x0 = 2 + round, y0 = 5 + round % 3, x1 = x0 + 27, y1 = y0 + 25;
        const int sx = x0 + 9, sy = y0 + 11;
        search.SetReverse(reverse);
        ASSERT_TRUE(search.SetupForLayer(layer, x0, y0, x1, y1, sx, sy));
        const std::uint64_t expandedBefore = search.GetExpandedCount();
        search.RunAll();
        // Each node of the window is expanded at most once.
        EXPECT_LE(search.GetExpandedCount() - expandedBefore, std::uint64_t(28 * 26));
        const auto want = Reference(layer, reverse, x0, y0, x1, y1, sx, sy);
        for (int y = y0 - 2; y <= y1 + 2; ++y)
            for (int x = x0 - 2; x <= x1 + 2; ++x) {
                const auto it = want.find({x, y});
                const long long expected = it == want.end() ? kUnreachable : it->second;
                ASSERT_EQ(search.GetCost(x, y), expected) << "round " << round << " tile " << x << "," << y;
            }
        search.Reset();
    }
}

TEST_F(PathSearchTest, TracedTilePathsAreOpenStepsWhoseCostsSumToTheTileCost) {
    ASSERT_EQ(Load(FlatZone()), 1);
    std::mt19937 rng(11);
    RandomTerrain(rng, 4);
    map.Tile(24, 24).layers = 0xEEEEEEEEu;
    CTileSearch search;
    search.Init(&map, false);
    ASSERT_TRUE(search.SetupForLayer(kLayer, 10, 10, 38, 38, 24, 24));
    search.RunAll();
    int checked = 0;
    for (int y = 10; y <= 38; ++y)
        for (int x = 10; x <= 38; ++x) {
            const int cost = search.GetCost(x, y);
            if (cost == kUnreachable)
                continue;
            CPathPointList path;
            search.TracePath(x, y, path);
            ASSERT_FALSE(path.Empty());
            EXPECT_EQ(path.Front().x, 24);
            EXPECT_EQ(path.Front().y, 24);
            EXPECT_EQ(path.Back().x, x);
            EXPECT_EQ(path.Back().y, y);
            long long sum = 0;
            for (std::size_t i = 1; i < path.Size(); ++i) {
                const int dx = path[i].x - path[i - 1].x, dy = path[i].y - path[i - 1].y;
                ASSERT_NE(DirectionOf(dx, dy), 0);
                const int k = search.StepCostBetween(path[i - 1].x, path[i - 1].y, path[i].x, path[i].y,
                                                     dx && dy ? 1448 : 1024);
                ASSERT_GE(k, 0);
                sum += k;
            }
            EXPECT_EQ(sum, cost);
            ++checked;
        }
    EXPECT_GT(checked, 100);
}

// The literal form of the open lists: 4 lists sorted by cost, newest first
// among equals, the cheapest head winning with the lowest list on ties.
std::vector<std::pair<int, int>> LiteralOrder(CAIMap& map, int layer, int x0, int y0, int x1, int y1, int sx,
                                              int sy, const CTileSearch& probe) {
    const int ox = x0 - 1;
    std::map<std::pair<int, int>, int> cost;
    std::map<std::pair<int, int>, bool> closed;
    std::list<std::pair<int, int>> lists[4];
    auto costOf = [&](std::pair<int, int> p) {
        auto it = cost.find(p);
        return it == cost.end() ? kUnreachable : it->second;
    };
    auto requeue = [&](std::pair<int, int> p) {
        auto& l = lists[(p.first - ox) & 3];
        if (!l.empty() && l.front() == p)
            return;
        l.remove(p);
        auto it = l.begin();
        while (it != l.end() && costOf(*it) < costOf(p))
            ++it;
        l.insert(it, p);
    };
    (void)layer;
    cost[{sx, sy}] = 0;
    lists[(sx - ox) & 3].push_back({sx, sy});
    std::vector<std::pair<int, int>> order;
    const int nb[8][3] = {{-1, 1, 1448}, {0, 1, 1024},   {1, 1, 1448},  {1, 0, 1024},
                          {-1, 0, 1024}, {-1, -1, 1448}, {0, -1, 1024}, {1, -1, 1448}};
    for (;;) {
        int best = -1;
        for (int i = 0; i < 4; ++i)
            if (!lists[i].empty() && (best < 0 || costOf(lists[i].front()) < costOf(lists[best].front())))
                best = i;
        if (best < 0)
            break;
        const auto e = lists[best].front();
        lists[best].pop_front();
        closed[e] = true;
        order.push_back(e);
        for (const auto& n : nb) {
            const std::pair<int, int> p{e.first + n[0], e.second + n[1]};
            if (p.first < x0 || p.first > x1 || p.second < y0 || p.second > y1)
                continue;
            if (costOf(e) >= costOf(p))
                continue;
            const int k = probe.StepCostBetween(e.first, e.second, p.first, p.second, n[2]);
            if (k < 0 || costOf(e) + k >= costOf(p))
                continue;
            cost[p] = costOf(e) + k;
            requeue(p);
        }
    }
    (void)map;
    return order;
}

// Both open sets against a plain list of every node's newest entry: nodes
// are queued, requeued cheaper, dearer or at the same cost, closed and taken
// in random turns, with node numbers as large as a block search uses. The
// node taken is always the best open node by cost, list and newest queueing.
// Half the rounds queue at any cost; the others, as a uniform-cost search
// does, never below the cost last taken, with many equal costs. Each set is
// driven over the costs and lists its searches give it: the block search's
// set takes negative costs and eight lists, the tile set costs from zero and
// four lists.
template <class Set> struct OpenSetRange;
template <> struct OpenSetRange<COpenSet> {
    static constexpr int kMinCost = -3000, kMaxCost = 3000, kLists = 8;
};
template <> struct OpenSetRange<CTileOpenSet> {
    static constexpr int kMinCost = 0, kMaxCost = 6000, kLists = 4;
};
template <class Set> class OpenSetTest : public ::testing::Test {};
using OpenSets = ::testing::Types<COpenSet, CTileOpenSet>;
TYPED_TEST_SUITE(OpenSetTest, OpenSets);

TYPED_TEST(OpenSetTest, TakesTheBestOpenNodeWhateverTheRequeues) {
    struct Newest {
        std::int64_t cost;
        int list;
        std::uint32_t seq;
    };
    std::mt19937 rng(29);
    TypeParam open;
    for (int round = 0; round < 40; ++round) {
        open.Clear();
        const int nodes = round % 2 ? 70000 : 40;
        const bool monotone = round % 4 >= 2;
        using Range = OpenSetRange<TypeParam>;
        int lastTaken = round % 8 >= 4 ? Range::kMinCost + 1000 : Range::kMinCost;
        std::map<int, Newest> live;
        std::map<int, bool> closed;
        std::uniform_int_distribution<int> node(0, nodes - 1), cost(Range::kMinCost, Range::kMaxCost),
            list(0, Range::kLists - 1), op(0, 9),
            rise(0, 40);
        int taken = 0;
        for (int step = 0; step < 3000; ++step) {
            const int o = op(rng);
            if (o < 6) {
                // Queue a node (anew, or again at any cost: as the searches do,
                // the newest number replaces the older one).
                const int n = (o < 3 && !live.empty())
                                  ? std::next(live.begin(), std::ptrdiff_t(rng() % live.size()))->first
                                  : node(rng);
                int c = o == 1 && live.count(n) ? int(live[n].cost) : cost(rng);
                if (monotone && o != 1)
                    c = lastTaken + (rise(rng) < 20 ? 0 : rise(rng) * (rng() % 4 ? 1 : 3000));
                const int l = live.count(n) ? live[n].list : list(rng);
                live[n] = Newest{c, l, open.Push(c, l, n)};
                closed[n] = false;
                continue;
            }
            if (o == 6 && !live.empty()) {
                // Close a node without taking it: its entry must be passed over.
                auto it = std::next(live.begin(), std::ptrdiff_t(rng() % live.size()));
                closed[it->first] = true;
                live.erase(it);
                continue;
            }
            int expected = -1;
            for (const auto& [n, e] : live) {
                if (expected < 0)
                    expected = n;
                const Newest& b = live[expected];
                if (e.cost < b.cost ||
                    (e.cost == b.cost && (e.list < b.list || (e.list == b.list && e.seq > b.seq))))
                    expected = n;
            }
            int got = -1, gotCost = 0;
            const bool found = open.Top(
                [&](int n, std::uint32_t seq) {
                    auto it = live.find(n);
                    return !closed[n] && it != live.end() && it->second.seq == seq;
                },
                got, gotCost);
            ASSERT_EQ(found, expected >= 0) << "round " << round << " step " << step;
            if (!found)
                continue;
            ASSERT_EQ(got, expected) << "round " << round << " step " << step;
            ASSERT_EQ(gotCost, live[expected].cost);
            lastTaken = gotCost;
            closed[got] = true;
            live.erase(got);
            ++taken;
        }
        EXPECT_GT(taken, 100);
    }
}

TEST_F(PathSearchTest, TileSearchExpandsInTheOrderOfSortedOpenLists) {
    ASSERT_EQ(Load(FlatZone()), 1);
    std::mt19937 rng(3);
    CTileSearch search;
    search.Init(&map, false);
    for (int round = 0; round < 6; ++round) {
        // Uniform costs make many ties, which is where the order matters.
        RandomTerrain(rng, round * 5);
        ASSERT_TRUE(search.SetupForLayer(kLayer, 12, 12, 36, 36, 20, 25));
        std::vector<std::pair<int, int>> got;
        int x = 0, y = 0, cost = 0;
        for (search.GetCurrent(x, y, cost); cost != kUnreachable; search.GetCurrent(x, y, cost)) {
            got.push_back({x, y});
            search.Expand();
        }
        EXPECT_EQ(got, LiteralOrder(map, kLayer, 12, 12, 36, 36, 20, 25, search)) << "round " << round;
        search.Reset();
    }
}

// The literal open lists carried along a chain of way points: at each shift
// the tiles that leave the window are forgotten, with keepFinal the tiles
// that paths leaving the old window could still improve are reopened, and
// the open tiles are queued again row by row into fresh lists. Returns the
// tiles in the order they are expanded (a way point is reached, not
// expanded, when it is the best open tile) and the costs of the last window.
struct LiteralChain {
    std::vector<std::pair<int, int>> order;
    std::map<std::pair<int, int>, int> cost;
};
LiteralChain LiteralShiftedOrder(const CAIMap& map, const std::vector<std::pair<int, int>>& ways,
                                 const std::vector<bool>& keepFinal, const CTileSearch& probe) {
    using P = std::pair<int, int>;
    LiteralChain out;
    std::map<P, int>& cost = out.cost;
    std::map<P, bool> closed;
    std::list<P> lists[4];
    auto costOf = [&](P p) {
        auto it = cost.find(p);
        return it == cost.end() ? kUnreachable : it->second;
    };
    // The window of a pair of tiles, as the search places it.
    auto origin = [](P a, P b, int& ox, int& oy) {
        ox = std::min((a.first + b.first) / 2 - 16, std::min(a.first, b.first) - 1);
        oy = std::min((a.second + b.second) / 2 - 16, std::min(a.second, b.second) - 1);
    };
    int ox = 0, oy = 0;
    auto inner = [&](P p, int x0, int y0) {
        return p.first - x0 >= 1 && p.first - x0 <= 32 && p.second - y0 >= 1 && p.second - y0 <= 32 &&
               map.IsInside(p.first, p.second);
    };
    auto requeue = [&](P p) {
        auto& l = lists[(p.first - ox) & 3];
        if (!l.empty() && l.front() == p)
            return;
        l.remove(p);
        auto it = l.begin();
        while (it != l.end() && costOf(*it) < costOf(p))
            ++it;
        l.insert(it, p);
    };
    const int nb[8][3] = {{-1, 1, 1448}, {0, 1, 1024},   {1, 1, 1448},  {1, 0, 1024},
                          {-1, 0, 1024}, {-1, -1, 1448}, {0, -1, 1024}, {1, -1, 1448}};
    P at = ways[0];
    origin(at, ways[1], ox, oy);
    cost[at] = 0;
    requeue(at);
    for (std::size_t w = 1; w < ways.size(); ++w) {
        if (w > 1) {
            int nx0 = 0, ny0 = 0;
            origin(at, ways[w], nx0, ny0);
            int u = kUnreachable;
            for (const auto& [p, c] : cost) {
                const int oc = p.first - ox, orow = p.second - oy;
                const bool edge = oc == 1 || oc == 32 || orow == 1 || orow == 32;
                if (edge && inner(p, ox, oy) && inner(p, nx0, ny0))
                    u = std::min(u, c);
            }
            std::map<P, int> kept;
            std::map<P, bool> keptClosed;
            for (const auto& [p, c] : cost)
                if (inner(p, ox, oy) && inner(p, nx0, ny0)) {
                    kept[p] = c;
                    keptClosed[p] = keepFinal[w] ? c < u : closed[p];
                }
            cost.swap(kept);
            closed.swap(keptClosed);
            ox = nx0;
            oy = ny0;
            for (auto& l : lists)
                l.clear();
            std::vector<P> rows;
            for (const auto& [p, c] : cost)
                if (!closed[p])
                    rows.push_back(p);
            std::sort(rows.begin(), rows.end(),
                      [](P a, P b) { return std::tie(a.second, a.first) < std::tie(b.second, b.first); });
            for (const P& p : rows)
                requeue(p);
        }
        for (;;) {
            int best = -1;
            for (int i = 0; i < 4; ++i)
                if (!lists[i].empty() && (best < 0 || costOf(lists[i].front()) < costOf(lists[best].front())))
                    best = i;
            if (best < 0 || lists[best].front() == ways[w])
                break;
            const P e = lists[best].front();
            lists[best].pop_front();
            closed[e] = true;
            out.order.push_back(e);
            for (const auto& n : nb) {
                const P p{e.first + n[0], e.second + n[1]};
                if (!inner(p, ox, oy) || costOf(e) >= costOf(p))
                    continue;
                const int k = probe.StepCostBetween(e.first, e.second, p.first, p.second, n[2]);
                if (k < 0 || costOf(e) + k >= costOf(p))
                    continue;
                cost[p] = costOf(e) + k;
                closed[p] = false;
                requeue(p);
            }
        }
        at = ways[w];
    }
    return out;
}

TEST_F(PathSearchTest, ShiftedWindowsExpandInTheOrderOfSortedOpenLists) {
    ASSERT_EQ(Load(FlatZone()), 1);
    std::mt19937 rng(41);
    TestUnit unit;
    unit.layer = kLayer;
    CTileSearch search;
    search.Init(&map, false);
    std::size_t expanded = 0;
    for (int round = 0; round < 6; ++round) {
        // Flat ground with walls: equal costs everywhere, where the order
        // among equal keys decides which tiles a way point leaves closed.
        std::uniform_int_distribution<int> pct(0, 99);
        for (int y = 3; y < map.GetHeight() - 3; ++y)
            for (int x = 3; x < map.GetWidth() - 3; ++x)
                Raise(x, y, pct(rng) < 3 * round ? kWall : 0);
        map.RebuildArea(0, map.GetWidth() - 1, 0, map.GetHeight() - 1);
        // Way points a few tiles apart, each an open tile, the window
        // shifted after each; with and without keepFinal.
        std::vector<std::pair<int, int>> ways;
        std::vector<bool> keep;
        std::uniform_int_distribution<int> hop(-9, 9), coin(0, 1);
        std::pair<int, int> p{30, 30};
        while (ways.size() < 7) {
            if (map.GetCode(p.first, p.second, kLayer) != 0) {
                ways.push_back(p);
                keep.push_back(ways.size() > 2 && coin(rng) == 1);
            }
            p = {std::clamp(p.first + hop(rng), 8, map.GetWidth() - 9),
                 std::clamp(p.second + hop(rng), 8, map.GetHeight() - 9)};
        }
        std::vector<std::pair<int, int>> got;
        ASSERT_TRUE(search.SetupForUnit(&unit, ways[0].first, ways[0].second, ways[1].first, ways[1].second));
        for (std::size_t w = 1; w < ways.size(); ++w) {
            if (w > 1) {
                ASSERT_TRUE(search.ShiftWindow(ways[w - 1].first, ways[w - 1].second, ways[w].first,
                                               ways[w].second, keep[w]));
            }
            int x = 0, y = 0, c = 0;
            for (search.GetCurrent(x, y, c); c != kUnreachable && std::make_pair(x, y) != ways[w];
                 search.GetCurrent(x, y, c)) {
                got.push_back({x, y});
                search.Expand();
            }
        }
        const LiteralChain literal = LiteralShiftedOrder(map, ways, keep, search);
        expanded += got.size();
        EXPECT_EQ(got, literal.order) << "round " << round << ", " << got.size() << " expanded";
        for (const auto& [t, c] : literal.cost) {
            if (search.GetCost(t.first, t.second) < kUnreachable) {
                EXPECT_EQ(search.GetCost(t.first, t.second), c) << "round " << round;
            }
        }
        search.Reset();
    }
    EXPECT_GT(expanded, 6 * 60u);
}

TEST_F(PathSearchTest, TileSearchEdgeCases) {
    ASSERT_EQ(Load(FlatZone()), 1);
    CTileSearch search;
    search.Init(&map, false);
    // Setup refusals, each leaving nothing searched.
    struct Window {
        int x0, y0, x1, y1, sx, sy;
        bool ok;
    };
    const Window windows[] = {
        {10, 10, 38, 38, 20, 20, true},  // 29 tiles each way
        {10, 10, 39, 38, 20, 20, false}, // 30 across
        {10, 10, 38, 39, 20, 20, false}, // 30 down
        {30, 10, 20, 20, 25, 15, false}, // x1 < x0 fails the start test
        {10, 10, 20, 20, 21, 15, false}, // start right of the rectangle
        {-20, 10, 5, 20, -2, 15, false}, // start off the map
    };
    for (const Window& w : windows) {
        EXPECT_EQ(search.SetupForLayer(kLayer, w.x0, w.y0, w.x1, w.y1, w.sx, w.sy), w.ok)
            << w.x0 << "," << w.x1;
        search.RunAll();
        if (!w.ok) {
            EXPECT_EQ(search.GetCost(w.sx, w.sy), kUnreachable);
        }
        search.Reset();
    }

    // A start with no open neighbour: only the start is closed.
    for (int d = 1; d <= 8; ++d)
        Raise(30 + kDirDx[d], 30 + kDirDy[d]);
    map.RebuildArea(0, 63, 0, 63);
    // The rebuild also closes tiles next to a steep step; open the start again.
    map.Tile(30, 30).layers = 0xEEEEEEEEu;
    ASSERT_TRUE(search.SetupForLayer(kLayer, 20, 20, 40, 40, 30, 30));
    const std::uint64_t expandedBefore = search.GetExpandedCount();
    search.RunAll();
    EXPECT_EQ(search.GetCost(30, 30), 0);
    EXPECT_EQ(search.GetExpandedCount() - expandedBefore, 1u);
    for (int y = 20; y <= 40; ++y)
        for (int x = 20; x <= 40; ++x)
            if (x != 30 || y != 30) {
                ASSERT_EQ(search.GetCost(x, y), kUnreachable);
            }
    search.Reset();
}

TEST_F(PathSearchTest, ClearanceLetsAWalkerLeaveACrampedTileOnlyForALessCrampedOne) {
    ASSERT_EQ(Load(FlatZone()), 1);
    const int limit = CAIMap::GetLayerClearanceValue(kLayer);
    struct Case {
        int here, there;
        bool enters;
    };
    const Case cases[] = {
        {0, limit, true},
        {0, limit + 1, false},
        {limit + 5, limit + 2, true},
        {limit + 5, limit + 5, false},
        {limit + 5, limit + 6, false},
        {limit + 5, 0, true},
    };
    for (const Case& c : cases)
        for (bool reverse : {false, true}) {
            map.Tile(20, 20).clearance = std::uint8_t(c.here);
            map.Tile(21, 20).clearance = std::uint8_t(c.there);
            CTileSearch search;
            search.Init(&map, reverse);
            ASSERT_TRUE(search.SetupForLayer(kLayer, 15, 15, 25, 25, 20, 20));
            EXPECT_EQ(search.StepCostBetween(20, 20, 21, 20, 1024) >= 0, c.enters)
                << c.here << " -> " << c.there << (reverse ? " reverse" : "");
            search.Reset();
        }
}

TEST_F(PathSearchTest, AReverseSearchFromAGoalOnASlopeCostsTheWalkDown) {
    ASSERT_EQ(Load(FlatZone()), 1);
    // A ramp rising to the right by 20 units a tile: gentle for layer 3.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            Raise(x, y, std::uint16_t(20 * x));
    map.RebuildArea(0, 63, 0, 63);
    StepCostContext ctx;
    map.GetStepCostContext(kLayer, ctx);
    ASSERT_NE(ctx.slopeCentre[20], ctx.slopeCentre[-20]);
    CTileSearch forward, reverse;
    forward.Init(&map, false);
    reverse.Init(&map, true);
    // Forward from the lower tile: walking up. Reverse from the lower tile: walking down to it.
    ASSERT_TRUE(forward.SetupForLayer(kLayer, 20, 20, 30, 30, 20, 25));
    ASSERT_TRUE(reverse.SetupForLayer(kLayer, 20, 20, 30, 30, 20, 25));
    forward.RunAll();
    reverse.RunAll();
    const long long t = ctx.stepCost[map.GetCode(21, 25, kLayer)];
    EXPECT_EQ(forward.GetCost(21, 25), ((ctx.slopeCentre[20] * t) >> 10));
    EXPECT_EQ(reverse.GetCost(21, 25), ((ctx.slopeCentre[-20] * t) >> 10));
}

TEST_F(PathSearchTest, ShiftingTheWindowKeepsOverlappingNodesUpToThirtyTiles) {
    ASSERT_EQ(Load(FlatZone(2, 1)), 1);
    TestUnit unit;
    unit.layer = kLayer;
    // The window of a pair of equal tiles (a, 30) starts at a - 16.
    for (const int shift : {10, 30, 31}) {
        CTileSearch search;
        search.Init(&map, false);
        ASSERT_TRUE(search.SetupForUnit(&unit, 30, 30, 30, 30));
        ASSERT_EQ(search.GetOriginX(), 14);
        search.RunAll();
        const int kept = search.GetCost(46, 30);
        ASSERT_LT(kept, kUnreachable);
        // keepFinal reopens the nodes that paths leaving the old window could still improve.
        const bool ok = search.ShiftWindow(30 + shift, 30, 30 + shift, 30, true);
        EXPECT_EQ(ok, shift <= 30) << shift;
        if (ok) {
            EXPECT_EQ(search.GetOriginX(), 14 + shift);
            search.RunAll();
            EXPECT_EQ(search.GetCost(46, 30), kept);
            const int far = search.GetCost(14 + shift + 32, 30);
            EXPECT_LT(far, kUnreachable);
            EXPECT_GT(far, kept);
            CPathPointList path;
            search.TracePath(14 + shift + 32, 30, path);
            ASSERT_FALSE(path.Empty());
            // The trace ends where the kept directions leave the new window.
            EXPECT_GE(path.Front().x, 14 + shift);
        } else {
            EXPECT_EQ(search.GetOriginX(), 14);
            EXPECT_EQ(search.GetCost(46, 30), kept);
        }
        search.Reset();
    }
}

TEST_F(PathSearchTest, WindowsPastTheMapEdgeNeverReadTilesOutsideIt) {
    ASSERT_EQ(Load(FlatZone()), 1);
    // No closed border yet: the edge tiles are open, as before any rebuild reaches them.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            map.Tile(x, y).layers = 0xEEEEEEEEu;
    struct Corner {
        int x0, y0, sx, sy;
    };
    for (const Corner& c : {Corner{-10, -10, 0, 0}, Corner{50, 50, 63, 63}, Corner{-5, 40, 0, 50}}) {
        CTileSearch search;
        search.Init(&map, false);
        ASSERT_TRUE(search.SetupForLayer(kLayer, c.x0, c.y0, c.x0 + 25, c.y0 + 25, c.sx, c.sy));
        search.RunAll();
        for (int y = c.y0; y <= c.y0 + 25; ++y)
            for (int x = c.x0; x <= c.x0 + 25; ++x)
                EXPECT_EQ(search.GetCost(x, y) < kUnreachable, map.IsInside(x, y)) << x << "," << y;
        search.Reset();
    }
}

TEST_F(PathSearchTest, SuspendedClearanceIsRestoredAndReachesEveryOpenTile) {
    ASSERT_EQ(Load(FlatZone()), 1);
    for (int y = 22; y <= 26; ++y)
        map.Tile(25, y).clearance = 200;
    const Snapshot before = Take();
    CTileSearch search;
    search.Init(&map, false);
    ASSERT_TRUE(search.SetupForLayer(kLayer, 15, 15, 35, 35, 20, 24));
    search.SuspendClearance();
    search.RunAll();
    EXPECT_LT(search.GetCost(25, 24), kUnreachable);
    search.RestoreClearance();
    EXPECT_TRUE(Take() == before);
    search.Reset();
}

// ---- block graph ---------------------------------------------------------

TEST_F(PathSearchTest, OpenFieldBlocksAreAllLinkedWithStraightLinksOfSixtyFour) {
    Build(1, 1);
    const CPathFinder& g = map.GetPathFinder();
    ASSERT_EQ(g.GetWidth(), 8);
    ASSERT_EQ(g.GetHeight(), 8);
    StepCostContext ctx;
    map.GetStepCostContext(kLayer, ctx);
    const int straight = int((((ctx.slopeCentre[0] * ctx.stepCost[0xE]) >> 10) * 1024) >> 10);
    for (int by = 1; by < 7; ++by)
        for (int bx = 1; bx < 7; ++bx) {
            EXPECT_EQ(g.Region(kLayer, bx, by), g.Region(kLayer, 3, 3));
            // Inner blocks keep the centre (3, 3) only if no tile crosses; open blocks pick a crossing tile.
            EXPECT_LE(g.Centre(kLayer, bx, by) & 0xF, 7);
            if (g.Centre(kLayer, bx, by) == g.Centre(kLayer, bx + 1, by)) {
                EXPECT_EQ(g.Link(kLayer, bx, by, 7), std::min(8 * straight / 128, 32767)) << bx << "," << by;
            }
        }
    for (int by = 0; by < 8; ++by) {
        for (int d : {2, 3, 4})
            EXPECT_EQ(g.Link(kLayer, 0, by, d), -1);
        for (int d : {6, 7, 8})
            EXPECT_EQ(g.Link(kLayer, 7, by, d), -1);
    }
}

void ExpectSymmetric(const CPathFinder& g) {
    for (int l = 0; l < kGraphLayers; ++l)
        for (int by = 0; by < g.GetHeight(); ++by)
            for (int bx = 0; bx < g.GetWidth(); ++bx)
                for (int d = 1; d <= 8; ++d) {
                    const int nx = bx + kDirDx[d], ny = by + kDirDy[d];
                    if (nx >= 0 && ny >= 0 && nx < g.GetWidth() && ny < g.GetHeight()) {
                        ASSERT_EQ(g.Link(l, bx, by, d), g.Link(l, nx, ny, OppositeDirection(d)))
                            << l << " " << bx << "," << by << " d" << d;
                    }
                }
}

TEST_F(PathSearchTest, AWallAcrossABlockSplitsRegionsAndItsRemovalAtEachOffsetRejoinsThem) {
    // A wall along tile column 28 (block 3, offset 4) from top to bottom.
    for (int offset = 0; offset < 8; ++offset) {
        std::vector<std::pair<int, int>> wall;
        for (int y = 0; y < 64; ++y)
            wall.push_back({28, y});
        Build(1, 1, wall);
        CPathFinder& g = map.GetPathFinder();
        ExpectSymmetric(g);
        EXPECT_NE(g.Region(kLayer, 1, 3), g.Region(kLayer, 5, 3));
        EXPECT_NE(g.GetRegionAt(kLayer, 12, 28), g.GetRegionAt(kLayer, 44, 28));
        // A gap of three tiles (so the rebuild's slope closing leaves one open
        // tile) at tile offset `offset` of block row 3, opened through the map's
        // own rebuild with graph updates on.
        map.SetGraphUpdates(true);
        map.BeginUpdate();
        for (int y = 24 + offset - 1; y <= 24 + offset + 1; ++y)
            Raise(28, y, 0);
        map.RebuildArea(27, 29, 24 + offset - 1, 24 + offset + 1);
        map.EndUpdate();
        ExpectSymmetric(g);
        EXPECT_EQ(g.Region(kLayer, 1, 3), g.Region(kLayer, 5, 3)) << "offset " << offset;
        EXPECT_EQ(g.GetRegionAt(kLayer, 12, 28), g.GetRegionAt(kLayer, 44, 28)) << "offset " << offset;
        // The refreshed graph equals a rebuild of the whole grid.
        const std::vector<std::uint8_t> refreshed = GraphBytes();
        g.RebuildAll(&map);
        EXPECT_EQ(GraphBytes(), refreshed) << "offset " << offset;
        map.Reset();
    }
}

TEST_F(PathSearchTest, ALinkPresentOneWayIsGoneBothWaysAfterFinishing) {
    Build(1, 1);
    CPathFinder& g = map.GetPathFinder();
    ASSERT_GE(g.Link(kLayer, 3, 3, 7), 0);
    g.SetLink(kLayer, 3, 3, 7, -1);
    g.FinishLinks();
    EXPECT_EQ(g.Link(kLayer, 4, 3, 3), -1);
    g.SetLink(kLayer, 3, 3, 7, 90);
    g.SetLink(kLayer, 4, 3, 3, 70);
    g.FinishLinks();
    EXPECT_EQ(g.Link(kLayer, 3, 3, 7), 70);
    EXPECT_EQ(g.Link(kLayer, 4, 3, 3), 70);
}

TEST_F(PathSearchTest, GraphLoadRefusesWhatTheMapCannotUseAndKeepsTheOldGraph) {
    Build(1, 1);
    const std::vector<std::uint8_t> good = GraphBytes();
    ASSERT_EQ(good.size(), 8u + 8u * 8u * 8u * 19u);
    auto withSize = [&](std::int32_t w, std::int32_t h) {
        std::vector<std::uint8_t> b = good;
        for (int i = 0; i < 4; ++i) {
            b[std::size_t(i)] = std::uint8_t(std::uint32_t(w) >> (8 * i));
            b[std::size_t(4 + i)] = std::uint8_t(std::uint32_t(h) >> (8 * i));
        }
        return b;
    };
    // First row of layer 0: links at 8.., centres at 8 + 8*16, regions after.
    std::vector<std::uint8_t> badCentre = good, badLink = good, altered = good;
    badCentre[8 + 8 * 16 + 2] = 0x38;
    badLink[8 + 2 * 5] = 0xFE;
    badLink[8 + 2 * 5 + 1] = 0xFF;
    std::vector<std::uint8_t> shortStream(good.begin(), good.end() - 1);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"W 0", withSize(0, 8)},
        {"W 257", withSize(257, 8)},
        {"H 300", withSize(8, 300)},
        {"W of another map", withSize(9, 8)},
        {"H of another map", withSize(8, 16)},
        {"centre 8", badCentre},
        {"link -2", badLink},
        {"short", shortStream},
        {"empty", {}},
    };
    // A different graph is loaded first, so a refused load can be seen to keep it.
    altered[8 + 8 * 16 + 2] = 0x55;
    ASSERT_TRUE(LoadGraph(altered));
    for (const Case& c : cases) {
        EXPECT_FALSE(LoadGraph(c.bytes)) << c.name;
        EXPECT_EQ(GraphBytes(), altered) << c.name;
    }
    EXPECT_TRUE(LoadGraph(good));
    EXPECT_EQ(GraphBytes(), good);
}

TEST_F(PathSearchTest, WrittenGraphsLoadSaveBackAndSteerTheBlockSearch) {
    Build(1, 1);
    // Links of 1 along one lane make the search follow it over the cheaper-looking field.
    aigraphwriter::AIGraphFields lane = aigraphwriter::OpenGraph(8, 8, 500);
    for (int bx = 1; bx < 6; ++bx) {
        lane.links[kLayer][(std::size_t(5) * 8 + std::size_t(bx)) * 8 + 6] = 1;     // east
        lane.links[kLayer][(std::size_t(5) * 8 + std::size_t(bx + 1)) * 8 + 2] = 1; // west
    }
    const std::vector<std::uint8_t> bytes = aigraphwriter::BuildAIGraph(lane);
    ASSERT_TRUE(LoadGraph(bytes));
    EXPECT_EQ(GraphBytes(), bytes);
    CPathPointList path;
    ASSERT_TRUE(map.GetPathFinder().FindBlockPath(kLayer, 12, 44, 52, 44, path, {}));
    for (const PathPoint& p : path.Points())
        EXPECT_EQ(p.y, 5) << p.x;
    // An unlinked graph finds nothing between blocks more than one apart.
    ASSERT_TRUE(LoadGraph(aigraphwriter::BuildAIGraph(aigraphwriter::UnlinkedGraph(8, 8))));
    EXPECT_FALSE(map.GetPathFinder().FindBlockPath(kLayer, 12, 12, 52, 52, path, {}));
}

TEST_F(PathSearchTest, BlockPathsRunThroughLinkedBlocksAroundBlockedOnes) {
    // A wall along tile row 28 with a gap at tiles 44..50 (block column 5 or 6).
    std::vector<std::pair<int, int>> wall;
    for (int x = 0; x < 64; ++x)
        if (x < 44 || x > 50)
            wall.push_back({x, 28});
    Build(1, 1, wall);
    CPathFinder& g = map.GetPathFinder();
    struct Case {
        int sx, sy, gx, gy;
        std::vector<BlockPair> blocked;
        bool found;
    };
    const Case cases[] = {
        {12, 12, 12, 44, {}, true},
        {12, 12, 14, 14, {}, true}, // same block
        {12, 12, 12, 44, {{5, 3}}, true},
        {12, 12, 12, 44, {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}}, false},
        {12, 12, 1, 1, {}, false}, // goal on the closed border
    };
    for (const Case& c : cases) {
        CPathPointList path;
        path.AddTail(-7, -7);
        const std::uint64_t before0 = g.GetExpandedCount(0), before1 = g.GetExpandedCount(1);
        EXPECT_EQ(g.FindBlockPath(kLayer, c.sx, c.sy, c.gx, c.gy, path, c.blocked), c.found)
            << c.gx << "," << c.gy << " blocked " << c.blocked.size();
        EXPECT_LE(g.GetExpandedCount(0) - before0, 64u);
        EXPECT_LE(g.GetExpandedCount(1) - before1, 64u);
        if (!c.found) {
            ASSERT_EQ(path.Size(), 1u);
            EXPECT_EQ(path.Front().x, -7);
            continue;
        }
        ASSERT_FALSE(path.Empty());
        EXPECT_LE(std::abs(path.Front().x - c.sx / 8), 1);
        EXPECT_LE(std::abs(path.Front().y - c.sy / 8), 1);
        EXPECT_LE(std::abs(path.Back().x - c.gx / 8), 1);
        EXPECT_LE(std::abs(path.Back().y - c.gy / 8), 1);
        for (std::size_t i = 0; i < path.Size(); ++i) {
            for (const BlockPair& b : c.blocked)
                EXPECT_FALSE(path[i].x == b.bx && path[i].y == b.by);
            if (i == 0)
                continue;
            const int d = DirectionOf(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
            ASSERT_NE(d, 0);
            EXPECT_GE(g.Link(kLayer, path[i - 1].x, path[i - 1].y, d), 0);
        }
    }
    // A search leaves no trace: the same question gives the same answer.
    CPathPointList a, b;
    ASSERT_TRUE(g.FindBlockPath(kLayer, 12, 12, 12, 44, a, {}));
    ASSERT_TRUE(g.FindBlockPath(kLayer, 12, 12, 12, 44, b, {}));
    EXPECT_EQ(a.Size(), b.Size());
}

TEST_F(PathSearchTest, TheBlockSearchExpandsEachBlockAtMostOncePerFrontOnAMaze) {
    // A serpentine of walls every 16 tiles with alternating gaps: many blocks, one long way.
    ASSERT_EQ(Load(FlatZone(2, 2)), 1);
    for (int row = 1; row < 8; ++row) {
        const int y = row * 16;
        for (int x = 0; x < 128; ++x)
            if ((row & 1) ? x < 112 : x > 15)
                Raise(x, y);
    }
    map.RebuildArea(0, 127, 0, 127);
    CPathFinder& g = map.GetPathFinder();
    g.RebuildAll(&map);
    CPathPointList path;
    const std::uint64_t before0 = g.GetExpandedCount(0), before1 = g.GetExpandedCount(1);
    ASSERT_TRUE(g.FindBlockPath(kLayer, 8, 8, 8, 120, path, {}));
    const std::uint64_t blocks = std::uint64_t(g.GetWidth()) * std::uint64_t(g.GetHeight());
    EXPECT_LE(g.GetExpandedCount(0) - before0, blocks);
    EXPECT_LE(g.GetExpandedCount(1) - before1, blocks);
    EXPECT_GT(path.Size(), 40u);
}

// ---- whole routes --------------------------------------------------------

// The walk a route planner makes: the block corridor, then the tile search from
// the start through each corridor block's centre to the goal, one window a leg.
bool WalkRoute(CAIMap& map, int layer, int sx, int sy, int gx, int gy, CPathPointList& route) {
    CPathFinder& g = map.GetPathFinder();
    CPathPointList blocks;
    if (!g.FindBlockPath(layer, sx, sy, gx, gy, blocks, {}))
        return false;
    std::vector<std::pair<int, int>> stops;
    for (const PathPoint& b : blocks.Points()) {
        const int c = g.Centre(layer, b.x, b.y);
        stops.push_back({b.x * 8 + (c & 15), b.y * 8 + (c >> 4)});
    }
    stops.push_back({gx, gy});
    CTileSearch search;
    search.Init(&map, false);
    route.Clear();
    route.AddTail(sx, sy);
    int x = sx, y = sy;
    for (const auto& [tx, ty] : stops) {
        if (tx == x && ty == y)
            continue;
        const int mx = (28 - std::abs(tx - x)) / 2, my = (28 - std::abs(ty - y)) / 2;
        if (mx < 0 || my < 0)
            return false;
        if (!search.SetupForLayer(layer, std::min(x, tx) - mx, std::min(y, ty) - my, std::max(x, tx) + mx,
                                  std::max(y, ty) + my, x, y) ||
            !search.RunUntil(tx, ty))
            return false;
        CPathPointList leg;
        search.TracePath(tx, ty, leg);
        if (leg.Empty() || !leg.Front().SamePlace(route.Back()))
            return false;
        for (std::size_t i = 1; i < leg.Size(); ++i)
            route.AddTail(leg[i].x, leg[i].y);
        search.Reset();
        x = tx;
        y = ty;
    }
    return true;
}

TEST_F(PathSearchTest, RefinedAndSmoothedRoutesAreOpenChainsNeverCheaperThanTheOptimum) {
    ASSERT_EQ(Load(FlatZone(2, 2)), 1);
    std::mt19937 rng(23);
    StepCostContext ctx;
    int walked = 0, smoothedCount = 0;
    for (int round = 0; round < 6; ++round) {
        RandomTerrain(rng, 6 + 3 * round);
        map.GetPathFinder().RebuildAll(&map);
        const int layer = kLayer;
        map.GetStepCostContext(layer, ctx);
        const int clearanceValue = CAIMap::GetLayerClearanceValue(layer);
        // The cost of a tile chain by the step rule of the reference; -1 when a step is shut.
        auto chainCost = [&](const CPathPointList& r) -> long long {
            long long sum = 0;
            for (std::size_t i = 1; i < r.Size(); ++i) {
                const int dx = r[i].x - r[i - 1].x, dy = r[i].y - r[i - 1].y;
                if (DirectionOf(dx, dy) == 0)
                    return -1;
                const long long k = ReferenceStep(ctx, clearanceValue, r[i - 1].x, r[i - 1].y, r[i].x, r[i].y,
                                                  (dx && dy) ? 1448 : 1024);
                if (k < 0)
                    return -1;
                sum += k;
            }
            return sum;
        };
        std::uniform_int_distribution<int> at(4, map.GetWidth() - 5);
        for (int pair = 0; pair < 12; ++pair) {
            const int sx = at(rng), sy = at(rng), gx = at(rng), gy = at(rng);
            if (map.GetCode(sx, sy, layer) == 0 || map.GetCode(gx, gy, layer) == 0)
                continue;
            const auto optimum = Reference(layer, false, 0, 0, map.GetWidth() - 1, map.GetHeight() - 1, sx, sy);
            const auto best = optimum.find({gx, gy});
            CPathPointList route;
            const bool found = WalkRoute(map, layer, sx, sy, gx, gy, route);
            SCOPED_TRACE(testing::Message() << "round " << round << " " << sx << "," << sy << " -> " << gx << ","
                                            << gy);
            if (!found)
                continue;
            // A route found is a route the reference finds too, and never cheaper.
            ASSERT_NE(best, optimum.end());
            ++walked;
            ASSERT_TRUE(route.Front().SamePlace(PathPoint{std::int16_t(sx), std::int16_t(sy), 0, 0}));
            ASSERT_TRUE(route.Back().SamePlace(PathPoint{std::int16_t(gx), std::int16_t(gy), 0, 0}));
            const long long cost = chainCost(route);
            ASSERT_GE(cost, 0);
            EXPECT_GE(cost, best->second);
            // Smoothing by the map's own smoother keeps an open chain between the same ends.
            const int smoothed = map.GetSmoother().SmoothFor(ctx, layer, clearanceValue, map, route, 1 + pair, 0.0f);
            EXPECT_LE(map.GetSmoother().GetPassCount(), CPathSmoother::kMaxPasses);
            if (smoothed == kUnreachable)
                continue;
            ++smoothedCount;
            ASSERT_TRUE(route.Front().SamePlace(PathPoint{std::int16_t(sx), std::int16_t(sy), 0, 0}));
            ASSERT_TRUE(route.Back().SamePlace(PathPoint{std::int16_t(gx), std::int16_t(gy), 0, 0}));
            for (std::size_t i = 1; i < route.Size(); ++i) {
                ASSERT_NE(DirectionOf(route[i].x - route[i - 1].x, route[i].y - route[i - 1].y), 0);
                const AITile& a = map.Tile(route[i - 1].x, route[i - 1].y);
                const AITile& b = map.Tile(route[i].x, route[i].y);
                EXPECT_FALSE(b.clearance > clearanceValue && b.clearance >= a.clearance);
                EXPECT_GE(ctx.stepCost[map.GetCode(route[i].x, route[i].y, layer)], 0);
            }
        }
    }
    EXPECT_GT(walked, 10);
    EXPECT_GT(smoothedCount, 5);
}

TEST_F(PathSearchTest, ASerpentineOfAllBlocksOnTheLargestGridIsFoundWithinTheBounds) {
    // 256 x 256 blocks whose rows are joined only at alternate ends, every link
    // 32,767: the one way visits every block, and its cost comes within a
    // hair of the largest int.
    ASSERT_EQ(Load(FlatZone(32, 32)), 1);
    CPathFinder& g = map.GetPathFinder();
    ASSERT_EQ(g.GetWidth(), kMaxGraphSide);
    ASSERT_EQ(g.GetHeight(), kMaxGraphSide);
    const int side = kMaxGraphSide;
    aigraphwriter::AIGraphFields graph = aigraphwriter::OpenGraph(side, side, 32767);
    for (int by = 0; by < side; ++by)
        for (int bx = 0; bx < side; ++bx)
            for (int d = 1; d <= 8; ++d) {
                if (kDirDy[d] == 0)
                    continue;
                const int upper = kDirDy[d] > 0 ? by : by - 1; // the row above the crossing
                const int joint = (upper & 1) ? 0 : side - 1;
                if (kDirDx[d] == 0 && bx == joint)
                    continue;
                graph.links[kLayer][(std::size_t(by) * side + std::size_t(bx)) * 8 + std::size_t(d - 1)] = -1;
            }
    ASSERT_TRUE(LoadGraph(aigraphwriter::BuildAIGraph(graph)));
    CPathPointList path;
    const std::uint64_t before0 = g.GetExpandedCount(0), before1 = g.GetExpandedCount(1);
    // From block (0, 0) to block (0, 255): the start's tile search may seed the
    // rows beside it directly, so all but a few rows are on the way.
    ASSERT_TRUE(g.FindBlockPath(kLayer, 3, 3, 3, side * 8 - 5, path, {}));
    const std::uint64_t blocks = std::uint64_t(side) * std::uint64_t(side);
    EXPECT_LE(g.GetExpandedCount(0) - before0, blocks);
    EXPECT_LE(g.GetExpandedCount(1) - before1, blocks);
    EXPECT_GT(path.Size(), blocks - 4 * side);
    for (std::size_t i = 1; i < path.Size(); ++i) {
        const int d = DirectionOf(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
        ASSERT_NE(d, 0) << i;
        ASSERT_GE(g.Link(kLayer, path[i - 1].x, path[i - 1].y, d), 0) << path[i - 1].x << "," << path[i - 1].y;
    }
}

// ---- kept window searches ------------------------------------------------

struct WindowAnswers {
    std::vector<std::tuple<int, int, int>> forward, reverse;
    bool marked = false;
    std::vector<std::uint8_t> marks;
    bool operator==(const WindowAnswers&) const = default;
};

// What GetReachableBlocks (both ways) and MarkRegionArea answer from (x, y)
// through `finder` on the map; the marks are the direction bytes of the
// window, cleared before.
WindowAnswers AskWindows(CAIMap& map, CPathFinder& finder, int layer, int x, int y, int region) {
    WindowAnswers a;
    std::vector<ReachableBlock> blocks;
    finder.GetReachableBlocks(layer, false, x, y, blocks);
    for (const ReachableBlock& b : blocks)
        a.forward.emplace_back(b.bx, b.by, b.cost);
    finder.GetReachableBlocks(layer, true, x, y, blocks);
    for (const ReachableBlock& b : blocks)
        a.reverse.emplace_back(b.bx, b.by, b.cost);
    const int x0 = (x / 8) * 8 - 8, y0 = (y / 8) * 8 - 8;
    for (int ty = y0; ty < y0 + 24; ++ty)
        for (int tx = x0; tx < x0 + 24; ++tx)
            if (map.IsInside(tx, ty))
                map.DirectionByte(tx, ty) = 0;
    a.marked = finder.MarkRegionArea(layer, x, y, region);
    for (int ty = y0; ty < y0 + 24; ++ty)
        for (int tx = x0; tx < x0 + 24; ++tx)
            a.marks.push_back(map.IsInside(tx, ty) ? map.DirectionByte(tx, ty) : 0xEE);
    return a;
}

TEST_F(PathSearchTest, KeptWindowSearchesFollowTheTilesAroundTheStart) {
    constexpr int kX = 20, kY = 21;
    const std::uint32_t layerBits = 0xFu << (4 * kLayer);
    const auto ring = [&](int radius, const std::function<void(AITile&)>& change) {
        for (int y = kY - radius; y <= kY + radius; ++y)
            for (int x = kX - radius; x <= kX + radius; ++x)
                if (std::max(std::abs(x - kX), std::abs(y - kY)) == radius)
                    change(map.Tile(x, y));
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        bool answersChange; // the change lies in what the search reads
    };
    const std::vector<Case> cases = {
        {"a wall of height steps round the start", [&] { ring(3, [](AITile& t) { t.height = kWall; }); },
         true},
        {"the layer's code shut round the start",
         [&] { ring(2, [&](AITile& t) { t.layers &= ~layerBits; }); }, true},
        {"a low hill by the start", [&] { ring(1, [](AITile& t) { t.height = 30; }); }, true},
        {"another layer's code round the start",
         [&] { ring(2, [&](AITile& t) { t.layers ^= 0xFu << (4 * (kLayer + 1)); }); }, false},
        {"a wall beyond the window", [&] { Raise(50, 50); }, false},
        {"clearance round the start", [&] { ring(1, [](AITile& t) { t.clearance = 250; }); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(1, 1);
        CPathFinder& finder = map.GetPathFinder();
        const int region = finder.Region(kLayer, kX / 8, kY / 8);
        const WindowAnswers before = AskWindows(map, finder, kLayer, kX, kY, region);
        ASSERT_FALSE(before.forward.empty());
        ASSERT_TRUE(before.marked);
        // Asked again over the same ground: answered from the kept costs.
        const CWindowSearchCache& kept = ThreadWindowSearchCache();
        const std::uint64_t hits = kept.GetHits();
        EXPECT_EQ(AskWindows(map, finder, kLayer, kX, kY, region), before);
        EXPECT_EQ(kept.GetHits(), hits + 3);

        c.change();
        const WindowAnswers after = AskWindows(map, finder, kLayer, kX, kY, region);
        // A thread of its own keeps nothing yet, so it answers afresh.
        WindowAnswers afresh;
        std::thread([&] { afresh = AskWindows(map, finder, kLayer, kX, kY, region); }).join();
        EXPECT_EQ(after, afresh);
        // The region marks reuse the reverse search just asked for.
        if (c.answersChange) {
            EXPECT_NE(after, before);
            EXPECT_EQ(kept.GetHits(), hits + 4);
        } else {
            EXPECT_EQ(after, before);
            EXPECT_EQ(kept.GetHits(), hits + 6);
        }
        map.Reset();
    }
}

TEST_F(PathSearchTest, AFullStoreOfWindowSearchesStartsAfreshAndStillAnswersExactly) {
    // Hills make every start's costs its own.
    Build(1, 1);
    std::mt19937 rng(41);
    RandomTerrain(rng, 10);
    map.GetPathFinder().RebuildAll(&map);
    CPathFinder& finder = map.GetPathFinder();
    const CWindowSearchCache& kept = ThreadWindowSearchCache();
    const auto ask = [&](int x, int y) {
        std::vector<ReachableBlock> blocks;
        std::vector<std::tuple<int, int, int>> out;
        for (bool reverse : {false, true}) {
            finder.GetReachableBlocks(kLayer, reverse, x, y, blocks);
            for (const ReachableBlock& b : blocks)
                out.emplace_back(b.bx, b.by, b.cost);
            out.emplace_back(-1, -1, -1);
        }
        return out;
    };
    // Two searches a start over more starts than the store keeps: it fills
    // and is emptied at least once on the way.
    std::vector<std::pair<int, int>> starts;
    for (int y = 8; y < 56; ++y)
        for (int x = 8; x < 56; ++x)
            starts.emplace_back(x, y);
    ASSERT_GT(2 * starts.size(), CWindowSearchCache::kMaxEntries);
    std::vector<std::vector<std::tuple<int, int, int>>> first;
    for (const auto& [x, y] : starts)
        first.push_back(ask(x, y));
    // Asked again in the same order, the oldest were dropped with the
    // emptied store, the newest are still kept, and every answer is the
    // one a thread with an empty store gives.
    const std::uint64_t hits = kept.GetHits();
    const std::vector<std::size_t> probes = {0, 1, starts.size() / 2, starts.size() - 2, starts.size() - 1};
    for (std::size_t i : probes) {
        SCOPED_TRACE(i);
        const auto [x, y] = starts[i];
        std::vector<std::tuple<int, int, int>> afresh;
        std::thread([&] { afresh = ask(x, y); }).join();
        EXPECT_EQ(afresh, first[i]);
        EXPECT_EQ(ask(x, y), first[i]);
    }
    EXPECT_GT(kept.GetHits(), hits);
    EXPECT_LT(kept.GetHits(), hits + 2 * probes.size());
}

TEST_F(PathSearchTest, FreePlacesNearAPointStayInItsRegion) {
    std::vector<std::pair<int, int>> wall;
    for (int y = 0; y < 64; ++y)
        wall.push_back({28, y});
    Build(1, 1, wall);
    TestUnit unit;
    unit.layer = kLayer;
    unit.radius = 0.4f;
    // The place asked for lies beyond the wall: the free place found stays on the start's side.
    Vector3 target{15.0f, 16.0f, 0.0f};
    ASSERT_TRUE(map.FindFreePlaceNear(&unit, Vector3{8.0f, 16.0f, 0.0f}, target));
    EXPECT_LT(target.x, 14.0f);
}

} // namespace
} // namespace aimaptest
