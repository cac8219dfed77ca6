// Route planning on generated AI maps of 256 x 256 blocks (2,048 tiles a side),
// beside a textbook A* in the same run:
//   CAIMap::PlanRoute for a unit standing on the start tile, then
//       CAIMap::ContinueRoute batch by batch (the unit put at the end of each
//       batch) until the route is complete: the block corridor, the tile
//       refinement between block centres at most 32 way points a plan, the
//       smoothing and the hand-over to the motion
//   vs  A* with a binary heap over the same tiles, layer and clearance, the
//       same step rule and the octile heuristic scaled by the cheapest step.
// Maps: an open field with slopes and scattered walls, a corridor maze, and
// a goal walled in. Each repetition runs every pair, the two sides taking
// turns; printed per map: the median over repetitions of the processor time
// per route, nodes expanded, the walked route's cost beside A*'s optimum,
// the worst route, the largest single plan (one PlanRoute or ContinueRoute
// call: what one unit can cost one tick); then the speed ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "ai/ai_map.h"
#include "ai/ai_unit.h"
#include "ai/path_finder.h"
#include "ai/path_smoother.h"
#include "ai/route.h"
#include "ai/tile_search.h"
#include "mapobjects/map_object.h"
#include "writers/aiinfo_writer.h"
#include "writers/map_archive_writer.h"

namespace {

constexpr int kLayer = 3;
constexpr int kSectors = 32; // 64 tiles each
constexpr std::uint16_t kWall = 4000;
constexpr int kPairs = 6;
constexpr int kRepetitions = 5;

enum MapKind { kOpenField = 0, kMaze = 1, kWalledGoal = 2 };
const char* const kMapNames[] = {"open field", "maze", "walled-in goal"};

struct Pair {
    int sx, sy, gx, gy;
};

struct Figures {
    double seconds = 0.0, worst = 0.0, worstPlan = 0.0;
    std::uint64_t plans = 0, walks = 0;
    std::uint64_t searches = 0, expanded = 0;
    long long cost = 0, optimum = 0;
    int found = 0;
};

struct World {
    std::filesystem::path folder;
    CAIMap map;
    StepCostContext ctx;
    int clearanceValue = 0;
    std::vector<Pair> pairs;
};

void Shape(CAIMap& map, MapKind kind, std::mt19937& rng) {
    const int w = map.GetWidth(), h = map.GetHeight();
    std::uniform_int_distribution<int> pct(0, 999), hill(0, 60);
    for (int y = 3; y < h - 3; ++y)
        for (int x = 3; x < w - 3; ++x) {
            std::uint16_t v = std::uint16_t(hill(rng));
            if (kind == kOpenField && pct(rng) < 30)
                v = kWall;
            if (kind == kMaze && y % 64 == 32 && ((y / 64) & 1 ? x < w - 40 : x > 40))
                v = kWall;
            map.Tile(x, y).height = v;
        }
    if (kind == kWalledGoal)
        for (int i = 0; i <= 40; ++i) {
            const int c = w / 2 + 200;
            map.Tile(c - 20 + i, c - 20).height = kWall;
            map.Tile(c - 20 + i, c + 20).height = kWall;
            map.Tile(c - 20, c - 20 + i).height = kWall;
            map.Tile(c + 20, c - 20 + i).height = kWall;
        }
    map.RebuildArea(0, w - 1, 0, h - 1);
    map.GetPathFinder().RebuildAll(&map);
}

std::unique_ptr<World> MakeWorld(MapKind kind) {
    auto world = std::make_unique<World>();
    world->folder = std::filesystem::temp_directory_path() /
                    ("bench_path_search." + std::to_string(::getpid()) + "." + std::to_string(int(kind)));
    std::filesystem::create_directories(world->folder);
    mapwriter::ArchiveFields archive = mapwriter::FlatArchive(kSectors, kSectors, 0);
    archive.map.maxHeight = 5.11f;
    const std::string path = (world->folder / "zone.mpr").string();
    mapwriter::WriteArchive(archive, path);
    aiinfowriter::AiInfoFields info;
    info.types = {{"0", "Grass", 1024, 1, 100, 100, 100}, {"7", "Road", 1228, 1, 100, 100, 110}};
    aiinfowriter::WriteAiInfoPack(info, (world->folder / "aiinfo.res").string());
    CAIMap& map = world->map;
    if (map.Load(path, world->folder.string() + "/") != 1) {
        std::fprintf(stderr, "the generated map did not load: %s\n", map.GetLastError().c_str());
        std::exit(1);
    }
    std::mt19937 rng(101 + unsigned(kind));
    Shape(map, kind, rng);
    map.GetStepCostContext(kLayer, world->ctx);
    world->clearanceValue = CAIMap::GetLayerClearanceValue(kLayer);
    const int w = map.GetWidth();
    std::uniform_int_distribution<int> near(8, 400), far(w - 400, w - 9);
    while (int(world->pairs.size()) < kPairs) {
        Pair p{near(rng), near(rng), far(rng), far(rng)};
        if (kind == kWalledGoal) {
            p.gx = w / 2 + 200 + int(rng() % 30) - 15;
            p.gy = w / 2 + 200 + int(rng() % 30) - 15;
        }
        if (map.GetCode(p.sx, p.sy, kLayer) != 0 && map.GetCode(p.gx, p.gy, kLayer) != 0)
            world->pairs.push_back(p);
    }
    return world;
}

std::unique_ptr<World> worlds[3];

World& Get(MapKind kind) {
    if (!worlds[kind])
        worlds[kind] = MakeWorld(kind);
    return *worlds[kind];
}

// The step rule: the cost of entering (nx, ny) from (ex, ey), -1 when shut.
long long StepCost(const World& w, int ex, int ey, int nx, int ny, int base) {
    const CAIMap& map = w.map;
    if (!map.IsInside(nx, ny))
        return -1;
    const AITile& e = map.Tile(ex, ey);
    const AITile& n = map.Tile(nx, ny);
    if (n.clearance > w.clearanceValue && n.clearance >= e.clearance)
        return -1;
    const long long t = w.ctx.stepCost[(n.layers >> w.ctx.shift) & 0xF];
    const int d = int(n.height) - int(e.height);
    if (t < 0 || d < -511 || d > 511 || w.ctx.slopeCentre[d] < 0)
        return -1;
    return (((w.ctx.slopeCentre[d] * t) >> 10) * base) >> 10;
}

long long RouteCost(const World& w, const CPathPointList& route) {
    long long sum = 0;
    for (std::size_t i = 1; i < route.Size(); ++i) {
        const int dx = route[i].x - route[i - 1].x, dy = route[i].y - route[i - 1].y;
        const long long k = StepCost(w, route[i - 1].x, route[i - 1].y, route[i].x, route[i].y,
                                     (dx && dy) ? 1448 : 1024);
        if (DirectionOf(dx, dy) == 0 || k < 0)
            return -1;
        sum += k;
    }
    return sum;
}

// Textbook A*: binary heap, octile heuristic scaled by the cheapest step the
// map's tables allow. Answers the optimum (-1 when unreachable).
class AStar {
public:
    long long Run(const World& w, const Pair& p, std::uint64_t& expanded) {
        const CAIMap& map = w.map;
        const int width = map.GetWidth(), height = map.GetHeight();
        const std::size_t n = std::size_t(width) * std::size_t(height);
        g_.assign(n, INT64_MAX);
        closed_.assign(n, 0);
        long long cheapest = INT64_MAX;
        for (int t = 0; t < 16; ++t)
            for (int d = -511; d <= 511; ++d)
                if (w.ctx.stepCost[t] >= 0 && w.ctx.slopeCentre[d] >= 0)
                    cheapest = std::min<long long>(cheapest, (w.ctx.slopeCentre[d] * w.ctx.stepCost[t]) >> 10);
        const long long straight = (cheapest * 1024) >> 10, diagonal = (cheapest * 1448) >> 10;
        auto h = [&](int x, int y) {
            const long long dx = std::abs(x - p.gx), dy = std::abs(y - p.gy);
            return straight * (std::max(dx, dy) - std::min(dx, dy)) + diagonal * std::min(dx, dy);
        };
        using Item = std::pair<long long, std::uint32_t>;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
        const std::uint32_t start = std::uint32_t(p.sy * width + p.sx), goal = std::uint32_t(p.gy * width + p.gx);
        g_[start] = 0;
        open.push({h(p.sx, p.sy), start});
        while (!open.empty()) {
            const std::uint32_t i = open.top().second;
            open.pop();
            if (closed_[i])
                continue;
            closed_[i] = 1;
            ++expanded;
            if (i == goal)
                return g_[i];
            const int x = int(i) % width, y = int(i) / width;
            for (int d = 1; d <= 8; ++d) {
                const int nx = x + kDirDx[d], ny = y + kDirDy[d];
                if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                    continue;
                const long long k = StepCost(w, x, y, nx, ny, (kDirDx[d] && kDirDy[d]) ? 1448 : 1024);
                const std::uint32_t j = std::uint32_t(ny * width + nx);
                if (k < 0 || g_[i] + k >= g_[j])
                    continue;
                g_[j] = g_[i] + k;
                closed_[j] = 0;
                open.push({g_[j] + h(nx, ny), j});
            }
        }
        return -1;
    }

private:
    std::vector<long long> g_;
    std::vector<std::uint8_t> closed_;
};

// The unit that plans: layer 3, the radius of a person, no uniform cost.
class BenchUnit : public CMapObject, public IAIUnit {
public:
    const char* GetClassName() const override { return "CBenchUnit"; }
    int GetClassCode() const override { return kClassCodeUnit; }
    int GetAILayer() const override { return kLayer; }
    float GetAIRadius() const override { return 0.4f; }
    bool HasUniformCost() const override { return false; }
    bool UsesSecondPresenceLayer() const override { return false; }
    void GetMoveSpeeds(float& move, float& turn) const override {
        move = 0.3f;
        turn = 0.2f;
    }
    void PlaceOnTile(int x, int y) {
        SetLocalPosition(Vector3{(float(x) + 0.5f) * 0.5f, (float(y) + 0.5f) * 0.5f, 0.0f});
    }
};

double ThreadSeconds();

void Collect(const CRoute& r, CPathPointList& path) {
    for (const PathPoint& p : r.GetMotionPoints().Points())
        if (path.Empty() || !path.Back().SamePlace(p))
            path.PushTail(p);
}

// Plans the route and walks it batch by batch. True when the walk reached
// the goal tile. With `worstPlan`, each call is timed on its own: reading the
// thread's clock is a system call (about a microsecond and a half here, some
// 3,300 a maze route), so the walks whose time is compared with A* leave it
// out.
bool PlanWalk(CAIMap& map, BenchUnit& unit, const Pair& p, CPathPointList& path, double* worstPlan,
              std::uint64_t& plans) {
    unit.PlaceOnTile(p.sx, p.sy);
    CRoute route;
    path.Clear();
    double t0 = worstPlan ? ThreadSeconds() : 0.0;
    bool more = map.PlanRoute(&unit, Vector3{(float(p.gx) + 0.5f) * 0.5f, (float(p.gy) + 0.5f) * 0.5f, 0.0f},
                              route, 1.0e6f, 0.0f);
    if (worstPlan)
        *worstPlan = std::max(*worstPlan, ThreadSeconds() - t0);
    ++plans;
    if (!more)
        return false;
    Collect(route, path);
    for (int guard = 0; guard < 100000 && more; ++guard) {
        if (!route.GetMotionPoints().Empty())
            unit.PlaceOnTile(route.GetMotionPoints().Back().x, route.GetMotionPoints().Back().y);
        if (worstPlan)
            t0 = ThreadSeconds();
        more = map.ContinueRoute(&unit, route);
        if (worstPlan)
            *worstPlan = std::max(*worstPlan, ThreadSeconds() - t0);
        ++plans;
        if (more)
            Collect(route, path);
    }
    return !route.IsPartial() && !path.Empty() && path.Back().x == p.gx && path.Back().y == p.gy;
}

std::map<int, Figures> ours, reference;
// Per map, the time per search of each repetition, both sides.
std::map<int, std::vector<double>> oursRuns, referenceRuns;

// The searching thread's processor time: the machine is shared with other
// work, and both sides are measured the same way.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void Record(Figures& f, double seconds, std::uint64_t expanded, long long cost, long long optimum) {
    f.seconds += seconds;
    f.worst = std::max(f.worst, seconds);
    ++f.searches;
    f.expanded += expanded;
    if (cost >= 0 && optimum >= 0) {
        f.cost += cost;
        f.optimum += optimum;
        ++f.found;
    }
}

std::vector<long long> Optima(MapKind kind) {
    static std::map<int, std::vector<long long>> cache;
    auto it = cache.find(kind);
    if (it != cache.end())
        return it->second;
    World& w = Get(kind);
    AStar a;
    std::vector<long long> out;
    for (const Pair& p : w.pairs) {
        std::uint64_t e = 0;
        out.push_back(a.Run(w, p, e));
    }
    return cache[kind] = out;
}

// One repetition: every pair, our search and the A* taking turns, so that a
// change in the machine's load falls on both sides alike.
void BM_PathSearchAgainstAStar(benchmark::State& state) {
    const MapKind kind = MapKind(state.range(0));
    World& w = Get(kind);
    const std::vector<long long> optima = Optima(kind);
    BenchUnit unit;
    AStar a;
    Figures& f = ours[kind];
    Figures& r = reference[kind];
    f = {};
    r = {};
    oursRuns[kind].clear();
    referenceRuns[kind].clear();
    for (auto _ : state) {
        double oursTime = 0.0, referenceTime = 0.0;
        for (std::size_t k = 0; k < w.pairs.size(); ++k) {
            const Pair& p = w.pairs[k];
            CPathFinder& g = w.map.GetPathFinder();
            auto expandedSoFar = [&] {
                return g.GetExpandedCount(0) + g.GetExpandedCount(1) + w.map.GetForwardSearch().GetExpandedCount() +
                       w.map.GetReverseSearch().GetExpandedCount();
            };
            const std::uint64_t before = expandedSoFar();
            double t0 = ThreadSeconds();
            CPathPointList route;
            std::uint64_t plans = 0;
            const bool found = PlanWalk(w.map, unit, p, route, nullptr, plans);
            double seconds = ThreadSeconds() - t0;
            const long long cost = found ? RouteCost(w, route) : -1;
            Record(f, seconds, expandedSoFar() - before, cost, optima[k]);
            oursTime += seconds;
            benchmark::DoNotOptimize(route);

            std::uint64_t expanded = 0;
            t0 = ThreadSeconds();
            const long long optimum = a.Run(w, p, expanded);
            seconds = ThreadSeconds() - t0;
            Record(r, seconds, expanded, optimum, optimum);
            referenceTime += seconds;
            benchmark::DoNotOptimize(optimum);

            // The largest single plan, from a walk of its own in the first
            // repetition (the clock reads would weigh on the compared time).
            if (oursRuns[kind].empty()) {
                PlanWalk(w.map, unit, p, route, &f.worstPlan, f.plans);
                ++f.walks;
            }
        }
        oursRuns[kind].push_back(oursTime / double(w.pairs.size()));
        referenceRuns[kind].push_back(referenceTime / double(w.pairs.size()));
    }
    state.SetLabel(kMapNames[kind]);
    state.counters["ours_ms"] = Median(oursRuns[kind]) * 1e3;
    state.counters["astar_ms"] = Median(referenceRuns[kind]) * 1e3;
    state.counters["worst_plan_ms"] = f.worstPlan * 1e3;
    state.counters["plans/route"] = double(f.plans) / double(std::max<std::uint64_t>(1, f.walks));
    state.counters["expanded/search"] = double(f.expanded) / double(std::max<std::uint64_t>(1, f.searches));
    state.counters["astar_expanded/search"] = double(r.expanded) / double(std::max<std::uint64_t>(1, r.searches));
}
BENCHMARK(BM_PathSearchAgainstAStar)->DenseRange(0, 2)->Iterations(kRepetitions)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nprocessor time per route, median of %d interleaved repetitions of %d pairs\n", kRepetitions,
                kPairs);
    std::printf("map               ours ms   A* ms   A*/ours  nodes ours / A*    routes found  cost/optimum  "
                "worst ms (ours / A*)  largest plan ms  plans/route  goal 3x\n");
    for (int kind = 0; kind < 3; ++kind) {
        const Figures& o = ours[kind];
        const Figures& r = reference[kind];
        if (!o.searches || !r.searches)
            continue;
        const double a = Median(oursRuns[kind]), b = Median(referenceRuns[kind]);
        const double ratio = a > 0.0 ? b / a : 0.0;
        std::printf(
            "%-16s %8.2f %8.2f %8.2f  %8.0f / %-8.0f %5d of %-5llu %10.3f     %8.2f / %-8.2f   %14.3f  "
            "%11.1f  %s\n",
            kMapNames[kind], a * 1e3, b * 1e3, ratio, double(o.expanded) / double(o.searches),
            double(r.expanded) / double(r.searches), o.found, static_cast<unsigned long long>(o.searches),
            o.optimum > 0 ? double(o.cost) / double(o.optimum) : 0.0, o.worst * 1e3, r.worst * 1e3,
            o.worstPlan * 1e3, double(o.plans) / double(std::max<std::uint64_t>(1, o.walks)),
            ratio >= 3.0 ? "met" : "missed");
    }
    for (const auto& world : worlds)
        if (world) {
            std::error_code ec;
            std::filesystem::remove_all(world->folder, ec);
        }
    benchmark::Shutdown();
    return 0;
}
