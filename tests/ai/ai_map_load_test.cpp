/*
 * Checks how CAIMap turns a zone archive and its aiinfo.res into a usable grid, and what it leaves
 * behind when that fails. Most cases fill archive and registry fields in memory, write both files
 * to a temporary directory, load them, and compare tiles, tables and sizes with values worked out
 * in the test. The refusal cases check the return value, the error text and the emptied map
 * together. The second Load argument names the directory holding aiinfo.res and must end with a
 * slash. Tiles are half a world unit wide and 64 to a sector, which the indexes below rely on.
 */
#include <cmath>
#include <functional>

#include "ai_map_fixtures.h"
#include "writers/res_writer.h"

namespace aimaptest {
namespace {

TEST(MovementCodes, SpeedLevelAndCostBandSelectTheCode) {
    struct Case {
        int speed, cost, code;
    };
    // With speed fixed at 1020, a rising cost lowers the code from 14 to 0, and cost 71 closes the
    // tile. With cost fixed at 1, a rising speed lifts the code from 0, for speeds of zero or
    // less, to 15. A cost of 70 still gives an open code, and a cost of -5 acts like 1.
    const Case cases[] = {
        {1020, 1, 14}, {1020, 2, 13}, {1020, 5, 10}, {1020, 20, 6},  {1020, 50, 3},  {1020, 71, 0},
        {-1, 1, 0},    {0, 1, 0},     {154, 1, 1},   {662, 1, 4},    {764, 1, 7},    {866, 1, 11},
        {968, 1, 12},  {1122, 1, 14}, {1224, 1, 15}, {5000, 1, 15},  {5000, 2, 13},  {866, 9, 8},
        {968, 30, 6},  {662, 70, 2},  {764, 35, 3},  {1020, 140, 0}, {1020, -5, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " cost " << c.cost);
        EXPECT_EQ(MovementCodeFor(c.speed, c.cost), c.code);
    }
}

TEST_F(AIMapTest, CodeTablesAndSlopeTablesFollowTheRules) {
    ASSERT_EQ(Load(FlatZone()), 1);
    // The index is the movement code. Code 0 means closed and holds -1 in both tables; code 14
    // costs 1024, the price of each open code in the uniform table, and code 1 costs 25 times
    // that.
    const std::int32_t steps[16] = {-1,   25600, 30700, 35800, 12280, 14320, 16380, 3580,
                                    4095, 4605,  5120,  1638,  1842,  2048,  1024,  1228};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(map.GetStepCostTable()[i], steps[i]);
        EXPECT_EQ(map.GetUniformCostTable()[i], i == 0 ? -1 : 1024);
    }
    EXPECT_EQ(map.GetSpeedTable()[0], -1);
    EXPECT_EQ(map.GetSpeedTable()[15], 1228);
    // 100 height units per world unit: index i is a step of i / 100 units over 0.5.
    EXPECT_FLOAT_EQ(map.GetHeightScale(), 100.0f);
    // Both pointers are moved to the middle of their tables so that a signed height step can index
    // them directly; the loop below reaches kSlopeCentre entries to either side.
    const std::int32_t* gentle = map.GetGentleSlope() + kSlopeCentre;
    const std::int32_t* steep = map.GetSteepSlope() + kSlopeCentre;
    EXPECT_EQ(gentle[0], 1024);
    EXPECT_EQ(steep[0], 1024);
    for (int i = -kSlopeCentre; i <= kSlopeCentre; ++i) {
        SCOPED_TRACE(i);
        const double d = std::fabs(i / 100.0);
        const double angle = std::atan(d / 0.5) * 180.0 / M_PI;
        // For i = 41, s2 is 0.1681 / 0.4181 = 0.402, so the climb costs 1024 * 1.402 * 1.402 =
        // 2013 and the same step down costs 1024 / 1.402 = 730.
        const double s2 = d * d / (d * d + 0.25); // sin^2 of the slope angle
        EXPECT_EQ(steep[i], angle > 60.0 ? -1 : 1024);
        if (angle > 40.0)
            EXPECT_EQ(gentle[i], -1);
        else if (i < 0)
            EXPECT_EQ(gentle[i], std::lround(1024.0 / (1.0 + s2)));
        else
            EXPECT_EQ(gentle[i], std::lround(1024.0 * (1.0 + s2) * (1.0 + s2)));
    }
    // 40 degrees over 0.5 units is a rise of 0.4195: 41 units open, 42 closed.
    EXPECT_GT(gentle[41], 1024);
    EXPECT_EQ(gentle[42], -1);
    EXPECT_LT(gentle[-41], 1024);
    // The steep table closes above 60 degrees: a step of 86 is atan(1.72) = 59.8 degrees, a step
    // of 87 is atan(1.74) = 60.1.
    EXPECT_EQ(steep[86], 1024);
    EXPECT_EQ(steep[87], -1);
}

TEST_F(AIMapTest, TileDescriptorsComeFromTheRegistryWithDefaults) {
    aiinfowriter::AiInfoFields info;
    const std::string longName(300, 'n');
    // After the key and name come speed, cost multiplier and the look, smell and sound factors in
    // percent. Type 5 is a key that exists without values, which must give other defaults than a
    // key that is absent, such as type 3.
    info.types = {
        {"2", "Mud", 700, 3, 80, 120, 150},
        {"5", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"9", longName, 1000, 71, 100, 100, 100},
        {"16", "Beyond", 1, 1, 1, 1, 1},
        {"-1", "Below", 1, 1, 1, 1, 1},
        {"12", "Heavy", 1000, 2, 100, 100, 100},
    };
    ASSERT_EQ(Load(FlatZone(), info), 1);
    const std::vector<TileDesc>& d = map.GetTileDescs();
    ASSERT_EQ(d.size(), 16u);
    EXPECT_EQ(d[2].name, "Mud");
    EXPECT_EQ(d[2].speed, 700);
    EXPECT_EQ(d[2].costMul, 3);
    EXPECT_FLOAT_EQ(d[2].stepLook, 0.8f);
    EXPECT_FLOAT_EQ(d[2].stepSmell, 1.2f);
    EXPECT_FLOAT_EQ(d[2].stepSound, 1.5f);
    // A key without values: the registry defaults, CostMul -1.
    EXPECT_EQ(d[5].name, "");
    EXPECT_EQ(d[5].costMul, -1);
    EXPECT_EQ(d[5].speed, -1);
    EXPECT_FLOAT_EQ(d[5].stepSound, 1.0f);
    // The name of 300 characters is cut to 255.
    EXPECT_EQ(d[9].name, std::string(255, 'n'));
    // An absent key keeps Speed -1, CostMul 1 and factors 1.0.
    EXPECT_EQ(d[3].speed, -1);
    EXPECT_EQ(d[3].costMul, 1);
    EXPECT_FLOAT_EQ(d[3].stepLook, 1.0f);
    // Keys outside 0..15 are ignored.
    for (const TileDesc& t : d) {
        EXPECT_NE(t.name, "Beyond");
        EXPECT_NE(t.name, "Below");
    }
    struct WordCase {
        int type;
        std::uint32_t word;
    };
    // Each hex digit is one movement code, eight to a word. The lowest digit is 14 in all five
    // cases, whatever the type's cost; the other seven follow the type, so cost 71 turns them into
    // 0 and cost 2 into 13.
    const WordCase words[] = {
        {3, 0xEEEEEEEEu}, {9, 0x0000000Eu}, {12, 0xDDDDDDDEu}, {2, 0xAAAAAAAEu}, {5, 0xEEEEEEEEu}};
    for (const WordCase& w : words)
        EXPECT_EQ(d[std::size_t(w.type)].defaultLayers, w.word) << w.type;
}

TEST_F(AIMapTest, HeightsWaterAndTypesFillTheTiles) {
    mapwriter::ArchiveFields a = FlatZone();
    a.map.materials = {{0}, {2}, {3}, {4}};
    a.map.kinds.assign(70, 0);
    a.map.kinds[1] = 7;
    a.map.kinds[2] = 9;
    a.map.kinds[3] = 11;
    a.map.pageCount = 1; // indexes 64 and up give type 15
    mapwriter::SectorFields& s = a.sectors[0];
    s.flags = 1;
    for (int r = 0; r < 33; ++r)
        for (int c = 0; c < 33; ++c) {
            // The ground climbs 0.1 units per vertex column and is level along each column, so the
            // expected tile heights depend on x alone.
            s.Ground(c, r).height = HeightValue(float(c) * 0.1f);
            s.Water(c, r).height = HeightValue(0.0f);
        }
    // Texture entry 0 covers tiles 0..3; entry 1 tiles 4..7 and so on.
    s.groundTiles[1] = 1;
    // Index 64 is the first one past a single page, so its tiles get type 15 although the kinds
    // table is long enough to hold it.
    s.groundTiles[2] = 64 | 0x8000;
    s.groundTiles[3] = 3;
    s.groundTiles[4] = 69; // beyond the page limit and the table
    // A water pool on entries 16*4 + 0..3: water vertices 1.0 above ground.
    for (int r = 8; r <= 10; ++r)
        for (int c = 0; c <= 8; ++c)
            s.Water(c, r).height = HeightValue(float(c) * 0.1f + 0.3f);
    // The value is an index into the materials above, and the kind stored there decides: 1 leads
    // to kind 2.
    s.waterMaterials[64] = 1; // kind 2: water
    s.waterMaterials[65] = 2; // kind 3: water
    s.waterMaterials[66] = 3; // kind 4: not water for the AI
    s.waterMaterials[67] = 9; // beyond the materials: not water
    // Index 2 leads to kinds[2], type 9, which shows only on tiles that count as water.
    s.secondTiles[64] = 2;
    s.secondTiles[65] = 2;
    ASSERT_EQ(Load(a), 1);
    // The nominal heights would land halfway between two height units: tile 0 gives 0.25 * 0.1 =
    // 0.025, or 2.5 units. The expectation is therefore built in float from the raw vertex values,
    // so that it rounds as the loaded height does.
    const float vertexUnit = 5.11f * 0.0000152592547f;
    for (int x = 0; x < 8; ++x) {
        const int i = x / 2;
        // Two tiles lie between neighbouring vertices, with centres at a quarter and three
        // quarters of the gap. Each tile thus takes 0.75 of the nearer vertex and 0.25 of the
        // farther one.
        const float h00 = float(HeightValue(float(i) * 0.1f)) * vertexUnit;
        const float h10 = float(HeightValue(float(i + 1) * 0.1f)) * vertexUnit;
        // Rows j and j + 1 of vertices have equal heights here.
        const float expected =
            x % 2 == 0 ? 0.5f * h00 + 0.25f * (h10 + h00) : 0.5f * h10 + 0.25f * (h00 + h10);
        EXPECT_EQ(map.Tile(x, 20).height, std::lrint(expected * 100.0f)) << x;
    }
    struct TypeCase {
        int x, y, type;
    };
    const TypeCase types[] = {{0, 0, 0}, {5, 3, 7}, {9, 0, 15}, {13, 2, 11}, {17, 1, 15}, {63, 63, 0}};
    for (const TypeCase& t : types)
        EXPECT_EQ(int(map.Cell(t.x, t.y) & kCellTypeMask), t.type) << t.x << "," << t.y;
    // Rows 16..19 of the pool: depth about 30 units, water for kinds 2 and 3 only.
    const int depth = map.Tile(1, 17).flags & kTileDepthMask;
    // The pool surface is 0.3 world units above the ground, and at 100 height units per world unit
    // that is a depth of 30; the tolerance of one absorbs rounding.
    EXPECT_NEAR(depth, 30, 1);
    EXPECT_TRUE(map.Tile(1, 17).flags & kTileWater);
    EXPECT_TRUE(map.Tile(5, 17).flags & kTileWater);
    EXPECT_FALSE(map.Tile(9, 17).flags & kTileWater);
    EXPECT_FALSE(map.Tile(13, 17).flags & kTileWater);
    // Depth is stored even where the material does not count as water, so the depth bits alone do
    // not tell whether a tile is water.
    EXPECT_NE(map.Tile(13, 17).flags & kTileDepthMask, 0);
    // Under water the second table's type holds.
    EXPECT_EQ(int(map.Cell(1, 17) & kCellTypeMask), 9);
    EXPECT_EQ(int(map.Cell(9, 17) & kCellTypeMask), 0);
    // Elsewhere the water surface lies below the ground: depth 0, no water.
    EXPECT_EQ(map.Tile(40, 40).flags & (kTileDepthMask | kTileWater), 0);
}

struct FailCase {
    const char* what;
    // Receives a valid archive, a valid registry and the flag for writing aiinfo.res, and spoils
    // one thing, so the message can be traced to that change.
    std::function<void(mapwriter::ArchiveFields&, aiinfowriter::AiInfoFields&, bool&)> change;
    std::string message; // "%A" stands for the archive path
};

TEST_F(AIMapTest, RefusedArchivesLogTheirTextAndLeaveTheMapEmpty) {
    const std::vector<FailCase> cases = {
        {"no header entry", [](auto& a, auto&, bool&) { a.withHeader = false; },
         "Unable to open file \"%A\""},
        {"wrong magic", [](auto& a, auto&, bool&) { a.map.magic = 1; }, "Wrong file format: %A"},
        {"size", [](auto& a, auto&, bool&) { a.map.sizeChange = 4; }, "Wrong file format: %A"},
        {"zero height", [](auto& a, auto&, bool&) { a.map.maxHeight = 0.0f; }, "Wrong file format: %A"},
        {"negative height", [](auto& a, auto&, bool&) { a.map.maxHeight = -3.0f; }, "Wrong file format: %A"},
        {"nan height", [](auto& a, auto&, bool&) { a.map.maxHeight = NAN; }, "Wrong file format: %A"},
        {"infinite height", [](auto& a, auto&, bool&) { a.map.maxHeight = INFINITY; },
         "Wrong file format: %A"},
        {"too many across",
         [](auto& a, auto&, bool&) {
             a.map.width = 33;
             a.sectors.clear();
         },
         "Wrong file format: %A"},
        {"zero down", [](auto& a, auto&, bool&) { a.map.height = 0; }, "Wrong file format: %A"},
        {"more sectors than entries",
         [](auto& a, auto&, bool&) {
             // The header now asks for 2 * 2 = 4 sectors while the archive still holds one.
             a.map.width = 2;
             a.map.height = 2;
         },
         "Wrong file format: %A"},
        {"missing sector",
         [](auto& a, auto&, bool&) {
             // The two extra entries keep the entry count high enough for the size check, so the
             // load gets as far as looking up the sector by name and fails there instead.
             a.missing = {{0, 0}};
             a.extra = {{"a", {1}}, {"b", {2}}};
         },
         "Unable to locate resource: zone000000.SEC"},
        {"short sector", [](auto& a, auto&, bool&) { a.sectors[0].sizeChange = -1; },
         "Wrong format resource: zone000000.SEC"},
        {"sector magic", [](auto& a, auto&, bool&) { a.sectors[0].magic = 7; },
         "Wrong format resource: zone000000.SEC"},
        {"no aiinfo", [](auto&, auto&, bool& writeInfo) { writeInfo = false; },
         "Unable to read file aiinfo.res"},
        {"no tileDesc", [](auto&, auto& i, bool&) { i.withTileDesc = false; },
         "CAIMap::Load.\n Can't open file \"tileDesc.reg\""},
        {"bad registry",
         [](auto&, auto& i, bool&) { i.rawTileDesc = std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}; },
         "CAIMap::Load.\n Can't open aiReg"},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory per case matters for the case without aiinfo.res: a copy left by an
        // earlier case would let that load succeed.
        TempDir local;
        mapwriter::ArchiveFields a = FlatZone();
        aiinfowriter::AiInfoFields info;
        info.types = PlainTypes();
        bool writeInfo = true;
        c.change(a, info, writeInfo);
        const std::string path = local.file("zone.mpr");
        mapwriter::WriteArchive(a, path);
        if (writeInfo)
            aiinfowriter::WriteAiInfoPack(info, local.file("aiinfo.res"));
        // A refused load must also close an update that was open beforehand. The same map serves
        // all cases, so each one starts from the state the previous failure left.
        map.BeginUpdate();
        EXPECT_EQ(map.Load(path, local.path().string() + "/"), 0);
        std::string expected = c.message;
        const auto at = expected.find("%A");
        if (at != std::string::npos)
            expected.replace(at, 2, path);
        EXPECT_EQ(map.GetLastError(), expected);
        EXPECT_FALSE(map.IsLoaded());
        EXPECT_FALSE(map.IsUpdateOpen());
        // An empty map is one tile by one tile, not zero by zero, whereas its sector grid is zero
        // across.
        EXPECT_EQ(map.GetWidth(), 1);
        EXPECT_EQ(map.GetHeight(), 1);
        EXPECT_TRUE(map.GetTileDescs().empty());
        EXPECT_EQ(map.GetSectorGrid().GetAcross(), 0);
    }
}

// A missing file and a file too short to be an archive both return 0 with an empty error text.
// Callers have to test the return value, since the text alone does not reveal this failure.
TEST_F(AIMapTest, AnArchiveThatCannotBeOpenedAnswersZeroWithoutAMessage) {
    EXPECT_EQ(map.Load(dir.file("absent.mpr"), dir.path().string() + "/"), 0);
    EXPECT_EQ(map.GetLastError(), "");
    WriteBytes(dir.file("junk.mpr"), {1, 2, 3});
    EXPECT_EQ(map.Load(dir.file("junk.mpr"), dir.path().string() + "/"), 0);
    EXPECT_EQ(map.GetLastError(), "");
}

// This pack opens as an archive but has no header entry, so unlike the junk file above it does
// leave a message. A valid aiinfo.res is written to rule out that cause.
TEST_F(AIMapTest, AnEmptyHeaderListingFailsLikeAMissingHeader) {
    reswriter::ResPackWriter pack;
    pack.Add("zone000000.SEC", mapwriter::BuildSector(mapwriter::SectorFields{}));
    pack.WriteFile(dir.file("bare.mpr"));
    aiinfowriter::AiInfoFields info;
    info.types = PlainTypes();
    aiinfowriter::WriteAiInfoPack(info, dir.file("aiinfo.res"));
    EXPECT_EQ(map.Load(dir.file("bare.mpr"), dir.path().string() + "/"), 0);
    EXPECT_EQ(map.GetLastError(), "Unable to open file \"" + dir.file("bare.mpr") + "\"");
}

TEST_F(AIMapTest, LoadingSizesEveryGridAndRebuildsOrWidensTheUpdate) {
    ASSERT_EQ(Load(FlatZone(2, 1)), 1);
    EXPECT_EQ(map.GetWidth(), 128);
    EXPECT_EQ(map.GetHeight(), 64);
    // Two sectors by one are 128 by 64 tiles. A sector grid cell spans 32 tiles and a path finder
    // cell 8, while the stimulus map is measured in world units, half the tile count.
    EXPECT_EQ(map.GetSectorGrid().GetAcross(), 4);
    EXPECT_EQ(map.GetSectorGrid().GetDown(), 2);
    EXPECT_EQ(map.GetPathFinder().GetWidth(), 16);
    EXPECT_EQ(map.GetPathFinder().GetHeight(), 8);
    EXPECT_FLOAT_EQ(map.GetStimulusMap().GetWorldWidth(), 64.0f);
    EXPECT_FLOAT_EQ(map.GetStimulusMap().GetWorldHeight(), 32.0f);
    EXPECT_TRUE(map.GetReverseSearch().IsReverse());
    EXPECT_FALSE(map.GetGraphUpdates());
    // Rebuilt at once: open inside, closed in the three outermost rings.
    EXPECT_EQ(map.Tile(60, 30).layers, 0xEEEEEEEEu);
    // Each pass checks ring k on all four sides; the assertion after the loop shows that the
    // fourth column is open again.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(map.Tile(k, 30).layers, 0u);
        EXPECT_EQ(map.Tile(127 - k, 30).layers, 0u);
        EXPECT_EQ(map.Tile(60, k).layers, 0u);
        EXPECT_EQ(map.Tile(60, 63 - k).layers, 0u);
    }
    EXPECT_NE(map.Tile(3, 30).layers, 0u);

    // With an update already open, Load does not rebuild the layers. It widens the changed
    // rectangle to the whole map, and the layers stay 0 until EndUpdate does the work.
    CAIMap inUpdate;
    inUpdate.BeginUpdate();
    ASSERT_EQ(inUpdate.Load(archivePath, dir.path().string() + "/"), 1);
    int x0, x1, y0, y1;
    inUpdate.GetChangedRect(x0, x1, y0, y1);
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(x1, 127);
    EXPECT_EQ(y0, 0);
    EXPECT_EQ(y1, 63);
    EXPECT_EQ(inUpdate.Tile(60, 30).layers, 0u);
    inUpdate.EndUpdate();
    EXPECT_EQ(inUpdate.Tile(60, 30).layers, 0xEEEEEEEEu);
}

TEST_F(AIMapTest, ResetEmptiesTheMapAndTheChangeTick) {
    ASSERT_EQ(Load(FlatZone()), 1);
    map.SetCurrentTick(40);
    CFootprintList list;
    list.AddDisc(map, Vector3{16.0f, 16.0f, 0.0f}, 1.0f);
    ASSERT_TRUE(map.ApplyFootprintList(5, list));
    // The change tick takes the current tick when the footprints are applied. Both it and the
    // ready flag are given non-default values first, so that Reset has something to clear.
    EXPECT_EQ(map.GetChangeTick(), 40);
    EXPECT_EQ(map.GetKind3Value(), 5);
    map.SetReady(true);
    map.Reset();
    EXPECT_EQ(map.GetChangeTick(), 0);
    EXPECT_FALSE(map.IsReady());
    EXPECT_FALSE(map.IsLoaded());
    EXPECT_EQ(map.GetWidth(), 1);
    EXPECT_EQ(map.Cell(0, 0), kCellFree);
}

} // namespace
} // namespace aimaptest
