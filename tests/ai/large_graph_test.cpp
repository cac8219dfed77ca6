// The block search on the largest grid (256 x 256 blocks, 2,048 tiles a side)
// with crafted graphs: a block per region, and random link costs that keep
// long open lists. Whatever the graph, each front expands a block at most
// once, so a crafted zone cannot stall the server's tick.
#include <queue>
#include <random>

#include "ai/path_finder.h"
#include "ai_map_fixtures.h"
#include "foundation/stream.h"
#include "writers/ai_graph_writer.h"

namespace aimaptest {
namespace {

constexpr int kLayer = 3;
constexpr int kSide = kMaxGraphSide;

class LargeGraphTest : public AIMapTest {
protected:
    void SetUp() override {
        ASSERT_EQ(Load(FlatZone(32, 32)), 1);
        ASSERT_EQ(map.GetPathFinder().GetWidth(), kSide);
        ASSERT_EQ(map.GetPathFinder().GetHeight(), kSide);
    }
    bool LoadGraph(const aigraphwriter::AIGraphFields& graph) {
        const std::vector<std::uint8_t> bytes = aigraphwriter::BuildAIGraph(graph);
        CMemoryStream s;
        s.Write(bytes.data(), int(bytes.size()));
        s.Seek(0);
        return map.GetPathFinder().Load(s);
    }
    static std::size_t At(int bx, int by, int d) {
        return (std::size_t(by) * kSide + std::size_t(bx)) * 8 + std::size_t(d - 1);
    }
    static void SetBoth(aigraphwriter::AIGraphFields& g, int bx, int by, int d, std::int16_t cost) {
        g.links[kLayer][At(bx, by, d)] = cost;
        g.links[kLayer][At(bx + kDirDx[d], by + kDirDy[d], OppositeDirection(d))] = cost;
    }
    std::uint64_t Expanded(int front) { return map.GetPathFinder().GetExpandedCount(front); }
};

TEST_F(LargeGraphTest, ABlockPerRegionLabelsEveryBlockAndFailsEverySearchAtItsSeeds) {
    ASSERT_TRUE(LoadGraph(aigraphwriter::UnlinkedGraph(kSide, kSide)));
    CPathFinder& g = map.GetPathFinder();
    g.LabelRegions();
    // Numbers past 32,767 in one layer share 32,767.
    for (int by = 0; by < kSide; ++by)
        for (int bx = 0; bx < kSide; ++bx) {
            const int expected = std::min(by * kSide + bx + 1, 32767);
            ASSERT_EQ(g.Region(kLayer, bx, by), expected) << bx << "," << by;
        }
    const struct {
        int sx, sy, gx, gy;
    } cases[] = {{4, 4, 2043, 2043}, {1020, 1020, 1060, 1020}, {3, 2044, 2044, 3}, {600, 900, 620, 1400}};
    for (const auto& c : cases) {
        // Both ends are open tiles whose blocks the tile search reaches.
        ASSERT_NE(g.GetRegionAt(kLayer, c.sx, c.sy), 0);
        ASSERT_NE(g.GetRegionAt(kLayer, c.gx, c.gy), 0);
        const std::uint64_t before0 = Expanded(0), before1 = Expanded(1);
        CPathPointList path;
        EXPECT_FALSE(g.FindBlockPath(kLayer, c.sx, c.sy, c.gx, c.gy, path, {}));
        // Each front holds only the blocks its tile search seeded: at most 3 x 3.
        EXPECT_LE(Expanded(0) - before0, 9u);
        EXPECT_LE(Expanded(1) - before1, 9u);
        EXPECT_GE(Expanded(0) - before0, 1u);
        EXPECT_TRUE(path.Empty());
    }
}

TEST_F(LargeGraphTest, RandomCostsKeepLongOpenListsYetEachFrontExpandsABlockAtMostOnce) {
    // Random symmetric link costs over the whole grid; a wall of missing links
    // down column 128 with one gap at row `gap`, or none.
    std::mt19937 rng(36);
    std::uniform_int_distribution<int> cost(0, 32767);
    aigraphwriter::AIGraphFields graph = aigraphwriter::OpenGraph(kSide, kSide, 0);
    for (int by = 0; by < kSide; ++by)
        for (int bx = 0; bx < kSide; ++bx)
            for (int d : {3, 4, 5, 6}) { // one of each pair of directions
                const int nx = bx + kDirDx[d], ny = by + kDirDy[d];
                if (nx >= 0 && ny >= 0 && nx < kSide && ny < kSide)
                    SetBoth(graph, bx, by, d, std::int16_t(cost(rng)));
            }
    const auto wall = [&](int gap) {
        aigraphwriter::AIGraphFields g = graph;
        for (int by = 0; by < kSide; ++by)
            for (int d : {2, 3, 4}) {
                const int ny = by + kDirDy[d];
                if (by != gap && ny >= 0 && ny < kSide)
                    SetBoth(g, 128, by, d, -1);
            }
        return g;
    };
    CPathFinder& g = map.GetPathFinder();
    const std::uint64_t left = std::uint64_t(128) * kSide, right = std::uint64_t(kSide - 128) * kSide;

    // Shut: the left front runs dry after at most every block of its side.
    ASSERT_TRUE(LoadGraph(wall(-1)));
    std::uint64_t before0 = Expanded(0), before1 = Expanded(1);
    CPathPointList path;
    EXPECT_FALSE(g.FindBlockPath(kLayer, 20, 1000, 2000, 1000, path, {}));
    EXPECT_LE(Expanded(0) - before0, left);
    EXPECT_LE(Expanded(1) - before1, right);
    // The fronts expand in turn, so the goal's front did as much work.
    EXPECT_GE(Expanded(0) - before0 + 1, Expanded(1) - before1);
    // A side whose whole search ran to exhaustion: the open set had to hold a
    // long frontier along the way.
    EXPECT_GT(Expanded(0) - before0, left / 2);

    // One gap: the route goes through it over existing links only.
    ASSERT_TRUE(LoadGraph(wall(200)));
    before0 = Expanded(0);
    before1 = Expanded(1);
    ASSERT_TRUE(g.FindBlockPath(kLayer, 20, 1000, 2000, 40, path, {}));
    EXPECT_LE(Expanded(0) - before0, std::uint64_t(kSide) * kSide);
    EXPECT_LE(Expanded(1) - before1, std::uint64_t(kSide) * kSide);
    bool crossed = false;
    for (std::size_t i = 1; i < path.Size(); ++i) {
        const int d = DirectionOf(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
        ASSERT_NE(d, 0) << i;
        ASSERT_GE(g.Link(kLayer, path[i - 1].x, path[i - 1].y, d), 0) << i;
        if (path[i - 1].x == 128 && path[i].x == 127)
            crossed = true;
        if (path[i - 1].x == 127 && path[i].x == 128) {
            EXPECT_EQ(path[i].y, 200);
            crossed = true;
        }
    }
    EXPECT_TRUE(crossed);
    // The ends lie next to the start and goal blocks.
    EXPECT_LE(std::abs(path.Front().x - 20 / 8), 1);
    EXPECT_LE(std::abs(path.Front().y - 1000 / 8), 1);
    EXPECT_LE(std::abs(path.Back().x - 2000 / 8), 1);
    EXPECT_LE(std::abs(path.Back().y - 40 / 8), 1);
}

} // namespace
} // namespace aimaptest
