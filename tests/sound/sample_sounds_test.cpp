// The sample data's sound packs play whole through the sound manager.
#include "writers/sample_sounds.h"

#include "recording_audio_output.h"
#include "sound/sound_manager.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

TEST(SampleSoundsTest, EverySampleOfThePacksPlays) {
    testsupport::TempDir dir;
    writers::WriteSampleSoundPack(dir.file("res"));
    // Shared with the output that the manager takes over, so the test can still read the recorded
    // buffers afterwards.
    auto rec = std::make_shared<RecordedOutput>();
    CSoundManager sounds(std::make_unique<RecordingAudioOutput>(rec), [] { return 5000u; });
    ASSERT_EQ(sounds.Open(true, -1, 44100), 1);
    ASSERT_EQ(sounds.AddPack(dir.file("res/sfx.res")), 1);
    ASSERT_EQ(sounds.AddPack(dir.file("res/speech.res")), 1);
    std::vector<std::string> names;
    sounds.ListPackFiles(names, "*.*");
    const auto effects = writers::SampleEffectSounds();
    // The battle screen's panels find every sound they play.
    for (const char* battle : {"weapon", "click", "clock", "sling", "nomagic", "on_off"}) {
        const std::string wanted = std::string("buttons\\battle\\") + battle + ".wav";
        EXPECT_TRUE(std::any_of(effects.begin(), effects.end(), [&](const auto& e) {
            return e.first == wanted;
        })) << wanted;
    }
    // And the battle screen's own: the game-over box and the quest news.
    for (const char* wanted : {"buttons\\gameover.wav", "buttons\\quest.wav", "buttons\\subcomplete.wav",
                               "buttons\\complete.wav"})
        EXPECT_TRUE(std::any_of(effects.begin(), effects.end(), [&](const auto& e) { return e.first == wanted; }))
            << wanted;
    // A lower bound, so the packs may hold more. It also keeps the loop below from passing on an
    // empty or short listing.
    ASSERT_GE(names.size(), effects.size() + writers::SampleSpellSoundNames().size() + 3);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Frees the channels before each play. The samples share priority 1 and an equal priority
        // displaces nothing, so without this the plays would be refused once the channels are
        // full.
        sounds.StopAll(false);
        // The play call has to be told the format, taken here from the suffix. The size check
        // keeps size() - 4 from wrapping below zero on short names.
        const bool mp3 = name.size() > 4 && name.substr(name.size() - 4) == ".mp3";
        const int id = sounds.PlaySample(name, 1, 100, 0, false, false, false, mp3);
        ASSERT_GE(id, 0);
        const SampleCacheEntry* entry = sounds.FindCacheEntry(name);
        ASSERT_NE(entry, nullptr);
        EXPECT_GT(entry->duration, 0.0f);
        // Every sample is a tone, not silence.
        const platform::PcmSound& pcm = rec->buffers.at(entry->buffer);
        std::int16_t peak = 0;
        for (std::int16_t s : pcm.samples)
            peak = std::max<std::int16_t>(peak, static_cast<std::int16_t>(std::abs(s)));
        EXPECT_GT(peak, 3000);
    }
    // Counted over the whole loop: one decode in all, however many names were played.
    EXPECT_EQ(sounds.GetDecodeCount(), 1);
    // Both entries must still be cached after the StopAll calls above. The first may last 0.79 to
    // 0.81 seconds, the second 0.999 to 1.001.
    EXPECT_NEAR(sounds.FindCacheEntry(writers::kSampleAdpcmWind)->duration, 0.8f, 0.01f);
    EXPECT_NEAR(sounds.FindCacheEntry(writers::kSampleFireLoop)->duration, 1.0f, 0.001f);
}

} // namespace
