// Loads a fixed one-sector map with an arbitrary "tileDesc.reg" in
// "aiinfo.res". An accepted registry gives 16 descriptors whose names are at
// most 255 characters, and the map is rebuilt from their cost multipliers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ai/ai_map.h"
#include "writers/aiinfo_writer.h"
#include "writers/map_archive_writer.h"

// Writes the map archive once per process but the registry pack anew for each input, both into a
// folder named by process id, then reloads one static map from them and aborts if a refusal leaves
// it loaded or an accepted map breaks a limit on its descriptors or tile codes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string folder = "/tmp/fuzz_ai_tile_desc." + std::to_string(::getpid()) + "/";
    static const bool written = [] {
        ::mkdir(folder.c_str(), 0700);
        mapwriter::ArchiveFields zone = mapwriter::FlatArchive(1, 1, 1000);
        zone.map.kinds.assign(16, 0);
        for (int k = 0; k < 16; ++k)
            zone.map.kinds[std::size_t(k)] = k;
        // Cycles through the 16 kinds, so tile 17 gets index 1 and each index lies on 16 of the
        // 256 ground tiles.
        for (int t = 0; t < 256; ++t)
            zone.sectors[0].groundTiles[std::size_t(t)] = std::uint16_t(t % 16);
        mapwriter::WriteArchive(zone, folder + "zone.mpr");
        return true;
    }();
    (void)written;
    aiinfowriter::AiInfoFields info;
    info.rawTileDesc = std::vector<std::uint8_t>(data, data + size);
    aiinfowriter::WriteAiInfoPack(info, folder + "aiinfo.res");
    static CAIMap map;
    // The map outlives the call, so an earlier input's state must go before the refusal check
    // below asks whether anything is loaded.
    map.Reset();
    if (!map.Load(folder + "zone.mpr", folder)) {
        if (map.IsLoaded())
            std::abort();
        return 0;
    }
    if (map.GetTileDescs().size() != 16)
        std::abort();
    for (const TileDesc& d : map.GetTileDescs())
        if (d.name.size() > 255)
            std::abort();
    // Steps of 5 visit 0 to 60, 13 positions an axis, so 169 tiles are sampled on each layer.
    for (int y = 0; y < 64; y += 5)
        for (int x = 0; x < 64; x += 5)
            for (int layer = 0; layer < kAILayerCount; ++layer)
                if (map.GetCode(x, y, layer) > 15)
                    std::abort();
    return 0;
}
