// A sound manager on a recording output, with a clock and a random source
// that the test sets, and one pack of short tones written by the tools'
// writers.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "recording_audio_output.h"
#include "sound/sound_manager.h"
#include "test_support.h"
#include "writers/mp3_writer.h"
#include "writers/res_writer.h"
#include "writers/wave_writer.h"

class SoundFixture : public testing::Test {
protected:
    static std::vector<std::uint8_t> ShortTone(int frames = 100) {
        return wavewriter::WaveImage(wavewriter::Tone(1000.0, 22050, frames / 22050.0, 1, 0.5), {});
    }

    // Names "s\0.wav" .. "s\19.wav", "bad.wav" (a float sample) and
    // "speech.mp3", plus what the test adds.
    void WritePack(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& extra = {}) {
        reswriter::ResPackWriter pack;
        for (int i = 0; i < 20; ++i)
            pack.Add("s\\" + std::to_string(i) + ".wav", ShortTone());
        wavewriter::WaveOptions floatFormat;
        floatFormat.formatTag = 3;
        pack.Add("bad.wav", wavewriter::WaveImage(wavewriter::Tone(500, 22050, 0.01, 1, 0.5), floatFormat));
        pack.Add("speech.mp3", mp3writer::EncodeMp3(wavewriter::Tone(1000.0, 44100, 0.2, 2, 0.5), 2, 44100));
        for (const auto& [name, bytes] : extra)
            pack.Add(name, bytes);
        pack.WriteFile(dir.file("sfx.res"));
    }

    void OpenManager(bool reverb = true) {
        sounds = std::make_unique<CSoundManager>(
            std::make_unique<RecordingAudioOutput>(rec), [this] { return now; },
            [this] {
                ++randomDraws;
                if (randoms.empty())
                    return std::uint32_t{0};
                const std::uint32_t r = randoms.front();
                randoms.pop_front();
                return r;
            });
        ASSERT_EQ(sounds->Open(reverb, -1, 44100), 1);
        ASSERT_EQ(sounds->AddPack(dir.file("sfx.res")), 1);
    }

    void SetUp() override {
        WritePack();
        OpenManager();
    }

    static std::string S(int i) { return "s\\" + std::to_string(i) + ".wav"; }

    RecordedVoice& VoiceOf(int channel) { return rec->voices[sounds->GetChannelState(channel).voice]; }
    // Ends the sound that plays on the channel, as the mixer does when it has
    // played out.
    void EndChannel(int channel) { VoiceOf(channel).ended = true; }
    int Playing() {
        int n = 0;
        for (int i = 0; i < CSoundManager::kChannelCount; ++i)
            n += sounds->GetChannelState(i).playing;
        return n;
    }
    // Every channel busy with unlooped sounds of this priority; their ids.
    std::vector<int> Fill(int priority) {
        std::vector<int> ids;
        for (int i = 0; i < CSoundManager::kChannelCount; ++i)
            ids.push_back(sounds->PlaySample(S(i), priority, 100, 0, false, false, false, false));
        return ids;
    }

    testsupport::TempDir dir;
    std::shared_ptr<RecordedOutput> rec = std::make_shared<RecordedOutput>();
    std::uint32_t now = 1000;
    std::deque<std::uint32_t> randoms;
    int randomDraws = 0;
    std::unique_ptr<CSoundManager> sounds;
};
