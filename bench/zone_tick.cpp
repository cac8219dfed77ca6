// The full zone's server tick: the sample zone (4 x 4 sectors, 256 x 256 AI
// tiles) with 300 units under their brains, a map script and one player in
// visibility mode, timed tick by tick over 2,000 ticks after 100 warm-up
// ticks: mean and 99th percentile of CWorldServer::Segment.
//
// Villagers and wolves, 150 a side, stand across the road. Half of each side
// patrols toward the other and back; the others keep watch where they stand,
// so the sides meet and fight. Among the villagers every fifth carries only
// a bow (and keeps her distance) and every fifth a healing spell item, so the
// choice of attack, the keep-away planning and the healers' ally scoring all
// run. The map script checks a wolf's distance to the ford every tick.
//
// Reference in the same run: the same units on the same zone with no
// behaviours, no script and every brain quiet, so that the halves still tick
// and idle. Goal: at most 5 ms a tick on one core, release build. Times are
// the thread's CPU time; each run also sums up the world after every tick,
// so a speed-up that changes what the units do shows as another digest.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ai/unit_logic.h"
#include "foundation/error_report.h"
#include "foundation/state_digest.h"
#include "net/message_link.h"
#include "sample_world.h"
#include "writers/sample_mob.h"

namespace {

constexpr int kPerSide = 150;
constexpr int kWarmTicks = 100;
constexpr int kTicks = 2000;
constexpr std::int32_t kFirstId = 1000;
// The player's own unit, a villager on the road between the sides: the world
// of a game zone ticks the units around the players' units.
constexpr std::int32_t kPlayersUnit = 999;
constexpr const char* kBattle = "battle.mob";
constexpr const char* kIdle = "idle.mob";

// Checked every tick by the world's script; the wolf never gets there, so the
// script never ends.
const char* const kWatchScript =
    "DeclareScript Watch( )\n"
    "Script Watch(\n"
    "  if ( IsLess( DistanceUnitPoint( GetObject( 1150 ), 112, 96 ), 2 ) ) then (\n"
    "    KillScript( )\n"
    "    ConsoleString( \"A wolf reached the ford\" ) ) )\n"
    "WorldScript(\n"
    "  SetDiplomacy( 1, 2, -1 )\n"
    "  Watch( ) )\n";

// 15 columns and 10 rows a side, villagers south of the road, wolves north,
// the front ranks eight metres apart.
const benchworld::CrowdLayout kLayout{kFirstId, kPerSide, 46.0f, 2.6f, 60.0f, -1.8f, 68.0f, 10.0f, 1.3f, 8.0f};

mobwriter::UnitFields Fighter(int side, int index, bool busy) {
    mobwriter::UnitFields u = benchworld::CrowdMember(kLayout, side, index);
    if (side == writers::kSampleVillagerSide) {
        u.armour = {"leather jacket.leather"};
        if (index % 5 == 3) {
            u.weapons = {"hunting bow.oak"};
        } else {
            u.weapons = {"short sword.iron"};
            if (index % 5 == 4)
                u.spells = {writers::kSampleHealingSpell};
        }
    }
    if (busy)
        benchworld::GiveCrowdBehaviour(kLayout, u, index);
    return u;
}

ChunkFields Objects(bool busy) {
    std::vector<ChunkFields> records;
    mobwriter::UnitFields own = Fighter(writers::kSampleVillagerSide, 7, false);
    own.object.id = kPlayersUnit;
    own.object.position = {64.0f, 63.0f, 0};
    records.push_back(mobwriter::Unit(own));
    for (int side : {writers::kSampleVillagerSide, writers::kSampleWolfSide})
        for (int i = 0; i < kPerSide; ++i)
            records.push_back(mobwriter::Unit(Fighter(side, i, busy)));
    if (!busy)
        return benchworld::HostileCrowdFile(records);
    return benchworld::HostileCrowdFile(records, {mobwriter::Script(kWatchScript)});
}

benchworld::SampleData& TheData() {
    static benchworld::SampleData data("zone_tick");
    static const bool written =
        (data.WriteObjects(kBattle, Objects(true)), data.WriteObjects(kIdle, Objects(false)), true);
    (void)written;
    return data;
}

// What a run measured and what its units did, so that a fast run that fought
// nobody shows as such.
struct Outcome {
    double meanMs = 0.0;
    double p99Ms = 0.0;
    int brains = 0;
    int attacking = 0;    // units in the attack action at the end
    int dead[2] = {0, 0}; // villagers, wolves
    long hitPointsLost[2] = {0, 0};
    std::size_t sent = 0; // messages the player's link carried
    std::uint64_t digest = 0;
};

// A game zone in visibility mode with one player whose unit and view lie on
// the battle; the player's messages are taken off its link each tick, as a
// client would.
struct Zone {
    benchworld::World w;
    CLocalLinkFactory factory;
    TRefHandle<CLocalLink> client;

    explicit Zone(bool busy) : w(TheData(), busy ? kBattle : kIdle, kZoneGame) {
        GetSettings().drawVisibleOnly = 1;
        client = factory.ConnectLocal();
        w.world->AcceptConnections(&factory);
        for (IWorldPlayer* player : w.players->GetPlayers())
            player->SetViewCentre(Vector3{64.0f, 64.0f, 0.0f});
        CWorldPlayerEntry* entry = w.players->FindEntry(0);
        CUnit* own = w.Unit(kPlayersUnit);
        if (!entry || !own) {
            std::fprintf(stderr, "the player or its unit is missing\n");
            std::exit(1);
        }
        entry->GetPlayer().AddUnit(*own);
        if (!busy)
            for (int i = 0; i < 2 * kPerSide; ++i)
                if (CUnitServer* half = w.Half(kFirstId + i))
                    half->GetLogic().Reset();
    }
    std::size_t Drain() {
        std::size_t n = 0;
        CMemoryStream message;
        while (client.Get() && client->Receive(message))
            ++n;
        return n;
    }
    long HitPoints(int side) {
        long sum = 0;
        for (int i = side * kPerSide; i < (side + 1) * kPerSide; ++i)
            if (CUnitServer* half = w.Half(kFirstId + i))
                sum += half->GetCurrentHitPoints();
        return sum;
    }
    Outcome Run() {
        Outcome out;
        for (int t = 0; t < kWarmTicks; ++t) {
            w.world->Segment();
            Drain();
        }
        const long before[2] = {HitPoints(0), HitPoints(1)};
        std::vector<double> ms;
        ms.reserve(kTicks);
        CStateDigest worlds;
        for (int t = 0; t < kTicks; ++t) {
            const double start = benchworld::ThreadCpuMs();
            w.world->Segment();
            ms.push_back(benchworld::ThreadCpuMs() - start);
            out.sent += Drain();
            worlds.Add(w.world->Digest());
        }
        double sum = 0.0;
        for (double m : ms)
            sum += m;
        out.meanMs = sum / double(kTicks);
        std::sort(ms.begin(), ms.end());
        out.p99Ms = ms[std::size_t(kTicks * 99 / 100)];
        out.digest = worlds.Get();
        for (int side = 0; side < 2; ++side)
            out.hitPointsLost[side] = before[side] - HitPoints(side);
        for (int i = 0; i < 2 * kPerSide; ++i)
            if (CUnitServer* half = w.Half(kFirstId + i)) {
                ++out.brains;
                out.attacking += half->GetLogic().actionState == kBrainAttack ? 1 : 0;
                out.dead[i / kPerSide] += half->GetUnit() && half->GetUnit()->IsDead() ? 1 : 0;
            }
        return out;
    }
};

Outcome busy, idle;

void BM_FullZoneTick(benchmark::State& state) {
    for (auto _ : state) {
        Zone zone(true);
        busy = zone.Run();
    }
}
BENCHMARK(BM_FullZoneTick)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_IdleZoneTick(benchmark::State& state) {
    for (auto _ : state) {
        Zone zone(false);
        idle = zone.Run();
    }
}
BENCHMARK(BM_IdleZoneTick)->Iterations(1)->Unit(benchmark::kMillisecond);

void Print(const char* what, const Outcome& o) {
    std::printf(
        "%s: %.3f ms CPU a tick on average, %.3f ms at the 99th percentile; %d units, %d attacking at "
        "the end, %d villagers and %d wolves dead, %ld and %ld hit points lost; %zu messages to the player; "
        "world digest %016llx\n",
        what, o.meanMs, o.p99Ms, o.brains, o.attacking, o.dead[0], o.dead[1], o.hitPointsLost[0],
        o.hitPointsLost[1], o.sent, static_cast<unsigned long long>(o.digest));
}

} // namespace

int main(int argc, char** argv) {
    SetFatalHandler(ThrowingFatalHandler);
    TheData();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%d ticks after %d warm-up ticks\n", kTicks, kWarmTicks);
    Print("fighting under their brains, with the map script", busy);
    Print("idle (no behaviours, no script, brains quiet)", idle);
    std::printf("the zone's share over the idle reference: %.3f ms a tick (goal: at most 5 ms a tick)\n",
                busy.meanMs - idle.meanMs);
    benchmark::Shutdown();
    return 0;
}
