// Writes sector files for the sector fuzz target: a dry sector, one with a
// water layer of both materials, and one with a second table alone.
#include "seed_folder.h"
#include "writers/map_archive_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    mapwriter::SectorFields dry;
    for (int i = 0; i < mapwriter::kVertices; ++i) {
        dry.ground[std::size_t(i)].height = std::uint16_t(i * 37);
        dry.ground[std::size_t(i)].dx = std::int8_t(i % 41 - 20);
    }
    dry.groundTiles[4] = 0xFFFF;
    dry.groundTiles[5] = 3;
    dry.groundTiles[6] = std::uint16_t(0x4000 | 23);
    folder.Save("dry.SEC", mapwriter::BuildSector(dry));
    mapwriter::SectorFields wet = dry;
    wet.flags = 1;
    for (int t = 0; t < 64; ++t) {
        wet.waterMaterials[std::size_t(t)] = std::uint16_t(t < 40 ? 0 : 1);
        wet.secondTiles[std::size_t(t)] = 2;
    }
    for (mapwriter::VertexFields& v : wet.water)
        v.height = 30000;
    folder.Save("wet.SEC", mapwriter::BuildSector(wet));
    mapwriter::SectorFields second = dry;
    second.flags = 2;
    folder.Save("second.SEC", mapwriter::BuildSector(second));
    return folder.ExitCode();
}
