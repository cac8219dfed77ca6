// Motion plans of 1,000 walking units evaluated every tick for 1,000 ticks
// (CMotionPlan::EvaluateAt: cached cubic legs, searched forward), beside a
// plain piecewise-linear walk along the same segment points at the same
// speeds in the same run. Goal: at most 0.1 ms a tick on one core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "ai/motion_plan.h"
#include "ai/route.h"

namespace {

// Generates one fleet of routes and motion plans from a fixed seed and evaluates every unit at
// ticks 0 to 999. The linear walk reads its segments back from the same plans, so both sides
// follow the same points. Main first times each side once itself, then runs the registered
// benchmarks, and last prints its own two figures. The x positions are summed so that the
// optimiser cannot drop the work.
constexpr int kUnits = 1000;
constexpr int kTicks = 1000;
constexpr int kPoints = 120;

// The two vectors are parallel: plans[u] is built from routes[u] and must be evaluated with that
// same route.
struct Fleet {
    std::vector<CRoute> routes;
    std::vector<CMotionPlan> plans;
};

// Random walks of 8-neighbour steps that mostly keep their direction.
Fleet MakeFleet() {
    Fleet f;
    // The engine's sequence is fixed by the C++ standard, and plain remainders are used in place
    // of library distributions, so each run gets the same fleet.
    std::mt19937 rng(7);
    f.routes.resize(kUnits);
    f.plans.resize(kUnits);
    for (int u = 0; u < kUnits; ++u) {
        CRoute& r = f.routes[std::size_t(u)];
        // Starts lie in 100 to 899 and 119 steps follow, so recorded coordinates stay within -19
        // to 1018 and fit std::int16_t.
        int x = 100 + int(rng() % 800), y = 100 + int(rng() % 800);
        int d = 1 + int(rng() % 8);
        r.SetStanding(Vector3{(x + 0.5f) * 0.5f, (y + 0.5f) * 0.5f, 0}, Vector3{1, 0, 0}, 0);
        for (int i = 0; i < kPoints; ++i) {
            PathPoint p;
            p.x = std::int16_t(x);
            p.y = std::int16_t(y);
            p.speed = std::uint16_t(400 + rng() % 200);
            r.GetMotionPoints().PushTail(p);
            // One time in four the direction is drawn again as its lower neighbour, itself or its
            // upper neighbour, wrapping within 1 to 8. From d = 3 the draws 0, 1, 2 give 2, 3, 4;
            // from d = 1 the draw 0 gives 8.
            if (rng() % 4 == 0)
                d = 1 + (d + int(rng() % 3) + 6) % 8;
            x += kDirDx[d];
            y += kDirDy[d];
        }
        // Taken from the list because x and y have already moved one step past the last recorded
        // point.
        const PathPoint& last = r.GetMotionPoints().Back();
        r.SetMoveTarget(last.x + 0.5f, last.y + 0.5f);
        f.plans[std::size_t(u)].SetSpeeds(0.12f, 0.3f);
        f.plans[std::size_t(u)].BuildFromRoute(r);
    }
    return f;
}

Fleet& TheFleet() {
    static Fleet f = MakeFleet();
    return f;
}

double planMs = 0.0, linearMs = 0.0;

void BM_EvaluatePlans(benchmark::State& state) {
    Fleet& f = TheFleet();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int t = 0; t < kTicks; ++t)
            for (int u = 0; u < kUnits; ++u) {
                MotionSample s;
                // Every iteration goes back to t = 0 on the same plan objects that the previous
                // one left at t = 999.
                f.plans[std::size_t(u)].EvaluateAt(nullptr, f.routes[std::size_t(u)], t, s);
                sum += s.x;
            }
        benchmark::DoNotOptimize(sum);
    }
}
// An iteration covers 1,000 ticks, so 100 ms shown here corresponds to 0.1 ms a tick.
BENCHMARK(BM_EvaluatePlans)->Iterations(3)->Unit(benchmark::kMillisecond);

// The reference: position along the polyline of segment points, a cursor
// per unit moved forward as time passes.
void BM_LinearWalk(benchmark::State& state) {
    Fleet& f = TheFleet();
    for (auto _ : state) {
        // The cursors only move forward, so they must be zeroed whenever t starts again.
        std::vector<std::size_t> leg(kUnits, 0);
        std::vector<float> legStart(kUnits, 0.0f);
        float sum = 0.0f;
        for (int t = 0; t < kTicks; ++t)
            for (int u = 0; u < kUnits; ++u) {
                const auto& seg = f.plans[std::size_t(u)].GetSegments();
                std::size_t& j = leg[std::size_t(u)];
                // The time at which the unit enters segment j; it has to advance together with j.
                float& start = legStart[std::size_t(u)];
                // Stands when the loop runs out of legs: the unit has arrived and stays at the
                // last point.
                float x = seg.back().x;
                while (j + 1 < seg.size()) {
                    const float len = std::hypot(seg[j + 1].x - seg[j].x, seg[j + 1].y - seg[j].y);
                    const float end = start + len / seg[j].speed;
                    // With start = 10, a length of 0.6 and a speed of 0.12, end is 15, and t = 12
                    // gives a = 0.4. At t = end the unit is exactly on the next point. Several
                    // short legs can be passed in one tick.
                    if (end >= float(t)) {
                        const float a = (float(t) - start) / (end - start);
                        x = seg[j].x + a * (seg[j + 1].x - seg[j].x);
                        break;
                    }
                    start = end;
                    ++j;
                }
                sum += x;
            }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_LinearWalk)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Builds the fleet now, so that its construction stays out of both timed stretches.
    TheFleet();
    // Timed here as well, so the figure per tick is printed beside its reference.
    auto perTick = [](auto&& body) {
        const auto t0 = std::chrono::steady_clock::now();
        body();
        // Seconds times 1,000 over 1,000 ticks: a body that takes 0.08 s yields 0.08 ms a tick.
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() * 1e3 / kTicks;
    };
    Fleet& f = TheFleet();
    float sink = 0.0f;
    planMs = perTick([&] {
        for (int t = 0; t < kTicks; ++t)
            for (int u = 0; u < kUnits; ++u) {
                MotionSample s;
                f.plans[std::size_t(u)].EvaluateAt(nullptr, f.routes[std::size_t(u)], t, s);
                sink += s.x;
            }
    });
    linearMs = perTick([&] {
        std::vector<std::size_t> leg(kUnits, 0);
        std::vector<float> legStart(kUnits, 0.0f);
        for (int t = 0; t < kTicks; ++t)
            for (int u = 0; u < kUnits; ++u) {
                const auto& seg = f.plans[std::size_t(u)].GetSegments();
                std::size_t& j = leg[std::size_t(u)];
                float& start = legStart[std::size_t(u)];
                // A unit past its last leg adds nothing to the sum here, whereas BM_LinearWalk
                // adds its end position.
                while (j + 1 < seg.size()) {
                    const float len = std::hypot(seg[j + 1].x - seg[j].x, seg[j + 1].y - seg[j].y);
                    const float end = start + len / seg[j].speed;
                    if (end >= float(t)) {
                        sink += seg[j].x + (float(t) - start) / (end - start) * (seg[j + 1].x - seg[j].x);
                        break;
                    }
                    start = end;
                    ++j;
                }
            }
    });
    benchmark::DoNotOptimize(sink);
    benchmark::RunSpecifiedBenchmarks();
    // The verdict looks at the plan figure alone; the linear walk is printed for comparison.
    std::printf("\n%d moving units: plans %.4f ms a tick, linear walk %.4f ms a tick, goal 0.1 ms: %s\n", kUnits,
                planMs, linearMs, planMs <= 0.1 ? "met" : "missed");
    benchmark::Shutdown();
    return 0;
}
