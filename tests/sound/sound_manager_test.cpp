/*
 * Checks how the sound manager shares a fixed set of channels among sounds, and what volume, pan
 * and position reach the output's voices. A play gets an id and a channel, may displace a sound of
 * lower priority, and a displaced loop waits in a pending record until Update finds it a free
 * channel. The tests read the results from the recorded voices and also write to them: marking a
 * voice as ended stands for a sound that has played out. The manager notices such an end when
 * Update runs or when the id is looked up, so the order of those calls matters.
 */
#include <climits>
#include <cmath>
#include <sstream>

#include "services/log_channels.h"

#include "sound_fixture.h"

namespace {

using ChannelTest = SoundFixture;

// The failure value depends on the call: plays and lookups that return an id or channel answer -1,
// while changes, moves and volume settings answer 0. The fixture's own manager stays open beside
// this one.
TEST_F(ChannelTest, AClosedManagerPlaysNothingAndAnswersItsFailureValues) {
    CSoundManager closed(std::make_unique<RecordingAudioOutput>(std::make_shared<RecordedOutput>()),
                         [] { return 0u; });
    EXPECT_EQ(closed.PlaySample(S(0), 1, 100, 0, true, false, false, false), -1);
    EXPECT_EQ(closed.PlaySampleAt(S(0), 1, 0, 0, 0, 1, 10, true, false), -1);
    EXPECT_EQ(closed.ChangeSample(0, 50, 0), 0);
    EXPECT_EQ(closed.MoveSample(0, 1, 1, 1, 1, 10), 0);
    EXPECT_EQ(closed.StopSample(0), -1);
    EXPECT_EQ(closed.SetSfxVolume(50), 0);
    EXPECT_EQ(closed.AddPack(dir.file("sfx.res")), 1); // nothing done while closed
    EXPECT_EQ(closed.GetChannel(0), -1);
    EXPECT_FALSE(closed.GetPendingSound(0));
    EXPECT_EQ(closed.AddAmbientSlot({S(0)}, 0, 0, 0, 1, 2, 0, 0), -1);
    EXPECT_EQ(closed.PlaySequence({S(0)}, 1, 0, 0, 0, 1, 10, false, -1, {}), -1);
    // These return nothing to check; the test asks just that they can be called with no output
    // open.
    closed.Update();
    closed.Pause();
    closed.Resume();

    // An output that cannot open leaves the manager closed and silent.
    auto refused = std::make_shared<RecordedOutput>();
    // Makes the recorded output turn down the open, so Open answers 0 and later plays behave as on
    // a manager that was never opened.
    refused->refuseOpen = true;
    CSoundManager silent(std::make_unique<RecordingAudioOutput>(refused), [] { return 0u; });
    EXPECT_EQ(silent.Open(true, -1, 96000), 0);
    EXPECT_FALSE(silent.IsOpen());
    EXPECT_EQ(silent.PlaySample(S(0), 1, 100, 0, false, false, false, false), -1);
    // The rate is capped at 44,100.
    EXPECT_EQ(rec->openRate, 44100);
}

// Follows the choice of a channel: a free one first, then the lowest-numbered one among those of
// the lowest priority, and that only for a strictly higher priority.
TEST_F(ChannelTest, SixteenSoundsOfEqualPriorityAndATakeOver) {
    const std::vector<int> ids = Fill(5);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(ids[i], i);
    EXPECT_EQ(Playing(), 15);
    // The sixteenth: refused unlooped, pending when it loops.
    EXPECT_EQ(sounds->PlaySample(S(15), 5, 100, 0, false, false, false, false), -1);
    const int looped = sounds->PlaySample(S(16), 5, 100, 0, true, false, false, false);
    // Fill used ids 0 to 14 and the refused play used none, so the waiting loop gets 15.
    EXPECT_EQ(looped, 15);
    EXPECT_TRUE(sounds->GetPendingSound(looped));
    EXPECT_EQ(sounds->GetChannel(looped), -1);
    // A higher priority takes the first channel of the lowest priority:
    // channels 3 and 6 get priority 2.
    sounds->StopSample(ids[3]);
    sounds->StopSample(ids[6]);
    const int low1 = sounds->PlaySample(S(3), 2, 100, 0, false, false, false, false);
    const int low2 = sounds->PlaySample(S(6), 2, 100, 0, false, false, false, false);
    EXPECT_EQ(sounds->GetChannel(low1), 3);
    EXPECT_EQ(sounds->GetChannel(low2), 6);
    const int high = sounds->PlaySample(S(17), 9, 100, 0, false, false, false, false);
    EXPECT_EQ(sounds->GetChannel(high), 3);
    EXPECT_EQ(sounds->GetChannel(low1), -1);
    EXPECT_FALSE(sounds->GetPendingSound(low1)); // it did not loop: gone
    EXPECT_EQ(sounds->GetChannel(low2), 6);
    // Equal priority never takes over.
    EXPECT_EQ(sounds->PlaySample(S(18), 2, 100, 0, false, false, false, false), -1);
}

TEST_F(ChannelTest, ALoopedSoundTakenOffKeepsItsIdAndResumesWhereItStopped) {
    const int loop = sounds->PlaySample(S(0), 1, 100, 0, true, false, false, false);
    EXPECT_TRUE(VoiceOf(0).loop);
    // A distinct value set by hand, so it can be followed from this voice into the pending record
    // and on to the voice that resumes the loop.
    VoiceOf(0).position = 1234;
    std::vector<int> ids;
    // Fourteen sounds of priority 5 fill channels 1 to 14, which leaves the loop on channel 0 as
    // the only one a further priority 5 can displace.
    for (int i = 1; i < 15; ++i)
        ids.push_back(sounds->PlaySample(S(i), 5, 100, 0, false, false, false, false));
    const int taker = sounds->PlaySample(S(15), 5, 100, 0, false, false, false, false);
    EXPECT_EQ(sounds->GetChannel(taker), 0);
    EXPECT_EQ(sounds->GetChannel(loop), -1);
    ASSERT_TRUE(sounds->GetPendingSound(loop));
    EXPECT_EQ(sounds->FindPendingSound(loop)->samplePosition, 1234u);
    EXPECT_TRUE(IsSoundBusy(*sounds, loop));
    // Nothing frees: it waits.
    sounds->Update();
    EXPECT_TRUE(sounds->GetPendingSound(loop));
    // A channel frees when its sound has played out.
    EndChannel(9);
    sounds->Update();
    EXPECT_FALSE(sounds->GetPendingSound(loop));
    EXPECT_EQ(sounds->GetChannel(loop), 9);
    EXPECT_EQ(VoiceOf(9).position, 1234u);
    EXPECT_TRUE(VoiceOf(9).loop);
    EXPECT_TRUE(VoiceOf(9).started);
    EXPECT_EQ(sounds->GetChannelState(9).priority, 1);
}

// Each request has priority 9 against channels full of priority 1, so it would win a channel if
// one were chosen before the sample and its level were checked. The playing sounds must keep their
// channels, and even the looped request must leave no pending record.
TEST_F(ChannelTest, APlayThatWillNotSoundTakesNoChannel) {
    const std::vector<int> ids = Fill(1);
    struct Case {
        const char* what;
        std::function<int()> play;
    } cases[] = {
        {"level 0", [&] { return sounds->PlaySample(S(16), 9, 0, 0, false, false, false, false); }},
        {"beyond its far distance",
         [&] { return sounds->PlaySampleAt(S(16), 9, 100, 0, 0, 1, 10, false, false); }},
        {"no pack holds it",
         [&] { return sounds->PlaySample("missing.wav", 9, 100, 0, false, false, false, false); }},
        {"a format not played",
         [&] { return sounds->PlaySample("bad.wav", 9, 100, 0, false, false, false, false); }},
        {"a looped sample that is missing",
         [&] { return sounds->PlaySample("missing.wav", 9, 100, 0, true, false, false, false); }},
        {"a damaged MP3", [&] { return sounds->PlaySample(S(16), 9, 100, 0, false, false, false, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.play(), -1);
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(sounds->GetChannel(ids[i]), i);
        EXPECT_EQ(sounds->GetPendingCount(), 0);
    }
    // A refused sample is refused every time.
    EXPECT_EQ(sounds->PlaySample("bad.wav", 9, 100, 0, false, false, false, false), -1);
}

TEST_F(ChannelTest, ASampleThatCannotBePlayedIsLoggedOnceByName) {
    std::ostringstream log;
    SetConsoleMirror(&log);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sounds->PlaySample("bad.wav", 9, 100, 0, false, false, false, false), -1);
        EXPECT_EQ(sounds->PlaySample(S(16), 9, 100, 0, false, false, false, true), -1); // no MP3
    }
    // The mirror points at the local stream, so it has to be taken off before that stream goes out
    // of scope.
    SetConsoleMirror(nullptr);
    const std::string text = log.str();
    auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("\"bad.wav\" not played"), 1u) << text;
    EXPECT_EQ(count("\"" + S(16) + "\" not played"), 1u) << text;
    // Six refused plays give two lines in all, so nothing else was logged in between.
    EXPECT_EQ(count("\n"), 2u) << text;
}

// The level falls in a straight line from 100 at the near distance to 0 at the far one, and is
// then scaled to 0..127. At distance 10 with 5 and 25, (10 - 5) / 20 takes off 25, and 75 * 1.27 =
// 95.25 gives 95.
TEST_F(ChannelTest, VolumeAndPanOfPositionalSounds) {
    sounds->SetListener(0, 0, 0, 2, 0, 0); // facing +x, normalised
    struct Case {
        float x, y, minD, maxD;
        int volume, libraryPan;
    } cases[] = {
        {3, 0, 5, 25, 127, 63},  // inside the near distance, straight ahead
        {10, 0, 5, 25, 95, 63},  // level 100 - 25 = 75 -> 95.25
        {-15, 0, 5, 25, 64, 63}, // behind: level 50 -> 63.5, rounded to even
        {0, 10, 5, 25, 95, 127}, // to the side where dy*fx > dx*fy: pan -100
        {0, -10, 5, 25, 95, 0},  // the other side: pan 100
        {25, 0, 5, 25, 0, 63},   // at the far distance: level 0
        {0, 0, 0, 0, 127, 63},   // distances 0 and 0: full at the spot
        {4, 0, 10, 5, 127, 63},  // far inside near: full within far
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // Looped, because the case at its far distance has level 0 and still needs a channel for
        // its voice to be read.
        const int id = sounds->PlaySampleAt(S(0), 1, c.x, c.y, 0, c.minD, c.maxD, true, false);
        const int ch = sounds->GetChannel(id);
        ASSERT_GE(ch, 0);
        EXPECT_EQ(VoiceOf(ch).volume, c.volume);
        EXPECT_EQ(VoiceOf(ch).pan, c.libraryPan);
        sounds->StopSample(id);
    }
    // Beyond the far distance: unlooped refused, looped silent until the
    // listener comes near.
    EXPECT_EQ(sounds->PlaySampleAt(S(0), 1, 100, 0, 0, 5, 25, false, false), -1);
    // With both distances 0 the sound is heard only at its exact spot, so 0.1 away is already too
    // far. In the next line the far distance 5 decides, although 6 is inside the near distance 10.
    EXPECT_EQ(sounds->PlaySampleAt(S(0), 1, 0.1f, 0, 0, 0, 0, false, false), -1);
    EXPECT_EQ(sounds->PlaySampleAt(S(0), 1, 6, 0, 0, 10, 5, false, false), -1);
    const int far = sounds->PlaySampleAt(S(0), 1, 100, 0, 0, 5, 25, true, false);
    const int ch = sounds->GetChannel(far);
    ASSERT_GE(ch, 0);
    EXPECT_EQ(VoiceOf(ch).volume, 0);
    // From 97 the source at 100 is 3 away, inside the near distance 5. The new volume is there
    // without an Update.
    sounds->SetListener(97, 0, 0, 1, 0, 0);
    EXPECT_EQ(VoiceOf(ch).volume, 127);
    // Nothing that is not a number reaches the output as one.
    EXPECT_EQ(sounds->MoveSample(far, NAN, 0, 0, 5, 25), 1);
    EXPECT_EQ(VoiceOf(ch).volume, 0);
    EXPECT_EQ(sounds->MoveSample(far, 97, 0, 0, NAN, NAN), 1);
    EXPECT_EQ(VoiceOf(ch).volume, 0);
}

// Of the two sounds without a position, only the one played with the sixth argument set fades with
// the listener's height; the positional sound fades without being asked to.
TEST_F(ChannelTest, HeightFadeAndVolumeSettings) {
    const int flatFaded = sounds->PlaySample(S(0), 1, 100, 0, true, true, false, false);
    const int flat = sounds->PlaySample(S(1), 1, 100, 0, true, false, false, false);
    const int placed = sounds->PlaySampleAt(S(2), 1, 1, 0, 0, 5, 25, true, false);
    const int speech = sounds->PlaySample(S(3), 1, 50, 0, true, false, true, false);
    auto vol = [&](int id) { return VoiceOf(sounds->GetChannel(id)).volume; };
    EXPECT_EQ(vol(flatFaded), 127);
    EXPECT_EQ(vol(speech), 64);
    sounds->SetListener(0, 0, 70, 1, 0, 0);
    EXPECT_EQ(vol(flatFaded), 0);
    EXPECT_EQ(vol(placed), 0);
    EXPECT_EQ(vol(flat), 127);
    sounds->SetListener(0, 0, 50, 1, 0, 0);
    EXPECT_NEAR(vol(flatFaded), 63.5, 0.5);
    // Height 50 is past the far distance 25, yet half the volume is left, so height is not part of
    // the distance but a fade of its own. The tolerance admits 63 and 64.
    EXPECT_NEAR(vol(placed), 63.5, 0.5);
    // Back to height 0, so that the fade does not mix with the volume settings below.
    sounds->SetListener(0, 0, 0, 1, 0, 0);
    // Effects follow the SFX volume, speech the speech volume; both clamp.
    EXPECT_EQ(sounds->SetSfxVolume(40), 0);
    // 40 percent of 127 is 50.8, rounded to 51.
    EXPECT_EQ(vol(flat), 51);
    EXPECT_EQ(vol(speech), 64);
    sounds->SetSpeechVolume(250);
    EXPECT_EQ(sounds->GetSpeechVolume(), 100);
    sounds->SetSpeechVolume(0);
    EXPECT_EQ(vol(speech), 0);
    sounds->SetSfxVolume(-5);
    EXPECT_EQ(vol(flat), 0);
    EXPECT_EQ(vol(placed), 0);
}

// The expected values fit (100 - pan) * 127 / 200 with the fraction dropped: pan 50 gives 31.75,
// so 31. Reversed, the pan changes sign first, and -50 gives 95.25, so 95. A pan of -250 is held
// at -100.
TEST_F(ChannelTest, PanMappingAndTheReverseStereoSwitch) {
    struct Case {
        int pan, normal, reversed;
    } cases[] = {{-100, 127, 0}, {0, 63, 63}, {100, 0, 127}, {50, 31, 95}, {-250, 127, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pan);
        // The pass before left the switch on.
        sounds->SetReverseStereo(false);
        const int id = sounds->PlaySample(S(0), 1, 100, c.pan, true, false, false, false);
        const int ch = sounds->GetChannel(id);
        EXPECT_EQ(VoiceOf(ch).pan, c.normal);
        // The switch re-applies the pan of every playing sound.
        sounds->SetReverseStereo(true);
        EXPECT_EQ(VoiceOf(ch).pan, c.reversed);
        sounds->StopSample(id);
    }
}

// Among waiting sounds the higher priority goes first, and age settles a tie. The ids cannot stand
// for age: after the wrap the older sound has INT_MAX and the newer one 15, so picking the smaller
// id would restart the wrong one.
TEST_F(ChannelTest, EqualPriorityRestartsGoOldestFirst) {
    Fill(5);
    // The older of two waiting sounds holds the larger id across the wrap.
    sounds->SetNextSoundId(INT_MAX);
    const int older = sounds->PlaySample(S(16), 5, 100, 0, true, false, false, false);
    const int newer = sounds->PlaySample(S(17), 5, 100, 0, true, false, false, false);
    EXPECT_EQ(older, INT_MAX);
    // 0 still plays on channel 0: the wrap passes over it.
    EXPECT_EQ(newer, 15);
    const int lower = sounds->PlaySample(S(18), 4, 100, 0, true, false, false, false);
    // One channel is freed at a time, so each Update can restart just one of the three waiting
    // sounds and shows which comes first.
    EndChannel(2);
    sounds->Update();
    EXPECT_EQ(sounds->GetChannel(older), 2);
    EXPECT_TRUE(sounds->GetPendingSound(newer));
    EndChannel(7);
    sounds->Update();
    EXPECT_EQ(sounds->GetChannel(newer), 7);
    // The lower priority waits for the next one.
    EXPECT_TRUE(sounds->GetPendingSound(lower));
}

// Ids stay at 0 or above because -1 is the answer for no sound. After INT_MAX the count goes on at
// 0.
TEST_F(ChannelTest, IdsKeepCountingAcrossStopAllAndNeverBecomeMinusOne) {
    const int a = sounds->PlaySample(S(0), 1, 100, 0, true, false, false, false);
    const int b = sounds->PlaySample(S(1), 1, 100, 0, false, false, false, false);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    sounds->StopAll(true);
    EXPECT_EQ(Playing(), 0);
    EXPECT_EQ(sounds->GetPendingCount(), 0);
    // A stale id names no newer sound.
    const int c = sounds->PlaySample(S(2), 1, 100, 0, true, false, false, false);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(sounds->GetChannel(a), -1);
    EXPECT_EQ(sounds->StopSample(a), -1);
    EXPECT_GE(sounds->GetChannel(c), 0);
    sounds->SetNextSoundId(INT_MAX);
    EXPECT_EQ(sounds->PlaySample(S(3), 1, 100, 0, false, false, false, false), INT_MAX);
    EXPECT_EQ(sounds->PlaySample(S(4), 1, 100, 0, false, false, false, false), 0);
    // Past a wrap, ids still held are passed over.
    EXPECT_EQ(sounds->PlaySample(S(5), 1, 100, 0, false, false, false, false), 1);
    // Ids 0 and 1 were free again after StopAll, but the loop c still holds 2, so the count goes
    // from 1 to 3.
    EXPECT_EQ(sounds->PlaySample(S(6), 1, 100, 0, false, false, false, false), 3);
}

TEST_F(ChannelTest, StopChangeAndMoveFindLiveAndWaitingSounds) {
    const int live = sounds->PlaySample(S(0), 1, 100, 0, true, false, false, false);
    const int ended = sounds->PlaySample(S(1), 1, 100, 0, false, false, false, false);
    // Of its 15 plays, 13 take channels 2 to 14. The last two displace channels 0 and 1: the loop
    // moves to a pending record, the unlooped sound is dropped.
    Fill(3); // fills the 13 free channels and takes two of priority 1
    EXPECT_TRUE(sounds->GetPendingSound(live));
    EXPECT_EQ(sounds->GetChannel(ended), -1);
    // Changes reach the waiting record.
    EXPECT_EQ(sounds->ChangeSample(live, 30, -20), 1);
    EXPECT_EQ(sounds->FindPendingSound(live)->level, 30);
    EXPECT_TRUE(sounds->FindPendingSound(live)->flat);
    // A move turns a sound without a position into a positional one, while ChangeSample above
    // leaves it flat.
    EXPECT_EQ(sounds->MoveSample(live, 1, 2, 3, 4, 50), 1);
    EXPECT_FALSE(sounds->FindPendingSound(live)->flat);
    EXPECT_EQ(sounds->FindPendingSound(live)->maxDistance, 50.0f);
    EXPECT_EQ(sounds->ChangeSample(ended, 30, 0), 0);
    EXPECT_EQ(sounds->MoveSample(12345, 1, 2, 3, 4, 50), 0);
    // StopSample answers -1 whatever it finds.
    EXPECT_EQ(sounds->StopSample(live), -1);
    EXPECT_FALSE(sounds->GetPendingSound(live));
    EXPECT_EQ(sounds->StopSample(live), -1);
    EXPECT_EQ(sounds->StopSample(-1), -1);
    // A channel whose sound has ended is released when its id is looked up.
    const int ch = 4;
    // Read before the sound ends, since the lookup below releases the channel.
    const int id = sounds->GetChannelState(ch).id;
    EndChannel(ch);
    EXPECT_EQ(sounds->GetChannel(id), -1);
    EXPECT_FALSE(sounds->GetChannelState(ch).playing);
    EXPECT_EQ(sounds->ChangeSample(id, 10, 0), 0);
}

TEST_F(ChannelTest, PauseResumeAndReverb) {
    const int id = sounds->PlaySample(S(0), 1, 100, 0, true, false, false, false);
    RecordedVoice& v = VoiceOf(sounds->GetChannel(id));
    EXPECT_TRUE(v.reverb);
    sounds->Pause();
    EXPECT_TRUE(v.paused);
    sounds->Resume();
    EXPECT_FALSE(v.paused);
    sounds->SetReverb(0.3f, 1.0f, 3.0f);
    EXPECT_FLOAT_EQ(rec->reverb[0], 0.3f);
    EXPECT_FLOAT_EQ(rec->reverb[1], 1.0f);
    EXPECT_FLOAT_EQ(rec->reverb[2], 3.0f);

    // Opened without reverb: no sound feeds it and its settings stay off.
    rec = std::make_shared<RecordedOutput>();
    sounds.reset();
    OpenManager(false);
    const int dry = sounds->PlaySample(S(0), 1, 100, 0, true, false, false, false);
    EXPECT_FALSE(VoiceOf(sounds->GetChannel(dry)).reverb);
    // Taken after the open, so calls made while opening do not count.
    const int calls = rec->reverbCalls;
    sounds->SetReverb(0.3f, 1.0f, 3.0f);
    EXPECT_EQ(rec->reverbCalls, calls);
}

TEST_F(ChannelTest, EndedChannelsAreReleasedByTheTick) {
    const int id = sounds->PlaySample(S(0), 1, 100, 0, false, false, false, false);
    const int ch = sounds->GetChannel(id);
    EndChannel(ch);
    sounds->Update();
    EXPECT_FALSE(sounds->GetChannelState(ch).playing);
    // Release gives back the use of the sample, but the entry itself stays in the cache.
    EXPECT_EQ(sounds->FindCacheEntry(S(0))->useCount, 0);
    EXPECT_FALSE(VoiceOf(ch).started);
}

} // namespace
