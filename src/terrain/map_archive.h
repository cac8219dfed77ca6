// The two file kinds of a zone's map archive: the map header ("*.mp") with its
// materials, surface kinds and animated tiles, and one sector file (".SEC") per
// 32 x 32-unit sector. Both readers are pure byte checks with no renderer
// behind them, so the AI map reads the same entries through them. Archives also
// come from servers (downloaded maps), so every size and index is checked and a
// refusal says why; nothing here ends the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::uint32_t kMapHeaderMagic = 0xCE4AF672u;
inline constexpr std::uint32_t kSectorFileMagic = 0xCF4BF774u;
inline constexpr std::size_t kMapHeaderSize = 38;
inline constexpr std::size_t kMapMaterialRecordSize = 44;
inline constexpr std::size_t kSectorVertexRecordSize = 8;
inline constexpr int kSectorUnits = 32;
inline constexpr int kSectorSide = 33; // vertices along a sector's side
inline constexpr int kSectorVertexCount = kSectorSide * kSectorSide;
inline constexpr int kSectorTileSide = 16;
inline constexpr int kSectorTileCount = kSectorTileSide * kSectorTileSide;
inline constexpr std::size_t kSectorHeadSize = 5;
inline constexpr std::size_t kSectorLayerSize = kSectorVertexCount * kSectorVertexRecordSize; // 8712
inline constexpr std::size_t kSectorTableSize = kSectorTileCount * 2;                         // 512
inline constexpr std::uint16_t kNoTile = 0xFFFF;
inline constexpr int kSurfaceKinds = 16;
inline constexpr int kSurfaceNone = 8;
inline constexpr int kSurfaceExtraKind = 15;              // kind of the 16 ids past the file's table
inline constexpr float kHeightUnit = 1.5259255e-5f;       // 1/65534 as the files scale heights
inline constexpr float kOffsetUnit = 0.5f * 0.007936508f; // 1/252 of a unit

// Sector file flag bits.
inline constexpr std::uint8_t kSectorHasWater = 0x1;
inline constexpr std::uint8_t kSectorSecondTable = 0x2;

struct MapHeader {
    std::uint32_t magic = 0;
    float maxHeight = 0.0f;
    std::int32_t width = 0;  // W, sectors along x
    std::int32_t height = 0; // H, sectors along y
    std::int32_t pageCount = 0;
    std::int32_t pageSize = 0;
    std::int32_t tileIdCount = 0; // N
    std::int32_t tileSize = 0;
    std::uint16_t materialCount = 0; // M
    std::uint32_t animatedCount = 0; // A
};

struct MapMaterialRecord {
    std::int32_t type = 0; // 4: still water lying on the ground grid
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float opacity = 0.0f;
    float gain = 0.0f;
    float waveFactor = 0.0f;
};

struct AnimatedTilePair {
    std::uint16_t tileId = 0;
    std::uint16_t frames = 0;
};

struct MapHeaderFile {
    MapHeader header;
    std::vector<MapMaterialRecord> materials;
    std::vector<std::int32_t> surfaceKinds; // N entries, 0..15
    std::vector<AnimatedTilePair> animated;
};

// The size a header file must have: 38 + 4N + 44M + 4A (64-bit, N >= 0).
std::uint64_t MapHeaderFileSize(const MapHeader& header);
MapHeader DecodeMapHeader(const std::uint8_t* bytes);

// Reads and checks a whole "*.mp" file. False with the reason when the size,
// magic, a count, the page geometry, a surface kind or an animated tile id is
// out of its range; `out` is then left as it was.
bool ReadMapHeaderFile(const std::uint8_t* bytes, std::size_t size, MapHeaderFile& out, std::string& reason);

struct SectorVertexRecord {
    std::int8_t dx = 0;
    std::int8_t dy = 0;
    std::uint16_t height = 0;
    std::uint32_t normal = 0;
};

SectorVertexRecord DecodeSectorVertex(const std::uint8_t* record);
// The packed normal as stored: nz in bits 22..31, nx + 1000 in 11..21, ny + 1000 in 0..10 (thousandths).
void DecodePackedNormal(std::uint32_t packed, float& nx, float& ny, float& nz);

// Where a checked sector file's parts lie; pointers into the caller's bytes.
struct SectorFileView {
    std::uint8_t flags = 0;
    bool hasWater = false;
    bool hasSecondTable = false; // only together with water: a second table alone means no water layer
    const std::uint8_t* groundVertices = nullptr;
    const std::uint8_t* waterVertices = nullptr; // null without water
    const std::uint8_t* groundTiles = nullptr;
    const std::uint8_t* secondTiles = nullptr;    // null without water
    const std::uint8_t* waterMaterials = nullptr; // null without water

    std::uint16_t GroundTile(int tile) const;
    std::uint16_t SecondTile(int tile) const;
    std::uint16_t WaterMaterial(int tile) const;
};

// The size a sector file with these flags must have.
std::size_t SectorFileSize(std::uint8_t flags);

// Checks the head and size of a sector file and, with tileIdCount >= 0, that
// every tile entry other than 0xFFFF names an id below tileIdCount + 16 and
// every water material entry other than 0xFFFF one below materialCount.
bool ReadSectorFile(const std::uint8_t* bytes, std::size_t size, std::int32_t tileIdCount, int materialCount,
                    SectorFileView& out, std::string& reason);

// "%s%3.3i%3.3i%s" from (base, x, y, ".SEC").
std::string SectorFileName(const std::string& base, int x, int y);
