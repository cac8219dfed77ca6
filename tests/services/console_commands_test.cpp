/*
 * Feeds text lines to the console interpreter and checks both the messages it prints and the calls
 * it makes on the application, client, server, frame time and shell. The fixture hands mocks of
 * these to a CConsoleCommands through ConsoleTargets, and installs the recording host globally
 * because messages reach it that way. Run clears the recorded texts, executes one line and returns
 * what was printed. Developer commands answer only after the unlock word, so tests of them call
 * Unlock first. The host pointer and LogFilterMask are global and are reset around each test.
 */
#include "services/console_commands.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "services/app_fakes.h"
#include "services/debug_info.h"
#include "services/log_channels.h"
#include "test_support.h"

namespace {

using testing::_;
using testing::DoAll;
using testing::NiceMock;
using testing::Return;
using testing::SetArgReferee;
using Lines = std::vector<std::string>;

constexpr const char* kUnlockWord = "anvilheart";

// The console lower-cases every argument, file names included.
std::string Lower(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char above 127 can have.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The mocks are NiceMocks, so a call to a method without any expectation passes silently. A test
// that must prove a call does not happen has to say so with Times(0).
class ConsoleTest : public testing::Test {
protected:
    void SetUp() override {
        // The mask is global; a value left by another test would change what the log channels
        // print and what "filter" lists.
        LogFilterMask = 0;
        SetInterfaceHost(&host);
        ConsoleTargets targets;
        targets.app = &app;
        targets.client = &client;
        targets.server = &server;
        targets.frameTime = &frameTime;
        targets.shell = &shell;
        commands.SetTargets(targets);
        // The catch-all must come first: gmock uses the newest ON_CALL that matches, so placed
        // last it would hide players 0 and 1 and make every number wrong.
        ON_CALL(server, FindPlayer(_)).WillByDefault(Return(nullptr));
        ON_CALL(server, FindPlayer(0)).WillByDefault(Return(&player0));
        ON_CALL(server, FindPlayer(1)).WillByDefault(Return(&player1));
        // Only player 1 gets a server half. Player 0 keeps the mock's default of false, which the
        // "loadvar 0" case relies on.
        ON_CALL(player1, HasServerHalf()).WillByDefault(Return(true));
        ON_CALL(app, IsNetworkGame()).WillByDefault(Return(false));
    }
    void TearDown() override {
        // The host is a fixture member and dies after TearDown, so the global pointer must be
        // dropped here or it would dangle.
        SetInterfaceHost(nullptr);
        LogFilterMask = 0;
    }

    Lines Run(const std::string& line) {
        // Without this, messages of earlier lines would be returned along with those of this one.
        host.texts.clear();
        commands.ExecuteLine(line);
        return host.Messages();
    }
    // Works once per test, since the word is unknown after it has been accepted. A failing ASSERT
    // leaves only this helper; the calling test goes on.
    void Unlock() { ASSERT_EQ(Run(kUnlockWord), Lines{"Activated!"}); }

    // Writes the bytes unchanged, so a test decides for itself whether lines end in CR LF or LF.
    std::string WriteFile(const std::string& name, const std::string& text) {
        std::string path = dir.file(name);
        testsupport::WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
        return path;
    }
    std::string ReadFile(const std::string& path) {
        std::vector<std::uint8_t> bytes = testsupport::ReadBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }

    testsupport::TempDir dir;
    NiceMock<FakeInterfaceHost> host;
    NiceMock<FakeAppFacade> app;
    NiceMock<FakeClientFacade> client;
    NiceMock<FakeServerFacade> server;
    NiceMock<FakeServerPlayer> player0;
    NiceMock<FakeServerPlayer> player1;
    NiceMock<FakeFrameTime> frameTime;
    NiceMock<FakeShell> shell;
    // Declared last and so destroyed first, while the mocks its targets point to still exist.
    CConsoleCommands commands;
};

// ---- words, case and the lock ----

TEST_F(ConsoleTest, CommandsAndArgumentsIgnoreLetterCase) {
    // "ON" and "1" make the two calls with true, "Off" and "0" the two with false. "maybe" must
    // add neither a call nor a message, and blank lines do nothing.
    EXPECT_CALL(host, ShowFps(true)).Times(2);
    EXPECT_CALL(host, ShowFps(false)).Times(2);
    EXPECT_TRUE(Run("FPS ON").empty());
    EXPECT_TRUE(Run("fps 1").empty());
    EXPECT_TRUE(Run("Fps Off").empty());
    EXPECT_TRUE(Run("  fps   0  ").empty());
    EXPECT_TRUE(Run("fps maybe").empty());
    EXPECT_TRUE(Run("").empty());
    EXPECT_TRUE(Run("    ").empty());
}

TEST_F(ConsoleTest, QuitAndExitAskTheShellToQuit) {
    // Both words lead to the same request with argument 0, and neither prints anything.
    EXPECT_CALL(shell, RequestQuit(0)).Times(2).WillRepeatedly(Return(true));
    EXPECT_TRUE(Run("quit").empty());
    EXPECT_TRUE(Run("EXIT").empty());
}

TEST_F(ConsoleTest, DeveloperCommandsWaitForTheUnlockWord) {
    EXPECT_EQ(Run("help"), Lines{"Unknown command"});
    // One letter short and one letter long are both refused, so the word has to match as a whole;
    // only its letter case is free.
    EXPECT_EQ(Run("anvilhear"), Lines{"Unknown command"});
    EXPECT_EQ(Run("anvilhearts"), Lines{"Unknown command"});
    EXPECT_FALSE(commands.IsDeveloperUnlocked());
    EXPECT_EQ(Run("AnvilHeart"), Lines{"Activated!"});
    EXPECT_TRUE(commands.IsDeveloperUnlocked());
    Lines help = Run("help");
    ASSERT_EQ(help.size(), 21u);
    EXPECT_EQ(help.front(), "Commands are:");
    EXPECT_EQ(help[4], "  change debug info position; <pos> = l<eft>, r<ight>, rt, righttop, lt, lefttop");
    EXPECT_EQ(help.back(), "  exit game");
    // Once open the word is just another unknown command.
    EXPECT_EQ(Run(kUnlockWord), Lines{"Unknown command"});
    EXPECT_EQ(Run("nosuchcommand"), Lines{"Unknown command"});
}

TEST_F(ConsoleTest, DeveloperCommandsAreIgnoredInANetworkGame) {
    Unlock();
    // Switched on after unlocking, so the silence below comes from the network game and not from
    // the lock.
    ON_CALL(app, IsNetworkGame()).WillByDefault(Return(true));
    EXPECT_CALL(server, LootAll()).Times(0);
    EXPECT_CALL(server, RunConsoleScript(_, _, _)).Times(0);
    // The refusal comes before the player lookup, so not even FindPlayer may be reached.
    EXPECT_CALL(server, FindPlayer(_)).Times(0);
    EXPECT_TRUE(Run("lootall").empty());
    EXPECT_TRUE(Run("listvar 0 vars.txt").empty());
    EXPECT_TRUE(Run("loadvar 0 vars.txt").empty());
    EXPECT_TRUE(Run("@Anything").empty());
    // A known developer command is swallowed silently here, while an unknown word still gets its
    // message.
    EXPECT_EQ(Run("nosuchcommand"), Lines{"Unknown command"});
    // Public commands still work.
    EXPECT_CALL(app, SetConnectionRate(3000));
    EXPECT_TRUE(Run("rate 3000").empty());
}

TEST_F(ConsoleTest, ScriptFragmentsKeepTheirCaseAndNeedTheLock) {
    EXPECT_CALL(server, RunConsoleScript(_, _, _)).Times(0);
    // While locked, a script line prints nothing at all, unlike a locked command word, which is
    // reported as unknown.
    EXPECT_TRUE(Run("@Say Hello").empty());
    // Checks the Times(0) for the locked part now and removes it, so script calls can be expected
    // below. Defaults set with ON_CALL stay.
    testing::Mock::VerifyAndClearExpectations(&server);
    Unlock();

    // The first character picks the wrapping: '@' passes the rest as it stands, '#' puts it inside
    // ConsoleFloat and '$' inside ConsoleString. The rest keeps its capitals and quotes, and a
    // lone '@' still runs an empty WorldScript().
    struct Case {
        const char* line;
        const char* script;
    } cases[] = {
        {"@Say Hello World", "WorldScript(Say Hello World)"},
        {"#GetVar \"Gold Coins\"", "WorldScript( ConsoleFloat( GetVar \"Gold Coins\" ))"},
        {"$Name", "WorldScript( ConsoleString( Name ))"},
        {"@", "WorldScript()"},
    };
    for (const Case& c : cases) {
        // Each expectation allows one call, and the newest matching one is tried first, so those
        // used up by earlier rows do not get in the way.
        EXPECT_CALL(server, RunConsoleScript(std::string(c.script), true, testing::NotNull()))
            .WillOnce(Return(1));
        EXPECT_TRUE(Run(c.line).empty()) << c.line;
    }
    // A result of 0 means failure and makes the console print the text left in the error object;
    // the result 1 in the rows above printed nothing.
    EXPECT_CALL(server, RunConsoleScript(_, true, _))
        .WillOnce([](const std::string&, bool, ConsoleScriptError* error) {
            error->text = "unknown function Foo";
            return 0;
        });
    EXPECT_EQ(Run("@Foo 1"), Lines{"Script error: unknown function Foo"});
}

// ---- messages for wrong arguments ----

TEST_F(ConsoleTest, WrongArgumentsGiveTheUsageTexts) {
    // The table mixes public and developer commands; without unlocking, the latter would answer
    // "Unknown command".
    Unlock();
    // An empty output list means the line must print nothing, as for "memusage". A usage of
    // several lines arrives as several messages, as for "give 1".
    struct Case {
        const char* line;
        Lines output;
    } cases[] = {
        {"exec", {"usage: exec<ute> [input file name]"}},
        {"execute", {"usage: exec<ute> [input file name]"}},
        {"rate", {"Rate has one parameter - connection rate in bytes per second"}},
        {"rate 1 2", {"Rate has one parameter - connection rate in bytes per second"}},
        {"localrate", {"LocalRate has one parameter - connection rate in bytes per second"}},
        {"fps", {"Invalid number of parameters for command \"FPS\""}},
        {"console", {"Invalid console position"}},
        {"console middle", {"Invalid console position"}},
        {"debuginfo", {"Invalid debug info position"}},
        {"debuginfo top", {"Invalid debug info position"}},
        {"history", {"Invalid parameters"}},
        {"filter bogus", {"Invalid parameters"}},
        {"filter ai maybe", {"Invalid parameters"}},
        {"show fps", {"Invalid number of parameters for command \"show\""}},
        {"show terrain on", {"Invalid parameters in command 'show'"}},
        {"listvar", {"usage: listvar [Nplayer] <[output file name]>"}},
        {"listvar 7", {"Wrong player number"}},
        {"loadvar 1", {"usage: loadvar [N player] [input file name]"}},
        {"loadvar 7 vars.txt", {"Wrong player number"}},
        {"loadvar 0 vars.txt", {"Wrong player number"}}, // player 0 has no server half
        {"give 1",
         {"IMPORTANT: use only from global map", "give [NPlayer] money [NMoney]",
          "give [NPlayer] exp [NExp]"}},
        {"give 7 money 5", {"Wrong player number"}},
        {"give 1 gems 5", {"Give what?"}},
        {"fadeout", {"FADEOUT nMillSec"}},
        {"join", {"Join has 1 parameter, server name"}},
        {"join a b", {"Join has 1 parameter, server name"}},
        {"server", {"Join has 1 parameter, map name"}},
        {"net client",
         {"net client 0/1 - show client traffic", "net server 0/1 - show server traffic",
          "net time 0/1   - show client time counting info"}},
        {"memusage", {}},
        {"lootall", {"Looting..."}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.line), c.output) << c.line;
}

TEST_F(ConsoleTest, RatesAreHeldBetween500And100000) {
    // Out-of-range numbers move to the nearer limit: 100 and -7 become 500, 1000000 becomes
    // 100000. "abc" ends at the lower limit, "12500x" counts by its leading digits, and the
    // 20-digit number ends at the upper limit instead of wrapping round.
    struct Case {
        const char* argument;
        int rate;
    } cases[] = {
        {"100", 500},       {"1000000", 100000}, {"2500", 2500}, {"500", 500},
        {"100000", 100000}, {"-7", 500},         {"abc", 500},   {"99999999999999999999", 100000},
        {"12500x", 12500},
    };
    for (const Case& c : cases) {
        // Several rows lead to 500. Each sets a fresh expectation, and the newest takes the call,
        // so each is met exactly once.
        EXPECT_CALL(app, SetConnectionRate(c.rate));
        EXPECT_TRUE(Run(std::string("rate ") + c.argument).empty());
        EXPECT_CALL(app, SetLocalConnectionRate(c.rate));
        EXPECT_TRUE(Run(std::string("LocalRate ") + c.argument).empty());
    }
}

// ---- public commands ----

TEST_F(ConsoleTest, ConsolePositions) {
    // On the 800 x 600 display the side strips are a quarter of the width (200) and the top and
    // bottom ones a quarter of the height (150), so "right" starts at 800 - 200 = 600 and "bottom"
    // at 600 - 150 = 450. The centre runs from one quarter to three quarters each way.
    struct Case {
        const char* word;
        ScreenRect rect;
    } cases[] = {
        {"left", {0, 0, 200, 600}},     {"l", {0, 0, 200, 600}},          {"right", {600, 0, 800, 600}},
        {"r", {600, 0, 800, 600}},      {"top", {0, 0, 800, 150}},        {"t", {0, 0, 800, 150}},
        {"bottom", {0, 450, 800, 600}}, {"b", {0, 450, 800, 600}},        {"center", {200, 150, 600, 450}},
        {"C", {200, 150, 600, 450}},    {"fullscreen", {0, 0, 800, 600}}, {"f", {0, 0, 800, 600}},
    };
    for (const Case& c : cases) {
        EXPECT_CALL(host, SetConsolePlacement(c.rect));
        EXPECT_TRUE(Run(std::string("console ") + c.word).empty()) << c.word;
    }
}

TEST_F(ConsoleTest, LastFpsDividesASecondByTheFrameTime) {
    // Frame times are in milliseconds and the division is whole: 1000 / 20 = 50 and 1000 / 3 =
    // 333.
    EXPECT_CALL(frameTime, GetFrameTime()).WillOnce(Return(20u)).WillOnce(Return(3u)).WillOnce(Return(0u));
    EXPECT_EQ(Run("lastfps"), Lines{"Current FPS: 50"});
    EXPECT_EQ(Run("lastfps"), Lines{"Current FPS: 333"});
    // A frame under a millisecond counts as one rather than dividing by zero.
    EXPECT_EQ(Run("lastfps"), Lines{"Current FPS: 1000"});
}

TEST_F(ConsoleTest, KickAndBanOnlyPostRequestsInANetworkGame) {
    EXPECT_CALL(app, PostRequest(_, _)).Times(0);
    Run("kick bob");
    // Confirms that the kick outside a network game posted nothing, then clears the ban so the
    // requests below can be expected.
    testing::Mock::VerifyAndClearExpectations(&app);

    ON_CALL(app, IsNetworkGame()).WillByDefault(Return(true));
    // Kick posts request 2 and ban request 3, each with the lower-cased name. Quotes keep "dark
    // lord" together as one argument.
    EXPECT_CALL(app, PostRequest(2, "bob"));
    EXPECT_TRUE(Run("kick Bob").empty());
    EXPECT_CALL(app, PostRequest(3, "dark lord"));
    EXPECT_TRUE(Run("ban \"Dark Lord\"").empty());
    // Not exactly one non-empty name: nothing.
    EXPECT_TRUE(Run("kick").empty());
    // PostRequest has expectations by now, and gmock fails a call that matches none of them, so a
    // request sent for one of these lines would be noticed.
    EXPECT_TRUE(Run("kick a b").empty());
    EXPECT_TRUE(Run("ban \"\"").empty());
}

TEST_F(ConsoleTest, ExecRunsEachLineOfTheFile) {
    // Mixes CR LF and LF ends, an empty line and a last line without a line feed; all three
    // commands must still run with clean arguments.
    WriteFile("Start.CFG", "rate 700\r\nfps on\n\nconsole t");
    EXPECT_CALL(app, SetConnectionRate(700));
    EXPECT_CALL(host, ShowFps(true));
    EXPECT_CALL(host, SetConsolePlacement(ScreenRect{0, 0, 800, 150}));
    // The line is lower-cased; the file is still found.
    EXPECT_TRUE(Run("exec \"" + dir.file("Start.CFG") + "\"").empty());
}

TEST_F(ConsoleTest, ExecOfAMissingFileSaysSo) {
    std::string path = dir.file("none.cfg");
    EXPECT_EQ(Run("execute " + path), Lines{"Cannot open file " + Lower(path) + " for reading"});
}

TEST_F(ConsoleTest, ExecThatRunsItselfStopsAtTheDepthLimit) {
    std::string path = dir.file("loop.cfg");
    WriteFile("loop.cfg", "rate 600\nexec " + path + "\nrate 900\n");
    // Every level runs "rate 600" before it calls the next, so the count of these calls equals the
    // number of levels reached. The message below spells the limit as 8, so a change of
    // kMaxExecDepth has to be made there too.
    EXPECT_CALL(app, SetConnectionRate(600)).Times(CConsoleCommands::kMaxExecDepth);
    // Reaching the limit ends the whole chain: no outer level goes on to its last line, and the
    // error is printed once rather than once per level.
    EXPECT_CALL(app, SetConnectionRate(900)).Times(0);
    Lines output = Run("exec " + path);
    EXPECT_EQ(output, Lines{"Cannot execute " + Lower(path) + ": exec files nested more than 8 deep"});
    // The interpreter is usable afterwards.
    EXPECT_CALL(app, SetConnectionRate(1000));
    Run("rate 1000");
}

TEST_F(ConsoleTest, ExecFilesThatFanOutAreBoundedInTotal) {
    // 400 runs of a 400-line file: the total is cut at the line budget.
    Unlock();
    // 400 x 400 gives 160000 inner lines, so the budget of 100000 runs out after about 250 inner
    // runs. The nesting is only two deep, so the depth limit does not catch this. "memusage"
    // prints nothing, which leaves the error as the sole message.
    std::string inner;
    for (int i = 0; i < 400; ++i)
        inner += "memusage\n";
    std::string innerPath = WriteFile("inner.cfg", inner);
    std::string outer;
    for (int i = 0; i < 400; ++i)
        outer += "exec " + innerPath + "\n";
    std::string outerPath = WriteFile("outer.cfg", outer);
    Lines output = Run("exec " + outerPath);
    EXPECT_EQ(output,
              Lines{"Cannot execute " + Lower(innerPath) + ": more than 100000 lines run by one exec"});
}

// ---- developer commands ----

TEST_F(ConsoleTest, DebugInfoPositions) {
    Unlock();
    // The panel keeps 10 units off the edges of the 800 x 600 display and is 280 wide, so the
    // right side spans 510 to 790. The plain sides run down to 590, the "top" variants stop at
    // 290.
    struct Case {
        const char* word;
        ScreenRect rect;
    } cases[] = {
        {"left", {10, 10, 290, 590}},      {"l", {10, 10, 290, 590}},       {"right", {510, 10, 790, 590}},
        {"r", {510, 10, 790, 590}},        {"lefttop", {10, 10, 290, 290}}, {"lt", {10, 10, 290, 290}},
        {"righttop", {510, 10, 790, 290}}, {"RT", {510, 10, 790, 290}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Run(std::string("debuginfo ") + c.word).empty());
        // Read back from the shared panel object, since the command reports the new position
        // neither by a message nor through a mock.
        EXPECT_EQ(GetDebugInfo().GetRequestedRect(), c.rect) << c.word;
    }
}

TEST_F(ConsoleTest, HistorySetsTheConsoleDepth) {
    Unlock();
    EXPECT_CALL(host, SetConsoleHistory(10));
    // The call expected for "history -3": a negative depth is raised to 0.
    EXPECT_CALL(host, SetConsoleHistory(0));
    Run("history 10");
    Run("history -3");
}

TEST_F(ConsoleTest, FilterChangesTheMask) {
    Unlock();
    // The listing is one console text with line feeds inside, so it counts as a single message.
    EXPECT_EQ(Run("filter"), Lines{"AI: off\nEVENT: off\nGRAPHICS: off\nRPG: off\nUNITACKS: off\nNET: off"});
    // The rows build on each other and must stay in order. With on or off only the named bit
    // changes: 32, then 32 + 1 = 33, then 1, and later 255 - 8 = 247. A name alone replaces the
    // whole mask: "filter event" turns 20 into 2.
    struct Case {
        const char* line;
        std::uint32_t mask;
    } cases[] = {
        {"filter net on", 32}, {"filter ai 1", 33},   {"filter net off", 1},  {"filter all", 255},
        {"filter rpg 0", 247}, {"filter none", 0},    {"filter graphics", 4}, {"filter unitacks on", 20},
        {"filter event", 2},   {"filter all off", 0},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Run(c.line).empty()) << c.line;
        EXPECT_EQ(LogFilterMask, c.mask) << c.line;
    }
    // Set directly rather than by command, to show that the listing reads the mask itself.
    LogFilterMask = kLogAi | kLogNet;
    EXPECT_EQ(Run("filter"), Lines{"AI: on\nEVENT: off\nGRAPHICS: off\nRPG: off\nUNITACKS: off\nNET: on"});
}

TEST_F(ConsoleTest, FilterNetOnLetsTheNetChannelThrough) {
    Unlock();
    // Unlock leaves its own message in the texts, which would fail the check for emptiness below.
    host.texts.clear();
    NetLog << "before" << std::endl;
    EXPECT_TRUE(host.texts.empty());
    Run("filter net on");
    host.texts.clear();
    // std::endl flushes the channel, and the flush hands over everything buffered as one text, so
    // one entry is expected although two lines were logged.
    NetLog << "after" << std::endl;
    ASSERT_EQ(host.texts.size(), 1u);
    // The filtered line waited in the channel's buffer.
    EXPECT_EQ(host.texts[0], "before\nafter\n");
}

TEST_F(ConsoleTest, ShowSwitchesTheClientWorldsDisplays) {
    Unlock();
    EXPECT_CALL(client, SetDebugDisplay(DebugDisplay::Fps, true));
    EXPECT_CALL(client, SetDebugDisplay(DebugDisplay::RenderInfo, false));
    EXPECT_CALL(client, SetDebugDisplay(DebugDisplay::Managers, true));
    EXPECT_CALL(client, SetDebugDisplay(DebugDisplay::WorldData, false));
    EXPECT_TRUE(Run("show fps on").empty());
    EXPECT_TRUE(Run("show render_info 0").empty());
    EXPECT_TRUE(Run("SHOW MANAGERS 1").empty());
    EXPECT_TRUE(Run("show world_data off").empty());
    // A bad switch word is ignored without a message, unlike an unknown display name. A call made
    // for it would break the expectations above, which are already used up.
    EXPECT_TRUE(Run("show fps perhaps").empty());
}

TEST_F(ConsoleTest, ListVarWritesConsoleLinesAndTheFile) {
    Unlock();
    // The values are exact in binary, so their printed form has no rounding digits, and 150 must
    // appear without a decimal part.
    PartyVariables variables{{"gold", 150.0f}, {"quest.stage", 2.5f}, {"debt", -0.125f}};
    // Copies the variables into the reference argument, which is how GetPartyVariables returns
    // them.
    ON_CALL(player1, GetPartyVariables(_)).WillByDefault(SetArgReferee<0>(variables));
    std::string path = dir.file("vars.txt");
    Lines expected{"gold = 150", "quest.stage = 2.5", "debt = -0.125"};
    EXPECT_EQ(Run("listvar 1"), expected);
    EXPECT_EQ(Run("listvar 1 " + path), expected);
    // The file has a name, a space and the value, without the "=" of the console lines. That is
    // the form "loadvar" reads.
    EXPECT_EQ(ReadFile(path), "gold 150\nquest.stage 2.5\ndebt -0.125\n");

    // A file that cannot be written is reported; the listing still happens.
    std::string bad = dir.file("missing/folder/vars.txt");
    Lines output = Run("listvar 1 " + bad);
    Lines withError = expected;
    // The error comes last, after the complete listing.
    withError.push_back("Cannot open file " + Lower(bad) + " for writing");
    EXPECT_EQ(output, withError);
}

TEST_F(ConsoleTest, LoadVarSendsEachVariableOfTheFile) {
    Unlock();
    // The first two words of a line count: leading spaces, "extra" and the CR are dropped.
    // "lonely" has no value and is skipped like the empty line, while "bad word" is sent as 0
    // because its value is no number.
    std::string path = WriteFile("vars.txt", "gold 150\r\nlonely\n\n  quest.stage   2.5  extra\nbad word\n");
    EXPECT_CALL(player1, SendPartyVariable("gold", 150.0f));
    EXPECT_CALL(player1, SendPartyVariable("quest.stage", 2.5f));
    EXPECT_CALL(player1, SendPartyVariable("bad", 0.0f));
    EXPECT_TRUE(Run("loadvar 1 " + path).empty());

    std::string missing = dir.file("none.txt");
    EXPECT_EQ(Run("loadvar 1 " + missing), Lines{"Cannot open file " + Lower(missing) + " for reading"});
}

TEST_F(ConsoleTest, GiveMoneyExperienceAndAssortment) {
    Unlock();
    {
        // The money has to be added before the party is sent, or the sent state would lack it. The
        // sequence covers just the expectations created in this block.
        testing::InSequence order;
        EXPECT_CALL(player1, AddPartyMoney(250));
        EXPECT_CALL(player1, SendParty());
    }
    EXPECT_TRUE(Run("give 1 money 250").empty());

    ON_CALL(player1, GetHeroCount()).WillByDefault(Return(3));
    // The 100 points are divided evenly among the three heroes. The arguments are compared
    // exactly, so the expected value repeats the float division instead of using a rounded 33.33.
    EXPECT_CALL(player1, AddHeroExperience(0, 100.0f / 3.0f));
    EXPECT_CALL(player1, AddHeroExperience(1, 100.0f / 3.0f));
    EXPECT_CALL(player1, AddHeroExperience(2, 100.0f / 3.0f));
    EXPECT_CALL(player1, SendParty());
    EXPECT_TRUE(Run("give 1 EXP 100").empty());

    // The assortment goes to the interface, not to the player, and takes no amount.
    EXPECT_CALL(host, RebuildTopScreenAssortment());
    EXPECT_TRUE(Run("give 1 assortment").empty());
}

TEST_F(ConsoleTest, FadeJoinServerAndTheWorldCommands) {
    Unlock();
    EXPECT_CALL(host, StartFade(1500));
    EXPECT_EQ(Run("fadeout 1500"), Lines{"Ok"});

    // The extra parentheses protect the commas in the braces from the macro. Joining and hosting
    // differ in the last field, "Hercules" against "Serv", and the server name arrives in lower
    // case.
    EXPECT_CALL(app, RequestJoin("myserver", (HeroFields{"Human Hero", "F", "Hercules"})));
    EXPECT_TRUE(Run("join MyServer").empty());
    EXPECT_CALL(app, RequestHost("island", (HeroFields{"Human Hero", "F", "Serv"})));
    EXPECT_EQ(Run("server island"), Lines{"Starting up a server"});

    EXPECT_CALL(server, LootAll());
    EXPECT_EQ(Run("lootall"), Lines{"Looting..."});
    EXPECT_CALL(app, Disconnect());
    EXPECT_TRUE(Run("disconnect").empty());
    // Sent through player 0 although that player reports no server half here, so this command does
    // not depend on one.
    EXPECT_CALL(player0, ResendParty());
    EXPECT_TRUE(Run("partyresend").empty());
}

TEST_F(ConsoleTest, NetSwitchesTrafficAndSpeedTraces) {
    Unlock();
    EXPECT_CALL(client, SetLocalTrafficLog(1));
    // The three switches go to different places: client traffic to the client world, server
    // traffic to player 0 and the time trace to the shell.
    EXPECT_CALL(player0, SetTrafficLog(0));
    EXPECT_CALL(shell, SetSpeedTrace(true));
    EXPECT_CALL(app, PostRequest(_, _)).Times(0);
    EXPECT_TRUE(Run("net client 1").empty());
    EXPECT_TRUE(Run("NET Server 0").empty());
    EXPECT_TRUE(Run("net time 1").empty());
    EXPECT_TRUE(Run("net zone north").empty()); // only in a network game
}

TEST_F(ConsoleTest, GenerateAcksWritesTheVoiceTexts) {
    Unlock();
    // The path is given with its closing separator, so a file name can be appended directly.
    ON_CALL(app, GetWorkPath()).WillByDefault(Return(dir.path().string() + "\\"));
    // "silent" has no text and must leave no trace in the file; the other two give a "#say" line
    // followed by the text, in the order of the list.
    std::vector<std::pair<std::string, std::string>> entries{
        {"orc_attack", "For the clan!"}, {"silent", ""}, {"orc_die", "Argh"}};
    ON_CALL(app, GetAckEntries(_)).WillByDefault(SetArgReferee<0>(entries));
    EXPECT_TRUE(Run("generateacks").empty());
    EXPECT_EQ(ReadFile(dir.file("scenack.txt")), "#say orc_attack\nFor the clan!\n#say orc_die\nArgh\n");
}

TEST_F(ConsoleTest, DaysCountsWholeDaysBetweenTheDates) {
    Unlock();
    // Dates are day, month and year in eight digits. From 1 March 1999 to 1 March 2000 is 366 days
    // because 29 February 2000 lies between. A day up to 31 is accepted for a shorter month too.
    struct Case {
        const char* line;
        const char* output;
    } cases[] = {
        {"days 25011978 01072000", "Your age: 8193 days"},
        {"days 01012000 01012000", "Your age: 0 days"},
        {"days 01012000 02012000", "Your age: 1 days"},
        {"days 01031999 01032000", "Your age: 366 days"},
        {"days 01032000 01031999", "Your age: -365 days"},
        {"days 31041999 01051999", "Your age: 0 days"}, // 31 April runs on to 1 May
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.line), Lines{c.output}) << c.line;

    const Lines usage{"usage: days [ddmmyyyy] [DDMMYYYY]", "ddmmyyyy - date of birth",
                      "DDMMYYYY - current date",           "example:",
                      "> days 25011978 01072000",          "Your age: 8192 days"};
    // Refused in turn: no date, one date, seven digits, day 32, month 13, day 0, month 0, a letter
    // among the digits, and a third argument.
    for (const char* line : {"days", "days 25011978", "days 2501197 01072000", "days 32011978 01072000",
                             "days 25131978 01072000", "days 00011978 01072000", "days 25001978 01072000",
                             "days 2501197x 01072000", "days 25011978 01072000 1"})
        EXPECT_EQ(Run(line), usage) << line;
}

TEST_F(ConsoleTest, TheGlobalEntryUsesTheGameInterpreter) {
    EXPECT_EQ(&GetConsoleCommands(), &GetConsoleCommands());
    host.texts.clear();
    // This goes through the game's own interpreter, not the fixture's, but its messages reach the
    // same fake host because that is installed globally. A public command is used, so the lock of
    // that interpreter does not matter.
    ExecuteConsoleLine("console nowhere");
    EXPECT_EQ(host.Messages(), Lines{"Invalid console position"});
}

} // namespace
