// The effects drawn by the render device on the software OpenGL driver: a
// bolt's ribbon covers its path, a hit number lands where it has risen to,
// faded as it should, and particle sprites on units show their atlas.
#include <cmath>

#include <gtest/gtest.h>

#include "effects/flying_hit_points.h"
#include "effects/lightning.h"
#include "effects/particle_manager.h"
#include "effects_fakes.h"
#include "models/figure.h"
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
        d->SetRenderState(platform::RenderState::AlphaTest, 0);
        d->SetRenderState(platform::RenderState::ZWrite, 0);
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

TEST_F(EffectsPixelsTest, HitNumberRisesAndFades) {
    AddTexture("numbers", 0xFFFFFFFFu);
    static std::uint32_t now = 5000;
    effectstest::FakeCarrier unit(kClassCodeUnit);
    auto* head = new CCopiedFigure;
    head->Init();
    head->SetName("hd");
    unit.AddPart(head);
    unit.SetFlags(0x20 | 0x400000);
    unit.SetScreenRect(ScreenRect{40, 80, 60, 100}); // head at (50, 90)
    world.objects[7] = &unit;
    CFlyingHitPoints numbers(&world);
    numbers.SetClock([] { return now; });
    numbers.SetTexture();
    numbers.Add(7, 125, 0);
    now += 1500;
    Begin();
    BlendStates(true);
    EXPECT_EQ(numbers.Draw(device, 160, 120), 1);
    End();
    // Box 24 x 12 around (110, 40): digits from x 98 to 122, y 34 to 46,
    // green at alpha 127 over the background.
    const Rgb want = Blend(Rgb{0x40, 0xff, 0x40}, RgbOf(kBackground), 127);
    EXPECT_TRUE(Near(Pixel(101, 39), want, 2));
    EXPECT_TRUE(Near(Pixel(118, 43), want, 2));
    EXPECT_TRUE(Near(Pixel(96, 40), RgbOf(kBackground)));
    EXPECT_TRUE(Near(Pixel(110, 48), RgbOf(kBackground)));
    numbers.Clear();
    unit.RemovePart(head);
    delete head;
}

TEST_F(EffectsPixelsTest, HealingAndStenchOnUnitsHitTheirAtlasColours) {
    AddTexture("Healing", 0xFFFF0000u); // adds red to what lies below
    AddTexture("Stench", 0xFF60A020u);  // covers what lies below
    world.ForceAllDraws(0x80000000u);    // no scatter: every sprite on its unit's axis
    effectstest::FakeCarrier healed(kClassCodeUnit), smelly(kClassCodeUnit);
    for (effectstest::FakeCarrier* u : {&healed, &smelly}) {
        u->SetBox(Vector3{-0.6f, -0.8f, 1.0f}, Vector3{0.6f, 0.8f, 1.0f});
        u->SetFlags(0x20 | 0x400000); // shown
    }
    healed.SetLocalPosition(Vector3{-1.5f, 0.0f, -6.0f});
    smelly.SetLocalPosition(Vector3{1.5f, 0.0f, -6.0f});
    CParticle* heal = particles.CreateParticle(8198);
    heal->SetCarrier(&healed);
    CParticle* stench = particles.CreateParticle(8211);
    stench->SetCarrier(&smelly);
    heal->Segment();
    stench->Segment();
    ASSERT_GT(heal->GetLiveCount(), 0);
    ASSERT_GT(stench->GetLiveCount(), 0);
    Begin();
    BlendStates(true);
    EXPECT_EQ(particles.DrawAll(device), 1);
    End();
    float x = 0, y = 0;
    ScreenOf(heal->particles[0]->position, x, y);
    const Rgb background = RgbOf(kBackground);
    EXPECT_TRUE(Near(Pixel(int(std::lround(x)), int(std::lround(y))), Rgb{255, background.g, background.b}));
    ScreenOf(stench->particles[0]->position, x, y);
    EXPECT_TRUE(Near(Pixel(int(std::lround(x)), int(std::lround(y))), RgbOf(0xFF60A020u)));
    // Between the two units the background shows.
    ScreenOf(Vector3{0.0f, 0.0f, -5.0f}, x, y);
    EXPECT_TRUE(Near(Pixel(int(std::lround(x)), int(std::lround(y))), background));
    healed.DetachParticles();
    smelly.DetachParticles();
}

} // namespace
