// The server half's unit orders, zone records, briefings and pause over an
// in-process link, against a recording order world: who may order which
// unit, formation directions, the group-use choice, malformed key lists,
// zone names and the session leader's pause.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/lz_codec.h"
#include "foundation/random.h"
#include "net/message_link.h"
#include "order_fakes.h"
#include "players/game_message.h"
#include "players/player_client.h"
#include "players/player_server.h"
#include "units/unit.h"
#include "writers/game_message_writer.h"
#include "writers/game_order_writer.h"

namespace {

namespace gw = gamemsgwriter;
using Lines = std::vector<std::string>;
using ordertest::RecordingOrderWorld;

// Answers the server half's questions with fixed values, so that a test depends on the order world
// and the records alone. Methods that would change the game leave a line in calls instead, in the
// order they were made; that is how a test sees that "remove party" came before "add party". A
// login is let through and an uploaded party is reported as stored, so neither stands in a test's
// way.
class ServerWorld : public IPlayerServerWorld {
public:
    int GetGameMode() const override { return mode; }
    bool PreparePartyAtLogin(CPlayer&, std::int32_t) override { return true; }
    std::int32_t StoreUploadedParty(CParty&) override { return 1; }
    std::string GetWrongVersionText() override { return "wrong version"; }
    void RemovePartyFromWorld(CPlayer&) override { calls.push_back("remove party"); }
    void AddPartyToWorld(CPlayer&) override { calls.push_back("add party"); }
    void SetPaused(bool paused) override { calls.push_back(paused ? "pause" : "unpause"); }
    std::int32_t GetWorldScreen() const override { return 1; }
    std::int32_t GetTickCount() const override { return 5; }
    void LogLine(const std::string& line) override { calls.push_back("log " + line); }

    // The tables below treat 1 as a single-player game and 2 and 3 as network games. Tests write
    // it directly, and GetGameMode hands the new value to the half the next time it asks.
    int mode = 1;
    Lines calls;
};

// Joins one player's server half to a local link and plays the client by hand at the other end.
// Send squeezes raw records and has the half read them before it returns, so the logs can be
// checked right after; TakeFromServer unpacks one answer. The codecs belong to a connection just
// as the half's state does, so a test that starts a new case calls Restart, which renews them
// together.
class OrdersTest : public ::testing::Test {
protected:
    // The order matters: Init sets a player's number to -1 and drops its half, so it comes before
    // SetHalf and SetNumber, and SetLink resets the half, so the in-game state is set after it.
    // Number 3 makes this an ordinary player, not player 0, to whom the party of a single-player
    // game belongs.
    void SetUp() override {
        player_.Init();
        other_.Init();
        player_.SetHalf(&server_);
        clientLink_ = factory_.ConnectLocal();
        std::vector<TRefHandle<CMessageLink>> links;
        factory_.TakeNewLinks(links);
        // This has to be an ASSERT, because the next line reads links[0].
        ASSERT_EQ(links.size(), 1u);
        serverLink_ = links[0];
        player_.SetLink(serverLink_.Get());
        player_.SetNumber(3);
        server_.SetOrderWorld(&orders_);
        server_.SetState(CPlayerServer::kInGame);
    }
    // The half is a member of the fixture, so the player lets go of it while both still exist.
    // Left attached, it would still be held by the player when the members are destroyed.
    void TearDown() override { player_.SetHalf(nullptr); }

    // Returns what Receive says of the message: false for a malformed record, but also when the
    // half closes, as after a zone change. The codec carries its history from one message to the
    // next, so two calls without a Restart between them are two messages of the same connection.
    bool Send(const gw::Bytes& records) {
        const gw::Bytes squeezed = gw::Squeeze(records, toServer_);
        CMemoryStream m;
        // data() of an empty vector may be null, so nothing is written then; the empty message is
        // still sent.
        if (!squeezed.empty())
            m.Write(squeezed.data(), static_cast<int>(squeezed.size()));
        EXPECT_TRUE(clientLink_->Send(m));
        return server_.Receive();
    }
    // A fresh connection state in the given state, with an empty log.
    void Restart(int state) {
        // Both codecs start over together with the half, since the packing and the unpacking side
        // agree only while they have the same messages behind them.
        toServer_.Reset();
        fromServer_.Reset();
        // Messages a closed half left unread, and answers not taken, go.
        CMemoryStream stale;
        // Otherwise the next Receive would take a message left by the case before, packed with a
        // history that has just been thrown away. The same holds for answers in the other
        // direction.
        while (serverLink_->HasData())
            serverLink_->Receive(stale);
        while (clientLink_->HasData())
            clientLink_->Receive(stale);
        // The state is set after Clear, so that the state the case asks for is the one that
        // stands.
        server_.Clear();
        server_.SetState(state);
        orders_.log.clear();
        world_.calls.clear();
    }
    // Takes one message, so a test whose answer is still gathering in the half calls Flush first.
    // Answers have to be taken in the order they were sent, because fromServer_ unpacks each with
    // the history of the earlier ones.
    gw::Bytes TakeFromServer() {
        CMemoryStream m, out;
        EXPECT_TRUE(clientLink_->Receive(m));
        EXPECT_TRUE(UnsqueezeMessage(m, fromServer_, out));
        return gw::Bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    }

    ServerWorld world_;
    RecordingOrderWorld orders_;
    CPlayerServer server_{&world_};
    CLocalLinkFactory factory_;
    TRefHandle<CLocalLink> clientLink_;
    TRefHandle<CMessageLink> serverLink_;
    CPlayer player_;
    // Owner of the foreign units. It gets neither a half nor a link, since it never sends
    // anything.
    CPlayer other_;
    // toServer_ packs what the test sends, fromServer_ unpacks what the half answers.
    CLzCodec toServer_, fromServer_;
};

// A unit's direction is its offset from the group's centroid, cut to length one with the height
// left out. Units at (0,0,5) and (0,6,-5) have their centre at y = 3, so the offsets -3 and 3
// become (0,-1,0) and (0,1,0). An offset of zero stays (0,0,0) and is not divided by its length.
// Record 0x30 is logged as move1 and 0x3a as move2.
TEST_F(OrdersTest, FormationDirections) {
    struct Case {
        const char* what;
        std::uint8_t id;
        // Key and position of each unit put into the world. The keys in the order are listed
        // apart, so that a case can name one unit twice.
        std::vector<std::pair<std::int32_t, Vector3>> units;
        std::vector<std::int32_t> keys;
        Lines expected;
    };
    const std::vector<Case> cases = {
        {"one unit", 0x30, {{1, {4, 4, 0}}}, {1}, {"1: move1 (9,8,1) several=0 flag=1 dir=(0,0,0)"}},
        {"two units about the centroid",
         0x30,
         {{1, {0, 0, 0}}, {2, {2, 0, 0}}},
         {1, 2},
         {"1: move1 (9,8,1) several=1 flag=1 dir=(-1,0,0)", "2: move1 (9,8,1) several=1 flag=1 dir=(1,0,0)"}},
        {"a unit on the centroid, kind 2",
         0x3a,
         {{1, {0, 0, 0}}, {2, {2, 0, 0}}, {3, {1, 0, 0}}},
         {1, 2, 3},
         {"1: move2 (9,8,1) several=1 flag=1 dir=(-1,0,0)", "2: move2 (9,8,1) several=1 flag=1 dir=(1,0,0)",
          "3: move2 (9,8,1) several=1 flag=1 dir=(0,0,0)"}},
        {"heights do not count",
         0x30,
         {{1, {0, 0, 5}}, {2, {0, 6, -5}}},
         {1, 2},
         {"1: move1 (9,8,1) several=1 flag=1 dir=(0,-1,0)", "2: move1 (9,8,1) several=1 flag=1 dir=(0,1,0)"}},
        {"the same unit twice",
         0x30,
         {{1, {3, 3, 0}}},
         {1, 1},
         {"1: move1 (9,8,1) several=1 flag=1 dir=(0,0,0)", "1: move1 (9,8,1) several=1 flag=1 dir=(0,0,0)"}},
        {"no units", 0x30, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingOrderWorld orders;
        // Each case gets a world of its own, so units of earlier cases cannot shift the centroid.
        server_.SetOrderWorld(&orders);
        Restart(CPlayerServer::kInGame);
        for (const auto& [key, position] : c.units)
            orders.AddUnit(key, &player_, position);
        // The flag is sent as 7 and expected back as flag=1: the half passes on whether it is
        // nonzero, not the number itself.
        EXPECT_TRUE(Send(gw::Move(c.id, c.keys, 7, {9, 8, 1})));
        EXPECT_EQ(orders.log, c.expected);
        // The local world ends with this pass of the loop, so the half is pointed back at the
        // fixture's world first.
        server_.SetOrderWorld(&orders_);
    }
}

// The half filters the key list before it looks at the group, so keys that drop out count neither
// for several nor for the centroid. Lack of motivation is no reason to drop out: such a unit
// shapes the formation although it does not move.
TEST_F(OrdersTest, OnlyThePlayersControllableUnitsTakeOrders) {
    orders_.AddUnit(1, &player_, {0, 0, 0});
    // Units 2 and 3 stand far off at (50,50), so that either of them, if it were counted, would
    // move the centroid and change unit 1's direction.
    orders_.AddUnit(2, &other_, {50, 50, 0});
    orders_.AddUnit(3, &player_, {50, 50, 0}).flags = IOrderUnit::kNotControllable;
    orders_.AddUnit(4, &player_, {2, 0, 0}).hasMotivation = false;
    orders_.AddUnit(5, nullptr, {0, 0, 0});
    // The foreign, ownerless, flagged and missing units leave the group; the
    // one without motivation stays in it and ignores the order.
    EXPECT_TRUE(Send(gw::Move(0x30, {2, 1, 3, 99, 4, 5}, 0, {1, 1, 0})));
    // Units 1 and 4 remain, with the centroid at (1,0,0), so unit 1 is sent toward (-1,0,0).
    // Without unit 4 the log would say several=0 and give no direction.
    EXPECT_EQ(orders_.log, (Lines{"1: move1 (1,1,0) several=1 flag=0 dir=(-1,0,0)"}));
    orders_.log.clear();
    // Target 2 is the foreign unit: ownership is asked of the units that take the order, not of
    // the unit aimed at.
    EXPECT_TRUE(Send(gw::TargetObject({1, 2, 5}, 1, 4, 2)));
    EXPECT_EQ(orders_.log, (Lines{"1: target 2 4 1"}));
    orders_.log.clear();
    EXPECT_TRUE(Send(gw::TargetObject({1}, 1, 4, 777)));
    EXPECT_TRUE(orders_.log.empty()) << "a target that cannot be found drops the order";
}

// Ties the two ends together: the bytes the client leaves in its outgoing stream are compared with
// the test writer's record, then fed unchanged to the server half. A change of layout on one side
// alone fails here.
TEST_F(OrdersTest, TheClientsOrderSendersWriteWhatTheServerReads) {
    // The client's move and target orders carry the same bytes as the test
    // writer's records, and the server acts on them for its own unit only.
    orders_.AddUnit(1, &player_, {0, 0, 0});
    orders_.AddUnit(2, &other_, {50, 50, 0});
    CPlayerClient client;
    // Copies the client's outgoing bytes and empties the stream, so that the next sender's record
    // again starts at its first byte.
    const auto take = [&client] {
        CMemoryStream& out = client.GetOutgoing();
        gw::Bytes bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
        out.Resize(0);
        return bytes;
    };
    // The client sends the key -1 along as given. The server finds no unit for it, so the order
    // counts as one for a single unit and is logged with several=0.
    EXPECT_EQ(client.SendMoveOrder({1, -1}, {9, 8, 1}, 1), 1);
    gw::Bytes move = take();
    EXPECT_EQ(move, gw::Move(0x30, {1, -1}, 1, {9, 8, 1}));
    EXPECT_EQ(client.SendAttackMoveOrder({1}, {3, 4, 0}, 0), 1);
    EXPECT_EQ(take(), gw::Move(0x3a, {1}, 0, {3, 4, 0}));
    // The sender takes the target second, while the record writer takes it last; the two calls
    // describe the same order.
    EXPECT_EQ(client.SendTargetOrder({2, 1}, 2, 6, 0), 1);
    gw::Bytes target = take();
    EXPECT_EQ(target, gw::TargetObject({2, 1}, 0, 6, 2));
    EXPECT_TRUE(Send(move));
    EXPECT_TRUE(Send(target));
    // Unit 2 belongs to the other player, so it takes no order itself but may still be the target.
    EXPECT_EQ(orders_.log, (Lines{"1: move1 (9,8,1) several=0 flag=1 dir=(0,0,0)", "1: target 2 6 0"}));
}

// Each case runs one sender three ways: its return value, its bytes against the writer's record,
// and the order the server half draws from those bytes. Units 1 and 2 both belong to the player,
// so a body action has two candidates.
TEST_F(OrdersTest, TheHudOrderSendersWriteTheRecordsTheServerReads) {
    // Each sender's bytes match the test writer's record and the server acts
    // on them for its own unit.
    orders_.AddUnit(1, &player_, {0, 0, 0});
    orders_.AddUnit(2, &player_, {1, 0, 0});
    // Object 60 lies at (1,1,1), which is nearer to unit 2 at (1,0,0) than to unit 1 at (0,0,0).
    // That is why the body action asks unit 2 first and ends with it.
    orders_.objects[60] = {1, 1, 1};
    CPlayerClient client;
    struct Case {
        const char* what;
        // The lambdas hold the client by reference, so it is declared before the table and
        // outlives it.
        std::function<int()> send;
        gw::Bytes record;
        Lines expected;
    };
    // A quick item travels in the same field as a spell, with the top bit set: item 2 becomes
    // 0x80000002, which the log prints as the signed number -2147483646.
    const std::int32_t quick2 = static_cast<std::int32_t>(0x80000002u);
    const std::vector<Case> cases = {
        {"spell at a point",
         [&] {
             return client.SendUseAtPoint(3, 1, {1, 2, 3}, 0);
         },
         gw::ActionAtPoint(3, 1, {1, 2, 3}, 0),
         {"1: act 3 (1,2,3) 0"}},
        {"quick item at a point",
         [&] {
             return client.SendItemAtPoint(2, 1, {4, 5, 6}, 0);
         },
         gw::ActionAtPoint(quick2, 1, {4, 5, 6}, 0),
         {"1: act -2147483646 (4,5,6) 0"}},
        {"spell on an object",
         [&] { return client.SendUseOnObject(7, 1, 60, 0); },
         gw::ActionOnObject(7, 1, 60, 0),
         {"1: act on 7 60 0"}},
        {"quick item on an object",
         [&] { return client.SendItemOnObject(2, 1, 60, 1); },
         gw::ActionOnObject(quick2, 1, 60, 1),
         {"1: act on -2147483646 60 1"}},
        {"weapon choice",
         [&] { return client.SendWeaponChoice(1, 3); },
         gw::UnitByte(0x34, 1, 3),
         {"1: stance 3"}},
        {"movement mode",
         [&] { return client.SendMovementMode(1, 2); },
         gw::UnitByte(0x35, 1, 2),
         {"1: posture 2"}},
        {"initiative on",
         [&] { return client.SendInitiative(1, 1); },
         gw::UnitByte(0x3b, 1, 1),
         {"1: initiative 1"}},
        {"initiative off",
         [&] { return client.SendInitiative(2, 0); },
         gw::UnitByte(0x3b, 2, 0),
         {"2: initiative 0"}},
        {"object action with a quest item",
         [&] { return client.SendObjectAction(1, 60, 0, 77, 1); },
         gw::UseObject({1}, 1, 0, 77, 60),
         {"1: use 60 0 77 1"}},
        {"science on a unit",
         [&] { return client.SendObjectAction(1, 60, 1, -1, 0); },
         gw::UseObject({1}, 0, 1, -1, 60),
         {"1: use 60 1 -1 0"}},
        {"body action",
         [&] {
             return client.SendBodyAction({2, 1}, 60, 1);
         },
         // Neither reaches the body: the server gives the order to the nearer one.
         gw::UseObject({2, 1}, 1, CPlayerClient::kBodyAction, -1, 60),
         {"2: reach?", "2: reach from (1,0,0)?", "1: reach?", "1: reach from (0,0,0)?",
          "2: use 60 101013 -1 1"}},
        {"follow", [&] { return client.SendFollow(1, 2); }, gw::SetTarget(1, 2), {"1: set target 2"}},
        {"stop following",
         [&] { return client.SendFollow(1, -1); },
         gw::SetTarget(1, -1),
         {"1: set target -1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart(CPlayerServer::kInGame);
        EXPECT_EQ(c.send(), 1);
        CMemoryStream& out = client.GetOutgoing();
        const gw::Bytes bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
        // The client lives through all the cases, so its stream is emptied or the next comparison
        // would see this record as well.
        out.Resize(0);
        EXPECT_EQ(bytes, c.record);
        EXPECT_TRUE(Send(bytes));
        EXPECT_EQ(orders_.log, c.expected);
    }
}

// Shows which units each single-unit record accepts. A dead or foreign unit takes none of the
// orders tried on it here; a unit that is not controllable refuses actions and the stance, yet
// still takes a posture. A set-target key is passed on unchecked, so even 60, an object and not a
// unit, reaches the order world. An order that is refused is still a well-formed message, and Send
// returns true for it.
TEST_F(OrdersTest, SingleUnitOrders) {
    struct Case {
        const char* what;
        gw::Bytes record;
        Lines expected;
    };
    orders_.AddUnit(1, &player_, {0, 0, 0});
    orders_.AddUnit(2, &other_);
    orders_.AddUnit(3, &player_).dead = true;
    orders_.AddUnit(4, &player_).flags = IOrderUnit::kNotControllable;
    // Objects are looked up apart from units: 60 can be acted on, while 61 is unknown and drops
    // the order.
    orders_.objects[60] = {1, 1, 1};
    const std::vector<Case> cases = {
        {"act at point", gw::ActionAtPoint(-2147483647, 1, {1, 2, 3}, 1), {"1: act -2147483647 (1,2,3) 1"}},
        {"act at point, foreign", gw::ActionAtPoint(5, 2, {1, 2, 3}, 1), {}},
        {"act at point, dead", gw::ActionAtPoint(5, 3, {1, 2, 3}, 1), {}},
        {"act at point, not controllable", gw::ActionAtPoint(5, 4, {1, 2, 3}, 1), {}},
        {"act on object", gw::ActionOnObject(7, 1, 60, 0), {"1: act on 7 60 0"}},
        {"act on a missing object", gw::ActionOnObject(7, 1, 61, 0), {}},
        {"act on object, foreign", gw::ActionOnObject(7, 2, 60, 0), {}},
        {"stance", gw::UnitByte(0x34, 1, 9), {"1: stance 9"}},
        {"stance, not controllable", gw::UnitByte(0x34, 4, 9), {}},
        {"stance, dead", gw::UnitByte(0x34, 3, 9), {}},
        {"posture, not controllable", gw::UnitByte(0x35, 4, 2), {"4: posture 2"}},
        {"posture, dead", gw::UnitByte(0x35, 3, 2), {}},
        {"posture, foreign", gw::UnitByte(0x35, 2, 2), {}},
        {"initiative", gw::UnitByte(0x3b, 1, 1), {"1: initiative 1"}},
        {"initiative, foreign", gw::UnitByte(0x3b, 2, 1), {}},
        {"set target to a foreign unit", gw::SetTarget(1, 2), {"1: set target 2"}},
        {"set target to no unit: passed on to be refused", gw::SetTarget(1, 60), {"1: set target 60"}},
        {"clear target", gw::SetTarget(1, -1), {"1: set target -1"}},
        {"set target of a foreign unit", gw::SetTarget(2, 1), {}},
        {"ignored value", gw::Record(0x38, {1, 0, 0, 0, 2, 0, 0, 0}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart(CPlayerServer::kInGame);
        EXPECT_TRUE(Send(c.record));
        // An empty expectation means the record was read in full and then ignored, as happens to
        // record 0x38 with its eight bytes.
        EXPECT_EQ(orders_.log, c.expected);
        // Cut anywhere, the record is malformed and orders nothing.
        for (std::size_t cut = 1; cut < c.record.size(); ++cut) {
            // Every cut gets a fresh connection, so that neither unread bytes nor codec history of
            // the refused message reach the next one. Records for foreign or dead units fail here
            // too, since the bytes run out whoever owns the unit.
            Restart(CPlayerServer::kInGame);
            EXPECT_FALSE(
                Send(gw::Bytes(c.record.begin(), c.record.begin() + static_cast<std::ptrdiff_t>(cut))));
            EXPECT_TRUE(orders_.log.empty()) << "cut at " << cut;
        }
    }
}

// A key list may hold up to 256 entries. The count in the record is checked against that limit and
// against the bytes that follow, and a record that fails either check gives no order at all, not
// even for the keys that were present.
TEST_F(OrdersTest, KeyListsBeyondAnySelectionOrTheBytesAreMalformed) {
    orders_.AddUnit(1, &player_);
    // All entries name unit 1, and a repeated key is obeyed each time, so an accepted list leaves
    // 256 lines in the log.
    std::vector<std::int32_t> full(256, 1);
    std::vector<std::int32_t> over(257, 1);
    struct Case {
        const char* what;
        gw::Bytes record;
        bool accepted;
    };
    // The writer's form with a separate count lets the number disagree with the keys written. With
    // a count of 2 and one key, the bytes after that key are taken for the second one, and the
    // record then ends too early.
    const std::vector<Case> cases = {
        {"256 keys", gw::Move(0x30, full, 0, {}), true},
        {"257 keys", gw::Move(0x30, over, 0, {}), false},
        {"negative count", gw::Move(0x30, -1, {}, 0, {}), false},
        {"count beyond the bytes", gw::Move(0x30, 100, {1}, 0, {}), false},
        {"huge count", gw::Move(0x30, 0x7fffffff, {1}, 0, {}), false},
        {"count one short of the bytes", gw::Move(0x30, 2, {1}, 0, {}), false},
        {"use with 257 keys", gw::UseObject(over, 0, 1, 2, 1), false},
        {"target with 257 keys", gw::TargetObject(over, 0, 1, 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart(CPlayerServer::kInGame);
        EXPECT_EQ(Send(c.record), c.accepted);
        EXPECT_EQ(orders_.log.size(), c.accepted ? 256u : 0u);
    }
}

// Candidates are asked from the nearest to the farthest. Each is tested where it stands, then from
// the end of its route, or from its own position again if it has no route, and the first that
// reaches gets the order. If none does, it goes to the nearest after all. A lone candidate is
// given the order without any question.
TEST_F(OrdersTest, GroupUseGoesToTheNearestUnitThatCanReach) {
    struct Unit {
        std::int32_t key;
        Vector3 position;
        bool reachesHere;
        // The answer to the second question, the one put with a position, whether that position is
        // a route's end or the unit's own.
        bool reachesFromRoute;
        bool hasRoute;
    };
    struct Case {
        const char* what;
        std::vector<Unit> units;
        std::vector<std::int32_t> keys;
        Lines expected;
    };
    const std::vector<Case> cases = {
        {"one unit is chosen without tests", {{1, {9, 9, 0}, false, false, false}}, {1}, {"1: use 50 3 4 1"}},
        {"the nearest reaches",
         {{1, {10, 0, 0}, true, false, false}, {2, {1, 0, 0}, true, false, false}},
         {1, 2},
         {"2: reach?", "2: use 50 3 4 1"}},
        {"from the route's end, in tiles of half a unit",
         {{1, {10, 0, 0}, true, false, false}, {2, {1, 0, 0}, false, true, true}},
         {1, 2},
         {"2: reach?", "2: reach from (3,2,0)?", "2: use 50 3 4 1"}},
        {"no route: tested where it stands",
         {{1, {10, 0, 0}, true, false, false}, {2, {1, 0, 0}, false, false, false}},
         {1, 2},
         {"2: reach?", "2: reach from (1,0,0)?", "1: reach?", "1: use 50 3 4 1"}},
        {"none reaches: the first nearest",
         {{1, {10, 0, 0}, false, false, false},
          {2, {1, 0, 0}, false, false, false},
          {3, {5, 0, 0}, false, false, true}},
         {1, 2, 3},
         {"2: reach?", "2: reach from (1,0,0)?", "3: reach?", "3: reach from (3,2,0)?", "1: reach?",
          "1: reach from (10,0,0)?", "2: use 50 3 4 1"}},
        {"a tie goes to the first listed",
         {{1, {0, 2, 0}, true, false, false}, {2, {2, 0, 0}, true, false, false}},
         {2, 1},
         {"2: reach?", "2: use 50 3 4 1"}},
        {"foreign units are no candidates",
         {{1, {1, 0, 0}, true, false, false}},
         {1, 9},
         {"1: use 50 3 4 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingOrderWorld orders;
        orders.objects[50] = {0, 0, 0};
        // The foreign unit stands on the target itself, so it would win every case that names it
        // if it were a candidate. With it left out, the last case has one unit, which is chosen
        // without tests.
        orders.AddUnit(9, &other_, {0, 0, 0});
        for (const Unit& u : c.units) {
            auto& unit = orders.AddUnit(u.key, &player_, u.position);
            unit.reachesFromHere = u.reachesHere;
            unit.reachesFromRouteEnd = u.reachesFromRoute;
            // The route ends at tile (6,4); at half a unit to the tile that is the point (3,2,0)
            // seen in the log.
            if (u.hasRoute)
                orders.routeEnds[u.key] = {6, 4};
        }
        server_.SetOrderWorld(&orders);
        Restart(CPlayerServer::kInGame);
        EXPECT_TRUE(Send(gw::UseObject(c.keys, 1, 3, 4, 50)));
        EXPECT_EQ(orders.log, c.expected);
        orders.log.clear();
        // Object 51 does not exist. No Restart is needed, as this is simply the next message of
        // the same connection.
        EXPECT_TRUE(Send(gw::UseObject(c.keys, 1, 3, 4, 51)));
        EXPECT_TRUE(orders.log.empty()) << "a missing target drops the order";
        server_.SetOrderWorld(&orders_);
    }
}

// In state 0 an order is read and dropped, not kept for later, so the message is accepted and the
// log stays empty. State 3 is the one a zone change leaves behind; there Receive fails and nothing
// is ordered. In the other states tried the order goes through.
TEST_F(OrdersTest, OrdersWaitForTheLoginAndStopWithTheConnection) {
    orders_.AddUnit(1, &player_);
    struct Case {
        int state;
        bool accepted;
        std::size_t orders;
    };
    const std::vector<Case> cases = {{0, true, 0}, {1, true, 1}, {2, true, 1}, {3, false, 0}, {4, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Restart(c.state);
        EXPECT_EQ(Send(gw::UnitByte(0x34, 1, 2)), c.accepted);
        EXPECT_EQ(orders_.log.size(), c.orders);
    }
}

// A zone is taken only if the campaign lists its name, whether the name comes from the record or
// from the exit that the record points to. Paths, separators, empty names and exit numbers outside
// the list all end in a refusal that leaves the state as it was. The answer differs by mode: a
// network game sends the party before the zone record, a single-player game logs "preset" and
// sends the zone record alone.
TEST_F(OrdersTest, ZoneRecordsNameOnlyCampaignZones) {
    orders_.campaign = {"gz02", "gz03"};
    // Each exit holds a zone name and an entry number. Exit 0 is good, exit 1 names a path, and
    // exit 2 names a zone the campaign does not have.
    orders_.exits = {{"gz03", 2}, {"../saves/x", 1}, {"gz77", 0}};
    struct Case {
        const char* what;
        int mode;
        int number;
        int state;
        gw::Bytes record;
        // False for a refused record and for a successful change alike, because both stop the
        // receive; stateAfter tells them apart, 3 for a change and 1 for a refusal.
        bool accepted;
        int stateAfter;
        // The zone the half is expected to head for; empty when no change should take place.
        std::string zone;
        Lines orders;
    };
    // A single-player game has one party, player 0's: another player may not
    // take it elsewhere, nor store its own party as the game's.
    const std::vector<Case> cases = {
        {"single player", 1, 0, 1, gw::ChangeZoneRequest("gz02", 4), false, 3, "gz02", {"preset"}},
        {"change zone, network", 2, 3, 1, gw::ChangeZoneRequest("gz02", 4), false, 3, "gz02", {}},
        {"zone exit", 1, 0, 1, gw::UseZoneExit(0), false, 3, "gz03", {"preset"}},
        {"zone exit, network", 2, 3, 1, gw::UseZoneExit(0), false, 3, "gz03", {}},
        {"another player's change", 1, 3, 1, gw::ChangeZoneRequest("gz02", 4), false, 1, "", {}},
        {"another player's exit", 1, 1, 1, gw::UseZoneExit(0), false, 1, "", {}},
        {"exit beyond the list", 1, 0, 1, gw::UseZoneExit(3), false, 1, "", {}},
        {"negative exit", 1, 0, 1, gw::UseZoneExit(-1), false, 1, "", {}},
        {"exit to a path", 1, 0, 1, gw::UseZoneExit(1), false, 1, "", {}},
        {"exit outside the campaign", 1, 0, 1, gw::UseZoneExit(2), false, 1, "", {}},
        {"a path", 1, 0, 1, gw::ChangeZoneRequest("../gz02", 4), false, 1, "", {}},
        {"a separator", 1, 0, 1, gw::ChangeZoneRequest("maps/gz02", 4), false, 1, "", {}},
        {"not of the campaign", 1, 0, 1, gw::ChangeZoneRequest("gz04", 4), false, 1, "", {}},
        {"empty", 1, 0, 1, gw::ChangeZoneRequest("", 4), false, 1, "", {}},
        {"withdrawn: nothing happens", 1, 0, 2, gw::ChangeZoneRequest("gz02", 4), true, 2, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world_.mode = c.mode;
        player_.SetNumber(c.number);
        Restart(c.state);
        // The party outlives Restart, and a network case gives its hero another id, so a hero with
        // the starting id is put in again for each case.
        player_.GetParty().GetHeroes().clear();
        player_.GetParty().GetHeroes().emplace_back().unitId = 1000000013;
        // A zone change stops the receive with the half closed.
        EXPECT_EQ(Send(c.record), c.accepted);
        EXPECT_EQ(server_.GetState(), c.stateAfter);
        // A refused record leaves the target of an earlier change.
        if (!c.zone.empty()) {
            EXPECT_EQ(server_.GetTargetZone(), c.zone);
        }
        EXPECT_EQ(orders_.log, c.orders);
        if (!c.zone.empty()) {
            // No Flush is needed here: the half sends its answer itself when it changes the zone.
            const gw::Bytes got = TakeFromServer();
            CMemoryStream in;
            in.Write(got.data(), static_cast<int>(got.size()));
            in.Seek(0);
            if (c.mode == 2) {
                // The lone hero travels under the fixed id, and the party says so.
                EXPECT_EQ(player_.GetParty().GetHeroes()[0].unitId, 1000011214);
                EXPECT_EQ(in.ReadUInt8(), 0x80);
                CMemoryStream block;
                ASSERT_TRUE(in.ReadBlock(block));
                block.Seek(0);
                CParty sent;
                sent.Init();
                ASSERT_TRUE(sent.Read(block, true));
                ASSERT_EQ(sent.GetHeroes().size(), 1u);
                EXPECT_EQ(sent.GetHeroes()[0].unitId, 1000011214);
            }
            // What is left after the party block. In a single-player case nothing has been read
            // yet, so this is the whole message.
            const gw::Bytes rest(got.begin() + in.GetPosition(), got.end());
            // An exit supplies its own entry number, 2 for gz03, while a direct request brings the
            // 4 written in the record.
            EXPECT_EQ(rest, gw::ZoneChange(c.zone, c.zone == "gz03" ? 2 : 4));
        } else if (c.number != 0) {
            // The refusal says why, and nothing of the party moved.
            const std::string why = "log Player " + std::to_string(c.number) +
                                    " may not change the zone: the party of the game is player 0's";
            EXPECT_NE(std::find(world_.calls.begin(), world_.calls.end(), why), world_.calls.end());
            EXPECT_EQ(player_.GetParty().GetHeroes()[0].unitId, 1000000013);
        }
    }
    world_.mode = 1;
    player_.SetNumber(3);
}

// With the leader lost, a request for a zone change is answered by the party's defeat in zone
// types 1 and 3 of a single-player game, and the half stays in state 1. In zone type 2 the change
// goes ahead as usual.
TEST_F(OrdersTest, ALostLeaderEndsTheGameInsteadOfTheZoneChange) {
    orders_.campaign = {"gz02"};
    orders_.leaderLost = true;
    // The single-player game's party is player 0's.
    player_.SetNumber(0);
    struct Case {
        int zoneType;
        int mode;
        int stateAfter;
        Lines orders;
    };
    // Without heroes a network game's defeat leaves the world nothing to do.
    const std::vector<Case> cases = {
        {1, 1, 1, {}},
        {3, 1, 1, {}},
        {2, 1, 3, {"preset"}},
        {1, 2, 3, {}},
    };
    for (const Case& c : cases) {
        // Packs both values into one number: 31 means zone type 3 in mode 1.
        SCOPED_TRACE(c.zoneType * 10 + c.mode);
        orders_.zoneType = c.zoneType;
        world_.mode = c.mode;
        Restart(CPlayerServer::kInGame);
        // The result is left unread; the state and the log below tell what became of the request.
        Send(gw::ChangeZoneRequest("gz02", 0));
        EXPECT_EQ(server_.GetState(), c.stateAfter);
        EXPECT_EQ(orders_.log, c.orders);
        // Outside network games the defeat is the end of the game: 0x09.
        if (c.mode == 1 && c.stateAfter == 1) {
            // The defeat leaves its record in the outgoing stream, so it has to be flushed before
            // it can be taken.
            server_.Flush();
            const gw::Bytes got = TakeFromServer();
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got[0], 0x09);
        }
    }
    world_.mode = 1;
    player_.SetNumber(3);
}

TEST_F(OrdersTest, ADefeatedLoneHeroComesBackUnderANewId) {
    struct Case {
        const char* what;
        int mode;
        std::int32_t heroId;
        bool unitExists;
        std::int32_t money;
        float deathCost;
        std::vector<std::int32_t> used;
        std::int32_t newId;
        std::int32_t moneyAfter;
    };
    const std::vector<Case> cases = {
        {"single player, unit there", 1, 70, true, 100, 0.5f, {}, 70, 100},
        {"single player, unit gone", 1, 70, false, 100, 0.5f, {}, 70, 100},
        {"network, a million on", 2, 70, true, 1000, 0.25f, {}, 1000070, 750},
        {"network, past used ids", 2, 70, false, 1001, 0.5f, {1000070, 1000071}, 1000072, 501},
        {"network, id already high", 3, 1001000005, true, 10, 0.0f, {}, 1001000005, 10},
        {"network, a cost beyond the money", 2, 70, true, 10, 7.0f, {}, 1000070, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world_.mode = c.mode;
        // A new world drops the units, used ids and log of the case before, so the settings of
        // this case have to come after it.
        orders_ = RecordingOrderWorld();
        server_.SetOrderWorld(&orders_);
        orders_.deathCost = c.deathCost;
        orders_.usedIds.insert(c.used.begin(), c.used.end());
        if (c.unitExists)
            orders_.AddUnit(c.heroId, &player_);
        Restart(CPlayerServer::kInGame);
        player_.GetParty().Clear(true);
        player_.GetParty().AddHero("hero", "warrior", "Ana")->unitId = c.heroId;
        player_.GetParty().SetMoney(c.money);
        // Set after Restart, which clears the half. The network cases expect the party to be
        // removed from the world and added again, so it has to count as being there.
        server_.SetPartyInWorld(true);

        server_.OnPartyDefeated();
        server_.Flush();
        CMemoryStream in;
        const gw::Bytes got = TakeFromServer();
        in.Write(got.data(), static_cast<int>(got.size()));
        in.Seek(0);
        EXPECT_EQ(player_.GetParty().GetHeroes()[0].unitId, c.newId);
        EXPECT_EQ(player_.GetParty().GetMoney(), c.moneyAfter);
        // The message is read front to back in the order the half wrote it: the end of the game if
        // single-player, then the unit's record if the unit exists, then the party if it is a
        // network game.
        if (c.mode == 1) {
            EXPECT_EQ(in.ReadUInt8(), 0x09);
            EXPECT_TRUE(world_.calls.empty());
            EXPECT_TRUE(orders_.log.empty());
        } else {
            // The world is told the old id, under which the unit still stands, and the sum the
            // party lost.
            EXPECT_EQ(orders_.log, (Lines{"defeated " + std::to_string(c.heroId) + " " +
                                          std::to_string(c.money - c.moneyAfter)}));
            EXPECT_EQ(world_.calls, (Lines{"remove party", "add party"}));
            EXPECT_FLOAT_EQ(server_.GetViewZ(), -1313.0f);
            EXPECT_TRUE(server_.IsPartyInWorld());
        }
        // Written for an existing unit only, and under the id it had before the defeat.
        if (c.unitExists) {
            EXPECT_EQ(in.ReadUInt8(), 0x0b);
            EXPECT_EQ(in.ReadInt32(), c.heroId);
            EXPECT_EQ(in.ReadInt32(), 255);
        }
        if (c.mode != 1) {
            // The carried objects stay at the old unit; the party goes
            // again, carrying the hero's new id.
            EXPECT_EQ(in.ReadUInt8(), 0x17);
            EXPECT_EQ(in.ReadUInt8(), 0x80);
            CMemoryStream block;
            ASSERT_TRUE(in.ReadBlock(block));
            block.Seek(0);
            CParty sent;
            sent.Init();
            ASSERT_TRUE(sent.Read(block, true));
            ASSERT_EQ(sent.GetHeroes().size(), 1u);
            EXPECT_EQ(sent.GetHeroes()[0].unitId, c.newId);
            EXPECT_EQ(sent.GetMoney(), c.moneyAfter);
        }
        // Nothing may be left over: any further record in the message would fail here.
        EXPECT_EQ(in.GetPosition(), static_cast<int>(got.size()));
    }
    world_.mode = 1;
}

// Supplies real units for the test below, which needs objects with keys of its own choosing.
class HeroUnits : public CBaseManager {
public:
    CBaseObject* CreateInstant(int) override { return new CUnit; }
    const char* GetClassName() const override { return "HeroUnits"; }
    int GetClassCode() const override { return 906; }
};

// The fall and its consequence are two steps. OnOwnHeroFallen merely notes the event if the unit
// is the party's hero, and HandleFallenHero later turns the note into the defeat and clears it, so
// a second call finds nothing to do.
TEST_F(OrdersTest, AFallenOwnHeroDefeatsThePartyInThePlayersNextStep) {
    HeroUnits units;
    // Key 70 is also the hero's unit id in the party, and that match is what makes this unit the
    // player's own hero; 71 matches no hero.
    auto* hero = static_cast<CUnit*>(units.RegisterInstant(50, 70));
    auto* other = static_cast<CUnit*>(units.RegisterInstant(50, 71));
    ASSERT_TRUE(hero && other);
    world_.mode = 1;
    orders_.AddUnit(70, &player_);
    Restart(CPlayerServer::kInGame);
    player_.GetParty().Clear(true);
    player_.GetParty().AddHero("hero", "warrior", "Ana")->unitId = 70;
    EXPECT_TRUE(player_.IsOwnHero(*hero));
    EXPECT_FALSE(player_.IsOwnHero(*other));

    // Another unit's fall is the unit's own affair.
    player_.OnOwnHeroFallen(*other);
    EXPECT_FALSE(player_.HandleFallenHero());
    // The hero's fall waits for the player's step, then ends the game once.
    player_.OnOwnHeroFallen(*hero);
    // The outgoing stream is still empty, which shows that the fall alone sends nothing.
    EXPECT_EQ(server_.GetOutgoing().GetSize(), 0);
    EXPECT_TRUE(player_.HandleFallenHero());
    EXPECT_FALSE(player_.HandleFallenHero());
    server_.Flush();
    const gw::Bytes got = TakeFromServer();
    CMemoryStream in;
    in.Write(got.data(), static_cast<int>(got.size()));
    in.Seek(0);
    EXPECT_EQ(in.ReadUInt8(), 0x09);
    EXPECT_EQ(in.ReadUInt8(), 0x0b);
    EXPECT_EQ(in.ReadInt32(), 70);
    EXPECT_EQ(in.ReadInt32(), 255);
    EXPECT_EQ(in.GetPosition(), static_cast<int>(got.size()));
    // A party without heroes names no unit its own.
    player_.GetParty().Clear(true);
    EXPECT_FALSE(player_.IsOwnHero(*hero));
    hero->Done();
    other->Done();
}

// The shared generator is copied before the call, so the copy yields the very word SendParty is
// about to draw. Another draw from the shared generator ahead of the countdown would break the
// match.
TEST_F(OrdersTest, SendingThePartyDrawsTheResendCountdown) {
    // 900 + word mod 901: every draw lies in 900..1800 and follows the table.
    for (int i = 0; i < 50; ++i) {
        CRandom before = SharedRandom();
        server_.SendParty();
        const std::uint32_t word = IsaacNextRandom(before);
        // The remainder runs from 0 to 900: a word of 901 gives 900 ticks, and 1801 gives the
        // longest wait, 1800.
        EXPECT_EQ(server_.GetPartyResendCountdown(), 900 + static_cast<std::int32_t>(word % 901u));
        EXPECT_GE(server_.GetPartyResendCountdown(), 900);
        EXPECT_LE(server_.GetPartyResendCountdown(), 1800);
    }
}

// A name counts only with its closing zero byte. The 3 in the log is the number of the player who
// reported the briefing. A name of 300 characters is refused even though the record is complete.
TEST_F(OrdersTest, BriefingNamesPassOnlyWhenReadWhole) {
    EXPECT_TRUE(Send(gw::BriefingCompleted("brief01")));
    EXPECT_EQ(orders_.log, (Lines{"briefing 3 brief01"}));
    const gw::Bytes whole = gw::BriefingCompleted("brief01");
    // Cut short, even by its zero byte only, it names another briefing.
    for (std::size_t cut = 1; cut < whole.size(); ++cut) {
        Restart(CPlayerServer::kInGame);
        EXPECT_FALSE(Send(gw::Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut))));
        EXPECT_TRUE(orders_.log.empty()) << cut;
    }
    Restart(CPlayerServer::kInGame);
    EXPECT_FALSE(Send(gw::BriefingCompleted(std::string(300, 'b'))));
    EXPECT_TRUE(orders_.log.empty());
}

// The leader is recognised by the id of the party's hero. That check applies only in a network
// game with a session, and only to a pause: going on again is open to everybody. An ignored pause
// is still a valid message, so Send returns true throughout.
TEST_F(OrdersTest, OnlyTheSessionLeaderPauses) {
    struct Case {
        const char* what;
        int mode;
        bool session;
        std::int32_t hero;
        std::uint8_t paused;
        Lines world;
        Lines orders;
    };
    const std::vector<Case> cases = {
        {"leader pauses", 2, true, 1000000013, 1, {"pause"}, {"leader paused 1000000013"}},
        {"another player's pause is ignored", 2, true, 1000000014, 1, {}, {}},
        {"anyone goes on", 2, true, 1000000014, 0, {"unpause"}, {}},
        {"no session", 2, false, 1000000014, 1, {"pause"}, {}},
        {"single player", 1, true, 1000000014, 1, {"pause"}, {}},
    };
    orders_.leader = 1000000013;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world_.mode = c.mode;
        orders_.hasSession = c.session;
        Restart(CPlayerServer::kInGame);
        // The fixture's party persists from case to case, so the sender's hero is replaced each
        // time.
        player_.GetParty().GetHeroes().clear();
        player_.GetParty().GetHeroes().emplace_back().unitId = c.hero;
        EXPECT_TRUE(Send(gw::Pause(c.paused)));
        EXPECT_EQ(world_.calls, c.world);
        EXPECT_EQ(orders_.log, c.orders);
    }
    world_.mode = 1;
}

} // namespace
