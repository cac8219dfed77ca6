// A hundred units in one player's view, walking through their server halves
// from goal to goal on a flat zone, through the server half's object update
// and a real peer link at the internet rate (2,500 bytes/s: 10 packets a
// second of 204 stream bytes) on loopback, 60 s of 55 ms ticks on the
// sessions' counted clock. The client player reads the records into copies.
//
// Counters: stream_bytes_per_s (squeezed messages and frame headers) beside
// the reference raw_bytes_per_s (the same records unsqueezed), the link's
// capacity of 2,040 stream bytes a second, the largest backlog in bytes, and
// the largest gap between a copy's predicted position and its unit on the
// server in the tick the client heard last. The goals: stream_bytes_per_s at
// most 2,040, the backlog at most one second of it, the gap below 0.5.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "players/bandwidth_run.h"

namespace {

void BM_HundredWalkingUnits(benchmark::State& state) {
    bandwidth::Figures f;
    for (auto _ : state)
        f = bandwidth::Run(100, 60, 32);
    const double seconds = f.ticks * bandwidth::kTickSeconds;
    state.counters["stream_bytes_per_s"] = f.BytesPerSecond();
    state.counters["raw_bytes_per_s"] = seconds > 0 ? static_cast<double>(f.rawBytes) / seconds : 0;
    state.counters["capacity_bytes_per_s"] = bandwidth::kStreamBytesPerSecond;
    state.counters["largest_backlog"] = static_cast<double>(f.largestBacklog);
    state.counters["link_alive"] = f.linkAlive ? 1 : 0;
    state.counters["largest_gap"] = f.largestGap;
    std::printf("100 walking units: %.0f stream bytes/s (raw %.0f) of %.0f; backlog at most %zu bytes%s\n"
                "largest gap between a copy's predicted position and the server: %.3f (goal: below 0.5) "
                "over %llu checks\n",
                f.BytesPerSecond(), seconds > 0 ? static_cast<double>(f.rawBytes) / seconds : 0.0,
                bandwidth::kStreamBytesPerSecond, f.largestBacklog, f.connected ? "" : " (no link)", f.largestGap,
                static_cast<unsigned long long>(f.gapChecks));
}
BENCHMARK(BM_HundredWalkingUnits)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
