// The program's game sessions on real loopback sockets: a hosting process's
// lobby with its own client, a joining client, kicks and passwords, the
// event texts and the master server's registration.
#include "net/lobby_event_text.h"
#include "world/lobby_hosts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "master_server.h"
#include "net/net_session.h"
#include "platform/udp_socket.h"
#include "world/world_players.h"
#include "world/world_server.h"

namespace {

std::map<std::string, std::string> SampleTexts() {
    return {{"lmp_player_connected", "%s joined"},
            {"lmp_player_kicked", "%s was kicked"},
            {"lmp_zone_enabled", "Zone open: %s"},
            {"lmp_quest_completed", "Quest completed"},
            {"reserved_02", "%s paused the game"},
            {"", "?"}};
}

struct Process {
    Process(const std::string& name) {
        CLobbySessions::Hooks hooks;
        hooks.lookupText = [](const std::string& key) {
            static const auto texts = SampleTexts();
            auto it = texts.find(key);
            return it == texts.end() ? std::string() : it->second;
        };
        hooks.selectZone = [this](const std::string& zone) { zones.push_back(zone); };
        hooks.chatLine = [this](const std::string& line) { lines.push_back(line); };
        hooks.playerListChanged = [this](int what) { listChanges.push_back(what); };
        hooks.masterHost = [this] { return masterHost; };
        sessions.SetHooks(hooks);
        sessions.SetGamePort(0);
        sessions.SetProfileTexts(name, "Human Hero");
    }
    void Step(double dt) {
        if (CGameServerSession* server = sessions.GetServerSession())
            server->Update(dt);
        if (CGameClientSession* client = sessions.GetClientSession())
            client->Update(dt);
    }
    bool HasLine(const std::string& text) const {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    CLobbySessions sessions;
    std::vector<std::string> zones;
    std::vector<std::string> lines;
    std::vector<int> listChanges;
    std::string masterHost;
};

// Runs both processes in 50 ms steps until `done` holds; false after 400 steps.
template <class Done> bool RunUntil(std::vector<Process*> processes, Done done) {
    for (int i = 0; i < 400; ++i) {
        for (Process* process : processes)
            process->Step(0.05);
        if (done())
            return true;
    }
    return false;
}

std::string Address(const Process& host) {
    return "127.0.0.1:" + std::to_string(const_cast<Process&>(host).sessions.GetBoundPort());
}

GameServerSetup HostSetup(const std::string& password = std::string()) {
    GameServerSetup setup;
    setup.name = "Server";
    setup.password = password;
    return setup;
}

TEST(LobbySessions, TheHostsOwnClientLeadsAndAGuestJoinsAndIsKicked) {
    Process host("Ardan");
    Process guest("Hercules");
    ASSERT_TRUE(host.sessions.StartServer(HostSetup()));
    EXPECT_TRUE(host.sessions.IsServerAlive());
    EXPECT_GT(host.sessions.GetBoundPort(), 0);
    // The own client session logs in over 127.0.0.1 and is the leader.
    ASSERT_TRUE(RunUntil({&host}, [&] { return host.sessions.GetPlayerCount() == 1; }));
    EXPECT_TRUE(host.sessions.IsClientAlive());
    CNetAddress own;
    ASSERT_TRUE(host.sessions.GetOwnClientAddress(own));
    EXPECT_EQ(NetAddressToText(own).rfind("127.0.0.1:", 0), 0u);
    CGameServerSession& server = *host.sessions.GetServerSession();
    ASSERT_EQ(server.GetPlayerEntries().size(), 1u);
    EXPECT_EQ(server.GetPlayerEntries()[0]->name, "Ardan");
    EXPECT_EQ(server.GetPlayerEntries()[0]->leader, 1);

    // The guest logs in; its host flag is 0 and it leads nothing.
    EXPECT_FALSE(guest.sessions.GetOwnClientAddress(own));
    ASSERT_TRUE(guest.sessions.ConnectClient(Address(host), std::string()));
    EXPECT_TRUE(guest.sessions.IsClientLoggingIn());
    ASSERT_TRUE(RunUntil({&host, &guest},
                         [&] {
                             return host.sessions.GetPlayerCount() == 2 &&
                                    guest.sessions.IsClientPeerAlive() && host.HasLine("Hercules joined");
                         }))
        << host.sessions.GetPlayerCount() << " " << guest.sessions.IsClientAlive() << " "
        << host.lines.size();
    // The joining player is not told of its own arrival.
    EXPECT_FALSE(guest.HasLine("Hercules joined"));
    // Both clients' lists gained both players' entries.
    EXPECT_GE(std::count(host.listChanges.begin(), host.listChanges.end(), 1), 2);
    EXPECT_GE(std::count(guest.listChanges.begin(), guest.listChanges.end(), 1), 2);
    const std::size_t hostChanges = host.listChanges.size();
    EXPECT_TRUE(guest.sessions.IsClientAlive());
    EXPECT_FALSE(guest.sessions.IsServerAlive());
    EXPECT_FALSE(guest.sessions.RunsServerSession());
    for (const auto& entry : server.GetPlayerEntries())
        EXPECT_EQ(entry->leader, entry->name == "Ardan" ? 1 : 0) << entry->name;

    // The open zone reaches the guest with the event line.
    host.sessions.PublishPair("127.0.0.1:" + std::to_string(host.sessions.GetBoundPort()), "bz1mpg");
    host.sessions.SendNotice(kEventZoneEnabled, "bz1mpg");
    std::string address, zone;
    ASSERT_TRUE(RunUntil({&host, &guest}, [&] {
        return guest.sessions.GetPublishedPair(address, zone) && guest.HasLine("Zone open: bz1mpg");
    }));
    EXPECT_EQ(zone, "bz1mpg");
    EXPECT_TRUE(guest.sessions.IsPublishedPairAlive());

    // "net zone": the leader's plain zone names reach the flow, nothing else.
    host.sessions.PostRequest(0, "bz2mpg");
    host.sessions.PostRequest(0, "..\\saves\\x");
    guest.sessions.PostRequest(0, "bz3mpg");
    RunUntil({&host, &guest}, [] { return false; });
    EXPECT_EQ(host.zones, std::vector<std::string>{"bz2mpg"});
    EXPECT_TRUE(guest.zones.empty());
    // The leader opened the zone and is not told of it.
    EXPECT_FALSE(host.HasLine("Zone open: bz1mpg"));

    // Leaving the zone marks every peer link of the host, timers restarted;
    // a guest runs no server and marks nothing.
    guest.sessions.SetPeerLinksState(6);
    host.sessions.SetPeerLinksState(6);
    ASSERT_EQ(server.GetLinks().size(), 2u);
    for (auto& link : server.GetLinks()) {
        EXPECT_EQ(link->GetPeerState(), 6);
        EXPECT_LT(link->GetSilence(), 1.0f);
    }

    // A guest cannot kick; the host's console can.
    guest.sessions.PostRequest(2, "Ardan");
    RunUntil({&host, &guest}, [] { return false; });
    EXPECT_EQ(host.sessions.GetPlayerCount(), 2);
    host.sessions.PostRequest(2, "\"Hercules\"");
    ASSERT_TRUE(RunUntil({&host, &guest}, [&] {
        return host.sessions.GetPlayerCount() == 1 && !guest.sessions.IsClientAlive();
    }));
    EXPECT_TRUE(host.HasLine("Hercules was kicked"));
    // The kicked guest's entry left the host's list.
    EXPECT_GT(std::count(host.listChanges.begin() + static_cast<std::ptrdiff_t>(hostChanges),
                         host.listChanges.end(), 1),
              0);
    EXPECT_EQ(server.GetPlayerEntries()[0]->name, "Ardan");

    host.sessions.CloseSessions();
    EXPECT_FALSE(host.sessions.IsServerAlive());
    EXPECT_FALSE(host.sessions.IsClientAlive());
    EXPECT_EQ(host.sessions.GetBoundPort(), 0);
    EXPECT_EQ(GlobalServerSession().Get(), nullptr);
}

TEST(LobbySessions, OnlyAHostingSessionHasAPauseLeaderAndItsPauseReachesEveryPlayer) {
    Process host("Ardan");
    Process guest("Hercules");
    CWorldServer hostWorld;
    CWorldServerPlayers hostPlayers(hostWorld);
    CWorldServer guestWorld;
    CWorldServerPlayers guestPlayers(guestWorld);
    std::int32_t leader = 77;
    // Without sessions, or before the server runs, nobody leads.
    EXPECT_FALSE(hostPlayers.GetSessionLeader(leader));
    hostPlayers.SetLobbySessions(&host.sessions);
    guestPlayers.SetLobbySessions(&guest.sessions);
    EXPECT_FALSE(hostPlayers.GetSessionLeader(leader));
    EXPECT_EQ(leader, 77);

    ASSERT_TRUE(host.sessions.StartServer(HostSetup()));
    ASSERT_TRUE(RunUntil({&host}, [&] { return host.sessions.GetPlayerCount() == 1; }));
    ASSERT_TRUE(guest.sessions.ConnectClient(Address(host), std::string()));
    ASSERT_TRUE(RunUntil({&host, &guest}, [&] {
        return host.sessions.GetPlayerCount() == 2 && guest.sessions.IsClientPeerAlive();
    }));
    CGameServerSession& server = *host.sessions.GetServerSession();
    const CNetPlayerEntry* ardan = nullptr;
    for (const auto& entry : server.GetPlayerEntries())
        if (entry->name == "Ardan")
            ardan = entry.Get();
    ASSERT_NE(ardan, nullptr);

    // The host's world asks its server session; the joining process runs none.
    ASSERT_TRUE(hostPlayers.GetSessionLeader(leader));
    EXPECT_EQ(leader, ardan->playerId);
    std::int32_t guestLeader = 77;
    EXPECT_FALSE(guestPlayers.GetSessionLeader(guestLeader));
    EXPECT_EQ(guestLeader, 77);

    // The leader's pause is told to every player under the leader's name;
    // an id no entry has posts nothing.
    hostPlayers.PostLeaderPaused(ardan->playerId + 1000);
    guestPlayers.PostLeaderPaused(ardan->playerId);
    RunUntil({&host, &guest}, [] { return false; });
    EXPECT_EQ(std::count_if(guest.lines.begin(), guest.lines.end(),
                            [](const std::string& line) { return line.find("paused") != std::string::npos; }),
              0);
    hostPlayers.PostLeaderPaused(leader);
    ASSERT_TRUE(RunUntil({&host, &guest}, [&] {
        return guest.HasLine("Ardan paused the game") && host.HasLine("Ardan paused the game");
    }));
    host.sessions.CloseSessions();
    guest.sessions.CloseSessions();
    EXPECT_FALSE(hostPlayers.GetSessionLeader(leader));
}

TEST(LobbySessions, PasswordsPortsAndAddressesAreChecked) {
    Process host("Ardan");
    ASSERT_TRUE(host.sessions.StartServer(HostSetup("tallow")));
    // The own client knows the password.
    ASSERT_TRUE(RunUntil({&host}, [&] { return host.sessions.GetPlayerCount() == 1; }));

    struct Case {
        const char* password;
        bool admitted;
    };
    // Three wrong passwords from one host lock it out, the right one too.
    for (const Case& c : {Case{"tallow", true}, Case{"", false}, Case{"tallo", false}, Case{"tallowx", false},
                          Case{"tallow", false}}) {
        Process guest("Hercules");
        ASSERT_TRUE(guest.sessions.ConnectClient(Address(host), c.password));
        RunUntil({&host, &guest}, [&] { return !guest.sessions.IsClientLoggingIn(); });
        EXPECT_EQ(guest.sessions.IsClientAlive(), c.admitted) << c.password;
        if (!c.admitted) {
            EXPECT_EQ(guest.sessions.GetClientSession()->GetRejectReason(), kRefusedPassword) << c.password;
        }
    }

    // No host of that name, and a game port already taken.
    Process other("Other");
    EXPECT_FALSE(other.sessions.ConnectClient("no such host!", std::string()));
    EXPECT_FALSE(other.sessions.IsClientLoggingIn());
    other.sessions.SetGamePort(host.sessions.GetBoundPort());
    EXPECT_FALSE(other.sessions.StartServer(HostSetup()));
    EXPECT_FALSE(other.sessions.IsServerAlive());
    EXPECT_FALSE(other.sessions.IsClientAlive());
}

TEST(LobbySessions, EventTextsTakeTheArgumentAsPlainText) {
    Process host("Ardan");
    struct Case {
        int code;
        const char* argument; // null: none
        const char* text;
    };
    for (const Case& c : {Case{kEventPlayerConnected, "Hercules", "Hercules joined"},
                          Case{kEventPlayerKicked, "%s%n%d", "%s%n%d was kicked"},
                          Case{kEventQuestCompleted, "Hercules", "Quest completed"},
                          Case{kEventPlayerConnected, nullptr, "%s joined"},
                          Case{kEventTradeCanceled, "x", ""}, Case{13, "x", "?"}, Case{-1, nullptr, "?"}}) {
        const std::string argument = c.argument ? c.argument : "";
        EXPECT_EQ(host.sessions.FormatNetworkEvent(c.code, c.argument ? &argument : nullptr), c.text)
            << c.code;
    }
    EXPECT_STREQ(NetworkEventKey(12), "reserved_02");
    EXPECT_STREQ(NetworkEventKey(13), "");
}

TEST(LobbySessions, AHostWithAMasterHostRegistersThere) {
    CMasterServerStandIn master;
    ASSERT_TRUE(master.Open(0, 0, true));
    Process host("Ardan");
    host.masterHost = "127.0.0.1:" + std::to_string(master.GetUdpPort());
    ASSERT_TRUE(host.sessions.StartServer(HostSetup()));
    double now = 0;
    ASSERT_TRUE(RunUntil({&host}, [&] {
        master.Poll(now += 0.05);
        return !master.GetServers().empty() && host.sessions.GetServerSession()->GetMasterId() != 0;
    }));
    EXPECT_EQ(host.sessions.GetServerSession()->GetMasterId(), 1);

    // Without a master host and not public, nothing is announced.
    CMasterServerStandIn quiet;
    ASSERT_TRUE(quiet.Open(0, 0, true));
    Process lone("Lone");
    ASSERT_TRUE(lone.sessions.StartServer(HostSetup()));
    RunUntil({&lone}, [&] {
        quiet.Poll(now += 0.05);
        return false;
    });
    EXPECT_TRUE(quiet.GetServers().empty());
}

} // namespace
