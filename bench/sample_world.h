// What the benchmarks on the sample zone share: its data written to a scratch
// folder (with an object file of the benchmark's own beside the map), a
// server world on it seeded alike for every run, and the thread's CPU clock.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <time.h>
#include <unistd.h>

#include "foundation/random.h"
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
#include "writers/sample_textures.h"
#include "writers/sample_zone.h"

namespace benchworld {

namespace fs = std::filesystem;

// The sample data the server world needs in a scratch folder of this process,
// removed again at the end.
struct SampleData {
    fs::path root;
    explicit SampleData(const std::string& name) {
        root = fs::temp_directory_path() / ("morvaith_bench_" + name + "_" + std::to_string(getpid()));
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
            const std::string file = std::string(writers::kSampleZoneMap) + ext;
            fs::copy_file(root / file, root / "maps" / file, fs::copy_options::overwrite_existing);
        }
        GetSettings().resourcesPath = res.string() + "/";
        GetSettings().workPath = root.string() + "/";
        RegisterUnitClasses();
        if (GetUnitsDatabase().Load(GetSettings().resourcesPath, "database.res") != 1) {
            std::fprintf(stderr, "the sample units database did not load\n");
            std::exit(1);
        }
    }
    SampleData(const SampleData&) = delete;
    SampleData& operator=(const SampleData&) = delete;
    ~SampleData() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // Writes an object file for the sample map where the world looks for it.
    void WriteObjects(const char* name, const ChunkFields& file) const {
        for (const fs::path& folder : {root, root / "maps"})
            if (!WriteChunkFile((folder / name).string(), file)) {
                std::fprintf(stderr, "cannot write the object file %s\n", name);
                std::exit(1);
            }
    }
};

// A server world on the sample map and an object file, with the shared random
// table seeded the same way for every run.
struct World {
    CUnitPrototypeSource prototypes{GetUnitsDatabase()};
    CFigureManager figures;
    std::unique_ptr<CWorldServer> world;
    std::unique_ptr<CWorldServerPlayers> players;

    World(const SampleData& data, const char* objects, std::int32_t zoneType) {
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
        if (world->Create() != 1 || world->NewZone(map.c_str(), objects, writers::kSampleZoneMap) != 1) {
            std::fprintf(stderr, "the zone on %s did not load: %s\n", objects, world->GetZoneError().c_str());
            std::exit(1);
        }
        world->SetMode(1);
        world->SetZoneType(zoneType);
        world->SetZoneValid(true);
    }
    ~World() {
        // The world lets its players go as it ends.
        world.reset();
        players.reset();
        figures.Done();
    }
    CUnit* Unit(std::int32_t id) {
        IWorldObject* object = world->GetObjectById(id);
        return object ? dynamic_cast<CUnit*>(object->GetMapObject()) : nullptr;
    }
    CUnitServer* Half(std::int32_t id) {
        CUnit* unit = Unit(id);
        return unit ? unit->GetServerUnitHalf() : nullptr;
    }
};

// The CPU time of the calling thread in milliseconds: what a tick costs on
// one core, whatever else the machine runs.
inline double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1.0e6;
}

} // namespace benchworld
