// Menu figures over a started client world with the sample figure pack: the
// model "unmoco1" loaded as a kind-51 object under its own key, placed on
// the virtual screen, its parts shown and hidden, and animated by the clock.
#include <gtest/gtest.h>

#include <vector>

#include "mapobjects/object3d.h"
#include "models/animation_system.h"
#include "models/figure.h"
#include "render/figure_flags.h"
#include "render/visualizator.h"
#include "ui/menu_figure.h"
#include "units/unit_halves.h"
#include "world/client_world_fixture.h"

namespace {

// The figures take the clock as a plain function, which cannot capture anything, so the time lives
// in a global that a test sets directly.
std::uint32_t g_now = 0;
std::uint32_t FakeClock() {
    return g_now;
}

// Keeps the ambient colours it is given.
class AmbientDevice final : public CVisualizator {
public:
    // The drawing overrides do nothing and report success, so a figure can be drawn without a real
    // device.
    int SetFogColor(std::uint32_t) override { return 1; }
    int BeginScene() override { return 1; }
    int EndScene() override { return 1; }
    std::uint32_t GetFrameTime() override { return 0; }
    void SetAmbientColor(std::uint32_t colour) override {
        // The base class still receives the colour, so its own state stays in step with the
        // recorded list.
        CVisualizator::SetAmbientColor(colour);
        ambients.push_back(colour);
    }
    int Clear() override { return 1; }
    std::uint32_t GetZBufferMode() override { return 0; }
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

    std::vector<std::uint32_t> ambients;
};

class MenuFigureTest : public clientworldtest::ClientWorldFixture {
protected:
    void BeforeWorld() override { RegisterUnitClasses(); }
    CBaseManager* Objects() { return world->GetMapObjectManager(); }
};

TEST_F(MenuFigureTest, StackedFiguresTakeTheFirstFreeKeysCountingDown) {
    // Held by pointer so that the first figure can be destroyed in the middle of the test while
    // the second lives on.
    auto first = std::make_unique<CMenuFigure>(Objects(), FakeClock);
    auto second = std::make_unique<CMenuFigure>(Objects(), FakeClock);
    ASSERT_TRUE(first->Load("unmoco1", "none", "none"));
    ASSERT_TRUE(second->Load("unmoco1", "none", "none"));
    EXPECT_EQ(first->GetKey(), -2000000000);
    // The first figure still holds -2000000000, so the search steps down by one.
    EXPECT_EQ(second->GetKey(), -2000000001);
    CObject3D* object = first->GetObject();
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->GetFlags() & CMenuFigure::kMenuObjectFlag);
    // No screen position has been set yet; 3 is the depth a figure has straight after Load.
    EXPECT_EQ(object->GetLocalPosition().z, 3.0f);
    EXPECT_EQ(object->GetModel(), "unmoco1");
    EXPECT_EQ(object->GetParts().size(), 2u);
    // The first screen closes: its key is free again for the next.
    first.reset();
    CMenuFigure third(Objects(), FakeClock);
    ASSERT_TRUE(third.Load("unmoco1", "none", "none"));
    // The second figure still holds -2000000001. The search starts again from the top and finds
    // the gap, instead of going on to -2000000002.
    EXPECT_EQ(third.GetKey(), -2000000000);
    // A model that does not exist makes no figure and keeps no object.
    CMenuFigure missing(Objects(), FakeClock);
    EXPECT_FALSE(missing.Load("nomodel", "none", "none"));
    EXPECT_EQ(missing.GetObject(), nullptr);
}

TEST_F(MenuFigureTest, PlacedOnTheVirtualScreenWithItsPartsShownOrHidden) {
    CMenuFigure figure(Objects(), FakeClock);
    ASSERT_TRUE(figure.Load("unmoco1", "none", "none"));
    // (400, 300) is the middle of the virtual screen and maps to x = y = 0, while the third
    // argument becomes z unchanged.
    figure.SetScreenPosition(400, 300, 3);
    const Vector3& p = figure.GetObject()->GetLocalPosition();
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_FLOAT_EQ(p.y, 0.0f);
    EXPECT_FLOAT_EQ(p.z, 3.0f);
    figure.SetScreenPosition(0, 0, 10);
    // At depth 10 the corner lies 400 units left of the middle and 300 above it. Both axes use the
    // same scale, about 0.01204 per unit: 400 gives 4.8157 and 300 gives 3.6118, both negative
    // here.
    EXPECT_NEAR(figure.GetObject()->GetLocalPosition().x, -4.8157462f, 1e-5f);
    EXPECT_NEAR(figure.GetObject()->GetLocalPosition().y, -3.6118097f, 1e-5f);

    CFigure* arm = figure.ShowPart("ARM", false);
    ASSERT_NE(arm, nullptr);
    EXPECT_TRUE(arm->GetFlags() & kFigureHidden);
    // The flags are copied after the arm was hidden, so the comparison also proves that an unknown
    // part name does not bring the arm back.
    std::vector<std::int32_t> before;
    for (CFigure* part : figure.GetObject()->GetParts())
        before.push_back(part->GetFlags());
    EXPECT_EQ(figure.ShowPart("tail", false), nullptr);
    std::vector<std::int32_t> after;
    for (CFigure* part : figure.GetObject()->GetParts())
        after.push_back(part->GetFlags());
    EXPECT_EQ(before, after);
    figure.ShowAllParts(false);
    for (CFigure* part : figure.GetObject()->GetParts())
        EXPECT_TRUE(part->GetFlags() & kFigureHidden);
    // Showing everything also clears the flag that ShowPart set on the arm alone; single and
    // collective hiding share one flag per part.
    figure.ShowAllParts(true);
    for (CFigure* part : figure.GetObject()->GetParts())
        EXPECT_FALSE(part->GetFlags() & kFigureHidden);
}

TEST_F(MenuFigureTest, DrawsInWhiteAndAnimatesByTheClock) {
    CMenuFigure figure(Objects(), FakeClock);
    ASSERT_TRUE(figure.Load("unmoco1", "none", "none"));
    AmbientDevice device;
    device.SetAmbientColor(0xFF323232u);
    // Drops the entry made by the setup call above, so that the list holds only what Draw sets.
    device.ambients.clear();
    // Animation time advances by one for each 67 units of the clock: 6700 / 67 gives the 100
    // expected below, and the later step of 67 adds exactly 1.
    g_now = 6700;
    figure.Draw(&device);
    CAnimationSystem2* animation = figure.GetObject()->GetAnimationSystem();
    ASSERT_NE(animation, nullptr);
    const float t0 = animation->GetTime();
    EXPECT_NEAR(t0, 100.0f, 1e-3f);
    g_now += 67;
    figure.Draw(&device);
    EXPECT_NEAR(animation->GetTime() - t0, 1.0f, 1e-3f);
    // Each Draw sets white first and then puts back the colour it found, giving one pair per call.
    // Leaving out the restore would tint whatever is drawn after the figure.
    EXPECT_EQ(device.ambients,
              (std::vector<std::uint32_t>{0xFFFFFFFFu, 0xFF323232u, 0xFFFFFFFFu, 0xFF323232u}));
    // The drawing flag must not outlast the call to Draw.
    EXPECT_FALSE(figure.GetObject()->GetFlags() & CMenuFigure::kDrawingFlag);
}

} // namespace
