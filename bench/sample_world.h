// What the benchmarks on the sample zone share: its data written to a scratch
// folder (with an object file of the benchmark's own beside the map), a
// server world on it seeded alike for every run, and the thread's CPU clock.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
#include "writers/sample_mob.h"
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

// Two hostile crowds on the sample zone, villagers and wolves, `perSide` a
// side in rows of 15 across the road: the villagers' first row at villagerY
// and each further row villagerRowStep on, the wolves' first row at wolfY
// and each further row 1.8 north. Ids run from firstId, villagers first.
struct CrowdLayout {
    std::int32_t firstId = 1000;
    int perSide = 150;
    float left = 50.0f, spacing = 2.8f; // the first column's x, and the columns' distance
    float villagerY = 44.0f, villagerRowStep = 1.8f;
    float wolfY = 68.0f;
    float walk = 8.0f;       // how far a patrol walks toward the other side
    float sideStep = 1.4f;   // its second point, beside the first
    float watchRange = 6.0f; // the range of those who keep watch
};

// A member of the crowd as it stands, without behaviour.
inline mobwriter::UnitFields CrowdMember(const CrowdLayout& layout, int side, int index) {
    const bool villager = side == writers::kSampleVillagerSide;
    const float x = layout.left + layout.spacing * float(index % 15);
    const float rows = float(index / 15);
    const float y = villager ? layout.villagerY + layout.villagerRowStep * rows : layout.wolfY + 1.8f * rows;
    mobwriter::UnitFields u;
    u.object.id = layout.firstId + (villager ? 0 : layout.perSide) + index;
    u.object.kind = villager ? 51 : 52;
    u.object.modelName = villager ? "unhuma" : "unwolf";
    u.object.side = static_cast<std::uint8_t>(side);
    u.object.position = {x, y, 0};
    u.unitPrototype = villager ? "Villager" : "Wolf";
    return u;
}

// Every second member patrols toward the other side and back, looking about
// at the far end; the others keep watch where they stand.
inline void GiveCrowdBehaviour(const CrowdLayout& layout, mobwriter::UnitFields& u, int index) {
    const float x = u.object.position.x, y = u.object.position.y;
    const float toward = u.object.side == writers::kSampleVillagerSide ? layout.walk : -layout.walk;
    mobwriter::BehaviourFields b;
    b.home = {x, y, 0};
    if (index % 2 == 0) {
        b.mode = 1;
        b.kind = 2;
        b.groups = {{{x, y, 0},
                     {{{x, y + toward, 0}, 0, 1.0f, 0}, {{x + layout.sideStep, y + toward, 0}, 1, 2.0f, 1}}}};
    } else {
        b.mode = 0;
        b.kind = 1;
        b.range1 = layout.watchRange;
    }
    u.behaviours = {b};
}

// An object file of unit records with the villagers and the wolves hostile to
// each other, and any further top-level chunks after the relations.
inline ChunkFields HostileCrowdFile(const std::vector<ChunkFields>& records, const std::vector<ChunkFields>& more = {}) {
    using namespace mobwriter;
    RelationTable sides = DefaultRelations();
    sides[writers::kSampleVillagerSide][writers::kSampleWolfSide] = 2;
    sides[writers::kSampleWolfSide][writers::kSampleVillagerSide] = 2;
    std::vector<ChunkFields> top = {Environment(EnvironmentFields{}), RecordList(records), SideTable(sides, {}),
                                    ApplyRelationsMarker()};
    top.insert(top.end(), more.begin(), more.end());
    return File(top);
}

// The CPU time of the calling thread in milliseconds: what a tick costs on
// one core, whatever else the machine runs.
inline double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1.0e6;
}

} // namespace benchworld
