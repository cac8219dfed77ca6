// A server of protocol halves on a real loopback socket, fed by hostile
// peers: random datagrams, valid messages cut at every length, and random
// records squeezed with a correct codec after a correct login. The server
// keeps ticking, drops each bad peer with a log line naming its address, and
// a good client then logs in.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "foundation/lz_codec.h"
#include "net/message_link.h"
#include "net/net_fixtures.h"
#include "players/player_client.h"
#include "players/player_server.h"
#include "writers/game_message_writer.h"

using namespace nettest;
namespace gw = gamemsgwriter;

namespace {

constexpr std::int32_t kMagic = 0x4D560032;
// Limit for one wait in RunUntil. Each step passes 0.01 to the session updates, so 3000 steps
// advance session time by 30.
constexpr int kStepsPerPeer = 3000;

// Bare world behind the server halves. It lets every login through, numbers uploaded parties from
// 1 by counting them, and keeps the log that the test later searches for drop lines.
class ServerWorld : public IPlayerServerWorld {
public:
    int GetGameMode() const override { return 4; }
    bool PreparePartyAtLogin(CPlayer&, std::int32_t) override { return true; }
    std::int32_t StoreUploadedParty(CParty&) override { return ++stored; }
    std::string GetWrongVersionText() override { return "wrong version"; }
    void RemovePartyFromWorld(CPlayer&) override {}
    void AddPartyToWorld(CPlayer&) override {}
    void SetPaused(bool) override {}
    std::int32_t GetWorldScreen() const override { return 1; }
    std::int32_t GetTickCount() const override { return ticks; }
    void LogLine(const std::string& line) override { log.push_back(line); }

    int stored = 0;
    int ticks = 0;
    std::vector<std::string> log;
};

// The server's side: a session on a loopback port, one player and server
// half per peer that sent a message, each peer dropped when its half fails.
class Host {
public:
    // Opening the port also fills port_, which guests need to reach the host. The session is
    // published globally, so the destructor has to release it again.
    Host() {
        session_ = MakeSession<TestServer>();
        session_->SetProtocolMagic(kMagic);
        session_->SetPort(OpenLoopbackPort(port_));
        GlobalServerSession().Assign(session_.Get());
        players_.Init();
    }
    ~Host() {
        for (Served& s : served_) {
            s.player->SetHalf(nullptr);
            ReleasePlayer(s.player);
        }
        GlobalServerSession().Release();
    }

    // One round of the server: take in network data, turn peers that have spoken into links, give
    // each new link a player and a half, then let every half read its messages. A half whose
    // Receive fails loses its peer in the same round.
    void Tick() {
        session_->Update(0.01);
        factory_.Update(session_.Get());
        std::vector<TRefHandle<CMessageLink>> fresh;
        factory_.TakeNewLinks(fresh);
        for (TRefHandle<CMessageLink>& link : fresh) {
            Served s;
            // The manager gives each player its key, which the login reply carries.
            s.player = players_.CreatePlayer();
            // A failed ASSERT returns from Tick alone, not from the running test, and that tick
            // then goes uncounted.
            ASSERT_NE(s.player, nullptr);
            s.half = std::make_unique<CPlayerServer>(&world_);
            s.player->SetNumber(accepted++);
            s.player->SetHalf(s.half.get());
            s.player->SetLink(link.Get());
            // The address is kept so that a later drop can name the peer and find its session
            // link.
            if (auto* remote = dynamic_cast<CRemoteLink*>(link.Get()))
                if (CNetLink* net = remote->GetNetLink())
                    s.address = net->GetAddress();
            served_.push_back(std::move(s));
        }
        // The index advances only for peers that stay. An erase slides the next entry into place
        // i, so advancing there would skip it.
        for (std::size_t i = 0; i < served_.size();) {
            Served& s = served_[i];
            if (s.half->Receive()) {
                s.half->Flush();
                ++i;
                continue;
            }
            world_.LogLine("Dropping player " + std::to_string(s.player->GetNumber()) + " at " +
                           NetAddressToText(s.address));
            ++dropped;
            // The link closes first, then the session forgets the client and the player lets go of
            // its half. The erase comes last because it destroys the half and leaves the reference
            // s dangling.
            s.player->CloseLink();
            auto it = session_->FindLink(s.address);
            if (it != session_->GetLinks().end())
                session_->RemoveClient(it);
            s.player->SetHalf(nullptr);
            ReleasePlayer(s.player);
            served_.erase(served_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        ++world_.ticks;
    }

    int GetPort() const { return port_; }
    std::size_t GetServedCount() const { return served_.size(); }
    ServerWorld& World() { return world_; }

    // Doubles as the next player's number, so numbering starts at 0 and a dropped player's number
    // is not used again.
    int accepted = 0;
    int dropped = 0;

private:
    // Owns the half but not the player, which goes back through ReleasePlayer. The unique_ptr
    // keeps the half at a fixed address while served_ grows or shrinks, which matters because the
    // player was given a raw pointer to it.
    struct Served {
        CPlayer* player = nullptr;
        std::unique_ptr<CPlayerServer> half;
        CNetAddress address;
    };

    TRefHandle<TestServer> session_;
    int port_ = 0;
    CPlayerManager players_;
    CNetLinkFactory factory_;
    ServerWorld world_;
    std::vector<Served> served_;
};

// A peer with a client session and a framed link to the host.
class Guest {
public:
    // A guest that drains throws away what the host sends it.
    explicit Guest(int serverPort, bool drain = true) : drain_(drain) {
        session_ = MakeSession<TestClient>();
        session_->SetProtocolMagic(kMagic);
        int port = 0;
        session_->SetPort(OpenLoopbackPort(port));
        session_->Connect(Loopback(serverPort), {});
    }
    ~Guest() {
        if (link_.Get())
            link_->Close();
    }
    // The framed link needs the session's server link, so each step tries until it exists. With
    // draining on, received messages are read and discarded; otherwise they wait in the link for a
    // client half.
    void Step() {
        session_->Update(0.01);
        if (!link_.Get() && session_->GetServerLink())
            link_.Assign(factory_.ConnectToServer(session_->GetServerLink()).Get());
        factory_.Update(session_.Get());
        CMemoryStream message;
        while (drain_ && link_.Get() && link_->HasData() && link_->Receive(message)) {
        }
    }
    CRemoteLink* Link() { return link_.Get(); }
    bool IsConnected() {
        return session_->GetState() == CNetClientSession::kConnected && session_->GetServerLink();
    }
    // Takes bytes that are already squeezed. Empty input still goes out as an empty message; false
    // means there is no link yet or the link refused it.
    bool Send(const gw::Bytes& squeezed) {
        CMemoryStream m;
        if (!squeezed.empty())
            m.Write(squeezed.data(), static_cast<int>(squeezed.size()));
        return link_.Get() && link_->Send(m);
    }

    // Squeezes a guest's login and its later records alike, so any state the codec carries between
    // messages runs on unbroken.
    CLzCodec out;

private:
    bool drain_;
    TRefHandle<TestClient> session_;
    TRefHandle<CRemoteLink> link_;
    CNetLinkFactory factory_;
};

// Runs host and guest until the condition holds; false after the step limit.
template <class Done> bool RunUntil(Host& host, Guest* guest, Done done) {
    // The guest goes first so that the host can pick up its datagrams in the same step. Every 16th
    // step ends with a short pause, which gives loopback delivery some real time.
    for (int step = 0; step < kStepsPerPeer; ++step) {
        if (guest)
            guest->Step();
        host.Tick();
        if (done())
            return true;
        if (step % 16 == 15)
            ::usleep(200);
    }
    return false;
}

// Connects a guest and waits for its link.
bool Connect(Host& host, Guest& guest) {
    return RunUntil(host, &guest, [&] { return guest.IsConnected() && guest.Link(); });
}

// Client world that ignores nearly everything it is told and keeps the log. A negative player key
// is the one input it answers with false.
class ClientWorld : public IPlayerClientWorld {
public:
    bool SetPlayerKey(CPlayer&, std::int32_t key) override { return key >= 0; }
    bool ReadWorldData(CMemoryStream&) override { return true; }
    void GetViewFocus(float& x, float& y) override { x = y = 0; }
    void SwitchScreen(std::int32_t, std::int32_t) override {}
    void RequestZoneChange(const std::string&, std::int32_t) override {}
    void OnEndOfGame() override {}
    void PlayTrack(const std::string&) override {}
    void SetScriptEventValue(std::int32_t) override {}
    void OnServerText(const std::string&) override {}
    void OnPartyReceived(CPlayer&) override {}
    void LogLine(const std::string& line) override { log.push_back(line); }
    bool ReadWorldObjects(CMemoryStream&) override { return true; }
    bool ReadObjectRecords(CMemoryStream&) override { return true; }
    CBaseObject* FindItem(std::int32_t) override { return nullptr; }
    void SetItemValue(CBaseObject&, float) override {}
    float GetItemValue(const CBaseObject&) override { return 0; }
    float GetItemLimit(const CBaseObject&) override { return 0; }
    void OnObjectsReceived(const std::vector<CBaseObject*>&, std::int32_t, int) override {}
    void OnHeroChanged(std::int32_t, bool) override {}
    const std::string& GetZoneName() override { return zone; }
    void SetCameraFocus(float, float) override {}
    void SetCameraFixedView(float, const Quaternion&, float) override {}
    void RecallCameraShortcut(int) override {}
    void SetCameraYaw(float) override {}
    void PlaceCamera(const Vector3&, const Vector3&, bool) override {}
    void ClearSelectedWeapon(std::int32_t) override {}
    void StartWeather(int, int) override {}
    float GetDefaultHourLength() override { return 2; }
    void SetTimeOfDay(float, float) override {}
    void SetWind(const Vector3&, float) override {}
    void ApplyWaterLevels(const CWaterRamps&) override {}
    bool IsNetworkGame() override { return true; }
    void ApplyPartyVariables(const CNamedVariables&) override {}
    void OnScriptVariable(const std::string&, float) override {}
    void ApplyVariableToObjects(const std::string&, float) override {}

    std::string zone;
    std::vector<std::string> log;
};

bool HasLine(const std::vector<std::string>& log, const std::string& prefix) {
    for (const std::string& line : log)
        if (line.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// One host lives through the whole test, so the good client at the end meets whatever state the
// bad peers left behind.
TEST(HostilePeers, TheServerKeepsTickingDropsBadPeersAndAGoodClientLogsIn) {
    LogCapture netLog;
    Host host;
    std::mt19937 random(32);

    // Datagrams of random bytes from a socket of no session.
    {
        int port = 0;
        auto raw = OpenLoopbackPort(port);
        const CNetAddress server = Loopback(host.GetPort());
        std::uniform_int_distribution<int> size(0, 700);
        std::uniform_int_distribution<int> byte(0, 255);
        // Even datagrams get a first byte that cycles through 0 to 7: i = 6 gives 3, and i = 16
        // gives 0 again. Odd ones stay fully random, and those of size 0 are sent empty.
        for (int i = 0; i < 20000; ++i) {
            std::vector<std::uint8_t> datagram(static_cast<std::size_t>(size(random)));
            for (auto& b : datagram)
                b = static_cast<std::uint8_t>(byte(random));
            // Half of them look like the session's own kinds.
            if (!datagram.empty() && i % 2 == 0)
                datagram[0] = static_cast<std::uint8_t>(i / 2 % 8);
            raw->SendTo(server, datagram.data(), datagram.size());
            if (i % 50 == 49) {
                host.Tick();
                ::usleep(100);
            }
        }
        for (int i = 0; i < 200; ++i)
            host.Tick();
    }
    const int ticksAfterDatagrams = host.World().ticks;
    // One tick per 50 datagrams makes 400 and the loop above adds 200, so 600 are expected. More
    // than 400 shows that ticking went on after the last datagram.
    EXPECT_GT(ticksAfterDatagrams, 400);

    // A valid login squeezed, then cut at every length: each peer is dropped.
    {
        CLzCodec codec;
        const gw::Bytes login = gw::Squeeze(gw::Login(100, "Tango", "Plain blue kite", 0), codec);
        // Lengths run from 1 to one byte short of the whole, since the full message would be a
        // valid login.
        for (std::size_t cut = 1; cut < login.size(); ++cut) {
            SCOPED_TRACE(cut);
            Guest guest(host.GetPort());
            ASSERT_TRUE(Connect(host, guest));
            // Guests come one at a time and each drop is awaited, so the count must rise by
            // exactly one. EXPECT lets the remaining lengths run after a failure, and the trace
            // names the failing one.
            const int before = host.dropped;
            ASSERT_TRUE(
                guest.Send(gw::Bytes(login.begin(), login.begin() + static_cast<std::ptrdiff_t>(cut))));
            EXPECT_TRUE(RunUntil(host, &guest, [&] { return host.dropped == before + 1; }));
        }
    }

    // After a correct login, random records squeezed with the right codec.
    {
        const std::vector<std::uint8_t> ids = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                               0x09, 0x10, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36,
                                               0x37, 0x38, 0x39, 0x3a, 0x3b, 0x40, 0x50, 0x11, 0xff};
        std::uniform_int_distribution<std::size_t> pickId(0, ids.size() - 1);
        std::uniform_int_distribution<int> payloadSize(0, 48);
        std::uniform_int_distribution<int> byte(0, 255);
        int guests = 0;
        int messages = 0;
        // The budget of 400 messages is shared by up to 40 guests: when one is dropped, its
        // successor carries on the count.
        while (messages < 400 && guests < 40) {
            Guest guest(host.GetPort());
            ++guests;
            ASSERT_TRUE(Connect(host, guest));
            ASSERT_TRUE(guest.Send(gw::Squeeze(gw::Login(100, "Tango", "Plain blue kite", 0), guest.out)));
            const int dropsBefore = host.dropped;
            const int servedBefore = host.accepted;
            ASSERT_TRUE(RunUntil(host, &guest, [&] { return host.accepted > servedBefore; }));
            while (messages < 400 && host.dropped == dropsBefore) {
                gw::Bytes records;
                // Three records travel in one message and the budget counts messages, so 400 of
                // them carry up to 1200 records.
                for (int r = 0; r < 3; ++r) {
                    gw::Bytes payload(static_cast<std::size_t>(payloadSize(random)));
                    for (auto& b : payload)
                        b = static_cast<std::uint8_t>(byte(random));
                    const gw::Bytes record = gw::Record(ids[pickId(random)], payload);
                    records.insert(records.end(), record.begin(), record.end());
                }
                ++messages;
                if (!guest.Send(gw::Squeeze(records, guest.out)))
                    break;
                // Up to 40 rounds let this message take effect before the next is sent; a drop
                // ends the wait early.
                for (int i = 0; i < 40 && host.dropped == dropsBefore; ++i) {
                    guest.Step();
                    host.Tick();
                    if (i % 8 == 7)
                        ::usleep(200);
                }
            }
        }
        EXPECT_GT(guests, 1) << "random records must have dropped some peers";
    }

    // Every drop came with its line naming the peer.
    int dropLines = 0;
    // Each match adds 1. The prefix is tested because the halves can write other lines to the same
    // log through the world.
    for (const std::string& line : host.World().log)
        dropLines += line.rfind("Dropping player ", 0) == 0 && line.find("127.0.0.1") != std::string::npos;
    EXPECT_EQ(dropLines, host.dropped);

    // A good client still logs in and gets its party.
    Guest good(host.GetPort(), false);
    // This guest does not drain, so the host's replies stay in the link for the client half to
    // read.
    ASSERT_TRUE(Connect(host, good));
    ClientWorld clientWorld;
    CPlayerClient client(&clientWorld);
    CPlayer player;
    player.Init();
    player.SetHalf(&client);
    player.SetLink(good.Link());
    EXPECT_EQ(client.Update(), 1);
    const int dropsBefore = host.dropped;
    // Receive runs after every step and must keep returning 1; a failed check is recorded without
    // ending the wait.
    EXPECT_TRUE(RunUntil(host, &good, [&] {
        EXPECT_EQ(client.Receive(), 1);
        return client.GetState() == CPlayerClient::kLoggedIn;
    }));
    EXPECT_TRUE(HasLine(clientWorld.log, "party received on client"));
    // The bad peers' reports went to the network log; the good client made none.
    EXPECT_GT(netLog.Count("Serv "), 0);
    EXPECT_EQ(netLog.Count("Error during parsing update"), 0);
    EXPECT_EQ(host.dropped, dropsBefore);
    EXPECT_GT(host.World().ticks, ticksAfterDatagrams);
    // The half is a local of this test, so the player lets go of it before both go out of scope.
    player.SetHalf(nullptr);
}

} // namespace
