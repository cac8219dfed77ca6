/*
 * Writes the sample zone with its texture and material packs to a temporary folder, loads it
 * through the real managers and checks the result as a whole. The order matters: the tile pages
 * are handed to the terrain before the map is loaded, and the sun is set before lit sectors are
 * requested. The first loop requests all 16 sectors, and the later checks of shadow, water,
 * animation and tiles look at those same sectors. Clearing the terrain at the end must let go of
 * every tile page.
 */
#include <cmath>
#include <filesystem>

#include "terrain_fixture.h"
#include "tile_page_managers.h"
#include "writers/res_writer.h"
#include "writers/sample_materials.h"
#include "writers/sample_textures.h"
#include "writers/sample_zone.h"

namespace {

::testing::Environment* const kDisplay = ::testing::AddGlobalTestEnvironment(new HeadlessDisplayEnvironment);

class SampleZoneTest : public terraintest::TerrainTest {};

TEST_F(SampleZoneTest, LoadsWholeAndLightsEverySector) {
    // The sample data's packs, read by the client world's texture and material managers.
    const std::string res = (dir.path() / "res").string();
    writers::WriteSampleZone(dir.path().string());
    writers::WriteSampleTexturePacks(res);
    writers::WriteSampleMaterialPack(res);
    // The menus pack holds one entry of a single byte. Like the other packs it is on disk before
    // the managers are created on the folder.
    reswriter::ResPackWriter menus;
    menus.Add("none.mmp", std::vector<std::uint8_t>{0});
    menus.WriteFile(res + "/menus.res");
    terraintest::TilePageManagers managers(res + "/");
    ASSERT_TRUE(managers.started);
    // The terrain gets a plain pointer, while the managers keep the pages, so the pointer must be
    // taken back before the managers go.
    terrain.SetTilePages(managers.pages.get());
    // The terrain lets the pages go before the managers do, also when an assertion ends the test.
    struct Detach {
        CTerrain& terrain;
        // Locals are destroyed in reverse order, so this runs before the managers' destructor, and
        // also when a failed ASSERT returns early from the test.
        ~Detach() {
            terrain.Clear();
            terrain.SetTilePages(nullptr);
        }
    } detach{terrain};
    const std::string map = (dir.path() / (std::string(writers::kSampleZoneMap) + ".mpr")).string();
    ASSERT_EQ(terrain.LoadMap(map, "tolvar", false), 1) << terrain.GetLastError();
    EXPECT_EQ(terrain.GetBaseName(), writers::kSampleZoneMap);
    ASSERT_EQ(managers.pages->GetPageCount(), 3);
    const char* names[] = {"greenfold000", "greenfold001", "greenfoldL00"};
    for (int k = 0; k < 3; ++k) {
        CTexture* page = managers.pages->GetTexture(k);
        EXPECT_EQ(page->GetNameString(), names[k]);
        EXPECT_TRUE(page->IsLoaded()) << names[k];
    }
    // Three pages and three loads: no page was loaded twice.
    EXPECT_EQ(managers.device.loads, 3);
    EXPECT_EQ(terrain.GetExtraPageCount(), 1);

    CLight sun(kLightTypeDirectional);
    // The light travels towards lower x and falls only 0.31 for every 0.95 it goes, so a ridge
    // throws a shadow about three times its height to the west.
    sun.SetDirectional({1.0f, 0.95f, 0.85f}, {-0.95f, 0.0f, -0.31f}); // low in the east
    const float ambient[4] = {0.25f, 0.25f, 0.3f, 1.0f};
    terrain.SetSun(sun, ambient);
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
            // Asking for kSectorLit has the sector lit with the sun and ambient light set just
            // above.
            CTerrainSector* s = terrain.GetSector(sx, sy, kSectorLit, true);
            ASSERT_NE(s, nullptr) << sx << "," << sy;
            EXPECT_TRUE(s->GetFlags() & kSectorLit);
        }
    EXPECT_EQ(terrain.GetCachedCount(), 16u);

    // The ridge shades its western foot: some vertices there keep only the ambient light.
    CTerrainSector* ridge = terrain.GetSector(2, 1, kSectorLit, false);
    ASSERT_NE(ridge, nullptr);
    // 0.25 * 255 is 63.75, cut to 63. A vertex the sun does not reach has exactly this red, found
    // in bits 16 to 23 of its diffuse colour.
    const int ambientRed = int(0.25f * 255.0f);
    int shaded = 0;
    // A sector is 32 wide and has 33 vertices a side, so sector 2 starts at x 64 and column 20 is
    // x 84. Of the 330 vertices looked at, more than 20 must be in shade.
    for (int r = 0; r <= 32; ++r)
        for (int c = 20; c <= 29; ++c) // x 84 .. 93
            shaded += int((ridge->Vertex(0, c, r).diffuse >> 16) & 0xFF) == ambientRed;
    EXPECT_GT(shaded, 20);
    CTerrainSector* top = terrain.GetSector(3, 1, kSectorLit, false);
    EXPECT_GT(int((top->Vertex(0, 0, 16).diffuse >> 16) & 0xFF), ambientRed); // the ridge's crest (x 96)

    // Lake, pool, road, swamp and field.
    EXPECT_EQ(terrain.GetMaterialAt(writers::kSampleLakeX, writers::kSampleLakeY), 6);
    // Layer 1 is the water surface and layer 0 the ground, so the lake's level is 8 and its bed
    // lies below that.
    EXPECT_NEAR(terrain.GetHeight(writers::kSampleLakeX, writers::kSampleLakeY, 1), 8.0f, 0.01f);
    EXPECT_LT(terrain.GetHeight(writers::kSampleLakeX, writers::kSampleLakeY, 0), 8.0f);
    EXPECT_EQ(terrain.GetMaterialAt(50.0f, writers::kSampleRoadY), 7);
    EXPECT_EQ(terrain.GetMaterialAt(writers::kSampleSwampX, writers::kSampleSwampY), 14);
    EXPECT_EQ(terrain.GetMaterialAt(10.0f, 10.0f), 5);
    CTerrainSector* pool = terrain.GetSector(2, 1, kSectorLit, false);
    ASSERT_TRUE(pool->HasWater());
    // Sector (2, 1) starts at x 64 and y 32; taking these off turns map coordinates into the
    // vertex's column and row.
    const int pc = int(writers::kSamplePoolX) - 64, pr = int(writers::kSamplePoolY) - 32;
    // A water vertex holds an index into the material table, not the type itself, so the type is
    // looked up there.
    EXPECT_EQ(terrain.GetMaterials()[std::size_t(pool->Vertex(1, pc, pr).waterMaterial)].type, 4);
    // The water vertex must have the same x as the ground vertex under it, sideways offset
    // included.
    EXPECT_EQ(pool->GetPosition(1, pc + 1, pr + 1)->x, pool->GetPosition(0, pc + 1, pr + 1)->x);
    CTerrainSector* swamp = terrain.GetSector(3, 3, kSectorLit, false);
    int idling = 0;
    for (const AnimatedTile& a : swamp->GetAnimatedTiles())
        idling += a.startChance == 5;
    EXPECT_GT(idling, 0);
    int fieldTiles = 0;
    // The tiles are spread over four batches, so the count is summed and does not depend on which
    // of them a tile went into.
    for (int q = 0; q < 4; ++q)
        fieldTiles += int(terrain.GetSector(0, 0, kSectorLit, false)->GetBatch(2, q).size());
    EXPECT_GT(fieldTiles, 0);

    // Heights stay within the map's range everywhere.
    for (int i = 0; i < 2000; ++i) {
        // Scales the random number to the map's 128 units, which is four sectors of 32.
        const float x = float(RuntimeRand()) / 32768.0f * 128.0f,
                    y = float(RuntimeRand()) / 32768.0f * 128.0f;
        const float h = terrain.GetHeight(x, y, 0);
        ASSERT_TRUE(h >= 0.0f && h <= 60.0f) << x << "," << y << ": " << h;
    }
    // The detach object clears the terrain once more when the test ends, so Clear has to work on a
    // terrain that is already empty.
    terrain.Clear();
    EXPECT_EQ(managers.pages->GetPageCount(), 0);
}

} // namespace
