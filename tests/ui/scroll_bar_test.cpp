#include <gtest/gtest.h>

#include <cfloat>

#include "panel_fixture.h"
#include "ui/scroll_bar.h"

namespace {

using paneltest::PanelTest;

[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new HeadlessDisplayEnvironment);

const platform::SurfacePixelFormat k32 = platform::FormatX888();

class ScrollBarTest : public PanelTest {
protected:
    void SetUp() override { Open(800, 600, &k32); }
    // Frames of `seconds` each, `count` of them.
    void Frames(CScrollBar& bar, float seconds, int count) {
        ui_.SetFrameSeconds(seconds);
        for (int i = 0; i < count; ++i)
            bar.Update();
    }
    int Position(CScrollBar& bar) {
        int p = -1;
        bar.GetPosition(p);
        return p;
    }
};

TEST_F(ScrollBarTest, RangeAndPositionAreClampedAndChangesReportedOnce) {
    CScrollBar bar(&ui_, 100, 100, 200, 300, 1.0f, 10, 1.0f);
    int p = -1;
    EXPECT_TRUE(bar.GetPosition(p)); // construction counts as a change
    EXPECT_EQ(p, 0);
    EXPECT_FALSE(bar.GetPosition(p));

    bar.SetPosition(15);
    EXPECT_TRUE(bar.GetPosition(p));
    EXPECT_EQ(p, 10);
    EXPECT_FALSE(bar.GetPosition(p));
    bar.SetPosition(-3);
    EXPECT_TRUE(bar.GetPosition(p));
    EXPECT_EQ(p, 0);

    bar.SetPosition(7);
    bar.SetRange(-5);
    EXPECT_EQ(bar.GetRange(), 0);
    EXPECT_FALSE(bar.AreSpritesShown());
    EXPECT_EQ(Position(bar), 0);
    bar.SetRange(10);
    EXPECT_TRUE(bar.AreSpritesShown());
    bar.SetPosition(4);
    bar.SetRange(6);
    EXPECT_EQ(Position(bar), 4); // kept while within the range
    bar.SetRange(2);
    EXPECT_EQ(Position(bar), 2);
}

TEST_F(ScrollBarTest, TheThumbFollowsThePositionAndRestsAtTheTrackStartWithoutRange) {
    // Vertical: track from top + 26 to bottom - 26 (148 units for a 200-unit bar).
    CScrollBar bar(&ui_, 100, 100, 200, 300, 1.0f, 0, 1.0f);
    const auto centre = [&] { return (bar.GetThumbRect().top + bar.GetThumbRect().bottom) / 2; };
    EXPECT_EQ(centre(), 126);
    bar.SetPosition(5); // range 0: no division, the position stays 0
    EXPECT_EQ(Position(bar), 0);
    EXPECT_EQ(centre(), 126);
    EXPECT_EQ(bar.GetThumbRect().left, 190);
    EXPECT_EQ(bar.GetThumbRect().right, 200);

    struct Case {
        int range, position, centre;
    };
    const Case cases[] = {{10, 10, 274}, {10, 5, 200}, {3, 1, 126 + 49}, {7, 3, 126 + 63}};
    for (const Case& c : cases) {
        bar.SetRange(c.range);
        bar.SetPosition(c.position);
        EXPECT_EQ(centre(), c.centre) << c.range << " " << c.position;
    }
}

TEST_F(ScrollBarTest, HeldArrowsRepeatAndTheWheelStepsOverTheContent) {
    CScrollBar bar(&ui_, 100, 100, 200, 300, 1.0f, 1000, 1.0f);
    // The increase arrow is (190, 288)-(200, 300): held for one second.
    bar.handled = false;
    bar.OnLButtonDown(1, 195, 295);
    EXPECT_TRUE(bar.handled);
    EXPECT_EQ(bar.GetState(), CScrollBar::kIncreaseHeld);
    EXPECT_EQ(ui_.GetCaptureHandler(), &bar);
    Frames(bar, 0.125f, 8);
    EXPECT_EQ(Position(bar), 16);
    bar.OnLButtonUp(0, 0, 0);
    EXPECT_EQ(bar.GetState(), CScrollBar::kIdle);
    EXPECT_EQ(ui_.GetCaptureHandler(), nullptr);
    Frames(bar, 0.125f, 8);
    EXPECT_EQ(Position(bar), 16);

    // The decrease arrow, half a second.
    bar.OnLButtonDown(1, 195, 105);
    EXPECT_EQ(bar.GetState(), CScrollBar::kDecreaseHeld);
    Frames(bar, 0.25f, 2);
    EXPECT_EQ(Position(bar), 8);
    bar.OnLButtonUp(0, 0, 0);

    // A notch towards the user over the content area: speed steps.
    CScrollBar wheel(&ui_, 100, 100, 200, 300, 1.0f, 100, 20.0f);
    wheel.handled = false;
    EXPECT_EQ(wheel.OnMouseWheel(0, -120, 150, 200), 1);
    EXPECT_TRUE(wheel.handled);
    Frames(wheel, 0.0f, 1);
    EXPECT_EQ(Position(wheel), 20);
    wheel.OnMouseWheel(0, 120, 150, 200);
    Frames(wheel, 0.0f, 1);
    EXPECT_EQ(Position(wheel), 0);
    // Over the bar itself the wheel is not the bar's, yet it is reported.
    wheel.handled = false;
    EXPECT_EQ(wheel.OnMouseWheel(0, -120, 195, 200), 1);
    EXPECT_FALSE(wheel.handled);
    // A press on the content area is the owner's.
    wheel.handled = false;
    wheel.OnLButtonDown(1, 150, 200);
    EXPECT_FALSE(wheel.handled);
    EXPECT_EQ(wheel.GetState(), CScrollBar::kIdle);
}

TEST_F(ScrollBarTest, LongFramesAndWildSpeedsEndAtTheRange) {
    struct Case {
        float seconds, speed;
        int range;
    };
    const Case cases[] = {{5.0f, 20.0f, 50}, {5.0f, 20.0f, 100000}, {1.0e6f, 1.0e30f, 10}, {FLT_MAX, FLT_MAX, 10}};
    for (const Case& c : cases) {
        CScrollBar bar(&ui_, 100, 100, 200, 300, 1.0f, c.range, c.speed);
        bar.OnLButtonDown(1, 195, 295);
        Frames(bar, c.seconds, 1);
        EXPECT_EQ(Position(bar), std::min(c.range, static_cast<int>(5.0f * 20.0f * 16.0f)))
            << c.seconds << " " << c.speed;
        bar.OnLButtonUp(0, 0, 0);
        bar.OnLButtonDown(1, 195, 105);
        Frames(bar, c.seconds, 1);
        EXPECT_EQ(Position(bar), 0);
        bar.OnLButtonUp(0, 0, 0);
    }
}

TEST_F(ScrollBarTest, DraggingTheThumbFollowsTheGrabPoint) {
    CScrollBar bar(&ui_, 100, 100, 200, 300, 1.0f, 100, 1.0f);
    // The thumb at position 0 is centred on the track start (126).
    bar.handled = false;
    bar.OnLButtonDown(1, 195, 131); // 5 units below its centre
    EXPECT_TRUE(bar.handled);
    EXPECT_EQ(bar.GetState(), CScrollBar::kDragging);
    EXPECT_EQ(ui_.GetCaptureHandler(), &bar);
    struct Case {
        int y, position;
    };
    // (y - 5 - 126) * 100 / 148, clamped.
    const Case cases[] = {{131 + 74, 50}, {131, 0}, {131 + 148, 100}, {0, 0}, {599, 100}, {131 + 37, 25}};
    for (const Case& c : cases) {
        bar.OnMouseMove(1, 30, c.y); // the mouse may leave the bar sideways
        EXPECT_EQ(Position(bar), c.position) << c.y;
    }
    bar.OnLButtonUp(0, 0, 0);
    bar.OnMouseMove(0, 195, 131 + 74);
    EXPECT_EQ(Position(bar), 25); // no longer dragging
}

TEST_F(ScrollBarTest, ABarTooShortForATrackIsNeverMovedByDragging) {
    // 40 units high: the track would run from 126 to 114.
    for (int height : {40, 52}) {
        CScrollBar bar(&ui_, 100, 100, 200, 100 + height, 1.0f, 10, 1.0f);
        bar.SetPosition(3);
        int p = 0;
        bar.GetPosition(p);
        const platform::PixelRect thumb = bar.GetThumbRect();
        bar.OnLButtonDown(1, (thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2);
        ASSERT_EQ(bar.GetState(), CScrollBar::kDragging) << height;
        for (int y : {0, 110, 120, 139, 599}) {
            bar.OnMouseMove(1, 195, y);
            EXPECT_EQ(Position(bar), 3) << height << " " << y;
        }
        bar.OnLButtonUp(0, 0, 0);
        // The arrows still work.
        bar.SetPosition(10);
        EXPECT_EQ(Position(bar), 10);
    }
}

TEST_F(ScrollBarTest, TheHorizontalBarRunsAlongTheBottom) {
    CHorzScrollBar bar(&ui_, 100, 100, 300, 150, 1.0f, 100, 1.0f);
    bar.Layout(platform::PixelRect{100, 100, 300, 150});
    bar.SetPosition(0);
    const std::int32_t* t = bar.GetTrack();
    EXPECT_EQ(t[0], 126);
    EXPECT_EQ(t[1], 140);
    EXPECT_EQ(t[2], 274);
    EXPECT_EQ(t[3], 150);
    EXPECT_EQ(bar.GetThumbRect().left, 112);
    EXPECT_EQ(bar.GetThumbRect().top, 140);
    // The left end decreases and the right end increases.
    bar.SetPosition(50);
    bar.OnLButtonDown(1, 105, 145);
    EXPECT_EQ(bar.GetState(), CScrollBar::kDecreaseHeld);
    bar.OnLButtonUp(0, 0, 0);
    bar.OnLButtonDown(1, 295, 145);
    EXPECT_EQ(bar.GetState(), CScrollBar::kIncreaseHeld);
    bar.OnLButtonUp(0, 0, 0);
    // The content is above the bar.
    bar.handled = false;
    bar.OnMouseWheel(0, -120, 200, 120);
    EXPECT_TRUE(bar.handled);
    // Dragging follows x: centre 126 + 74 at 50.
    bar.OnLButtonDown(1, 200, 145);
    ASSERT_EQ(bar.GetState(), CScrollBar::kDragging);
    bar.OnMouseMove(1, 274, 0);
    EXPECT_EQ(Position(bar), 100);
    bar.OnMouseMove(1, 163, 0);
    EXPECT_EQ(Position(bar), 25);
    bar.OnLButtonUp(0, 0, 0);
}

} // namespace
