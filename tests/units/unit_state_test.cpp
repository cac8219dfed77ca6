// A server unit's state reaches a client unit through the real delta stream.
#include <cmath>

#include <gtest/gtest.h>

#include "foundation/error_report.h"
#include "units/unit.h"
#include "units/unit_fixtures.h"
#include "writers/unit_writer.h"

namespace {

using namespace unittest;

// Holds a server unit and a client unit, each with its own manager, world and recording half, and
// carries state between them as bytes. Tests change the server unit, call Create or Update, and
// compare the client. The read helpers return true only if ReadState succeeds and also uses the
// message to its last byte, so a block that reads too little fails as well.
class UnitStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = SetFatalHandler(ThrowingFatalHandler);
        server_ = MakeUnit(serverUnits_);
        // The halves are members of the fixture, so it takes a reference of its own before a unit
        // gets hold of them.
        serverHalf_.AddRef();
        server_->SetUnitHalf(&serverHalf_);
        client_ = MakeUnit(clientUnits_);
        clientHalf_.AddRef();
        client_->SetUnitHalf(&clientHalf_);
        // Marks this world as the client side and gives it the one player that its units may be
        // attached to.
        clientWorld_.server = false;
        clientWorld_.local = &local_;
        // Both ends start from a reset baseline, so the first stream is written and read against
        // the same state.
        server_->ResetStateBaseline();
        client_->ResetStateBaseline();
    }
    void TearDown() override {
        // Items and players go first, since the units point at objects owned by the fixture or by
        // the test. The fatal handler is put back last, so it still covers the whole teardown.
        for (CUnit* u : {server_, client_}) {
            u->RemoveAllItems();
            u->SetPlayer(nullptr);
            u->Release();
            u->Done();
        }
        SetFatalHandler(previous_);
    }

    // Copies the server's creation stream into a message of its own and rewinds it, so the client
    // starts at byte 0. PrepareStateUpdate has to run first, to bring the stream up to date with
    // the changes made by the test.
    bool Create() {
        CMemoryStream msg;
        server_->PrepareStateUpdate();
        CMemoryStream& creation = server_->GetStateSet().GetCreationStream();
        msg.Write(creation.GetBuffer(), creation.GetSize());
        msg.Seek(0);
        return client_->ReadState(false, msg) && msg.GetPosition() == msg.GetSize();
    }
    // Sends only what changed since the last send. The message opens with the unit's key, which
    // has to be read off before ReadState gets the rest.
    bool Update() {
        CMemoryStream msg;
        server_->WriteUpdateMessage(msg);
        msg.Seek(0);
        if (msg.ReadInt32() != server_->GetKey())
            return false;
        return client_->ReadState(true, msg) && msg.GetPosition() == msg.GetSize();
    }
    // Feeds hand-built bytes to the client, bypassing the server unit, so that damaged or invalid
    // blocks can be tried.
    bool ReadBytes(const std::vector<std::uint8_t>& bytes, bool update) {
        CMemoryStream msg;
        msg.Write(bytes.data(), static_cast<int>(bytes.size()));
        msg.Seek(0);
        return client_->ReadState(update, msg) && msg.GetPosition() == msg.GetSize();
    }

    // Compares the two units field by field, allowing for the values that change on the way by
    // design. The animation mode is left out because it can arrive as another number; tests check
    // it themselves.
    void ExpectFollows() {
        EXPECT_EQ(client_->GetPackedStats().ToImage(), server_->GetPackedStats().ToImage());
        EXPECT_EQ(client_->GetPosture(), server_->GetPosture());
        EXPECT_EQ(client_->GetRequestedPosture(), server_->GetRequestedPosture());
        EXPECT_EQ(client_->GetCurrentWeapon(), server_->GetCurrentWeapon());
        // The client's wanted weapon follows the server's current one, not the server's wanted
        // one.
        EXPECT_EQ(client_->GetWantedWeapon(), server_->GetCurrentWeapon());
        EXPECT_EQ(client_->GetAnimationA(), server_->GetAnimationA());
        EXPECT_EQ(client_->GetAnimationB(), server_->GetAnimationB());
        EXPECT_EQ(client_->GetAnimationByte(), server_->GetAnimationByte());
        // In mode 1 the client's animation starts a tick earlier, so 7000 on the server is 6999
        // here.
        EXPECT_EQ(client_->GetAnimationStart(),
                  server_->GetAnimationStart() - (server_->GetAnimationMode() == 1 ? 1 : 0));
        EXPECT_EQ(client_->IsDead(), server_->IsDead());
        EXPECT_EQ(client_->IsMoving(), server_->IsMoving());
        EXPECT_STREQ(client_->GetName(), server_->GetName());
        // Only enemy sides within the target mask are sent: 0xFF under a mask of 0x0F arrives as
        // 0x0F.
        EXPECT_EQ(client_->GetEnemySides(), server_->GetEnemySides() & server_->GetTargetMask());
        EXPECT_EQ(client_->GetSide(), server_->GetSide());
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(client_->GetDetectionMargins()[i], server_->GetDetectionMargins()[i]);
        EXPECT_EQ(client_->GetInitiativeMode(), server_->GetInitiativeMode());
        // The route's motion: exact but for the coded start point and heading.
        const MotionHeader& sh = serverHalf_.route.GetHeader();
        const MotionHeader& ch = clientHalf_.route.GetHeader();
        EXPECT_EQ(ch.type, sh.type);
        // The same one-tick shift as for the animation start, but it depends on the hold value
        // being 1.
        EXPECT_EQ(ch.startTick, sh.startTick - (server_->GetAnimationHold() == 1 ? 1 : 0));
        EXPECT_NEAR(ch.startX, sh.startX, 0.01f);
        EXPECT_NEAR(ch.startY, sh.startY, 0.01f);
        EXPECT_NEAR(ch.startHeading, sh.startHeading, 0.001f);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ch.param[i], sh.param[i]);
        EXPECT_TRUE(clientHalf_.route.GetMotionPoints() == serverHalf_.route.GetMotionPoints());
    }

    UnitManager serverUnits_;
    UnitManager clientUnits_;
    FakeUnitWorld serverWorld_;
    FakeUnitWorld clientWorld_;
    // Declared after the managers and worlds they point to, so they are built later and destroyed
    // earlier.
    UnitWorldScope serverScope_{&serverUnits_, &serverWorld_};
    UnitWorldScope clientScope_{&clientUnits_, &clientWorld_};
    RecordingHalf serverHalf_{62};
    RecordingHalf clientHalf_{61};
    CUnit* server_ = nullptr;
    CUnit* client_ = nullptr;
    FakePlayer local_{1, 41};
    FakeItem sword_{101, 0x00010002u};
    FakeItem bow_{102, 0x00020003u};
    FakeItem helmet_{103, 0x00030001u, 0};
    FakeItem boots_{104, 0x00040001u, 5};
    FatalHandler previous_ = nullptr;
};

TEST_F(UnitStateTest, EveryBlockReachesTheClientFieldByField) {
    PackedUnitStats& stats = server_->GetPackedStats();
    stats.experience = 1234;
    stats.speed = 40;
    stats.gait[2] = 100;
    for (int i = 0; i < kHitLocations; ++i) {
        stats.locations[i].hitPoints = static_cast<std::int16_t>(10 + i);
        stats.locations[i].maximum = 20;
    }
    // The stats were changed through a reference, which the unit cannot notice, so block 4 is
    // marked by hand.
    server_->MarkChanged(4);
    server_->AddWeapon(&sword_);
    server_->AddWeapon(&bow_);
    server_->EquipArmor(&helmet_);
    server_->EquipArmor(&boots_);
    server_->SetPosture(3, 1);
    server_->SetCurrentWeapon(1);
    server_->SetAnimationMode(5);
    server_->SetAnimationHold(2);
    server_->SetMoving(true);
    server_->SetAnimationState(7, 8, 5000, 3);
    server_->SetName("Hilda");
    server_->MarkChanged(9);
    // Positions count half as much as path points: x = 5.0 is point 10 and y = 4.0 is point 8,
    // where the path below begins.
    serverHalf_.route.SetStanding(Vector3{5.0f, 4.0f, 0.0f}, Vector3{1.0f, 0.0f, 0.0f}, 300);
    for (int x = 10; x <= 12; ++x) {
        PathPoint p;
        p.x = std::int16_t(x);
        p.y = 8;
        p.speed = 512;
        serverHalf_.route.GetMotionPoints().PushTail(p);
    }
    serverHalf_.route.SetMoveTarget(12.5f, 8.5f);
    // The plan is derived from the route and the stats, so it is rebuilt once both are complete.
    server_->RebuildMotionPlan();
    server_->SetSide(9);
    // These two differ on purpose, so that sending the sides without the mask would be caught.
    server_->SetEnemySides(0xFFu);
    server_->SetTargetMask(0x0Fu);
    const float margins[5] = {0.25f, 1.5f, 2.0f, 3.0f, 0.75f};
    server_->SetDetectionMargins(margins);
    server_->SetInitiativeMode(0);
    ASSERT_TRUE(Create());
    ExpectFollows();
    EXPECT_EQ(client_->GetAnimationMode(), -3) << "mode 5 arrives as -3";
    EXPECT_EQ(client_->GetAnimationHold(), 2);
    EXPECT_TRUE(client_->IsMoving());
    // Each look is the item's second value at its slot, and an empty slot is 0xFFFFFFFF. The
    // helmet and the boots land in armour slots 0 and 5, their third constructor value.
    EXPECT_EQ(clientHalf_.weaponLook,
              (std::vector<std::uint32_t>{0x00010002u, 0x00020003u, 0xFFFFFFFFu, 0xFFFFFFFFu}));
    EXPECT_EQ(clientHalf_.armorLook,
              (std::vector<std::uint32_t>{0x00030001u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                          0x00040001u, 0xFFFFFFFFu}));
    EXPECT_EQ(clientHalf_.selected.back(), 1);
    EXPECT_EQ(clientHalf_.wounds, 1) << "a creation refreshes the wounds";
    EXPECT_TRUE(clientHalf_.reactions.empty()) << "and shows no hit reactions";
    // The client rebuilt the unit's plan from the route: a segment a point.
    EXPECT_EQ(client_->GetMotionPlan().plan.GetSegments().size(), 3u);

    // Updates: the helmet hidden, animation mode 1, another name.
    server_->SetHelmetVisible(false);
    server_->SetAnimationMode(1);
    // A start of 7000 together with mode 1 lets ExpectFollows and the check below see the one-tick
    // shift.
    server_->SetAnimationState(1, 2, 7000, 9);
    server_->SetDead(true);
    ASSERT_TRUE(Update());
    ExpectFollows();
    EXPECT_EQ(client_->GetAnimationStart(), 6999) << "mode 1 starts a tick earlier";
    EXPECT_EQ(clientHalf_.armorLook[0], 0xFFFFFFFFu) << "the hidden helmet arrives as -1";
    EXPECT_EQ(clientHalf_.armorLook[5], 0x00040001u);
    EXPECT_EQ(server_->GetArmor(0), &helmet_) << "the helmet stays in its slot";
    EXPECT_TRUE(client_->IsDead());
}

// A walking unit's predicted position follows its motion plan; the client
// rebuilds the plan from block 10 and predicts the same walk.
TEST_F(UnitStateTest, TheClientPredictsTheServersWalkFromBlockTen) {
    PackedUnitStats& stats = server_->GetPackedStats();
    stats.speed = 40;
    // Set for gait 0 to go with posture 0. Without a speed the plan would not move, which the
    // ASSERT on moveSpeed below rules out before the walk is compared.
    stats.gait[0] = 10;
    server_->MarkChanged(4);
    server_->SetPosture(0, 0);
    server_->SetLocalPosition(Vector3{5.0f, 4.0f, 3.0f});
    // The client stands at another height on purpose: prediction must move x and y only and keep
    // each unit's own z.
    client_->SetLocalPosition(Vector3{5.0f, 4.0f, 1.5f});
    CRoute& route = serverHalf_.route;
    const std::int32_t start = 300;
    route.SetStanding(server_->GetLocalPosition(), Vector3{1.0f, 0.0f, 0.0f}, start);
    for (int x = 11; x <= 24; ++x) {
        PathPoint p;
        p.x = std::int16_t(x);
        // Straight on to x = 17, then diagonal: x = 18 gives y = 9 and x = 24 gives y = 15.
        p.y = std::int16_t(x < 18 ? 8 : 8 + (x - 17));
        p.speed = kFullPointSpeed;
        route.GetMotionPoints().PushTail(p);
    }
    route.SetMoveTarget(24.5f, 15.5f);
    server_->RebuildMotionPlan();
    ASSERT_GT(server_->GetMotionPlan().moveSpeed, 0.0f);
    ASSERT_TRUE(Create());
    ASSERT_EQ(clientHalf_.route.GetType(), kMotionMove) << "the client half keeps the route copy";

    // Before the start the unit is at the start; at every tick of the walk
    // the client agrees with the server within 0.01 (0.02 tiles), each at
    // its own height, and the walk ends near the last point.
    Vector3 first = server_->PredictPosition(float(start - 50));
    EXPECT_NEAR(first.x, 5.0f, 0.01f);
    EXPECT_NEAR(first.y, 4.0f, 0.01f);
    float travelled = 0.0f;
    Vector3 previous = first;
    for (std::int32_t t = start; t <= start + 400; ++t) {
        const Vector3 s = server_->PredictPosition(float(t));
        const Vector3 c = client_->PredictPosition(float(t));
        ASSERT_NEAR(c.x, s.x, 0.01f) << t;
        ASSERT_NEAR(c.y, s.y, 0.01f) << t;
        ASSERT_EQ(s.z, 3.0f) << t;
        ASSERT_EQ(c.z, 1.5f) << t;
        // Sums the steps between ticks. The path is about 7 * 0.5 along the straight and 7 * 0.71
        // along the diagonal, some 8.4 in all, so passing 8 takes nearly the whole walk.
        travelled += std::hypot(s.x - previous.x, s.y - previous.y);
        previous = s;
    }
    EXPECT_GT(travelled, 8.0f) << "the prediction walked the route";
    // Point 24, 15 halved is 12.0, 7.5; the tolerance leaves room for the target at the middle of
    // the point, 12.25, 7.75.
    EXPECT_NEAR(previous.x, 12.0f, 0.5f);
    EXPECT_NEAR(previous.y, 7.5f, 0.5f);
    // Rounded to the nearest tick.
    const Vector3 mid = server_->PredictPosition(float(start + 40));
    // 40.4 rounds to tick 40, so both calls must give exactly the same position.
    const Vector3 near = server_->PredictPosition(float(start) + 40.4f);
    EXPECT_EQ(mid.x, near.x);
    EXPECT_EQ(mid.y, near.y);
}

// The first row is a unit that does walk, and the other still rows each change one condition from
// it. Tick 360 is 60 ticks after the start, long enough to have moved more than 1.0 along the
// path.
TEST_F(UnitStateTest, PredictionStaysPutUnlessAliveWalkingAndFree) {
    PackedUnitStats& stats = server_->GetPackedStats();
    stats.speed = 40;
    stats.gait[0] = 10;
    server_->SetPosture(0, 0);
    const Vector3 here{5.0f, 4.0f, 2.0f};
    struct Case {
        const char* what;
        std::int32_t type; // of the route
        bool keepFlag;
        bool dead;
        bool half;
        float time;
        bool moves;
    } cases[] = {
        {"walking", kMotionMove, false, false, true, 360.0f, true},
        {"standing route", kMotionStand, false, false, true, 360.0f, false},
        {"turning route", kMotionTurn, false, false, true, 360.0f, false},
        {"kept on its place", kMotionMove, true, false, true, 360.0f, false},
        {"dead", kMotionMove, false, true, true, 360.0f, false},
        {"no half", kMotionMove, false, false, false, 360.0f, false},
        {"time not a number", kMotionMove, false, false, true, std::nanf(""), false},
        {"time past every tick", kMotionMove, false, false, true, 1.0e30f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server_->SetLocalPosition(here);
        server_->SetDead(c.dead);
        server_->SetFlags(c.keepFlag ? server_->GetFlags() | kUnitKeepPosition
                                     : server_->GetFlags() & ~kUnitKeepPosition);
        server_->SetUnitHalf(c.half ? static_cast<CUnitSpecific*>(&serverHalf_) : nullptr);
        CRoute& route = serverHalf_.route;
        // Drops the points of the previous row, which would otherwise stay in front of the new
        // ones.
        route.Clear();
        route.SetStanding(here, Vector3{1.0f, 0.0f, 0.0f}, 300);
        for (int x = 11; x <= 20; ++x)
            route.GetMotionPoints().PushTail(PathPoint{std::int16_t(x), 8, kFullPointSpeed, 0});
        if (c.type == kMotionMove)
            route.SetMoveTarget(20.5f, 8.5f);
        else if (c.type == kMotionTurn)
            route.SetTurn(Vector3{0.0f, 1.0f, 0.0f}, 0.1f);
        // Has to follow the changes of flags, half and route, so that the plan belongs to this
        // row.
        server_->RebuildMotionPlan();
        const Vector3 p = server_->PredictPosition(c.time);
        // A dead unit is expected at GetPosition, not at the local position set above.
        const Vector3 expected = c.dead ? server_->GetPosition() : here;
        if (c.moves) {
            EXPECT_GT(std::hypot(p.x - here.x, p.y - here.y), 1.0f);
            EXPECT_EQ(p.z, here.z);
        } else {
            EXPECT_EQ(p.x, expected.x);
            EXPECT_EQ(p.y, expected.y);
            EXPECT_EQ(p.z, expected.z);
        }
    }
    // Leaves the unit alive, free and with its half, whatever the last row set.
    server_->SetDead(false);
    server_->SetFlags(server_->GetFlags() & ~kUnitKeepPosition);
    server_->SetUnitHalf(&serverHalf_);
}

// A reaction carries the lost share of the maximum: (50 - 30) / 100 = 0.2 for damage and (50 - 80)
// / 100 = -0.3 for healing. Locations that did not change give none, and the reactions come in
// location order.
TEST_F(UnitStateTest, HealingAndDamageBetweenUpdatesReactPerLocation) {
    PackedUnitStats& stats = server_->GetPackedStats();
    for (int i = 0; i < kHitLocations; ++i) {
        stats.locations[i].hitPoints = 50;
        stats.locations[i].maximum = 100;
    }
    stats.locations[5].maximum = 0; // an absent location
    server_->MarkChanged(4);
    ASSERT_TRUE(Create());
    // Starts the list afresh, so that it holds only what the update brings.
    clientHalf_.reactions.clear();
    stats.locations[1].hitPoints = 30; // damage
    stats.locations[2].hitPoints = 80; // healing
    // A maximum of 0 leaves no share to compute, so this change must pass without a reaction.
    stats.locations[5].hitPoints = 7;  // no maximum: no reaction
    stats.hitFlags = 0x02;
    server_->MarkChanged(4);
    ASSERT_TRUE(Update());
    ASSERT_EQ(clientHalf_.reactions.size(), 2u);
    EXPECT_EQ(clientHalf_.reactions[0].location, 1);
    EXPECT_NEAR(clientHalf_.reactions[0].lost, 0.2f, 1e-6);
    EXPECT_EQ(clientHalf_.reactions[0].flags, 0x02);
    EXPECT_EQ(clientHalf_.reactions[1].location, 2);
    EXPECT_NEAR(clientHalf_.reactions[1].lost, -0.3f, 1e-6);
    // One refresh from the creation and one from the update, not one for each location.
    EXPECT_EQ(clientHalf_.wounds, 2);
    // A dead unit reacts no more.
    server_->SetDead(true);
    ASSERT_TRUE(Update());
    clientHalf_.reactions.clear();
    stats.locations[1].hitPoints = 10;
    server_->MarkChanged(4);
    ASSERT_TRUE(Update());
    EXPECT_TRUE(clientHalf_.reactions.empty());
}

// The client knows a single player object, so a unit gets either that player or none. Another
// player's id normally gives none, but with the foreign flag set in the client's world the same id
// gives the local player.
TEST_F(UnitStateTest, PlayerIdsGiveTheLocalPlayerOnly) {
    FakePlayer other(2, 42);
    struct Case {
        const IUnitPlayer* serverPlayer;
        bool foreign;
        const IUnitPlayer* clientPlayer;
    } cases[] = {{&local_, false, &local_},
                 {&other, false, nullptr},
                 {&other, true, &local_},
                 {nullptr, false, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverPlayer ? c.serverPlayer->GetId() : -1);
        clientWorld_.foreign = c.foreign;
        server_->SetPlayer(const_cast<IUnitPlayer*>(c.serverPlayer));
        // Cleared for each row, so a player left over from the row before cannot pass for the
        // result.
        client_->SetPlayer(nullptr);
        server_->MarkChanged(11);
        ASSERT_TRUE(Update());
        EXPECT_EQ(client_->GetPlayer(), c.clientPlayer);
    }
    // -1 detaches the unit from its player.
    client_->SetPlayer(&local_);
    // No MarkChanged this time: SetPlayer itself has to get the change into the update. It also
    // drops the pointer to the player local to this test before that object is gone.
    server_->SetPlayer(nullptr);
    ASSERT_TRUE(Update());
    EXPECT_EQ(client_->GetPlayer(), nullptr);
    EXPECT_EQ(clientHalf_.players.back(), nullptr);
}

// Each block, alone in a creation stream, read whole and cut short.
TEST_F(UnitStateTest, EachBlockCutShortByOneByteFailsTheRead) {
    // The name and the effect list are filled in, so that those blocks have contents to be cut.
    unitwriter::UnitStateBlocks blocks;
    blocks.name = "Egil";
    blocks.side = 5;
    blocks.effects = {{1, 2, 3, 0, 0}};
    blocks.orientation = {1, 0, 0, 0};
    // The mask has a single bit, so block n is the only one in the stream. The third argument of
    // the writer names the block to shorten, and without it the stream is whole.
    for (int n = 0; n < 14; ++n) {
        SCOPED_TRACE(n);
        const std::uint16_t mask = static_cast<std::uint16_t>(1u << n);
        EXPECT_TRUE(ReadBytes(unitwriter::WriteUnitCreationStream(blocks, mask), false));
        EXPECT_FALSE(ReadBytes(unitwriter::WriteUnitCreationStream(blocks, mask, n), false));
    }
    // The route block ends in its points, or in its last parameter when it
    // has none; a point's coordinate may follow its code.
    const std::vector<routewriter::PointFields> routes[] = {
        {}, {{1, 1, 512, 0}, {2, 1, 512, 0}}, {{1, 1, 512, 0}, {90, 1, 512, 0}}};
    for (const auto& points : routes) {
        // The pointer difference is the index of the route in the table.
        SCOPED_TRACE(&points - routes);
        blocks.route.type = 2;
        blocks.route.points = points;
        EXPECT_TRUE(ReadBytes(unitwriter::WriteUnitCreationStream(blocks, 1u << 10), false));
        EXPECT_FALSE(ReadBytes(unitwriter::WriteUnitCreationStream(blocks, 1u << 10, 10), false));
    }
}

// Changes one field of one block per row and reads that block alone. Rows at the limits come in
// pairs: side 31 passes and 32 fails, weapon -1 and 3 pass while -2 and 4 fail.
TEST_F(UnitStateTest, BadValuesFailTheRead) {
    struct Case {
        const char* what;
        int block;
        void (*change)(unitwriter::UnitStateBlocks&);
        bool ok;
    } cases[] = {
        {"side 31", 11, [](unitwriter::UnitStateBlocks& b) { b.side = 31; }, true},
        {"side 32", 11, [](unitwriter::UnitStateBlocks& b) { b.side = 32; }, false},
        {"side 255", 11, [](unitwriter::UnitStateBlocks& b) { b.side = 255; }, false},
        {"weapon -1", 6, [](unitwriter::UnitStateBlocks& b) { b.currentWeapon = -1; }, true},
        {"weapon 3", 6, [](unitwriter::UnitStateBlocks& b) { b.currentWeapon = 3; }, true},
        {"weapon 4", 6, [](unitwriter::UnitStateBlocks& b) { b.currentWeapon = 4; }, false},
        {"weapon -2", 6, [](unitwriter::UnitStateBlocks& b) { b.currentWeapon = -2; }, false},
        {"route of type 9", 10, [](unitwriter::UnitStateBlocks& b) { b.route.type = 9; }, false},
        {"route end not finite", 10,
         [](unitwriter::UnitStateBlocks& b) {
             b.route.type = 2;
             b.route.param[0] = routewriter::FloatParam(std::nanf(""));
         },
         false},
        {"route points beyond its count", 10,
         [](unitwriter::UnitStateBlocks& b) {
             b.route.points = {{1, 1, 512, 0}, {2, 2, 512, 0}};
             // One point more than the count says. Whether ReadState refuses it or leaves bytes
             // over, ReadBytes reports a failure.
             b.route.count = 1;
         },
         false},
        {"route count beyond its points", 10,
         [](unitwriter::UnitStateBlocks& b) {
             b.route.points = {{1, 1, 512, 0}};
             b.route.count = 2;
         },
         false},
        {"a whole route", 10,
         [](unitwriter::UnitStateBlocks& b) {
             // Stays the last row, because the checks after the loop look for its start tick 5 and
             // its two points in the client's route.
             b.route.type = 2;
             b.route.startTick = 5;
             b.route.param[0] = routewriter::FloatParam(2.5f);
             b.route.param[1] = routewriter::FloatParam(1.5f);
             b.route.points = {{1, 1, 512, 0}, {2, 1, 512, 0}};
         },
         true},
    };
    for (const Case& c : cases) {
        unitwriter::UnitStateBlocks blocks;
        c.change(blocks);
        // Taken before the read: a refused block must leave the client's side and weapon as they
        // were.
        const int side = client_->GetSide();
        const int weapon = client_->GetCurrentWeapon();
        EXPECT_EQ(
            ReadBytes(unitwriter::WriteUnitCreationStream(blocks, static_cast<std::uint16_t>(1u << c.block)),
                      false),
            c.ok)
            << c.what;
        if (!c.ok) {
            EXPECT_EQ(client_->GetSide(), side) << c.what;
            EXPECT_EQ(client_->GetCurrentWeapon(), weapon) << c.what;
        }
    }
    EXPECT_EQ(clientHalf_.route.GetHeader().startTick, 5);
    EXPECT_EQ(clientHalf_.route.GetMotionPoints().Size(), 2u);
}

// Each row reads a state with the old hit points as a creation, then one with the new as an
// update, and looks at what the map half was told to show. Going from 40 to 30 with flags 0x03
// shows 10 in style 3. A hit without loss shows 0, while healing without flags shows nothing.
TEST_F(UnitStateTest, AHitShowsFlyingPointsButAZeroMaximumShowsNone) {
    struct ShowHalf : CMapObjectSpecific {
        const char* GetClassName() const override { return "ShowHalf"; }
        int GetClassCode() const override { return 58; }
        bool IsDead() override { return false; }
        bool IsDestroyed() override { return false; }
        void ShowHitPoints(int number, int style) override { shown.push_back({number, style}); }
        std::vector<std::pair<int, int>> shown;
    } show;
    show.AddRef();
    client_->SetMapHalf(&show);
    struct Case {
        std::int16_t hpBefore, hpAfter, max;
        std::uint8_t flags;
        std::vector<std::pair<int, int>> shown;
    } cases[] = {
        {40, 30, 40, 0x03, {{10, 3}}}, {40, 40, 40, 0x10, {{0, 0}}}, {40, 50, 40, 0, {}}, {5, 3, 0, 0, {}}};
    for (const Case& c : cases) {
        unitwriter::UnitStateBlocks blocks;
        // Writes the low byte first, so 40 becomes 0x28 then 0x00. Offset 2 holds the hit points
        // and offset 4 the maximum.
        auto put16 = [&](int at, std::int16_t v) {
            blocks.packedParameters[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(v & 0xFF);
            blocks.packedParameters[static_cast<std::size_t>(at + 1)] =
                static_cast<std::uint8_t>((v >> 8) & 0xFF);
        };
        put16(2, c.hpBefore);
        put16(4, c.max);
        // 0x11 sets bits 0 and 4, so both blocks travel together: the hit points in one and the
        // flags in the other.
        ASSERT_TRUE(ReadBytes(unitwriter::WriteUnitCreationStream(blocks, 0x11), false));
        // Both messages are built as creation streams, so the baseline is put back before the next
        // one is read.
        client_->ResetStateBaseline();
        // Drops whatever the first read showed; only the change counts.
        show.shown.clear();
        put16(2, c.hpAfter);
        blocks.packedStats[263] = c.flags;
        ASSERT_TRUE(ReadBytes(unitwriter::WriteUnitCreationStream(blocks, 0x11), true));
        client_->ResetStateBaseline();
        EXPECT_EQ(show.shown, c.shown) << c.hpBefore << " " << c.hpAfter << " " << c.max;
    }
    // The half is local to this test and is gone before TearDown releases the unit, so it has to
    // be detached here.
    client_->SetMapHalf(nullptr);
}

} // namespace
