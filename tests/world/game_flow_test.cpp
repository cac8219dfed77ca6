// The game flow's requests over the real server world and sample zones: the
// zone switch and its types, the state file of the zone left, the database
// pack and the difficulty of network games, hosting and joining through
// recording sessions, and the files a download may write.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <fstream>

#include "foundation/text_manager.h"
#include "players/game_data.h"
#include "players/party.h"
#include "players/party_item_support.h"
#include "services/settings.h"
#include "gamedata/quests_database.h"
#include "world/hero_units_fixture.h"
#include "world/lobby_hosts.h"
#include "world/saved_games.h"
#include "world/world_fixture.h"
#include "world/world_map_list.h"
#include "world/world_server.h"
#include "foundation/random.h"
#include "writers/map_list_writer.h"
#include "writers/quests_db_writer.h"
#include "writers/sample_network_data.h"
#include "writers/text_pack_writer.h"
#include "writers/zone_writer.h"

namespace {

using namespace worldfakes;
namespace fs = std::filesystem;

// Drives CGameFlow over a real server world and sample zones while the shell and the network
// sessions record what the flow asks of them. A test sets the answers in the fields of FlowShell
// and RecordingSessions, files a request on the flow, and ProcessRequest then carries it out. The
// results are read from the recorded calls, the world, the state files under the temporary folder
// and the party preset in CGameData, which hands the party from one zone to the next. The fixtures
// build on each other: campaign and zones first, then map packs, then a real lobby in place of the
// recorded sessions.
struct FlowShell : IGameFlowShell {
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void ConsoleLog(const std::string& text) override { log.push_back(text); }
    void RunConsoleLine(const std::string& line) override { lines.push_back(line); }
    void ConnectLocalClient() override { ++localConnects; }
    bool ConnectRemoteClient() override {
        ++remoteConnects;
        return remoteWorks;
    }
    // The field starts at -1, so a flow that never sets the flag can be told from one that
    // switches it off.
    void SetClientNetworkFlag(bool on) override { networkFlag = on ? 1 : 0; }
    void ReloadDatabases(const std::string& pack) override { packs.push_back(pack); }
    // Keeps the zone of the last party given and counts the calls, so a test can tell one
    // hand-over from several.
    void GiveLocalParty(const CParty& party) override { givenZone = party.GetZone(), ++partiesGiven; }
    void GetLocalTime(int& h, int& m) override { h = hours, m = minutes; }
    void RaiseZoneChange() override { ++zoneChanges; }
    void SendZoneChange(const std::string& zone, int number) override {
        zoneChangesSent.push_back(zone + " " + std::to_string(number));
    }
    CParty* GetLocalParty() override { return hasLocalParty ? &localParty : nullptr; }
    void SaveNetworkPartyFile(const CParty& party) override { savedPartyZones.push_back(party.GetZone()); }
    // An empty heroName means that no hero is chosen. Both strings are still written, but the
    // result is false and the flow falls back on its default texts.
    bool GetChosenHero(std::string& name, std::string& second) override {
        name = heroName, second = heroText;
        return !heroName.empty();
    }
    // Null until a fixture sets it. GameFlowPackTest points it at its text manager, and tests set
    // it back to null to see pack registration refused.
    CTextManager* GetTextManager() override { return textManager; }
    bool ReloadQuests(const std::string& entry) override {
        questEntries.push_back(entry);
        return true;
    }
    int GetInterfaceMode() override { return interfaceMode; }
    void StartAutoplayRecording(const std::string& file) override { recordings.push_back(file); }
    void AnnounceQuestVariable(const std::string& name, float value) override {
        // The value is cut to a whole number, so 6.0 for q.a is recorded as "q.a=6".
        announced.push_back(name + "=" + std::to_string(static_cast<int>(value)));
    }
    std::vector<std::string> messages, log, lines, packs;
    std::vector<std::string> zoneChangesSent, savedPartyZones, questEntries, announced, recordings;
    int zoneChanges = 0, interfaceMode = 0;
    bool hasLocalParty = true;
    CParty localParty;
    CTextManager* textManager = nullptr;
    std::string heroName, heroText;
    int localConnects = 0, remoteConnects = 0, partiesGiven = 0, networkFlag = -1;
    bool remoteWorks = false;
    std::string givenZone;
    int hours = 21, minutes = 30;
};

// Answers the flow's questions about the network from plain fields and records its calls as short
// strings. A test changes the fields between calls to play the part of a server, a peer or a login
// in progress.
struct RecordingSessions : IGameFlowSessions {
    bool IsServerAlive() override { return server; }
    bool IsClientAlive() override { return client; }
    // Counts down by one per question. With 3 it answers true three times and then false, and the
    // test on zero comes first so that the counter never drops below it.
    bool IsClientLoggingIn() override { return loggingIn > 0 && loggingIn--; }
    bool StartServer(const GameServerSetup& s) override {
        setups.push_back(s);
        // A hosting process has a server and its own client, so both come alive together, or
        // neither does when the port cannot be opened.
        server = client = portOpens;
        return portOpens;
    }
    // Records the address and reports success without making the client alive. A test that wants
    // the login to succeed sets client itself.
    bool ConnectClient(const std::string& address, const std::string&) override {
        addresses.push_back(address);
        return true;
    }
    void CloseSessions() override { server = client = false, ++closes; }
    // A fixed port that the published address must carry, as in ":40123 mp1".
    int GetBoundPort() override { return 40123; }
    int NetworkTick() override { return ++ticks; }
    int GetStartIndex() override { return startIndex; }
    void PublishPair(const std::string& address, const std::string& zone) override {
        pairs.push_back(address + " " + zone);
    }
    void SendNotice(int kind, const std::string& zone) override {
        notices.push_back(std::to_string(kind) + " " + zone);
    }
    std::string GetQuestName() override { return quest; }
    bool GetPublishedPair(std::string& address, std::string& zone) override {
        address = pairAddress, zone = pairZone;
        return pairAlive;
    }
    void WithdrawPair() override { ++withdrawals; }
    int GetProfileState() override { return profileState; }
    // The state is stored as well as recorded, so that GetProfileState answers what the flow last
    // set.
    void SetProfileState(int state) override { profileStates.push_back(profileState = state); }
    void SetProfileTexts(const std::string& name, const std::string& second) override {
        profileTexts = name + "/" + second;
    }
    bool IsPublishedPairAlive() override { return pairAlive; }
    bool IsClientPeerAlive() override { return peerAlive; }
    int GetPlayerCount() override { return playerCount; }
    void SetPeerLinksState(int state) override { linkStates.push_back(state); }
    // Starting a client session of its own ends the server role. The client flag stays as the test
    // set it.
    void StartClientSession() override { server = false, ++freshClients; }
    // Only the size of the bytes is kept, after the name and a space. WithdrawMapPack relies on
    // that form to find the entry again.
    void PublishFile(const std::string& name, const std::string& bytes) override {
        published.push_back(name + " " + std::to_string(bytes.size()));
    }
    void PostRequest(int code, const std::string& text) override {
        requests.push_back(std::to_string(code) + " " + text);
    }
    bool WithdrawMapPack(const std::string& name) override {
        // The space after the name is part of the match, so a name that is merely the beginning of
        // a longer one is not taken for it.
        for (auto it = published.begin(); it != published.end(); ++it)
            if (it->rfind(name + " ", 0) == 0) {
                // Erasing invalidates the iterator, so the function returns at once and withdraws
                // one entry per call.
                published.erase(it);
                return true;
            }
        return false;
    }
    bool GetCampaignState(CampaignState& state) override {
        state = campaign;
        return true;
    }
    bool pairAlive = false, peerAlive = false;
    int profileState = 0, playerCount = 0, withdrawals = 0, freshClients = 0;
    std::string pairAddress, pairZone, profileTexts;
    std::vector<int> profileStates, linkStates;
    std::vector<std::string> published, requests;
    CampaignState campaign;
    bool server = false, client = false, portOpens = true;
    int loggingIn = 0, ticks = 0, closes = 0, startIndex = 0;
    std::vector<GameServerSetup> setups;
    std::vector<std::string> addresses, pairs, notices;
    std::string quest;
};

class GameFlowRequestTest : public UnitsWorldTest {
protected:
    // The order matters: the zone files and the text pack exist before the map list is parsed, and
    // the list, the game data and the settings are in place before the flow is built over them.
    void SetUp() override {
        UnitsWorldTest::SetUp();
        // Four maps serve more zones than that: the list below puts edge1 and brief1 on zone2's
        // map and gz1g on zone1's, so zone name and map name differ there.
        for (const char* zone : {"zone1", "zone2", "ZoneMainMenuNew", "mp1"})
            zonewriter::WriteSampleZone(maps, dir.path().string(), zone, 0);
        writers::MapListWriter list;
        list.Thalm("ardan", {"a", "b", "c", "d", "e"});
        list.Zone("zone1", "ardan", "game").Res("zone1", "zone1").Weather("snow");
        list.Exit("zone2", 1).Deploy(10.0f, 10.0f, 14.0f, 14.0f);
        list.Zone("zone2", "ardan", "game").Res("zone2", "zone2");
        list.Exit("zone1", 1).Deploy(20.0f, 20.0f, 24.0f, 24.0f);
        list.Zone("edge1", "ardan", "edge").Res("zone2", "zone2");
        list.Exit("zone1", 1).Deploy(20.0f, 20.0f, 24.0f, 24.0f);
        list.Zone("brief1", "ardan", "brief").Res("zone2", "zone2");
        // Where a new game's party starts.
        list.Zone("gz1g", "ardan", "game").Res("zone1", "zone1");
        // Two exits are declared here so that the hosting test can see both of them renamed.
        list.Zone("mp1", "ardan", "game").Res("mp1", "mp1");
        list.Exit("zone1", 1).Deploy(10.0f, 10.0f, 14.0f, 14.0f);
        list.Exit("edge1", 1).Deploy(20.0f, 20.0f, 24.0f, 24.0f);
        // The map list is read by entry name through the text manager, so its text first goes into
        // a pack file that is then added.
        textwriter::TextPackWriter pack;
        pack.AddEntry("map.txt", list.Text());
        pack.WriteFile(dir.file("maptexts.res"));
        ASSERT_EQ(texts.AddPack(dir.file("maptexts.res").c_str()), 1);
        ASSERT_TRUE(mapList.ParseFile(texts, "map.txt"));
        InstallPartyItems();
        RegisterGameDataArchiveClasses();
        data.Reset();
        data.AddPreset("");
        SetPresetZone("zone1");
        // The flow works on the fixture's own world, data, list and shell, so a test sees its
        // effects directly in those members.
        flow = std::make_unique<CGameFlow>(*world, data, mapList, PlatformSaveFiles(), shell);
        flow->SetSettings(settings);
        flow->SetSessions(sessions);
        shell.localParty.Init();
    }
    void TearDown() override {
        // The flow is built over the world and the game data, so it goes before the data is reset
        // and the base class takes the world down.
        flow.reset();
        data.Reset();
        // Takes back the item support that InstallPartyItems set up for this test, which would
        // otherwise outlast the fixture.
        SetPartyItemSupport(nullptr);
        UnitsWorldTest::TearDown();
    }
    // Stores a fresh party, so variables, heroes and the entry point left in the preset by an
    // earlier case are gone as well as its zone.
    void SetPresetZone(const std::string& zone) {
        CParty party;
        party.Init();
        party.SetZone(zone);
        data.StorePartyPreset(party);
    }
    // The place where leaving a zone writes its state: zone1 gives saves/current/zone1.sav under
    // the temporary folder.
    fs::path StateFile(const std::string& zone) const {
        return dir.path() / "saves" / "current" / (zone + ".sav");
    }

    CTextManager texts;
    CWorldMapList mapList;
    CGameData data;
    CSettings settings;
    FlowShell shell;
    RecordingSessions sessions;
    std::unique_ptr<CGameFlow> flow;
};

TEST_F(GameFlowRequestTest, GoingToAZoneTakesItsTypeFromItsKindOrEndsAtTheMainMenu) {
    // Here type is what the caller asks for and zoneType what the world ends up with. An empty map
    // means that no zone is loaded.
    struct Case {
        const char* name;
        int type;
        std::int32_t zoneType;
        std::int32_t mode;
        const char* map;
        const char* message;
    };
    // With kZoneNone the kind in the map list decides. The end of the game is known by its name in
    // either spelling and wins over a requested kZoneGame, and an unknown name ends at the main
    // menu even when a type was given.
    const Case cases[] = {
        {"zone1", kZoneNone, kZoneGame, 1, "zone1.mpr", nullptr},
        {"edge1", kZoneNone, kZoneEdge, 1, "zone2.mpr", nullptr},
        {"brief1", kZoneNone, kZoneBrief, 1, "zone2.mpr", nullptr},
        {"ENDOFGAME", kZoneNone, kZoneEndOfGame, 1, "", nullptr},
        {"EndOfGame", kZoneGame, kZoneEndOfGame, 1, "", nullptr},
        {"MainMenu", kZoneMainMenu, kZoneMainMenu, 4, "ZoneMainMenuNew.mpr", nullptr},
        // A name a server sent that no list knows: a message, then the main menu.
        {"nowhere", kZoneNone, kZoneMainMenu, 4, "ZoneMainMenuNew.mpr", "Zone nowhere not found"},
        {"nowhere", kZoneEdge, kZoneMainMenu, 4, "ZoneMainMenuNew.mpr", "Zone nowhere not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.messages.clear();
        // Set to 0 before the zone change, so the 1 expected for a game zone has to come from the
        // flow and not from the case before.
        settings.drawVisibleOnly = 0;
        SetPresetZone(c.name);
        flow->GoToZone(c.name, c.type);
        EXPECT_EQ(world->GetZoneType(), c.zoneType);
        EXPECT_EQ(world->GetMode(), c.mode);
        if (*c.map) {
            EXPECT_EQ(world->GetMapName(), c.map);
            EXPECT_FALSE(world->GetDynamicObjects().GetMap().empty());
        } else {
            // Nothing loaded: the zone closed, no objects.
            EXPECT_FALSE(world->IsZoneValid());
            EXPECT_TRUE(world->GetDynamicObjects().GetMap().empty());
        }
        // Of the zone types in the table, the game zone alone switches this setting on; the others
        // leave it at 0.
        EXPECT_EQ(settings.drawVisibleOnly, c.zoneType == kZoneGame ? 1 : 0);
        EXPECT_EQ(shell.networkFlag, 0);
        if (c.message) {
            EXPECT_EQ(shell.messages, std::vector<std::string>{c.message});
        } else {
            EXPECT_TRUE(shell.messages.empty()) << shell.messages.front();
        }
    }
}

TEST_F(GameFlowRequestTest, TheMainMenuRunsAtTheLocalTimeOfDay) {
    struct Case {
        int hours, minutes;
        float time;
    };
    // The minutes become a fraction of the hour: 21:30 gives 21 + 30 / 60 = 21.5, and 23:59 gives
    // 23.9833.
    for (const Case& c :
         {Case{21, 30, 21.5f}, Case{0, 0, 0.0f}, Case{6, 15, 6.25f}, Case{23, 59, 23.9833f}}) {
        shell.hours = c.hours;
        shell.minutes = c.minutes;
        // Quitting only files the request. The world changes in ProcessRequest, which also clears
        // the request.
        flow->QuitNetworkGame();
        EXPECT_EQ(flow->GetRequest(), kFlowMainMenu);
        EXPECT_GT(flow->ProcessRequest(), 0);
        EXPECT_EQ(flow->GetRequest(), kFlowNone);
        EXPECT_NEAR(world->GetTimeOfDay(), c.time, 1e-3f);
        EXPECT_EQ(world->GetMode(), 4);
    }
    // With nothing filed the answer is 0, where a request carried out gave a positive number.
    EXPECT_EQ(flow->ProcessRequest(), 0);
}

// Only zones of the campaign are asked for: the server would take any other
// name for a malformed message and let the player go.
TEST_F(GameFlowRequestTest, AZoneChangeIsAskedForOnlyForAZoneOfTheCampaign) {
    struct Case {
        const char* zone;
        bool sent;
    };
    // The path "../zone2" ends in a known name but is compared as a whole, so it is refused like
    // an unknown zone.
    for (const Case& c :
         {Case{"zone2", true}, Case{"zone9", false}, Case{"../zone2", false}, Case{"", false}}) {
        SCOPED_TRACE(c.zone);
        shell.zoneChangesSent.clear();
        shell.messages.clear();
        // This counter is not cleared between cases, so the check below compares against the value
        // before the call.
        const int raised = shell.zoneChanges;
        // The number travels unchanged behind the zone name: zone2 with 2 is recorded as "zone2
        // 2".
        flow->RequestZoneChange(c.zone, 2);
        EXPECT_EQ(shell.zoneChangesSent,
                  c.sent ? std::vector<std::string>{std::string(c.zone) + " 2"} : std::vector<std::string>{});
        EXPECT_EQ(shell.zoneChanges, raised + (c.sent ? 1 : 0));
        EXPECT_EQ(shell.messages,
                  c.sent ? std::vector<std::string>{}
                         : std::vector<std::string>{"Zone " + std::string(c.zone) + " not found"});
    }
}

// The server's answer to a zone change: the flow goes to the zone between
// ticks with the party arriving by the named entry. A zone the campaign does
// not know, or a zone state that cannot be written, leaves the party in the
// zone it left, which the local client joins again (the server let the party
// go already).
TEST_F(GameFlowRequestTest, TheServersZoneChangeTakesThePartyToTheZoneByItsEntryOrBackIntoTheOldOne) {
    struct Case {
        const char* zone;
        std::int32_t entry;
        bool blockedSaves;
        const char* zoneAfter;
        std::int32_t entryAfter;
        const char* message;
    };
    // Both failures put the party back into zone1 with entry 0. The entry named by the server
    // belongs to the zone that was not reached and must not be kept.
    const Case cases[] = {
        {"zone2", 0, false, "zone2", 0, nullptr},
        {"zone2", 2, false, "zone2", 2, nullptr},
        {"zone9", 1, false, "zone1", 0, "Zone zone9 not found"},
        {"zone2", 1, true, "zone1", 0, "zone1.sav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.entry));
        fs::remove_all(dir.path() / "saves");
        // A plain file named "saves" stands where the folder is needed, so the state of zone1
        // cannot be written.
        if (c.blockedSaves)
            std::ofstream(dir.path() / "saves") << "x";
        SetPresetZone("zone1");
        flow->GoToZone("zone1", kZoneNone);
        ASSERT_EQ(world->GetZoneName(), "zone1");
        shell.messages.clear();
        const int connects = shell.localConnects;

        // This stores the zone and the entry as a kFlowZone request. The world stays in zone1
        // until ProcessRequest runs between ticks.
        flow->FollowZoneChange(c.zone, c.entry);
        EXPECT_EQ(flow->GetRequest(), kFlowZone);
        flow->ProcessRequest();
        EXPECT_EQ(flow->GetRequest(), kFlowNone);
        EXPECT_EQ(world->GetZoneName(), c.zoneAfter);
        EXPECT_TRUE(world->IsMapReady());
        // The local client connects once more in all four rows, whether the party arrives in the
        // new zone or returns to the old one.
        EXPECT_EQ(shell.localConnects, connects + 1);
        CParty party;
        data.LoadPartyPreset(party);
        EXPECT_EQ(party.GetZone(), c.zoneAfter);
        EXPECT_EQ(party.GetEntryPoint(), c.entryAfter);
        if (c.message) {
            ASSERT_EQ(shell.messages.size(), 1u);
            EXPECT_NE(shell.messages[0].find(c.message), std::string::npos) << shell.messages[0];
        } else {
            EXPECT_TRUE(shell.messages.empty()) << shell.messages[0];
        }
        // Removes the blocking file or the state files, so the next case's GoToZone starts from an
        // empty save folder.
        fs::remove_all(dir.path() / "saves");
    }

    // A request of the flow's own after the answer goes by the party's entry.
    SetPresetZone("zone1");
    flow->GoToZone("zone1", kZoneNone);
    flow->FollowZoneChange("zone2", 2);
    // The newer request replaces the server's answer together with its entry, so the party arrives
    // with entry 0 and not with the 2 left just before.
    flow->RequestZone("zone2", 0);
    flow->ProcessRequest();
    CParty party;
    data.LoadPartyPreset(party);
    EXPECT_EQ(party.GetEntryPoint(), 0);
}

TEST_F(GameFlowRequestTest, LeavingAGameZoneWritesItsStateBeforeTheNextZoneAndAFailedWriteKeepsTheParty) {
    struct Case {
        const char* from;
        bool stateWritten;
    };
    // Leaving a game or a briefing zone writes a state file; leaving an edge zone does not.
    for (const Case& c : {Case{"zone1", true}, Case{"brief1", true}, Case{"edge1", false}}) {
        SCOPED_TRACE(c.from);
        fs::remove_all(dir.path() / "saves");
        SetPresetZone(c.from);
        flow->GoToZone(c.from, kZoneNone);
        ASSERT_EQ(world->GetMode(), 1);
        flow->RequestZone("zone2", 0);
        flow->ProcessRequest();
        EXPECT_EQ(world->GetZoneName(), "zone2");
        EXPECT_EQ(fs::exists(StateFile(c.from)), c.stateWritten);
        CParty party;
        data.LoadPartyPreset(party);
        // The party's variable "zs." plus the zone name agrees with the file on disk: 1 when the
        // state was written, 0 when it was not.
        EXPECT_EQ(party.GetVariables().Get(std::string("zs.") + c.from), c.stateWritten ? 1.0f : 0.0f);
        EXPECT_EQ(party.GetZone(), "zone2");
    }

    // The state cannot be written (a file stands where the folder goes): the
    // request is dropped with its message and the party stays in zone2.
    fs::remove_all(dir.path() / "saves");
    // The loop left the world in zone2, so it is zone2's state that fails to be written, and the
    // message names zone2.sav although zone1 was asked for.
    std::ofstream(dir.path() / "saves") << "x";
    shell.messages.clear();
    flow->RequestZone("zone1", 0);
    flow->ProcessRequest();
    EXPECT_EQ(flow->GetRequest(), kFlowNone);
    EXPECT_EQ(world->GetZoneName(), "zone2");
    EXPECT_TRUE(world->IsMapReady());
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_NE(shell.messages[0].find("zone2.sav"), std::string::npos);
    fs::remove(dir.path() / "saves");
}

TEST_F(GameFlowRequestTest, NetworkGamesReadTheirOwnPackAndPlayAtLevelZeroWithoutStoringIt) {
    // Both settings start at 2 so that the level in force can drop to 0 while the chosen one keeps
    // the value to return to.
    settings.difficultyInForce = 2;
    settings.chosenDifficulty = 2;
    struct Case {
        bool network;
        const char* pack;
        std::int32_t level;
        std::size_t reloads;
    };
    // The last column is the running total of reloads. The flow starts with database.res, so the
    // first row reloads nothing, and asking twice for the network pack in rows two and three
    // reloads it once.
    const Case cases[] = {{false, "database.res", 2, 0},   {true, "databaseLMP.res", 0, 1},
                          {true, "databaseLMP.res", 0, 1}, {false, "database.res", 2, 2},
                          {true, "databaseLMP.res", 0, 3}, {false, "database.res", 2, 4}};
    for (const Case& c : cases) {
        flow->SelectDatabasePack(c.network);
        EXPECT_EQ(flow->GetDatabasePack(), c.pack);
        EXPECT_EQ(settings.difficultyInForce, c.level);
        // The player's choice is untouched by network games, which is what lets the fourth row
        // bring level 2 back.
        EXPECT_EQ(settings.chosenDifficulty, 2);
        ASSERT_EQ(shell.packs.size(), c.reloads);
        if (c.reloads) {
            EXPECT_EQ(shell.packs.back(), c.pack);
        }
    }
}

TEST_F(GameFlowRequestTest, HostingStartsASessionAndEveryExitLeadsBackIntoTheNetworkGame) {
    CParty party;
    party.Init();
    party.SetZone("mp1");
    flow->RequestHost("mp1", party);
    EXPECT_GT(flow->ProcessRequest(), 0);
    ASSERT_EQ(sessions.setups.size(), 1u);
    EXPECT_EQ(sessions.setups[0].name, "Server");
    EXPECT_EQ(sessions.setups[0].password, "");
    // A game hosted through RequestHost is not offered publicly, unlike the one that StartServer
    // sets up with its last argument true further down.
    EXPECT_EQ(sessions.setups[0].notPublic, 1);
    EXPECT_EQ(flow->GetDatabasePack(), "databaseLMP.res");
    EXPECT_EQ(world->GetMode(), 2);
    EXPECT_EQ(world->GetZoneType(), kZoneGame);
    EXPECT_EQ(world->GetZoneName(), "mp1");
    EXPECT_NEAR(world->GetTimeOfDay(), 4.0f, 1e-3f);
    // The list gives mp1 the exits zone1 and edge1. Once hosted, both areas carry the name
    // MPGame1, so either way out leads to the same gate.
    ASSERT_EQ(world->GetMapAreas().size(), 2u);
    for (const CMapArea& exit : world->GetMapAreas())
        EXPECT_EQ(exit.name, "MPGame1");
    // The address part depends on the machine, so the test fixes just the port, the zone and that
    // the address does not begin with 127.0.1.1.
    ASSERT_EQ(sessions.pairs.size(), 1u);
    EXPECT_NE(sessions.pairs[0].find(":40123 mp1"), std::string::npos) << sessions.pairs[0];
    EXPECT_EQ(sessions.pairs[0].rfind("127.0.1.1", 0), std::string::npos);
    EXPECT_EQ(sessions.notices, std::vector<std::string>{"8 mp1"});
    EXPECT_EQ(shell.partiesGiven, 1);
    EXPECT_EQ(shell.givenZone, "mp1");
    EXPECT_EQ(shell.networkFlag, 1);

    // Zones that are not there or not of kind "game" are not hosted: the
    // message, then the main menu; a second host keeps the first session.
    struct Case {
        const char* zone;
    };
    // Each zone is tried directly and then through a request. The direct call answers 0, and the
    // two together show one message.
    for (const Case& c : {Case{"edge1"}, Case{"brief1"}, Case{"nowhere"}, Case{"../mp1"}}) {
        SCOPED_TRACE(c.zone);
        shell.messages.clear();
        EXPECT_EQ(flow->StartNetworkZone(c.zone), 0);
        flow->RequestHost(c.zone, party);
        flow->ProcessRequest();
        EXPECT_EQ(world->GetMode(), 4);
        EXPECT_EQ(shell.messages, std::vector<std::string>{std::string("Cannot host zone ") + c.zone});
    }
    EXPECT_EQ(sessions.setups.size(), 1u);
}

TEST_F(GameFlowRequestTest, AJoinStaysPendingWhileTheClientLogsInAndEndsAtTheMenuWhenItCannot) {
    CParty party;
    party.Init();
    // Logged in after three frames: the world joins the server.
    sessions.loggingIn = 3;
    shell.remoteWorks = true;
    flow->RequestJoin("127.0.0.1:40123", party);
    for (int frame = 0; frame < 3; ++frame) {
        flow->ProcessRequest();
        EXPECT_EQ(flow->GetRequest(), kFlowJoin) << frame;
    }
    // The recorded sessions never log in by themselves, so the client is made alive here before
    // the frame that finds the login finished.
    sessions.client = true;
    flow->ProcessRequest();
    EXPECT_EQ(flow->GetRequest(), kFlowNone);
    // One address after four frames: the connection is opened once, and the later frames wait for
    // it without connecting again.
    EXPECT_EQ(sessions.addresses, std::vector<std::string>{"127.0.0.1:40123"});
    EXPECT_EQ(shell.remoteConnects, 1);
    EXPECT_EQ(shell.networkFlag, 1);
    EXPECT_EQ(flow->GetDatabasePack(), "databaseLMP.res");

    // The login's retries end: the main menu.
    sessions.client = false;
    shell.remoteWorks = false;
    // Two frames wait. The third finds the login over and no live client, so the join is given up
    // and the main menu follows.
    sessions.loggingIn = 2;
    flow->RequestJoin("10.1.2.3", party);
    flow->ProcessRequest();
    flow->ProcessRequest();
    EXPECT_EQ(flow->GetRequest(), kFlowJoin);
    flow->ProcessRequest();
    EXPECT_EQ(flow->GetRequest(), kFlowNone);
    EXPECT_EQ(world->GetMode(), 4);
    EXPECT_EQ(world->GetZoneType(), kZoneMainMenu);
    EXPECT_EQ(shell.messages.back(), "Cannot join 10.1.2.3");
}

TEST_F(GameFlowRequestTest, TheMultiplayerZoneFollowsTheStartIndex) {
    struct Case {
        int index;
        const char* zone;
    };
    // Indexes 0 to 3 pick their own zone. 4 and -1 lie outside the four and fall back to the
    // first, so no index leads past the table.
    for (const Case& c : {Case{0, "bz1mpg"}, Case{1, "bz2mpg"}, Case{2, "bz3mpg"}, Case{3, "bz4mpg"},
                          Case{4, "bz1mpg"}, Case{-1, "bz1mpg"}}) {
        sessions.startIndex = c.index;
        EXPECT_EQ(flow->GetMultiplayerZoneName(), c.zone);
    }
    // Without game sessions the flow answers none.
    CGameFlow plain(*world, data, mapList, PlatformSaveFiles(), shell);
    // This flow was given no sessions. The calls still answer: the first multiplayer zone, no
    // network game and an empty quest text.
    EXPECT_EQ(plain.GetMultiplayerZoneName(), "bz1mpg");
    EXPECT_FALSE(plain.IsNetworkGame());
    EXPECT_EQ(plain.BuildQuestText(nullptr), "");
}

TEST_F(GameFlowRequestTest, AServerConnectionTakesThePartyIntoTheMultiplayerZone) {
    // Index 2 names bz3mpg, the zone expected in the request and in the preset below.
    sessions.startIndex = 2;
    flow->OnClientConnected();
    EXPECT_EQ(flow->GetRequest(), kFlowZone);
    EXPECT_EQ(flow->GetRequestName(), "bz3mpg");
    CParty party;
    // The request is not processed here; the preset already holds the party that will enter the
    // zone.
    data.LoadPartyPreset(party);
    EXPECT_EQ(party.GetZone(), "bz3mpg");
    EXPECT_EQ(party.GetVariables().Get("z.MPGame1"), 1.0f);
    EXPECT_EQ(sessions.profileStates, std::vector<int>{1});
    EXPECT_TRUE(party.GetHeroes().empty());

    // The network party goes, heroes and all; a chosen hero plays under the
    // network hero's id, an unchosen one keeps its own.
    struct Case {
        const char* hero;
        std::int32_t id;
    };
    for (const Case& c : {Case{"", 77}, Case{"Arin", CGameFlow::kNetworkHeroId}}) {
        SCOPED_TRACE(c.hero);
        shell.heroName = c.hero, shell.heroText = "ranger";
        CParty& network = flow->GetNetworkParty();
        // Empties the party that the previous case left, so exactly one hero is added and checked.
        network.Clear(true);
        network.AddHero("Arin", "Human Hero", "Arin");
        ASSERT_EQ(network.GetHeroes().size(), 1u);
        // An id different from kNetworkHeroId shows whether the flow replaced it. With no chosen
        // hero it must still be 77 in the preset.
        network.GetHeroes()[0].unitId = 77;
        // A variable of the network party has to reach the preset too, which shows that the party
        // is handed over whole and not just its heroes.
        network.GetVariables().Set("q.kept", 2.0f);
        flow->OnClientConnected();
        CParty preset;
        data.LoadPartyPreset(preset);
        ASSERT_EQ(preset.GetHeroes().size(), 1u);
        EXPECT_EQ(preset.GetHeroes()[0].unitId, c.id);
        EXPECT_EQ(preset.GetHeroes()[0].name, "Arin");
        EXPECT_EQ(preset.GetVariables().Get("q.kept"), 2.0f);
        EXPECT_EQ(preset.GetZone(), "bz3mpg");
    }
}

TEST_F(GameFlowRequestTest, DownloadsWriteOnlyNewPlainMapPackNamesWhole) {
    fs::create_directories(dir.path() / "maps");
    std::ofstream(dir.path() / "maps" / "old.mq") << "first";
    struct Case {
        std::string name;
        std::size_t size;
        bool written;
    };
    // The size limit is inclusive, and the extension is matched without regard to case. Names with
    // a separator of either kind, a drive prefix, another extension or nothing before the
    // extension are refused, and so is a file that already exists.
    const Case cases[] = {
        {"new.mq", 100, true},
        {"BIG.MQ", CGameFlow::kMaxMapFileSize, true},
        {"huge.mq", CGameFlow::kMaxMapFileSize + 1, false},
        {"old.mq", 10, false},
        {"../escape.mq", 10, false},
        {"sub/inner.mq", 10, false},
        {"sub\\inner.mq", 10, false},
        {"/tmp/abs.mq", 10, false},
        {"C:evil.mq", 10, false},
        {"notapack.txt", 10, false},
        {".mq", 10, false},
        {"", 0, false},
        {"zone1.mpr", 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes(c.size, 'q');
        EXPECT_EQ(flow->WriteMapFile(c.name, bytes), c.written);
        if (c.written) {
            EXPECT_TRUE(flow->MapFileExists(c.name));
            // The size on disk must equal the size sent, so a cut-off file would show even though
            // the call reported success.
            EXPECT_EQ(fs::file_size(dir.path() / "maps" / c.name), c.size);
        }
    }
    // The refused download of old.mq must leave the earlier content as it was.
    std::ifstream in(dir.path() / "maps" / "old.mq");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "first");
    EXPECT_FALSE(fs::exists(dir.path() / "escape.mq"));
    // This path leads to a file that exists, so the false shows that the name itself is checked
    // before the disk is asked.
    EXPECT_FALSE(flow->MapFileExists("../maps/old.mq"));
    EXPECT_TRUE(flow->MapFileExists("old.mq"));
    // No file with ".new." in its name may remain, neither after a finished download nor after a
    // refused one.
    for (const auto& entry : fs::directory_iterator(dir.path() / "maps"))
        EXPECT_EQ(entry.path().string().find(".new."), std::string::npos) << entry.path();
}

TEST_F(GameFlowRequestTest, ThePublishedAddressIsAnOutsideOneWithTheBoundPort) {
    struct Case {
        std::optional<CNetAddress> host;
        int port;
        const char* text;
    };
    // A missing host address and a loopback one both become 127.0.0.1. Other addresses are printed
    // as they are, with the port taken from the second argument and not from the 0 inside the
    // address.
    const Case cases[] = {
        {std::nullopt, 8888, "127.0.0.1:8888"},
        {CNetAddress::FromParts(127, 0, 1, 1, 0), 8888, "127.0.0.1:8888"},
        {CNetAddress::FromParts(192, 168, 4, 20, 0), 40123, "192.168.4.20:40123"},
        {CNetAddress::FromParts(10, 0, 0, 255, 0), 1, "10.0.0.255:1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatPublishedAddress(c.host, c.port), c.text);
}

TEST_F(GameFlowRequestTest, TheQuestTextComesFromTheTableOrIsTheName) {
    // The flow looks up "quest " followed by the name, so "hunt" is found as "quest hunt". On
    // false the quest's bare name is used.
    const auto table = [](const std::string& key, std::string& text) {
        if (key != "quest hunt")
            return false;
        text = "The Hunt";
        return true;
    };
    struct Case {
        const char* quest;
        const char* text;
    };
    for (const Case& c : {Case{"hunt", "The Hunt"}, Case{"other", "other"}, Case{"", ""}}) {
        sessions.quest = c.quest;
        EXPECT_EQ(flow->BuildQuestText(table), c.text);
    }
}

} // namespace

namespace {

TEST_F(GameFlowRequestTest, AHostedZoneComesBackFromItsStateFileAndADamagedOneIsNotHosted) {
    // Hosted once, its state left in the current-save folder.
    ASSERT_EQ(flow->StartNetworkZone("mp1"), 1) << flow->GetLastError();
    // The count of a fresh load. It is compared after the zone has been left and hosted again.
    const std::size_t objects = world->GetDynamicObjects().GetMap().size();
    ASSERT_GT(objects, 0u);
    // Makes the saved state differ from the map file: a zone loaded afresh would have this object
    // again, one restored from its state has one object less.
    world->RemoveObject(world->GetDynamicObjects().GetMap().begin()->first);
    CParty party;
    party.Init();
    // Leaving the zone writes mp1.sav, which the two cases below read back.
    ASSERT_EQ(flow->LeaveZone(party), 1) << flow->GetLastError();
    ASSERT_TRUE(fs::exists(StateFile("mp1")));

    struct Case {
        const char* what;
        bool damage;
        int result;
    };
    for (const Case& c : {Case{"kept state", false, 1}, Case{"damaged state", true, 0}}) {
        SCOPED_TRACE(c.what);
        if (c.damage) {
            // Opened for reading and writing, so the file keeps its content and only the bytes
            // from offset 12 on are overwritten. Opening it for output alone would empty it. The
            // stream closes at the end of the block, before the zone is hosted.
            std::fstream file(StateFile("mp1"), std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(12);
            file << "garbage-garbage-garbage";
        }
        EXPECT_EQ(flow->StartNetworkZone("mp1"), c.result);
        if (c.result) {
            // The removed object stays removed; the world runs in network mode.
            EXPECT_EQ(world->GetDynamicObjects().GetMap().size(), objects - 1);
            EXPECT_EQ(world->GetMode(), 2);
        } else {
            EXPECT_FALSE(flow->GetLastError().empty());
        }
    }
}

TEST_F(GameFlowRequestTest, OnlyADedicatedServerStartsTheZoneItIsAskedToHost) {
    struct Case {
        bool server, client;
        const char* zone;
        bool started;
    };
    // A zone starts when there is a server, no client beside it and a zone name. The other three
    // rows each miss one of these conditions.
    const Case cases[] = {{true, false, "mp1", true},
                          {true, true, "mp1", false},
                          {false, false, "mp1", false},
                          {true, false, "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + (c.server ? " server" : "") + (c.client ? " client" : ""));
        // Each case begins with a closed zone in mode 1, so the network mode 2 can only come from
        // HostZone.
        world->CloseZone();
        world->SetMode(1);
        sessions.server = c.server;
        sessions.client = c.client;
        sessions.pairs.clear();
        // The earlier case may have removed the folder along with the states, so it is created
        // again before the file is written.
        fs::create_directories(StateFile("zone1").parent_path());
        std::ofstream(StateFile("zone1")) << "left from the last game";
        flow->HostZone(c.zone);
        // The old states go in every row, even where no zone is started, and the name asked for is
        // kept as well.
        EXPECT_FALSE(fs::exists(StateFile("zone1")));
        EXPECT_EQ(flow->GetHostedZoneName(), c.zone);
        EXPECT_EQ(world->GetMode(), c.started ? 2 : 1);
        EXPECT_EQ(sessions.pairs.size(), c.started ? 1u : 0u);
    }
}

TEST_F(GameFlowRequestTest, ARestartRunsTheStartScriptEmptiesTheZoneStatesAndEntersTheNewGamesZone) {
    // A state file left from an earlier game. After the restart it must be gone, or the new game
    // would find zone2 as the old one left it.
    fs::create_directories(StateFile("zone2").parent_path());
    std::ofstream(StateFile("zone2")) << "old";
    // The preset points at zone2, so arriving in gz1g shows that the restart replaced the party
    // preset instead of following it.
    SetPresetZone("zone2");
    flow->RequestRestart();
    EXPECT_EQ(flow->GetRequest(), kFlowRestart);
    flow->ProcessRequest();
    EXPECT_EQ(shell.lines, std::vector<std::string>{"exec autoexec.cfg"});
    EXPECT_FALSE(fs::exists(StateFile("zone2")));
    // The new game's party preset stands in "gz1g" at 6 o'clock.
    EXPECT_EQ(world->GetZoneName(), "gz1g");
    EXPECT_EQ(world->GetZoneType(), kZoneGame);
    EXPECT_EQ(world->GetMode(), 1);
    EXPECT_NEAR(world->GetTimeOfDay(), 6.0f, 1e-3f);
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(shell.localConnects, 1);
}

TEST_F(GameFlowRequestTest, OnlyADemoLoadIsRecorded) {
    struct Case {
        bool autoplay;
        std::vector<std::string> recordings;
    };
    // The third row repeats the first after an ordinary load, which shows that recording starts
    // again once the flag has been cleared.
    for (const Case& c : {Case{true, {"autoplay.apl"}}, Case{false, {}}, Case{true, {"autoplay.apl"}}}) {
        shell.recordings.clear();
        // The test writes no save of this name. The recording and the local connection are
        // expected all the same.
        flow->RequestLoad("nosuchsave", c.autoplay);
        flow->ProcessRequest();
        EXPECT_EQ(shell.recordings, c.recordings) << c.autoplay;
        EXPECT_EQ(flow->IsRecording(), c.autoplay);
        EXPECT_EQ(shell.localConnects, 1);
        shell.localConnects = 0;
    }
}

// Map packs of network games and the campaign state of a client.
class GameFlowPackTest : public GameFlowRequestTest {
protected:
    void SetUp() override {
        GameFlowRequestTest::SetUp();
        // The shell hands out the same text manager that the campaign was read from, so registered
        // packs show up in its pack count.
        shell.textManager = &texts;
        fs::create_directories(dir.path() / "maps");
    }
    // "<pack>.mq" with its zone record on map `zone`, a quest file and,
    // when given, the briefing "<pack>_1".
    void WritePack(const std::string& pack, const std::string& zone, const std::string& briefing = "") {
        writers::MapListWriter list;
        // The zone record carries the pack's own name and uses the given zone's map. The scan
        // relies on this and leaves out a pack that has no record of its own name.
        list.Zone(pack, "ardan", "game").Res(zone, zone);
        questswriter::QuestFile quest;
        quest.name = pack + ".q";
        const std::vector<std::uint8_t> bytes = questswriter::QuestFileImage(quest);
        textwriter::TextPackWriter writer;
        // Entries inside a pack are named with a backslash after the pack name, as in
        // "z4a\map.txt".
        writer.AddEntry(pack + "\\map.txt", list.Text());
        writer.AddEntry(pack + "\\quest.reg", std::string(bytes.begin(), bytes.end()));
        if (!briefing.empty())
            writer.AddEntry("briefing " + pack + "_1", briefing);
        writer.WriteFile((dir.path() / "maps" / (pack + ".mq")).string());
    }
    // The picks draw from the shared random source, so seeding it makes a series of picks
    // repeatable.
    static void Seed(std::uint32_t seed) { SharedRandom().SeedFrom(seed); }
    float Var(const std::string& name) { return shell.localParty.GetVariables().Get(name); }
};

TEST_F(GameFlowPackTest, ZoneGroupsFollowTheTablesWithoutRegardToCase) {
    // Group 3 is also the answer for an empty or incomplete name. "zone12" and "zone1" fall into
    // different groups, so the whole name counts and not just its beginning.
    const std::pair<const char*, int> cases[] = {
        {"zone2", 0}, {"ZONE5", 0}, {"zone3obr", 0}, {"zone9", 0},  {"zone12", 1}, {"Zone13", 1},
        {"zone17", 2}, {"zone18", 2}, {"zone10", 3}, {"zone1", 3}, {"", 3},       {"zone", 3},
    };
    for (const auto& [zone, group] : cases)
        EXPECT_EQ(CGameFlow::GetZoneGroup(zone), group) << zone;
}

TEST_F(GameFlowPackTest, TheScanListsPacksByNameAndThePicksTakeOnePackPerZone) {
    // Written out of order: the list follows the names.
    WritePack("z4b", "zone4");
    WritePack("z12a", "zone12");
    WritePack("z4a", "ZONE4");
    WritePack("lone", "zone4x");
    // A pack without a zone record of its own name stays out.
    textwriter::TextPackWriter stray;
    // The pack is called stray but its zone record is called other, so the scan has nothing to
    // list it by.
    stray.AddEntry("stray\\map.txt", writers::MapListWriter().Zone("other", "ardan", "game").Text());
    stray.AddEntry("stray\\quest.reg", "x");
    stray.WriteFile((dir.path() / "maps" / "stray.mq").string());
    std::ofstream(dir.path() / "maps" / "notes.txt") << "not a pack";

    flow->ScanMultiplayerMaps();
    std::vector<std::string> listed;
    for (const MultiplayerMapEntry& e : flow->GetMultiplayerMaps())
        listed.push_back(e.pack + ":" + e.zone + ":" + std::to_string(e.group));
    // The order goes character by character, so z12a comes before z4a. The spelling "ZONE4" is
    // kept in the entry, while its group 0 is found without regard to case.
    EXPECT_EQ(listed, (std::vector<std::string>{"lone:zone4x:3", "z12a:zone12:1", "z4a:ZONE4:0", "z4b:zone4:0"}));
    // The scan keeps the campaign data, not the texts.
    EXPECT_TRUE(flow->GetRegisteredPacks().empty());
    EXPECT_NE(mapList.FindZone("z4a"), nullptr);
    // Once built, the list stays.
    WritePack("z4c", "zone4");
    // A second scan changes nothing: z4c is on disk by now, but the list still has four entries.
    flow->ScanMultiplayerMaps();
    EXPECT_EQ(flow->GetMultiplayerMaps().size(), 4u);

    // Zone names compare exactly: "ZONE4" and "zone4" are two zones.
    std::vector<std::string> picks;
    flow->PickMapsPerZone(picks, 0, "");
    EXPECT_EQ(picks, (std::vector<std::string>{"z4a", "z4b"}));
    picks.clear();
    // z12a is the current pack and also the only one of its zone, so it is picked again rather
    // than leaving the zone without a pack.
    flow->PickMapsPerZone(picks, 1, "z12a");
    EXPECT_EQ(picks, std::vector<std::string>{"z12a"});
    picks.clear();
    flow->PickMapsPerZone(picks, 2, "");
    EXPECT_TRUE(picks.empty());
}

TEST_F(GameFlowPackTest, PicksAreSeededAndNeverRepeatTheCurrentPackOfASharedZone) {
    // Three packs share zone4 and b1 is alone on zone5, so each pick yields one of the a packs and
    // then b1.
    for (const char* pack : {"a1", "a2", "a3", "b1"})
        WritePack(pack, pack[0] == 'a' ? "zone4" : "zone5");
    flow->ScanMultiplayerMaps();
    ASSERT_EQ(flow->GetMultiplayerMaps().size(), 4u);
    std::vector<std::string> first;
    std::vector<std::string> second;
    Seed(77);
    for (int i = 0; i < 20; ++i)
        flow->PickMapsPerZone(first, 0, "a2");
    // The same seed must give the same 20 rounds, or the choice would depend on something besides
    // the shared random source.
    Seed(77);
    for (int i = 0; i < 20; ++i)
        flow->PickMapsPerZone(second, 0, "a2");
    EXPECT_EQ(first, second);
    // Picks are appended, not replaced: 20 rounds of one pack for each of the two zones make 40
    // names.
    ASSERT_EQ(first.size(), 40u);
    std::set<std::string> zoneFour;
    // Steps by two because each round adds zone4's pick first and zone5's second.
    for (std::size_t i = 0; i < first.size(); i += 2) {
        zoneFour.insert(first[i]);
        // The current pack is alone in "zone5"'s set only when it is "b1".
        EXPECT_EQ(first[i + 1], "b1");
    }
    // a2 is the current pack and never appears, while both others turn up within the 20 rounds, so
    // the pick does not stick to one of them.
    EXPECT_EQ(zoneFour, (std::set<std::string>{"a1", "a3"}));
    std::vector<std::string> alone;
    // With b1 current, zone5 has no other pack to offer, so b1 comes back as the last pick.
    flow->PickMapsPerZone(alone, 0, "b1");
    EXPECT_EQ(alone.back(), "b1");
}

TEST_F(GameFlowPackTest, RegisteringAPackAddsOneTextSourceAndOnlyAHostPublishesIt) {
    WritePack("zone4a", "zone4", "#show Hero\r\nhello\r\n##\r\n#show smith\r\nwork\r\n##\r\n");
    const std::size_t before = texts.GetPackCount();
    EXPECT_TRUE(flow->RegisterMapPack("zone4a"));
    // Registering again succeeds but adds neither a second path nor a second text source.
    EXPECT_TRUE(flow->RegisterMapPack("zone4a"));
    EXPECT_EQ(flow->GetRegisteredPacks().size(), 1u);
    EXPECT_EQ(texts.GetPackCount(), before + 1);
    EXPECT_TRUE(sessions.published.empty());
    sessions.server = true;
    // The pack is registered already. Now that a server is running, the same call publishes it.
    EXPECT_TRUE(flow->RegisterMapPack("zone4a"));
    ASSERT_EQ(sessions.published.size(), 1u);
    EXPECT_EQ(sessions.published[0].rfind("zone4a.mq ", 0), 0u);
    // Withdrawn by the pack's name, as it was registered; once.
    EXPECT_TRUE(flow->WithdrawMapPack("zone4a"));
    EXPECT_TRUE(sessions.published.empty());
    EXPECT_FALSE(flow->WithdrawMapPack("zone4a"));
    // Still registered but no longer published, so registering publishes the file a second time.
    EXPECT_TRUE(flow->RegisterMapPack("zone4a"));
    ASSERT_EQ(sessions.published.size(), 1u);
    // Missing, damaged and unsafe names are not registered.
    std::ofstream(dir.path() / "maps" / "broken.mq") << "not a pack";
    // "../maps/zone4a" would reach a real pack, so its refusal comes from the form of the name and
    // not from a missing file.
    for (const char* name : {"absent", "broken", "../maps/zone4a", "maps/zone4a", "", ".hidden", "C:zone4a"})
        EXPECT_FALSE(flow->RegisterMapPack(name)) << name;
    EXPECT_EQ(flow->GetRegisteredPacks().size(), 1u);
    // Takes the packs' texts out again: the text manager is back at the count it had before the
    // first registration.
    flow->UnregisterMapPacks();
    EXPECT_TRUE(flow->GetRegisteredPacks().empty());
    EXPECT_EQ(texts.GetPackCount(), before);
    // Without a text manager nothing registers.
    shell.textManager = nullptr;
    EXPECT_FALSE(flow->RegisterMapPack("zone4a"));
}

TEST_F(GameFlowPackTest, APacksCampaignIsReadOnceAndTheSampleWriterMakesAPlayablePack) {
    const std::vector<std::uint8_t> sample = writers::SampleMapPack();
    std::ofstream(dir.path() / "maps" / (std::string(writers::kSamplePackName) + ".mq"), std::ios::binary)
        .write(reinterpret_cast<const char*>(sample.data()), static_cast<std::streamsize>(sample.size()));
    EXPECT_EQ(flow->LoadMapPackCampaign(writers::kSamplePackName), 1);
    // The answer is 1 when the campaign was read by this call and 0 when it was there already, so
    // 0 alone does not mean a failure. The quest file is loaded once for both calls.
    EXPECT_EQ(flow->LoadMapPackCampaign(writers::kSamplePackName), 0);
    EXPECT_EQ(shell.questEntries, std::vector<std::string>{std::string(writers::kSamplePackName) + "\\quest.reg"});
    const CWorldZoneRecord* record = mapList.FindZone(writers::kSamplePackName);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, CWorldZoneRecord::kKindGame);
    EXPECT_EQ(record->mapName, "greenfold");
    // The key is "b.", the speaker, a dot and the briefing's name. The speaker smith comes from
    // the sample pack's briefing text.
    EXPECT_EQ(flow->GetBriefingKey(writers::kSamplePackBriefing),
              std::string("b.smith.") + writers::kSamplePackBriefing);
    EXPECT_EQ(flow->LoadMapPackCampaign("absent"), 0);
    shell.textManager = nullptr;
    EXPECT_EQ(flow->LoadMapPackCampaign("other"), 0);
}

TEST_F(GameFlowPackTest, BriefingKeysNameTheFirstSpeakerOtherThanTheHero) {
    WritePack("zone4a", "zone4", "#show Hero\r\nhello\r\n##\r\n#show smith\r\nwork\r\n##\r\n");
    // Both speakers are the hero in different spellings, so no other speaker is left and the key
    // falls back to the elder.
    WritePack("hero", "zone4", "#show HERO\r\nme\r\n##\r\n#show hero\r\nme again\r\n##\r\n");
    WritePack("bare", "zone4", "no records here\r\n#show smith in the middle\r\n");
    for (const char* pack : {"zone4a", "hero", "bare"})
        ASSERT_TRUE(flow->RegisterMapPack(pack));
    const std::pair<const char*, const char*> cases[] = {
        {"zone4a_1", "b.smith.zone4a_1"},
        {"hero_1", "b.elder.hero_1"},
        {"bare_1", "b.elder.bare_1"},
        {"absent_1", "b.elder.absent_1"},
    };
    for (const auto& [briefing, key] : cases)
        EXPECT_EQ(flow->GetBriefingKey(briefing), key) << briefing;

    flow->UnregisterMapPacks();
    WritePack("x", "zone4");
    struct Open {
        const char* briefing;
        std::vector<std::string> registered;
    };
    // The pack is the part before the underscore and number: "x_1" opens pack x. "ab" is too short
    // for that form, and "absent_2" names a pack that is not on disk; neither registers anything.
    const Open opens[] = {{"zone4a_1", {"zone4a"}}, {"x_1", {"x"}}, {"ab", {}}, {"absent_2", {}}};
    for (const Open& o : opens) {
        SCOPED_TRACE(o.briefing);
        flow->UnregisterMapPacks();
        flow->OpenBriefing(o.briefing);
        std::vector<std::string> registered;
        for (const std::string& path : flow->GetRegisteredPacks()) {
            // Cuts the folder off after the last separator of either kind. Without a separator the
            // position wraps to 0 and the whole path is kept.
            const std::string file = path.substr(path.find_last_of("/\\") + 1);
            // Drops the three characters of ".mq", so "zone4a.mq" becomes "zone4a".
            registered.push_back(file.substr(0, file.size() - 3));
        }
        EXPECT_EQ(registered, o.registered);
        // The briefing's variable is set even when no pack was found; the key then names the
        // elder.
        EXPECT_EQ(Var(flow->GetBriefingKey(o.briefing)), 1.0f);
        flow->CloseBriefing(o.briefing);
        EXPECT_EQ(Var(flow->GetBriefingKey(o.briefing)), 0.0f);
    }
}

TEST_F(GameFlowPackTest, TheCampaignStateRebuildsTheVariablesAndAnnouncesQuestsInOrder) {
    // Builds variables whose value is the sequence number plus one. That makes a value never zero
    // and ties an announcement to its sequence: q.a with sequence 5 is announced as "q.a=6".
    auto vars = [](std::initializer_list<std::pair<const char*, std::uint32_t>> list) {
        std::vector<CampaignVariable> out;
        for (const auto& [name, sequence] : list)
            out.push_back({name, static_cast<float>(sequence + 1), sequence});
        return out;
    };
    struct Case {
        const char* what;
        int mode;
        // The announce counters before the state is applied: the next sequence number to announce
        // and the highest one seen so far.
        std::uint32_t next, highest;
        std::vector<CampaignVariable> variables;
        std::vector<std::string> announced;
        std::vector<std::string> set, unset;
        std::uint32_t nextAfter, highestAfter;
    };
    // In the first row 5 and 6 are announced and 7 is missing, so q.c with 8 is neither announced
    // nor set, and the next number stays 7. In the second row the announcements follow the
    // sequence and not the list, and "other" is set in silence. The last row keeps the next number
    // at the top value instead of wrapping to 0.
    const Case cases[] = {
        {"battle screen, one missing", 1, 5, 6, vars({{"q.a", 5}, {"q.b", 6}, {"q.c", 8}}),
         {"q.a=6", "q.b=7"}, {"q.a", "q.b"}, {"q.c"}, 7, 8},
        {"battle screen, far behind", 1, 0, 10, vars({{"q.c", 2}, {"q.a", 0}, {"other", 1}, {"q.d", 11}}),
         {"q.a=1", "q.c=3", "q.d=12"}, {"q.a", "q.c", "other", "q.d"}, {}, 12, 11},
        {"another screen", 0, 3, 4, vars({{"q.a", 9}, {"q.b", 1}}), {}, {"q.a", "q.b"}, {}, 0, 9},
        {"the top sequence number", 1, 0, 0xFFFFFFFFu, {{"q.a", 7.0f, 0xFFFFFFFFu}, {"q.b", 1.0f, 0}},
         {"q.b=1", "q.a=7"}, {"q.a", "q.b"}, {}, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    // The state is applied only while a client session is alive, so this has to be set before the
    // first case.
    sessions.client = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shell.announced.clear();
        shell.interfaceMode = c.mode;
        flow->SetAnnounceCounters(c.next, c.highest);
        // Not part of any case's state, so it must be gone after the variables are rebuilt.
        shell.localParty.GetVariables().Set("stale", 4.0f);
        // This variable belongs to the local game and has to survive the rebuilding, unlike
        // "stale" beside it.
        shell.localParty.GetVariables().Set("constr.current", 3.0f);
        sessions.campaign.variables = c.variables;
        flow->ApplyCampaignState();
        EXPECT_EQ(shell.announced, c.announced);
        for (const std::string& name : c.set)
            EXPECT_NE(Var(name), 0.0f) << name;
        for (const std::string& name : c.unset)
            EXPECT_EQ(Var(name), 0.0f) << name;
        EXPECT_EQ(Var("stale"), 0.0f);
        EXPECT_EQ(Var("constr.current"), 3.0f);
        EXPECT_EQ(flow->GetAnnounceNext(), c.nextAfter);
        EXPECT_EQ(flow->GetAnnounceHighest(), c.highestAfter);
    }
}

TEST_F(GameFlowPackTest, TheStartIndexOpensItsTutorialAndIntroAndQuestsLoadTheirPacks) {
    WritePack("zone4a", "zone4");
    WritePack("cur", "zone5", "#show golem\r\nhi\r\n##\r\n");
    sessions.client = true;
    sessions.startIndex = 2;
    sessions.campaign.currentPack = "cur";
    // cur_1 takes its speaker golem from the current pack's text. No pack provides elsewhere_1, so
    // its key names the elder.
    sessions.campaign.openBriefings = {"cur_1", "elsewhere_1"};
    // The middle part of a quest variable names a pack: q.zone4a.wolves brings in zone4a's
    // campaign. The other two have an empty middle or no second dot and so name no pack.
    sessions.campaign.variables = {{"q.zone4a.wolves", 2.0f, 0}, {"q..odd", 1.0f, 1}, {"q.nodot", 1.0f, 2}};
    flow->ApplyCampaignState();
    EXPECT_EQ(Var("b.kuzn.constr_4"), 1.0f);
    EXPECT_EQ(Var("b.elder.intro_3q"), 1.0f);
    EXPECT_EQ(Var("b.elder.intro_3k"), 1.0f);
    EXPECT_EQ(Var("b.golem.cur_1"), 1.0f);
    EXPECT_EQ(Var("b.elder.elsewhere_1"), 1.0f);
    EXPECT_EQ(Var("q.zone4a.wolves"), 2.0f);
    EXPECT_NE(mapList.FindZone("zone4a"), nullptr);
    // The gate follows: no server, no published pair.
    EXPECT_EQ(Var("z.MPGame1"), 1.0f);

    // Without a live client session nothing changes.
    sessions.client = false;
    // Applying the state would clear this variable like any other that the state lacks, so its
    // survival shows that the call did nothing.
    shell.localParty.GetVariables().Set("kept", 1.0f);
    flow->ApplyCampaignState();
    EXPECT_EQ(Var("kept"), 1.0f);
    // An index outside the table sets no tutorial.
    sessions.client = true;
    // Index 7 is past the table. The tutorial key set by index 2 before must be cleared without
    // another taking its place.
    sessions.startIndex = 7;
    flow->ApplyCampaignState();
    for (const char* name : {"b.smith.constr_1", "b.Shopper.constr_3", "b.kuzn.constr_4", "b.golem.constr_5"})
        EXPECT_EQ(Var(name), 0.0f) << name;
}

TEST_F(GameFlowPackTest, TheGateOfTheMultiplayerZoneFollowsTheSessions) {
    struct Case {
        bool client, server, exitPending, pairAlive, peerAlive;
        int players;
        float gate;
    };
    // The gate reads 0 when the way is taken. A guest follows the published pair, a host without a
    // pending exit follows its peer, and a host with one pending goes by the players: 1 gives 0
    // and 2 gives 1. Without a client the variable keeps its 5.
    const Case cases[] = {
        {true, false, false, true, false, 0, 0.0f},  {true, false, false, false, true, 0, 1.0f},
        {true, true, true, false, false, 1, 0.0f},   {true, true, true, false, false, 2, 1.0f},
        {true, true, false, false, true, 2, 0.0f},   {true, true, false, true, false, 2, 1.0f},
        {false, false, false, false, false, 0, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.client << c.server << c.exitPending << c.pairAlive << c.peerAlive
                                          << c.players);
        // 5 is a value the gate never gets from the flow, so the last row can show that the
        // variable was left alone.
        shell.localParty.GetVariables().Set("z.MPGame1", 5.0f);
        sessions.client = c.client;
        sessions.server = c.server;
        sessions.pairAlive = c.pairAlive;
        sessions.peerAlive = c.peerAlive;
        sessions.playerCount = c.players;
        // The pending flag is reached by using the exit, and a second use takes it back. A server
        // is needed for that, so it is switched on for the call and the case's value is restored
        // afterwards.
        if (flow->IsExitPending() != c.exitPending) {
            const bool server = sessions.server;
            sessions.server = true;
            flow->UseZoneExitNetwork();
            sessions.server = server;
        }
        ASSERT_EQ(flow->IsExitPending(), c.exitPending);
        flow->UpdateMultiplayerGate();
        EXPECT_EQ(Var("z.MPGame1"), c.gate);
    }
}

TEST_F(GameFlowPackTest, ANetworkZoneExitLeavesItsRequestThenAnnouncesTheChange) {
    // No server runs yet, so this stores the zone's name for the exit below without starting the
    // zone.
    flow->HostZone("mp1");
    sessions.server = sessions.client = true;
    sessions.pairZone = "mp1";
    // A zone different from the hosted one, so the mp1 given to the shell at the end must have
    // been set by the host request.
    flow->GetNetworkParty().SetZone("elsewhere");
    // The first use of the exit files the host request and marks the exit as pending. The zone
    // change is not sent yet.
    flow->UseZoneExitNetwork();
    EXPECT_EQ(sessions.linkStates, std::vector<int>{6});
    EXPECT_EQ(sessions.profileStates, std::vector<int>{3});
    EXPECT_EQ(flow->GetRequest(), kFlowHost);
    EXPECT_EQ(flow->GetRequestName(), "mp1");
    EXPECT_TRUE(flow->IsExitPending());
    // The second use sends the change to the multiplayer zone, gives the notice, withdraws the
    // pair and clears the pending flag. The host request filed before stays in place.
    flow->UseZoneExitNetwork();
    EXPECT_EQ(sessions.profileStates, (std::vector<int>{3, 1}));
    EXPECT_EQ(shell.zoneChangesSent, std::vector<std::string>{"bz1mpg 0"});
    EXPECT_EQ(sessions.notices, std::vector<std::string>{"9 mp1"});
    EXPECT_EQ(sessions.withdrawals, 1);
    EXPECT_FALSE(flow->IsExitPending());
    // The host's request carries the party into the hosted zone.
    flow->ProcessRequest();
    EXPECT_EQ(shell.givenZone, "mp1");

    // A guest follows the published pair; a pair naming no plain zone is refused.
    sessions.server = false;
    sessions.pairAlive = true;
    sessions.pairAddress = "10.0.0.5:8888";
    sessions.pairZone = "zone2";
    flow->UseZoneExitNetwork();
    EXPECT_EQ(flow->GetRequest(), kFlowJoin);
    EXPECT_EQ(flow->GetRequestName(), "10.0.0.5:8888");
    // Ends the pending exit of the guest, so that the next use counts as a first one again.
    flow->UseZoneExitNetwork();
    sessions.pairZone = "../zone2";
    // Files a request that can be recognised. When the pair's zone is refused, this request must
    // still stand and no exit may be pending.
    flow->RequestRestart();
    flow->UseZoneExitNetwork();
    EXPECT_EQ(flow->GetRequest(), kFlowRestart);
    EXPECT_FALSE(flow->IsExitPending());
    EXPECT_EQ(shell.messages.back(), "Zone ../zone2 not found");
}

TEST_F(GameFlowPackTest, TheClientProfileAndTheNetworkPartyFollowTheSession) {
    settings.difficultyInForce = 2;
    flow->StartClient();
    EXPECT_EQ(sessions.freshClients, 1);
    EXPECT_EQ(flow->GetDatabasePack(), "databaseLMP.res");
    EXPECT_EQ(settings.difficultyInForce, 0);
    // With no hero chosen the profile shows the default hero's two texts; once heroName is set,
    // the next call takes the chosen ones.
    EXPECT_EQ(sessions.profileTexts, "Human Hero/Human");
    EXPECT_EQ(sessions.profileStates, std::vector<int>{1});
    shell.heroName = "Arin", shell.heroText = "ranger";
    flow->PrepareNetworkProfile();
    EXPECT_EQ(sessions.profileTexts, "Arin/ranger");

    // The party arrives: the network party, the preset and its file.
    shell.localParty.SetZone("mp1");
    // Without a live client the party is not saved to its file; the same call after the client
    // comes alive saves it and fills the network party and the preset.
    flow->OnPartyReceived();
    EXPECT_TRUE(shell.savedPartyZones.empty());
    sessions.client = true;
    flow->OnPartyReceived();
    EXPECT_EQ(shell.savedPartyZones, std::vector<std::string>{"mp1"});
    EXPECT_EQ(flow->GetNetworkParty().GetZone(), "mp1");
    CParty preset;
    data.LoadPartyPreset(preset);
    EXPECT_EQ(preset.GetZone(), "mp1");

    // A loaded zone map ends the leaving state only.
    sessions.profileStates.clear();
    // State 1 must be left alone by a loaded map. Only from 3, which the network exit sets, does
    // the call go on to 0.
    sessions.profileState = 1;
    flow->OnZoneMapLoaded();
    EXPECT_TRUE(sessions.profileStates.empty());
    sessions.profileState = 3;
    flow->OnZoneMapLoaded();
    EXPECT_EQ(sessions.profileStates, std::vector<int>{0});

    sessions.client = false;
    // A finished briefing is reported while a client is alive and is otherwise dropped, not kept
    // for later: the single entry below comes from the second call.
    flow->ReportBriefingDone("zone4a_1");
    EXPECT_TRUE(sessions.requests.empty());
    sessions.client = true;
    flow->ReportBriefingDone("zone4a_1");
    EXPECT_EQ(sessions.requests, std::vector<std::string>{"1 zone4a_1"});
    EXPECT_FALSE(flow->WithdrawMapPack("zone4a"));
}

} // namespace

namespace {

TEST_F(GameFlowPackTest, StartingAServerListsTheInstalledPacksAndPreparesTheHostsProfile) {
    WritePack("z4b", "zone4");
    WritePack("z4a", "zone4");
    settings.difficultyInForce = 2;
    // A leftover from an earlier network game. The fresh party that starting a server prepares
    // must not contain it.
    flow->GetNetworkParty().GetVariables().Set("left.over", 1.0f);
    // No name is given, so the setup gets "Server". The 3 arrives as its kind, and the last
    // argument is inverted: true gives notPublic 0.
    ASSERT_TRUE(flow->StartServer("", 3, "", true));
    ASSERT_EQ(sessions.setups.size(), 1u);
    EXPECT_EQ(sessions.setups[0].name, "Server");
    EXPECT_EQ(sessions.setups[0].kind, 3);
    EXPECT_EQ(sessions.setups[0].notPublic, 0);
    // The map list the server's picks come from is there at once.
    std::vector<std::string> listed;
    for (const MultiplayerMapEntry& e : flow->GetMultiplayerMaps())
        listed.push_back(e.pack);
    EXPECT_EQ(listed, (std::vector<std::string>{"z4a", "z4b"}));
    std::vector<std::string> picks;
    // Both packs share zone4, so with z4a current the only pack left to pick is z4b, without any
    // scan asked for by the test.
    flow->PickMapsPerZone(picks, 0, "z4a");
    EXPECT_EQ(picks, std::vector<std::string>{"z4b"});
    // The host's own client plays with the network databases and a fresh
    // network party under the default hero's texts.
    EXPECT_EQ(flow->GetDatabasePack(), "databaseLMP.res");
    EXPECT_EQ(settings.difficultyInForce, 0);
    EXPECT_EQ(sessions.profileTexts, "Human Hero/Human");
    EXPECT_EQ(sessions.profileStates, std::vector<int>{1});
    EXPECT_EQ(flow->GetNetworkParty().GetVariables().Get("left.over"), 0.0f);
}

// The hosting process's lobby on loopback, its campaign hooks wired to the
// flow as the program wires them.
class GameFlowLobbyTest : public GameFlowPackTest {
protected:
    void SetUp() override {
        GameFlowPackTest::SetUp();
        CLobbySessions::Hooks hooks;
        // The hook asks for the flow when it is called and does not keep a pointer taken now, so
        // it follows the fixture's member.
        hooks.flow = [this] { return flow.get(); };
        hooks.quests = [this] { return &quests; };
        lobby.SetHooks(hooks);
        lobby.SetGamePort(0);
        // Replaces the recorded sessions of the base fixture. From here on the recorder sees no
        // calls, and the tests ask the lobby instead.
        flow->SetSessions(lobby);
    }
    void TearDown() override {
        // The sessions call into the flow and the quests through the hooks, so they close first,
        // then the hooks go, and the base class destroys the flow last.
        lobby.CloseSessions();
        lobby.SetHooks(CLobbySessions::Hooks());
        GameFlowPackTest::TearDown();
    }
    // Steps both sessions in 50 ms steps until `done` holds; false after 400.
    template <class Done> bool RunUntil(Done done) {
        // 400 steps of 0.05 seconds give the condition 20 seconds of session time, independent of
        // the clock. The condition is tested after both sessions have moved.
        for (int i = 0; i < 400; ++i) {
            // The sessions are fetched anew in every step, and one that does not exist is skipped.
            if (CGameServerSession* server = lobby.GetServerSession())
                server->Update(0.05);
            if (CGameClientSession* client = lobby.GetClientSession())
                client->Update(0.05);
            if (done())
                return true;
        }
        return false;
    }
    // Needs a running server session, whose file list it searches. Entries may be empty references
    // and are tested before their name is read.
    bool Published(const std::string& file) {
        for (const auto& note : lobby.GetServerSession()->GetFiles())
            if (note.Get() && note->name == file)
                return true;
        return false;
    }

    CLobbySessions lobby;
    QuestsDatabase quests;
};

TEST_F(GameFlowLobbyTest, TheHostsSessionsPickPublishOpenAndCloseBriefingsAndApplyTheCampaign) {
    WritePack("z4a", "zone4", "#show smith\r\nwork\r\n##\r\n");
    WritePack("z12a", "zone12");
    // The list of packs has to exist before the server starts, since its first picks come from it.
    flow->ScanMultiplayerMaps();
    ASSERT_EQ(flow->GetMultiplayerMaps().size(), 2u);
    GameServerSetup setup;
    setup.name = "Server";
    ASSERT_TRUE(lobby.StartServer(setup));
    // The server picked the packs of its zone group, and registered and
    // published them once it was in place; the other group's pack stays out.
    EXPECT_TRUE(Published("z4a.mq"));
    EXPECT_FALSE(Published("z12a.mq"));
    ASSERT_EQ(flow->GetRegisteredPacks().size(), 1u);

    // The own client hears of the briefing the pick opened.
    ASSERT_TRUE(RunUntil([&] { return Var("b.smith.z4a_1") == 1.0f; }));
    CampaignState state;
    ASSERT_TRUE(lobby.GetCampaignState(state));
    EXPECT_EQ(state.openBriefings, std::vector<std::string>{"z4a_1"});
    EXPECT_TRUE(state.currentPack.empty());

    // A campaign variable applies the campaign state again: the local
    // variables are rebuilt from it.
    shell.localParty.GetVariables().Set("stray", 5.0f);
    lobby.GetServerSession()->SetVariable("q.z4a.z4a", 1.0f);
    ASSERT_TRUE(RunUntil([&] { return Var("stray") == 0.0f; }));
    EXPECT_EQ(Var("b.smith.z4a_1"), 1.0f);
    ASSERT_TRUE(lobby.GetCampaignState(state));
    ASSERT_EQ(state.variables.size(), 1u);
    EXPECT_EQ(state.variables[0].name, "q.z4a.z4a");
    EXPECT_EQ(state.variables[0].value, 1.0f);

    // The leader takes the quest: its offer closes, the cancel action opens
    // (a briefing without a text of its own: the elder speaks).
    lobby.PostRequest(1, "z4a_1");
    ASSERT_TRUE(RunUntil([&] { return Var("b.elder.z4a_2") == 1.0f; }));
    EXPECT_EQ(Var("b.smith.z4a_1"), 0.0f);
    EXPECT_EQ(lobby.GetQuestName(), "z4a");
    ASSERT_TRUE(lobby.GetCampaignState(state));
    EXPECT_EQ(state.currentPack, "z4a");
    EXPECT_EQ(state.openBriefings, std::vector<std::string>{"z4a_2"});

    // The quest named is the one the logged-in client heard of, even while
    // the server has moved on; a client that is not logged in has heard of
    // none, and the server's own answers.
    lobby.GetServerSession()->SetCurrentQuestName("z12a");
    EXPECT_EQ(lobby.GetQuestName(), "z4a");
    EXPECT_EQ(flow->BuildQuestText(nullptr), "z4a");
    // Drops the login. From now on the lobby has no client to ask and answers with the server's
    // own quest name.
    lobby.ResetClientSession();
    EXPECT_EQ(lobby.GetQuestName(), "z12a");
}

TEST_F(GameFlowLobbyTest, BriefingRecordsComeFromTheQuestsDatabaseAndAJoiningClientLoadsThePack) {
    ILobbyHost::QuestBriefing record;
    // The database is still empty, so the lookup reports false; the same call succeeds once the
    // briefing has been added.
    EXPECT_FALSE(lobby.FindBriefing("z4a_3", record));
    ::QuestBriefing reward;
    // Two types share the name QuestBriefing: this one is the database's record, the one above is
    // the lobby's. FindBriefing carries the values from one to the other.
    reward.name = "z4a_3";
    reward.exp = 300.0f;
    reward.money = 40.0f;
    reward.giveItems = {"sword"};
    reward.giveQuests = {"q2"};
    reward.removeItems = {"key"};
    ASSERT_TRUE(quests.AddBriefing(reward));
    ASSERT_TRUE(lobby.FindBriefing("z4a_3", record));
    EXPECT_EQ(record.exp, 300.0f);
    EXPECT_EQ(record.money, 40.0f);
    EXPECT_EQ(record.giveItems, std::vector<std::string>{"sword"});
    EXPECT_EQ(record.giveQuests, std::vector<std::string>{"q2"});

    // A client that does not host registers the pack the server names and
    // reads its campaign once; a name that is no plain pack name reaches no
    // path.
    WritePack("z4a", "zone4");
    // The repeated call adds no second registration and loads no quest file again. The name with a
    // path would reach the same pack on disk but is refused.
    lobby.LoadCampaignData("z4a");
    lobby.LoadCampaignData("z4a");
    lobby.LoadCampaignData("../maps/z4a");
    EXPECT_EQ(flow->GetRegisteredPacks().size(), 1u);
    EXPECT_EQ(shell.questEntries, std::vector<std::string>{"z4a\\quest.reg"});
    EXPECT_NE(mapList.FindZone("z4a"), nullptr);

    // Without a flow the hooks do nothing.
    lobby.SetHooks(CLobbySessions::Hooks());
    lobby.LoadCampaignData("z4a");
    lobby.OnQuestAction("z4a_1", true);
    EXPECT_TRUE(lobby.ListQuestChoices(0, "").empty());
    EXPECT_FALSE(lobby.FindBriefing("z4a_3", record));
    EXPECT_EQ(Var("b.elder.z4a_1"), 0.0f);
}

} // namespace
