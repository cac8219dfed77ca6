#include "sound_fixture.h"

namespace {

// A 16-bit mono image of about `bytes` bytes.
std::vector<std::uint8_t> ImageOf(std::size_t bytes) {
    return wavewriter::WaveImage(std::vector<std::int16_t>((bytes - 44) / 2, 1000), {});
}

using SampleCacheTest = SoundFixture;

TEST_F(SampleCacheTest, AFullCacheInUseStillLoadsAndReleasesNothing) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> extra;
    for (int i = 0; i < 15; ++i)
        extra.emplace_back("big\\" + std::to_string(i) + ".wav", ImageOf(552960));
    extra.emplace_back("new.wav", ImageOf(204800));
    WritePack(extra);
    OpenManager();
    for (int i = 0; i < 15; ++i)
        ASSERT_GE(
            sounds->PlaySample("big\\" + std::to_string(i) + ".wav", 1, 100, 0, true, false, false, false),
            0);
    EXPECT_EQ(sounds->GetCacheTotal(), 15u * 552960);
    now += 120000; // all idle for long, but all in use
    // No channel is free for it, but it loops, so it waits with its sample loaded.
    ASSERT_GE(sounds->PlaySample("new.wav", 1, 100, 0, true, false, false, false), 0);
    EXPECT_EQ(sounds->GetCacheTotal(), 15u * 552960 + 204800);
    EXPECT_GT(sounds->GetCacheTotal(), CSoundManager::kCacheLimit);
    EXPECT_EQ(sounds->GetCacheOrder().size(), 16u);
}

TEST_F(SampleCacheTest, TheWalkFromTheIdleEndStopsAtARecentEntryWhileThereIsRoom) {
    // "old" is loaded first; the MP3 goes to the idle end after it, so the
    // older entry is nearer the recent end.
    const int a = sounds->PlaySample(S(0), 1, 100, 0, false, false, false, false);
    sounds->StopSample(a);
    now += 10000;
    const int m = sounds->PlaySample("speech.mp3", 1, 100, 0, false, false, true, true);
    ASSERT_GE(m, 0);
    sounds->StopSample(m);
    EXPECT_EQ(sounds->GetCacheOrder(), (std::vector<std::string>{S(0), "speech.mp3"}));
    // The MP3 has been idle 59 s, the WAV 69 s: the walk stops at the MP3.
    now += 59000;
    sounds->StopSample(sounds->PlaySample(S(1), 1, 100, 0, false, false, false, false));
    EXPECT_EQ(sounds->GetCacheOrder(), (std::vector<std::string>{S(1), S(0), "speech.mp3"}));
    // Two seconds on the MP3 has been idle 61 s: released, and the walk goes
    // on to the old WAV; the recent one stops it.
    now += 2000;
    sounds->StopSample(sounds->PlaySample(S(2), 1, 100, 0, false, false, false, false));
    EXPECT_EQ(sounds->GetCacheOrder(), (std::vector<std::string>{S(2), S(1)}));
    EXPECT_EQ(sounds->FindCacheEntry("speech.mp3"), nullptr);
    EXPECT_EQ(sounds->GetCacheTotal(),
              sounds->FindCacheEntry(S(1))->size + sounds->FindCacheEntry(S(2))->size);
}

TEST_F(SampleCacheTest, OneImageServesEveryChannelAndUsesAreGivenBack) {
    const int a = sounds->PlaySample(S(0), 1, 100, 0, true, false, false, false);
    const int b = sounds->PlaySampleAt(S(0), 1, 0, 0, 0, 5, 20, true, false);
    const SampleCacheEntry* entry = sounds->FindCacheEntry(S(0));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->useCount, 2);
    EXPECT_EQ(rec->buffersMade, 1);
    EXPECT_EQ(VoiceOf(sounds->GetChannel(a)).buffer, VoiceOf(sounds->GetChannel(b)).buffer);
    EXPECT_EQ(entry->size, ShortTone().size());
    EXPECT_NEAR(entry->duration, 100.0 / 22050, 1e-6);
    sounds->StopSample(a);
    EXPECT_EQ(entry->useCount, 1);
    sounds->StopAll(false);
    EXPECT_EQ(entry->useCount, 0);
    // Still cached: a replay reads nothing again.
    sounds->PlaySample(S(0), 1, 100, 0, true, false, false, false);
    EXPECT_EQ(rec->buffersMade, 1);
}

TEST_F(SampleCacheTest, AnMp3IsDecodedOnceAndCountedByItsDecodedBytes) {
    const int first = sounds->PlaySample("speech.mp3", 1, 100, 0, false, false, true, true);
    ASSERT_GE(first, 0);
    EXPECT_EQ(sounds->GetDecodeCount(), 1);
    const SampleCacheEntry* entry = sounds->FindCacheEntry("speech.mp3");
    ASSERT_NE(entry, nullptr);
    const platform::PcmSound& pcm = rec->buffers.at(VoiceOf(sounds->GetChannel(first)).buffer);
    EXPECT_EQ(pcm.channels, 2);
    EXPECT_EQ(pcm.rate, 44100);
    EXPECT_EQ(entry->size, pcm.samples.size() * 2);
    // The encoder adds its delay and padding to the 0.2 s it was given.
    EXPECT_GE(entry->duration, 0.2f);
    EXPECT_LT(entry->duration, 0.3f);
    EXPECT_EQ(sounds->GetCacheTotal(), entry->size);
    const int again = sounds->PlaySample("speech.mp3", 1, 100, 0, false, false, true, true);
    ASSERT_GE(again, 0);
    EXPECT_EQ(sounds->GetDecodeCount(), 1);
    EXPECT_EQ(entry->useCount, 2);
    // Through the shared interface the flag follows the extension.
    ISoundManager& shared = *sounds;
    sounds->StopAll(false);
    EXPECT_GE(shared.PlaySample("speech.mp3", 1, 100, 0, false, false, true), 0);
    EXPECT_EQ(sounds->GetDecodeCount(), 1);
}

TEST_F(SampleCacheTest, PacksAreSearchedInOrderAndListed) {
    reswriter::ResPackWriter second;
    second.Add("s\\0.wav", ImageOf(1000)); // hidden by the first pack's copy
    second.Add("only\\here.wav", ImageOf(800));
    second.WriteFile(dir.file("speech.res"));
    EXPECT_EQ(sounds->AddPack(dir.file("speech.res")), 1);
    EXPECT_EQ(sounds->AddPack(dir.file("missing.res")), 0);
    EXPECT_EQ(sounds->FindSample(S(0)).size, ShortTone().size());
    EXPECT_EQ(sounds->FindSample("only\\here.wav").size, ImageOf(800).size());
    EXPECT_EQ(sounds->FindSample("nowhere.wav").bytes, nullptr);
    std::vector<std::string> names = {"stale"};
    sounds->ListPackFiles(names, "s\\1*.wav");
    EXPECT_EQ(names.size(), 11u); // 1, 10..19
    sounds->ListPackFiles(names, "only\\*.wav");
    EXPECT_EQ(names, (std::vector<std::string>{"only\\here.wav"}));
    // Without packs every play answers -1.
    sounds->ClearPacks();
    sounds->StopAll(false);
    EXPECT_EQ(sounds->PlaySample("only\\here.wav", 1, 100, 0, false, false, false, false), -1);
    sounds->ListPackFiles(names, "*");
    EXPECT_TRUE(names.empty());
}

TEST_F(SampleCacheTest, CloseFreesEverything) {
    sounds->PlaySample(S(0), 1, 100, 0, true, false, false, false);
    sounds->PlaySample("speech.mp3", 1, 100, 0, true, false, false, true);
    sounds->Close();
    EXPECT_FALSE(sounds->IsOpen());
    EXPECT_EQ(sounds->GetCacheTotal(), 0u);
    EXPECT_TRUE(sounds->GetCacheOrder().empty());
    EXPECT_FALSE(rec->open);
    EXPECT_EQ(sounds->PlaySample(S(0), 1, 100, 0, true, false, false, false), -1);
}

} // namespace
