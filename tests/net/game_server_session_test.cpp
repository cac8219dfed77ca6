/*
 * Drives a game server session together with lobby clients inside one process and checks both the
 * server's state and the objects that reach the clients. Clients publish objects such as profiles,
 * chat lines, requests and trade offers. A fixture carries the datagrams both ways through
 * recording ports and advances the clock by hand, so timing rules can be tested without waiting.
 * An object that a client publishes or edits has no effect on the server until the fixture runs
 * some steps, which is why most checks follow a run. A recording host and a recording settlement
 * stand where the game would be, keeping the server's calls and giving prepared answers. One test
 * uses real loopback sockets instead.
 */
#include "net/game_server_session.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <map>

#include "foundation/byte_stream.h"

#include "foundation/little_endian.h"
#include "net_fixtures.h"
#include "writers/datagram_writer.h"
#include "writers/session_writer.h"
#include <algorithm>
#include <cstring>

using namespace nettest;

namespace {

// Clients and hand-built logins take the number from the server class, so they keep matching it if
// the protocol number changes.
constexpr std::int32_t kMagic = CGameServerSession::kProtocolMagic;

// Records what the lobby asks of the game; event texts are "key|argument".
class CRecordingHost : public ILobbyHost {
public:
    std::string FormatNetworkEvent(int code, const std::string* argument) override {
        // The event code indexes this table directly and without a range check, so the order must
        // follow the server's event codes. Index 8, for example, is the zone-enabled event. A new
        // code needs a new entry here.
        static const char* const keys[] = {
            "lmp_player_connected", "lmp_player_disconnected",    "lmp_player_kicked",
            "lmp_player_banned",    "lmp_player_lost_connection", "lmp_quest_taken",
            "lmp_quest_canceled",   "lmp_quest_completed",        "lmp_zone_enabled",
            "lmp_zone_disabled",    "lmp_trade_requested",        "lmp_trade_canceled",
            "reserved_02"};
        // A null argument leaves nothing after the bar, so the key can still be told apart in the
        // expected texts.
        return std::string(keys[code]) + "|" + (argument ? *argument : "");
    }
    // Empty names are recorded too: canceling a quest is expected to leave "" as the last entry.
    void SelectZone(const std::string& zone) override { zones.push_back(zone); }
    std::string BuildQuestText(const std::string& quest) override { return "Quest " + quest; }
    bool GetOwnClientAddress(CNetAddress& address) override {
        // The address is written even when there is no own client, so the return value alone
        // decides whether it counts.
        address = ownClient;
        return hasClient;
    }
    std::string GetMasterHost() override { return masterHost; }
    void ForgetQuestFiles() override { ++forgets; }
    std::vector<std::string> ListQuestChoices(int, const std::string& current) override {
        // Keeps the quest the server named when it asked, so a test can check after which quest
        // the new choices were requested.
        listedAfter.push_back(current);
        return choices;
    }
    void OfferQuestFile(const std::string& quest) override { offeredFiles.push_back(quest); }
    void LoadQuestData(const std::string& quest) override { loaded.push_back(quest); }
    // Briefings are looked up by action name, the quest name plus a number, such as "Q1_1" for
    // taking Q1. An unknown name returns false and leaves the output untouched.
    bool FindBriefing(const std::string& name, QuestBriefing& out) override {
        auto it = briefings.find(name);
        if (it == briefings.end())
            return false;
        out = it->second;
        return true;
    }

    int forgets = 0;
    std::vector<std::string> choices;
    std::vector<std::string> listedAfter;
    std::vector<std::string> offeredFiles;
    std::vector<std::string> loaded;
    std::map<std::string, QuestBriefing> briefings;
    std::vector<std::string> zones;
    // Counts as the host's own client only while hasClient is true. With hasClient false the
    // server behaves as a dedicated one.
    CNetAddress ownClient;
    bool hasClient = false;
    // While this is empty, the server is expected to send no master records.
    std::string masterHost;
};

// A client that publishes its own list (profile, chat lines, requests).
class CLobbyClient : public CNetClientSession {
public:
    // Magic and object types are set here so that they are in place before Connect is called or an
    // object arrives.
    CLobbyClient() {
        SetProtocolMagic(kMagic);
        RegisterGameObjectTypes(*this);
    }
    // Releases the published objects while the client is still whole, before its other members and
    // its base are destroyed.
    ~CLobbyClient() override { published.clear(); }
    // The link is ignored because a client here has one peer, the server. Empty handles are
    // skipped, and taking an object out of published is how a test withdraws it.
    void CollectReplicated(CNetLink&, ReplicatedList& out) override {
        for (auto& object : published)
            if (object.Get())
                out.push_back({object.Get(), 2});
    }
    // The handle in published holds the profile; the returned raw pointer is for later edits.
    // Calling this twice publishes two profiles, which one test does on purpose.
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
    // The tests use code 0 to select a zone, 1 for a quest action, 2 to kick and 3 to ban. The
    // text carries the zone, the action name or the player name prefix.
    void Request(std::int32_t code, const std::string& text) {
        auto* request = new CNetClientRequest;
        request->code = code;
        request->text = text;
        published.emplace_back(request);
    }
    // What the server sent this client, by type.
    template <class T> std::vector<T*> Received() {
        std::vector<T*> found;
        // Before login, or after the link is gone, there is nothing to search and the result is
        // empty.
        CNetLink* link = FindLinkObject(server);
        if (!link)
            return found;
        // There is no list to walk, so every id from 1 to 399 is tried with every lobby type. The
        // cast drops empty slots and objects of other types. Results come in id order, and an
        // object with an id of 400 or more would be missed, so a test that creates many objects
        // has to raise the bound.
        for (int id = 1; id < 400; ++id)
            for (int type = 1; type <= kLastLobbyType; ++type)
                if (auto* object = dynamic_cast<T*>(
                        link->FindReceived(static_cast<std::uint8_t>(type), static_cast<std::uint16_t>(id))))
                    found.push_back(object);
        return found;
    }
    std::vector<std::string> Lines() {
        std::vector<CNetTextLine*> lines = Received<CNetTextLine>();
        // Received returns lines in id order, which need not be the order of posting. Sorting by
        // number lets tests use back() as the newest line.
        std::sort(lines.begin(), lines.end(), [](auto* a, auto* b) { return a->number < b->number; });
        std::vector<std::string> texts;
        for (auto* line : lines)
            texts.push_back(line->text);
        return texts;
    }

    std::vector<TRefHandle<CNetObject>> published;
    // Must be set before Received or the fixture's Run, because both use it to find this client's
    // link.
    CNetAddress server;
};

// A server and clients on recording ports; the fixture carries every
// datagram and runs the clock in steps.
struct LobbyFixture : ::testing::Test {
    LobbyFixture() { MakeServer(); }
    // May be called again to replace the server. The campaign fixture does so after filling the
    // host, because the first server was made while the host was still empty.
    void MakeServer() {
        auto port = std::make_unique<RecordingPort>();
        // The raw pointer is taken before the port moves into the session. It stays usable only
        // while that session keeps the port.
        serverPort = port.get();
        server = TRefHandle<CGameServerSession>(new CGameServerSession(1, host));
        server->SetPort(std::move(port));
        server->SetServerName("Server");
        server->SetSessionId(42);
        // These counters lie outside the server object and would carry on from an earlier test.
        // Resetting them lets tests expect fixed serials, such as 1 for the second player.
        PlayerEntrySerialCounter() = 0;
        VariableSerialCounter() = 0;
    }
    ~LobbyFixture() override {
        // Clients go first and the server next, while the host and the log are still alive.
        clients.clear();
        server.Release();
    }
    // Adds a client and returns once it is linked. It logs in with an empty payload, so the server
    // must have no password at that moment. The reference stays valid when more clients are added,
    // since the vector holds handles and not the clients themselves.
    CLobbyClient& AddClient() {
        auto* client = new CLobbyClient;
        // Client n is Peer(n), counted from 1, and sits at index n - 1 in both clients and ports.
        // Route relies on this, so a client that left must stay in the vector.
        const int n = static_cast<int>(clients.size()) + 1;
        auto port = std::make_unique<RecordingPort>();
        ports.push_back(port.get());
        client->SetPort(std::move(port));
        client->server = Peer(200, 8888);
        clients.emplace_back(client);
        client->Connect(client->server, {});
        // Allows up to 20 steps of 0.05 s, one second of clock, and stops as soon as the link
        // exists. Clients added earlier run along.
        for (int i = 0; i < 20 && !server->FindLinkObject(Peer(n)); ++i)
            Run(1);
        EXPECT_TRUE(server->FindLinkObject(Peer(n))) << "client " << n << " logged in";
        return *client;
    }
    // Packets both ways for `rounds` steps of `dt` seconds.
    void Run(int rounds = 12, double dt = 0.05) {
        // The order within a step matters: client packets reach the server, the server's packets
        // reach the clients, and then the clocks move. What a client sends during its own Update
        // waits in its port for the next step.
        for (int r = 0; r < rounds; ++r) {
            for (std::size_t i = 0; i < clients.size(); ++i) {
                CLobbyClient* client = clients[i].Get();
                if (CNetLink* link = client->FindLinkObject(client->server))
                    link->SendDataPacket(kPacketSizeLimit);
                // The sender's address is built from the index, since a recording port knows only
                // where a datagram goes. The server answers into its own port, so this list
                // doesn't grow while it is walked.
                for (auto& sent : ports[i]->sent)
                    server->HandleDatagram(Peer(static_cast<int>(i) + 1), sent.bytes.data(),
                                           sent.bytes.size());
                ports[i]->sent.clear();
            }
            for (auto& link : server->GetLinks())
                if (link.Get())
                    link->SendDataPacket(kPacketSizeLimit);
            Route();
            // Update may send datagrams of its own, so Route runs once before it for the data
            // packets and once after it for these.
            server->Update(dt);
            Route();
            for (auto& client : clients)
                client->Update(dt);
        }
    }
    void Route() {
        for (auto& sent : serverPort->sent) {
            // The last address byte picks the client: 3 goes to index 2. Datagrams whose last byte
            // fits no client are dropped when the list is cleared.
            const int n = sent.to.GetByte(3);
            if (n >= 1 && n <= static_cast<int>(clients.size()))
                clients[static_cast<std::size_t>(n - 1)]->HandleDatagram(Peer(200, 8888), sent.bytes.data(),
                                                                         sent.bytes.size());
        }
        serverPort->sent.clear();
    }
    // Finds a player by the name as the server stores it, after cleaning: "^1Ann\n" is found as
    // "Ann". Returns null for an unknown player. The server keeps ownership, so fetch the entry
    // again after a Run in which the player may have left.
    CNetPlayerEntry* Entry(const std::string& name) {
        for (auto& entry : server->GetPlayerEntries())
            if (entry.Get() && entry->name == name)
                return entry.Get();
        return nullptr;
    }
    bool Linked(int n) { return server->FindLinkObject(Peer(n)) != nullptr; }

    LogCapture log;
    // Declared before the server, so it is destroyed after the server that calls it.
    CRecordingHost host;
    RecordingPort* serverPort = nullptr;
    TRefHandle<CGameServerSession> server;
    std::vector<TRefHandle<CLobbyClient>> clients;
    // Raw views of ports owned by the clients, index for index with the clients vector.
    std::vector<RecordingPort*> ports;
};

} // namespace

TEST(LobbyText, NamesLoseColourCodesAndControlBytes) {
    // A caret takes the character after it away, and a caret at the end goes alone. "^^7x" shows
    // that the result isn't scanned again: the first caret removes the second and "7x" stays,
    // although "^7" stood in the input.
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
    // The password field is 20 bytes, filled up with zeros after the text.
    Bytes right(20, 0);
    const std::string secretText = "secret";
    std::copy(secretText.begin(), secretText.end(), right.begin());
    Bytes lastByteWrong = right;
    // Differs only behind the zero that ends the text. A comparison that stopped at the first zero
    // would wrongly accept it.
    lastByteWrong[19] = 1;
    // Holds the right six letters but lacks the zero padding, so it counts as a wrong password.
    const Bytes shortPayload(right.begin(), right.begin() + 6);
    struct Step {
        const char* what;
        int from;
        const Bytes* payload;
        double advance; // seconds of clock before the login
        bool accepted;
        // Accepted rows also expect kRefusedFull here, so a caller has to go by the return value
        // and read the reason only after a refusal.
        std::uint8_t reason;
    };
    // The rows share one server and one clock, so their order is part of the test. The clock reads
    // 0, 0, 0, 1, 2, 2, 50 and 61 s at the eight logins. Address 2 fails for the third time at 1
    // s, is still refused at 50 s and gets in at 61 s.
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

    // Wrong passwords from a flood of hosts keep the table bounded, and the
    // flood does not free a locked host; once their windows have run out the
    // hosts are forgotten.
    const std::size_t most = CGameServerSession::kMaxPasswordHosts;
    for (int i = 0; i < 2; ++i) { // host 2 is locked again
        std::uint8_t reason = 0;
        server->AcceptLogin(Peer(2), lastByteWrong.data(), lastByteWrong.size(), reason);
    }
    std::uint8_t floodReason = 0;
    // The third wrong login in a row locks host 2 before the flood begins, with the clock standing
    // still.
    EXPECT_FALSE(server->AcceptLogin(Peer(2), lastByteWrong.data(), lastByteWrong.size(), floodReason));
    for (std::size_t i = 0; i < most + 100; ++i) {
        // The index is spread over the last two bytes to give distinct addresses: 300 becomes
        // 172.16.1.44.
        const auto host = CNetAddress::FromParts(172, 16, static_cast<std::uint8_t>(i >> 8),
                                                 static_cast<std::uint8_t>(i), 4000);
        server->AcceptLogin(host, lastByteWrong.data(), lastByteWrong.size(), floodReason);
    }
    EXPECT_LE(server->GetPasswordHostCount(), most);
    // The right password is used, so a refusal can only come from the lock having survived a full
    // table.
    EXPECT_FALSE(server->AcceptLogin(Peer(2), right.data(), right.size(), floodReason)) << "still locked";
    EXPECT_EQ(floodReason, kRefusedPassword);
    server->Update(61);
    // This wrong login comes after the windows have run out and may leave a fresh entry of its
    // own. The limit of 10 leaves room for that while the flood's entries must be gone.
    server->AcceptLogin(Peer(9), lastByteWrong.data(), lastByteWrong.size(), floodReason);
    EXPECT_LT(server->GetPasswordHostCount(), 10u);
    EXPECT_TRUE(server->AcceptLogin(Peer(2), right.data(), right.size(), floodReason));

    // Without a password the payload is not read at all; the player count
    // decides: 7 links and 1 pending accept fill 8 places.
    TRefHandle<CGameServerSession> open(new CGameServerSession(1, host));
    open->SetPort(std::make_unique<RecordingPort>());
    for (int i = 1; i <= 7; ++i)
        open->AddClient(Peer(i), i, 50000);
    std::uint8_t reason = 0;
    // AcceptLogin alone takes no place: Peer(30) passes here with 7 places used and is refused
    // below once the pending accept makes it 8.
    EXPECT_TRUE(open->AcceptLogin(Peer(30), nullptr, 0, reason));
    const Bytes login = writers::BuildLogin(kMagic, 77, 50000, {});
    // The full datagram, unlike a bare AcceptLogin call, leaves a pending accept behind, and that
    // holds a place before the link exists.
    open->HandleDatagram(Peer(31), login.data(), login.size());
    ASSERT_EQ(open->GetPendingAccepts().size(), 1u);
    EXPECT_FALSE(open->AcceptLogin(Peer(30), nullptr, 0, reason));
    EXPECT_EQ(reason, kRefusedFull);
}

TEST_F(LobbyFixture, HostFlagCountsOnlyFromTheOwnClientAndOneProfilePerPeer) {
    host.hasClient = true;
    // Peer(2) is the second client added. The first arrives earlier and claims to be host, yet
    // must not lead, because the address decides while an own client is known.
    host.ownClient = Peer(2);
    CLobbyClient& remote = AddClient();
    CLobbyClient& own = AddClient();
    remote.Profile("Mallory", 1); // claims to be the host
    Run();
    own.Profile("Hostess", 1);
    Run();
    // A separate Run follows each profile, so the order in which the server sees them is certain.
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
    // The client receives two player entries and one reference, and the reference tells it which
    // of the two is its own.
    auto refs = own.Received<CNetObjectRef>();
    ASSERT_EQ(refs.size(), 1u);
    auto* mine = dynamic_cast<CNetPlayerEntry*>(refs[0]->object.Get());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->name, "Hostess");
    EXPECT_EQ(mine->leader, 1);
}

TEST_F(LobbyFixture, OnADedicatedServerTheEarliestPlayerLeadsAndTheLeadPassesOn) {
    // The host has no own client here, so the server takes the dedicated rule and leadership goes
    // by arrival.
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
    // Colour slots count from 1, while the serials below count from 0, so the second player has
    // serial 1.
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
    // Slots 2 and 3 are still taken, so the lowest free one is the slot that the departed leader
    // held.
    EXPECT_EQ(Entry("Four")->colourSlot, 1);
    // Status and player id follow the profile.
    auto* profile = dynamic_cast<CNetClientProfile*>(third.published[0].Get());
    // The profile is edited in place; MarkChanged is needed for the new values to be sent again.
    profile->status = 3;
    profile->playerId = 9;
    profile->MarkChanged();
    Run();
    EXPECT_EQ(Entry("Three")->status, 3);
    EXPECT_EQ(server->FindPlayerEntryById(9), Entry("Three"));
    EXPECT_TRUE(server->IsPeerReadyForGameLink(*server->FindLinkObject(Peer(3))));
    // The fourth client has a player entry but has left status and player id at their defaults,
    // which isn't enough to be ready.
    EXPECT_FALSE(server->IsPeerReadyForGameLink(*server->FindLinkObject(Peer(4))));
    EXPECT_EQ(server->GetLeaderPlayerId(), -1); // Two leads and has no player id yet
}

TEST_F(LobbyFixture, ChatIsCleanedFormattedAndLimitedPerSecond) {
    CLobbyClient& ann = AddClient();
    CLobbyClient& bo = AddClient();
    // Colour code and line break are removed before the name is stored, so the entry is found as
    // plain "Ann" below.
    ann.Profile("^1Ann\n");
    Run();
    bo.Profile("Bo");
    Run();
    ASSERT_NE(Entry("Ann"), nullptr);
    ann.Chat("^7hello\x01");
    Run();
    const std::vector<std::string> seen = bo.Lines();
    ASSERT_FALSE(seen.empty());
    // The typed "^7" and the control byte are gone from the text. The codes that remain stand
    // around the sender's name, and the second one ends the name's colour.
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
    // Seven steps of 0.01 s keep all twenty lines within 0.07 s, well inside one limit period.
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
    // More steps than usual, to give fifty lines time to pass through packets of limited size.
    Run(20);
    const std::vector<std::string> seen = early.Lines();
    ASSERT_EQ(seen.size(), 50u);
    EXPECT_EQ(seen.front(), "line 1");
    // A line for one player reaches only that player.
    CLobbyClient& other = AddClient();
    other.Profile("Other");
    Run();
    // Naming an entry restricts the line to that player, though the server keeps it in the same
    // list as the others.
    server->PostTextLine("just for you", Entry("Other"));
    Run();
    EXPECT_EQ(other.Lines().back(), "just for you");
    EXPECT_NE(early.Lines().back(), "just for you");
}

TEST_F(LobbyFixture, KickAndBanByNamePrefixSpareTheLeader) {
    CLobbyClient& leader = AddClient();
    leader.Profile("Bobby");
    Run();
    // These become peers 2, 3 and 4. The leader "Bobby" shares the prefix with the first two,
    // which is what tests that he is spared.
    for (const char* name : {"Bob", "BORIS", "Carl"}) {
        AddClient().Profile(name);
        Run();
    }
    // Kicks from the leader's own request.
    leader.Request(2, "nobody");
    Run();
    // A prefix that fits nobody posts no event at all, so a mistyped name stays without a trace in
    // the chat.
    EXPECT_EQ(std::count_if(server->GetTextLines().begin(), server->GetTextLines().end(),
                            [](const auto& line) { return line->text.rfind("lmp_player_kicked", 0) == 0; }),
              0);
    // The prefix is compared without regard to case: "bo" fits Bob and BORIS, and also Bobby, who
    // leads and stays. Carl doesn't match.
    leader.Request(2, "bo");
    Run();
    EXPECT_TRUE(Linked(1));
    EXPECT_FALSE(Linked(2));
    EXPECT_FALSE(Linked(3));
    EXPECT_TRUE(Linked(4));
    // One line is posted for each player removed, and its argument is the prefix as typed, not the
    // player's full name.
    EXPECT_EQ(std::count_if(server->GetTextLines().begin(), server->GetTextLines().end(),
                            [](const auto& line) { return line->text == "lmp_player_kicked|bo"; }),
              2);
    // Requests from a non-leader change nothing.
    clients[3]->Request(3, "");
    // The text was empty, a prefix that fits every name, so the request would have reached beyond
    // the sender if it had counted.
    Run();
    EXPECT_TRUE(Linked(1));
    // A ban: the address is refused from then on, before its password is looked at.
    leader.Request(3, "");
    // The empty prefix takes in everybody but the leader, and Carl is the one still there.
    Run();
    EXPECT_FALSE(Linked(4));
    EXPECT_TRUE(server->GetBannedAddresses().count(Peer(4)));
    server->SetPassword("pw");
    std::uint8_t reason = 0;
    // The server now has a password and the payload is null. Getting the ban as the reason, and
    // not the password, proves the order of the two checks.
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
    // A plain name that would be passed on if the leader had sent it, so the sender alone is the
    // reason for ignoring it.
    other.Request(0, "Marsh");
    // Names with a backslash or a slash could lead out of the zone folder and must not reach the
    // host. All three leader requests arrive in one Run, which shows that a refused name doesn't
    // stop the good one behind it.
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
    // The address is known straight after enabling, before any Update has run.
    EXPECT_EQ(server->GetMasterAddress(), master);
    // Counts over everything sent so far. This test calls Update directly and never Route, so the
    // port's list isn't cleared between the checks.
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
    // The id stays 0 until the master has answered; later records carry the id it gave.
    EXPECT_EQ(record.masterId, 0);
    EXPECT_EQ(record.serverName, "Server");
    EXPECT_EQ(record.magic, kMagic);
    // The master's answer from elsewhere or for another session is ignored.
    const Bytes other = writers::BuildMaster(7, 5);
    const Bytes mine = writers::BuildMaster(42, 5);
    // The session is right but the sender isn't the master. The next datagram turns this around,
    // with the right sender and session 7 instead of 42. Both conditions have to hold.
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
    // 45 s would cover two full periods of 20 s, so a record would show up if one were still being
    // sent.
    for (int i = 0; i < 45; ++i)
        server->Update(1.0);
    EXPECT_EQ(recordsSent(), 0);
}

TEST(ServerOnLoopback, LoginsWithPasswordsOverRealSockets) {
    // This test stands outside the fixture, so it needs its own capture to count log lines.
    LogCapture log;
    CRecordingHost host;
    TRefHandle<CGameServerSession> server(new CGameServerSession(1, host));
    int serverPort = 0;
    server->SetPort(OpenLoopbackPort(serverPort));
    server->SetPassword("open sesame");
    server->SetServerName("Server");
    // Makes a fresh client on a new socket for one login and returns its final state and reason.
    // The client is released on return, so nothing of one attempt carries over except what the
    // server remembers.
    auto login = [&](const std::string& password) {
        TRefHandle<CLobbyClient> client(new CLobbyClient);
        int clientPort = 0;
        client->SetPort(OpenLoopbackPort(clientPort));
        Bytes payload(20, 0);
        // The payload has 20 bytes and the copy doesn't check this, so passwords passed in must
        // not be longer.
        std::copy(password.begin(), password.end(), payload.begin());
        client->Connect(Loopback(serverPort), payload);
        // Stops when the client leaves the connecting state, or after 100 steps, 5 s of session
        // clock. The short sleeps let datagrams pass through the real sockets between the two
        // updates.
        for (int i = 0; i < 100 && client->GetState() == CNetClientSession::kConnecting; ++i) {
            client->Update(0.05);
            ::usleep(300);
            server->Update(0.05);
            ::usleep(300);
        }
        return std::make_pair(client->GetState(), client->GetRejectReason());
    };
    EXPECT_EQ(login("open sesame").first, CNetClientSession::kConnected);
    // Three failures lock the host address. At 5 s at most per attempt, the guesses and the login
    // after them take no more than 20 s of clock, so the 60 s lock can't have ended.
    for (int i = 0; i < 3; ++i) {
        auto [state, reason] = login("guess");
        EXPECT_EQ(state, CNetClientSession::kIdle);
        EXPECT_EQ(reason, kRefusedPassword);
    }
    EXPECT_NE(login("open sesame").first, CNetClientSession::kConnected); // loopback is locked out now
    // Three wrong logins and one locked-out login write a single line, so repeated attempts don't
    // fill the log.
    EXPECT_EQ(log.Count("Logins refused for a while after wrong passwords from 127.0.0.1"), 1);
}

namespace {

// Reads the 32 bits as a float instead of converting the number: 1065353216 gives 1.0. Notices
// carry their shares as integers in this form. Copying the bytes avoids the undefined behaviour of
// a pointer cast.
float Bits(std::int32_t value) {
    float f = 0;
    std::memcpy(&f, &value, 4);
    return f;
}

template <class T> std::vector<std::string> Texts(const std::vector<T*>& objects) {
    std::vector<std::string> texts;
    for (auto* object : objects)
        texts.push_back(object->text);
    // Sorted, so that comparisons don't depend on object ids. Expected lists must be written in
    // sorted order too.
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Adds quests to the lobby. Of the action names, "_1" takes a quest, "_2" cancels it and "_3"
// completes it, so the briefing under "Q1_1" applies on taking and the one under "Q1_3" on
// completion.
struct CampaignFixture : LobbyFixture {
    CampaignFixture() {
        host.choices = {"Q1", "Q2"};
        ILobbyHost::QuestBriefing take;
        // "q.Q1.Q1" is also the name of a variable that taking Q1 sets by itself. The overlap lets
        // the test see which of the two is applied last.
        take.giveQuests = {"Side", "q.Q1.Q1"};
        take.giveItems = {"Map", "Key"};
        host.briefings["Q1_1"] = take;
        ILobbyHost::QuestBriefing done;
        done.exp = 100;
        done.money = 50;
        done.giveItems = {"Crown"};
        host.briefings["Q1_3"] = done;
        // The base constructor already made a server while the host had no quests. This second one
        // finds the choices and briefings.
        MakeServer();
    }
    std::vector<CNetStateEntry*> Notices(CLobbyClient& client) {
        std::vector<CNetStateEntry*> notices = client.Received<CNetStateEntry>();
        return notices;
    }
};

} // namespace

TEST_F(CampaignFixture, QuestsAreTakenCompletedAndCanceledThroughTheLeadersRequests) {
    // Offered while the server was being set up, before any client has joined.
    EXPECT_EQ(host.offeredFiles, (std::vector<std::string>{"Q1", "Q2"}));
    CLobbyClient& leader = AddClient();
    leader.Profile("Lead");
    Run();
    CLobbyClient& second = AddClient();
    second.Profile("Second");
    CLobbyClient& third = AddClient();
    third.Profile("Third");
    Run();
    // Actions go to the leader alone; the other players see no quest choices.
    EXPECT_EQ(Texts(leader.Received<CNetStateName>()), (std::vector<std::string>{"Q1_1", "Q2_1"}));
    EXPECT_TRUE(second.Received<CNetStateName>().empty());

    second.Request(1, "Q1_1"); // not the leader
    // Q3 isn't among the choices, so this fails on the action name although the sender is the
    // leader.
    leader.Request(1, "Q3_1"); // no current action
    Run();
    EXPECT_EQ(server->GetCurrentQuest(), nullptr);

    leader.Request(1, "Q1_1");
    Run();
    ASSERT_NE(server->GetCurrentQuest(), nullptr);
    EXPECT_EQ(server->GetCurrentQuestName(), "Q1");
    EXPECT_EQ(host.loaded, std::vector<std::string>{"Q1"});
    EXPECT_EQ(host.zones, std::vector<std::string>{"Q1"});
    // Once a quest is taken, the offers to take one disappear and the leader's single action is to
    // cancel it.
    EXPECT_EQ(Texts(leader.Received<CNetStateName>()), std::vector<std::string>{"Q1_2"});
    EXPECT_EQ(Texts(third.Received<CNetStateText>()), std::vector<std::string>{"Q1"});
    EXPECT_EQ(server->GetTextLines().back()->text, "lmp_quest_taken|Quest Q1");
    // Give quests first, then the quest's own two variables: the shared name
    // ends at 1.0 with the later serial.
    EXPECT_EQ(server->GetVariable("Side"), 1.0f);
    EXPECT_EQ(server->GetVariable("q.Q1.Q1.1"), 1.0f);
    // Serials count from 0: "Side" gets 0 and "q.Q1.Q1" gets 1 from the briefing. The quest then
    // raises "q.Q1.Q1" again, which gives it 2. That leaves three names in all, as the next check
    // shows.
    EXPECT_EQ(server->FindVariable("q.Q1.Q1")->serial, 2);
    EXPECT_EQ(second.Received<CNetStateCounter>().size(), 3u);
    // The leader's party gets the briefing's items.
    EXPECT_EQ(Texts(Notices(leader)), (std::vector<std::string>{"Key", "Map"}));
    EXPECT_TRUE(Notices(second).empty());

    // Q2 isn't the current quest, so completion is refused. For Q1 it is accepted and replaces the
    // leader's cancel action with "Q1_3".
    EXPECT_FALSE(server->OfferQuestCompletion("Q2"));
    EXPECT_TRUE(server->OfferQuestCompletion("Q1"));
    Run();
    EXPECT_EQ(Texts(leader.Received<CNetStateName>()), std::vector<std::string>{"Q1_3"});
    leader.Request(1, "Q1_3");
    Run();
    // Three peers share 100 experience and 50 money, in that order per peer.
    for (CLobbyClient* client : {&leader, &second, &third}) {
        std::vector<CNetStateEntry*> notices = Notices(*client);
        std::vector<float> exp;
        std::vector<float> money;
        for (auto* notice : notices) {
            // Collecting by kind also proves that each peer gets exactly one notice of either
            // sort. The floats can be compared exactly because the expected values use the same
            // division.
            if (notice->kind == CNetStateEntry::kShareExperience)
                exp.push_back(Bits(notice->value));
            if (notice->kind == CNetStateEntry::kShareMoney)
                money.push_back(Bits(notice->value));
        }
        EXPECT_EQ(exp, std::vector<float>{100.0f / 3.0f});
        EXPECT_EQ(money, std::vector<float>{50.0f / 3.0f});
    }
    EXPECT_EQ(100.0f / 3.0f, 33.333332f);
    const auto leaderNotices = Notices(leader);
    EXPECT_TRUE(std::any_of(leaderNotices.begin(), leaderNotices.end(),
                            [](auto* n) { return n->kind == CNetStateEntry::kDropQuestItems; }));
    EXPECT_EQ(server->GetCurrentQuest(), nullptr);
    // Completion removes all variables, including "Side", which came from the briefing and not
    // from the quest itself.
    EXPECT_TRUE(server->GetVariables().empty());
    EXPECT_EQ(host.listedAfter.back(), "Q1"); // choices after the last quest taken
    EXPECT_EQ(Texts(leader.Received<CNetStateName>()), (std::vector<std::string>{"Q1_1", "Q2_1"}));
    // Notices live 60 s.
    Run(10, 6.5);
    // The ten steps before this make 65 s, past the 60 s limit; two short steps more carry the
    // removal to the clients.
    Run(2);
    EXPECT_EQ(server->GetPartyNoticeCount(), 0u);
    EXPECT_TRUE(Notices(second).empty());

    // A cancel posts its event, drops the quest items and returns to choosing.
    leader.Request(1, "Q1_1");
    Run();
    leader.Request(1, "Q1_2");
    Run(6, 0.2); // a second apart from the take, so both requests count
    EXPECT_EQ(server->GetCurrentQuest(), nullptr);
    // Canceling selects the empty zone, which takes back the selection of "Q1".
    EXPECT_EQ(host.zones.back(), "");
    EXPECT_TRUE(std::any_of(server->GetTextLines().begin(), server->GetTextLines().end(),
                            [](const auto& line) { return line->text == "lmp_quest_canceled|Quest Q1"; }));
}

TEST_F(CampaignFixture, VariablesFollowTheirRules) {
    // Zero means absent: setting it creates no entry, and a missing name reads as 0.
    server->SetVariable("none", 0);
    EXPECT_TRUE(server->GetVariables().empty());
    server->RaiseVariable("neg", -1);
    EXPECT_EQ(server->FindVariable("neg"), nullptr);
    server->SetVariable("v", 5);
    const std::int32_t serial = server->FindVariable("v")->serial;
    const std::int64_t version = server->FindVariable("v")->GetVersion();
    // Raising never lowers, so the value stays 5. Serial and version are renewed all the same, so
    // the call isn't without effect even when the value stands.
    server->RaiseVariable("v", 2);
    EXPECT_EQ(server->GetVariable("v"), 5.0f);
    EXPECT_GT(server->FindVariable("v")->serial, serial);
    EXPECT_GT(server->FindVariable("v")->GetVersion(), version);
    server->RaiseVariable("v", 7);
    EXPECT_EQ(server->GetVariable("v"), 7.0f);
    server->SetVariable("w", 1);
    EXPECT_EQ(server->GetVariables().front()->name, "w"); // new ones go to the front
    // Not-a-number is treated like zero and removes the variable.
    server->SetVariable("v", std::nanf(""));
    EXPECT_EQ(server->FindVariable("v"), nullptr);
    server->RemoveVariable("w");
    EXPECT_EQ(server->GetVariable("w"), 0.0f);
}

TEST_F(CampaignFixture, FilesAreCutIntoChunksAndSentToThoseWhoChoseThem) {
    struct Case {
        const char* name;
        std::size_t size;
        bool offered;
        std::uint16_t chunks;
    };
    // Chunks hold 64 bytes and the count must fit in 16 bits. 65 bytes need 2 chunks, and 65535 *
    // 64 = 4194240 is the largest size; one byte more would need chunk 65536.
    const Case cases[] = {
        {"empty", 0, true, 0},
        {"one chunk", 64, true, 1},
        {"one byte over", 65, true, 2},
        {"largest", 4194240, true, 65535},
        {"past the 16-bit count", 4194241, false, 0},
    };
    for (const Case& c : cases) {
        Bytes bytes(c.size);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i % 251 + 1);
        EXPECT_EQ(server->PublishFile(c.name, bytes), c.offered) << c.name;
        const auto& files = server->GetFiles();
        auto it = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f->name == c.name; });
        EXPECT_EQ(it != files.end(), c.offered) << c.name;
        if (it == files.end())
            continue;
        EXPECT_EQ((*it)->chunkCount, c.chunks);
        EXPECT_EQ((*it)->chunks.size(), c.chunks);
        EXPECT_EQ((*it)->size, static_cast<std::int32_t>(c.size));
        if (c.size == 65) {
            EXPECT_EQ((*it)->chunks[1]->data[0], 65);
            EXPECT_EQ((*it)->chunks[1]->data[1], 0); // past the end: zero
        }
    }
    EXPECT_EQ(log.Count("ERROR: File too large to offer: past the 16-bit count"), 1);
    EXPECT_TRUE(server->WithdrawMapPack("largest"));
    EXPECT_FALSE(server->WithdrawMapPack("largest"));
    // Publishing a known name again reports success but changes nothing: index 1 still has 64
    // bytes, not 3.
    EXPECT_TRUE(server->PublishFile("one chunk", Bytes(3, 9))); // the first file stays
    EXPECT_EQ(server->GetFiles()[1]->size, 64);

    CLobbyClient& wants = AddClient();
    CLobbyClient& other = AddClient();
    wants.Profile("Wants");
    other.Profile("Other");
    Run();
    CNetStateNote* note = nullptr;
    for (auto* received : wants.Received<CNetStateNote>())
        if (received->name == "one byte over")
            note = received;
    ASSERT_NE(note, nullptr);
    // Notes reach the clients unasked, but the contents don't follow until a file is chosen.
    EXPECT_TRUE(wants.Received<CNetObjectData>().empty());
    auto* choice = new CNetObjectChoice;
    // The choice points at the client's own received copy of the note, and the server finds its
    // file from that reference.
    choice->object.Assign(note);
    wants.published.emplace_back(choice);
    Run();
    auto chunks = wants.Received<CNetObjectData>();
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0]->file.Get(), note);
    EXPECT_TRUE(other.Received<CNetObjectData>().empty());
    // The choice was published last, so this removes exactly it. Withdrawing it makes the server
    // take the chunks back.
    wants.published.pop_back(); // the choice is withdrawn
    Run();
    EXPECT_TRUE(wants.Received<CNetObjectData>().empty());
}

TEST_F(LobbyFixture, TradeOffersArePairedConfirmedAndEnded) {
    CLobbyClient& x = AddClient();
    CLobbyClient& y = AddClient();
    CLobbyClient& z = AddClient();
    x.Profile("Xena");
    y.Profile("Yuri");
    z.Profile("Zed");
    Run();
    // Looks among the entries this client has received, because an offer must refer to objects its
    // own link knows. The same player is a different object for another client. Returns null if
    // the entry hasn't arrived yet.
    auto entryAt = [](CLobbyClient& client, const std::string& name) -> CNetPlayerEntry* {
        for (auto* entry : client.Received<CNetPlayerEntry>())
            if (entry->name == name)
                return entry;
        return nullptr;
    };
    auto offer = [&](CLobbyClient& client, const std::string& from, const std::string& to, Bytes item) {
        auto* o = new CNetTradeOffer;
        o->from.Assign(entryAt(client, from));
        o->to.Assign(entryAt(client, to));
        if (!item.empty()) {
            // An item is published by itself as well as listed in the offer, since the offer only
            // refers to it. Item and offer go out as separate objects.
            auto* data = new CNetItemData;
            data->Assign(item.data(), item.size());
            client.published.emplace_back(data);
            o->items.emplace_back(data);
        }
        client.published.emplace_back(o);
        return o;
    };
    // A forged sender is ignored, and so is a second offer of one peer.
    offer(z, "Xena", "Yuri", {});
    // The offer names Xena as its sender but comes from Zed's link. The server checks the sender
    // against the link and doesn't show the offer to Yuri.
    Run();
    EXPECT_EQ(server->GetTradeOfferCount(), 0u);
    EXPECT_TRUE(y.Received<CNetTradeOffer>().empty());

    CNetTradeOffer* fromX = offer(x, "Xena", "Yuri", {1, 2, 3});
    Run();
    offer(x, "Xena", "Zed", {});
    Run();
    // The offer to Zed is ignored while the first one of the same peer stands.
    EXPECT_EQ(server->GetTradeOfferCount(), 1u);
    ASSERT_EQ(y.Received<CNetTradeOffer>().size(), 1u);
    EXPECT_EQ(y.Received<CNetTradeOffer>()[0]->items[0]->Bytes(), (Bytes{1, 2, 3}));
    EXPECT_EQ(y.Lines().back(), "lmp_trade_requested|Xena");
    // The request line goes to the player addressed and not to the one who offered. Xena may have
    // no lines at all, hence the test for empty.
    EXPECT_NE(x.Lines().empty() ? "" : x.Lines().back(), "lmp_trade_requested|Xena");
    EXPECT_TRUE(z.Received<CNetTradeOffer>().empty());

    CNetTradeOffer* fromY = offer(y, "Yuri", "Xena", {});
    Run();
    // Two offers that name each other's sender form a pair, without a further request.
    ASSERT_EQ(server->GetTradePairs().size(), 1u);
    ASSERT_EQ(x.Received<CNetTradePair>().size(), 1u);
    EXPECT_EQ(y.Received<CNetTradePair>().size(), 1u);
    EXPECT_TRUE(z.Received<CNetTradePair>().empty());

    // A confirmation of an older version does not complete the pair.
    fromX->offerVersion = 2;
    fromX->MarkChanged();
    Run();
    fromY->confirmed = 1;
    // Xena's offer is now at version 2, so accepting version 1 means agreeing to goods that have
    // since changed. Her own confirmation below is up to date, so this alone holds the pair open.
    fromY->acceptedVersion = 1;
    fromY->MarkChanged();
    fromX->confirmed = 1;
    fromX->acceptedVersion = fromY->offerVersion;
    fromX->MarkChanged();
    Run();
    EXPECT_EQ(server->GetTradePairs()[0]->done, 0);
    fromY->acceptedVersion = 2;
    fromY->MarkChanged();
    Run();
    EXPECT_EQ(server->GetTradePairs()[0]->done, 1);
    EXPECT_EQ(x.Received<CNetTradePair>()[0]->done, 1);
    // The side whose confirmation completed the pair comes first, so the first version is Yuri's 1
    // and the second is Xena's 2.
    EXPECT_EQ(x.Received<CNetTradePair>()[0]->firstVersion, 1); // Yuri's offer completed the pair
    EXPECT_EQ(x.Received<CNetTradePair>()[0]->secondVersion, 2);

    // Withdrawing a paired offer posts nothing; the done pair stays 60 s.
    const std::size_t lines = server->GetTextLines().size();
    x.published.erase(std::remove_if(x.published.begin(), x.published.end(),
                                     [&](const auto& o) { return o.Get() == fromX; }),
                      x.published.end());
    Run();
    EXPECT_EQ(server->GetTextLines().size(), lines);
    // The pair leaves the active list for the finished one, where the partners can still see it.
    // After 65 s of clock below it is gone from there too.
    EXPECT_TRUE(server->GetTradePairs().empty());
    EXPECT_EQ(server->GetFinishedPairCount(), 1u);
    EXPECT_EQ(y.Received<CNetTradePair>().size(), 1u);
    Run(10, 6.5);
    Run(2);
    EXPECT_EQ(server->GetFinishedPairCount(), 0u);
    EXPECT_TRUE(y.Received<CNetTradePair>().empty());

    // An unpaired offer withdrawn announces the cancel to the addressed player.
    CNetTradeOffer* fromZ = offer(z, "Zed", "Xena", {});
    // Zed's forged offer from the start is still published. It was never counted as his, so it
    // doesn't stand in the way of this one.
    Run();
    z.published.erase(std::remove_if(z.published.begin(), z.published.end(),
                                     [&](const auto& o) { return o.Get() == fromZ; }),
                      z.published.end());
    Run();
    EXPECT_EQ(x.Lines().back(), "lmp_trade_canceled|Zed");
}

// Records what the server asks to settle and answers as told.
class CRecordingSettlement : public ITradeSettlement {
public:
    // Holds copies, so the test can look at what was asked after the server's own objects have
    // changed.
    struct Call {
        std::string first, second;
        std::int32_t firstMoney, secondMoney;
        std::vector<Bytes> firstItems, secondItems;
    };
    bool SettleTrade(const TradeSide& first, const TradeSide& second) override {
        calls.push_back(
            {first.player->name, second.player->name, first.money, second.money, first.items, second.items});
        // True says the goods have moved and lets the pair complete; false leaves it open.
        return answer;
    }
    // Starts as a refusal, so a test has to allow a trade explicitly.
    bool answer = false;
    std::vector<Call> calls;
};

TEST_F(LobbyFixture, AcceptedPairCompletesOnlyOnceTheSettlementMovedTheGoods) {
    CRecordingSettlement settlement;
    server->SetTradeSettlement(&settlement);
    CLobbyClient& x = AddClient();
    CLobbyClient& y = AddClient();
    x.Profile("Xena");
    y.Profile("Yuri");
    Run();
    auto entryAt = [](CLobbyClient& client, const std::string& name) -> CNetPlayerEntry* {
        for (auto* entry : client.Received<CNetPlayerEntry>())
            if (entry->name == name)
                return entry;
        return nullptr;
    };
    auto offer = [&](CLobbyClient& client, const std::string& from, const std::string& to,
                     std::vector<Bytes> items, std::int32_t money) {
        auto* o = new CNetTradeOffer;
        o->from.Assign(entryAt(client, from));
        o->to.Assign(entryAt(client, to));
        o->amount = money;
        for (const Bytes& item : items) {
            auto* data = new CNetItemData;
            data->Assign(item.data(), item.size());
            client.published.emplace_back(data);
            o->items.emplace_back(data);
        }
        client.published.emplace_back(o);
        return o;
    };
    CNetTradeOffer* fromX = offer(x, "Xena", "Yuri", {{1, 2, 3}, {4}}, 0);
    CNetTradeOffer* fromY = offer(y, "Yuri", "Xena", {}, 50);
    Run();
    ASSERT_EQ(server->GetTradePairs().size(), 1u);
    // Both sides accept the version the other has at this moment, so call it again after raising
    // an offerVersion; the earlier acceptance no longer fits.
    auto acceptBoth = [&] {
        fromX->confirmed = 1;
        fromX->acceptedVersion = fromY->offerVersion;
        fromX->MarkChanged();
        fromY->confirmed = 1;
        fromY->acceptedVersion = fromX->offerVersion;
        fromY->MarkChanged();
        Run();
    };

    // Refused (an offer its player cannot cover): the pair stays open.
    acceptBoth();
    // While a settlement is refused it may be asked more than once. The test therefore checks the
    // last call and not the number of calls.
    ASSERT_FALSE(settlement.calls.empty());
    const CRecordingSettlement::Call& call = settlement.calls.back();
    // Which player comes first in the call isn't fixed here, so the checks pick the side by name.
    const bool xFirst = call.first == "Xena";
    EXPECT_EQ(xFirst ? call.second : call.first, "Yuri");
    EXPECT_EQ(xFirst ? call.firstItems : call.secondItems, (std::vector<Bytes>{{1, 2, 3}, {4}}));
    EXPECT_EQ(xFirst ? call.firstMoney : call.secondMoney, 0);
    EXPECT_TRUE((xFirst ? call.secondItems : call.firstItems).empty());
    EXPECT_EQ(xFirst ? call.secondMoney : call.firstMoney, 50);
    EXPECT_EQ(server->GetTradePairs()[0]->done, 0);
    ASSERT_EQ(x.Received<CNetTradePair>().size(), 1u);
    EXPECT_EQ(x.Received<CNetTradePair>()[0]->done, 0);

    // Negative money is no offer: it never reaches the settlement.
    const std::size_t asked = settlement.calls.size();
    // The settlement would now agree, so the negative amount is the only thing left that can stop
    // the trade.
    settlement.answer = true;
    fromY->amount = -5;
    fromY->offerVersion = 2;
    fromY->MarkChanged();
    Run();
    acceptBoth();
    EXPECT_EQ(settlement.calls.size(), asked);
    EXPECT_EQ(server->GetTradePairs()[0]->done, 0);

    // Covered: settled once, and done on both sides.
    fromY->amount = 50;
    fromY->offerVersion = 3;
    fromY->MarkChanged();
    Run();
    acceptBoth();
    // Exactly one call more: the goods must not move twice for one pair.
    EXPECT_EQ(settlement.calls.size(), asked + 1);
    EXPECT_EQ(server->GetTradePairs()[0]->done, 1);
    EXPECT_EQ(x.Received<CNetTradePair>()[0]->done, 1);
    EXPECT_EQ(y.Received<CNetTradePair>()[0]->done, 1);
    // A done pair is not settled again by later updates.
    fromX->MarkChanged();
    // The changed offer still carries a valid confirmation, so it is the done state that has to
    // prevent a second settlement.
    Run();
    EXPECT_EQ(settlement.calls.size(), asked + 1);
}

TEST(ServerDescription, DescribesItselfAndKeepsAtMostTwentyPasswordBytes) {
    CRecordingHost host;
    TRefHandle<CGameServerSession> server(new CGameServerSession(3, host));
    server->SetPort(std::make_unique<RecordingPort>());
    server->SetServerName("Hall");
    server->SetMaxPlayers(6);
    // Links are added directly, without logins, because the description needs nothing but their
    // number.
    server->AddClient(Peer(1), 1, 50000);
    server->AddClient(Peer(2), 2, 50000);
    struct Case {
        const char* password;
        std::string quest;
        std::uint8_t flag;
        const char* map;
    };
    // The map name is the quest text built by the host, so "Q7" appears as "Quest Q7". Without a
    // quest it stays empty and the host's prefix doesn't appear.
    const Case cases[] = {
        {"", "", 0, ""},
        {"pw", "Q7", 1, "Quest Q7"},
    };
    for (const Case& c : cases) {
        server->SetPassword(c.password);
        server->SetCurrentQuestName(c.quest);
        Bytes description;
        ASSERT_TRUE(server->MakeSessionInfo(description));
        CGameSessionInfo info;
        CByteView view(description.data(), static_cast<std::int64_t>(description.size()));
        // The description is read back with the reader for session info, so writing and reading
        // are tested against each other.
        ASSERT_TRUE(info.Read(view));
        EXPECT_EQ(info.serverName, "Hall");
        EXPECT_EQ(info.gameType, 3);
        EXPECT_EQ(info.mapName, c.map);
        EXPECT_EQ(info.players, 2);
        EXPECT_EQ(info.maxPlayers, 6);
        EXPECT_EQ(info.password, c.flag);
    }
    // A password of more than 20 characters keeps its first 20.
    server->SetPassword("abcdefghijklmnopqrstuvwxyz");
    std::uint8_t reason = 0;
    // Fills the field completely, with no zero at the end, so the comparison can't rely on a
    // terminator.
    const std::string first20 = "abcdefghijklmnopqrst";
    EXPECT_TRUE(
        server->AcceptLogin(Peer(9), reinterpret_cast<const std::uint8_t*>(first20.data()), 20, reason));
}

TEST(OpenZone, AddressTextTakesTheBroadcastRulesAddressAndTheGamePort) {
    // The lookup is passed in, so no real network card is needed. Its port of 0 is replaced by the
    // game port, and if it finds no address the text falls back to loopback.
    EXPECT_EQ(OpenZoneAddressText(
                  8888, [] { return std::optional<CNetAddress>(CNetAddress::FromParts(192, 168, 1, 7, 0)); }),
              "192.168.1.7:8888");
    EXPECT_EQ(OpenZoneAddressText(9000, [] { return std::optional<CNetAddress>(); }), "127.0.0.1:9000");
}

TEST_F(LobbyFixture, ZoneEventsGoToEveryPlayerButTheLeader) {
    CLobbyClient& leader = AddClient();
    leader.Profile("Lead");
    Run();
    CLobbyClient& other = AddClient();
    other.Profile("Other");
    CLobbyClient& third = AddClient();
    third.Profile("Third");
    Run();
    const std::string zone = "Marsh";
    // The event line and the open zone are separate: this call writes the chat line, while the
    // next one publishes an object with address and zone name.
    server->PostEventToNonLeaders(kEventZoneEnabled, &zone);
    server->SetOpenZone(OpenZoneAddressText(8888, [] { return std::optional<CNetAddress>(); }), zone);
    Run();
    EXPECT_EQ(other.Lines().back(), "lmp_zone_enabled|Marsh");
    EXPECT_EQ(third.Lines().back(), "lmp_zone_enabled|Marsh");
    const std::vector<std::string> leaderLines = leader.Lines();
    EXPECT_EQ(std::count(leaderLines.begin(), leaderLines.end(), "lmp_zone_enabled|Marsh"), 0);
    // The object stays with the clients until the zone is cleared, unlike the line, which is only
    // an announcement.
    auto zones = third.Received<CNetTextPair>();
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones[0]->first, "127.0.0.1:8888");
    EXPECT_EQ(zones[0]->second, "Marsh");
    server->ClearOpenZone();
    Run();
    EXPECT_TRUE(third.Received<CNetTextPair>().empty());
}
