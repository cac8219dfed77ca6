// Generated zones for route-search tests and benchmarks, written with the
// map-archive writer. Walls are vertices raised so high that the steps beside
// them are too steep for every movement layer.
//   open field      rolling slopes, a swamp disc and scattered wall posts
//   corridor maze   wall rows every 16 world units, each open at one end, the
//                   ends alternating, so a route winds through every corridor
//   enclosed goal   a closed square of walls around the map's middle
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writers/aiinfo_writer.h"
#include "writers/map_archive_writer.h"

namespace pathmapwriter {

enum class PathMap { kOpenField, kCorridorMaze, kEnclosedGoal };

inline constexpr float kMaxHeight = 5.11f;
inline constexpr float kGroundHeight = 1.0f;
inline constexpr float kWallHeight = 5.0f;
// Tile id 1 has the swamp's surface kind; the others are grass.
inline constexpr int kGrassType = 0;
inline constexpr int kSwampType = 10;
// Corridor rows: a wall along every 16th vertex row, open over the last 4
// vertices at its left or right end.
inline constexpr int kMazeSpacing = 16;
inline constexpr int kMazeGap = 4;
// The enclosed square: vertices middle - kEnclosure .. middle + kEnclosure.
inline constexpr int kEnclosure = 10;

mapwriter::ArchiveFields PathMapArchive(PathMap kind, int sectors, unsigned seed);
std::vector<aiinfowriter::TileTypeFields> PathMapTileTypes();
// Writes "<folder>/<archiveName>" and "<folder>/aiinfo.res"; throws
// std::runtime_error when a file cannot be written.
void WritePathMap(PathMap kind, int sectors, unsigned seed, const std::string& folder,
                  const std::string& archiveName);

} // namespace pathmapwriter
