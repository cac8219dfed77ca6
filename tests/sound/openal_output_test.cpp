// OpenAL Soft itself: its null output, its loopback device; and the MP3
// decoder.
#include "platform/audio_output.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "sound/wave_file.h"
#include "test_support.h"
#include "writers/mp3_writer.h"
#include "writers/wave_writer.h"

namespace {

// Runs the OpenAL output and the MP3 decoder for real, and judges what they make by level and
// length rather than by exact samples. ToneSound supplies half-scale sines; Measure and Db turn a
// result into a level for each channel and a ratio in decibels. The null driver serves where only
// a voice's state matters, while the loopback device mixes into the test's own memory when Render
// is called. Without a Render call, as in the thread test, queued buffers just pile up and can be
// counted.
platform::PcmSound ToneSound(double hz, int rate, double seconds, int channels) {
    platform::PcmSound pcm;
    pcm.channels = channels;
    pcm.rate = rate;
    pcm.samples = wavewriter::Tone(hz, rate, seconds, channels, 0.5);
    return pcm;
}

struct Levels {
    double left = 0;
    double right = 0;
};

// RMS of each channel over the frames from `from` to `to`.
Levels Measure(const platform::PcmSound& pcm, std::size_t from, std::size_t to) {
    Levels l;
    // A range beyond the end is cut to the sound. An empty one leaves n at 1, so the levels come
    // out as 0 with no division by zero.
    to = std::min(to, pcm.FrameCount());
    for (std::size_t i = from; i < to; ++i) {
        // Left samples sit at even places and right ones at odd places, so the sound must be
        // stereo; a mono one would be read past its end.
        l.left += double(pcm.samples[2 * i]) * pcm.samples[2 * i];
        l.right += double(pcm.samples[2 * i + 1]) * pcm.samples[2 * i + 1];
    }
    const double n = to > from ? double(to - from) : 1.0;
    l.left = std::sqrt(l.left / n);
    l.right = std::sqrt(l.right / n);
    return l;
}

// Positive when a is the louder: twice the amplitude is about 6 dB. The floor of 1e-3 keeps
// silence finite, so 1000 against 0 gives 120 dB.
double Db(double a, double b) {
    return 20.0 * std::log10(std::max(a, 1e-3) / std::max(b, 1e-3));
}

TEST(OpenAlOutputTest, TheNullOutputPlaysVoicesToTheirEndAndTakesStreams) {
    // Must come before the output is made, as OpenAL Soft picks its driver from this when it
    // starts up.
    setenv("ALSOFT_DRIVERS", "null", 1);
    auto out = platform::CreateOpenAlOutput();
    ASSERT_TRUE(out->Open(-1, 96000)) << out->GetLastError();
    EXPECT_TRUE(out->IsOpen());
    // Refused buffers: no frames, three channels, no rate.
    platform::PcmSound empty;
    empty.channels = 1;
    empty.rate = 22050;
    EXPECT_EQ(out->CreateBuffer(empty), -1);
    EXPECT_EQ(out->CreateBuffer(ToneSound(440, 22050, 0.01, 3)), -1);
    EXPECT_EQ(out->CreateBuffer(ToneSound(440, 0, 0.01, 1)), -1);
    const int shortTone = out->CreateBuffer(ToneSound(440, 22050, 0.05, 2));
    ASSERT_GE(shortTone, 0);
    const int voice = out->CreateVoice();
    out->SetVoiceBuffer(voice, shortTone);
    out->SetVoiceReverb(voice, true);
    out->SetReverb(0.3f, 1.0f, 3.0f);
    out->SetReverb(NAN, -1.0f, 1e9f);        // clamped, never passed on as they are
    EXPECT_FALSE(out->HasVoiceEnded(voice)); // not started yet
    out->StartVoice(voice);
    bool ended = false;
    // The tone lasts 50 ms and plays on the library's own time, so the test polls for up to 200 x
    // 10 ms = 2 s and leaves as soon as the voice has ended.
    for (int i = 0; i < 200 && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ended = out->HasVoiceEnded(voice);
    }
    EXPECT_TRUE(ended);
    // A stream voice takes buffers one after another.
    const int stream = out->CreateStreamVoice();
    ASSERT_GE(stream, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(out->QueueStreamBuffer(stream, ToneSound(440, 44100, 0.02, 2)));
    // The stream has not been started, so none of its buffers can have been played and the count
    // is exact.
    EXPECT_EQ(out->GetQueuedStreamBuffers(stream), 3);
    // An ordinary voice refuses stream buffers.
    EXPECT_FALSE(out->QueueStreamBuffer(voice, ToneSound(440, 44100, 0.02, 2)));
    out->StartVoice(stream);
    // Unknown voices and buffers are ignored.
    out->SetVoiceVolume(99, 10);
    out->SetVoiceBuffer(voice, 99);
    out->DeleteBuffer(99);
    out->Close();
    EXPECT_FALSE(out->IsOpen());
    EXPECT_EQ(out->CreateVoice(), -1);
}

TEST(OpenAlOutputTest, TheLoopbackRendersPanAndVolume) {
    auto out = platform::CreateOpenAlLoopback();
    ASSERT_TRUE(out->Open(-1, 44100)) << out->GetLastError();
    const int buffer = out->CreateBuffer(ToneSound(1000.0, 44100, 0.1, 2)); // stereo samples are panned too
    const int voice = out->CreateVoice();
    out->SetVoiceBuffer(voice, buffer);
    out->SetVoiceLoop(voice, true);
    out->SetVoiceVolume(voice, 127);
    out->SetVoicePan(voice, 127);
    out->StartVoice(voice);
    // 8820 frames of two samples are 200 ms, twice the tone's length, so the voice has to loop to
    // fill them.
    std::vector<std::int16_t> frames(2 * 8820);
    ASSERT_TRUE(out->Render(frames.data(), 8820));
    platform::PcmSound mix;
    mix.channels = 2;
    mix.rate = 44100;
    mix.samples = frames;
    // The first 2000 frames, about 45 ms, are left out so that the start, or below the change of
    // pan, doesn't blur the level.
    const Levels right = Measure(mix, 2000, 8820);
    EXPECT_GE(Db(right.right, right.left), 6.0);
    // The voice keeps looping, so the second Render goes on from the first with only the pan
    // changed.
    out->SetVoicePan(voice, 0);
    ASSERT_TRUE(out->Render(frames.data(), 8820));
    mix.samples = frames;
    const Levels left = Measure(mix, 2000, 8820);
    EXPECT_GE(Db(left.left, left.right), 6.0);
}

// The music thread queues its stream buffers while the main thread plays
// samples, and the main thread's refused calls must not make the thread's
// buffers fail (nor the other way round).
TEST(OpenAlOutputTest, TheStreamVoiceIsFedFromAThreadOfItsOwnWhileSamplesPlay) {
    auto out = platform::CreateOpenAlLoopback();
    ASSERT_TRUE(out->Open(-1, 44100)) << out->GetLastError();
    const int stream = out->CreateStreamVoice();
    const int voice = out->CreateVoice();
    ASSERT_GE(stream, 0);
    ASSERT_GE(voice, 0);
    const platform::PcmSound piece = ToneSound(440.0, 44100, 0.002, 2);
    const int buffer = out->CreateBuffer(piece);
    out->SetVoiceBuffer(voice, buffer);
    out->SetVoiceLoop(voice, true);
    out->StartVoice(voice);
    std::atomic<bool> done{false};
    // A plain int will do: only the feeder writes it, and it is read after join. The done flag is
    // read while the feeder runs, so it is atomic.
    int refused = 0;
    std::thread feeder([&] {
        for (int i = 0; i < 20000; ++i) {
            if (!out->QueueStreamBuffer(stream, piece))
                ++refused;
            // Asks for the queue's length every eighth round, so that queries as well as queueing
            // run against the main thread's calls.
            if (i % 8 == 7)
                out->GetQueuedStreamBuffers(stream);
        }
        done = true;
    });
    int shortLived = 0;
    while (!done) {
        // An offset past the end of a playing sample is refused by the library.
        out->SetVoicePosition(voice, 1000000);
        // Made and deleted without any voice holding it, so buffers come and go while the feeder
        // makes its own.
        const int b = out->CreateBuffer(piece);
        out->DeleteBuffer(b);
        out->SetVoiceVolume(voice, 64);
        ++shortLived;
    }
    feeder.join();
    EXPECT_EQ(refused, 0) << shortLived << " refused offsets meanwhile";
    // Nothing was rendered and the stream was never started, so every piece queued must still be
    // there.
    EXPECT_EQ(out->GetQueuedStreamBuffers(stream), 20000);
    out->Close();
}

TEST(OpenAlOutputTest, Mp3ImagesDecodeToStereoAt44100) {
    for (int channels : {1, 2}) {
        for (int rate : {22050, 44100}) {
            SCOPED_TRACE(testing::Message() << channels << " ch at " << rate);
            const auto mp3 =
                mp3writer::EncodeMp3(wavewriter::Tone(1000.0, rate, 0.5, channels, 0.5), channels, rate);
            platform::PcmSound pcm;
            std::string error;
            ASSERT_TRUE(platform::DecodeMp3(mp3.data(), mp3.size(), pcm, &error)) << error;
            EXPECT_EQ(pcm.channels, 2);
            EXPECT_EQ(pcm.rate, 44100);
            // MP3 encoding adds delay and padding, so the length is only checked to within 0.1 s.
            EXPECT_NEAR(double(pcm.FrameCount()) / 44100, 0.5, 0.1);
            // Only the middle half is measured, clear of the padding and the uneven edges of the
            // tone.
            const Levels l = Measure(pcm, pcm.FrameCount() / 4, pcm.FrameCount() * 3 / 4);
            // A sine at half scale has an RMS of 0.354 of full scale.
            EXPECT_NEAR(l.left, 32767 * 0.354, 32767 * 0.05);
            // A mono image has to reach both channels equally loud.
            EXPECT_NEAR(l.right, l.left, 32767 * 0.02);
            // Past the limit the decode is refused.
            EXPECT_FALSE(platform::DecodeMp3(mp3.data(), mp3.size(), pcm, &error, 1000));
            // The samples of the good decode above must be gone, so a caller can't take them for
            // the result of the refused one.
            EXPECT_TRUE(pcm.samples.empty());
        }
    }
    // An MP3 frame starts with eleven set bits, which a run of 0x5A never holds, so there is no
    // frame to find.
    const std::vector<std::uint8_t> noise(5000, 0x5A);
    platform::PcmSound pcm;
    std::string error;
    EXPECT_FALSE(platform::DecodeMp3(noise.data(), noise.size(), pcm, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(platform::DecodeMp3(nullptr, 0, pcm, &error));
}

} // namespace
