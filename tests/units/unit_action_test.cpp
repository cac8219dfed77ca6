// Actions of the unit server half on the real AI map and sector grid of a
// small written zone: the range of an action, the strike test with friends
// in the line, planning against the unit's turning, the tick estimate of a
// route, the blow record and the attack roll, and a unit ordered to attack
// that plans, pursues, strikes again after its recovery and stops once its
// target is dead, the same for the same seed.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "ai/ai_map_fixtures.h"
#include "foundation/random.h"
#include "mapobjects/server_halves.h"
#include "units/unit.h"
#include "units/server_half_fixture.h"
#include "units/unit_fixtures.h"
#include "units/unit_server.h"
#include "writers/ai_zone_writer.h"

namespace {

using unittest::FakePlayer;
using unittest::MakeUnit;
using unittest::UnitManager;

// The world that the halves under test find. Its answers come from fields a test sets, and what
// the halves send out (noises, order feedback, arrows) is logged for the checks.
class ActionWorld : public IUnitServerWorld {
public:
    std::int32_t GetTick() const override { return tick; }
    bool IsPaused() const override { return false; }
    CAIMap* GetAIMap() override { return map; }
    IRouteObjects* GetRouteObjects() override { return nullptr; }
    int CountUnits() override { return units; }
    int GetGodModeLevel(IUnitPlayer*) override { return godLevel; }
    void EmitNoise(CUnit&, float loudness, int kind) override { noises.push_back({loudness, kind}); }
    // The unit, route and position are dropped; a test can check just the kind, the flag and the
    // estimated ticks.
    void SendOrderFeedback(CUnit&, int kind, int flag, const CRoute*, const Vector3&, float ticks) override {
        feedback.push_back({kind, flag, ticks});
    }
    struct Feedback {
        int kind, flag;
        float ticks;
    };
    std::vector<Feedback> feedback;
    bool CanLootBody(CMapObject&, IUnitPlayer*) override { return canLoot; }
    bool canLoot = false;
    bool PlayerSees(IUnitPlayer*, CMapObject&) override { return playerSees; }
    bool playerSees = true;
    // With arrows off the shot is refused and nothing is logged. Otherwise the target and a copy
    // of the blow are stored and the shot counts as made, but nothing flies or lands by itself.
    bool ShootArrow(CUnit&, CMapObject& target, const Vector3&, const HitRecord& blow) override {
        if (!arrows)
            return false;
        flying.push_back({&target, blow});
        return true;
    }

    // Starting at 100 keeps the earlier ticks that tests use, such as a plan start of now - 10 =
    // 90, above 0.
    std::int32_t tick = 100;
    CAIMap* map = nullptr;
    int units = 0;
    int godLevel = 0;
    bool arrows = true;
    std::vector<std::pair<float, int>> noises;
    std::vector<std::pair<CMapObject*, HitRecord>> flying;
};

// One blow as it was taken. The attacker is held as a key, not a pointer, and is -1 when the blow
// came without an attacker.
struct Blow {
    std::int32_t tick;
    std::int32_t attacker;
    std::int32_t location;
    float amount;
};

// A half whose orders a test sets directly, and which records the blows it
// takes; `lives` blows kill it (the hit rules are not part of this test).
class EventPlayer : public FakePlayer {
public:
    EventPlayer(int n) : FakePlayer(n, n) {}
    void OnUnitEvent(CUnit&, int code) override { events.push_back(code); }
    std::vector<int> events;
};

// Opens the protected state of the real server half so that tests can force orders, plans and
// action states. Taking a blow is replaced by a log entry and a countdown of lives, so no damage
// is worked out.
class FightServer : public CUnitServer {
public:
    // Writes the pending order directly, without the checks and feedback that OrderAttack goes
    // through; a later Segment has to take it up. The parameter is the aimed location for an
    // attack, where 6 stands for any location, and the skill for kOrderAct.
    void Order(std::int32_t type, CMapObject* target, std::int32_t parameter = 6) {
        pending_.Clear();
        pending_.type = type;
        pending_.target.Attach(target);
        pending_.parameter = parameter;
    }
    int TakeBlow(const HitRecord& blow, CUnit* attacker, CMapObject*) override {
        log->push_back({Now(), attacker ? attacker->GetKey() : -1, blow.location, blow.amount});
        // Locations 0 to 5 are real entries of the stats array; 6 means any location and must not
        // be used as an index. The stats are read as a copy, changed and written back.
        if (cripple && blow.location >= 0 && blow.location < 6) {
            CUnitStats stats = GetUnit()->GetUnitStats();
            stats.locations[blow.location].state = kCrippled;
            GetUnit()->SetUnitStats(stats);
        }
        // The test is for exactly 0, so SetDead runs at the blow that takes the last life and not
        // again as the count goes below 0. With lives = 3 the third blow kills.
        if (--lives == 0)
            SetDead(true);
        return 1;
    }
    void SetFriends(std::vector<CMapObject*> friends) { logic_.SetSeenFriends(std::move(friends)); }
    // An action in state 5 with the plan's sequence and the current
    // sequence's steps left.
    void SetAction(const AnimSequence& plan, std::int32_t startTick, std::size_t left, std::int32_t start) {
        // Puts the half in the middle of an action. Steps already played are cut from the front of
        // the current sequence: for a plan of 3 steps and left = 2, 3 - 2 = 1 step is erased.
        // `left` must not exceed the number of steps in the plan, since the subtraction is
        // unsigned.
        actionPlan_.Clear();
        actionPlan_.sequence = plan;
        actionPlan_.startTick = startTick;
        actionPlan_.strikeTick = startTick + 50;
        currentSequence_ = plan;
        currentSequence_.steps.erase(currentSequence_.steps.begin(),
                                     currentSequence_.steps.begin() + std::ptrdiff_t(plan.steps.size() - left));
        currentSequence_.start = start;
        actionState_ = kActionCarryOut;
    }
    void SetActionStateForTest(std::int32_t state) { actionState_ = state; }
    void SetCurrent(const CUnitOrder& order) { current_ = order; }
    std::vector<Blow>* log = nullptr;
    int lives = 1000;
    bool cripple = false;
};

class UnitActionTest : public ::testing::Test {
protected:
    // World and map start on the same tick, and Tick moves both together afterwards. A failed load
    // ends the set-up through the ASSERT, and the test body is then not run.
    void SetUp() override {
        ASSERT_TRUE(unittest::LoadFlatZone(dir, map));
        world.map = &map;
        map.SetCurrentTick(world.tick);
        worlds.Set(&world);
    }
    // Unbinds the halves and releases the units while halves, map and world are all still alive.
    // ReleaseUnits empties the list, so this can also be called by hand in the middle of a test.
    void TearDown() override {
        unittest::ReleaseUnits(units, &map);
    }

    static Vector3 At(float x, float y) { return Vector3{x, y, 0.0f}; }

    // A unit at `at` facing +x, with `speed` (packed) for moving and turning.
    FightServer& Spawn(const Vector3& at, int side, std::uint8_t speed = 40, IUnitPlayer* player = nullptr) {
        // Stats, position, facing and side are set before the half is bound. The footprint is then
        // updated before the unit enters the sector grid, and the posture is read last, once
        // everything it may depend on is in place.
        CUnit* unit = MakeUnit(manager);
        CUnitStats stats;
        stats.speed = 1.0f;
        stats.actions = 1.0f;
        stats.bareHandAttackTime = 2.0f;
        stats.bareHandReach = 0.5f;
        stats.naturalAttack = 30.0f;
        stats.naturalDamageMin = 2.0f;
        stats.naturalDamageRange = 1.0f;
        stats.naturalDamage[1] = 1.0f;
        stats.attackSpread = 0.0f;
        stats.gait[0] = stats.gait[1] = stats.gait[2] = 0.3f;
        stats.gait[3] = 0.5f;
        stats.layerUpright = stats.layerPosture0 = stats.layerPosture1 = 3;
        for (int i = 0; i < 6; ++i)
            stats.locations[i].state = kWhole;
        // Row 0 is the sight and row 2 the life sense that the perception test varies. At 40
        // neither limits a blow between units standing 0.4 apart.
        stats.perceptionA[0][0] = stats.perceptionA[2][0] = 40.0f;
        stats.perceptionA[0][1] = stats.perceptionA[2][1] = 40.0f;
        unit->SetUnitStats(stats);
        unit->GetPackedStats().speed = speed;
        unit->SetLocalPosition(at);
        unit->TurnToDirection(Vector3{1.0f, 0.0f, 0.0f});
        unit->SetSide(side);
        FightServer& half = unittest::BindServerHalf(*unit, halves);
        half.log = &log;
        unit->UpdateFootprint();
        if (player)
            unit->SetPlayer(player);
        EXPECT_TRUE(map.GetSectorGrid().AddObject(unit));
        units.push_back(unit);
        // CountUnits answers from this number, so it has to follow the list with each spawn.
        world.units = int(units.size());
        half.ReadPostureState();
        return half;
    }

    // Time advances first, then each unit runs one Segment in the order of spawning. A unit
    // spawned earlier therefore acts before a later one within the same tick.
    void Tick() {
        ++world.tick;
        map.SetCurrentTick(world.tick);
        for (CUnit* unit : units)
            unit->GetHalf()->Segment();
    }

    // Ticks until `done` holds or `limit` ticks passed; the ticks taken.
    template <class F>
    int RunUntil(F done, int limit = 400) {
        int t = 0;
        // The condition is tested before each tick, so one that already holds returns 0 without
        // moving time. A result equal to the limit does not tell whether the condition came true
        // on the last tick; callers check the state itself or ask for fewer ticks than the limit.
        while (t < limit && !done()) {
            Tick();
            ++t;
        }
        return t;
    }

    // An order to pass to the query methods; it is not set on any half. Parameter 6 aims at no
    // particular location.
    static CUnitOrder Attack(CMapObject* target) {
        CUnitOrder order;
        order.type = kOrderAttack;
        order.target.Attach(target);
        order.parameter = 6;
        return order;
    }

    // Declared before the map, so the directory with the written zone outlives the map loaded from
    // it.
    testsupport::TempDir dir;
    EventPlayer p1{1}, p2{2};
    CAIMap map;
    ActionWorld world;
    UnitManager manager;
    std::vector<std::unique_ptr<FightServer>> halves;
    std::vector<CUnit*> units;
    // After the halves, so that they lose their world before they end.
    unittest::ServerWorldScope worlds;
    // Spawned halves all write here through their log pointer, so the blows of the whole test
    // stand in the order they were taken.
    std::vector<Blow> log;
};

// The later tests place a target at a larger x to have it straight ahead. This pins down the
// facing they build on.
TEST_F(UnitActionTest, TheUnitFacesWhereTheTestsExpect) {
    FightServer& a = Spawn(At(5, 5), 0);
    const Vector3 f = ObjectFacing(*a.GetUnit());
    EXPECT_NEAR(f.x, 1.0f, 1e-5f);
    EXPECT_NEAR(f.y, 0.0f, 1e-5f);
}

// The expected range is the sum of both reach radii and a margin, which is about 0.2 when both
// units have a player and 0.6 as soon as one of them has none.
TEST_F(UnitActionTest, MeleeRangeUsesTheNarrowMarginOnlyBetweenTwoPlayersUnits) {
    struct Case {
        bool firstHasPlayer, secondHasPlayer;
        float margin;
    };
    // 0.20000002f is the next float above 0.2f. The range is compared with EXPECT_EQ, so the
    // digits matter.
    const Case cases[] = {{true, true, 0.20000002f}, {true, false, 0.6f}, {false, true, 0.6f}, {false, false, 0.6f}};
    float x = 3.0f;
    for (const Case& c : cases) {
        FightServer& a = Spawn(At(x, 3), 0, 40, c.firstHasPlayer ? &p1 : nullptr);
        FightServer& b = Spawn(At(x, 6), 1, 40, c.secondHasPlayer ? &p2 : nullptr);
        x += 4.0f;
        // A bare hand that reaches less than the margin.
        for (FightServer* h : {&a, &b}) {
            CUnitStats s = h->GetUnit()->GetUnitStats();
            // Spawn gives a reach of 0.5, which is above the narrow margin of about 0.2. At 0.1 it
            // is below both margins, so the margin decides the result in all four cases.
            s.bareHandReach = 0.1f;
            h->GetUnit()->SetUnitStats(s);
        }
        const float expected = a.GetUnit()->GetReachRadius() + b.GetUnit()->GetReachRadius() + c.margin;
        EXPECT_EQ(a.GetActionRange(Attack(b.GetUnit())), expected);
    }
}

// The point to strike at is passed separately, while the target unit itself stays at (20, 20).
// This lets the cases vary the line from (10, 10) without moving the target. The friend is found
// through the list given to SetFriends.
TEST_F(UnitActionTest, AFriendInTheLineBlocksAMeleeBlowAndATargetOnTheUnitLeavesNoLine) {
    struct Case {
        Vector3 target;
        Vector3 friendAt;
        bool strikes;
    };
    const Case cases[] = {
        {At(10, 10), At(9, 10), true},   // the friend stands behind the unit
        {At(12, 10), At(11, 10), false}, // halfway, on the line
        {At(12, 10), At(11, 10.5f), true}, // beside the line
        {At(12, 10), At(11.9f, 10), true}, // at 95% of the way
        {At(10, 10), At(10.05f, 10), true}, // the target on the unit: no line
    };
    FightServer& a = Spawn(At(10, 10), 0);
    FightServer& target = Spawn(At(20, 20), 1);
    FightServer& mate = Spawn(At(30, 30), 0);
    a.SetFriends({mate.GetUnit()});
    for (const Case& c : cases) {
        // Moving the friend is enough for each case, as the attacker holds the unit itself in its
        // list and the line is tested against where it stands now.
        mate.GetUnit()->SetLocalPosition(c.friendAt);
        EXPECT_EQ(a.CanStrikeFrom(Attack(target.GetUnit()), c.target, world.tick), c.strikes)
            << c.target.x << "," << c.friendAt.x << "," << c.friendAt.y;
    }
}

TEST_F(UnitActionTest, PlanningWaitsForTheTurnAndAUnitThatCannotTurnStrikesOnlyAhead) {
    struct Case {
        std::uint8_t speed; // packed speed; turn speed = speed / 25.5
        Vector3 target;
        bool plans;
        std::int32_t delay; // start tick - now: -1 at once, -2 after a quarter turn
    };
    const Case cases[] = {
        {1, At(10.4f, 10), true, -1},  // ahead
        {1, At(10, 10.4f), true, -2},  // 90 degrees to the side: after the turn
        {0, At(10.4f, 10), true, -1},  // cannot turn, target ahead
        {0, At(10, 10.4f), false, 0},  // cannot turn, target to the side
    };
    for (const Case& c : cases) {
        FightServer& a = Spawn(At(10, 10), 0, c.speed);
        FightServer& b = Spawn(c.target, 1);
        ActionPlan plan;
        const bool planned = a.PlanAction(Attack(b.GetUnit()), plan);
        EXPECT_EQ(planned, c.plans) << int(c.speed) << " " << c.target.y;
        if (planned && c.plans) {
            float move = 0.0f, turn = 0.0f;
            a.GetUnit()->GetMoveSpeeds(move, turn);
            // Whole ticks of turning plus one. At packed speed 1 the turn is 1 / 25.5 = 0.0392 a
            // tick, so a quarter turn takes 1.5708 / 0.0392 = 40.06, cut to 40, and the action
            // starts 41 ticks from now.
            const std::int32_t quarter = std::int32_t(std::trunc((std::numbers::pi_v<float> / 2.0f) / turn)) + 1;
            EXPECT_EQ(plan.startTick - world.tick, c.delay == -1 ? 0 : quarter);

            EXPECT_EQ(plan.targetKey, b.GetUnit()->GetKey());
            // The blow has to land at least one tick after the action starts, even when the start
            // is immediate.
            EXPECT_GE(plan.strikeTick, plan.startTick + 1);
        }
        // The next case uses the same spots, so both units leave the grid and are parked
        // elsewhere. The list grows by two per case, which gives each pair its own row: y = 9
        // after the first case, 13 after the second.
        map.GetSectorGrid().RemoveObject(a.GetUnit());
        map.GetSectorGrid().RemoveObject(b.GetUnit());
        a.GetUnit()->SetLocalPosition(At(20, 5 + 2.0f * float(units.size())));
        b.GetUnit()->SetLocalPosition(At(24, 5 + 2.0f * float(units.size())));
    }
}

TEST_F(UnitActionTest, TheTickEstimateStepsByFiveAndEndsWithTheRoute) {
    FightServer& a = Spawn(At(5, 5), 0);
    FightServer& b = Spawn(At(10, 5.5f), 1);
    FightServer& far = Spawn(At(25, 25), 1);
    CRoute route;
    ASSERT_TRUE(map.PlanRoute(a.GetUnit(), At(14, 5), route, kUsualRouteLimit, 0.0f));
    // The route gets the current tick as its start, so the estimates below are for a walk that
    // begins now.
    route.GetHeader().startTick = world.tick;
    const float near = a.EstimateTicksToRange(Attack(b.GetUnit()), route);
    EXPECT_GT(near, 0.0f);
    EXPECT_LT(near, 1000.0f);
    // The route is sampled every five ticks, so the answer is a multiple of 5 and can be a few
    // ticks later than the moment the range is really reached.
    EXPECT_EQ(std::fmod(near, 5.0f), 0.0f);
    // Out of range all the way: the estimate is the tick the route ends.
    const float end = a.EstimateTicksToRange(Attack(far.GetUnit()), route);
    EXPECT_GT(end, near);
    // 1000000 is the value reported for a target that no route reaches, as the walled-off test
    // shows. A route that merely ends out of range must give a real tick count below it.
    EXPECT_LT(end, 1000000.0f);
    CRoute standing;
    standing.StandStill(a.GetUnit());
    // A standing route has no way to walk, so the estimate is 0 although the target is about 5
    // away.
    EXPECT_EQ(a.EstimateTicksToRange(Attack(b.GetUnit()), standing), 0.0f);
}

TEST_F(UnitActionTest, TheAttackRollHasNoWeightTermForAWeightlessDefender) {
    struct Case {
        float attackerWeight, defenderWeight;
        bool noWeight;
        float expected; // attack 30, no spread, distance term 2 / (10 * radius)
    };
    FightServer& a = Spawn(At(10, 10), 0);
    FightServer& b = Spawn(At(12, 10), 1);
    // The units stand 2 apart, so the same distance term comes off the attack of 30 in each case
    // and the differences come from weight alone.
    const float distance = 2.0f / (10.0f * b.GetUnit()->GetRadius());
    const Case cases[] = {
        {10.0f, 0.0f, false, 30.0f - distance},          // the reset weight: no term, no division by 0
        {10.0f, -1.0f, false, 30.0f - distance},         // below 0 likewise
        {10.0f, 5.0f, false, 30.0f - distance + 0.1f},   // 10 / (5 x 20)
        {10.0f, 5.0f, true, 30.0f - distance},           // a backstab leaves weight out
    };
    for (const Case& c : cases) {
        CUnitStats sa = a.GetUnit()->GetUnitStats();
        sa.naturalWeight = c.attackerWeight;
        a.GetUnit()->SetUnitStats(sa);
        CUnitStats sb = b.GetUnit()->GetUnitStats();
        sb.naturalWeight = c.defenderWeight;
        b.GetUnit()->SetUnitStats(sb);
        // The defender is asked and the attacker is passed in. With weights 10 and 5 the extra
        // term is 10 / (5 x 20) = 0.1, which the tolerance of 1e-4 can tell from no term at all.
        const float roll = b.EstimateAttack(a, c.noWeight);
        EXPECT_TRUE(std::isfinite(roll));
        EXPECT_NEAR(roll, c.expected, 1e-4f);
    }
}

TEST_F(UnitActionTest, TheBlowRecordOfANaturalAttackAndOfGodMode) {
    FightServer& a = Spawn(At(10, 10), 0, 40, &p1);
    struct Case {
        float range;
        int godLevel;
        bool reset;
    };
    // God level 1 still gives an ordinary blow; levels 2 and 3 give the default record. The ranges
    // of -3 and 0 show that a range not above 0 is taken as 0 and does not lower the damage.
    const Case cases[] = {{1.0f, 0, false}, {-3.0f, 0, false}, {0.0f, 1, false}, {1.0f, 2, true}, {1.0f, 3, true}};
    for (const Case& c : cases) {
        CUnitStats s = a.GetUnit()->GetUnitStats();
        s.naturalDamageRange = c.range;
        a.GetUnit()->SetUnitStats(s);
        world.godLevel = c.godLevel;
        HitRecord blow;
        EXPECT_EQ(a.BuildBlow(blow, false, 3, true), 1);
        if (c.reset) {
            // Comparing the images covers the whole record at once. The called-shot mark is the
            // one field that differs from a freshly made record.
            HitRecord reset;
            reset.calledShot = 1;
            EXPECT_EQ(blow.ToImage(), reset.ToImage()) << "god mode deals the default hit";
            continue;
        }
        // The minimum damage of 2 is scaled by the unit's size effects before the comparison. For
        // a range of 1 the amount must lie between the scaled 2 and the scaled 3, with a little
        // room for rounding.
        const float scaled = CUnitStats::ScaleBySizeEffects(a.GetUnit(), 2.0f);
        EXPECT_GE(blow.amount, scaled);
        EXPECT_LE(blow.amount, CUnitStats::ScaleBySizeEffects(a.GetUnit(), 2.0f + std::max(c.range, 0.0f)) + 1e-4f);
        if (c.range <= 0.0f) {
            EXPECT_EQ(blow.amount, scaled) << "a range not above 0 adds nothing";
        }
        EXPECT_EQ(blow.shares[1], 1.0f);
        EXPECT_EQ(blow.shares[0], 0.0f);
        EXPECT_EQ(blow.location, 3);
        EXPECT_EQ(blow.backstabPower, 1.0f);
        EXPECT_EQ(blow.calledShot, 1);
        EXPECT_EQ(blow.armourFactor, 1.0f);
        EXPECT_EQ(blow.skill, 30.0f) << "the attack of a unit on the easy level";
    }
}

TEST(UnitBlowSequence, TheWorldsBlowSequenceFollowsTheRunTimeRuleAndReseeds) {
    IUnitServerWorld* world = new ActionWorld;
    // The run-time library's first draws from seed 1.
    const std::int32_t expected[] = {41, 18467, 6334, 26500, 19169};
    for (std::int32_t e : expected)
        EXPECT_EQ(world->DrawBlowRandom(), e);
    // A new world draws as if seeded with 1, so seeding with 1 starts the list above again at 41.
    world->SeedBlowRandom(1);
    EXPECT_EQ(world->DrawBlowRandom(), 41);
    delete world;
}

// The fight: the attacker starts out of reach, walks up, strikes, waits its
// recovery and strikes again until the target dies; then the order ends.
class UnitFightTest : public UnitActionTest {
public:
    // The end state of both halves.
    std::pair<std::uint64_t, std::uint64_t> EndState() { return {halves[0]->StateDigest(), halves[1]->StateDigest()}; }

    std::vector<Blow> Run(std::uint32_t seed, int* ticksToEnd) {
        world.tick = 100;
        map.SetCurrentTick(world.tick);
        // Two separate random sources feed a fight, the shared one and the world's blow sequence.
        // Both are seeded before the units are spawned, so that whatever is drawn from there on
        // repeats for the same seed.
        SharedRandom().SeedWith(Material(seed));
        world.SeedBlowRandom(seed);
        // The attacker must be the first unit spawned and the target the second: EndState and the
        // tests find them as halves[0] and halves[1]. Run therefore needs an empty list of halves.
        FightServer& a = Spawn(At(8, 10), 0);
        FightServer& b = Spawn(At(12, 10), 1);
        b.lives = 3;
        a.Order(kOrderAttack, b.GetUnit());
        int t = 0;
        for (; t < 600; ++t) {
            Tick();

            // The death of the target is not enough to stop; the attacker must also have dropped
            // its attack order. Leaving here skips the increment, so an end on the 100th tick
            // reports 99, while a fight that does not end reports 600.
            if (b.GetUnit()->IsDead() && a.GetCurrentOrder().type != kOrderAttack)
                break;
        }
        *ticksToEnd = t;
        return log;
    }
    // Spreads one seed over the whole state array. The product wraps in 32 bits: seed 7 gives
    // 1401181143 for the first word and one more for each word after it. The array is static and
    // refilled on each call, so an earlier reference sees the new values.
    static const std::uint32_t (&Material(std::uint32_t seed))[CRandom::kSize] {
        static std::uint32_t m[CRandom::kSize];
        for (int i = 0; i < CRandom::kSize; ++i)
            m[i] = seed * 2654435761u + std::uint32_t(i);
        return m;
    }
};

TEST_F(UnitFightTest, AUnitOrderedToAttackPursuesStrikesAfterItsRecoveryAndStopsWhenTheTargetDies) {
    int ticks = 0;
    const std::vector<Blow> blows = Run(7, &ticks);
    ASSERT_EQ(blows.size(), 3u) << "three blows kill the target";
    EXPECT_LT(ticks, 600);
    FightServer& a = *halves[0];
    const Vector3 at = a.GetUnit()->GetLocalPosition();
    // The attacker starts at x = 8 and the target stands at 12, so a value above 9 can come only
    // from walking.
    EXPECT_GT(at.x, 9.0f) << "the attacker walked up to its target";
    // Bare-hand attack time 2 at 1 action: 30 ticks between blows.
    for (std::size_t i = 1; i < blows.size(); ++i)
        EXPECT_GE(blows[i].tick - blows[i - 1].tick, 30);
    for (const Blow& b : blows) {
        EXPECT_EQ(b.attacker, a.GetUnit()->GetKey());
        // The lowest natural damage is 2, and one percent is allowed below it, which makes the
        // bound 1.98.
        EXPECT_GE(b.amount, 2.0f * 0.99f);
    }
    EXPECT_NE(a.GetCurrentOrder().type, kOrderAttack);
    EXPECT_FALSE(world.noises.empty()) << "a plain blow is heard";
    // Kind 26 is also what the looting test further down listens for.
    for (const auto& noise : world.noises)
        EXPECT_EQ(noise.second, 26);
}

TEST_F(UnitFightTest, TwoRunsFromOneSeedGiveTheSameBlows) {
    int t1 = 0;
    const std::vector<Blow> first = Run(11, &t1);
    // The digests come from the halves, so they are taken before those are destroyed.
    const auto firstEnd = EndState();
    // Rebuilds the fixture by hand. Units are released first, while their halves still exist, and
    // the halves go next. The log is emptied because Run returns all of it, and SetUp then loads a
    // fresh map. The tick left over from the first run is put back to 100 by Run itself.
    TearDown();
    halves.clear();
    log.clear();
    SetUp();
    int t2 = 0;
    const std::vector<Blow> second = Run(11, &t2);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(t1, t2);
    EXPECT_EQ(EndState(), firstEnd) << "the same end state";
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].tick, second[i].tick);
        EXPECT_EQ(first[i].location, second[i].location);
        EXPECT_EQ(first[i].amount, second[i].amount);
    }
}

TEST_F(UnitActionTest, AUnitWithoutAPlayerStrikesNoFartherThanItPerceives) {
    struct Case {
        bool hasPlayer;
        float senseLife, sight, sightFactor;
        bool strikes;
    };
    // A unit without a player strikes no farther than 1.05 times the better of its two senses. For
    // a target 0.4 away, 1.05 x 0.3 = 0.315 falls short, while 1.05 x 0.5 = 0.525 reaches,
    // whichever sense has the 0.5.
    const Case cases[] = {
        {false, 40.0f, 40.0f, 1.0f, true},
        {false, 0.3f, 0.3f, 1.0f, false},  // 1.05 x 0.3 is short of 0.4
        {false, 0.3f, 0.5f, 1.0f, true},   // sight reaches
        {false, 0.5f, 0.3f, 1.0f, true},   // sensing life reaches
        {true, 0.3f, 0.3f, 1.0f, true},    // players' units are not held back
    };
    float y = 3.0f;
    for (const Case& c : cases) {
        FightServer& a = Spawn(At(10, y), 0, 40, c.hasPlayer ? &p1 : nullptr);
        FightServer& b = Spawn(At(10.4f, y), 1);
        // Pairs of earlier cases stay on the map; the 3 between rows keeps them out of the new
        // pair's way.
        y += 3.0f;
        CUnitStats stats = a.GetUnit()->GetUnitStats();
        // The second column alone is lowered. The first stays at 40 from Spawn, so a refused
        // strike shows that the second is the one that counts.
        stats.perceptionA[2][1] = c.senseLife;
        stats.perceptionA[0][1] = c.sight;
        a.GetUnit()->SetUnitStats(stats);
        EXPECT_EQ(a.CanStrikeFrom(Attack(b.GetUnit()), b.GetUnit()->GetLocalPosition(), world.tick), c.strikes)
            << c.senseLife << " " << c.sight;
    }
}

TEST_F(UnitActionTest, AUnitWithNoActionsHasNoRecovery) {
    struct Case {
        float actions;
        std::int32_t wait; // ticks from the start of the blow to the next
    };
    // Bare-hand attack time 2: rint(2 x 15 / A).
    const Case cases[] = {{1.0f, 30}, {2.0f, 15}, {0.0f, 0}};
    float y = 3.0f;
    for (const Case& c : cases) {
        FightServer& a = Spawn(At(10, y), 0);
        FightServer& b = Spawn(At(10.4f, y), 1);
        y += 3.0f;
        CUnitStats stats = a.GetUnit()->GetUnitStats();
        stats.actions = c.actions;
        stats.actionsBase = c.actions;
        a.GetUnit()->SetUnitStats(stats);
        // Tick 0 lies in the past, so no recovery holds back the first blow.
        a.SetNextStrikeTick(0);
        a.Order(kOrderAttack, b.GetUnit());
        RunUntil([&] { return a.GetActionState() == kActionCarryOut; });
        ASSERT_EQ(a.GetActionState(), kActionCarryOut) << c.actions;
        // RunUntil stops right after the tick in which the action began, so world.tick is the
        // start of the blow. With 2 actions the wait is 2 x 15 / 2 = 15; with 0 actions there is
        // no wait and the next strike is due at once.
        EXPECT_EQ(a.GetNextStrikeTick(), world.tick + c.wait) << c.actions;
        // Tick runs all spawned units, so this pair is stopped before the next case begins.
        a.Stop();
        b.Stop();
    }
}

TEST_F(UnitActionTest, ATargetThatLeavesTheRangeBeforeTheStrikeEndsTheActionAndIsPursued) {
    FightServer& a = Spawn(At(10, 10), 0);
    FightServer& b = Spawn(At(10.4f, 10), 1);
    a.Order(kOrderAttack, b.GetUnit());
    RunUntil([&] { return a.GetActionState() == kActionCarryOut; });
    ASSERT_EQ(a.GetActionState(), kActionCarryOut);
    // The unit is taken out of the grid before it moves and put back afterwards, so the grid does
    // not hold it under a place it has left.
    map.GetSectorGrid().RemoveObject(b.GetUnit());
    b.GetUnit()->SetLocalPosition(At(14, 10));
    map.GetSectorGrid().AddObject(b.GetUnit());
    // One tick has to be enough: the range is checked again while the action is under way, and the
    // action ends before its blow is dealt.
    Tick();
    EXPECT_NE(a.GetActionState(), kActionCarryOut);
    EXPECT_TRUE(log.empty()) << "no blow reaches a target out of range";
    EXPECT_EQ(a.GetCurrentOrder().type, kOrderAttack) << "the order goes on";
    const int ticks = RunUntil([&] { return !log.empty(); });
    EXPECT_LT(ticks, 400);
    // The target now stands at (14, 10), 4 away from where the attacker began. Being within 1.5 of
    // it shows that the blow was dealt after a pursuit and not from the old spot.
    EXPECT_LT(std::hypot(a.GetUnit()->GetLocalPosition().x - 14.0f, a.GetUnit()->GetLocalPosition().y - 10.0f),
              1.5f);
}

TEST_F(UnitActionTest, ABlowThatCripplesTheAimedLocationTurnsLaterBlowsToAnyLocation) {
    struct Case {
        std::int32_t aim;
        bool cripples;
        std::int32_t after;
    };
    // An order aimed at location 3 changes to 6, any location, once that location is crippled. It
    // keeps its 3 while the location stays whole, and an order that already has 6 does not change.
    const Case cases[] = {{3, true, 6}, {3, false, 3}, {6, true, 6}};
    float y = 3.0f;
    for (const Case& c : cases) {
        FightServer& a = Spawn(At(10, y), 0);
        FightServer& b = Spawn(At(10.4f, y), 1);
        y += 3.0f;
        b.cripple = c.cripples;
        log.clear();
        a.Order(kOrderAttack, b.GetUnit(), c.aim);
        RunUntil([&] { return !log.empty(); });
        ASSERT_EQ(log.size(), 1u);
        // With 6 the location is left open, so there is no single value to compare.
        if (c.aim != 6) {
            EXPECT_EQ(log[0].location, c.aim) << "the called shot lands where it aims";
        }
        EXPECT_EQ(a.GetCurrentOrder().type, kOrderAttack);
        EXPECT_EQ(a.GetCurrentOrder().parameter, c.after);
        // An attacker left running would add its blows to the shared log and end the next case's
        // wait too early.
        a.Stop();
    }
}

TEST_F(UnitActionTest, AttackOrdersAreRefusedOrValidatedWithFeedbackToThePlayer) {
    struct Case {
        const char* what;
        bool player;
        int target; // 0 none, 1 near, 2 far, 3 itself, 4 hovering
        std::int32_t location;
        bool crippled;
        int result;
        std::int32_t pending;  // the pending order's type after the setter
        std::int32_t parameter;
        int feedbackKind;      // -1: none
        int feedbackFlag;
        int event;             // -1: none
    };
    // A result of 0 means nothing happened: no order, no feedback and no event. A result of 1 does
    // not promise an order, since the hovering target gives 1 with event 12 and nothing pending.
    // Accepted orders tell the player through event 7 and feedback of kind 0 in range or 2 on a
    // route; a unit without a player sends neither.
    const Case cases[] = {
        {"no target", true, 0, 6, false, 0, kOrderNone, 0, -1, 0, -1},
        {"itself", true, 3, 6, false, 0, kOrderNone, 0, -1, 0, -1},
        {"near", true, 1, 3, false, 1, kOrderAttack, 3, 0, 0, 7},
        {"near, aimed at a crippled location", true, 1, 3, true, 1, kOrderAttack, 6, 0, 0, 7},
        {"far, reached by a route", true, 2, 6, false, 1, kOrderAttack, 6, 2, 0, 7},
        {"unowned", false, 2, 6, false, 1, kOrderAttack, 6, -1, 0, -1},
        {"hovering", true, 4, 6, false, 1, kOrderNone, 0, -1, 0, 12},
        // A save holds only locations 0..6: others never become an order.
        {"location -1", true, 1, -1, false, 0, kOrderNone, 0, -1, 0, -1},
        {"location 7", true, 1, 7, false, 0, kOrderNone, 0, -1, 0, -1},
    };
    float y = 3.0f;
    for (const Case& c : cases) {
        // The world and the player are shared by all the cases, so their records are emptied
        // before each one.
        world.feedback.clear();
        p1.events.clear();
        FightServer& a = Spawn(At(5, y), 0, 40, c.player ? &p1 : nullptr);
        const float x = c.target == 2 ? 15.0f : 5.4f;
        FightServer& b = Spawn(At(x, y), 1);
        y += 3.0f;
        if (c.crippled) {
            CUnitStats stats = b.GetUnit()->GetUnitStats();
            // A crippled case needs a location from 0 to 5, because it is used here as an index.
            stats.locations[c.location].state = kCrippled;
            b.GetUnit()->SetUnitStats(stats);
        }
        if (c.target == 4) {
            b.GetUnit()->SetAiLayer(0);
            // y has already moved on by 3 for the next case, so y - 3 is this case's row. The unit
            // is lifted to a height of 1.6 and keeps its place beside the attacker.
            b.GetUnit()->SetLocalPosition(Vector3{x, y - 3.0f, 1.6f});
        }
        CMapObject* target = c.target == 0 ? nullptr : c.target == 3 ? a.GetUnit() : b.GetUnit();
        EXPECT_EQ(a.OrderAttack(target, c.location, false, 7), c.result) << c.what;
        EXPECT_EQ(a.GetPendingOrder().type, c.pending) << c.what;
        if (c.pending == kOrderAttack) {
            // Aiming at location 3 when it is already crippled gives an order with 6, the same
            // change a crippling blow makes in the course of a fight.
            EXPECT_EQ(a.GetPendingOrder().parameter, c.parameter) << c.what;
        }
        if (c.feedbackKind < 0) {
            EXPECT_TRUE(world.feedback.empty()) << c.what;
        } else {
            ASSERT_EQ(world.feedback.size(), 1u) << c.what;
            EXPECT_EQ(world.feedback[0].kind, c.feedbackKind) << c.what;
            EXPECT_EQ(world.feedback[0].flag, c.feedbackFlag) << c.what;
            if (c.target == 2) {
                EXPECT_GT(world.feedback[0].ticks, 0.0f) << "ticks until the target is in range";
                EXPECT_LT(world.feedback[0].ticks, 1000000.0f);
            }
        }
        if (c.event < 0) {
            EXPECT_TRUE(p1.events.empty()) << c.what;
        } else {
            EXPECT_EQ(p1.events, std::vector<int>{c.event}) << c.what;
        }
        map.GetSectorGrid().RemoveObject(b.GetUnit());
    }
}

TEST_F(UnitActionTest, APlayersAttackOnATargetWalledOffIsRefusedWithEventEleven) {
    FightServer& a = Spawn(At(5, 5), 0, 40, &p1);
    FightServer& b = Spawn(At(15, 5), 1);
    // A ring of high ground around the target.
    const int cx = int(15 / 0.5f), cy = int(5 / 0.5f);
    // The target is on tile (30, 10). Tiles 3 or 4 steps away in either direction are raised,
    // which makes a closed square wall two tiles thick around a free area of 5 by 5 tiles.
    for (int y = cy - 4; y <= cy + 4; ++y)
        for (int x = cx - 4; x <= cx + 4; ++x)
            if (std::max(std::abs(x - cx), std::abs(y - cy)) >= 3)
                map.Tile(x, y).height = 4000;
    // The heights changed after loading, so the derived data is built again in the same order as
    // at load: areas first, then the paths. Without this the planner would still work from the
    // open ground.
    map.RebuildArea(0, map.GetWidth() - 1, 0, map.GetHeight() - 1);
    map.GetPathFinder().RebuildAll(&map);
    // The call returns 1 although no order results; the refusal shows in the pending order, the
    // feedback flag and the event.
    EXPECT_EQ(a.OrderAttack(b.GetUnit(), 6, false, 7), 1);
    EXPECT_EQ(a.GetPendingOrder().type, kOrderNone) << "the order is not made";
    ASSERT_EQ(world.feedback.size(), 1u);
    EXPECT_EQ(world.feedback[0].kind, 2);
    EXPECT_EQ(world.feedback[0].flag, 1);
    // This tick count stands for a target that cannot be reached, as opposed to the real estimate
    // given for a far one.
    EXPECT_EQ(world.feedback[0].ticks, 1000000.0f);
    EXPECT_EQ(p1.events, std::vector<int>{11});
}

TEST_F(UnitActionTest, AnEndedCastPlaysTheRestOfItsAnimationInsteadOfTheHold) {
    auto step = [](std::uint8_t first, std::int32_t ticks, std::int32_t mode) {
        AnimStep s;
        s.first = first;
        s.ticks = ticks;
        s.mode = mode;
        return s;
    };
    AnimSequence held;
    // The two played steps last 6 + 4 = 10 ticks. A cast ended during the hold goes on as a single
    // step of animation 1 that lasts 10 and starts at now - 6, so its first 6 ticks count as
    // played and 4 remain.
    held.steps = {step(1, 6, kAnimModePlay), step(2, 20, kAnimModeHold), step(3, 4, kAnimModePlay)};
    // The two variants change just the middle step of this sequence, one its mode and the other
    // its length. Without a hold, ending the cast keeps steps 1 and 3 as they are and drops the
    // middle one; with an endless step there is nothing to finish and the unit stops.
    AnimSequence played = held;
    played.steps[1].mode = kAnimModePlay;
    AnimSequence endless = held;
    endless.steps[1].ticks = kAnimEndless;
    struct Case {
        const char* what;
        const AnimSequence* plan;
        std::int32_t startOffset; // plan start tick - now
        std::size_t left;
        std::int32_t state;
        std::vector<std::uint8_t> firsts; // the current sequence's first animations after
        std::int32_t firstTicks;          // ticks of its first step (-1: not checked)
        std::int32_t start;               // its start (-2: not checked)
    };
    const std::int32_t now = world.tick;
    const Case cases[] = {
        {"in the hold", &held, -10, 2, kActionPlayOnce, {1}, 10, now - 6},
        {"still in the first step, holding", &held, -2, 3, kActionPlayOnce, {1}, 10, now - 2},
        {"still in the first step, not holding", &played, -2, 3, kActionPlayOnce, {1, 3}, 6, -2},
        {"an endless step", &endless, -2, 3, kActionStopped, {}, -1, -2},
        {"before the plan starts", &held, 5, 3, kActionStopped, {}, -1, -2},
    };
    float y = 3.0f;
    for (const Case& c : cases) {
        FightServer& a = Spawn(At(10, y), 0);
        y += 3.0f;
        // The current sequence is given the start now - 2 in each case. The expected now - 6 of
        // the first case is therefore worked out from the plan and not carried over.
        a.SetAction(*c.plan, now + c.startOffset, c.left, now - 2);
        a.EndAction(false);
        EXPECT_EQ(a.GetActionState(), c.state) << c.what;
        // A key of -1 means no target. The plan has to be emptied in the stopped cases too, so
        // this is checked before they are skipped below.
        EXPECT_EQ(a.GetActionPlan().targetKey, -1) << c.what;
        EXPECT_TRUE(a.GetActionPlan().sequence.Empty()) << c.what << ": the plan is emptied";
        if (c.firsts.empty())
            continue;
        const AnimSequence& current = a.GetCurrentSequence();
        ASSERT_EQ(current.steps.size(), c.firsts.size()) << c.what;
        for (std::size_t i = 0; i < c.firsts.size(); ++i)
            EXPECT_EQ(current.steps[i].first, c.firsts[i]) << c.what;
        EXPECT_EQ(current.steps[0].ticks, c.firstTicks) << c.what;
        if (c.start != -2) {
            EXPECT_EQ(current.start, c.start) << c.what;
        }
    }
}

TEST_F(UnitActionTest, AHitReactionFitsOnlyWhenTheNextBlowIsFarEnough) {
    struct Case {
        std::int32_t state;
        std::int32_t nextStrike; // - now
        std::int32_t ticks;
        bool fits;
    };
    // While the unit stands idle, a reaction of 10 ticks fits if the next blow is at least 10
    // ticks away; exactly 10 is enough and 5 is not. While a blow is carried out or a route is
    // followed, the next strike tick does not hold it back.
    const Case cases[] = {
        {kActionStandIdle, 5, 10, false}, {kActionStandIdle, 10, 10, true}, {kActionStandIdle, 20, 10, true},
        {kActionCarryOut, 5, 10, true},   {kActionFollowRoute, 0, 10, true},
    };
    FightServer& a = Spawn(At(10, 10), 0);
    FightServer& b = Spawn(At(12, 10), 1);
    a.Order(kOrderAttack, b.GetUnit());
    // One tick turns the pending order into the current one, which has to be an attack for the
    // cases below. No further tick runs after this, so the forced state and strike tick stay as
    // set.
    Tick();
    ASSERT_EQ(a.GetCurrentOrder().type, kOrderAttack);
    for (const Case& c : cases) {
        a.SetActionStateForTest(c.state);
        a.SetNextStrikeTick(world.tick + c.nextStrike);
        EXPECT_EQ(a.HasTimeBeforeStrike(c.ticks), c.fits) << c.state << " " << c.nextStrike;
    }
}

TEST_F(UnitActionTest, ABodyIsNotLootedWhileAFriendLootsItOrTheWorldKeepsItForAnother) {
    struct Case {
        const char* what;
        bool kept, worldLets;
        bool friendLoots;      // the friend's current order loots this body
        bool otherBody;        // ... or another one
        std::int32_t friendState;
        bool busy;
    };
    // A friend blocks the body only when its order is for this same body and it is already
    // carrying the action out; one still on its way does not. The world's answer matters when the
    // body is marked as kept.
    const Case cases[] = {
        {"nobody at it", false, false, false, false, kActionStandIdle, false},
        {"a friend striking at it", false, false, true, false, kActionCarryOut, true},
        {"a friend walking to it", false, false, true, false, kActionFollowRoute, false},
        {"a friend at another body", false, false, true, true, kActionCarryOut, false},
        {"kept for another", true, false, false, false, kActionStandIdle, true},
        {"kept, and this unit may take it", true, true, false, false, kActionStandIdle, false},
    };
    FightServer& a = Spawn(At(10, 10), 0);
    FightServer& mate = Spawn(At(12, 10), 0);
    FightServer& body = Spawn(At(11, 12), 1);
    FightServer& other = Spawn(At(14, 14), 1);
    a.SetFriends({mate.GetUnit()});
    for (const Case& c : cases) {
        // The mark is cleared first, so that a case does not inherit it from the one before. The
        // other flags of the body stay as they are.
        const std::int32_t flags = body.GetUnit()->GetFlags() & ~0x20000000;
        body.GetUnit()->SetFlags(c.kept ? flags | 0x20000000 : flags);
        world.canLoot = c.worldLets;
        CUnitOrder order;
        if (c.friendLoots) {
            order.type = kOrderAct;
            order.parameter = kSkillLootBody;
            order.target.Attach(c.otherBody ? other.GetUnit() : body.GetUnit());
        }
        mate.SetCurrent(order);
        mate.SetActionStateForTest(c.friendState);
        EXPECT_EQ(a.IsBodyBeingLooted(*body.GetUnit()), c.busy) << c.what;
    }
    // An empty order lets go of the body, so the friend does not refer to it when the teardown
    // releases the units.
    mate.SetCurrent(CUnitOrder{});
}

TEST_F(UnitActionTest, APlayersUnitLootsAFallenEnemyItsBrainNoticedButNoBodyItNeverKnew) {
    // A dead unit leaves the seen lists, so the player's known set never
    // holds it: only the brain's own corpses can vouch for an enemy's body.
    world.playerSees = false;
    struct Case {
        const char* what;
        bool noticed;
    };
    const Case cases[] = {{"a body the brain noticed", true}, {"a body it never knew", false}};
    float y = 10.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p1.events.clear();
        world.noises.clear();
        FightServer& a = Spawn(At(10, y), 0, 40, &p1);
        FightServer& body = Spawn(At(11, y), 1);
        y += 8.0f;
        body.SetDead(true);
        if (c.noticed)
            a.GetLogic().GetRecord().corpses.emplace_back(body.GetUnit());
        a.Order(kOrderAct, body.GetUnit(), kSkillLootBody);
        // The two possible endings are told apart by their traces: looting makes a noise of kind
        // 26, and a refusal sends the player event 18.
        auto looted = [&] {
            return std::any_of(world.noises.begin(), world.noises.end(),
                               [](const std::pair<float, int>& n) { return n.second == 26; });
        };
        auto refused = [&] { return std::find(p1.events.begin(), p1.events.end(), 18) != p1.events.end(); };
        RunUntil([&] { return looted() || refused(); }, 200);
        // Both endings are checked. If the 200 ticks pass with neither, both are false and one of
        // these two lines fails, whichever case is running.
        EXPECT_EQ(looted(), c.noticed);
        EXPECT_EQ(refused(), !c.noticed);
    }
}

// The same units on the water zone: open flat ground in its first quarter, a
// pool over the west half of its last.
class UnitWaterFlagTest : public UnitActionTest {
protected:
    // Takes the place of the base set-up, which is not called and would load the flat zone. The
    // map, the tick and the world therefore have to be connected here again; the inherited
    // teardown still applies.
    void SetUp() override {
        aizonewriter::WriteWaterZone(dir.path().string(), "water.mpr");
        ASSERT_EQ(map.Load(dir.file("water.mpr"), dir.path().string() + "/"), 1);
        map.RebuildArea(0, map.GetWidth() - 1, 0, map.GetHeight() - 1);
        map.GetPathFinder().RebuildAll(&map);
        world.map = &map;
        map.SetCurrentTick(world.tick);
        worlds.Set(&world);
    }
};

TEST_F(UnitWaterFlagTest, APursuitSetsTheWaterFlagAndAMoveTakesItFromTheTileUnderTheUnit) {
    const Vector3 dry = At(10, 10), wet = At(40, 50);
    // The cases mean something only if the two points really are dry ground and water, so the test
    // stops here when the zone is laid out differently.
    ASSERT_FALSE(map.IsWater(dry));
    ASSERT_TRUE(map.IsWater(wet));
    FightServer& a = Spawn(dry, 0);
    FightServer& b = Spawn(At(16, 10), 1);
    CUnit& unit = *a.GetUnit();
    EXPECT_FALSE(unit.HasUniformCost());

    // A target out of reach is pursued, with uniform costs from then on.
    a.Order(kOrderAttack, b.GetUnit());
    // The flag changes during the ticks that start the pursuit, not when the order is written, so
    // the test waits for it. The unit is still on dry ground here, so the tile under it is not the
    // reason.
    RunUntil([&] { return unit.HasUniformCost(); }, 20);
    EXPECT_TRUE(unit.HasUniformCost());
    EXPECT_TRUE(unit.GetWaterFlag());

    // Planning during a pause leaves the flag as it was.
    EXPECT_TRUE(a.PlanMoveNow(At(12, 14), false, false, kUsualRouteLimit));
    EXPECT_TRUE(unit.GetWaterFlag());

    // A move order's start sets it from the tile the unit stands on.
    struct Case {
        const char* what;
        Vector3 from;
        bool before, after;
    };
    // In the first two cases the flag has to change; in the last two it already has the right
    // value and has to stay.
    const Case cases[] = {
        {"from dry ground after a pursuit", dry, true, false},
        {"from the pool", wet, false, true},
        {"from the pool, already set", wet, true, true},
        {"from dry ground, already clear", dry, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the attack order or the move of the case before, so that a pursuit does not set
        // the flag again.
        a.SetCurrent(CUnitOrder{});
        map.GetSectorGrid().RemoveObject(&unit);
        unit.SetLocalPosition(c.from);
        map.GetSectorGrid().AddObject(&unit);
        // Set after the unit was placed, so the move begins with exactly the value the case asks
        // for.
        unit.SetWaterFlag(c.before);
        a.OrderMoveTo(At(c.from.x + 2.0f, c.from.y + 1.0f), false, false, kUsualRouteLimit);
        // A blow under way ends before the move starts.
        RunUntil([&] { return a.GetPendingOrder().type != kOrderMove; }, 60);
        // Running out of ticks would leave the move pending and the flag untouched, and the last
        // two cases would then pass without testing anything.
        ASSERT_NE(a.GetPendingOrder().type, kOrderMove);
        EXPECT_EQ(unit.GetWaterFlag(), c.after);
        // The uniform cost has to follow the water flag both ways, when it is set and when it is
        // cleared.
        EXPECT_EQ(unit.HasUniformCost(), c.after);
    }
}

} // namespace
