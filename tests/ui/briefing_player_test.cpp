/*
 * Drives a CBriefingPlayer against a world that records its calls, then checks those calls, the
 * text and the player's state. The fixture fills the world with units, briefing entries, offers,
 * rewards and strings, and Cast supplies the people and the stage that Start needs. After Start a
 * test moves on by Update with time, by Step, or by SkipToEnd, which leads from Briefing to
 * Rewards; Close or Abandon returns to Idle. Several tests clear the recorded calls midway, so
 * their later counts cover only what follows.
 */
#include "ui/screens/briefing_player.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "briefing_world_fake.h"
#include "writers/briefing_writer.h"

namespace {

// The ids are derived from the same names that SetUp gives to AddUnit and that the briefing
// scripts use in their commands, so a renamed unit must change in all of these places.
const std::int32_t kHero = NameToObjectId("hero");
const std::int32_t kElder = NameToObjectId("elder");
const std::int32_t kScribe = NameToObjectId("scribe");
const std::int32_t kGuard = NameToObjectId("guard");

// The test framework builds a new fixture for each test, so a test may alter the world without
// affecting the others.
class BriefingPlayerTest : public testing::Test {
protected:
    void SetUp() override {
        // The positions and vectors of hero and elder are repeated in Cast for the stage; change
        // them together. The hero's place is also where the camera is expected to move on Close.
        world.AddUnit("hero", {-3.5f, 0, 0}, {-1, 0, 0});
        // The elder alone gets this model, which the gesture test relies on when it compares the
        // elder with the scribe.
        world.AddUnit("elder", {0, 0, 0}, {1, 0, 0}, true, "unhuma");
        world.AddUnit("scribe", {5, 5, 0}, {0, 1, 0});
        world.AddUnit("guard", {9, 9, 0}, {0, 1, 0});
        // Entries are stored as "briefing " plus the name, while Start takes the bare name:
        // Start("cams") plays "briefing cams".
        for (const briefingwriter::BriefingEntry& e : briefingwriter::SampleBriefings("village"))
            world.entries["briefing " + e.name] = e.text;
        world.itemsWithFigure.insert("old_amulet");
        // The order matters: the guard's offer must stay first because one test changes it through
        // vars[0]. The value 1 marks an open offer; that test sets 2 for one already done.
        world.vars = {{"b.guard.elder_errand", 1.0f},
                      {"b.elder.elder_errand", 1.0f},
                      {"b.village.village_arrival", 1.0f}};
        // These amounts and names return word for word in the expected reward lines, such as
        // "Experience: 120", where the float shows no decimals.
        RewardFacts facts;
        facts.experience = 120.0f;
        facts.money = 50.0f;
        facts.itemsGiven = {"Old amulet"};
        facts.questsGiven = {"Find the well"};
        world.rewards["elder_errand"] = facts;
        world.strings = {{"brief_get_exp", "Experience:"},
                         {"brief_get_money", "Money:"},
                         {"brief_get_item", "Item:"},
                         {"brief_get_quest", "New quest:"}};
    }

    // A second person of 0 means that there is none. The second place is the scribe's position
    // from SetUp, so a test that casts somebody else has to replace it.
    BriefingCast Cast(std::int32_t second = 0) {
        BriefingCast cast;
        cast.leader = kHero;
        cast.firstPerson = kElder;
        cast.secondPerson = second;
        cast.stage = ComputeStage(false, {-3.5f, 0, 0}, {-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, 3.5f);
        cast.secondPlace = {5, 5, 0};
        return cast;
    }

    // Must be declared before the player: members are built in order, and the player receives the
    // world in its constructor.
    CRecordingBriefingWorld world;
    CBriefingPlayer player{world};
};

// Opens each reward line. A \x escape swallows every hex digit that follows it, so it is the next
// backslash or the space that ends each one here.
const std::string kWhite = "\aC\xFF\xFF\xFF ";

// Plays the four phrases of one briefing from start to rewards. The first two end with their
// speech, the third by its timer, and the fourth brings the rewards.
TEST_F(BriefingPlayerTest, PlaysPhrasesWithSpeechTimingAndRewards) {
    world.rands = {16384, 16383};
    ASSERT_TRUE(player.Start("elder_errand", "b.elder.elder_errand", Cast(kScribe), false));
    EXPECT_EQ(player.GetState(), BriefingState::Briefing);
    EXPECT_TRUE(world.Called("music out"));
    EXPECT_TRUE(world.Called("mark 3 0"));
    // The elder speaks first: its person name, speech from the "s" folder.
    const std::string first = BuildPhraseLine("Old Maren", "Take this amulet to the well.", true);
    EXPECT_EQ(world.text, first);
    EXPECT_TRUE(world.Called("speech s\\briefing\\elder_errand\\1.mp3"));
    EXPECT_TRUE(world.Called("showitem old_amulet 0"));
    EXPECT_TRUE(world.Called("talking " + CRecordingBriefingWorld::Id(kElder) + " on"));
    EXPECT_EQ(player.GetSpeaker(), kElder);
    // Each character of the built line counts 0.05, and the first phrase gets 1.0 on top: a line
    // of 60 characters would hold for 4.0.
    EXPECT_FLOAT_EQ(player.GetPhraseTimer(), first.size() * 0.05f + 1.0f);
    // The speech is still playing: the phrase holds however long the frame.
    player.Update(100.0f);
    EXPECT_EQ(world.Count("speech "), 1);
    // Emptying the active sounds is how the test lets a speech end; the next small Update then
    // moves on.
    world.activeSounds.clear();
    player.Update(0.01f);
    // Second phrase: the hero, "t" folder, slot 9 replaces the amulet.
    EXPECT_TRUE(world.Called("speech t\\briefing\\elder_errand\\2.mp3"));
    EXPECT_TRUE(world.Called("hideitem old_amulet"));
    // The script counts slots from one and the world from zero, so slot 9 arrives as 8.
    EXPECT_TRUE(world.Called("showitem old_amulet 8"));
    // "#animation 3" replaces the hero's talk gesture.
    EXPECT_TRUE(world.Called("animation " + CRecordingBriefingWorld::Id(kHero) + " 3"));
    EXPECT_EQ(player.GetState(), BriefingState::Briefing);
    world.activeSounds.clear();
    // Barely any time has passed since the second phrase began, so it is the end of its speech and
    // not its timer that lets the third one start.
    player.Update(0.01f);
    // Third phrase has no speech number: timed by its line, no first-second.
    EXPECT_EQ(world.Count("speech "), 2);
    const std::string third = BuildPhraseLine("scribe", "The scribe nods.", false);
    EXPECT_FLOAT_EQ(player.GetPhraseTimer(), third.size() * 0.05f);
    EXPECT_EQ(player.GetState(), BriefingState::Briefing);
    // Stops 0.5 short of the line's time, so the phrase must still hold; the 0.6 that follows goes
    // 0.1 past it.
    player.Update(third.size() * 0.05f - 0.5f);
    EXPECT_EQ(player.GetState(), BriefingState::Briefing);
    player.Update(0.6f);
    // The last phrase: the scribe walks back running, the rewards follow.
    EXPECT_TRUE(
        world.Called("walkback " + CRecordingBriefingWorld::Id(kScribe) + " (5.000,5.000,0.000) run"));
    EXPECT_TRUE(world.Called("speech t\\briefing\\elder_errand\\3.mp3"));
    // The state changes as soon as the last phrase begins, while its speech is still playing.
    EXPECT_EQ(player.GetState(), BriefingState::Rewards);
    const std::string rewards = kWhite + "Experience: 120\n" + kWhite + "Money: 50\n" + kWhite +
                                "Item: Old amulet\n" + kWhite + "New quest: Find the well\n";
    // Only the tail is compared, because the rewards are added after the phrases already shown.
    EXPECT_EQ(world.text.substr(world.text.size() - rewards.size()), rewards);
    EXPECT_EQ(player.GetText(), world.text);
    // The last phrase's speech ends: the speaker's lips stop once.
    world.calls.clear();
    // With the speech still active no talking call may come. Once it has ended there is exactly
    // one, and the later Update must not repeat it.
    player.Update(0.01f);
    EXPECT_EQ(world.Count("talking "), 0);
    world.activeSounds.clear();
    player.Update(0.01f);
    EXPECT_EQ(world.Count("talking "), 1);
    player.Update(1.0f);
    EXPECT_EQ(world.Count("talking "), 1);
}

// Two people offer the same briefing, and closing it must complete one offer at most. Each case
// sets the guard's value while the elder's offer stays open at 1.
TEST_F(BriefingPlayerTest, ClosingCompletesOnlyTheOfferThatPlayed) {
    struct Case {
        const char* offeredBy;
        float guardValue;
        const char* completes;
        bool rewardsShown;
    } cases[] = {
        {"b.guard.elder_errand", 1.0f, "b.guard.elder_errand", true},
        {"b.elder.elder_errand", 1.0f, "b.elder.elder_errand", true},
        // A replay of a done briefing: no rewards listed, nothing completed.
        {"b.guard.elder_errand", 2.0f, "", false},
        // A script briefing: the first open offer of that topic.
        {"", 2.0f, "b.elder.elder_errand", true},
    };
    for (const Case& c : cases) {
        // Each case works on a copy of the world with its own player, so neither calls nor changed
        // variables carry over to the next.
        CRecordingBriefingWorld w = world;
        w.vars[0].second = c.guardValue;
        CBriefingPlayer p(w);
        ASSERT_TRUE(p.Start("elder_errand", c.offeredBy, Cast(), false));
        p.SkipToEnd();
        EXPECT_EQ(p.GetState(), BriefingState::Rewards);
        EXPECT_EQ(p.GetText().find("Experience: 120") != std::string::npos, c.rewardsShown) << c.offeredBy;
        p.Close();
        EXPECT_EQ(p.GetState(), BriefingState::Idle);
        // An empty name has the terminator as its first character, so such a case expects no
        // completion at all.
        EXPECT_EQ(w.Count("complete "), c.completes[0] ? 1 : 0) << c.offeredBy;
        if (c.completes[0]) {
            EXPECT_TRUE(w.Called(std::string("complete ") + c.completes)) << c.offeredBy;
        }
    }
}

TEST_F(BriefingPlayerTest, SkipShowsWholeTextAndClearsTheStage) {
    ASSERT_TRUE(player.Start("elder_errand", "b.elder.elder_errand", Cast(kScribe), false));
    // Start has already spoken the first phrase and shown the amulet; clearing here leaves only
    // the calls made by the skip.
    world.calls.clear();
    player.SkipToEnd();
    EXPECT_EQ(player.GetState(), BriefingState::Rewards);
    EXPECT_TRUE(world.Called("settext end"));
    EXPECT_EQ(world.text, player.GetText());
    EXPECT_NE(world.text.find("Go now."), std::string::npos);
    EXPECT_NE(world.text.find("Experience: 120"), std::string::npos);
    // No speech while skipping, the amulet is off screen, no one speaks.
    EXPECT_EQ(world.Count("speech "), 0);
    EXPECT_EQ(world.Count("showitem "), 1);
    // The first hide is the second phrase taking the amulet out of its old slot, and the second
    // clears it from the new slot at the end. Only one show falls between them.
    EXPECT_EQ(world.Count("hideitem "), 2);
    // An id of 0 stands for nobody speaking.
    EXPECT_EQ(player.GetSpeaker(), 0);
    // "#hide scribe run" sent the scribe back at once, running.
    EXPECT_TRUE(
        world.Called("walkback " + CRecordingBriefingWorld::Id(kScribe) + " (5.000,5.000,0.000) atonce run"));
}

TEST_F(BriefingPlayerTest, CloseSendsEveryoneBackAndGivesTheCameraBack) {
    BriefingCast cast = Cast(kGuard);
    // The guard replaces the scribe as second person, so the place to walk back to must be the
    // guard's own position.
    cast.secondPlace = {9, 9, 0};
    ASSERT_TRUE(player.Start("village_arrival", "b.village.village_arrival", cast, true));
    player.SkipToEnd();
    // Cleared after the skip, so every expected line below has to come from Close itself.
    world.calls.clear();
    player.Close();
    const std::string elder = CRecordingBriefingWorld::Id(kElder);
    const std::vector<std::string> expected = {"mark 2 " + elder,
                                               "talking " + elder + " off",
                                               "briefingflag " + elder + " off",
                                               "height " + elder + " 0",
                                               "callback " + elder + " off",
                                               "music in",
                                               "complete b.village.village_arrival",
                                               "walkback " + CRecordingBriefingWorld::Id(kGuard) +
                                                   " (9.000,9.000,0.000)",
                                               "mark 0 " + CRecordingBriefingWorld::Id(kHero),
                                               "cameramove (-3.500,0.000,0.000)",
                                               "clearcameraflag 64"};
    // Each line is looked up on its own; the order of the list is not checked.
    for (const std::string& line : expected)
        EXPECT_TRUE(world.Called(line)) << line;
    EXPECT_TRUE(player.GetActors().empty());
}

TEST_F(BriefingPlayerTest, AbandonPutsTheStageBackWithoutRewardsOrWalks) {
    ASSERT_TRUE(player.Start("elder_errand", "b.elder.elder_errand", Cast(kScribe), false));
    // Makes sure that the elder is on stage first, since otherwise the empty actor list at the end
    // would prove nothing.
    ASSERT_TRUE(player.IsActor(kElder));
    world.calls.clear();
    // Unlike Close, this completes no offer and sends nobody walking, but figures, heights,
    // callbacks and the amulet are still put back.
    player.Abandon();
    const std::string elder = CRecordingBriefingWorld::Id(kElder);
    EXPECT_TRUE(world.Called("briefingflag " + elder + " off"));
    EXPECT_TRUE(world.Called("height " + elder + " 0"));
    EXPECT_TRUE(world.Called("height " + CRecordingBriefingWorld::Id(kHero) + " 0"));
    EXPECT_TRUE(world.Called("callback " + elder + " off"));
    EXPECT_TRUE(world.Called("hideitem old_amulet"));
    EXPECT_EQ(world.Count("complete "), 0);
    EXPECT_EQ(world.Count("walkback "), 0);
    // The first phrase's speech was never ended by the test, so there is one sound left to stop.
    EXPECT_EQ(world.Count("stopsound "), 1);
    EXPECT_EQ(player.GetState(), BriefingState::Idle);
    EXPECT_TRUE(player.GetActors().empty());
}

TEST_F(BriefingPlayerTest, CameraPresetsAndExplicitPlacements) {
    // Covers a preset, the same number with explicit values, and a number without a preset, one
    // for each phrase. The first line is the title and is not played.
    world.entries["briefing cams"] = "Cams\n#show elder\n#show hero\n#camera 3\n#phrase hero\nA.\n"
                                     "#camera 3 30 4 2\n#phrase elder\nB.\n#camera 99\n#phrase elder\nC.\n";
    ASSERT_TRUE(player.Start("cams", "", Cast(), false));
    const std::string hero = CRecordingBriefingWorld::Id(kHero);
    // Preset 3: the leader hidden, the elder framed from pi/6 at 4 units.
    EXPECT_TRUE(world.Called("height " + hero + " -100"));
    const Vector3 look = StageLookPoint({0, 0, 0}, {-1, 0, 0}, 1.0f, 1.5f);
    // The preset uses pi/6, which is 30 degrees, at distance 4 and height 1.5. The explicit line
    // keeps angle and distance and raises only the height to 2, so the two expected positions
    // differ by that alone.
    auto preset = PlaceCameraAt(look, {-1, 0, 0}, static_cast<float>(M_PI / 6), 4.0f, 1.5f);
    ASSERT_TRUE(preset);
    EXPECT_TRUE(world.Called("camera " + CRecordingBriefingWorld::V(preset->position) + " " +
                             CRecordingBriefingWorld::V(look) + " 1"));
    world.calls.clear();
    // Goes to the next phrase without waiting for its timer or speech.
    player.Step(false);
    // Explicit: 30 degrees clockwise from the elder's facing, 4 away, 2 up.
    auto placed = PlaceCameraAt(look, {-1, 0, 0}, static_cast<float>(30 * M_PI / 180), 4.0f, 2.0f);
    EXPECT_TRUE(world.Called("camera " + CRecordingBriefingWorld::V(placed->position) + " " +
                             CRecordingBriefingWorld::V(look) + " 1"));
    // The hero, lowered to -100 by the preset, is brought back up by the explicit camera.
    EXPECT_TRUE(world.Called("height " + hero + " 0"));
    world.calls.clear();
    player.Step(false);
    // Number 99 moves no camera. The space in the searched text keeps "cameramove" lines out of
    // the count.
    EXPECT_EQ(world.Count("camera "), 0);
}

TEST_F(BriefingPlayerTest, StageWithoutDirectionPlacesNoCamera) {
    BriefingCast cast = Cast();
    // Both points in one place: no facing, no stage direction.
    cast.stage = ComputeStage(false, {}, {}, {0, 0, 0}, {0, 0, 1}, 3.5f);
    world.entries["briefing flat"] =
        "Flat\n#show elder\n#camera 1\n#phrase elder\nA.\n#camera 3\n#phrase elder\nB.\n";
    ASSERT_TRUE(player.Start("flat", "", cast, false));
    player.Step(false);
    // The calls were not cleared, so this covers both phrases and therefore presets 1 and 3. The
    // briefing still reaches its rewards without a camera.
    EXPECT_EQ(world.Count("camera "), 0);
    EXPECT_EQ(player.GetState(), BriefingState::Rewards);
}

TEST_F(BriefingPlayerTest, MissingEntryAndUnsafeNamesPlayNothing) {
    EXPECT_FALSE(player.Start("nothing", "", Cast(), false));
    EXPECT_EQ(player.GetState(), BriefingState::Idle);
    // The briefing's name becomes a folder in the speech path, as "elder_errand" does above. With
    // ".." in it no speech is started, but the text is still shown.
    world.entries["briefing ../x"] = "X\n#show elder\n#phrase elder 1\nHi.\n";
    ASSERT_TRUE(player.Start("../x", "", Cast(), false));
    EXPECT_EQ(world.Count("speech "), 0);
    EXPECT_NE(world.text.find("Hi."), std::string::npos);
    // Timed by its line instead.
    EXPECT_GT(player.GetPhraseTimer(), 1.0f);
}

// Each case sets the random word and expects one animation kind. Talking and silent gestures draw
// from different sets: word 1 gives kind 6 when talking, and word 2 gives kind 12 when silent.
TEST_F(BriefingPlayerTest, GesturesDrawnFromTheSharedTable) {
    struct Case {
        std::uint32_t word;
        bool talking;
        int kind;
    } cases[] = {{0, true, 1},  {1, true, 6},   {6, true, 7},   {7, true, 8},
                 {4, false, 2}, {5, false, 10}, {2, false, 12}, {3, false, 13}};
    for (const Case& c : cases) {
        world.calls.clear();
        world.randomWord = c.word;
        player.PlayGesture(kElder, c.talking);
        EXPECT_TRUE(
            world.Called("animation " + CRecordingBriefingWorld::Id(kElder) + " " + std::to_string(c.kind)))
            << c.word;
    }
    // Another model: the plain kinds, no draw.
    world.calls.clear();
    world.randomWord = 3;
    player.PlayGesture(kScribe, false);
    EXPECT_TRUE(world.Called("animation " + CRecordingBriefingWorld::Id(kScribe) + " 2"));
    // The word is still 3, which shows that the plain gesture was chosen without using up a random
    // number.
    EXPECT_EQ(world.randomWord, 3u);
}

} // namespace
