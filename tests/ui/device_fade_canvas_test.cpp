// The fade over a real frame: the render device blends its rectangle into
// the frame of the 3D pass, and leaves the device's states as it found them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "render/d3d_visualizator.h"
#include "render/device_fixture.h"
#include "services/settings.h"
#include "ui/device_fade_canvas.h"
#include "ui/screen_fade.h"

namespace {

// Time stands still until a test adds to `now`, so a fade's age is exactly what the test says it
// is.
struct FakeClock : IFadeClock {
    std::uint32_t now = 1000;
    std::uint32_t Now() override { return now; }
};

class DeviceFadeCanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler installed before is kept and put back in TearDown, so that later tests do
        // not inherit the throwing one.
        previous_ = SetFatalHandler(ThrowingFatalHandler);
        ASSERT_NE(testdevice::SharedWindow(), nullptr);
        SetGraphics3DSource(nullptr);
        CSettings settings;
        settings.fullScreen = 0;
        settings.videoWidth = 160;
        settings.videoHeight = 120;
        settings.videoColorDepth = 32;
        settings.drawingTarget = -1;
        device_.Create(testdevice::SharedWindow(), settings);
        device_.SetFlags(device_.GetFlags() | kDeviceActive);
        // The frame starts white, so black blended over it at alpha a leaves 255 * (1 - a) in
        // every channel, and a pixel's grey shows how far the fade has come.
        device_.SetClearColor(0x00FFFFFFu);
        ASSERT_NE(device_.GetDirect3DDevice(), nullptr);
    }
    void TearDown() override {
        // The device goes first, so a fatal error raised while it is destroyed still reaches the
        // throwing handler.
        device_.Destroy();
        SetFatalHandler(previous_);
    }

    // One frame: cleared to white, then the fade drawn in the scene.
    void Frame(CScreenFade& fade) {
        // A failed ASSERT returns from this helper alone; the calling test carries on with its own
        // checks.
        ASSERT_EQ(device_.BeginScene(), 1);
        fade.Draw(canvas_);
        ASSERT_EQ(device_.EndScene(), 1);
    }
    // Reads the render surface after the scene has ended. The colour is unpacked through the
    // surface's own format and the alpha masked off, so the tests compare plain RGB. The lock is
    // checked with EXPECT because ASSERT can't be used in a function that returns a value.
    std::uint32_t Pixel(int x, int y) {
        platform::Surface* render = device_.GetDirect3DDevice()->GetRenderSurface()->GetSurface();
        platform::PixelView view;
        EXPECT_EQ(render->Lock(nullptr, platform::kLockReadOnly, &view, nullptr), platform::kDisplayOk);
        const std::uint32_t rgb = platform::UnpackColour(view.format, view.Get(x, y)) & 0xFFFFFF;
        render->Unlock();
        return rgb;
    }
    std::uint32_t State(platform::RenderState state) {
        std::uint32_t value = 0;
        device_.GetDirect3DDevice()->GetDevice3D()->GetRenderState(state, &value);
        return value;
    }

    FatalHandler previous_ = nullptr;
    CD3DVisualizator device_;
    CDeviceFadeCanvas canvas_{[this] { return &device_; }};
};

TEST_F(DeviceFadeCanvasTest, TheFadeDarkensTheWholeViewportByItsAlpha) {
    // The starting values differ from the expected ones, so a value GetViewport failed to set
    // would show.
    int x = -1, y = -1, width = 0, height = 0;
    canvas_.GetViewport(x, y, width, height);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 120);

    FakeClock clock;
    struct Row {
        const char* what;
        bool start;
        int duration;
        std::uint32_t elapsed;
        int level; // expected grey of every channel
    };
    // Halfway to black leaves 255 * 0.5, about 128, and a quarter leaves 255 * 0.75, about 192. A
    // negative duration runs the other way, from black to clear: -1000 is half dark after 500 and
    // gone after 1500. A duration of 0 is black at once.
    for (const Row& row :
         {Row{"not started", false, 1000, 0, 255}, Row{"half way to black", true, 1000, 500, 128},
          Row{"a quarter", true, 1000, 250, 192}, Row{"black at once", true, 0, 0, 0},
          Row{"to black and staying", true, 100, 5000, 0}, Row{"from black, half way", true, -1000, 500, 128},
          Row{"from black, over", true, -1000, 1500, 255}}) {
        SCOPED_TRACE(row.what);
        // A new fade for each row, but the same clock running on: what counts is the time added
        // after Start, not the clock's value.
        CScreenFade fade(&clock);
        if (row.start)
            fade.Start(row.duration);
        clock.now += row.elapsed;
        Frame(fade);
        // Two opposite corners and the middle. (159, 119) is the last pixel of the 160 x 120
        // frame, so a rectangle one pixel short would be caught.
        for (const auto& [px, py] : {std::pair{0, 0}, std::pair{159, 119}, std::pair{80, 60}}) {
            const std::uint32_t rgb = Pixel(px, py);
            for (int shift : {0, 8, 16})
                EXPECT_LE(std::abs(static_cast<int>((rgb >> shift) & 0xFF) - row.level), 1)
                    << px << "," << py << " " << std::hex << rgb;
        }
    }
}

TEST_F(DeviceFadeCanvasTest, TheDevicesStatesAreAsTheyWereAfterTheFade) {
    using platform::RenderState;
    const RenderState watched[] = {RenderState::AlphaBlend, RenderState::AlphaTest, RenderState::SourceBlend,
                                   RenderState::DestBlend, RenderState::ZEnable, RenderState::AlphaRef};
    // The size must match the list of watched states, and both loops below run to the same number.
    std::uint32_t before[6];
    for (int i = 0; i < 6; ++i)
        before[i] = State(watched[i]);
    FakeClock clock;
    CScreenFade fade(&clock);
    fade.Start(1000);
    // 700 of 1000 leaves the fade partly through, so it really blends and has states to put back.
    clock.now += 700;
    Frame(fade);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(State(watched[i]), before[i]) << static_cast<int>(watched[i]);

    // A draw after the fade still passes the game's alpha test as before: an
    // opaque rectangle drawn with the device's own states is black.
    ASSERT_EQ(device_.BeginScene(), 1);
    device_.GetDirect3DDevice()->ApplyStageZeroBlock(kBlockModulateDiffuse);
    // Both calls report success, but only the first rectangle, drawn with -1, turns its pixels
    // black. The one drawn with 100 leaves the white frame as it was.
    EXPECT_EQ(device_.DrawRect(10, 10, 20, 20, -1, false), 1);
    EXPECT_EQ(device_.DrawRect(30, 10, 40, 20, 100, false), 1);
    ASSERT_EQ(device_.EndScene(), 1);
    EXPECT_EQ(Pixel(15, 15), 0x000000u);
    EXPECT_EQ(Pixel(35, 15), 0xFFFFFFu);
}

TEST_F(DeviceFadeCanvasTest, WithoutADeviceNothingIsDrawnAndTheViewportIsTheVirtualScreen) {
    CDeviceFadeCanvas none([] { return static_cast<CD3DVisualizator*>(nullptr); });
    int x = 5, y = 5, width = 0, height = 0;
    none.GetViewport(x, y, width, height);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    // Nothing is checked after these two calls: the test passes if they return without reaching
    // for a device.
    none.SetZBufferEnabled(false);
    none.FillRect(0, 0, 800, 600, 0xFF000000u);
}

} // namespace
