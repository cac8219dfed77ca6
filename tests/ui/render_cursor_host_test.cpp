// The cursor drawn by the render device on the software OpenGL driver: each
// frame of a shape is a quad in the frame being made, black transparent,
// read back from the render surface.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "platform/pixel_surface.h"
#include "render/d3d_visualizator.h"
#include "render/device_fixture.h"
#include "render/texture_fakes.h"
#include "render/texture_manager.h"
#include "services/log_channels.h"
#include "services/settings.h"
#include "test_support.h"
#include "ui/mouse_cursor.h"
#include "ui/render_cursor_host.h"
#include "writers/cursor_writer.h"
#include "writers/figure_writer.h"
#include "writers/res_writer.h"
#include "writers/sample_textures.h"

namespace {

constexpr std::uint32_t kBackground = 0x00203040u;

class RenderCursorHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = SetFatalHandler(ThrowingFatalHandler);
        ASSERT_NE(testdevice::SharedWindow(), nullptr);
        SetGraphics3DSource(nullptr);
        CSettings settings;
        settings.fullScreen = 0;
        settings.videoWidth = 800;
        settings.videoHeight = 600;
        settings.videoColorDepth = 32;
        settings.drawingTarget = -1;
        device_.Create(testdevice::SharedWindow(), settings);
        device_.SetFlags(device_.GetFlags() | kDeviceActive);
        device_.SetClearColor(kBackground);
        for (int i = 0; i < writers::kCursorPictureCount; ++i)
            pictures_[std::string("cursor_") + writers::CursorShapeName(i) + ".mmp"] =
                writers::BuildCursorPicture(writers::CursorPixels(i, 32),
                                            std::uint32_t(writers::CursorFrameCount(i) * 32), 32);
        host_ = std::make_unique<CRenderCursorHost>(
            &device_, nullptr,
            [this](const std::string& name) {
                auto it = pictures_.find(name);
                return it == pictures_.end() ? std::vector<std::uint8_t>{} : it->second;
            },
            [this] { return pointer_; });
    }
    void TearDown() override {
        GetMouseCursor().Shutdown();
        host_.reset();
        device_.Destroy();
        SetFatalHandler(previous_);
    }

    // A cleared frame with the cursor drawn into it.
    void Frame() {
        ASSERT_EQ(device_.BeginScene(), 1);
        device_.Clear();
        ASSERT_EQ(device_.EndScene(), 1);
        GetMouseCursor().DrawToFrame();
    }
    std::uint32_t Pixel(int x, int y) {
        platform::Surface* render = device_.GetDirect3DDevice()->GetRenderSurface()->GetSurface();
        platform::PixelView view;
        EXPECT_EQ(render->Lock(nullptr, platform::kLockReadOnly, &view, nullptr), platform::kDisplayOk);
        const std::uint32_t argb = platform::UnpackColour(view.format, view.Get(x, y)) & 0xFFFFFFu;
        render->Unlock();
        return argb;
    }
    // The wedge of the writers' pictures: x <= y in the top three quarters.
    void ExpectShapeAt(int left, int top, std::uint32_t colour) {
        struct Case {
            int dx, dy;
            bool drawn;
        };
        const Case cases[] = {{0, 0, true},   {2, 10, true},  {23, 23, true}, {0, 23, true},
                              {20, 5, false}, {2, 30, false}, {31, 0, false}, {-1, 5, false},
                              {5, -1, false}, {24, 24, false}};
        for (const Case& c : cases) {
            const int x = left + c.dx, y = top + c.dy;
            if (x < 0 || y < 0 || x >= 800 || y >= 600)
                continue;
            EXPECT_EQ(Pixel(x, y), c.drawn ? (colour & 0xFFFFFFu) : kBackground) << x << "," << y;
        }
    }

    FatalHandler previous_ = nullptr;
    CD3DVisualizator device_;
    std::map<std::string, std::vector<std::uint8_t>> pictures_;
    std::unique_ptr<CRenderCursorHost> host_;
    CursorPoint pointer_{100, 100};
};

TEST_F(RenderCursorHostTest, TheFrameShowsTheShapeAtThePointerWithBlackTransparent) {
    ASSERT_EQ(CreateMouseCursors(host_.get(), false, nullptr, false, false), 1);
    EXPECT_EQ(GetMouseCursor().GetShapeCount(), 25);
    Frame();
    ExpectShapeAt(100, 100, writers::CursorColour(0, 0));
    // Cut at the right and bottom edges.
    pointer_ = CursorPoint{790, 590};
    Frame();
    ExpectShapeAt(790, 590, writers::CursorColour(0, 0));
    // The hot spot: "cursor_scroll_r" is placed 32 left and 16 up of the point.
    GetMouseCursor().SetShape(7);
    pointer_ = CursorPoint{400, 300};
    Frame();
    ExpectShapeAt(368, 284, writers::CursorColour(7, 0));
    // Hidden: the frame stays as it was drawn.
    GetMouseCursor().SetVisible(false);
    Frame();
    EXPECT_EQ(Pixel(370, 294), kBackground);
}

TEST_F(RenderCursorHostTest, AThreadedCursorWithoutItsOwnContextRunsInModeOneAndSaysSo) {
    std::ostringstream log;
    SetConsoleMirror(&log);
    ASSERT_EQ(CreateMouseCursors(host_.get(), true, nullptr, false, false), 1);
    SetConsoleMirror(nullptr);
    EXPECT_EQ(GetMouseCursor().GetMode(), 1);
    EXPECT_FALSE(GetMouseCursor().IsThreadRunning());
    EXPECT_NE(log.str().find("drawn with each frame"), std::string::npos) << log.str();
    Frame();
    ExpectShapeAt(100, 100, writers::CursorColour(0, 0));
}

TEST_F(RenderCursorHostTest, LaterFramesOfAShapeComeFromTheirPartOfThePicture) {
    ASSERT_EQ(CreateMouseCursors(host_.get(), false, nullptr, false, false), 1);
    const CCursorShape* wait = GetMouseCursor().GetShape(3);
    ASSERT_NE(wait, nullptr);
    ASSERT_EQ(wait->frameCount, 3);
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(device_.BeginScene(), 1);
        device_.Clear();
        ASSERT_EQ(device_.EndScene(), 1);
        ASSERT_TRUE(host_->DrawShapeFrame(*wait, frame, 200, 150));
        ExpectShapeAt(200, 150, writers::CursorColour(3, frame));
    }
}

} // namespace

namespace {

// The sample data's texture pack holds the normal set: every shape loads
// through the texture manager's packs.
TEST(CursorPictures, TheSampleTexturePackHoldsTheNormalSet) {
    testsupport::TempDir dir;
    writers::WriteSampleTexturePacks(dir.path().string() + "/res");
    reswriter::ResPackWriter menus;
    menus.Add("menus.reg", figurewriter::WriteMenuRects());
    menus.WriteFile(dir.path().string() + "/res/menus.res");
    texturetest::FakeTextureSettings settings;
    settings.workPath = dir.path().string() + "/work/";
    settings.resourcesPath = dir.path().string() + "/res/";
    CTextureManager textures(&settings);
    ASSERT_EQ(textures.Create(nullptr), 1);
    const CRenderCursorHost::PictureSource source = CRenderCursorHost::PicturesFrom(&textures);
    EXPECT_EQ(source("cursor_wait.mmp").size(), 76u + 96u * 32u * 4u);
    EXPECT_TRUE(source("sm_cursor_wait.mmp").empty());
    EXPECT_TRUE(source("missing.mmp").empty());
    // Every shape of the normal set is a row of whole frames.
    CRenderCursorHost host(nullptr, nullptr, source, [] { return CursorPoint{}; });
    CMouseCursor cursor;
    cursor.Init(&host, 1, nullptr, false);
    for (const CursorShapeEntry& e : kCursorShapes) {
        const int index = cursor.AddShape((std::string("cursor_") + e.name).c_str(), e.hotX, e.hotY, false);
        EXPECT_GT(cursor.GetShape(index)->frameCount, 0) << e.name;
    }
    cursor.Shutdown();
}

} // namespace
