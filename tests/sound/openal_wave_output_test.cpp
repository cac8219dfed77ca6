// OpenAL Soft's wave-file output, read back by our WAV reader. OpenAL Soft
// reads its configuration once per process, so this test has a program of
// its own.
#include "platform/audio_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "sound/wave_file.h"
#include "test_support.h"
#include "writers/wave_writer.h"

namespace {

// Plays a looping tone through OpenAL Soft's wave driver once for each pair of pan and volume, and
// measures the file that comes out. A configuration file in a temporary folder fixes the format
// and the target, and has to be in place before the first output is opened. Each round opens an
// output, plays, closes it and reads the file back. The levels are kept with their case and
// compared with each other after the loop.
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
    to = std::min(to, pcm.FrameCount());
    // Expects interleaved stereo, which the caller checks first; an empty range gives levels of 0.
    for (std::size_t i = from; i < to; ++i) {
        l.left += double(pcm.samples[2 * i]) * pcm.samples[2 * i];
        l.right += double(pcm.samples[2 * i + 1]) * pcm.samples[2 * i + 1];
    }
    const double n = to > from ? double(to - from) : 1.0;
    l.left = std::sqrt(l.left / n);
    l.right = std::sqrt(l.right / n);
    return l;
}

double Db(double a, double b) {
    return 20.0 * std::log10(std::max(a, 1e-3) / std::max(b, 1e-3));
}

TEST(OpenAlWaveOutputTest, TheWaveOutputHoldsTheTonesAtTheirPanAndVolume) {
    testsupport::TempDir dir;
    const std::string wave = dir.file("out.wav");
    {
        // The inner block closes the stream, so the settings are on disk before the library reads
        // them.
        std::ofstream conf(dir.file("alsoft.conf"));
        // Plain stereo without HRTF makes pan show up as a simple difference in level between the
        // two channels.
        conf << "[general]\nchannels = stereo\nsample-type = int16\nfrequency = 44100\nhrtf = false\n"
             << "[wave]\nfile = " << wave << "\n";
    }
    setenv("ALSOFT_CONF", dir.file("alsoft.conf").c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    struct Case {
        int pan, volume;
        Levels heard;
    } cases[] = {{0, 127, {}}, {64, 127, {}}, {127, 127, {}}, {64, 64, {}}};
    // Taken by reference, so the measured levels stay in the table for the comparisons below.
    for (Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pan " << c.pan << " volume " << c.volume);
        auto out = platform::CreateOpenAlOutput();
        ASSERT_TRUE(out->Open(-1, 44100)) << out->GetLastError();
        const int buffer = out->CreateBuffer(ToneSound(1000.0, 44100, 0.1, 1));
        const int voice = out->CreateVoice();
        ASSERT_GE(buffer, 0);
        ASSERT_GE(voice, 0);
        out->SetVoiceBuffer(voice, buffer);
        // The tone lasts 0.1 s and the voice is heard for 0.4 s, so without the loop it would have
        // ended by the check below.
        out->SetVoiceLoop(voice, true);
        out->SetVoiceVolume(voice, c.volume);
        out->SetVoicePan(voice, c.pan);
        out->StartVoice(voice);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_FALSE(out->HasVoiceEnded(voice));
        // The output is closed before the file is read, so that the WAV is complete. The next
        // round writes to the same name, so it has to be measured now.
        out->Close();
        const std::vector<std::uint8_t> image = testsupport::ReadBytes(wave);
        sound::WaveInfo info;
        platform::PcmSound heard;
        std::string error;
        ASSERT_TRUE(sound::ReadWave(image.data(), image.size(), info, heard, &error)) << error;
        ASSERT_EQ(heard.channels, 2);
        // 8820 frames are 200 ms, half the time waited. This also keeps the subtraction of 1000
        // frames below from running under zero.
        ASSERT_GT(heard.FrameCount(), 44100u / 5);
        // Leave out the start, where the voice may not yet sound.
        c.heard = Measure(heard, heard.FrameCount() / 4, heard.FrameCount() - 1000);
        // A silent file would pass the balance check at centre pan with 0 dB, so some sound is
        // required first.
        EXPECT_GT(std::max(c.heard.left, c.heard.right), 1000.0);
    }
    EXPECT_GE(Db(cases[0].heard.left, cases[0].heard.right), 6.0);
    EXPECT_GE(Db(cases[2].heard.right, cases[2].heard.left), 6.0);
    EXPECT_LE(std::fabs(Db(cases[1].heard.left, cases[1].heard.right)), 1.0);
    // Volume 64 of 127 is 5.95 dB down.
    const double drop =
        Db(cases[3].heard.left + cases[3].heard.right, cases[1].heard.left + cases[1].heard.right);
    // Both values are negative, as the quieter case is divided by the louder one.
    EXPECT_NEAR(drop, 20.0 * std::log10(64.0 / 127.0), 1.0);
}

} // namespace
