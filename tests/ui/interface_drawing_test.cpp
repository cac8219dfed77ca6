/*
 * Draws stacked interface screens onto a plain surface and checks single pixels of the result. The
 * bottom screen fills the surface with one colour in the 3D pass and a menu fills a square in the
 * 2D pass, so a pixel tells which layer it came from. The fixture opens the surface, gives the
 * interface a hand-driven clock and a shell, and installs the bottom screen; the tests then
 * alternate stack changes with whole frames. What lies below a pushed menu stays visible as a
 * capture, which goes away when the stack is back to one screen.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "panel_fixture.h"
#include "ui/i3d_surface.h"
#include "ui/interface_screen.h"

namespace {

// Registered during static initialisation, so it is in place before the tests run. googletest owns
// the pointer from here on, which is why nothing deletes it.
[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new HeadlessDisplayEnvironment);

constexpr std::uint32_t kWorld = 0xFFC08040;
constexpr std::uint32_t kMenu = 0xFF20E020;

// Paints nothing and reports an empty viewport: the screens here fill the back surface directly,
// and the tests read their results from there.
class Canvas : public IFadeCanvas {
public:
    void GetViewport(int& x, int& y, int& w, int& h) override { x = y = w = h = 0; }
    void SetZBufferEnabled(bool) override {}
    void FillRect(int, int, int, int, std::uint32_t) override {}
};

class Clock : public IFadeClock {
public:
    std::uint32_t Now() override { return now; }
    // Moves only when a test adds to it, so real time has no influence on when the frame rate
    // panel refreshes.
    std::uint32_t now = 1000;
};

// The bottom screen paints the "world" in its 3D pass; a menu paints its
// own square in the 2D pass.
class WorldScreen : public CInterfaceScreen {
public:
    WorldScreen(CInterface3D* owner, platform::Surface* back) : CInterfaceScreen(owner), back_(back) {}
    void Init() override {}
    void Release() override {}
    int Draw3D(CVisualizator*) override {
        // A null rectangle fills the whole surface, so this pass erases whatever was painted
        // before it.
        back_->Fill(nullptr, platform::PackColour(back_->Format(), kWorld));
        return 1;
    }

private:
    platform::Surface* back_;
};

class MenuScreen : public CInterfaceScreen {
public:
    MenuScreen(CInterface3D* owner, platform::Surface* back, platform::PixelRect square)
        : CInterfaceScreen(owner), back_(back), square_(square) {}
    void Init() override {}
    void Release() override {}
    void Draw2D() override { back_->Fill(&square_, platform::PackColour(back_->Format(), kMenu)); }

private:
    platform::Surface* back_;
    platform::PixelRect square_;
};

class DrawingTest : public paneltest::PanelTest {
protected:
    class FrameShell : public paneltest::QuietShell {
    public:
        explicit FrameShell(DrawingTest& t) : t_(t) {}
        // Lets the interface have a complete frame drawn from inside one of its own calls. The
        // notice test calls no Frame between ShowNotice and its search for green pixels.
        void RenderFrame(bool) override { t_.Frame(); }

    private:
        DrawingTest& t_;
    };

    // Open has to come before SetScreen, because the bottom screen keeps the raw back_ pointer
    // taken here.
    void SetUp() override {
        ui_.SetClock(&clock_);
        Open(800, 600, &format_);
        ui_.Create(frameShell_, 800, 600, dir_.path().string());
        ui_.SetScreen(std::make_unique<WorldScreen>(&ui_, back_.get()));
    }
    // The 3D pass goes first: the world fills the whole surface and would otherwise wipe out what
    // the 2D pass had painted.
    void Frame() {
        ui_.Draw3D(canvas_);
        ui_.Draw2D();
    }
    // The weights 2, 4 and 1 add up to 7 of 16, so the result is darkened as well as grey. For
    // kWorld it is (2 * 192 + 4 * 128 + 64) / 16 = 60, and the multiplication repeats that byte in
    // all three channels: 0x3C3C3C.
    static std::uint32_t Grey(std::uint32_t argb) {
        const std::uint32_t g = (2 * ((argb >> 16) & 0xFF) + 4 * ((argb >> 8) & 0xFF) + (argb & 0xFF)) / 16;
        return g * 0x10101;
    }
    platform::SurfacePixelFormat format_ = platform::FormatX888();
    FrameShell frameShell_{*this};
    Canvas canvas_;
    Clock clock_;
};

TEST_F(DrawingTest, FirstLevelPushShowsTheGreyCaptureAndASecondShowsTheFirstMenuUngreyed) {
    Frame();
    EXPECT_EQ(BackPixel(400, 300), kWorld & 0xFFFFFF);
    ui_.PushScreen(std::make_unique<MenuScreen>(&ui_, back_.get(), platform::PixelRect{100, 100, 200, 200}),
                   true, true);
    EXPECT_EQ(ui_.GetCaptureState(), 2);
    ASSERT_EQ(ui_.GetThumbnail().size(), 256u * 192u);
    // The thumbnail is the ungreyed world, 5:6:5.
    const std::uint16_t world565 = ((0xC0 >> 3) << 11) | ((0x80 >> 2) << 5) | (0x40 >> 3);
    // Rows are 256 wide, so this is column 100 of row 100. The expected value is 24 << 11 | 32 <<
    // 5 | 8, or 0xC408.
    EXPECT_EQ(ui_.GetThumbnail()[100 * 256 + 100], world565);
    Frame();
    EXPECT_EQ(BackPixel(400, 300), Grey(kWorld));
    EXPECT_EQ(BackPixel(150, 150), kMenu & 0xFFFFFF);

    // A second menu over the first: the first shows behind it as it was.
    ui_.PushScreen(std::make_unique<MenuScreen>(&ui_, back_.get(), platform::PixelRect{500, 100, 600, 200}),
                   true, false);
    EXPECT_EQ(ui_.GetCaptureState(), 4);
    ASSERT_NE(ui_.GetPreviousCapture(), nullptr);
    EXPECT_TRUE(ui_.GetPreviousCapture()->IsStored());
    Frame();
    EXPECT_EQ(BackPixel(150, 150), kMenu & 0xFFFFFF); // from the capture, not greyed again
    // Greying the capture a second time would show here as a darker value: 60 * 7 / 16 gives 26,
    // not 60.
    EXPECT_EQ(BackPixel(400, 300), Grey(kWorld));
    EXPECT_EQ(BackPixel(550, 150), kMenu & 0xFFFFFF);

    // Closing it brings the grey first capture back.
    ui_.RequestPop(0);
    // RequestPop is followed by Update before anything is checked, since the request alone is not
    // expected to change the stack.
    ui_.Update();
    EXPECT_EQ(ui_.GetCaptureState(), 2);
    EXPECT_EQ(ui_.GetPreviousCapture(), nullptr);
    ASSERT_NE(ui_.GetCapture(), nullptr);
    EXPECT_FALSE(ui_.GetCapture()->IsStored());
    Frame();
    // This point was inside the second menu's square, so grey here shows that the square is gone
    // too.
    EXPECT_EQ(BackPixel(550, 150), Grey(kWorld));
    // Back at one screen: no capture, the world draws itself.
    ui_.RequestPop(0);
    ui_.Update();
    EXPECT_EQ(ui_.GetCaptureState(), 0);
    EXPECT_EQ(ui_.GetCapture(), nullptr);
    EXPECT_TRUE(ui_.GetThumbnail().empty());
    Frame();
    EXPECT_EQ(BackPixel(400, 300), kWorld & 0xFFFFFF);
}

TEST_F(DrawingTest, NonFirstLevelPushOverTheBottomShowsTheWorldUngreyedWithoutThumbnail) {
    Frame();
    ui_.PushScreen(std::make_unique<MenuScreen>(&ui_, back_.get(), platform::PixelRect{100, 100, 200, 200}),
                   true, false);
    // The same state as for a second menu, although only the bottom screen lies below: the last
    // push argument decides, not the depth.
    EXPECT_EQ(ui_.GetCaptureState(), 4);
    EXPECT_TRUE(ui_.GetThumbnail().empty());
    Frame();
    EXPECT_EQ(BackPixel(400, 300), kWorld & 0xFFFFFF);
    ui_.RequestPop(0);
    ui_.Update();
    EXPECT_EQ(ui_.GetCaptureState(), 0);
    EXPECT_EQ(ui_.GetCapture(), nullptr);
}

TEST_F(DrawingTest, LowVideoMemoryCapturesAQuarterSizePictureStretched) {
    // Set before the push, because the capture is made with it. Half of 800 by half of 600 gives
    // 400 by 300, a quarter of the pixels.
    ui_.lowVideoMemory = true;
    Frame();
    ui_.PushScreen(std::make_unique<MenuScreen>(&ui_, back_.get(), platform::PixelRect{0, 0, 1, 1}), true,
                   true);
    ASSERT_NE(ui_.GetCapture(), nullptr);
    EXPECT_EQ(ui_.GetCapture()->GetWidth(), 400);
    EXPECT_EQ(ui_.GetCapture()->GetHeight(), 300);
    Frame();
    // The last pixel of the frame proves that the small picture is stretched to the far corner.
    // The menu covers just one pixel at the origin to stay out of the way.
    EXPECT_EQ(BackPixel(799, 599), Grey(kWorld));
    EXPECT_EQ(BackPixel(400, 300), Grey(kWorld));
}

TEST_F(DrawingTest, FrameRatePanel) {
    // Frames times 1000 over milliseconds, with one decimal: 30 * 1000 / 500 is 60.0 and 1000 /
    // 401 is 2.49, shown as 2.5. An interval of zero yields 0.0 instead of a division.
    EXPECT_EQ(CInterface3D::FrameRateText(30, 500), "60.0");
    EXPECT_EQ(CInterface3D::FrameRateText(1, 401), "2.5");
    EXPECT_EQ(CInterface3D::FrameRateText(5, 0), "0.0");
    ui_.ShowFps(true);
    CI3DSurface* panel = ui_.GetFpsPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetRect().left, 730);
    EXPECT_EQ(panel->GetRect().bottom, 28);
    // Captures panel by reference, so after the panel is switched off and on it counts the pixels
    // of the new one.
    auto lit = [&] {
        int n = 0;
        for (int y = 0; y < panel->GetHeight(); ++y)
            for (int x = 0; x < panel->GetWidth(); ++x)
                n += (panel->GetPixel(x, y) & 0xFFFFFF) != 0;
        return n;
    };
    for (int i = 0; i < 29; ++i)
        Frame();
    clock_.now += 400; // not more than 400: no refresh yet
    Frame();
    EXPECT_EQ(lit(), 0);
    // Now 500 ms have passed since the clock's start, which is over the limit of 400.
    clock_.now += 100;
    Frame();
    EXPECT_GT(lit(), 20);
    // Its pixels reach the frame; the black key lets the world through.
    EXPECT_EQ(BackPixel(731, 11), kWorld & 0xFFFFFF);
    bool text = false;
    for (int y = 10; y < 28; ++y)
        for (int x = 730; x < 800; ++x)
            text = text || BackPixel(x, y) == 0xFFFFFF;
    EXPECT_TRUE(text);
    // Off and on: empty until the next refresh.
    ui_.ShowFps(false);
    EXPECT_EQ(ui_.GetFpsPanel(), nullptr);
    ui_.ShowFps(true);
    panel = ui_.GetFpsPanel();
    Frame();
    EXPECT_EQ(lit(), 0);
    clock_.now += 401;
    Frame();
    EXPECT_GT(lit(), 20);
}

TEST_F(DrawingTest, NoticeIsDrawnInAFrameOfItsOwnAndGoes) {
    Frame();
    ui_.ShowNotice("Saving");
    // The frame drawn for the notice holds green text in the notice band.
    bool green = false;
    for (int y = 280; y < 322 && !green; ++y)
        for (int x = 300; x < 500 && !green; ++x)
            green = BackPixel(x, y) == 0x00FF00;
    EXPECT_TRUE(green);
    // A new frame repaints the world over the notice; kWorld is not pure green, so green left here
    // could only come from the notice.
    Frame();
    green = false;
    for (int y = 280; y < 322 && !green; ++y)
        for (int x = 300; x < 500 && !green; ++x)
            green = BackPixel(x, y) == 0x00FF00;
    EXPECT_FALSE(green);
}

} // namespace
