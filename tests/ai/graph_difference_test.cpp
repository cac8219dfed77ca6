// A zone's saved state keeps its block graph as the run-length difference
// from the graph the zone was loaded with. Walls are height steps too steep
// for every layer; a wall opened through the map's own rebuild (a lever's
// passage) changes the graph, and the difference must carry that change.
#include <cstdint>
#include <vector>

#include "ai/path_finder.h"
#include "ai_map_fixtures.h"
#include "foundation/stream.h"

namespace aimaptest {
namespace {

constexpr int kLayer = 3;
constexpr std::uint16_t kWall = 4000;

std::vector<std::uint8_t> Bytes(CStream& s) {
    s.Seek(0);
    std::vector<std::uint8_t> bytes(std::size_t(s.GetSize()));
    if (!bytes.empty())
        s.Read(bytes.data(), int(bytes.size()));
    return bytes;
}
void Fill(CMemoryStream& s, const std::vector<std::uint8_t>& bytes) {
    s.Clear();
    if (!bytes.empty())
        s.Write(bytes.data(), int(bytes.size()));
    s.Seek(0);
}

class GraphDifferenceTest : public AIMapTest {
protected:
    // A 1 x 1-sector zone (8 x 8 blocks) split by a wall along tile column 28.
    void SetUp() override {
        ASSERT_EQ(Load(FlatZone(1, 1)), 1);
        for (int y = 0; y < 64; ++y)
            map.Tile(28, y).height = kWall;
        map.RebuildArea(0, 63, 0, 63);
        map.GetPathFinder().RebuildAll(&map);
        CMemoryStream s;
        map.GetPathFinder().Save(s);
        initial = Bytes(s);
    }
    // Opens three tiles of the wall through the map's update, as a lever does.
    void OpenGap(int y) {
        map.SetGraphUpdates(true);
        map.BeginUpdate();
        for (int r = y - 1; r <= y + 1; ++r)
            map.Tile(28, r).height = 0;
        map.RebuildArea(27, 29, y - 1, y + 1);
        map.EndUpdate();
    }
    std::vector<std::uint8_t> Graph() {
        CMemoryStream s;
        map.GetPathFinder().Save(s);
        return Bytes(s);
    }
    std::vector<std::uint8_t> Difference(const std::vector<std::uint8_t>& base) {
        CMemoryStream b, out;
        Fill(b, base);
        map.GetPathFinder().SaveDifference(b, out);
        return Bytes(out);
    }
    // Loads the zone's initial graph into the path finder, then the difference.
    bool Restore(const std::vector<std::uint8_t>& base, const std::vector<std::uint8_t>& difference) {
        CMemoryStream b, d;
        Fill(b, base);
        Fill(d, difference);
        return map.GetPathFinder().LoadDifference(b, d);
    }

    std::vector<std::uint8_t> initial;
};

TEST_F(GraphDifferenceTest, AnOpenedPassageTravelsInTheDifferenceAndComesBackWhole) {
    CPathFinder& g = map.GetPathFinder();
    ASSERT_EQ(int(initial.size()), g.GetSavedSize());
    ASSERT_NE(g.Region(kLayer, 1, 3), g.Region(kLayer, 5, 3));
    OpenGap(27);
    ASSERT_EQ(g.Region(kLayer, 1, 3), g.Region(kLayer, 5, 3));
    const std::vector<std::uint8_t> changed = Graph();
    ASSERT_NE(changed, initial);
    const std::vector<std::uint8_t> difference = Difference(initial);
    // Runs of equal bytes take one count byte each: far below the graph's size.
    EXPECT_LT(difference.size(), initial.size() / 4);

    // Back to the zone as loaded, then the saved difference on top.
    CMemoryStream s;
    Fill(s, initial);
    ASSERT_TRUE(g.Load(s));
    ASSERT_NE(g.Region(kLayer, 1, 3), g.Region(kLayer, 5, 3));
    ASSERT_TRUE(Restore(initial, difference));
    EXPECT_EQ(Graph(), changed);
    EXPECT_EQ(g.Region(kLayer, 1, 3), g.Region(kLayer, 5, 3));
    CPathPointList path;
    EXPECT_TRUE(g.FindBlockPath(kLayer, 12, 28, 44, 28, path, {}));
    // A second save of the restored graph gives the same difference.
    EXPECT_EQ(Difference(initial), difference);
}

TEST_F(GraphDifferenceTest, AnUnchangedGraphGivesOnlyEqualRuns) {
    const std::vector<std::uint8_t> difference = Difference(initial);
    // Every run of equal bytes is at most 255 long and followed by an empty
    // run of new bytes; the last run's empty partner is the closing zero.
    ASSERT_NE(initial.size() % 255, 0u);
    EXPECT_EQ(difference.size(), 2 * ((initial.size() + 254) / 255));
    for (std::size_t i = 1; i < difference.size(); i += 2)
        EXPECT_EQ(difference[i], 0) << i;
    EXPECT_TRUE(Restore(initial, difference));
    EXPECT_EQ(Graph(), initial);
}

TEST_F(GraphDifferenceTest, AGraphComputedFromTheMapTravelsWholeAgainstAnEmptyInitialGraph) {
    // A zone whose files hold an empty graph computes it from its map; its save
    // must still carry the graph, taken against zeros.
    OpenGap(10);
    const std::vector<std::uint8_t> changed = Graph();
    const std::vector<std::uint8_t> difference = Difference({});
    ASSERT_FALSE(difference.empty());
    // Wreck the live graph, then restore from the empty initial graph.
    CMemoryStream s;
    Fill(s, initial);
    ASSERT_TRUE(map.GetPathFinder().Load(s));
    ASSERT_TRUE(Restore({}, difference));
    EXPECT_EQ(Graph(), changed);
    // An initial graph of the wrong size counts as empty too.
    const std::vector<std::uint8_t> shortInitial(initial.begin(), initial.begin() + 100);
    EXPECT_EQ(Difference(shortInitial), difference);
}

TEST_F(GraphDifferenceTest, DifferencesThatDoNotGiveAWholeGoodGraphAreRefusedAndChangeNothing) {
    OpenGap(27);
    const std::vector<std::uint8_t> difference = Difference(initial);
    const std::vector<std::uint8_t> whole = Difference({});
    const std::vector<std::uint8_t> before = Graph();

    std::vector<std::uint8_t> cut(difference.begin(), difference.begin() + std::ptrdiff_t(difference.size() / 2));
    std::vector<std::uint8_t> overrun = difference;
    overrun.insert(overrun.begin(), {255, 0, 255, 0});
    // The first new run of the whole graph replaces W's first byte: a grid of
    // the wrong width.
    std::vector<std::uint8_t> wrongWidth = whole;
    ASSERT_GE(wrongWidth.size(), 3u);
    ASSERT_EQ(wrongWidth[0], 0); // the zeros share no leading run with the graph
    wrongWidth[2] = 9;
    // A centre byte with an offset above 7: rebuild the whole graph's bytes with
    // one centre changed, against zeros.
    std::vector<std::uint8_t> badCentre;
    {
        std::vector<std::uint8_t> graph = before;
        const std::size_t firstCentre = 8 + std::size_t(map.GetPathFinder().GetWidth()) * 16;
        graph[firstCentre] = 0x38;
        CMemoryStream zeros, current, out;
        const std::vector<std::uint8_t> z(graph.size(), 0);
        Fill(zeros, z);
        Fill(current, graph);
        out.WriteDelta(zeros, current);
        badCentre = Bytes(out);
    }
    const struct {
        const char* what;
        const std::vector<std::uint8_t>* base;
        const std::vector<std::uint8_t>* difference;
    } cases[] = {{"empty difference", &initial, nullptr},
                 {"cut in half", &initial, &cut},
                 {"runs past the graph", &initial, &overrun},
                 {"wrong grid width", nullptr, &wrongWidth},
                 {"centre offset above 7", nullptr, &badCentre}};
    const std::vector<std::uint8_t> none;
    for (const auto& c : cases) {
        EXPECT_FALSE(Restore(c.base ? *c.base : none, c.difference ? *c.difference : none)) << c.what;
        EXPECT_EQ(Graph(), before) << c.what;
    }
}

} // namespace
} // namespace aimaptest
