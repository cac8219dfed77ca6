// Drawing the terrain against a recording 3D device with the real transform
// stage: the view range, detail levels, stitched tiles, holes, one texture
// bind per column, quarters outside the view, water levels and the specular
// state.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "render/device_fixture.h"
#include "render/test_render_device.h"
#include "render/texture.h"
#include "services/settings.h"
#include "terrain_fixture.h"

namespace {

using namespace testdevice;
using platform::RenderState;

// A render device whose triangle draws can be made to fail.
class FailingDevice : public TestRenderDevice {
public:
    int DrawTransformed(TexturedVertex* vertices, std::uint32_t vertexCount, std::uint16_t* indices,
                        std::uint32_t indexCount) override {
        if (fail)
            return 0;
        return TestRenderDevice::DrawTransformed(vertices, vertexCount, indices, indexCount);
    }
    bool fail = false;
};

// Page textures made on the device, one per page asked for.
class CountingPages : public ITerrainTilePages {
public:
    bool HasPage(const std::string&) override { return true; }
    bool LoadPage(const std::string&) override { return true; }
    void ReleasePages() override {}
    CTexture* GetPageTexture(int page) override {
        asked.push_back(page);
        return page >= 0 && std::size_t(page) < textures.size() ? textures[std::size_t(page)].get() : nullptr;
    }
    void Make(CDXDirect3DDevice& d3d, int count) {
        for (int i = 0; i < count; ++i) {
            auto t = std::make_unique<CTexture>();
            platform::SurfacePixelFormat format;
            ASSERT_TRUE(d3d.FindTextureFormat(kTextureCode8888, &format));
            t->SetPixelFormat(format);
            MmpHeader header;
            header.width = header.height = 8;
            header.levelCount = 1;
            ASSERT_EQ(t->CreateSurface(&d3d, header), 1);
            textures.push_back(std::move(t));
        }
    }
    std::vector<int> asked;
    std::vector<std::unique_ptr<CTexture>> textures;
};

class TerrainDrawTest : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        terraintest::Reseed();
        CSettings settings;
        settings.fullScreen = 0;
        settings.videoWidth = 160;
        settings.videoHeight = 120;
        settings.videoColorDepth = 32;
        settings.videoZBufferDepth = 16;
        settings.drawingTarget = -1;
        device.Create(SharedWindow(), settings);
        device.SetFlags(device.GetFlags() | kDeviceActive);
        terrain.SetHost(&host);
        terrain.SetTilePages(&pages);
        terrain.Init();
    }
    void TearDown() override {
        terrain.Clear();
        pages.textures.clear();
        while (pushed_ > 0) {
            device.GetTransformLibrary()->PopMatrix(kStackObjectToClip);
            device.GetTransformLibrary()->PopMatrix(kStackObjectToScreen);
            --pushed_;
        }
        device.Destroy();
        DeviceFixture::TearDown();
    }

    int Load(const mapwriter::ArchiveFields& fields) {
        const std::string path = dir.file("zone.mpr");
        mapwriter::WriteArchive(fields, path);
        return terrain.LoadMap(path, "tolvar", false);
    }
    RecordingDevice& R() { return Rec(*device.GetDirect3DDevice()); }

    // The camera `height` above (x, y) looking straight down, world +y up
    // on the screen.
    void LookDown(float x, float y, float height) {
        Matrix4 m;
        m(0, 0) = -1.0f;
        m(2, 2) = -1.0f;
        m(0, 3) = x;
        m(1, 3) = -y;
        m(2, 3) = height;
        CDXTransformLibrary* library = device.GetTransformLibrary();
        ASSERT_TRUE(library->PushMatrix(m, kStackObjectToClip));
        ASSERT_TRUE(library->PushMatrix(m, kStackObjectToScreen));
        ++pushed_;
    }
    void LookAway() {
        CDXTransformLibrary* library = device.GetTransformLibrary();
        library->PopMatrix(kStackObjectToClip);
        library->PopMatrix(kStackObjectToScreen);
        --pushed_;
    }
    // The screen position of a map point.
    void ScreenOf(const Vector3& p, float& x, float& y, float& z) {
        const Matrix4& m = device.GetTransformLibrary()->TopMatrix(kStackObjectToScreen);
        const float w = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 2) * p.z + m(3, 3);
        x = (m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3)) / w;
        y = (m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3)) / w;
        z = (m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3)) / w;
    }

    FailingDevice device;
    terraintest::FakeHost host;
    CountingPages pages;
    CTerrain terrain;
    testsupport::TempDir dir;

private:
    int pushed_ = 0;
};

// ---- view range and detail ----

TEST_F(TerrainDrawTest, ViewRangeIsTheSquareOfSectorsAroundThePoint) {
    ASSERT_EQ(Load(mapwriter::FlatArchive(8, 6, 0)), 1);
    struct Case {
        float x, y, radius;
        int c0, c1, r0, r1;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 100.0f, 0, 3, 0, 3},      // the edge clamps the low side
        {128.0f, 96.0f, 30.0f, 3, 4, 2, 3},    // 97.5 and 157.5 round to even: 98, 158; 65.5, 125.5: 66, 126
        {1000.0f, 1000.0f, 10.0f, 7, 7, 5, 5}, // beyond the map: its last sector
        {-500.0f, 40.0f, 10.0f, 0, 0, 0, 1},   // before the map: its first
        {16.0f, 16.0f, 0.0f, 0, 0, 0, 0},      // no radius: the point's own sector
        {128.5f, 128.5f, 1000.0f, 0, 7, 0, 5}, // the whole map
    };
    for (const Case& c : cases) {
        terrain.SetViewRange(c.x, c.y, c.radius);
        const auto& rows = terrain.GetViewRows();
        ASSERT_EQ(int(rows.size()), c.r1 - c.r0 + 1) << c.x << "," << c.y;
        EXPECT_EQ(terrain.GetViewFirstRow(), c.r0) << c.x << "," << c.y;
        for (const auto& row : rows) {
            EXPECT_EQ(row.first, c.c0) << c.x << "," << c.y;
            EXPECT_EQ(row.second, c.c1) << c.x << "," << c.y;
        }
    }
    // Numbers that are not finite give no range rather than a wild one.
    terrain.SetViewRange(std::nanf(""), 0.0f, 100.0f);
    EXPECT_TRUE(terrain.GetViewRows().empty());
    terrain.SetViewRange(0.0f, 0.0f, INFINITY);
    EXPECT_TRUE(terrain.GetViewRows().empty());
}

TEST_F(TerrainDrawTest, DetailFollowsTheEyesDistanceToTheSectorCentre) {
    ASSERT_EQ(Load(mapwriter::FlatArchive(8, 1, 0)), 1);
    struct Case {
        float lod1, lod2;
        int detail[8]; // sectors 0..7 along x
    };
    // The eye stands above the first sector's centre, 10 up from its box's middle.
    const Case cases[] = {
        {40.0f, 75.0f, {0, 0, 1, 2, 2, 2, 2, 2}},   // 10.0, 33.5, 64.8, 96.5 ...
        {75.0f, 40.0f, {0, 0, 0, 2, 2, 2, 2, 2}},   // LOD1 above LOD2: nothing at 1
        {100.0f, 100.0f, {0, 0, 0, 0, 2, 2, 2, 2}}, // equal: likewise
        {5.0f, 1000.0f, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        terrain.SetDetailDistances(c.lod1, c.lod2);
        for (int sx = 0; sx < 8; ++sx) {
            CTerrainSector* s = terrain.GetSector(sx, 0, kSectorLit, true);
            ASSERT_NE(s, nullptr);
            terrain.SetEyePosition({16.0f, 16.0f, s->GetBox().centre.z + 10.0f});
            const float dx = float(sx) * 32.0f;
            const float d = std::sqrt(dx * dx + 100.0f);
            const int want = d < c.lod1 ? 0 : d < c.lod2 ? 1 : 2;
            EXPECT_EQ(want, c.detail[sx]) << "table row " << c.lod1 << " sector " << sx;
            EXPECT_EQ(terrain.SelectSectorDetail(*s), c.detail[sx]) << c.lod1 << " sector " << sx;
        }
    }
    // With LOD1 >= LOD2 no sector of a large range gets detail 1.
    terrain.SetDetailDistances(60.0f, 30.0f);
    terrain.SetEyePosition({16.0f, 16.0f, 0.0f});
    for (int sx = 0; sx < 8; ++sx)
        EXPECT_NE(terrain.SelectSectorDetail(*terrain.GetSector(sx, 0, kSectorLit, true)), 1) << sx;
}

// ---- triangle lists ----

struct Counts {
    std::size_t vertices = 0;
    std::size_t indices = 0;
};

// What one quarter of 8 x 8 tiles emits when `stitched` of them are cut on
// one edge: every tile's own vertices, triangles as the detail has them.
Counts QuarterCounts(int detail, int stitched) {
    const int plain = 64 - stitched;
    if (detail == 0)
        return {std::size_t(plain * 9 + stitched * 8), std::size_t(plain * 8 * 3 + stitched * 7 * 3)};
    if (detail == 1)
        return {std::size_t(plain * 6 + stitched * 5), std::size_t(plain * 4 * 3 + stitched * 3 * 3)};
    return {std::size_t(64 * 4), std::size_t(64 * 2 * 3)};
}

TEST_F(TerrainDrawTest, NeighboursOfCoarserDetailStitchTheSharedEdge) {
    struct Case {
        int width, height;
        float eyeX, eyeY, eyeUp;
        float lod1, lod2;
        int detail[2];   // the first two sectors
        int stitched[4]; // tiles cut in each quarter of the first sector
    };
    const Case cases[] = {
        // Sector 0 at 0 below sector 1 at 1: sector 0's top row loses its middles.
        {1, 2, 16.0f, 16.0f, 0.0f, 20.0f, 100.0f, {0, 1}, {0, 0, 8, 8}},
        // Sector 1 at 0 above sector 0 at 1: sector 1's bottom row does (counted below).
        {1, 2, 16.0f, 48.0f, 0.0f, 20.0f, 100.0f, {1, 0}, {0, 0, 0, 0}},
        // Detail 0 next to detail 2: no stitching.
        {1, 2, 16.0f, 16.0f, 0.0f, 20.0f, 25.0f, {0, 2}, {0, 0, 0, 0}},
        // Detail 1 left of detail 2: its right column loses its middles.
        {2, 1, 16.0f, 16.0f, 10.0f, 5.0f, 30.0f, {1, 2}, {0, 8, 0, 8}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Load(mapwriter::FlatArchive(c.width, c.height, 0)), 1);
        LookDown(32.0f, 32.0f, 200.0f);
        terrain.SetDetailDistances(c.lod1, c.lod2);
        terrain.SetViewRange(32.0f, 32.0f, 100.0f);
        CTerrainSector* first = terrain.GetSector(0, 0, kSectorLit, true);
        ASSERT_NE(first, nullptr);
        terrain.SetEyePosition({c.eyeX, c.eyeY, first->GetBox().centre.z + c.eyeUp});
        R().ClearLog();
        ASSERT_EQ(terrain.DrawGround(device), 1);
        CTerrainSector* second = c.width == 2 ? terrain.GetSector(1, 0, kSectorLit, false)
                                              : terrain.GetSector(0, 1, kSectorLit, false);
        ASSERT_EQ(first->detail, c.detail[0]);
        ASSERT_EQ(second->detail, c.detail[1]);
        const auto& draws = R().draws;
        ASSERT_EQ(draws.size(), 8u) << "one draw per quarter";
        for (int s = 0; s < 2; ++s) {
            const CTerrainSector* sector = s == 0 ? first : second;
            for (int q = 0; q < 4; ++q) {
                // Which quarters hold the stitched edge: the top (2, 3) when
                // the finer sector lies below, the bottom (0, 1) when above,
                // the right (1, 3) for detail 1.
                int stitched = 0;
                if (sector->stitch[1])
                    stitched = sector->detail == 0 ? (q >= 2 ? 8 : 0) : (q % 2 == 1 ? 8 : 0);
                if (sector->stitch[0])
                    stitched = sector->detail == 0 ? (q < 2 ? 8 : 0) : (q % 2 == 0 ? 8 : 0);
                if (s == 0) {
                    EXPECT_EQ(stitched, c.stitched[q]) << "quarter " << q;
                }
                EXPECT_EQ(sector->GetQuarterCull(q), 0);
                const Counts want = QuarterCounts(sector->detail, stitched);
                const DrawRecord& d = draws[std::size_t(4 * s + q)];
                EXPECT_EQ(d.vertexCount, want.vertices) << "sector " << s << " quarter " << q;
                EXPECT_EQ(d.indices.size(), want.indices) << "sector " << s << " quarter " << q;
            }
        }
        LookAway();
    }
}

TEST_F(TerrainDrawTest, TrianglesCoverEachTileAlongItsDiagonals) {
    // One sector at detail 0 below one at detail 1: the first tile of the top
    // row of quarter 2 is cut; check its triangles by where their corners land.
    ASSERT_EQ(Load(mapwriter::FlatArchive(1, 2, 0)), 1);
    LookDown(16.0f, 32.0f, 200.0f);
    terrain.SetDetailDistances(20.0f, 100.0f);
    terrain.SetViewRange(16.0f, 32.0f, 100.0f);
    CTerrainSector* s = terrain.GetSector(0, 0, kSectorLit, true);
    terrain.SetEyePosition({16.0f, 16.0f, s->GetBox().centre.z});
    ASSERT_EQ(terrain.DrawGround(device), 1);
    ASSERT_EQ(s->stitch[1], 1);
    ASSERT_EQ(s->GetQuarterCull(2), 0);
    const auto& draws = R().draws;
    ASSERT_GE(draws.size(), 4u);
    // The tile at tile column 0 of row 15: vertices (0..2, 30..32) of the sector.
    auto corner = [&](int c, int r) {
        float x, y, z;
        ScreenOf(*s->GetPosition(0, c, r), x, y, z);
        return std::pair<float, float>(x, y);
    };
    // The pattern of a tile cut on its top edge, as tile positions (rows of
    // three from the lower left).
    const int cut[7][3] = {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}, {3, 4, 6}, {4, 8, 6}, {4, 5, 8}};
    // Quarter 2 is the upper left; tiles run in row order, so its row-15 tiles
    // come after 7 rows of 8 uncut tiles.
    const DrawRecord& d = draws[2];
    const std::size_t firstIndex = std::size_t(7 * 8 * 24);
    ASSERT_GE(d.indices.size(), firstIndex + 21);
    for (int t = 0; t < 7; ++t)
        for (int j = 0; j < 3; ++j) {
            const int position = cut[t][j];
            const auto want = corner(position % 3, 30 + position / 3);
            const TexturedVertex& v =
                d.Vertex<TexturedVertex>(d.indices[firstIndex + std::size_t(3 * t + j)]);
            EXPECT_NEAR(v.x, want.first, 1e-3f) << t << "," << j;
            EXPECT_NEAR(v.y, want.second, 1e-3f) << t << "," << j;
        }
    // The top edge's middle vertex (position 7) is nowhere among the tile's corners.
    const auto middle = corner(1, 32);
    for (int k = 0; k < 21; ++k) {
        const TexturedVertex& v = d.Vertex<TexturedVertex>(d.indices[firstIndex + std::size_t(k)]);
        EXPECT_FALSE(std::abs(v.x - middle.first) < 1e-3f && std::abs(v.y - middle.second) < 1e-3f);
    }
}

TEST_F(TerrainDrawTest, HolesDrawNothingAndEachColumnBindsOnce) {
    // Two pages of 16 tiles: tile 16 is on the second page. Sector 0's lower
    // left quarter is all holes; sector 1 uses the second page on its top half.
    mapwriter::ArchiveFields fields = mapwriter::FlatArchive(2, 1, 0);
    fields.map.pageCount = 2;
    fields.map.kinds.assign(32, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            fields.sectors[0].groundTiles[std::size_t(y * 16 + x)] = 0xFFFF;
    for (int y = 8; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            fields.sectors[1].groundTiles[std::size_t(y * 16 + x)] = 16;
    ASSERT_EQ(Load(fields), 1);
    pages.Make(*device.GetDirect3DDevice(), 4);
    LookDown(32.0f, 16.0f, 200.0f);
    terrain.SetViewRange(32.0f, 16.0f, 100.0f);
    terrain.SetEyePosition({32.0f, 16.0f, 0.0f});
    R().ClearLog();
    pages.asked.clear();
    ASSERT_EQ(terrain.DrawGround(device), 1);
    // Column 0: sector 0 quarters 1..3, sector 1 quarters 0, 1; column 1:
    // sector 1 quarters 2, 3. One bind before each column's first draw.
    std::vector<std::string> sequence;
    for (const std::string& line : R().log)
        if (line.rfind("tex 0", 0) == 0)
            sequence.push_back("bind");
        else if (line.rfind("drawi", 0) == 0)
            sequence.push_back("draw");
    const std::vector<std::string> want = {"bind", "draw", "draw", "draw", "draw",
                                           "draw", "bind", "draw", "draw"};
    EXPECT_EQ(sequence, want);
    EXPECT_EQ(pages.asked, (std::vector<int>{0, 1}));
    // The water layer of a map without water draws nothing and binds nothing.
    R().ClearLog();
    ASSERT_EQ(terrain.DrawWater(device), 1);
    EXPECT_TRUE(R().draws.empty());
    EXPECT_TRUE(R().Lines("tex 0").empty());
}

TEST_F(TerrainDrawTest, QuartersOutsideTheViewAreSkipped) {
    ASSERT_EQ(Load(mapwriter::FlatArchive(2, 2, 0)), 1);
    struct Case {
        float x, y, height;
        int quarters; // quarters drawn of the 16
    };
    const Case cases[] = {
        {32.0f, 32.0f, 400.0f, 16}, // far above the middle: everything
        {4.0f, 4.0f, 3.0f, 1},      // close over the first corner: its quarter only
        {-500.0f, -500.0f, 10.0f, 0},
    };
    for (const Case& c : cases) {
        LookDown(c.x, c.y, c.height);
        terrain.SetViewRange(32.0f, 32.0f, 100.0f);
        terrain.SetEyePosition({c.x, c.y, c.height});
        R().ClearLog();
        ASSERT_EQ(terrain.DrawGround(device), 1);
        int visible = 0;
        for (int sy = 0; sy < 2; ++sy)
            for (int sx = 0; sx < 2; ++sx) {
                const CTerrainSector* s = terrain.GetSector(sx, sy, kSectorLit, false);
                for (int q = 0; q < 4; ++q)
                    visible += s->GetQuarterCull(q) != 2;
            }
        EXPECT_EQ(visible, c.quarters) << c.x;
        EXPECT_EQ(int(R().draws.size()), c.quarters) << c.x;
        // Every vertex a triangle uses lies on the screen after clipping.
        for (const DrawRecord& d : R().draws)
            for (std::uint16_t i : d.indices) {
                const TexturedVertex& v = d.Vertex<TexturedVertex>(i);
                EXPECT_GE(v.x, -0.5f);
                EXPECT_LE(v.x, 160.5f);
                EXPECT_GE(v.y, -0.5f);
                EXPECT_LE(v.y, 120.5f);
            }
        LookAway();
    }
}

// ---- water and state ----

mapwriter::ArchiveFields Lake() {
    mapwriter::ArchiveFields fields = mapwriter::FlatArchive(1, 1, 0);
    fields.map.materials.resize(2);
    fields.map.materials[1].type = 1;
    mapwriter::SectorFields& s = fields.sectors[0];
    s.flags = 1;
    for (int i = 0; i < 256; ++i) {
        s.secondTiles[std::size_t(i)] = 0;
        s.waterMaterials[std::size_t(i)] = 1;
    }
    for (auto& v : s.water)
        v.height = std::uint16_t(2.0f / 100.0f * 65534.0f + 0.5f);
    return fields;
}

TEST_F(TerrainDrawTest, ANewWaterLevelShowsInTheNextFrame) {
    ASSERT_EQ(Load(Lake()), 1);
    LookDown(16.0f, 16.0f, 100.0f);
    terrain.SetViewRange(16.0f, 16.0f, 100.0f);
    terrain.SetEyePosition({16.0f, 16.0f, 100.0f});
    ASSERT_EQ(terrain.DrawWater(device), 1);
    CTerrainSector* s = terrain.GetSector(0, 0, kSectorLit, false);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->HasWater());
    const float before = s->GetPosition(1, 0, 0)->z;
    for (float rise : {5.0f, -3.0f}) {
        const float level = terrain.GetMaterials()[1].waterLevel + rise;
        terrain.SetMaterialWaterLevel(1, level);
        R().ClearLog();
        ASSERT_EQ(terrain.DrawWater(device), 1);
        ASSERT_FALSE(R().draws.empty());
        // The first vertex of quarter 0 is the sector's corner at the new level.
        float x, y, z;
        ScreenOf({0.0f, 0.0f, s->GetPosition(1, 0, 0)->z}, x, y, z);
        const TexturedVertex& v = R().draws[0].Vertex<TexturedVertex>(0);
        EXPECT_NEAR(v.z, z, 1e-5f) << rise;
        EXPECT_NEAR(v.x, x, 1e-3f) << rise;
    }
    EXPECT_NEAR(s->GetPosition(1, 0, 0)->z, before + 2.0f, 1e-4f);
}

TEST_F(TerrainDrawTest, SpecularStateIsOnForEachDrawAndOffAfterwardsEvenWhenADrawFails) {
    ASSERT_EQ(Load(mapwriter::FlatArchive(1, 1, 0)), 1);
    LookDown(16.0f, 16.0f, 100.0f);
    terrain.SetViewRange(16.0f, 16.0f, 50.0f);
    for (bool fail : {false, true}) {
        device.fail = fail;
        R().ClearLog();
        EXPECT_EQ(terrain.DrawGround(device), fail ? 0 : 1);
        const auto lines = R().Lines("rs 29=");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "rs 29=1");
        EXPECT_EQ(lines.back(), "rs 29=0");
        EXPECT_EQ(R().Render(RenderState::SpecularEnable), 0u);
        EXPECT_EQ(lines.size(), fail ? 2u : 8u);
    }
    // The ground is opaque even after a blended draw, and the blending
    // comes back afterwards; the water is blended.
    device.fail = false;
    platform::Device3D* d = device.GetDirect3DDevice()->GetDevice3D();
    d->SetRenderState(RenderState::AlphaBlend, 1);
    R().ClearLog();
    ASSERT_EQ(terrain.DrawGround(device), 1);
    ASSERT_FALSE(R().draws.empty());
    for (const DrawRecord& r : R().draws)
        EXPECT_EQ(r.alphaBlend, 0u);
    EXPECT_EQ(R().Render(RenderState::AlphaBlend), 1u);
    // Without a map nothing is drawn.
    terrain.Clear();
    R().ClearLog();
    EXPECT_EQ(terrain.DrawGround(device), 0);
    EXPECT_TRUE(R().draws.empty());
}

} // namespace
