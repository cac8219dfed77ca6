// The software cursor over CPU surfaces with a fake clock: the shape sets and
// their refusals, animation, clipping at the screen's edges, the frozen
// position with its motion sums, the render loop's composition into the
// frame and the thread's redraws on the visible screen.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "mouse_cursor_fakes.h"
#include "platform/dx_mouse.h"
#include "services/log_channels.h"
#include "writers/cursor_writer.h"
#include "writers/mmp_writer.h"

namespace {

using cursortest::FakeCursorHost;
using platform::PixelRect;

// Drives the one shared cursor object through a fake host and checks the resulting pixels,
// rectangles and logs. The fixture supplies pictures for both cell sizes and fills both screen
// buffers with a known pattern; a test then creates the cursors, moves the fake pointer and clock,
// and calls an update, a frame draw or a thread round. Thread rounds are mostly stepped by hand in
// mode 1 for exact timing, and the last two tests run the real thread in mode 2. Each test runs at
// two pixel depths.
constexpr int kWidth = 320, kHeight = 200;

// The screen's own picture, so that every restored pixel can be checked.
std::uint32_t Background(int x, int y) {
    // Red follows x and green follows y, so a pixel restored from the wrong place shows up. Red
    // wraps at 256: (300, 10) gives 300 & 255 = 44 and so 0xFF2C0A40.
    return 0xFF000000u | std::uint32_t(x & 0xFF) << 16 | std::uint32_t(y & 0xFF) << 8 | 0x40u;
}

void Fill(platform::MemorySurface& s) {
    const platform::PixelView v = s.View();
    for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width; ++x)
            v.Set(x, y, platform::PackColour(v.format, Background(x, y)));
}

// Alpha is forced to full so that formats with no alpha bits compare equal to the expected
// colours.
std::uint32_t Argb(platform::MemorySurface& s, int x, int y) {
    const platform::PixelView v = s.View();
    return platform::UnpackColour(v.format, v.Get(x, y)) | 0xFF000000u;
}

// Sends a colour through the format and back, so the expected value loses the same low bits as the
// drawn pixel does at 16 bits.
std::uint32_t InFormat(const platform::SurfacePixelFormat& f, std::uint32_t argb) {
    return platform::UnpackColour(f, platform::PackColour(f, argb)) | 0xFF000000u;
}

// Every pixel: the cursor's wedge of `colour` inside the placed frame (hot
// spot (0, 0), cell `cell`), the background elsewhere.
::testing::AssertionResult ShowsCursorOnly(platform::MemorySurface& s, int px, int py, int cell,
                                           std::uint32_t colour) {
    const platform::SurfacePixelFormat f = s.Format();
    int wrong = 0;
    std::ostringstream first;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) {
            const int fx = x - px, fy = y - py;
            // Row fy of the wedge is fy + 1 pixels wide, and only the top three quarters of the
            // cell have any: in a 32-pixel cell, rows 0 to 23. A placement of (-100, -100) puts
            // the whole cell off the screen, so the check then demands pure background and the
            // colour passed has no effect.
            const bool wedge = fx >= 0 && fy >= 0 && fx < cell && fy < cell * 3 / 4 && fx <= fy;
            const std::uint32_t want = InFormat(f, wedge ? colour : Background(x, y));
            // Every mismatch raises the count, but only the first one is written out, which keeps
            // the failure message short.
            if (Argb(s, x, y) != want && wrong++ == 0)
                first << "at " << x << "," << y << std::hex << " got " << Argb(s, x, y) << " want " << want;
        }
    if (wrong)
        return ::testing::AssertionFailure() << wrong << " wrong pixels, first " << first.str();
    return ::testing::AssertionSuccess();
}

class MouseCursorTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        host = std::make_unique<FakeCursorHost>(
            kWidth, kHeight, GetParam() == 16 ? platform::Format565() : platform::FormatX888());
        // Both sets are registered under their own name prefix, so a test can switch size without
        // touching the pictures. Frames lie side by side: a three-frame shape is 96 x 32 in the
        // large set and 48 x 16 in the small one.
        for (bool small : {false, true}) {
            const int cell = small ? 16 : 32;
            for (int i = 0; i < writers::kCursorPictureCount; ++i)
                host->pictures[std::string(small ? "sm_cursor_" : "cursor_") + writers::CursorShapeName(i) +
                               ".mmp"] =
                    writers::BuildCursorPicture(writers::CursorPixels(i, cell),
                                                std::uint32_t(writers::CursorFrameCount(i) * cell),
                                                std::uint32_t(cell));
        }
        Fill(*host->front);
        Fill(*host->back);
    }
    // The cursor object outlives each test while the host does not, so it has to let go of the
    // host, and end a running thread, before the fixture is destroyed.
    void TearDown() override { GetMouseCursor().Shutdown(); }

    std::unique_ptr<FakeCursorHost> host;
};

TEST_P(MouseCursorTest, SetsLoadTheirShapesWithScaledHotSpots) {
    CMouseCursor& cursor = GetMouseCursor();
    EXPECT_EQ(cursor.SetShape(0), -1); // before Init
    ASSERT_EQ(CreateMouseCursors(host.get(), false, nullptr, false, true), 1);
    EXPECT_EQ(cursor.GetMode(), 1);
    EXPECT_FALSE(cursor.IsThreadRunning());
    ASSERT_EQ(cursor.GetShapeCount(), 25);
    EXPECT_EQ(cursor.GetCellSize(), 32);
    struct Case {
        int index, frames, hotX, hotY;
    };
    // Hot spots are in pixels of the 32-pixel cell and may lie on its far edge, as 32 does for
    // shape 7. The small set must give the same spots halved: (32, 16) becomes (16, 8).
    for (const Case& c :
         {Case{0, 1, 0, 0}, Case{3, 3, 0, 0}, Case{7, 1, 32, 16}, Case{9, 1, 16, 32}, Case{24, 1, 0, 0}}) {
        const CCursorShape* s = cursor.GetShape(c.index);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->frameCount, c.frames) << c.index;
        EXPECT_EQ(s->frameWidth, 32);
        EXPECT_EQ(s->frameHeight, 32);
        EXPECT_EQ(s->hotX, c.hotX) << c.index;
        EXPECT_EQ(s->hotY, c.hotY) << c.index;
    }
    // Black pixels let the screen through.
    const CCursorShape* s = cursor.GetShape(0);
    // A zero mask marks an opaque pixel and all ones a transparent one. Index 0 is the wedge's
    // tip; index 5 is (5, 0), right of the single pixel that row 0 has.
    EXPECT_EQ(s->mask[0], 0u);
    EXPECT_EQ(s->mask[5], 0xFFFFFFFFu);
    EXPECT_EQ(cursor.GetCurrentIndex(), 0);
    // A successful SetShape returns the index that was current before. With 25 shapes the valid
    // range is 0 to 24, and a refused index returns -1 and leaves the current shape in place.
    EXPECT_EQ(cursor.SetShape(7), 0);
    EXPECT_EQ(cursor.SetShape(3), 7);
    EXPECT_EQ(cursor.SetShape(25), -1);
    EXPECT_EQ(cursor.SetShape(-1), -1);
    EXPECT_EQ(cursor.GetCurrentIndex(), 3);

    // The small set: 16-pixel cells, hot spots halved.
    ASSERT_EQ(RecreateMouseCursors(host.get(), false, nullptr, true, true), 1);
    EXPECT_EQ(cursor.GetCellSize(), 16);
    EXPECT_EQ(cursor.GetShape(7)->hotX, 16);
    EXPECT_EQ(cursor.GetShape(7)->hotY, 8);
    EXPECT_EQ(cursor.GetShape(3)->frameCount, 3);
    EXPECT_EQ(cursor.GetShape(3)->frameWidth, 16);

    cursor.Shutdown();
    EXPECT_EQ(cursor.SetShape(1), -1);
    EXPECT_EQ(cursor.GetCurrentIndex(), -1);
    EXPECT_EQ(cursor.GetMode(), 0);
}

TEST_P(MouseCursorTest, BadPicturesAreRefusedAndDrawNothing) {
    std::ostringstream log;
    // Mirrors the log into a local stream so the refusal messages can be searched; the mirror is
    // taken off again before the stream goes out of scope.
    SetConsoleMirror(&log);
    CMouseCursor& cursor = GetMouseCursor();
    cursor.Init(host.get(), 1, nullptr, false);
    const auto picture = [](std::uint32_t w, std::uint32_t h) {
        return writers::BuildCursorPicture(std::vector<std::uint32_t>(std::size_t(w) * h, 0xFFFFFFFFu), w, h);
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // The size is a valid 32 x 32, so the block format is the only ground for refusing this
    // picture.
    writers::MmpFile dxt;
    dxt.width = dxt.height = 32;
    dxt.format = writers::kMmpFormatDxt1;
    dxt.levels = {writers::SolidDxtLevel(dxt.format, 32, 32, 0xFFFF)};
    const Case cases[] = {
        {"missing", {}},
        {"not a multiple", picture(40, 32)},
        {"narrower than high", picture(16, 32)},
        {"larger than the cell", picture(64, 64)},
        {"block format", writers::BuildMmp(dxt)},
        {"cut short",
         [&] {
             // A picture that would be accepted, less its last byte, so only the length check can
             // catch it.
             auto b = picture(32, 32);
             b.resize(b.size() - 1);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        // A refused picture still takes up an index, with a shape of zero frames, so the indexes
        // of the shapes added after it do not shift.
        const int index = cursor.AddShapeFromImage(c.name, c.bytes.data(), c.bytes.size(), 0, 0);
        ASSERT_NE(cursor.GetShape(index), nullptr);
        EXPECT_EQ(cursor.GetShape(index)->frameCount, 0) << c.name;
        EXPECT_NE(log.str().find(std::string("\"") + c.name + "\" refused"), std::string::npos) << log.str();
    }
    SetConsoleMirror(nullptr);
    ASSERT_EQ(cursor.Start(), 1);
    // A shape without frames can still be made current; drawing it must leave the frame untouched
    // and the new rectangle empty.
    EXPECT_EQ(cursor.SetShape(2), 0);
    host->SetPointer(100, 100);
    cursor.DrawToFrame();
    EXPECT_TRUE(ShowsCursorOnly(*host->back, -100, -100, 32, 0)); // nothing drawn
    EXPECT_EQ(cursor.GetNewRect().Width(), 0);
}

TEST_P(MouseCursorTest, AnimationAdvancesEvery125Milliseconds) {
    CMouseCursor& cursor = GetMouseCursor();
    ASSERT_EQ(CreateMouseCursors(host.get(), false, nullptr, false, true), 1);
    cursor.SetShape(3); // "cursor_wait": 96 x 32, three frames
    host->SetPointer(50, 50);
    struct Step {
        std::uint32_t at;
        int frame;
        bool changed;
    };
    // Takes up the pointer's place before the steps begin. The pointer then stays still, so a true
    // result in the loop can only mean a new frame.
    cursor.UpdatePosition();
    const std::uint32_t t0 = host->clock;
    // Frames change at whole multiples of 125 ms: 124 is still frame 0, 250 is frame 2 and 375
    // wraps to 0. The last step lies 1625 ms after the start, 13 periods, and 13 mod 3 is frame 1;
    // it follows a gap of ten periods without an update.
    const Step steps[] = {{t0 + 124, 0, false}, {t0 + 125, 1, true}, {t0 + 249, 1, false},
                          {t0 + 250, 2, true},  {t0 + 375, 0, true}, {t0 + 375 * 4 + 125, 1, true}};
    for (const Step& s : steps) {
        host->clock = s.at;
        EXPECT_EQ(cursor.UpdatePosition(), s.changed) << s.at - t0;
        EXPECT_EQ(cursor.GetShape(3)->frame, s.frame) << s.at - t0;
        EXPECT_EQ(cursor.GetSourceRect().left, 32 * s.frame);
        EXPECT_EQ(cursor.GetSourceRect().right, 32 * s.frame + 32);
    }
    // A one-frame shape never animates.
    cursor.SetShape(0);
    host->clock = host->clock + 1000;
    cursor.UpdatePosition();
    EXPECT_EQ(cursor.GetShape(0)->frame, 0);
}

TEST_P(MouseCursorTest, EdgesCutTheFrameAndThePointerIsClamped) {
    CMouseCursor& cursor = GetMouseCursor();
    ASSERT_EQ(CreateMouseCursors(host.get(), false, nullptr, false, true), 1);
    struct Case {
        const char* name;
        int shape, x, y;
        PixelRect newRect, source;
    };
    // Right and bottom are exclusive. For shape 7 at (5, 100) the hot spot (32, 16) puts the frame
    // at (-27, 84), so columns 0 to 5 of the screen show source columns 27 to 32. Negative
    // coordinates are pulled to 0, while a pointer beyond the far corner leaves both rectangles
    // empty.
    const Case cases[] = {
        {"inside", 0, 100, 50, {100, 50, 132, 82}, {0, 0, 32, 32}},
        {"right edge", 0, kWidth - 10, 50, {kWidth - 10, 50, kWidth, 82}, {0, 0, 10, 32}},
        {"bottom edge", 0, 40, kHeight - 5, {40, kHeight - 5, 72, kHeight}, {0, 0, 32, 5}},
        {"beyond the corner", 0, kWidth + 50, kHeight + 50, {}, {}},
        {"hot spot past the left", 7, 5, 100, {0, 84, 5, 116}, {27, 0, 32, 32}},
        {"negative pointer", 0, -40, -40, {0, 0, 32, 32}, {0, 0, 32, 32}},
    };
    for (const Case& c : cases) {
        cursor.SetShape(c.shape);
        host->SetPointer(c.x, c.y);
        cursor.UpdatePosition();
        const PixelRect& n = cursor.GetNewRect();
        const PixelRect& s = cursor.GetSourceRect();
        EXPECT_EQ((std::vector<int>{n.left, n.top, n.right, n.bottom}),
                  (std::vector<int>{c.newRect.left, c.newRect.top, c.newRect.right, c.newRect.bottom}))
            << c.name;
        EXPECT_EQ((std::vector<int>{s.left, s.top, s.right, s.bottom}),
                  (std::vector<int>{c.source.left, c.source.top, c.source.right, c.source.bottom}))
            << c.name;
    }
    // The cut frame is drawn into the frame up to the edge.
    cursor.SetShape(0);
    // Ten columns remain between the pointer and the right edge, so only the left part of the
    // wedge may appear, with no pixels wrapped onto the next row.
    host->SetPointer(kWidth - 10, 20);
    cursor.DrawToFrame();
    EXPECT_TRUE(ShowsCursorOnly(*host->back, kWidth - 10, 20, 32, writers::CursorColour(0, 0)));
}

TEST_P(MouseCursorTest, FrozenPositionStaysWhileTheMotionSumsGrow) {
    platform::CDXMouse mouse;
    mouse.Create(nullptr);
    CMouseCursor& cursor = GetMouseCursor();
    ASSERT_EQ(CreateMouseCursors(host.get(), false, &mouse, false, true), 1);
    host->SetPointer(60, 70);
    cursor.UpdatePosition();
    // The host is told the point at which the pointer is held, so a place must have been taken up
    // first by UpdatePosition.
    cursor.FreezePosition(true);
    ASSERT_EQ(host->freezes.size(), 1u);
    EXPECT_TRUE(host->freezes[0].first);
    EXPECT_EQ(host->freezes[0].second, (CursorPoint{60, 70}));
    // The expected sums run (5, -3), (17, 1), (15, 31): motion adds up with its sign, over
    // updates, until ResetMotion.
    const int moves[][2] = {{5, -3}, {12, 4}, {-2, 30}};
    int sx = 0, sy = 0;
    for (const auto& m : moves) {
        platform::AddMouseMotion(m[0], m[1]);
        // The host's pointer is moved on purpose; while frozen, the cursor's point and rectangle
        // must ignore it and take only the motion.
        host->SetPointer(200 + m[0], 100 + m[1]); // the system pointer would wander
        cursor.UpdatePosition();
        sx += m[0];
        sy += m[1];
        int x = 0, y = 0;
        cursor.GetMotion(&x, &y);
        EXPECT_EQ(x, sx);
        EXPECT_EQ(y, sy);
        EXPECT_EQ(cursor.GetPoint(), (CursorPoint{60, 70}));
        EXPECT_EQ(cursor.GetNewRect().left, 60);
    }
    cursor.ResetMotion();
    // Starting from 1 shows that GetMotion really wrote the zeros.
    int x = 1, y = 1;
    cursor.GetMotion(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // Released at the frozen point; the pointer is followed again.
    cursor.FreezePosition(false);
    ASSERT_EQ(host->freezes.size(), 2u);
    EXPECT_FALSE(host->freezes[1].first);
    EXPECT_EQ(host->freezes[1].second, (CursorPoint{60, 70}));
    host->SetPointer(90, 91);
    cursor.UpdatePosition();
    EXPECT_EQ(cursor.GetPoint(), (CursorPoint{90, 91}));
}

TEST_P(MouseCursorTest, RenderLoopComposesIntoTheFrameAndHiddenCursorDrawsNothing) {
    CMouseCursor& cursor = GetMouseCursor();
    ASSERT_EQ(CreateMouseCursors(host.get(), false, nullptr, false, true), 1);
    host->SetPointer(100, 60);
    cursor.DrawToFrame();
    EXPECT_TRUE(ShowsCursorOnly(*host->back, 100, 60, 32, writers::CursorColour(0, 0)));
    EXPECT_TRUE(ShowsCursorOnly(*host->front, -100, -100, 32, 0)); // the front is untouched
    // A new frame (redrawn from scratch) with the cursor moved.
    Fill(*host->back);
    // The buffer was refilled just before, as a renderer redraws its frame, so the old cursor at
    // (100, 60) plays no part in this check.
    host->SetPointer(10, 150);
    cursor.DrawToFrame();
    EXPECT_TRUE(ShowsCursorOnly(*host->back, 10, 150, 32, writers::CursorColour(0, 0)));
    Fill(*host->back);
    cursor.SetVisible(false);
    cursor.DrawToFrame();
    EXPECT_TRUE(ShowsCursorOnly(*host->back, -100, -100, 32, 0));
    // No device, nothing at all.
    cursor.SetVisible(true);
    // The back buffer is still pure background from the hidden draw, so it needs no refill: any
    // cursor pixel now would come from drawing without a ready device.
    host->ready = false;
    cursor.DrawToFrame();
    EXPECT_TRUE(ShowsCursorOnly(*host->back, -100, -100, 32, 0));
}

TEST_P(MouseCursorTest, ThreadRedrawsAtMost41MillisecondsApartRestoringTheOldPlace) {
    CMouseCursor& cursor = GetMouseCursor();
    // The thread's rounds, driven one by one.
    ASSERT_EQ(CreateMouseCursors(host.get(), false, nullptr, false, true), 1);
    host->SetPointer(50, 50);
    // Starts the thread's bookkeeping without a thread, at clock 1000, from which the first 41 ms
    // are counted. It draws nothing by itself.
    cursor.ThreadBegin();
    EXPECT_TRUE(ShowsCursorOnly(*host->front, -100, -100, 32, 0));
    const std::uint32_t colour = writers::CursorColour(0, 0);
    struct Step {
        const char* name;
        std::uint32_t after;
        int x, y;
        bool drew;
        std::uint32_t slept; // 0: no sleep
        int shownX, shownY;
    };
    // A round less than 41 ms after the last due one sleeps the rest and draws nothing: after 10
    // ms it asks for 31. A due round with no change restarts the count too, which is why 20 ms
    // later the sleep is 21. The fake sleep does not move the clock here, so the next step adds
    // the remainder itself.
    const Step steps[] = {
        {"too soon", 10, 60, 55, false, 31, -100, -100},
        {"due, overlapping move", 31, 60, 55, true, 0, 60, 55},
        {"due, no change", 41, 60, 55, false, 0, 60, 55},
        {"too soon after a move", 20, 200, 150, false, 21, 60, 55},
        {"due, far move", 21, 200, 150, true, 0, 200, 150},
        {"due, back over the right edge", 41, kWidth - 4, 0, true, 0, kWidth - 4, 0},
    };
    for (const Step& s : steps) {
        host->clock = host->clock + s.after;
        host->SetPointer(s.x, s.y);
        host->sleeps.clear();
        const std::size_t blanks = host->blanks.size();
        EXPECT_EQ(cursor.ThreadStep(), s.drew) << s.name;
        // A draw on the visible screen waits for exactly one vertical blank, and a round that
        // draws nothing waits for none.
        EXPECT_EQ(host->blanks.size(), blanks + (s.drew ? 1 : 0)) << s.name;
        if (s.slept)
            EXPECT_EQ(host->sleeps, (std::vector<std::uint32_t>{s.slept})) << s.name;
        else
            EXPECT_TRUE(host->sleeps.empty()) << s.name;
        // Checks the whole screen, so the place the cursor left must have its background back as
        // well as the new one being drawn.
        EXPECT_TRUE(ShowsCursorOnly(*host->front, s.shownX, s.shownY, 32, colour)) << s.name;
    }
    // Hidden: the thread leaves the screen alone.
    cursor.SetVisible(false);
    host->clock = host->clock + 41;
    host->SetPointer(100, 100);
    EXPECT_FALSE(cursor.ThreadStep());
    // The cursor drawn last is still there: a round with the cursor hidden neither draws nor
    // erases.
    EXPECT_TRUE(ShowsCursorOnly(*host->front, kWidth - 4, 0, 32, colour));
}

TEST_P(MouseCursorTest, AScreenThatShowsFramesItselfGetsTheNewPlaceAndTheFrameKeptWithoutTheCursor) {
    host->presents = true;
    CMouseCursor& cursor = GetMouseCursor();
    // Mode 1 keeps no frames.
    ASSERT_EQ(CreateMouseCursors(host.get(), false, nullptr, false, true), 1);
    host->SetPointer(40, 40);
    cursor.DrawToFrame();
    EXPECT_EQ(host->keptFrames, 0);
    // The thread's rounds, driven one by one: the screen is asked to show the
    // shape's frame at the point less the hot spot, and nothing is composed
    // into the visible screen's pixels.
    cursor.ThreadBegin();
    struct Step {
        const char* name;
        int shape; // -1: unchanged
        std::uint32_t after;
        int x, y;
        bool shown;
        int frame, atX, atY;
    };
    // The place handed over is the pointer less the hot spot: (200, 100) less (32, 16) is (168,
    // 84). The first round is due but not shown because nothing has changed since the start. The
    // last lets one 125 ms period pass, so frame 1 of shape 3 is asked for.
    const Step steps[] = {
        {"due, no change", -1, 41, 40, 40, false, 0, 0, 0},
        {"due, moved", -1, 41, 100, 60, true, 0, 100, 60},
        {"too soon", -1, 10, 120, 60, false, 0, 0, 0},
        {"due at last", -1, 31, 120, 60, true, 0, 120, 60},
        {"hot spot (32, 16)", 7, 41, 200, 100, true, 0, 168, 84},
        {"animated in place", 3, 125, 200, 100, true, 1, 200, 100},
    };
    for (const Step& s : steps) {
        // The shape is chosen before the clock moves, so the step's whole time counts as spent
        // with the new shape.
        if (s.shape >= 0)
            cursor.SetShape(s.shape);
        host->clock = host->clock + s.after;
        host->SetPointer(s.x, s.y);
        const std::size_t before = host->presented.size();
        EXPECT_EQ(cursor.ThreadStep(), s.shown) << s.name;
        ASSERT_EQ(host->presented.size(), before + (s.shown ? 1 : 0)) << s.name;
        if (s.shown) {
            const FakeCursorHost::Present& p = host->presented.back();
            EXPECT_EQ(p.shape, cursor.GetShape(cursor.GetCurrentIndex())) << s.name;
            EXPECT_EQ(p.frame, s.frame) << s.name;
            EXPECT_EQ(p.x, s.atX) << s.name;
            EXPECT_EQ(p.y, s.atY) << s.name;
        }
    }
    // Presenting takes the place of drawing: no round waits for a blank and the front buffer's
    // pixels stay as they were filled.
    EXPECT_TRUE(host->blanks.empty());
    EXPECT_TRUE(ShowsCursorOnly(*host->front, -100, -100, 32, 0));
    // Hidden: nothing is shown.
    cursor.SetVisible(false);
    host->clock = host->clock + 41;
    host->SetPointer(10, 10);
    const std::size_t shownBefore = host->presented.size();
    EXPECT_FALSE(cursor.ThreadStep());
    EXPECT_EQ(host->presented.size(), shownBefore);
}

TEST_P(MouseCursorTest, ModeTwoKeepsEachFrameWithoutTheCursorAndTheThreadSaysWhenItEnds) {
    host->presents = true;
    // The thread's own sleeps are all that moves the clock here; without this, no redraw would
    // ever fall due.
    host->sleepAdvances = true;
    CMouseCursor& cursor = GetMouseCursor();
    host->SetPointer(30, 30);
    ASSERT_EQ(CreateMouseCursors(host.get(), true, nullptr, false, true), 1);
    ASSERT_EQ(cursor.GetMode(), 2);
    // The real thread is running now, so the frame is composed under the cursor's lock, as the
    // render loop does it.
    cursor.Lock();
    cursor.DrawToFrame();
    cursor.Unlock();
    {
        // The block ends before Shutdown on purpose: the thread needs this mutex in its host
        // calls, and holding it while waiting for the thread to end could block both.
        std::lock_guard<std::mutex> hold(host->record);
        EXPECT_EQ(host->keptFrames, 1);
        ASSERT_NE(host->kept, nullptr);
        // The kept copy is pure background while the back buffer below has the cursor, so
        // KeepFrame must be called before the shape is drawn.
        EXPECT_TRUE(ShowsCursorOnly(*host->kept, -100, -100, 32, 0));
    }
    EXPECT_TRUE(ShowsCursorOnly(*host->back, 30, 30, 32, writers::CursorColour(0, 0)));
    EXPECT_EQ(host->threadEnds.load(), 0);
    cursor.Shutdown();
    // The count is read right after Shutdown, so Shutdown may return only once the thread has
    // reported its end.
    EXPECT_EQ(host->threadEnds.load(), 1);
}

TEST_P(MouseCursorTest, ModeTwoRunsItsThreadUntilShutdown) {
    host->sleepAdvances = true;
    CMouseCursor& cursor = GetMouseCursor();
    host->SetPointer(30, 30);
    ASSERT_EQ(CreateMouseCursors(host.get(), true, nullptr, false, true), 1);
    EXPECT_EQ(cursor.GetMode(), 2);
    EXPECT_TRUE(cursor.IsThreadRunning());
    // The render loop's sequence holds the thread off while it draws.
    cursor.Lock();
    cursor.DrawToFrame();
    cursor.Unlock();
    host->SetPointer(150, 80);
    // Real time, unlike the fake clock: it only bounds the wait, so that a thread that never draws
    // fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        cursor.Lock();
        // (150, 80) is the tip of the wedge at the new pointer. It is read under the cursor's lock
        // so that the thread is not in the middle of a redraw.
        shown = Argb(*host->front, 150, 80) == InFormat(host->front->Format(), writers::CursorColour(0, 0));
        cursor.Unlock();
    }
    EXPECT_TRUE(shown);
    cursor.Shutdown();
    EXPECT_FALSE(cursor.IsThreadRunning());
    std::vector<std::uint32_t> blanks;
    {
        std::lock_guard<std::mutex> hold(host->record);
        blanks = host->blanks;
    }
    // Blank waits mark the redraws, so successive ones must be at least 41 ms of fake time apart;
    // with fewer than two there is nothing to compare.
    for (std::size_t i = 1; i < blanks.size(); ++i)
        EXPECT_GE(blanks[i] - blanks[i - 1], 41u);
    EXPECT_TRUE(ShowsCursorOnly(*host->front, 150, 80, 32, writers::CursorColour(0, 0)));
}

// 16 selects the 565 format in SetUp; any other value selects X888.
INSTANTIATE_TEST_SUITE_P(Depths, MouseCursorTest, ::testing::Values(16, 32));

} // namespace
