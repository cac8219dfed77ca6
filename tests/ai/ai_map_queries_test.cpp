/*
 * Tests the questions the rest of the AI asks a loaded CAIMap: sight lines, height steps, whether
 * a unit fits or may step somewhere, who blocks it, and which tiles an eye can see. The fixture
 * loads a flat zone of one sector, and each case then writes heights, clearances or intervals
 * straight into the tiles before asking. Sight is also compared with PlainSight, a slow reference
 * walk in this file, over thousands of random rays. World coordinates double to give tile indexes,
 * so 16.25 lies on tile 32, and heights are stored at 100 units per world unit.
 */
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "ai_map_fixtures.h"

namespace aimaptest {
namespace {

class QueryTest : public AIMapTest {
protected:
    void SetUp() override { ASSERT_EQ(Load(FlatZone(1, 1)), 1); }
};

TEST_F(QueryTest, LineOfSightThroughTerrainAndFootprints) {
    // Opaque wall on tile (30, 20), two class-1 screens on (30, 30) and (34, 30),
    // a hill on (30, 40); rays along rows at 1.0 units (100 height units).
    ASSERT_TRUE(map.AddInterval(30, 20, 0, 150, 0, 0));
    // The fourth and fifth arguments are the top and bottom of the interval in height units, and
    // the last is its sight class. These screens span 0 to 150, so a ray at 100 passes through
    // both.
    ASSERT_TRUE(map.AddInterval(30, 30, 1, 150, 0, 1));
    ASSERT_TRUE(map.AddInterval(34, 30, 1, 150, 0, 1));
    ASSERT_TRUE(map.AddInterval(30, 50, 1, 90, 0, 1)); // below the ray
    map.Tile(30, 40).height = 120;
    struct Case {
        const char* what;
        Vector3 from, to;
        float factor;
    };
    // Blocking comes in two strengths: terrain gives exactly 0, while an opaque footprint gives
    // the floor value 0.0001. The tolerance of 1e-6 used below is fine enough to tell them apart.
    const Case cases[] = {
        {"clear", {10.25f, 5.25f, 1.0f}, {20.25f, 5.25f, 1.0f}, 1.0f},
        {"opaque footprint", {10.25f, 10.25f, 1.0f}, {20.25f, 10.25f, 1.0f}, 0.0001f},
        {"two class-1 screens", {10.25f, 15.25f, 1.0f}, {20.25f, 15.25f, 1.0f}, 0.98f * 0.98f},
        {"terrain above the ray", {10.25f, 20.25f, 1.0f}, {20.25f, 20.25f, 1.0f}, 0.0f},
        {"interval below the ray", {10.25f, 25.25f, 1.0f}, {20.25f, 25.25f, 1.0f}, 1.0f},
        {"ends outside", {10.25f, 5.25f, 1.0f}, {40.0f, 5.25f, 1.0f}, 0.0f},
        {"starts outside", {-0.5f, 5.25f, 1.0f}, {10.0f, 5.25f, 1.0f}, 0.0f},
        {"not finite", {10.25f, 5.25f, 1.0f}, {NAN, 5.25f, 1.0f}, 0.0f},
        {"infinite height", {10.25f, 5.25f, 1.0f}, {20.25f, 5.25f, INFINITY}, 0.0f},
        {"zero length", {10.25f, 5.25f, 1.0f}, {10.25f, 5.25f, 1.0f}, 1.0f},
        {"very high ray", {10.25f, 20.25f, 1e30f}, {20.25f, 20.25f, 1e30f}, 1.0f},
        {"very low ray", {10.25f, 5.25f, -1e30f}, {20.25f, 5.25f, -1e30f}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(map.IsLineOfSight(c.from, c.to), c.factor, 1e-6);
    }
}

// The sight walk written plainly: 16.16 steps of half a tile along the
// segment's full length, the ray's height against each tile and the sight
// classes of the intervals it passes through.
float PlainSight(const CAIMap& map, const Vector3& from, const Vector3& to) {
    const double dx = double(to.x) - from.x, dy = double(to.y) - from.y, dz = double(to.z) - from.z;
    // The step count uses the 3D length, so a steep ray moves less than a tile per step. With dx =
    // 3 and dz = 4 the length is 5, giving 10 steps of 0.6 tiles each. The length is narrowed to
    // float first, and all increments derive from it, because the results are compared for exact
    // equality.
    const double half = double(float(std::sqrt(dx * dx + dy * dy + dz * dz))) / 0.5;
    if (half == 0.0)
        return 1.0f;
    // The factor 131072 is two tiles per world unit times 65536, which puts the tile index in the
    // bits above the lower 16.
    std::int64_t x = std::int64_t(std::nearbyint(double(from.x) * 131072.0));
    std::int64_t y = std::int64_t(std::nearbyint(double(from.y) * 131072.0));
    const std::int64_t steps = std::int64_t(std::nearbyint(half));
    const std::int64_t ix = std::int64_t(std::nearbyint(dx / half * 131072.0));
    const std::int64_t iy = std::int64_t(std::nearbyint(dy / half * 131072.0));
    // Both ends, and where the steps end, lie inside the map.
    const auto inside = [&](std::int64_t fx, std::int64_t fy) {
        return fx >= 0 && fy >= 0 && (fx >> 16) < map.GetWidth() && (fy >> 16) < map.GetHeight();
    };
    const auto pointInside = [&](const Vector3& p) {
        return 2.0 * p.x >= 0.0 && 2.0 * p.y >= 0.0 && 2.0 * p.x < map.GetWidth() &&
               2.0 * p.y < map.GetHeight();
    };
    // The start and the final stepped position are both tested. Positions between them lie on a
    // straight line, so the loop can read tiles without checking bounds again.
    if (!pointInside(from) || !pointInside(to) || !inside(x, y) || !inside(x + steps * ix, y + steps * iy))
        return 0.0f;
    // Segments of up to a quarter unit round to zero steps and count as clear, whatever stands on
    // the tile.
    if (steps < 1)
        return 1.0f;
    // Clamping keeps extreme heights such as 1e30 in a range where the fixed-point sums below
    // cannot overflow.
    const auto ray = [&](float z) {
        return std::int64_t(std::clamp(std::nearbyint(double(z) * map.GetHeightScale()), -32767.0, 32767.0));
    };
    const std::int64_t j = ray(from.z), k = ray(to.z);
    const std::int64_t m = std::int64_t(std::nearbyint(double(k - j) * 65536.0 / half));
    std::int64_t h16 = j * 65536;
    // Indexed by sight class: 0 is opaque, 1 and 2 dim the view slightly and 3 lets it through
    // unchanged.
    const float factors[4] = {0.0f, 0.98f, 0.99f, 1.0f};
    float result = 1.0f;
    std::vector<TileInterval> intervals;
    // The position advances before it is sampled, so the starting point itself is not tested but
    // the end point is.
    for (std::int64_t i = 0; i < steps; ++i) {
        x += ix;
        y += iy;
        h16 += m;
        const std::int64_t h = h16 >> 16;
        const AITile& t = map.Tile(int(x >> 16), int(y >> 16));
        // A ray exactly level with the ground is blocked; likewise the interval test below
        // includes both its top and its bottom.
        if (std::int64_t(t.height) >= h)
            return 0.0f;
        map.GetTileIntervals(int(x >> 16), int(y >> 16), intervals);
        for (const TileInterval& iv : intervals)
            if (iv.bottom <= h && h <= iv.top) {
                // The factor is applied per sample, not per tile, so a short step that lands twice
                // on the same tile dims the view twice.
                result *= factors[iv.sight & 3];
                if (result < 0.0001f)
                    return 0.0001f;
            }
    }
    return result;
}

// Rolling ground with screens and walls on a 2 x 2-sector map: long and short
// rays in every direction, many ending on the map's last row or column or in
// its corners, see exactly what the plain walk sees.
TEST(LineOfSight, AgreesWithThePlainWalkAcrossTheMap) {
    TempDir dir;
    CAIMap map;
    {
        mapwriter::ArchiveFields archive = FlatZone(2, 2);
        const std::string path = dir.file("zone.mpr");
        mapwriter::WriteArchive(archive, path);
        aiinfowriter::AiInfoFields info;
        info.types = PlainTypes();
        aiinfowriter::WriteAiInfoPack(info, dir.file("aiinfo.res"));
        ASSERT_EQ(map.Load(path, dir.path().string() + "/"), 1);
    }
    const int w = map.GetWidth(), h = map.GetHeight();
    ASSERT_EQ(w, 128);
    // The fixed seed makes runs repeatable, so a failing ray can be found again.
    std::mt19937 rng(5);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            map.Tile(x, y).height = std::uint16_t(
                std::max(0.0, 60.0 + 50.0 * std::sin(x * 0.11) * std::cos(y * 0.07) + double(rng() % 20)));
    // Ground heights run from about 10 to 129, so tops between 80 and 260 leave some intervals
    // buried and others standing well above the surface.
    std::uniform_int_distribution<int> tile(0, 127), sight(0, 3), top(80, 260);
    for (int i = 0; i < 600; ++i)
        map.AddInterval(tile(rng), tile(rng), sight(rng) == 0 ? 0 : 1, top(rng), 0, sight(rng));

    std::uniform_real_distribution<float> pos(0.0f, 63.999f), lift(0.3f, 3.0f);
    // These coordinates lie on the first tile, on both sides of the seam between sectors at 32,
    // and on the last tile, 127.
    const float edges[] = {0.0f, 0.01f, 31.99f, 32.0f, 63.74f, 63.99f};
    int seen = 0, blocked = 0, screened = 0;
    for (int i = 0; i < 20000; ++i) {
        Vector3 a{pos(rng), pos(rng), 0.0f}, b{pos(rng), pos(rng), 0.0f};
        if (i % 4 == 1)
            b.x = edges[rng() % 6];
        if (i % 4 == 2)
            b.y = edges[rng() % 6];
        if (i % 8 == 3)
            a = {edges[rng() % 6], edges[rng() % 6], 0.0f};
        // Lifting both ends above the surface keeps rays from starting or ending in the ground,
        // which would make nearly all of them blocked.
        a.z = map.GetSurfaceHeight(a) + lift(rng);
        b.z = map.GetSurfaceHeight(b) + lift(rng);
        const float got = map.IsLineOfSight(a, b);
        ASSERT_EQ(got, PlainSight(map, a, b)) << a.x << "," << a.y << " to " << b.x << "," << b.y;
        seen += got == 1.0f;
        blocked += got == 0.0f;
        screened += got > 0.0f && got < 1.0f;
    }
    // All three outcomes occur often.
    EXPECT_GT(seen, 500);
    EXPECT_GT(blocked, 500);
    EXPECT_GT(screened, 100);
}

TEST_F(QueryTest, StepsAlongAndAroundAPoint) {
    map.Tile(22, 10).height = 30;
    map.Tile(23, 10).height = 75;
    // The walk goes from tile 20 to 22 and meets only the rise from 0 to 30. The next, longer walk
    // also crosses the rise of 45 and the drop of 75, so drops count as well as climbs.
    EXPECT_FLOAT_EQ(map.GetMaxStepAlong(Vector3{10.25f, 5.25f, 0}, Vector3{11.25f, 5.25f, 0}), 0.3f);
    EXPECT_FLOAT_EQ(map.GetMaxStepAlong(Vector3{10.25f, 5.25f, 0}, Vector3{15.25f, 5.25f, 0}), 0.75f);
    // A walk of no length answers 1, and one that leaves the map or is not finite answers 100.
    EXPECT_FLOAT_EQ(map.GetMaxStepAlong(Vector3{10.25f, 5.25f, 0}, Vector3{10.25f, 5.25f, 0}), 1.0f);
    EXPECT_FLOAT_EQ(map.GetMaxStepAlong(Vector3{10.25f, 5.25f, 0}, Vector3{-3.0f, 5.25f, 0}), 100.0f);
    EXPECT_FLOAT_EQ(map.GetMaxStepAlong(Vector3{10.25f, 5.25f, 0}, Vector3{NAN, 5.25f, 0}), 100.0f);
    // Tile 22 stands at 30: its neighbour at 75 differs by 45, the flat ones by 30, and the
    // largest difference wins.
    EXPECT_FLOAT_EQ(map.GetMaxStepAround(Vector3{11.25f, 5.25f, 0}), 0.45f);
    EXPECT_FLOAT_EQ(map.GetMaxStepAround(Vector3{11.75f, 5.25f, 0}), 0.75f);
    // Points on the outermost tiles answer 0, as do points off the map.
    EXPECT_FLOAT_EQ(map.GetMaxStepAround(Vector3{0.1f, 5.25f, 0}), 0.0f);
    EXPECT_FLOAT_EQ(map.GetMaxStepAround(Vector3{5.0f, 31.9f, 0}), 0.0f);
    EXPECT_FLOAT_EQ(map.GetMaxStepAround(Vector3{-5.0f, 5.0f, 0}), 0.0f);
}

TEST_F(QueryTest, OutsideTheMapQueriesAnswerFixedValues) {
    // The value 3e9 is finite but, once doubled, too large for an int tile index, so the range has
    // to be checked before converting.
    const Vector3 outside[] = {
        {-1.0f, 5.0f, 0}, {5.0f, 40.0f, 0}, {NAN, 5.0f, 0}, {5.0f, INFINITY, 0}, {3e9f, 1.0f, 0}};
    for (const Vector3& p : outside) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_FALSE(map.IsLayerOpen(3, p));
        EXPECT_FLOAT_EQ(map.GetSurfaceHeight(p), 0.0f);
        EXPECT_FALSE(map.IsWater(p));
        EXPECT_EQ(map.GetTileType(p), -1);
        // The addresses are compared: outside points share the descriptor of type 0, so callers
        // always receive a usable reference.
        EXPECT_EQ(&map.GetTileDesc(p), &map.GetTileDescs()[0]);
        EXPECT_FALSE(map.IsInKind3Zone(p));
        EXPECT_FLOAT_EQ(map.GetMaxStepAround(p), 0.0f);
    }
    EXPECT_FLOAT_EQ(map.GetTileHeight(-1, 0), 0.0f);
    EXPECT_FLOAT_EQ(map.GetTileHeight(0, 64), 0.0f);
    EXPECT_FALSE(map.TileHasKind3(64, 0));
    EXPECT_FALSE(map.TileHasKind3(-5, -5));
    // Layers run from 0 to 7, and layer 8 is reported closed even on open ground.
    EXPECT_FALSE(map.IsLayerOpen(8, Vector3{16, 16, 0}));
    EXPECT_TRUE(map.IsLayerOpen(7, Vector3{16, 16, 0}));
    std::vector<std::uint8_t> grid;
    int ox, oy, side;
    map.MarkVisibleTiles(Vector3{NAN, 1, 1}, 5.0f, Vector3{1, 0, 0}, -2.0f, -1000.0f, grid, ox, oy, side);
    EXPECT_TRUE(grid.empty());
}

TEST_F(QueryTest, FitAndStepTestsCompareThePresenceWithTheUnitsClearance) {
    TestUnit u;
    u.radius = 0.4f; // T = rint(1.6 * 16) = 26
    u.Place(10.25f, 10.25f);
    TestObject crate;
    int reason = -1;
    EXPECT_TRUE(map.CanUnitFitAt(&u, 16.0f, 16.0f, reason));
    EXPECT_EQ(reason, 0);
    // The limit is inclusive: with T = 26, a presence of 27 refuses the unit and 26 admits it.
    // Reason 1 names the clearance grid, reason 2 the second presence grid.
    map.Tile(32, 32).clearance = 27;
    EXPECT_FALSE(map.CanUnitFitAt(&u, 16.25f, 16.25f, reason));
    EXPECT_EQ(reason, 1);
    map.Tile(32, 32).clearance = 26;
    EXPECT_TRUE(map.CanUnitFitAt(&u, 16.25f, 16.25f, reason));
    map.SecondPresence(32, 32) = 40;
    EXPECT_FALSE(map.CanUnitFitAt(&u, 16.25f, 16.25f, reason));
    EXPECT_EQ(reason, 2);
    // Only units are measured against presence, so a plain object fits on the crowded tile.
    EXPECT_TRUE(map.CanUnitFitAt(&crate, 16.25f, 16.25f, reason));
    EXPECT_FALSE(map.CanUnitFitAt(&u, -4.0f, 16.25f, reason));
    // Stepping: a crowded tile is allowed when the unit stands somewhere more crowded.
    map.Tile(33, 32).clearance = 30;
    // Tile (20, 20) is where the unit stands. The target holds 30, above T, so home at 29 refuses
    // the step while home at 31 allows it, because the step then leads to less crowding.
    map.Tile(20, 20).clearance = 29;
    EXPECT_FALSE(map.CanUnitStepTo(&u, 16.75f, 16.25f, reason));
    EXPECT_EQ(reason, 1);
    map.Tile(20, 20).clearance = 31;
    EXPECT_TRUE(map.CanUnitStepTo(&u, 16.75f, 16.25f, reason));
    EXPECT_FALSE(map.CanUnitStepTo(&u, 16.25f, 16.25f, reason)); // second grid 40 vs 0 at home
    EXPECT_EQ(reason, 2);
}

TEST_F(QueryTest, FreePlacesAroundATarget) {
    TestUnit u;
    u.Place(10.25f, 10.25f);
    Vector3 target{16.1f, 16.2f, 3.0f};
    ASSERT_TRUE(map.FindFreePlaceNear(&u, u.GetLocalPosition(), target));
    EXPECT_FLOAT_EQ(target.x, 16.1f); // fits: unchanged
    EXPECT_FLOAT_EQ(target.y, 16.2f);
    // The clearance of 100 closes the target's own tile, which forces a search among its
    // neighbours.
    map.Tile(32, 32).clearance = 100;
    ASSERT_TRUE(map.FindFreePlaceNear(&u, u.GetLocalPosition(), target));
    int tx, ty;
    ASSERT_TRUE(AITileOfPoint(target.x, target.y, tx, ty));
    // The first open neighbour in table order: (-1, -1).
    EXPECT_EQ(tx, 31);
    EXPECT_EQ(ty, 31);
    // A replaced target moves to the centre of its new tile, here 31.5 * 0.5 = 15.75, and keeps
    // its height.
    EXPECT_FLOAT_EQ(target.x, (float(tx) + 0.5f) * 0.5f);
    EXPECT_FLOAT_EQ(target.z, 3.0f);
    Vector3 edge{16.0f, 16.0f, 0};
    // The search also fails when the unit's starting point lies on the map's outermost tile, or
    // when the target is not finite.
    EXPECT_FALSE(map.FindFreePlaceNear(&u, Vector3{0.1f, 5.0f, 0}, edge));
    Vector3 nowhere{NAN, 16.0f, 0};
    EXPECT_FALSE(map.FindFreePlaceNear(&u, u.GetLocalPosition(), nowhere));
}

TEST_F(QueryTest, BlockingUnitsNearAPoint) {
    CSectorGrid& grid = map.GetSectorGrid();
    TestUnit mover, tiny, big, dead;
    mover.radius = 0.4f;
    mover.Place(10.25f, 10.25f);
    tiny.radius = 0.2f; // no presence mask: always reported
    tiny.Place(12.25f, 10.25f);
    big.radius = 1.0f;
    big.Place(14.25f, 10.25f);
    dead.radius = 1.0f;
    dead.dead = true;
    dead.Place(16.25f, 10.25f);
    for (TestUnit* u : {&mover, &tiny, &big, &dead})
        ASSERT_TRUE(grid.AddObject(u));
    EXPECT_EQ(map.FindBlockingUnit(&mover, Vector3{12.25f, 10.25f, 0}), &tiny);
    EXPECT_EQ(map.FindBlockingUnit(&mover, Vector3{16.25f, 10.25f, 0}), nullptr);
    // Big is 8 tiles from the mover: its mask there (0.6 + 2 - 4 < 0 -> 0) is below T.
    EXPECT_EQ(map.FindBlockingUnit(&mover, Vector3{14.0f, 10.25f, 0}), nullptr);
    // The same target point now finds the big unit, although only the mover has changed place: the
    // answer depends on the mover's own distance to the other unit, not just on the point asked
    // about.
    grid.MoveObject(&mover, Vector3{13.25f, 10.25f, 0});
    EXPECT_EQ(map.FindBlockingUnit(&mover, Vector3{14.0f, 10.25f, 0}), &big);
}

TEST_F(QueryTest, OpennessNeighboursCheapTilesAndStanding) {
    TestUnit u;
    u.layer = 3;
    u.Place(16.25f, 16.25f);
    EXPECT_TRUE(map.IsUnitTileOpen(&u));
    EXPECT_TRUE(map.HasOpenNeighbour(&u));
    EXPECT_TRUE(map.IsOnCheapTile(&u)); // code 14: cost 1024
    ASSERT_TRUE(map.AddInterval(32, 32, 0, 150, 0, 0));
    // The tile's movement codes are checked only after this rebuild, whereas the sight tests above
    // see a new interval without one.
    map.RebuildArea(32, 32, 32, 32);
    EXPECT_FALSE(map.IsUnitTileOpen(&u));
    // The expected answer is read from the codes of the left and right neighbours, so the test
    // holds whether or not the rebuild closes them too.
    EXPECT_TRUE(map.HasOpenNeighbour(&u) == (map.GetCode(33, 32, 3) != 0 || map.GetCode(31, 32, 3) != 0));
    EXPECT_FALSE(map.IsOnCheapTile(&u)); // closed: cost -1
    u.Place(-3.0f, 16.0f);
    EXPECT_FALSE(map.IsUnitTileOpen(&u));
    EXPECT_FALSE(map.HasOpenNeighbour(&u));
    EXPECT_FALSE(map.IsOnCheapTile(&u));
    // A unit's own presence does not keep it from standing where it is.
    TestUnit stander;
    stander.Place(20.25f, 20.25f);
    ASSERT_TRUE(map.GetSectorGrid().AddObject(&stander));
    int reason;
    EXPECT_FALSE(map.CanUnitFitAt(&stander, 20.25f, 20.25f, reason)); // 40 > 26
    // CanStandAt leaves the unit's own presence out of the comparison. The next check shows that
    // the presence is back at 40 afterwards.
    EXPECT_TRUE(map.CanStandAt(&stander, Vector3{20.25f, 20.25f, 0}));
    EXPECT_EQ(map.Tile(40, 40).clearance, 40);
    TestObject crate;
    EXPECT_TRUE(map.CanStandAt(&crate, Vector3{-5.0f, 0, 0}));
    StepCostContext context;
    u.uniform = true;
    map.GetUnitStepCostContext(&u, context);
    EXPECT_EQ(context.stepCost, map.GetUniformCostTable());
    EXPECT_FLOAT_EQ(context.moveSpeed, 0.3f);
    EXPECT_EQ(context.shift, 12);
    map.GetStepCostContext(0, context);
    EXPECT_EQ(context.slopeCentre, map.GetSteepSlope() + kSlopeCentre);
    EXPECT_FLOAT_EQ(context.turnCostFactor, 10.0f);
    // Layer 7 is the last valid one; a layer past the range yields 0, as does a radius of 3.0.
    EXPECT_EQ(CAIMap::GetLayerClearanceValue(7), 8);
    EXPECT_EQ(CAIMap::GetLayerClearanceValue(9), 0);
    EXPECT_EQ(CAIMap::GetUnitClearanceValue(3.0f), 0);
}

TEST_F(QueryTest, VisibleTilesWithinRadiusConeAndSight) {
    std::vector<std::uint8_t> grid;
    int ox, oy, side;
    const Vector3 eye{16.25f, 16.25f, 1.5f};
    map.MarkVisibleTiles(eye, 0.0f, Vector3{1, 0, 0}, -2.0f, -1000.0f, grid, ox, oy, side);
    EXPECT_TRUE(grid.empty());
    map.MarkVisibleTiles(eye, NAN, Vector3{1, 0, 0}, -2.0f, -1000.0f, grid, ox, oy, side);
    EXPECT_TRUE(grid.empty());
    // Without a cone or sight test: every tile corner within the radius.
    map.MarkVisibleTiles(eye, 2.0f, Vector3{1, 0, 0}, -2.0f, -1000.0f, grid, ox, oy, side);
    // lrint rounds 3.5 to the even 4, so the grid is 2 * (4 + 1) = 10 tiles wide.
    ASSERT_EQ(side, 2 * (int(std::lrint(3.5)) + 1));
    // The references matter: each MarkVisibleTiles call replaces the grid and its origin, and this
    // lookup must follow them.
    const auto marked = [&](int i, int j) {
        return grid[std::size_t(j - oy) * std::size_t(side) + std::size_t(i - ox)];
    };
    EXPECT_EQ(marked(32, 32), 1);
    EXPECT_EQ(marked(36, 32), 1); // 1.75 units
    EXPECT_EQ(marked(36, 36), 0); // 2.47 units
    // A cone facing +x keeps only the half in front.
    map.MarkVisibleTiles(eye, 2.0f, Vector3{1, 0, 0}, 0.0f, -1000.0f, grid, ox, oy, side);
    // The limit of 0 is compared with the cosine of the angle to the facing direction, so tiles
    // behind the eye drop out. The earlier -2 lies below any cosine and thus switches the cone
    // off.
    EXPECT_EQ(marked(35, 32), 1);
    EXPECT_EQ(marked(29, 32), 0);
    // A wall between the eye and the tiles beyond it.
    ASSERT_TRUE(map.AddInterval(34, 32, 0, 500, 0, 0));
    // A last argument of 0 turns the sight test on, where -1000 had it off. The wall reaches 500
    // height units, well above the eye at 150.
    map.MarkVisibleTiles(eye, 2.0f, Vector3{1, 0, 0}, -2.0f, 0.0f, grid, ox, oy, side);
    EXPECT_EQ(marked(33, 32), 1);
    EXPECT_EQ(marked(36, 32), 0);
    // Near the corner the marking is clipped to the map.
    map.MarkVisibleTiles(Vector3{0.3f, 0.3f, 1.0f}, 3.0f, Vector3{1, 0, 0}, -2.0f, -1000.0f, grid, ox, oy,
                         side);
    // The origin may lie off the map, because the square is centred on the eye rather than shifted
    // inside. Entry 0 then stands for a tile outside and stays unmarked.
    EXPECT_LT(ox, 0);
    EXPECT_EQ(marked(0, 0), 1);
    EXPECT_EQ(grid[0], 0);
}

} // namespace
} // namespace aimaptest
