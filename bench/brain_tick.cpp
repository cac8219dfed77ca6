// One server tick of 300 units under their brains on the sample zone: two
// hostile sides of 150 facing each other across the road, every second unit
// a patrol walking toward the other side and the rest guards, perception
// included (sight, hearing, the step traces of the walkers). Reference in the
// same run: the same zone with every brain quiet, so that the halves still
// tick and idle. The brains' share is the difference. Goal: at most 2 ms a
// tick on one core. Times are the thread's CPU time; each run also prints a
// digest of the world after every tick, so a speed-up that changes what the
// units do shows as another digest.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "ai/unit_logic.h"
#include "ai/window_search_cache.h"
#include "foundation/error_report.h"
#include "foundation/random.h"
#include "foundation/state_digest.h"
#include "mapobjects/map_object_manager.h"
#include "models/figure_manager.h"
#include "sample_graph.h"
#include "services/settings.h"
#include "units/unit.h"
#include "units/unit_halves.h"
#include "units/unit_prototype_source.h"
#include "units/unit_server.h"
#include "units/units_database.h"
#include "world/world_players.h"
#include "world/world_server.h"
#include "writers/aiinfo_writer.h"
#include "writers/figure_writer.h"
#include "writers/message_base_writer.h"
#include "writers/mob_writer.h"
#include "writers/sample_game_data.h"
#include "writers/sample_materials.h"
#include "writers/sample_mob.h"
#include "writers/sample_textures.h"
#include "writers/sample_zone.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPerSide = 150;
constexpr int kWarmTicks = 20;
constexpr int kTicks = 100;
constexpr std::int32_t kFirstId = 1000;
constexpr const char* kCrowd = "crowd.mob";

// 15 columns and 10 rows a side, villagers south of the road, wolves north.
mobwriter::UnitFields Member(int side, int index) {
    using namespace mobwriter;
    const bool villager = side == writers::kSampleVillagerSide;
    const float x = 50.0f + 2.8f * float(index % 15);
    const float row = 1.8f * float(index / 15);
    const float y = villager ? 44.0f + row : 68.0f + row;
    const float toward = villager ? 8.0f : -8.0f;
    UnitFields u;
    u.object.id = kFirstId + (villager ? 0 : kPerSide) + index;
    u.object.kind = villager ? 51 : 52;
    u.object.modelName = villager ? "unhuma" : "unwolf";
    u.object.side = static_cast<std::uint8_t>(side);
    u.object.position = {x, y, 0};
    u.unitPrototype = villager ? "Villager" : "Wolf";
    BehaviourFields b;
    b.home = {x, y, 0};
    if (index % 2 == 0) {
        // A patrol to the road and back, looking about at each end.
        b.mode = 1;
        b.kind = 2;
        b.groups = {{{x, y, 0}, {{{x, y + toward, 0}, 0, 1.0f, 0}, {{x + 1.4f, y + toward, 0}, 1, 2.0f, 1}}}};
    } else {
        b.mode = 0;
        b.kind = 1;
        b.range1 = 6.0f;
    }
    u.behaviours = {b};
    return u;
}

void WriteCrowd(const fs::path& root) {
    using namespace mobwriter;
    std::vector<ChunkFields> records;
    for (int side : {writers::kSampleVillagerSide, writers::kSampleWolfSide})
        for (int i = 0; i < kPerSide; ++i)
            records.push_back(Unit(Member(side, i)));
    RelationTable sides = DefaultRelations();
    sides[writers::kSampleVillagerSide][writers::kSampleWolfSide] = 2;
    sides[writers::kSampleWolfSide][writers::kSampleVillagerSide] = 2;
    EnvironmentFields environment;
    const ChunkFields file =
        File({Environment(environment), RecordList(records), SideTable(sides, {}), ApplyRelationsMarker()});
    for (const fs::path& folder : {root, root / "maps"})
        if (!WriteChunkFile((folder / kCrowd).string(), file)) {
            std::fprintf(stderr, "cannot write the crowd's object file\n");
            std::exit(1);
        }
}

// The sample data the server world needs, and the crowd beside the zone.
struct Data {
    fs::path root;
    Data() {
        root = fs::temp_directory_path() / ("morvaith_bench_brains_" + std::to_string(getpid()));
        const fs::path res = root / "res";
        fs::create_directories(res);
        fs::create_directories(root / "maps");
        writers::WriteSampleTexturePacks(res.string());
        writers::WriteSampleMaterialPack(res.string());
        figurewriter::WriteSampleFigurePacks(res.string());
        gamedatawriter::WriteSampleDatabasePacks(res.string());
        writers::WriteSampleZone(root.string());
        aiinfowriter::WriteSampleAiInfo(res.string());
        samplegraph::WriteSampleGraph(root.string(), res.string(), writers::kSampleZoneMap);
        messagebasewriter::SampleMessageBase().WriteFile((res / "SMessBase.reg").string());
        for (const char* ext : {".mpr", ".grp"}) {
            const std::string name = std::string(writers::kSampleZoneMap) + ext;
            fs::copy_file(root / name, root / "maps" / name, fs::copy_options::overwrite_existing);
        }
        WriteCrowd(root);
        GetSettings().resourcesPath = res.string() + "/";
        GetSettings().workPath = root.string() + "/";
        RegisterUnitClasses();
        if (GetUnitsDatabase().Load(GetSettings().resourcesPath, "database.res") != 1) {
            std::fprintf(stderr, "the sample units database did not load\n");
            std::exit(1);
        }
    }
    ~Data() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

Data& TheData() {
    static Data data;
    return data;
}

// A server world on the crowd, seeded alike for both runs.
struct Zone {
    CUnitPrototypeSource prototypes{GetUnitsDatabase()};
    CFigureManager figures;
    std::unique_ptr<CWorldServer> world;
    std::unique_ptr<CWorldServerPlayers> players;
    int brains = 0;

    explicit Zone(bool quiet) {
        const Data& data = TheData();
        std::uint32_t material[CRandom::kSize] = {};
        for (int i = 0; i < CRandom::kSize; ++i)
            material[i] = std::uint32_t(i) * 2654435761u + 7u;
        SharedRandom().SeedWith(material);
        figures.Init();
        figures.OpenResource((data.root / "res" / "figures.res").string().c_str());
        world = std::make_unique<CWorldServer>();
        players = std::make_unique<CWorldServerPlayers>(*world);
        WorldServerLinks links;
        links.players = players.get();
        links.prototypes = &prototypes;
        links.figures = &figures;
        world->SetLinks(links);
        const std::string map = std::string(writers::kSampleZoneMap) + ".mpr";
        if (world->Create() != 1 || world->NewZone(map.c_str(), kCrowd, writers::kSampleZoneMap) != 1) {
            std::fprintf(stderr, "the crowd did not load: %s\n", world->GetZoneError().c_str());
            std::exit(1);
        }
        world->SetMode(1);
        world->SetZoneType(kZoneCommandLine);
        world->SetZoneValid(true);
        for (int i = 0; i < 2 * kPerSide; ++i) {
            IWorldObject* object = world->GetObjectById(kFirstId + i);
            CUnit* unit = object ? dynamic_cast<CUnit*>(object->GetMapObject()) : nullptr;
            CUnitServer* half = unit ? unit->GetServerUnitHalf() : nullptr;
            if (!half)
                continue;
            ++brains;
            if (quiet)
                half->GetLogic().Reset();
        }
        for (int t = 0; t < kWarmTicks; ++t)
            world->Segment();
    }
    ~Zone() {
        world.reset();
        players.reset();
        figures.Done();
    }
    CUnit* Unit(int i) {
        IWorldObject* object = world->GetObjectById(kFirstId + i);
        return object ? dynamic_cast<CUnit*>(object->GetMapObject()) : nullptr;
    }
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
            const double start = ThreadCpuMs();
            world->Segment();
            cpu += ThreadCpuMs() - start;
            worlds.Add(world->Digest());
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
    static double ThreadCpuMs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1.0e6;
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
