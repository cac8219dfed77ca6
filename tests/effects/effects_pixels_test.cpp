// The effects drawn by the render device on the software OpenGL driver: a
// bolt's ribbon covers its path, a hit number lands where it has risen to,
// faded as it should, particle sprites on units show their atlas, and a zone
// exit's motes cover its rotated rectangle, white or reddish.
#include <cmath>

#include <gtest/gtest.h>

#include "effects/flying_hit_points.h"
#include "effects/lightning.h"
#include "effects/particle_manager.h"
#include "effects_fakes.h"
#include "models/figure.h"
#include "platform/device_3d.h"
#include "terrain/environment_device.h"
#include "writers/effects_writer.h"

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

// A named atlas of 4 x 4 cells, each of its own colour (the sample data's
// effect atlases), 64 pixels a side, row 0 at the top as the packs hold it.
void AddAtlas(CD3DVisualizator& device, ColourCatalog& catalog, const std::string& name) {
    auto handle = std::make_unique<ColourTexture>();
    handle->name = name;
    handle->texture = std::make_unique<CTexture>();
    CDXDirect3DDevice* d3d = device.GetDirect3DDevice();
    platform::SurfacePixelFormat format;
    ASSERT_TRUE(d3d->FindTextureFormat(kTextureCode8888, &format));
    handle->texture->SetPixelFormat(format);
    MmpHeader header;
    header.width = header.height = 64;
    header.levelCount = 1;
    ASSERT_EQ(handle->texture->CreateSurface(d3d, header), 1);
    platform::Surface* surface = handle->texture->GetSurface()->GetSurface();
    platform::PixelView view;
    ASSERT_EQ(surface->Lock(nullptr, 0, &view, nullptr), platform::kDisplayOk);
    const std::vector<std::uint32_t> pixels = effectswriter::AtlasPixels(64);
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x)
            view.Set(x, y, pixels[std::size_t(y) * 64 + std::size_t(x)]);
    ASSERT_EQ(surface->Unlock(), platform::kDisplayOk);
    catalog.named[name] = std::move(handle);
}

TEST_F(EffectsPixelsTest, AlphaAndAdditiveSpritesShowTheirAtlasCellsWhereTheTickHasTakenThem) {
    AddAtlas(device, catalog, "TendriSmoke");
    AddAtlas(device, catalog, "Healing");
    // A quarter of the tick has passed: each sprite stands a quarter of the
    // way from where the tick started it to where it ended, shows the frame
    // it had at the start, and the alpha one fades in from 0 to 255 (63).
    world.interpolation = 0.25f;
    struct Sprite {
        int type, frame;
        Vector3 from, to;
        std::uint32_t fromColour, toColour;
    };
    const Sprite sprites[2] = {
        {8193, 5, Vector3{-1.6f, 0.5f, -5.0f}, Vector3{0.8f, 0.5f, -5.0f}, 0x00FFFFFFu, 0xFFFFFFFFu},
        {8198, 10, Vector3{1.6f, -0.5f, -5.0f}, Vector3{-0.8f, -0.5f, -5.0f}, 0xFFFFFFFFu, 0xFFFFFFFFu}};
    CParticle* emitters[2] = {};
    for (int i = 0; i < 2; ++i) {
        CParticle* e = particles.CreateParticle(sprites[i].type);
        ASSERT_NE(e, nullptr);
        e->localPosition = Vector3{0.0f, 0.0f, -5.0f};
        e->SetCarrier(nullptr);
        ParticleRecord* p = particles.AllocParticle();
        p->position = sprites[i].from;
        p->size = 0.4f;
        p->frame = sprites[i].frame;
        p->colour = sprites[i].fromColour;
        e->AddParticle(*p);
        p->position = sprites[i].to;
        p->colour = sprites[i].toColour;
        p->frame = sprites[i].frame + 1;
        emitters[i] = e;
    }
    ASSERT_EQ(emitters[0]->additive, 0);
    ASSERT_EQ(emitters[1]->additive, 1);
    Begin();
    BlendStates(true);
    EXPECT_EQ(particles.DrawAll(device), 1);
    End();
    const Rgb background = RgbOf(kBackground);
    auto at = [&](const Vector3& p) {
        float x = 0, y = 0;
        ScreenOf(p, x, y);
        return Pixel(int(std::lround(x)), int(std::lround(y)));
    };
    // The stored cell a frame's rectangle covers: the device reads v = 0 at
    // the picture's first stored row, so the frames' rows, laid from v = 1
    // down, run from the last stored row up (frame 5 is stored cell 9).
    auto storedCell = [](const CParticle& e, int frame) {
        const FrameRect& r = e.frames[std::size_t(frame)];
        const int column = int(std::floor((r.r[0] + r.r[2]) * 0.5f * 4.0f));
        const int row = int(std::floor((r.r[1] + r.r[3]) * 0.5f * 4.0f));
        return row * 4 + column;
    };
    ASSERT_EQ(storedCell(*emitters[0], 5), 9);
    // The alpha sprite: its cell over the background at alpha 63.
    const Rgb first = RgbOf(effectswriter::CellColour(storedCell(*emitters[0], 5)));
    EXPECT_TRUE(Near(at(Vector3{-1.0f, 0.5f, -5.0f}), Blend(first, background, 63), 3));
    // The additive one: its cell added to the background.
    const Rgb cell = RgbOf(effectswriter::CellColour(storedCell(*emitters[1], 10)));
    const Rgb added{std::min(255, cell.r + background.r), std::min(255, cell.g + background.g),
                    std::min(255, cell.b + background.b)};
    EXPECT_TRUE(Near(at(Vector3{1.0f, -0.5f, -5.0f}), added, 3));
    // Where the tick ended them nothing is drawn yet.
    EXPECT_TRUE(Near(at(sprites[0].to), background));
    EXPECT_TRUE(Near(at(sprites[1].to), background));
    for (CParticle* e : emitters)
        e->Kill();
}

int g_updates = 0;
int CountedKeep(CParticle&, ParticleRecord&) {
    ++g_updates;
    return 1;
}

TEST_F(EffectsPixelsTest, AnEmitterOutOfViewForMoreThanFiftySixPassesSleepsUntilItIsSeenAgain) {
    AddTexture("TendriSmoke", 0xFFFFFFFFu);
    CParticle* e = particles.CreateParticle(8193);
    ASSERT_NE(e, nullptr);
    e->localPosition = Vector3{0.0f, 0.0f, -5.0f};
    e->SetCarrier(nullptr);
    e->SetFlag(CParticle::kEmitting, false);
    e->SetFlag(CParticle::kKeepAlive | CParticle::kMaySleep, true);
    e->onUpdate = CountedKeep;
    ParticleRecord* p = particles.AllocParticle();
    p->position = Vector3{0.0f, 0.0f, -5.0f};
    p->size = 0.4f;
    p->colour = 0xFFFFFFFFu;
    e->AddParticle(*p);
    g_updates = 0;
    e->Segment();
    ASSERT_EQ(g_updates, 1);
    // The view turned away: the sprite lies far off to the side.
    Matrix4 away;
    away(0, 3) = 1000.0f;
    PushView(away);
    for (int pass = 1; pass <= 57; ++pass) {
        EXPECT_EQ(particles.DrawAll(device), 1);
        EXPECT_EQ(e->unseenDraws, pass);
        // 56 passes out of view still tick; the 57th puts it to sleep.
        e->Segment();
        EXPECT_EQ(g_updates, pass < 57 ? 1 + pass : 57) << pass;
    }
    e->Segment();
    EXPECT_EQ(g_updates, 57);
    PopView();
    // Seen again: the count starts over and the ticks come back.
    Begin();
    BlendStates(true);
    EXPECT_EQ(particles.DrawAll(device), 1);
    End();
    EXPECT_EQ(e->unseenDraws, 0);
    e->Segment();
    EXPECT_EQ(g_updates, 58);
    // A hidden emitter keeps its count and draws nothing.
    PushView(away);
    particles.DrawAll(device);
    PopView();
    e->SetFlag(CParticle::kHidden, true);
    particles.DrawAll(device);
    EXPECT_EQ(e->unseenDraws, 1);
    e->Kill();
}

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

// The device's picture in one read, row by row.
std::vector<Rgb> Picture(CD3DVisualizator& device, int width, int height) {
    platform::Surface* render = device.GetDirect3DDevice()->GetRenderSurface()->GetSurface();
    platform::PixelView view;
    std::vector<Rgb> out;
    EXPECT_EQ(render->Lock(nullptr, platform::kLockReadOnly, &view, nullptr), platform::kDisplayOk);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.push_back(RgbOf(platform::UnpackColour(view.format, view.Get(x, y))));
    render->Unlock();
    return out;
}

// Whether (x, y) lies inside the convex screen polygon (either winding).
bool InsideConvex(const std::vector<std::pair<float, float>>& poly, float x, float y) {
    int sign = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const auto& [ax, ay] = poly[i];
        const auto& [bx, by] = poly[(i + 1) % poly.size()];
        const float cross = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
        const int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
        if (s != 0 && sign != 0 && s != sign)
            return false;
        if (s != 0)
            sign = s;
    }
    return true;
}

TEST_F(EffectsPixelsTest, ZoneExitMotesStayInsideTheirArea) {
    AddTexture("ZoneExit", 0xFFFFFFFFu);
    world.surface = [](float, float) { return -12.0f; };
    const float angle = 0.5f, w = 2.0f, h = 1.5f;
    CParticle* exit = particles.CreateParticle(8248);
    exit->localPosition = Vector3{0.0f, 0.0f, 0.0f};
    exit->SetCarrier(nullptr);
    exit->areaHalfWidth = w;
    exit->areaHalfDepth = h;
    exit->areaCos = std::cos(angle);
    exit->areaSin = std::sin(angle);
    // The screen outline of the area, widened by the largest mote, at the
    // height the motes rise to (nearer the eye, so the widest).
    auto outline = [&](float margin) {
        std::vector<std::pair<float, float>> poly;
        for (const auto& [a, b] : {std::pair{1.0f, 1.0f}, {-1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}}) {
            const float ww = w + margin, hh = h + margin;
            const Vector3 corner{a * ww * exit->areaCos - b * hh * exit->areaSin,
                                 b * hh * exit->areaCos + a * ww * exit->areaSin, -11.0f};
            float x = 0, y = 0;
            ScreenOf(corner, x, y);
            EXPECT_TRUE(x > 0 && x < 160 && y > 0 && y < 120) << x << " " << y;
            poly.emplace_back(x, y);
        }
        return poly;
    };
    const Rgb background = RgbOf(kBackground);
    for (bool red : {false, true}) {
        exit->auxVector = Vector3{red ? 1.0f : 0.0f, 0.0f, 0.0f};
        for (int tick = 0; tick < 20; ++tick)
            exit->Segment();
        ASSERT_GT(exit->GetLiveCount(), 30);
        Begin();
        BlendStates(true);
        EXPECT_EQ(particles.DrawAll(device), 1);
        End();
        const std::vector<Rgb> picture = Picture(device, 160, 120);
        const auto wide = outline(0.2f);
        int inside = 0, outside = 0, reddish = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) {
                const Rgb got = picture[std::size_t(y * 160 + x)];
                if (Near(got, background, 3))
                    continue;
                if (InsideConvex(wide, float(x) + 0.5f, float(y) + 0.5f))
                    ++inside;
                else
                    ++outside;
                reddish += got.r - background.r > 2 * (got.g - background.g) + 4 ? 1 : 0;
            }
        EXPECT_GT(inside, 20) << red;
        EXPECT_EQ(outside, 0) << red;
        if (red) {
            EXPECT_GT(reddish, inside * 9 / 10);
        } else {
            EXPECT_LT(reddish, inside / 10);
        }
    }
}

} // namespace
