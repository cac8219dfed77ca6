// The generated route-search zones, written by their writer and loaded
// through the real pack reader: walls close every layer, the swamp slows the
// walkers, the maze's corridors are joined only at alternate ends and the
// enclosed goal cannot be reached from outside.
#include <cstdlib>

#include "ai/path_finder.h"
#include "ai_map_fixtures.h"
#include "writers/path_maps_writer.h"

namespace aimaptest {
namespace {

using pathmapwriter::PathMap;
constexpr int kLayer = 3;
constexpr int kSectors = 4; // 256 tiles, 32 x 32 blocks

class PathMapsTest : public AIMapTest {
protected:
    void Open(PathMap kind) {
        aiinfowriter::AiInfoFields info;
        info.types = pathmapwriter::PathMapTileTypes();
        ASSERT_EQ(Load(pathmapwriter::PathMapArchive(kind, kSectors, 7), info), 1) << map.GetLastError();
        map.GetPathFinder().RebuildAll(&map);
    }
    // The tile of a world vertex.
    static int TileOf(int vertex) { return 2 * vertex; }
    bool ClosedToAll(int x, int y) {
        for (int layer = 0; layer < kAILayerCount; ++layer)
            if (map.GetCode(x, y, layer) != 0)
                return false;
        return true;
    }
};

TEST_F(PathMapsTest, TheOpenFieldHasSlopesASwampAndWallPostsClosedToEveryLayer) {
    Open(PathMap::kOpenField);
    // Find a wall post by its height and check every layer is shut there.
    const mapwriter::ArchiveFields a = pathmapwriter::PathMapArchive(PathMap::kOpenField, kSectors, 7);
    int posts = 0;
    for (int v = 0; v < mapwriter::kVertices; ++v)
        if (a.sectors[5].ground[std::size_t(v)].height > 60000) {
            const int c = v % mapwriter::kSide, r = v / mapwriter::kSide;
            const int x = 64 * 1 + TileOf(c), y = 64 * 1 + TileOf(r); // sector (1, 1)
            if (x >= map.GetWidth() || y >= map.GetHeight())
                continue;
            ++posts;
            EXPECT_TRUE(ClosedToAll(x, y)) << x << "," << y;
        }
    EXPECT_GT(posts, 0);
    // The swamp's middle has the swamp type and costs more to cross than grass.
    const int sx = int(float(kSectors * 32) * 0.3f) * 2, sy = int(float(kSectors * 32) * 0.6f) * 2;
    EXPECT_EQ(map.GetTileType(Vector3{float(sx) * 0.5f, float(sy) * 0.5f, 0.0f}), pathmapwriter::kSwampType);
    const int swampCode = map.GetCode(sx, sy, kLayer);
    // Slopes: heights vary across the field.
    int lowest = 65535, highest = 0;
    for (int x = 10; x < 246; x += 3) {
        lowest = std::min<int>(lowest, map.Tile(x, 30).height);
        highest = std::max<int>(highest, map.Tile(x, 30).height);
    }
    EXPECT_GT(highest - lowest, 20);
    EXPECT_NE(swampCode, map.GetCode(20, 30, kLayer));
    // The field is one region for the walking layer around the posts.
    CPathPointList path;
    EXPECT_TRUE(map.GetPathFinder().FindBlockPath(kLayer, 10, 10, 245, 245, path, {}));
}

TEST_F(PathMapsTest, TheMazeWindsThroughEveryCorridor) {
    Open(PathMap::kCorridorMaze);
    // A wall row is shut under its whole length except the gap.
    const int wallY = TileOf(pathmapwriter::kMazeSpacing);
    for (int x = 20; x < 200; x += 7)
        EXPECT_TRUE(ClosedToAll(x, wallY)) << x;
    CPathFinder& g = map.GetPathFinder();
    CPathPointList path;
    // From the top-left corner to the bottom-left one: straight down is 30
    // blocks, but every corridor must be run to its open end.
    ASSERT_TRUE(g.FindBlockPath(kLayer, 10, 10, 10, 245, path, {}));
    EXPECT_GT(path.Size(), 5u * 30u);
    for (std::size_t i = 1; i < path.Size(); ++i) {
        const int d = DirectionOf(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
        ASSERT_NE(d, 0);
        ASSERT_GE(g.Link(kLayer, path[i - 1].x, path[i - 1].y, d), 0);
    }
    // The route reaches both ends of the map's width.
    int minX = 99, maxX = -1;
    for (const PathPoint& p : path.Points()) {
        minX = std::min<int>(minX, p.x);
        maxX = std::max<int>(maxX, p.x);
    }
    EXPECT_LE(minX, 2);
    EXPECT_GE(maxX, 29);
}

TEST_F(PathMapsTest, TheEnclosedGoalIsItsOwnRegionAndNoSearchReachesIt) {
    Open(PathMap::kEnclosedGoal);
    CPathFinder& g = map.GetPathFinder();
    const int middle = TileOf(kSectors * 32 / 2);
    const int inside = g.GetRegionAt(kLayer, middle, middle), outside = g.GetRegionAt(kLayer, 10, 10);
    ASSERT_NE(inside, 0);
    ASSERT_NE(outside, 0);
    EXPECT_NE(inside, outside);
    CPathPointList path;
    const std::uint64_t before0 = g.GetExpandedCount(0), before1 = g.GetExpandedCount(1);
    EXPECT_FALSE(g.FindBlockPath(kLayer, 10, 10, middle, middle, path, {}));
    // The goal's front runs dry inside the square: at most the blocks it spans.
    const int span = (2 * TileOf(pathmapwriter::kEnclosure)) / 8 + 2;
    EXPECT_LE(g.GetExpandedCount(1) - before1, std::uint64_t(span * span));
    EXPECT_LE(g.GetExpandedCount(0) - before0, std::uint64_t(g.GetWidth() * g.GetHeight()));
    // Inside to inside works.
    EXPECT_TRUE(g.FindBlockPath(kLayer, middle - 10, middle - 10, middle + 10, middle + 10, path, {}));
}

} // namespace
} // namespace aimaptest
