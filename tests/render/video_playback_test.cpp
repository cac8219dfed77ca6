#include <gtest/gtest.h>

#include "platform/movie_decoder.h"
#include "render/video_playback.h"
#include "services/settings.h"
#include "test_support.h"
#include "writers/movie_writer.h"

namespace {

// ---- rectangles ----

struct RectCase {
    int w, h, vw, vh;
    bool scaled;
    platform::PixelRect expected;
};

void PrintTo(const RectCase& c, std::ostream* os) {
    *os << c.w << "x" << c.h << (c.scaled ? " scaled" : " own size") << " on " << c.vw << "x" << c.vh;
}

class MovieRects : public testing::TestWithParam<RectCase> {};

TEST_P(MovieRects, InTheViewport) {
    const RectCase& c = GetParam();
    platform::PixelRect r =
        c.scaled ? MovieRectScaled(c.w, c.h, c.vw, c.vh) : MovieRectOwnSize(c.w, c.h, c.vw, c.vh);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
}

INSTANTIATE_TEST_SUITE_P(Cases, MovieRects,
                         testing::Values(RectCase{320, 240, 640, 480, false, {160, 120, 480, 360}},
                                         RectCase{320, 240, 640, 480, true, {0, 0, 640, 480}},
                                         RectCase{640, 240, 640, 480, true, {0, 120, 640, 360}},
                                         RectCase{321, 241, 640, 480, false, {159, 119, 480, 360}},
                                         RectCase{800, 600, 640, 480, false, {-80, -60, 720, 540}},
                                         RectCase{300, 100, 800, 600, true, {0, 167, 800, 433}}));

// ---- stage stepping ----

class FakeMovie : public IMovie {
public:
    explicit FakeMovie(int frames) : frames_(frames) {}
    int Width() override { return 32; }
    int Height() override { return 16; }
    int FrameCount() override { return frames_; }
    int CurrentFrame() override { return current_; }
    int LastDecodedFrame() override { return last_; }
    void DoFrame() override {
        last_ = current_;
        decoded.push_back(current_);
    }
    void CopyToBuffer(const platform::PixelView&) override {}
    void NextFrame() override { current_ = std::min(current_ + 1, frames_); }
    bool Wait() override { return false; }
    void Goto(int frame) override { current_ = std::clamp(frame, 1, frames_); }
    void SetVolume(float) override {}

    std::vector<int> decoded;

private:
    int frames_;
    int current_ = 1;
    int last_ = 0;
};

TEST(LoadingMovieStages, StageZeroDecodesFrameOneOnly) {
    FakeMovie movie(8);
    int copies = 0;
    StepLoadingMovie(movie, 0, [&] { ++copies; });
    EXPECT_EQ(movie.decoded, (std::vector<int>{1}));
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(movie.CurrentFrame(), 2);
}

TEST(LoadingMovieStages, LaterStagesGoOnFromWhereTheMovieStands) {
    FakeMovie movie(8);
    StepLoadingMovie(movie, 0, [] {});
    StepLoadingMovie(movie, 3, [] {});
    EXPECT_EQ(movie.decoded, (std::vector<int>{1, 2, 3}));
    StepLoadingMovie(movie, 3, [] {}); // the same stage again: nothing to do
    EXPECT_EQ(movie.decoded.size(), 3u);
}

TEST(LoadingMovieStages, StageBeyondTheMovieStopsAtItsLastFrame) {
    FakeMovie movie(5);
    StepLoadingMovie(movie, 99, [] {});
    EXPECT_EQ(movie.decoded, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(movie.CurrentFrame(), 5);
}

TEST(LoadingMovieStages, OneFrameMovieEnds) {
    FakeMovie movie(1);
    StepLoadingMovie(movie, 4, [] {});
    EXPECT_EQ(movie.decoded, (std::vector<int>{1}));
}

// ---- players without a display ----

class CountingSource : public IMovieSource {
public:
    std::unique_ptr<IMovie> Open(const std::string& path, bool) override {
        opened.push_back(path);
        return std::make_unique<FakeMovie>(3);
    }
    std::vector<std::string> opened;
};

class RecordingHost : public IMovieHost {
public:
    CDXDirectDraw* GetDirectDraw() override { return nullptr; }
    std::string GetWorkPath() override { return ".\\"; }
    void NetworkTick() override { ++ticks; }
    void SetCursorVisible(bool) override { ++cursorCalls; }
    void SaveCursorBackground(bool) override {}
    void LockCursor() override {}
    void UnlockCursor() override {}
    void SetQuitAllowed(bool) override {}
    void StopAllSounds() override {}
    void ClearDevice() override {}
    void PresentPrimary() override {}
    void HandleWindowMessage(const platform::WindowMessage&) override {}
    int ticks = 0;
    int cursorCalls = 0;
};

class PlayerTest : public testing::Test {
protected:
    void SetUp() override {
        SetMovieSource(&source);
        SetMovieHost(&host);
        GetSettings() = CSettings();
    }
    void TearDown() override {
        SetMovieSource(nullptr);
        SetMovieHost(nullptr);
        SetLoadingMovieSuppressed(false);
        GetSettings() = CSettings();
    }
    CountingSource source;
    RecordingHost host;
};

TEST_F(PlayerTest, VideoOffPlaysNothing) {
    GetSettings().video = 0;
    EXPECT_TRUE(PlayMovie("Movies\\intro.bik", 0, true, false, true, true, false));
    CBinkVideo video;
    EXPECT_FALSE(video.Open("Movies\\intro.bik", false));
    EXPECT_FALSE(video.NextFrame(true));
    EXPECT_TRUE(source.opened.empty());
}

TEST_F(PlayerTest, NoDisplayPlaysNothing) {
    GetSettings().video = 1;
    EXPECT_TRUE(PlayMovie("Movies\\intro.bik", 0, true, false, true, true, false));
    EXPECT_TRUE(source.opened.empty());
}

TEST_F(PlayerTest, LoadingMovieKeepsTheNetworkAliveEvenWhenSuppressed) {
    SetLoadingMovieSuppressed(true);
    ShowLoadingMovie(0);
    EXPECT_EQ(host.ticks, 1);
    EXPECT_EQ(host.cursorCalls, 0);
    EXPECT_TRUE(source.opened.empty());
    SetLoadingMovieSuppressed(false);
    ShowLoadingMovie(1); // no display: nothing more
    EXPECT_EQ(host.ticks, 2);
    EXPECT_TRUE(source.opened.empty());
}

TEST(LoadingMovieName, SetAndRead) {
    const char* before = GetLoadingMovieName();
    SetLoadingMovieName("Progres.bik");
    EXPECT_STREQ(GetLoadingMovieName(), "Progres.bik");
    SetLoadingMovieName(before);
}

// ---- real decoding ----

int Channel(std::uint32_t c, int shift) {
    return static_cast<int>((c >> shift) & 0xFF);
}

void ExpectNear(std::uint32_t pixel, std::uint32_t rgb) {
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(Channel(pixel, shift), Channel(rgb, shift), 12) << std::hex << pixel << " vs " << rgb;
}

TEST(MovieDecoding, SampleMovieFramesDecode) {
    testsupport::TempDir dir;
    moviewriter::MovieFields shape;
    shape.width = 320;
    shape.height = 240;
    shape.frames = 8;
    std::string path = dir.file("Progres.bik");
    moviewriter::WriteMovie(path, shape);

    std::string error;
    std::unique_ptr<platform::MovieDecoder> movie = platform::MovieDecoder::Open(path, &error);
    ASSERT_TRUE(movie) << error;
    EXPECT_EQ(movie->Width(), 320);
    EXPECT_EQ(movie->Height(), 240);
    EXPECT_EQ(movie->FrameCount(), 8);
    EXPECT_NEAR(movie->FramesPerSecond(), 10.0, 0.01);
    EXPECT_TRUE(movie->HasSound());

    std::vector<std::uint32_t> pixels(320 * 240);
    platform::PixelView view{reinterpret_cast<std::uint8_t*>(pixels.data()), 320 * 4, 320, 240,
                             platform::FormatX888()};
    ASSERT_TRUE(movie->DecodeFrame(7));
    ASSERT_TRUE(movie->CopyFrame(view));
    ExpectNear(view.Get(300, 120), moviewriter::kBar);
    // Going back restarts the movie.
    ASSERT_TRUE(movie->DecodeFrame(0));
    EXPECT_EQ(movie->DecodedFrame(), 0);
    ASSERT_TRUE(movie->CopyFrame(view));
    int end = moviewriter::BarEnd(shape, 0);
    ExpectNear(view.Get(end / 2, 120), moviewriter::kBar);
    ExpectNear(view.Get(300, 120), moviewriter::kBackground);
    EXPECT_EQ(view.Get(300, 120) >> 24, 0u);
    EXPECT_FALSE(movie->DecodeFrame(8));
    // A pitch too small for the width is refused rather than overrun.
    platform::PixelView narrow = view;
    narrow.pitch = 320 * 2;
    EXPECT_FALSE(movie->CopyFrame(narrow));

    // 16-bit surfaces take the same picture.
    std::vector<std::uint16_t> small(320 * 240);
    platform::PixelView view16{reinterpret_cast<std::uint8_t*>(small.data()), 320 * 2, 320, 240,
                               platform::Format565()};
    ASSERT_TRUE(movie->CopyFrame(view16));
    ExpectNear(platform::UnpackColour(platform::Format565(), view16.Get(300, 120)), moviewriter::kBackground);
}

TEST(MovieDecoding, ThroughTheMovieSource) {
    testsupport::TempDir dir;
    moviewriter::MovieFields shape;
    shape.frames = 3;
    shape.sound = false;
    std::string path = dir.file("clip.bik");
    moviewriter::WriteMovie(path, shape);
    std::unique_ptr<IMovie> movie = GetMovieSource().Open(path, false);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->FrameCount(), 3);
    EXPECT_EQ(movie->CurrentFrame(), 1);
    EXPECT_FALSE(movie->Wait());
    int count = 0;
    StepLoadingMovie(*movie, 99, [&] { ++count; });
    EXPECT_EQ(count, 2);
    EXPECT_EQ(movie->LastDecodedFrame(), 2);
}

TEST(MovieDecoding, BadFilesAreRefused) {
    testsupport::TempDir dir;
    std::string error;
    EXPECT_FALSE(platform::MovieDecoder::Open(dir.file("missing.bik"), &error));
    EXPECT_FALSE(error.empty());
    testsupport::WriteBytes(dir.file("text.bik"), {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'v', 'i', 'e'});
    EXPECT_FALSE(platform::MovieDecoder::Open(dir.file("text.bik"), &error));
    EXPECT_FALSE(GetMovieSource().Open(dir.file("text.bik"), false));
}

} // namespace
