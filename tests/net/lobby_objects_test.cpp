/*
 * Checks how the replicated lobby objects are written, read, cloned and cleared, and how they
 * travel from one session to another. The plain tests encode an object, compare the bytes with a
 * payload built by the separate test writers, and read them into a fresh object, so a mistake made
 * alike in writing and reading still shows. The fixture tests link two sessions: A's recorded
 * datagrams are handed to B, whose handlers note the objects they are called with. Objects are
 * shared through reference-counting handles, so those that point at each other must be let go by
 * hand.
 */
#include "net/lobby_objects.h"

#include <gtest/gtest.h>

#include <functional>

#include "net/net_cursor.h"
#include "net/net_limits.h"
#include "net_fixtures.h"
#include "writers/datagram_writer.h"
#include "writers/session_writer.h"

using namespace nettest;

namespace {

Bytes Encode(const CNetObject& object) {
    CNetWriter out(4096);
    object.Write(out);
    Bytes bytes;
    out.Finish(bytes);
    return bytes;
}

// Reads the bytes into the object; false when the reader failed.
bool Decode(CNetObject& object, const Bytes& bytes) {
    CNetReader in(bytes.data(), bytes.size());
    object.Read(in);
    return !in.Failed();
}

// A session that knows the lobby types and publishes a list to every peer.
class CLobbyTestSession : public CNetSession {
public:
    CLobbyTestSession() {
        RegisterGameObjectTypes(*this);
        // One handler for each pair of kind and lobby type, all writing to the one list; kind is
        // captured by value, because the loop variable is gone when a handler runs.
        for (int kind = 0; kind < 3; ++kind)
            for (int type = 1; type <= kLastLobbyType; ++type)
                AddHandler(static_cast<HandlerKind>(kind), static_cast<std::uint8_t>(type),
                           [this, kind](CNetSession&, CReplicatedObject& object) {
                               events.push_back({kind, &object});
                           });
    }
    // events is declared after published and would be destroyed before it; clearing here releases
    // the objects while the whole session still exists.
    ~CLobbyTestSession() override { published.clear(); }
    // Ignores the link, so every peer is offered the same list.
    void CollectReplicated(CNetLink&, ReplicatedList& out) override {
        for (auto& object : published)
            out.push_back({object.Get(), 2});
    }
    void Publish(CNetObject* object) { published.emplace_back(object); }

    std::vector<TRefHandle<CNetObject>> published;
    std::vector<std::pair<int, CReplicatedObject*>> events;
};

struct LobbyPairFixture : ::testing::Test {
    LobbyPairFixture() {
        auto a = std::make_unique<RecordingPort>();
        auto b = std::make_unique<RecordingPort>();
        portA = a.get();
        a_ = MakeSession<CLobbyTestSession>();
        b_ = MakeSession<CLobbyTestSession>();
        a_->SetPort(std::move(a));
        b_->SetPort(std::move(b));
        // Each side adds the other's address under the same link id: A is Peer(1) and B is
        // Peer(2), which is why Deliver passes Peer(1) as the sender.
        linkA = a_->AddClient(Peer(2), 1, 50000);
        linkB = b_->AddClient(Peer(1), 1, 50000);
    }
    // Packets from A to B until A has nothing more to send.
    void Deliver() {
        // Ten rounds, a fixed number. Traffic runs one way: what B sends stays in its own port and
        // never reaches A.
        for (int i = 0; i < 10; ++i) {
            portA->sent.clear();
            linkA->SendDataPacket(kPacketSizeLimit);
            for (auto& sent : portA->sent)
                b_->HandleDatagram(Peer(1), sent.bytes.data(), sent.bytes.size());
        }
    }
    // Gives the earliest noted object of that class, whatever the kind of event, or null. With
    // several objects of one class, as with the two player entries, it returns just the first.
    template <class T> T* ReceivedOfType() {
        for (auto& [kind, object] : b_->events)
            if (auto* typed = dynamic_cast<T*>(object))
                return typed;
        return nullptr;
    }
    LogCapture log;
    RecordingPort* portA = nullptr;
    TRefHandle<CLobbyTestSession> a_;
    TRefHandle<CLobbyTestSession> b_;
    CNetLink* linkA = nullptr;
    CNetLink* linkB = nullptr;
};

} // namespace

TEST(LobbyObjects, RegistrationGivesEachClassItsFixedId) {
    auto session = MakeSession<CNetSession>();
    RegisterGameObjectTypes(*session.Get());
    for (int id = 1; id <= kLastLobbyType; ++id) {
        TRefHandle<CReplicatedObject> object(session->CreateObject(static_cast<std::uint8_t>(id)));
        ASSERT_NE(object.Get(), nullptr) << id;
        EXPECT_EQ(session->TypeOf(*object.Get()), id);
        EXPECT_EQ(object->GetVersion(), 1);
    }
    EXPECT_EQ(session->CreateObject(18), nullptr);
    CNetClientProfile profile;
    EXPECT_EQ(session->TypeOf(profile), kTypeClientProfile);
    CNetTradePair pair;
    EXPECT_EQ(session->TypeOf(pair), kTypeTradePair);
}

TEST(LobbyObjects, PayloadsHaveTheirLayoutAndReadBack) {
    // Each case builds an object, its expected bytes, and checks a fresh
    // object read from them.
    struct Case {
        const char* what;
        std::function<CNetObject*()> make;
        Bytes expected;
        std::function<void(CNetObject&)> check;
    };
    const Case cases[] = {
        {"player entry",
         [] {
             auto* o = new CNetPlayerEntry;
             o->name = "Hercules";
             o->heroKind = "Human Hero";
             o->status = 3;
             o->leader = 1;
             o->playerId = 7;
             o->serial = 12;
             return o;
         },
         writers::LobbyPayload()
             .Text("Hercules")
             .Text("Human Hero")
             .Int32(3)
             .UInt8(1)
             .Int32(7)
             .Int32(12)
             .Get(),
         [](CNetObject& o) {
             auto& e = static_cast<CNetPlayerEntry&>(o);
             EXPECT_EQ(e.name, "Hercules");
             EXPECT_EQ(e.heroKind, "Human Hero");
             EXPECT_EQ(e.status, 3);
             EXPECT_EQ(e.leader, 1);
             EXPECT_EQ(e.playerId, 7);
             EXPECT_EQ(e.serial, 12);
         }},
        {"text line",
         [] {
             auto* o = new CNetTextLine;
             o->number = 4;
             o->text = "^2Ann^7: hi";
             return o;
         },
         writers::LobbyPayload().Int32(4).Text("^2Ann^7: hi").Get(),
         [](CNetObject& o) {
             EXPECT_EQ(static_cast<CNetTextLine&>(o).number, 4);
             EXPECT_EQ(static_cast<CNetTextLine&>(o).text, "^2Ann^7: hi");
         }},
        {"text pair",
         [] {
             auto* o = new CNetTextPair;
             o->first = "127.0.0.1:8888";
             o->second = "Marsh";
             return o;
         },
         writers::LobbyPayload().Text("127.0.0.1:8888").Text("Marsh").Get(),
         [](CNetObject& o) { EXPECT_EQ(static_cast<CNetTextPair&>(o).second, "Marsh"); }},
        {"profile: status before host",
         [] {
             // The expected bytes are spelled out: name 'A' and its zero, the lone zero of the
             // empty heroKind, status 3 in four bytes with the lowest first, host in one byte,
             // then playerId 2 in four.
             auto* o = new CNetClientProfile;
             o->name = "A";
             o->heroKind = "";
             o->status = 3;
             o->host = 1;
             o->playerId = 2;
             return o;
         },
         Bytes{'A', 0, 0, 3, 0, 0, 0, 1, 2, 0, 0, 0},
         [](CNetObject& o) {
             auto& p = static_cast<CNetClientProfile&>(o);
             EXPECT_EQ(p.status, 3);
             EXPECT_EQ(p.host, 1);
             EXPECT_EQ(p.playerId, 2);
         }},
        {"chat line",
         [] {
             auto* o = new CNetChatLine;
             o->text = "";
             return o;
         },
         Bytes{0}, // an empty text is one zero byte
         [](CNetObject& o) { EXPECT_EQ(static_cast<CNetChatLine&>(o).text, ""); }},
        {"request",
         [] {
             auto* o = new CNetClientRequest;
             o->code = 2;
             o->text = "Ann";
             return o;
         },
         writers::LobbyPayload().Int32(2).Text("Ann").Get(),
         [](CNetObject& o) { EXPECT_EQ(static_cast<CNetClientRequest&>(o).text, "Ann"); }},
        {"counter",
         [] {
             auto* o = new CNetStateCounter;
             o->name = "gold";
             // Sent as the four bytes of a 32-bit float; 1.5 has the bit pattern 0x3FC00000, which
             // is why the expected payload uses Int32.
             o->value = 1.5f;
             o->serial = 9;
             return o;
         },
         writers::LobbyPayload().Text("gold").Int32(0x3FC00000).Int32(9).Get(),
         [](CNetObject& o) { EXPECT_EQ(static_cast<CNetStateCounter&>(o).value, 1.5f); }},
        {"file note",
         [] {
             auto* o = new CNetStateNote;
             o->chunkCount = 2;
             o->size = 100;
             o->name = "q.mob";
             return o;
         },
         writers::LobbyPayload().UInt16(2).Int32(100).Text("q.mob").Get(),
         [](CNetObject& o) { EXPECT_EQ(static_cast<CNetStateNote&>(o).size, 100); }},
        {"party notice",
         [] {
             auto* o = new CNetStateEntry;
             o->kind = CNetStateEntry::kGiveItem;
             o->text = "Sword";
             return o;
         },
         writers::LobbyPayload().Int32(2).Int32(0).Text("Sword").Get(),
         [](CNetObject& o) { EXPECT_EQ(static_cast<CNetStateEntry&>(o).text, "Sword"); }},
        {"empty item data", [] { return new CNetItemData; }, Bytes{0, 0},
         [](CNetObject& o) { EXPECT_TRUE(static_cast<CNetItemData&>(o).Bytes().empty()); }},
        {"item data",
         [] {
             auto* o = new CNetItemData;
             // This array is gone when the lambda returns and the object is encoded later, so
             // Assign has to copy the bytes.
             const std::uint8_t bytes[3] = {9, 8, 7};
             o->Assign(bytes, 3);
             return o;
         },
         writers::LobbyPayload().ItemBlock({9, 8, 7}).Get(),
         [](CNetObject& o) {
             EXPECT_EQ(static_cast<CNetItemData&>(o).Bytes(), (Bytes{9, 8, 7}));
         }},
        {"offer without items",
         [] {
             // An offer starts with its item count, here 0, and ends with its two references; an
             // unset reference still takes its place in the payload.
             auto* o = new CNetTradeOffer;
             o->amount = 50;
             o->confirmed = 1;
             o->acceptedVersion = 3;
             o->offerVersion = 4;
             return o;
         },
         writers::LobbyPayload().Int32(0).Int32(50).UInt8(1).Int32(3).Int32(4).NullRef().NullRef().Get(),
         [](CNetObject& o) {
             auto& t = static_cast<CNetTradeOffer&>(o);
             EXPECT_TRUE(t.items.empty());
             EXPECT_EQ(t.amount, 50);
             EXPECT_EQ(t.offerVersion, 4);
         }},
        {"trade pair",
         [] {
             auto* o = new CNetTradePair;
             o->done = 1;
             o->firstVersion = 2;
             o->secondVersion = 3;
             return o;
         },
         writers::LobbyPayload().NullRef().NullRef().UInt8(1).Int32(2).Int32(3).Get(),
         [](CNetObject& o) { EXPECT_EQ(static_cast<CNetTradePair&>(o).secondVersion, 3); }},
    };
    for (const Case& c : cases) {
        TRefHandle<CNetObject> object(c.make());
        const Bytes bytes = Encode(*object.Get());
        EXPECT_EQ(bytes, c.expected) << c.what;
        auto session = MakeSession<CNetSession>();
        RegisterGameObjectTypes(*session.Get());
        // The type id is looked up from the written object, and the copy starts from defaults, so
        // a value set by make can reach it only through the bytes.
        TRefHandle<CNetObject> copy(session->CreateObject(session->TypeOf(*object.Get())));
        ASSERT_TRUE(Decode(*copy.Get(), bytes)) << c.what;
        c.check(*copy.Get());
        // Every cut of the payload fails the read.
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            // A new object for each length, so no cut can lean on what an earlier one read. For
            // the chat line's single byte the only cut is the empty payload, which must fail as
            // well.
            TRefHandle<CNetObject> partial(session->CreateObject(session->TypeOf(*object.Get())));
            EXPECT_FALSE(Decode(*partial.Get(), Bytes(bytes.begin(), bytes.begin() + static_cast<long>(n))))
                << c.what << " cut to " << n;
        }
    }
}

TEST(LobbyObjects, ReadersRefuseOverlongTextsItemsAndCounts) {
    struct Case {
        const char* what;
        std::uint8_t type;
        Bytes payload;
    };
    // Texts are refused at 128 characters, one above the limit. The item block {10, 0, 1, 2}
    // claims ten bytes, low byte first, and brings two.
    const Case cases[] = {
        {"128-byte chat line", kTypeChatLine, writers::LobbyPayload().Text(std::string(128, 'c')).Get()},
        {"unterminated name", kTypePlayerEntry, Bytes{'a', 'b'}},
        {"item data over the bound", kTypeItemData,
         writers::LobbyPayload().ItemBlock(Bytes(kMaxItemDataBytes + 1, 1)).Get()},
        {"item length past the data", kTypeItemData, Bytes{10, 0, 1, 2}},
        {"33 items", kTypeTradeOffer, writers::LobbyPayload().Int32(33).Get()},
        {"negative item count", kTypeTradeOffer, writers::LobbyPayload().Int32(-1).Get()},
        {"chunk without its data", kTypeObjectData,
         writers::LobbyPayload().NullRef().UInt16(0).Raw(Bytes(63, 0)).Get()},
    };
    for (const Case& c : cases) {
        TRefHandle<CNetObject> object(CreateLobbyObject(c.type));
        EXPECT_FALSE(Decode(*object.Get(), c.payload)) << c.what;
    }
    // The longest accepted text is 127 bytes, and longer texts are cut on writing.
    CNetChatLine longest;
    // 200 characters are cut to 127 and a closing zero makes 128 bytes, so what is written stays
    // within what the reader accepts.
    longest.text = std::string(200, 'x');
    const Bytes bytes = Encode(longest);
    EXPECT_EQ(bytes.size(), kMaxLobbyText + 1);
    CNetChatLine back;
    ASSERT_TRUE(Decode(back, bytes));
    EXPECT_EQ(back.text, std::string(kMaxLobbyText, 'x'));
}

TEST(LobbyObjects, ReadKeepsTheFieldsThatAreNotSent) {
    CNetPlayerEntry entry;
    // These two fields are local to the holder and not in the payload. Read must leave them alone,
    // or an update from the other side would wipe them.
    entry.colourSlot = 3;
    entry.joinedAt = 17;
    CNetPlayerEntry sent;
    sent.name = "Bo";
    ASSERT_TRUE(Decode(entry, Encode(sent)));
    EXPECT_EQ(entry.name, "Bo");
    EXPECT_EQ(entry.colourSlot, 3);
    EXPECT_EQ(entry.joinedAt, 17);
}

TEST(LobbyObjects, CloneCopiesHeldChunksAndClearReleasesThemAndResetsTheVersion) {
    TRefHandle<CNetStateNote> note(new CNetStateNote);
    note->name = "f.mob";
    note->size = 70;
    note->chunkCount = 2;
    for (std::uint16_t i = 0; i < 2; ++i) {
        auto* chunk = new CNetObjectData;
        chunk->index = i;
        // Chunk 0 holds 1 and chunk 1 holds 2, so the clone's contents and their order can be told
        // apart.
        chunk->data[0] = static_cast<std::uint8_t>(i + 1);
        // Note and chunk now hold each other. Counted references alone would keep both alive for
        // good, so file is released again further down.
        chunk->file.Assign(note.Get());
        note->chunks.emplace_back(chunk);
    }
    note->MarkChanged();
    TRefHandle<CNetStateNote> copy(static_cast<CNetStateNote*>(note->Clone()));
    ASSERT_EQ(copy->chunks.size(), 2u);
    EXPECT_NE(copy->chunks[0].Get(), note->chunks[0].Get()); // cloned, not shared
    EXPECT_EQ(copy->chunks[1]->data[0], 2);
    EXPECT_EQ(copy->GetVersion(), 2);
    EXPECT_EQ(copy->GetSerial(), 0u); // a copy is a new object for replication

    for (auto& chunk : note->chunks)
        chunk->file.Release(); // break the cycle as the server does before withdrawing
    note->Clear();
    EXPECT_TRUE(note->chunks.empty());
    EXPECT_TRUE(note->name.empty());
    EXPECT_EQ(note->GetVersion(), 1);
    // The copied chunks have file references of their own to give up, or they could keep a note
    // alive.
    for (auto& chunk : copy->chunks)
        chunk->file.Release();

    // Every class reports version 1 after Clear.
    for (int id = 1; id <= kLastLobbyType; ++id) {
        TRefHandle<CNetObject> object(CreateLobbyObject(static_cast<std::uint8_t>(id)));
        // Two changes make version 3, so that Clear has to set the version back to 1 and not just
        // lower it by one.
        object->MarkChanged();
        object->MarkChanged();
        object->Clear();
        EXPECT_EQ(object->GetVersion(), 1) << id;
    }
    CNetItemData item;
    const std::uint8_t bytes[2] = {1, 2};
    item.Assign(bytes, 2);
    item.Clear();
    EXPECT_TRUE(item.Bytes().empty());
    // The item's data has a version of its own beside the object's, and after Clear it must be the
    // newest stream version.
    EXPECT_EQ(item.data.GetVersion(), kNewestStreamVersion);
}

TEST_F(LobbyPairFixture, ReferencesArriveAsTheReceiversOwnObjects) {
    auto* from = new CNetPlayerEntry;
    from->name = "Ann";
    auto* to = new CNetPlayerEntry;
    to->name = "Bo";
    auto* item = new CNetItemData;
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    item->Assign(bytes, 4);
    auto* offer = new CNetTradeOffer;
    offer->items.emplace_back(item);
    offer->from.Assign(from);
    offer->to.Assign(to);
    offer->amount = 5;
    auto* own = new CNetObjectRef;
    own->object.Assign(to);
    // The element type is spelled out because the pointers have different classes, from which no
    // common list type can be deduced.
    for (CNetObject* object : std::initializer_list<CNetObject*>{from, to, item, offer, own})
        a_->Publish(object);
    Deliver();
    auto* received = ReceivedOfType<CNetTradeOffer>();
    ASSERT_NE(received, nullptr);
    ASSERT_EQ(received->items.size(), 1u);
    ASSERT_NE(received->items[0].Get(), nullptr);
    EXPECT_EQ(received->items[0]->Bytes(), (Bytes{1, 2, 3, 4}));
    auto* fromCopy = dynamic_cast<CNetPlayerEntry*>(received->from.Get());
    auto* toCopy = dynamic_cast<CNetPlayerEntry*>(received->to.Get());
    ASSERT_NE(fromCopy, nullptr);
    ASSERT_NE(toCopy, nullptr);
    EXPECT_EQ(fromCopy->name, "Ann");
    EXPECT_EQ(toCopy->name, "Bo");
    // Both sessions live in one process, so a pointer passed through by mistake would still work;
    // the comparison rules that out.
    EXPECT_NE(fromCopy, from); // the receiver's own replica
    auto* ownCopy = ReceivedOfType<CNetObjectRef>();
    ASSERT_NE(ownCopy, nullptr);
    // Two objects that refer to the same entry must end at one replica, not at two copies of it.
    EXPECT_EQ(ownCopy->object.Get(), toCopy);

    // An offer emptied by its owner empties on the other side too.
    offer->items.clear();
    // The raised version marks the offer as changed. B reads it into the replica it already has,
    // so received shows the change.
    offer->MarkChanged();
    Deliver();
    EXPECT_TRUE(received->items.empty());
}

TEST_F(LobbyPairFixture, CutOrOverlongPayloadsMakeThePacketUnreadable) {
    // 22 bytes: 4 and 5 for the texts with their zeros, then 4 + 1 + 4 + 4. Taking 2 off the end
    // halves the serial; keeping 2 from the front leaves 'An' without its zero.
    const Bytes entry =
        writers::LobbyPayload().Text("Ann").Text("Hero").Int32(3).UInt8(0).Int32(1).Int32(2).Get();
    struct Case {
        const char* what;
        std::uint8_t type;
        Bytes payload;
        bool readable;
    };
    const Case cases[] = {
        {"whole entry", kTypePlayerEntry, entry, true},
        {"entry cut in its serial", kTypePlayerEntry, Bytes(entry.begin(), entry.end() - 2), false},
        {"entry cut in its name", kTypePlayerEntry, Bytes(entry.begin(), entry.begin() + 2), false},
        {"overlong chat", kTypeChatLine, writers::LobbyPayload().Text(std::string(150, 'z')).Get(), false},
        {"unknown type", 40, Bytes{0}, false},
    };
    std::uint16_t sequence = 1;
    for (const Case& c : cases) {
        writers::DataPacketFields fields;
        // The first packet gets sequence 1, while the entry built next already reads 2. Both
        // numbers rise with each case, so no entry repeats the number of an earlier one.
        fields.sequence = sequence++;
        fields.entries.push_back({true, c.type, sequence, c.payload});
        const Bytes packet = writers::BuildDataPacket(fields);
        // The type byte in front is left out; HandleDatagram is bypassed and the link gets the
        // rest of the packet.
        EXPECT_EQ(linkB->OnDataPacket(packet.data() + 1, packet.size() - 1), c.readable) << c.what;
    }
    // The first event belongs to the whole entry. Its values are read after the four refused
    // packets, which shows that those left it alone.
    auto* received = ReceivedOfType<CNetPlayerEntry>();
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->name, "Ann");
    EXPECT_EQ(received->serial, 2);
}
