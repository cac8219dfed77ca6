/*
 * Stamps footprints into small flat maps and checks the tiles they touch. Intervals are the lowest
 * level: adding or removing them changes the speed and cost from which a tile's movement code for
 * each layer is worked out. Objects, spell discs and bridge decks build on that, while units leave
 * a separate presence value around them. Tests that undo a change compare a snapshot of the fresh
 * map with one taken afterwards, so removal has to restore the state exactly. Tiles are half a
 * unit wide and heights count 100 steps to the unit, so (16, 16) is tile (32, 32).
 */
#include <cmath>
#include <functional>

#include "ai_map_fixtures.h"

namespace aimaptest {
namespace {

// A flat 1 x 1-sector map (64 x 64 tiles) at height 0; with water, every tile
// under 0.5 units of water of a water material.
mapwriter::ArchiveFields Zone(bool water) {
    mapwriter::ArchiveFields a = FlatZone();
    if (water) {
        a.map.materials = {{2}};
        a.sectors[0].flags = 1;
        // Half a unit of water over ground at 0 becomes a depth of 50, the number the bridge test
        // reads from the tile flags.
        for (auto& v : a.sectors[0].water)
            v.height = HeightValue(0.5f);
        a.sectors[0].waterMaterials.assign(256, 0);
    }
    return a;
}

// Flattens the links of layer 3, eight directions for each block, into one vector, so that two
// states of the graph can be compared with a single equality check.
std::vector<std::int16_t> GraphLinks(const CPathFinder& graph) {
    std::vector<std::int16_t> out;
    for (int by = 0; by < graph.GetHeight(); ++by)
        for (int bx = 0; bx < graph.GetWidth(); ++bx)
            for (int d = 1; d <= 8; ++d)
                out.push_back(std::int16_t(graph.Link(3, bx, by, d)));
    return out;
}

class FootprintTest : public AIMapTest {
protected:
    void LoadZone(bool water = false) { ASSERT_EQ(Load(Zone(water)), 1); }
};

// Follows one tile from free to one interval, to two, and back. The arguments run kind, top,
// bottom, sight, with the top before the bottom, so (10, 10, 1, 50, 20, 3) is kind 1 from 20 to 50
// with sight 3.
TEST_F(FootprintTest, IntervalsMoveBetweenTheCellAndTheSectorPool) {
    LoadZone();
    std::vector<TileInterval> got;
    ASSERT_TRUE(map.AddInterval(10, 10, 0, 100, 0, 1));
    // A single interval is kept in the cell itself, so neither the free bit nor the list bit is
    // set. The second one turns the cell into a list whose entries live in the sector's pool.
    EXPECT_EQ(map.Cell(10, 10) & (kCellFree | kCellList), 0u);
    map.GetTileIntervals(10, 10, got);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].top, 100);
    EXPECT_EQ(got[0].sight, 1);
    ASSERT_TRUE(map.AddInterval(10, 10, 1, 50, 20, 3));
    EXPECT_TRUE(map.Cell(10, 10) & kCellList);
    map.GetTileIntervals(10, 10, got);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, 1); // the newest at the head
    EXPECT_EQ(got[1].kind, 0);
    // No equal entry: nothing changes.
    EXPECT_TRUE(map.RemoveInterval(10, 10, 1, 51, 20, 3));
    map.GetTileIntervals(10, 10, got);
    EXPECT_EQ(got.size(), 2u);
    EXPECT_TRUE(map.RemoveInterval(10, 10, 1, 50, 20, 3));
    EXPECT_EQ(map.Cell(10, 10) & (kCellFree | kCellList), 0u);
    map.GetTileIntervals(10, 10, got);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, 0);
    EXPECT_TRUE(map.RemoveInterval(10, 10, 0, 100, 0, 1));
    EXPECT_TRUE(map.Cell(10, 10) & kCellFree);
    EXPECT_FALSE(map.RemoveInterval(10, 10, 0, 100, 0, 1));
    EXPECT_FALSE(map.AddInterval(-1, 10, 0, 1, 0, 0));
    EXPECT_FALSE(map.AddInterval(10, 64, 0, 1, 0, 0));
    // The entries freed are used again.
    ASSERT_TRUE(map.AddInterval(10, 10, 0, 100, 0, 1));
    ASSERT_TRUE(map.AddInterval(10, 10, 0, 90, 0, 1));
    // The pool must not grow with each add and remove. Two intervals on one tile need two entries,
    // and those freed earlier have to serve again.
    EXPECT_LE(map.GetSectorGrid().SectorOfTile(10, 10)->pool.size(), 2u);
}

TEST_F(FootprintTest, AFullSectorPoolRefusesAndTheListIsUndone) {
    LoadZone();
    const CSector* sector = map.GetSectorGrid().SectorOfTile(0, 0);
    int failures = 0;
    int lastX = 0, lastY = 0, lastTop = 0;
    // Each round adds one more interval to the 32 x 32 tiles. The first round fits in the cells,
    // later ones draw on the pool until it refuses. The failures test in the outer loops stops
    // everything at the first refusal, so the last values name the refused tile.
    for (int top = 1; top < 100 && failures == 0; ++top)
        for (int y = 0; y < 32 && failures == 0; ++y)
            for (int x = 0; x < 32; ++x) {
                if (!map.AddInterval(x, y, 2, top, 0, 0)) {
                    ++failures;
                    lastX = x, lastY = y, lastTop = top;
                    break;
                }
            }
    ASSERT_EQ(failures, 1);
    EXPECT_EQ(sector->pool.size(), std::size_t(kIntervalPoolLimit));
    std::vector<TileInterval> got;
    map.GetTileIntervals(lastX, lastY, got);
    // The refused tile got one interval in each completed round, so with a refusal in round 5 it
    // must hold 4. The failed call may not damage the list already there.
    EXPECT_EQ(int(got.size()), lastTop - 1);
    // A list that reaches the full sector is taken back whole.
    CFootprintList list;
    // Tile (40, 40) lies outside the filled area, so its interval fits in the free cell. Tile (5,
    // 5) already has a list and needs a pool entry, which is refused. The first item has then been
    // applied and must be taken out again.
    FootprintItem& a = list.Append(40, 40);
    a.bottom = 0, a.top = 100, a.kind = 0, a.sight = 0;
    FootprintItem& b = list.Append(5, 5);
    b.bottom = 0, b.top = 100, b.kind = 0, b.sight = 0;
    const Snapshot before = Take();
    EXPECT_FALSE(map.ApplyFootprintList(1, list));
    EXPECT_TRUE(Take() == before);
}

struct EvalCase {
    const char* what;
    int kind, bottom, top;
    int speed, cost; // by the rules, for layer 3 (walker 160 units)
};

TEST_F(FootprintTest, IntervalKindsChangeSpeedAndCostOfTheWalker) {
    LoadZone();
    // The walker's height in steps. An obstacle's weight w is the part of 0..160 it covers; kind 0
    // gives speed 1024 * 0.6^(7w) and cost 1 + 290w, kind 1 gives 0.6^(2w) and 1 + 20w. For
    // 120..400, w is 40 / 160 = 0.25, so the cost is 1 + 72.
    const int b = int(std::lrint(1.6 * 100));
    ASSERT_EQ(b, 160);
    const EvalCase cases[] = {
        {"obstacle over the whole span", 0, 0, 300, int(std::lrint(1024 * std::pow(0.6, 7.0))), 1 + 290},
        {"light obstacle over half", 1, 0, 80, int(std::lrint(1024 * std::pow(0.6, 1.0))), 1 + 10},
        {"obstacle over a quarter", 0, 120, 400, int(std::lrint(1024 * std::pow(0.6, 1.75))), 1 + 72},
        {"kind 2 does nothing", 2, 0, 300, 1024, 1},
        {"kind 4 does nothing", 4, 0, 300, 1024, 1},
        {"kind 5 acts as kind 2", 5, 0, 300, 1024, 1},
        {"kind 6 acts as kind 2", 6, 0, 300, 1024, 1},
        {"kind 7 acts as kind 2", 7, 0, 300, 1024, 1},
        {"above the walker", 0, 161, 300, 1024, 1},
        {"kind 3 doubles the cost", 3, 500, 501, 1024, 2},
    };
    for (const EvalCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The interval is taken out again at the end of each pass, so that every case is evaluated
        // alone on the tile.
        ASSERT_TRUE(map.AddInterval(20, 20, c.kind, c.top, c.bottom, 0));
        TileEvaluation e;
        const int code = map.EvaluateTileCode(e, 3, b, 20, 20);
        EXPECT_EQ(e.speed, c.speed);
        EXPECT_EQ(e.cost, c.cost);
        // Kind 3 is flagged apart from the others because it counts at any height: 500..501 is far
        // above the walker and still doubles the cost.
        EXPECT_EQ(e.kind3, c.kind == 3);
        // A cost above 70 closes the tile whatever the speed. The quarter obstacle costs 73 and so
        // gives 0, while the light one at 11 stays passable.
        EXPECT_EQ(code, c.cost > 70 ? 0 : MovementCodeFor(c.speed, c.cost));
        ASSERT_TRUE(map.RemoveInterval(20, 20, c.kind, c.top, c.bottom, 0));
    }
    // Without intervals and water: the type's default word.
    TileEvaluation e;
    EXPECT_EQ(map.EvaluateTileCode(e, 3, b, 20, 20), 14);
}

// Water up to half the walker's height gives speed 880 at cost 1, deeper water 800 at cost 31.
// Layer 2 is 100 steps high, so depth 40 is shallow and 51 is not. Depth 63 closes layer 3
// although it is less than half of 160.
TEST_F(FootprintTest, WaterDepthClosesOrSlowsEachLayer) {
    LoadZone();
    struct Case {
        int layer, depth, code;
    };
    // Layer heights 2.0, 0.4, 1.0, 1.6 units: b = 200, 40, 100, 160.
    const Case cases[] = {
        {0, 63, 14},                           // stands on the water surface
        {1, 1, 0},                             // any water closes layer 1
        {2, 40, MovementCodeFor(880, 1)},      // shallow: speed 880
        {2, 51, MovementCodeFor(800, 31)},     // deeper than half the walker
        {3, 63, 0},                            // 63 closes every layer but 0
        {3, 79 & 63, MovementCodeFor(880, 1)}, // depth 15
        {7, 62, MovementCodeFor(880, 1)},      // walker 6.0 units
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layer " << c.layer << " depth " << c.depth);
        // The depth takes the low six bits of the flags, so it ranges from 0 to 63. That is why
        // the case written as 79 & 63 tests a depth of 15.
        map.Tile(30, 30).flags = std::uint16_t(c.depth);
        TileEvaluation e;
        const int b = int(std::lrint(LayerWalkerHeight(c.layer) * 100.0f));
        EXPECT_EQ(map.EvaluateTileCode(e, c.layer, b, 30, 30), c.code);
    }
}

TEST_F(FootprintTest, ObjectsStampAndRemoveTheirFootprints) {
    LoadZone();
    const Snapshot fresh = Take();
    TestObject wall;
    // The decor part is the trap: its box reaches 9 units to each side and would cover tile (32,
    // 40) if its no-footprint flag were ignored. That tile is checked to be free below.
    wall.SetParts({{"wall", PartKind(0) | PartSight(0), {-2.0f, -0.25f, 0.0f}, {2.0f, 0.25f, 2.0f}},
                   {"decor", kPartNoFootprint | PartKind(0), {-9.0f, -9.0f, 0.0f}, {9.0f, 9.0f, 3.0f}}});
    wall.Place(16.0f, 16.0f);
    TestObject fence;
    fence.SetParts({{"fence", PartKind(1) | PartSight(1), {-1.0f, -0.1f, 0.0f}, {1.0f, 0.1f, 1.0f}}});
    fence.Place(8.0f, 24.0f);
    fence.ListMissingPart("gate");
    CSectorGrid& grid = map.GetSectorGrid();
    ASSERT_TRUE(grid.AddObject(&wall));
    ASSERT_TRUE(grid.AddObject(&fence));
    EXPECT_EQ(wall.GetGridTileX(), 32);
    EXPECT_TRUE(wall.GetFlags() & kMapObjectFootprint);
    // Under the wall every layer is closed; the no-footprint part left nothing.
    std::vector<TileInterval> got;
    map.GetTileIntervals(32, 32, got);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, 0);
    EXPECT_EQ(got[0].bottom, 0);
    EXPECT_EQ(got[0].top, 200);
    EXPECT_EQ(map.Tile(32, 32).layers, 0u);
    // Four tiles from the wall all eight layers still have code 14, the hex digit E.
    EXPECT_EQ(map.Tile(32, 36).layers, 0xEEEEEEEEu);
    EXPECT_TRUE(map.Cell(32, 40) & kCellFree);
    // Over the fence (100 units high) a layer-3 walker (160) is slowed, not stopped.
    map.GetTileIntervals(16, 47, got);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, 1);
    EXPECT_EQ(got[0].sight, 1);
    // The fence covers 100 of the walker's 160 steps, so w = 0.625. Kind 1 then gives a cost of 1
    // + 12 = 13, well under the closing limit of 70.
    const double w = 100.0 / 160.0;
    const int code3 =
        MovementCodeFor(int(std::lrint(1024 * std::pow(0.6, 2 * w))), 1 + int(std::lrint(20 * w)));
    EXPECT_EQ(map.GetCode(16, 47, 3), code3);
    EXPECT_NE(code3, 0);
    // Removed in the other order: the map is back to its loaded state.
    ASSERT_TRUE(grid.RemoveObject(&wall));
    ASSERT_TRUE(grid.RemoveObject(&fence));
    EXPECT_EQ(wall.GetGridTileX(), -1);
    EXPECT_FALSE(wall.GetFlags() & kMapObjectFootprint);
    EXPECT_TRUE(Take() == fresh);
    // The object is no longer in the grid, so a second removal must report failure.
    EXPECT_FALSE(grid.RemoveObject(&wall));
}

// A bad part is skipped without making the stamp fail: the call returns true and the map stays as
// it was. The oversized box would cover the whole map, but it is dropped rather than clipped,
// which keeps the number of sampled points bounded.
TEST_F(FootprintTest, PartsWithoutAFiniteOrBoundedBoxAreSkipped) {
    LoadZone();
    const Snapshot fresh = Take();
    struct Case {
        const char* what;
        PartFields part;
        Vector3 position;
        Quaternion orientation;
    };
    const Case cases[] = {
        {"nan corner", {"p", 0, {NAN, 0, 0}, {1, 1, 1}}, {16, 16, 0}, {}},
        {"infinite corner", {"p", 0, {0, 0, 0}, {INFINITY, 1, 1}}, {16, 16, 0}, {}},
        {"nan position", {"p", 0, {0, 0, 0}, {1, 1, 1}}, {16, NAN, 0}, {}},
        {"nan orientation", {"p", 0, {0, 0, 0}, {1, 1, 1}}, {16, 16, 0}, {NAN, 0, 0, 0}},
        {"too many samples", {"p", 0, {-1e6f, -1e6f, 0}, {1e6f, 1e6f, 1}}, {16, 16, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestObject o;
        o.SetParts({c.part});
        o.SetLocalPosition(c.position);
        o.SetLocalOrientation(c.orientation);
        EXPECT_TRUE(map.StampFootprint(&o, false));
        EXPECT_TRUE(Take() == fresh);
    }
}

TEST_F(FootprintTest, ABridgeCoversTheWaterAndGivesItBackWhenRemoved) {
    LoadZone(true);
    const Snapshot fresh = Take();
    ASSERT_EQ(map.Tile(32, 32).flags, kTileWater | 50);
    EXPECT_TRUE(map.IsWater(Vector3{16.25f, 16.25f, 0}));
    TestObject bridge;
    bridge.SetParts({{"deck", kPartSurface, {-1.0f, -3.0f, 0.4f}, {1.0f, 3.0f, 0.6f}}});
    bridge.Place(16.0f, 16.0f);
    TestObject upper;
    upper.SetParts({{"deck", kPartSurface, {-0.5f, -0.5f, 0.8f}, {0.5f, 0.5f, 0.9f}}});
    upper.Place(16.0f, 16.0f);
    CSectorGrid& grid = map.GetSectorGrid();
    ASSERT_TRUE(grid.AddObject(&bridge));
    // A reference, so the later checks see the tile's current state after each add and remove.
    const AITile& t = map.Tile(32, 32);
    EXPECT_EQ(t.height, 60);
    // The deck's top at 0.6 lifts the tile to 60, and its water bit and depth leave the flags.
    // They are kept in the saved tiles, keyed by the two coordinates packed into 16 bits each, so
    // that removal can put them back.
    EXPECT_EQ(t.flags, kTileCovered | kTileIntervals);
    EXPECT_EQ(int(map.Cell(32, 32) & kCellTypeMask), 7);
    EXPECT_FALSE(map.IsWater(Vector3{16.25f, 16.25f, 0}));
    ASSERT_EQ(map.GetSavedTiles().count((32u << 16) | 32u), 1u);
    EXPECT_EQ(map.GetSavedTiles().at((32u << 16) | 32u).depth, 50);
    // Layer 1 walks the deck (no water under it any more).
    EXPECT_NE(map.GetCode(32, 32, 1), 0);
    ASSERT_TRUE(grid.AddObject(&upper));
    EXPECT_EQ(t.height, 90);
    // The lower bridge goes first: the tile stays lifted to the upper deck.
    ASSERT_TRUE(grid.RemoveObject(&bridge));
    EXPECT_EQ(t.height, 90);
    EXPECT_EQ(t.flags & kTileCovered, kTileCovered);
    ASSERT_TRUE(grid.RemoveObject(&upper));
    EXPECT_EQ(t.height, 0);
    EXPECT_EQ(t.flags, kTileWater | 50);
    EXPECT_EQ(int(map.Cell(32, 32) & kCellTypeMask), 0);
    EXPECT_TRUE(map.GetSavedTiles().empty());
    EXPECT_TRUE(Take() == fresh);
}

TEST(PresenceMasks, RadiusIsQuantisedAndBounded) {
    struct Case {
        float radius;
        float maskRadius; // 0: none
    };
    const Case cases[] = {{0.75f, 0.8f}, {0.4f, 0.5f},  {0.2f, 0.0f},  {0.21f, 0.3f}, {2.0f, 2.1f},
                          {5.0f, 2.1f},  {1e30f, 2.1f}, {-1.0f, 0.0f}, {NAN, 0.0f},   {INFINITY, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        const auto mask = GetPresenceMaskForRadius(c.radius);
        if (c.maskRadius == 0.0f) {
            EXPECT_EQ(mask, nullptr);
            continue;
        }
        ASSERT_NE(mask, nullptr);
        EXPECT_NEAR(mask->GetRadius(), c.maskRadius, 1e-6);
        // The centre holds (radius + 2) * 16, so a mask radius of 0.5 gives 40. Eight tiles away
        // is 4 units, where the value falls to 0 for small masks. At the cap the centre is 66,
        // which fits in a byte.
        EXPECT_EQ(mask->At(8, 8), std::lrint((mask->GetRadius() + 2.0) * 16.0));
        EXPECT_EQ(mask->At(8, 0), std::max(0L, std::lrint((mask->GetRadius() + 2.0 - 4.0) * 16.0)));
        EXPECT_LE(mask->At(8, 8), 255);
    }
    // These compare pointers, not contents: radii that fall in the same step share one mask.
    EXPECT_EQ(GetPresenceMaskForRadius(0.75f), GetPresenceMaskForRadius(0.7f));
    EXPECT_NE(GetPresenceMaskForRadius(0.75f), GetPresenceMaskForRadius(0.8f));
}

// Removal must take out what was entered, not what the unit would leave now. Each change alters
// something the presence depends on, such as position, radius or layer flag, between adding and
// removing; working from the changed values would leave remains behind.
TEST_F(FootprintTest, UnitPresenceIsGoneAfterRemovalHoweverTheUnitChanged) {
    LoadZone();
    const Snapshot fresh = Take();
    struct Case {
        const char* what;
        bool second;
        std::function<void(TestUnit&)> change;
    };
    const std::vector<Case> cases = {
        {"unchanged", false, [](TestUnit&) {}},
        {"died in the grid", false, [](TestUnit& u) { u.dead = true; }},
        {"moved by other means", false, [](TestUnit& u) { u.Place(3.0f, 3.0f); }},
        {"radius changed", false, [](TestUnit& u) { u.radius = 1.5f; }},
        {"second layer", true, [](TestUnit&) {}},
        {"second layer, layer flag changed", true, [](TestUnit& u) { u.second = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestUnit unit;
        unit.radius = 0.4f;
        unit.second = c.second;
        unit.Place(16.25f, 16.25f);
        ASSERT_TRUE(map.GetSectorGrid().AddObject(&unit));
        const int centre = std::lrint((0.5 + 2.0) * 16.0);
        if (c.second) {
            EXPECT_EQ(map.SecondPresence(32, 32), centre);
            EXPECT_EQ(map.Tile(32, 32).clearance, 0);
        } else {
            EXPECT_EQ(map.Tile(32, 32).clearance, centre);
        }
        c.change(unit);
        ASSERT_TRUE(map.GetSectorGrid().RemoveObject(&unit));
        EXPECT_TRUE(Take() == fresh);
        // Besides the tile values, the stored cells of both presence layers must be gone, so
        // repeated adding and removing does not pile up entries.
        EXPECT_EQ(map.GetPresenceLayer(0).GetCellCount() + map.GetPresenceLayer(1).GetCellCount(), 0u);
    }
    // A dead unit enters without presence.
    TestUnit dead;
    dead.dead = true;
    dead.Place(16.25f, 16.25f);
    ASSERT_TRUE(map.GetSectorGrid().AddObject(&dead));
    EXPECT_TRUE(Take() == fresh);
}

TEST_F(FootprintTest, OverlappingUnitsKeepTheLargerPresence) {
    LoadZone();
    TestUnit a, b;
    a.radius = 0.4f;
    b.radius = 1.0f;
    a.Place(16.25f, 16.25f);
    b.Place(17.25f, 16.25f); // two tiles east
    CSectorGrid& grid = map.GetSectorGrid();
    ASSERT_TRUE(grid.AddObject(&a));
    ASSERT_TRUE(grid.AddObject(&b));
    const auto ma = GetPresenceMaskForRadius(0.4f);
    const auto mb = GetPresenceMaskForRadius(1.0f);
    // The units stand on tiles 32 and 34, and tile 33 is one east of the first and one west of the
    // second, hence columns 9 and 7 around the centre 8. The larger value wins.
    EXPECT_EQ(map.Tile(33, 32).clearance, std::max(ma->At(8, 9), mb->At(8, 7)));
    ASSERT_TRUE(grid.RemoveObject(&b));
    // The tile showed just the larger value, yet the smaller one must reappear, so the
    // contribution of each unit has to survive being hidden.
    EXPECT_EQ(map.Tile(33, 32).clearance, ma->At(8, 9));
    EXPECT_EQ(map.Tile(35, 32).clearance, ma->At(8, 11));
}

TEST_F(FootprintTest, PushedPresenceGridIsCopiedAndTakenOut) {
    LoadZone();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            map.SecondPresence(x, y) = std::uint8_t((x * 7 + y * 3) % 50 + 1);
    const Snapshot seeded = Take();
    struct Case {
        Vector3 point;
        int x0, x1, y0, y1; // the copied window, inclusive
    };
    const Case cases[] = {{{10.2f, 12.7f, 0}, 13, 26, 18, 31},
                          {{0.2f, 0.4f, 0}, 0, 6, 0, 6},
                          {{31.9f, 31.9f, 0}, 56, 62, 56, 62}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x0);
        map.PushPresenceGrid(c.point, true);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // The window runs from 7 tiles below the point's tile to 6 above it, clipped to
                // the map. Point 10.2 is tile 20, giving 13..26. At the far edge it ends at 62, so
                // tile 63 is not copied.
                const bool inside = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
                EXPECT_EQ(map.Tile(x, y).clearance, inside ? map.SecondPresence(x, y) : 0) << x << "," << y;
            }
        map.PushPresenceGrid(c.point, false);
        EXPECT_TRUE(Take() == seeded);
    }
    // A point that is not a number must be ignored, since no tile can be worked out from it.
    map.PushPresenceGrid(Vector3{NAN, 1.0f, 0.0f}, true);
    EXPECT_TRUE(Take() == seeded);
}

TEST_F(FootprintTest, SpellDiscsAreClippedToTheMap) {
    LoadZone();
    struct Case {
        const char* what;
        Vector3 centre;
        float radius;
        std::size_t count;
    };
    const Case cases[] = {
        {"inside", {16.0f, 16.0f, 0}, 1.0f, 25}, // (32 - i)^2 + (32 - j)^2 < 9
        {"corner", {0.0f, 0.0f, 0}, 1.0f, 9},    // i, j >= 0 with i^2 + j^2 < 9
        {"far outside", {-100.0f, 5.0f, 0}, 1.0f, 0},
        {"nan centre", {NAN, 5.0f, 0}, 1.0f, 0},
        {"infinite radius", {5.0f, 5.0f, 0}, INFINITY, 0},
        {"nan radius", {5.0f, 5.0f, 0}, NAN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFootprintList list;
        // One unit is two tiles. Offsets from -2 to 2 all qualify because 4 + 4 = 8 is under 9,
        // which makes 5 x 5 = 25 tiles; at the map corner the negative ones fall away and 3 x 3
        // remain.
        list.AddDisc(map, c.centre, c.radius);
        EXPECT_EQ(list.GetItems().size(), c.count);
        for (const FootprintItem& item : list.GetItems()) {
            EXPECT_TRUE(map.IsInside(item.x, item.y));
            EXPECT_EQ(item.kind, 3);
            EXPECT_EQ(item.top, 1);
        }
    }
    struct DirCase {
        const char* what;
        Vector3 direction;
        float width;
        bool empty;
    };
    const DirCase dirs[] = {
        {"east", {3, 0, 0}, 0.5f, false},       {"zero direction", {0, 0, 0}, 0.5f, true},
        {"upward only", {0, 0, 3}, 0.5f, true}, {"width -0.5", {3, 0, 0}, -0.5f, true},
        {"nan width", {3, 0, 0}, NAN, true},    {"nan direction", {NAN, 0, 0}, 0.5f, true}};
    for (const DirCase& d : dirs) {
        SCOPED_TRACE(d.what);
        CFootprintList list;
        // The direction needs a horizontal part, so a zero or purely upward one gives an empty
        // list, as does a negative or undefined width.
        list.AddDirectedDisc(map, Vector3{16.0f, 16.0f, 0}, d.width, d.direction);
        EXPECT_EQ(list.IsEmpty(), d.empty);
    }
    // Kind-3 zones double the cost and are found by the queries.
    CFootprintList list;
    list.AddDisc(map, Vector3{16.0f, 16.0f, 0}, 1.0f);
    ASSERT_TRUE(map.ApplyFootprintList(9, list));
    EXPECT_TRUE(map.IsInKind3Zone(Vector3{16.0f, 16.0f, 0}));
    EXPECT_EQ(map.GetCode(32, 32, 3), MovementCodeFor(1024, 2));
    // The same list that was applied is used to take the zone out, so it must be kept unchanged
    // for as long as the zone lasts.
    ASSERT_TRUE(map.RemoveFootprintList(list));
    EXPECT_FALSE(map.IsInKind3Zone(Vector3{16.0f, 16.0f, 0}));
    EXPECT_EQ(map.GetCode(32, 32, 3), 14);
}

TEST_F(FootprintTest, SteepStepsAndTheBorderCloseLayers) {
    LoadZone();
    // A cliff: tile (20, 20) raised by 0.6 units (60 units, over 40 degrees) then by 0.9 (over 60).
    struct Case {
        int rise;
        std::uint32_t tileWord;
    };
    const Case cases[] = {{30, 0xEEEEEEEEu}, {60, 0x0000000Eu}, {90, 0u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rise);
        map.Tile(20, 20).height = std::uint16_t(c.rise);
        map.RebuildArea(20, 20, 20, 20);
        EXPECT_EQ(map.Tile(20, 20).layers, c.tileWord);
        // Neighbouring tiles are 50 steps apart, and 50 * tan(40 degrees) is just under 42, so a
        // rise of 41 is the last whole step that is not steep. The higher rise of 90 passes 60
        // degrees, where 50 * tan is about 87, and closes the tile itself for every layer.
        const bool steep = c.rise > 41;
        EXPECT_EQ(map.GetCode(21, 20, 5) == 0, steep);
        EXPECT_EQ(map.GetCode(21, 20, 6) == 0, steep);
        // The widest layer tested is closed up to two tiles from the cliff and open again at
        // three, while layer 3 stays open right beside it. Rebuilding one tile therefore has to
        // update its surroundings as well.
        EXPECT_EQ(map.GetCode(22, 20, 7) == 0, steep);
        EXPECT_EQ(map.GetCode(21, 21, 7) == 0, steep);
        EXPECT_NE(map.GetCode(23, 20, 7), 0);
        EXPECT_NE(map.GetCode(21, 20, 3), 0);
        map.Tile(20, 20).height = 0;
        map.RebuildArea(17, 23, 17, 23);
        EXPECT_EQ(map.Tile(20, 20).layers, 0xEEEEEEEEu);
    }
    map.RebuildArea(0, 63, 0, 63);
    // A ring three tiles wide along the map border stays closed for every layer, even after a
    // rebuild of the whole map on flat ground.
    for (int k = 0; k < 64; ++k)
        for (int ring : {0, 1, 2, 61, 62, 63}) {
            EXPECT_EQ(map.Tile(k, ring).layers, 0u);
            EXPECT_EQ(map.Tile(ring, k).layers, 0u);
        }
}

TEST_F(FootprintTest, AnOpenUpdateGathersChangesIntoOneRebuild) {
    LoadZone();
    map.BeginUpdate();
    TestObject wall;
    wall.SetParts({{"wall", PartKind(0), {-1.0f, -0.25f, 0.0f}, {1.0f, 0.25f, 2.0f}}});
    wall.Place(16.0f, 16.0f);
    ASSERT_TRUE(map.GetSectorGrid().AddObject(&wall));
    EXPECT_EQ(map.Tile(32, 32).layers, 0xEEEEEEEEu); // not yet rebuilt
    int x0, x1, y0, y1;
    map.GetChangedRect(x0, x1, y0, y1);
    // The wall covers columns 30 to 33. The gathered area must reach at least three tiles further
    // on both sides, because a change affects the codes of tiles around it.
    EXPECT_LE(x0, 30 - 3);
    EXPECT_GE(x1, 33 + 3);
    // Closing the update does the delayed rebuild. Until then the intervals are stored but the
    // movement codes are stale, so code that reads them must wait for this call.
    map.EndUpdate();
    EXPECT_FALSE(map.IsUpdateOpen());
    EXPECT_EQ(map.Tile(32, 32).layers, 0u);
}

TEST_F(FootprintTest, GraphRefreshTakesUnitsOutAndPutsThemBack) {
    LoadZone();
    TestUnit unit;
    unit.Place(16.25f, 16.25f);
    CSectorGrid& grid = map.GetSectorGrid();
    ASSERT_TRUE(grid.AddObject(&unit));
    map.SetGraphUpdates(true);
    TestObject lever;
    // This class code is what makes adding the object refresh the graph; the crate below does not
    // set it and leaves the links alone.
    lever.classCode = 93;
    lever.SetParts({{"arm", PartKind(0), {-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 1.0f}}});
    lever.Place(16.0f, 16.0f);
    // The load leaves the graph unbuilt; the lever's refresh builds the blocks around it.
    const CPathFinder& graph = map.GetPathFinder();
    ASSERT_EQ(graph.Link(3, 4, 4, 7), -1);
    ASSERT_TRUE(grid.AddObject(&lever));
    EXPECT_GE(graph.Link(3, 3, 3, 7), 0);
    EXPECT_GE(graph.Link(3, 4, 4, 7), 0);
    // The far block stays unbuilt, so the refresh is limited to the object's surroundings.
    EXPECT_EQ(graph.Link(3, 7, 7, 1), -1);
    // The unit shares the lever's tile, and its presence must be whole after the refresh: (0.5 +
    // 2) * 16 = 40, with its footprint flag still set.
    EXPECT_EQ(map.Tile(32, 32).clearance, std::lrint((0.5 + 2.0) * 16.0));
    EXPECT_TRUE(unit.GetFlags() & kMapObjectFootprint);
    // Objects that do not ask for it leave the graph alone.
    TestObject crate;
    crate.SetParts({{"box", PartKind(0), {-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 1.0f}}});
    crate.Place(20.0f, 20.0f);
    const std::vector<std::int16_t> before = GraphLinks(graph);
    ASSERT_TRUE(grid.AddObject(&crate));
    EXPECT_EQ(GraphLinks(graph), before);
    EXPECT_TRUE(map.GetGraphUpdates());
}

} // namespace
} // namespace aimaptest
