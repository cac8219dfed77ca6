// The client half's world, camera, item, weather and party-variable records
// against a recording client world: what each does, what it refuses, and
// that a record cut anywhere changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "client_world_fakes.h"
#include "foundation/lz_codec.h"
#include "net/message_link.h"
#include "party_fixtures.h"
#include "players/game_message.h"
#include "players/player_client.h"
#include "writers/game_message_writer.h"
#include "writers/game_order_writer.h"

namespace {

namespace gw = gamemsgwriter;
using Lines = std::vector<std::string>;

// Sends hand-built server records through a local link to a real client half and compares what
// comes out: the lines the fake world noted, the party's own state and the returned message count.
// Each delivery squeezes the record, sends it from the server end and lets the client receive it,
// which calls back into the world class here. A good record counts as one message and a malformed
// one as zero. World, player and party live as long as one test, so steps within a test build on
// each other, while the noted lines start empty at each delivery.
class ClientWorld : public clientfake::ClientRecordWorld {
public:
    bool SetPlayerKey(CPlayer&, std::int32_t) override { return true; }
    bool ReadWorldData(CMemoryStream&) override { return true; }
    void GetViewFocus(float& x, float& y) override { x = y = 0; }
    void SwitchScreen(std::int32_t, std::int32_t) override {}
    void RequestZoneChange(const std::string&, std::int32_t) override {}
    void OnEndOfGame() override {}
    void PlayTrack(const std::string&) override {}
    void SetScriptEventValue(std::int32_t) override {}
    void OnServerText(const std::string&) override {}
    void OnPartyReceived(CPlayer&) override { records.push_back("party stored"); }
    void LogLine(const std::string& line) override { records.push_back("log " + line); }
    // A test item's weight stands for the value an active item must stay under.
    float GetItemLimit(const CBaseObject& item) override {
        // Party items are the test's own item type, and their weight serves as the limit. Other
        // items fall through to the base, which uses the limit stored in its own fake items.
        const auto* own = dynamic_cast<const partytest::TestItem*>(&item);
        return own ? own->weight : ClientRecordWorld::GetItemLimit(item);
    }
};

class ClientRecordsTest : public ::testing::Test {
protected:
    // Connecting creates the client end at once, and the server end is then collected from the
    // factory. The count is asserted before the first entry is used, so a failed connection stops
    // here instead of indexing an empty vector.
    void SetUp() override {
        player_.Init();
        player_.SetHalf(&client_);
        clientLink_ = factory_.ConnectLocal();
        std::vector<TRefHandle<CMessageLink>> links;
        factory_.TakeNewLinks(links);
        ASSERT_EQ(links.size(), 1u);
        serverLink_ = links[0];
        player_.SetLink(clientLink_.Get());
    }
    // The player is a member declared after the client half and so is destroyed first. Detaching
    // here means it no longer points at the half when destruction starts.
    void TearDown() override { player_.SetHalf(nullptr); }

    // One message from the server; fresh codecs on both sides first.
    int Deliver(const gw::Bytes& records) {
        // The squeezer carries state from one message to the next, so both ends have to restart
        // together. Resetting only one would leave them out of step, and a refused record could
        // then spoil the delivery after it.
        toClient_.Reset();
        client_.Clear();
        world_.records.clear();
        const gw::Bytes squeezed = gw::Squeeze(records, toClient_);
        CMemoryStream m;
        // An empty buffer may have a null data pointer, so it is not written. The message is still
        // sent, with no bytes in it.
        if (!squeezed.empty())
            m.Write(squeezed.data(), static_cast<int>(squeezed.size()));
        EXPECT_TRUE(serverLink_->Send(m));
        // The result is the number of messages handled: 1 for a record that was accepted, even if
        // it had no effect, and 0 for one that was refused.
        return client_.Receive();
    }
    // Keeps the first size bytes. The size must not exceed the record's length, or the end
    // iterator would run past the buffer.
    static gw::Bytes Cut(const gw::Bytes& record, std::size_t size) {
        return gw::Bytes(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(size));
    }
    // Serialises a party the way the party blocks carry it. The bytes are copied out because the
    // stream that owns them ends with this function.
    static gw::Bytes Form(const CParty& party, bool withVariables) {
        CMemoryStream form;
        party.Write(form, withVariables);
        return gw::Bytes(form.GetBuffer(), form.GetBuffer() + form.GetSize());
    }

    // Declaration order matters from here on. The item support comes first and so outlives the
    // player whose party holds test items, and the world precedes the client half that is
    // constructed with its address.
    partytest::TestItemSupport items_;
    ClientWorld world_;
    CPlayerClient client_{&world_};
    CLocalLinkFactory factory_;
    TRefHandle<CLocalLink> clientLink_;
    TRefHandle<CMessageLink> serverLink_;
    CPlayer player_;
    CLzCodec toClient_;
};

TEST_F(ClientRecordsTest, RecordsReachTheWorldAndCutOnesChangeNothing) {
    // Only keys 5 and 6 exist in the world. Cases that also name 7 or 9 show that an unknown key
    // is skipped without refusing the record.
    world_.AddItem(5);
    world_.AddItem(6);
    struct Case {
        const char* what;
        std::string zone;
        gw::Bytes record;
        Lines expected;
    };
    // Some expected numbers are derived. Money starts at 40, so a new total of 100 is reported as
    // a change of 60 and a total of 0 as -40. The clock rates fit 1 / (15 * hour length): 0.5
    // gives 0.133333, and a negative length falls back to the world's default of 2, giving
    // 0.0333333. A zero or infinite length gives rate 0. A quest variable reaches objects under
    // the part after its last dot, so q.gate.door1 becomes door1.
    const std::vector<Case> cases = {
        {"camera, top view", "gz01", gw::Camera({1, 2, 3}, 0.5f, 3), {"focus 1 2", "shortcut 6", "yaw 0.5"}},
        {"camera, battle view",
         "gz01",
         gw::Camera({1, 2, 3}, 0.5f, 1),
         {"focus 1 2", "shortcut 7", "yaw 0.5"}},
        {"camera, fixed zone ignores the mode",
         "gz20g",
         gw::Camera({1, 2, 3}, -1.25f, 3),
         {"focus 1 2", "fixed view 23 1,0,0,0 0.523599", "yaw -1.25"}},
        {"camera placement",
         "gz01",
         gw::CameraPlacement({1, 2, 3}, {4, 5, 6}, 1),
         {"place (1,2,3) (4,5,6) 1"}},
        {"objects given", "gz01", gw::ObjectsGiven(100, 1, {5, 7, 6}), {"received 5 6 money 60 flag 1"}},
        {"objects given, none", "gz01", gw::ObjectsGiven(0, 0, {}), {"received money -40 flag 0"}},
        {"object taken", "gz01", gw::Record(0x0a, gw::Bytes{5, 0, 0, 0}), {"received money 0 flag 0"}},
        {"objects cleared", "gz01", gw::Record(0x17), {"received money 0 flag 0"}},
        {"item values",
         "gz01",
         gw::ItemValues({{5, true, 2.5f}, {9, false, 0}, {6, true, -1}}),
         {"item value 5 2.5", "item value 6 -1"}},
        {"weapon removed from no hero", "gz01", gw::WeaponRemoved(42, 0), {"no weapon 42"}},
        {"weather", "gz01", gw::Weather(2, 0xBEEF), {"weather 2 48879"}},
        {"time of day", "gz01", gw::TimeOfDay(13.5f, 0.5f), {"time 13.5 0.133333"}},
        {"time of day, default length", "gz01", gw::TimeOfDay(1, -3), {"time 1 0.0333333"}},
        {"time of day, stopped", "gz01", gw::TimeOfDay(1, 0), {"time 1 0"}},
        {"time of day, endless hour",
         "gz01",
         gw::TimeOfDay(1, std::numeric_limits<float>::infinity()),
         {"time 1 0"}},
        {"wind", "gz01", gw::Wind({0, 1, 0}, 3), {"wind (0,1,0) 3"}},
        {"water levels", "gz01", gw::WaterLevels({{1, 10, 0.5f, 0.1f}, {4, 0, 1, 0}}), {"water 1:0.5 4:1"}},
        {"no water levels", "gz01", gw::WaterLevels({}), {"water"}},
        {"quest variable",
         "gz01",
         gw::PartyVariable("q.gate.door1", 1),
         {"script variable q.gate.door1 1", "objects door1 1"}},
        {"the bare quest prefix", "gz01", gw::PartyVariable("q.", 1), {}},
        {"plain variable", "gz01", gw::PartyVariable("gtime", 7), {}},
        {"quest variable removed",
         "gz01",
         gw::PartyVariableRemoved("q.door2"),
         {"script variable q.door2 0", "objects door2 0"}},
        {"world objects", "gz01", gw::EmbeddedStream(0x03, gw::Bytes(300, 1)), {"world objects 300"}},
        {"object records", "gz01", gw::EmbeddedStream(0x05, gw::Bytes(3, 1)), {"object records 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The zone has to be set before delivery, because the same camera record gives a shortcut
        // in gz01 and a fixed view in gz20g.
        world_.zone = c.zone;
        player_.GetParty().SetMoney(40);
        EXPECT_EQ(Deliver(c.record), 1);
        EXPECT_EQ(world_.records, c.expected);
        // Tries every proper prefix of at least one byte. A five-byte record is cut at 1 to 4, and
        // a record of a single byte has no cuts to try.
        for (std::size_t cut = 1; cut < c.record.size(); ++cut) {
            // The complete record may have changed the money, so it goes back to 40 before each
            // cut. The check below then shows that this cut left it alone.
            player_.GetParty().SetMoney(40);
            EXPECT_EQ(Deliver(Cut(c.record, cut)), 0) << "cut at " << cut;
            EXPECT_TRUE(world_.records.empty()) << "cut at " << cut;
            EXPECT_EQ(player_.GetParty().GetMoney(), 40) << "cut at " << cut;
        }
    }
}

TEST_F(ClientRecordsTest, BadValuesAreMalformed) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        gw::Bytes record;
    };
    gw::Bytes longPrefix = {0x03};
    // The length prefix holds twice the size plus one: 2 * 100001 + 1 = 200003. All the bytes it
    // announces are appended, so the refusal comes from the size and not from a short record.
    gw::PutI32(longPrefix, 200003); // 100,001 bytes
    longPrefix.resize(longPrefix.size() + 100001, 0);
    // Announces three ramps but supplies only four bytes after the count, so the count has to be
    // checked against what is left in the record.
    gw::Bytes countBeyond = {0x73};
    gw::PutI32(countBeyond, 3);
    gw::PutI32(countBeyond, 1);
    const std::vector<Case> cases = {
        {"unknown weather", gw::Weather(3, 10)},
        {"hour not a number", gw::TimeOfDay(nan, 1)},
        {"endless hour", gw::TimeOfDay(inf, 1)},
        {"wind not a number", gw::Wind({nan, 0, 0}, 1)},
        {"camera at infinity", gw::Camera({inf, 0, 0}, 0, 1)},
        {"placement not a number", gw::CameraPlacement({0, 0, 0}, {0, nan, 0}, 0)},
        {"water named twice", gw::WaterLevels({{1, 1, 1, 0}, {1, 1, 1, 0}})},
        {"water of a negative material", gw::WaterLevels({{-1, 1, 1, 0}})},
        {"water ramps beyond the bytes", countBeyond},
        {"embedded stream over the limit", longPrefix},
        {"variable name too long", gw::PartyVariable(std::string(300, 'v'), 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Deliver(c.record), 0);
        // Nothing may reach the world before the whole record has been checked. With water named
        // twice, the first ramp is valid by itself and still must not be applied.
        EXPECT_TRUE(world_.records.empty());
    }
    // A well-formed record is also refused when the world fails to read its contents. The fake
    // notes its line before failing, so only the message count is checked here.
    world_.worldObjectsGood = false;
    EXPECT_EQ(Deliver(gw::EmbeddedStream(0x03, gw::Bytes(4, 1))), 0);
    world_.objectRecordsGood = false;
    EXPECT_EQ(Deliver(gw::EmbeddedStream(0x05, gw::Bytes(4, 1))), 0);
}

TEST_F(ClientRecordsTest, ActiveItemsAndRemovedWeaponsOfTheParty) {
    CParty& party = player_.GetParty();
    CBaseObject* item = party.GetItemManager()->RegisterInstant(partytest::kPlainKind, -1);
    ASSERT_NE(item, nullptr);
    // The manager assigns the key, so the test reads it back and builds both the record and the
    // expected line from it.
    const std::int32_t key = item->GetKey();
    EXPECT_EQ(Deliver(gw::ActiveItem(key, 4.5f)), 1);
    EXPECT_EQ(world_.records, (Lines{"item value " + std::to_string(key) + " 4.5"}));
    EXPECT_EQ(player_.GetActiveItems(), (std::vector<std::int32_t>{key}));
    EXPECT_EQ(Deliver(gw::ActiveItem(key + 1000, 4.5f)), 1);
    EXPECT_TRUE(world_.records.empty()) << "a key of no party item is ignored";

    CHeroRecord& hero = party.GetHeroes().emplace_back();
    hero.unitId = 1000000013;
    CBaseObject* sword = party.GetItemManager()->RegisterInstant(partytest::kPlainKind, -1);
    CBaseObject* bow = party.GetItemManager()->RegisterInstant(partytest::kPlainKind, -1);
    partytest::AsItem(sword).text = "sword";
    partytest::AsItem(bow).text = "bow";
    ASSERT_NE(hero.AddWeapon(party, sword), nullptr);
    ASSERT_NE(hero.AddWeapon(party, bow), nullptr);
    struct Case {
        std::int32_t index;
        std::vector<std::string> left;
    };
    // The cases run in order on one hero. Indexes 2 and -1 lie outside the two weapons and remove
    // nothing, 1 then removes the bow, and 0 removes the sword that is left. The selected weapon
    // is cleared in the world each time, even when no weapon was removed.
    const std::vector<Case> cases = {{2, {"sword", "bow"}}, {-1, {"sword", "bow"}}, {1, {"sword"}}, {0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(Deliver(gw::WeaponRemoved(1000000013, c.index)), 1);
        EXPECT_EQ(world_.records, (Lines{"no weapon 1000000013"}));
        std::vector<std::string> left;
        for (CBaseObject* w : party.GetHeroes()[0].weapons)
            left.push_back(partytest::AsItem(w).text);
        EXPECT_EQ(left, c.left);
    }
}

TEST_F(ClientRecordsTest, QuestVariablesAreSetAndRemovedInTheParty) {
    CNamedVariables& variables = player_.GetParty().GetVariables();
    // The bare prefix is stored in the party like any other name, although it has no object part
    // to pass on to the world.
    EXPECT_EQ(Deliver(gw::PartyVariable("q.", 2)), 1);
    EXPECT_FLOAT_EQ(variables.Get("q."), 2.0f);
    EXPECT_EQ(Deliver(gw::PartyVariable("q.a.b.lamp", 3)), 1);
    EXPECT_FLOAT_EQ(variables.Get("q.a.b.lamp"), 3.0f);
    // Setting a variable to zero removes it from the party, yet the world is still told the value
    // 0 so that scripts and objects can follow.
    EXPECT_EQ(Deliver(gw::PartyVariable("q.a.b.lamp", 0)), 1);
    EXPECT_FALSE(variables.Contains("q.a.b.lamp"));
    EXPECT_EQ(world_.records, (Lines{"script variable q.a.b.lamp 0", "objects lamp 0"}));
    // A name without the quest prefix is removed from the party alone, so the world notes nothing.
    variables.Set("gtime", 4);
    EXPECT_EQ(Deliver(gw::PartyVariableRemoved("gtime")), 1);
    EXPECT_FALSE(variables.Contains("gtime"));
    EXPECT_TRUE(world_.records.empty());
}

TEST_F(ClientRecordsTest, PartyUpdatesKeepTheVariables) {
    CParty sent;
    sent.Init();
    sent.SetMoney(77);
    sent.GetVariables().Set("q.from.server", 9);
    player_.GetParty().GetVariables().Set("gtime", 5);
    player_.GetParty().SetMoney(1);

    // 0x83 carries no variables: the party keeps its own.
    EXPECT_EQ(Deliver(gw::PartyBlock(0x83, Form(sent, false))), 1);
    EXPECT_EQ(player_.GetParty().GetMoney(), 77);
    EXPECT_FLOAT_EQ(player_.GetParty().GetVariables().Get("gtime"), 5.0f);
    EXPECT_FALSE(player_.GetParty().GetVariables().Contains("q.from.server"));
    EXPECT_TRUE(world_.records.empty()) << "only the whole party is announced";

    struct Case {
        bool network;
        float gtime;
        float fromServer;
    };
    // The network case must come first. It keeps the party's own variables, so q.from.server reads
    // 0 as an absent name. The other case replaces them with the sent ones, after which that name
    // would still be present. Either way the party ends with one variable, hence the same count in
    // the expected lines.
    for (const Case& c : {Case{true, 5, 0}, Case{false, 0, 9}}) {
        SCOPED_TRACE(c.network);
        world_.networkGame = c.network;
        player_.GetParty().GetVariables().Set("gtime", 5);
        EXPECT_EQ(Deliver(gw::PartyBlock(0x80, Form(sent, true))), 1);
        EXPECT_FLOAT_EQ(player_.GetParty().GetVariables().Get("gtime"), c.gtime);
        EXPECT_FLOAT_EQ(player_.GetParty().GetVariables().Get("q.from.server"), c.fromServer);
        EXPECT_EQ(world_.records,
                  (Lines{"apply variables 1", "log party received on client", "party stored"}));
    }

    // A bad form changes nothing.
    gw::Bytes bad = Form(sent, false);
    // The form is halved before it is wrapped in the block, so reading fails inside the party
    // data. Money is set to 3 first because the earlier updates already left 77 there.
    bad.resize(bad.size() / 2);
    player_.GetParty().SetMoney(3);
    EXPECT_EQ(Deliver(gw::PartyBlock(0x83, bad)), 0);
    EXPECT_EQ(player_.GetParty().GetMoney(), 3);
}

TEST_F(ClientRecordsTest, ThePartyMarksItsActiveItems) {
    CParty sent;
    sent.Init();
    // The weight acts as the limit and the fake world reports value 0 for party items. The rope is
    // not active because 0 is not under 0, while the torch is because 0 is under 2.
    for (const auto& [text, weight] : {std::pair<const char*, float>{"rope", 0.0f}, {"torch", 2.0f}}) {
        CBaseObject* outside = sent.GetItemManager()->RegisterInstant(partytest::kPlainKind, -1);
        partytest::AsItem(outside).text = text;
        partytest::AsItem(outside).weight = weight;
        ASSERT_NE(sent.AddItem(outside, false, false), nullptr);
    }
    player_.GetParty().GetHeroes().clear();
    EXPECT_EQ(Deliver(gw::PartyBlock(0x80, Form(sent, true))), 1);
    const auto& items = player_.GetParty().GetItems();
    ASSERT_EQ(items.size(), 2u);
    // The expected keys are taken from the received items, found by their text, because the
    // sending party has its own item manager and its keys need not match.
    std::vector<std::int32_t> burning;
    for (CBaseObject* item : items)
        if (partytest::AsItem(item).text == "torch")
            burning.push_back(item->GetKey());
    EXPECT_EQ(player_.GetActiveItems(), burning);
}

} // namespace
