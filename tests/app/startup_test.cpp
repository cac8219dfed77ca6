/*
 * Exercises game start-up and shutdown against fake systems that write their calls to a shared
 * journal, so a test can ask which calls were made, in what order, and which never came. The plain
 * tests feed text to the command line parser, the tokenizer and the start-up text loader. The
 * fixture tests call RunGame or LoadStartMap, then compare the exit code, the journal and the
 * stored settings. Much of the state is global (settings, shell values, party support, quit
 * permission), so tests set or reset what they depend on, and a run needs a quit message waiting
 * in the fake host.
 */
#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "services/settings.h"
#include "app/shell.h"
#include "foundation/error_report.h"
#include "gamedata/item_manager.h"
#include "platform/settings_store.h"
#include "players/party.h"
#include "players/party_item_support.h"
#include "players/party_items.h"
#include "players/player.h"
#include "players/player_server.h"
#include "mapobjects/server_halves.h"
#include "shell_fakes.h"
#include "test_support.h"

namespace {

const char* kGeneral = "Software\\Varnok\\Morvaith\\General Settings";
const char* kStatistics = "Software\\Varnok\\Morvaith\\Statistics Output Settings";

// A fresh settings object and a settings store in a scratch folder.
class StartupTest : public testing::Test {
protected:
    // The environment variable has to be set before a store is opened or RunGame is called, since
    // both must look in the scratch folder.
    void SetUp() override {
        setenv("MORVAITH_CONFIG_HOME", dir.path().c_str(), 1);
        GetSettings() = CSettings();
        // This message ends the game loop. Its 5 is the exit code that a normal run returns, which
        // is why so many tests expect RunGame to give 5.
        shell.host.messages.push_back({platform::kMsgQuit, 5, 0});
    }
    // The settings object is global, so values loaded by a run would otherwise leak into the next
    // test.
    void TearDown() override { GetSettings() = CSettings(); }

    // Builds a new store on each call, so a check after RunGame looks at what was kept under the
    // default path, not at an object made before the run.
    SettingsStore Store() { return SettingsStore(SettingsStore::DefaultPath()); }

    // Declared before the shell, so the folder is made first and removed last.
    testsupport::TempDir dir;
    FakeShellSystems shell;
};

// ---- command line ----

struct CommandLineCase {
    const char* line;
    // In the three name columns an empty string means that no word of the line filled that option.
    const char* map;
    const char* mob;
    const char* script;
    int benchmark; // -1: none
    int target;    // -1: none
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its command line
// instead of dumping the struct's bytes.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
    *os << '"' << c.line << '"';
}

class CommandLineTable : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTable, FirstMatchingRuleApplies) {
    const CommandLineCase& c = GetParam();
    StartOptions o = ParseCommandLine(c.line);
    EXPECT_EQ(o.startMap, c.map);
    EXPECT_EQ(o.startMapObjects, c.mob);
    EXPECT_EQ(o.startScript, c.script);
    // value_or turns an absent option into the table's -1, so an option given as 0 stays distinct
    // from one not given.
    EXPECT_EQ(o.benchmarkFrames.value_or(-1), c.benchmark);
    EXPECT_EQ(o.drawingTarget.value_or(-1), c.target);
}

// A word with two endings fills one field: "x.mob.scr" is a script and "x.mpr.mob" a map-object
// file. A target that is not a number counts as given, with value 0. An option must begin its word
// and endings are case-sensitive, so "x-benchmark_5 A.MPR" sets nothing. Of two maps the later one
// wins, and the double space between them does no harm.
INSTANTIATE_TEST_SUITE_P(Rules, CommandLineTable,
                         testing::Values(CommandLineCase{"a.mpr b.mob c.scr", "a.mpr", "b.mob", "c.scr", -1,
                                                         -1},
                                         CommandLineCase{"x.mob.scr", "", "", "x.mob.scr", -1, -1},
                                         CommandLineCase{"x.mpr.mob", "", "x.mpr.mob", "", -1, -1},
                                         CommandLineCase{"-benchmark_300", "", "", "", 300, -1},
                                         CommandLineCase{"-devicetarget_2", "", "", "", -1, 2},
                                         CommandLineCase{"-devicetarget_x", "", "", "", -1, 0},
                                         CommandLineCase{"x-benchmark_5 A.MPR", "", "", "", -1, -1},
                                         CommandLineCase{"", "", "", "", -1, -1},
                                         CommandLineCase{"a.mpr  b.mpr", "b.mpr", "", "", -1, -1}));

TEST(CommandLineSettings, WinForThisRunAndAreNotKept) {
    CSettings s;
    s.drawingTarget = 5;
    s.createOutputInfo = 0;
    s.numberOfFrames = -1;
    CCommandLineSettings c;
    // One benchmark word changes two settings: the frame count becomes 100 and output info is
    // switched on. Apply has to remember the old values of both, and of the target, for Restore.
    c.Apply(ParseCommandLine("-devicetarget_2 -benchmark_100"), s);
    EXPECT_EQ(s.drawingTarget, 2);
    EXPECT_EQ(s.createOutputInfo, 1);
    EXPECT_EQ(s.numberOfFrames, 100);
    // Restore must run before settings are saved, or the values of a single run would become the
    // stored ones.
    c.Restore(s);
    EXPECT_EQ(s.drawingTarget, 5);
    EXPECT_EQ(s.createOutputInfo, 0);
    EXPECT_EQ(s.numberOfFrames, -1);
}

// Restore puts back just what Apply replaced. Here the line names no target, so the 4 set later
// survives; restoring blindly would bring back 3 and lose the change.
TEST(CommandLineSettings, WordsNotGivenLeaveValuesAlone) {
    CSettings s;
    s.drawingTarget = 3;
    CCommandLineSettings c;
    c.Apply(ParseCommandLine("a.mpr"), s);
    s.drawingTarget = 4; // changed during the run by the game itself
    c.Restore(s);
    EXPECT_EQ(s.drawingTarget, 4);
}

// ---- tokenizer ----

TEST(StringTokenizer, PiecesBetweenSeparators) {
    // The two characters form one separator. Taken as a set, the comma and the space would each
    // split, leaving an empty piece between them as "a,,b" does below.
    CStringTokenizer t("one, two, three", ", ");
    std::vector<std::string> pieces;
    for (const char* p = t.First(); p; p = t.Next())
        pieces.push_back(p);
    EXPECT_EQ(pieces, (std::vector<std::string>{"one", "two", "three"}));
    // First starts over from the beginning, even after Next has run to the end and returned null.
    ASSERT_NE(t.First(), nullptr);
    EXPECT_STREQ(t.First(), "one");
}

// An empty source has no pieces at all, and a separator at the very end adds no empty piece. An
// empty piece between two separators is kept, so callers must expect "" as well as null.
TEST(StringTokenizer, EmptySourceAndTrailingSeparator) {
    CStringTokenizer empty("", ",");
    EXPECT_EQ(empty.First(), nullptr);
    CStringTokenizer trailing("a,b,", ",");
    EXPECT_STREQ(trailing.First(), "a");
    EXPECT_STREQ(trailing.Next(), "b");
    EXPECT_EQ(trailing.Next(), nullptr);
    CStringTokenizer middle("a,,b", ",");
    EXPECT_STREQ(middle.First(), "a");
    EXPECT_STREQ(middle.Next(), "");
    EXPECT_STREQ(middle.Next(), "b");
}

// Carriage returns go wherever they stand, not just before a newline: the doubled one after "b"
// and the last one after "c" both vanish.
TEST(RemoveCarriageReturnsTest, RemovesEvery) {
    std::string s = "a\r\nb\r\r\nc\r";
    RemoveCarriageReturns(s);
    EXPECT_EQ(s, "a\nb\nc");
}

// ---- start-up texts ----

TEST(StartupTexts, FileLinesReplaceBuiltIns) {
    Journal j;
    FakeHost host(j);
    // The carriage returns must be gone from the loaded texts, and the final newline must not
    // produce a third one.
    host.fileText = "Kein DX7!\r\nZu wenig Platz\r\n";
    std::vector<std::string> t = LoadStartupTexts(host);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], "Kein DX7!");
    EXPECT_EQ(t[1], "Zu wenig Platz");
    EXPECT_EQ(j.front(), "host.ReadTextFile .\\res\\sysmsg.txt");
}

// Two lines are the minimum. With one line the file is ignored as a whole, so its single line does
// not replace even the first text; a missing file ends the same way.
TEST(StartupTexts, OneLineOrMissingFileGivesBuiltIns) {
    Journal j;
    FakeHost host(j);
    host.fileText = "Only one line";
    std::vector<std::string> t = LoadStartupTexts(host);
    EXPECT_EQ(t[0], "This Game requires DX7 in order to run!");
    EXPECT_EQ(t[1], "Not enough free disk space - play on your own risk!");
    host.fileExists = false;
    // fileText is still set here, so it is fileExists alone that makes the read fail.
    t = LoadStartupTexts(host);
    EXPECT_EQ(t[0], kBuiltInStartupTexts[0]);
    EXPECT_EQ(t[1], kBuiltInStartupTexts[1]);
}

// ---- exit codes ----

TEST_F(StartupTest, NoGraphicsShowsFirstTextAndEndsWithDead) {
    // Without graphics the probe gives 0, and RunGame shows the first start-up text and stops
    // before the client world is set up. 57005 is 0xDEAD, the "dead" of the test's name.
    shell.host.graphics = false;
    EXPECT_EQ(ProbeDirectXVersion(), 0u);
    EXPECT_EQ(RunGame(""), 57005);
    EXPECT_GE(IndexOf(shell.journal, "host.ShowBox CRITICAL ERROR: First text"), 0);
    EXPECT_EQ(IndexOf(shell.journal, "worlds.ClientInit"), -1);
}

TEST_F(StartupTest, GraphicsPresentIsVersionSeven) {
    EXPECT_EQ(ProbeDirectXVersion(), 0x700u);
}

TEST_F(StartupTest, AnotherInstanceEndsWithMinusOne) {
    shell.host.instanceFree = false;
    EXPECT_EQ(RunGame(""), -1);
    // This is the first world call of a normal start, so its absence shows that the instance check
    // comes ahead of the worlds.
    EXPECT_EQ(IndexOf(shell.journal, "worlds.SetApplicationPath"), -1);
}

TEST_F(StartupTest, LowDiskWarningCancelEndsWithDead) {
    // One byte below the limit of 314572800, which is 300 * 1024 * 1024. The count is a double,
    // which holds whole numbers of this size exactly.
    shell.host.freeBytes = 314572799.0;
    shell.host.boxAnswer = MessageBoxResult::Cancel;
    EXPECT_EQ(RunGame(""), 57005);
    EXPECT_GE(IndexOf(shell.journal, "host.ShowBox Warning: Second text"), 0);
    // Cancel has to take effect before the window exists; the disk check therefore precedes window
    // creation.
    EXPECT_EQ(IndexOf(shell.journal, "window.Create Morvaith 800x600"), -1);
}

// The warning does not stop the start by itself. Unless it is answered with Cancel, the run goes
// on and ends with the quit code.
TEST_F(StartupTest, LowDiskWarningOkGoesOn) {
    shell.host.freeBytes = 1000.0;
    EXPECT_EQ(RunGame(""), 5);
    EXPECT_GE(IndexOf(shell.journal, "host.ShowBox Warning: Second text"), 0);
}

TEST_F(StartupTest, NoWarningAtThresholdOrForFailedQuery) {
    // Exactly 300 MB is enough, so the comparison is strict. Zero stands for a query that failed
    // and must not be taken for a full disk.
    for (double bytes : {314572800.0, 0.0}) {
        shell.journal.clear();
        shell.host.freeBytes = bytes;
        // Each run needs its own quit message; assign leaves exactly one in the queue, whatever
        // the run before left there.
        shell.host.messages.assign(1, {platform::kMsgQuit, 5, 0});
        EXPECT_EQ(RunGame(""), 5);
        EXPECT_EQ(IndexOf(shell.journal, "host.ShowBox Warning: Second text"), -1) << bytes;
    }
}

TEST_F(StartupTest, WindowFailureSaysSoAndEndsNonZero) {
    // The box shows a fixed sentence, then the window's own reason on a second line. The render
    // device must not be attempted without a window.
    shell.window.createResult = false;
    EXPECT_EQ(RunGame(""), kExitNoDisplay);
    EXPECT_NE(kExitNoDisplay, 0);
    EXPECT_GE(IndexOf(shell.journal, "host.ShowBox Morvaith: Can't create the game window.\nno display"), 0);
    EXPECT_EQ(IndexOf(shell.journal, "device.Create"), -1);
}

TEST_F(StartupTest, DeviceFailureSaysSoAndEndsNonZero) {
    shell.device.createResult = false;
    EXPECT_EQ(RunGame(""), kExitNoDisplay);
    EXPECT_GE(IndexOf(shell.journal, "host.ShowBox Morvaith: Can't create the render device.\nno adapter"),
              0);
    // The window already exists when the device fails, so this early way out has to destroy it.
    EXPECT_GE(IndexOf(shell.journal, "window.Destroy"), 0);
}

TEST_F(StartupTest, QuitCodeIsTheExitCode) {
    EXPECT_EQ(RunGame(""), 5);
}

// ---- order ----

TEST_F(StartupTest, PlayersAndPartiesAreReadyFromTheStart) {
    // Both registrations are global. Clearing them first proves that what is found after the run
    // was installed by RunGame and not by an earlier test.
    SetPartyItemSupport(nullptr);
    CServerSpecificManager::RegisterHalfKind(CPlayerProtocol::kHalfKind, nullptr);
    EXPECT_EQ(RunGame(""), 5);
    ASSERT_NE(GetPartyItemSupport(), nullptr);
    // A party made now has an item manager of the game's items.
    CParty party;
    party.Init();
    EXPECT_NE(dynamic_cast<CItemManager*>(party.GetItemManager()), nullptr);
    // The server world's half manager makes the players' server halves.
    CServerSpecificManager halves;
    halves.Init();
    CPlayerManager players;
    players.Init();
    // The half manager is set before the player is created, because the server half is expected as
    // soon as CreatePlayer returns.
    players.SetHalfManager(&halves);
    CPlayer* player = players.CreatePlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_NE(dynamic_cast<CPlayerServer*>(player->GetHalf()), nullptr);
    // The player is released while its manager and the half manager are still alive; the two are
    // then closed in the reverse of the order they were opened.
    ReleasePlayer(player);
    players.Done();
    halves.Done();
    SetPartyItemSupport(nullptr);
}

TEST_F(StartupTest, StartsAndStopsInOrder) {
    // Brightness 0.5 (a float stored as its four bytes).
    ASSERT_TRUE(Store().Set(kGeneral, "Brightness", SettingValue::Binary({0x00, 0x00, 0x00, 0x3f})));
    EXPECT_EQ(RunGame(""), 5);
    // The list is a subsequence of the journal: other entries may lie between these, but these
    // must appear in this order. Shutdown begins after GameFlowUpdate, and there the gamma goes
    // back to zero while the device still exists.
    const std::vector<std::string> order = {
        "host.ReadTextFile .\\res\\sysmsg.txt",
        "host.AcquireInstanceLock",
        "worlds.SetApplicationPath",
        "worlds.LoadRulesConfig /game\\config\\ai.reg",
        "worlds.ClientInit",
        "worlds.ServerCreate",
        "camera.InitFromSettings",
        "worlds.SetCamera",
        "host.GetFreeDiskBytes .\\",
        "ui.CreateMouseDevice",
        "host.CreateFolder .\\saves\\",
        "host.CreateFolder .\\mp\\",
        "host.CreateFolder .\\textures\\",
        "window.Create Morvaith 800x600",
        "window.HideSystemCursor",
        "camera.SetPosition",
        "device.Create",
        "device.SetGamma 0.500000 0.000000 0.000000",
        "sound.Start 44100 16",
        "sound.InitStreams .\\stream\\ .\\res\\streamsn.reg",
        "sound.ClearSampleBanks",
        "sound.LoadSampleBank .\\res\\sfx.res",
        "sound.LoadSampleBank .\\res\\speech.res",
        "sound.SetVolumes",
        "device.BlankScreen",
        "db.Perks database.res",
        "db.Quests",
        "db.Units database.res",
        "db.Spells database.res",
        "db.Items database.res",
        "db.Levers",
        "db.Acks",
        "db.Prints",
        "ui.StartMouse",
        "worlds.AttachDisplay",
        "ui.LoadCursorShapes",
        "ui.Create",
        "worlds.LoadWorldMapList",
        "worlds.QuitNetworkGame",
        "worlds.GameFlowUpdate",
        "device.DeleteGeneratedTextures",
        "ui.Destroy",
        "ui.ShutdownCursor",
        "ui.ReleaseMouseDevice",
        "device.SetGamma 0.000000 0.000000 0.000000",
        "device.Destroy",
        "worlds.SetCamera none",
        "worlds.ServerDestroy",
        "worlds.ClientDone",
        "sound.Stop",
    };
    // Index of the last match. Starting at -1 makes the first search begin at entry 0.
    std::ptrdiff_t last = -1;
    for (const std::string& entry : order) {
        // Searching from just past the last match enforces the order and lets an entry occur
        // twice. When nothing is found, the result equals the journal's size and the check below
        // fails.
        std::ptrdiff_t at =
            std::find(shell.journal.begin() + (last + 1), shell.journal.end(), entry) - shell.journal.begin();
        ASSERT_LT(at, static_cast<std::ptrdiff_t>(shell.journal.size()))
            << entry << " missing or out of order";
        last = at;
    }
    // Gamma is set after the device and again before the loop.
    EXPECT_EQ(CountOf(shell.journal, "device.SetGamma 0.500000 0.000000 0.000000"), 2);
    // 2 * pi / 7 is about 0.898 radians, or 51.4 degrees.
    EXPECT_FLOAT_EQ(shell.camera.fov, static_cast<float>(2 * M_PI / 7));
    EXPECT_FLOAT_EQ(shell.camera.nearClip, 2.0f);
    EXPECT_FLOAT_EQ(shell.camera.farClip, 100.0f);
    // The settings were written at exit.
    EXPECT_TRUE(Store().Get(kGeneral, "VideoResolution").has_value() ||
                Store().Get(kGeneral, "FullScreen").has_value());
}

TEST_F(StartupTest, NoSoundWhenAudioIsOff) {
    // Stored before the run, because RunGame loads its settings from the store.
    ASSERT_TRUE(Store().Set(kGeneral, "Audio", SettingValue::DWord(0)));
    EXPECT_EQ(RunGame(""), 5);
    EXPECT_EQ(IndexOf(shell.journal, "sound.Start 44100 16"), -1);
}

// Texture memory counts as low up to and including 8 MB, so one byte more clears that flag. Video
// memory is judged by what remains after textures: 16 - 8 leaves 8 MB, and the second run leaves a
// byte less, so that flag stays set.
TEST_F(StartupTest, MemoryFlagsFromAvailableMemory) {
    shell.device.video = 16ull << 20;
    shell.device.texture = 8ull << 20;
    RunGame("");
    EXPECT_TRUE(GetShellValues().lowTextureMemory);
    EXPECT_TRUE(GetShellValues().lowVideoMemory); // 16 - 8 MB left for the rest
    shell.device.texture = (8ull << 20) + 1;
    shell.host.messages.assign(1, {platform::kMsgQuit, 5, 0});
    RunGame("");
    EXPECT_FALSE(GetShellValues().lowTextureMemory);
    EXPECT_TRUE(GetShellValues().lowVideoMemory);
}

// A missing system is noted and skipped, not fatal: the run still ends with the quit code. The two
// archive classes head the list although nothing is taken away for them here.
TEST_F(StartupTest, MissingSubsystemsAreNamedInOrder) {
    ShellSystems& s = GetShellSystems();
    s.worlds = nullptr;
    s.camera = nullptr;
    s.sound = nullptr;
    s.databases = nullptr;
    EXPECT_EQ(RunGame(""), 5);
    std::vector<std::string> expected = {"archive class 1 (game data trader record)",
                                         "archive class 2 (party preset)",
                                         "client world and game flow",
                                         "camera",
                                         "sound",
                                         "databases"};
    EXPECT_EQ(GetMissingSubsystems(), expected);
}

// ---- command line settings across a run ----

TEST_F(StartupTest, DeviceTargetWinsForTheRunAndStoredValueStays) {
    // The stored 5 must come through a run that used 2. That holds if the command line values are
    // undone before the settings are written at exit; the same goes for CreateOutputInfo, which
    // the benchmark word turns on.
    ASSERT_TRUE(Store().Set(kGeneral, "DrawingTarget", SettingValue::DWord(5)));
    EXPECT_EQ(RunGame("-devicetarget_2 -benchmark_50"), 5);
    EXPECT_TRUE(GetShellValues().drawingTargetSet);
    EXPECT_EQ(Store().Get(kGeneral, "DrawingTarget")->dword, 5u);
    EXPECT_EQ(Store().Get(kStatistics, "CreateOutputInfo")->dword, 0u);
}

// Zero is a value in its own right, not "none given": it replaces the stored 1 for the run and
// leaves no target set.
TEST_F(StartupTest, DeviceTargetZeroOverridesStoredValueForTheRun) {
    ASSERT_TRUE(Store().Set(kGeneral, "DrawingTarget", SettingValue::DWord(1)));
    RunGame("-devicetarget_0");
    EXPECT_FALSE(GetShellValues().drawingTargetSet);
    EXPECT_EQ(Store().Get(kGeneral, "DrawingTarget")->dword, 1u);
}

// ---- start map ----

TEST_F(StartupTest, NoMapObjectFileStartsAtTheMainMenu) {
    RunGame("island.mpr");
    // The searched entry ends in a space because the map-object name after it would be empty. A
    // map alone does not open a zone.
    EXPECT_EQ(IndexOf(shell.journal, "worlds.NewZone island.mpr "), -1);
    EXPECT_GE(IndexOf(shell.journal, "worlds.QuitNetworkGame"), 0);
}

TEST_F(StartupTest, NewGameWordAsksTheFlowForANewGameInPlaceOfTheMainMenu) {
    // The new game's request replaces the main menu's, so it comes after it
    // and before the flow's turn; with a map-object file the word changes
    // nothing.
    struct Case {
        const char* line;
        bool newGame, zone;
    };
    // "-newgam" shows that the word must match in full, and the last case that a map-object file
    // takes precedence over it.
    for (const Case& c :
         {Case{"-newgame", true, false}, Case{"island.mpr -newgame", true, false}, Case{"", false, false},
          Case{"-newgam", false, false}, Case{"island.mpr start.mob -newgame", false, true}}) {
        shell.journal.clear();
        // LoadStartMap reads its options from the shell values, so the test can fill them directly
        // and skip a whole run.
        GetShellValues().start = ParseCommandLine(c.line);
        EXPECT_EQ(LoadStartMap(), 1) << c.line;
        const auto quit = IndexOf(shell.journal, "worlds.QuitNetworkGame");
        const auto newGame = IndexOf(shell.journal, "worlds.StartNewGame");
        EXPECT_EQ(newGame >= 0, c.newGame) << c.line;
        EXPECT_EQ(IndexOf(shell.journal, "worlds.StartCommandLineZone") >= 0, c.zone) << c.line;
        if (c.newGame) {
            EXPECT_LT(quit, newGame) << c.line;
            const auto update = IndexOf(shell.journal, "worlds.GameFlowUpdate");
            // An update missing from the journal would give -1 and fail this check too.
            EXPECT_LT(newGame, update) << c.line;
        }
    }
}

TEST_F(StartupTest, MapObjectFileLoadsTheZoneAndScript) {
    RunGame("island.mpr start.mob intro.scr");
    EXPECT_GE(IndexOf(shell.journal, "worlds.NewZone island.mpr start.mob"), 0);
    EXPECT_GE(IndexOf(shell.journal, "worlds.StartCommandLineZone"), 0);
    // The script name gets the Scripts folder put in front, while the map and map-object names are
    // passed on as typed.
    EXPECT_GE(IndexOf(shell.journal, "worlds.LoadMapScript .\\Scripts\\intro.scr"), 0);
}

TEST_F(StartupTest, MapFromSettingsWhenNoneIsGiven) {
    GetShellValues().start = ParseCommandLine("start.mob");
    EXPECT_EQ(LoadStartMap(), 1);
    // The map-object file alone is enough to open a zone; with no map word the journal shows
    // "none" in the map's place.
    EXPECT_GE(IndexOf(shell.journal, "worlds.NewZone none start.mob"), 0);
}

TEST_F(StartupTest, FailedZoneAndScriptAreFatal) {
    // The throwing handler turns a fatal report into an exception, so the test gets control back
    // and can read the text.
    FatalHandler previous = SetFatalHandler(ThrowingFatalHandler);
    GetShellValues().start = ParseCommandLine("a.mpr b.mob c.scr");
    shell.worlds.newZoneResult = false;
    try {
        LoadStartMap();
        // Reached when LoadStartMap returns normally, which would mean the failure went
        // unreported.
        ADD_FAILURE() << "no fatal report";
    } catch (const FatalReport& e) {
        EXPECT_STREQ(e.what(), "Can't load map \"a.mpr\".\n");
    }
    // The zone has to load again, or the second call would stop at the map and never reach the
    // script.
    shell.worlds.newZoneResult = true;
    shell.worlds.scriptResult = 0;
    try {
        LoadStartMap();
        ADD_FAILURE() << "no fatal report";
    } catch (const FatalReport& e) {
        EXPECT_STREQ(e.what(), "syntax error, line 7");
    }
    // The handler is global, so the previous one is put back for the tests that follow.
    SetFatalHandler(previous);
}

TEST_F(StartupTest, RequestQuitOnlyWhenAllowed) {
    // Drops the message queued by SetUp, so that the counts below concern RequestQuit alone.
    shell.host.messages.clear();
    SetQuitAllowed(false);
    EXPECT_FALSE(RequestQuit(3));
    EXPECT_TRUE(shell.host.messages.empty());
    SetQuitAllowed(true);
    EXPECT_TRUE(RequestQuit(3));
    // An ASSERT, because front() on an empty queue is undefined.
    ASSERT_EQ(shell.host.messages.size(), 1u);
    EXPECT_EQ(shell.host.messages.front().message, platform::kMsgQuit);
    EXPECT_EQ(shell.host.messages.front().wParam, 3u);
}

} // namespace
