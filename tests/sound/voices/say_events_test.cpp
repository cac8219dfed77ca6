/*
 * Feeds say events and named phrases for one unit through the chooser, with a small voice
 * database, a scripted world and a half that records what it is told to say. An event may first be
 * swapped for its low-posture form, then picks a list by the unit's prototype name, and a percent
 * roll and a draw settle the entry. Crash sounds go to the sound manager instead of the half.
 * Random values are used up in order, so a test that scripts them must queue the roll before the
 * draw.
 */
#include "sound/voices/say_events.h"

#include <deque>
#include <set>

#include <gtest/gtest.h>

#include "sound/stand_in_sound_manager.h"
#include "writers/acks_db_writer.h"

namespace {

using namespace ackswriter;
using voices::VoiceSpeaker;

class RecordingHalf : public voices::IVoiceHalf {
public:
    struct Said {
        // Points into the database's own list, so it holds only as long as the database is not
        // read again.
        const SoundEntry* entry;
        std::uint32_t event;
    };
    void Say(const SoundEntry& entry, std::uint32_t event) override { said.push_back({&entry, event}); }
    void StopSay() override { ++stops; }
    std::vector<Said> said;
    int stops = 0;
};

class FakeWorld : public voices::IVoiceWorld {
public:
    std::uint32_t GetSituationMask(int requestedPosture) override {
        return voices::BuildSituationMask(requestedPosture, island, hour, dungeon, rain, snow);
    }
    // The scripted values, then 0.
    int Rand15() override {
        // Counted even when the script has run out, so tests can check that no value was asked for
        // without need.
        ++draws;
        if (rands.empty())
            return 0;
        const int v = rands.front();
        rands.pop_front();
        return v;
    }
    ISoundManager& Sounds() override { return sounds; }

    // The default surroundings are Ennsk, at night, in the open and dry, which with posture 2
    // gives the mask 0x2322.
    std::string island = "ennsk";
    int hour = 23;
    bool dungeon = false, rain = false, snow = false;
    std::deque<int> rands;
    int draws = 0;
    CStandInSoundManager sounds{[] { return 0u; }};
};

Line L(const std::string& sound, std::int32_t chance = 100, const std::string& key = "", std::uint32_t mask = 0) {
    Line l;
    l.sound = sound;
    l.chance = chance;
    l.key = key;
    l.mask = mask;
    return l;
}

class SayEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        VoiceSet soldier;
        soldier.name = "soldier";
        // Each line is named after its event, so the sound that comes back shows which list was
        // used.
        for (int e = 0; e <= 40; ++e)
            if (AckTagOfEvent(e) >= 0 && e != 35)
                soldier.lists[AckTagOfEvent(e)] = {L("e" + std::to_string(e))};
        // Event 35 has a list without lines, which separates the crash sound from the spoken line.
        soldier.lists[AckTagOfEvent(35)] = {};
        // An entry fits when its mask holds every bit of the situation; extra bits do no harm. For
        // 0x2322, 0x2320 fails because bit 0x2, for posture 2, is missing, and the day-only mask
        // fails because it lacks the night bit 0x100.
        soldier.lists[AckTagOfEvent(41)] = {
            L("any", 100, "", 0x3FFF),        // every situation
            L("ennsk-night", 100, "", 0x2322), // exactly the mask
            L("day-only", 100, "", 0x3FFF & ~0x100u),
            L("no-posture", 100, "", 0x2320),
        };
        soldier.lists[AckTagOfEvent(42)] = {L("hello1", 100, "hello"), L("bye", 100, "bye"),
                                            L("hello2", 100, "hello")};
        // Two lines with a chance of 50 make both steps visible: a roll above 50 leaves none, and
        // a lower one leaves two to draw from.
        VoiceSet half50{"coward", {{AckTagOfEvent(3), {L("a", 50), L("b", 50)}}}};
        VoiceSet guardAlarm{"guard", {{10, {L("guard46")}}}};
        // No alarm set is named "soldier", so the unit's alarms have to come from this set under
        // its stats name. It fills only events 46 and 50.
        VoiceSet statsAlarm{"SoldierStats", {{10, {L("stats46")}}, {14, {L("stats50")}}}};
        VoiceSet extra{"soldier", {{10, {L("x44")}}, {11, {L("x45")}}}};
        VoiceSet guard{"guard", {}};
        const auto image = AcksImage({soldier, half50, guard}, {guardAlarm, statsAlarm}, {extra});
        ASSERT_TRUE(db.ReadImage(image.data(), image.size()));

        unit.key = 5;
        // The unit holds pointers to its names, so the strings must outlive their use; tests that
        // swap a name keep the new string in a local.
        unit.prototypeName = &soldierName;
        unit.statsName = &statsName;
        unit.animationCategory = 5;
        unit.half = &half;
        unit.position = {1, 2, 3};
    }

    const SoundEntry* Say(std::uint32_t e) { return voices::SayUnitEvent(db, &unit, e, world); }

    AcksDatabase db;
    std::string soldierName = "soldier";
    std::string statsName = "SoldierStats";
    VoiceSpeaker unit;
    RecordingHalf half;
    FakeWorld world;
};

TEST_F(SayEventsTest, HeroesAndNamedUnitsLowDownSayTheLowPostureLines) {
    struct Case {
        std::int32_t key;
        int posture;
        std::uint32_t event;
        int said; // -1: nothing
    };
    // The low-posture rule needs a key from 1000000000 to 1999999999 and a posture of 0 or 1. It
    // turns 3 and 10 into 39, and 11, 19 and 29 into 40, while 6, 20, 21 and 28 stay as they are.
    // Events 22, 25 and 27 have no line at all.
    const Case cases[] = {
        {1000000005, 1, 3, 39},  {1000000005, 2, 3, 3},   {5, 0, 3, 3},           {1999999999, 0, 0, 39},
        {1000000000, 0, 10, 39}, {1000000000, 0, 11, 40}, {1000000000, 0, 19, 40}, {1000000000, 0, 29, 40},
        {1000000000, 0, 6, 6},   {1000000000, 0, 20, 20}, {1000000000, 0, 21, 21}, {1000000000, 0, 28, 28},
        {1000000000, 0, 22, -1}, {1000000000, 0, 27, -1}, {2000000000, 0, 3, 3},   {5, 2, 25, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " posture " << c.posture << " event " << c.event);
        half.said.clear();
        unit.key = c.key;
        unit.posture = c.posture;
        const SoundEntry* entry = Say(c.event);
        if (c.said < 0) {
            EXPECT_EQ(entry, nullptr);
            EXPECT_TRUE(half.said.empty());
            continue;
        }
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->sound(), "e" + std::to_string(c.said));
        ASSERT_EQ(half.said.size(), 1u);
        EXPECT_EQ(half.said[0].entry, entry);
        // The half is given the event after the swap, not the one that was asked for.
        EXPECT_EQ(half.said[0].event, std::uint32_t(c.said));
    }
}

TEST_F(SayEventsTest, CrashSoundsStopAndCodesWithoutAVoice) {
    // 35 with an empty list: the crash plays, no line.
    EXPECT_EQ(Say(35), nullptr);
    // The crash is requested even though the event returns null, so a null result does not mean
    // that nothing was heard.
    ASSERT_EQ(world.sounds.GetRequests().size(), 1u);
    const auto& r = world.sounds.GetRequests()[0];
    EXPECT_EQ(r.name, "weapons\\crash.wav");
    EXPECT_EQ(r.priority, 0);
    EXPECT_EQ(r.x, 1.0f);
    EXPECT_EQ(r.z, 3.0f);
    EXPECT_EQ(r.minDistance, 8.0f);
    EXPECT_EQ(r.maxDistance, 20.0f);
    EXPECT_FALSE(r.loop);
    EXPECT_FALSE(r.speech);
    // 36: the crash, then its line.
    ASSERT_NE(Say(36), nullptr);
    EXPECT_EQ(world.sounds.GetRequests().back().name, "weapons\\crash.wav");
    EXPECT_EQ(half.said.back().event, 36u);
    // 37 and 38: the time crash and never a line.
    half.said.clear();
    EXPECT_EQ(Say(37), nullptr);
    EXPECT_EQ(Say(38), nullptr);
    EXPECT_EQ(world.sounds.GetRequests().back().name, "weapons\\timecrash.wav");
    // Events 35 to 38 gave one sound request each, and the count stays at 4 for the rest of the
    // test.
    EXPECT_EQ(world.sounds.GetRequests().size(), 4u);
    EXPECT_TRUE(half.said.empty());
    // Codes outside the table, and 42 or 43 given to the event chooser.
    for (std::uint32_t e : {42u, 43u, 51u, 254u, 256u, 0xFFFFFFFFu})
        EXPECT_EQ(Say(e), nullptr) << e;
    EXPECT_TRUE(half.said.empty());
    // Without a template prototype: no sound at all, but 255 still silences.
    unit.prototypeName = nullptr;
    EXPECT_EQ(Say(37), nullptr);
    EXPECT_EQ(Say(3), nullptr);
    EXPECT_EQ(world.sounds.GetRequests().size(), 4u);
    // 255 returns null like a failure, so the stop counter is the only sign that it worked.
    EXPECT_EQ(Say(255), nullptr);
    EXPECT_EQ(half.stops, 1);
    EXPECT_EQ(voices::SayUnitEvent(db, nullptr, 3, world), nullptr);
    // A prototype without a voice set says nothing.
    std::string other = "nobody";
    unit.prototypeName = &other;
    EXPECT_EQ(Say(3), nullptr);
    // Extra lines are looked up by prototype name only; the stats name that is still set does not
    // help here.
    EXPECT_EQ(Say(44), nullptr);
}

TEST_F(SayEventsTest, RollsAndDrawsChooseAmongTheEligibleEntries) {
    // The roll: ((rand * 100) / 32767) mod 100.
    const std::pair<int, int> rolls[] = {{0, 0}, {327, 0}, {328, 1}, {16384, 50}, {32766, 99}, {32767, 0}};
    // 327 gives 32700 / 32767 = 0 and 328 gives 32800 / 32767 = 1. The top value 32767 gives
    // exactly 100, which the mod brings back to 0, so a roll stays within 0 to 99.
    for (auto [rand15, roll] : rolls)
        EXPECT_EQ(voices::RollPercent(rand15), roll) << rand15;

    SoundList list;
    // An entry is eligible when its chance is at least the roll. The -1 entry fails even a roll of
    // 0, while the entry with chance 0 passes that roll alone.
    for (std::int32_t chance : {50, 100, 150, -1, 0}) {
        SoundEntry e;
        e.sampleName = std::to_string(chance);
        e.chance = chance;
        list.push_back(e);
    }
    struct Case {
        int roll;
        int rand15;
        const char* picked; // null: none
    };
    // The draw is count * rand / 32767 over the eligible entries. Roll 73 leaves 100 and 150, and
    // 2 * 32766 / 32767 = 1 picks 150. Roll 0 leaves four; rand 32767 gives index 4, one past the
    // end, which wraps to the first entry, "50".
    const Case cases[] = {
        {73, 0, "100"},  {73, 32766, "150"}, {50, 0, "50"},    {50, 16384, "100"},
        {0, 32766, "0"}, {0, 32767, "50"},   {101, 0, "150"},  {151, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "roll " << c.roll << " rand " << c.rand15);
        int draws = 0;
        const SoundEntry* e = voices::PickSoundEntry(list, c.roll, [&] {
            ++draws;
            return c.rand15;
        });
        if (!c.picked) {
            EXPECT_EQ(e, nullptr);
            // With nothing eligible no random value may be drawn, or the rest of the sequence
            // would shift.
            EXPECT_EQ(draws, 0);
        } else {
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->sound(), c.picked);
            EXPECT_EQ(draws, 1);
        }
    }

    // A list too long for (n * rand) in 32 bits still draws inside it.
    SoundList longList(70000);
    for (std::size_t i = 0; i < longList.size(); ++i) {
        longList[i].chance = 100;
        longList[i].sampleName = std::to_string(i);
    }
    // 70000 * 32766 is 2293620000, more than a signed 32-bit integer holds. Divided by 32767 it
    // gives 69997, the index expected below.
    const SoundEntry* last = voices::PickSoundEntry(longList, 0, [] { return 32766; });
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->sound(), "69997");

    // Through the chooser: chance 50 against a roll of 73 says nothing; the
    // roll and the draw both come from the world's sequence.
    std::string coward = "coward";
    unit.prototypeName = &coward;
    world.rands = {24000}; // roll 73
    EXPECT_EQ(Say(3), nullptr);
    EXPECT_EQ(world.draws, 1);
    // 16000 rolls 1600000 / 32767 = 48, so both lines pass, and 2 * 20000 / 32767 = 1 takes "b".
    // With the single draw of the failed call before, that makes three.
    world.rands = {16000, 20000}; // roll 48, then the second of two
    const SoundEntry* e = Say(3);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->sound(), "b");
    EXPECT_EQ(world.draws, 3);
}

TEST_F(SayEventsTest, IdleRemarksFitTheSituationAndTheAnimation) {
    struct MaskCase {
        int requested;
        const char* island;
        int hour;
        bool dungeon, rain, snow;
        std::uint32_t mask;
    };
    // Hours 6 to 21 set the day bit 0x80, and 22 to 5 the night bit 0x100. Island names match by
    // exact case, so "Ennsk" sets no island bit, and posture 7 sets no posture bit. Rain (0x800)
    // wins over snow (0x1000), and 0x2000 means neither. For example, 0xB08 is rain, open air
    // (0x200), night and posture 0 (0x8).
    const MaskCase masks[] = {
        {2, "ennsk", 23, false, false, false, 0x2322},
        {3, "tolvar", 6, true, true, false, 0xC91},
        {1, "dravholm", 21, false, false, true, 0x12C4},
        {0, "Ennsk", 5, false, true, true, 0xB08},
        {7, "", 22, true, false, false, 0x2500},
    };
    for (const MaskCase& m : masks)
        EXPECT_EQ(voices::BuildSituationMask(m.requested, m.island, m.hour, m.dungeon, m.rain, m.snow), m.mask)
            << m.island << " " << m.hour;

    // Ennsk at night in the open and dry, standing: only entries holding all of 0x2322.
    std::set<std::string> heard;
    // The 0 is the roll, which all chances here pass, and r is the draw. Steps of 1024 cover the
    // range, and from r = 16384 on the second of two entries is taken, so every eligible remark
    // turns up in the set.
    for (int r = 0; r < 32768; r += 1024) {
        world.rands = {0, r};
        const SoundEntry* e = Say(41);
        ASSERT_NE(e, nullptr);
        heard.insert(e->sound());
        EXPECT_EQ(half.said.back().event, 41u);
    }
    EXPECT_EQ(heard, (std::set<std::string>{"any", "ennsk-night"}));
    // By day the day-only remark joins.
    world.hour = 12;
    // At hour 12 the night bit gives way to the day bit and the mask becomes 0x22A2. "ennsk-night"
    // lacks 0x80 and drops out, while "day-only" holds all the bits.
    heard.clear();
    for (int r = 0; r < 32768; r += 1024) {
        world.rands = {0, r};
        heard.insert(Say(41)->sound());
    }
    EXPECT_EQ(heard, (std::set<std::string>{"any", "day-only"}));
    // Only animation categories 4 to 6 allow a remark.
    for (int category : {-1, 0, 1, 3, 7, 15}) {
        unit.animationCategory = category;
        EXPECT_EQ(Say(41), nullptr) << category;
    }
    unit.animationCategory = 4;
    EXPECT_NE(Say(41), nullptr);
    unit.animationCategory = 6;
    EXPECT_NE(Say(41), nullptr);
}

TEST_F(SayEventsTest, AlarmsFallBackToTheStatsNameAndExtrasUseTheirOwnSet) {
    // The event is handed on as 46; only the name used for the lookup falls back.
    EXPECT_EQ(Say(46)->sound(), "stats46");
    EXPECT_EQ(Say(50)->sound(), "stats50");
    EXPECT_TRUE(Say(47) == nullptr); // the stats set's list is empty
    std::string guard = "guard";
    unit.prototypeName = &guard;
    EXPECT_EQ(Say(46)->sound(), "guard46");
    // The fallback depends on whether a set exists, not on whether its list has lines, so
    // "stats50" is not used here.
    EXPECT_EQ(Say(50), nullptr); // its own set wins even where it is empty
    unit.prototypeName = &soldierName;
    unit.statsName = nullptr;
    EXPECT_EQ(Say(46), nullptr);
    EXPECT_EQ(Say(44)->sound(), "x44");
    EXPECT_EQ(Say(45)->sound(), "x45");
    EXPECT_EQ(half.said.back().event, 45u);
}

TEST_F(SayEventsTest, NamedPhrasesTakeTheFirstLineOfTheirKey) {
    for (int i = 0; i < 3; ++i) {
        // These values would take the last entry if a draw were made. "hello2" has the same key,
        // so getting "hello1" each time, with no draws counted, shows that phrases skip both roll
        // and draw.
        world.rands = {32766, 32766};
        const SoundEntry* e = voices::SayUnitPhrase(db, &unit, "hello", i == 1);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->sound(), "hello1");
        // The last argument changes only the event given to the half, 43 instead of 42; the line
        // is the same.
        EXPECT_EQ(half.said.back().event, i == 1 ? 43u : 42u);
    }
    EXPECT_EQ(world.draws, 0);
    // No low-posture rule for phrases.
    unit.key = 1000000001;
    unit.posture = 0;
    EXPECT_EQ(voices::SayUnitPhrase(db, &unit, "bye", false)->sound(), "bye");
    // Keys must match whole and in case: neither "Hello" nor the beginning "hell" finds a line.
    EXPECT_EQ(voices::SayUnitPhrase(db, &unit, "Hello", false), nullptr);
    EXPECT_EQ(voices::SayUnitPhrase(db, &unit, "hell", false), nullptr);
    EXPECT_EQ(voices::SayUnitPhrase(db, nullptr, "hello", false), nullptr);
    unit.prototypeName = nullptr;
    EXPECT_EQ(voices::SayUnitPhrase(db, &unit, "hello", false), nullptr);
    // Three greetings and one "bye"; the calls that returned null told the half nothing.
    EXPECT_EQ(half.said.size(), 4u);
}

} // namespace
