// PlayMovie on a real display: pacing by frame time, keys that advance or end
// the movie, quitting held off while it plays.
#include <gtest/gtest.h>

#include "display_env.h"
#include "platform/window_messages.h"
#include "render/dx_direct_draw.h"
#include "render/video_playback.h"
#include "services/settings.h"
#include "test_support.h"
#include "writers/movie_writer.h"

namespace {

[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new HeadlessDisplayEnvironment);

// After each frame shown, presses the key it is told to.
class KeyHost : public IMovieHost {
public:
    CDXDirectDraw* GetDirectDraw() override { return dd; }
    std::string GetWorkPath() override { return "./"; }
    void NetworkTick() override {}
    void SetCursorVisible(bool visible) override { journal.push_back(visible ? "show" : "hide"); }
    void SaveCursorBackground(bool) override {}
    void LockCursor() override {}
    void UnlockCursor() override {}
    void SetQuitAllowed(bool allowed) override { journal.push_back(allowed ? "quit allowed" : "quit held"); }
    void StopAllSounds() override { journal.push_back("stop sounds"); }
    void ClearDevice() override { journal.push_back("clear"); }
    // Runs inside PlayMovie and posts to the queue that PlayMovie reads, so the key arrives right
    // after a frame is shown and no second thread is needed. A key of 0 posts nothing.
    void PresentPrimary() override {
        ++frames;
        if (key)
            platform::GetMessageQueue().Post({platform::kMsgKeyDown, key, 0});
    }
    // Keeps only the message numbers, to show which messages the player passes on.
    void HandleWindowMessage(const platform::WindowMessage& m) override { handled.push_back(m.message); }

    CDXDirectDraw* dd = nullptr;
    std::uint32_t key = 0;
    int frames = 0;
    std::vector<std::string> journal;
    std::vector<std::uint32_t> handled;
};

// Gives each test a fresh window, device and host, and a silent movie of three frames. Host,
// settings and message queue are global, so TearDown puts them back for the next test.
class MoviePlayerTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        window_ = platform::DisplayWindow::Create("test", 320, 240, false, &error);
        ASSERT_NE(window_, nullptr) << error;
        dd_ = std::make_unique<CDXDirectDraw>(window_.get(), nullptr, false, 320, 240, 32, 0, 1, true);
        host.dd = dd_.get();
        SetMovieHost(&host);
        GetSettings() = CSettings();
        GetSettings().video = 1;
        GetSettings().audio = 0;
        moviewriter::MovieFields shape;
        shape.width = 160;
        shape.height = 120;
        shape.frames = 3;
        shape.sound = false;
        path = dir.file("slides.bik");
        moviewriter::WriteMovie(path, shape);
        // Cleared last, so messages left over from creating the window cannot reach the player;
        // what it reads then comes from the test.
        platform::GetMessageQueue().Clear();
    }
    void TearDown() override {
        SetMovieHost(nullptr);
        GetSettings() = CSettings();
        platform::GetMessageQueue().Clear();
    }

    testsupport::TempDir dir;
    std::string path;
    KeyHost host;
    // Declared before dd_, so it is destroyed after the device that uses it.
    std::unique_ptr<platform::DisplayWindow> window_;
    std::unique_ptr<CDXDirectDraw> dd_;
};

TEST_F(MoviePlayerTest, SpaceShowsTheNextSlideAtOnce) {
    // Thirty seconds a slide; Space after every frame brings the next.
    host.key = platform::kVkSpace;
    // Were Space ignored, three slides would take 90 seconds. True means that the movie ran out
    // and was not aborted.
    EXPECT_TRUE(PlayMovie(path.c_str(), 30000, false, true, true, true, false));
    EXPECT_EQ(host.frames, 3);
    // With these flags sounds are stopped and the device cleared before the first frame. Quitting
    // is allowed again before the cursor comes back.
    EXPECT_EQ(host.journal, (std::vector<std::string>{"stop sounds", "hide", "clear", "quit held",
                                                      "quit allowed", "show"}));
}

TEST_F(MoviePlayerTest, EscapeEndsAndCountsAsAborted) {
    host.key = platform::kVkEscape;
    // The flags differ from those of the slide test: here a key ends the movie after the first of
    // its three frames. Only Escape makes the result false; Space under the same flags returns
    // true.
    EXPECT_FALSE(PlayMovie(path.c_str(), 30000, true, false, false, false, false));
    EXPECT_EQ(host.frames, 1);
}

TEST_F(MoviePlayerTest, SpaceEndsWithoutAborting) {
    host.key = platform::kVkSpace;
    EXPECT_TRUE(PlayMovie(path.c_str(), 30000, true, false, false, false, false));
    EXPECT_EQ(host.frames, 1);
}

TEST_F(MoviePlayerTest, PacedByTheMovieItself) {
    // Frame time 0: the movie's own rate; every frame is shown once.
    EXPECT_TRUE(PlayMovie(path.c_str(), 0, true, false, false, false, false));
    EXPECT_EQ(host.frames, 3);
    // Nothing is stopped, cleared or held with these flags, yet quitting is still allowed at the
    // end, whether or not it was held.
    EXPECT_EQ(host.journal, (std::vector<std::string>{"hide", "quit allowed", "show"}));
}

TEST_F(MoviePlayerTest, ActivationReachesTheWindowWhileAMoviePlays) {
    // Both messages wait in the queue before the movie starts. Only the activation is passed to
    // the host; the mouse move is dropped.
    platform::GetMessageQueue().Post({platform::kMsgActivate, platform::kActivateActive, 0});
    platform::GetMessageQueue().Post({platform::kMsgMouseMove, 0, 0});
    EXPECT_TRUE(PlayMovie(path.c_str(), 0, true, false, false, false, false));
    EXPECT_EQ(host.handled, (std::vector<std::uint32_t>{platform::kMsgActivate}));
}

TEST_F(MoviePlayerTest, UnreadableMovieIsNoFailure) {
    // A missing file gives true with no frame shown, so a caller cannot mistake it for the player
    // pressing Escape.
    EXPECT_TRUE(PlayMovie(dir.file("missing.bik").c_str(), 0, true, false, false, false, false));
    EXPECT_EQ(host.frames, 0);
}

TEST_F(MoviePlayerTest, ScreenVideoAdvancesFramesToTheRenderSurface) {
    GetSettings().video = 2;
    CBinkVideo video;
    ASSERT_TRUE(video.Open(path.c_str(), false));
    EXPECT_EQ(video.GetRect().left, 0);
    // The rectangle spans the window's 320 pixels, not the movie's 160.
    EXPECT_EQ(video.GetRect().right, 320);
    int calls = 0;
    // NextFrame returns false once the movie is over. The limit keeps a movie that never ends from
    // hanging the test.
    while (video.NextFrame(false) && calls < 10000)
        ++calls;
    EXPECT_LT(calls, 10000);
    video.Close();
    EXPECT_FALSE(video.NextFrame(false));
}

} // namespace
