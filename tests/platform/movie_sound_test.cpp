// A movie's sound goes to a stream voice of the program's audio output, at
// the movie's volume, and nowhere while there is no open output.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/movie_decoder.h"
#include "sound/recording_audio_output.h"
#include "test_support.h"
#include "writers/movie_writer.h"

namespace {

class MovieSoundTest : public testing::Test {
protected:
    void SetUp() override {
        moviewriter::MovieFields shape;
        shape.frames = 8;
        shape.framesPerSecond = 10;
        path = dir.file("clip.bik");
        moviewriter::WriteMovie(path, shape);
        output = std::make_unique<RecordingAudioOutput>(rec);
        ASSERT_TRUE(output->Open(-1, 44100));
    }
    void TearDown() override { platform::SetMovieSoundOutput(nullptr); }

    // Opens the movie, asks for its sound at `volume` and decodes it whole.
    std::unique_ptr<platform::MovieDecoder> PlayWhole(float volume) {
        std::string error;
        auto movie = platform::MovieDecoder::Open(path, &error);
        EXPECT_TRUE(movie) << error;
        if (!movie)
            return nullptr;
        movie->EnableSound(volume);
        for (int i = 0; i < movie->FrameCount(); ++i)
            EXPECT_TRUE(movie->DecodeFrame(i));
        return movie;
    }

    std::vector<const RecordedVoice*> StreamVoices() const {
        std::vector<const RecordedVoice*> voices;
        for (const RecordedVoice& v : rec->voices)
            if (v.used && v.stream)
                voices.push_back(&v);
        return voices;
    }

    testsupport::TempDir dir;
    std::string path;
    std::shared_ptr<RecordedOutput> rec = std::make_shared<RecordedOutput>();
    std::unique_ptr<RecordingAudioOutput> output;
};

TEST_F(MovieSoundTest, TheSoundIsQueuedOnAStreamVoiceAtTheMoviesVolumeUntilTheMovieCloses) {
    platform::SetMovieSoundOutput(output.get());
    auto movie = PlayWhole(0.5f);
    ASSERT_TRUE(movie);
    const auto voices = StreamVoices();
    ASSERT_EQ(voices.size(), 1u);
    const RecordedVoice& voice = *voices[0];
    EXPECT_EQ(voice.volume, 64); // half of 127, as the voice's gain
    EXPECT_EQ(voice.pan, 64);    // the middle
    EXPECT_TRUE(voice.started);
    ASSERT_FALSE(voice.queue.empty());
    std::size_t frames = 0;
    double sum = 0.0;
    double left = 0.0, right = 0.0;
    for (const platform::PcmSound& pcm : voice.queue) {
        EXPECT_EQ(pcm.channels, 2);
        EXPECT_EQ(pcm.rate, 44100);
        frames += pcm.FrameCount();
        for (std::size_t i = 0; i < pcm.FrameCount(); ++i) {
            left += double(pcm.samples[2 * i]) * pcm.samples[2 * i];
            right += double(pcm.samples[2 * i + 1]) * pcm.samples[2 * i + 1];
        }
    }
    sum = std::sqrt((left + right) / (2.0 * double(frames)));
    // Each of the 8 frames carries 0.1 s of sound, which follows its picture
    // in the file: with the last picture decoded at least 7 frames' worth is
    // queued (the resampler may hold back a few samples).
    EXPECT_GE(frames, 7u * 4410 - 64);
    EXPECT_LE(frames, 8u * 4410);
    // The samples themselves are not scaled by the volume: the movie's tone
    // has an amplitude of 3000 (RMS 2121), the same in both ears.
    EXPECT_GT(sum, 1000.0);
    EXPECT_NEAR(left, right, 0.01 * left);

    // A changed volume reaches the voice.
    movie->EnableSound(1.0f);
    EXPECT_EQ(voices[0]->volume, 127);
    // The movie's end takes its voice away.
    movie.reset();
    EXPECT_TRUE(StreamVoices().empty());
}

TEST_F(MovieSoundTest, WithoutAnOpenOutputOrAtVolumeZeroAMovieIsSilent) {
    struct Case {
        const char* what;
        bool set;
        bool closed;
        float volume;
    } cases[] = {
        {"no output", false, false, 1.0f},
        {"an output that is closed", true, true, 1.0f},
        {"volume 0", true, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        output->Open(-1, 44100);
        if (c.closed)
            output->Close();
        platform::SetMovieSoundOutput(c.set ? output.get() : nullptr);
        auto movie = PlayWhole(c.volume);
        ASSERT_TRUE(movie);
        EXPECT_TRUE(StreamVoices().empty());
    }
}

} // namespace
