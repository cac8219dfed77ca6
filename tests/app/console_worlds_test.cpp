// The console commands that reach the worlds, run against a real server world
// serving the sample zone and the client world of the same process, through
// the facades the program installs: party variables listed, loaded and given,
// traffic logs, debug displays, rates, disconnecting, hosting and joining
// requests, and the requests a network game posts to its server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/error_report.h"
#include "foundation/text_manager.h"
#include "mapobjects/map_object.h"
#include "mapobjects/map_object_manager.h"
#include "models/figure_manager.h"
#include "net/net_environment.h"
#include "players/party.h"
#include "players/player.h"
#include "served_world_fixture.h"
#include "services/app_fakes.h"
#include "services/console_commands.h"
#include "services/debug_info.h"
#include "services/settings.h"
#include "test_support.h"
#include "units/unit_prototype_source.h"
#include "units/units_database.h"
#include "world/saved_games.h"
#include "world/world_client.h"
#include "world/world_facades.h"
#include "world/world_map_list.h"
#include "world/world_players.h"
#include "world/world_server.h"
#include "writers/figure_writer.h"
#include "writers/message_base_writer.h"
#include "writers/res_writer.h"
#include "writers/sample_materials.h"
#include "writers/sample_textures.h"
#include "writers/units_db_writer.h"
#include "writers/zone_writer.h"

namespace {

namespace fs = std::filesystem;
using testing::NiceMock;

// Sessions that record what the flow posts; alive on request.
struct PostingSessions : IGameFlowSessions {
    // Stands for a running network game; the tests flip the flag to move the flow and the facades
    // between single-player and network behaviour.
    bool IsClientAlive() override { return alive; }
    void PostRequest(int code, const std::string& text) override {
        // A post is kept as the code, a space and the text, so code 2 with "bram" reads "2 bram"
        // and one string compare checks both.
        posts.push_back(std::to_string(code) + " " + text);
    }
    bool alive = false;
    std::vector<std::string> posts;
};

// Adds a logged-in client world, a game flow and the three console facades to the served world of
// the base fixture. SetUp installs the facades in the process-wide console, so a test types a line
// with Run and then looks at the server's party, the client's party, the flow or the posted
// requests for its effect.
class ConsoleWorldsTest : public ServedWorldFixture {
protected:
    void SetUp() override {
        ServedWorldFixture::SetUp();
        // A failed ASSERT leaves only the function it stands in, so a failure in the base SetUp
        // has to be asked for here before world_ is used.
        if (HasFatalFailure())
            return;
        ASSERT_EQ(world_->NewZone("zone1.mpr", "zone1.mob", "zone1"), 1) << world_->GetZoneError();
        world_->SetMode(1);
        world_->SetZoneType(kZoneCommandLine);
        world_->SetZoneValid(true);
        client_ = std::make_unique<CWorldClient>();
        client_->SetPrototypes(&clientPrototypes_);
        ASSERT_EQ(client_->Init(), 1);
        client_->ConnectLocal(*world_->GetLocalLinkFactory());
        // Logging in takes several exchanges between the two sides, so both run twelve ticks
        // before the login is asserted. The tests count on it: they use player 0 and the local
        // player without further checks.
        for (int tick = 0; tick < 12; ++tick)
            Tick();
        ASSERT_TRUE(client_->IsLoggedIn()) << Logs();

        flow_ = std::make_unique<CGameFlow>(*world_, players_->GetGameData(), mapList_, PlatformSaveFiles(),
                                            shell_);
        flow_->SetSessions(sessions_);
        shell_.client = client_.get();
        serverFacade_ = std::make_unique<CWorldServerFacade>(*world_);
        clientFacade_ = std::make_unique<CWorldClientFacade>(*client_);
        // The facade gets a function and not the pointer, so each call reads what flow_ holds at
        // that moment, null included.
        appFacade_ = std::make_unique<CWorldAppFacade>(*world_, *client_, [this] { return flow_.get(); });
        SetInterfaceHost(&host_);
        // The console commands outlive the fixture; the targets found here go back in TearDown so
        // that no later test reaches this fixture's facades.
        saved_ = GetConsoleCommands().GetTargets();
        ConsoleTargets targets;
        targets.server = serverFacade_.get();
        targets.client = clientFacade_.get();
        targets.app = appFacade_.get();
        GetConsoleCommands().SetTargets(targets);
        GetConsoleCommands().ExecuteLine("anvilheart");
        host_.texts.clear();
        // Both rates are process-wide and the rate test changes them, so the values found here are
        // put back in TearDown.
        savedRate_ = GetInternetConnectionRate();
        savedLocalRate_ = GetLocalConnectionRate();
    }
    void TearDown() override {
        SetInternetConnectionRate(savedRate_);
        SetLocalConnectionRate(savedLocalRate_);
        // The globals let go of the facades and the host first, then the flow and the client go,
        // and the server world they were connected to goes last, in the base TearDown.
        GetConsoleCommands().SetTargets(saved_);
        SetInterfaceHost(nullptr);
        flow_.reset();
        client_.reset();
        ServedWorldFixture::TearDown();
    }
    void Tick() {
        // The server runs first, so what the client writes in its segment waits for the server
        // segment of the next Tick. Tests allow several ticks for a round trip.
        world_->Segment();
        client_->Segment();
    }
    // Returns just the texts this one line made the host show: older ones are cleared before, and
    // the swap leaves the host empty after. An empty result means the command said nothing.
    std::vector<std::string> Run(const std::string& line) {
        host_.texts.clear();
        GetConsoleCommands().ExecuteLine(line);
        std::vector<std::string> out;
        out.swap(host_.texts);
        return out;
    }
    // The server's own copy of player 0's party, not the client's. It is there once the login in
    // SetUp has passed.
    CParty& ServerParty() { return *world_->FindPlayer(0)->GetParty(); }
    CPlayer& ServerPlayer() { return players_->FindEntry(0)->GetPlayer(); }

    std::unique_ptr<CWorldClient> client_;
    CWorldMapList mapList_;
    // The program's flow closes the client world's link the same way.
    struct Shell : IGameFlowShell {
        // Not owned: it points at client_ and is set in SetUp before any command can ask for a
        // disconnect.
        CWorldClient* client = nullptr;
        void DisconnectClient() override { client->Disconnect(); }
    } shell_;
    PostingSessions sessions_;
    std::unique_ptr<CGameFlow> flow_;
    std::unique_ptr<CWorldServerFacade> serverFacade_;
    std::unique_ptr<CWorldClientFacade> clientFacade_;
    std::unique_ptr<CWorldAppFacade> appFacade_;
    // NiceMock keeps gmock quiet about host calls for which no expectation was set.
    NiceMock<FakeInterfaceHost> host_;
    ConsoleTargets saved_;
    int savedRate_ = 0;
    int savedLocalRate_ = 0;
};

// Follows the same variables through the console, a dump file, the server's party and the client's
// copy, and ends with the switch to a network game.
TEST_F(ConsoleWorldsTest, PartyVariablesAreListedLoadedAndGivenThroughTheServer) {
    ServerParty().GetVariables().Set("q.bridge", 2.0f);
    ServerParty().GetVariables().Set("gtime", 4.5f);
    const std::vector<std::string> listed = Run("listvar 0");
    // Whole numbers are listed without decimals: 2.0 gives "q.bridge = 2" while 4.5 keeps its
    // fraction.
    EXPECT_NE(std::find(listed.begin(), listed.end(), "q.bridge = 2\n"), listed.end()) << listed.size();
    EXPECT_NE(std::find(listed.begin(), listed.end(), "gtime = 4.5\n"), listed.end());
    // Player 0 is the one player who has joined, so number 3 finds nobody.
    EXPECT_EQ(Run("listvar 3"), std::vector<std::string>{"Wrong player number\n"});

    // Dumped to a file and loaded back into a changed party.
    const std::string dump = dir_.file("vars.txt");
    Run("listvar 0 " + dump);
    std::ifstream in(dump);
    std::stringstream text;
    text << in.rdbuf();
    // The file puts a bare space between name and value, where the listing on screen has " = ".
    EXPECT_NE(text.str().find("q.bridge 2\n"), std::string::npos) << text.str();
    // With 7 in the party, the 2 read after the load can have come only from the file.
    ServerParty().GetVariables().Set("q.bridge", 7.0f);
    EXPECT_TRUE(Run("loadvar 0 " + dump).empty());
    EXPECT_EQ(ServerParty().GetVariables().Get("q.bridge"), 2.0f);
    EXPECT_EQ(Run("loadvar 2 " + dump), std::vector<std::string>{"Wrong player number\n"});

    // Money goes to the party and down to the client.
    const std::int32_t money = ServerParty().GetMoney();
    EXPECT_TRUE(Run("give 0 money 50").empty());
    EXPECT_EQ(ServerParty().GetMoney(), money + 50);
    // An unknown kind gets an answer and gives nothing; the client's total below is still up by
    // exactly 50.
    EXPECT_EQ(Run("give 0 gems 5"), std::vector<std::string>{"Give what?\n"});
    for (int tick = 0; tick < 6; ++tick)
        Tick();
    EXPECT_EQ(client_->GetLocalPlayer()->GetParty().GetMoney(), money + 50) << Logs();
    // The value loaded on the server has reached the client too, not only the money.
    EXPECT_EQ(client_->GetLocalPlayer()->GetParty().GetVariables().Get("q.bridge"), 2.0f);

    // A network game lists the local party (the client facade); the
    // developer commands themselves are not run then.
    client_->GetLocalPlayer()->GetParty().GetVariables().Set("q.local", 9.0f);
    PartyVariables local;
    ASSERT_TRUE(clientFacade_->GetLocalPartyVariables(local));
    EXPECT_NE(std::find(local.begin(), local.end(), std::pair<std::string, float>("q.local", 9.0f)),
              local.end());
    // The same line listed variables earlier in this test; with a session alive it prints nothing.
    sessions_.alive = true;
    EXPECT_TRUE(Run("listvar 0").empty());
}

TEST_F(ConsoleWorldsTest, TrafficLogsDisplaysAndRatesReachTheirTargets) {
    struct Case {
        const char* line;
        int server;
        int client;
    };
    // The cases build on each other, as each line changes one side and leaves the other as it was:
    // server/client go 1/0, 1/1, 0/1, 0/0. The third also shows that case does not matter.
    for (const Case& c : {Case{"net server 1", 1, 0}, Case{"net client 1", 1, 1}, Case{"NET SERVER 0", 0, 1},
                          Case{"net client 0", 0, 0}}) {
        Run(c.line);
        EXPECT_EQ(ServerPlayer().traceSizes, c.server) << c.line;
        EXPECT_EQ(client_->GetLocalPlayer()->traceSizes, c.client) << c.line;
    }

    struct Display {
        const char* item;
        DebugDisplay display;
        const char* row;
    };
    // Each entry ties the word typed after "show" to its display flag and to a row that display
    // adds to the debug information.
    const Display displays[] = {{"fps", DebugDisplay::Fps, "Client tick"},
                                {"render_info", DebugDisplay::RenderInfo, "Loaded map"},
                                {"managers", DebugDisplay::Managers, "Client objects"},
                                {"world_data", DebugDisplay::WorldData, "Zone"}};
    for (const Display& d : displays) {
        SCOPED_TRACE(d.item);
        Run(std::string("show ") + d.item + " on");
        EXPECT_TRUE(clientFacade_->IsDebugDisplayOn(d.display));
        // The row is looked for after an update, but "off" further down must remove it at once,
        // with no update in between.
        clientFacade_->UpdateDebugDisplays();
        EXPECT_EQ(GetDebugInfo().GetEntries().count(d.row), 1u);
        Run(std::string("show ") + d.item + " off");
        EXPECT_FALSE(clientFacade_->IsDebugDisplayOn(d.display));
        EXPECT_EQ(GetDebugInfo().GetEntries().count(d.row), 0u);
    }
    EXPECT_EQ(GetDebugInfo().GetEntries().count("Zone"), 0u);

    // A rate of -1 marks the side that the line does not set and the loop does not check.
    struct Rate {
        const char* line;
        int internet;
        int local;
    };
    // Rates are held within limits: 100 is raised to 500 and 1000000 cut to 100000. The local rate
    // has the same floor, so 1 becomes 500, while 2000 passes unchanged.
    for (const Rate& r : {Rate{"rate 100", 500, -1}, Rate{"rate 1000000", 100000, -1},
                          Rate{"localrate 2000", -1, 2000}, Rate{"localrate 1", -1, 500}}) {
        Run(r.line);
        if (r.internet >= 0) {
            EXPECT_EQ(GetInternetConnectionRate(), r.internet) << r.line;
        }
        if (r.local >= 0) {
            EXPECT_EQ(GetLocalConnectionRate(), r.local) << r.line;
        }
    }
}

TEST_F(ConsoleWorldsTest, NetworkRequestsGoThroughTheGameFlow) {
    // (The test's units database has no "Human Hero": the party says so.)
    const std::vector<std::string> started = Run("server mp1");
    // Stops the test here if nothing was printed, as started[0] on an empty vector is undefined.
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started[0], "Starting up a server\n");
    EXPECT_EQ(flow_->GetRequest(), kFlowHost);
    EXPECT_EQ(flow_->GetRequestName(), "mp1");
    Run("join 127.0.0.1:8888");
    // The flow is not updated in between, so the join simply replaces the host request still
    // waiting there.
    EXPECT_EQ(flow_->GetRequest(), kFlowJoin);
    EXPECT_EQ(flow_->GetRequestName(), "127.0.0.1:8888");

    // Kicks, bans and zone requests are posted only in a network game.
    struct Case {
        const char* line;
        const char* post;
    };
    // The names arrive in lower case and without quotes, and quotes hold two words together as one
    // name. A kick is posted as code 2, a ban as code 3.
    const Case cases[] = {
        {"kick \"Bram\"", "2 bram"}, {"ban Bram", "3 bram"}, {"KICK \"two words\"", "2 two words"}};
    for (const Case& c : cases)
        Run(c.line);
    // The first pass ran all three lines with no session alive; the same lines must post in the
    // second pass.
    EXPECT_TRUE(sessions_.posts.empty());
    sessions_.alive = true;
    for (const Case& c : cases) {
        sessions_.posts.clear();
        Run(c.line);
        EXPECT_EQ(sessions_.posts, std::vector<std::string>{c.post}) << c.line;
    }
    sessions_.alive = false;

    // "disconnect" closes the local player's link.
    CMessageLink* link = client_->GetLocalPlayer()->GetLink();
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->IsConnected());
    Run("disconnect");
    // The link is fetched again because the disconnect may have dropped it; no link and a closed
    // link both count as disconnected.
    link = client_->GetLocalPlayer()->GetLink();
    EXPECT_TRUE(link == nullptr || !link->IsConnected());
}

// Each variable is set on one side only, so its value tells which party was read: the server's in
// single player, the local client's in a network game.
TEST_F(ConsoleWorldsTest, TheAppFacadeReadsThePartyOfTheGameKind) {
    ServerParty().GetVariables().Set("q.server", 1.0f);
    client_->GetLocalPlayer()->GetParty().GetVariables().Set("q.client", 2.0f);
    struct Case {
        bool network;
        const char* name;
        float value;
    };
    for (const Case& c : {Case{false, "q.server", 1.0f}, Case{false, "q.client", 0.0f},
                          Case{true, "q.client", 2.0f}, Case{true, "q.server", 0.0f}}) {
        sessions_.alive = c.network;
        EXPECT_EQ(appFacade_->GetVar(c.name), c.value) << c.name << " " << c.network;
        std::map<std::string, float> copied;
        appFacade_->CopyVars("q.", copied);
        // A missing variable reads as 0 and is not copied, so the expected value also tells
        // whether the name should be in the map.
        EXPECT_EQ(copied.count(c.name), c.value != 0.0f ? 1u : 0u);
    }
    // The server facade: negative hours change nothing; constructor record to player 0.
    const float before = serverFacade_->GetTimeOfDay();
    serverFacade_->AdvanceGameTime(-1.0f);
    EXPECT_EQ(serverFacade_->GetTimeOfDay(), before);
    serverFacade_->SetConstructorRecord(3);
    // The record number is kept as an ordinary party variable, so 3 is read back as 3.0.
    EXPECT_EQ(ServerParty().GetVariables().Get("constr.current"), 3.0f);
    appFacade_->SetPaused(true);
    EXPECT_TRUE(appFacade_->IsPaused());
    appFacade_->SetPaused(false);
    EXPECT_FALSE(appFacade_->IsPaused());
}

TEST_F(ConsoleWorldsTest, TheClientFacadeTakesThePartyToAScreenAndBackAndUsesExits) {
    int pops = 0;
    clientFacade_->SetFlow([this] { return flow_.get(); });
    // The callback counts in a local of this test, so it may run only while the test body does.
    clientFacade_->SetPopToBottom([&pops] { ++pops; });
    IWorldPlayer* player = world_->FindPlayer(0);
    ASSERT_NE(player, nullptr);

    clientFacade_->LeaveToScreen(7);
    // The facade changes its own state at once; the server's screen code follows only after the
    // ticks below.
    EXPECT_TRUE(clientFacade_->IsOnOtherScreen());
    for (int i = 0; i < 4; ++i)
        Tick();
    EXPECT_EQ(player->GetScreenCode(), 7);
    EXPECT_EQ(pops, 1);

    // Back in the world: the party goes up, then the return.
    clientFacade_->ReturnToWorld();
    EXPECT_FALSE(clientFacade_->IsOnOtherScreen());
    for (int i = 0; i < 4; ++i)
        Tick();
    EXPECT_EQ(player->GetScreenCode(), players_->GetWorldScreen());
    EXPECT_TRUE(client_->IsLoggedIn());
    // Leaving popped the screens once and coming back popped them once more.
    EXPECT_EQ(pops, 2);

    // Already in the world, a return sends nothing.
    CPlayerClient* half = client_->GetPlayerClient();
    ASSERT_NE(half, nullptr);
    // Sizes are compared with this mark and not with zero, since other bytes may already be
    // waiting to be sent.
    const int before = half->GetOutgoing().GetSize();
    clientFacade_->ReturnToWorld();
    EXPECT_EQ(half->GetOutgoing().GetSize(), before);

    // A single-player exit is message 0x03 with the index.
    clientFacade_->UseZoneExit(5);
    // No tick has run since the exit, so its message is still in the buffer: one byte of id and a
    // four-byte index, low byte first, making 5 into 05 00 00 00.
    ASSERT_EQ(half->GetOutgoing().GetSize(), before + 5);
    const std::uint8_t* bytes = half->GetOutgoing().GetBuffer() + before;
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 5), (std::vector<std::uint8_t>{0x03, 5, 0, 0, 0}));

    // While that exit is under way nothing more goes: a zone change from
    // another screen leaves the party on that screen.
    clientFacade_->LeaveToScreen(7);
    // Measured after leaving, so that whatever the leave itself wrote is not taken for a zone
    // change or an exit.
    const int left = half->GetOutgoing().GetSize();
    EXPECT_FALSE(clientFacade_->ChangeZone("gz02", 3));
    clientFacade_->UseZoneExit(6);
    EXPECT_TRUE(clientFacade_->IsOnOtherScreen());
    EXPECT_EQ(half->GetOutgoing().GetSize(), left);
    EXPECT_NE(netLog_.str().find("zone change to \"gz02\" refused: a zone change is already under way"),
              std::string::npos)
        << netLog_.str();

    // In a network game the exit is the flow's.
    clientFacade_->ReturnToWorld();
    const int written = half->GetOutgoing().GetSize();
    sessions_.alive = true;
    clientFacade_->UseZoneExit(5);
    EXPECT_EQ(half->GetOutgoing().GetSize(), written);
    EXPECT_TRUE(flow_->IsExitPending());
    // An index below or beyond the exits gives an empty name, not a failure.
    EXPECT_EQ(clientFacade_->GetExitAreaName(-1), "");
    EXPECT_EQ(clientFacade_->GetExitAreaName(1000), "");
}

// A zone change names the zone and its entry; from another screen the party
// goes back up and returns first.
TEST_F(ConsoleWorldsTest, TheClientFacadesZoneChangeTakesThePartyBackFirstFromAnotherScreen) {
    clientFacade_->SetPopToBottom([] {});
    CPlayerClient* half = client_->GetPlayerClient();
    ASSERT_NE(half, nullptr);
    // The first pass changes zone from another screen, the second from the world, where nothing
    // has to go ahead of the change.
    for (bool otherScreen : {true, false}) {
        SCOPED_TRACE(otherScreen);
        // A fresh connection for each, with nothing under way.
        client_->ConnectLocal(*world_->GetLocalLinkFactory());
        for (int tick = 0; tick < 12; ++tick)
            Tick();
        ASSERT_TRUE(client_->IsLoggedIn()) << Logs();
        // Fetched again, as the new connection may have brought another client half than the last
        // pass used.
        half = client_->GetPlayerClient();
        if (otherScreen)
            clientFacade_->LeaveToScreen(7);
        const int left = half->GetOutgoing().GetSize();
        EXPECT_TRUE(clientFacade_->ChangeZone("gz02", 3));
        EXPECT_FALSE(clientFacade_->IsOnOtherScreen());
        // The id 0x06, the zone name with its closing zero, then the entry 3 in four bytes, low
        // byte first: 1 + 5 + 4 = 10 bytes.
        const std::vector<std::uint8_t> change = {0x06, 'g', 'z', '0', '2', 0, 3, 0, 0, 0};
        const int size = half->GetOutgoing().GetSize();
        const std::uint8_t* all = half->GetOutgoing().GetBuffer();
        if (otherScreen) {
            // Room for at least two more bytes than the change: the party message that opens with
            // 0x50 and the single 0x05 of the return, which stands right before the last ten
            // bytes.
            ASSERT_GT(size, left + static_cast<int>(change.size()) + 1);
            EXPECT_EQ(all[left], 0x50);
            EXPECT_EQ(all[size - static_cast<int>(change.size()) - 1], 0x05);
        } else {
            ASSERT_EQ(size, left + static_cast<int>(change.size()));
        }
        EXPECT_EQ(std::vector<std::uint8_t>(all + size - change.size(), all + size), change);
        // Drops the unsent messages so that the ticks of the next pass do not send them.
        half->GetOutgoing().Resize(0);
    }
}

} // namespace

namespace {

TEST_F(ConsoleWorldsTest, TheServerFacadeRaisesOnlyAUnitAndOnlyToANewHeight) {
    CMapObject* unit = nullptr;
    CMapObject* other = nullptr;
    std::int32_t unitId = 0, otherId = 0;
    // Picks the first unit and the first object of another class that have a map object; the
    // sample zone must hold both, which the asserts below check.
    for (const auto& [key, object] : world_->GetObjects().GetMap()) {
        CMapObject* map = object ? object->GetMapObject() : nullptr;
        if (!map)
            continue;
        if (object->GetClassCode() == kWorldUnitClassCode && !unit)
            unit = map, unitId = key;
        else if (object->GetClassCode() != kWorldUnitClassCode && !other)
            other = map, otherId = key;
    }
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(other, nullptr);
    for (int tick = 0; tick < 3; ++tick)
        Tick();
    const std::int32_t unitMark = unit->GetLastChangeTick();
    const std::int32_t otherMark = other->GetLastChangeTick();
    // The ticks above must have carried the segment count past the old mark, or a new mark could
    // not be told from it.
    ASSERT_LT(unitMark, world_->GetSegmentCount());
    const Vector3 at = unit->GetLocalPosition();
    const Vector3 otherAt = other->GetLocalPosition();

    // The case that moves comes last, because the others compare the unit with the height and mark
    // it had before the loop.
    struct Case {
        const char* what;
        std::int32_t id;
        float z;
        bool moves;
    };
    // The unit's own height, another object and an unknown id change
    // nothing, not even a change mark; a new height moves the unit and
    // sends its position again.
    for (const Case& c : {Case{"same height", unitId, at.z, false}, Case{"not a unit", otherId, otherAt.z + 5.0f, false},
                          Case{"no object", 987654, 3.0f, false}, Case{"new height", unitId, at.z + 7.5f, true}}) {
        SCOPED_TRACE(c.what);
        serverFacade_->SetObjectHeight(c.id, c.z);
        // The other object is checked in each case, so a height meant for the unit must not reach
        // it either.
        EXPECT_EQ(other->GetLocalPosition().z, otherAt.z);
        EXPECT_EQ(other->GetLastChangeTick(), otherMark);
        if (!c.moves) {
            EXPECT_EQ(unit->GetLocalPosition().z, at.z);
            EXPECT_EQ(unit->GetLastChangeTick(), unitMark);
            continue;
        }
        EXPECT_EQ(unit->GetLocalPosition().z, c.z);
        EXPECT_EQ(unit->GetLocalPosition().x, at.x);
        EXPECT_EQ(unit->GetLocalPosition().y, at.y);
        // Bit 2 of the dirty mask is the position's part of the state; once set, the position is
        // due to be sent.
        EXPECT_NE(unit->GetStateSet().GetDirtyMask() & (1u << 2), 0u);
        // No tick runs inside the loop, so the mark must equal the present segment count exactly.
        EXPECT_EQ(unit->GetLastChangeTick(), world_->GetSegmentCount());
    }
}

} // namespace
