#include "ai_map_fixtures.h"
#include "writers/sample_zone.h"

namespace aimaptest {
namespace {

// The sample zone and the sample "aiinfo.res", written as run.sh writes them
// and read through the real pack reader, with objects of every footprint kind.
class SampleMapTest : public AIMapTest {
protected:
    void SetUp() override {
        archivePath = dir.file(std::string(writers::kSampleZoneMap) + ".mpr");
        writers::WriteSampleZone(dir.path().string());
        aiinfowriter::WriteSampleAiInfo(dir.path().string());
        ASSERT_EQ(map.Load(archivePath, dir.path().string() + "/"), 1) << map.GetLastError();
    }
    static Vector3 At(float x, float y) { return Vector3{x, y, 0.0f}; }
};

TEST_F(SampleMapTest, TheSampleArchiveLoadsWhole) {
    EXPECT_EQ(map.GetWidth(), 256);
    EXPECT_EQ(map.GetHeight(), 256);
    EXPECT_EQ(map.GetSectorGrid().GetAcross(), 8);
    const std::vector<TileDesc>& d = map.GetTileDescs();
    EXPECT_EQ(d[aiinfowriter::kSampleRoadType].name, "Road");
    EXPECT_EQ(d[aiinfowriter::kSampleSwampType].costMul, 35);
    // The undefined type keeps its defaults.
    EXPECT_EQ(d[aiinfowriter::kSampleUndefinedType].name, "");
    EXPECT_EQ(d[aiinfowriter::kSampleUndefinedType].costMul, 1);
    EXPECT_EQ(map.GetTileType(At(40.0f, writers::kSampleRoadY)), aiinfowriter::kSampleRoadType);
    EXPECT_EQ(map.GetTileType(At(writers::kSampleSwampX, writers::kSampleSwampY)),
              aiinfowriter::kSampleSwampType);
    EXPECT_EQ(map.GetTileDesc(At(40.0f, writers::kSampleRoadY)).name, "Road");
    // The lake has depth; its material is not one of the AI's water kinds.
    const Vector3 lake = At(writers::kSampleLakeX, writers::kSampleLakeY);
    EXPECT_GT(map.GetSurfaceHeight(lake), map.GetTileHeight(59, 183));
    EXPECT_FALSE(map.IsLayerOpen(1, lake));
    EXPECT_TRUE(map.IsLayerOpen(0, lake));
    // The swamp's cost slows every layer but 0.
    EXPECT_EQ(map.Tile(220, 220).layers & 0xF, 14u);
    EXPECT_LT(map.GetCode(220, 220, 3), 14);
}

TEST_F(SampleMapTest, SampleObjectsLeaveNothingBehindWhenRemovedInAnotherOrder) {
    const Snapshot fresh = Take();
    TestObject wall, fence, bridge, marker;
    wall.SetParts({{"wall", PartKind(0), {-3.0f, -0.3f, 0.0f}, {3.0f, 0.3f, 2.5f}}});
    wall.Place(50.0f, 40.0f);
    fence.classCode = 84;
    fence.SetParts({{"fence", PartKind(1) | PartSight(1), {-2.0f, -0.1f, 0.0f}, {2.0f, 0.1f, 1.0f}}});
    fence.Place(60.0f, 70.0f);
    bridge.SetParts({{"deck", kPartSurface | PartSight(3), {-1.5f, -8.0f, 0.0f}, {1.5f, 8.0f, 0.3f}},
                     {"rail", PartKind(1) | PartSight(2), {1.3f, -8.0f, 0.3f}, {1.5f, 8.0f, 1.2f}}});
    marker.SetParts({{"flag", kPartNoFootprint, {-0.2f, -0.2f, 0.0f}, {0.2f, 0.2f, 3.0f}}});
    marker.Place(70.0f, 70.0f);
    const Vector3 lake = At(writers::kSampleLakeX, writers::kSampleLakeY);
    const float ground = map.GetTileHeight(59, 183);
    bridge.Place(lake.x, lake.y, map.GetSurfaceHeight(lake) - ground);
    TestUnit walker;
    walker.Place(52.0f, 45.0f);
    CSectorGrid& grid = map.GetSectorGrid();
    std::vector<CMapObject*> order = {&wall, &fence, &bridge, &marker, &walker};
    for (CMapObject* o : order)
        ASSERT_TRUE(grid.AddObject(o));
    int wx, wy;
    ASSERT_TRUE(AITileOfPoint(50.0f, 40.0f, wx, wy));
    EXPECT_EQ(map.Tile(wx, wy).layers, 0u);
    EXPECT_TRUE(map.IsLayerOpen(1, lake)); // the deck is dry ground for the small walkers
    EXPECT_EQ(map.GetTileType(lake), 7);
    EXPECT_NE(map.Tile(104, 90).clearance, 0);
    walker.dead = true; // dies in the grid
    for (CMapObject* o : std::vector<CMapObject*>{&walker, &bridge, &marker, &wall, &fence})
        ASSERT_TRUE(grid.RemoveObject(o));
    // The lake's depth stays, and it is still not water (its material is not a water kind).
    EXPECT_TRUE(Take() == fresh);
    EXPECT_FALSE(map.IsLayerOpen(1, lake));
}

} // namespace
} // namespace aimaptest
