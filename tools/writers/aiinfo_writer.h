// Writes "aiinfo.res", the AI's resource pack: "tileDesc.reg" (one key per
// tile type, named by its number, with Name, Speed, CostMul and the three step
// percentages) and "normal.dat" (4,096 bytes the AI keeps but never reads).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace aiinfowriter {

inline constexpr std::size_t kNormalTableSize = 4096;

// One key of "tileDesc.reg"; a value left empty is not written.
struct TileTypeFields {
    std::string key; // normally the type number, e.g. "7"
    std::optional<std::string> name;
    std::optional<std::int32_t> speed;
    std::optional<std::int32_t> costMul;
    std::optional<std::int32_t> stepLook;
    std::optional<std::int32_t> stepSmell;
    std::optional<std::int32_t> stepSound;
};

std::vector<std::uint8_t> BuildTileDescRegistry(const std::vector<TileTypeFields>& types);
// The fixed 4,096 bytes of "normal.dat".
std::vector<std::uint8_t> NormalTable();

struct AiInfoFields {
    std::vector<TileTypeFields> types;
    bool withTileDesc = true;
    bool withNormal = true;
    // When set, stored as "tileDesc.reg" instead of the registry built from `types`.
    std::optional<std::vector<std::uint8_t>> rawTileDesc;
};

std::vector<std::uint8_t> BuildAiInfoPack(const AiInfoFields& fields);
// Throws std::runtime_error when the file cannot be written.
void WriteAiInfoPack(const AiInfoFields& fields, const std::string& path);

// Tile types of the sample data: the sample terrain's texture tiles use types
// 0, 1, 3, 4, 5, 6, 7 and 14; type 3 is left undefined on purpose.
inline constexpr int kSampleGrassType = 0;
inline constexpr int kSampleRockType = 4;
inline constexpr int kSampleRoadType = 7;
inline constexpr int kSampleSwampType = 14;
inline constexpr int kSampleUndefinedType = 3;
std::vector<TileTypeFields> SampleTileTypes();
// Writes "<folder>/aiinfo.res" with the sample tile types.
void WriteSampleAiInfo(const std::string& folder);

} // namespace aiinfowriter
