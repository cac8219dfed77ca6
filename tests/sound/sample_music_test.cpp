// The sample campaign's music as the music system and the stream read it.
#include <cmath>

#include <gtest/gtest.h>

#include "foundation/file_registry.h"
#include "platform/audio_output.h"
#include "sound/music_system.h"
#include "test_support.h"
#include "writers/sample_music.h"

namespace {

// Answers the music system with fixed values and no device, so creating it needs no audio output.
// A play reports 1 and a wait returns at once, so nothing here can block.
class NoStream : public IMusicStream {
public:
    int PlayStream(const std::string&, int) override { return 1; }
    void StopStream(int) override {}
    std::string GetStreamTrack() override { return {}; }
    void FadeStreamIn() override {}
    void FadeStreamOut() override {}
    bool WaitForStreamChange(int) override { return true; }
};

class NoWorld : public IMusicWorld {
public:
    int GetCombatState() override { return 0; }
    std::uint32_t NextRandom() override { return 0; }
};

// Rising zero crossings per second of the left channel in the middle half of
// the track (the encoder's padding at either end is quiet noise).
double Frequency(const platform::PcmSound& pcm) {
    const std::size_t frames = pcm.FrameCount();
    const std::size_t first = frames / 4, last = frames * 3 / 4;
    int rising = 0;
    // Samples are interleaved stereo, so index 2 * i is the left sample of frame i. The loop
    // starts one past first because each step looks back a frame, and counting just the step from
    // below zero to zero or above gives one count per cycle.
    for (std::size_t i = first + 1; i < last; ++i)
        if (pcm.samples[2 * (i - 1)] < 0 && pcm.samples[2 * i] >= 0)
            ++rising;
    // The span in frames over the rate is the time in seconds: for 88200 frames at 44100 the
    // window is 22050 to 66150, one second, so 440 crossings mean 440 Hz.
    return rising / (double(last - first) / pcm.rate);
}

TEST(SampleMusicTest, ThemesMarkersAndTracksFitTogether) {
    testsupport::TempDir dir;
    musicwriter::WriteSampleMusic(dir.path().string(), dir.file("res"));
    NoStream stream;
    NoWorld world;
    CMusicSystem music(stream, world, dir.file("res") + "/");
    ASSERT_EQ(music.Create(), 1);
    ASSERT_EQ(music.GetThemes().size(), 4u);
    for (const MusicTheme& theme : music.GetThemes()) {
        ASSERT_FALSE(theme.calm.empty());
        ASSERT_FALSE(theme.combat.empty());
        EXPECT_EQ(theme.calm.front(), theme.zoneKind == 0 ? musicwriter::kCalmOpenTrack : "ardan_cave");
    }
    EXPECT_EQ(music.GetMainMenuTrack(), "menu_theme");

    CFileRegistry markers;
    ASSERT_EQ(markers.IsValid(dir.file("res/streamsn.reg").c_str()), 1);
    std::vector<std::int32_t> switches;
    ASSERT_EQ(
        markers.GetIntArray((std::string(musicwriter::kCombatTrack) + ".mp3").c_str(), "Markers1", switches),
        1);
    EXPECT_EQ(switches, (std::vector<std::int32_t>{22050, 66150}));

    // Every track the themes name is there and sounds its own tone.
    for (const musicwriter::SampleTrack& t : musicwriter::SampleTracks()) {
        SCOPED_TRACE(t.name);
        const auto bytes = testsupport::ReadBytes(dir.file("stream/" + std::string(t.name) + ".mp3"));
        platform::PcmSound pcm;
        std::string error;
        ASSERT_TRUE(platform::DecodeMp3(bytes.data(), bytes.size(), pcm, &error)) << error;
        // Three percent either way: a 440 Hz tone may measure 426.8 to 453.2.
        EXPECT_NEAR(Frequency(pcm), t.hz, t.hz * 0.03);
        // The decoded length may fall short by 2 percent: a 2 second track needs at least 86436 of
        // its 88200 frames.
        EXPECT_GE(pcm.FrameCount(), std::size_t(t.seconds * 44100 * 0.98));
    }
}

} // namespace
