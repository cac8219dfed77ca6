// A small zone for tests of what the server world asks its AI map: 2 x 2 map
// sectors (128 x 128 AI tiles, 4 x 4 unit sectors, 64 x 64 world units), one
// kind of ground in each quarter, a ridge too steep to cross and a pool of
// water, with the "aiinfo.res" that names its tile types.
//
//   quarter (map sector)   world x, y          ground
//   (0, 0)                 0..32, 0..32        open type, flat
//   (1, 0)                 32..64, 0..32       stony type, a ridge from x = 48
//   (0, 1)                 0..32, 32..64       closed type, flat
//   (1, 1)                 32..64, 32..64      open type; water over x < 48
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writers/aiinfo_writer.h"
#include "writers/map_archive_writer.h"

namespace aizonewriter {

// 511 height units per maximum height: 100 units make one world unit.
inline constexpr float kMaxHeight = 5.11f;
inline constexpr float kGroundHeight = 1.0f;
inline constexpr float kRidgeHeight = 5.0f;
inline constexpr float kWaterSurface = 1.5f;
// The world x where the ridge starts and the pool ends.
inline constexpr float kRidgeX = 48.0f;
inline constexpr float kPoolEndX = 48.0f;
inline constexpr int kOpenType = 1;
inline constexpr int kClosedType = 2;
inline constexpr int kStonyType = 3;

// The vertex height value of a world height under kMaxHeight.
std::uint16_t VertexHeight(float worldHeight);
mapwriter::ArchiveFields WaterZoneArchive();
std::vector<aiinfowriter::TileTypeFields> WaterZoneTileTypes();
// Writes "<folder>/<archiveName>" and "<folder>/aiinfo.res".
// Throws std::runtime_error when a file cannot be written.
void WriteWaterZone(const std::string& folder, const std::string& archiveName);

} // namespace aizonewriter
