// One tick of a script program on the sample zone: 300 running instances of
// a three-condition trigger over the zone's 300 units (alive, within reach of
// a point, hit points above a threshold; none ever fires) and 300 sleeping
// threads, beside the same three conditions computed by plain calls through
// the same world interface on the same units in the same run. The program
// runs on the server world's script host, as a zone's mission script does.
//
// Goal: the program's tick costs at most twenty plain passes; the per-tick
// time is also reported against the 5 ms a zone tick may take.
//
// Counters: us_per_tick, share_of_zone_tick (percent), times_plain.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "sample_world.h"
#include "script/script.h"
#include "world/world_script_runner.h"

namespace {

constexpr int kPerSide = 150;
constexpr int kUnits = 2 * kPerSide;
constexpr int kSleepers = 300;
constexpr std::int32_t kFirstId = 1000;
constexpr double kZoneTickUs = 5000.0;
constexpr const char* kCrowd = "crowd.mob";

// The crowd of the zone benchmarks, standing where it was placed.
const benchworld::CrowdLayout kLayout{};

benchworld::SampleData& TheData() {
    static benchworld::SampleData data("script_segment");
    static const bool written = [] {
        std::vector<ChunkFields> records;
        for (int side : {writers::kSampleVillagerSide, writers::kSampleWolfSide})
            for (int i = 0; i < kPerSide; ++i)
                records.push_back(mobwriter::Unit(benchworld::CrowdMember(kLayout, side, i)));
        data.WriteObjects(kCrowd, benchworld::HostileCrowdFile(records));
        return true;
    }();
    (void)written;
    return data;
}

std::string ProgramText() {
    std::string text = "DeclareScript Watch( u : object )\n"
                       "Script Watch( if ( IsAlive(u) IsLess(DistanceUnitPoint(u, 10, 10), 5) IsGreater(HP(u), 5) )\n"
                       "  then ( KillScript() ) )\n"
                       "WorldScript(\n";
    for (int i = 0; i < kUnits; ++i)
        text += "  Watch(GetObject(" + std::to_string(kFirstId + i) + "))\n";
    text += "  Sleep(100000000) )\n";
    return text;
}

struct Zone {
    benchworld::World w{TheData(), kCrowd, kZoneGame};
    CWorldScriptHost host{*w.world};
    std::vector<CBaseObject*> units;

    Zone() {
        for (int i = 0; i < kUnits; ++i)
            if (CBaseObject* unit = host.FindObject(kFirstId + i))
                units.push_back(unit);
        if (units.size() != static_cast<std::size_t>(kUnits)) {
            std::fprintf(stderr, "the crowd is not in the zone\n");
            std::exit(1);
        }
    }
    // The trigger's conditions as plain calls; how many would fire.
    int PlainPass() {
        IScriptWorld& world = host;
        int fired = 0;
        for (CBaseObject* u : units) {
            float hp = 0, maxHp = 0, mana = 0, maxMana = 0, x = 0, y = 0, z = 0;
            bool dead = false;
            if (!world.GetHalfStats(u, hp, maxHp, mana, maxMana, dead) || dead)
                continue;
            if (!world.GetPosition(u, x, y, z) || !(std::hypot(x - 10.0f, y - 10.0f) < 5.0f))
                continue;
            if (world.GetHalfStats(u, hp, maxHp, mana, maxMana, dead) && hp > 5.0f)
                ++fired;
        }
        return fired;
    }
};

Zone& TheZone() {
    static Zone zone;
    return zone;
}

double plainUs = 0.0;

void PlainConditions(benchmark::State& state) {
    Zone& zone = TheZone();
    for (auto _ : state)
        benchmark::DoNotOptimize(zone.PlainPass());
    plainUs = 0.0;
    const double start = benchworld::ThreadCpuMs();
    int fired = 0;
    for (int i = 0; i < 2000; ++i)
        fired += zone.PlainPass();
    plainUs = (benchworld::ThreadCpuMs() - start) * 1000.0 / 2000.0;
    if (fired != 0)
        state.SkipWithError("a plain condition held");
    state.counters["us_per_tick"] = plainUs;
}

void ScriptSegment(benchmark::State& state) {
    Zone& zone = TheZone();
    CScript program;
    program.SetWorld(&zone.host);
    if (!program.LoadText(ProgramText()) || !program.LoadText("WorldScript( Sleep(100000000) )", 0)) {
        state.SkipWithError(program.GetLastError().text.c_str());
        return;
    }
    CScriptBlock* sleeper = program.GetWorldBlocks().back().get();
    for (int i = 0; i < kSleepers - 1; ++i)
        program.StartThread(sleeper);
    // The first tick starts the instances.
    program.Segment();
    if (program.GetInstances().size() != static_cast<std::size_t>(kUnits) ||
        program.GetThreads().size() != static_cast<std::size_t>(kSleepers)) {
        state.SkipWithError("the program did not start its instances and threads");
        return;
    }
    for (auto _ : state)
        program.Segment();
    const double start = benchworld::ThreadCpuMs();
    for (int i = 0; i < 2000; ++i)
        program.Segment();
    const double us = (benchworld::ThreadCpuMs() - start) * 1000.0 / 2000.0;
    if (program.GetInstances().size() != static_cast<std::size_t>(kUnits))
        state.SkipWithError("a trigger fired");
    state.counters["us_per_tick"] = us;
    state.counters["share_of_zone_tick"] = 100.0 * us / kZoneTickUs;
    if (plainUs > 0.0)
        state.counters["times_plain"] = us / plainUs;
}

} // namespace

BENCHMARK(PlainConditions);
BENCHMARK(ScriptSegment);
BENCHMARK_MAIN();
