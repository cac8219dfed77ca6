#include "writers/ai_zone_writer.h"

#include <cmath>

namespace aizonewriter {

std::uint16_t VertexHeight(float worldHeight) {
    return std::uint16_t(std::lround(double(worldHeight) / double(kMaxHeight) * 65534.0));
}

mapwriter::ArchiveFields WaterZoneArchive() {
    mapwriter::ArchiveFields a = mapwriter::FlatArchive(2, 2, VertexHeight(kGroundHeight));
    a.map.maxHeight = kMaxHeight;
    // Material 1 is water for the AI (kind 2).
    a.map.materials = {mapwriter::MaterialFields{}, mapwriter::MaterialFields{2}};
    // Tile id n has type n.
    a.map.kinds = {0, kOpenType, kClosedType, kStonyType};
    a.map.pageCount = 1;
    const int typeOfSector[4] = {kOpenType, kStonyType, kClosedType, kOpenType};
    for (int i = 0; i < 4; ++i) {
        mapwriter::SectorFields& s = a.sectors[std::size_t(i)];
        s.groundTiles.assign(mapwriter::kTiles, std::uint16_t(typeOfSector[i]));
    }
    // The ridge: vertex columns from 16 (world x 48) of sector (1, 0).
    mapwriter::SectorFields& stony = a.sectors[1];
    for (int r = 0; r < mapwriter::kSide; ++r)
        for (int c = 16; c < mapwriter::kSide; ++c)
            stony.Ground(c, r).height = VertexHeight(kRidgeHeight);
    // The pool: the water layer stands above the ground up to vertex column
    // 16 and meets it beyond; texture entries of columns 0..7 are water.
    mapwriter::SectorFields& pool = a.sectors[3];
    pool.flags = 1;
    for (int r = 0; r < mapwriter::kSide; ++r)
        for (int c = 0; c < mapwriter::kSide; ++c)
            pool.Water(c, r).height = VertexHeight(c <= 16 ? kWaterSurface : kGroundHeight);
    for (int e = 0; e < mapwriter::kTiles; ++e)
        if (e % 16 < 8)
            pool.waterMaterials[std::size_t(e)] = 1;
    return a;
}

std::vector<aiinfowriter::TileTypeFields> WaterZoneTileTypes() {
    return {
        {"0", "Grass", 1024, 1, 100, 100, 100},
        {"1", "Earth", 1024, 1, 100, 100, 90},
        {"2", "Wall", -1, 1, 100, 100, 100},
        {"3", "Stones", 900, 3, 100, 50, 130},
    };
}

void WriteWaterZone(const std::string& folder, const std::string& archiveName) {
    mapwriter::WriteArchive(WaterZoneArchive(), folder + "/" + archiveName);
    aiinfowriter::AiInfoFields info;
    info.types = WaterZoneTileTypes();
    aiinfowriter::WriteAiInfoPack(info, folder + "/aiinfo.res");
}

} // namespace aizonewriter
