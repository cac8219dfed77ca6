#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/settings.h"
#include "render/light.h"
#include "render/visualizator.h"

namespace {

// A device that records the base's calls into its virtual operations.
class RecordingDevice : public CVisualizator {
public:
    std::vector<std::uint32_t> ambientCalls;

    void SetAmbientColor(std::uint32_t colour) override {
        CVisualizator::SetAmbientColor(colour);
        ambientCalls.push_back(colour);
    }
    int SetFogColor(std::uint32_t) override { return 1; }
    int BeginScene() override { return 1; }
    int EndScene() override { return 1; }
    std::uint32_t GetFrameTime() override { return 0; }
    int Clear() override { return 1; }
    std::uint32_t GetZBufferMode() override { return 1; }
    int SetBlendModes(std::uint32_t, std::uint32_t) override { return 1; }
    int SetTexture(int, CTexture*) override { return 1; }
    int DrawTransformed(TexturedVertex*, std::uint32_t, std::uint16_t*, std::uint32_t) override { return 1; }
    int DrawObjectFull(CFigure*, const LightList&, CMaterial*, std::uint8_t, ViewRect*, CTexture*,
                       CTexture*) override {
        return 1;
    }
    int DrawObject(CFigure*, std::int32_t, std::int32_t, std::int32_t, std::uint8_t, ViewRect*) override {
        return 1;
    }
    int DrawPolyline(const CPolyline&) override { return 1; }
    int DrawRibbon(const PointRecord*, std::uint32_t, float, int, float, float, float) override { return 1; }
    int DrawClipped(bool, const PointRecord*, std::uint32_t, const SpriteRecord*) override { return 1; }
    int DrawGroundArrow(const Vector3&, float, const Vector3&, const Vector3&) override { return 1; }
    int DrawRect(int, int, int, int, std::int8_t, bool) override { return 1; }
    int DrawLineStrip(const ScreenPoint*, std::uint32_t, std::uint32_t) override { return 1; }
    int DrawQuad(CTexture*, float, float, float) override { return 1; }
    bool SetGamma(float, float, float) override { return true; }
    void GetGamma(float*, float*, float*) override {}
    bool RestoreSurfaces() override { return true; }
};

// The ambient colour the geometry processor holds, read back through lighting
// of a part with no lights over a white material.
std::uint32_t AmbientSeenByTheProcessor(CVisualizator& device) {
    CGeometryProcessor* gp = device.GetTransformLibrary()->GetGeometryProcessor();
    gp->SetLight(nullptr);
    PositionBlock block{};
    std::uint32_t colours[4];
    const float white[3] = {1, 1, 1};
    gp->LightPart(&block, 1, &block, 1, colours, nullptr, 0, nullptr, 0, white);
    gp->SetLight(device.GetLight());
    return colours[0];
}

class VisualizatorTest : public testing::Test {
protected:
    CSettings settings;
    CLightManager lights; // outlives the device, which holds its lights
    RecordingDevice device;
    void SetUp() override {
        device.Create(nullptr, settings);
        ASSERT_EQ(lights.Init(), 1);
    }
};

TEST_F(VisualizatorTest, CreateMakesTheLibraries) {
    ASSERT_NE(device.GetTransformLibrary(), nullptr);
    EXPECT_EQ(device.GetTransformLibrary()->GetRefCount(), 1);
    EXPECT_NE(device.GetGraphicsProcessor(), nullptr);
    EXPECT_EQ(device.GetFlags(), 0u);
    EXPECT_EQ(device.GetLight(), nullptr);
}

TEST_F(VisualizatorTest, LightAndAmbientRoundHalfToEven) {
    auto* sun = static_cast<CLight*>(lights.RegisterInstant(kLightTypeDirectional, -1));
    device.SetLightAndAmbient(sun, 1.0f, 0.5f, 0.0f);
    EXPECT_EQ(device.GetAmbientColor(), 0xFFFF8000u); // 127.5 rounds to the even 128
    ASSERT_EQ(device.ambientCalls.size(), 1u);        // through the device's override
    EXPECT_EQ(device.ambientCalls[0], 0xFFFF8000u);
    EXPECT_EQ(device.GetLight(), sun);
    EXPECT_EQ(sun->GetRefCount(), 1);
    // Out of range values stay in their own channel.
    device.SetLightAndAmbient(sun, 2.0f, -1.0f, 0.25f);
    EXPECT_EQ(device.GetAmbientColor(), 0xFFFF0040u);
}

TEST_F(VisualizatorTest, AmbientColourReachesTheProcessorWithoutAlpha) {
    device.SetAmbientColor(0x00FF0000);
    EXPECT_EQ(device.GetAmbientColor(), 0x00FF0000u);
    EXPECT_EQ(AmbientSeenByTheProcessor(device), 0xFFFF0000u);
    device.SetAmbientColor(0x12345678);
    EXPECT_EQ(AmbientSeenByTheProcessor(device), 0xFF345678u);
}

TEST_F(VisualizatorTest, SettingTheCurrentLightAgainKeepsItAlive) {
    auto* sun = static_cast<CLight*>(lights.RegisterInstant(kLightTypeDirectional, -1));
    const int key = sun->GetKey();
    device.SetLight(sun);
    device.SetLight(sun);
    EXPECT_EQ(sun->GetRefCount(), 1);
    EXPECT_EQ(lights.FindInstant(key), sun); // not handed back to the pool
    auto* lamp = static_cast<CLight*>(lights.RegisterInstant(kLightTypePoint, -1));
    device.SetLight(lamp);
    EXPECT_EQ(sun->GetRefCount(), 0);
    EXPECT_EQ(lights.FindInstant(key), nullptr); // released to the pool
    EXPECT_EQ(lamp->GetRefCount(), 1);
}

TEST_F(VisualizatorTest, DestroyLetsGoOfEverything) {
    auto* sun = static_cast<CLight*>(lights.RegisterInstant(kLightTypeDirectional, -1));
    sun->AddRef(); // the test's own reference
    device.SetLight(sun);
    EXPECT_EQ(sun->GetRefCount(), 2);
    device.Destroy();
    EXPECT_EQ(sun->GetRefCount(), 1);
    EXPECT_EQ(device.GetLight(), nullptr);
    EXPECT_EQ(device.GetTransformLibrary(), nullptr);
    EXPECT_EQ(device.GetGraphicsProcessor(), nullptr);
    device.SetLight(nullptr); // no library: nothing to tell
    device.SetAmbientColor(0xFF101010);
    EXPECT_EQ(device.GetAmbientColor(), 0xFF101010u);
    sun->Release();
}

} // namespace
