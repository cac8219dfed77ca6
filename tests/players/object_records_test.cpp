// The server half's object, effect and unit records read by the client half
// over an in-process link, against a recording client world whose copies are
// real map objects reading their state streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/error_report.h"
#include "mapobjects/mapobject_fixtures.h"
#include "net/message_link.h"
#include "players/object_records.h"
#include "players/player_client.h"
#include "players/player_server.h"
#include "writers/game_message_writer.h"
#include "writers/object_record_writer.h"

namespace {

namespace gw = gamemsgwriter;
namespace ow = objrecwriter;
using namespace mapobjecttest;

// Short form of std::to_string, since nearly all expected call strings below are put together from
// keys and counts.
std::string Str(std::int32_t v) {
    return std::to_string(v);
}

// Stands in for the client's copy of an effect. The recording world owns it through a unique_ptr
// and returns it with one reference already added.
class ClientEffect : public CBaseObject {
public:
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "ClientEffect"; }
    int GetClassCode() const override { return 0; }
    std::string state;
};

// The client world: copies are test map objects of its own manager.
class RecordingObjectWorld : public IClientObjectWorld {
public:
    // Logs the call before anything can fail, so a refused or unreadable create still leaves a
    // "create" entry in calls. A null result means that no copy was made; a copy that is returned
    // carries one reference, taken here.
    CBaseObject* CreateObject(const ClientObjectCreate& r, CMemoryStream& state) override {
        calls.push_back("create " + Str(r.header.key) + " " + r.header.primaryTextureSet + "/" +
                        r.header.secondaryTextureSet + " " + Str(r.copyFlags));
        if (r.header.kind == kRefusedKind)
            return nullptr;
        // The copy is registered under the server's key in the client's own manager, so both sides
        // use the same key while the objects stay separate.
        auto* copy = static_cast<TestObject*>(objects.RegisterInstant(r.header.kind, r.header.key));
        if (!copy)
            return nullptr;
        copy->AddRef();
        halves.push_back(std::make_unique<RecordingMapHalf>());
        copy->SetMapHalf(halves.back().get());
        copy->SetModelName(r.header.modelName);
        // Taken after the model name is set and before any state is read, the same order as
        // MakeObject uses, so that the state stream is read against a matching start.
        copy->ResetStateBaseline();
        // False reads the state as a creation, true in UpdateObject reads it as a change to an
        // existing copy. A stream that ends too early fails here, and the half-built copy has to
        // be dropped again.
        if (!copy->ReadState(false, state)) {
            Drop(*copy);
            return nullptr;
        }
        return copy;
    }
    // The flags entry is what makes GetObjectFlags succeed for this key, so status and selection
    // records can reach a copy from this moment until RemoveObject.
    void AddObject(CBaseObject& object) override {
        calls.push_back("add " + Str(object.GetKey()));
        flags[object.GetKey()] = 0;
    }
    bool UpdateObject(CBaseObject& object, CMemoryStream& state) override {
        calls.push_back("update " + Str(object.GetKey()));
        return static_cast<TestObject&>(object).ReadState(true, state);
    }
    // Detaches the map half because this world owns it, but does not release the copy: the
    // reference taken in CreateObject is left to the caller.
    void RemoveObject(CBaseObject& object) override {
        calls.push_back("remove " + Str(object.GetKey()));
        flags.erase(object.GetKey());
        static_cast<TestObject&>(object).SetMapHalf(nullptr);
    }
    void OnUnitNotice(std::int32_t key) override { calls.push_back("notice " + Str(key)); }
    // The state is measured, not read. ServerEffect writes 7 bytes for a creation and 3 for a
    // change, so the logged size tells which of the two arrived.
    CBaseObject* CreateEffect(std::int32_t classCode, std::int32_t key, CMemoryStream& state) override {
        calls.push_back("effect " + Str(key) + " class " + Str(classCode) + " bytes " + Str(state.GetSize()));
        if (classCode == kRefusedKind)
            return nullptr;
        effects.push_back(std::make_unique<ClientEffect>());
        effects.back()->AddRef();
        return effects.back().get();
    }
    bool UpdateEffect(CBaseObject&, CMemoryStream& state) override {
        calls.push_back("effect update bytes " + Str(state.GetSize()));
        return true;
    }
    void RemoveEffect(CBaseObject&) override { calls.push_back("effect removed"); }
    // Returns false and leaves out untouched when the key has no entry, which is how the tests
    // play a key the client does not hold.
    bool GetObjectFlags(std::int32_t key, std::int32_t& out) override {
        const auto at = flags.find(key);
        if (at == flags.end())
            return false;
        out = at->second;
        return true;
    }
    void SetObjectFlags(std::int32_t key, std::int32_t value) override { flags[key] = value; }
    void SetPaused(bool on) override { calls.push_back(on ? "paused" : "running"); }
    void SetAlarmLevel(std::int32_t level) override { calls.push_back("alarm " + Str(level)); }
    void OnCombatMessage(std::int32_t key, std::int32_t code) override {
        calls.push_back("combat " + Str(key) + " " + Str(code));
    }
    bool OnUnitEffectEvent(const UnitEffectEvent& f, CMemoryStream* plan) override {
        feedback.push_back(f);
        // The bytes are copied out so a test can read the route after Receive has returned. A null
        // stream is kept as "none", which sets it apart from a route of zero bytes.
        plans.push_back(plan ? std::string(reinterpret_cast<const char*>(plan->GetBuffer()), plan->GetSize())
                             : std::string("none"));
        return true;
    }
    bool GetUnitLevel(std::int32_t key, int& level) override {
        const auto at = levels.find(key);
        if (at == levels.end())
            return false;
        level = at->second;
        return true;
    }
    void ShowNumber(std::int32_t key, std::int32_t number, int kind) override {
        calls.push_back("number " + Str(key) + " " + Str(number) + " kind " + Str(kind));
    }
    void SelectObject(std::int32_t key) override { calls.push_back("select " + Str(key)); }
    void SetHighlight(std::int32_t key, bool on) override {
        calls.push_back(std::string(on ? "highlight " : "unhighlight ") + Str(key));
    }
    void DeselectAll() override { calls.push_back("deselect all"); }

    // Undoes a create that failed while reading: the half is detached first, then the reference
    // from CreateObject is given back.
    void Drop(TestObject& copy) {
        copy.SetMapHalf(nullptr);
        copy.Release();
    }

    // Serves both as an object kind and as an effect class that this world turns down.
    static constexpr std::int32_t kRefusedKind = 999;
    FakeObjectManager objects;
    // Declared after the object manager and so destroyed before it. RemoveObject and Drop
    // therefore detach a copy from its half instead of leaving it a pointer into this list.
    std::vector<std::unique_ptr<RecordingMapHalf>> halves;
    std::vector<std::unique_ptr<ClientEffect>> effects;
    std::map<std::int32_t, std::int32_t> flags;
    std::map<std::int32_t, int> levels;
    std::vector<std::string> calls;
    std::vector<UnitEffectEvent> feedback;
    std::vector<std::string> plans;
};

// Reference calls change a plain counter and never delete, because the tests keep these effects on
// the stack and compare refs to see what the server holds.
class ServerEffect : public IReplicatedEffect {
public:
    ServerEffect(std::int32_t key, std::int32_t classCode) : key_(key), class_(classCode) {}
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    std::int32_t GetKey() const override { return key_; }
    std::int32_t GetEffectClass() const override { return class_; }
    void WriteChanges(CMemoryStream& out, bool creation) override {
        const std::string bytes = creation ? "created" : "upd";
        out.Write(bytes.data(), static_cast<int>(bytes.size()));
    }
    std::int32_t GetChangeTick() const override { return changeTick; }
    int refs = 0;
    // Compared with the tick given to SendEffectUpdates; -1 lies outside the ticks the tests use,
    // so a new effect counts as unchanged.
    std::int32_t changeTick = -1;

private:
    std::int32_t key_;
    std::int32_t class_;
};

// A unit reduced to its key and its tie to a player. The reference calls do nothing because the
// fixture's units_ list owns the units.
class FakeUnit : public IPlayerUnit {
public:
    explicit FakeUnit(std::int32_t key) : key_(key) {}
    std::int32_t GetUnitKey() const override { return key_; }
    void AddUnitRef() override {}
    void ReleaseUnitRef() override {}
    void SetPlayer(CPlayer* next) override {
        // The old player lets go of the unit while player_ still names it. Setting the same player
        // again skips this step.
        if (player_ && player_ != next)
            player_->RemoveUnit(this);
        player_ = next;
        if (next)
            next->AddUnit(this);
        ++setPlayerCalls;
    }
    int GetTamingLevel() const override { return 0; }
    bool CarriesQuestItem(std::int32_t) const override { return false; }
    int setPlayerCalls = 0;

private:
    std::int32_t key_;
    CPlayer* player_ = nullptr;
};

class ObjectRecordsTest : public ::testing::Test {
protected:
    // Joins a server half and a client half through an in-process link. ConnectLocal returns the
    // client's end, and the server's end has to be collected from the factory, where exactly one
    // link must be waiting.
    void SetUp() override {
        previousHandler_ = SetFatalHandler(ThrowingFatalHandler);
        serverPlayer_.Init();
        clientPlayer_.Init();
        serverPlayer_.SetHalf(&server_);
        clientPlayer_.SetHalf(&client_);
        client_.SetObjectWorld(&world_);
        clientLink_ = factory_.ConnectLocal();
        std::vector<TRefHandle<CMessageLink>> links;
        factory_.TakeNewLinks(links);
        ASSERT_EQ(links.size(), 1u);
        serverLink_ = links[0];
        clientPlayer_.SetLink(clientLink_.Get());
        serverPlayer_.SetLink(serverLink_.Get());
    }
    // The order matters: the client's tables are emptied while its half and world are still
    // attached, and the server gives up its references to what it sent before the halves go. The
    // fixture then releases its own reference to each server object, and the fatal handler is
    // restored last.
    void TearDown() override {
        clientPlayer_.ClearTables();
        server_.ForgetSent();
        serverPlayer_.SetHalf(nullptr);
        clientPlayer_.SetHalf(nullptr);
        for (TestObject* object : serverObjects_)
            object->Release();
        SetFatalHandler(previousHandler_);
    }

    // A unit of the client's player.
    void AddUnit(std::int32_t key) {
        units_.push_back(std::make_unique<FakeUnit>(key));
        units_.back()->SetPlayer(&clientPlayer_);
    }
    // Makes a server object with one reference held by the fixture, so a count of 2 means the
    // server half holds it too and 1 means it has let go. Without a key the manager picks one,
    // which the tests read back with GetKey; a given key allows a removed object's key to be used
    // again.
    TestObject* MakeObject(float x, std::int32_t key = -1) {
        auto* object = static_cast<TestObject*>(objects_.RegisterInstant(55, key));
        object->AddRef();
        object->AttachHalf(halves_.RegisterInstant(70, -1));
        object->AttachHalf(halves_.RegisterInstant(71, -1));
        object->SetModelName("rock");
        object->ResetStateBaseline();
        // Set after the baseline and on the server's side alone, so a copy can get this position
        // only from the state stream. The tests read x on the copy to prove that it travelled.
        object->SetLocalPosition(Vector3{x, 2.0f, 0.0f});
        object->MarkChanged(2);
        serverObjects_.push_back(object);
        return object;
    }
    // The server's records of this tick reach the client; its result.
    int Deliver() {
        // The result is -1 when the flush fails, so it cannot be mistaken for Receive's answer: 1
        // for a message that was read, 0 for a malformed one.
        if (!server_.Flush())
            return -1;
        return client_.Receive();
    }
    // Raw records as the server's next message.
    int DeliverRaw(const gw::Bytes& records) {
        // Goes around server_ and squeezes with the fixture's own codec. That codec and the
        // client's must stay in step from message to message, so a test that has sent through
        // server_, or has caused a malformed message, resets toClient_ and clears the client
        // before it calls this.
        const gw::Bytes squeezed = gw::Squeeze(records, toClient_);
        CMemoryStream m;
        if (!squeezed.empty())
            m.Write(squeezed.data(), static_cast<int>(squeezed.size()));
        if (!serverLink_->Send(m))
            return -1;
        return client_.Receive();
    }
    // Returns the whole unsqueezed message, payload bytes included, so index 0 is the id of the
    // first record and later ids have to be found by record length. Call it before Deliver, which
    // sends the pending records away.
    std::vector<std::uint8_t> RecordIds() {
        // Unsqueezes a copy of what the server would send now.
        CMemoryStream copy, squeezed, out;
        copy.Write(server_.GetOutgoing().GetBuffer(), server_.GetOutgoing().GetSize());
        // Fresh local codecs leave the state of the server's real codec alone, so the later
        // Deliver still produces a message the client can read.
        CLzCodec enc, dec;
        EXPECT_TRUE(SqueezeMessage(copy, enc, squeezed, 1 << 24));
        EXPECT_TRUE(UnsqueezeMessage(squeezed, dec, out));
        return {out.GetBuffer(), out.GetBuffer() + out.GetSize()};
    }

    FatalHandler previousHandler_ = nullptr;
    FakeObjectManager objects_;
    CServerSpecificManager halves_;
    FakeWorld serverWorld_;
    FakeWorld clientWorld_;
    // Built after the manager and the world it points to, and so destroyed before either of them.
    // The client's scope below follows the same order.
    WorldScope serverScope_{&objects_, &serverWorld_};
    RecordingObjectWorld world_;
    WorldScope clientScope_{&world_.objects, &clientWorld_};
    std::vector<TestObject*> serverObjects_;
    CPlayerServer server_;
    CPlayerClient client_;
    CLocalLinkFactory factory_;
    TRefHandle<CLocalLink> clientLink_;
    TRefHandle<CMessageLink> serverLink_;
    // The players are declared further down and so are destroyed first, while the units they may
    // still point at exist.
    std::vector<std::unique_ptr<FakeUnit>> units_;
    CPlayer serverPlayer_;
    CPlayer clientPlayer_;
    CLzCodec toClient_;
};

bool Holds(CPlayer& player, std::int32_t key) {
    return player.GetObjectTable().count(key) != 0;
}

TEST_F(ObjectRecordsTest, CopiesFollowTheInterestSetTickByTick) {
    TestObject* a = MakeObject(1.0f);
    TestObject* b = MakeObject(2.0f);
    TestObject* c = MakeObject(3.0f);
    serverWorld_.tick = 1;
    // Tick 1: a and b come into view; b listed twice is created once.
    server_.UpdateObjects({b, a, b}, 1);
    // The copies exist once this returns, since the in-process link needs no waiting: Deliver
    // flushes the server and reads on the client in one call.
    ASSERT_EQ(Deliver(), 1);
    EXPECT_TRUE(Holds(clientPlayer_, a->GetKey()));
    EXPECT_TRUE(Holds(clientPlayer_, b->GetKey()));
    EXPECT_EQ(std::count_if(world_.calls.begin(), world_.calls.end(),
                            [](const std::string& s) { return s.rfind("create", 0) == 0; }),
              2);
    // The server's own list must also hold b once, or a later delete or update would be sent
    // twice.
    EXPECT_EQ(server_.GetSentObjectKeys().size(), 2u);

    // Tick 2: a moves (changed this tick), b changed in an earlier tick only.
    serverWorld_.tick = 2;
    a->SetLocalPosition(Vector3{7.0f, 2.0f, 0.0f});
    // Marked after the tick was moved to 2, so the change belongs to the tick passed to
    // UpdateObjects. Nothing marks b in this tick.
    a->MarkChanged(2);
    world_.calls.clear();
    server_.UpdateObjects({a, b}, 2);
    ASSERT_EQ(Deliver(), 1);
    // The whole log is compared, which also rules out an update for b or a second create for a.
    EXPECT_EQ(world_.calls, std::vector<std::string>{"update " + Str(a->GetKey())});
    auto* copyA = static_cast<TestObject*>(clientPlayer_.GetObjectTable()[a->GetKey()]);
    EXPECT_EQ(copyA->GetLocalPosition().x, 7.0f);

    // Tick 3: b leaves, c comes, a stays unchanged; the delete goes first.
    serverWorld_.tick = 3;
    world_.calls.clear();
    server_.UpdateObjects({c, a}, 3);
    // Read before Deliver, while tick 3's records are still waiting in the outgoing stream.
    const std::vector<std::uint8_t> ids = RecordIds();
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids[0], objrec::kObjectDelete);
    ASSERT_EQ(Deliver(), 1);
    EXPECT_EQ(world_.calls[0], "remove " + Str(b->GetKey()));
    EXPECT_FALSE(Holds(clientPlayer_, b->GetKey()));
    EXPECT_TRUE(Holds(clientPlayer_, c->GetKey()));
    EXPECT_FALSE(server_.HasSentObject(b->GetKey()));
    EXPECT_EQ(b->GetRefCount(), 1); // only the test's reference is left

    // An empty view deletes everything.
    server_.UpdateObjects({}, 4);
    ASSERT_EQ(Deliver(), 1);
    EXPECT_TRUE(clientPlayer_.GetObjectTable().empty());
    EXPECT_TRUE(server_.GetSentObjectKeys().empty());
}

TEST_F(ObjectRecordsTest, CreatedAndChangedInOneTickSendsTheCreateOnly) {
    TestObject* a = MakeObject(1.0f);
    serverWorld_.tick = 5;
    a->MarkChanged(2);
    server_.UpdateObjects({a}, 5);
    const std::vector<std::uint8_t> ids = RecordIds();
    // This counts over the whole message and not just the record ids, so the test also relies on
    // no payload byte having the value of the update id.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), objrec::kObjectUpdate), 0);
    ASSERT_EQ(Deliver(), 1);
    // The state inside the create already holds the change, so nothing is lost by leaving out the
    // update.
    EXPECT_EQ(static_cast<TestObject*>(clientPlayer_.GetObjectTable()[a->GetKey()])->GetLocalPosition().x,
              1.0f);
}

TEST_F(ObjectRecordsTest, KeyRemovedAndReusedInOneTickIsDeletedFirst) {
    TestObject* a = MakeObject(1.0f);
    serverWorld_.tick = 1;
    server_.UpdateObjects({a}, 1);
    ASSERT_EQ(Deliver(), 1);
    const std::int32_t key = a->GetKey();
    // The object leaves the world; another takes its key in the same tick.
    server_.OnObjectRemoved(key);
    // Taken off the fixture's list before the release below, or TearDown would release the same
    // object a second time.
    serverObjects_.erase(std::find(serverObjects_.begin(), serverObjects_.end(), a));
    a->Release();
    TestObject* b = MakeObject(9.0f, key);
    ASSERT_EQ(b->GetKey(), key);
    serverWorld_.tick = 2;
    b->MarkChanged(2);
    server_.UpdateObjects({b}, 2);
    const std::vector<std::uint8_t> ids = RecordIds();
    // A delete record takes 5 bytes, one for the id and four for the key, so the next record's id
    // stands at index 5 and at least 6 bytes are needed.
    ASSERT_GE(ids.size(), 6u);
    EXPECT_EQ(ids[0], objrec::kObjectDelete);
    EXPECT_EQ(ids[5], objrec::kObjectCreate);
    ASSERT_EQ(Deliver(), 1);
    ASSERT_TRUE(Holds(clientPlayer_, key));
    // The position 9 belongs to the new object; the old one stood at 1, so a stale copy under the
    // same key would show here.
    EXPECT_EQ(static_cast<TestObject*>(clientPlayer_.GetObjectTable()[key])->GetLocalPosition().x, 9.0f);
}

TEST_F(ObjectRecordsTest, WorldDataMakesTheNextUpdateCreateEveryObjectAgain) {
    // The client empties its world on the world data record; what the server
    // sent before it is gone, objects and effects alike.
    TestObject* a = MakeObject(1.0f);
    TestObject* b = MakeObject(2.0f);
    ServerEffect fire(40, 8250);
    serverWorld_.tick = 1;
    server_.UpdateObjects({a, b}, 1);
    server_.SendEffectCreates({&fire});
    // Entered by the test itself, so that the list is known to hold a key before the world data
    // and finding it empty afterwards proves something.
    server_.GetSentEffectKeys().push_back(40);
    ASSERT_EQ(Deliver(), 1);
    // One reference is the fixture's and one the server's, held for as long as the object counts
    // as sent.
    ASSERT_EQ(a->GetRefCount(), 2);
    ASSERT_EQ(fire.refs, 1);

    CMemoryStream data;
    data.WriteInt32(7);
    server_.SendWorldData(data);
    EXPECT_TRUE(server_.GetSentObjectKeys().empty());
    EXPECT_TRUE(server_.GetSentEffectKeys().empty());
    EXPECT_FALSE(server_.HasSentObject(a->GetKey()));
    EXPECT_FALSE(server_.HasSentEffect(40));
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_EQ(fire.refs, 0);
    // Sends the world data off, so the records read below come from the next update alone. The
    // client does not read this message; the test looks at the server's bookkeeping.
    ASSERT_TRUE(server_.Flush());

    // The same view a tick later, nothing changed: both are created anew.
    serverWorld_.tick = 2;
    server_.UpdateObjects({a, b}, 2);
    const std::vector<std::uint8_t> ids = RecordIds();
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids[0], objrec::kObjectCreate);
    EXPECT_TRUE(server_.HasSentObject(a->GetKey()));
    EXPECT_TRUE(server_.HasSentObject(b->GetKey()));
    EXPECT_EQ(server_.GetSentObjectKeys().size(), 2u);
}

TEST_F(ObjectRecordsTest, EffectsAreCreatedUpdatedAndDeletedWithReferences) {
    ServerEffect fire(40, 8250), smoke(41, 8251);
    server_.SendEffectCreates({&fire, &smoke});
    EXPECT_EQ(fire.refs, 1);
    ASSERT_EQ(Deliver(), 1);
    EXPECT_EQ(clientPlayer_.GetEffectTable().size(), 2u);
    // An effect is sent when its change tick equals the tick passed in. With tick 6, fire goes out
    // and smoke, at 5, does not, so the client logs one update, of the 3 bytes "upd".
    fire.changeTick = 6;
    smoke.changeTick = 5;
    world_.calls.clear();
    server_.SendEffectUpdates({&fire, &smoke}, 6);
    ASSERT_EQ(Deliver(), 1);
    EXPECT_EQ(world_.calls, std::vector<std::string>{"effect update bytes 3"});
    server_.SendEffectDeletes({40});
    // The server gives its reference back when the delete is written, before the client has seen
    // it.
    EXPECT_EQ(fire.refs, 0);
    ASSERT_EQ(Deliver(), 1);
    EXPECT_EQ(clientPlayer_.GetEffectTable().count(40), 0u);
    EXPECT_EQ(world_.calls.back(), "effect removed");
    // Smoke was never deleted, so its reference is still held here and comes back through
    // ForgetSent.
    server_.ForgetSent();
    EXPECT_EQ(smoke.refs, 0);
}

TEST_F(ObjectRecordsTest, RecordsForKeysTheClientDoesNotHoldAreMalformed) {
    TestObject* a = MakeObject(1.0f);
    server_.UpdateObjects({a}, 1);
    ASSERT_EQ(Deliver(), 1);
    const std::int32_t held = a->GetKey();
    ow::ObjectCreate again;
    again.key = held;
    ow::ObjectCreate refused;
    refused.key = 500;
    refused.kind = RecordingObjectWorld::kRefusedKind;
    // The last two cases are written out by hand because they need a false count: the id, one
    // byte, a 32-bit -1, then the number of keys in little-endian order. In the first the count is
    // 9 and no key follows; in the second it is -1.
    const std::vector<std::pair<const char*, gw::Bytes>> cases = {
        {"update of an unknown key", ow::ObjectUpdate(77, {0, 0})},
        {"delete of an unknown key", ow::ObjectDelete(77)},
        {"second create of a held key", ow::ObjectCreateRecord(again)},
        {"kind the world refuses", ow::ObjectCreateRecord(refused)},
        {"effect update of an unknown key", ow::EffectUpdate(5, {1})},
        {"effect delete of an unknown key", ow::EffectDelete(5)},
        {"effect class the world refuses", ow::EffectCreate(5, RecordingObjectWorld::kRefusedKind, {})},
        {"selection operation 4", ow::Selection(4, held)},
        {"status key list longer than the record", gw::Bytes{0x60, 0, 0xff, 0xff, 0xff, 0xff, 9, 0, 0, 0}},
        {"status with a negative count", gw::Bytes{0x60, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
    };
    for (const auto& [name, records] : cases) {
        // Each case in a fresh codec pair: a malformed message ends the link.
        toClient_.Reset();
        client_.Clear();
        EXPECT_EQ(DeliverRaw(records), 0) << name;
    }
    EXPECT_TRUE(Holds(clientPlayer_, held)) << "a refused record leaves the copies as they were";
}

TEST_F(ObjectRecordsTest, EveryRecordCutShortIsMalformedAndChangesNothing) {
    // Unit 3 has a level and a flags entry, so the experience and selection records have something
    // to act on, and an empty call log after a cut is not just the result of a missing unit.
    AddUnit(3);
    world_.levels[3] = 25;
    world_.flags[3] = 0;
    ow::ObjectCreate create;
    create.key = 31;
    create.parts = {"a", "b"};
    // The object create stands last on purpose. Once delivered whole it leaves key 31 held, and
    // the check that 31 is absent would fail for any record placed after it.
    const std::vector<gw::Bytes> records = {
        ow::UnitNotice(3),
        ow::EffectCreate(8, 8250, {1, 2, 3}),
        ow::Status(true, -1, {3}, 2, {4}),
        ow::UnitEvent(3, 255),
        ow::UnitEffectEvent(0, 1, 2.5f, 3.5f, 3, 40.0f, {9, 9}),
        ow::Experience(100.0f),
        ow::UnitExperience(3, 10.0f),
        ow::Selection(1, 3),
        ow::ObjectCreateRecord(create),
    };
    for (const gw::Bytes& record : records) {
        // Tries each proper prefix from one byte up to one byte short of the full record.
        for (std::size_t cut = 1; cut < record.size(); ++cut) {
            toClient_.Reset();
            client_.Clear();
            world_.calls.clear();
            world_.feedback.clear();
            const gw::Bytes part(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(cut));
            EXPECT_EQ(DeliverRaw(part), 0) << int(record[0]) << " cut at " << cut;
            // An object create may already have reached the world when its state turns out to be
            // too short, and the world then drops the copy. The other records must be found short
            // before the world is called at all, effect creates included, as those are logged with
            // another word.
            EXPECT_TRUE(world_.calls.empty() || world_.calls[0].rfind("create", 0) == 0)
                << int(record[0]) << " cut at " << cut;
            EXPECT_TRUE(world_.feedback.empty());
            EXPECT_FALSE(Holds(clientPlayer_, 31));
        }
        toClient_.Reset();
        client_.Clear();
        // The uncut record must pass under the same conditions, which shows that the failures
        // above came from the cut and not from the record itself.
        EXPECT_EQ(DeliverRaw(record), 1) << int(record[0]);
    }
}

TEST_F(ObjectRecordsTest, StatusMarksKnownCopiesAndClearsThePreviousOnes) {
    world_.flags = {{1, 0x4}, {2, 0}, {3, 0x400000}};
    ASSERT_EQ(DeliverRaw(ow::Status(true, -1, {1, 2, 77}, 1, {5, 6})), 1);
    // Marking adds bit 0x400000 and keeps the rest: 0x4 becomes 0x400004. Key 77 has no flags
    // entry and is passed over without making the message malformed.
    EXPECT_EQ(world_.flags[1], 0x400004);
    EXPECT_EQ(world_.flags[2], 0x400000);
    EXPECT_EQ(world_.flags[3], 0x400000); // not listed before: left alone
    EXPECT_EQ(client_.GetTeamKeys(), (std::vector<std::int32_t>{5, 6}));
    ASSERT_EQ(DeliverRaw(ow::Status(false, -1, {2}, 2, {})), 1);
    // Key 1 was in the previous list and is missing from this one, so it loses the mark and
    // returns to 0x4. Key 2 is in both lists and ends up marked.
    EXPECT_EQ(world_.flags[1], 0x4);
    EXPECT_EQ(world_.flags[2], 0x400000);
    EXPECT_EQ(client_.GetKnownKeys(), std::vector<std::int32_t>{2});
    // Both messages appear in order, the pause state ahead of the alarm level in each.
    EXPECT_EQ(world_.calls, (std::vector<std::string>{"paused", "alarm 1", "running", "alarm 2"}));
}

TEST_F(ObjectRecordsTest, SelectionOperations) {
    // One operation on key 3: its flags before and after, and the call expected from the world,
    // where an empty string means no call. Bit 0x10 marks a selected object and 0x100 a
    // highlighted one; while 0x10 is set, operations 1 and 2 change nothing.
    struct Case {
        std::uint8_t operation;
        std::int32_t flags;
        std::int32_t flagsAfter;
        std::string call;
    };
    const std::vector<Case> cases = {
        {0, 0, 0, "select 3"},
        {1, 0, 0x100, "highlight 3"},
        {1, 0x10, 0x10, ""},   // selected: no highlight
        {1, 0x100, 0x100, ""}, // already highlighted
        {2, 0x100, 0, "unhighlight 3"},
        {2, 0x110, 0x110, ""},
        {2, 0, 0, ""},
        {3, 0x10, 0x10, "deselect all"},
    };
    for (const Case& c : cases) {
        world_.flags = {{3, c.flags}};
        world_.calls.clear();
        ASSERT_EQ(DeliverRaw(ow::Selection(c.operation, 3)), 1);
        EXPECT_EQ(world_.flags[3], c.flagsAfter) << int(c.operation) << " " << c.flags;
        EXPECT_EQ(world_.calls,
                  c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call})
            << int(c.operation) << " " << c.flags;
    }
    // A unit the client does not hold is neither selected nor highlighted.
    world_.flags.clear();
    world_.calls.clear();
    // Both records travel in one message that still counts as read, so an unknown key is passed
    // over here, while an object update for an unknown key is malformed.
    ASSERT_EQ(DeliverRaw(gw::Join({ow::Selection(0, 9), ow::Selection(1, 9)})), 1);
    EXPECT_TRUE(world_.calls.empty());
}

TEST_F(ObjectRecordsTest, ExperienceIsShownScaledByLevel) {
    AddUnit(3);
    AddUnit(4);
    AddUnit(5);
    // Level 25 is the neutral point, and each level above or below it multiplies or divides the
    // amount by 1.04. 100 is shown as 100 at level 25 and as 104 at level 26, and 50 at level 26
    // as 52.
    world_.levels = {{3, 25}, {4, 26}, {5, 0}};
    // Experience sent without a key is shown for each of the player's three units, scaled by that
    // unit's own level; the next call names a single unit.
    server_.SendExperience(100.0f);
    server_.SendUnitExperience(4, 50.0f);
    server_.SendUnitExperience(8, 50.0f); // no such unit: nothing shown
    ASSERT_EQ(Deliver(), 1);
    // Level 0 lies 25 steps below the neutral point: 100 / 1.04^25 is about 37.5, shown as 38.
    const std::int32_t low = static_cast<std::int32_t>(std::round(100.0 * std::pow(1.04, -25)));
    EXPECT_EQ(world_.calls,
              (std::vector<std::string>{"number 3 100 kind 8", "number 4 104 kind 8",
                                        "number 5 " + Str(low) + " kind 8", "number 4 52 kind 8"}));
    struct Case {
        float amount;
        int level;
        std::int32_t shown;
    };
    // Halves round away from zero on both sides, so 10.5 gives 11 and -10.5 gives -11. Amounts too
    // large for 32 bits stop at the nearest limit, and a value that is not a number gives the
    // lowest one.
    for (const Case& c : std::vector<Case>{{10.5f, 25, 11},
                                           {-10.5f, 25, -11},
                                           {1e30f, 25, 2147483647},
                                           {-1e30f, 25, -2147483647 - 1},
                                           {std::nanf(""), 25, -2147483647 - 1}})
        EXPECT_EQ(ShownExperience(c.amount, c.level), c.shown) << c.amount;
}

TEST_F(ObjectRecordsTest, UnitEffectEventCarriesPointTicksAndRoute) {
    // The callback writes the route into a block supplied by the server. The event's fields stand
    // in the order kind, flag, x, y, unit key, ticks.
    server_.SendUnitEffectEvent({0, 1, 12.25f, -3.5f, 7, 44.0f}, [](CDeltaStateBlock& block) {
        const std::int32_t steps[2] = {11, 22};
        block.Write(steps, sizeof steps);
    });
    // Kind 3 carries no route, so the callback must not run at all, and the client's world is
    // given a null stream, recorded as "none".
    server_.SendUnitEffectEvent({3, 0, 1.0f, 2.0f, 7, 5.0f},
                                [](CDeltaStateBlock&) { FAIL() << "no route for kind 3"; });
    ASSERT_EQ(Deliver(), 1);
    ASSERT_EQ(world_.feedback.size(), 2u);
    EXPECT_EQ(world_.feedback[0].x, 12.25f);
    EXPECT_EQ(world_.feedback[0].y, -3.5f);
    EXPECT_EQ(world_.feedback[0].ticks, 44.0f);
    EXPECT_EQ(world_.feedback[0].unitKey, 7);
    EXPECT_EQ(world_.feedback[0].flag, 1);
    EXPECT_EQ(world_.plans[1], "none");
    // The route reads back through a block in creation mode.
    CMemoryStream plan;
    plan.Write(world_.plans[0].data(), static_cast<int>(world_.plans[0].size()));
    // Writing left the position at the end, so the stream is rewound before the block reads from
    // it.
    plan.Seek(0);
    CDeltaStateBlock block;
    block.BeginRead(false, &plan);
    std::int32_t steps[2] = {};
    ASSERT_TRUE(block.Read(steps, sizeof steps));
    EXPECT_EQ(steps[0], 11);
    EXPECT_EQ(steps[1], 22);
}

TEST_F(ObjectRecordsTest, DeletingAUnitTakesItFromThePlayerFirst) {
    TestObject* a = MakeObject(1.0f);
    server_.UpdateObjects({a}, 1);
    ASSERT_EQ(Deliver(), 1);
    // The unit is given the same key as the object copy, which is what ties the two together when
    // the delete arrives.
    AddUnit(a->GetKey());
    ASSERT_NE(clientPlayer_.FindUnit(a->GetKey()), nullptr);
    // An empty view makes the server send the delete for a. The client must then clear two places,
    // the player's unit list and its object table.
    server_.UpdateObjects({}, 2);
    ASSERT_EQ(Deliver(), 1);
    EXPECT_EQ(clientPlayer_.FindUnit(a->GetKey()), nullptr);
    EXPECT_FALSE(Holds(clientPlayer_, a->GetKey()));
}

TEST(ObjectCreateResolveTest, NamesTexturesAndFlags) {
    // One create header, and what ResolveObjectCreate should make of its texture names and flags.
    struct Case {
        std::int32_t kind;
        std::int32_t key;
        std::int32_t flags;
        std::string model;
        std::string primary;
        std::string secondary;
        std::string wantPrimary;
        std::string wantSecondary;
        std::int32_t wantFlags;
    };
    // Longer than the 255 characters at which texture and part names are cut, so the cut can be
    // seen.
    const std::string longName(300, 'x');
    // Kind 50 ignores the given texture names and builds its own from the key: 12 gives "mo12p"
    // and "mo12s". For the other kinds a secondary name of "none" becomes empty. In the kind 80
    // rows flag 0x2 is replaced by 0x10000000 while 0x8 stays, so 0xA turns into 0x10000008.
    const std::vector<Case> cases = {
        {50, 12, 0, "unhuma", "a", "b", "mo12p", "mo12s", 0},
        {55, 12, 0, "tree", "bark", "none", "bark", "", 0},
        {55, 12, 0x8, "tree", "bark", "leaf", "bark", "leaf", 0x8},
        {80, 3, 0x2, "unmoco1", "a", "none", "a", "", 0x10000000},
        {80, 3, 0xA, "unmoco2", longName, "none", std::string(255, 'x'), "", 0x10000008},
    };
    for (const Case& c : cases) {
        MapObjectCreateHeader h;
        h.kind = c.kind;
        h.key = c.key;
        h.flags = c.flags;
        h.modelName = c.model;
        h.primaryTextureSet = c.primary;
        h.secondaryTextureSet = c.secondary;
        h.partNames = {longName, "hr"};
        h.unitName = longName;
        const ClientObjectCreate r = ResolveObjectCreate(h);
        EXPECT_EQ(r.header.primaryTextureSet, c.wantPrimary) << c.model;
        EXPECT_EQ(r.header.secondaryTextureSet, c.wantSecondary) << c.model;
        EXPECT_EQ(r.copyFlags, c.wantFlags) << c.model;
        EXPECT_EQ(r.header.partNames[0].size(), 255u);
        EXPECT_EQ(r.header.unitName.size(), 300u) << "the display name is read whole";
    }
}

} // namespace
