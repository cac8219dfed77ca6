// The sample data set's block graph: written by the sample-data builder's
// graph step beside the sample zone's map, read back by the path finder, and
// equal to the graph rebuilt from the map.
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>

#include "ai_map_fixtures.h"
#include "foundation/stream.h"
#include "sample_graph.h"
#include "writers/sample_network_data.h"
#include "writers/sample_zone.h"

namespace aimaptest {
namespace {

std::vector<std::uint8_t> Saved(const CPathFinder& g) {
    CMemoryStream s;
    g.Save(s);
    s.Seek(0);
    std::vector<std::uint8_t> bytes(std::size_t(s.GetSize()));
    s.Read(bytes.data(), int(bytes.size()));
    return bytes;
}

class SampleGraphTest : public AIMapTest {
protected:
    void SetUp() override {
        writers::WriteSampleZone(dir.path().string());
        aiinfowriter::WriteSampleAiInfo(dir.path().string());
        samplegraph::WriteSampleGraph(dir.path().string(), dir.path().string(), writers::kSampleZoneMap);
        archivePath = dir.file(std::string(writers::kSampleZoneMap) + ".mpr");
        ASSERT_EQ(map.Load(archivePath, dir.path().string() + "/"), 1) << map.GetLastError();
        std::ifstream in(dir.file(std::string(writers::kSampleZoneMap) + ".grp"), std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool LoadFile() {
        CMemoryStream s;
        if (!file.empty())
            s.Write(file.data(), int(file.size()));
        s.Seek(0);
        return map.GetPathFinder().Load(s);
    }
    std::vector<std::uint8_t> file;
};

TEST_F(SampleGraphTest, TheSampleGraphLoadsAndEqualsTheGraphRebuiltFromTheMap) {
    CPathFinder& g = map.GetPathFinder();
    ASSERT_EQ(int(file.size()), g.GetSavedSize());
    ASSERT_TRUE(LoadFile());
    EXPECT_EQ(Saved(g), file);
    // The block searches of the file's graph and of a fresh rebuild agree.
    struct Pair {
        int sx, sy, gx, gy;
    };
    const Pair pairs[] = {{20, 20, 230, 40}, {30, 120, 200, 140}, {120, 30, 60, 230}, {10, 240, 240, 10}};
    std::vector<std::vector<std::pair<int, int>>> fromFile;
    for (int layer : {0, 3}) {
        for (const Pair& p : pairs) {
            CPathPointList path;
            std::vector<std::pair<int, int>> points;
            if (g.FindBlockPath(layer, p.sx, p.sy, p.gx, p.gy, path, {}))
                for (const PathPoint& q : path.Points())
                    points.push_back({q.x, q.y});
            fromFile.push_back(points);
        }
    }
    g.RebuildAll(&map);
    EXPECT_EQ(Saved(g), file);
    std::size_t i = 0, found = 0;
    for (int layer : {0, 3}) {
        for (const Pair& p : pairs) {
            CPathPointList path;
            std::vector<std::pair<int, int>> points;
            if (g.FindBlockPath(layer, p.sx, p.sy, p.gx, p.gy, path, {}))
                for (const PathPoint& q : path.Points())
                    points.push_back({q.x, q.y});
            EXPECT_EQ(points, fromFile[i]) << "pair " << i;
            found += points.size() > 10 ? 1 : 0;
            ++i;
        }
    }
    // A real graph: long corridors exist across the zone.
    EXPECT_GE(found, 4u);
}

TEST_F(SampleGraphTest, TheSampleGraphIsTheRealGraphNotAnEmptyOne) {
    ASSERT_TRUE(LoadFile());
    const CPathFinder& g = map.GetPathFinder();
    // Most blocks of the open ground are linked for the walking layer; the
    // lake closes blocks for layer 1, which the walking layer 0 crosses.
    int linked = 0, blocks = 0;
    for (int by = 1; by + 1 < g.GetHeight(); ++by)
        for (int bx = 1; bx + 1 < g.GetWidth(); ++bx) {
            ++blocks;
            for (int d = 1; d <= 8; ++d)
                if (g.Link(3, bx, by, d) >= 0) {
                    ++linked;
                    break;
                }
        }
    EXPECT_GT(linked, blocks / 2);
    // The lake's middle: no layer-1 walker's block links, but layer 0 does.
    const int lx = int(writers::kSampleLakeX * 2.0f) / 8, ly = int(writers::kSampleLakeY * 2.0f) / 8;
    int open0 = 0, open1 = 0;
    for (int d = 1; d <= 8; ++d) {
        open0 += g.Link(0, lx, ly, d) >= 0 ? 1 : 0;
        open1 += g.Link(1, lx, ly, d) >= 0 ? 1 : 0;
    }
    EXPECT_GT(open0, 0);
    EXPECT_EQ(open1, 0);
}

// The main-menu zone, loaded at every start, ships the sample zone's graph in
// its object file: that holds only while it stands on the same map.
TEST_F(SampleGraphTest, TheMainMenuZoneStandsOnTheSampleMapAndCarriesItsGraph) {
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    ASSERT_FALSE(file.empty());
    writers::WriteSampleNetworkData(dir.path().string(), &file);
    const std::string menu = dir.file(std::string("maps/") + writers::kMainMenuZoneMap);
    const std::vector<std::uint8_t> sampleMap = read(archivePath);
    ASSERT_FALSE(sampleMap.empty());
    EXPECT_TRUE(read(menu + ".mpr") == sampleMap);
    const std::vector<std::uint8_t> objects = read(menu + ".mob");
    EXPECT_NE(std::search(objects.begin(), objects.end(), file.begin(), file.end()), objects.end());
    // Without a graph the object file carries none of it (the game works it out).
    writers::WriteSampleNetworkData(dir.path().string());
    const std::vector<std::uint8_t> bare = read(menu + ".mob");
    EXPECT_EQ(std::search(bare.begin(), bare.end(), file.begin(), file.end()), bare.end());
}

} // namespace
} // namespace aimaptest
