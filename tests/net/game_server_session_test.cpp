#include "net/game_server_session.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "foundation/byte_stream.h"
#include "foundation/little_endian.h"
#include "net_fixtures.h"
#include "writers/datagram_writer.h"
#include "writers/session_writer.h"

using namespace nettest;

namespace {

constexpr std::int32_t kMagic = CGameServerSession::kProtocolMagic;

// Records what the lobby asks of the game; event texts are "key|argument".
class CRecordingHost : public ILobbyHost {
public:
    std::string FormatNetworkEvent(int code, const std::string* argument) override {
        static const char* const keys[] = {
            "lmp_player_connected", "lmp_player_disconnected",    "lmp_player_kicked",
            "lmp_player_banned",    "lmp_player_lost_connection", "lmp_quest_taken",
            "lmp_quest_canceled",   "lmp_quest_completed",        "lmp_zone_enabled",
            "lmp_zone_disabled",    "lmp_trade_requested",        "lmp_trade_canceled",
            "reserved_02"};
        return std::string(keys[code]) + "|" + (argument ? *argument : "");
    }
    void SelectZone(const std::string& zone) override { zones.push_back(zone); }
    std::string BuildQuestText(const std::string& quest) override { return "Quest " + quest; }
    bool GetOwnClientAddress(CNetAddress& address) override {
        address = ownClient;
        return hasClient;
    }
    std::string GetMasterHost() override { return masterHost; }

    std::vector<std::string> zones;
    CNetAddress ownClient;
    bool hasClient = false;
    std::string masterHost;
};

// A client that publishes its own list (profile, chat lines, requests).
class CLobbyClient : public CNetClientSession {
public:
    CLobbyClient() {
        SetProtocolMagic(kMagic);
        RegisterGameObjectTypes(*this);
    }
    ~CLobbyClient() override { published.clear(); }
    void CollectReplicated(CNetLink&, ReplicatedList& out) override {
        for (auto& object : published)
            if (object.Get())
                out.push_back({object.Get(), 2});
    }
    CNetClientProfile* Profile(const std::string& name, std::uint8_t host = 0) {
        auto* profile = new CNetClientProfile;
        profile->name = name;
        profile->heroKind = "Human Hero";
        profile->host = host;
        published.emplace_back(profile);
        return profile;
    }
    void Chat(const std::string& text) {
        auto* line = new CNetChatLine;
        line->text = text;
        published.emplace_back(line);
    }
    void Request(std::int32_t code, const std::string& text) {
        auto* request = new CNetClientRequest;
        request->code = code;
        request->text = text;
        published.emplace_back(request);
    }
    // What the server sent this client, by type.
    template <class T> std::vector<T*> Received() {
        std::vector<T*> found;
        CNetLink* link = FindLinkObject(server);
        if (!link)
            return found;
        for (int id = 1; id < 400; ++id)
            for (int type = 1; type <= kLastLobbyType; ++type)
                if (auto* object = dynamic_cast<T*>(
                        link->FindReceived(static_cast<std::uint8_t>(type), static_cast<std::uint16_t>(id))))
                    found.push_back(object);
        return found;
    }
    std::vector<std::string> Lines() {
        std::vector<CNetTextLine*> lines = Received<CNetTextLine>();
        std::sort(lines.begin(), lines.end(), [](auto* a, auto* b) { return a->number < b->number; });
        std::vector<std::string> texts;
        for (auto* line : lines)
            texts.push_back(line->text);
        return texts;
    }

    std::vector<TRefHandle<CNetObject>> published;
    CNetAddress server;
};

// A server and clients on recording ports; the fixture carries every
// datagram and runs the clock in steps.
struct LobbyFixture : ::testing::Test {
    LobbyFixture() {
        auto port = std::make_unique<RecordingPort>();
        serverPort = port.get();
        server = TRefHandle<CGameServerSession>(new CGameServerSession(1, host));
        server->SetPort(std::move(port));
        server->SetServerName("Server");
        server->SetSessionId(42);
        PlayerEntrySerialCounter() = 0;
    }
    ~LobbyFixture() override {
        clients.clear();
        server.Release();
    }
    CLobbyClient& AddClient() {
        auto* client = new CLobbyClient;
        const int n = static_cast<int>(clients.size()) + 1;
        auto port = std::make_unique<RecordingPort>();
        ports.push_back(port.get());
        client->SetPort(std::move(port));
        client->server = Peer(200, 8888);
        clients.emplace_back(client);
        client->Connect(client->server, {});
        for (int i = 0; i < 20 && !server->FindLinkObject(Peer(n)); ++i)
            Run(1);
        EXPECT_TRUE(server->FindLinkObject(Peer(n))) << "client " << n << " logged in";
        return *client;
    }
    // Packets both ways for `rounds` steps of `dt` seconds.
    void Run(int rounds = 12, double dt = 0.05) {
        for (int r = 0; r < rounds; ++r) {
            for (std::size_t i = 0; i < clients.size(); ++i) {
                CLobbyClient* client = clients[i].Get();
                if (CNetLink* link = client->FindLinkObject(client->server))
                    link->SendDataPacket(kPacketSizeLimit);
                for (auto& sent : ports[i]->sent)
                    server->HandleDatagram(Peer(static_cast<int>(i) + 1), sent.bytes.data(),
                                           sent.bytes.size());
                ports[i]->sent.clear();
            }
            for (auto& link : server->GetLinks())
                if (link.Get())
                    link->SendDataPacket(kPacketSizeLimit);
            Route();
            server->Update(dt);
            Route();
            for (auto& client : clients)
                client->Update(dt);
        }
    }
    void Route() {
        for (auto& sent : serverPort->sent) {
            const int n = sent.to.GetByte(3);
            if (n >= 1 && n <= static_cast<int>(clients.size()))
                clients[static_cast<std::size_t>(n - 1)]->HandleDatagram(Peer(200, 8888), sent.bytes.data(),
                                                                         sent.bytes.size());
        }
        serverPort->sent.clear();
    }
    CNetPlayerEntry* Entry(const std::string& name) {
        for (auto& entry : server->GetPlayerEntries())
            if (entry.Get() && entry->name == name)
                return entry.Get();
        return nullptr;
    }
    bool Linked(int n) { return server->FindLinkObject(Peer(n)) != nullptr; }

    LogCapture log;
    CRecordingHost host;
    RecordingPort* serverPort = nullptr;
    TRefHandle<CGameServerSession> server;
    std::vector<TRefHandle<CLobbyClient>> clients;
    std::vector<RecordingPort*> ports;
};

} // namespace

TEST(LobbyText, NamesLoseColourCodesAndControlBytes) {
    const struct {
        const char* in;
        std::size_t limit;
        const char* out;
    } cases[] = {
        {"^1Red", 31, "Red"}, {"A^", 31, "A"},      {"a\nb\tc", 31, "abc"},
        {"^^7x", 31, "7x"},   {"abcdef", 3, "abc"}, {"plain", 31, "plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CleanLobbyText(c.in, c.limit), c.out) << c.in;
}

TEST(ServerLogin, PasswordsAreComparedWholeAndThreeWrongOnesLockTheAddress) {
    CRecordingHost host;
    TRefHandle<CGameServerSession> server(new CGameServerSession(1, host));
    server->SetPort(std::make_unique<RecordingPort>());
    server->SetPassword("secret");
    Bytes right(20, 0);
    const std::string secretText = "secret";
    std::copy(secretText.begin(), secretText.end(), right.begin());
    Bytes lastByteWrong = right;
    lastByteWrong[19] = 1;
    const Bytes shortPayload(right.begin(), right.begin() + 6);
    struct Step {
        const char* what;
        int from;
        const Bytes* payload;
        double advance; // seconds of clock before the login
        bool accepted;
        std::uint8_t reason;
    };
    const Step steps[] = {
        {"right password", 1, &right, 0, true, kRefusedFull},
        {"last byte differs", 2, &lastByteWrong, 0, false, kRefusedPassword},
        {"payload shorter than the field", 2, &shortPayload, 0, false, kRefusedPassword},
        {"third wrong one", 2, &lastByteWrong, 1, false, kRefusedPassword},
        {"locked: even the right one", 2, &right, 1, false, kRefusedPassword},
        {"another address is not locked", 3, &right, 0, true, kRefusedFull},
        {"still locked after 50 s", 2, &right, 48, false, kRefusedPassword},
        {"open again after 60 s", 2, &right, 11, true, kRefusedFull},
    };
    for (const Step& step : steps) {
        if (step.advance > 0)
            server->Update(step.advance);
        std::uint8_t reason = 0;
        EXPECT_EQ(server->AcceptLogin(Peer(step.from), step.payload->data(), step.payload->size(), reason),
                  step.accepted)
            << step.what;
        EXPECT_EQ(reason, step.reason) << step.what;
    }

    // Without a password the payload is not read at all; the player count
    // decides: 7 links and 1 pending accept fill 8 places.
    TRefHandle<CGameServerSession> open(new CGameServerSession(1, host));
    open->SetPort(std::make_unique<RecordingPort>());
    for (int i = 1; i <= 7; ++i)
        open->AddClient(Peer(i), i, 50000);
    std::uint8_t reason = 0;
    EXPECT_TRUE(open->AcceptLogin(Peer(30), nullptr, 0, reason));
    const Bytes login = writers::BuildLogin(kMagic, 77, 50000, {});
    open->HandleDatagram(Peer(31), login.data(), login.size());
    ASSERT_EQ(open->GetPendingAccepts().size(), 1u);
    EXPECT_FALSE(open->AcceptLogin(Peer(30), nullptr, 0, reason));
    EXPECT_EQ(reason, kRefusedFull);
}

TEST_F(LobbyFixture, HostFlagCountsOnlyFromTheOwnClientAndOneProfilePerPeer) {
    host.hasClient = true;
    host.ownClient = Peer(2);
    CLobbyClient& remote = AddClient();
    CLobbyClient& own = AddClient();
    remote.Profile("Mallory", 1); // claims to be the host
    Run();
    own.Profile("Hostess", 1);
    Run();
    remote.Profile("Second"); // a second profile from one peer makes no player
    Run();
    ASSERT_EQ(server->GetPlayerEntries().size(), 2u);
    ASSERT_NE(Entry("Mallory"), nullptr);
    EXPECT_EQ(Entry("Mallory")->leader, 0);
    EXPECT_EQ(Entry("Hostess")->leader, 1);
    EXPECT_EQ(Entry("Second"), nullptr);
    EXPECT_TRUE(server->IsLeaderPeer(*server->FindLinkObject(Peer(2))));
    EXPECT_FALSE(server->IsLeaderPeer(*server->FindLinkObject(Peer(1))));
    // Both clients see both players, and each its own entry through its reference.
    CNetLink* toRemote = remote.FindLinkObject(remote.server);
    ASSERT_NE(toRemote, nullptr);
    EXPECT_GT(toRemote->GetReceivedEntryCount(), 0u);
    EXPECT_EQ(remote.Received<CNetPlayerEntry>().size(), 2u);
    auto refs = own.Received<CNetObjectRef>();
    ASSERT_EQ(refs.size(), 1u);
    auto* mine = dynamic_cast<CNetPlayerEntry*>(refs[0]->object.Get());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->name, "Hostess");
    EXPECT_EQ(mine->leader, 1);
}

TEST_F(LobbyFixture, OnADedicatedServerTheEarliestPlayerLeadsAndTheLeadPassesOn) {
    CLobbyClient& first = AddClient();
    CLobbyClient& second = AddClient();
    CLobbyClient& third = AddClient();
    first.Profile("One");
    Run();
    second.Profile("Two");
    Run();
    third.Profile("Three");
    Run();
    EXPECT_EQ(Entry("One")->leader, 1);
    EXPECT_EQ(Entry("One")->colourSlot, 1);
    EXPECT_EQ(Entry("Three")->colourSlot, 3);
    EXPECT_EQ(Entry("Two")->serial, 1);
    // The leader leaves; the earliest remaining player leads.
    first.SendDisconnect(first.server, first.GetOwnLinkId());
    Run();
    EXPECT_EQ(Entry("One"), nullptr);
    ASSERT_NE(Entry("Two"), nullptr);
    EXPECT_EQ(Entry("Two")->leader, 1);
    EXPECT_EQ(Entry("Three")->leader, 0);
    EXPECT_EQ(server->GetTextLines().back()->text, "lmp_player_disconnected|One");
    // The freed colour slot goes to the next arrival.
    CLobbyClient& fourth = AddClient();
    fourth.Profile("Four");
    Run();
    EXPECT_EQ(Entry("Four")->colourSlot, 1);
    // Status and player id follow the profile.
    auto* profile = dynamic_cast<CNetClientProfile*>(third.published[0].Get());
    profile->status = 3;
    profile->playerId = 9;
    profile->MarkChanged();
    Run();
    EXPECT_EQ(Entry("Three")->status, 3);
    EXPECT_EQ(server->FindPlayerEntryById(9), Entry("Three"));
    EXPECT_TRUE(server->IsPeerReadyForGameLink(*server->FindLinkObject(Peer(3))));
    EXPECT_FALSE(server->IsPeerReadyForGameLink(*server->FindLinkObject(Peer(4))));
    EXPECT_EQ(server->GetLeaderPlayerId(), -1); // Two leads and has no player id yet
}

TEST_F(LobbyFixture, ChatIsCleanedFormattedAndLimitedPerSecond) {
    CLobbyClient& ann = AddClient();
    CLobbyClient& bo = AddClient();
    ann.Profile("^1Ann\n");
    Run();
    bo.Profile("Bo");
    Run();
    ASSERT_NE(Entry("Ann"), nullptr);
    ann.Chat("^7hello\x01");
    Run();
    const std::vector<std::string> seen = bo.Lines();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "^1Ann^7: hello");
    // The joining player does not see its own arrival; the others do.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "lmp_player_connected|Bo"), 0);
    const std::vector<std::string> annSees = ann.Lines();
    EXPECT_EQ(std::count(annSees.begin(), annSees.end(), "lmp_player_connected|Bo"), 1);
    EXPECT_EQ(std::count(annSees.begin(), annSees.end(), "lmp_player_connected|Ann"), 0);

    // Twenty lines within one second: five get through.
    Run(10, 0.1); // the second of the first line is over
    const std::size_t before = server->GetTextLines().size();
    for (int i = 0; i < 20; ++i)
        ann.Chat("flood " + std::to_string(i));
    Run(1, 0.01);
    Run(6, 0.01);
    EXPECT_EQ(server->GetTextLines().size() - before, 5u);
}

TEST_F(LobbyFixture, AtMostFiftyLinesAreKept) {
    CLobbyClient& early = AddClient();
    early.Profile("Early");
    Run();
    for (int i = 0; i < 51; ++i)
        server->PostTextLine("line " + std::to_string(i), nullptr);
    ASSERT_EQ(server->GetTextLines().size(), 50u);
    EXPECT_EQ(server->GetTextLines().front()->text, "line 1");
    Run(20);
    const std::vector<std::string> seen = early.Lines();
    ASSERT_EQ(seen.size(), 50u);
    EXPECT_EQ(seen.front(), "line 1");
    // A line for one player reaches only that player.
    CLobbyClient& other = AddClient();
    other.Profile("Other");
    Run();
    server->PostTextLine("just for you", Entry("Other"));
    Run();
    EXPECT_EQ(other.Lines().back(), "just for you");
    EXPECT_NE(early.Lines().back(), "just for you");
}

TEST_F(LobbyFixture, KickAndBanByNamePrefixSpareTheLeader) {
    CLobbyClient& leader = AddClient();
    leader.Profile("Bobby");
    Run();
    for (const char* name : {"Bob", "BORIS", "Carl"}) {
        AddClient().Profile(name);
        Run();
    }
    // Kicks from the leader's own request.
    leader.Request(2, "nobody");
    Run();
    EXPECT_EQ(std::count_if(server->GetTextLines().begin(), server->GetTextLines().end(),
                            [](const auto& line) { return line->text.rfind("lmp_player_kicked", 0) == 0; }),
              0);
    leader.Request(2, "bo");
    Run();
    EXPECT_TRUE(Linked(1));
    EXPECT_FALSE(Linked(2));
    EXPECT_FALSE(Linked(3));
    EXPECT_TRUE(Linked(4));
    EXPECT_EQ(std::count_if(server->GetTextLines().begin(), server->GetTextLines().end(),
                            [](const auto& line) { return line->text == "lmp_player_kicked|bo"; }),
              2);
    // Requests from a non-leader change nothing.
    clients[3]->Request(3, "");
    Run();
    EXPECT_TRUE(Linked(1));
    // A ban: the address is refused from then on, before its password is looked at.
    leader.Request(3, "");
    Run();
    EXPECT_FALSE(Linked(4));
    EXPECT_TRUE(server->GetBannedAddresses().count(Peer(4)));
    server->SetPassword("pw");
    std::uint8_t reason = 0;
    EXPECT_FALSE(server->AcceptLogin(Peer(4), nullptr, 0, reason));
    EXPECT_EQ(reason, kRefusedBanned);
    EXPECT_EQ(server->GetPlayerEntries().size(), 1u);
}

TEST_F(LobbyFixture, ZoneRequestsPassOnPlainNamesFromTheLeaderOnly) {
    CLobbyClient& leader = AddClient();
    CLobbyClient& other = AddClient();
    leader.Profile("Lead");
    Run();
    other.Profile("Other");
    Run();
    other.Request(0, "Marsh");
    leader.Request(0, "..\\saves\\x");
    leader.Request(0, "maps/evil");
    leader.Request(0, "Keep");
    Run();
    EXPECT_EQ(host.zones, std::vector<std::string>{"Keep"});
}

TEST_F(LobbyFixture, MasterGetsTheRecordAtTheFirstUpdateAndEveryTwentySeconds) {
    CNetAddress master = CNetAddress::FromParts(127, 0, 0, 1, 28100);
    host.masterHost = "127.0.0.1:28100";
    server->EnableMasterServer(true);
    EXPECT_EQ(server->GetMasterAddress(), master);
    auto recordsSent = [&] {
        int n = 0;
        for (auto& sent : serverPort->sent)
            n += sent.to == master ? 1 : 0;
        return n;
    };
    server->Update(0.01);
    ASSERT_EQ(recordsSent(), 1);
    CSessionRecord record;
    {
        const Bytes& bytes = serverPort->sent.back().bytes;
        CByteView view(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        ASSERT_TRUE(record.Read(view));
    }
    EXPECT_EQ(record.sessionId, 42);
    EXPECT_EQ(record.masterId, 0);
    EXPECT_EQ(record.serverName, "Server");
    EXPECT_EQ(record.magic, kMagic);
    // The master's answer from elsewhere or for another session is ignored.
    const Bytes other = writers::BuildMaster(7, 5);
    const Bytes mine = writers::BuildMaster(42, 5);
    server->HandleDatagram(Peer(9), mine.data(), mine.size());
    server->HandleDatagram(master, other.data(), other.size());
    EXPECT_EQ(server->GetMasterId(), 0);
    server->HandleDatagram(master, mine.data(), mine.size());
    EXPECT_EQ(server->GetMasterId(), 5);
    for (int i = 0; i < 20; ++i)
        server->Update(1.0);
    EXPECT_EQ(recordsSent(), 1); // 20 s left to run: the countdown is at 0, not below
    server->Update(0.01);
    EXPECT_EQ(recordsSent(), 2);
    {
        const Bytes& bytes = serverPort->sent.back().bytes;
        CByteView view(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        ASSERT_TRUE(record.Read(view));
    }
    EXPECT_EQ(record.masterId, 5);
    // An empty master host sends nothing.
    host.masterHost.clear();
    serverPort->sent.clear();
    for (int i = 0; i < 45; ++i)
        server->Update(1.0);
    EXPECT_EQ(recordsSent(), 0);
}

TEST(ServerOnLoopback, LoginsWithPasswordsOverRealSockets) {
    LogCapture log;
    CRecordingHost host;
    TRefHandle<CGameServerSession> server(new CGameServerSession(1, host));
    int serverPort = 0;
    server->SetPort(OpenLoopbackPort(serverPort));
    server->SetPassword("open sesame");
    server->SetServerName("Server");
    auto login = [&](const std::string& password) {
        TRefHandle<CLobbyClient> client(new CLobbyClient);
        int clientPort = 0;
        client->SetPort(OpenLoopbackPort(clientPort));
        Bytes payload(20, 0);
        std::copy(password.begin(), password.end(), payload.begin());
        client->Connect(Loopback(serverPort), payload);
        for (int i = 0; i < 100 && client->GetState() == CNetClientSession::kConnecting; ++i) {
            client->Update(0.05);
            ::usleep(300);
            server->Update(0.05);
            ::usleep(300);
        }
        return std::make_pair(client->GetState(), client->GetRejectReason());
    };
    EXPECT_EQ(login("open sesame").first, CNetClientSession::kConnected);
    for (int i = 0; i < 3; ++i) {
        auto [state, reason] = login("guess");
        EXPECT_EQ(state, CNetClientSession::kIdle);
        EXPECT_EQ(reason, kRefusedPassword);
    }
    EXPECT_NE(login("open sesame").first, CNetClientSession::kConnected); // loopback is locked out now
    EXPECT_EQ(log.Count("Logins refused for a while after wrong passwords from 127.0.0.1"), 1);
}
