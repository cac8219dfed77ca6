// The music system on a fake stream and world: themes, the hold, calm and
// combat tracks, one-shot tracks, screens' tracks and the clock's wrap.
#include "sound/music_system.h"

#include <deque>

#include <gtest/gtest.h>

#include "foundation/error_report.h"
#include "test_support.h"
#include "writers/reg_writer.h"

namespace {

// Drives a CMusicSystem by hand on a fake stream that logs its calls as text, a fake world that
// supplies the combat state and queued random numbers, and a clock that is a plain variable. A
// test sets these up, calls the system, and compares the log that Take returns and empties. The
// system learns what is playing from the fake's track name, so a test clears or sets that name to
// make music end or begin. Calls left untaken show up in the next comparison.
class FakeStream : public IMusicStream {
public:
    int PlayStream(const std::string& track, int mode) override {
        calls.push_back("play " + track + " " + std::to_string(mode));
        // Asking for a track doesn't change what GetStreamTrack answers: a mode 4 request is
        // parked until WaitForStreamChange, and other modes are only logged. A test that wants a
        // combat track to have begun sets the name itself.
        if (mode == 4 && takes) // taken by the next pass, which the wait stands for
            pendingTake = track;
        return 1;
    }
    void StopStream(int mode) override {
        calls.push_back("stop " + std::to_string(mode));
        if (mode == 4)
            track.clear();
    }
    std::string GetStreamTrack() override { return track; }
    void FadeStreamIn() override { calls.push_back("fadein"); }
    void FadeStreamOut() override { calls.push_back("fadeout"); }
    bool WaitForStreamChange(int timeoutMs) override {
        calls.push_back("wait " + std::to_string(timeoutMs));
        // With takes off, the old track name stays in place, so the caller sees a stream that
        // never changed.
        if (!takes)
            return false;
        track = pendingTake;
        return true;
    }
    // Joins the calls in the order they came and clears the log, so an expectation covers just
    // what happened since the last Take. No calls give an empty string.
    std::string Take() {
        std::string all;
        for (const std::string& c : calls)
            all += (all.empty() ? "" : "; ") + c;
        calls.clear();
        return all;
    }

    std::vector<std::string> calls;
    std::string track;
    std::string pendingTake;
    bool takes = true;
};

class FakeWorld : public IMusicWorld {
public:
    int GetCombatState() override { return combat; }
    std::uint32_t NextRandom() override {
        // An empty queue answers 0 rather than failing, so a test queues only the draws whose
        // value matters to it.
        if (randoms.empty())
            return 0;
        const std::uint32_t r = randoms.front();
        randoms.pop_front();
        return r;
    }
    int combat = 0;
    std::deque<std::uint32_t> randoms;
};

class MusicSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fatal reports become exceptions here, which lets the missing-file check catch one. The
        // earlier handler is kept for TearDown.
        previous_ = SetFatalHandler(ThrowingFatalHandler);
        regwriter::RegFileWriter reg;
        reg.AddString("Common", "Credits", "credits");
        reg.AddString("Common", "MainMenu", "menu");
        reg.AddString("Tolvar", "Briefing", "tbrief");
        reg.AddString("Tolvar", "Constructor", "tcons");
        reg.AddStringArray("Tolvar", "CalmOpen", {"open1", "open2"});
        reg.AddStringArray("Tolvar", "CalmDungeon", {"dung1"});
        reg.AddStringArray("Tolvar", "Combat", {"fight1", "fight2"});
        // This thalm has a briefing only, which gives the tests a theme with empty calm and combat
        // lists.
        reg.AddString("Empty", "Briefing", "ebrief");
        reg.WriteFile(dir.file("music.reg"));
        ASSERT_EQ(music.Create(), 1);
    }
    void TearDown() override { SetFatalHandler(previous_); }

    testsupport::TempDir dir;
    FakeStream stream;
    FakeWorld world;
    std::uint32_t now = 1000;
    // Must stay below dir, stream, world and now: members are built in order of declaration, and
    // this one is built from those. The clock reads now through this, so adding to now moves the
    // system's time.
    CMusicSystem music{stream, world, dir.path().string() + "/", [this] { return now; }};
    FatalHandler previous_ = nullptr;
};

TEST_F(MusicSystemTest, ThemesComeTwoPerThalmInFileOrder) {
    const auto& themes = music.GetThemes();
    ASSERT_EQ(themes.size(), 4u);
    const std::string first = themes[0].thalm;
    EXPECT_TRUE((first == "Tolvar" && themes[2].thalm == "Empty") || (first == "Empty" && themes[2].thalm == "Tolvar"));
    // Entries come in pairs: kind 0 takes the CalmOpen list and kind 1 the CalmDungeon list, while
    // both share the briefing and combat tracks.
    for (std::size_t i = 0; i < 4; i += 2) {
        EXPECT_EQ(themes[i].zoneKind, 0);
        EXPECT_EQ(themes[i + 1].zoneKind, 1);
        EXPECT_EQ(themes[i].thalm, themes[i + 1].thalm);
        EXPECT_EQ(themes[i].briefing, themes[i + 1].briefing);
        EXPECT_EQ(themes[i].combat, themes[i + 1].combat);
    }
    // The two thalms may come in either order, so t is the first entry of Tolvar, 0 or 2, and 2 -
    // t is the first entry of the other one.
    const std::size_t t = first == "Tolvar" ? 0 : 2;
    EXPECT_EQ(themes[t].calm, (std::vector<std::string>{"open1", "open2"}));
    EXPECT_EQ(themes[t + 1].calm, (std::vector<std::string>{"dung1"}));
    EXPECT_EQ(themes[t].constructor, "tcons");
    EXPECT_TRUE(themes[2 - t].calm.empty());
    EXPECT_EQ(music.GetMainMenuTrack(), "menu");
    EXPECT_EQ(music.GetCreditsTrack(), "credits");

    music.Done();
    EXPECT_TRUE(music.GetThemes().empty());
    EXPECT_EQ(music.GetMainMenuTrack(), "none");
    EXPECT_EQ(music.GetCombatTrack(), "none");

    CMusicSystem missing{stream, world, dir.path().string() + "/nowhere/"};
    try {
        // The throwing handler leaves Create before FAIL is reached; getting to FAIL means that
        // nothing was reported.
        missing.Create();
        FAIL() << "no report";
    } catch (const FatalReport& report) {
        EXPECT_STREQ(report.what(), "CMusicSystem::Create()\nUnable to open file \"music.reg\"");
    }
}

TEST_F(MusicSystemTest, ZoneMusicWaitsForTheHoldThenPlaysACalmTrackOnce) {
    music.SetZoneMode("tolvar", 1); // a dungeon: the CalmDungeon list
    EXPECT_EQ(stream.Take(), "stop 4; stop 4");
    EXPECT_EQ(music.GetMode(), CMusicSystem::kZone);
    // A deadline of 1 stands for "at once", and 0, seen further down, for no deadline set.
    EXPECT_EQ(music.GetCalmDeadline(), 1u);
    music.Update();
    EXPECT_EQ(stream.Take(), ""); // held
    music.ClearHold();
    music.Update();
    // The fake's wait has now put dung1.mp3 in the track name, and that is why the next Update
    // stays quiet.
    EXPECT_EQ(stream.Take(), "play dung1.mp3 4; wait 500; play  1");
    EXPECT_EQ(music.GetCalmDeadline(), 0u);
    music.Update();
    EXPECT_EQ(stream.Take(), ""); // it plays

    // It ends: silence of 120 s plus R mod 60001.
    stream.track.clear();
    // One whole modulus more than 500, so the draw must come down to 500: 1000 + 120000 + 500 =
    // 121500.
    world.randoms = {60001 + 500};
    music.Update();
    EXPECT_EQ(music.GetCalmDeadline(), 1000u + 120000 + 500);
    // The clock stands at 121499, one short of the deadline. The step after it reaches 121500
    // exactly, which shows that an equal time counts as due.
    now += 120499;
    music.Update();
    EXPECT_EQ(stream.Take(), "");
    now += 1;
    music.Update();
    EXPECT_EQ(stream.Take(), "play dung1.mp3 4; wait 500; play  1");

    // The same theme again restarts: a stop at once and, after the hold, a calm track at once.
    music.SetZoneMode("TOLVAR", 0);
    music.ClearHold();
    // 1 mod 2 picks the second of the two open tracks.
    world.randoms = {1};
    music.Update();
    EXPECT_EQ(stream.Take(), "stop 4; stop 4; play open2.mp3 4; wait 500; play  1");
}

TEST_F(MusicSystemTest, CombatComesInAtTheNextMarkerAndFadesOutAfter) {
    music.SetZoneMode("Tolvar", 0);
    music.ClearHold();
    world.randoms = {0};
    music.Update();
    stream.Take();
    world.combat = 2;
    // 3 mod 2 is 1, hence fight2.
    world.randoms = {3};
    music.Update();
    EXPECT_EQ(stream.Take(), "play fight2.mp3 3");
    EXPECT_TRUE(music.WasCombat());
    music.Update();
    EXPECT_EQ(stream.Take(), ""); // it keeps looping
    // The fake only logs mode 3 requests, so the test itself says that the combat track has come
    // in.
    stream.track = "fight2.mp3";
    world.combat = 1;
    world.randoms = {7};
    music.Update();
    EXPECT_EQ(stream.Take(), "play  2");
    EXPECT_EQ(music.GetCalmDeadline(), 1000u + 120000 + 7);
    // Combat back while the fade-out runs: the same track is asked for again.
    world.combat = 2;
    // No random number is queued, so a fresh draw would give 0 and fight1. Getting fight2 shows
    // that the choice was remembered.
    music.Update();
    EXPECT_EQ(stream.Take(), "play fight2.mp3 3");
    EXPECT_EQ(music.GetCombatTrack(), "fight2.mp3");
    world.combat = 0;
    music.Update();
    // With the combat track gone, the next fight draws anew: 0 gives fight1. The fade-out logged
    // by the Update before this was not taken, so it leads the expected text.
    stream.track.clear();
    world.combat = 2;
    world.randoms = {0};
    music.Update();
    EXPECT_EQ(stream.Take(), "play  2; play fight1.mp3 3");
}

TEST_F(MusicSystemTest, OneShotsScreensAndEmptyLists) {
    music.PlayOnce("fanfare");
    EXPECT_EQ(stream.Take(), ""); // only in zone mode
    music.SetZoneMode("Tolvar", 0);
    music.ClearHold();
    stream.Take();
    music.PlayOnce("fanfare");
    EXPECT_EQ(stream.Take(), "play fanfare.mp3 4; wait 500; play  1");
    EXPECT_TRUE(music.IsOneShot());
    music.Update();
    EXPECT_EQ(stream.Take(), "");
    // The one-shot has played out. The next Update drops the flag and starts an ordinary silence,
    // 1000 + 120000 + 2.
    stream.track.clear();
    world.randoms = {2};
    music.Update();
    EXPECT_FALSE(music.IsOneShot());
    EXPECT_EQ(music.GetCalmDeadline(), 1000u + 120000 + 2);

    // A stream that does not take the track: the wait gives up and goes on.
    stream.takes = false;
    music.PlayOnce("late");
    EXPECT_EQ(stream.Take(), "play late.mp3 4; wait 500; play  1");
    stream.takes = true;

    music.PlayBriefing("TOLVAR");
    EXPECT_EQ(stream.Take(), "stop 4; play tbrief.mp3 4");
    EXPECT_EQ(music.GetMode(), CMusicSystem::kBriefing);
    music.PlayConstructor("tolvar");
    EXPECT_EQ(stream.Take(), "stop 4; play tcons.mp3 4");
    // An unknown thalm still stops what was playing, but nothing is asked for in its place.
    music.PlayConstructor("unknown");
    EXPECT_EQ(stream.Take(), "stop 4");
    music.PlayMainMenu();
    EXPECT_EQ(stream.Take(), "stop 4; play menu.mp3 4");
    music.FadeOut();
    music.FadeIn();
    music.Stop();
    EXPECT_EQ(stream.Take(), "fadeout; fadein; stop 4");
    EXPECT_EQ(music.GetMode(), CMusicSystem::kOff);
    music.PlayOnce("fanfare");
    EXPECT_EQ(stream.Take(), "");

    // A theme without calm or combat tracks plays nothing and waits again.
    music.SetZoneMode("Empty", 0);
    music.ClearHold();
    stream.Take();
    world.randoms = {9};
    music.Update();
    EXPECT_EQ(stream.Take(), "");
    EXPECT_EQ(music.GetCalmDeadline(), 1000u + 120000 + 9);
    world.combat = 2;
    music.Update();
    EXPECT_EQ(stream.Take(), "");
}

TEST_F(MusicSystemTest, UnknownThalmsLeaveTheZoneSilentAndDeadlinesSurviveTheWrap) {
    music.SetZoneMode("downloaded", 0);
    EXPECT_EQ(music.GetMode(), CMusicSystem::kOff);
    music.ClearHold();
    music.Update();
    EXPECT_EQ(stream.Take(), "stop 4");
    // Zone kinds other than 0 and 1 have no theme, so even a known thalm leaves the mode off.
    music.SetZoneMode("Tolvar", 3);
    EXPECT_EQ(music.GetMode(), CMusicSystem::kOff);

    // A silence that ends past the clock's wrap.
    now = 0xFFFF0000u;
    music.SetZoneMode("Tolvar", 0);
    music.ClearHold();
    world.randoms = {0};
    // Counted across the wrap, 1 lies 65537 ms ahead of this clock. That the track still plays
    // shows 1 is taken as "at once" and not as a time.
    music.Update(); // plays at once (deadline 1)
    stream.track.clear();
    world.randoms = {0};
    music.Update();
    // The sum wraps: the clock is 65536 short of the wrap, so the deadline is 120000 - 65536 =
    // 54464.
    EXPECT_EQ(music.GetCalmDeadline(), 0xFFFF0000u + 120000u);
    stream.Take();
    now += 60000;
    music.Update();
    EXPECT_EQ(stream.Take(), ""); // not yet, though the deadline's number is smaller
    // This step takes the clock over the wrap to 54464, exactly the deadline.
    now += 60000;
    music.Update();
    EXPECT_EQ(stream.Take(), "play open1.mp3 4; wait 500; play  1");
}

} // namespace
