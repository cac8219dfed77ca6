// Writes inputs of the AI-map archive target: a u32 header length, a map
// header, then one sector. A dry sector, a wet one whose materials include a
// water kind and one beyond the table, and a header the map refuses.
#include <cstdint>
#include <vector>

#include "seed_folder.h"
#include "writers/map_archive_writer.h"

namespace {

std::vector<std::uint8_t> Input(const mapwriter::MapFields& map, const mapwriter::SectorFields& sector) {
    const std::vector<std::uint8_t> header = mapwriter::BuildMapHeader(map);
    const std::vector<std::uint8_t> body = mapwriter::BuildSector(sector);
    std::vector<std::uint8_t> out;
    const std::uint32_t n = std::uint32_t(header.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(n >> (8 * i)));
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    mapwriter::ArchiveFields flat = mapwriter::FlatArchive(1, 1, 2000);
    flat.map.kinds = {0, 7, 14, 4, 3, 1, 5, 6};
    mapwriter::SectorFields dry = flat.sectors[0];
    for (int i = 0; i < mapwriter::kVertices; ++i)
        dry.ground[std::size_t(i)].height = std::uint16_t((i * 97) % 9000);
    for (int t = 0; t < 256; ++t)
        dry.groundTiles[std::size_t(t)] = std::uint16_t(t % 9 == 8 ? 70 : t % 8);
    folder.Save("dry.bin", Input(flat.map, dry));
    mapwriter::MapFields wetMap = flat.map;
    wetMap.materials = {{0}, {2}, {3}};
    mapwriter::SectorFields wet = dry;
    wet.flags = 1;
    for (mapwriter::VertexFields& v : wet.water)
        v.height = 6000;
    for (int t = 0; t < 256; ++t) {
        wet.waterMaterials[std::size_t(t)] = std::uint16_t(t % 5);
        wet.secondTiles[std::size_t(t)] = std::uint16_t(t % 3 == 0 ? 0xFFFF : 2);
    }
    folder.Save("wet.bin", Input(wetMap, wet));
    mapwriter::MapFields tall = flat.map;
    tall.width = 2;
    folder.Save("two_across.bin", Input(tall, dry));
    return folder.ExitCode();
}
