// The server world's two script programs run by the world's tick over the
// world itself: the map program only while the zone's scripts are on (or a
// tick is forced), the console program every tick; objects, sides and the
// zone save reach the programs.
#include <cmath>
#include <memory>
#include <vector>

#include "foundation/stream.h"
#include "script/keyword_table.h"
#include "world/world_script_runner.h"
#include "net/game_server_session.h"
#include "world/lobby_hosts.h"
#include "ai/motivations.h"
#include "ai/unit_logic.h"
#include "units/unit_server.h"
#include "foundation/named_variables.h"
#include "units/unit.h"
#include "mapobjects/server_halves.h"
#include "mapobjects/map_object_parameters.h"
#include "world/world_unit_server.h"
#include "players/party.h"
#include "mapobjects/lever_object.h"
#include "writers/unit_stats_writer.h"
#include "units/unit_prototype_block.h"
#include "world/hero_units_fixture.h"
#include "world/zone_state.h"
#include "world_fixture.h"
#include "foundation/save_chunk.h"
#include "gamedata/item.h"
#include "gamedata/item_fixtures.h"
#include "gamedata/item_manager.h"
#include "gamedata/items_database.h"
#include "units/map_item_factory.h"
#include "units/unit_item_link.h"

namespace {

using namespace worldfakes;

// A float global of the program, -1 when it has none of that name.
float ScriptGlobal(const CScript& program, const char* name) {
    // Globals are kept by type, so the name is looked up among the floats only. The -1 for a
    // missing name makes a mistyped name fail wherever a test expects 0, instead of passing as an
    // unset variable.
    const CScriptVarSet& g = program.GetGlobals();
    const int index = g.IndexOf(kTypeFloat, name);
    return index < 0 ? -1.0f : g.floats[static_cast<std::size_t>(index)];
}

// A network game hosted by this process on any free port.
bool HostOnLoopback(CLobbySessions& sessions) {
    // The port and the profile texts are set before the server starts. The result is that of
    // StartServer, and callers must assert it before they dereference the server session.
    sessions.SetGamePort(0);
    sessions.SetProfileTexts("Host", "Human Hero");
    GameServerSetup setup;
    setup.name = "Server";
    return sessions.StartServer(setup);
}

// Ties a script runner to the world of the base fixture, so that WorldTick reaches the map and
// console programs. The fixture owns the runner; the world only gets a raw pointer to it through
// its links.
class WorldScriptRunnerTest : public ServerWorldTest {
protected:
    void SetUp() override {
        ServerWorldTest::SetUp();
        // The runner needs the world, so it is made after the base set-up. It then goes into the
        // links, and the links are handed to the world last, so that the world receives them with
        // the runner in place.
        runner = std::make_unique<CWorldScriptRunner>(*world);
        links.scripts = runner.get();
        world->SetLinks(links);
    }
    void TearDown() override {
        // Both programs are untied from their script world while the runner still exists. The
        // runner itself is freed only after the base tear-down, so the pointer in the links stays
        // valid for as long as the world may use it.
        world->GetMapScripts().SetWorld(nullptr);
        world->GetConsoleScripts().SetWorld(nullptr);
        ServerWorldTest::TearDown();
        runner.reset();
    }
    static float Global(CScript& program, const char* name) { return ScriptGlobal(program, name); }
    std::unique_ptr<CWorldScriptRunner> runner;
};

TEST_F(WorldScriptRunnerTest, TheMapProgramRunsOnlyWhileTheZonesScriptsAreOn) {
    CScript& map = world->GetMapScripts();
    CScript& console = world->GetConsoleScripts();
    // A Sleep(1) between the assignments makes each tick that runs the program move it on by one
    // number, so n and c count the ticks each program really got.
    ASSERT_EQ(map.LoadText("GlobalVars( n : float ) WorldScript( n = 1 Sleep(1) n = 2 Sleep(1) n = 3 )"), 1);
    ASSERT_EQ(console.LoadText("GlobalVars( c : float ) WorldScript( c = 1 Sleep(1) c = 2 )"), 1);
    // Step 1 has scripts off, so only the console runs and c becomes 1. Step 2 is forced, giving n
    // = 1 and c = 2. Step 3 is off again and n stays 1. Steps 4 and 5 have scripts on and take n
    // to 2 and then 3, while the console program has already finished at 2.
    struct Step {
        bool on;
        bool force;
        float n;
        float c;
    } steps[] = {
        {false, false, 0, 1},
        {false, true, 1, 2},
        {false, false, 1, 2},
        {true, false, 2, 2},
        {true, false, 3, 2},
    };
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        world->SetMapScriptsFlag(s.on);
        world->WorldTick(s.force);
        EXPECT_EQ(Global(map, "n"), s.n);
        EXPECT_EQ(Global(console, "c"), s.c);
    }
}

TEST_F(WorldScriptRunnerTest, ScriptsFindTheWorldsObjectsAndSides) {
    CScript& map = world->GetMapScripts();
    // Object 7 is in the world but the script asks for 8, to show what an absent object gives: id
    // 0, and a distance of 1e30, so that a script asking whether something is near gets no for it.
    AddUnit(7, Vector3{3.0f, 4.0f, 0.0f});
    ASSERT_EQ(map.LoadText("GlobalVars( d : float, missing : float, rel : float, far : float )\n"
                           "WorldScript( SetDiplomacy(3, 4, -1) SetDiplomacy(3, 40, 1) rel = GetDiplomacy(3, 4)\n"
                           "missing = GetObjectID(GetObject(8)) far = DistanceUnitPoint(GetObject(8), 0, 0) )"),
              1);
    // The forced tick runs the map program whatever the zone's script flag says, which is how most
    // tests here run a script once.
    world->WorldTick(true);
    // The script reads back the -1 it set, while the world's side relations hold the same
    // hostility as 2. The call with side 40 in between leaves the pair 3 and 4 untouched.
    EXPECT_EQ(Global(map, "rel"), -1.0f);
    EXPECT_EQ(world->GetSideRelations().GetRelation(3, 4), 2);
    EXPECT_EQ(Global(map, "missing"), 0.0f);
    EXPECT_EQ(Global(map, "far"), 1.0e30f);
}

TEST_F(WorldScriptRunnerTest, TimeCommandsSetTheWorldsClock) {
    // Both commands set the hour. They differ in what happens next: the fixed clock has speed 0
    // and the running one does not.
    struct Case {
        const char* statement;
        float hour;
        bool running;
    } cases[] = {
        {"FixWorldTime(6.5)", 6.5f, false},
        {"RunWorldTime(13)", 13.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        CScript& map = world->GetMapScripts();
        // The world and its program are shared by the cases, so the previous text is dropped
        // before the next one is loaded.
        map.Reset();
        // The time is read in the statement right after it is set, so t also shows that the new
        // hour is visible within the same tick and not only from the next one.
        ASSERT_EQ(map.LoadText(std::string("GlobalVars( t : float ) WorldScript( ") + c.statement +
                               " t = GetWorldTime() )"),
                  1);
        world->WorldTick(true);
        float hour = 0.0f, speed = 0.0f;
        world->GetTimeAndSpeed(hour, speed);
        EXPECT_NEAR(world->GetTimeOfDay(), c.hour, 0.01f);
        EXPECT_NEAR(Global(map, "t"), c.hour, 0.01f);
        EXPECT_EQ(speed != 0.0f, c.running);
    }
}

// The application's side of movies and camera paths, recorded.
struct RecordingPresentation : IScriptPresentation {
    // A test clears "display" to act as an application that cannot show a movie; the recorder
    // itself would still note any PlayMovie call it got.
    bool CanPlayMovie() override { return display; }
    void PlayMovie(const std::string& file) override { movies.push_back(file); }
    // Starting a path sets "playing" and nothing here clears it, so IsCameraPlaying stays true for
    // the life of the recorder. A test that needs it false must start with a new one.
    void PlayCamera(const std::string& path) override {
        paths.push_back(path);
        playing = true;
    }
    bool IsCameraPlaying() override { return playing; }
    void SetBackgroundColour(std::uint32_t colour) override { colours.push_back(colour); }
    bool display = true;
    bool playing = false;
    std::vector<std::string> movies;
    std::vector<std::string> paths;
    std::vector<std::uint32_t> colours;
};

// The wind the scripts set reaches the players; the background colour goes
// to the application's render device.
TEST_F(WorldScriptRunnerTest, WindReachesThePlayersAndTheBackgroundColourTheApplication) {
    // A colour of 0 marks the wind cases, and the checks below branch on it. The force is held to
    // 0..1: 3 gives 1, -2 gives 0, and the result of dividing 0 by 0 gives 0 as well. Colours pack
    // as a full top byte, then red, green and blue, each held to 0..255: (300, -5, 12) becomes FF,
    // FF, 00, 0C.
    struct Case {
        const char* statement;
        Vector3 direction;
        float force;
        std::uint32_t colour;
    } cases[] = {
        {"SetWind(0, 1, 0, 0.5)", {0, 1, 0}, 0.5f, 0},
        {"SetWind(1, 0, 0, 3)", {1, 0, 0}, 1.0f, 0},
        {"SetWind(1, 0, 0, -2)", {1, 0, 0}, 0.0f, 0},
        {"SetWind(0, 0, 1, Div(0, 0))", {0, 0, 1}, 0.0f, 0},
        {"SetBackGroundColor(255, 128, 0)", {1, 0, 0}, 0.0f, 0xFFFF8000u},
        {"SetBackGroundColor(300, -5, 12)", {1, 0, 0}, 0.0f, 0xFFFF000Cu},
    };
    RecordingPresentation presentation;
    FakePlayer& player = players.Add(0);
    // Every case runs with an application and without one. The wind must come out the same both
    // times, while a colour without an application is simply dropped.
    for (bool withApplication : {true, false}) {
        runner->SetPresentation(withApplication ? &presentation : nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.statement);
            // The wind is put back to a known value before the player's resend bits are cleared,
            // so a bit found after the tick comes from the script and not from this call. The
            // colour cases expect exactly this wind to remain.
            world->SetWind(Vector3{1, 0, 0}, 0.0f);
            player.resend = 0;
            presentation.colours.clear();
            CScript& map = world->GetMapScripts();
            map.Reset();
            ASSERT_EQ(map.LoadText(std::string("WorldScript( ") + c.statement + " )"), 1);
            world->WorldTick(true);
            // What SetWind stores is read back through GetSunDirection and GetSunIntensity, and
            // the bit that tells players about it is kResendSun.
            EXPECT_EQ(world->GetSunDirection().x, c.direction.x);
            EXPECT_EQ(world->GetSunDirection().y, c.direction.y);
            EXPECT_EQ(world->GetSunDirection().z, c.direction.z);
            EXPECT_EQ(world->GetSunIntensity(), c.force);
            // The comparison works in both directions: a wind case must ask for the resend, and a
            // colour case must not.
            EXPECT_EQ((player.resend & kResendSun) != 0, c.colour == 0);
            if (withApplication && c.colour != 0)
                EXPECT_EQ(presentation.colours, std::vector<std::uint32_t>{c.colour});
            else
                EXPECT_TRUE(presentation.colours.empty());
        }
    }
}

TEST_F(WorldScriptRunnerTest, MoviesAndCameraPathsReachTheApplicationAndNetworkGamesSkipMovies) {
    // Through the script commands, in this single-player world.
    struct Case {
        const char* what;
        bool presentation;
        bool display;
        std::vector<std::string> movies;
        float after; // IsCameraPlaying after PlayCamera
    };
    // With no display the movie is held back but the camera path still goes out, so "after" is 1.
    // With no application neither arrives, and a camera that was never started reads as not
    // playing.
    const Case cases[] = {
        {"single player", true, true, {"intro.bik"}, 1.0f},
        {"no display", true, false, {}, 1.0f},
        {"no application", false, true, {}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new recorder for each case, since "playing" is never cleared; that is why "before"
        // reads 0 every time. The runner only keeps a pointer to it, replaced at the start of the
        // next case.
        RecordingPresentation shown;
        shown.display = c.display;
        runner->SetPresentation(c.presentation ? &shown : nullptr);
        CScript& map = world->GetMapScripts();
        map.Reset();
        ASSERT_EQ(map.LoadText("GlobalVars( before : float, after : float )\n"
                               "WorldScript( before = IsCameraPlaying( ) PlayMovie( \"intro.bik\" )\n"
                               "PlayCamera( \"tour.cam\" ) after = IsCameraPlaying( ) )"),
                  1);
        world->WorldTick(true);
        EXPECT_EQ(shown.movies, c.movies);
        EXPECT_EQ(shown.paths, c.presentation ? std::vector<std::string>{"tour.cam"} : std::vector<std::string>{});
        EXPECT_EQ(Global(map, "before"), 0.0f);
        EXPECT_EQ(Global(map, "after"), c.after);
    }
    // The last recorder went out of scope with the loop, so the runner must let go of it before
    // anything ticks again.
    runner->SetPresentation(nullptr);

    // A network game's server plays no movie: its peers would time out.
    for (int mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        CWorldServer served;
        served.SetMode(mode);
        // The host is used directly here, without a runner or a program, so the world's mode can
        // differ from that of the fixture's world.
        CWorldScriptHost host(served);
        RecordingPresentation shown;
        host.SetPresentation(&shown);
        // PlayMovie is called without regard to the answer of CanPlayMovie, which shows that the
        // host itself holds the movie back in modes 2 and 3 and does not rely on the caller asking
        // first.
        EXPECT_EQ(host.CanPlayMovie(), mode == 1);
        host.PlayMovie("intro.bik");
        EXPECT_EQ(shown.movies.size(), mode == 1 ? 1u : 0u);
    }
}

TEST_F(WorldScriptRunnerTest, PlayerCommandsWithoutThatPlayerDoNothing) {
    CScript& map = world->GetMapScripts();
    // No player was added to the world, so player 0 does not exist. GetMoney comes last, so m also
    // shows that the script got past the commands before it.
    ASSERT_EQ(map.LoadText("GlobalVars( m : float ) WorldScript( GiveMoney(0, 100) GodMode(0, 1) PlayMusic(0, \"a\")\n"
                           "SendEvent(0, 3) SendStringEvent(0, \"hello\") m = GetMoney(0) )"),
              1);
    world->WorldTick(true);
    EXPECT_EQ(Global(map, "m"), 0.0f);
    // The single thread is that of WorldScript; the commands for the absent player neither ended
    // it nor started another.
    EXPECT_EQ(map.GetThreads().size(), 1u);
}

TEST_F(WorldScriptRunnerTest, RestartAndRemovedObjectsReachTheMapProgram) {
    CScript& map = world->GetMapScripts();
    // Adding to n instead of setting it tells a restart from a continued run: if the globals were
    // kept, the second run would give 2. The long Sleep keeps the thread alive across the restart.
    ASSERT_EQ(map.LoadText("GlobalVars( n : float ) WorldScript( n = Add(n, 1) Sleep(100) )"), 1);
    world->WorldTick(true);
    EXPECT_EQ(Global(map, "n"), 1.0f);
    runner->RestartMapScripts();
    EXPECT_EQ(Global(map, "n"), 0.0f);
    world->WorldTick(true);
    EXPECT_EQ(Global(map, "n"), 1.0f);
    // The first thread was still asleep when the scripts were restarted, so a count of one means
    // that it was dropped and not left beside the new one.
    EXPECT_EQ(map.GetThreads().size(), 1u);
}

TEST_F(WorldScriptRunnerTest, ANetworkGameHostedHereKeepsCampaignVariablesInItsSession) {
    CLobbySessions sessions;
    ASSERT_TRUE(HostOnLoopback(sessions));
    // The runner borrows the sessions, which are local to this test, and is given null again at
    // the end before they are destroyed.
    runner->SetSessions(&sessions);
    CGameServerSession& server = *sessions.GetServerSession();
    // Set in the session before the script runs, so the script's GSSetVarMax meets an existing
    // value of 4 that only the session knows.
    server.SetVariable("kept", 4.0f);
    CScript& map = world->GetMapScripts();
    map.Reset();
    // The player number does not matter: the variables are the session's.
    ASSERT_EQ(map.LoadText("GlobalVars( gate : float, kept : float )\n"
                           "WorldScript( GSSetVar( 9, \"gate\", 2 ) GSSetVarMax( 9, \"gate\", 1 )\n"
                           "GSSetVarMax( 9, \"kept\", 6 )\n"
                           "gate = GSGetVar( 9, \"gate\" ) GSDelVar( 9, \"gate\" )\n"
                           "kept = GSGetVar( 9, \"kept\" ) )"),
              1);
    world->WorldTick(true);
    // "gate" is set to 2, and the maximum with 1 leaves it at 2. It is copied to the global before
    // GSDelVar, so the script keeps 2 although the session no longer has the variable. "kept" goes
    // from 4 to 6, the larger of the two.
    EXPECT_EQ(Global(map, "gate"), 2.0f);
    EXPECT_EQ(Global(map, "kept"), 6.0f);
    EXPECT_EQ(server.FindVariable("gate"), nullptr);
    EXPECT_EQ(server.GetVariable("kept"), 6.0f);
    runner->SetSessions(nullptr);
}

TEST_F(WorldScriptRunnerTest, ANetworkGameRecordsACompletedQuestInItsSessionOnce) {
    CLobbySessions sessions;
    ASSERT_TRUE(HostOnLoopback(sessions));
    CGameServerSession& server = *sessions.GetServerSession();
    // Taking the quest makes it the session's current one, which is the condition QuestComplete
    // checks before it records anything.
    server.TakeQuest("fordwatch");
    CWorldServer served;
    served.SetMode(2);
    CWorldScriptHost host(served);
    host.SetSessions(&sessions);
    // A quest that is not the current one is not recorded.
    host.QuestComplete(0, "elsewhere");
    ASSERT_NE(server.GetCurrentQuest(), nullptr);
    host.QuestComplete(0, "fordwatch");
    // Completing the quest clears the current one and adds one action whose text is the quest's
    // name with "_3" added. With no current quest left, the repeated call below finds nothing to
    // record.
    EXPECT_EQ(server.GetCurrentQuest(), nullptr);
    ASSERT_EQ(server.GetQuestActions().size(), 1u);
    EXPECT_EQ(server.GetQuestActions()[0]->text, "fordwatch_3");
    // Once recorded, a second completion changes nothing.
    host.QuestComplete(0, "fordwatch");
    ASSERT_EQ(server.GetQuestActions().size(), 1u);
    EXPECT_EQ(server.GetQuestActions()[0]->text, "fordwatch_3");
}

TEST_F(WorldScriptRunnerTest, TheProgramsJoinTheWorldsDigest) {
    CScript& console = world->GetConsoleScripts();
    ASSERT_EQ(console.LoadText("GlobalVars( a : float ) WorldScript( Sleep(3) )"), 1);
    const std::uint64_t before = world->Digest();
    // Changing a global through the program must change the digest, and putting the old value back
    // must restore it. The digest therefore depends on the state itself and not on the fact that
    // something was written.
    console.GetGlobals().floats[0] = 2.0f;
    EXPECT_NE(world->Digest(), before);
    console.GetGlobals().floats[0] = 0.0f;
    EXPECT_EQ(world->Digest(), before);
    // A thread's progress counts too.
    world->WorldTick(false);
    EXPECT_NE(world->Digest(), before);
}

// A units world fixture whose world runs its scripts through a runner over
// the sample zones.
template <class Base> class WithScriptRunner : public Base {
protected:
    // Members of Base are reached through this-> because Base is a template parameter, and a plain
    // name would not be looked up in it. The sample zones are written last, ready for a test to
    // open them by file name.
    void SetUp() override {
        Base::SetUp();
        runner = std::make_unique<CWorldScriptRunner>(*this->world);
        this->links.scripts = runner.get();
        this->world->SetLinks(this->links);
        this->WriteSampleZones();
    }
    void TearDown() override {
        // The same order as in the fixture above: untie the programs, tear down the base, then
        // free the runner the links point to.
        this->world->GetMapScripts().SetWorld(nullptr);
        this->world->GetConsoleScripts().SetWorld(nullptr);
        Base::TearDown();
        runner.reset();
    }
    std::unique_ptr<CWorldScriptRunner> runner;
};

using ZoneScriptStateTest = WithScriptRunner<UnitsWorldTest>;

// Gives a program's saved state as bytes, so two states can be compared as a whole without naming
// their parts. The bytes are copied out because the stream's buffer ends with this function.
std::vector<std::uint8_t> ProgramState(const CScript& program) {
    CMemoryStream stream;
    program.SaveState(stream);
    return std::vector<std::uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

TEST_F(ZoneScriptStateTest, AZoneSaveCarriesTheRunningMapProgram) {
    ASSERT_EQ(world->NewZone("zone1.mpr", "zone1.mob", "zone1"), 1) << world->GetZoneError();
    CScript& map = world->GetMapScripts();
    // The program has something of each kind to save: a global that Count changes, a running Count
    // instance, an area entry and a main thread in the middle of a Sleep. Count stops at 100, so
    // it cannot disturb the 1000 the main thread sets at the end.
    ASSERT_EQ(map.LoadText("GlobalVars( n : float, u : object )\n"
                           "DeclareScript Count( )\n"
                           "Script Count( if ( IsLess(n, 100) ) then ( n = Add(n, 1) ) )\n"
                           "WorldScript( Count() AddRoundToArea(4, 1, 1, 2) Sleep(5) n = 1000 )"),
              1);
    world->SetMapScriptsFlag(true);
    for (int i = 0; i < 3; ++i)
        world->WorldTick(false);
    // The snapshot is taken after three ticks, with the Sleep partly used up, so a load that began
    // the program again would give different bytes.
    const std::vector<std::uint8_t> running = ProgramState(map);
    ASSERT_EQ(map.GetInstances().size(), 1u);

    CMemoryStream stream;
    world->SaveZone(stream);
    // Emptying the program before the load means that whatever equals the snapshot afterwards must
    // have come from the stream.
    map.Reset();
    // The stream was left at its end by the save, so it is rewound, and it is given the save
    // version before LoadSave reads it.
    stream.Seek(0);
    stream.SetVersion(kSaveChunkVersion);
    ASSERT_EQ(world->LoadSave(stream, nullptr), 1) << world->GetZoneError();
    EXPECT_EQ(ProgramState(map), running);
    // The Sleep goes on with what was left of it.
    world->SetMapScriptsFlag(true);
    world->WorldTick(false);
    world->WorldTick(false);
    EXPECT_LT(map.GetGlobals().floats.at(0), 1000.0f);
    world->WorldTick(false);
    EXPECT_EQ(map.GetGlobals().floats.at(0), 1000.0f);
}

// Tests where scripts act on real units. They open a sample zone, run one script to place units by
// name, and often load a second script to act on them, since units stay in the world when the
// program is emptied.
class ScriptUnitsTest : public WithScriptRunner<HeroUnitsTest> {
protected:
    // The sample zone open as a game zone, its map program empty.
    CScript& OpenGameZone() {
        // This is an EXPECT because a fatal assert can only be used in a function that returns
        // void, and this one hands back the program. A failed open is reported here and the test
        // goes on.
        EXPECT_EQ(world->NewZone("zone1.mpr", "zone1.mob", "zone1"), 1) << world->GetZoneError();
        world->SetZoneType(kZoneGame);
        CScript& map = world->GetMapScripts();
        // Leaves the program empty, so the caller can load its own text and knows that nothing
        // else runs in the tick.
        map.Reset();
        return map;
    }
};

TEST_F(ScriptUnitsTest, ScriptsPlaceUnitsOrderTheirBrainsAndSwitchLevers) {
    CScript& map = OpenGameZone();
    // The second AddUnitToServer uses a name already in the world, and lever 102 comes from the
    // sample zone. The commands run in order within one tick, so "before", "after" and "again" are
    // the lever's states between the switches.
    ASSERT_EQ(map.LoadText("GlobalVars( before : float, after : float, again : float )\n"
                           "WorldScript( AddUnitToServer( \"scout\", \"Hero\", \"Scout\", 20, 20, 0 )\n"
                           "AddUnitToServer( \"scout\", \"Hero\", \"Second\", 30, 30, 0 )\n"
                           "MoveToPoint( GetObjectByName( \"scout\" ), 26, 20 )\n"
                           "before = GetLeverState( GetObject( 102 ) )\n"
                           "SwitchLeverStateEx( GetObject( 102 ), 1, 0 )\n"
                           "after = GetLeverState( GetObject( 102 ) )\n"
                           "SwitchLeverStateEx( GetObject( 102 ), 7, 0 )\n"
                           "again = GetLeverState( GetObject( 102 ) ) )"),
              1);
    world->WorldTick(true);
    // The unit is placed once, at the first command's point, and its brain
    // takes the move.
    IWorldObject* scout = world->GetObjectById(NameToObjectId("scout"));
    ASSERT_NE(scout, nullptr);
    auto* unit = dynamic_cast<CUnit*>(scout->GetMapObject());
    ASSERT_NE(unit, nullptr);
    // Half a unit of room is far less than the 10 between the two points asked for, so this tells
    // the first placing from the second. The move order towards 26 has not carried the unit away
    // within this tick.
    EXPECT_NEAR(unit->GetPosition().x, 20.0f, 0.5f);
    CUnitLogic* brain = FindUnitBrain(unit);
    ASSERT_NE(brain, nullptr);
    EXPECT_EQ(brain->actionState, kBrainMoveOrTurn);
    // The lever's states: 0 at first, then 1; a state beyond its two is
    // its last.
    const CScriptVarSet& g = map.GetGlobals();
    // If the global were missing, its negative index would turn into a huge one in the cast, and
    // at() would throw instead of reading outside the floats.
    EXPECT_EQ(g.floats.at(static_cast<std::size_t>(g.IndexOf(kTypeFloat, "before"))), 0.0f);
    EXPECT_EQ(g.floats.at(static_cast<std::size_t>(g.IndexOf(kTypeFloat, "after"))), 1.0f);
    EXPECT_EQ(g.floats.at(static_cast<std::size_t>(g.IndexOf(kTypeFloat, "again"))), 1.0f);
}

} // namespace

TEST_F(ScriptUnitsTest, GetUnitOfPlayerAnswersThePartysHeroUnitsByPlace) {
    // Player 1's party lists "ann" then "bob"; a place past its heroes, a
    // negative place and a player the world does not know give no unit.
    CScript& map = OpenGameZone();
    CParty party;
    party.Init();
    // AddHero only adds the record. Giving it the id derived from the name joins it to the unit
    // that the script places later under the same name.
    for (const char* key : {"ann", "bob"})
        party.AddHero(key, "Hero", key)->unitId = NameToObjectId(key);
    // The seat only points to the party, which must stay alive through the tick. No player 2 is
    // added, which makes 2 the unknown player in the script.
    players.Add(1).party = &party;
    // A unit's x tells which one came back; no unit gives 0.
    ASSERT_EQ(map.LoadText("GlobalVars( a : float, b : float, c : float, d : float, e : float, mercs : float,\n"
                           "  noMercs : float, noDanger : float, noSafety : float )\n"
                           "WorldScript( AddUnitToServer( \"ann\", \"Hero\", \"Ann\", 20, 20, 0 )\n"
                           "AddUnitToServer( \"bob\", \"Hero\", \"Bob\", 30, 30, 0 )\n"
                           "a = GetX( GetUnitOfPlayer( 1, 0 ) ) b = GetX( GetUnitOfPlayer( 1, 1 ) )\n"
                           "c = GetX( GetUnitOfPlayer( 1, 2 ) ) d = GetX( GetUnitOfPlayer( 2, 0 ) )\n"
                           "e = GetX( GetUnitOfPlayer( 1, -1 ) )\n"
                           "mercs = GetMercsNumber( 1 ) noMercs = GetMercsNumber( 2 )\n"
                           "noDanger = IsPlayerInDanger( 2 ) noSafety = IsPlayerInSafety( 2 ) )"),
              1);
    // One tick is enough: the script places both units first and asks for them afterwards, and
    // they are found at once.
    world->WorldTick(true);
    const auto value = [&map](const char* name) { return ScriptGlobal(map, name); };
    EXPECT_NEAR(value("a"), 20.0f, 0.5f);
    EXPECT_NEAR(value("b"), 30.0f, 0.5f);
    EXPECT_EQ(value("c"), 0.0f);
    EXPECT_EQ(value("d"), 0.0f);
    EXPECT_EQ(value("e"), 0.0f);
    // Both heroes stand: one more than the first; a player the world does
    // not know has none, and is neither in danger nor safe.
    EXPECT_EQ(value("mercs"), 1.0f);
    EXPECT_EQ(value("noMercs"), 0.0f);
    EXPECT_EQ(value("noDanger"), 0.0f);
    EXPECT_EQ(value("noSafety"), 0.0f);
}

TEST_F(ScriptUnitsTest, HitPointsManaAndDeathComeFromTheUnitsMapHalf) {
    CScript& map = OpenGameZone();
    ASSERT_EQ(map.LoadText("WorldScript( AddUnitToServer( \"scout\", \"Hero\", \"Scout\", 20, 20, 0 ) )"), 1);
    world->WorldTick(true);
    IWorldObject* scout = world->GetObjectById(NameToObjectId("scout"));
    ASSERT_NE(scout, nullptr);
    auto* unit = dynamic_cast<CMapObject*>(scout->GetMapObject());
    ASSERT_NE(unit, nullptr);
    // Hit points and the other values are written straight into the server half's parameters, so
    // the script commands must read them from there.
    CMapObjectServer* half = unit->GetServerHalf();
    ASSERT_NE(half, nullptr);

    // The same reader text is loaded again for each case. It also asks about object 99999, which
    // is not in the world, beside the real unit.
    const char* reader = "GlobalVars( hp : float, maxHp : float, mana : float, maxMana : float,\n"
                         "  alive : float, dead : float, noneHp : float, noneAlive : float, noneDead : float )\n"
                         "WorldScript( hp = HP( GetObjectByName( \"scout\" ) )\n"
                         "maxHp = MaxHP( GetObjectByName( \"scout\" ) )\n"
                         "mana = Mana( GetObjectByName( \"scout\" ) )\n"
                         "maxMana = MaxMana( GetObjectByName( \"scout\" ) )\n"
                         "alive = IsAlive( GetObjectByName( \"scout\" ) )\n"
                         "dead = IsDead( GetObjectByName( \"scout\" ) )\n"
                         "noneHp = HP( GetObject( 99999 ) ) noneAlive = IsAlive( GetObject( 99999 ) )\n"
                         "noneDead = IsDead( GetObject( 99999 ) ) )";
    // At 0.4 the unit counts as dead although HP still gives the unrounded 0.4, and -3 is read
    // back as -3. A script that compares HP with 0 can therefore disagree with IsDead.
    struct Case {
        float hp;
        float alive, dead;
    };
    // Hit points that round to nothing are death; no object is neither
    // alive nor dead and has no hit points.
    for (const Case& c : {Case{31.0f, 1, 0}, Case{0.4f, 0, 1}, Case{-3.0f, 0, 1}}) {
        SCOPED_TRACE(c.hp);
        CMapObjectParameters& params = half->GetParameters();
        params.SetHitPoints(c.hp);
        params.SetMaxHitPoints(50.0f);
        // Mana reads kValue20 and MaxMana reads kValue24; the different numbers 7 and 9 would show
        // the two being swapped.
        params.Set(CMapObjectParameters::kValue20, 7.0f);
        params.Set(CMapObjectParameters::kValue24, 9.0f);
        map.Reset();
        ASSERT_EQ(map.LoadText(reader), 1);
        world->WorldTick(true);
        const auto value = [&map](const char* name) { return ScriptGlobal(map, name); };
        EXPECT_EQ(value("hp"), c.hp);
        EXPECT_EQ(value("maxHp"), 50.0f);
        EXPECT_EQ(value("mana"), 7.0f);
        EXPECT_EQ(value("maxMana"), 9.0f);
        EXPECT_EQ(value("alive"), c.alive);
        EXPECT_EQ(value("dead"), c.dead);
        EXPECT_EQ(value("noneHp"), 0.0f);
        // Both answers are 0 for a missing object, so a script must not take "not alive" to mean
        // "dead".
        EXPECT_EQ(value("noneAlive"), 0.0f);
        EXPECT_EQ(value("noneDead"), 0.0f);
    }
}

TEST_F(ScriptUnitsTest, MotivationsPatrolsPosturesAndSidesReachTheUnit) {
    CScript& map = OpenGameZone();
    // UMClear comes first, so that the scout's later motivations come from this script. A look
    // stop belongs to the patrol point added just before it, so the order of the UMPatrol commands
    // matters.
    ASSERT_EQ(map.LoadText("GlobalVars( layer : float, none : float, sideCount : float, enemy : float )\n"
                           "WorldScript( AddUnitToServer( \"scout\", \"Hero\", \"Scout\", 20, 20, 0 )\n"
                           "AddUnitToServer( \"guard\", \"Hero\", \"Guard\", 30, 30, 0 )\n"
                           "Guard( GetObjectByName( \"guard\" ), 31, 32, 6 )\n"
                           "UMClear( GetObjectByName( \"scout\" ) )\n"
                           "UMPatrol( GetObjectByName( \"scout\" ) )\n"
                           "UMPatrolAddPoint( GetObjectByName( \"scout\" ), 10.2, 11.9 )\n"
                           "UMPatrolAddPointLook( GetObjectByName( \"scout\" ), 1.5, 4, 0 )\n"
                           "UMPatrolAddPoint( GetObjectByName( \"scout\" ), 14, 11 )\n"
                           "UMAg( GetObjectByName( \"scout\" ), 2 )\n"
                           "Crawl( GetObjectByName( \"scout\" ) )\n"
                           "SetPlayer( GetObjectByName( \"scout\" ), 7 )\n"
                           "SetEnemy( GetObjectByName( \"scout\" ), 9 )\n"
                           "layer = GetAIClass( GetObjectByName( \"scout\" ) )\n"
                           "none = GetAIClass( GetObject( 99999 ) )\n"
                           "sideCount = GroupSize( GetPlayerUnits( 7 ) )\n"
                           "enemy = IsEnemy( GetObjectByName( \"scout\" ), 9 ) )"),
              1);
    world->WorldTick(true);
    // Gives null both when the name is not in the world and when the object is not a unit, so each
    // result is asserted before use.
    auto unitNamed = [this](const char* name) {
        IWorldObject* object = world->GetObjectById(NameToObjectId(name));
        return object ? dynamic_cast<CUnit*>(object->GetMapObject()) : nullptr;
    };
    CUnit* scout = unitNamed("scout");
    CUnit* guard = unitNamed("guard");
    ASSERT_NE(scout, nullptr);
    ASSERT_NE(guard, nullptr);

    // The guard's brain guards the point with the radius given.
    CUnitLogic* guardBrain = FindUnitBrain(guard);
    ASSERT_NE(guardBrain, nullptr);
    // FindMotivation gives the general type. The cast checks that the motivation found really is a
    // guard one before its point and radius are read.
    auto* guarding = dynamic_cast<CGuardMotivation*>(guardBrain->FindMotivation(kMotivationGuard));
    ASSERT_NE(guarding, nullptr);
    EXPECT_EQ(guarding->guardPoint.x, 31.0f);
    EXPECT_EQ(guarding->guardPoint.y, 32.0f);
    EXPECT_EQ(guarding->radius, 6.0f);

    // The scout patrols two tile centres, a look stop on the first; the
    // alert level 2 set is revenge, fear, suspicion and the corpse watcher.
    CUnitLogic* brain = FindUnitBrain(scout);
    ASSERT_NE(brain, nullptr);
    CPatrolMotivation* patrol = brain->FindPatrolMotivation();
    ASSERT_NE(patrol, nullptr);
    ASSERT_EQ(patrol->points.size(), 2u);
    // The numbers fit tiles half a unit wide, rounded to the nearest: 10.2 is 20.4 tiles, giving
    // tile 20 with its centre at 10.25, and 11.9 is 23.8 tiles, giving tile 24 with its centre at
    // 12.25. Cutting off instead would give 11.75 for the second.
    EXPECT_EQ(patrol->points[0].point.x, 10.25f);
    EXPECT_EQ(patrol->points[0].point.y, 12.25f);
    ASSERT_EQ(patrol->points[0].looks.size(), 1u);
    EXPECT_EQ(patrol->points[0].looks[0].heading, 1.5f);
    EXPECT_EQ(patrol->points[0].looks[0].stay, 4.0f);
    EXPECT_TRUE(patrol->points[1].looks.empty());
    auto* aggression = dynamic_cast<CAggressionMotivation*>(brain->FindMotivation(kMotivationAggression));
    ASSERT_NE(aggression, nullptr);
    EXPECT_EQ(aggression->mode, 1);
    EXPECT_NE(brain->FindMotivation(kMotivationFear), nullptr);
    EXPECT_NE(brain->FindMotivation(kMotivationSuspection), nullptr);
    EXPECT_NE(brain->FindMotivation(kMotivationCorpseWatcher), nullptr);
    // The Guard command named the other unit, so the scout must have no guard motivation of its
    // own.
    EXPECT_EQ(brain->FindMotivation(kMotivationGuard), nullptr);

    // Crawl is posture 1 wanted by the half; side 7 with enemies of that
    // side's hostility plus side 9.
    ASSERT_NE(scout->GetServerUnitHalf(), nullptr);
    EXPECT_EQ(scout->GetRequestedPosture(), 1);
    EXPECT_EQ(scout->GetSide(), 7);
    // Enemy sides are a bit mask with one bit for each side, so side 9 is bit 9, or 0x200. Only
    // that bit is checked, since side 7 may bring enemies of its own.
    EXPECT_NE(scout->GetEnemySides() & (1u << 9), 0u);
    const auto value = [&map](const char* name) { return ScriptGlobal(map, name); };
    EXPECT_EQ(value("layer"), static_cast<float>(scout->GetAILayer()));
    EXPECT_EQ(value("none"), -1.0f);
    // Only the scout was moved to side 7; the guard kept its own side and is not counted.
    EXPECT_EQ(value("sideCount"), 1.0f);
    // IsEnemy follows the target mask, which is not the mask of enemy sides checked above, so the
    // expected value is taken from the unit itself.
    EXPECT_EQ(value("enemy"), (scout->GetTargetMask() & (1u << 9)) ? 1.0f : 0.0f);
}

TEST_F(ScriptUnitsTest, KillUnitAndInflictDamageHurtTheUnitAndAlarmsAreRead) {
    CScript& map = OpenGameZone();
    ASSERT_EQ(map.LoadText("WorldScript( AddUnitToServer( \"scout\", \"Hero\", \"Scout\", 20, 20, 0 )\n"
                           "AddUnitToServer( \"other\", \"Hero\", \"Other\", 30, 30, 0 ) )"),
              1);
    world->WorldTick(true);
    // Both get a whole body of six 10-point locations and 60 hit points.
    for (const char* name : {"scout", "other"}) {
        IWorldObject* object = world->GetObjectById(NameToObjectId(name));
        ASSERT_NE(object, nullptr);
        auto* unit = dynamic_cast<CUnit*>(object->GetMapObject());
        ASSERT_NE(unit, nullptr);
        // The statistics go through their binary image and LoadImage before they are set on the
        // unit. Damage needs both parts: the body locations from here and the hit points set on
        // the server half below.
        const auto image = unitstatswriter::StatsImage(unitstatswriter::WholeBody());
        CUnitStats stats;
        ASSERT_TRUE(stats.LoadImage(image.data(), image.size()));
        unit->SetUnitStats(stats);
        ASSERT_NE(unit->GetServerHalf(), nullptr);
        ObjectParams params;
        params.hitPoints = params.maxHitPoints = 60.0f;
        unit->GetServerHalf()->SetParameters(BlockFromObjectParams(params));
    }

    map.Reset();
    // The new program acts on the units the first one placed. HP is read before and after the blow
    // inside one tick, so the damage has to take effect at once.
    ASSERT_EQ(map.LoadText("GlobalVars( before : float, hurt : float, dead : float, otherDead : float,\n"
                           "  alarm : float, x : float, quiet : float )\n"
                           "WorldScript( before = HP( GetObjectByName( \"other\" ) )\n"
                           "InflictDamage( GetObjectByName( \"other\" ), 3 )\n"
                           "hurt = HP( GetObjectByName( \"other\" ) )\n"
                           "otherDead = IsDead( GetObjectByName( \"other\" ) )\n"
                           "KillUnit( GetObjectByName( \"scout\" ) )\n"
                           "dead = IsDead( GetObjectByName( \"scout\" ) )\n"
                           "InvokeAlarm( 2, 14, 15 ) alarm = IsAlarm( 2 ) x = AlarmPosX( 2 )\n"
                           "quiet = IsAlarm( 3 ) )"),
              1);
    world->WorldTick(true);
    const auto value = [&map](const char* name) { return ScriptGlobal(map, name); };
    // A hit of 3 on the body hurts without killing.
    EXPECT_EQ(value("before"), 60.0f);
    // Only the direction is checked, since the amount taken off is not simply the 3 that was asked
    // for.
    EXPECT_LT(value("hurt"), value("before"));
    EXPECT_EQ(value("otherDead"), 0.0f);
    // KillUnit's blow always lands on the whole body.
    EXPECT_EQ(value("dead"), 1.0f);
    // The alarm is kept by its number: 2 was raised at (14, 15) and gives back its x of 14, while
    // 3 was never raised and reads as quiet.
    EXPECT_EQ(value("alarm"), 1.0f);
    EXPECT_EQ(value("x"), 14.0f);
    EXPECT_EQ(value("quiet"), 0.0f);
}

TEST_F(ScriptUnitsTest, PartyCommandsAddRemoveAndCopyThePlayersHeroes) {
    CScript& map = OpenGameZone();
    CParty party;
    party.Init();
    for (const char* key : {"ann", "bob"})
        party.AddHero(key, "Hero", key);
    // Gives Ann a strength and a name that no new hero would have, so finding them on another
    // record proves the copy.
    party.GetHeroes()[0].stats.strength = 42.0f;
    party.GetHeroes()[0].name = "Ann the Bold";
    players.Add(1).party = &party;
    // A hero joins, one leaves, the newcomer takes Ann's statistics and
    // name; commands for a player or a hero that is not there change nothing.
    ASSERT_EQ(map.LoadText("WorldScript( AddUnitToParty( 1, \"cid\", \"Hero\" )\n"
                           "RemoveUnitFromParty( 1, \"bob\" )\n"
                           "CopyStats( 1, \"ann\", \"cid\" )\n"
                           "CopyStats( 1, \"ann\", \"nobody\" )\n"
                           "AddUnitToParty( 2, \"dan\", \"Hero\" ) )"),
              1);
    world->WorldTick(true);
    // The party goes from ann and bob to three with cid, then to two when bob leaves, which moves
    // cid to place 1. Had dan's command for the unknown player 2 reached this party, there would
    // be three.
    ASSERT_EQ(party.GetHeroes().size(), 2u);
    EXPECT_EQ(party.GetHeroes()[0].objectName, "ann");
    const CHeroRecord& cid = party.GetHeroes()[1];
    EXPECT_EQ(cid.objectName, "cid");
    // AddUnitToParty fills in the id from the object name, the same step the test does by hand for
    // heroes it adds itself.
    EXPECT_EQ(cid.unitId, NameToObjectId("cid"));
    EXPECT_EQ(cid.unitType, "Hero");
    EXPECT_EQ(cid.stats.strength, 42.0f);
    EXPECT_EQ(cid.name, "Ann the Bold");
}

TEST_F(ScriptUnitsTest, TheLeaderWhatTheFirstPlayerSeesAndDangerComeFromThePlayers) {
    CScript& map = OpenGameZone();
    CParty party;
    party.Init();
    party.AddHero("ann", "Hero", "ann");
    FakePlayer& first = players.Add(0);
    first.party = &party;
    // The level the fake player reports is what the danger commands ask for: at 2 the player is in
    // danger and not safe.
    first.alarmLevel = 2;
    ASSERT_EQ(map.LoadText("WorldScript( AddUnitToServer( \"ann\", \"Hero\", \"Ann\", 20, 20, 0 )\n"
                           "AddUnitToServer( \"bob\", \"Hero\", \"Bob\", 30, 30, 0 ) )"),
              1);
    world->WorldTick(true);
    // IsUnitVisible is answered from the first player's visible set. Bob exists in the world as
    // well but is left out of it, so merely existing is not enough.
    first.visible = {NameToObjectId("ann")};

    map.Reset();
    ASSERT_EQ(map.LoadText("GlobalVars( leaderX : float, annSeen : float, bobSeen : float, danger : float,\n"
                           "  safety : float, movedX : float, movedY : float, science : float )\n"
                           "WorldScript( leaderX = GetX( GetLeader( ) )\n"
                           "annSeen = IsUnitVisible( GetObjectByName( \"ann\" ) )\n"
                           "bobSeen = IsUnitVisible( GetObjectByName( \"bob\" ) )\n"
                           "danger = IsPlayerInDanger( 0 ) safety = IsPlayerInSafety( 0 )\n"
                           "SetCP( GetObjectByName( \"bob\" ), 24, 26, 0 )\n"
                           "movedX = GetX( GetObjectByName( \"bob\" ) ) movedY = GetY( GetObjectByName( \"bob\" ) )\n"
                           "SetScience( GetObject( 102 ), 3, 4, 1, 0, 1, 0 ) )"),
              1);
    world->WorldTick(true);
    const auto value = [&map](const char* name) { return ScriptGlobal(map, name); };
    // Outside network games the leader is the first player's first hero.
    EXPECT_NEAR(value("leaderX"), 20.0f, 0.5f);
    EXPECT_EQ(value("annSeen"), 1.0f);
    EXPECT_EQ(value("bobSeen"), 0.0f);
    EXPECT_EQ(value("danger"), 1.0f);
    EXPECT_EQ(value("safety"), 0.0f);
    // SetCP moves bob within the tick, and the script reads the new place in the very next
    // statement.
    EXPECT_NEAR(value("movedX"), 24.0f, 0.01f);
    EXPECT_NEAR(value("movedY"), 26.0f, 0.01f);
    // The lever demands the science given: flags of the nonzero four, then
    // the two numbers.
    IWorldObject* lever = world->GetObjectById(102);
    ASSERT_NE(lever, nullptr);
    auto* found = dynamic_cast<CLeverObject*>(lever->GetMapObject());
    ASSERT_NE(found, nullptr);
    // The last four arguments 1, 0, 1, 0 set bit 0 and bit 2, giving 1 + 4 = 5. The two numbers
    // before them, 3 and 4, become the value and the level.
    EXPECT_EQ(found->requirement.flags, 0x5);
    EXPECT_EQ(found->requirement.value, 3);
    EXPECT_EQ(found->requirement.level, 4);
}

TEST_F(ScriptUnitsTest, SkillAndAttributeRaisesReachTheUnitsStatistics) {
    CScript& map = OpenGameZone();
    ASSERT_EQ(map.LoadText("WorldScript( AddUnitToServer( \"scout\", \"Hero\", \"Scout\", 20, 20, 0 ) )"), 1);
    world->WorldTick(true);
    IWorldObject* object = world->GetObjectById(NameToObjectId("scout"));
    ASSERT_NE(object, nullptr);
    auto* unit = dynamic_cast<CUnit*>(object->GetMapObject());
    ASSERT_NE(unit, nullptr);
    const auto image = unitstatswriter::StatsImage(unitstatswriter::WholeBody());
    CUnitStats stats;
    ASSERT_TRUE(stats.LoadImage(image.data(), image.size()));
    unit->SetUnitStats(stats);
    // A copy and not a reference, taken after the statistics are set. A reference would follow the
    // raises and compare the new numbers with themselves.
    const CUnitStats before = unit->GetUnitStats();

    // Skill names in any case; a name that is no skill raises nothing.
    map.Reset();
    ASSERT_EQ(map.LoadText("WorldScript( GiveSkill( GetObjectByName( \"scout\" ), \"MELEE\", 5 )\n"
                           "GiveSkill( GetObjectByName( \"scout\" ), \"Science\", 2 )\n"
                           "GiveSkill( GetObjectByName( \"scout\" ), \"cooking\", 9 )\n"
                           "GiveStrength( GetObjectByName( \"scout\" ), 3 )\n"
                           "GiveIntelligence( GetObjectByName( \"scout\" ), 1 ) )"),
              1);
    world->WorldTick(true);
    const CUnitStats& after = unit->GetUnitStats();
    // "MELEE" raises the first combat skill and "Science" the first action skill. The loop then
    // checks that the other combat skills stayed the same, so neither the unknown "cooking" nor a
    // wrong index raised one of them.
    EXPECT_EQ(after.combatSkills[0], before.combatSkills[0] + 5);
    EXPECT_EQ(after.actionSkills[0], before.actionSkills[0] + 2);
    for (int i = 1; i < kCombatSkills; ++i)
        EXPECT_EQ(after.combatSkills[i], before.combatSkills[i]) << i;
    // The raises go into the base values. Dexterity was not named in the script and shows that the
    // attributes are raised one by one.
    EXPECT_EQ(after.strengthBase, before.strengthBase + 3.0f);
    EXPECT_EQ(after.dexterityBase, before.dexterityBase);
    EXPECT_EQ(after.intelligenceBase, before.intelligenceBase + 1.0f);
}

TEST_F(ScriptUnitsTest, ScriptsCastSpellsAtPointsAndUnitsWithNoCaster) {
    CScript& map = OpenGameZone();
    // A point spell, a unit spell, a unit spell at no object and a spell
    // the spell works cannot build.
    ASSERT_EQ(map.LoadText("WorldScript( AddUnitToServer( \"scout\", \"Hero\", \"Scout\", 20, 24, 0 )\n"
                           "CastSpellPoint( \"fb{ra}\", 1, 2, 30, 40 )\n"
                           "CastSpellUnit( \"ha\", 5, 6, GetObjectByName( \"scout\" ) )\n"
                           "CastSpellUnit( \"co\", 5, 6, GetObject( 99999 ) ) )"),
              1);
    world->WorldTick(true);
    IWorldObject* scout = world->GetObjectById(NameToObjectId("scout"));
    ASSERT_NE(scout, nullptr);
    // Each built spell is cast once and given back; nothing is asked for
    // a target that is not there.
    EXPECT_EQ(spells.asked, (std::vector<std::string>{"fb{ra}", "ha"}));
    ASSERT_EQ(spells.applications.size(), 2u);
    EXPECT_EQ(spells.releasedSpells, 2);
    const SpellApplication& atPoint = spells.applications[0];
    // A point spell has no target object, which the application holds as -1, and it carries the
    // point from the script. A unit spell carries the unit's id and takes its point from the
    // unit's position.
    EXPECT_EQ(atPoint.target, -1);
    EXPECT_EQ(atPoint.origin.x, 1.0f);
    EXPECT_EQ(atPoint.origin.y, 2.0f);
    EXPECT_EQ(atPoint.point.x, 30.0f);
    EXPECT_EQ(atPoint.point.y, 40.0f);
    // The unit spell goes to the unit where it stands.
    const SpellApplication& atUnit = spells.applications[1];
    EXPECT_EQ(atUnit.target, scout->GetId());
    EXPECT_EQ(atUnit.origin.x, 5.0f);
    EXPECT_EQ(atUnit.origin.y, 6.0f);
    const Vector3 at = scout->GetMapObject()->GetPosition();
    EXPECT_EQ(atUnit.point.x, at.x);
    EXPECT_EQ(atUnit.point.y, at.y);
    EXPECT_NEAR(at.x, 20.0f, 0.5f);

    // A descriptor that builds nothing casts nothing.
    spells.makesSpells = false;
    map.Reset();
    ASSERT_EQ(map.LoadText("WorldScript( CastSpellPoint( \"nonsense\", 1, 2, 3, 4 ) )"), 1);
    world->WorldTick(true);
    // The descriptor was asked for, so the command did run, but the counts of casts and released
    // spells stay at 2: with no spell built there is nothing to cast or to give back.
    EXPECT_EQ(spells.asked.back(), "nonsense");
    EXPECT_EQ(spells.applications.size(), 2u);
    EXPECT_EQ(spells.releasedSpells, 2);
}

TEST_F(ScriptUnitsTest, PlayerSeeGathersWhatSpellsRevealedThePlayersUnitsAndWhatTheySee) {
    CScript& map = OpenGameZone();
    ASSERT_EQ(map.LoadText("WorldScript( AddUnitToServer( \"ann\", \"Hero\", \"Ann\", 20, 20, 0 )\n"
                           "AddUnitToServer( \"bob\", \"Hero\", \"Bob\", 30, 30, 0 )\n"
                           "AddUnitToServer( \"cid\", \"Hero\", \"Cid\", 40, 40, 0 ) )"),
              1);
    world->WorldTick(true);
    // Looks a unit up by name and gives null when the name is missing or is no unit.
    const auto unitOf = [this](const char* name) {
        IWorldObject* object = world->GetObjectById(NameToObjectId(name));
        return object ? dynamic_cast<CUnit*>(object->GetMapObject()) : nullptr;
    };
    CUnit* ann = unitOf("ann");
    CUnit* cid = unitOf("cid");
    ASSERT_NE(ann, nullptr);
    ASSERT_NE(cid, nullptr);
    ASSERT_NE(ann->GetPerceptionRecord(), nullptr);
    // Ann is player 1's and sees cid; a spell revealed the lever, and an
    // object that has left the world.
    ann->GetPerceptionRecord()->seen.emplace_back(cid);
    FakePlayer& seat = players.Add(1);
    // The three sources are filled separately: ann is the player's own unit, cid is in her
    // perception record, and the lever is in the revealed list together with an id that no object
    // has.
    seat.units = {ann->GetKey()};
    seat.revealed = {102, 777777};

    map.Reset();
    ASSERT_EQ(map.LoadText("GlobalVars( n : float, hasAnn : float, hasBob : float, hasCid : float,\n"
                           "  hasLever : float, nobody : float )\n"
                           "WorldScript( n = GroupSize( PlayerSee( 1 ) )\n"
                           "hasAnn = GroupHas( PlayerSee( 1 ), GetObjectByName( \"ann\" ) )\n"
                           "hasBob = GroupHas( PlayerSee( 1 ), GetObjectByName( \"bob\" ) )\n"
                           "hasCid = GroupHas( PlayerSee( 1 ), GetObjectByName( \"cid\" ) )\n"
                           "hasLever = GroupHas( PlayerSee( 1 ), GetObject( 102 ) )\n"
                           "nobody = GroupSize( PlayerSee( 5 ) ) )"),
              1);
    world->WorldTick(true);
    const auto value = [&map](const char* name) { return ScriptGlobal(map, name); };
    // The three are ann, cid and the lever. The revealed id 777777 has no object and is left out,
    // and bob is in none of the sources.
    EXPECT_EQ(value("n"), 3.0f);
    EXPECT_EQ(value("hasAnn"), 1.0f);
    EXPECT_EQ(value("hasBob"), 0.0f);
    EXPECT_EQ(value("hasCid"), 1.0f);
    EXPECT_EQ(value("hasLever"), 1.0f);
    EXPECT_EQ(value("nobody"), 0.0f);
    // The record refers to cid, so it is emptied while both units still exist, before the
    // tear-down takes the world apart.
    ann->GetPerceptionRecord()->seen.clear();
}

// RemoveQuestItem takes the first quest item of that number from the unit's
// backpack; a quick item whose own value happens to be that number stays.
TEST_F(ScriptUnitsTest, RemoveQuestItemTakesOnlyAQuestItemOfThatNumber) {
    // The items database is program-wide. It has to be filled before any item is made by name, and
    // it is cleared at the end so that later tests do not find these items.
    const auto itemsImage = gamedatatest::SampleItemsImage();
    ASSERT_TRUE(GetItemsDatabase().ReadImage(itemsImage.data(), itemsImage.size()));
    CScript& map = OpenGameZone();
    ASSERT_EQ(map.LoadText("WorldScript( AddUnitToServer( \"ann\", \"Hero\", \"Ann\", 20.25, 20.25, 0 ) )"), 1);
    world->WorldTick(true);
    IWorldObject* found = world->GetObjectById(NameToObjectId("ann"));
    auto* ann = found ? dynamic_cast<CUnit*>(found->GetMapObject()) : nullptr;
    ASSERT_NE(ann, nullptr);
    // The world makes its items as the program's does.
    CMapItemFactory factory(*world->GetItemManager());
    // This is a copy of the world's links, so a change to it takes effect only when it is handed
    // back through SetLinks.
    WorldServerLinks links = world->GetLinks();
    links.items = &factory;
    world->SetLinks(links);
    // The amulet's quest number is 42; the potion's own value is made 42 too.
    auto* potion = dynamic_cast<CItemQuick*>(world->GetItemManager()->CreateItem("potion"));
    ASSERT_NE(potion, nullptr);
    potion->quickValue = 42;
    ann->AddToBackpack(static_cast<CBaseObject*>(potion));
    // Gives up the reference this test got from CreateItem; the backpack keeps the potion alive
    // from here on.
    potion->Release();

    map.Reset();
    // Two amulets join the potion. Number 41 matches nothing, and 42.9 is cut to 42 and takes one
    // amulet, leaving the potion and one amulet. Rounding to 43 would have left all three, and
    // matching the potion's value would have taken the wrong item.
    ASSERT_EQ(map.LoadText("WorldScript( GiveUnitQuestItem( GetObjectByName( \"ann\" ), \"amulet\" )\n"
                           "GiveUnitQuestItem( GetObjectByName( \"ann\" ), \"amulet\" )\n"
                           "RemoveQuestItem( GetObjectByName( \"ann\" ), 41 )\n"
                           "RemoveQuestItem( GetObjectByName( \"ann\" ), 42.9 ) )"),
              1);
    world->WorldTick(true);
    std::vector<int> classes;
    for (IUnitItem* held : ann->GetBackpack()) {
        // An entry with no item behind it is noted as -1, so it would fail the comparison below
        // and not be passed over.
        CItem* item = LinkedItem(held);
        classes.push_back(item ? item->GetClassCode() : -1);
    }
    EXPECT_EQ(classes, (std::vector<int>{CItemQuick::kClassCode, CItemQuest::kClassCode}));
    links.items = nullptr;
    world->SetLinks(links);
    GetItemsDatabase().Clear();
}

TEST_F(ScriptUnitsTest, AnObjectMovedOntoAUnitItBoxesInPushesItToAFreePlaceUnlessMovedFast) {
    struct Case {
        const char* command;
        bool pushed;
    };
    const Case cases[] = {{"SetCP", true}, {"SetCPFast", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The zone is opened anew for each case, so the tiles closed and the objects moved by the
        // first case do not carry over into the second.
        CScript& map = OpenGameZone();
        ASSERT_EQ(map.LoadText("WorldScript( AddUnitToServer( \"ann\", \"Hero\", \"Ann\", 20.25, 20.25, 0 ) )"), 1);
        world->WorldTick(true);
        IWorldObject* found = world->GetObjectById(NameToObjectId("ann"));
        CMapObject* ann = found ? found->GetMapObject() : nullptr;
        ASSERT_NE(ann, nullptr);
        CAIMap* ai = world->GetLoadedOwnAIMap();
        ASSERT_NE(ai, nullptr);
        // No tile around ann is open any more.
        const Vector3 start = ann->GetLocalPosition();
        // Turns ann's position into tile numbers. The same numbers are used below for the moved
        // object, which is sent to exactly this position.
        int tx = 0, ty = 0;
        ASSERT_TRUE(ai->TileInside(start.x, start.y, tx, ty));
        // Closes the block of three by three tiles with ann's own in the middle. The assert after
        // it confirms that she really is boxed in, without which neither case would test anything.
        for (int y = ty - 1; y <= ty + 1; ++y)
            for (int x = tx - 1; x <= tx + 1; ++x)
                ai->Tile(x, y).layers = 0;
        ASSERT_FALSE(ai->HasOpenNeighbour(ann));

        map.Reset();
        // The script receives the position as decimal text, so object 102 is sent to the place
        // where ann stands.
        const std::string to = std::to_string(start.x) + ", " + std::to_string(start.y);
        ASSERT_EQ(map.LoadText(std::string("WorldScript( ") + c.command + "( GetObject( 102 ), " + to + ", 0 ) )"), 1);
        world->WorldTick(true);
        const Vector3 at = ann->GetLocalPosition();
        // The straight distance from the place noted before the move. It must be exactly 0 after
        // the fast command, which leaves ann where she is even though she is still boxed in.
        const float moved = std::hypot(at.x - start.x, at.y - start.y);
        if (c.pushed) {
            EXPECT_GT(moved, 0.5f) << "ann stands on a free tile beyond the boxed ones";
            EXPECT_TRUE(ai->HasOpenNeighbour(ann));
        } else {
            EXPECT_EQ(moved, 0.0f);
        }
        // Ann is back in the grid either way, and the moved object's
        // footprint lies where it now stands, fast or not.
        EXPECT_GE(ann->GetGridTileX(), 0);
        // Object 102 is looked up again by id after the tick. Its tile must now be ann's old one,
        // and its footprint flag shows that it was put back on the grid there.
        CMapObject* moved102 = world->GetObjectById(102)->GetMapObject();
        EXPECT_EQ(moved102->GetGridTileX(), tx);
        EXPECT_EQ(moved102->GetGridTileY(), ty);
        EXPECT_NE(moved102->GetFlags() & kMapObjectFootprint, 0);
    }
}

