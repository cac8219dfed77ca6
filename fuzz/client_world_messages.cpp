// The client world's handlers of the world-data messages on arbitrary
// payloads: the zone snapshot (as far as the terrain load, with the sample
// zone's map in the maps folder), the item and spell lists, their
// replacement, and the water levels. The first byte picks the handler, the
// rest is its payload. Nothing may crash; a snapshot that is taken leaves a
// loaded terrain and grids of its size, one that is refused leaves the
// grids as they were.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "foundation/stream.h"
#include "services/settings.h"
#include "world/world_client.h"
#include "writers/figure_writer.h"
#include "writers/sample_game_data.h"
#include "writers/sample_materials.h"
#include "writers/sample_textures.h"
#include "writers/sample_zone.h"

namespace {

std::string g_folder;

void RemoveFolder() {
    std::error_code ignored;
    if (!g_folder.empty())
        std::filesystem::remove_all(g_folder, ignored);
}

CWorldClient& World() {
    static CWorldClient* world = [] {
        const char* tmp = std::getenv("TMPDIR");
        g_folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_client_world." + std::to_string(::getpid());
        std::filesystem::create_directories(g_folder);
        std::atexit(RemoveFolder);
        writers::WriteSampleTexturePacks(g_folder);
        writers::WriteSampleMaterialPack(g_folder);
        figurewriter::WriteSampleFigurePacks(g_folder);
        gamedatawriter::WriteSampleDatabasePacks(g_folder);
        writers::WriteSampleZone(g_folder + "/maps");
        GetSettings().workPath = g_folder + "/";
        GetSettings().resourcesPath = g_folder + "/";
        auto* w = new CWorldClient();
        w->Init();
        return w;
    }();
    return *world;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    CWorldClient& world = World();
    CMemoryStream payload;
    if (size > 1)
        payload.Write(data + 1, static_cast<int>(size - 1));
    payload.Seek(0);
    switch (data[0] & 3) {
    case 0: {
        const int columns = world.GetGrid().GetColumns();
        const int rows = world.GetGrid().GetRows();
        if (world.LoadMap(payload) == 1) {
            CTerrain* terrain = world.GetTerrain();
            if (!terrain || !terrain->IsLoaded())
                __builtin_trap();
            if (world.GetGrid().GetColumns() != static_cast<int>(std::nearbyint(terrain->GetMapWidth())) / 16)
                __builtin_trap();
        } else if (world.GetTerrain()->IsLoaded() &&
                   (world.GetGrid().GetColumns() != columns || world.GetGrid().GetRows() != rows)) {
            __builtin_trap();
        }
        break;
    }
    case 1:
        world.LoadItemsAndSpells(payload);
        break;
    case 2:
        world.ReplaceItemsAndSpells(payload);
        break;
    default:
        world.ReadWaterRamps(payload);
        break;
    }
    // Every input starts from empty item and spell managers.
    world.UnpinItemsAndSpells();
    return 0;
}
