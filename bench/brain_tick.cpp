// One server tick of 300 units under their brains on the sample zone: two
// hostile sides of 150 facing each other across the road, every second unit
// a patrol walking toward the other side and the rest guards, perception
// included (sight, hearing, the step traces of the walkers). Reference in the
// same run: the same zone with every brain quiet, so that the halves still
// tick and idle but no brain perceives or decides. The brains' share is the
// difference. Goal: at most 2 ms a tick on one core. Times are the thread's
// CPU time; each run also prints a digest of the world after every tick, so a
// speed-up that changes what the units do shows as another digest.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ai/unit_logic.h"
#include "ai/window_search_cache.h"
#include "foundation/error_report.h"
#include "foundation/state_digest.h"
#include "sample_world.h"
#include "writers/sample_mob.h"

namespace {

constexpr int kPerSide = 150;
constexpr int kWarmTicks = 20;
constexpr int kTicks = 100;
constexpr std::int32_t kFirstId = 1000;
constexpr const char* kCrowd = "crowd.mob";

// 15 columns and 10 rows a side, villagers south of the road, wolves north;
// every second unit a patrol to the road and back.
const benchworld::CrowdLayout kLayout{kFirstId, kPerSide};

ChunkFields Crowd() {
    std::vector<ChunkFields> records;
    for (int side : {writers::kSampleVillagerSide, writers::kSampleWolfSide})
        for (int i = 0; i < kPerSide; ++i) {
            mobwriter::UnitFields u = benchworld::CrowdMember(kLayout, side, i);
            benchworld::GiveCrowdBehaviour(kLayout, u, i);
            records.push_back(mobwriter::Unit(u));
        }
    return benchworld::HostileCrowdFile(records);
}

// The sample data the server world needs, and the crowd beside the zone.
benchworld::SampleData& TheData() {
    static benchworld::SampleData data("brain_tick");
    static const bool written = (data.WriteObjects(kCrowd, Crowd()), true);
    (void)written;
    return data;
}

// A server world on the crowd, seeded alike for both runs.
struct Zone {
    benchworld::World w;
    int brains = 0;

    explicit Zone(bool quiet) : w(TheData(), kCrowd, kZoneCommandLine) {
        for (int i = 0; i < 2 * kPerSide; ++i) {
            CUnitServer* half = w.Half(kFirstId + i);
            if (!half)
                continue;
            ++brains;
            // A quiet brain is let go of its unit: it neither perceives nor
            // decides, so the reference holds the halves' own work alone.
            if (quiet) {
                half->GetLogic().Reset();
                half->GetLogic().SetOwner(nullptr);
            }
        }
        for (int t = 0; t < kWarmTicks; ++t)
            w.world->Segment();
    }
    CUnit* Unit(int i) { return w.Unit(kFirstId + i); }
    // CPU milliseconds a tick over kTicks ticks; `moved` counts the units
    // that went more than a metre meanwhile, `digest` sums up the world
    // after each tick.
    double Run(int& moved, std::uint64_t& digest) {
        std::vector<Vector3> before(2 * kPerSide);
        for (int i = 0; i < 2 * kPerSide; ++i)
            if (CUnit* unit = Unit(i))
                before[std::size_t(i)] = unit->GetLocalPosition();
        CStateDigest worlds;
        double cpu = 0.0;
        for (int t = 0; t < kTicks; ++t) {
            const double start = benchworld::ThreadCpuMs();
            w.world->Segment();
            cpu += benchworld::ThreadCpuMs() - start;
            worlds.Add(w.world->Digest());
        }
        digest = worlds.Get();
        moved = 0;
        for (int i = 0; i < 2 * kPerSide; ++i)
            if (CUnit* unit = Unit(i)) {
                const Vector3 p = unit->GetLocalPosition(), q = before[std::size_t(i)];
                moved += (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) > 1.0f ? 1 : 0;
            }
        return cpu / kTicks;
    }
};

// The last run's figures of each kind; every run of a kind must end on the
// same digest, or the world is not repeating itself.
struct Figures {
    double ms = 0.0;
    int moved = 0;
    std::uint64_t digest = 0;
    bool repeatable = true;
    int runs = 0;
    void Take(double runMs, int runMoved, std::uint64_t runDigest) {
        if (runs > 0 && runDigest != digest)
            repeatable = false;
        ms = runMs;
        moved = runMoved;
        digest = runDigest;
        ++runs;
    }
};

Figures active, quiet;
int activeBrains = 0;

void BM_BrainsTick(benchmark::State& state) {
    for (auto _ : state) {
        Zone zone(false);
        activeBrains = zone.brains;
        int moved = 0;
        std::uint64_t digest = 0;
        const double ms = zone.Run(moved, digest);
        active.Take(ms, moved, digest);
    }
}
BENCHMARK(BM_BrainsTick)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_QuietBrainsTick(benchmark::State& state) {
    for (auto _ : state) {
        Zone zone(true);
        int moved = 0;
        std::uint64_t digest = 0;
        const double ms = zone.Run(moved, digest);
        quiet.Take(ms, moved, digest);
    }
}
BENCHMARK(BM_QuietBrainsTick)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    SetFatalHandler(ThrowingFatalHandler);
    TheData();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf(
        "\n%d units with brains: %.3f ms CPU a tick with the brains at work (%d units moved over %d ticks), "
        "%.3f ms with them quiet (%d moved); the brains' share %.3f ms (goal: at most 2 ms)\n",
        activeBrains, active.ms, active.moved, kTicks, quiet.ms, quiet.moved, active.ms - quiet.ms);
    std::printf("world digest over the ticks: %016llx with the brains at work%s, %016llx with them quiet%s\n",
                static_cast<unsigned long long>(active.digest),
                active.repeatable ? "" : " (NOT REPEATED BY EVERY RUN)",
                static_cast<unsigned long long>(quiet.digest),
                quiet.repeatable ? "" : " (NOT REPEATED BY EVERY RUN)");
    std::printf("window searches answered from kept costs over all runs: %llu\n",
                static_cast<unsigned long long>(ThreadWindowSearchCache().GetHits()));
    benchmark::Shutdown();
    return 0;
}
