// The client world's handlers of the world-data messages on arbitrary
// payloads: the zone snapshot (as far as the terrain load, with the sample
// zone's map in the maps folder), the item and spell lists, their
// replacement, and the water levels. The first byte picks the handler, the
// rest is its payload. Nothing may crash; a snapshot that is taken leaves a
// loaded terrain and grids of its size, one that is refused leaves the
// grids as they were. With bit 2 of the first byte, a snapshot comes with
// the static-object description of the server world beside the client
// (a 16-bit length, then its bytes), which a taken snapshot hands to the
// local player's parse.
#include <algorithm>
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
    std::size_t at = 1;
    static CMemoryStream description;
    description.Resize(0);
    description.SetGood(true);
    const bool described = (data[0] & 7) == 4;
    if (described) {
        if (size < 3)
            return 0;
        const std::size_t length = std::min<std::size_t>(data[1] | (std::size_t{data[2]} << 8), size - 3);
        description.Write(data + 3, static_cast<int>(length));
        at = 3 + length;
    }
    world.GetHooks().staticObjects = [] { return &description; };
    CMemoryStream payload;
    if (size > at)
        payload.Write(data + at, static_cast<int>(size - at));
    payload.Seek(0);
    // The description's records are the only ones of the parse.
    CPlayerClient* half = world.GetPlayerClient();
    if (half) {
        half->Clear();
        world.GetLocalPlayer()->ClearTables();
    }
    switch (data[0] & 3) {
    case 0: {
        const int columns = world.GetGrid().GetColumns();
        const int rows = world.GetGrid().GetRows();
        if (world.LoadMap(payload) == 1) {
            if (described && half)
                half->Parse();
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
