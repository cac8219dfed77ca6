// The effects drawn by the render device on the software OpenGL driver: a
// bolt's ribbon covers its path.
#include <cmath>

#include <gtest/gtest.h>

#include "effects/lightning.h"
#include "effects/particle_manager.h"
#include "effects_fakes.h"
#include "platform/device_3d.h"
#include "terrain/environment_device.h"

using namespace envdraw;

namespace {

// The camera at the origin looking straight down (world -z), world +y up on
// the screen; the sprites 5 below it.
Matrix4 DownView() {
    Matrix4 m;
    m(0, 0) = -1.0f;
    m(2, 2) = -1.0f;
    return m;
}

class EffectsPixelsTest : public EnvironmentDevice {
protected:
    void SetUp() override {
        EnvironmentDevice::SetUp();
        PushView(DownView());
        particles.SetEffectsWorld(&world);
        particles.Init();
        bolts.SetEffectsWorld(&world);
        bolts.Init();
    }
    void TearDown() override {
        particles.Done();
        bolts.Done();
        PopView();
        EnvironmentDevice::TearDown();
    }
    void BlendStates(bool on) {
        platform::Device3D* d = device.GetDirect3DDevice()->GetDevice3D();
        d->SetRenderState(platform::RenderState::AlphaBlend, on ? 1 : 0);
        d->SetRenderState(platform::RenderState::SourceBlend, platform::rs::kBlendSrcAlpha);
        d->SetRenderState(platform::RenderState::DestBlend, platform::rs::kBlendInvSrcAlpha);
        d->SetRenderState(platform::RenderState::ZEnable, 0);
    }
    effectstest::FakeEffectsWorld world;
    CParticleManager particles;
    CLightningManager bolts;
};

TEST_F(EffectsPixelsTest, BoltRibbonCoversItsPath) {
    AddTexture("Lightning", 0xFFFFFFFFu);
    AddTexture("SmtgLight", 0xFFFFFFFFu);
    CLightning* bolt = bolts.CreateBolt();
    bolt->SetUp(Vector3{-6.0f, 0.0f, -5.0f}, Vector3{6.0f, 0.0f, -5.0f}, -2.0f, false);
    Begin();
    BlendStates(true);
    EXPECT_EQ(bolts.DrawAll(device), 1);
    End();
    const BoltSegment& main = bolt->GetMain();
    int covered = 0, tried = 0;
    for (std::size_t i = 2; i + 2 < main.points.size(); i += 4) {
        float x = 0, y = 0;
        ScreenOf(Vector3{main.points[i].x, main.points[i].y, main.points[i].z}, x, y);
        ++tried;
        const Rgb got = Pixel(int(std::lround(x)), int(std::lround(y)));
        covered += !Near(got, RgbOf(kBackground), 8);
    }
    EXPECT_EQ(covered, tried);
    bolt->Release();
}

} // namespace
