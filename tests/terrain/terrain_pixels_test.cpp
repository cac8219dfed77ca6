// The terrain on the software OpenGL driver: lit ground from above, the edge
// fade turning into the fog colour at the map's border, and water blended
// over the ground, read back and compared with colours worked out from the
// blend rules.
#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "environment_device.h"
#include "terrain_fixture.h"

namespace {

using namespace envdraw;

constexpr std::uint32_t kGroundTexel = 0xFF80C040u;
constexpr std::uint32_t kWaterTexel = 0xFF2060F0u;
const float kAmbient[4] = {0.35f, 0.35f, 0.35f, 1.0f};

// Page textures from the catalog, by page.
class CatalogPages : public ITerrainTilePages {
public:
    explicit CatalogPages(ColourCatalog& catalog) : catalog_(catalog) {}
    bool HasPage(const std::string&) override { return true; }
    bool LoadPage(const std::string&) override { return true; }
    void ReleasePages() override {}
    CTexture* GetPageTexture(int page) override {
        auto it = catalog_.named.find("page" + std::to_string(page));
        return it == catalog_.named.end() ? nullptr : it->second->GetTexture();
    }

private:
    ColourCatalog& catalog_;
};

class TerrainPixelsTest : public EnvironmentDevice {
protected:
    void SetUp() override {
        EnvironmentDevice::SetUp();
        terraintest::Reseed();
        terrain.SetHost(&host);
        terrain.SetTilePages(&pages);
        terrain.Init();
    }
    void TearDown() override {
        if (looking_)
            PopView();
        terrain.Clear();
        EnvironmentDevice::TearDown();
    }

    int Load(const mapwriter::ArchiveFields& fields) {
        const std::string path = dir.file("zone.mpr");
        mapwriter::WriteArchive(fields, path);
        if (!terrain.LoadMap(path, "tolvar", false))
            return 0;
        // The stand-in day light: the sun from high in the south-west.
        CLight sun(kLightTypeDirectional);
        sun.SetDirectional({0.8f, 0.8f, 0.8f}, {0.0f, 0.0f, -1.0f});
        terrain.SetSun(sun, kAmbient);
        return 1;
    }
    // The camera `height` above (x, y) looking straight down.
    void LookDown(float x, float y, float height) {
        Matrix4 m;
        m(0, 0) = -1.0f;
        m(2, 2) = -1.0f;
        m(0, 3) = x;
        m(1, 3) = -y;
        m(2, 3) = height;
        PushView(m);
        looking_ = true;
    }
    void Draw(bool water) {
        terrain.SetViewRange(16.0f, 16.0f, 100.0f);
        Begin();
        EXPECT_EQ(terrain.DrawGround(device), 1);
        if (water) {
            EXPECT_EQ(terrain.DrawWater(device), 1);
        }
        End();
    }
    Rgb At(const Vector3& p) {
        float x, y;
        ScreenOf(p, x, y);
        EXPECT_TRUE(x >= 0.0f && x < 160.0f && y >= 0.0f && y < 120.0f) << p.x << "," << p.y;
        return Pixel(std::clamp(int(x), 0, 159), std::clamp(int(y), 0, 119));
    }

    terraintest::FakeHost host;
    CatalogPages pages{catalog};
    CTerrain terrain;
    testsupport::TempDir dir;

private:
    bool looking_ = false;
};

TEST_F(TerrainPixelsTest, FlatGroundFromAboveIsTheTexelTimesTheSun) {
    AddTexture("page0", kGroundTexel);
    ASSERT_EQ(Load(mapwriter::FlatArchive(1, 1, 0)), 1);
    LookDown(16.0f, 16.0f, 10.0f);
    Draw(false);
    // Straight down on flat ground the sun's 0.8 is above the ambient 0.35:
    // 0.8 x 255 truncated is 204 on every channel.
    const CTerrainSector* s = terrain.GetSector(0, 0, kSectorLit, false);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Vertex(0, 16, 16).diffuse, 0xFFCCCCCCu);
    const Rgb want = Modulate(RgbOf(kGroundTexel), Rgb{204, 204, 204});
    for (const Vector3& p :
         {Vector3{16.0f, 16.0f, 0.0f}, Vector3{13.3f, 14.1f, 0.0f}, Vector3{18.5f, 17.7f, 0.0f}})
        EXPECT_TRUE(Near(At(p), want)) << p.x << "," << p.y;
    // No texture for the page: the ground keeps the vertex colour alone.
    catalog.named.clear();
    Draw(false);
    EXPECT_TRUE(Near(At({16.0f, 16.0f, 0.0f}), Rgb{204, 204, 204}));
}

TEST_F(TerrainPixelsTest, EdgeFadeBecomesTheFogColourAtTheBorder) {
    AddTexture("page0", 0xFFFFFFFFu);
    const std::uint32_t fog = 0x00E02010u;
    device.SetFogColor(fog);
    host.fade = 10.0f;
    ASSERT_EQ(Load(mapwriter::FlatArchive(1, 1, 0)), 1);
    LookDown(6.0f, 16.0f, 10.0f);
    Draw(false);
    const CTerrainSector* s = terrain.GetSector(0, 0, kSectorLit, false);
    ASSERT_NE(s, nullptr);
    struct Case {
        int column; // vertex column = units from the western edge
    };
    EXPECT_GT(terrain.GetEdgeFade(5.0f, 16.0f), 0);
    EXPECT_LT(terrain.GetEdgeFade(5.0f, 16.0f), 255);
    for (const Case c : {Case{9}, Case{5}, Case{2}}) {
        const int fade = int(s->Vertex(0, c.column, 16).specular >> 24);
        // The vertex carries the terrain's fade at its place (truncated while lit).
        EXPECT_NEAR(fade, terrain.GetEdgeFade(float(c.column), 16.0f), 1.0) << c.column;
        const Rgb lit{204, 204, 204};
        EXPECT_TRUE(Near(At({float(c.column), 16.0f, 0.0f}), Blend(lit, RgbOf(fog), fade), 3)) << c.column;
    }
}

TEST_F(TerrainPixelsTest, WaterIsBlendedOverTheGroundByItsVertexAlpha) {
    AddTexture("page0", kGroundTexel);
    AddTexture("page1", kWaterTexel);
    mapwriter::ArchiveFields fields = mapwriter::FlatArchive(1, 1, 0);
    fields.map.pageCount = 2;
    fields.map.kinds.assign(32, 0);
    fields.map.materials.resize(2);
    fields.map.materials[1].type = 1;
    fields.map.materials[1].opacity = 0.5f;
    fields.map.materials[1].red = fields.map.materials[1].green = fields.map.materials[1].blue = 1.0f;
    mapwriter::SectorFields& sector = fields.sectors[0];
    sector.flags = 1;
    for (int i = 0; i < 256; ++i) {
        sector.secondTiles[std::size_t(i)] = 16; // the second page
        sector.waterMaterials[std::size_t(i)] = 1;
    }
    for (auto& v : sector.water)
        v.height = std::uint16_t(2.0f / 100.0f * 65534.0f + 0.5f);
    ASSERT_EQ(Load(fields), 1);
    LookDown(16.0f, 16.0f, 10.0f);
    // Ground alone first, then with the water over it.
    Draw(false);
    const CTerrainSector* s = terrain.GetSector(0, 0, kSectorLit, false);
    ASSERT_NE(s, nullptr);
    const Rgb ground = At({16.0f, 16.0f, 0.0f});
    EXPECT_TRUE(Near(ground, Modulate(RgbOf(kGroundTexel), RgbOf(s->Vertex(0, 16, 16).diffuse))));
    Draw(true);
    const TerrainVertex& w = s->Vertex(1, 16, 16);
    const int alpha = int(w.diffuse >> 24);
    EXPECT_GT(alpha, 0);
    EXPECT_LT(alpha, 255);
    const Rgb water = Modulate(RgbOf(kWaterTexel), RgbOf(w.diffuse));
    EXPECT_TRUE(Near(At({16.0f, 16.0f, s->GetPosition(1, 16, 16)->z}), Blend(water, ground, alpha), 2));
}

} // namespace
