/*
 * Tests message links from the simplest transport to the real one: an in-process pair, a framed
 * link over a byte vector, and remote links that read and write the byte streams of a server's
 * peer. Test messages are built from a size and a seed, so a lost, swapped or damaged one shows
 * when its content is compared. Remote links get their bytes in two steps: the fixture appends to
 * the peer's incoming stream, then Pump or the factory's Update moves them into the link, where
 * Receive finds whole messages. The remote tests also share the global server session, which the
 * fixture sets and releases.
 */
#include "net/message_link.h"

#include <gtest/gtest.h>

#include "net/net_limits.h"
#include "net_fixtures.h"
#include "test_support.h"
#include "writers/datagram_writer.h"

using namespace nettest;

namespace {

// Makes the stream hold exactly these bytes, whatever it held before. An empty message skips the
// write, since the data pointer of an empty vector may be null.
void Fill(CMemoryStream& stream, const Bytes& bytes) {
    stream.Clear();
    if (!bytes.empty())
        stream.Write(bytes.data(), static_cast<int>(bytes.size()));
}

Bytes Content(CMemoryStream& stream) {
    return Bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

// Byte i is seed * 31 + i, cut to eight bits: seed 1 starts 31, 32 and seed 2 starts 62, 63.
// Messages made with different small seeds thus differ from their first byte.
Bytes Message(int size, int seed) {
    Bytes bytes(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(seed * 31 + i);
    return bytes;
}

// A framed link whose transport is a byte vector.
class CVectorLink : public CFramedLink {
public:
    void Clear() override {}
    CSharedObject* Clone() const override { return new CVectorLink; }
    bool IsConnected() override { return open; }
    bool IsOpen() override { return true; }
    // Closing only clears the flag; the bytes written so far stay for the test to inspect.
    void Close() override { open = false; }
    bool WriteRaw(const std::uint8_t* data, std::size_t size) override {
        if (!open)
            return false;
        written.insert(written.end(), data, data + size);
        return true;
    }
    // Stands in for the transport delivering bytes. The result is false when the link refuses
    // them.
    bool Feed(const Bytes& bytes) { return AppendReceived(bytes.data(), bytes.size()); }

    Bytes written;
    bool open = true;
};

// Reads back a recording: length-prefixed blocks.
std::vector<Bytes> ReadRecording(const std::string& path) {
    CFileStream file;
    std::vector<Bytes> messages;
    // A file that cannot be opened gives an empty list, so the caller's check of the message count
    // fails instead of the reader.
    if (!file.Open(path.c_str(), CFileStream::kModeRead))
        return messages;
    CMemoryStream block;
    // Stops at the end of the file or at the first block that does not read, so a cut-off
    // recording gives a shorter list and not an endless loop.
    while (file.GetPosition() < file.GetSize() && file.ReadBlock(block))
        messages.push_back(Content(block));
    return messages;
}

} // namespace

TEST(LocalLink, PairCarriesMessagesBothWaysInOrder) {
    CLocalLinkFactory factory;
    TRefHandle<CLocalLink> client = factory.ConnectLocal();
    std::vector<TRefHandle<CMessageLink>> fresh;
    factory.TakeNewLinks(fresh);
    ASSERT_EQ(fresh.size(), 1u);
    // The same vector is passed again: the second call must add nothing and leave the link already
    // taken in place.
    factory.TakeNewLinks(fresh);
    EXPECT_EQ(fresh.size(), 1u); // taken once
    CMessageLink* server = fresh[0].Get();
    EXPECT_FALSE(factory.IsNetwork());

    CMemoryStream out;
    for (int i = 0; i < 3; ++i) {
        Fill(out, Message(10 + i, i));
        out.Seek(5); // the whole content goes, whatever the position
        EXPECT_TRUE(client->Send(out));
    }
    EXPECT_EQ(server->Count(), 3);
    CMemoryStream in;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(server->Receive(in));
        EXPECT_EQ(Content(in), Message(10 + i, i));
        // The stream comes back rewound, so a reader can start at once.
        EXPECT_EQ(in.GetPosition(), 0);
    }
    EXPECT_FALSE(server->Receive(in));
    Fill(out, {1, 2});
    EXPECT_TRUE(server->Send(out));
    EXPECT_TRUE(client->HasData());

    // After a close: sends fail, queued messages still arrive.
    Fill(out, {9});
    EXPECT_TRUE(client->Send(out));
    // Closing one end disconnects both. One unread message waits on each side at this point.
    server->Close();
    EXPECT_FALSE(server->IsConnected());
    EXPECT_FALSE(client->IsConnected());
    EXPECT_FALSE(client->Send(out));
    // IsConnected turns false at once, but IsOpen holds until the last queued message is read. A
    // reader that stopped at IsConnected would lose the 9.
    EXPECT_TRUE(server->IsOpen());
    ASSERT_TRUE(server->Receive(in));
    EXPECT_EQ(Content(in), Bytes{9});
    EXPECT_FALSE(server->IsOpen());
    ASSERT_TRUE(client->Receive(in));
    EXPECT_EQ(Content(in), (Bytes{1, 2}));
}

TEST(LocalLink, RecordingSkipsTheFirstMessageAndReplacesTheFileWhenItStops) {
    testsupport::TempDir dir;
    const std::string path = dir.file("demo.rec");
    testsupport::WriteBytes(path, {1, 2, 3}); // an earlier recording stays until the new one is whole
    CLocalLinkFactory factory;
    TRefHandle<CLocalLink> client = factory.ConnectLocal();
    std::vector<TRefHandle<CMessageLink>> fresh;
    factory.TakeNewLinks(fresh);
    ASSERT_TRUE(client->StartRecording(path));
    CMemoryStream out, in;
    const Bytes big = Message(30001, 4); // past 30,000: the four-byte prefix
    // Three messages pass and two are expected in the file, because the first one received is left
    // out.
    for (const Bytes& m : {Message(5, 1), Message(6, 2), big}) {
        Fill(out, m);
        fresh[0]->Send(out);
        ASSERT_TRUE(client->Receive(in));
    }
    // Until the recording stops, the path still holds the old three bytes, so an interrupted
    // recording does not destroy the earlier one.
    EXPECT_EQ(testsupport::ReadBytes(path), (Bytes{1, 2, 3}));
    client->StopRecording();
    std::vector<Bytes> recorded = ReadRecording(path);
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0], Message(6, 2));
    EXPECT_EQ(recorded[1], big);
    client->Close();
}

TEST(FramedLink, FrameEdgesAndPartialFrames) {
    CVectorLink link;
    CMemoryStream out;
    Fill(out, Message(kMaxMessageBytes, 1));
    EXPECT_TRUE(link.Send(out));
    // The largest message fills the largest frame exactly. One byte more is refused before
    // anything is written, so the size stays the same below.
    EXPECT_EQ(link.written.size(), static_cast<std::size_t>(kMaxFrameBytes));
    Fill(out, Message(kMaxMessageBytes + 1, 1));
    EXPECT_FALSE(link.Send(out));
    EXPECT_TRUE(link.IsConnected()); // refused, not closed
    EXPECT_EQ(link.written.size(), static_cast<std::size_t>(kMaxFrameBytes));

    Bytes frame = writers::BuildFrame(Message(100, 2));
    CMemoryStream in;
    // The first 60 bytes hold the four-byte length and 56 of the 100 message bytes. Until the rest
    // arrives, the link must report no data at all.
    EXPECT_TRUE(link.Feed(Bytes(frame.begin(), frame.begin() + 60)));
    EXPECT_FALSE(link.HasData());
    EXPECT_EQ(link.Count(), 0);
    EXPECT_FALSE(link.Receive(in));
    EXPECT_TRUE(link.Feed(Bytes(frame.begin() + 60, frame.end())));
    EXPECT_TRUE(link.HasData());
    EXPECT_EQ(link.Count(), 1);
    ASSERT_TRUE(link.Receive(in));
    EXPECT_EQ(Content(in), Message(100, 2));

    // An empty frame: there is data, Count stops at it, Receive gives an empty message.
    EXPECT_TRUE(link.Feed(writers::BuildFrame({})));
    // This frame waits behind the empty one and is not counted until the empty one has been
    // received. A loop driven by Count alone would stall here, so HasData has to be asked.
    EXPECT_TRUE(link.Feed(writers::BuildFrame({7})));
    EXPECT_TRUE(link.HasData());
    EXPECT_EQ(link.Count(), 0);
    ASSERT_TRUE(link.Receive(in));
    EXPECT_EQ(in.GetSize(), 0);
    EXPECT_EQ(link.Count(), 1);
    ASSERT_TRUE(link.Receive(in));
    EXPECT_EQ(Content(in), Bytes{7});
}

TEST(FramedLink, SendOnAGoneTransportClosesTheLink) {
    CVectorLink link;
    // WriteRaw now returns false, as on a lost connection. Unlike an oversized message, this must
    // leave the link closed.
    link.open = false;
    CMemoryStream out;
    Fill(out, {1});
    EXPECT_FALSE(link.Send(out));
    EXPECT_FALSE(link.IsConnected());
}

TEST(FramedLink, LengthAboveTheLargestMessageFailsAndKeepsNothingOfIt) {
    CVectorLink link;
    EXPECT_TRUE(link.Feed(writers::BuildFrame(Message(kMaxMessageBytes, 3))));
    // Four 0xFF bytes read as a length of 4,294,967,295, far above the limit. The 5,000 bytes
    // after them stand for the start of that message.
    Bytes bad = {0xFF, 0xFF, 0xFF, 0xFF};
    bad.insert(bad.end(), 5000, 0x11);
    EXPECT_FALSE(link.Feed(bad));
    EXPECT_TRUE(link.HasFailed());
    // Exactly the good frame is still buffered: neither the bad length nor the bytes behind it
    // were kept.
    EXPECT_EQ(link.GetBufferedBytes(), static_cast<std::size_t>(kMaxFrameBytes));
    // The failure is lasting. Later bytes are refused too, since nothing tells where the next
    // frame would begin.
    EXPECT_FALSE(link.Feed(Bytes(100000, 0x22)));
    EXPECT_EQ(link.GetBufferedBytes(), static_cast<std::size_t>(kMaxFrameBytes));
    CMemoryStream in;
    ASSERT_TRUE(link.Receive(in)); // the good frame before it is still there
    EXPECT_EQ(in.GetSize(), kMaxMessageBytes);
    EXPECT_FALSE(link.HasData());
}

namespace {

// A server session with one peer link whose incoming stream the test fills.
struct RemoteFixture : ::testing::Test {
    RemoteFixture() {
        server = MakeSession<TestServer>();
        server->SetPort(std::make_unique<RecordingPort>());
        peer = server->AddClient(Peer(1), 5, 12500);
        // The factory asks the global session whether a peer is ready, so without this it would
        // make no links.
        GlobalServerSession().Assign(server.Get());
    }
    // Releases the global handle, so that the next test does not find this test's server.
    ~RemoteFixture() override { GlobalServerSession().Release(); }
    // Bytes that reached the peer link's incoming stream.
    void Append(const Bytes& bytes) {
        std::vector<std::uint8_t> now;
        // Takes out what is waiting, adds the new bytes behind it and puts everything back: with
        // 1, 2 waiting, appending 3 gives 1, 2, 3.
        peer->TakeIncoming(now);
        now.insert(now.end(), bytes.begin(), bytes.end());
        peer->PrependIncoming(now.data(), now.size());
    }

    LogCapture log;
    TRefHandle<TestServer> server;
    // Belongs to the server's list, so it must not be used once the server has removed the peer.
    CNetLink* peer = nullptr;
};

} // namespace

TEST_F(RemoteFixture, ClosingHandsUnreadBytesBackToThePeerLink) {
    Bytes stream = writers::BuildFrame(Message(20, 1));
    Bytes second = writers::BuildFrame(Message(30, 2));
    Bytes half = writers::BuildFrame(Message(40, 3));
    stream.insert(stream.end(), second.begin(), second.end());
    // The third frame is 44 bytes long, 4 of length and 40 of message; 20 are sent now and 24
    // later.
    stream.insert(stream.end(), half.begin(), half.begin() + 20);
    Append(stream);
    TRefHandle<CRemoteLink> first(new CRemoteLink(peer));
    first->Pump();
    EXPECT_EQ(first->Count(), 2);
    Append(Bytes(half.begin() + 20, half.end())); // arrives while no link reads
    // The unread bytes must go back in front of the 24 that arrived meanwhile. Put behind them,
    // they would leave the third frame in the wrong order.
    first->Close();
    EXPECT_FALSE(first->IsConnected());
    TRefHandle<CRemoteLink> again(new CRemoteLink(peer));
    again->Pump();
    EXPECT_EQ(again->Count(), 3);
    CMemoryStream in;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(again->Receive(in));
    // The last message is the one that was split, so its content proves that both parts were
    // joined in order.
    EXPECT_EQ(Content(in), Message(40, 3));
}

TEST_F(RemoteFixture, ConnectToServerDropsWholeMessagesAndKeepsTheHalf) {
    Bytes stream = writers::BuildFrame(Message(20, 1));
    Bytes half = writers::BuildFrame(Message(40, 3));
    stream.insert(stream.end(), half.begin(), half.begin() + 10);
    Append(stream);
    CNetLinkFactory factory;
    EXPECT_TRUE(factory.IsNetwork());
    // The whole frame is thrown away but the 10 bytes of the next one stay. Without them the
    // remaining 34 bytes would be read as if a new frame began in the middle of a message.
    TRefHandle<CRemoteLink> link = factory.ConnectToServer(peer);
    EXPECT_FALSE(link->HasData());
    Append(Bytes(half.begin() + 10, half.end()));
    // No server is given, yet the link made by ConnectToServer must still be pumped.
    factory.Update(nullptr);
    CMemoryStream in;
    ASSERT_TRUE(link->Receive(in));
    EXPECT_EQ(Content(in), Message(40, 3));
}

TEST_F(RemoteFixture, FactoryMakesLinksForPeersThatSentBytesAndForgetsDeadOnes) {
    CNetLinkFactory factory;
    factory.Update(server.Get());
    std::vector<TRefHandle<CMessageLink>> fresh;
    factory.TakeNewLinks(fresh);
    EXPECT_TRUE(fresh.empty()); // nothing arrived yet
    Append(writers::BuildFrame({4, 5}));
    factory.Update(server.Get());
    factory.Update(server.Get()); // no second link for the same peer
    factory.TakeNewLinks(fresh);
    ASSERT_EQ(fresh.size(), 1u);
    // Two updates have run since the bytes arrived, and the factory still serves a single link.
    EXPECT_EQ(factory.GetPumpedCount(), 1u);
    CMemoryStream in;
    ASSERT_TRUE(fresh[0]->Receive(in));
    EXPECT_EQ(Content(in), (Bytes{4, 5}));
    // Sending writes a frame into the peer link's outgoing stream.
    Fill(in, {6, 7, 8});
    EXPECT_TRUE(fresh[0]->Send(in));
    // Four bytes of length and three of message.
    EXPECT_EQ(peer->GetOutgoingSize(), 7u);
    // The peer goes: the link reports it, sends fail and close, the factory forgets it.
    server->RemoveClient(server->FindLink(Peer(1)));
    EXPECT_FALSE(fresh[0]->IsConnected());
    EXPECT_FALSE(fresh[0]->Send(in));
    // The test still holds a handle to the link, so the link itself lives on; only the factory's
    // list must let go of it.
    factory.Update(server.Get());
    EXPECT_EQ(factory.GetPumpedCount(), 0u);
}

TEST_F(RemoteFixture, FactoryWaitsWhileTheServerCallsThePeerNotReady) {
    class CUnreadyServer : public TestServer {
    public:
        bool IsPeerReadyForGameLink(CNetLink&) override { return false; }
    };
    TRefHandle<CUnreadyServer> unready(new CUnreadyServer);
    // The factory is still given the fixture's server, which has the peer, but readiness is asked
    // of the global session, now the one that always says no.
    GlobalServerSession().Assign(unready.Get());
    Append(writers::BuildFrame({1}));
    CNetLinkFactory factory;
    factory.Update(server.Get());
    std::vector<TRefHandle<CMessageLink>> fresh;
    factory.TakeNewLinks(fresh);
    EXPECT_TRUE(fresh.empty());
    GlobalServerSession().Release(); // no server session at all: no links either
    factory.Update(server.Get());
    factory.TakeNewLinks(fresh);
    EXPECT_TRUE(fresh.empty());
}

TEST_F(RemoteFixture, FourGigabyteFrameDropsThePeerAndBuffersNothingOfIt) {
    CNetLinkFactory factory;
    Append({0xFF, 0xFF, 0xFF, 0xFF});
    factory.Update(server.Get());
    std::vector<TRefHandle<CMessageLink>> fresh;
    factory.TakeNewLinks(fresh);
    // The bad length does not prevent the link from being made: it is handed out already failed.
    ASSERT_EQ(fresh.size(), 1u);
    auto* link = dynamic_cast<CRemoteLink*>(fresh[0].Get());
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->HasFailed());
    EXPECT_LE(link->GetBufferedBytes(), static_cast<std::size_t>(kMaxFrameBytes));
    Append(Bytes(50000, 1));
    factory.Update(server.Get());
    EXPECT_LE(link->GetBufferedBytes(), static_cast<std::size_t>(kMaxFrameBytes));
    // The server's own Update is what drops the peer after the failure, so it has to run before
    // the log and the list are checked.
    server->Update(0.001);
    EXPECT_TRUE(log.Has("ERROR: client 10.0.0.1:8888 sent incorrect update"));
    EXPECT_TRUE(server->GetLinks().empty());
    EXPECT_FALSE(link->IsConnected());
}

TEST_F(RemoteFixture, FramedLinksRecordLikeLocalOnes) {
    testsupport::TempDir dir;
    const std::string path = dir.file("remote.rec");
    TRefHandle<CRemoteLink> link(new CRemoteLink(peer));
    ASSERT_TRUE(link->StartRecording(path));
    Append(writers::BuildFrame({1}));
    Append(writers::BuildFrame({2, 2}));
    link->Pump();
    CMemoryStream in;
    ASSERT_TRUE(link->Receive(in));
    ASSERT_TRUE(link->Receive(in));
    // Must come before the file is read, because the recording reaches its path only when it
    // stops.
    link->StopRecording();
    std::vector<Bytes> recorded = ReadRecording(path);
    // Two messages were received and one is recorded: the first is skipped here as well.
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0], (Bytes{2, 2}));
}
