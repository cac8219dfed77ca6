/*
 * Checks one peer link at packet level: sequence windows, acknowledgements, loss time-outs, send
 * pacing and the ordered byte stream that travels in blocks. Single-link tests build incoming
 * packets with the datagram writer, hand them straight to the link and decode what the recording
 * port caught. Pair tests run two sessions and carry their datagrams by hand, so a packet is lost
 * simply by clearing the list of sent ones. Time passes only as the seconds given to Update, so
 * the number of sends and the moment of a loss can be worked out on paper.
 */
#include "net/net_link.h"

#include <gtest/gtest.h>

#include <climits>

#include "foundation/little_endian.h"
#include "net/net_limits.h"
#include "net_fixtures.h"
#include "writers/datagram_writer.h"

using namespace nettest;

namespace {

struct Packet {
    std::uint16_t sequence = 0;
    std::uint16_t ackBase = 0;
    // Bit n stands for the packet n + 1 before ackBase, so base 107 with mask 0x3 reports 107, 106
    // and 105.
    std::uint32_t ackMask = 0;
    std::uint16_t blockOffset = 0;
    Bytes block;
    int count = 0;
    std::size_t size = 0; // after the kind byte
};

// The fixed fields take 11 little-endian bytes after the kind byte, the last being the block
// length at d[10]. The count byte follows the block, so its place moves: without a block it is
// d[11], and the smallest datagram is 1 + 11 + 1 = 13 bytes.
Packet Parse(const Bytes& datagram) {
    Packet p;
    EXPECT_GE(datagram.size(), 13u);
    EXPECT_EQ(datagram[0], 0);
    const std::uint8_t* d = datagram.data() + 1;
    p.sequence = GetU16LE(d);
    p.ackBase = GetU16LE(d + 2);
    p.ackMask = GetU32LE(d + 4);
    p.blockOffset = GetU16LE(d + 8);
    p.block.assign(d + 11, d + 11 + d[10]);
    p.count = d[11 + d[10]];
    p.size = datagram.size() - 1;
    return p;
}

// One session with a recording port and one link to a peer.
struct LinkFixture : ::testing::Test {
    LinkFixture() {
        auto owned = std::make_unique<RecordingPort>();
        port = owned.get();
        session = MakeSession<TestSession>();
        session->SetPort(std::move(owned));
        link = session->AddClient(Peer(1), 5, 12500); // interval 0.02 s
        // AddClient has already logged its ADD line, which would fail the tests that expect an
        // empty log.
        log.Clear();
    }
    bool Receive(const writers::DataPacketFields& fields) {
        Bytes bytes = writers::BuildDataPacket(fields);
        // OnDataPacket starts at the sequence number, so the kind byte is cut off. False means the
        // packet could not be read; duplicates and packets that are too old still give true.
        return link->OnDataPacket(bytes.data() + 1, bytes.size() - 1);
    }
    bool Receive(std::uint16_t sequence) {
        writers::DataPacketFields fields;
        fields.sequence = sequence;
        return Receive(fields);
    }
    // Sends at once, without the pacing in Update, and drops earlier captures so that back() is
    // the packet made here.
    Packet SendOne() {
        port->sent.clear();
        link->SendDataPacket(kPacketSizeLimit);
        EXPECT_EQ(port->sent.size(), 1u);
        return Parse(port->sent.back().bytes);
    }

    // Declared first and so destroyed last: lines logged while the session is torn down still find
    // a live stream.
    LogCapture log;
    // Owned by the session, so it is valid only while the session keeps this port.
    RecordingPort* port = nullptr;
    TRefHandle<TestSession> session;
    CNetLink* link = nullptr;
};

// Two sessions whose datagrams the test carries by hand.
struct PairFixture : ::testing::Test {
    PairFixture() {
        auto a = std::make_unique<RecordingPort>();
        auto b = std::make_unique<RecordingPort>();
        portA = a.get();
        portB = b.get();
        sessionA = MakeSession<TestSession>();
        sessionB = MakeSession<TestSession>();
        sessionA->SetPort(std::move(a));
        sessionB->SetPort(std::move(b));
        // Rate 50,000 gives an interval of 250 / 50,000 = 0.005 s. A knows B as Peer(2) and B
        // knows A as Peer(1); Carry has to be given the matching sender, or the receiver has no
        // link for the datagram.
        linkA = sessionA->AddClient(Peer(2), 1, 50000);
        linkB = sessionB->AddClient(Peer(1), 1, 50000);
    }
    // Hands every datagram A sent to B (and the other way), in order.
    static void Carry(RecordingPort* from, CNetSession& to, const CNetAddress& sender) {
        for (auto& sent : from->sent)
            to.HandleDatagram(sender, sent.bytes.data(), sent.bytes.size());
        from->sent.clear();
    }
    void Exchange() {
        Carry(portA, *sessionB.Get(), Peer(1));
        Carry(portB, *sessionA.Get(), Peer(2));
    }

    LogCapture log;
    RecordingPort* portA = nullptr;
    RecordingPort* portB = nullptr;
    TRefHandle<TestSession> sessionA;
    TRefHandle<TestSession> sessionB;
    CNetLink* linkA = nullptr;
    CNetLink* linkB = nullptr;
};

} // namespace

TEST_F(LinkFixture, SequencesOutOfOrderDuplicatesAndTooOld) {
    EXPECT_TRUE(Receive(105));
    EXPECT_TRUE(Receive(107));
    EXPECT_TRUE(Receive(106));
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_TRUE(Receive(106));
    EXPECT_TRUE(log.Has("DUPLICATE update received from 10.0.0.1:8888"));
    Packet ack = SendOne();
    EXPECT_EQ(ack.ackBase, 107);
    EXPECT_EQ(ack.ackMask, 0x3u); // 106 and 105
    // Moves the highest sequence 40 past 107. That packet did arrive before, but at this distance
    // its age is what gets logged.
    EXPECT_TRUE(Receive(147));
    log.Clear();
    EXPECT_TRUE(Receive(107));
    EXPECT_TRUE(log.Has("SKIP too old update, dif=40"));
    // The highest sequence is kept in a wider counter whose low 16 bits are the number on the
    // wire.
    EXPECT_EQ(link->GetHighestReceived() & 0xFFFF, 147);
}

TEST_F(LinkFixture, SequenceWrapExtendsForward) {
    EXPECT_TRUE(Receive(65534));
    EXPECT_TRUE(Receive(65535));
    const std::int64_t before = link->GetHighestReceived();
    EXPECT_TRUE(Receive(0));
    EXPECT_EQ(link->GetHighestReceived(), before + 1);
    // Taken as a step forward, 65533 would lie far ahead of 0. The nearer reading is 3 behind, so
    // the highest stays.
    EXPECT_TRUE(Receive(65533)); // late, from before the wrap
    EXPECT_EQ(link->GetHighestReceived(), before + 1);
    EXPECT_TRUE(log.Lines().empty());
    Packet ack = SendOne();
    EXPECT_EQ(ack.ackBase, 0);
    EXPECT_EQ(ack.ackMask, 0x7u); // 65535, 65534, 65533
}

TEST_F(LinkFixture, ExtendedSequencesDoNotOverflowWhenThePeerJumps) {
    std::uint16_t sequence = 1;
    // 32767 is the longest step that still reads as forward in 16 bits. The 65,539 steps after the
    // first packet add 2,147,516,413, just above INT32_MAX (2,147,483,647), so a 32-bit counter
    // would overflow here.
    for (int i = 0; i < 65540; ++i) {
        ASSERT_TRUE(Receive(sequence));
        sequence = static_cast<std::uint16_t>(sequence + 32767);
    }
    EXPECT_GT(link->GetHighestReceived(), std::int64_t(INT32_MAX));
    EXPECT_EQ(log.Count("SKIP"), 0);
    EXPECT_EQ(log.Count("DUPLICATE"), 0);
}

TEST_F(LinkFixture, LossTimeoutIsBoundedBelowAndAbove) {
    // The arguments are the mean and the mean square of the response time. Here 0.0025 - 0.05 *
    // 0.05 leaves no spread, and 0.05 is raised to 0.1. The next pair gives 4 + 3 * sqrt(100 -
    // 16), about 31.5, which is cut to 5.
    link->SetResponseEstimate(0.05f, 0.0025f);
    EXPECT_FLOAT_EQ(link->GetLossTimeout(), 0.1f);
    link->SetResponseEstimate(4.0f, 100.0f);
    EXPECT_FLOAT_EQ(link->GetLossTimeout(), 5.0f);
    link->SetResponseEstimate(0.2f, 0.05f); // 0.2 + 3 * sqrt(0.01) = 0.5
    EXPECT_NEAR(link->GetLossTimeout(), 0.5f, 1e-5);
    // A new link starts at the session's ceiling.
    EXPECT_FLOAT_EQ(session->AddClient(Peer(9), 1, 12500)->GetResponseMean(), 5.0f);
}

TEST_F(LinkFixture, IdleLinkSendsOnePacketPerIntervalAndKeepsNoBacklog) {
    link->SetNextSendSequence(900);
    port->sent.clear();
    link->Update(0.07); // three and a half intervals: one packet says all there is
    ASSERT_EQ(port->sent.size(), 1u);
    EXPECT_EQ(port->sent[0].to, Peer(1));
    EXPECT_EQ(port->sent[0].bytes, (Bytes{0, 0x84, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // 0.07 s is three intervals of 0.02 with 0.01 over. The whole intervals collapse into one
    // packet, but the remainder stays: 0.01 + 0.005 is too little, and another 0.006 makes 0.021,
    // enough for the second packet.
    link->Update(0.005); // the credit left is under one interval
    EXPECT_EQ(port->sent.size(), 1u);
    link->Update(0.006);
    ASSERT_EQ(port->sent.size(), 2u);
    EXPECT_EQ(Parse(port->sent[1].bytes).sequence, 901);
    EXPECT_EQ(Parse(port->sent[1].bytes).size, 12u);
}

TEST_F(LinkFixture, OutgoingBudgetEdge) {
    std::vector<std::uint8_t> bytes(kOutgoingStreamBudget - 1, 9);
    link->AppendOutgoing(bytes.data(), bytes.size());
    EXPECT_EQ(link->Update(0.001), CNetLink::Status::kAlive); // no send yet: credit below one interval
    std::uint8_t one = 1;
    // This byte brings the stream exactly to the budget, which already counts as a time-out.
    link->AppendOutgoing(&one, 1);
    EXPECT_EQ(link->Update(0.001), CNetLink::Status::kTimeout);
    // The direct calls above only return a status. The session's own update acts on it, logging
    // the drop and removing the link.
    session->Update(0.001);
    EXPECT_TRUE(log.Has("TIMEOUT client, drop 10.0.0.1:8888"));
    EXPECT_TRUE(session->GetLinks().empty());
}

TEST_F(LinkFixture, SilenceDropsThePeer) {
    EXPECT_EQ(link->Update(59.0), CNetLink::Status::kAlive);
    EXPECT_TRUE(Receive(10)); // restarts the silence
    EXPECT_EQ(link->Update(59.0), CNetLink::Status::kAlive);
    // Makes 60 s since the last packet. Without the packet in between, the second 59 s would
    // already have ended the link.
    EXPECT_EQ(link->Update(1.0), CNetLink::Status::kTimeout);
}

TEST_F(LinkFixture, RefusedSendIsAnImmediateLoss) {
    std::vector<std::uint8_t> bytes(300, 4);
    link->AppendOutgoing(bytes.data(), bytes.size());
    port->acceptSends = false;
    // A refused packet never becomes pending, so its block need not wait for a time-out and goes
    // straight to the queue for sending again.
    EXPECT_FALSE(link->SendDataPacket(kPacketSizeLimit));
    EXPECT_EQ(link->GetPendingPacketCount(), 0u);
    EXPECT_EQ(link->GetQueuedBlockCount(), 1u);
    port->acceptSends = true;
    Packet again = SendOne(); // the queued block goes first
    EXPECT_EQ(again.blockOffset, 0);
    EXPECT_EQ(again.block.size(), static_cast<std::size_t>(kMaxBlockBytes));
    Packet next = SendOne();
    EXPECT_EQ(next.blockOffset, kMaxBlockBytes);
    EXPECT_EQ(next.block.size(), 300u - kMaxBlockBytes);
}

TEST_F(LinkFixture, AcknowledgementBaseZeroWithEmptyMaskAcknowledgesNothing) {
    // Makes 0 a sequence really in flight, so that base 0 could be mistaken for its
    // acknowledgement. Mask 0 tells the link that the peer has received nothing; a set bit in the
    // mask makes base 0 count.
    link->SetNextSendSequence(0);
    SendOne();
    ASSERT_EQ(link->GetPendingPacketCount(), 1u);
    EXPECT_TRUE(Receive(50)); // a peer that has received nothing: base 0, mask 0
    EXPECT_EQ(link->GetPendingPacketCount(), 1u);
    writers::DataPacketFields ack;
    ack.sequence = 51;
    ack.ackBase = 0;
    ack.ackMask = 1; // 0 and 65535 received
    EXPECT_TRUE(Receive(ack));
    EXPECT_EQ(link->GetPendingPacketCount(), 0u);
}

TEST_F(LinkFixture, EarlyBlocksWaitAreDeduplicatedAndPurgedOnceBehind) {
    writers::DataPacketFields p;
    p.sequence = 1;
    p.blockOffset = 10;
    p.block = Bytes(5, 0xB);
    EXPECT_TRUE(Receive(p));
    EXPECT_EQ(link->GetEarlyBlockCount(), 1u);
    p.sequence = 2; // a copy of the same block in another packet
    EXPECT_TRUE(Receive(p));
    EXPECT_EQ(link->GetEarlyBlockCount(), 1u);
    // Each step needs a fresh sequence, or the link would drop the packet as a duplicate before
    // looking at its block.
    p.sequence = 3;
    p.blockOffset = 4; // overlaps what the next block brings: will fall behind
    p.block = Bytes(3, 0xC);
    EXPECT_TRUE(Receive(p));
    EXPECT_EQ(link->GetEarlyBlockCount(), 2u);
    p.sequence = 4;
    // Fills the gap from 0 to 10. The waiting block at 10 then joins and moves the offset to 15,
    // while the one covering 4 to 7 is now behind and is purged, so no 0xC byte reaches the
    // stream.
    p.blockOffset = 0;
    p.block = Bytes(10, 0xA);
    EXPECT_TRUE(Receive(p));
    EXPECT_EQ(link->GetEarlyBlockCount(), 0u);
    EXPECT_EQ(link->GetIncomingOffset(), 15);
    std::vector<std::uint8_t> got;
    link->TakeIncoming(got);
    Bytes expect(10, 0xA);
    expect.insert(expect.end(), 5, 0xB);
    EXPECT_EQ(got, expect);
    // A block behind the incoming offset is discarded.
    p.sequence = 5;
    p.blockOffset = 2;
    p.block = Bytes(4, 0xD);
    EXPECT_TRUE(Receive(p));
    EXPECT_EQ(link->GetEarlyBlockCount(), 0u);
    EXPECT_EQ(link->GetIncomingSize(), 0u);
}

TEST_F(LinkFixture, MoreEarlyBytesThanTheLimitIsUnreadable) {
    writers::DataPacketFields p;
    // Overlapping blocks at every offset: each is new to the link.
    bool readable = true;
    int accepted = 0;
    // Each block counts with its full 255 bytes although it adds only one new offset. The first
    // block that would take the total past kMaxEarlyBytes makes its packet unreadable and ends the
    // loop.
    for (int i = 0; i < 400 && readable; ++i) {
        p.sequence = static_cast<std::uint16_t>(i + 1);
        p.blockOffset = static_cast<std::uint16_t>(1000 + i);
        p.block = Bytes(255, 1);
        readable = Receive(p);
        accepted += readable ? 1 : 0;
    }
    EXPECT_FALSE(readable);
    EXPECT_EQ(accepted, static_cast<int>(kMaxEarlyBytes / 255));
}

TEST_F(LinkFixture, NoNewBlockWhileTheUnacknowledgedSpanExceedsTheLimit) {
    link->SetSendInterval(0.005f);
    std::vector<std::uint8_t> bytes(60000, 3);
    link->AppendOutgoing(bytes.data(), bytes.size());
    port->sent.clear();
    link->Update(1.0); // 200 packets, none acknowledged, none old enough to be lost
    int furthest = 0;
    int emptyWhileWaiting = 0;
    for (auto& sent : port->sent) {
        Packet p = Parse(sent.bytes);
        furthest = std::max(furthest, p.blockOffset + static_cast<int>(p.block.size()));
        emptyWhileWaiting += p.block.empty() ? 1 : 0;
    }
    // The span is tested before a block is added, so the last block may run past the limit by at
    // most its own length. After that, packets go out empty and the rest of the stream waits.
    EXPECT_LE(furthest, kUnackedStreamSpan + kMaxBlockBytes);
    EXPECT_GT(furthest, kUnackedStreamSpan);
    EXPECT_GT(emptyWhileWaiting, 0);
    EXPECT_GT(link->GetOutgoingSize(), 0u);
}

TEST_F(PairFixture, StreamSurvivesLossAndLateAcknowledgement) {
    std::vector<std::uint8_t> bytes(1000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13);
    linkA->AppendOutgoing(bytes.data(), bytes.size());
    linkA->Update(0.006); // one packet: the first block
    ASSERT_EQ(portA->sent.size(), 1u);
    Bytes firstPacket = portA->sent[0].bytes;
    portA->sent.clear(); // lost on the way
    // With 0.001 s left from the first update this makes 0.021 s, enough for four packets. B has
    // to hold their blocks back because the bytes before them are missing.
    linkA->Update(0.02); // the next four blocks arrive early at B
    Carry(portA, *sessionB.Get(), Peer(1));
    EXPECT_EQ(linkB->GetIncomingSize(), 0u);
    EXPECT_EQ(linkB->GetEarlyBlockCount(), 4u);
    // A declares the first packet lost and sends its block again.
    linkA->SetResponseEstimate(0.05f, 0.0025f);
    // 40 rounds of 0.005 s make 0.2 s. The estimate set above gives a time-out of 0.1 s, so the
    // loss shows within the loop; a new link's 5 s would not run out.
    for (int i = 0; i < 40; ++i) {
        linkA->Update(0.005);
        linkB->Update(0.005);
        Exchange();
    }
    std::vector<std::uint8_t> got;
    linkB->TakeIncoming(got);
    EXPECT_EQ(got, bytes);
    // The packet thought lost turns up: B throws its block away as behind.
    const float meanBefore = linkA->GetResponseMean();
    sessionB->HandleDatagram(Peer(1), firstPacket.data(), firstPacket.size());
    linkB->TakeIncoming(got);
    // The vector still holds the first take, so an unchanged size means that nothing was added.
    EXPECT_EQ(got.size(), bytes.size());
    EXPECT_GT(meanBefore, 0.0f);
}

TEST_F(PairFixture, LateAcknowledgementOfALostPacketUpdatesTheEstimate) {
    linkA->SetResponseEstimate(0.05f, 0.0025f);
    linkA->Update(0.006);
    ASSERT_EQ(portA->sent.size(), 1u);
    Carry(portA, *sessionB.Get(), Peer(1));
    linkA->Update(0.2); // older than the 0.1 s time-out: lost
    EXPECT_GE(linkA->GetLostPacketCount(), 1u);
    // What A sent during the long update never reaches B, so the acknowledgement covers the first
    // packet alone.
    portA->sent.clear();
    linkB->Update(0.006); // acknowledges A's first packet
    const float before = linkA->GetResponseMean();
    // A packet counted as lost can still be matched by a late acknowledgement. Ignoring such
    // samples would keep the estimate too short on a slow line and cause more false losses.
    Carry(portB, *sessionA.Get(), Peer(2));
    EXPECT_NE(linkA->GetResponseMean(), before);
    EXPECT_GT(linkA->GetResponseMean(), before); // the sample is about 0.2 s, above the mean
}
