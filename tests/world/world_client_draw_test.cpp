// The client world's frame against a recording 3D device: the stand-in day
// light on the terrain, and the order of the zone's layers (ground, then the
// blended water) around the camera.
#include <gtest/gtest.h>

#include <cmath>

#include "render/device_fixture.h"
#include "render/light.h"
#include "render/test_render_device.h"
#include "services/settings.h"
#include "test_support.h"
#include "world/world_client.h"
#include "world/world_client_draw.h"
#include "writers/figure_writer.h"
#include "writers/map_archive_writer.h"
#include "writers/sample_game_data.h"
#include "writers/sample_materials.h"
#include "writers/sample_textures.h"
#include "writers/sample_zone.h"

namespace {

using namespace testdevice;

class ClientZoneDrawTest : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        CSettings& s = GetSettings();
        saved_ = s;
        s.workPath = dir.path().string() + "/";
        s.resourcesPath = dir.path().string() + "/";
        writers::WriteSampleTexturePacks(dir.path().string());
        writers::WriteSampleMaterialPack(dir.path().string());
        figurewriter::WriteSampleFigurePacks(dir.path().string());
        gamedatawriter::WriteSampleDatabasePacks(dir.path().string());
        world = std::make_unique<CWorldClient>();
        ASSERT_EQ(world->Init(), 1);
        CSettings video;
        video.fullScreen = 0;
        video.videoWidth = 160;
        video.videoHeight = 120;
        video.videoColorDepth = 32;
        video.videoZBufferDepth = 16;
        video.drawingTarget = -1;
        device.Create(SharedWindow(), video);
        device.SetFlags(device.GetFlags() | kDeviceActive);
        world->InitGraphics(device.GetDirect3DDevice());
    }
    void TearDown() override {
        if (looking_) {
            device.GetTransformLibrary()->PopMatrix(kStackObjectToClip);
            device.GetTransformLibrary()->PopMatrix(kStackObjectToScreen);
        }
        world.reset();
        device.Destroy();
        GetSettings() = saved_;
        DeviceFixture::TearDown();
    }
    RecordingDevice& R() { return Rec(*device.GetDirect3DDevice()); }

    // A 2 x 2-sector map whose first sector holds a lake.
    int LoadLake() {
        mapwriter::ArchiveFields fields = mapwriter::FlatArchive(2, 2, 0);
        // The sample zone's tile pages (in the sample texture pack) serve it.
        fields.base = writers::kSampleZoneMap;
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
        const std::string path = dir.file("lake.mpr");
        mapwriter::WriteArchive(fields, path);
        return world->GetTerrain()->LoadMap(path, "tolvar", false);
    }
    void LookDown(float x, float y, float height) {
        Matrix4 m;
        m(0, 0) = -1.0f;
        m(2, 2) = -1.0f;
        m(0, 3) = x;
        m(1, 3) = -y;
        m(2, 3) = height;
        ASSERT_TRUE(device.GetTransformLibrary()->PushMatrix(m, kStackObjectToClip));
        ASSERT_TRUE(device.GetTransformLibrary()->PushMatrix(m, kStackObjectToScreen));
        looking_ = true;
    }

    testsupport::TempDir dir;
    std::unique_ptr<CWorldClient> world;
    TestRenderDevice device;

private:
    CSettings saved_;
    bool looking_ = false;
};

TEST_F(ClientZoneDrawTest, StandInLightIsTheFixedSunAndAmbient) {
    ASSERT_EQ(LoadLake(), 1);
    ApplyStandInDayLight(*world);
    CTerrain& terrain = *world->GetTerrain();
    ASSERT_TRUE(terrain.HasSun());
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(terrain.GetAmbient()[i], 0.35f);
    // Lit flat dry ground faces the sun at 45 degrees: 0.8 x cos 45 is
    // above the ambient, truncated: 144.
    const CTerrainSector* s = terrain.GetSector(1, 1, kSectorLit, true);
    ASSERT_NE(s, nullptr);
    const std::uint32_t diffuse = s->Vertex(0, 16, 16).diffuse;
    EXPECT_EQ(int(diffuse >> 16 & 0xFF), int(0.8f * 0.70710677f * 255.0f));
    EXPECT_EQ(diffuse >> 16 & 0xFF, diffuse & 0xFF); // grey
}

TEST_F(ClientZoneDrawTest, FrameDrawsTheGroundThenTheBlendedWater) {
    ASSERT_EQ(LoadLake(), 1);
    ApplyStandInDayLight(*world);
    LookDown(32.0f, 32.0f, 300.0f);
    R().ClearLog();
    ASSERT_EQ(DrawClientZone(*world, device, Vector3{32.0f, 32.0f, 300.0f}), 1);
    const auto& draws = R().draws;
    // Four sectors of four quarters of ground, then the lake's four quarters.
    ASSERT_EQ(draws.size(), 20u);
    for (std::size_t i = 0; i < draws.size(); ++i) {
        EXPECT_EQ(draws[i].alphaBlend, i < 16 ? 0u : 1u) << i;
        // The world's own tile pages are bound: ground and water are textured.
        EXPECT_NE(draws[i].texture0, nullptr) << i;
    }
    // The lake lies 2 above the ground: its vertices are nearer the camera.
    EXPECT_LT(draws[16].Vertex<TexturedVertex>(0).z, draws[0].Vertex<TexturedVertex>(0).z);
    // Without a map the frame draws nothing.
    world->GetTerrain()->Clear();
    R().ClearLog();
    EXPECT_EQ(DrawClientZone(*world, device, Vector3{32.0f, 32.0f, 300.0f}), 0);
    EXPECT_TRUE(R().draws.empty());
}

} // namespace
