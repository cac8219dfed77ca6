// The music stream for real: libmpg123 decoding an MP3 track through the
// stream's reader, the thread feeding OpenAL Soft's null output.
#include <cmath>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "recording_audio_output.h"
#include "sound/sound_manager.h"
#include "test_support.h"
#include "writers/mp3_writer.h"
#include "writers/reg_writer.h"

namespace {

std::vector<std::uint8_t> ToneMp3(double hz, double seconds) {
    const int rate = 44100;
    std::vector<std::int16_t> samples;
    const int frames = int(seconds * rate);
    for (int i = 0; i < frames; ++i) {
        const auto v = std::int16_t(std::lround(12000.0 * std::sin(2.0 * M_PI * hz * i / rate)));
        samples.push_back(v);
        samples.push_back(v);
    }
    return mp3writer::EncodeMp3(samples, 2, rate);
}

TEST(SoundStreamOutputTest, TheThreadDecodesATrackOnTheNullOutput) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    testsupport::TempDir dir;
    testsupport::WriteBytes(dir.file("tone.mp3"), ToneMp3(440.0, 1.0));
    testsupport::WriteBytes(dir.file("junk.mp3"), std::vector<std::uint8_t>(5000, 0x55));
    regwriter::RegFileWriter reg;
    reg.AddIntArray("tone.mp3", "Markers2", {22050});
    reg.WriteFile(dir.file("streamsn.reg"));

    CSoundManager manager(platform::CreateOpenAlOutput());
    EXPECT_EQ(manager.PlayStream("tone.mp3", 4), 1); // closed: nothing happens
    ASSERT_EQ(manager.Open(false, -1, 44100), 1);
    ASSERT_TRUE(manager.GetStream().IsOpen());
    // The thread runs from the open on, feeding silence until a track is asked for.
    EXPECT_TRUE(manager.GetStream().IsThreadRunning());
    EXPECT_EQ(manager.SetStreamSource(dir.path().string() + "/", dir.file("streamsn.reg")), 1);
    EXPECT_EQ(manager.SetStreamSource(dir.path().string() + "/", dir.file("none.reg")), 0);
    manager.SetStreamSource(dir.path().string() + "/", dir.file("streamsn.reg"));

    EXPECT_EQ(manager.PlayStream("tone.mp3", 4), 1);
    EXPECT_TRUE(manager.GetStream().IsThreadRunning());
    EXPECT_TRUE(manager.WaitForStreamChange(3000));
    EXPECT_EQ(manager.GetStream().GetState(), 1);
    EXPECT_EQ(manager.GetStreamTrack(), "tone.mp3");
    EXPECT_EQ(manager.GetStream().GetLoopEnd(), 22050);
    // It keeps playing across passes; a damaged file then turns it idle.
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    EXPECT_EQ(manager.GetStreamTrack(), "tone.mp3");
    manager.PlayStream("junk.mp3", 4);
    EXPECT_TRUE(manager.WaitForStreamChange(3000));
    EXPECT_EQ(manager.GetStream().GetState(), 0);
    EXPECT_EQ(manager.GetStreamTrack(), "");
    manager.Close();
    EXPECT_FALSE(manager.GetStream().IsThreadRunning());
}

// The stream voice over the output: two queued buffers, the played one ready
// again; the first buffer starts the voice, and a voice that ran dry starts
// again unless it is paused.
TEST(SoundStreamOutputTest, TheStreamVoiceQueuesTwoBuffersAndRestartsWhenItRanDry) {
    auto record = std::make_shared<RecordedOutput>();
    RecordingAudioOutput output(record);
    ASSERT_TRUE(output.Open(-1, 44100));
    std::unique_ptr<IStreamVoice> voice = CreateOutputStreamVoice(output);
    ASSERT_NE(voice, nullptr);
    ASSERT_EQ(record->voices.size(), 1u);
    RecordedVoice& v = record->voices[0];
    EXPECT_TRUE(v.stream);
    EXPECT_EQ(v.volume, 0);
    EXPECT_EQ(v.pan, 64);

    std::vector<std::uint8_t> bytes(SoundStream::kBufferBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    EXPECT_EQ(voice->ReadyBuffer(), 0);
    voice->LoadBuffer(0, bytes.data(), bytes.size());
    EXPECT_EQ(v.starts, 1);
    EXPECT_EQ(voice->ReadyBuffer(), 1);
    voice->LoadBuffer(1, bytes.data(), bytes.size());
    EXPECT_EQ(voice->ReadyBuffer(), -1); // both queued
    EXPECT_EQ(v.starts, 1);
    ASSERT_EQ(v.queue.size(), 2u);
    EXPECT_EQ(v.queue[0].channels, 2);
    EXPECT_EQ(v.queue[0].rate, 44100);
    ASSERT_EQ(v.queue[0].FrameCount(), std::size_t(SoundStream::kFramesPerBuffer));
    EXPECT_EQ(std::memcmp(v.queue[1].samples.data(), bytes.data(), bytes.size()), 0);

    // One played: the buffer that went first is ready again.
    v.queue.erase(v.queue.begin());
    EXPECT_EQ(voice->ReadyBuffer(), 0);
    voice->LoadBuffer(0, bytes.data(), bytes.size());
    EXPECT_EQ(v.starts, 1); // still playing
    // Both played and the voice stopped: the next buffer starts it again.
    v.queue.clear();
    v.ended = true;
    voice->LoadBuffer(1, bytes.data(), bytes.size());
    EXPECT_EQ(v.starts, 2);
    // Paused, it stays paused however dry it runs.
    voice->Pause();
    EXPECT_TRUE(v.paused);
    v.queue.clear();
    v.ended = true;
    voice->LoadBuffer(0, bytes.data(), bytes.size());
    EXPECT_EQ(v.starts, 2);
    voice->Resume();
    EXPECT_FALSE(v.paused);
    voice->SetVolume(90);
    EXPECT_EQ(v.volume, 90);

    voice.reset();
    EXPECT_FALSE(record->voices[0].used);
    EXPECT_FALSE(record->voices[0].started);
}

} // namespace
