// The console's host and join in one process over real loopback sockets: the
// host loads the zone in network mode on a port of the system's choosing, the
// joining client world uploads its hero, logs in and gets the zone's world
// data, its party and the objects in view. Bad names and zones are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "app/net_game.h"
#include "foundation/error_report.h"
#include "mapobjects/map_object_manager.h"
#include "models/figure_manager.h"
#include "net/net_environment.h"
#include "net/net_session.h"
#include "net/remote_guest.h"
#include "services/settings.h"
#include "served_world_fixture.h"
#include "test_support.h"
#include "units/unit_halves.h"
#include "units/unit_prototype_source.h"
#include "units/units_database.h"
#include "world/world_client.h"
#include "world/world_players.h"
#include "world/world_server.h"
#include "writers/figure_writer.h"
#include "writers/game_message_writer.h"
#include "writers/message_base_writer.h"
#include "writers/res_writer.h"
#include "writers/sample_materials.h"
#include "writers/sample_textures.h"
#include "writers/units_db_writer.h"
#include "writers/zone_writer.h"

namespace {

class NetGameTest : public ServedWorldFixture {
protected:
    void TearDown() override {
        ServedWorldFixture::TearDown();
        GlobalServerSession().Release();
        GlobalClientSession().Release();
        SetNetworkTickClock({});
        ::unsetenv("MORVAITH_GAME_PORT");
    }
};

TEST_F(NetGameTest, AJoiningClientLogsInAndGetsTheZone) {
    ::setenv("MORVAITH_GAME_PORT", "0", 1);
    std::uint32_t now = 1000;
    SetNetworkTickClock([&now] { return now; });
    CNetGame host;
    ASSERT_TRUE(host.Host(*world_, "zone1")) << netLog_.str();
    EXPECT_EQ(world_->GetMode(), 2);
    ASSERT_GT(host.GetHostPort(), 0);

    CNetGame guest;
    CWorldClient client;
    client.SetPrototypes(&clientPrototypes_);
    // Not started yet: nothing to join with.
    EXPECT_FALSE(guest.Join(client, "127.0.0.1:" + std::to_string(host.GetHostPort()), HeroFields{}));
    ASSERT_EQ(client.Init(), 1);
    EXPECT_FALSE(client.IsNetworkGame());
    EXPECT_FALSE(client.IsNetworked());
    // Without a session, or one without a peer, the world stays as it is.
    EXPECT_FALSE(client.ConnectToServer(nullptr));
    TRefHandle<CNetClientSession> lone(new CNetClientSession);
    EXPECT_FALSE(client.ConnectToServer(lone.Get()));
    EXPECT_EQ(client.GetServerSession(), nullptr);
    ASSERT_TRUE(guest.Join(client, "127.0.0.1:" + std::to_string(host.GetHostPort()),
                           HeroFields{"Human Hero", "F", "Hercules"}));
    bool done = false;
    std::vector<std::int32_t> sent;
    std::vector<std::int32_t> copies;
    for (int step = 0; step < 3000 && !done; ++step) {
        now += 55;
        NetworkTick();
        world_->Segment();
        guest.ClientTick(client);
        client.Segment();
        // What the server sent this player: in a network zone, units only
        // once the player sees them.
        sent.clear();
        if (CWorldPlayerEntry* entry = players_->FindEntry(0))
            sent = entry->SentObjectIds();
        copies.clear();
        for (const auto& [key, object] : client.GetObjects())
            if (key >= 1)
                copies.push_back(key);
        std::sort(sent.begin(), sent.end());
        // Until the host takes the login the client ticks on its own clock.
        if (!client.IsLoggedIn()) {
            EXPECT_FALSE(client.IsNetworked());
        }
        done = guest.IsLinked() && client.IsLoggedIn() && client.GetTerrain()->IsLoaded() &&
               !copies.empty() && copies == sent &&
               netLog_.str().find("party received on client") != std::string::npos;
        if (step % 8 == 7)
            ::usleep(1000);
    }
    EXPECT_TRUE(done) << Logs() << "linked " << guest.IsLinked() << ", logged in " << client.IsLoggedIn()
                      << ", terrain " << client.GetTerrain()->IsLoaded() << ", " << copies.size()
                      << " copies of " << sent.size() << " sent" << testing::PrintToString(copies)
                      << testing::PrintToString(sent);
    EXPECT_TRUE(client.IsNetworkGame());
    // The main loop paces a joined client by the host's ticks.
    EXPECT_TRUE(client.IsNetworked());
    EXPECT_EQ(client.GetServerSession(), GlobalClientSession().Get());
    EXPECT_FALSE(client.IsConnectionLost());
    EXPECT_NE(netLog_.str().find("world data received for \"zone1.mpr\""), std::string::npos) << Logs();
    EXPECT_EQ(netLog_.str().find("Disconnecting"), std::string::npos) << Logs();
    ASSERT_EQ(players_->GetPlayers().size(), 1u);
    CWorldPlayerEntry* entry = players_->FindEntry(0);
    ASSERT_NE(entry, nullptr);
    // The uploaded hero came back with a hero id of the server's.
    const auto& heroes = entry->GetPlayer().GetParty().GetHeroes();
    ASSERT_EQ(heroes.size(), 1u);
    EXPECT_EQ(heroes[0].name, "Hercules");
    EXPECT_GE(heroes[0].unitId, 1000000013);

    guest.Leave(client);
    EXPECT_FALSE(client.IsNetworkGame());
    EXPECT_FALSE(client.IsNetworked());
    EXPECT_TRUE(client.IsConnectionLost());
    client.Done();
    GlobalServerSession().Release();
    SetNetworkTickClock({});
    ::unsetenv("MORVAITH_GAME_PORT");
}

int CountLines(const std::string& text, const std::string& prefix) {
    int count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

// The server session's live links and the peer address of each.
std::vector<CNetAddress> SessionPeers() {
    std::vector<CNetAddress> peers;
    if (CNetSession* session = GlobalServerSession().Get())
        for (auto& link : session->GetLinks())
            if (link.Get())
                peers.push_back(link.Get()->GetAddress());
    return peers;
}

TEST_F(NetGameTest, APeerThatSendsGarbageIsDroppedWithItsAddressAndLeavesTheSession) {
    ::setenv("MORVAITH_GAME_PORT", "0", 1);
    std::uint32_t now = 1000;
    SetNetworkTickClock([&now] { return now; });
    CNetGame host;
    ASSERT_TRUE(host.Host(*world_, "zone1")) << netLog_.str();

    CNetGame guest;
    CWorldClient client;
    client.SetPrototypes(&clientPrototypes_);
    ASSERT_EQ(client.Init(), 1);
    ASSERT_TRUE(guest.Join(client, "127.0.0.1:" + std::to_string(host.GetHostPort()),
                           HeroFields{"Human Hero", "F", "Hercules"}));
    // The client world's ticks that took a message from the host.
    std::int32_t ticks = 0;
    auto connected = [&] {
        CMessageLink* link = client.GetLocalPlayer()->GetLink();
        return link && link->IsConnected();
    };
    auto step = [&](nettest::RemoteGuest* bad) {
        now += 55;
        NetworkTick();
        world_->Segment();
        guest.ClientTick(client);
        if (connected()) {
            const bool message = client.HasServerTick();
            ticks += client.Segment() == 1 && message ? 1 : 0;
        }
        if (bad)
            bad->Step(0.055);
        ::usleep(500);
    };
    auto hasParty = [&] { return netLog_.str().find("party received on client") != std::string::npos; };
    for (int i = 0; i < 3000 && !(hasParty() && client.GetTerrain()->IsLoaded()); ++i)
        step(nullptr);
    ASSERT_TRUE(hasParty()) << Logs();

    // Each bad peer: a login cut short, bytes that are no squeezed message,
    // a correct login followed by a record of no known id, and a correct
    // login followed by a datagram the session finds unreadable (the session
    // lets the peer go first, then the world drops the player).
    CLzCodec codec;
    const gamemsgwriter::Bytes login =
        gamemsgwriter::Squeeze(gamemsgwriter::Login(100, "Tango", "Plain blue kite", 0), codec);
    CLzCodec codec2;
    const gamemsgwriter::Bytes loginAgain =
        gamemsgwriter::Squeeze(gamemsgwriter::Login(100, "Tango", "Plain blue kite", 0), codec2);
    CLzCodec codec3;
    const gamemsgwriter::Bytes loginThird =
        gamemsgwriter::Squeeze(gamemsgwriter::Login(100, "Tango", "Plain blue kite", 0), codec3);
    struct Attack {
        std::vector<gamemsgwriter::Bytes> messages;
        std::vector<std::uint8_t> datagram; // sent after the messages when not empty
    };
    const std::vector<Attack> attacks = {
        {{gamemsgwriter::Bytes(login.begin(), login.begin() + static_cast<std::ptrdiff_t>(login.size() / 2))},
         {}},
        {{{0xff, 0xff, 0xff, 0xff, 0x13, 0x37}}, {}},
        {{loginAgain, gamemsgwriter::Squeeze(gamemsgwriter::Record(0xfe, {1, 2, 3}), codec2)}, {}},
        {{loginThird}, {0, 1, 2}},
    };
    int number = 1;
    for (const auto& [messages, datagram] : attacks) {
        SCOPED_TRACE(number);
        nettest::RemoteGuest bad(CNetGame::kGameMagic, host.GetHostPort());
        for (int i = 0; i < 3000 && !(bad.IsConnected() && SessionPeers().size() == 2); ++i)
            step(&bad);
        ASSERT_TRUE(bad.IsConnected());
        ASSERT_EQ(SessionPeers().size(), 2u);
        const CNetAddress badAddress =
            CNetAddress::FromParts(127, 0, 0, 1, static_cast<std::uint16_t>(bad.GetLocalPort()));
        const std::string line = "Disconnecting player 1 at " + NetAddressToText(badAddress);
        // A player for the peer comes with its first bytes; the correct login
        // before the bad record is taken on its own.
        for (const gamemsgwriter::Bytes& message : messages) {
            ASSERT_TRUE(bad.Send(message));
            for (int i = 0; i < 40; ++i)
                step(&bad);
        }
        if (!datagram.empty()) {
            const CNetAddress server =
                CNetAddress::FromParts(127, 0, 0, 1, static_cast<std::uint16_t>(host.GetHostPort()));
            ASSERT_TRUE(bad.GetPort()->SendTo(server, datagram.data(), datagram.size()));
        }
        for (int i = 0; i < 3000 && netLog_.str().find(line) == std::string::npos; ++i)
            step(&bad);
        EXPECT_EQ(CountLines(netLog_.str(), "Accepted player 1"), number) << netLog_.str();
        // The bad peer is gone from the players and from the session, its
        // address named in the log; the honest one stays with both.
        EXPECT_EQ(players_->FindEntry(1), nullptr);
        EXPECT_NE(netLog_.str().find(line), std::string::npos) << netLog_.str();
        const std::vector<CNetAddress> peers = SessionPeers();
        ASSERT_EQ(peers.size(), 1u);
        EXPECT_FALSE(peers[0] == badAddress);
        ASSERT_NE(players_->FindEntry(0), nullptr);
        EXPECT_TRUE(connected());
        ++number;
    }
    // The honest client kept its ticks and its link all along.
    const std::int32_t before = ticks;
    for (int i = 0; i < 20; ++i)
        step(nullptr);
    EXPECT_GT(ticks, before);
    EXPECT_EQ(players_->GetPlayers().size(), 1u);
    EXPECT_EQ(CountLines(netLog_.str(), "Disconnecting player 0"), 0);

    EXPECT_FALSE(client.IsConnectionLost());
    EXPECT_EQ(netLog_.str().find("Disconnecting client"), std::string::npos) << Logs();

    guest.Leave(client);
    client.Done();
    GlobalServerSession().Release();
    SetNetworkTickClock({});
    ::unsetenv("MORVAITH_GAME_PORT");
}

TEST_F(NetGameTest, HostingRefusesNamesThatAreNotZones) {
    ::setenv("MORVAITH_GAME_PORT", "0", 1);
    CNetGame host;
    for (const char* zone : {"../zone1", "maps/zone1", "", "nosuch", "C:zone1"}) {
        SCOPED_TRACE(zone);
        EXPECT_FALSE(host.Host(*world_, zone));
        EXPECT_FALSE(host.IsHosting());
        EXPECT_EQ(GlobalServerSession().Get(), nullptr);
    }
    ::unsetenv("MORVAITH_GAME_PORT");
    // The game port: a number from the environment, else 8888.
    const std::pair<const char*, int> ports[] = {
        {"0", 0}, {"9000", 9000}, {"70000", 8888}, {"12x", 8888}, {"-1", 8888}};
    for (const auto& [text, port] : ports) {
        ::setenv("MORVAITH_GAME_PORT", text, 1);
        EXPECT_EQ(CNetGame::GetGamePort(), port) << text;
    }
    ::unsetenv("MORVAITH_GAME_PORT");
    EXPECT_EQ(CNetGame::GetGamePort(), 8888);
}

} // namespace
