// One server tick of 300 units following routes on a flat written AI map,
// with their brains quiet: every unit's server half runs its segment (order
// step, route following in the sector grid, running check, animation clock).
// A unit that arrives is sent back, so every unit keeps following a route.
// Reference in the same run: the bare motion-plan evaluations of the same
// units' routes over the same ticks. Goal: at most 2 ms a tick on one core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "ai/motion_plan.h"
#include "ai/route.h"
#include "units/walking_crowd.h"

namespace {

constexpr int kUnits = 300;
constexpr int kTicks = 200;

struct Zone {
    walking::Crowd crowd{"bench_units", 2};
    std::vector<Vector3> homes, goals;

    Zone() {
        // 20 x 15 units in the lower half, each walking up its own lane into
        // the upper half and back, so that the lanes do not cross.
        const float side = float(crowd.Map().GetWidth()) * 0.5f;
        for (int i = 0; i < kUnits; ++i) {
            const float x = side * 0.1f + float(i % 20) * side * 0.04f;
            const float y = side * 0.05f + float(i / 20) * side * 0.025f;
            crowd.Add({x, y, 0.0f});
            homes.push_back({x, y, 0.0f});
            goals.push_back({x, y + side * 0.5f, 0.0f});
            crowd.Half(std::size_t(i)).OrderMoveTo(goals.back(), (i % 20) % 3 == 0, false, kUsualRouteLimit);
        }
    }

    // One server tick of every unit; arrivals turn back.
    void Tick() {
        crowd.Tick();
        for (std::size_t i = 0; i < crowd.Units().size(); ++i) {
            if (crowd.IsIdle(i)) {
                std::swap(homes[i], goals[i]);
                crowd.Half(i).OrderMoveTo(goals[i], (i % 20) % 3 == 0, false, kUsualRouteLimit);
            }
        }
    }
    // Routes that started again this tick (plans, replans and stops).
    int Restarted() {
        int n = 0;
        for (std::size_t i = 0; i < crowd.Units().size(); ++i)
            n += crowd.Half(i).GetRoute()->GetHeader().startTick == crowd.GetTick() ? 1 : 0;
        return n;
    }
    int Moving() const {
        int n = 0;
        for (CUnit* unit : crowd.Units())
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
    for (std::size_t i = 0; i < zone.crowd.Units().size(); ++i) {
        routes.push_back(*zone.crowd.Half(i).GetRoute());
        plans.push_back(zone.crowd.Units()[i]->GetMotionPlan().plan);
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        float sum = 0.0f;
        for (int t = 0; t < kTicks; ++t)
            for (std::size_t u = 0; u < plans.size(); ++u) {
                MotionSample s;
                plans[u].EvaluateAt(nullptr, routes[u], zone.crowd.GetTick() + t, s);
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
