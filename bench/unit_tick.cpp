// One server tick of 300 units following routes on a flat written AI map,
// with their brains quiet: every unit's server half runs its segment (order
// step, route following in the sector grid, running check, animation clock).
// A unit that arrives is sent back, so every unit keeps following a route.
// Reference in the same run: the bare motion-plan evaluations of the same
// units' routes over the same ticks. Goal: at most 2 ms a tick on one core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "ai/ai_map.h"
#include "ai/motion_plan.h"
#include "ai/route.h"
#include "ai/sector_grid.h"
#include "foundation/base_manager.h"
#include "foundation/random.h"
#include "units/unit.h"
#include "units/unit_server.h"
#include "writers/aiinfo_writer.h"
#include "writers/map_archive_writer.h"

namespace {

constexpr int kUnits = 300;
constexpr int kTicks = 200;

class BenchUnits : public CBaseManager {
public:
    CBaseObject* CreateInstant(int) override { return new CUnit; }
    const char* GetClassName() const override { return "BenchUnits"; }
    int GetClassCode() const override { return 904; }
};

class BenchWorld : public IUnitServerWorld {
public:
    std::int32_t GetTick() const override { return tick; }
    bool IsPaused() const override { return false; }
    CAIMap* GetAIMap() override { return map; }
    IRouteObjects* GetRouteObjects() override { return nullptr; }
    int CountUnits() override { return kUnits; }
    std::int32_t tick = 100;
    CAIMap* map = nullptr;
};

BenchWorld* g_world = nullptr;

struct Zone {
    std::filesystem::path dir;
    CAIMap map;
    BenchWorld world;
    BenchUnits manager;
    std::vector<CUnit*> units;
    std::vector<std::unique_ptr<CUnitServer>> halves;
    std::vector<Vector3> homes, goals;

    Zone() {
        dir = std::filesystem::temp_directory_path() / ("morvaith_bench_units_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        mapwriter::ArchiveFields archive = mapwriter::FlatArchive(2, 2, 0);
        archive.map.maxHeight = 5.11f;
        mapwriter::WriteArchive(archive, (dir / "zone.mpr").string());
        aiinfowriter::AiInfoFields info;
        info.types = {{"0", "Grass", 1024, 1, 100, 100, 100}, {"7", "Road", 1228, 1, 100, 100, 110}};
        aiinfowriter::WriteAiInfoPack(info, (dir / "aiinfo.res").string());
        if (map.Load((dir / "zone.mpr").string(), dir.string() + "/") != 1) {
            std::fprintf(stderr, "the written AI map did not load\n");
            std::exit(1);
        }
        map.RebuildArea(0, map.GetWidth() - 1, 0, map.GetHeight() - 1);
        map.GetPathFinder().RebuildAll(&map);
        world.map = &map;
        g_world = &world;
        SetUnitServerWorldLocator([](CBaseManager*) -> IUnitServerWorld* { return g_world; });
        map.SetCurrentTick(world.tick);

        // 20 x 15 units in the lower half, each walking up its own lane into
        // the upper half and back, so that the lanes do not cross.
        const float side = float(map.GetWidth()) * 0.5f;
        for (int i = 0; i < kUnits; ++i) {
            const float x = side * 0.1f + float(i % 20) * side * 0.04f;
            const float y = side * 0.05f + float(i / 20) * side * 0.025f;
            auto* unit = static_cast<CUnit*>(manager.RegisterInstant(50, -1));
            unit->AddRef();
            CUnitStats stats;
            stats.speed = 1.0f;
            stats.gait[0] = stats.gait[1] = stats.gait[2] = 0.3f;
            stats.gait[3] = 0.5f;
            stats.layerUpright = stats.layerPosture0 = stats.layerPosture1 = 3;
            unit->SetUnitStats(stats);
            unit->SetLocalPosition({x, y, 0.0f});
            unit->SetPosture(kPostureStanding, kPostureStanding);
            halves.push_back(std::make_unique<CUnitServer>());
            CUnitServer& half = *halves.back();
            half.AddRef();
            half.Init();
            unit->SetUnitHalf(&half);
            unit->UpdateFootprint();
            map.GetSectorGrid().AddObject(unit);
            half.ReadPostureState();
            units.push_back(unit);
            homes.push_back({x, y, 0.0f});
            goals.push_back({x, y + side * 0.5f, 0.0f});
            half.OrderMoveTo(goals.back(), (i % 20) % 3 == 0, false, kUsualRouteLimit);
        }
    }
    ~Zone() {
        for (CUnit* unit : units) {
            map.GetSectorGrid().RemoveObject(unit);
            unit->SetUnitHalf(nullptr);
            unit->Release();
        }
        SetUnitServerWorldLocator(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    // One server tick of every unit; arrivals turn back.
    void Tick() {
        ++world.tick;
        map.SetCurrentTick(world.tick);
        for (std::size_t i = 0; i < units.size(); ++i) {
            CUnitServer& half = *halves[i];
            half.Segment();
            if (half.GetActionState() == kActionStandIdle && half.GetPendingOrder().type == kOrderNone) {
                std::swap(homes[i], goals[i]);
                half.OrderMoveTo(goals[i], (i % 20) % 3 == 0, false, kUsualRouteLimit);
            }
        }
    }
    // Routes that started again this tick (plans, replans and stops).
    int Restarted() const {
        int n = 0;
        for (const auto& half : halves)
            n += half->GetRoute()->GetHeader().startTick == world.tick ? 1 : 0;
        return n;
    }
    int Moving() const {
        int n = 0;
        for (CUnit* unit : units)
            n += unit->IsMoving() ? 1 : 0;
        return n;
    }
};

Zone& TheZone() {
    static Zone zone;
    return zone;
}

double tickMs = 0.0, planMs = 0.0;
int movingSeen = 0;
double restartsSeen = 0.0;

void BM_UnitTick(benchmark::State& state) {
    Zone& zone = TheZone();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        int moving = 0;
        int restarts = 0;
        for (int t = 0; t < kTicks; ++t) {
            zone.Tick();
            moving += zone.Moving();
            restarts += zone.Restarted();
        }
        restartsSeen = double(restarts) / kTicks;
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        tickMs = ms / kTicks;
        movingSeen = moving / kTicks;
    }
}
BENCHMARK(BM_UnitTick)->Iterations(3)->Unit(benchmark::kMillisecond);

// The same units' routes and motion plans as they stand, evaluated over the
// same number of ticks.
void BM_BareMotionPlans(benchmark::State& state) {
    Zone& zone = TheZone();
    std::vector<CRoute> routes;
    std::vector<CMotionPlan> plans;
    for (std::size_t i = 0; i < zone.units.size(); ++i) {
        routes.push_back(*zone.halves[i]->GetRoute());
        plans.push_back(zone.units[i]->GetMotionPlan().plan);
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        float sum = 0.0f;
        for (int t = 0; t < kTicks; ++t)
            for (std::size_t u = 0; u < plans.size(); ++u) {
                MotionSample s;
                plans[u].EvaluateAt(nullptr, routes[u], zone.world.tick + t, s);
                sum += s.x;
            }
        benchmark::DoNotOptimize(sum);
        planMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                 kTicks;
    }
}
BENCHMARK(BM_BareMotionPlans)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf(
        "\n%d units, %d moving and %.1f routes started again a tick on average: %.3f ms a tick (goal: "
        "at most 2 ms); bare motion plans: %.3f ms a tick\n",
        kUnits, movingSeen, restartsSeen, tickMs, planMs);
    benchmark::Shutdown();
    return 0;
}
