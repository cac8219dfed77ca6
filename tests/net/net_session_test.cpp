/*
 * Checks how a session sorts incoming datagrams, keeps its list of links, picks send rates and
 * shares out time. Tests pass raw datagrams to HandleDatagram, or queue them on the recording port
 * for Update, then look at the links, the log lines and the recorded handler events. The fixture
 * starts with no links, so a test adds the peers it needs. Rates, the tick clock, the state hook
 * and the global sessions are shared by the whole process, so tests that change them put them back
 * before they end.
 */
#include "net/net_session.h"

#include <gtest/gtest.h>

#include "net/net_limits.h"
#include "net_fixtures.h"
#include "writers/datagram_writer.h"

using namespace nettest;

namespace {

struct SessionFixture : ::testing::Test {
    SessionFixture() {
        auto owned = std::make_unique<RecordingPort>();
        port = owned.get();
        session = MakeSession<TestSession>();
        session->SetPort(std::move(owned));
    }
    // A data packet with nothing in it.
    static Bytes Idle(std::uint16_t sequence) {
        writers::DataPacketFields fields;
        fields.sequence = sequence;
        return writers::BuildDataPacket(fields);
    }

    // Outlives the session, because members are destroyed in reverse order, and so can take the
    // lines written at teardown.
    LogCapture log;
    RecordingPort* port = nullptr;
    TRefHandle<TestSession> session;
};

} // namespace

TEST_F(SessionFixture, DefaultHandlersLogOneLineEachAndUnknownKindsNothing) {
    struct Case {
        Bytes datagram;
        const char* line; // null: no line at all
    };
    const std::uint8_t echo[4] = {1, 2, 3, 4};
    const Case cases[] = {
        {writers::BuildGetInfo(1.0f), "ERROR: Can`t handle get info"},
        {writers::BuildLogin(0, 5, 2500, {}), "ERROR: Can`t handle login"},
        {writers::BuildInfo(echo, 0, {}), "ERROR: Can`t handle info"},
        {writers::BuildAccepted(5), "ERROR: Can`t handle accepted"},
        {writers::BuildRejected(5, 1), "ERROR: Can`t handle rejected"},
        {writers::BuildMaster(1, 2), "ERROR: Can`t handle master packet"},
        {Bytes{2, 0, 0, 0, 0}, nullptr},
        {Bytes{8}, nullptr},
        {Bytes{254, 1}, nullptr},
        {Bytes{}, "ZERO length packet received from 10.0.0.9:8888"},
        {Idle(1), "ERROR: Update from unknown host"},
    };
    // The sender has no link in any case, and no datagram may create one or cause a reply. The
    // size check has to stop the test on failure, since lines[0] is read right after it.
    for (const Case& c : cases) {
        log.Clear();
        session->HandleDatagram(Peer(9), c.datagram.data(), c.datagram.size());
        auto lines = log.Lines();
        if (c.line) {
            ASSERT_EQ(lines.size(), 1u) << c.line;
            EXPECT_EQ(lines[0], c.line);
        } else {
            EXPECT_TRUE(lines.empty());
        }
        EXPECT_TRUE(session->GetLinks().empty());
        EXPECT_TRUE(port->sent.empty());
    }
}

TEST_F(SessionFixture, ShortFixedFieldsAreDroppedWithALogLine) {
    session->AddClient(Peer(1), 77, 12500);
    log.Clear();
    // Three bytes remain where the id needs four. The 77 matches the link's id in its low byte,
    // yet the link stays: a short disconnect is ignored, unlike an unreadable data packet, which
    // drops the peer.
    const Bytes disconnect = {1, 77, 0, 0}; // link id cut short
    session->HandleDatagram(Peer(1), disconnect.data(), disconnect.size());
    EXPECT_TRUE(log.Has("ERROR: Short datagram dropped from 10.0.0.1:8888"));
    EXPECT_EQ(session->GetLinks().size(), 1u);
}

TEST_F(SessionFixture, AddClientClampsTheRateIntoTheSendInterval) {
    struct Case {
        int rate;
        float interval;
    };
    // The interval is 250 / rate with the rate held between 500 and 50,000, so 100 gives 250 / 500
    // = 0.5 s and 100,000 gives 0.005 s. The rates 501 and 49,999 lie just inside the limits and
    // must pass unchanged.
    const Case cases[] = {
        {100, 0.5f},     {500, 0.5f},     {501, 250.0f / 501}, {12500, 0.02f}, {49999, 250.0f / 49999},
        {50000, 0.005f}, {100000, 0.005f}};
    int n = 1;
    for (const Case& c : cases) {
        // Each case takes a new address, because adding a known one would replace its link.
        CNetLink* link = session->AddClient(Peer(n++), 1, c.rate);
        EXPECT_FLOAT_EQ(link->GetSendInterval(), c.interval) << c.rate;
    }
}

TEST_F(SessionFixture, AddingAnAddressAgainReplacesItsLinkAndRemovesItsObjects) {
    auto peerSession = MakeSession<TestSession>();
    CNetLink* first = session->AddClient(Peer(1), 10, 12500);
    // Taken before the address is added again. Without this handle the old link could be gone by
    // the time IsDead is called on it.
    TRefHandle<CNetLink> held(first);
    // The old link received an object from the peer.
    writers::DataPacketFields fields;
    fields.sequence = 100;
    fields.entries.push_back({true, CPlainObject::kType, 1, CPlainObject::Encode(42, {})});
    Bytes packet = writers::BuildDataPacket(fields);
    session->HandleDatagram(Peer(1), packet.data(), packet.size());
    ASSERT_EQ(session->events.size(), 1u);
    log.Clear();
    // The new link is logged before the old one is removed. Removing a link also removes the
    // objects received through it, so the handler runs once more and still sees the value 42.
    CNetLink* second = session->AddClient(Peer(1), 11, 12500);
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "ADD client 10.0.0.1:8888");
    EXPECT_EQ(lines[1], "REMOVE client 10.0.0.1:8888");
    ASSERT_EQ(session->events.size(), 2u);
    EXPECT_EQ(session->events[1].kind, CNetSession::kOnRemove);
    EXPECT_EQ(session->events[1].value, 42);
    EXPECT_TRUE(held.GetRaw()->IsDead()); // a message link still holding it sees it gone
    EXPECT_EQ(session->GetLinks().size(), 1u);
    EXPECT_EQ(session->FindLinkObject(Peer(1)), second);
}

TEST_F(SessionFixture, DisconnectNeedsTheMatchingLinkId) {
    session->AddClient(Peer(1), 1234, 12500);
    // The id and the sender's address both have to match. This one has the right address with a
    // wrong id, the next the right id from another address, and only the third fits on both
    // counts.
    Bytes wrong = writers::BuildDisconnect(999);
    session->HandleDatagram(Peer(1), wrong.data(), wrong.size());
    EXPECT_EQ(session->GetLinks().size(), 1u);
    Bytes other = writers::BuildDisconnect(1234);
    session->HandleDatagram(Peer(2), other.data(), other.size());
    EXPECT_EQ(session->GetLinks().size(), 1u);
    Bytes right = writers::BuildDisconnect(1234);
    session->HandleDatagram(Peer(1), right.data(), right.size());
    EXPECT_TRUE(session->GetLinks().empty());
    EXPECT_TRUE(log.Has("REMOVE client 10.0.0.1:8888"));
}

TEST_F(SessionFixture, UnreadableDataPacketDropsThePeer) {
    struct Case {
        const char* name;
        Bytes packet;
    };
    writers::DataPacketFields blockClaim;
    blockClaim.sequence = 3;
    blockClaim.block = Bytes(10, 7);
    Bytes cutBlock = writers::BuildDataPacket(blockClaim);
    // The full packet is 12 + 10 + 1 = 23 bytes. At 18 bytes its length byte still promises 10
    // block bytes, but only 6 are there.
    cutBlock.resize(cutBlock.size() - 5); // the count byte and part of the block missing
    writers::DataPacketFields entryClaim;
    entryClaim.sequence = 3;
    entryClaim.entries.push_back({true, CPlainObject::kType, 1, CPlainObject::Encode(1, Bytes(30, 1))});
    Bytes cutEntries = writers::BuildDataPacket(entryClaim);
    cutEntries.resize(cutEntries.size() - 10);
    writers::DataPacketFields unknownType = entryClaim;
    // The test session registers types 1 and 2 only, so no object can be made for 99.
    unknownType.entries[0].type = 99;
    writers::DataPacketFields moreEntries = entryClaim;
    Bytes countTooHigh = writers::BuildDataPacket(moreEntries);
    // Index 12 is the count byte: one kind byte and 11 header bytes come before it when the block
    // is empty. The first entry is whole here, so this case also shows that no entry is applied
    // until the entire packet has been read.
    countTooHigh[12] = 2; // claims two entries, holds one
    const Case cases[] = {
        {"header only half there", Bytes{0, 1, 0, 0, 0}},
        {"block longer than packet", cutBlock},
        {"entries cut short", cutEntries},
        {"type without factory", writers::BuildDataPacket(unknownType)},
        {"count above entries", countTooHigh},
    };
    for (const Case& c : cases) {
        // The previous case dropped the peer, so it has to be added again for each one.
        session->AddClient(Peer(1), 5, 12500);
        session->events.clear();
        log.Clear();
        session->HandleDatagram(Peer(1), c.packet.data(), c.packet.size());
        EXPECT_TRUE(session->GetLinks().empty()) << c.name;
        EXPECT_TRUE(log.Has("ERROR: client 10.0.0.1:8888 sent incorrect update")) << c.name;
        // Nothing of the packet applied: no object was made.
        EXPECT_TRUE(session->events.empty()) << c.name;
    }
}

TEST_F(SessionFixture, AnUpdateTakesAtMost1024DatagramsFromTheSocket) {
    // A lone kind byte of 2 is ignored without a log line, so only the number taken matters.
    // Datagrams over the limit stay queued for the next update.
    for (int i = 0; i < 1500; ++i)
        port->Queue(Peer(3), Bytes{2});
    session->Update(0.001);
    EXPECT_EQ(port->received, kMaxDatagramsPerUpdate);
    session->Update(0.001);
    EXPECT_EQ(port->received, 1500);
    EXPECT_DOUBLE_EQ(session->GetClock(), 0.002);
}

TEST_F(SessionFixture, RateFollowsTheLocalNetworkTest) {
    // The port still reports loopback addresses as local, so one session can show both rates.
    port->lan = false;
    EXPECT_EQ(session->GetRateFor(Peer(1)), kDefaultInternetRate);
    EXPECT_EQ(session->GetRateFor(Loopback(5)), kDefaultLocalRate);
    SetInternetConnectionRate(3000);
    SetLocalConnectionRate(20000);
    EXPECT_EQ(session->GetRateFor(Peer(1)), 3000);
    EXPECT_EQ(session->GetRateFor(Loopback(5)), 20000);
    // The rates belong to the process and not to the session; left changed, they would carry over
    // into later tests.
    SetInternetConnectionRate(kDefaultInternetRate);
    SetLocalConnectionRate(kDefaultLocalRate);
}

// Records sends into a list that outlives the session.
class TapPort : public RecordingPort {
public:
    explicit TapPort(std::vector<Sent>* sink) : sink_(sink) {}
    bool SendTo(const CNetAddress& address, const std::uint8_t* data, std::size_t size) override {
        sink_->push_back({address, Bytes(data, data + size)});
        return true;
    }

private:
    // Not owned. It has to outlive the session, which still sends while it is being destroyed.
    std::vector<Sent>* sink_;
};

TEST_F(SessionFixture, DestroyingTheSessionTellsEveryPeer) {
    session->AddClient(Peer(1), 0x01020304, 12500);
    session->AddClient(Peer(2), 7, 12500);
    std::vector<RecordingPort::Sent> sent;
    // Set after the links are added, so the list receives only what is sent from here on.
    session->SetPort(std::make_unique<TapPort>(&sent));
    // Gives up the only handle, which destroys the session. The disconnects go out in the order
    // the links were added, each with its own link id.
    session.Release();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].to, Peer(1));
    EXPECT_EQ(sent[0].bytes, writers::BuildDisconnect(0x01020304));
    EXPECT_EQ(sent[1].to, Peer(2));
    EXPECT_EQ(sent[1].bytes, writers::BuildDisconnect(7));
}

TEST(NetworkTick, CountsMillisecondsOver1024AndCapsJumps) {
    // Gaps above 5,000 ms count as 1,000 and smaller ones in full: 1,000 + 55 + 1,000 + 5,000 =
    // 7,055. Dividing by 1024, a power of two, keeps these sums exact in a double.
    std::uint32_t now = 100000;
    SetNetworkTickClock([&] { return now; });
    int hooks = 0;
    SetNetworkStateHook([&] { ++hooks; });
    auto server = MakeSession<TestSession>();
    server->SetPort(std::make_unique<RecordingPort>());
    auto client = MakeSession<TestSession>();
    client->SetPort(std::make_unique<RecordingPort>());
    GlobalServerSession().Assign(server.Get());
    GlobalClientSession().Assign(client.Get());

    NetworkTick(); // the first call: far from the clock's origin, counts 1,000 ms
    EXPECT_DOUBLE_EQ(server->GetClock(), 1000.0 / 1024);
    EXPECT_DOUBLE_EQ(client->GetClock(), 1000.0 / 1024);
    now += 55;
    NetworkTick();
    EXPECT_DOUBLE_EQ(server->GetClock(), 1055.0 / 1024);
    now += 6000; // a long frame counts as 1,000 ms
    NetworkTick();
    EXPECT_DOUBLE_EQ(client->GetClock(), 2055.0 / 1024);
    now += 5000; // exactly 5,000 is taken as it is
    NetworkTick();
    EXPECT_DOUBLE_EQ(client->GetClock(), 7055.0 / 1024);
    EXPECT_EQ(hooks, 4);

    // A dead session is skipped; without sessions only the clock is kept.
    TRefHandle<TestSession> keep(server.Get());
    // Dispose ends the session even though other handles hold it, while Release gives up only the
    // global handle. The client therefore lives on with its clock unchanged, and the hook still
    // runs.
    GlobalServerSession().Dispose();
    GlobalClientSession().Release();
    now += 100;
    NetworkTick();
    EXPECT_DOUBLE_EQ(client->GetClock(), 7055.0 / 1024);
    EXPECT_EQ(hooks, 5);
    // Both callbacks refer to locals of this test and must be gone before it returns.
    SetNetworkTickClock(nullptr);
    SetNetworkStateHook(nullptr);
}
