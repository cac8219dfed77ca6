// What the server world has each player send: settings, the zone snapshot,
// and the objects and effects of its interest set.
#include <cmath>
#include <cstring>

#include "foundation/stream.h"
#include "world_fixture.h"

namespace {

using namespace worldfakes;

// Fixture with one ready world: mode 1, a valid game zone and drawVisibleOnly off, so plain
// distance decides which objects a player gets. Tests that need another zone type, visibility mode
// or game mode override these values before they call UpdatePlayer.
class PlayersTest : public ServerWorldTest {
protected:
    void SetUp() override {
        ServerWorldTest::SetUp();
        world->SetMode(1);
        world->SetZoneType(kZoneGame);
        // An in-world player of an invalid zone gets only its pending screen and the flush, so
        // without this line the object tests would have nothing to compare.
        world->SetZoneValid(true);
        GetSettings().drawVisibleOnly = 0;
    }
    // Sets the state only. Flags, unit lists and refusals are filled in by each test through the
    // returned reference, before the update that should see them.
    FakePlayer& InWorld(int number) {
        FakePlayer& p = players.Add(number);
        p.state = kHalfInWorld;
        return p;
    }
};

// The limit is strict and measured from the origin here: x = 100 and y = -100 lie exactly on it
// and stay out, while 99.99 is in. On the diagonal the squared sum is held against 10000, so 9800
// passes and 10082 does not.
TEST_F(PlayersTest, InterestRadiusIsOneHundredExclusive) {
    FakePlayer& p = InWorld(0);
    AddUnit(1, {100.0f, 0, 0});
    AddUnit(2, {99.99f, 0, 0});
    AddUnit(3, {0, -100.0f, 0});
    AddUnit(4, {70.0f, 70.0f, 0}); // 9800
    AddUnit(5, {71.0f, 71.0f, 0}); // 10082
    // Every ordered comparison with NaN is false, so this object stays out only while the check
    // asks for "nearer than the radius". A check that skips objects "at or beyond the radius"
    // would let it through.
    AddUnit(6, {NAN, 0.0f, 0});
    AddUnit(7, {1, 1, 0}, true); // static objects are not sent
    EXPECT_EQ(world->UpdatePlayer(p), 1);
    EXPECT_EQ(p.ObjectMessages(), (std::vector<std::string>{"create 2", "create 4"}));
}

// Both units stand on the same far spot and differ only in their player number, so ownership alone
// explains why 10 is created and 11 is not.
TEST_F(PlayersTest, OwnUnitsStayKnownAtAnyDistance) {
    FakePlayer& p = InWorld(3);
    FakeObject& own = AddUnit(10, {5000, 5000, 0});
    own.player = 3;
    FakeObject& other = AddUnit(11, {5000, 5000, 0});
    other.player = 4;
    world->UpdatePlayer(p);
    EXPECT_EQ(p.ObjectMessages(), (std::vector<std::string>{"create 10"}));
}

TEST_F(PlayersTest, FirstUpdateWithTheZoneFlagSendsOnlyTheSnapshot) {
    FakePlayer& p = InWorld(0);
    // With all bits set, the snapshot wins over every other pending message: no settings, status
    // or objects go out in the same update, although unit 1 is well within range.
    p.resend = 0xFFFFFFFFu;
    AddUnit(1, {1, 1, 0});
    EXPECT_EQ(world->UpdatePlayer(p), 1);
    EXPECT_EQ(p.sent, (std::vector<std::string>{"snapshot", "fullstate", "resendlist", "flush"}));
    EXPECT_EQ(p.state, kHalfAwaitingMap);
    EXPECT_EQ(p.resend & kResendSnapshot, 0u);
    // Waiting for the map load: no objects, no status, only the flush.
    p.sent.clear();
    EXPECT_EQ(world->UpdatePlayer(p), 1);
    EXPECT_EQ(p.sent, (std::vector<std::string>{"flush"}));
}

// Unit 1 is about 1273 away and is still created, so the radius plays no part in this zone type.
// The other two are close by and are held back by their flag and type code alone.
TEST_F(PlayersTest, BriefZonesSendEveryDynamicObjectButHiddenOnesAndTraps) {
    world->SetZoneType(kZoneBrief);
    FakePlayer& p = InWorld(0);
    AddUnit(1, {900, 900, 0});
    AddUnit(2, {1, 1, 0}).flags = kWorldObjectHiddenInBrief;
    FakeObject& trap = AddUnit(3, {1, 1, 0}, false, 30);
    trap.typeCode = kMagicTrapTypeCode;
    world->SetZoneType(kZoneBrief);
    world->UpdatePlayer(p);
    EXPECT_EQ(p.ObjectMessages(), (std::vector<std::string>{"create 1"}));
}

TEST_F(PlayersTest, MagicTrapsAreNeverSent) {
    GetSettings().drawVisibleOnly = 1;
    FakePlayer& p = InWorld(0);
    FakeObject& trap = AddUnit(3, {1, 1, 0}, false, 30);
    trap.typeCode = kMagicTrapTypeCode;
    // The trap is near and also listed as visible, so its type code has to override both ways in.
    p.visible = {3};
    world->UpdatePlayer(p);
    EXPECT_TRUE(p.ObjectMessages().empty());
}

// Objects 2 and 3 each qualify twice (2 by radius and visible list, 3 by visible list and map
// answer) but are created once, in id order. Unit 4 shows that nearness alone is not enough for a
// unit in this mode.
TEST_F(PlayersTest, VisibilityModeJoinsTheSetsOnce) {
    GetSettings().drawVisibleOnly = 1;
    FakePlayer& p = InWorld(0);
    FakeObject& hero = AddUnit(1, {0, 0, 0});
    hero.player = 0;
    hero.reach = 10.0f;
    p.units = {1};
    AddUnit(2, {5, 0, 0}, false, 30); // a map object in the radius
    AddUnit(3, {500, 0, 0});          // seen
    AddUnit(4, {5, 5, 0});            // a unit in the radius, unseen
    AddUnit(6, {700, 0, 0});          // found around the hero
    FakeObject& scripted = *objects.emplace_back(std::make_unique<FakeObject>());
    scripted.id = 7;
    scripted.position = {900, 900, 0};
    // Object 7 is far away and in neither list below, so only the second placement flag can bring
    // it in.
    world->AddObject(scripted, WorldObjectPlacement{false, true});
    // No object has id 99. A visible id without an object must be skipped and not end the update.
    p.visible = {2, 3, 99};
    map.radiusAnswer = {6, 3};
    world->UpdatePlayer(p);
    EXPECT_EQ(p.ObjectMessages(), (std::vector<std::string>{"create 2", "create 3", "create 6", "create 7"}));
    ASSERT_FALSE(map.queryRadii.empty());
    EXPECT_EQ(map.queryRadii.back(), 25.0f);
}

TEST_F(PlayersTest, DeletesThenCreatesThenUpdatesOfThisSegment) {
    FakePlayer& p = InWorld(0);
    FakeObject& leaving = AddUnit(1, {1, 1, 0});
    FakeObject& changed = AddUnit(2, {1, 1, 0});
    FakeObject& quiet = AddUnit(3, {1, 1, 0});
    // The first update creates all three units and fills sentObjects, the list that later updates
    // are compared with to find deletes and creates.
    world->UpdatePlayer(p);
    p.sent.clear();
    leaving.position = {500, 0, 0};
    AddUnit(4, {2, 2, 0});
    // An update goes out only when changeTick equals the current segment, so the unit changed one
    // segment earlier stays silent. No segment passes in this test, which is why "update 2" shows
    // up again in each later check.
    changed.changeTick = world->GetSegmentCount();
    quiet.changeTick = world->GetSegmentCount() - 1;
    world->UpdatePlayer(p);
    EXPECT_EQ(p.ObjectMessages(), (std::vector<std::string>{"delete 1", "create 4", "update 2"}));
    EXPECT_EQ(p.sentObjects, (std::vector<std::int32_t>{2, 3, 4}));
    // A removed object is deleted by its id.
    p.sent.clear();
    world->RemoveObject(3);
    world->UpdatePlayer(p);
    EXPECT_EQ(p.ObjectMessages(), (std::vector<std::string>{"delete 3", "update 2"}));
    // A key that leaves the world and comes back in one tick is deleted
    // first, then created as the new object it now names.
    world->UpdatePlayer(p);
    p.sent.clear();
    // Comparing ids alone would find 4 both before and after and miss the swap, leaving the client
    // with the old object.
    world->RemoveObject(4);
    AddUnit(4, {3, 3, 0});
    world->UpdatePlayer(p);
    EXPECT_EQ(p.ObjectMessages(), (std::vector<std::string>{"delete 4", "create 4", "update 2"}));
    EXPECT_EQ(p.sentObjects, (std::vector<std::int32_t>{2, 4}));
}

// Effects carry their own range: loud is created at 150 because its range is 200, while far at the
// same spot keeps the default and is not. The edge case is 60² + 80² = 10000, exactly 100 in the
// plane. Messages are counted one by one because the sent list also holds status and flush.
TEST_F(PlayersTest, EffectsFollowTheirOwnRange) {
    FakePlayer& p = InWorld(0);
    FakeEffect& near = MakeEffect(20);
    near.position = {50, 0, 0};
    FakeEffect& loud = MakeEffect(21);
    loud.position = {150, 0, 0};
    loud.range = 200.0f;
    FakeEffect& far = MakeEffect(22);
    far.position = {150, 0, 0};
    // Exactly at its range in the plane (whatever its height) is out of sight;
    // just inside is in.
    FakeEffect& edge = MakeEffect(23);
    edge.position = {60, 80, 40};
    FakeEffect& inside = MakeEffect(24);
    inside.position = {0, -99.99f, 0};
    for (FakeEffect* e : {&near, &loud, &far, &edge, &inside})
        world->AddEffect(*e);
    world->UpdatePlayer(p);
    EXPECT_EQ(std::count(p.sent.begin(), p.sent.end(), "fxcreate 20"), 1);
    EXPECT_EQ(std::count(p.sent.begin(), p.sent.end(), "fxcreate 21"), 1);
    EXPECT_EQ(std::count(p.sent.begin(), p.sent.end(), "fxcreate 22"), 0);
    EXPECT_EQ(std::count(p.sent.begin(), p.sent.end(), "fxcreate 23"), 0);
    EXPECT_EQ(std::count(p.sent.begin(), p.sent.end(), "fxcreate 24"), 1);
    p.sent.clear();
    near.position = {500, 0, 0};
    loud.changeTick = world->GetSegmentCount();
    world->UpdatePlayer(p);
    EXPECT_EQ(std::count(p.sent.begin(), p.sent.end(), "fxdelete 20"), 1);
    EXPECT_EQ(std::count(p.sent.begin(), p.sent.end(), "fxupdate 21"), 1);
}

// Settings go out in a fixed order ahead of status and flush, and each flag is cleared once its
// message is sent. The strength 20.5 is recorded as 20.
TEST_F(PlayersTest, SettingsAreSentAndTheirFlagsCleared) {
    FakePlayer& p = InWorld(0);
    world->SetPrecipitation(kWeatherRain, 20.5f);
    p.resend = kResendPrecipitation | kResendClock | kResendSun | kResendWater;
    EXPECT_EQ(world->UpdatePlayer(p), 1);
    EXPECT_EQ(p.sent,
              (std::vector<std::string>{"precipitation 1 20", "clock", "sun", "water", "status", "flush"}));
    EXPECT_EQ(p.resend, 0u);
}

TEST_F(PlayersTest, AnyRefusedSenderDropsThePlayer) {
    const char* senders[] = {"precipitation", "clock",  "sun",   "water",
                             "create",        "status", "flush", "snapshot"};
    for (const char* sender : senders) {
        // Only the player of this pass may be live, or Segment would also update those of earlier
        // passes. Objects do stay in the world, so the id below grows with the number of owned
        // players to remain unique.
        players.live.clear();
        FakePlayer& p = InWorld(0);
        FakeObject& o = *objects.emplace_back(std::make_unique<FakeObject>());
        o.id = 500 + static_cast<int>(players.owned.size());
        o.position = {1, 1, 0};
        world->AddObject(o, WorldObjectPlacement{});
        // The snapshot flag has to be absent for the other senders, because a pending snapshot
        // replaces all of their messages and the refusal would never be reached.
        p.resend = std::strcmp(sender, "snapshot") == 0 ? kResendSnapshot : 0x2Eu;
        p.refuse = sender;
        EXPECT_EQ(world->UpdatePlayer(p), 0) << sender;
        // And the segment drops it with its link.
        p.sent.clear();
        p.sentObjects.clear();
        p.state = kHalfInWorld;
        p.resend = std::strcmp(sender, "snapshot") == 0 ? kResendSnapshot : 0x2Eu;
        world->Segment();
        EXPECT_TRUE(p.closed) << sender;
        EXPECT_EQ(players.released.back(), 0);
    }
}

// Every case has the screen flag set, so the state decides whether it is honoured. A closed player
// does not even get a flush, and an in-world player of an invalid zone gets its screen without a
// status.
TEST_F(PlayersTest, StatesDecideWhatIsSent) {
    struct Case {
        int state;
        bool zoneValid;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {kHalfOtherScreen, true, {"status", "screen 2", "flush"}},
        {kHalfClosed, true, {}},
        {kHalfNotLoggedIn, true, {"flush"}},
        {kHalfAwaitingMap, true, {"flush"}},
        {kHalfInWorld, false, {"screen 2", "flush"}},
    };
    for (const Case& c : cases) {
        FakePlayer& p = InWorld(0);
        world->SetZoneValid(c.zoneValid);
        p.state = c.state;
        p.screen = 2;
        p.resend = kResendScreen;
        world->UpdatePlayer(p);
        EXPECT_EQ(p.sent, c.sent) << c.state;
    }
}

TEST_F(PlayersTest, PartyResendInNetworkGamesNeedsCalmAndNoBlock) {
    ASSERT_EQ(world->Create(), 1);
    // Mode and zone are set after Create, so the cases run with these values whatever Create does
    // to the world.
    world->SetMode(2);
    world->SetZoneType(kZoneGame);
    world->SetZoneValid(true);
    struct Case {
        std::int32_t countdown;
        bool blocked;
        int alarm;
        bool resent;
    };
    // The countdown drops by one in every case, even when nothing is sent. The party goes out when
    // it falls from 1 to 0 with no block and no alarm; from 2 it only reaches 1, and a block at 1
    // suppresses the message.
    const Case cases[] = {
        {1, false, 0, true}, {2, false, 0, false}, {1, true, 0, false}, {0, false, 1, false}};
    for (const Case& c : cases) {
        FakePlayer& p = InWorld(0);
        p.countdown = c.countdown;
        p.blocked = c.blocked;
        p.alarmLevel = c.alarm;
        world->UpdatePlayer(p);
        EXPECT_EQ(std::count(p.sent.begin(), p.sent.end(), "party"), c.resent ? 1 : 0) << c.countdown;
        EXPECT_EQ(p.countdown, c.countdown - 1);
    }
}

// Reads the snapshot fields back as a client does.
TEST_F(PlayersTest, SnapshotCarriesTheZone) {
    for (int i = 0; i < 5; ++i)
        world->WorldTick(false);
    world->SetZoneFiles("Dunmore", "Dunmore_objects");
    world->SetCaveFlag(1);
    CMapArea exit;
    exit.passTime = 1.5f;
    exit.deploy[2] = 4.0f;
    exit.area[3] = 6.0f;
    exit.name = "none";
    exit.entrance = -1;
    exit.viewAngle = 0.5f;
    exit.deployAngleFlag = 1;
    exit.deployAngle = 0.25f;
    exit.rotation = 0.125f;
    world->GetMapAreas().push_back(exit);
    // Units are added out of order, with one object of another kind (5) and one static (4) among
    // them, so the table read at the end must be both filtered and sorted: two entries, 3 and then
    // 9.
    AddUnit(9, {1, 1, 0});
    AddUnit(3, {1, 1, 0});
    AddUnit(5, {1, 1, 0}, false, 30);
    AddUnit(4, {1, 1, 0}, true);
    FakePlayer& p = InWorld(0);
    ASSERT_EQ(world->SendSnapshot(p), 1);
    CMemoryStream in;
    in.Write(p.snapshot.data(), static_cast<int>(p.snapshot.size()));
    // Writing leaves the position at the end, so the stream is rewound before the fields are read.
    // The reads must follow the order of the writer exactly, since the data has no field tags.
    in.Seek(0);
    // Five ticks were run, yet the field holds 4, one less than their number.
    EXPECT_EQ(in.ReadInt32(), 4);
    EXPECT_EQ(in.ReadCString(), "Dunmore");
    EXPECT_EQ(in.ReadCString(), "Dunmore_objects");
    ASSERT_EQ(in.ReadInt32(), 1);
    EXPECT_EQ(in.ReadFloat(), 1.5f);
    float deploy[4], area[4];
    for (float& v : deploy)
        v = in.ReadFloat();
    for (float& v : area)
        v = in.ReadFloat();
    EXPECT_EQ(deploy[2], 4.0f);
    EXPECT_EQ(area[3], 6.0f);
    EXPECT_EQ(in.ReadCString(), "none");
    EXPECT_EQ(in.ReadInt32(), -1);
    EXPECT_EQ(in.ReadFloat(), 0.5f);
    EXPECT_EQ(in.ReadUInt8(), 1);
    EXPECT_EQ(in.ReadFloat(), 0.25f);
    EXPECT_EQ(in.ReadFloat(), 0.125f);
    EXPECT_EQ(in.ReadInt32(), 1);
    // The appearance table of the dynamic units, in id order.
    EXPECT_EQ(in.ReadInt32(), 2);
    EXPECT_EQ(in.ReadInt32(), 3);
    EXPECT_EQ(in.ReadInt32(), 9);
    EXPECT_EQ(in.GetSize(), static_cast<int>(p.snapshot.size()));
}

TEST_F(PlayersTest, SnapshotWithoutAreasAndOnlyForPlayersInTheWorld) {
    FakePlayer& away = InWorld(1);
    away.state = kHalfOtherScreen;
    // A player outside the world is no error: the result is still 1, since a 0 would make the
    // segment drop the player.
    EXPECT_EQ(world->SendSnapshot(away), 1);
    EXPECT_TRUE(away.sent.empty());
    FakePlayer& p = InWorld(0);
    ASSERT_EQ(world->SendSnapshot(p), 1);
    ASSERT_GE(p.snapshot.size(), 4u + 1 + 1 + 4 + 4);
    std::int32_t count = 0;
    // The area count sits at offset 6, after a four-byte tick and two empty names of one byte
    // each. It is copied out because that offset is not aligned for a 32-bit read.
    std::memcpy(&count, p.snapshot.data() + 6, 4);
    EXPECT_EQ(count, 0);
}

// The camera message needs both recording and at least one unit, and goes between snapshot and
// full state. SendSnapshot is called directly, so the resendlist and flush that UpdatePlayer adds
// are absent from these lists.
TEST_F(PlayersTest, RecordingMovesTheCameraToTheFirstUnit) {
    world->SetRecording(true);
    FakePlayer& none = InWorld(0);
    ASSERT_EQ(world->SendSnapshot(none), 1);
    EXPECT_EQ(none.sent, (std::vector<std::string>{"snapshot", "fullstate"}));
    FakePlayer& p = InWorld(1);
    AddUnit(8, {1, 1, 0});
    p.units = {8};
    ASSERT_EQ(world->SendSnapshot(p), 1);
    EXPECT_EQ(p.sent, (std::vector<std::string>{"snapshot", "camera", "fullstate"}));
    world->SetRecording(false);
    p.sent.clear();
    ASSERT_EQ(world->SendSnapshot(p), 1);
    EXPECT_EQ(p.sent, (std::vector<std::string>{"snapshot", "fullstate"}));
}

} // namespace
