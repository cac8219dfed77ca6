/*
 * Checks the sound manager that answers every play with -1 and the global slot through which
 * callers reach a manager. The calls go through the ISoundManager interface, as a caller would
 * make them. The slot starts out with a quiet manager, takes another by pointer, and falls back to
 * a silent one when given null.
 */
#include "sound/sound_services.h"

#include <gtest/gtest.h>

// The program installs the quiet manager until sound output exists: callers must
// see "nothing plays" answers so that they keep their idle ids.
TEST(QuietSoundManager, EveryPlayAnswersNoSound) {
    CQuietSoundManager quiet;
    ISoundManager& sound = quiet;
    EXPECT_EQ(sound.PlaySample("ambient\\Tolvar\\Grass\\circle.wav", 1000, 50, 0, true, true, false), -1);
    EXPECT_EQ(sound.PlaySampleAt("magic\\end1.wav", 1, 1.0f, 2.0f, 3.0f, 8.0f, 20.0f, false, false), -1);
    EXPECT_EQ(sound.PlaySequence({"a.wav", "b.wav"}, 0, 0.0f, 0.0f, 0.0f, 1.0f, 5.0f), -1);
    EXPECT_EQ(sound.StopSample(7), -1);
    EXPECT_EQ(sound.SetSampleLevel(7, 100, 0), 0);
    EXPECT_FALSE(sound.IsSamplePlaying(7));
    EXPECT_EQ(sound.FindSample("ambient\\Tolvar\\Grass\\day\\1.wav").bytes, nullptr);
}

TEST(QuietSoundManager, ReportsTheListenerItHolds) {
    CQuietSoundManager quiet;
    quiet.listener = {10.0f, 20.0f, 3.0f, 0.0f, 1.0f};
    const SoundListener l = static_cast<ISoundManager&>(quiet).GetListener();
    EXPECT_EQ(l.x, 10.0f);
    EXPECT_EQ(l.y, 20.0f);
    EXPECT_EQ(l.z, 3.0f);
    EXPECT_EQ(l.facingX, 0.0f);
    EXPECT_EQ(l.facingY, 1.0f);
}

TEST(SoundManagerInstall, QuietUntilAnotherIsInstalled) {
    EXPECT_EQ(GetSoundManager().PlaySample("a.wav", 1, 100, 0, false, false, false), -1);
    CQuietSoundManager mine;
    mine.listener.x = 42.0f;
    // The slot refers to this very object rather than a copy, so the listener set on it is visible
    // through GetSoundManager.
    InstallSoundManager(&mine);
    EXPECT_EQ(&GetSoundManager(), &mine);
    EXPECT_EQ(GetSoundManager().GetListener().x, 42.0f);
    // Must come before the local manager goes out of scope, or the slot would keep pointing at it.
    InstallSoundManager(nullptr);
    EXPECT_NE(&GetSoundManager(), &mine);
    EXPECT_EQ(GetSoundManager().PlaySampleAt("b.wav", 0, 0, 0, 0, 1, 2, true, false), -1);
}
