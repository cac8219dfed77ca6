// The sample prototypes' voice sets through the chooser.
#include <gtest/gtest.h>

#include "sound/stand_in_sound_manager.h"
#include "sound/voices/say_events.h"
#include "writers/sample_music.h"

namespace {

// Keeps the key of each entry, because the expectations below tell the lines apart by key.
class Half : public voices::IVoiceHalf {
public:
    void Say(const SoundEntry& entry, std::uint32_t event) override { said.emplace_back(entry.key, event); }
    void StopSay() override {}
    std::vector<std::pair<std::string, std::uint32_t>> said;
};

class World : public voices::IVoiceWorld {
public:
    std::uint32_t GetSituationMask(int requestedPosture) override {
        return voices::BuildSituationMask(requestedPosture, "", hour, false, false, false);
    }
    // Rolling 0 lets any entry with a chance of 0 or more pass, and drawing 0 takes the first of
    // them, so the results are fixed.
    int Rand15() override { return 0; }
    ISoundManager& Sounds() override { return sounds; }
    int hour = 12;
    CStandInSoundManager sounds{[] { return 0u; }};
};

TEST(SampleVoicesTest, TheSamplePrototypesSpeak) {
    AcksDatabase db;
    const auto image = musicwriter::SampleAcksDatabase();
    ASSERT_TRUE(db.ReadImage(image.data(), image.size()));
    Half half;
    World world;
    const std::string hero = "Hero", villager = "Villager", human = "human";
    voices::VoiceSpeaker unit;
    // The key lies in the range of heroes and named units, so postures 0 and 1 turn event 3 into
    // 39 and event 12 into 40 in the cases below.
    unit.key = 1000000001;
    unit.prototypeName = &hero;
    unit.statsName = &human;
    // Idle remarks are said only in animation categories 4 to 6; any other value would make event
    // 41 return null.
    unit.animationCategory = 4;
    unit.half = &half;
    struct Case {
        std::uint32_t event;
        int posture;
        const char* key;
        std::uint32_t said;
    };
    const Case cases[] = {
        {3, 2, "ack", 3},     {3, 0, "low ack", 39},   {12, 1, "low hurt", 40},
        {48, 2, "alarm", 48}, {41, 2, "idle day", 41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        unit.posture = c.posture;
        const SoundEntry* e = voices::SayUnitEvent(db, &unit, c.event, world);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->key, c.key);
        EXPECT_EQ(half.said.back().second, c.said);
    }
    // Only the hour changes. 23 counts as night and 12 as day, so the same event now fits another
    // entry's mask.
    world.hour = 23;
    EXPECT_EQ(voices::SayUnitEvent(db, &unit, 41, world)->key, "idle night");
    EXPECT_EQ(voices::SayUnitPhrase(db, &unit, "greeting", true)->sound(), "speech\\briefing.mp3");
    unit.prototypeName = &villager;
    EXPECT_EQ(voices::SayUnitEvent(db, &unit, 45, world)->key, "extra2");
}

} // namespace
