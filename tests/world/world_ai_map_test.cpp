// The server world over its own AI map, loaded from a small zone with four
// kinds of ground, a ridge and a pool: ground and surface heights, activation
// by sector, units within a radius and the ground a tornado may start on.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>

#include "ai/ai_map_fixtures.h"
#include "world_fixture.h"
#include "foundation/stream.h"
#include "writers/ai_zone_writer.h"
#include "writers/perception_writer.h"

namespace {

using namespace worldfakes;

// A unit of the AI map known by the id the world knows it by.
class KeyedUnit : public aimaptest::TestUnit {
public:
    explicit KeyedUnit(std::int32_t id) { key_ = id; }
};

class WorldAIMapTest : public ServerWorldTest {
protected:
    void SetUp() override {
        ServerWorldTest::SetUp();
        // No AI map given: the world uses its own.
        links.aiMap = nullptr;
        world->SetLinks(links);
        aizonewriter::WriteWaterZone(dir.path().string(), "zone.mpr");
        ASSERT_EQ(world->GetAIMap().Load(dir.file("zone.mpr"), dir.path().string() + "/"), 1)
            << world->GetAIMap().GetMap().GetLastError();
    }
    void TearDown() override {
        for (auto& unit : gridUnits)
            world->GetAIMap().GetMap().GetSectorGrid().RemoveObject(unit.get());
        gridUnits.clear();
        ServerWorldTest::TearDown();
    }
    CAIMap& Map() { return world->GetAIMap().GetMap(); }
    // A unit both in the world's tables and in the AI map's sector grid.
    void PlaceUnit(std::int32_t id, float x, float y) {
        AddUnit(id, Vector3{x, y, 0.0f});
        auto unit = std::make_unique<KeyedUnit>(id);
        unit->Place(x, y);
        ASSERT_TRUE(Map().GetSectorGrid().AddObject(unit.get())) << id;
        gridUnits.push_back(std::move(unit));
    }
    std::set<std::int32_t> ActiveIds() const {
        const std::vector<std::int32_t> ids = world->GetActiveObjects().Ids();
        return {ids.begin(), ids.end()};
    }

    std::vector<std::unique_ptr<KeyedUnit>> gridUnits;
};

TEST_F(WorldAIMapTest, TheWorldUsesItsOwnMapWhenGivenNone) {
    EXPECT_EQ(world->GetLinks().aiMap, &world->GetAIMap());
    CWorldServer fresh;
    EXPECT_EQ(fresh.GetLinks().aiMap, &fresh.GetAIMap());
    // Before any zone is loaded the map has no ground at all.
    EXPECT_EQ(fresh.GetAIMap().GetTilesX(), 0);
    EXPECT_EQ(fresh.GetAIMap().GetSectorsX(), 0);
    EXPECT_EQ(fresh.GetGroundHeight(0.25f, 0.25f), 0.0f);
    EXPECT_FALSE(fresh.GetAIMap().IsWater(1.0f, 1.0f));
    std::vector<std::int32_t> ids;
    fresh.GetAIMap().CollectSectorUnits(0, 0, 1.0f, ids);
    fresh.GetAIMap().QueryRadius(Vector3{1.0f, 1.0f, 0.0f}, 100.0f, ids);
    EXPECT_TRUE(ids.empty());
}

TEST_F(WorldAIMapTest, TheZoneHasItsTilesSectorsAndTypes) {
    const CWorldAIMap& m = world->GetAIMap();
    EXPECT_EQ(m.GetTilesX(), 128);
    EXPECT_EQ(m.GetTilesY(), 128);
    EXPECT_EQ(m.GetSectorsX(), 4);
    EXPECT_EQ(m.GetSectorsY(), 4);
    EXPECT_FLOAT_EQ(m.GetHeightScale(), 100.0f);
    const struct {
        int column, row, type;
    } cases[] = {{0, 0, aizonewriter::kOpenType},
                 {127, 0, aizonewriter::kStonyType},
                 {0, 127, aizonewriter::kClosedType},
                 {127, 127, aizonewriter::kOpenType},
                 {64, 63, aizonewriter::kStonyType},
                 {63, 64, aizonewriter::kClosedType},
                 {128, 0, 0},
                 {-1, 5, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(m.GetTileWord(c.column, c.row) & 0x1F, c.type) << c.column << "," << c.row;
    EXPECT_EQ(m.GetTileHeight(128, 0), 0);
    EXPECT_EQ(m.GetTileHeight(0, -1), 0);
}

TEST_F(WorldAIMapTest, GroundAndSurfaceHeightsFollowTheNearestTile) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float x, y, ground, surface;
        bool water;
    } cases[] = {
        {10.3f, 10.3f, 1.0f, 1.0f, false}, // open flat ground
        {40.3f, 40.3f, 1.0f, 1.5f, true},  // in the pool
        {56.3f, 40.3f, 1.0f, 1.0f, false}, // beside the pool
        {56.3f, 10.3f, 5.0f, 5.0f, false}, // on the ridge
        // 2 × 47.5 − 0.5 = 94.5: the tie goes to the even tile 94, a quarter
        // up the slope; a little further is tile 95, three quarters up.
        {47.5f, 10.3f, 2.0f, 2.0f, false},
        {47.51f, 10.3f, 4.0f, 4.0f, false},
        {63.9f, 63.9f, 1.0f, 1.0f, false}, // the last tile
        {64.0f, 10.0f, 0.0f, 0.0f, false}, // tile 127.5 → 128: off the map
        {-0.3f, 5.0f, 0.0f, 0.0f, false},
        {5.0f, 300.0f, 0.0f, 0.0f, false},
        {nan, 5.0f, 0.0f, 0.0f, false},
        {5.0f, inf, 0.0f, 0.0f, false},
        {3e9f, 5.0f, 0.0f, 0.0f, false},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(world->GetGroundHeight(c.x, c.y), c.ground) << c.x << " " << c.y;
        EXPECT_FLOAT_EQ(world->GetSurfaceHeight(c.x, c.y), c.surface) << c.x << " " << c.y;
        EXPECT_EQ(world->GetAIMap().IsWater(c.x, c.y), c.water) << c.x << " " << c.y;
    }
}

TEST_F(WorldAIMapTest, ActivationReachesTheUnitsOfNearbySectors) {
    // Sectors are 16 world units: unit 1 in (0, 0), 2 in (1, 0), 3 in (2, 0),
    // 4 in (3, 3), 5 in (0, 2).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float x, y, radius;
        std::set<std::int32_t> active;
    } cases[] = {
        {8.0f, 8.0f, 0.0f, {1, 2}},        // the sector and its eight neighbours
        {8.0f, 8.0f, 32.0f, {1, 2, 3, 5}}, // two sectors out, corners left out
        {8.0f, 8.0f, 64.0f, {1, 2, 3, 5}}, // sector (3, 3) lies 2.83 sectors off
        {8.0f, 8.0f, 96.0f, {1, 2, 3, 4, 5}},
        {56.0f, 56.0f, 0.0f, {4}},
        {-8.0f, 8.0f, 0.0f, {1, 2}}, // tile −16 truncates to sector 0
        {-20.0f, 8.0f, 0.0f, {1}},   // sector −1 reaches sector 0 only
        {8.0f, 8.0f, nan, {}},
        {3e9f, 8.0f, 0.0f, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.radius);
        // A fresh world for each case: activation only ever adds.
        TearDown();
        SetUp();
        PlaceUnit(1, 8.0f, 8.0f);
        PlaceUnit(2, 24.0f, 8.0f);
        PlaceUnit(3, 40.0f, 8.0f);
        PlaceUnit(4, 56.0f, 56.0f);
        PlaceUnit(5, 8.0f, 40.0f);
        ASSERT_TRUE(ActiveIds().empty());
        world->ActivateNear(Vector3{c.x, c.y, 0.0f}, c.radius);
        EXPECT_EQ(ActiveIds(), c.active);
    }
}

TEST_F(WorldAIMapTest, RadiusQueriesFindTheUnitsWithin) {
    PlaceUnit(1, 8.0f, 8.0f);
    PlaceUnit(2, 12.0f, 8.0f);
    PlaceUnit(3, 40.0f, 8.0f);
    PlaceUnit(4, 56.0f, 56.0f);
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float x, y, radius;
        std::set<std::int32_t> found;
    } cases[] = {
        {8.0f, 8.0f, 1.0f, {1}},         {8.0f, 8.0f, 4.5f, {1, 2}},
        {10.0f, 8.0f, 40.0f, {1, 2, 3}}, {30.0f, 30.0f, 100.0f, {1, 2, 3, 4}},
        {8.0f, 8.0f, -1.0f, {}},         {8.0f, 8.0f, inf, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::int32_t> ids;
        world->GetAIMap().QueryRadius(Vector3{c.x, c.y, 0.0f}, c.radius, ids);
        EXPECT_EQ(std::set<std::int32_t>(ids.begin(), ids.end()), c.found) << c.x << " " << c.radius;
        EXPECT_EQ(ids.size(), c.found.size()) << "no unit twice";
    }
}

TEST_F(WorldAIMapTest, TornadoesStartOnlyOnOpenDryGroundInsideTheZone) {
    world->SetZoneType(kZoneGame);
    world->SetZoneWeather(kWeatherTornado);
    const auto draw = [](CRandom& g, float a, float b) {
        return a + static_cast<float>(static_cast<double>(IsaacNextRandom(g)) * double(b - a) / 4294967296.0);
    };
    enum Outcome { kMade, kOutside, kWrongGround, kWater, kShort, kSteep, kOutcomes };
    int seen[kOutcomes] = {};
    for (int pass = 0; pass < 6000; ++pass) {
        // The pass draws the point, then the path's offsets.
        CRandom g = SharedRandom();
        const Vector3 p{draw(g, 0.0f, 512.0f), draw(g, 0.0f, 512.0f), 0.0f};
        const float dx = draw(g, -70.0f, 70.0f);
        const float dy = draw(g, -70.0f, 70.0f);
        const Vector3 to{p.x + dx, p.y + dy, 0.0f};
        Outcome expected = kMade;
        const int type = Map().GetTileType(p);
        if (type < 0)
            expected = kOutside;
        else if (type != aizonewriter::kOpenType && type != aizonewriter::kStonyType)
            expected = kWrongGround;
        else if (Map().IsWater(p))
            expected = kWater;
        else if (dx * dx + dy * dy <= 900.0f)
            expected = kShort;
        else if (Map().GetMaxStepAlong(p, to) >= 1.0f)
            expected = kSteep;
        ++seen[expected];
        const std::size_t before = weather.tornadoes.size();
        world->EnvironmentPass();
        ASSERT_EQ(weather.tornadoes.size() - before, expected == kMade ? 1u : 0u)
            << "pass " << pass << " at " << p.x << "," << p.y << " outcome " << int(expected);
        if (expected == kMade) {
            EXPECT_EQ(weather.tornadoes.back().first.x, p.x);
            EXPECT_EQ(weather.tornadoes.back().first.y, p.y);
            EXPECT_EQ(weather.tornadoes.back().second.x, to.x);
        }
    }
    // The zone and the number of passes are chosen so that every outcome occurs.
    for (int o = 0; o < kOutcomes; ++o)
        EXPECT_GT(seen[o], 0) << "outcome " << o;
}

} // namespace

namespace {

TEST_F(WorldAIMapTest, TheServerTickExpiresStimulusTraces) {
    perceptionwriter::TraceFields trace;
    trace.x = 6.0f;
    trace.y = 6.0f;
    trace.tick = 1; // filed for wheel position 0
    const std::vector<std::uint8_t> section = perceptionwriter::BuildStimulusSection({trace});
    CMemoryStream stream;
    stream.Write(section.data(), int(section.size()));
    stream.Seek(0);
    ASSERT_TRUE(Map().GetStimulusMap().Load(stream));
    for (int t = 1; t < 1024; ++t)
        world->WorldTick(false);
    EXPECT_EQ(Map().GetStimulusMap().GetTraceCount(), 1);
    world->WorldTick(false);
    EXPECT_EQ(world->GetTickCount(), 1024);
    EXPECT_EQ(Map().GetStimulusMap().GetTraceCount(), 0);
}

} // namespace
