// The minimap drawn on the software OpenGL driver over the sample texture
// pack, whose first game zone's map picture has one colour per quadrant:
// the quadrants around the centre at zoom 1 and 2, the square map beyond the
// circle cut at the zone's edge, and the meshes rewritten in their own
// storage from frame to frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "minimap_world_fake.h"
#include "models/interface_figure.h"
#include "render/camera.h"
#include "render/d3d_visualizator.h"
#include "render/device_fixture.h"
#include "services/settings.h"
#include "ui/ingame/minimap_panel.h"
#include "ui/interface3d.h"
#include "world/client_world_fixture.h"
#include "writers/sample_minimap_pictures.h"

namespace {

struct Rgb {
    int r, g, b;
};

class OpenGLBase : public ::testing::Test {
protected:
    void SetUp() override { SetGraphics3DSource(nullptr); }
};

class MinimapDrawTest : public clientworldtest::ClientWorldFixtureOn<OpenGLBase> {
protected:
    void SetUp() override {
        ClientWorldFixtureOn::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(testdevice::SharedWindow(), nullptr);
        CSettings video;
        video.fullScreen = 0;
        video.videoWidth = 800;
        video.videoHeight = 600;
        video.videoColorDepth = 32;
        video.drawingTarget = -1;
        device_.Create(testdevice::SharedWindow(), video);
        device_.SetFlags(device_.GetFlags() | kDeviceActive);
        device_.SetClearColor(0);
        ASSERT_EQ(device_.ResetView(ViewRect{0, 0, 800, 600}), 1);
        world->InitGraphics(device_.GetDirect3DDevice());
        CClientGraphics& graphics = world->GetGraphics();
        ui_.graphics.textures = graphics.GetTextureManager();
        ui_.graphics.materials = graphics.GetMaterialManager();
        ui_.graphics.figures = graphics.GetFigureManager();
        ui_.graphics.device = &device_;
        // The sample map list's first game zone: 8 x 8 sectors, 256 world units.
        fake_.zone = "Greenfold";
        fake_.zones["Greenfold"] = MinimapZone{8, 8, writers::kSampleMinimapPicture};
        fake_.camera = &camera_;
        camera_.Init();
    }
    void TearDown() override {
        panel_.reset();
        world.reset();
        device_.Destroy();
        ClientWorldFixtureOn::TearDown();
    }
    CMinimapPanel& Make(float zoom) {
        panel_ = std::make_unique<CMinimapPanel>(&ui_, nullptr, &fake_);
        panel_->Init(zoom, false);
        return *panel_;
    }
    void Draw() {
        ASSERT_EQ(device_.BeginScene(), 1);
        device_.Clear();
        platform::Device3D* d = device_.GetDirect3DDevice()->GetDevice3D();
        d->SetRenderState(platform::RenderState::CullMode, platform::rs::kCullNone);
        d->SetRenderState(platform::RenderState::AlphaTest, 0);
        device_.GetDirect3DDevice()->ApplyStageZeroBlock(kBlockModulateDiffuse);
        panel_->Draw3D(&device_);
        ASSERT_EQ(device_.EndScene(), 1);
    }
    Rgb Pixel(int x, int y) {
        platform::Surface* render = device_.GetDirect3DDevice()->GetRenderSurface()->GetSurface();
        platform::PixelView view;
        EXPECT_EQ(render->Lock(nullptr, platform::kLockReadOnly, &view, nullptr), platform::kDisplayOk);
        const std::uint32_t argb = platform::UnpackColour(view.format, view.Get(x, y));
        render->Unlock();
        return Rgb{int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF)};
    }
    // The picture's colour at `tint` of its brightness.
    static ::testing::AssertionResult Near(Rgb got, std::uint32_t want, float tint, int tolerance) {
        const Rgb w{int(std::lround((want >> 16 & 0xFF) * tint)), int(std::lround((want >> 8 & 0xFF) * tint)),
                    int(std::lround((want & 0xFF) * tint))};
        if (std::abs(got.r - w.r) <= tolerance && std::abs(got.g - w.g) <= tolerance &&
            std::abs(got.b - w.b) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "got " << got.r << "," << got.g << "," << got.b << " want "
                                             << w.r << "," << w.g << "," << w.b;
    }

    CD3DVisualizator device_;
    CInterface3D ui_;
    minimaptest::FakeMinimapWorld fake_;
    CCamera camera_;
    std::unique_ptr<CMinimapPanel> panel_;
};

TEST_F(MinimapDrawTest, TheCircleShowsTheQuadrantsAroundTheCentreAtZoomOneAndTwo) {
    using namespace writers;
    // Off the zone's centre, so that the zoom moves the quadrants' borders.
    camera_.MoveTarget(150.0f, 150.0f);
    struct Case {
        float zoom;
        int x, y;
        std::uint32_t colour;
    };
    // 20 pixels from the centre are 32 world units at zoom 1 and 16 at zoom 2.
    const Case cases[] = {
        {1, 680, 100, kMinimapSouthWest}, {1, 720, 60, kMinimapNorthEast},  {1, 680, 60, kMinimapNorthWest},
        {1, 720, 100, kMinimapSouthEast}, {2, 680, 100, kMinimapNorthEast}, {2, 720, 60, kMinimapNorthEast},
        {2, 660, 120, kMinimapSouthWest},
    };
    for (const Case& c : cases) {
        Make(c.zoom);
        Draw();
        EXPECT_TRUE(Near(Pixel(c.x, c.y), c.colour, 1.0f, 1)) << c.zoom << " at " << c.x << "," << c.y;
    }
    // Beyond the circle the square map shows the zone at zoom 1, darker;
    // north of the zone's edge only the backdrop is left.
    Make(2.0f);
    Draw();
    EXPECT_TRUE(Near(Pixel(625, 150), kMinimapSouthWest, 0.8f, 2));
    const Rgb outside = Pixel(625, 5);
    EXPECT_LT(outside.r + outside.g + outside.b, 16);
}

TEST_F(MinimapDrawTest, TheMeshesAreRewrittenInTheirOwnStorage) {
    camera_.MoveTarget(128.0f, 128.0f);
    MinimapUnit unit;
    unit.position = {128.0f, 128.0f, 0.0f};
    fake_.units[7] = unit;
    fake_.visible = {7, 7, 7};
    CMinimapPanel& p = Make(1.0f);
    CI3DFigure* circle = p.GetSprite(CMinimapPanel::kCircularMap);
    CI3DFigure* markers = p.GetSprite(CMinimapPanel::kMarkers);
    ASSERT_NE(circle, nullptr);
    ASSERT_NE(markers, nullptr);
    const void* circleData = circle->GetPositionArray().GetData();
    const int circleCapacity = circle->GetPositionArray().GetCapacity();
    const void* indexData = circle->GetIndexArray().GetData();
    const void* markerData = markers->GetPositionArray().GetData();
    ASSERT_EQ(p.GetPolygonSize(), 16);
    EXPECT_EQ(circle->GetTexCoordArray().GetSize(), 16);
    // The rim reaches 102.4 world units: a view that cuts off one rim point
    // at an edge gains two crossings there. Nothing to mark, then more.
    const struct {
        float x, y;
        std::size_t visible;
        int polygon;
    } frames[] = {{100, 100, 0, 18}, {-900, -900, 1, 0}, {128, 128, 3, 16}, {128, 100, 2, 17}};
    for (const auto& f : frames) {
        camera_.MoveTarget(f.x, f.y);
        fake_.visible.assign(f.visible, 7);
        p.Update();
        EXPECT_EQ(p.GetPolygonSize(), f.polygon);
        EXPECT_EQ(circle->visible, p.GetPolygonSize() >= 3 ? 1 : 0);
        if (p.GetPolygonSize() >= 3) {
            EXPECT_EQ(circle->GetTexCoordArray().GetSize(), p.GetPolygonSize());
            EXPECT_EQ(circle->GetIndexArray().GetSize(), 3 * (p.GetPolygonSize() - 2));
        }
        EXPECT_EQ(circle->GetPositionArray().GetData(), circleData);
        EXPECT_EQ(circle->GetPositionArray().GetCapacity(), circleCapacity);
        EXPECT_EQ(circle->GetIndexArray().GetData(), indexData);
        EXPECT_EQ(markers->GetPositionArray().GetData(), markerData);
        Draw();
    }
}

} // namespace

namespace {

// The turn about the screen axis that a sprite's orientation holds.
float ScreenTurn(const CI3DFigure& sprite) {
    const Quaternion& q = sprite.GetLocalOrientation();
    return 2.0f * std::atan2(q.z, q.w);
}

TEST_F(MinimapDrawTest, TheArrowsTurnWithTheCameraAndTheSlide) {
    camera_.MoveTarget(128.0f, 128.0f);
    // The camera's Z axis points east and down: the heading arrow turns by
    // atan2(-1, -0), a quarter turn back.
    Quaternion q;
    QuaternionFromAxisAngle(q, Vector3{0.0f, 1.0f, 0.0f}, 0.7f);
    camera_.SetLocalOrientation(q);
    Vector3 z;
    QuaternionAxisZ(z, q);
    ASSERT_GT(std::fabs(z.x), 0.5f);
    ASSERT_NEAR(z.y, 0.0f, 1e-6f);
    CMinimapPanel& p = Make(1.0f);
    CI3DFigure* heading = p.GetSprite(CMinimapPanel::kHeadingArrow);
    CI3DFigure* slide = p.GetSprite(CMinimapPanel::kSlideArrow);
    ASSERT_NE(heading, nullptr);
    ASSERT_NE(slide, nullptr);
    EXPECT_NEAR(std::remainder(ScreenTurn(*heading) - std::atan2(-p.GetHeadingX(), -p.GetHeadingY()),
                               2.0f * 3.14159265f),
                0.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(ScreenTurn(*heading)), 3.14159265f / 2.0f, 1e-4f);
    // The first update places the show/hide arrow: shown, it points one way
    // from beside the screen; hiding, the other way on the panel's left.
    ui_.SetFrameSeconds(0.0f);
    p.Update();
    float x = 0, y = 0;
    slide->GetScreenPosition(&x, &y, nullptr);
    EXPECT_NEAR(x, 850.0f, 0.01f);
    EXPECT_NEAR(y, 20.0f, 0.01f);
    EXPECT_NEAR(ScreenTurn(*slide), -3.14159265f / 2.0f, 1e-4f);
    p.ToggleSlide();
    ui_.SetFrameSeconds(0.1f);
    p.Update();
    slide->GetScreenPosition(&x, &y, nullptr);
    EXPECT_NEAR(x, 713.0f, 0.01f);
    EXPECT_NEAR(ScreenTurn(*slide), 3.14159265f / 2.0f, 1e-4f);
    // The panel's sprites move with the slide; the heading arrow too.
    heading->GetScreenPosition(&x, &y, nullptr);
    EXPECT_NEAR(x, 694.0f + static_cast<float>(p.GetSlide().offset), 0.01f);
    EXPECT_GT(p.GetSlide().offset, 0);
}

} // namespace
