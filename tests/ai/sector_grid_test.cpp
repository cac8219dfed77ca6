/*
 * Checks how the sector grid files objects and finds units again by radius. The first tests pin
 * the table of cell offsets, sorted by gap, and the lookup that turns a query's key into a number
 * of its leading entries. The others load flat zones, add objects, and compare query results,
 * sector lists and stamped tiles after adds, moves and turns. An object must be in the grid before
 * it can move, and a refused move must leave lists and map unchanged.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "ai_map_fixtures.h"

namespace aimaptest {
namespace {

// The gap is the distance in cells between the nearest edges of two cells, so the centre and its
// eight neighbours have gap 0. For example, an offset of 3 across and 4 down has a gap of sqrt(2 *
// 2 + 3 * 3), about 3.6.
TEST(CellOffsets, SortedByGapThenRowThenColumnWithTheCentreFirst) {
    const std::vector<CellOffset>& t = GetCellOffsets();
    ASSERT_EQ(t.size(), 441u);
    EXPECT_EQ(t[0].dx, 0);
    EXPECT_EQ(t[0].dy, 0);
    for (int i = 1; i < 9; ++i) {
        EXPECT_EQ(t[std::size_t(i)].gap, 0.0f);
        EXPECT_LE(std::abs(t[std::size_t(i)].dx), 1);
        EXPECT_LE(std::abs(t[std::size_t(i)].dy), 1);
    }
    // The first pair compared is 1 and 2, because the centre stands out of order: by row, the
    // offset -1, -1 with the same gap would come before it.
    for (std::size_t i = 2; i < t.size(); ++i) {
        const CellOffset& a = t[i - 1];
        const CellOffset& b = t[i];
        ASSERT_TRUE(a.gap < b.gap || (a.gap == b.gap && (a.dy < b.dy || (a.dy == b.dy && a.dx < b.dx)))) << i;
    }
    for (const CellOffset& o : t) {
        const float a = float(std::max(0, std::abs(o.dx) - 1));
        const float b = float(std::max(0, std::abs(o.dy) - 1));
        EXPECT_EQ(o.gap, std::sqrt(a * a + b * b));
    }
}

// The key is rounded up to the next gap that occurs in the table. 3.125 lies between the gaps 3
// and sqrt(10), about 3.16, so it counts up to sqrt(10); 1.5625 lies between sqrt(2) and 2, so it
// counts up to 2.
TEST(CellOffsets, LookupGivesTheCountUpToTheFirstThresholdNotBelowTheKey) {
    const std::vector<CellOffset>& t = GetCellOffsets();
    const auto countUpTo = [&](float g) {
        return int(std::count_if(t.begin(), t.end(), [&](const CellOffset& o) { return o.gap <= g; }));
    };
    struct Case {
        float key;
        float threshold;
    };
    const Case cases[] = {{-1.0f, 0.0f},
                          {0.0f, 0.0f},
                          {0.5f, 1.0f},
                          {1.0f, 1.0f},
                          {3.125f, std::sqrt(10.0f)},
                          {1.5625f, 2.0f},
                          {12.5f, std::sqrt(162.0f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(CellOffsetCountForKey(c.key), countUpTo(c.threshold));
    }
    EXPECT_EQ(CellOffsetCountForKey(0.0f), 9);
    EXPECT_EQ(CellOffsetCountForKey(13.0f), 441);
    EXPECT_EQ(CellOffsetCountForKey(NAN), 9);
    CCellOffsetCache cache;
    EXPECT_EQ(cache.Lookup(3.125f), countUpTo(std::sqrt(10.0f)));
    // The repeated key must give the same count, and the new key after it must not get the
    // remembered one.
    EXPECT_EQ(cache.Lookup(3.125f), countUpTo(std::sqrt(10.0f)));
    EXPECT_EQ(cache.Lookup(0.1f), countUpTo(1.0f));
}

class SectorGridTest : public AIMapTest {
protected:
    // Each unit is allocated on its own, so the returned reference and the address given to the
    // grid stay valid when the vector grows.
    TestUnit& NewUnit(float x, float y) {
        units.push_back(std::make_unique<TestUnit>());
        units.back()->Place(x, y);
        return *units.back();
    }
    std::vector<std::unique_ptr<TestUnit>> units;
};

std::vector<CMapObject*> Sorted(std::vector<CMapObject*> v) {
    std::sort(v.begin(), v.end(), [](CMapObject* a, CMapObject* b) {
        const Vector3& p = a->GetLocalPosition();
        const Vector3& q = b->GetLocalPosition();
        return p.x != q.x ? p.x < q.x : p.y < q.y;
    });
    return v;
}

TEST_F(SectorGridTest, RadiusQueryFindsWhatABruteForceScanFinds) {
    // 16 x 16 sectors of the archive: 512 x 512 tiles, 32 x 32 grid sectors, 256 units a side.
    ASSERT_EQ(Load(FlatZone(8, 8)), 1);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(0.0f, 256.0f);
    CSectorGrid& grid = map.GetSectorGrid();
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(grid.AddObject(&NewUnit(pos(rng), pos(rng))));
    TestObject post;
    post.SetParts({{"post", 0, {-0.1f, -0.1f, 0.0f}, {0.1f, 0.1f, 1.0f}}});
    post.Place(100.0f, 100.0f);
    ASSERT_TRUE(grid.AddObject(&post));
    std::uniform_real_distribution<float> radius(0.0f, 300.0f);
    // The offset table reaches 10 sectors of 16 units, and a sector 11 across begins at a gap of
    // 10, or 160 units. So 159 stays within the table and 161 can need sectors beyond it, while
    // 400 exceeds the zone's diagonal of about 362 and finds every unit.
    std::vector<float> radii = {0.0f, 10.0f, 50.0f, 159.0f, 161.0f, 200.0f, 400.0f};
    for (int i = 0; i < 60; ++i)
        radii.push_back(radius(rng));
    std::vector<CMapObject*> found;
    for (float r : radii) {
        const Vector3 centre{pos(rng), pos(rng), 0.0f};
        SCOPED_TRACE(testing::Message() << "radius " << r << " at " << centre.x << "," << centre.y);
        std::vector<CMapObject*> expected;
        for (const auto& u : units) {
            const float dx = u->GetLocalPosition().x - centre.x;
            const float dy = u->GetLocalPosition().y - centre.y;
            if (dx * dx + dy * dy < r * r)
                expected.push_back(u.get());
        }
        // The vector is not cleared between radii, so the query has to drop the earlier results
        // itself.
        grid.QueryRadius(centre, found, r);
        EXPECT_EQ(found.size(), expected.size());
        EXPECT_TRUE(Sorted(found) == Sorted(expected));
    }
}

TEST_F(SectorGridTest, QueryEdgeCases) {
    ASSERT_EQ(Load(FlatZone(4, 4)), 1);
    CSectorGrid& grid = map.GetSectorGrid();
    TestUnit& a = NewUnit(20.0f, 20.0f);
    TestUnit& b = NewUnit(23.0f, 24.0f); // 5 from a
    ASSERT_TRUE(grid.AddObject(&a));
    ASSERT_TRUE(grid.AddObject(&b));
    std::vector<CMapObject*> found;
    grid.QueryRadius(Vector3{20.0f, 20.0f, 0}, found, 0.0f);
    EXPECT_TRUE(found.empty());
    grid.QueryRadius(Vector3{20.0f, 20.0f, 0}, found, 5.0f);
    EXPECT_EQ(found, std::vector<CMapObject*>{&a});
    grid.QueryRadius(Vector3{20.0f, 20.0f, 0}, found, 5.001f);
    EXPECT_EQ(found.size(), 2u);
    // The vector still holds two units when the first bad radius comes, so returning without
    // clearing it would show. Infinity finds nothing, not everything.
    for (float bad : {-1.0f, NAN, -INFINITY, INFINITY}) {
        grid.QueryRadius(Vector3{20.0f, 20.0f, 0}, found, bad);
        EXPECT_TRUE(found.empty()) << bad;
    }
    grid.QueryRadius(Vector3{NAN, 20.0f, 0}, found, 10.0f);
    EXPECT_TRUE(found.empty());
    // Sectors are 16 units: a radius of 50 reaches the sector at gap distance
    // sqrt(5) (2 across, 3 down), which a key of r / 32 would leave out.
    TestUnit& far = NewUnit(51.0f, 76.0f);
    ASSERT_TRUE(grid.AddObject(&far));
    // The unit is 20 across and 45 down from the centre, about 49.2 away. The key 50 / 16 = 3.125
    // takes in its sector's gap of about 2.24; 50 / 32 = 1.5625 would stop at 2.
    grid.QueryRadius(Vector3{31.0f, 31.0f, 0}, found, 50.0f);
    EXPECT_NE(std::find(found.begin(), found.end(), &far), found.end());
}

TEST_F(SectorGridTest, ObjectsEnterTheirSectorListsInOrder) {
    ASSERT_EQ(Load(FlatZone(1, 1)), 1);
    CSectorGrid& grid = map.GetSectorGrid();
    TestUnit& a = NewUnit(1.0f, 1.0f);
    TestUnit& b = NewUnit(2.0f, 1.0f);
    TestUnit& edge = NewUnit(-10.0f, 3.0f); // tile -21: division toward zero gives sector 0
    TestUnit& out = NewUnit(40.0f, 3.0f);   // beyond the grid
    TestObject post;
    post.Place(3.0f, 3.0f);
    ASSERT_TRUE(grid.AddObject(&a));
    ASSERT_TRUE(grid.AddObject(&b));
    ASSERT_TRUE(grid.AddObject(&edge));
    EXPECT_FALSE(grid.AddObject(&out));
    EXPECT_EQ(out.GetGridTileX(), -1);
    ASSERT_TRUE(grid.AddObject(&post));
    EXPECT_EQ(*grid.GetUnitList(0, 0), (std::vector<CMapObject*>{&a, &b, &edge}));
    EXPECT_EQ(*grid.GetObjectList(0, 0), std::vector<CMapObject*>{&post});
    EXPECT_EQ(grid.GetUnitList(2, 0), nullptr);
    EXPECT_EQ(grid.GetUnitList(-1, 0), nullptr);
    // Moving across sectors appends to the new sector's list.
    ASSERT_TRUE(grid.MoveObject(&a, Vector3{20.0f, 1.0f, 0}));
    EXPECT_EQ(*grid.GetUnitList(1, 0), std::vector<CMapObject*>{&a});
    EXPECT_EQ(*grid.GetUnitList(0, 0), (std::vector<CMapObject*>{&b, &edge}));
    EXPECT_EQ(a.GetGridTileX(), 40);
    EXPECT_EQ(map.Tile(40, 2).clearance, std::lrint((0.5 + 2.0) * 16.0));
    // Tile 2, 2 was a's own tile and b stands at tile 4, 2, so once a's stamp is lifted only the
    // value from b's mask may be left.
    EXPECT_EQ(map.Tile(2, 2).clearance, GetPresenceMaskForRadius(0.4f)->At(8, 6)); // b's, not a's
    EXPECT_FALSE(grid.MoveObject(&a, Vector3{40.0f, 1.0f, 0}));
    EXPECT_EQ(a.GetGridTileX(), 40);
    EXPECT_FALSE(grid.MoveObject(&out, Vector3{1.0f, 1.0f, 0}));
}

TEST_F(SectorGridTest, AMoveWhoseFootprintCannotBeStampedLeavesTheObjectWhereItWas) {
    ASSERT_EQ(Load(FlatZone(1, 1)), 1);
    CSectorGrid& grid = map.GetSectorGrid();
    TestObject crate;
    crate.SetParts({{"box", PartKind(0), {-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 1.0f}}});
    crate.Place(4.0f, 4.0f);
    ASSERT_TRUE(grid.AddObject(&crate));
    // Fill the pool of the target sector (tiles 32..63 across), then give each
    // of the target tiles one interval in place so the crate needs pool entries.
    for (int y = 0; y < 32; ++y)
        for (int x = 32; x < 64; ++x)
            ASSERT_TRUE(map.AddInterval(x, y, 2, 1, 0, 0));
    int top = 2;
    // The filler is stacked on one corner tile, away from tile 40, 8 where the crate is headed,
    // until the sector's pool cannot take one more entry.
    while (map.GetSectorGrid().SectorOfTile(40, 0)->CanTake(1)) {
        ASSERT_TRUE(map.AddInterval(63, 31, 2, top, 0, 0));
        ++top;
    }
    const Snapshot full = Take();
    // The old footprint must be whole and no part of the new one left behind, hence the comparison
    // of position, tile, both lists and the full snapshot.
    EXPECT_FALSE(grid.MoveObject(&crate, Vector3{20.0f, 4.0f, 0}));
    EXPECT_FLOAT_EQ(crate.GetLocalPosition().x, 4.0f);
    EXPECT_EQ(crate.GetGridTileX(), 8);
    EXPECT_EQ(*grid.GetObjectList(0, 0), std::vector<CMapObject*>{&crate});
    EXPECT_TRUE(grid.GetObjectList(1, 0)->empty());
    EXPECT_TRUE(Take() == full);
    // Nor can a new object enter there: it stays out of the grid.
    TestObject second;
    second.SetParts({{"box", PartKind(0), {-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 1.0f}}});
    second.Place(20.0f, 4.0f);
    EXPECT_FALSE(grid.AddObject(&second));
    EXPECT_EQ(second.GetGridTileX(), -1);
    EXPECT_FALSE(second.GetFlags() & kMapObjectFootprint);
    EXPECT_TRUE(grid.GetObjectList(1, 0)->empty());
    EXPECT_TRUE(Take() == full);
    // Taken out again, the crate leaves the map as it was before it came.
    ASSERT_TRUE(grid.RemoveObject(&crate));
    EXPECT_TRUE(map.Cell(8, 8) & kCellFree);
}

TEST_F(SectorGridTest, OrientationChangesStampTheFootprintAnew) {
    ASSERT_EQ(Load(FlatZone(1, 1)), 1);
    TestObject beam;
    beam.SetParts({{"beam", PartKind(0), {-3.0f, -0.2f, 0.0f}, {3.0f, 0.2f, 1.0f}}});
    beam.Place(16.0f, 16.0f);
    ASSERT_TRUE(map.GetSectorGrid().AddObject(&beam));
    // The beam is centred on 16 and spans x from 13 to 19. Tile 36, 31 covers x 18 to 18.5 and y
    // 15.5 to 16, so it lies under the beam; tile 31, 36 is its mirror image and is covered only
    // after the quarter turn.
    EXPECT_EQ(map.GetCode(36, 31, 3), 0); // along x
    EXPECT_NE(map.GetCode(31, 36, 3), 0);
    Quaternion quarter;
    QuaternionFromAxisAngle(quarter, Vector3{0, 0, 1}, kHalfPi);
    map.SetObjectOrientation(&beam, quarter);
    EXPECT_NE(map.GetCode(36, 31, 3), 0);
    EXPECT_EQ(map.GetCode(31, 36, 3), 0); // along y
    EXPECT_TRUE(beam.GetFlags() & kMapObjectFootprint);
}

} // namespace
} // namespace aimaptest
