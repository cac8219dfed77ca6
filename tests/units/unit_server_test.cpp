// The unit server half on the real AI map and sector grid of a small
// written zone: orders and their promotion, walking a route to its goal,
// the "already there" test of a move, the waiting chain that must end,
// refused postures and rests, unit events, the fall of a dead unit, and the
// parameter upkeep rules.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "mapobjects/server_halves.h"

#include "ai/ai_map_fixtures.h"
#include "foundation/random.h"
#include "units/unit.h"
#include "units/server_half_fixture.h"
#include "units/unit_fixtures.h"
#include "units/unit_server.h"

namespace {

using unittest::FakePlayer;
using unittest::MakeUnit;
using unittest::UnitManager;

// Height given to the raised tiles in Walls. The tests that use it need a standing, lying or
// crawling unit to find neither its own tile nor a neighbouring one open.
constexpr std::uint16_t kWall = 4000;

// The world as the halves see it. Its answers come from public fields that a test sets before a
// tick, and the two vectors at the end record what the halves report back, so a test checks both
// sides without a real server.
class FakeServerWorld : public IUnitServerWorld {
public:
    std::int32_t GetTick() const override { return tick; }
    bool IsPaused() const override { return paused; }
    CAIMap* GetAIMap() override { return map; }
    IRouteObjects* GetRouteObjects() override { return nullptr; }
    int CountUnits() override { return units; }
    void AnnounceBodyFallen(CUnit& unit) override { fallen.push_back(&unit); }
    int GetAlertState(IUnitPlayer*) override { return alert; }
    bool IsGodMode(IUnitPlayer*) override { return god; }
    float GetNightLevel() const override { return night; }
    float GetLightFactor() const override { return light; }
    // Only the kind and the flag are kept. The unit, the route and the point are dropped, so a
    // test can check how many reports came and these two numbers, but not which unit sent them.
    void SendOrderFeedback(CUnit&, int kind, int flag, const CRoute*, const Vector3&, float) override {
        feedback.push_back({kind, flag});
    }

    // SetUp and Tick copy this into the map's own current tick, so that a half and the map work
    // with the same time during a segment.
    std::int32_t tick = 100;
    bool paused = false;
    // Not owned. SetUp points it at the fixture's map, and it is null until then.
    CAIMap* map = nullptr;
    int units = 0;
    int alert = 0;
    bool god = false;
    float night = 0.0f;
    float light = 1.0f;
    // Pointers in the order of the announcements, not owned. A unit announced twice would appear
    // twice, which is how the tests check that a fall is reported once.
    std::vector<CUnit*> fallen;
    std::vector<std::pair<int, int>> feedback;
};

// A player that keeps the unit event codes in the order they arrive. Codes pile up until a test
// clears the vector, so a test with several cases clears it before each one that counts.
class EventPlayer : public FakePlayer {
public:
    EventPlayer() : FakePlayer(1, 1) {}
    void OnUnitEvent(CUnit&, int code) override { events.push_back(code); }
    int Count(int code) const { return int(std::count(events.begin(), events.end(), code)); }
    std::vector<int> events;
};

// A half whose waiting state and orders a test may set directly.
class OpenServer : public CUnitServer {
public:
    // Puts the half into the waiting state by hand, with no collision on the map. It only adds a
    // link, so a caller that wants a unit to wait for nobody must have the old link removed first.
    void WaitFor(CUnit* other) {
        waiting_ = 1;
        blocking_.Attach(other);
    }
    // Clears the pending order before writing the type, so the order is set by its type alone and
    // not through the checks of the order methods.
    void SetPending(std::int32_t type) {
        pending_.Clear();
        pending_.type = type;
    }
    // Replaces the running animation. The fall tests pass an empty sequence to stand for a death
    // animation that has ended.
    void SetCurrentSequence(const AnimSequence& s) { currentSequence_ = s; }
};

// Each test gets a fresh map, world and player. Spawn places a unit with its server half, the test
// gives orders to the half, and Tick advances the time and runs one segment for each unit. After
// that the test reads the state of the half, the events of the player or the records of the world.
class UnitServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs on
        // a zone that failed to load.
        ASSERT_TRUE(unittest::LoadFlatZone(dir, map));
        world.map = &map;
        world.tick = 100;
        map.SetCurrentTick(world.tick);
        worlds.Set(&world);
    }
    void TearDown() override {
        // The units are released here, while the map, the halves and the manager still exist. The
        // members are destroyed only after TearDown.
        unittest::ReleaseUnits(units, &map);
    }

    static Vector3 TileCentre(int x, int y) {
        // A tile is 0.5 wide, so the centre lies half a tile past its lower corner: tile 20 gives
        // (20 + 0.5) * 0.5 = 10.25.
        return Vector3{(float(x) + 0.5f) * 0.5f, (float(y) + 0.5f) * 0.5f, 0.0f};
    }

    // Builds a unit ready for its first tick. The position and posture are set before the half is
    // bound and the footprint is computed, and the grid gets the unit only after that. The
    // returned reference stays good when more units are spawned, because each half is held by its
    // own unique_ptr and does not move when the vector grows.
    OpenServer& Spawn(const Vector3& at, IUnitPlayer* player = nullptr,
                      std::int32_t posture = kPostureStanding) {
        CUnit* unit = MakeUnit(manager);
        CUnitStats stats = unittest::WalkerStats();
        unit->SetUnitStats(stats);
        unit->SetLocalPosition(at);
        unit->SetPosture(posture, posture);
        OpenServer& half = unittest::BindServerHalf(*unit, halves);
        unit->UpdateFootprint();
        if (player)
            unit->SetPlayer(player);
        // This must be an EXPECT: the fatal ASSERT macros return without a value and cannot be
        // used in a method that returns a reference.
        EXPECT_TRUE(map.GetSectorGrid().AddObject(unit));
        units.push_back(unit);
        world.units = int(units.size());
        // Comes last, so that the half takes over the posture the unit was given above. A test
        // that changes the posture wishes later calls this again.
        half.ReadPostureState();
        return half;
    }

    // The time moves first, so the first tick after SetUp runs as 101. The units then run in the
    // order they were spawned, which matters wherever one unit's step can affect the next.
    void Tick() {
        ++world.tick;
        map.SetCurrentTick(world.tick);
        for (CUnit* unit : units)
            unit->GetHalf()->Segment();
    }

    // Alternate tiles raised into walls: nowhere in the patch is open.
    void Walls(int x0, int y0, int x1, int y1) {
        // Both corners are included. A tile is raised when x + y is even, so (20, 20), where the
        // tests put their unit, is itself a wall, and the low tiles such as (21, 20) have walls on
        // all four sides.
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if ((x + y) % 2 == 0)
                    map.Tile(x, y).height = kWall;
        // The heights were written straight into the tiles, so what the map and the path finder
        // derive from them must be rebuilt. The map goes first, since the path finder is rebuilt
        // from it.
        map.RebuildArea(0, map.GetWidth() - 1, 0, map.GetHeight() - 1);
        map.GetPathFinder().RebuildAll(&map);
    }

    testsupport::TempDir dir;
    EventPlayer player;
    CAIMap map;
    FakeServerWorld world;
    UnitManager manager;
    // Owns the halves for the whole test, including those of units that are already dead or out of
    // the grid.
    std::vector<std::unique_ptr<OpenServer>> halves;
    // Living and dead units in spawn order. Tick walks this list, and the recorded orders name
    // their units by their index in it.
    std::vector<CUnit*> units;
    // After the halves, so that they lose their world before they end.
    unittest::ServerWorldScope worlds;
};

TEST_F(UnitServerTest, ResetLeavesAStoppedUnitWithAStandOrderAndNothingPending) {
    OpenServer& half = Spawn(TileCentre(20, 20));
    EXPECT_EQ(half.GetActionState(), kActionStopped);
    EXPECT_EQ(half.GetCurrentOrder().type, kOrderStand);
    EXPECT_EQ(half.GetPendingOrder().type, kOrderNone);
    EXPECT_EQ(half.GetRequestedAnimation(), -1);
    EXPECT_EQ(half.GetStepNoiseMask(), 15);
    // A half that was never bound to a unit shows the factors as construction leaves them, before
    // any posture, route or light has been worked in.
    CUnitServer bare;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bare.GetPerceptionFactors()[i], 1.0f) << i;
    EXPECT_EQ(half.GetActionPlan().rangeSquared, 1e38f);
    EXPECT_EQ(half.GetActionPlan().projectileKind, 8);
    EXPECT_EQ(half.GetRoute(), half.GetRoute());
    EXPECT_NE(half.GetRoute(), nullptr);
}

TEST_F(UnitServerTest, AMoveOrderWalksTheRouteToItsGoalAndEndsStanding) {
    player.events.clear();
    OpenServer& half = Spawn(TileCentre(10, 10), &player);
    CUnit* unit = half.GetUnit();
    const Vector3 goal = TileCentre(30, 14);
    half.OrderMoveTo(goal, false, false, kUsualRouteLimit);
    EXPECT_EQ(half.GetPendingOrder().extra, 1) << "a player's move reports its route when it starts";
    // One tick is enough for the pending order to become the current one, for the route to be
    // planned and reported, and for the unit to start following it.
    Tick();
    EXPECT_EQ(half.GetCurrentOrder().type, kOrderMove);
    EXPECT_EQ(half.GetActionState(), kActionFollowRoute);
    EXPECT_EQ(player.Count(1), 1) << "the planned route ends near the point";
    ASSERT_EQ(world.feedback.size(), 1u);
    EXPECT_EQ(world.feedback[0], std::make_pair(0, 0));
    bool moved = false;
    int ticks = 0;
    // The loop ends when the unit stands idle again. The limit of 600 keeps a unit that never
    // arrives from hanging the test, and the check on ticks below turns that case into a failure.
    for (; ticks < 600 && half.GetActionState() != kActionStandIdle; ++ticks) {
        Tick();
        // Sampled in each tick, because by the end of the loop the unit has stopped and its
        // movement could no longer be seen.
        moved = moved || unit->IsMoving();
    }
    EXPECT_TRUE(moved);
    EXPECT_LT(ticks, 600);
    const Vector3 at = unit->GetLocalPosition();
    // The goal counts as reached within 0.5, the width of one tile.
    EXPECT_LT(std::hypot(at.x - goal.x, at.y - goal.y), 0.5f);
    EXPECT_FALSE(unit->IsMoving());
    EXPECT_EQ(half.GetCurrentOrder().type, kOrderStand);
    EXPECT_EQ(half.GetPendingOrder().type, kOrderNone);
    EXPECT_EQ(player.Count(14), 0);
    int gx = -1, gy = -1;
    ASSERT_TRUE(map.TileInside(at.x, at.y, gx, gy));
    EXPECT_EQ(unit->GetGridTileX(), gx) << "the sector grid follows the unit";
    EXPECT_EQ(unit->GetGridTileY(), gy);
}

TEST_F(UnitServerTest, AMoveOrderCloseToTheUnitFinishesWithoutPlanningWhateverTheLengthLimit) {
    // The distances lie on both sides of the limit, which is compared with the squared distance:
    // 0.14 gives 0.0196 and is already there, while 0.15 gives 0.0225 and needs a route. The
    // length limit must not enter into this, so the near cases use the usual limit as well as 0.
    struct Case {
        float dx;
        float limit;
        bool planned;
    } cases[] = {
        {0.05f, kUsualRouteLimit, false}, // the usual limit is no height
        {0.1f, 0.0f, false},
        {0.14f, kUsualRouteLimit, false},
        {0.15f, kUsualRouteLimit, true}, // 0.0225 is not below 0.02
        {2.0f, kUsualRouteLimit, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        // The index of the case spreads the units out, at columns 10, 16, 22, 28 and 34. Units of
        // earlier cases stay on the map and keep ticking, so they must not be in the way.
        OpenServer& half = Spawn(TileCentre(10 + 6 * int(&c - cases), 40));
        const Vector3 at = half.GetUnit()->GetLocalPosition();
        half.OrderMoveTo(Vector3{at.x + c.dx, at.y, 0.0f}, false, false, c.limit);
        Tick();
        EXPECT_EQ(half.GetActionState() == kActionFollowRoute, c.planned);
        EXPECT_EQ(half.GetCurrentOrder().type, c.planned ? kOrderMove : kOrderStand)
            << "the stand order that follows starts in the same tick";
        EXPECT_EQ(half.GetPendingOrder().type, kOrderNone);
    }
}

TEST_F(UnitServerTest, APausedWorldPlansAPlayersMoveAtOnceUnlessItNamesNoPoint) {
    player.events.clear();
    OpenServer& half = Spawn(TileCentre(10, 10), &player);
    world.paused = true;
    // There is no Tick in this test, so any feedback comes from OrderMoveTo itself. When the route
    // was already reported, extra is 0, unlike the 1 that an unpaused move carries to report at
    // its start. A point with kNoMovePoint as its height gives no report, but the order still
    // becomes pending.
    struct Case {
        float z;
        std::size_t feedback;
        int extra;
    } cases[] = {{0.0f, 1, 0}, {kNoMovePoint, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        world.feedback.clear();
        half.OrderMoveTo(Vector3{20.0f, 10.0f, c.z}, false, false, kUsualRouteLimit);
        EXPECT_EQ(world.feedback.size(), c.feedback);
        EXPECT_EQ(half.GetPendingOrder().type, kOrderMove);
        EXPECT_EQ(half.GetPendingOrder().extra, c.extra);
        // The third number of the order's point holds the length limit and not the height that was
        // passed in.
        EXPECT_EQ(half.GetPendingOrder().point[2], kUsualRouteLimit);
    }
}

TEST_F(UnitServerTest, StopAndFinishKeepAPendingAnimationOrder) {
    OpenServer& half = Spawn(TileCentre(10, 10));
    struct Case {
        std::int32_t pending;
        std::int32_t afterStop;
    } cases[] = {{kOrderAnimationOnce, kOrderAnimationOnce},
                 {kOrderAnimationEndless, kOrderAnimationEndless},
                 {kOrderMove, kOrderStand},
                 {kOrderNone, kOrderStand}};
    // Stop replaces a pending move, or no order at all, with a stand order, while ResetMotion
    // leaves no order in its place. Both let the two animation orders through unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pending);
        half.SetPending(c.pending);
        half.Stop();
        EXPECT_EQ(half.GetPendingOrder().type, c.afterStop);
        EXPECT_EQ(half.GetCurrentOrder().type, kOrderNone);
        EXPECT_EQ(half.GetActionState(), kActionStandIdle);
        // Stop has just changed the pending order, so it is set again to give ResetMotion the same
        // start.
        half.SetPending(c.pending);
        half.ResetMotion();
        EXPECT_EQ(half.GetPendingOrder().type, c.pending == kOrderMove ? kOrderNone : c.pending);
    }
}

TEST_F(UnitServerTest, AWaitingChainEndsAtTheFirstUnitSeenTwice) {
    OpenServer& a = Spawn(TileCentre(10, 10));
    OpenServer& b = Spawn(TileCentre(14, 10));
    OpenServer& c = Spawn(TileCentre(18, 10));
    OpenServer& d = Spawn(TileCentre(22, 10));
    // Who waits for whom, by index; -1 waits for nobody.
    struct Case {
        const char* what;
        int waits[4];
        bool returns;
    } cases[] = {
        {"b for c, c for b: a is left out", {1, 2, 1, -1}, false},
        {"b for c, c for a: back to a", {1, 2, 0, -1}, true},
        {"b for a", {1, 0, -1, -1}, true},
        {"b waits for nobody", {1, -1, -1, -1}, false},
        {"a long loop of the others", {1, 2, 3, 1}, false},
        {"through every unit back to a", {1, 2, 3, 0}, true},
    };
    // The same order as the indexes in the waits arrays: 0 is a, 1 is b, 2 is c and 3 is d.
    OpenServer* halves4[] = {&a, &b, &c, &d};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (int i = 0; i < 4; ++i) {
            // Removes the link left by the case before. Without this, b would still wait for a
            // from the third case when the fourth one says that b waits for nobody, and the chain
            // would wrongly return to a.
            halves4[i]->OnObjectRemoved(halves4[i]->GetBlockingUnit());
            if (k.waits[i] >= 0)
                halves4[i]->WaitFor(halves4[k.waits[i]]->GetUnit());
        }
        // The walk starts at b and looks for a. In the first case it goes b, c, b and must stop
        // there with false, since a is not in that loop. In the last it goes b, c, d, a and
        // returns true.
        EXPECT_EQ(a.WaitChainReturns(b), k.returns);
    }
}

TEST_F(UnitServerTest, APostureChangeWithNowhereToGoIsRefusedWithEventThirteen) {
    Walls(16, 16, 24, 24);
    struct Case {
        std::int32_t from;
        std::int32_t to;
    } cases[] = {{kPostureLying, kPostureStanding},
                 {kPostureStanding, kPostureLying},
                 {kPostureCrawling, kPostureStanding}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from * 10 + c.to);
        player.events.clear();
        OpenServer& half = Spawn(TileCentre(20, 20), &player, c.from);
        CUnit* unit = half.GetUnit();
        half.SetWantedPosture(c.to);
        // Read again after the wish is set, so that the half holds the unit's present posture and
        // the new wish side by side when the change is applied.
        half.ReadPostureState();
        // These two checks prove the setting: the change must fail for want of room on the unit's
        // tile and beside it. If the walls left a gap, the refusal below would not be tested.
        ASSERT_FALSE(map.IsUnitTileOpen(unit));
        ASSERT_FALSE(map.HasOpenNeighbour(unit));
        EXPECT_FALSE(half.ApplyPostureChange());
        EXPECT_EQ(player.Count(13), 1);
        EXPECT_EQ(unit->GetPosture(), c.from);
        // The refused wish is taken back as well, so the unit does not go on asking for a posture
        // it cannot take.
        EXPECT_EQ(unit->GetRequestedPosture(), c.from);
        EXPECT_EQ(half.GetCurrentPosture().posture, c.from);
        EXPECT_TRUE(unit->GetFlags() & kMapObjectFootprint) << "back in the sector grid";
        // The next case spawns on the same tile, so this unit has to leave the grid first. It
        // stays in the list of units and is released in TearDown.
        map.GetSectorGrid().RemoveObject(unit);
        unit->SetPlayer(nullptr);
    }
}

TEST_F(UnitServerTest, ARestThatCannotStartIsReportedOncePerRestOrder) {
    Walls(16, 16, 24, 24);
    player.events.clear();
    OpenServer& half = Spawn(TileCentre(20, 20), &player);
    half.Rest();
    // The order stays pending and the unit still cannot lie down, so six ticks would give six
    // events if the report were not held back after the first.
    for (int i = 0; i < 6; ++i)
        Tick();
    EXPECT_EQ(player.Count(27), 1);
    EXPECT_EQ(half.GetPendingOrder().type, kOrderRest) << "the rest order stays pending";
    EXPECT_EQ(half.GetUnit()->GetPosture(), kPostureStanding);
    // Stop replaces the pending rest with a stand order. The next Rest is therefore a new order,
    // and its failure may be reported again.
    half.Stop();
    half.Rest();
    Tick();
    Tick();
    EXPECT_EQ(player.Count(27), 2) << "a new rest order is reported again";
    half.GetUnit()->SetPlayer(nullptr);
}

TEST_F(UnitServerTest, ARestOrderLiesDownWhereThereIsRoom) {
    player.events.clear();
    OpenServer& half = Spawn(TileCentre(20, 20), &player);
    half.Rest();
    for (int i = 0; i < 3; ++i)
        Tick();
    EXPECT_EQ(half.GetUnit()->GetPosture(), kPostureResting);
    EXPECT_EQ(player.Count(27), 0);
    EXPECT_EQ(half.GetCurrentOrder().type, kOrderRest);
    half.Rest();
    EXPECT_EQ(half.GetPendingOrder().type, kOrderNone) << "a rest order while resting changes nothing";
    half.GetUnit()->SetPlayer(nullptr);
}

TEST_F(UnitServerTest, UnitEventsReachThePlayerOnlyForTheirCodes) {
    player.events.clear();
    OpenServer& half = Spawn(TileCentre(10, 10), &player);
    // The cases sit at the edges: 0 and 41 pass, -1 and 42 do not, and 48 passes although its
    // neighbours 47 and 49 do not. The return value is 1 when the player got the event and 0
    // otherwise.
    struct Case {
        int code;
        int sent;
    } cases[] = {{-1, 0}, {0, 1}, {1, 1}, {41, 1}, {42, 0}, {47, 0}, {48, 1}, {49, 0}, {1000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        player.events.clear();
        EXPECT_EQ(half.NotifyPlayer(c.code), c.sent);
        EXPECT_EQ(player.events.size(), std::size_t(c.sent));
    }
    half.GetUnit()->SetPlayer(nullptr);
    EXPECT_EQ(half.NotifyPlayer(1), 0) << "nothing without a player";
}

TEST_F(UnitServerTest, ADeadUnitFallsFasterEachTickAndStopsAtTheGround) {
    OpenServer& half = Spawn(TileCentre(10, 10));
    CUnit* unit = half.GetUnit();
    Vector3 at = unit->GetLocalPosition();
    at.z = 0.5f;
    unit->SetLocalPosition(at);
    AnimSequence dying;
    // One step is enough to keep the sequence from being empty, so the death animation counts as
    // still playing while the unit falls.
    dying.steps.push_back(AnimStep{1, 255, 0, 0, -1, 0});
    half.SetCurrentSequence(dying);
    half.SetDead(true);
    float expected = 0.5f, speed = 0.0f;
    for (int i = 0; i < 12; ++i) {
        Tick();
        // The speed grows before it is applied, so the height goes 0.5, 0.49, 0.47, 0.44 and so
        // on. After nine ticks 0.45 has been covered, the tenth reaches the ground, and the last
        // two check that the unit stays at 0.
        speed += 0.01f;
        expected = std::max(0.0f, expected - speed);
        EXPECT_FLOAT_EQ(unit->GetLocalPosition().z, expected) << i;
    }
    EXPECT_EQ(unit->GetLocalPosition().z, 0.0f);
    EXPECT_TRUE(world.fallen.empty()) << "not cleaned up while the death animation plays";
    half.SetCurrentSequence(AnimSequence{});
    // The second tick is there to show that the fall is not announced again.
    Tick();
    Tick();
    ASSERT_EQ(world.fallen.size(), 1u) << "cleaned up exactly once";
    EXPECT_EQ(world.fallen[0], unit);
    EXPECT_EQ(half.GetCurrentOrder().type, kOrderNone);
    EXPECT_EQ(half.GetPendingOrder().type, kOrderNone);
}

TEST_F(UnitServerTest, AFallenHeroGoesToItsPlayerAndAnyOtherUnitForgetsItsAlarm) {
    // Whether the player names the unit its own hero decides who handles
    // the fall: the player (in its next tick), or the unit's own brain.
    struct Case {
        const char* name;
        bool withPlayer;
        bool ownHero;
    } cases[] = {{"the player's own hero", true, true},
                 {"another unit of the player", true, false},
                 {"a unit of no player", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player.fallenHeroes.clear();
        world.fallen.clear();
        OpenServer& half = Spawn(TileCentre(10, 10), c.withPlayer ? &player : nullptr);
        CUnit* unit = half.GetUnit();
        // The player's heroUnit is compared by key. With -1 the player names no hero, so the unit
        // is handled like any other.
        player.heroUnit = c.ownHero ? unit->GetKey() : -1;
        // Raised before the death so that there is something to lose: the request is still 3
        // afterwards when the player takes over, and 0 when the unit's own brain was cleared.
        half.GetAlarmState().Raise(3);
        half.SetDead(true);
        // The unit is on the ground and its animation has ended, so the whole clean-up happens in
        // the single tick that follows.
        half.SetCurrentSequence(AnimSequence{});
        Tick();
        ASSERT_EQ(world.fallen.size(), 1u);
        EXPECT_FALSE(unit->HasPlayer());
        EXPECT_EQ(player.fallenHeroes, c.ownHero ? std::vector<CUnit*>{unit} : std::vector<CUnit*>{});
        // The alarm is kept for the player to see to, or cleared with the brain.
        EXPECT_EQ(half.GetAlarmState().request, c.ownHero ? 3 : 0);
        EXPECT_EQ(half.GetCurrentOrder().type, kOrderNone);
        EXPECT_EQ(half.GetPendingOrder().type, kOrderNone);
        Tick();
        EXPECT_EQ(player.fallenHeroes.size(), c.ownHero ? 1u : 0u) << "once";
        player.heroUnit = -1;
    }
}

TEST_F(UnitServerTest, TheIdlePhraseComesAfterFiveHundredIdleTicksAndNotSoonAfterAnother) {
    player.events.clear();
    OpenServer& half = Spawn(TileCentre(10, 10), &player);
    std::uint32_t seed[CRandom::kSize] = {};
    // A fixed seed makes the random draws the same in each run. The product wraps around in
    // unsigned arithmetic, which is well defined.
    for (std::uint32_t i = 0; i < CRandom::kSize; ++i)
        seed[i] = i * 2654435761u;
    SharedRandom().SeedWith(seed);
    std::vector<int> phraseTicks;
    for (int t = 1; t <= 20000 && phraseTicks.size() < 3; ++t) {
        const std::size_t before = player.events.size();
        Tick();
        // A count above the phrases noted so far means that this tick brought a new one, so t is
        // its tick.
        if (player.Count(41) > int(phraseTicks.size())) {
            phraseTicks.push_back(t);
            // A phrase sets the counter back to 400 and not to 0. It takes 101 more ticks to pass
            // 500 again, which is the smallest gap checked below.
            EXPECT_EQ(half.GetIdleCounter(), 400);
        }
        (void)before;
    }
    ASSERT_GE(phraseTicks.size(), 2u);
    EXPECT_GE(phraseTicks[0], 501);
    for (std::size_t i = 1; i < phraseTicks.size(); ++i)
        EXPECT_GE(phraseTicks[i] - phraseTicks[i - 1], 101);
    world.alert = 1;
    // Far above 500, so the counter can only get back to 500 or below through a reset. While the
    // player is alert the reset comes without event 41, so the number of phrases must stay as it
    // was.
    half.SetIdleCounter(100000);
    for (int t = 0; t < 20000 && half.GetIdleCounter() > 500; ++t)
        Tick();
    EXPECT_LE(half.GetIdleCounter(), 500) << "an alert player's successful draw resets the counter";
    EXPECT_EQ(player.Count(41), int(phraseTicks.size()));
    half.GetUnit()->SetPlayer(nullptr);
}

TEST(UnitServerRules, MovementLayerClassesFollowWidthAndHeight) {
    // The values test the borders. At width 0.5 the class is 1 for height 0.36, 2 for 0.6 and 3
    // for 1.2. Width 0.85 still gives 4 where 0.86 gives 5, and a width of 1.51 gives 7 even at a
    // height of 0.1.
    struct Case {
        float w, h;
        int layer;
    } cases[] = {{1.0f, 1.8f, 6},  {1.0f, 0.36f, 5}, {1.0f, 1.08f, 5}, {0.5f, 1.8f, 3},
                 {0.5f, 0.36f, 1}, {0.5f, 1.08f, 2}, {0.85f, 1.9f, 4}, {0.86f, 1.7f, 5},
                 {1.5f, 2.0f, 6},  {1.51f, 0.1f, 7}, {0.5f, 0.6f, 2},  {0.5f, 1.2f, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(MovementLayerClass(c.w, c.h), c.layer) << c.w << " " << c.h;
}

// A unit left with no actions (0, less, or not a number) has no wait left.
TEST(UnitServerRules, AChangeOfActionsStretchesTheWaitForTheNextBlow) {
    // The wait that is left is scaled by before / after. With 10 ticks left, going from 10 to 20
    // actions gives 5 and so tick 105, and going from 20 to 10 gives tick 120. From 10 to 4, 3
    // ticks become 7.5, rounded to 8. A blow already due keeps its tick, as does one whose actions
    // before were not a number or whose actions after are infinite.
    struct Case {
        std::int32_t now, strike;
        float before, after;
        std::int32_t expected;
    } cases[] = {
        {100, 110, 10.0f, 20.0f, 105}, {100, 110, 20.0f, 10.0f, 120},    {100, 100, 10.0f, 20.0f, 100},
        {100, 90, 10.0f, 20.0f, 90},   {100, 110, 10.0f, 0.0f, 100},     {100, 110, NAN, 10.0f, 110},
        {100, 110, 10.0f, -3.0f, 100}, {100, 110, 10.0f, NAN, 100},
        {100, 103, 10.0f, 4.0f, 108},  {100, 110, 10.0f, INFINITY, 110},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StretchStrikeTick(c.now, c.strike, c.before, c.after), c.expected)
            << c.strike << " " << c.before << " " << c.after;
}

TEST(UnitServerRules, CastSlotsFromMessagesMustNameAQuickOrSpellItem) {
    // The top bit chooses between two ranges. Without it the slots 0 to 7 are valid, with it the
    // remaining bits must be 0 to 3. So -1, with all bits set, fails, and 0xC0000000 fails because
    // bit 30 is left over in the index.
    struct Case {
        std::int32_t slot;
        bool valid;
    } cases[] = {{0, true},
                 {7, true},
                 {8, false},
                 {1000, false},
                 {std::int32_t(0x80000000u), true},
                 {std::int32_t(0x80000003u), true},
                 {std::int32_t(0x80000004u), false},
                 {-1, false},
                 {std::int32_t(0xC0000000u), false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsCastSlotValid(c.slot), c.valid) << c.slot;
}

TEST_F(UnitServerTest, PerceptionFactorsFollowPostureRouteAndLight) {
    OpenServer& half = Spawn(TileCentre(10, 10));
    CUnit* unit = half.GetUnit();
    CUnitStats stats = unit->GetUnitStats();
    stats.perceptionA[1][1] = 40.0f;
    unit->SetUnitStats(stats);
    // The 40 set above is a percentage for full night. At night 0.5 the factor lies halfway
    // between 1 and 0.4, which is 0.7, and the light factor of 0.5 then makes it 0.35.
    struct Case {
        float night, light;
        float sight;
    } cases[] = {{0.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 0.4f}, {0.5f, 0.5f, 0.35f}};
    for (const Case& c : cases) {
        world.night = c.night;
        world.light = c.light;
        half.UpdatePerceptionFactors();
        EXPECT_FLOAT_EQ(half.GetPerceptionFactors()[3], c.sight) << c.night;
        EXPECT_EQ(half.GetPerceptionFactors()[0], 0.0f) << "standing still makes no step noise";
        EXPECT_EQ(half.GetStepNoiseMask(), 15);
    }
    struct PostureCase {
        std::int32_t posture;
        float visibility;
    } postures[] = {{kPostureLying, 0.5f}, {kPostureCrawling, 0.75f}, {kPostureStanding, 1.0f}};
    // Night and light still hold 0.5 from the last case, so these values also show that visibility
    // here follows the posture and not the light.
    for (const PostureCase& p : postures) {
        unit->SetPosture(p.posture, p.posture);
        half.UpdatePerceptionFactors();
        EXPECT_EQ(half.GetPerceptionFactors()[2], p.visibility) << p.posture;
    }
}

TEST_F(UnitServerTest, SelectingAWornOutWeaponLeavesTheUnitUnarmed) {
    OpenServer& half = Spawn(TileCentre(10, 10));
    CUnit* unit = half.GetUnit();
    unittest::FakeItem good(1, 0x00020000u, -1, 10.0f);
    unittest::FakeItem worn(2, 0x00020000u, -1, 0.4f);
    ASSERT_EQ(unit->AddWeapon(&good), 0);
    ASSERT_EQ(unit->AddWeapon(&worn), 1);
    // Index 1 names a real weapon that is too worn to use, while 2, -1 and 9 name none. Both kinds
    // of refusal give 0 and leave slot -1, so the weapon held before is put away too.
    struct Case {
        int index;
        int result;
        std::int32_t slot;
    } cases[] = {{0, 1, 0}, {1, 0, -1}, {2, 0, -1}, {-1, 0, -1}, {9, 0, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(half.SelectWeapon(c.index), c.result) << c.index;
        EXPECT_EQ(unit->GetCurrentWeapon(), c.slot) << c.index;
        EXPECT_EQ(unit->GetWantedWeapon(), c.slot) << c.index;
        EXPECT_TRUE(unit->GetStateSet().GetDirtyMask() & (1u << 6));
    }
    // The items are local variables and the unit lives until TearDown, so it must let go of them
    // before they are destroyed.
    unit->RemoveAllItems();
}

TEST_F(UnitServerTest, ARunOrderKeepsTheUnitRunningOnOneRoute) {
    // A unit of no player runs for free; of a player, with mana to spend.
    for (bool owned : {false, true}) {
        const int column = owned ? 20 : 6;
        OpenServer& half = Spawn(TileCentre(column, 4), owned ? &player : nullptr);
        CUnit* unit = half.GetUnit();
        CMapObjectServer params;
        // Parameter 20 is the mana the unit has and 24 its largest mana. At 15 / 150 = 0.1 a tick,
        // 1000 lasts far beyond the 33 ticks of this test.
        params.GetParameters().Set(20, 1000.0f);
        params.GetParameters().Set(24, 15.0f);
        unit->SetMapHalf(&params);
        // The goal is 66 tiles away, or 33 in map units, so the unit is still on its way through
        // all the ticks checked.
        half.OrderMoveTo(TileCentre(column, 70), true, false, kUsualRouteLimit);
        // The plan, then running starts and the route is planned once more
        // for the running speed.
        for (int tick = 0; tick < 3; ++tick)
            Tick();
        for (int tick = 0; tick < 30; ++tick) {
            Tick();
            EXPECT_EQ(unit->GetPosture(), kPostureRunning) << owned << " tick " << tick;
            EXPECT_EQ(half.GetCurrentPosture().runBits & 1, 1) << owned << " tick " << tick;
            EXPECT_NE(half.GetWantedPosture().runBits & 3, 0) << owned << " tick " << tick;
            EXPECT_FALSE(half.GetReplanFlag()) << owned << " tick " << tick << ": no plan while it runs on";
            EXPECT_EQ(half.GetActionState(), kActionFollowRoute) << owned << " tick " << tick;
        }
        half.Stop();
        // The parameters end with this pass of the loop, but the unit goes on ticking in the next
        // one, so it must be stopped and cut off from them first.
        unit->SetMapHalf(nullptr);
    }
}

TEST_F(UnitServerTest, RunningSpendsAPlayersManaUntilItRunsOut) {
    // The share spent in one tick: 15 / 150 = 0.1. The cases with half of it and exactly all of it
    // are built from this same value, so the exact case comes out at 0 without rounding trouble.
    const float drain = 15.0f * (1.0f / 150.0f);
    struct Case {
        const char* what;
        float mana;
        bool player, god;
        bool runs;     // running starts
        int minDrains; // ticks that spent mana, at least
        int maxDrains; // and at most
        bool spentOut; // ends with no mana and no running
        int outOfManaEvents;
    } cases[] = {
        {"a player's unit spends 1/150 of its largest mana each tick", 10.0f, true, false, true, 5, 12, false,
         0},
        {"one drop too few: event 29, no mana, no more running", drain * 0.5f, true, false, true, 1, 1, true,
         1},
        {"exactly spent: it stops running without the event", drain, true, false, true, 1, 1, true, 0},
        {"no mana: running never starts", 0.0f, true, false, false, 0, 0, true, 0},
        {"god mode runs for free", 0.0f, true, true, true, 0, 0, false, 0},
        {"a unit of no player runs for free", 0.0f, false, false, true, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        player.events.clear();
        world.god = c.god;
        // Each case has its own column, two tiles from the last, and walks straight up it, so the
        // units left from earlier cases do not block the way.
        const int column = 4 + 2 * int(&c - cases);
        OpenServer& half = Spawn(TileCentre(column, 4), c.player ? &player : nullptr);
        CUnit* unit = half.GetUnit();
        CMapObjectServer params;
        params.GetParameters().Set(20, c.mana);
        params.GetParameters().Set(24, 15.0f);
        unit->SetMapHalf(&params);
        half.OrderMoveTo(TileCentre(column, 60), true, false, kUsualRouteLimit);
        int drains = 0;
        bool ran = false;
        bool running = false;
        for (int tick = 0; tick < 12; ++tick) {
            // Read on both sides of the tick, since the spending itself is not reported. The first
            // ticks may pass before running starts, which is why 12 ticks need to show only 5
            // drains.
            const float before = params.GetParameters().Get(20);
            Tick();
            const float after = params.GetParameters().Get(20);
            if (after != before) {
                ++drains;
                // Each drain is the same share, or what was left.
                EXPECT_FLOAT_EQ(after, std::max(0.0f, before - drain)) << c.what << " tick " << tick;
            }
            running = (half.GetCurrentPosture().runBits & 1) != 0;
            // Running stays true only as of the last tick, while ran remembers. A unit that spends
            // its last mana and stops within one tick is never seen running afterwards, so a drain
            // counts as having run too.
            ran = ran || running || after != before;
        }
        EXPECT_EQ(ran, c.runs) << c.what;
        EXPECT_GE(drains, c.minDrains) << c.what;
        EXPECT_LE(drains, c.maxDrains) << c.what;
        if (c.spentOut) {
            EXPECT_EQ(params.GetParameters().Get(20), 0.0f) << c.what;
            EXPECT_FALSE(running) << c.what;
            EXPECT_EQ(half.GetWantedPosture().runBits & 1, 0) << c.what;
        }
        EXPECT_EQ(player.Count(29), c.outOfManaEvents) << c.what;
        half.Stop();
        unit->SetMapHalf(nullptr);
    }
    world.god = false;
}

TEST_F(UnitServerTest, RecordedOrdersRunTwiceFromOneSeedGiveEqualDigestsEveryTick) {
    struct Order {
        int tick;
        int unit;
        int x, y;
        bool run;
    } const orders[] = {{1, 0, 40, 12, false},  {1, 1, 12, 40, true},   {5, 2, 30, 30, false},
                        {20, 0, 10, 40, false}, {30, 1, 40, 40, false}, {45, 2, 8, 8, true}};
    const auto run = [&]() {
        // The second run must start with an empty list, because the orders name units by index and
        // index 0 has to be the first unit spawned below.
        unittest::ReleaseUnits(units, &map);
        // The tick and the random seed are put back along with the units, so that both runs start
        // from the same state.
        world.tick = 100;
        std::uint32_t seed[CRandom::kSize] = {};
        for (std::uint32_t i = 0; i < CRandom::kSize; ++i)
            seed[i] = i * 40503u + 7u;
        SharedRandom().SeedWith(seed);
        Spawn(TileCentre(10, 10));
        Spawn(TileCentre(20, 10));
        Spawn(TileCentre(10, 20));
        std::vector<std::uint64_t> digests;
        // Orders are given before the tick they are listed for, so an order for tick 1 already
        // acts in the first segment.
        for (int t = 1; t <= 160; ++t) {
            for (const Order& o : orders)
                if (o.tick == t)
                    static_cast<CUnitServer*>(units[std::size_t(o.unit)]->GetHalf())
                        ->OrderMoveTo(TileCentre(o.x, o.y), o.run, false, kUsualRouteLimit);
            Tick();
            std::uint64_t all = 0;
            for (CUnit* unit : units)
                all = all * 31u + static_cast<CUnitServer*>(unit->GetHalf())->StateDigest();
            digests.push_back(all);
        }
        return digests;
    };
    const std::vector<std::uint64_t> first = run();
    const std::vector<std::uint64_t> second = run();
    ASSERT_EQ(first.size(), second.size());
    // Stops at the first difference, since later ticks would only repeat it. The index counts from
    // 0, so index 0 is the tick with t = 1.
    for (std::size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(first[i], second[i]) << "tick " << i;
    // Guards against a digest that never changes, which would make the comparison above pass
    // without proving anything.
    EXPECT_NE(first.front(), first.back()) << "the units moved";
}

} // namespace
