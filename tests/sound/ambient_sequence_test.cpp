/*
 * Checks which sounds CSoundManager starts for ambient slots and for sequences, with the clock and
 * the random numbers set by the tests. A test fills randoms, moves the time with TickAt and looks
 * at the channels; after EndChannel the next Update lets a sequence take its next step. Ambient
 * slots play after pauses that grow with the listener's distance, while sequences go through a
 * list in order, at random or as a callback decides. Since the draws are used up in sequence, the
 * tests fix the order and number of them too.
 */
#include <climits>
#include <cmath>

#include "sound_fixture.h"

namespace {

class AmbientTest : public SoundFixture {
protected:
    // The names of the sounds that play, in channel order.
    std::vector<std::string> Heard() {
        std::vector<std::string> names;
        for (int i = 0; i < CSoundManager::kChannelCount; ++i)
            if (sounds->GetChannelState(i).playing)
                names.push_back(sounds->GetChannelState(i).name);
        return names;
    }
    // Jumps straight to an absolute time and runs a single Update, so even a jump of many seconds
    // gives a slot just one check.
    void TickAt(std::uint32_t t) {
        now = t;
        sounds->Update();
    }
};

TEST_F(AmbientTest, PausesInsideTheInnerRadiusAndTheChanceBetweenThem) {
    const std::uint32_t t0 = now;
    // After the names come the position (1, 0, 0), the inner and outer radius 10 and 50, and the
    // shortest and longest pause in milliseconds.
    const int slot = sounds->AddAmbientSlot({S(0), S(1)}, 1, 0, 0, 10, 50, 5000, 15000);
    ASSERT_EQ(slot, 0);
    TickAt(t0 + 4900);
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(randomDraws, 0);
    // From 5 s a play happens on a check with chance 1/100.
    randoms = {1};
    TickAt(t0 + 5000);
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(randomDraws, 1);
    // Checks come at most every 100 ms.
    TickAt(t0 + 5050);
    EXPECT_EQ(randomDraws, 1);
    randoms = {200, 1, 0, 50}; // the chance, the name, the pan, the level
    TickAt(t0 + 5100);
    ASSERT_EQ(Heard(), (std::vector<std::string>{S(1)}));
    EXPECT_EQ(sounds->GetChannelState(0).priority, 1);
    // The pan is the draw minus 100 and the level is the draw plus 50, so 0 and 50 give -100 and
    // 100.
    EXPECT_EQ(sounds->GetChannelState(0).pan, -100);
    EXPECT_EQ(sounds->GetChannelState(0).level, 100);
    EXPECT_FALSE(sounds->GetChannelState(0).loop);
    // At the long pause it always plays, without the chance's draw; the pan
    // reaches both sides.
    EndChannel(0);
    randoms = {1};
    // The pause now counts from the play at 5100. After 14900 ms the chance still applies, and the
    // draw of 1 loses it.
    TickAt(t0 + 5100 + 14900);
    EXPECT_TRUE(Heard().empty());
    randomDraws = 0;
    randoms = {0, 200, 0};
    TickAt(t0 + 5100 + 15000);
    // The three draws are the name, the pan and the level; a fourth would mean that the chance was
    // drawn as well.
    EXPECT_EQ(randomDraws, 3);
    ASSERT_EQ(Heard(), (std::vector<std::string>{S(0)}));
    EXPECT_EQ(sounds->GetChannelState(0).pan, 100);
    EXPECT_EQ(sounds->GetChannelState(0).level, 50);
}

// Between the radii both pauses are multiplied by a factor f. The figures fit f = (outer - inner)
// / (outer - distance): at 20 that is 20 / 10 = 2, so 1000 and 3000 become 2000 and 6000, and at
// 29.995 it is about 4000, far above the limit of 255.
TEST_F(AmbientTest, DistanceStretchesThePausesUntilTheSlotFallsSilent) {
    struct Case {
        float listenerX;           // the slot is at 0; inner 10, outer 30
        std::uint32_t quiet, sure; // longest elapsed without a play, elapsed that always plays
    } cases[] = {
        {5.0f, 999, 3000},   // inside: as given
        {10.0f, 999, 3000},  // f = 1
        {20.0f, 1999, 6000}, // f = 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listenerX);
        sounds->StopAll(false);
        sounds->SetListener(c.listenerX, 0, 0, 1, 0, 0);
        const std::uint32_t t0 = now;
        const int slot = sounds->AddAmbientSlot({S(3)}, 0, 0, 0, 10, 30, 1000, 3000);
        ASSERT_GE(slot, 0);
        randoms = {1, 1, 1, 1, 1, 1, 1};
        TickAt(t0 + c.quiet);
        EXPECT_TRUE(Heard().empty());
        TickAt(t0 + c.sure - 1); // a draw of 1 never wins the chance
        EXPECT_TRUE(Heard().empty());
        // The check just made at sure - 1 blocks another for 100 ms, so the certain play can't be
        // seen at sure itself.
        TickAt(t0 + c.sure + 100);
        EXPECT_EQ(Heard(), (std::vector<std::string>{S(3)}));
        sounds->RemoveAmbientSlot(slot);
        now += 1000;
    }
    // f above 255, or beyond the outer radius: silent however long.
    for (float x : {29.995f, 31.0f}) {
        SCOPED_TRACE(x);
        sounds->StopAll(false);
        sounds->SetListener(x, 0, 0, 1, 0, 0);
        // Both pauses are 0, so a slot that could be heard at all would play on the first tick.
        const int slot = sounds->AddAmbientSlot({S(3)}, 0, 0, 0, 10, 30, 0, 0);
        TickAt(now + 1000000);
        EXPECT_TRUE(Heard().empty());
        sounds->RemoveAmbientSlot(slot);
    }
}

// With pauses of 0 the longest pause is already over, so no chance is drawn, and a single name
// needs no choice. That leaves the pan and the level.
TEST_F(AmbientTest, OneNameDrawsTwoNumbersPerPlay) {
    sounds->AddAmbientSlot({S(4)}, 0, 0, 0, 10, 30, 0, 0);
    randoms = {7, 9};
    TickAt(now + 100);
    EXPECT_EQ(randomDraws, 2);
    EXPECT_EQ(Heard(), (std::vector<std::string>{S(4)}));
    EXPECT_EQ(sounds->GetChannelState(0).pan, 7 - 100);
    EXPECT_EQ(sounds->GetChannelState(0).level, 59);
}

TEST_F(AmbientTest, PausesAndPlacesFromOutsideAreMadeSafe) {
    // Negative pauses count as 0, a max below the min as the min.
    const int a = sounds->AddAmbientSlot({S(0)}, 0, 0, 0, 10, 30, -50, -100);
    EXPECT_EQ(sounds->GetAmbientSlot(a).minPause, 0);
    EXPECT_EQ(sounds->GetAmbientSlot(a).maxPause, 0);
    sounds->SetAmbientSlot(a, 0, 0, 0, 10, 30, 9000, 1000);
    EXPECT_EQ(sounds->GetAmbientSlot(a).minPause, 9000);
    EXPECT_EQ(sounds->GetAmbientSlot(a).maxPause, 9000);
    sounds->RemoveAmbientSlot(a);
    // A pause stretched past an hour waits an hour.
    sounds->SetListener(20, 0, 0, 1, 0, 0);
    const std::uint32_t t0 = now;
    // The listener is at the distance where pauses double, and twice INT_MAX doesn't fit an int.
    // The limit of 3600000 ms applies to both pauses, so the slot is silent 100 ms before the hour
    // and certain to play on it.
    const int b = sounds->AddAmbientSlot({S(1)}, 0, 0, 0, 10, 30, INT_MAX, INT_MAX);
    TickAt(t0 + 3599900);
    EXPECT_TRUE(Heard().empty());
    TickAt(t0 + 3600000);
    EXPECT_EQ(Heard(), (std::vector<std::string>{S(1)}));
    sounds->RemoveAmbientSlot(b);
    sounds->StopAll(false);
    // Places or radii that are no numbers leave the slot silent.
    const float bad[][3] = {{NAN, 10, 30}, {0, INFINITY, 30}, {0, 10, NAN}, {INFINITY, 10, 30}};
    // Comparisons with NaN are false, so a range check has to be written so that a false result
    // means silence. Such a slot is still accepted and gets a number.
    for (const auto& v : bad) {
        const int s = sounds->AddAmbientSlot({S(2)}, v[0], 0, 0, v[1], v[2], 0, 0);
        ASSERT_GE(s, 0);
        TickAt(now + 200);
        EXPECT_TRUE(Heard().empty());
        // Freeing the slot on each pass leaves all sixteen empty for the loop below, which expects
        // the numbers 0 to 15 in order.
        sounds->RemoveAmbientSlot(s);
    }
    // Slots: 16 at most, out-of-range numbers left alone.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(sounds->AddAmbientSlot({S(2)}, 0, 0, 0, 1, 2, 0, 0), i);
    EXPECT_EQ(sounds->AddAmbientSlot({S(2)}, 0, 0, 0, 1, 2, 0, 0), -1);
    EXPECT_EQ(sounds->AddAmbientSlot({}, 0, 0, 0, 1, 2, 0, 0), -1);
    sounds->SetAmbientSlot(16, 0, 0, 0, 1, 2, 0, 0);
    sounds->SetAmbientSlot(-1, 0, 0, 0, 1, 2, 0, 0);
    EXPECT_EQ(sounds->RemoveAmbientSlot(99), -1);
}

using SequenceTest = AmbientTest;

TEST_F(SequenceTest, ListOrderCountedAndForever) {
    // The last three arguments are the random flag, the number of steps, with -1 for no end, and
    // the callback.
    const int h = sounds->PlaySequence({S(0), S(1), S(2), S(3)}, 0, 1, 0, 0, 10, 50, false, 3, {});
    // A handle is the slot number plus 256 times the slot's start count, here slot 0 on its first
    // start. The low byte therefore gives the slot back.
    EXPECT_EQ(h, 0 + 256);
    std::vector<std::string> played;
    // Five passes for three steps: the last two show that nothing starts once the count is used
    // up.
    for (int step = 0; step < 5; ++step) {
        for (int i = 0; i < CSoundManager::kChannelCount; ++i)
            if (sounds->GetChannelState(i).playing) {
                // The name is noted before the channel is ended, and the tick after the loop
                // starts the next sound.
                played.push_back(sounds->GetChannelState(i).name);
                EndChannel(i);
            }
        TickAt(now + 10);
    }
    EXPECT_EQ(played, (std::vector<std::string>{S(0), S(1), S(2)}));
    EXPECT_FALSE(sounds->GetSequence(0).active);
    EXPECT_EQ(sounds->GetSequence(0).handle, -1);

    const int forever = sounds->PlaySequence({S(4), S(5)}, 0, 1, 0, 0, 10, 50, false, -1, {});
    ASSERT_GE(forever, 0);
    played.clear();
    for (int step = 0; step < 5; ++step) {
        for (int i = 0; i < CSoundManager::kChannelCount; ++i)
            if (sounds->GetChannelState(i).playing) {
                played.push_back(sounds->GetChannelState(i).name);
                EndChannel(i);
            }
        TickAt(now + 10);
    }
    EXPECT_EQ(played, (std::vector<std::string>{S(4), S(5), S(4), S(5), S(4)}));
    EXPECT_TRUE(sounds->GetSequence(0).active);
}

TEST_F(SequenceTest, RandomPicksAnyNameRepeatsAllowed) {
    // Each step uses one draw as an index into the list, so 2, 0, 2, 2 gives the third name, the
    // first, then the third twice.
    randoms = {2, 0, 2, 2};
    const int h = sounds->PlaySequence({S(0), S(1), S(2)}, 0, 1, 0, 0, 10, 50, true, 4, {});
    ASSERT_GE(h, 0);
    std::vector<std::string> played;
    for (int step = 0; step < 5; ++step) {
        for (int i = 0; i < CSoundManager::kChannelCount; ++i)
            if (sounds->GetChannelState(i).playing) {
                played.push_back(sounds->GetChannelState(i).name);
                EndChannel(i);
            }
        TickAt(now + 10);
    }
    EXPECT_EQ(played, (std::vector<std::string>{S(2), S(0), S(2), S(2)}));
}

// The callback gets the previous index, -1 at the start, and the number of steps taken so far. It
// returns the next index, with kLoopBit added for a looped sound, or -1 to end the sequence.
TEST_F(SequenceTest, TheCallbackChoosesLoopsAndEnds) {
    std::vector<std::pair<int, int>> asked;
    std::vector<int> answers = {0, 1 | CSoundManager::kLoopBit};
    // The lambda refers to locals of the test, so the sequence has to be stopped before they go
    // out of scope.
    auto callback = [&](int previous, int steps) {
        asked.emplace_back(previous, steps);
        return steps < static_cast<int>(answers.size()) ? answers[steps] : -1;
    };
    const int h = sounds->PlaySequence({S(0), S(1)}, 1000, 1, 0, 0, 10, 50, false, -1, callback);
    ASSERT_GE(h, 0);
    EXPECT_EQ(sounds->GetChannelState(0).name, S(0));
    EXPECT_FALSE(sounds->GetChannelState(0).loop);
    EndChannel(0);
    TickAt(now + 10);
    EXPECT_EQ(sounds->GetChannelState(0).name, S(1));
    EXPECT_TRUE(sounds->GetChannelState(0).loop);
    for (int i = 0; i < 5; ++i)
        TickAt(now + 10);
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{-1, 0}, {0, 1}}));
    // A looped sound keeps the sequence until it is stopped.
    EXPECT_TRUE(sounds->GetSequence(0).active);
    const int id = sounds->GetChannelState(0).id;
    // The result is -1 for a live handle just as for a stale one, so it doesn't tell whether
    // anything was stopped.
    EXPECT_EQ(sounds->StopSequence(h), -1);
    EXPECT_EQ(sounds->GetChannel(id), -1);
    EXPECT_FALSE(sounds->GetSequence(0).active);

    // An index outside the list ends the sequence, at its start or later.
    EXPECT_EQ(sounds->PlaySequence({S(0), S(1)}, 0, 1, 0, 0, 10, 50, false, -1, [](int, int) { return 2; }),
              -1);
    // The bit must be taken off before the range check: what remains is index 1, which is outside
    // a list of one name.
    EXPECT_EQ(sounds->PlaySequence({S(0)}, 0, 1, 0, 0, 10, 50, false, -1,
                                   [](int, int) { return 1 | CSoundManager::kLoopBit; }),
              -1);
    const int later = sounds->PlaySequence({S(0), S(1)}, 0, 1, 0, 0, 10, 50, false, -1,
                                           [](int, int steps) { return steps == 0 ? 1 : 7; });
    ASSERT_GE(later, 0);
    EndChannel(sounds->GetChannel(sounds->GetSequence(later & 0xFF).currentId));
    TickAt(now + 10);
    EXPECT_FALSE(sounds->GetSequence(later & 0xFF).active);
    EXPECT_EQ(Heard().size(), 0u);
}

TEST_F(SequenceTest, StaleHandlesAreRefusedAndHandlesStayPositive) {
    const int first = sounds->PlaySequence({S(0)}, 0, 1, 0, 0, 10, 50, false, -1, {});
    ASSERT_EQ(first, 256);
    // Moving it moves its sound.
    EXPECT_EQ(sounds->MoveSequence(first, 3, 4, 0), 1);
    // This is a reference to the channel itself, so the checks below see the changes that
    // SetSequence makes.
    const SoundChannel& ch = sounds->GetChannelState(sounds->GetChannel(sounds->GetSequence(0).currentId));
    EXPECT_EQ(ch.position[0], 3.0f);
    EXPECT_EQ(sounds->SetSequence(first, 5, 0, 0, 1, 100, -1), 1);
    EXPECT_EQ(ch.position[0], 5.0f);
    EXPECT_EQ(ch.maxDistance, 100.0f);
    EXPECT_EQ(sounds->StopSequence(first), -1);
    const int second = sounds->PlaySequence({S(1)}, 0, 1, 0, 0, 10, 50, false, -1, {});
    EXPECT_EQ(second, 512); // the same slot, a new start
    // The old handle names the same slot with start count 1, while the slot is now at 2, so the
    // new sequence is left alone.
    EXPECT_EQ(sounds->MoveSequence(first, 9, 9, 9), 0);
    EXPECT_EQ(sounds->SetSequence(first, 9, 9, 9, 1, 2, 3), 0);
    EXPECT_EQ(sounds->StopSequence(first), -1);
    EXPECT_TRUE(sounds->GetSequence(0).active);
    // 8 and 256 + 9 name slots past the last one, 7; 0 names a valid slot but with start count 0,
    // which is never given out.
    for (int bad : {-1, 8, 0, 256 + 9, INT_MIN})
        EXPECT_EQ(sounds->MoveSequence(bad, 1, 1, 1), 0);
    // Eight at most.
    for (int i = 1; i < 8; ++i)
        EXPECT_GE(sounds->PlaySequence({S(i)}, 0, 1, 0, 0, 10, 50, false, -1, {}), 0);
    EXPECT_EQ(sounds->PlaySequence({S(9)}, 0, 1, 0, 0, 10, 50, false, -1, {}), -1);
    sounds->StopAll(false);
    TickAt(now + 10); // their sounds are gone: each takes its next step
    // The start count wraps before the handle would pass the largest int.
    sounds->StopSequence(sounds->GetSequence(7).handle);
    // The division gives 8388607, and 8388607 * 256 + 7 = 2147483399 still fits an int. One more
    // start would pass INT_MAX, so the count returns to 1 and the handle is 7 + 256. Slot 7 is the
    // one reused because the other seven are still running.
    sounds->SetSequenceStartCount(7, (INT_MAX - 7) / 256);
    const int wrapped = sounds->PlaySequence({S(9)}, 0, 1, 0, 0, 10, 50, false, -1, {});
    EXPECT_EQ(wrapped, 7 + 256);
    EXPECT_GT(wrapped, 0);
}

} // namespace
