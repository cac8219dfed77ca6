/*
 * Drives the login handshake between a server session and a client session, along with the
 * server's info answers. Some tests run both sessions over loopback sockets; others swap one
 * side's port for a recording one and feed hand-built datagrams through HandleDatagram. The
 * outcome is read from the session's state, its links and pending accepts, the captured log and
 * the recorded bytes. Protocol time advances by the dt given to Update, so timeouts of many
 * seconds run at once.
 */
#include "net/link_sessions.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "foundation/little_endian.h"
#include "net_fixtures.h"
#include "writers/datagram_writer.h"

using namespace nettest;

namespace {

// The constant does not fit a positive int32, so the cast yields a negative number with the same
// 32 bits; the login test casts its four bytes back in the same way.
constexpr std::int32_t kMagic = static_cast<std::int32_t>(0xDEC0AD07);

// A server session that rejects with a reason when told to, and describes itself.
class CRejectingServer : public TestServer {
public:
    // Zero in rejectWith means accept. Any other value refuses the login and goes out through
    // reason, which is written in both cases.
    bool AcceptLogin(const CNetAddress&, const std::uint8_t* payload, std::size_t size,
                     std::uint8_t& reason) override {
        lastPayload.assign(payload, payload + size);
        reason = rejectWith;
        return rejectWith == 0;
    }
    bool MakeSessionInfo(std::vector<std::uint8_t>& out) override {
        out = {'i', 'n', 'f', 'o'};
        return true;
    }
    std::uint8_t rejectWith = 0;
    Bytes lastPayload;
};

// The server and client over real sockets on 127.0.0.1 with the fake clock
// of manual update steps.
struct LoginFixture : ::testing::Test {
    LoginFixture() {
        server = MakeSession<CRejectingServer>();
        client = MakeSession<TestClient>();
        server->SetProtocolMagic(kMagic);
        client->SetProtocolMagic(kMagic);
        server->SetPort(OpenLoopbackPort(serverPort));
        client->SetPort(OpenLoopbackPort(clientPort));
    }
    // Loopback delivery is not synchronous with sendto; a short pause lets it land.
    void Step(double dt) {
        // The client goes first, so that the server can read its datagram within the same step;
        // the server's answer waits for the client's next Update.
        client->Update(dt);
        ::usleep(300);
        server->Update(dt);
        ::usleep(300);
    }

    // Declared first and so destroyed last: the log still captures while the handles below let go
    // of their sessions.
    LogCapture log;
    int serverPort = 0;
    int clientPort = 0;
    TRefHandle<CRejectingServer> server;
    TRefHandle<TestClient> client;
};

// A port that answers nothing and notes when logins went out.
class SilentPort : public RecordingPort {};

} // namespace

TEST_F(LoginFixture, ClientLogsInAndBothSidesGetALink) {
    client->Connect(Loopback(serverPort), {'p', 'w'});
    EXPECT_EQ(client->GetState(), CNetClientSession::kConnecting);
    // The server has no link straight after accepting. It holds a pending accept until the
    // client's first data packet arrives, so the loop waits for the link, for at most 20 steps or
    // 0.4 s.
    for (int i = 0; i < 20 && server->GetLinks().empty(); ++i)
        Step(0.02);
    EXPECT_EQ(client->GetState(), CNetClientSession::kConnected);
    ASSERT_EQ(server->GetLinks().size(), 1u);
    EXPECT_TRUE(server->GetPendingAccepts().empty());
    EXPECT_EQ(server->lastPayload, (Bytes{'p', 'w'}));
    CNetLink* atServer = server->GetLinks().front().Get();
    EXPECT_EQ(atServer->GetAddress(), Loopback(clientPort));
    EXPECT_EQ(atServer->GetLinkId(), client->GetOwnLinkId());
    EXPECT_FLOAT_EQ(atServer->GetSendInterval(), 0.02f); // loopback is local: 12,500 bytes/s
    EXPECT_TRUE(log.Has("Accepting client from 127.0.0.1:" + std::to_string(clientPort)));
    EXPECT_TRUE(log.Has("Start connection"));
    EXPECT_TRUE(log.Has("ERROR: Update from unknown host")); // the first packet, before its link
    ASSERT_NE(client->GetServerLink(), nullptr);
}

TEST_F(LoginFixture, SilentServerGetsFiveLoginsThenConnectionFailed) {
    auto owned = std::make_unique<SilentPort>();
    SilentPort* port = owned.get();
    client->SetPort(std::move(owned));
    client->Connect(Loopback(serverPort), {});
    std::vector<double> loginTimes;
    double failedAt = -1;
    const double dt = 0.01;
    for (int step = 0; step <= 800 && failedAt < 0; ++step) {
        const double now = step * dt;
        std::size_t before = port->sent.size();
        // Step 0 passes no time, so that now equals the sum of the steps given to the client.
        client->Update(step == 0 ? 0.0 : dt);
        for (std::size_t i = before; i < port->sent.size(); ++i)
            if (port->sent[i].bytes[0] == kDatagramLogin)
                loginTimes.push_back(now);
        if (client->GetState() == CNetClientSession::kIdle)
            failedAt = now;
    }
    // The wait doubles after each login: 0.2, 0.4, 0.8 and 1.6 s lie between the five, and the
    // last wait of 3.2 s ends in failure at 3.0 + 3.2 = 6.2.
    const double expected[] = {0.0, 0.2, 0.6, 1.4, 3.0};
    ASSERT_EQ(loginTimes.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(loginTimes[i], expected[i], dt + 1e-9);
    EXPECT_NEAR(failedAt, 6.2, dt + 1e-9);
    EXPECT_TRUE(log.Has("Connection failed"));
    EXPECT_EQ(client->GetRejectReason(), 0);
    // The login names the magic, the link id and the local rate.
    const Bytes& login = port->sent[0].bytes;
    // One type byte and three 4-byte fields make 13; the empty payload adds nothing.
    ASSERT_EQ(login.size(), 13u);
    EXPECT_EQ(static_cast<std::int32_t>(GetU32LE(&login[1])), kMagic);
    EXPECT_EQ(static_cast<std::int32_t>(GetU32LE(&login[5])), client->GetOwnLinkId());
    EXPECT_EQ(GetU32LE(&login[9]), 12500u);
}

TEST_F(LoginFixture, RejectionEndsTheAttemptWithItsReason) {
    server->rejectWith = 3;
    client->Connect(Loopback(serverPort), {});
    for (int i = 0; i < 10; ++i)
        Step(0.02);
    EXPECT_EQ(client->GetState(), CNetClientSession::kIdle);
    EXPECT_EQ(client->GetRejectReason(), 3);
    EXPECT_TRUE(server->GetPendingAccepts().empty());
    // The same datagram again: not connecting any more.
    Bytes again = writers::BuildRejected(client->GetOwnLinkId(), 3);
    client->HandleDatagram(Loopback(serverPort), again.data(), again.size());
    EXPECT_TRUE(log.Has("ERROR: Reject not during connecting from 127.0.0.1:" + std::to_string(serverPort)));
}

TEST_F(LoginFixture, ClientChecksWhereAcceptedAndRejectedComeFrom) {
    client->SetPort(std::make_unique<RecordingPort>());
    client->Connect(Loopback(serverPort), {});
    const std::int32_t id = client->GetOwnLinkId();
    struct Case {
        CNetAddress from;
        Bytes datagram;
        std::string line;
    };
    const std::string server = "127.0.0.1:" + std::to_string(serverPort);
    // Host and link id are checked separately: a case has the right id from a wrong host, or the
    // right host with a wrong id. The last one is a data packet that comes before the login was
    // accepted.
    const Case cases[] = {
        {Peer(4), writers::BuildAccepted(id), "ERROR: Accepted msg received from unknown host 10.0.0.4:8888"},
        {Loopback(serverPort), writers::BuildAccepted(id + 1),
         "ERROR: Accepted msg received with wrong linkID"},
        {Peer(4), writers::BuildRejected(id, 1),
         "ERROR: Rejected msg received from unknown host 10.0.0.4:8888"},
        {Loopback(serverPort), writers::BuildRejected(id + 1, 1),
         "ERROR: Rejected msg received with wrong linkID from " + server},
        {Loopback(serverPort), Bytes{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "ERROR: Normal update when not in active state"},
    };
    for (const Case& c : cases) {
        log.Clear();
        client->HandleDatagram(c.from, c.datagram.data(), c.datagram.size());
        // Compares the whole log, so an extra line fails as well.
        EXPECT_EQ(log.Lines(), std::vector<std::string>{c.line});
        // Staying in connecting is what lets the cases share one client and the genuine accept
        // below still succeed.
        EXPECT_EQ(client->GetState(), CNetClientSession::kConnecting);
    }
    Bytes accepted = writers::BuildAccepted(id);
    client->HandleDatagram(Loopback(serverPort), accepted.data(), accepted.size());
    EXPECT_EQ(client->GetState(), CNetClientSession::kConnected);
    log.Clear();
    client->HandleDatagram(Loopback(serverPort), accepted.data(), accepted.size());
    EXPECT_TRUE(log.Has("ERROR: Accept for already started session from " + server));
    // Losing the server's link returns to idle.
    log.Clear();
    client->RemoveClient(client->FindLink(Loopback(serverPort)));
    EXPECT_TRUE(log.Has("CONNECTION LOST server link is lost, entering idle"));
    EXPECT_EQ(client->GetState(), CNetClientSession::kIdle);
}

TEST_F(LoginFixture, RepeatedLoginIsReacceptedWithTheNewIdAndPendingAcceptsExpire) {
    auto owned = std::make_unique<RecordingPort>();
    RecordingPort* port = owned.get();
    server->SetPort(std::move(owned));
    const CNetAddress from = Peer(7, 4000);
    // Asks for more than the server's 12500, so the pending accept is capped there; the second
    // login asks for 600 and gets 600.
    Bytes login = writers::BuildLogin(kMagic, 111, 99999, {});
    server->HandleDatagram(from, login.data(), login.size());
    ASSERT_EQ(server->GetPendingAccepts().size(), 1u);
    EXPECT_EQ(server->GetPendingAccepts()[0].rate, 12500); // the smaller of asked and offered
    server->Update(30.0);
    Bytes again = writers::BuildLogin(kMagic, 222, 600, {});
    server->HandleDatagram(from, again.data(), again.size());
    // The address identifies the peer: a new id updates the pending accept in place instead of
    // adding a second.
    ASSERT_EQ(server->GetPendingAccepts().size(), 1u);
    EXPECT_EQ(server->GetPendingAccepts()[0].linkId, 222);
    EXPECT_EQ(server->GetPendingAccepts()[0].rate, 600);
    EXPECT_TRUE(log.Has("WARNING: LinkID mismatch from 10.0.0.7:4000"));
    EXPECT_TRUE(log.Has("Reaccepting client from 10.0.0.7:4000"));
    ASSERT_EQ(port->sent.size(), 2u);
    EXPECT_EQ(port->sent[1].bytes, writers::BuildAccepted(222));
    // A wrong magic gets nothing at all.
    log.Clear();
    Bytes stranger = writers::BuildLogin(12345, 1, 2500, {});
    server->HandleDatagram(Peer(8), stranger.data(), stranger.size());
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(port->sent.size(), 2u);
    // The pending accept keeps its age: 60 s after the first login it goes.
    server->Update(30.5);
    // 30.0 + 30.5 gives 60.5 s since the first login. Had the second login restarted the age, it
    // would be 30.5 s and the entry would still be here.
    EXPECT_TRUE(server->GetPendingAccepts().empty());
    EXPECT_TRUE(log.Has("Accept period elapsed for 10.0.0.7:4000"));
}

TEST_F(LoginFixture, ShortLoginIsDroppedWithALogLine) {
    Bytes login = writers::BuildLogin(kMagic, 1, 2500, {});
    // Leaves the type, magic and link id but cuts off the rate, the last four of the 13 bytes.
    login.resize(9);
    server->HandleDatagram(Peer(3), login.data(), login.size());
    EXPECT_TRUE(log.Has("ERROR: Short datagram dropped from 10.0.0.3:8888"));
    EXPECT_TRUE(server->GetPendingAccepts().empty());
}

TEST_F(LoginFixture, LinkedPeerLoginIsIgnored) {
    // Adds the link without a handshake. The login is then ignored because of its address, even
    // though it names the same link id.
    server->AddClient(Peer(3), 5, 2500);
    Bytes login = writers::BuildLogin(kMagic, 5, 2500, {});
    server->HandleDatagram(Peer(3), login.data(), login.size());
    EXPECT_TRUE(log.Has("ERROR: Ignoring login request for active session from 10.0.0.3:8888"));
    EXPECT_TRUE(server->GetPendingAccepts().empty());
}

TEST_F(LoginFixture, GetInfoAnswersAreLimitedPerAddressAndInAll) {
    auto owned = std::make_unique<RecordingPort>();
    RecordingPort* port = owned.get();
    server->SetPort(std::move(owned));
    Bytes request = writers::BuildGetInfo(2.5f);
    // One address gets two answers within a second; the other three requests are dropped without a
    // datagram.
    for (int i = 0; i < 5; ++i)
        server->HandleDatagram(Peer(1), request.data(), request.size());
    ASSERT_EQ(port->sent.size(), 2u);
    const std::uint8_t* echo = request.data() + 1;
    EXPECT_EQ(port->sent[0].bytes, writers::BuildInfo(echo, kMagic, {'i', 'n', 'f', 'o'}));
    // 98 further addresses ask once each, within their own limit, but the total stops at 50, so 48
    // of them are answered.
    for (int peer = 2; peer < 100; ++peer)
        server->HandleDatagram(Peer(peer), request.data(), request.size());
    EXPECT_EQ(port->sent.size(), 50u);
    // Both counts start again: the first address had used up its two answers and the total was
    // spent, yet the next request is answered.
    server->Update(1.0); // a new second
    server->HandleDatagram(Peer(1), request.data(), request.size());
    EXPECT_EQ(port->sent.size(), 51u);
}
