// Reads arbitrary bytes as the one sector file of a small map: the map header
// is fixed, the sector comes from the input. An accepted sector is loaded,
// built and lit whole, and the queries run over it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "terrain/map_archive.h"
#include "terrain/terrain.h"
#include "writers/map_archive_writer.h"
#include "writers/res_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SectorFileView view;
    std::string reason;
    if (!ReadSectorFile(data, size, 24, 2, view, reason))
        return 0;
    if (size != SectorFileSize(view.flags))
        std::abort();

    static const std::string path = "/tmp/fuzz_sector_file." + std::to_string(::getpid()) + ".mpr";
    mapwriter::MapFields map;
    map.materials = {{0, 0.1f, 0.3f, 0.5f, 1.0f, 1.2f, 0.8f}, {4, 0.2f, 0.3f, 0.3f, 0.4f, 1.0f, 0.1f}};
    map.kinds.assign(24, 0);
    map.kinds[3] = 14;
    map.animated = {{3, 4}};
    reswriter::ResPackWriter pack;
    pack.Add("zone.mp", mapwriter::BuildMapHeader(map));
    pack.Add("zone000000.SEC", std::vector<std::uint8_t>(data, data + size));
    pack.WriteFile(path);

    static CTerrain terrain;
    static bool ready = terrain.Init() != 0;
    (void)ready;
    if (!terrain.LoadMap(path, "tolvar", false))
        std::abort(); // the same check passed above
    CLight sun(kLightTypeDirectional);
    sun.SetDirectional({1.0f, 1.0f, 1.0f}, {-0.6f, 0.3f, -0.5f});
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    terrain.SetSun(sun, ambient);
    CTerrainSector* s = terrain.GetSector(0, 0, kSectorLit, true);
    if (s == nullptr)
        std::abort();
    terrain.SetWind({1.0f, 0.5f, 0.0f}, 0.7f);
    s->Animate(3);
    for (int i = 0; i < 16; ++i) {
        const float x = float(i * 2) + 0.37f, y = float((i * 7) % 32) + 0.61f;
        terrain.GetHeight(x, y, 0);
        terrain.GetHeight(x, y, 1);
        if (terrain.GetMaterialAt(x, y) > 15)
            std::abort();
    }
    terrain.Unload();
    return 0;
}
