/*
 * Generates square test maps and writes them with a matching tile-type pack. PathMapArchive first
 * lays out one height grid for the whole map, with walls as raised vertices, then copies it into
 * the sectors and, for the open field, marks swamp tiles. WritePathMap stores that archive and the
 * types from PathMapTileTypes in the same folder. The seed affects only the open field.
 */
#include "writers/path_maps_writer.h"

#include <cmath>
#include <filesystem>
#include <random>

namespace pathmapwriter {
namespace {

// Scales 0..kMaxHeight to 0..65534, so ground at 1.0 becomes 12825 and a wall at 5.0 becomes
// 64123. Heights outside that range would not fit the 16-bit result.
std::uint16_t HeightValue(float worldHeight) {
    return std::uint16_t(std::lround(double(worldHeight) / double(kMaxHeight) * 65534.0));
}

// Odd rows open on the right and even ones on the left. With side 64, row 16 is wall from X = 2 to
// 57 and row 32 from X = 7 to 62; row 64 falls outside the margin.
bool MazeWall(int X, int Y, int side) {
    if (Y % kMazeSpacing != 0 || Y < 4 || Y > side - 4 || X < 2 || X > side - 2)
        return false;
    const bool openRight = (Y / kMazeSpacing) & 1;
    return openRight ? X < side - 2 - kMazeGap : X > 2 + kMazeGap;
}

// The larger of the two distances equals kEnclosure exactly on a square outline one vertex thick.
// With side 64 the middle is 32 and the outline runs from 22 to 42.
bool EnclosureWall(int X, int Y, int side) {
    const int m = side / 2, dx = std::abs(X - m), dy = std::abs(Y - m);
    return std::max(dx, dy) == kEnclosure;
}

} // namespace

mapwriter::ArchiveFields PathMapArchive(PathMap kind, int sectors, unsigned seed) {
    mapwriter::ArchiveFields a = mapwriter::FlatArchive(sectors, sectors, HeightValue(kGroundHeight));
    a.map.maxHeight = kMaxHeight;
    // Guarantees at least two entries, since tile id 1 is set next, and makes all the others
    // grass.
    a.map.kinds.assign(a.map.kinds.size() < 2 ? 2 : a.map.kinds.size(), kGrassType);
    a.map.kinds[1] = kSwampType;
    const int side = sectors * 32; // vertices per side, less the shared last one
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> post(0, 99);
    // Vertex heights by world vertex; the posts are drawn once per vertex so
    // that shared sector edges agree.
    std::vector<float> height(std::size_t(side + 1) * std::size_t(side + 1), kGroundHeight);
    for (int Y = 0; Y <= side; ++Y)
        for (int X = 0; X <= side; ++X) {
            float h = kGroundHeight;
            bool wall = false;
            switch (kind) {
            case PathMap::kOpenField:
                h += 0.3f * std::sin(float(X) / 7.0f) * std::cos(float(Y) / 5.0f);
                // About one inner vertex in a hundred becomes a post. The draw comes last in the
                // condition, so border vertices use no random number; reordering the tests or
                // loops would change the map a seed gives.
                wall = X > 2 && Y > 2 && X < side - 2 && Y < side - 2 && post(rng) == 0;
                break;
            case PathMap::kCorridorMaze:
                wall = MazeWall(X, Y, side);
                break;
            case PathMap::kEnclosedGoal:
                wall = EnclosureWall(X, Y, side);
                break;
            }
            height[std::size_t(Y) * std::size_t(side + 1) + std::size_t(X)] = wall ? kWallHeight : h;
        }
    // With side 64 the disc is centred at (19.2, 38.4) with radius 7.68.
    const float swampX = float(side) * 0.3f, swampY = float(side) * 0.6f, swampR = float(side) * 0.12f;
    for (int sy = 0; sy < sectors; ++sy)
        for (int sx = 0; sx < sectors; ++sx) {
            mapwriter::SectorFields& s = a.sectors[std::size_t(sy) * std::size_t(sectors) + std::size_t(sx)];
            // Sectors step by 32 vertices, so column 32 of one sector and column 0 of the next
            // read the same grid entry and the edges meet.
            for (int r = 0; r < mapwriter::kSide; ++r)
                for (int c = 0; c < mapwriter::kSide; ++c)
                    s.Ground(c, r).height = HeightValue(
                        height[std::size_t(sy * 32 + r) * std::size_t(side + 1) + std::size_t(sx * 32 + c)]);
            if (kind != PathMap::kOpenField)
                continue;
            // Ground tiles are 2 x 2 world units, 16 x 16 to a sector.
            for (int e = 0; e < mapwriter::kTiles; ++e) {
                // The + 1 takes the tile's centre: tile 17 in the first sector is at column 1, row
                // 1, so its centre is (3, 3).
                const float x = float(sx * 32 + 2 * (e % 16) + 1), y = float(sy * 32 + 2 * (e / 16) + 1);
                if (std::hypot(x - swampX, y - swampY) < swampR)
                    s.groundTiles[std::size_t(e)] = 1;
            }
        }
    return a;
}

// The ids "0" and "10" repeat kGrassType and kSwampType as text, so the constants and this table
// must change together.
std::vector<aiinfowriter::TileTypeFields> PathMapTileTypes() {
    return {{"0", "Grass", 1024, 1, 100, 100, 100}, {"10", "Swamp", 400, 35, 100, 100, 100}};
}

void WritePathMap(PathMap kind, int sectors, unsigned seed, const std::string& folder,
                  const std::string& archiveName) {
    std::filesystem::create_directories(folder);
    mapwriter::WriteArchive(PathMapArchive(kind, sectors, seed),
                            (std::filesystem::path(folder) / archiveName).string());
    aiinfowriter::AiInfoFields info;
    info.types = PathMapTileTypes();
    aiinfowriter::WriteAiInfoPack(info, (std::filesystem::path(folder) / "aiinfo.res").string());
}

} // namespace pathmapwriter
