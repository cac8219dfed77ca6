// The environment on the software OpenGL driver: prints laid on flat ground,
// the fog's sprites, rain streaks and snow flakes, read back from the target
// and compared by region with colours worked out from the blend rules.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "environment_device.h"
#include "platform/runtime_rand.h"
#include "terrain/decal_builder.h"
#include "terrain/environment_draw.h"
#include "terrain/terrain_prints.h"
#include "terrain/visibility_fog.h"
#include "terrain/weather.h"

namespace {

using namespace envdraw;

// Flat ground at `height`, made of two large triangles wound as the terrain's
// are (counter-clockwise seen from above), which the decal builder clips to
// each print.
class FlatGround final : public IGroundProjection {
public:
    explicit FlatGround(float h) : height(h) {}
    float GetGroundHeight(float, float) override { return height; }
    void ProjectOntoGround(CDecalMesh& mesh, const PositionBlock& rectangle, const Vector3& direction,
                           const Vector3& origin, float depth) override {
        ++projections;
        DecalBuilder builder;
        builder.Begin(mesh, rectangle, direction, origin, depth);
        builder.Reserve(2);
        const Vector3 a{-20.0f, -20.0f, height}, b{20.0f, -20.0f, height}, c{20.0f, 20.0f, height},
            d{-20.0f, 20.0f, height};
        builder.AddTriangle(a, b, c);
        builder.AddTriangle(a, c, d);
        builder.End();
    }
    float height;
    int projections = 0;
};

constexpr std::uint32_t kPrintTexture = 0xFF60A0E0u;

// The camera at the origin looking straight down (world -z), world +y up
// on the screen; the ground 5 below it.
constexpr float kGround = -5.0f;
constexpr float kPrintDepth = kGround + 0.01f;

Matrix4 DownView() {
    Matrix4 m;
    m(0, 0) = -1.0f;
    m(2, 2) = -1.0f;
    return m;
}

class PrintPixelsTest : public EnvironmentDevice {
protected:
    void SetUp() override {
        EnvironmentDevice::SetUp();
        PushView(DownView());
    }
};

TEST_F(PrintPixelsTest, PrintOnFlatGroundIsTextureTimesColourBlendedByOpacity) {
    AddTexture("fireprints", kPrintTexture);
    AddTexture("bloodprints", kPrintTexture);
    FlatGround ground(kGround);
    const Rgb texture = RgbOf(kPrintTexture);
    const Rgb background = RgbOf(kBackground);
    struct Case {
        bool blood;
        std::uint32_t colour; // the blood print's colour; fire prints are white
        int ticks;            // client ticks before the draw
        int lifetime;
    };
    const Case cases[] = {
        {false, 0xFFFFFFFFu, 0, 8}, // before its first tick: opacity 1, whatever the base
        {false, 0xFFFFFFFFu, 2, 8}, // two ticks of eight: 3/4 of the base opacity 0.8
        {false, 0xFFFFFFFFu, 6, 8}, {true, 0xFF808040u, 0, 8}, // the colour multiplies the texture
        {true, 0xFF40C0FFu, 4, 8},
    };
    for (const Case& c : cases) {
        RuntimeSeedRand(1);
        std::unique_ptr<CTerrainPrint> print;
        if (c.blood) {
            auto blood = std::make_unique<CBloodPrint>(0.0f, 0.0f, 1.0f, 1.0f, 0.8f, c.lifetime, c.lifetime,
                                                       0u, c.colour, false, std::uint8_t(255));
            print = std::move(blood);
        } else {
            print = std::make_unique<CFirePrint>(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.8f, c.lifetime, c.lifetime,
                                                 std::uint8_t(255));
        }
        for (int t = 0; t < c.ticks; ++t)
            print->Segment();
        const float opacity = c.ticks == 0 ? 1.0f : 0.8f * float(c.lifetime - c.ticks) / float(c.lifetime);
        const int alpha = int(std::lround(opacity * 255.0f));
        Begin();
        {
            // As the print lists draw: blended, no alpha test, no depth writes.
            CBlendedDrawState state(device.GetDirect3DDevice()->GetDevice3D(), false);
            print->Draw(device, ground);
        }
        End();
        const Rgb lit = Modulate(texture, RgbOf(c.colour));
        const Rgb want = Blend(lit, background, alpha);
        SCOPED_TRACE(testing::Message() << "blood " << c.blood << " ticks " << c.ticks);
        // The middle of the print and its inner region.
        for (int dx : {-15, 0, 15})
            for (int dy : {-15, 0, 15})
                EXPECT_TRUE(Near(Pixel(80 + dx, 60 + dy), want, 2)) << dx << "," << dy;
        // Around it, the ground is untouched.
        for (const auto& p : {std::pair{5, 5}, std::pair{154, 60}, std::pair{80, 115}, std::pair{25, 60}})
            EXPECT_TRUE(Near(Pixel(p.first, p.second), background)) << p.first << "," << p.second;
        EXPECT_TRUE(print->IsBuilt());
    }
}

TEST_F(PrintPixelsTest, PrintExtentFollowsItsCornersOnTheScreen) {
    AddTexture("fireprints", 0xFFFFFFFFu);
    FlatGround ground(kGround);
    CFirePrint print(0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f, 8, 8, 255);
    Begin();
    print.Draw(device, ground);
    End();
    float left, top, right, bottom;
    ScreenOf(Vector3{-1.0f, -0.5f, kPrintDepth}, left, top);
    ScreenOf(Vector3{1.0f, 0.5f, kPrintDepth}, right, bottom);
    if (top > bottom)
        std::swap(top, bottom);
    if (left > right)
        std::swap(left, right);
    // Inside by two pixels: white; outside by two: the background.
    const int cy = 60, cx = 80;
    EXPECT_TRUE(Near(Pixel(int(left) + 2, cy), Rgb{255, 255, 255}));
    EXPECT_TRUE(Near(Pixel(int(right) - 2, cy), Rgb{255, 255, 255}));
    EXPECT_TRUE(Near(Pixel(int(left) - 2, cy), RgbOf(kBackground)));
    EXPECT_TRUE(Near(Pixel(int(right) + 2, cy), RgbOf(kBackground)));
    EXPECT_TRUE(Near(Pixel(cx, int(top) + 2), Rgb{255, 255, 255}));
    EXPECT_TRUE(Near(Pixel(cx, int(bottom) - 2), Rgb{255, 255, 255}));
    EXPECT_TRUE(Near(Pixel(cx, int(top) - 2), RgbOf(kBackground)));
    EXPECT_TRUE(Near(Pixel(cx, int(bottom) + 2), RgbOf(kBackground)));
}

TEST_F(PrintPixelsTest, EdgeFadeTurnsThePrintIntoTheFogColour) {
    AddTexture("fireprints", 0xFFFFFFFFu);
    FlatGround ground(kGround);
    const std::uint32_t fog = 0x00E02010u;
    device.SetFogColor(fog);
    struct Case {
        std::uint8_t edgeFade;
    };
    for (const Case c : {Case{255}, Case{0}, Case{128}}) {
        CFirePrint print(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 8, 8, c.edgeFade);
        Begin();
        print.Draw(device, ground);
        End();
        const Rgb white{255, 255, 255};
        const Rgb want = Blend(white, RgbOf(fog), c.edgeFade);
        EXPECT_TRUE(Near(Pixel(80, 60), want, 2)) << int(c.edgeFade);
    }
}

TEST_F(PrintPixelsTest, ListsDrawOnlyTheKindsSwitchedOnAndLeaveTheStatesAsTheyWere) {
    AddTexture("fireprints", 0xFFFF0000u);
    AddTexture("bloodprints", 0xFF00FF00u);
    FlatGround ground(kGround);
    struct Host final : IPrintsHost {
        int GetMaterialAt(float, float) override { return 0; }
        std::uint8_t GetEdgeFade(float, float) override { return 255; }
        bool IsWeatherWet() override { return false; }
        Vector3 GetLightColour() override { return Vector3{1.0f, 1.0f, 1.0f}; }
    } host;
    CTerrainPrints prints(host, nullptr);
    // Fire at the left, blood at the right, built directly into the lists.
    prints.FirePrints().emplace_back(-1.5f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 8, 8, std::uint8_t(255));
    prints.BloodPrints().emplace_back(1.5f, 0.0f, 1.0f, 1.0f, 1.0f, 8, 8, 0u, 0xFFFFFFFFu, false,
                                      std::uint8_t(255));
    float fireX, bloodX, y;
    ScreenOf(Vector3{-1.5f, 0.0f, kPrintDepth}, fireX, y);
    ScreenOf(Vector3{1.5f, 0.0f, kPrintDepth}, bloodX, y);
    platform::Device3D* d = device.GetDirect3DDevice()->GetDevice3D();
    struct Case {
        bool fire, blood;
    };
    for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
        prints.firePrintsOn = c.fire;
        prints.bloodPrintsOn = c.blood;
        std::uint32_t before[3], after[3];
        d->GetRenderState(platform::RenderState::ZWrite, &before[0]);
        d->GetRenderState(platform::RenderState::AlphaTest, &before[1]);
        d->GetRenderState(platform::RenderState::SourceBlend, &before[2]);
        Begin();
        prints.Draw(device, ground);
        End();
        d->GetRenderState(platform::RenderState::ZWrite, &after[0]);
        d->GetRenderState(platform::RenderState::AlphaTest, &after[1]);
        d->GetRenderState(platform::RenderState::SourceBlend, &after[2]);
        EXPECT_EQ(std::vector<std::uint32_t>(before, before + 3),
                  std::vector<std::uint32_t>(after, after + 3));
        EXPECT_TRUE(Near(Pixel(int(fireX), 60), c.fire ? Rgb{255, 0, 0} : RgbOf(kBackground)));
        EXPECT_TRUE(Near(Pixel(int(bloodX), 60), c.blood ? Rgb{0, 255, 0} : RgbOf(kBackground)));
    }
}

TEST_F(PrintPixelsTest, PrintWithoutItsTextureOrInvisibleDrawsNothing) {
    FlatGround ground(kGround);
    // No "footprints" texture in the catalog: the print is refused at the bind.
    CFootPrint missing(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 8, 8, 0u, 0.0f, true, -1, 255);
    AddTexture("footprints", 0xFFFFFFFFu);
    CFootPrint hidden(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 8, 8, 0u, 0.0f, false, -1, 255);
    Begin();
    missing.Draw(device, ground);
    hidden.Draw(device, ground);
    End();
    EXPECT_TRUE(Near(Pixel(80, 60), RgbOf(kBackground)));
    // A hidden print is not even laid on the ground.
    EXPECT_FALSE(hidden.IsBuilt());
    EXPECT_EQ(ground.projections, 1);
}

// ---- fog ----

class FogHost final : public IVisibilityFogHost {
public:
    float GetSurfaceHeight(float, float) override { return height; }
    std::int64_t GetMapCellCount() override { return 1 << 30; }
    float height = 1.5f;
};

FogArea Grid(int x0, int y0, int width, int height) {
    FogArea a;
    a.x0 = x0;
    a.y0 = y0;
    a.width = width;
    a.height = height;
    a.cells.assign(std::size_t(width) * std::size_t(height), 1);
    return a;
}

constexpr std::uint32_t kFogTexture = 0xFFF0E0C0u;

class FogPixelsTest : public EnvironmentDevice {};

TEST_F(FogPixelsTest, SpriteShowsTheCellsValueOverTheGround) {
    AddTexture("VisionFog", kFogTexture);
    FogHost host;
    CVisFogManager manager(host);
    manager.Init();
    EXPECT_EQ(catalog.types["VisionFog"], 6);
    auto fog = manager.AddFog();
    ASSERT_TRUE(fog->SetArea(Grid(0, 0, 1, 1)));
    // Value after n ticks while covered: 1 - 1/2^n.
    for (int ticks = 0; ticks <= 3; ++ticks) {
        if (ticks > 0)
            manager.Segment();
        const float value = 1.0f - std::ldexp(1.0f, -ticks);
        Begin();
        EXPECT_EQ(manager.Draw(device), 1);
        End();
        EXPECT_EQ(manager.GetDrawnSprites(), 1u);
        const int alpha = int(std::lround(value * 255.0f));
        const Rgb want = Blend(RgbOf(kFogTexture), RgbOf(kBackground), alpha);
        EXPECT_TRUE(Near(Pixel(80, 60), want, 2)) << ticks;
        EXPECT_TRUE(Near(Pixel(3, 3), RgbOf(kBackground))) << ticks;
    }
}

TEST_F(FogPixelsTest, ManagerDropsAFogOnlyWhenNobodyHoldsItAndItsCellsFaded) {
    AddTexture("VisionFog", kFogTexture);
    FogHost host;
    CVisFogManager manager(host);
    manager.Init();
    auto fog = manager.AddFog();
    ASSERT_TRUE(fog->SetArea(Grid(0, 0, 1, 1)));
    manager.Segment();
    ASSERT_TRUE(fog->SetArea(FogArea{0, 0, 1, 1, {0}}));
    // Held by the effect: stays even with no cells left.
    for (int i = 0; i < 10; ++i)
        manager.Segment();
    EXPECT_TRUE(fog->Cells().empty());
    EXPECT_EQ(manager.Fogs().size(), 1u);
    fog.reset();
    manager.Segment();
    EXPECT_TRUE(manager.Fogs().empty());
    Begin();
    EXPECT_EQ(manager.Draw(device), 1);
    End();
    EXPECT_TRUE(Near(Pixel(80, 60), RgbOf(kBackground)));
}

TEST_F(FogPixelsTest, DrawFailsOnlyWhenTheTextureCannotBeBound) {
    FogHost host;
    CVisFogManager manager(host);
    manager.Init(); // no "VisionFog" in the catalog
    Begin();
    EXPECT_EQ(manager.Draw(device), 1); // nothing to draw
    auto fog = manager.AddFog();
    ASSERT_TRUE(fog->SetArea(Grid(0, 0, 1, 1)));
    EXPECT_EQ(manager.Draw(device), 0);
    End();
    manager.Done();
    EXPECT_TRUE(manager.Fogs().empty());
}

TEST_F(FogPixelsTest, LargeFogOutsideTheViewIsCulledAndStaleBoundsNeverCull) {
    AddTexture("VisionFog", kFogTexture);
    FogHost host;
    CVisFogManager manager(host);
    manager.Init();
    auto fog = manager.AddFog();
    // 110 x 110 cells far to the right of the view.
    ASSERT_TRUE(fog->SetArea(Grid(2000, 0, 110, 110)));
    manager.Segment();
    Begin();
    EXPECT_EQ(manager.Draw(device), 1);
    End();
    EXPECT_TRUE(fog->BoundsValid());
    EXPECT_EQ(manager.GetDrawnSprites(), 0u);
    // The area moves in front of the camera: the far cells fade and go, the
    // new one was added outside the old bounds, which no longer hold.
    ASSERT_TRUE(fog->SetArea(Grid(0, 0, 1, 1)));
    for (int i = 0; i < 8; ++i)
        manager.Segment();
    ASSERT_EQ(fog->Cells().size(), 1u);
    Begin();
    EXPECT_EQ(manager.Draw(device), 1);
    End();
    EXPECT_EQ(manager.GetDrawnSprites(), 1u);
    EXPECT_TRUE(Near(Pixel(80, 60), RgbOf(kFogTexture), 2));
}

// ---- rain and snow ----

constexpr std::uint32_t kWeatherTexture = 0xFFD0E8FFu;

// Looking along -y with z up, the world stretched across and upward so that
// one thin streak covers many pixels.
Matrix4 StreakView() {
    Matrix4 m;
    m.m[0] = 100.0f, m.m[1] = 0.0f, m.m[2] = 0.0f, m.m[3] = 0.0f;
    m.m[4] = 0.0f, m.m[5] = 0.0f, m.m[6] = 5.0f, m.m[7] = 0.0f;
    m.m[8] = 0.0f, m.m[9] = -1.0f, m.m[10] = 0.0f, m.m[11] = 0.0f;
    return m;
}

Matrix4 LevelView() {
    Matrix4 m;
    m.m[5] = 0.0f, m.m[6] = 1.0f;
    m.m[9] = -1.0f, m.m[10] = 0.0f;
    return m;
}

class WeatherPixelsTest : public EnvironmentDevice {};

TEST_F(WeatherPixelsTest, RainStreakRisesFromItsBaseTowardTheWind) {
    AddTexture("RainSnow", kWeatherTexture);
    CWeather weather;
    weather.Start(CWeather::kRain, 0.0f, 0.0f);
    PushView(StreakView());
    struct Case {
        float depth;
        int drawn;
    };
    // Nearer than 4 in transformed depth (about 10.2 units here) is left out.
    for (const Case c : {Case{20.0f, 1}, Case{14.0f, 1}, Case{8.0f, 0}}) {
        WeatherParticle p;
        p.position = Vector3{0.0f, -c.depth, 0.0f};
        p.rowOffset = -40;
        p.columnOffset = 0;
        Begin();
        EXPECT_EQ(weather.DrawRain(device, {p}), 1);
        End();
        EXPECT_EQ(weather.GetDrawnTriangles(), c.drawn) << c.depth;
        float bx, by, ax, ay;
        ScreenOf(p.position, bx, by);
        ScreenOf(Vector3{0.0f, -c.depth, 1.0f}, ax, ay);
        // Half way from the base's middle to the apex lies inside; as far
        // beyond the base on the other side lies outside.
        const int mx = int(std::lround((bx + ax) / 2)), my = int(std::lround((by + ay) / 2));
        const int ox = int(std::lround(bx - (ax - bx) / 2)), oy = int(std::lround(by - (ay - by) / 2));
        EXPECT_TRUE(Near(Pixel(mx, my), c.drawn ? RgbOf(kWeatherTexture) : RgbOf(kBackground))) << c.depth;
        EXPECT_TRUE(Near(Pixel(ox, oy), RgbOf(kBackground))) << c.depth;
        EXPECT_TRUE(Near(Pixel(5, 5), RgbOf(kBackground)));
    }
    PopView();
}

TEST_F(WeatherPixelsTest, SnowFlakeIsASmallTriangleAroundItsPosition) {
    AddTexture("RainSnow", kWeatherTexture);
    CWeather weather; // no curves made: the flake does not drift
    weather.Start(CWeather::kSnow, 0.0f, 0.0f);
    PushView(LevelView());
    WeatherParticle p;
    p.position = Vector3{0.0f, -2.0f, 0.0f};
    Begin();
    EXPECT_EQ(weather.DrawSnow(device, {p}), 1);
    End();
    EXPECT_EQ(weather.GetDrawnTriangles(), 1);
    float x, y;
    ScreenOf(p.position, x, y);
    EXPECT_TRUE(Near(Pixel(int(x), int(y)), RgbOf(kWeatherTexture)));
    EXPECT_TRUE(Near(Pixel(int(x) + 20, int(y)), RgbOf(kBackground)));
    EXPECT_TRUE(Near(Pixel(int(x), int(y) + 20), RgbOf(kBackground)));
    // Behind the camera: clipped away.
    p.position = Vector3{0.0f, 2.0f, 0.0f};
    Begin();
    EXPECT_EQ(weather.DrawSnow(device, {p}), 1);
    End();
    EXPECT_EQ(weather.GetDrawnTriangles(), 0);
    PopView();
}

class FixedWorld final : public IWeatherWorld {
public:
    int GetTickCount() override { return tick; }
    float GetClientTime() override { return float(tick) + 0.5f; }
    Vector3 GetCameraPosition() override { return camera; }
    int tick = 0;
    Vector3 camera{0.0f, 0.0f, 20.0f};
};

TEST_F(WeatherPixelsTest, DrawRunsTheFadeAndDrawsTheFieldOfTheMode) {
    AddTexture("RainSnow", kWeatherTexture);
    FixedWorld world;
    CWeather weather;
    weather.Init();
    Begin();
    EXPECT_EQ(weather.Draw(device), 0); // no world
    weather.SetWorld(&world);
    EXPECT_EQ(weather.Draw(device), 1); // clear
    EXPECT_EQ(weather.GetDrawnTriangles(), 0);
    End();
    struct Case {
        int mode;
        int tick;
        int intensity;
    };
    // Over 100 ticks: half way the cosine ramp gives 32 of 64.
    weather.Start(CWeather::kRain, 100.0f, 0.0f);
    EXPECT_EQ(catalog.types["RainSnow"], 6);
    for (const Case c : {Case{CWeather::kRain, 50, 32}, Case{CWeather::kRain, 150, 64}}) {
        world.tick = c.tick;
        Begin();
        EXPECT_EQ(weather.Draw(device), 1);
        End();
        EXPECT_EQ(weather.GetIntensity(), c.intensity);
        EXPECT_EQ(weather.GetMode(), c.mode);
        EXPECT_GT(weather.GetDrawnTriangles(), 0);
        std::vector<WeatherParticle> field;
        weather.BuildField(world.camera, world.GetClientTime(), field);
        EXPECT_LE(weather.GetDrawnTriangles(), int(field.size()));
    }
    // Fading out: drawn until the end, then clear and nothing drawn.
    weather.Start(CWeather::kClear, 10.0f, 150.0f);
    world.tick = 161;
    Begin();
    EXPECT_EQ(weather.Draw(device), 1);
    End();
    EXPECT_EQ(weather.GetMode(), CWeather::kClear);
    weather.Reset();
    EXPECT_EQ(weather.GetWorld(), nullptr);
    EXPECT_EQ(catalog.named["RainSnow"]->references, 0);
}

} // namespace
