/*
 * Checks the full-screen fade by moving a fake clock by hand and recording what Draw sends to a
 * fake canvas. A positive duration raises the black's alpha from 0 to 255 and holds it there, a
 * negative one lowers it from 255 and then ends the fade, and zero is black at once. Start takes
 * its time from the clock, so a test sets the clock before Start and again before Draw.
 */
#include "ui/screen_fade.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct FakeClock : IFadeClock {
    std::uint32_t now = 0;
    std::uint32_t Now() override { return now; }
};

// Records what the fade draws.
struct RecordingCanvas : IFadeCanvas {
    struct Fill {
        int x, y, width, height;
        std::uint32_t argb;
    };
    std::vector<Fill> fills;
    // Z-buffer switches and fills share one list, so their order can be compared as well as their
    // number.
    std::vector<std::string> calls;
    void GetViewport(int& x, int& y, int& width, int& height) override {
        // The origin is not zero, so a fill that ignored the viewport's offset would fail.
        x = 10;
        y = 20;
        width = 640;
        height = 480;
    }
    void SetZBufferEnabled(bool on) override { calls.push_back(on ? "z on" : "z off"); }
    void FillRect(int x, int y, int width, int height, std::uint32_t argb) override {
        fills.push_back({x, y, width, height, argb});
        calls.push_back("fill");
    }
};

TEST(ScreenFade, NewFadeIsInactiveAndDrawsNothing) {
    FakeClock clock;
    CScreenFade fade(&clock);
    RecordingCanvas canvas;
    EXPECT_FALSE(fade.IsActive());
    EXPECT_EQ(fade.Draw(canvas), 1);
    EXPECT_TRUE(canvas.calls.empty());
}

// Each row: start time, duration, then the draw times with the alpha drawn
// (-1: nothing drawn and the fade over).
struct FadeCase {
    const char* name;
    int duration;
    std::vector<std::pair<std::uint32_t, int>> draws;
};

TEST(ScreenFade, AlphaOverTime) {
    // Alphas are cut to whole numbers: halfway through 1000 ms is 127.5, drawn as 127, and 1 ms of
    // 10 is 25.5, drawn as 25.
    const std::vector<FadeCase> cases = {
        {"to black over one second", 1000, {{0, 0}, {500, 127}, {1000, 255}, {5000, 255}}},
        {"zero duration is black at once and stays", 0, {{0, 255}, {1, 255}, {100000, 255}}},
        {"from black over one second, then stops",
         -1000,
         {{0, 255}, {500, 127}, {999, 0}, {1001, -1}, {2000, -1}}},
        {"long steps clamp to black", 10, {{1, 25}, {1000, 255}}},
    };
    for (const FadeCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        clock.now = 0;
        CScreenFade fade(&clock);
        fade.Start(c.duration);
        EXPECT_TRUE(fade.IsActive());
        for (const auto& [time, alpha] : c.draws) {
            SCOPED_TRACE(time);
            clock.now = time;
            RecordingCanvas canvas;
            EXPECT_EQ(fade.Draw(canvas), 1);
            // Draw still returns 1 when the fade is over, but the canvas gets no call, not even a
            // z-buffer switch.
            if (alpha < 0) {
                EXPECT_FALSE(fade.IsActive());
                EXPECT_TRUE(canvas.calls.empty());
                continue;
            }
            ASSERT_EQ(canvas.fills.size(), 1u);
            // Alpha sits in the top byte and the colour bits stay zero, which is black.
            EXPECT_EQ(canvas.fills[0].argb, static_cast<std::uint32_t>(alpha) << 24);
            EXPECT_EQ(canvas.fills[0].x, 10);
            EXPECT_EQ(canvas.fills[0].y, 20);
            EXPECT_EQ(canvas.fills[0].width, 640);
            EXPECT_EQ(canvas.fills[0].height, 480);
            EXPECT_EQ(canvas.calls, (std::vector<std::string>{"z off", "fill", "z on"}));
        }
    }
}

TEST(ScreenFade, ZeroDurationHasNoInfiniteRate) {
    FakeClock clock;
    CScreenFade fade(&clock);
    fade.Start(0);
    EXPECT_EQ(fade.GetAlpha(), 255.0f);
    // Dividing 255 by a zero duration would give an infinite rate; a rate of 0 keeps alpha at 255.
    EXPECT_EQ(fade.GetRate(), 0.0f);
}

TEST(ScreenFade, RestartReplacesTheRunningFade) {
    FakeClock clock;
    CScreenFade fade(&clock);
    fade.Start(-1000);
    clock.now = 400;
    RecordingCanvas first;
    fade.Draw(first);
    // 400 of 1000 ms have passed: 255 - 255 * 0.4 = 153.
    EXPECT_NEAR(fade.GetAlpha(), 153.0f, 0.01f);
    fade.Start(1000);
    EXPECT_EQ(fade.GetAlpha(), 0.0f);
    clock.now = 600;
    RecordingCanvas second;
    fade.Draw(second);
    ASSERT_EQ(second.fills.size(), 1u);
    // Time counts from the restart at 400, so 200 ms give 255 * 0.2 = 51. Counting from the first
    // start would give 153.
    EXPECT_EQ(second.fills[0].argb, 51u << 24);
}

TEST(ScreenFade, ClockWrapCountsAsElapsedTime) {
    FakeClock clock;
    clock.now = 0xFFFFFF00u;
    CScreenFade fade(&clock);
    fade.Start(1000);
    clock.now = 0x000002F4u; // 1012 ms later, across the wrap
    RecordingCanvas canvas;
    fade.Draw(canvas);
    ASSERT_EQ(canvas.fills.size(), 1u);
    // The start is 256 ms before the wrap and the draw 756 ms after it, so the fade is past its
    // 1000 ms and fully black.
    EXPECT_EQ(canvas.fills[0].argb, 255u << 24);
}

} // namespace
