/*
 * Drives object replication between two in-memory sessions, with the test itself acting as the
 * network. Objects published on A travel in datagrams caught by A's recording port; the fixture
 * feeds them to B or drops them, and then the tests look at B's copies and event list, at A's
 * replicas, or at the raw bytes. Acknowledgements reach A only when a test carries a packet from B
 * back. Time moves only through Update, so losses, time-outs and id reuse happen at points the
 * test picks.
 */
#include <gtest/gtest.h>

#include "foundation/little_endian.h"
#include "net/net_limits.h"
#include "net/net_link.h"
#include "net_fixtures.h"
#include "writers/datagram_writer.h"

using namespace nettest;

namespace {

// Byte 11 holds the length of the stream block, the block starts at byte 12, and the entry count
// is the single byte after it. With an empty block the count is byte 12; with a 40-byte block it
// is byte 52. The datagram must hold all of that, as nothing is checked here.
int EntryCount(const Bytes& datagram) {
    return datagram[12 + datagram[11]];
}
// One byte, so a block can't be longer than 255 bytes.
int BlockLength(const Bytes& datagram) {
    return datagram[11];
}

// A publishes to B; the test carries the datagrams and may lose some.
struct ReplicationFixture : ::testing::Test {
    // Each session knows the other under a fixed address: A reaches B as Peer(2), and B reaches A
    // as Peer(1). Datagrams must be handed over with these same addresses, or the receiver won't
    // match them to its link. The raw port pointers are taken before the ports move into the
    // sessions, which own them from then on. The log is cleared last so that counts of log lines
    // start after the setup.
    ReplicationFixture() {
        auto a = std::make_unique<RecordingPort>();
        auto b = std::make_unique<RecordingPort>();
        portA = a.get();
        portB = b.get();
        a_ = MakeSession<TestSession>();
        b_ = MakeSession<TestSession>();
        a_->SetPort(std::move(a));
        b_->SetPort(std::move(b));
        linkA = a_->AddClient(Peer(2), 1, 50000);
        linkB = b_->AddClient(Peer(1), 1, 50000);
        log.Clear();
    }
    TestSession& A() { return *a_.Get(); }
    TestSession& B() { return *b_.Get(); }
    // One packet from A, which reaches B unless `lose`.
    Bytes SendFromA(bool lose = false) {
        // Emptied first so that the size check proves this one call made exactly one datagram,
        // whatever was sent before.
        portA->sent.clear();
        linkA->SendDataPacket(kPacketSizeLimit);
        EXPECT_EQ(portA->sent.size(), 1u);
        // Copied before the port's list is cleared; callers keep the bytes to count entries or to
        // deliver them late.
        Bytes bytes = portA->sent.back().bytes;
        portA->sent.clear();
        if (!lose)
            B().HandleDatagram(Peer(1), bytes.data(), bytes.size());
        return bytes;
    }
    // One packet from B back to A (acknowledgements).
    void AcknowledgeFromB() {
        // Leftovers from earlier sends would otherwise be delivered to A along with the new
        // packet.
        portB->sent.clear();
        linkB->SendDataPacket(kPacketSizeLimit);
        for (auto& sent : portB->sent)
            A().HandleDatagram(Peer(2), sent.bytes.data(), sent.bytes.size());
        portB->sent.clear();
    }
    // Null both when B has no such object and when the object is of another class. Ids are counted
    // per type from 1 in these tests, so the first plain object published is id 1.
    CPlainObject* Received(std::uint16_t id, std::uint8_t type = CPlainObject::kType) {
        return dynamic_cast<CPlainObject*>(linkB->FindReceived(type, id));
    }
    // The blob is filled with the low byte of the value: Plain(7, 3) carries the bytes 7, 7, 7.
    // The caller gets a bare pointer and is expected to publish it.
    static CPlainObject* Plain(std::int32_t value, std::size_t blob = 0) {
        auto* object = new CPlainObject;
        object->value = value;
        object->blob.assign(blob, static_cast<std::uint8_t>(value));
        return object;
    }

    LogCapture log;
    RecordingPort* portA = nullptr;
    RecordingPort* portB = nullptr;
    // The links below belong to these sessions, so linkA and linkB must not be used once their
    // session is released.
    TRefHandle<TestSession> a_;
    TRefHandle<TestSession> b_;
    CNetLink* linkA = nullptr;
    CNetLink* linkB = nullptr;
};

} // namespace

TEST_F(ReplicationFixture, PublishedObjectReachesThePeerAndItsChangesFollow) {
    CPlainObject* object = Plain(7, 3);
    A().Publish(object, 4);
    SendFromA();
    CPlainObject* copy = Received(1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->value, 7);
    EXPECT_EQ(copy->blob, Bytes(3, 7));
    ASSERT_EQ(B().events.size(), 1u);
    EXPECT_EQ(B().events[0].kind, CNetSession::kOnCreate);
    // Unchanged objects cost nothing.
    Bytes idle = SendFromA();
    EXPECT_EQ(EntryCount(idle), 0);
    object->value = 8;
    // Changing a field alone sends nothing; the object has to be marked for the next packet to
    // carry it.
    object->MarkChanged();
    SendFromA();
    EXPECT_EQ(copy->value, 8);
    ASSERT_EQ(B().events.size(), 2u);
    EXPECT_EQ(B().events[1].kind, CNetSession::kOnUpdate);
}

TEST_F(ReplicationFixture, ListedAndWithdrawnBeforeTheFirstPacketCausesNoTraffic) {
    CPlainObject* object = Plain(1);
    A().Publish(object);
    linkA->SendDataPacket(0); // a packet too small for any entry: the replica exists, unsent
    A().Withdraw(object);
    Bytes packet = SendFromA();
    EXPECT_EQ(EntryCount(packet), 0);
    EXPECT_EQ(linkB->GetReceivedEntryCount(), 0u);
    // With the removal settled before anything went out, A drops the replica at once instead of
    // waiting for an acknowledgement.
    EXPECT_EQ(linkA->GetReplicaCount(), 0u);
}

TEST_F(ReplicationFixture, TwoChangesBetweenPacketsGoOutOnceWithTheNewest) {
    CPlainObject* object = Plain(1);
    A().Publish(object);
    SendFromA();
    object->value = 2;
    object->MarkChanged();
    object->value = 3;
    object->MarkChanged();
    Bytes packet = SendFromA();
    EXPECT_EQ(EntryCount(packet), 1);
    EXPECT_EQ(Received(1)->value, 3);
    // The second change was folded into the same entry, so nothing is left over for a further
    // packet.
    EXPECT_EQ(EntryCount(SendFromA()), 0);
}

TEST_F(ReplicationFixture, LostOlderUpdateIsNotSentAgainAfterANewerOne) {
    CPlainObject* object = Plain(1);
    A().Publish(object);
    // Sets a short round trip, so that the time-out falls within the 0.2 s step further down.
    linkA->SetResponseEstimate(0.05f, 0.0025f);
    SendFromA(true); // version 1, lost
    object->value = 2;
    object->MarkChanged();
    SendFromA();          // version 2 arrives
    linkA->Update(0.004); // not yet a send, but the lost packet times out
    EXPECT_EQ(linkA->GetPendingPacketCount(), 2u);
    portA->sent.clear();
    // The long interval keeps Update from sending a packet of its own, which would take the resend
    // that the test wants to count.
    linkA->SetSendInterval(10.0f);
    linkA->Update(0.2); // both packets are now older than the time-out
    // Version 2 did arrive, but no acknowledgement was carried back, so A has to count that packet
    // as lost too.
    EXPECT_EQ(linkA->GetLostPacketCount(), 2u);
    // The second loss resets the replica (its version was the one sent), so
    // version 2 goes once more; the first loss must not have.
    Bytes packet = SendFromA();
    EXPECT_EQ(EntryCount(packet), 1);
    // A second entry here would mean that the loss of version 1 had also queued a resend.
    EXPECT_EQ(EntryCount(SendFromA()), 0);
    EXPECT_EQ(Received(1)->value, 2);
}

TEST_F(ReplicationFixture, LostRemovalIsResentAndALateOlderUpdateIsSkipped) {
    CPlainObject* object = Plain(5);
    A().Publish(object);
    // The bytes are kept to be delivered at the very end, as a datagram overtaken by later ones.
    Bytes firstUpdate = SendFromA(true); // version 1 held back
    object->value = 6;
    object->MarkChanged();
    SendFromA();
    A().Withdraw(object);
    linkA->SetResponseEstimate(0.05f, 0.0025f);
    Bytes removal = SendFromA(true); // lost
    EXPECT_EQ(EntryCount(removal), 1);
    EXPECT_EQ(EntryCount(SendFromA()), 0); // in flight: not repeated yet
    linkA->SetSendInterval(10.0f);
    linkA->Update(0.2);
    Bytes again = SendFromA();
    EXPECT_EQ(EntryCount(again), 1);
    EXPECT_EQ(Received(1), nullptr);
    ASSERT_FALSE(B().events.empty());
    EXPECT_EQ(B().events.back().kind, CNetSession::kOnRemove);
    // The removal event shows the last state B had, version 2 with value 6; value 5 never reached
    // it.
    EXPECT_EQ(B().events.back().value, 6);
    // Version 1 arrives after the removal. B must still remember the newer version for this id, or
    // the late update would bring the object back.
    B().HandleDatagram(Peer(1), firstUpdate.data(), firstUpdate.size());
    EXPECT_TRUE(log.Has("SKIP update, newer version of object is already here"));
    EXPECT_EQ(Received(1), nullptr);
    // The removal's acknowledgement retires the replica.
    AcknowledgeFromB();
    EXPECT_EQ(EntryCount(SendFromA()), 0);
}

TEST_F(ReplicationFixture, ReferenceBeforeItsTargetMakesAFreshObjectOfTheRightType) {
    CPlainObject* target = Plain(40);
    auto* linked = new CLinkedObject;
    linked->value = 9;
    linked->target.Assign(target);
    A().Publish(linked, 10); // higher class: written first
    A().Publish(target, 0);
    linkA->SendDataPacket(kPacketSizeLimit);
    // Deliver a packet that holds only the linked object: keep the target's entry out.
    Bytes packet = portA->sent.back().bytes;
    portA->sent.clear();
    ASSERT_EQ(EntryCount(packet), 2);
    // Rebuild the first entry alone with the writer: type 2, id 1, value 9, reference (bit 0, type 1, id 1).
    writers::DataPacketFields fields;
    // Keeps A's own sequence number, so B takes the rebuilt packet as the original one.
    fields.sequence = GetU16LE(packet.data() + 1);
    fields.entries.push_back({true, CLinkedObject::kType, 1, {9, 0, 0, 0, CPlainObject::kType, 1, 0}});
    Bytes first = writers::BuildDataPacket(fields);
    // The reference's bit shares the entry's flag byte: bit 0 update, bit 1 "sent by you" clear.
    B().HandleDatagram(Peer(1), first.data(), first.size());
    auto* copy = dynamic_cast<CLinkedObject*>(linkB->FindReceived(CLinkedObject::kType, 1));
    ASSERT_NE(copy, nullptr);
    // B had to make this object from the reference alone: the type byte tells it which class to
    // create, and the value stays 0 until the target's own update comes.
    auto* early = dynamic_cast<CPlainObject*>(copy->target.Get());
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->value, 0);
    // An object made for a reference is not announced yet; its create event waits for its first
    // update, checked below.
    ASSERT_EQ(B().events.size(), 1u); // only the linked object's create so far
    // The whole packet arrives later (another sequence): the target's update fills the same object.
    packet[1] = static_cast<std::uint8_t>(packet[1] + 1);
    B().HandleDatagram(Peer(1), packet.data(), packet.size());
    // Read through the old pointer on purpose: the update must fill the object already linked, not
    // put a new one in its place.
    EXPECT_EQ(early->value, 40);
    EXPECT_EQ(B().events.back().kind, CNetSession::kOnCreate);
    EXPECT_EQ(B().events.back().type, CPlainObject::kType);
}

TEST_F(ReplicationFixture, ReferencesBackToTheSenderResolveToItsOwnObject) {
    CPlainObject* mine = Plain(3);
    B().Publish(mine);
    portB->sent.clear();
    linkB->SendDataPacket(kPacketSizeLimit);
    A().HandleDatagram(Peer(2), portB->sent.back().bytes.data(), portB->sent.back().bytes.size());
    // A's copy of B's object. Referring to this copy is what makes the reference point back to the
    // receiver.
    CReplicatedObject* atA = linkA->FindReceived(CPlainObject::kType, 1);
    ASSERT_NE(atA, nullptr);
    auto* linked = new CLinkedObject;
    linked->target.Assign(atA);
    A().Publish(linked);
    SendFromA();
    auto* copy = dynamic_cast<CLinkedObject*>(linkB->FindReceived(CLinkedObject::kType, 1));
    ASSERT_NE(copy, nullptr);
    // Compares pointers, not values: B must find its own original, not a second copy with the same
    // contents.
    EXPECT_EQ(copy->target.Get(), mine);
}

TEST_F(ReplicationFixture, EntryThatWouldPassTheLimitWaitsForTheNextPacket) {
    for (int i = 0; i < 4; ++i)
        A().Publish(Plain(i, 60)); // 4 + 1 + 60 bytes each, plus type and id
    Bytes first = SendFromA();
    EXPECT_EQ(EntryCount(first), 3);
    // The limit leaves out the datagram's first byte, its kind, hence the minus one.
    EXPECT_LE(first.size() - 1, static_cast<std::size_t>(kPacketSizeLimit));
    Bytes second = SendFromA();
    EXPECT_EQ(EntryCount(second), 1);
    for (std::uint16_t id = 1; id <= 4; ++id)
        ASSERT_NE(Received(id), nullptr);
}

TEST_F(ReplicationFixture, HigherPriorityClassesGoFirst) {
    // Each object encodes to 4 + 1 + 150 = 155 bytes, too much for two in one packet, so the order
    // of arrival shows the order of sending. The lower class is published first, so publication
    // order alone would give the opposite result.
    A().Publish(Plain(100, 150), 0);
    A().Publish(Plain(200, 150), 9);
    SendFromA();
    ASSERT_EQ(B().events.size(), 1u);
    EXPECT_EQ(B().events[0].value, 200);
    SendFromA();
    ASSERT_EQ(B().events.size(), 2u);
    EXPECT_EQ(B().events[1].value, 100);
}

TEST_F(ReplicationFixture, ObjectTooLargeForAPacketIsRefusedAtPublication) {
    auto* big = new CPlainObject;
    big->blob.assign(kMaxObjectEncoding - 4, 1); // 4 + 1 + n = one byte over
    A().Publish(big);
    A().Publish(Plain(77));
    SendFromA();
    SendFromA();
    // Two packets went out but the error stands once: the refusal comes at publication and is not
    // repeated per packet.
    EXPECT_EQ(log.Count("ERROR: Object too large to publish"), 1);
    ASSERT_EQ(B().events.size(), 1u);
    EXPECT_EQ(B().events[0].value, 77);
    EXPECT_EQ(linkA->FindReplica(big), nullptr);
    // The largest allowed object goes out alone in a packet without stream bytes.
    auto* largest = new CPlainObject;
    largest->value = 5;
    // 4 bytes of value, 1 of length and kMaxObjectEncoding - 5 of blob make exactly the maximum.
    largest->blob.assign(kMaxObjectEncoding - 5, 2);
    A().Publish(largest);
    Bytes packet = SendFromA();
    EXPECT_EQ(EntryCount(packet), 1);
    EXPECT_EQ(packet.size() - 1, static_cast<std::size_t>(kPacketSizeLimit));
}

TEST_F(ReplicationFixture, ObjectOfAnUnregisteredTypeIsNotPublished) {
    // Derives from a registered class and inherits its encoding, yet is refused: the base class
    // being registered is not enough.
    class COther : public CPlainObject {
        CSharedObject* Clone() const override { return new COther; }
    };
    A().Publish(new COther);
    A().Publish(Plain(4));
    SendFromA();
    EXPECT_EQ(log.Count("ERROR: Object of unregistered type not published"), 1);
    EXPECT_TRUE(linkB->GetAddress() == Peer(1));
    ASSERT_EQ(B().events.size(), 1u);
    EXPECT_EQ(B().events[0].value, 4);
}

TEST_F(ReplicationFixture, SmallObjectGetsThroughASaturatedStreamWithinThreePackets) {
    // More than the test can drain: at most 255 bytes go per packet, so the 15 packets possible
    // here take under 4000 of the 20000 bytes, and the stream stays saturated throughout.
    std::vector<std::uint8_t> bytes(20000, 5);
    linkA->AppendOutgoing(bytes.data(), bytes.size());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(BlockLength(SendFromA()), kMaxBlockBytes);
    A().Publish(Plain(31, 20));
    int packets = 0;
    // The bound of 10 only ends the loop when the object never arrives; the real limit of 3 is
    // checked afterwards.
    while (Received(1) == nullptr && packets < 10) {
        Bytes packet = SendFromA();
        ++packets;
        EXPECT_GT(BlockLength(packet), 0); // the stream keeps moving
    }
    EXPECT_LE(packets, 3);
    ASSERT_NE(Received(1), nullptr);
    EXPECT_EQ(Received(1)->value, 31);
}

TEST_F(ReplicationFixture, RemovedIdsReturnOnlyAfterTheReuseDelay) {
    CPlainObject* first = Plain(1);
    A().Publish(first);
    SendFromA();
    A().Withdraw(first);
    SendFromA();
    AcknowledgeFromB(); // removal of id 1 acknowledged
    // Keeps the long Update steps below from sending packets by themselves.
    linkA->SetSendInterval(1000.0f);
    // Sends before looking, as the replica and its id come with the packet.
    auto publishAndId = [&](std::int32_t value) {
        CPlainObject* object = Plain(value);
        A().Publish(object);
        SendFromA();
        return linkA->FindReplica(object)->id;
    };
    EXPECT_EQ(publishAndId(2), 2);
    linkA->Update(76.0); // first release: the bucket holding id 1 was the newer one
    EXPECT_EQ(publishAndId(3), 3);
    linkA->Update(76.0); // second release: id 1 is free again
    EXPECT_EQ(publishAndId(4), 1);
    // The freed id served one object; after that the count goes on where it stood, at 4.
    EXPECT_EQ(publishAndId(5), 4);
}

TEST_F(ReplicationFixture, ReceivedEntriesAreBoundedPerLink) {
    int accepted = 0;
    bool readable = true;
    for (int packet = 0; packet < 300 && readable; ++packet) {
        // Entries that are not updates, each for an id B has not seen: packet 0 names ids 1 to 20,
        // packet 1 names 21 to 40. Each new id makes B keep a record, so the bound must hold for
        // these too.
        writers::DataPacketFields fields;
        fields.sequence = static_cast<std::uint16_t>(packet + 1);
        for (int i = 0; i < 20; ++i)
            fields.entries.push_back(
                {false, CPlainObject::kType, static_cast<std::uint16_t>(packet * 20 + i + 1), {}});
        Bytes bytes = writers::BuildDataPacket(fields);
        // Called on the link directly, past the kind byte, because the result is needed: false
        // means the packet was refused.
        readable = linkB->OnDataPacket(bytes.data() + 1, bytes.size() - 1);
        accepted += readable ? 20 : 0;
    }
    EXPECT_FALSE(readable);
    // The integer division rounds down to whole packets, as the packet that would pass the bound
    // is not counted.
    EXPECT_EQ(accepted, static_cast<int>(kMaxReceivedEntries / 20 * 20));
    EXPECT_LE(linkB->GetReceivedEntryCount(), kMaxReceivedEntries);
}

TEST_F(ReplicationFixture, DroppedPeerRemovesItsObjectsInTheOrderTheyWereMade) {
    std::vector<CPlainObject*> objects;
    for (int i = 0; i < 6; ++i) {
        objects.push_back(Plain(10 + i));
        // Classes run 0, 4, 8, 0, 4, 8, so the objects reach B in another order than they were
        // published in.
        A().Publish(objects.back(), static_cast<std::uint8_t>(i % 3 * 4)); // mixed classes
    }
    SendFromA();
    ASSERT_EQ(B().events.size(), 6u);
    std::vector<std::uint64_t> made;
    for (auto& e : B().events)
        made.push_back(e.serial);
    // Leaves only the removals for the second check.
    B().events.clear();
    B().RemoveClient(B().FindLink(Peer(1)));
    ASSERT_EQ(B().events.size(), 6u);
    std::vector<std::uint64_t> removed;
    for (auto& e : B().events) {
        EXPECT_EQ(e.kind, CNetSession::kOnRemove);
        removed.push_back(e.serial);
    }
    // Only the creation serials are sorted; the removals must already come in that order.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(removed, made);
}

TEST_F(ReplicationFixture, ExhaustedIdPoolLeavesObjectsUnpublished) {
    // One more than the 65535 ids from 1 to 65535, as 0 stands for no id.
    constexpr int kObjects = 65536;
    for (int i = 0; i < kObjects; ++i)
        A().Publish(Plain(i));
    std::uint16_t lastId = 0;
    // An entry count is one byte, so a packet takes at most 255 objects: 65536 / 255 + 2 = 259
    // packets have room for 66045. The size limit below allows 16 bytes for each, enough for these
    // blobless objects.
    for (int packet = 0; packet < kObjects / 255 + 2; ++packet) {
        portA->sent.clear();
        linkA->SendDataPacket(255 * 16);
    }
    portA->sent.clear();
    std::set<std::uint16_t> ids;
    int unpublished = 0;
    for (auto& [object, priority] : A().published) {
        const CNetReplicaEntry* replica = linkA->FindReplica(object.Get());
        ASSERT_NE(replica, nullptr);
        if (replica->id == 0)
            ++unpublished;
        else
            ids.insert(replica->id);
        lastId = std::max(lastId, replica->id);
    }
    EXPECT_EQ(unpublished, 1);
    EXPECT_EQ(ids.size(), 65535u); // every id once, none of them 0
    EXPECT_EQ(lastId, 65535);
}

TEST_F(ReplicationFixture, ReceivedObjectsReferringToEachOtherGoWithTheSession) {
    // Counted against a baseline, so objects still alive elsewhere don't matter.
    const int before = CLinkedObject::Live();
    auto* x = new CLinkedObject;
    auto* y = new CLinkedObject;
    x->target.Assign(y);
    y->target.Assign(x);
    A().Publish(x);
    A().Publish(y);
    SendFromA();
    auto* copyX = dynamic_cast<CLinkedObject*>(linkB->FindReceived(CLinkedObject::kType, 1));
    ASSERT_NE(copyX, nullptr);
    ASSERT_NE(copyX->target.Get(), nullptr);
    EXPECT_EQ(dynamic_cast<CLinkedObject*>(copyX->target.Get())->target.Get(), copyX);
    // Two originals and two copies.
    EXPECT_EQ(CLinkedObject::Live(), before + 4);
    b_.Release(); // the session goes with its link: the ring of copies must go too
    EXPECT_EQ(CLinkedObject::Live(), before + 2);
    // One broken link is enough: y is then held by the session alone, and frees x when it goes.
    x->target.Release(); // the publisher's own ring is the publisher's to break
}
