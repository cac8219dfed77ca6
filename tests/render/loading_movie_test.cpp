// The loading movie on a real display: its first frame lands stretched over
// the viewport of the primary surface.
#include <gtest/gtest.h>

#include "display_env.h"
#include "render/dx_direct_draw.h"
#include "platform/movie_decoder.h"
#include "render/video_playback.h"
#include "services/settings.h"
#include "sound/recording_audio_output.h"
#include "test_support.h"
#include "writers/movie_writer.h"

namespace {

// Registered during static initialisation, so the environment is in place before the first test
// runs. gtest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new HeadlessDisplayEnvironment);

// Puts cursor and present calls into one journal, so a test can check their order against each
// other and not just that they happened. Network ticks are counted apart, and the calls with empty
// bodies leave no trace.
class DisplayHost : public IMovieHost {
public:
    CDXDirectDraw* GetDirectDraw() override { return dd; }
    std::string GetWorkPath() override { return workPath; }
    void NetworkTick() override { ++ticks; }
    void SetCursorVisible(bool visible) override { journal.push_back(visible ? "show" : "hide"); }
    void SaveCursorBackground(bool) override { journal.push_back("save"); }
    void LockCursor() override { journal.push_back("lock"); }
    void UnlockCursor() override { journal.push_back("unlock"); }
    void SetQuitAllowed(bool) override {}
    void StopAllSounds() override {}
    void ClearDevice() override {}
    // The frame stays in the back buffer for the test to read.
    void PresentPrimary() override { journal.push_back("present"); }
    void HandleWindowMessage(const platform::WindowMessage&) override {}

    CDXDirectDraw* dd = nullptr;
    std::string workPath;
    int ticks = 0;
    std::vector<std::string> journal;
};

int Channel(std::uint32_t c, int shift) {
    return static_cast<int>((c >> shift) & 0xFF);
}

// Compares the low three bytes only, so alpha is ignored. Each channel may be off by up to 16,
// which leaves room for loss in decoding and scaling.
void ExpectNear(std::uint32_t argb, std::uint32_t rgb) {
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(Channel(argb, shift), Channel(rgb, shift), 16) << std::hex << argb << " vs " << rgb;
}

TEST(LoadingMovie, FirstFrameStretchedOverTheViewport) {
    FatalHandler previous = SetFatalHandler(ThrowingFatalHandler);
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "Movies");
    moviewriter::MovieFields shape;
    // Half the window's size in each direction, so an unstretched frame could not reach the corner
    // pixel read below.
    shape.width = 320;
    shape.height = 240;
    shape.frames = 8;
    shape.sound = false;
    moviewriter::WriteMovie((dir.path() / "Movies" / "Progres.bik").string(), shape);

    std::string error;
    std::unique_ptr<platform::DisplayWindow> window =
        platform::DisplayWindow::Create("test", 640, 480, false, &error);
    ASSERT_NE(window, nullptr) << error;
    {
        // Built in an inner block so that it is destroyed before the window it was given.
        auto dd = std::make_unique<CDXDirectDraw>(window.get(), nullptr, false, 640, 480, 32, 0, 1, true);
        DisplayHost host;
        host.dd = dd.get();
        host.workPath = dir.path().string() + "/";
        // The host is registered by address, so it has to be taken out again before the block ends
        // and the object goes away.
        SetMovieHost(&host);
        GetSettings() = CSettings();

        SetLoadingMovieName("Progres.bik");
        ShowLoadingMovie(0);
        EXPECT_EQ(host.ticks, 1);
        // One call presents one frame. The cursor background is saved before and after the
        // present, and the lock spans the present and the second save. No "show" appears yet: that
        // waits for closing.
        EXPECT_EQ(host.journal,
                  (std::vector<std::string>{"hide", "save", "lock", "present", "save", "unlock"}));

        platform::Surface* primary = dd->GetPrimarySurface()->GetSurface();
        platform::PixelView view;
        ASSERT_EQ(primary->Lock(nullptr, platform::kLockReadOnly, &view, nullptr), platform::kDisplayOk);
        const platform::SurfacePixelFormat format = view.format;
        // Pixels are read while the surface is locked, since the view belongs to that lock. Column
        // 20 lies inside the stretched bar, column 600 far to its right, and 639, 479 is the last
        // pixel of the window.
        std::uint32_t bar = platform::UnpackColour(format, view.Get(20, 240));
        std::uint32_t back = platform::UnpackColour(format, view.Get(600, 240));
        std::uint32_t corner = platform::UnpackColour(format, view.Get(639, 479));
        primary->Unlock();
        ExpectNear(bar, moviewriter::kBar); // frame 1's bar: 32 of 320 pixels, 64 of 640
        ExpectNear(back, moviewriter::kBackground);
        ExpectNear(corner, moviewriter::kBackground);

        CloseLoadingMovie();
        EXPECT_EQ(host.journal.back(), "show");
        SetMovieHost(nullptr);
        SetLoadingMovieName("progres.bik");
    }
    SetFatalHandler(previous);
}

TEST(LoadingMovie, ItsSoundPlaysOnAStreamVoiceAtTheMoviesVolumeUntilItCloses) {
    // The loading movie's frames carry their sound, like every movie's:
    // with "Audio" on, on a stream voice at "AudioStreaming"; silent with
    // either at 0. Closing the movie ends its voice.
    FatalHandler previous = SetFatalHandler(ThrowingFatalHandler);
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "Movies");
    moviewriter::MovieFields shape;
    shape.width = 160;
    shape.height = 120;
    // Unlike in the first test, the sound field keeps its default, and the movie gets a sound
    // track.
    shape.frames = 8;
    moviewriter::WriteMovie((dir.path() / "Movies" / "Progres.bik").string(), shape);
    std::string error;
    std::unique_ptr<platform::DisplayWindow> window =
        platform::DisplayWindow::Create("test", 320, 240, false, &error);
    ASSERT_NE(window, nullptr) << error;
    struct Case {
        int audio, streaming;
        // A setting of 100 gives 127, and 50 gives 127 * 50 / 100 = 63.5, rounded up to 64.
        int volume; // -1: no voice
    };
    for (const Case c : {Case{1, 100, 127}, Case{1, 50, 64}, Case{1, 0, -1}, Case{0, 100, -1}}) {
        SCOPED_TRACE(std::to_string(c.audio) + " " + std::to_string(c.streaming));
        // A new recorder for each case, so voices of an earlier case cannot be counted.
        auto rec = std::make_shared<RecordedOutput>();
        RecordingAudioOutput output(rec);
        ASSERT_TRUE(output.Open(-1, 44100));
        // Registered by address like the host; both are cleared at the end of the round, before
        // the objects are destroyed.
        platform::SetMovieSoundOutput(&output);
        auto dd = std::make_unique<CDXDirectDraw>(window.get(), nullptr, false, 320, 240, 32, 0, 1, true);
        DisplayHost host;
        host.dd = dd.get();
        host.workPath = dir.path().string() + "/";
        SetMovieHost(&host);
        GetSettings() = CSettings();
        GetSettings().audio = c.audio;
        GetSettings().audioStreaming = c.streaming;
        SetLoadingMovieName("Progres.bik");
        // Frames 1 to 3 are decoded: the sound of the first two at least is
        // read (each frame's sound follows its picture in the file).
        ShowLoadingMovie(0);
        ShowLoadingMovie(3);
        // These pointers lead into rec->voices, so they are read before the movie is touched
        // again.
        std::vector<const RecordedVoice*> voices;
        for (const RecordedVoice& v : rec->voices)
            if (v.used && v.stream)
                voices.push_back(&v);
        if (c.volume < 0) {
            EXPECT_TRUE(voices.empty());
        } else {
            // No early return: the movie must be closed below.
            EXPECT_EQ(voices.size(), 1u);
        }
        // The EXPECT_EQ above carries on after a failure, so the size is tested again before
        // voices[0] is used.
        if (c.volume >= 0 && voices.size() == 1u) {
            EXPECT_EQ(voices[0]->volume, c.volume);
            EXPECT_TRUE(voices[0]->started);
            std::size_t frames = 0;
            for (const platform::PcmSound& pcm : voices[0]->queue)
                frames += pcm.FrameCount();
            // Two movie frames of 4410 samples each, less a slack of 64: at least 8756 must be
            // queued.
            EXPECT_GE(frames, 2u * 4410u - 64u);
        }
        CloseLoadingMovie();
        for (const RecordedVoice& v : rec->voices)
            EXPECT_FALSE(v.used && v.stream);
        SetMovieHost(nullptr);
        platform::SetMovieSoundOutput(nullptr);
    }
    SetLoadingMovieName("progres.bik");
    GetSettings() = CSettings();
    SetFatalHandler(previous);
}

TEST(LoadingMovie, MissingFileLeavesTheCursorHidden) {
    std::string error;
    std::unique_ptr<platform::DisplayWindow> window =
        platform::DisplayWindow::Create("test", 160, 120, false, &error);
    ASSERT_NE(window, nullptr) << error;
    auto dd = std::make_unique<CDXDirectDraw>(window.get(), nullptr, false, 160, 120, 32, 0, 1, true);
    testsupport::TempDir dir;
    DisplayHost host;
    host.dd = dd.get();
    host.workPath = dir.path().string() + "/";
    SetMovieHost(&host);
    // The temporary directory has no Movies folder, so there is nothing to open. The cursor is
    // hidden all the same, and the call returns without saving, locking or presenting.
    ShowLoadingMovie(0);
    EXPECT_EQ(host.journal, (std::vector<std::string>{"hide"}));
    SetMovieHost(nullptr);
}

} // namespace
