// Footprints of objects whose body parts come from figure files: the model
// sets are written by the figure writer, read through the real figure
// manager into server part records, and stamped into the sample zone.
#include <algorithm>
#include <memory>

#include "ai_map_fixtures.h"
#include "mapobjects/mapobject_fixtures.h"
#include "models/model_fixtures.h"
#include "services/settings.h"
#include "writers/figure_writer.h"
#include "writers/res_writer.h"
#include "writers/sample_zone.h"

namespace aimaptest {
namespace {

// Each test gets a loaded zone plus a live figure manager that reads packs written a moment
// earlier. Tests build objects with Make, enter them into the map's sector grid and look at the
// tiles, so a change in part loading shows up here as a changed footprint.
class FigureFootprintsTest : public AIMapTest {
protected:
    void SetUp() override {
        archivePath = dir.file(std::string(writers::kSampleZoneMap) + ".mpr");
        writers::WriteSampleZone(dir.path().string());
        aiinfowriter::WriteSampleAiInfo(dir.path().string());
        ASSERT_EQ(map.Load(archivePath, dir.path().string() + "/"), 1) << map.GetLastError();

        // Both packs must be in the directory, and resourcesPath must point at it, before Create
        // runs further down. The handler and the path are process-wide settings, so their old
        // values are kept for TearDown.
        reswriter::ResPackWriter figures;
        for (const figurewriter::ModelSet& set : figurewriter::SampleFootprintModels())
            figurewriter::AddModelSet(figures, set);
        figures.WriteFile(dir.file("figures.res"));
        reswriter::ResPackWriter menus;
        menus.Add("menus.reg", figurewriter::WriteMenuRects());
        menus.WriteFile(dir.file("menus.res"));
        previousHandler_ = SetFatalHandler(ThrowingFatalHandler);
        previousPath_ = GetSettings().resourcesPath;
        GetSettings().resourcesPath = dir.path().string() + "/";
        figureManager_ = std::make_unique<CFigureManager>();
        figureManager_->SetHalfFactory(&halves_);
        ASSERT_TRUE(figureManager_->Create(nullptr));
        world_.figures = figureManager_.get();
    }
    // The order matters: objects are released while the figure manager still exists, because Make
    // hands each one an animation system that points at that manager. The path and the handler go
    // back last, so the next test starts with the settings this one found.
    void TearDown() override {
        for (mapobjecttest::TestObject* o : made_)
            o->Release();
        made_.clear();
        figureManager_.reset();
        GetSettings().resourcesPath = previousPath_;
        SetFatalHandler(previousHandler_);
    }

    // A server object of `model` whose part records come from the figure packs.
    mapobjecttest::TestObject* Make(const char* model, float x, float y, float z = 0.0f) {
        // The reference taken here is the one TearDown gives back through made_, so callers must
        // not release the result. The animation system has to be attached before the parts are
        // loaded, and z counts from the ground of the tile: z = 0 stands on it.
        auto* o = static_cast<mapobjecttest::TestObject*>(objects_.RegisterInstant(55, -1));
        o->AddRef();
        made_.push_back(o);
        auto* system =
            static_cast<CAnimationSystem2*>(figureManager_->RegisterInstant(CAnimationSystem2::kKind, -1));
        system->SetFigureManager(figureManager_.get());
        o->SetAnimationSystem(system);
        o->LoadFigureParts(model);
        o->SetLocalPosition(Vector3{x, y, z});
        return o;
    }

    std::vector<TileInterval> Intervals(float x, float y) const {
        int tx = 0, ty = 0;
        EXPECT_TRUE(AITileOfPoint(x, y, tx, ty));
        std::vector<TileInterval> out;
        map.GetTileIntervals(tx, ty, out);
        return out;
    }
    int Code(float x, float y, int layer) const {
        int tx = 0, ty = 0;
        EXPECT_TRUE(AITileOfPoint(x, y, tx, ty));
        return map.GetCode(tx, ty, layer);
    }

    // The bridge's deck at the lake's centre, lying on the water surface.
    mapobjecttest::TestObject* MakeBridge() {
        const Vector3 lake{writers::kSampleLakeX, writers::kSampleLakeY, 0.0f};
        int tx = 0, ty = 0;
        EXPECT_TRUE(AITileOfPoint(lake.x, lake.y, tx, ty));
        // Make wants a height above the tile's ground, so the lake bed's height is subtracted from
        // the water surface. With a bed at 1.0 and a surface at 1.5 the bridge would get z = 0.5.
        return Make("fpbridge", lake.x, lake.y, map.GetSurfaceHeight(lake) - map.GetTileHeight(tx, ty));
    }

    modeltest::FakeHalfManager halves_;
    std::unique_ptr<CFigureManager> figureManager_;
    mapobjecttest::FakeObjectManager objects_;
    mapobjecttest::FakeWorld world_;
    // Declared after objects_ and world_ because it takes their addresses. Members are destroyed
    // in reverse order, so the scope ends while both are still alive.
    mapobjecttest::WorldScope scope_{&objects_, &world_};
    std::vector<mapobjecttest::TestObject*> made_;
    FatalHandler previousHandler_ = nullptr;
    std::string previousPath_;
};

// The objects never enter the grid here; only the records made from the figure are read. FENCE and
// fencerail must give the same kind and sight, so neither letter case nor the text after the
// prefix may matter.
TEST_F(FigureFootprintsTest, PartNamesGiveKindSightAndSurface) {
    const struct {
        const char* model;
        const char* part;
        int kind;
        int sight;
        bool surface;
        bool noFootprint;
        float restX;
    } cases[] = {
        {"fpwall", "wall", 0, 0, false, false, 0.0f},
        {"fpfence", "FENCE", 1, 1, false, false, 0.0f},
        {"fpbridge", "BASEdeck", 0, 0, true, false, 0.0f},
        {"fpbridge", "fencerail", 1, 1, false, false, 1.4f},
        {"fpmarker", "EMPTYflag", 2, 2, false, true, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + "/" + c.part);
        mapobjecttest::TestObject* o = Make(c.model, 10.0f, 10.0f);
        const int index = o->FindBodyPartIndex(c.part);
        ASSERT_GE(index, 0);
        const PartRecord& r = o->GetPartRecords()[std::size_t(index)];
        // Kind sits in bits 3 to 5 and sight in bits 6 and 7. A fence with kind 1 and sight 1
        // carries 8 + 64 = 72: 72 >> 3 is 9, masked to 1, and 72 >> 6 is 1.
        EXPECT_EQ(int((r.flags >> 3) & 7), c.kind);
        EXPECT_EQ(int((r.flags >> 6) & 3), c.sight);
        EXPECT_EQ((r.flags & kPartBase) != 0, c.surface);
        EXPECT_EQ((r.flags & kPartEmpty) != 0, c.noFootprint);
        // The rail is the one case with an offset: 1.4 is the middle of its 1.3..1.5 span beside
        // the deck.
        EXPECT_EQ(r.spare[0], c.restX);
        EXPECT_NE(r.flags & (kBoundsCube | kBoundsBox), 0u); // the box came from the figure
    }
}

TEST_F(FigureFootprintsTest, WallBlocksAndFenceHindersWithItsClass) {
    // Taken before anything is stamped, as the yardstick for the slowed tile. It must not be 0, or
    // the later check for a lower but still open code could not hold.
    const int freshFence = Code(60.0f, 70.0f, 3);
    ASSERT_NE(freshFence, 0);
    CSectorGrid& grid = map.GetSectorGrid();
    mapobjecttest::TestObject* wall = Make("fpwall", 50.0f, 40.0f);
    mapobjecttest::TestObject* fence = Make("fpfence", 60.0f, 70.0f);
    ASSERT_TRUE(grid.AddObject(wall));
    ASSERT_TRUE(grid.AddObject(fence));

    // Both stand on the ground of their tile; the wall is 2.5 high, the fence 1.
    const struct {
        const char* what;
        float x, y;
        int kind, sight;
        float tall;
    } stamped[] = {{"wall", 50.0f, 40.0f, 0, 0, 2.5f}, {"fence", 60.0f, 70.0f, 1, 1, 1.0f}};
    for (const auto& s : stamped) {
        SCOPED_TRACE(s.what);
        const std::vector<TileInterval> found = Intervals(s.x, s.y);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].kind, s.kind);
        EXPECT_EQ(found[0].sight, s.sight);
        int tx = 0, ty = 0;
        ASSERT_TRUE(AITileOfPoint(s.x, s.y, tx, ty));
        // Bottom and top are whole height steps, so a difference of one step is allowed for
        // rounding. The expected extent is the height in units times the map's scale, for the wall
        // 2.5 times the scale.
        EXPECT_NEAR(found[0].bottom, map.Tile(tx, ty).height, 1);
        EXPECT_NEAR(found[0].top - found[0].bottom, s.tall * map.GetHeightScale(), 1.0);
    }
    int wx = 0, wy = 0;
    ASSERT_TRUE(AITileOfPoint(50.0f, 40.0f, wx, wy));
    EXPECT_EQ(map.Tile(wx, wy).layers, 0u); // closed for every layer
    EXPECT_NE(Code(60.0f, 70.0f, 3), 0);    // a fence slows, it does not close
    EXPECT_LT(Code(60.0f, 70.0f, 3), freshFence);
    // Tiles are half a unit wide, so this point lies two tiles from the fence and must keep the
    // untouched code.
    EXPECT_EQ(Code(60.0f, 71.0f, 3), freshFence); // off its footprint

    // Sight half a unit above the ground, straight across each, and beside them.
    const struct {
        const char* what;
        float x0, y0, x1, y1;
        float low, high;
    } sight[] = {{"across the wall", 50.0f, 38.0f, 50.0f, 42.0f, 0.0f, 0.0001f},
                 {"across the fence", 60.0f, 68.0f, 60.0f, 72.0f, 0.9f, 0.99f},
                 {"beside the fence", 63.0f, 68.0f, 63.0f, 72.0f, 1.0f, 1.0f}};
    for (const auto& s : sight) {
        SCOPED_TRACE(s.what);
        int tx = 0, ty = 0;
        ASSERT_TRUE(AITileOfPoint(s.x0, s.y0, tx, ty));
        // Both ends use the height of the start tile plus 0.5, below the top of the fence (1) and
        // of the wall (2.5), so the line has to pass through them. The result is a factor: about 0
        // when blocked, 1 when clear, and just under 1 through a fence.
        const float z = map.GetTileHeight(tx, ty) + 0.5f;
        const float f = map.IsLineOfSight(Vector3{s.x0, s.y0, z}, Vector3{s.x1, s.y1, z});
        EXPECT_GE(f, s.low);
        EXPECT_LE(f, s.high);
    }
    ASSERT_TRUE(grid.RemoveObject(wall));
    // The same line as in the first sight case must now give exactly 1, which shows that removal
    // clears the sight data along with the movement codes.
    EXPECT_EQ(map.IsLineOfSight(Vector3{50.0f, 38.0f, map.GetTileHeight(wx, wy) + 0.5f},
                                Vector3{50.0f, 42.0f, map.GetTileHeight(wx, wy) + 0.5f}),
              1.0f);
    ASSERT_TRUE(grid.RemoveObject(fence));
}

TEST_F(FigureFootprintsTest, BridgeIsWalkableOverTheLakeAndItsRailHinders) {
    const Vector3 lake{writers::kSampleLakeX, writers::kSampleLakeY, 0.0f};
    // The layer has to be closed by the water first, otherwise finding it open after AddObject
    // would prove nothing about the deck.
    ASSERT_FALSE(map.IsLayerOpen(1, lake));
    const float surface = map.GetSurfaceHeight(lake);
    mapobjecttest::TestObject* bridge = MakeBridge();
    ASSERT_TRUE(map.GetSectorGrid().AddObject(bridge));
    EXPECT_TRUE(map.IsLayerOpen(1, lake));
    EXPECT_EQ(map.GetTileType(lake), 7);
    EXPECT_FALSE(map.IsWater(lake));
    EXPECT_GE(map.GetSurfaceHeight(lake), surface);
    const std::vector<TileInterval> deck = Intervals(lake.x, lake.y);
    ASSERT_EQ(deck.size(), 1u);
    // The deck's part record has kind 0, as the name test shows, yet its interval is stored with
    // kind 4. The surface flag decides this, so a deck does not act as an obstacle on its own
    // tile.
    EXPECT_EQ(deck[0].kind, 4);
    // The rail runs 1.3..1.5 beside the deck's centre line.
    const std::vector<TileInterval> rail = Intervals(lake.x + 1.5f, lake.y);
    // Looks for a matching entry anywhere in the list, because the tile at the rail may hold other
    // intervals too and their order is not what is tested.
    EXPECT_TRUE(std::any_of(rail.begin(), rail.end(),
                            [](const TileInterval& i) { return i.kind == 1 && i.sight == 1; }));
}

TEST_F(FigureFootprintsTest, PartWithoutFootprintLeavesTheMapAsItWas) {
    const Snapshot fresh = Take();
    mapobjecttest::TestObject* marker = Make("fpmarker", 70.0f, 70.0f);
    // Adding succeeds although nothing is stamped: a missing footprint is no error. The whole
    // snapshot is compared, so a stray change far from the marker would be seen as well.
    ASSERT_TRUE(map.GetSectorGrid().AddObject(marker));
    EXPECT_TRUE(Take() == fresh);
    EXPECT_TRUE(Intervals(70.0f, 70.0f).empty());
    ASSERT_TRUE(map.GetSectorGrid().RemoveObject(marker));
    EXPECT_TRUE(Take() == fresh);
}

TEST_F(FigureFootprintsTest, RemovedInAnotherOrderLeavesTheFreshMap) {
    const Snapshot fresh = Take();
    std::vector<mapobjecttest::TestObject*> added = {Make("fpwall", 50.0f, 40.0f),
                                                     Make("fpfence", 60.0f, 70.0f), MakeBridge(),
                                                     Make("fpmarker", 70.0f, 70.0f),
                                                     // a second wall across the first
                                                     Make("fpwall", 50.0f, 41.0f)};
    CSectorGrid& grid = map.GetSectorGrid();
    for (mapobjecttest::TestObject* o : added)
        ASSERT_TRUE(grid.AddObject(o));
    EXPECT_FALSE(Take() == fresh);
    // The indices stand for bridge, second wall, first wall, marker, fence. The second wall leaves
    // before the first, so the shared area must keep the first wall's data until that one goes
    // too.
    for (std::size_t k : {2u, 4u, 0u, 3u, 1u})
        ASSERT_TRUE(grid.RemoveObject(added[k]));
    EXPECT_TRUE(Take() == fresh);
}

} // namespace
} // namespace aimaptest
