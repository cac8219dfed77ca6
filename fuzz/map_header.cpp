// Reads arbitrary bytes as a map header file and checks that an accepted one
// holds only what the terrain may index with, and builds finite materials.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "terrain/map_archive.h"
#include "terrain/terrain.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MapHeaderFile file;
    std::string reason;
    if (!ReadMapHeaderFile(data, size, file, reason))
        return 0;
    const MapHeader& h = file.header;
    if (MapHeaderFileSize(h) != size || h.width <= 0 || h.height <= 0 || h.tileSize <= 0 ||
        h.pageSize / h.tileSize < 1 || file.surfaceKinds.size() != std::size_t(h.tileIdCount) ||
        file.materials.size() != h.materialCount || file.animated.size() != h.animatedCount)
        std::abort();
    for (std::int32_t kind : file.surfaceKinds)
        if (kind < 0 || kind >= kSurfaceKinds)
            std::abort();
    for (const AnimatedTilePair& a : file.animated)
        if (a.tileId >= h.tileIdCount)
            std::abort();
    for (const MapMaterialRecord& r : file.materials) {
        const TerrainMaterial m = MakeTerrainMaterial(r);
        if (!std::isfinite(m.opacityFactor) || !std::isfinite(m.litRed) || !std::isfinite(m.litBlue))
            std::abort();
    }
    return 0;
}
