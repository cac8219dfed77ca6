/*
 * Exercises loading a map archive into the terrain object of the fixture, and a few free functions
 * that need no map. Most tests build archive fields with mapwriter, change some of them, hand them
 * to Load and then read the result back through the terrain's getters. Tile pages are replaced by
 * a recorder that keeps the order of the names it is given. A load that fails must leave the
 * terrain unloaded, with width -1, even when a good map was loaded before it. The closing tests
 * check vertex tile lists, the parts of the day and material colours from tables of cases.
 */
#include <cmath>
#include <limits>
#include <vector>

#include "terrain_fixture.h"

namespace {

using terraintest::TerrainTest;

// Answers page requests from lists that the test fills in, and logs the names so that both the set
// of calls and their order can be compared.
class RecordingPages : public ITerrainTilePages {
public:
    bool HasPage(const std::string& name) override {
        // The name is logged before the search, so a page that turns out to be absent shows up in
        // asked as well.
        asked.push_back(name);
        for (const std::string& p : present)
            if (p == name)
                return true;
        return false;
    }
    bool LoadPage(const std::string& name) override {
        // A refused page is logged too; loaded therefore means attempted, not succeeded.
        loaded.push_back(name);
        return name != failing;
    }
    void ReleasePages() override { ++releases; }

    std::vector<std::string> present;
    std::vector<std::string> asked;
    std::vector<std::string> loaded;
    // LoadPage refuses the page with exactly this name and accepts the others.
    std::string failing;
    int releases = 0;
};

TEST_F(TerrainTest, LoadsAFlatMapAndItsTables) {
    mapwriter::ArchiveFields fields = mapwriter::FlatArchive(2, 3, 1000);
    // Four kinds make N = 4 for the ids below: id 1 reads 7 from the table, 4 to 19 fall in the
    // range after it, and 20 is the first id with no kind.
    fields.map.kinds = {0, 7, 6, 14};
    // Tile 3 gets 4 frames. It is the highest id below N, so it must still be accepted; a tile
    // that is not listed, such as 2, answers 0.
    fields.map.animated = {{3, 4}};
    ASSERT_EQ(Load(fields), 1) << terrain.GetLastError();
    EXPECT_TRUE(terrain.IsLoaded());
    EXPECT_EQ(terrain.GetWidth(), 2);
    EXPECT_EQ(terrain.GetHeightInSectors(), 3);
    // A sector is 32 units on a side, so 2 by 3 sectors measure 64 by 96.
    EXPECT_EQ(terrain.GetMapWidth(), 64.0f);
    EXPECT_EQ(terrain.GetMapHeight(), 96.0f);
    EXPECT_EQ(terrain.GetBaseName(), "zone");
    // The comparison is limited to the low 16 bits, so the higher ones may hold anything.
    EXPECT_EQ(terrain.GetFlags() & 0xFFFFu, 0xFFFFu);
    // A page of 256 texels with 64-texel tiles: 4 per row, 16 per page.
    EXPECT_EQ(terrain.GetTilesPerRow(), 4);
    EXPECT_EQ(terrain.GetTilesPerPage(), 16);
    // Ids N .. N+15 have kind 15; beyond that (and holes) none.
    EXPECT_EQ(terrain.GetSurfaceKind(1), 7);
    EXPECT_EQ(terrain.GetSurfaceKind(4), 15);
    EXPECT_EQ(terrain.GetSurfaceKind(19), 15);
    EXPECT_EQ(terrain.GetSurfaceKind(20), kSurfaceNone);
    EXPECT_EQ(terrain.GetSurfaceKind(-1), kSurfaceNone);
    EXPECT_EQ(terrain.GetAnimatedFrames(3), 4);
    EXPECT_EQ(terrain.GetAnimatedFrames(2), 0);
    // Loading checks every sector but keeps none cached.
    EXPECT_EQ(terrain.GetCachedCount(), 0u);
}

TEST_F(TerrainTest, TileCoordinatesOfPagesAndStrips) {
    ASSERT_EQ(Load(mapwriter::FlatArchive(1, 1, 0)), 1);
    // s is the width of one tile as a fraction of the page (64 of 256 texels), and t is the inset
    // of 8 texels that keeps the outer coordinates off the neighbouring tiles.
    const float s = 0.25f, t = 8.0f / 256.0f;
    const TileUVSet& plain = terrain.GetTileUV(0, 6); // column 2, row 1
    EXPECT_FLOAT_EQ(plain.u[0], t + 2 * s);
    // The nine entries form a 3 by 3 grid, with u growing from 0 to 2 and v from 0 to 8. The
    // middle entry has no inset: 0.125 + 0.5 = 0.625, halfway between 0.53125 and 0.71875.
    EXPECT_FLOAT_EQ(plain.u[1], s / 2 + 2 * s);
    EXPECT_FLOAT_EQ(plain.u[2], s - t + 2 * s);
    EXPECT_FLOAT_EQ(plain.v[0], t + s);
    EXPECT_FLOAT_EQ(plain.v[8], s - t + s);
    // One quarter turn: 0 takes 2's, 2 takes 8's, 8 takes 6's, 6 takes 0's.
    const TileUVSet a = MakeTileUVSet(0, 0, 0, s, t, false);
    const TileUVSet b = MakeTileUVSet(1, 0, 0, s, t, false);
    // Entry n of the turned set shows what entry from[n] of the unturned set showed; the centre,
    // 4, stays. The comparison is exact, so a turn has to move the same floats and not compute new
    // ones.
    const int from[9] = {2, 5, 8, 1, 4, 7, 0, 3, 6};
    for (int n = 0; n < 9; ++n) {
        EXPECT_EQ(b.u[n], a.u[from[n]]) << n;
        EXPECT_EQ(b.v[n], a.v[from[n]]) << n;
    }
    // Four quarter turns make a full one, so a count of 4 has to give the same u values as 0.
    const TileUVSet four = MakeTileUVSet(4, 0, 0, s, t, false);
    for (int n = 0; n < 9; ++n)
        EXPECT_EQ(four.u[n], a.u[n]);
    // Strips span the page's height and do not move along v.
    const TileUVSet strip = terrain.GetExtraTileUV(0, 3);
    EXPECT_FLOAT_EQ(strip.v[6], 1.0f - t);
    EXPECT_FLOAT_EQ(strip.u[0], t + 3 * s);
}

TEST_F(TerrainTest, IslandChoosesTheAmbientFolder) {
    struct Case {
        const char* island;
        bool dungeon;
        const char* folder;
    };
    // The match ignores case but needs the whole name: "ENNSK" is found, while "Ennskx" falls back
    // to "Tolvar", as does an empty name. The dungeon flag wins over a known island.
    const Case cases[] = {{"ENNSK", false, "Ennsk"},   {"dravHOLM", false, "Dravholm"},
                          {"Ennskx", false, "Tolvar"}, {"tolvar", false, "Tolvar"},
                          {"Ennsk", true, "Dungeon"},  {"", false, "Tolvar"}};
    for (const Case& c : cases) {
        // The maps are loaded one over the other without unloading, so the folder must follow the
        // latest load.
        ASSERT_EQ(Load(mapwriter::FlatArchive(1, 1, 0), c.island, c.dungeon), 1);
        EXPECT_EQ(terrain.GetAmbientFolder(), c.folder) << c.island;
    }
    terrain.Unload();
    EXPECT_EQ(terrain.GetAmbientFolder(), "none");
}

TEST_F(TerrainTest, TilePagesAndExtraPages) {
    RecordingPages pages;
    pages.present = {"zoneL00"};
    // The recorder has to be in place before Load, which fetches the pages through it.
    terrain.SetTilePages(&pages);
    mapwriter::ArchiveFields fields = mapwriter::FlatArchive(1, 1, 0);
    fields.map.pageCount = 2;
    ASSERT_EQ(Load(fields), 1);
    // The two numbered pages are loaded without asking first. Extra pages are asked for in rising
    // order until one is absent: "zoneL00" is found and loaded, "zoneL01" ends the search.
    EXPECT_EQ(pages.loaded, (std::vector<std::string>{"zone000", "zone001", "zoneL00"}));
    EXPECT_EQ(pages.asked, (std::vector<std::string>{"zoneL00", "zoneL01"}));
    EXPECT_EQ(terrain.GetExtraPageCount(), 1);

    pages.present.clear();
    // Emptied so that the count below covers the second load alone.
    pages.loaded.clear();
    ASSERT_EQ(Load(fields), 1);
    EXPECT_EQ(terrain.GetExtraPageCount(), 0);
    EXPECT_EQ(pages.loaded.size(), 2u);

    // A page that fails to load fails the whole load, which unloads.
    pages.failing = "zone001";
    // Earlier loads may already have released pages, so the test looks for an increase and not for
    // a fixed number.
    const int releasesBefore = pages.releases;
    EXPECT_EQ(Load(fields), 0);
    EXPECT_FALSE(terrain.IsLoaded());
    EXPECT_EQ(terrain.GetWidth(), -1);
    EXPECT_GT(pages.releases, releasesBefore);
    // The recorder is a local that dies before the fixture's terrain, so the terrain must let go
    // of it here.
    terrain.SetTilePages(nullptr);
}

struct FailCase {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything; they work
    // solely on the fields passed in.
    void (*change)(mapwriter::ArchiveFields&);
    const char* message; // "%p" stands for the archive path
};

TEST_F(TerrainTest, BadArchivesAreRefusedWithTheirMessage) {
    const FailCase cases[] = {
        {"no header entry", [](mapwriter::ArchiveFields& a) { a.withHeader = false; },
         "Unable to open file \"%p\""},
        {"header magic", [](mapwriter::ArchiveFields& a) { a.map.magic = 0; }, "Wrong file format: %p"},
        {"header one byte long", [](mapwriter::ArchiveFields& a) { a.map.sizeChange = 1; },
         "Wrong file format: %p"},
        {"header one byte short", [](mapwriter::ArchiveFields& a) { a.map.sizeChange = -1; },
         "Wrong file format: %p"},
        {"zero width", [](mapwriter::ArchiveFields& a) { a.map.width = 0; }, "Wrong file format: %p"},
        {"more sectors than entries",
         [](mapwriter::ArchiveFields& a) {
             // The header now claims 9 sectors, more than the pack can supply.
             a.map.width = 3;
             a.map.height = 3; // 4 sectors and a header in the pack
         },
         "Wrong file format: %p"},
        {"animated id N",
         [](mapwriter::ArchiveFields& a) {
             // N is 16 in the flat archive, so this is the first id past the table.
             a.map.animated = {{16, 2}};
         },
         "Wrong file format: %p"},
        {"missing sector",
         [](mapwriter::ArchiveFields& a) {
             // Sector files are named by column and then row, three digits each, so (1, 0) is
             // "001000". The sectors vector runs row by row: in a map 2 wide, index 2 is column 0,
             // row 1.
             a.missing = {{1, 0}};
         },
         "Unable to locate resource: zone001000.SEC"},
        {"sector magic", [](mapwriter::ArchiveFields& a) { a.sectors[2].magic = 1; },
         "Wrong format resource: zone000001.SEC"},
        {"sector one byte short", [](mapwriter::ArchiveFields& a) { a.sectors[3].sizeChange = -1; },
         "Wrong format resource: zone001001.SEC"},
        {"sector water flag without its bytes",
         [](mapwriter::ArchiveFields& a) { a.sectors[1].flags = 1, a.sectors[1].sizeChange = -9736; },
         "Wrong format resource: zone001000.SEC"},
        {"tile id N+16", [](mapwriter::ArchiveFields& a) { a.sectors[0].groundTiles[9] = 32; },
         "Wrong format resource: zone000000.SEC"},
    };
    for (const FailCase& c : cases) {
        // Built anew for each case, so that one case's damage does not carry over into the next.
        mapwriter::ArchiveFields fields = mapwriter::FlatArchive(2, 2, 0);
        c.change(fields);
        // A good map first, so that a failed load must also unload it.
        ASSERT_EQ(Load(mapwriter::FlatArchive(1, 1, 0), "tolvar", false, "good"), 1);
        // Holds back what the failing load prints. The capture must be ended before the next
        // round, since googletest allows one at a time.
        testing::internal::CaptureStdout();
        EXPECT_EQ(Load(fields), 0) << c.what;
        testing::internal::GetCapturedStdout();
        std::string expected = c.message;
        // Messages about a sector name the resource and contain no "%p", so they are compared as
        // they stand.
        const std::size_t at = expected.find("%p");
        if (at != std::string::npos)
            expected.replace(at, 2, path);
        EXPECT_EQ(terrain.GetLastError(), expected) << c.what;
        EXPECT_FALSE(terrain.IsLoaded()) << c.what;
        EXPECT_EQ(terrain.GetWidth(), -1) << c.what;
        // With no map loaded, these queries must give neutral answers instead of reaching for a
        // sector.
        EXPECT_EQ(terrain.GetHeight(1.0f, 1.0f, 0), 0.0f) << c.what;
        EXPECT_EQ(terrain.GetMaterialAt(1.0f, 1.0f), kSurfaceNone) << c.what;
        EXPECT_EQ(terrain.GetSector(0, 0, 1, true), nullptr) << c.what;
    }
}

TEST_F(TerrainTest, AnArchiveThatCannotBeOpenedFailsSilently) {
    EXPECT_EQ(terrain.LoadMap(dir.file("absent.mpr"), "tolvar", false), 0);
    // Unlike the refused archives above, this failure leaves no text, so a caller has to go by the
    // return value.
    EXPECT_TRUE(terrain.GetLastError().empty());
    testsupport::WriteBytes(dir.file("junk.mpr"),
                            {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17});
    EXPECT_EQ(terrain.LoadMap(dir.file("junk.mpr"), "tolvar", false), 0);
    EXPECT_FALSE(terrain.IsLoaded());
}

TEST(VertexTiles, ListsFollowTheTileCornersEdgesAndCentres) {
    struct Case {
        int c, r;
        std::vector<int> tiles;
    };
    // A sector has 16 by 16 tiles and 33 by 33 vertices, two vertex steps to a tile. Odd
    // coordinates lie inside a tile and even ones on its border, so (1, 1) touches one tile, (2,
    // 1) two and (2, 2) four. The order within a list is compared as well.
    const Case cases[] = {
        {0, 0, {0}},     {2, 2, {0, 16, 1, 17}}, {1, 1, {0}},    {2, 1, {0, 1}},  {1, 2, {0, 16}},
        {32, 32, {255}}, {32, 1, {15}},          {0, 32, {240}}, {31, 31, {255}}, {16, 0, {7, 8}},
    };
    for (const Case& c : cases) {
        const VertexTileList& l = GetVertexTileList(c.c, c.r);
        EXPECT_EQ(std::vector<int>(l.tiles, l.tiles + l.count), c.tiles) << c.c << "," << c.r;
    }
}

TEST(TimeOfDay, HoursNameTheirPart) {
    struct Case {
        float hour;
        const char* name;
    };
    // The border hours are the point here: 6 and 18 still count as day, 2 and 22 as night. Night
    // runs across midnight, so 0 belongs to it.
    const Case cases[] = {{18.0f, "day"},     {18.5f, "evening"}, {22.0f, "night"},
                          {2.0f, "night"},    {2.5f, "morning"},  {6.0f, "day"},
                          {21.9f, "evening"}, {0.0f, "night"},    {5.99f, "morning"}};
    for (const Case& c : cases)
        EXPECT_STREQ(TimeOfDayName(c.hour), c.name) << c.hour;
    // The hour wraps at 24: 20 + 10 x 0.5 = 25 becomes 1.
    EXPECT_FLOAT_EQ(ClockHour(10, 0.5f, 20.0f), 1.0f);
    EXPECT_FLOAT_EQ(ClockHour(0, 0.5f, 4.0f), 4.0f);
}

TEST(TerrainMaterials, OpacityOneKeepsTheFactorFinite) {
    struct Case {
        float opacity;
        float factor;
        int alpha;
    };
    // The factor is 1 / (1 - opacity), with opacity held at 0.999 to avoid dividing by zero. Below
    // zero it is not held, so -0.25 gives 1 / 1.25 = 0.8. Alpha is opacity x 255 cut to a whole
    // number within 0 to 255, so 0.5 gives 127.
    const Case cases[] = {{0.0f, 1.0f, 0},
                          {0.5f, 2.0f, 127},
                          {1.0f, 1.0f / (1.0f - 0.999f), 255},
                          {1.5f, 1.0f / (1.0f - 0.999f), 255},
                          {-0.25f, 0.8f, 0}};
    for (const Case& c : cases) {
        mapwriter::MaterialFields fields;
        MapMaterialRecord r{0, 0.5f, 0.6f, 0.7f, c.opacity, 3.0f, 0.1f};
        const TerrainMaterial m = MakeTerrainMaterial(r);
        EXPECT_TRUE(std::isfinite(m.opacityFactor)) << c.opacity;
        EXPECT_FLOAT_EQ(m.opacityFactor, c.factor) << c.opacity;
        EXPECT_EQ(m.alpha, c.alpha) << c.opacity;
        // Colour times gain is limited to 1: 0.5 x 3 = 1.5 and 0.6 x 3 = 1.8 both end there.
        EXPECT_EQ(m.litRed, 1.0f);
        EXPECT_FLOAT_EQ(m.litGreen, 1.0f);
        EXPECT_EQ(m.waterLevel, 0.0f);
    }
    // These products overflow a float to infinity, and the limits must still bring them to 0 or 1.
    const TerrainMaterial huge = MakeTerrainMaterial({0, -1e30f, 1e30f, 0.5f, 0.5f, 1e30f, 0.0f});
    EXPECT_EQ(huge.litRed, 0.0f);
    EXPECT_EQ(huge.litGreen, 1.0f);
    EXPECT_EQ(huge.litBlue, 1.0f);
    const TerrainMaterial gain = MakeTerrainMaterial({0, 0.2f, 0.1f, 0.3f, 0.5f, 2.0f, 0.0f});
    EXPECT_FLOAT_EQ(gain.litRed, 0.4f);
    EXPECT_FLOAT_EQ(gain.litGreen, 0.2f);
    EXPECT_FLOAT_EQ(gain.litBlue, 0.6f);
}

} // namespace
