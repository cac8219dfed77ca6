// Writes zone map archives (".mpr"): a resource pack holding the map header
// ("<base>.mp": header, materials, surface kinds, animated pairs) and one
// sector file ("<base>XXXYYY.SEC") per sector, with both vertex layers and all
// tile tables. Every field can be set, including wrong magics and sizes, so
// fixtures can show faults.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mapwriter {

constexpr std::uint32_t kHeaderMagic = 0xCE4AF672u;
constexpr std::uint32_t kSectorMagic = 0xCF4BF774u;
constexpr int kSide = 33;
constexpr int kVertices = kSide * kSide;
constexpr int kTiles = 256;

struct MaterialFields {
    std::int32_t type = 0;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float opacity = 0.5f;
    float gain = 1.0f;
    float waveFactor = 0.0f;
};

struct MapFields {
    std::uint32_t magic = kHeaderMagic;
    float maxHeight = 100.0f;
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::int32_t pageCount = 1;
    std::int32_t pageSize = 256;
    std::int32_t tileSize = 64;
    std::vector<MaterialFields> materials;
    std::vector<std::int32_t> kinds;                               // one per tile id: N = kinds.size()
    std::vector<std::pair<std::uint16_t, std::uint16_t>> animated; // tile id, frame count
    // Bytes added to (positive) or cut from (negative) the end of the file.
    int sizeChange = 0;
};

// Packs a normal given in thousandths: nz in bits 22..31, nx + 1000 in 11..21, ny + 1000 in 0..10.
std::uint32_t PackNormal(int nx, int ny, int nz);

struct VertexFields {
    std::int8_t dx = 0;
    std::int8_t dy = 0;
    std::uint16_t height = 0;
    std::uint32_t normal = PackNormal(0, 0, 1000);
};

struct SectorFields {
    std::uint32_t magic = kSectorMagic;
    std::uint8_t flags = 0; // bit 0 water layer, bit 1 second tile table
    std::vector<VertexFields> ground = std::vector<VertexFields>(kVertices);
    std::vector<VertexFields> water = std::vector<VertexFields>(kVertices);
    std::vector<std::uint16_t> groundTiles = std::vector<std::uint16_t>(kTiles, 0);
    std::vector<std::uint16_t> secondTiles = std::vector<std::uint16_t>(kTiles, 0xFFFF);
    std::vector<std::uint16_t> waterMaterials = std::vector<std::uint16_t>(kTiles, 0xFFFF);
    int sizeChange = 0;

    VertexFields& Ground(int c, int r) { return ground[std::size_t(r * kSide + c)]; }
    VertexFields& Water(int c, int r) { return water[std::size_t(r * kSide + c)]; }
};

std::vector<std::uint8_t> BuildMapHeader(const MapFields& map);
// The layers and tables the flags call for: the water layer and the water
// material table with bit 0, the second table with bit 0 or bit 1.
std::vector<std::uint8_t> BuildSector(const SectorFields& sector);

// "%s%3.3i%3.3i.SEC".
std::string SectorName(const std::string& base, int x, int y);

struct ArchiveFields {
    std::string base = "zone";
    MapFields map;
    std::vector<SectorFields> sectors; // W x H, row by row (y outer)
    // Sector entries left out of the pack (x, y).
    std::vector<std::pair<int, int>> missing;
    // Entries added as given (name, bytes).
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> extra;
    bool withHeader = true;
};

std::vector<std::uint8_t> BuildArchive(const ArchiveFields& archive);
// Throws std::runtime_error when the file cannot be written.
void WriteArchive(const ArchiveFields& archive, const std::string& path);

// A flat map of W x H sectors at one height value, tile id 0 everywhere, one
// material, N tile ids of kind 0: the base most fixtures change.
ArchiveFields FlatArchive(int width, int height, std::uint16_t heightValue);

} // namespace mapwriter
