// The cursor drawn by the render device on the software OpenGL driver: each
// frame of a shape is a quad in the frame being made, black transparent,
// read back from the render surface.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/display.h"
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

TEST_F(RenderCursorHostTest, ModeTwosThreadShowsTheKeptFrameWithTheCursorAtItsNewPlace) {
    // The thread shows frames in a window of their own, which the main
    // context never draws to (some systems let one thread at a time draw to
    // a window); the frames come from the device's frame as in the program.
    std::string error;
    std::unique_ptr<platform::DisplayWindow> shown =
        platform::DisplayWindow::Create("cursor thread", 800, 600, false, &error);
    ASSERT_NE(shown, nullptr) << error;
    // The pointer changes as one point.
    std::mutex pointerLock;
    CursorPoint pointer{100, 100};
    const auto moveTo = [&](int x, int y) {
        std::lock_guard<std::mutex> hold(pointerLock);
        pointer = CursorPoint{x, y};
    };
    CRenderCursorHost host(
        &device_, shown->NativeHandle(),
        [this](const std::string& name) {
            auto it = pictures_.find(name);
            return it == pictures_.end() ? std::vector<std::uint8_t>{} : it->second;
        },
        [&] {
            std::lock_guard<std::mutex> hold(pointerLock);
            return pointer;
        });
    // The thread ends before the host goes, whatever the test's outcome.
    struct StopCursor {
        ~StopCursor() { GetMouseCursor().Shutdown(); }
    } stopCursor;
    ASSERT_EQ(CreateMouseCursors(&host, true, nullptr, false, false), 1);
    ASSERT_EQ(GetMouseCursor().GetMode(), 2);
    ASSERT_TRUE(GetMouseCursor().IsThreadRunning());
    // A frame kept without the cursor; the frame itself gets the cursor.
    GetMouseCursor().Lock();
    Frame();
    GetMouseCursor().Unlock();
    ExpectShapeAt(100, 100, writers::CursorColour(0, 0));
    // The pointer moves twice with no frame rendered: the thread shows it.
    // The thread presents at every step in which the pointer moved or the
    // shape's animation stepped, and reads the pointer as a step begins: a
    // present counted when the move is made may have read the old place,
    // the next one read the new.
    const auto moveAndWait = [&](int x, int y) {
        moveTo(x, y);
        const int count = host.GetThreadPresents() + 2;
        for (int i = 0; i < 300 && host.GetThreadPresents() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return host.GetThreadPresents() >= count;
    };
    ASSERT_TRUE(moveAndWait(300, 200));
    ASSERT_TRUE(moveAndWait(500, 400));
    // The thread lets go of its context when it ends; then the window shows
    // the kept frame with the cursor at its newest place, and nothing of it
    // where it was before.
    GetMouseCursor().Shutdown();
    platform::DisplayResult r = 0;
    std::unique_ptr<platform::DisplayDevice> reader = platform::DisplayDevice::Create(nullptr, &r);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->SetCooperation(shown.get(), false), platform::kDisplayOk);
    platform::SurfaceDesc d;
    d.flags = platform::kDescCaps;
    d.caps = platform::kCapsPrimary;
    std::shared_ptr<platform::Surface> window;
    ASSERT_EQ(reader->CreateSurface(d, &window), platform::kDisplayOk);
    platform::PixelView view;
    ASSERT_EQ(window->Lock(nullptr, platform::kLockReadOnly, &view, nullptr), platform::kDisplayOk);
    const auto at = [&view](int x, int y) {
        return platform::UnpackColour(view.format, view.Get(x, y)) & 0xFFFFFFu;
    };
    const std::uint32_t colour = writers::CursorColour(0, 0) & 0xFFFFFFu;
    struct Case {
        int x, y;
        std::uint32_t expected;
    };
    const Case cases[] = {{500, 400, colour},      {502, 410, colour},      {523, 423, colour},
                          {520, 405, kBackground}, {499, 405, kBackground}, {524, 424, kBackground},
                          {100, 100, kBackground}, {110, 120, kBackground}, {300, 200, kBackground},
                          {310, 220, kBackground}, {0, 0, kBackground},     {799, 599, kBackground}};
    for (const Case& c : cases)
        EXPECT_EQ(at(c.x, c.y), c.expected) << c.x << "," << c.y;
    window->Unlock();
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
