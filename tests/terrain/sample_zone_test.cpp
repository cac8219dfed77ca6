#include <cmath>
#include <filesystem>

#include "foundation/resource_pack.h"
#include "terrain_fixture.h"
#include "writers/sample_zone.h"

namespace {

// Tile pages found in the sample's texture pack through the real pack reader.
class PackPages : public ITerrainTilePages {
public:
    explicit PackPages(const std::string& path) { open = pack.TryOpenResource(path.c_str(), 0) != 0; }
    bool HasPage(const std::string& name) override { return pack.FindEntry((name + ".mmp").c_str()) >= 0; }
    bool LoadPage(const std::string& name) override {
        int size = 0;
        if (pack.OpenFile((name + ".mmp").c_str(), &size) == nullptr || size <= 0)
            return false;
        loaded.push_back(name);
        return true;
    }
    void ReleasePages() override { loaded.clear(); }

    CMappedResourceFile pack;
    bool open = false;
    std::vector<std::string> loaded;
};

class SampleZoneTest : public terraintest::TerrainTest {};

TEST_F(SampleZoneTest, LoadsWholeAndLightsEverySector) {
    writers::WriteSampleZone(dir.path().string());
    PackPages pages((dir.path() / "res" / "terrain.res").string());
    ASSERT_TRUE(pages.open);
    terrain.SetTilePages(&pages);
    const std::string map = (dir.path() / (std::string(writers::kSampleZoneMap) + ".mpr")).string();
    ASSERT_EQ(terrain.LoadMap(map, "tolvar", false), 1) << terrain.GetLastError();
    EXPECT_EQ(terrain.GetBaseName(), writers::kSampleZoneMap);
    EXPECT_EQ(pages.loaded, (std::vector<std::string>{"greenfold000", "greenfold001", "greenfoldL00"}));
    EXPECT_EQ(terrain.GetExtraPageCount(), 1);

    CLight sun(kLightTypeDirectional);
    sun.SetDirectional({1.0f, 0.95f, 0.85f}, {-0.95f, 0.0f, -0.31f}); // low in the east
    const float ambient[4] = {0.25f, 0.25f, 0.3f, 1.0f};
    terrain.SetSun(sun, ambient);
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
            CTerrainSector* s = terrain.GetSector(sx, sy, kSectorLit, true);
            ASSERT_NE(s, nullptr) << sx << "," << sy;
            EXPECT_TRUE(s->GetFlags() & kSectorLit);
        }
    EXPECT_EQ(terrain.GetCachedCount(), 16u);

    // The ridge shades its western foot: some vertices there keep only the ambient light.
    CTerrainSector* ridge = terrain.GetSector(2, 1, kSectorLit, false);
    ASSERT_NE(ridge, nullptr);
    const int ambientRed = int(0.25f * 255.0f);
    int shaded = 0;
    for (int r = 0; r <= 32; ++r)
        for (int c = 20; c <= 29; ++c) // x 84 .. 93
            shaded += int((ridge->Vertex(0, c, r).diffuse >> 16) & 0xFF) == ambientRed;
    EXPECT_GT(shaded, 20);
    CTerrainSector* top = terrain.GetSector(3, 1, kSectorLit, false);
    EXPECT_GT(int((top->Vertex(0, 0, 16).diffuse >> 16) & 0xFF), ambientRed); // the ridge's crest (x 96)

    // Lake, pool, road, swamp and field.
    EXPECT_EQ(terrain.GetMaterialAt(writers::kSampleLakeX, writers::kSampleLakeY), 6);
    EXPECT_NEAR(terrain.GetHeight(writers::kSampleLakeX, writers::kSampleLakeY, 1), 8.0f, 0.01f);
    EXPECT_LT(terrain.GetHeight(writers::kSampleLakeX, writers::kSampleLakeY, 0), 8.0f);
    EXPECT_EQ(terrain.GetMaterialAt(50.0f, writers::kSampleRoadY), 7);
    EXPECT_EQ(terrain.GetMaterialAt(writers::kSampleSwampX, writers::kSampleSwampY), 14);
    EXPECT_EQ(terrain.GetMaterialAt(10.0f, 10.0f), 5);
    CTerrainSector* pool = terrain.GetSector(2, 1, kSectorLit, false);
    ASSERT_TRUE(pool->HasWater());
    const int pc = int(writers::kSamplePoolX) - 64, pr = int(writers::kSamplePoolY) - 32;
    EXPECT_EQ(terrain.GetMaterials()[std::size_t(pool->Vertex(1, pc, pr).waterMaterial)].type, 4);
    EXPECT_EQ(pool->GetPosition(1, pc + 1, pr + 1)->x, pool->GetPosition(0, pc + 1, pr + 1)->x);
    CTerrainSector* swamp = terrain.GetSector(3, 3, kSectorLit, false);
    int idling = 0;
    for (const AnimatedTile& a : swamp->GetAnimatedTiles())
        idling += a.startChance == 5;
    EXPECT_GT(idling, 0);
    int fieldTiles = 0;
    for (int q = 0; q < 4; ++q)
        fieldTiles += int(terrain.GetSector(0, 0, kSectorLit, false)->GetBatch(2, q).size());
    EXPECT_GT(fieldTiles, 0);

    // Heights stay within the map's range everywhere.
    for (int i = 0; i < 2000; ++i) {
        const float x = float(RuntimeRand()) / 32768.0f * 128.0f,
                    y = float(RuntimeRand()) / 32768.0f * 128.0f;
        const float h = terrain.GetHeight(x, y, 0);
        ASSERT_TRUE(h >= 0.0f && h <= 60.0f) << x << "," << y << ": " << h;
    }
    terrain.SetTilePages(nullptr);
}

} // namespace
