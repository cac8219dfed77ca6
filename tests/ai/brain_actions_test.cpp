// The brain's actions and motivations with fake halves on a small written
// AI map: look stops, walks, the random point search, the call for help, the
// standing and alert kinds, and a sentry that hears a passing enemy.
#include <climits>
#include <cmath>
#include <set>

#include "ai/stimulus_map.h"
#include "brain_fakes.h"
#include "services/app_fakes.h"

namespace braintest {
namespace {

using perceptiontest::LogCapture;

// Keeps the brain running its actions: it takes control and does nothing.
ScriptedMotivation* Hold(Body& b) {
    // The tests pass a raw pointer from new to AddMotivation and do not delete it afterwards; the
    // pointer returned here is for inspection.
    auto* m = new ScriptedMotivation(11, 500);
    b.brain->AddMotivation(m);
    // One choice is made at once, so the motivation is already in control when the test starts its
    // first action.
    b.brain->ChooseMotivation();
    return m;
}

float GroundDistance(const Vector3& a, const Vector3& b) {
    // Height is left out on purpose: two points above each other count as being at distance 0.
    return std::hypot(a.x - b.x, a.y - b.y);
}

class LookTest : public BrainTest {};

TEST_F(LookTest, LookStopsFollowTheStayAndTheSpecialFlag) {
    struct Case {
        const char* what;
        float stay;
        bool special;
        const char* model;
        bool alert;
        // The lower bound is inclusive and the upper one exclusive, except that an upper bound of
        // 0 asks for a stay of exactly 0.
        float minTicks, maxTicks; // bounds of each stop's stay
        bool single;
        std::uint8_t flag;
    };
    // The bounds grow with the stay, from 3.75 to 15 ticks per unit, so a stay of 2 gives 7.5 to
    // 30. The single long stop may reach 120, which is four times 30, the largest number of stops
    // times the longest stay.
    const Case cases[] = {
        {"default stay: 10 .. 40 ticks", -1.0f, false, "monster", false, 10.0f, 40.0f, false, 0},
        {"stay 2: 7.5 .. 30 ticks", 2.0f, false, "monster", false, 7.5f, 30.0f, false, 0},
        {"humanoids look about without the flag", 2.0f, true, "unhuman01", false, 7.5f, 30.0f, false, 0},
        {"alert units too", 2.0f, true, "monster", true, 7.5f, 30.0f, false, 0},
        {"others make one long stop with the flag", 2.0f, true, "monster", false, 7.5f, 120.0f, true, 1},
        {"a stay that is not a number counts as 0", NAN, false, "monster", false, 0.0f, 0.0f, false, 0},
        {"an infinite stay counts as 0", INFINITY, false, "monster", false, 0.0f, 0.0f, false, 0},
    };
    Body& b = AddBrain(1, 20.0f, 20.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        b.unit->SetModelName(c.model);
        b.unit->alertFlag = c.alert;
        // Gathers the different list lengths met over the rounds. The draws are random, so a
        // single round can only show that a length is allowed; the set shows that each of the
        // lengths 1 to 4 really comes up, or that the single-stop row gives nothing but 1.
        std::set<std::size_t> counts;
        for (int round = 0; round < 40; ++round) {
            ActionPoint r;
            r.point = Vector3{20.0f, 20.0f, 0.0f};
            // Nine leftover stops go in and at most four may come out, which shows that the search
            // replaces the list instead of appending to it.
            r.looks.resize(9);
            b.brain->FindLookPoint(r, Vector3{}, c.stay, c.special);
            ASSERT_GE(r.looks.size(), 1u);
            ASSERT_LE(r.looks.size(), 4u);
            counts.insert(r.looks.size());
            for (const LookStop& s : r.looks) {
                EXPECT_GE(s.stay, c.minTicks);
                // A strict "less than" could not hold for a stay of 0, so the rows with a maximum
                // of 0 compare for equality instead.
                if (c.maxTicks > 0.0f) {
                    EXPECT_LT(s.stay, c.maxTicks);
                } else {
                    EXPECT_EQ(s.stay, 0.0f);
                }
                EXPECT_EQ(s.special, c.flag);
                EXPECT_EQ(s.turnParameter, 0);
                // Headings are radians in one full circle. The bound lies just above pi, so
                // rounding at the ends cannot fail the check.
                EXPECT_GE(s.heading, -3.1416f);
                EXPECT_LE(s.heading, 3.1416f);
            }
        }
        if (c.single) {
            EXPECT_EQ(counts, (std::set<std::size_t>{1}));
        } else {
            EXPECT_EQ(counts, (std::set<std::size_t>{1, 2, 3, 4})) << "one to four stops";
        }
    }
}

TEST_F(LookTest, ABiasTurnsTheStopsTowardIt) {
    Body& b = AddBrain(1, 20.0f, 20.0f);
    for (int round = 0; round < 20; ++round) {
        ActionPoint r;
        r.point = Vector3{20.0f, 20.0f, 0.0f};
        // The bias points along x, which is heading 0, so the stops have to bunch around 0. With
        // the zero vector of the test above they may face anywhere in the circle.
        b.brain->FindLookPoint(r, Vector3{5.0f, 0.0f, 0.0f}, -1.0f, false);
        for (const LookStop& s : r.looks)
            EXPECT_LT(std::fabs(s.heading), 0.21f) << "atan2(1, 4) at most";
    }
}

class WalkTest : public BrainTest {};

TEST_F(WalkTest, AWalkTurnsToEachStopRestsOnTheSpecialOneAndWaitsItsStay) {
    Body& b = AddBrain(1, 20.0f, 20.0f);
    Hold(b);
    ActionPoint r;
    r.point = Vector3{24.0f, 20.0f, 0.0f};
    // Each stop is heading, turn parameter, stay and special flag. The first is a quarter turn
    // with all fields in use, the second has a heading and a stay that are not finite, and the
    // third has a stay of 3000000000 ticks, more than a 32-bit tick number can hold.
    r.looks = {{1.5707964f, 3, 5.0f, 1}, {NAN, 0, INFINITY, 0}, {0.5f, 0, 3.0e9f, 0}};
    b.brain->StartWalk(r);
    EXPECT_EQ(b.brain->actionState, kBrainWalkAndLook);
    ASSERT_EQ(b.half->orders.size(), 1u);
    EXPECT_EQ(b.half->orders[0].kind, "move");
    EXPECT_EQ(b.half->orders[0].limit, 1000000.0f);
    // The move is carried out by hand before the tick. Tick runs the brain first and the orders
    // after it, so otherwise the brain would still find the walk under way and the first turn
    // would come a tick later.
    b.half->Execute(); // arrives
    Tick();            // first stop: turn
    ASSERT_EQ(b.half->Kinds(), (std::vector<std::string>{"move", "turn"}));
    // The heading reaches the half as a direction: for pi / 2 that is cos = 0 and sin = 1. The
    // tolerance covers the rounding of the cosine.
    EXPECT_NEAR(b.half->orders[1].point.x, 0.0f, 1e-6f);
    EXPECT_NEAR(b.half->orders[1].point.y, 1.0f, 1e-6f);
    EXPECT_EQ(b.half->orders[1].parameter, 3);
    // actionParameter has two uses during a walk: this marker while a turn is under way, and
    // afterwards the tick at which the stay ends.
    EXPECT_EQ(b.brain->actionParameter, kTurningToStop);
    Tick(); // turned: rest and stay 5
    // The rest order belongs to the special flag. The later stops have flag 0, and the order
    // counts below leave no room for a rest between their turns.
    EXPECT_EQ(b.half->Kinds(), (std::vector<std::string>{"move", "turn", "rest"}));
    const std::int32_t end = tick + 5;
    EXPECT_EQ(b.brain->actionParameter, end);
    // The end tick still belongs to the stay. A stay of 5 passes six ticks without a new order,
    // and the seventh brings the next turn.
    while (tick <= end) {
        Tick();
        EXPECT_EQ(b.half->orders.size(), 3u);
    }
    Tick(); // next stop: a heading that is not a number faces along x
    ASSERT_EQ(b.half->orders.size(), 4u);
    // The direction (1, 0) is that of heading 0. Without this substitute the cosine and sine would
    // hand a direction of NANs to the half.
    EXPECT_EQ(b.half->orders[3].point.x, 1.0f);
    EXPECT_EQ(b.half->orders[3].point.y, 0.0f);
    Tick();
    EXPECT_EQ(b.brain->actionParameter, tick) << "an infinite stay counts as 0";
    // The count is the same as for the stay of 5, with 0 in its place: the next turn is out by the
    // second tick instead of the seventh.
    Tick(2);
    ASSERT_EQ(b.half->orders.size(), 5u);
    Tick();
    // The current tick plus 3000000000 does not fit into a signed 32-bit number, whose largest
    // value is 2147483647, so the end is clamped there rather than overflowing.
    EXPECT_EQ(b.brain->actionParameter, INT_MAX) << "the stop's end saturates";
    // A stop leaves the list when its turn comes, not when its stay is over. At the last stop the
    // list is therefore empty while the action still runs, so an empty list does not mean that the
    // walk has ended.
    EXPECT_TRUE(b.brain->lookList.empty());
    EXPECT_EQ(b.brain->actionState, kBrainWalkAndLook);
}

TEST_F(WalkTest, AnUnreachablePointEndsTheWalkWithoutLookStops) {
    Body& b = AddBrain(1, 20.0f, 20.0f);
    Hold(b);
    b.half->unreachable = true;
    ActionPoint r;
    r.point = Vector3{30.0f, 20.0f, 0.0f};
    // One look stop is ready, so the missing turn order below shows that it was dropped with the
    // walk and not that there was nothing to do.
    r.looks = {{0.0f, 0, 5.0f, 0}};
    b.brain->StartWalk(r);
    Tick(3);
    EXPECT_EQ(b.brain->actionState, kBrainIdle);
    EXPECT_EQ(b.half->Kinds(), (std::vector<std::string>{"move"}));
}

TEST_F(WalkTest, ActionsEndWithTheirOrders) {
    Body& b = AddBrain(1, 20.0f, 20.0f);
    FakeUnit& other = Add(2, 22.0f, 20.0f, 0);
    Hold(b);
    b.brain->MoveTo(Vector3{25.0f, 20.0f, 0.0f}, true, false);
    EXPECT_EQ(b.brain->actionState, kBrainMoveOrTurn);
    Tick();
    EXPECT_EQ(b.brain->actionState, kBrainMoveOrTurn) << "the move is carried out after the brain";
    Tick();
    EXPECT_EQ(b.brain->actionState, kBrainIdle);
    b.brain->ActOnObject(&other, 1, nullptr, 0);
    EXPECT_EQ(b.brain->actionState, kBrainActOn);
    EXPECT_EQ(b.half->orders.back().kind, "act");
    // Clearing the current order by hand stands for the half finishing the act; the brain notices
    // at its next tick that no order is left and goes idle.
    b.half->current = IUnitBrainHost::kOrderNone;
    Tick();
    EXPECT_EQ(b.brain->actionState, kBrainIdle);
    // An extreme negative slot, one above the smallest 32-bit value, has to arrive in
    // actionParameter unchanged.
    b.brain->UseAtPoint(-2147483647, Vector3{}, 0);
    EXPECT_EQ(b.brain->actionParameter, -2147483647);
    EXPECT_EQ(b.brain->actionState, kBrainUse);
    b.half->instantSlot = 5;
    // The state is set back to idle first, because the use before it is still running and would
    // hide whether the instant slot started an action.
    b.brain->actionState = kBrainIdle;
    b.brain->UseAtPoint(5, Vector3{}, 0);
    EXPECT_EQ(b.brain->actionState, kBrainIdle) << "an instant quick item runs no action";
    // An act on a unit's kind needs a unit.
    aimaptest::TestObject thing;
    const std::size_t before = b.half->orders.size();
    b.brain->ActOnObject(&thing, 101013, nullptr, 0);
    EXPECT_EQ(b.half->orders.size(), before);
    // A null target gives no order either, whatever the kind asked for.
    b.brain->ActOnObject(nullptr, 0, nullptr, 0);
    EXPECT_EQ(b.half->orders.size(), before);
}

TEST_F(WalkTest, AnApproachKeepsBetweenTheFollowDistances) {
    struct Case {
        float distance;
        bool moves;
        bool stops;
    };
    // At 3 the unit is content where it is, at 1.5 it is too close and halts, and at 6 it is too
    // far and walks after the target.
    const Case cases[] = {{3.0f, false, false}, {1.5f, false, true}, {6.0f, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        // Brains get odd ids and targets even ones, so the two cannot clash, and y grows with the
        // number of bodies to put each case on a line of its own.
        Body& b = AddBrain(std::int32_t(bodies.size()) * 2 + 1, 20.0f, 10.0f + 5.0f * float(bodies.size()));
        FakeUnit& t = Add(std::int32_t(bodies.size()) * 2 + 2, 20.0f + c.distance, b.unit->GetLocalPosition().y);
        Hold(b);
        b.brain->ApproachObject(&t);
        // Stops are counted from here on, so one made while the approach was being set up does not
        // count for the decision.
        const int stops = b.half->stops;
        // The approach does not decide at once: eight choices go by without an order and the ninth
        // acts on the distance.
        for (int i = 0; i < 8; ++i)
            b.brain->ChooseMotivation();
        EXPECT_TRUE(b.half->orders.empty()) << "the first ticks wait";
        b.brain->ChooseMotivation();
        EXPECT_EQ(!b.half->orders.empty(), c.moves);
        EXPECT_EQ(b.half->stops - stops, c.stops ? 1 : 0);
        if (c.moves) {
            EXPECT_EQ(b.half->orders[0].point.x, 20.0f + c.distance);
            // The limit grows with the way to go: for a distance of 6 it is 6 * 3 + 10 = 28.
            EXPECT_FLOAT_EQ(b.half->orders[0].limit, c.distance * 3.0f + 10.0f);
        }
        // The target's death is noticed at the very next choice, without another round of waiting.
        t.dead = true;
        b.brain->ChooseMotivation();
        EXPECT_EQ(b.brain->actionState, kBrainIdle);
    }
}

class SearchTest : public BrainTest {};

TEST_F(SearchTest, ARadiusThatIsNotAFiniteNonNegativeNumberFailsWithoutADraw) {
    Body& b = AddBrain(1, 20.0f, 20.0f);
    for (float radius : {NAN, -1.0f, -INFINITY, INFINITY}) {
        // The generator is shared, so a draw spent on a refused radius would shift the numbers
        // that later users get. The count has to stay the same and the output point has to keep
        // its old value.
        const std::int32_t count = SharedRandom().count;
        Vector3 out{1.0f, 2.0f, 3.0f};
        EXPECT_FALSE(b.brain->FindRandomPoint(Vector3{30.0f, 30.0f, 0.0f}, radius, out)) << radius;
        EXPECT_EQ(SharedRandom().count, count);
        EXPECT_EQ(out.x, 1.0f);
    }
}

TEST_F(SearchTest, RandomPointsKeepClearOfTheUnitAndItsFriends) {
    Body& b = AddBrain(1, 20.0f, 20.0f, 0);
    Add(2, 22.0f, 20.0f, 0);
    Add(3, 18.0f, 20.0f, 1); // not a friend
    b.half->size = 0.6f;      // 1.5 apart
    int found = 0;
    for (int i = 0; i < 200; ++i) {
        Vector3 p;
        // A draw may fail, for example when it lands too close to a friend, so failures are passed
        // over here. The count after the loop makes sure that enough points were really checked.
        if (!b.brain->FindRandomPoint(Vector3{20.0f, 20.0f, 0.0f}, 3.0f, p))
            continue;
        ++found;
        EXPECT_GT(GroundDistance(p, Vector3{20.0f, 20.0f, 0.0f}), 1.5f);
        EXPECT_GT(GroundDistance(p, Vector3{22.0f, 20.0f, 0.0f}), 1.5f);
        // The points may fill a square reaching 3 along each axis, not just a circle, so the
        // farthest one is a corner at 3 * 1.4142 = 4.24.
        EXPECT_LE(GroundDistance(p, Vector3{20.0f, 20.0f, 0.0f}), 3.0f * std::sqrt(2.0f));
        EXPECT_EQ(p.z, 0.0f);
    }
    EXPECT_GT(found, 20);
}

TEST_F(SearchTest, AFailedRouteBacksTheSearchOff) {
    Body& b = AddBrain(1, 20.0f, 20.0f);
    Vector3 p;
    // Off the map: no route.
    EXPECT_FALSE(b.brain->FindRandomPoint(Vector3{200.0f, 20.0f, 0.0f}, 0.0f, p));
    EXPECT_EQ(b.brain->searchBackOff, 10);
    // This point can be reached, yet ten calls fail, each taking one off the back-off. The
    // eleventh call searches again and finds the same point.
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(b.brain->FindRandomPoint(Vector3{25.0f, 20.0f, 0.0f}, 0.0f, p));
    EXPECT_EQ(b.brain->searchBackOff, 0);
    EXPECT_TRUE(b.brain->FindRandomPoint(Vector3{25.0f, 20.0f, 0.0f}, 0.0f, p));
    EXPECT_EQ(p.x, 25.0f);
}

TEST_F(SearchTest, HomeIsItsPointAndTheWayFromThePreviousOne) {
    Body& b = AddBrain(1, 20.0f, 20.0f);
    b.brain->home = Vector3{10.0f, 10.0f, 0.0f};
    // With both homes equal the way between them shrinks to a point, and the test is a plain
    // distance: 2 is within 2.5 and 3 is not.
    b.brain->previousHome = b.brain->home;
    struct Case {
        float x, y;
        bool near;
    };
    for (const Case c : {Case{12.0f, 10.0f, true}, Case{13.0f, 10.0f, false}}) {
        EXPECT_EQ(b.brain->IsNearHome(Vector3{c.x, c.y, 0.0f}, 2.5f), c.near) << c.x;
    }
    // The way now runs from x = 20 to x = 10 at y = 10. A point beside it is measured across, 2 or
    // 3 off the line, and a point past its end from the end itself, so 22 is near and 23 is not:
    // the way does not go on as an endless line.
    b.brain->previousHome = Vector3{20.0f, 10.0f, 0.0f};
    for (const Case c : {Case{15.0f, 12.0f, true}, Case{15.0f, 13.0f, false}, Case{22.0f, 10.0f, true},
                         Case{23.0f, 10.0f, false}}) {
        EXPECT_EQ(b.brain->IsNearHome(Vector3{c.x, c.y, 0.0f}, 2.5f), c.near) << c.x << "," << c.y;
    }
}

class HelpTest : public BrainTest {};

TEST_F(HelpTest, FriendsWithinTheRadiusHearTheCallAfter26Ticks) {
    Body& caller = AddBrain(1, 20.0f, 20.0f, 0);
    // The distances are 5 and 6 for the two friends that hear the call and 8 for the one that does
    // not. The enemy is closest, at 2, so its side and not its distance keeps it out.
    caller.brain->callForHelpRadius = 7.0f;
    FakeUnit& a = Add(2, 25.0f, 20.0f, 0);
    FakeUnit& c = Add(3, 20.0f, 26.0f, 0);
    FakeUnit& d = Add(4, 28.0f, 20.0f, 0);
    FakeUnit& enemy = Add(5, 22.0f, 20.0f, 1);
    {
        // The channel is open for this block alone. The call is heard either way; the text is
        // built only while the channel is open, as the second call shows.
        LogCapture open(kLogAi);
        caller.brain->CallForHelp(Vector3{30.0f, 31.0f, 0.0f});
    }
    ASSERT_EQ(a.record.heard.size(), 1u);
    ASSERT_EQ(c.record.heard.size(), 1u);
    EXPECT_TRUE(d.record.heard.empty());
    EXPECT_TRUE(enemy.record.heard.empty());
    EXPECT_TRUE(caller.brain->record.heard.empty());
    EXPECT_EQ(a.record.heard[0].delay, 26);
    EXPECT_EQ(a.record.heard[0].x, 30.0f);
    EXPECT_EQ(a.record.heard[0].y, 31.0f);
    EXPECT_EQ(a.record.heard[0].text, "Unit 1 call for help unit 2 from 5.000000m distance");
    EXPECT_EQ(c.record.heard[0].text, "Unit 1 call for help unit 3 from 6.000000m distance");
    // Cleared so that entry 0 below belongs to the second call.
    a.record.heard.clear();
    caller.brain->CallForHelp(Vector3{30.0f, 31.0f, 0.0f});
    ASSERT_EQ(a.record.heard.size(), 1u);
    EXPECT_EQ(a.record.heard[0].text, "") << "no text while the channel is shut";
}

TEST_F(HelpTest, AnAlliedAttackerOnlyBecomesTheAttacker) {
    struct Case {
        const char* what;
        int attackerSide;
        std::int32_t alarmMode;
        bool call;
        std::uint8_t flag;
    };
    // The first two rows differ in the mode alone: an ally's attack raises the alarm flag with
    // mode 1 and not with mode 0, and neither calls for help.
    const Case cases[] = {
        {"ally, mode 1", 0, 1, false, 1},
        {"ally, mode 0", 0, 0, false, 0},
        {"enemy, mode 1", 1, 1, true, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float x = 10.0f + 5.0f * float(n);
        Body& b = AddBrain(n + 1, x, 10.0f, 0);
        FakeUnit& helper = Add(n + 2, x + 2.0f, 10.0f, 0);
        FakeUnit& attacker = Add(n + 3, x + 1.0f, 12.0f, c.attackerSide);
        n += 3;
        b.brain->alarmMode = c.alarmMode;
        b.brain->ReactToAttacker(&attacker);
        EXPECT_EQ(b.brain->attacker.Get(), &attacker);
        EXPECT_EQ(b.brain->alarmFlag, c.flag);
        EXPECT_EQ(helper.record.heard.size(), c.call ? 1u : 0u);
        if (c.call) {
            // The call passes on the place of the attacker, not that of the unit that was
            // attacked.
            EXPECT_EQ(helper.record.heard[0].x, attacker.GetLocalPosition().x);
        }
    }
}

// ---------------------------------------------------------------------------
// Motivations

class MotivationTest : public BrainTest {};

TEST_F(MotivationTest, APatrolVisitsItsPointsFromTheSecond) {
    Body& b = AddBrain(1, 10.25f, 10.25f);
    auto* patrol = new CPatrolMotivation();
    for (float x : {12.0f, 16.0f, 20.0f})
        patrol->AddPoint(Vector3{x, 10.0f, 3.0f});
    b.brain->AddMotivation(patrol);
    std::vector<float> visited;
    // The loop ends after four walks, enough to see the three points and the return to the start
    // of the list. The limit of 400 ticks turns a patrol that gets stuck into a failed comparison
    // instead of an endless loop.
    for (int i = 0; i < 400 && visited.size() < 4; ++i) {
        // The orders pile up over the whole test, so the size before the tick marks where this
        // tick's new ones begin.
        const std::size_t before = b.half->orders.size();
        Tick();
        for (std::size_t k = before; k < b.half->orders.size(); ++k)
            if (b.half->orders[k].kind == "move")
                visited.push_back(b.half->orders[k].point.x);
    }
    // Points are kept at the centres of cells half a unit wide, so 12 becomes 12.25. The walk
    // starts with the second point and wraps around to the first.
    EXPECT_EQ(visited, (std::vector<float>{16.25f, 20.25f, 12.25f, 16.25f}));
    EXPECT_EQ(b.brain->nearRange, 35.0f);
    EXPECT_EQ(b.brain->farRange, 80.0f);
    // Home is the point the patrol is heading for and previousHome the one before it, which gives
    // IsNearHome the stretch being walked.
    EXPECT_EQ(b.brain->home.x, 16.25f);
    EXPECT_EQ(b.brain->previousHome.x, 12.25f);
}

TEST_F(MotivationTest, APatrolWithoutPointsKeepsItsPostInsteadOfEndingTheProgram) {
    testing::NiceMock<FakeInterfaceHost> console;
    SetInterfaceHost(&console);
    Body& b = AddBrain(9, 10.3f, 10.9f);
    b.brain->AddMotivation(new CPatrolMotivation());
    {
        LogCapture open(kLogAi);
        EXPECT_NO_THROW(b.brain->ChooseMotivation());
    }
    // The console is a local object, so it is unhooked before the first ASSERT, which returns from
    // the test on failure and would leave the host pointing at a destroyed object.
    SetInterfaceHost(nullptr);
    ASSERT_FALSE(console.texts.empty());
    EXPECT_EQ(console.texts[0], "Unit 9 has no patrol points, switching to guard\n");
    CPatrolMotivation* p = b.brain->FindPatrolMotivation();
    ASSERT_EQ(p->points.size(), 1u);
    // The post lies half a unit past the centre of the unit's own cell on each axis: 10.3 is in
    // the cell with centre 10.25 and gives 10.75, and 10.9 is in the one with centre 10.75 and
    // gives 11.25.
    EXPECT_EQ(p->points[0].point.x, 10.75f);
    EXPECT_EQ(p->points[0].point.y, 11.25f);
    EXPECT_EQ(b.brain->GetCurrentKind(), -1) << "-1000 this tick";
    b.brain->ChooseMotivation();
    EXPECT_EQ(b.brain->GetCurrentKind(), kMotivationPatrol);
}

TEST_F(MotivationTest, AGuardWalksWithinItsRadiusAndLooksAround) {
    Body& b = AddBrain(1, 20.0f, 20.0f);
    b.brain->AddMotivation(new CGuardMotivation(Vector3{20.0f, 20.0f, 0.0f}, 6.0f, 2.0f));
    int walks = 0;
    for (int i = 0; i < 600; ++i) {
        const std::size_t before = b.half->orders.size();
        Tick();
        for (std::size_t k = before; k < b.half->orders.size(); ++k)
            if (b.half->orders[k].kind == "move") {
                ++walks;
                // As in the random point search, the bound is the corner of a square: 6 * 1.4143
                // is about 8.49.
                EXPECT_LE(GroundDistance(b.half->orders[k].point, Vector3{20.0f, 20.0f, 0.0f}), 6.0f * 1.4143f);
            }
    }
    EXPECT_GT(walks, 3);
    EXPECT_EQ(b.brain->nearRange, 41.0f);
    EXPECT_EQ(b.brain->farRange, 86.0f);
    EXPECT_EQ(b.brain->home.x, 20.0f);
    auto* g = static_cast<CGuardMotivation*>(b.brain->FindMotivation(kMotivationGuard));
    EXPECT_EQ(g->failures, 0);
    // A negative radius or stay means that the value is taken from the rules.
    const CGuardMotivation defaults(Vector3{}, -1.0f, -1.0f);
    EXPECT_EQ(defaults.radius, rules().guardRadius);
    EXPECT_EQ(defaults.stay, rules().guardStayTime);
}

TEST_F(MotivationTest, AGuardCountsFailedSearchesUntilOneSucceeds) {
    // Off the map: every search around the guard point fails. After 100
    // failures either the guard point comes back within the map, or the
    // 101st failure makes the guard try around the unit itself, with the
    // same radius.
    struct Case {
        const char* name;
        bool movePoint;
        float unitX, radius, orderX;
    };
    const Case cases[] = {
        {"guard point back on the map", true, 20.0f, 0.0f, 26.0f},
        {"the 101st failure tries around the unit", false, 24.0f, 8.0f, 24.0f},
    };
    for (const Case& c : cases) {
        // The id comes from the row's position in the table, which works because c is a reference
        // into the array; with a copy the subtraction would have no meaning.
        Body& b = AddBrain(int(&c - cases) + 1, c.unitX, 12.0f);
        auto* guard = new CGuardMotivation(Vector3{300.0f, 12.0f, 0.0f}, c.radius, 2.0f);
        b.brain->AddMotivation(guard);
        b.brain->ChooseMotivation(); // enters
        int ticks = 0;
        while (guard->failures < 100 && ticks < 500) {
            // A failed search sets a back-off, and the ten calls after it would fail without
            // looking. Clearing it makes each tick a real search.
            b.brain->searchBackOff = 0;
            b.brain->ChooseMotivation();
            ++ticks;
        }
        ASSERT_EQ(guard->failures, 100) << c.name;
        EXPECT_TRUE(b.half->orders.empty()) << c.name;
        if (c.movePoint)
            guard->guardPoint = Vector3{26.0f, 12.0f, 0.0f};
        // Each tick from the 101st failure on tries once more (a draw next
        // to the unit itself fails, as any point next to a friend), also
        // when the failed search of that tick has set a back-off.
        for (int tick = 0; tick < 40 && b.half->orders.empty(); ++tick) {
            b.brain->searchBackOff = 0;
            b.brain->ChooseMotivation();
            EXPECT_LE(b.brain->searchBackOff, 10) << c.name;
            // With a radius of 0 there is no luck involved, so the first try after the point has
            // moved has to succeed.
            if (c.movePoint)
                break;
        }
        ASSERT_FALSE(b.half->orders.empty()) << c.name;
        const Vector3 p = b.half->orders[0].point;
        EXPECT_LE(std::hypot(p.x - c.orderX, p.y - 12.0f), c.radius + 0.001f) << c.name;
        EXPECT_EQ(guard->failures, 0) << c.name;
    }
}

TEST_F(MotivationTest, ANewInvestigationBeatsTheStandingKindsAndDecays) {
    Body& b = AddBrain(1, 20.0f, 20.0f);
    CUnitAIParams r;
    // The mode is left at its default, which makes a sentry of the unit here.
    r.guardPoint = Vector3{20.0f, 20.0f, 0.0f};
    b.brain->SetBehaviourRecords(&r, 1);
    Tick(2);
    ASSERT_EQ(b.brain->GetCurrentKind(), kMotivationSentry);
    // The alert starts at 1000 and loses 20 a tick, so it is used up after 50 ticks. The 60 ticks
    // further down outlast it.
    b.brain->record.SetInvestigation(Vector3{26.0f, 20.0f, 0.0f}, 1000, -20);
    // Cleared so that the 5 checked below must come from the tick that follows.
    b.unit->alarm.request = 0;
    Tick();
    EXPECT_EQ(b.brain->GetCurrentKind(), kMotivationSuspection);
    EXPECT_TRUE(b.unit->alertFlag);
    EXPECT_EQ(b.unit->alarm.request, 5);
    auto* s = static_cast<CSuspectionMotivation*>(b.brain->FindMotivation(kMotivationSuspection));
    EXPECT_EQ(s->point.x, 26.0f);
    EXPECT_EQ(b.half->orders.back().kind, "move");
    EXPECT_EQ(b.half->orders.back().point.x, 26.0f);
    Tick(60);
    EXPECT_EQ(b.brain->GetCurrentKind(), kMotivationSentry);
    EXPECT_FALSE(b.unit->alertFlag);
}

TEST_F(MotivationTest, AggressionModeOneTakesOnlyKnownAttackersThatAreNotIgnored) {
    struct Case {
        const char* what;
        int side;
        bool seen;
        bool ignored;
        std::int32_t bid;
    };
    const Case cases[] = {
        {"an unseen enemy", 1, false, false, -1000},
        {"an ignored enemy", 1, true, true, -1000},
        {"an ally", 0, true, false, -1000},
        {"a seen enemy", 1, true, false, 10000},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float x = 10.0f + 5.0f * float(n);
        Body& b = AddBrain(n + 1, x, 20.0f, 0);
        FakeUnit& attacker = Add(n + 2, x + 2.0f, 20.0f, c.side);
        n += 2;
        if (c.seen)
            b.brain->record.seen.emplace_back(&attacker);
        if (c.ignored)
            b.brain->record.Ignore(&attacker, 30);
        // This motivation is asked directly and not added to the brain, so no choice among others
        // can affect the bid.
        CAggressionMotivation aggression(1);
        b.brain->attacker.Assign(&attacker);
        EXPECT_EQ(aggression.GetPower(*b.brain), c.bid);
        EXPECT_EQ(aggression.optionObject.Get(), c.bid > 0 ? &attacker : nullptr);
        EXPECT_EQ(aggression.optionIndex, -1);
        aggression.Clear();
        b.brain->attacker.Reset();
    }
}

TEST_F(MotivationTest, APlainAttackOptionStartsTheAttackAndCallsForHelp) {
    Body& b = AddBrain(1, 20.0f, 20.0f, 0);
    FakeUnit& friendUnit = Add(2, 22.0f, 20.0f, 0);
    FakeUnit& target = Add(3, 21.0f, 22.0f, 1);
    b.brain->AddMotivation(new CAggressionMotivation(1));
    // In this mode an attacker that has not been seen is turned down, so the target has to be in
    // the record before the choice is made.
    b.brain->record.seen.emplace_back(&target);
    b.brain->ReactToAttacker(&target);
    ASSERT_EQ(friendUnit.record.heard.size(), 1u) << "the attacked unit calls for help";
    friendUnit.record.heard.clear();
    b.brain->ChooseMotivation();
    ASSERT_EQ(b.brain->GetCurrentKind(), kMotivationAggression);
    EXPECT_EQ(b.brain->actionState, kBrainAttack);
    ASSERT_FALSE(b.half->orders.empty());
    EXPECT_EQ(b.half->orders.back().kind, "attack");
    EXPECT_EQ(b.half->orders.back().target, &target);
    EXPECT_EQ(b.half->orders.back().parameter, 6 * 1000 + 28) << "anywhere, a unit without a player";
    EXPECT_EQ(friendUnit.record.heard.size(), 1u) << "and again at its target";
    EXPECT_TRUE(b.unit->alertFlag);
    // A second choice must leave the running attack alone; a repeated order would show up as a
    // larger count.
    const std::size_t orders = b.half->orders.size();
    b.brain->ChooseMotivation();
    EXPECT_EQ(b.half->orders.size(), orders) << "the attack runs on";
    target.dead = true;
    b.brain->ChooseMotivation();
    EXPECT_NE(b.brain->GetCurrentKind(), kMotivationAggression);
    EXPECT_FALSE(b.unit->alertFlag);
}

TEST_F(MotivationTest, ACorpseIsInvestigatedThroughTheWatcher) {
    Body& b = AddBrain(1, 20.0f, 20.0f);
    FakeUnit& corpse = Add(2, 23.0f, 21.0f, 0);
    corpse.dead = true;
    CCorpseWatcherMotivation watcher;
    EXPECT_EQ(watcher.GetPower(*b.brain), -1000);
    EXPECT_EQ(b.brain->record.alert, 0);
    b.brain->record.newFriendlyCorpses.emplace_back(&corpse);
    // The watcher refuses the turn even with a corpse at hand. Its work is a side effect of being
    // asked for its power: it empties the list of new corpses and turns the find into an
    // investigation with alert 800, falling by 3, for another motivation to take up.
    EXPECT_EQ(watcher.GetPower(*b.brain), -1000);
    EXPECT_TRUE(b.brain->record.newFriendlyCorpses.empty());
    EXPECT_EQ(b.brain->record.alert, 800);
    EXPECT_EQ(b.brain->record.alertStep, -3);
    EXPECT_EQ(b.brain->record.investigationX, 23.0f);
}

TEST_F(MotivationTest, FearOfKindZeroLetsAWeakAlertGo) {
    Body& b = AddBrain(1, 20.0f, 20.0f);
    auto* fear = new CFearMotivation(0);
    b.brain->AddMotivation(fear);
    b.brain->record.SetInvestigation(Vector3{22.0f, 20.0f, 0.0f}, 400, 0);
    // The bid is a sixth of the alert in whole numbers: 400 / 6 = 66.
    EXPECT_EQ(fear->GetPower(*b.brain), 400 / 6);
    b.brain->ChooseMotivation();
    ASSERT_EQ(b.brain->GetCurrentKind(), kMotivationFear);
    EXPECT_EQ(b.brain->record.alert, 0) << "its act clears the alert";
    EXPECT_EQ(b.half->orders.front().kind, "move") << "it steps away from the point";
    EXPECT_LT(b.half->orders.front().point.x, 20.0f);
    // An alert of 50 would still give 50 / 6 = 8, but so weak an alert is refused outright.
    b.brain->record.alert = 50;
    EXPECT_EQ(fear->GetPower(*b.brain), -1000);
    CFearMotivation far(0);
    // The point is 20 away, outside the radius of 16. Asking for the power also changes the
    // radius, here to 490 / 31 = 15.81, so a second call would not start from the same value.
    far.radius = 16.0f;
    b.brain->record.SetInvestigation(Vector3{40.0f, 20.0f, 0.0f}, 900, 0);
    EXPECT_EQ(far.GetPower(*b.brain), -1000) << "a point beyond the fear radius";
    EXPECT_FLOAT_EQ(far.radius, (16.0f * 30.0f + 10.0f) / 31.0f) << "the radius drifts back toward 10";
}

// ---------------------------------------------------------------------------
// A unit of side 1 walks past a sentry of side 2 behind its back.

class SentryTest : public BrainTest {};

TEST_F(SentryTest, ASentryHearsStepsInvestigatesOnceAndReturnsToItsPost) {
    Body& sentry = AddBrain(1, 20.25f, 20.25f, 2);
    // Enemies are a bit mask by side: bit 1 marks side 1, the side of the walker.
    sentry.unit->enemies = 1u << 1;
    // The sentry looks along x, away from the walker, which gets no farther than x = 17.5. There
    // it is about 4.65 away, inside the sight range of 6, so it is the facing that keeps it
    // unseen.
    sentry.unit->Face(1.0f, 0.0f);
    sentry.unit->values.sightRange = 6.0f;
    CUnitAIParams r;
    r.mode = CUnitAIParams::kModeSentry;
    r.guardPoint = Vector3{20.25f, 20.25f, 0.0f};
    sentry.brain->SetBehaviourRecords(&r, 1);
    Tick(3);
    ASSERT_EQ(sentry.brain->GetCurrentKind(), kMotivationSentry);

    FakeUnit& walker = Add(2, 12.0f, 24.0f, 1);
    walker.values.stepNoise = 1.0f;
    // The walker passes behind the sentry's back, within its hearing.
    int suspectionTick = -1;
    int firstStep = -1;
    for (int i = 0; i < 12; ++i) {
        walker.Place(12.0f + float(i) * 0.5f, 24.0f);
        map.GetStimulusMap().EmitStep(walker);
        // The step is emitted between two ticks and is in the record before the next one starts.
        // firstStep therefore holds the tick before the one that first handles it, which explains
        // the + 1 in the check below.
        if (firstStep < 0 && !sentry.brain->record.heard.empty())
            firstStep = tick;
        Tick();
        EXPECT_TRUE(sentry.brain->record.seen.empty());
        if (suspectionTick < 0 && sentry.brain->GetCurrentKind() == kMotivationSuspection)
            suspectionTick = tick;
    }
    ASSERT_GE(firstStep, 0) << "the steps are heard";
    // The walker has gone on its way.
    map.GetSectorGrid().RemoveObject(&walker);
    // The noise is acted on after its delay, which may run past the twelve steps, so the test goes
    // on waiting without further noise.
    for (int i = 0; i < 40 && suspectionTick < 0; ++i) {
        Tick();
        if (sentry.brain->GetCurrentKind() == kMotivationSuspection)
            suspectionTick = tick;
    }
    ASSERT_GE(suspectionTick, 0);
    EXPECT_EQ(suspectionTick, firstStep + 1 + kStepNoiseDelay) << "once the noise's delay has run out";
    auto* s = static_cast<CSuspectionMotivation*>(sentry.brain->FindMotivation(kMotivationSuspection));
    // The heard sound's 900, less the decay of the tick it arrived in.
    EXPECT_EQ(s->value, 900 - 3);
    // B walks there and performs its look stops.
    const Vector3 heardAt{s->point.x, s->point.y, 0.0f};
    EXPECT_EQ(sentry.half->orders.back().kind, "move");
    EXPECT_NEAR(sentry.half->orders.back().point.x, heardAt.x, 1e-6f);
    int turns = 0;
    bool back = false;
    std::size_t backAt = 0;
    // An alert of 897 falling by 3 is gone after 299 ticks, so 1200 leaves ample time for the walk
    // and the look stops.
    for (int i = 0; i < 1200 && !back; ++i) {
        const std::size_t before = sentry.half->orders.size();
        Tick();
        back = sentry.brain->GetCurrentKind() == kMotivationSentry;
        // Turns made in the tick of the return are not counted, as they would belong to the sentry
        // duty and not to the investigation.
        for (std::size_t k = before; k < sentry.half->orders.size() && !back; ++k)
            if (sentry.half->orders[k].kind == "turn")
                ++turns;
        // After the loop this is the index of the first order given in the tick of the return,
        // which has to be the walk back to the post.
        backAt = before;
    }
    EXPECT_GE(turns, 1) << "look stops at the point";
    ASSERT_TRUE(back) << "the alert decays";
    ASSERT_GT(sentry.half->orders.size(), backAt);
    EXPECT_EQ(sentry.half->orders[backAt].kind, "move");
    EXPECT_EQ(sentry.half->orders[backAt].point.x, 20.25f);
    EXPECT_EQ(sentry.half->orders[backAt].point.y, 20.25f);
    // Several steps were heard, but the change to level 5 may be voiced just once. Key 1 is the
    // sentry's id.
    int voiced = 0;
    for (const auto& [key, event] : world.events)
        if (key == 1 && event == CAlarmState::LevelEvent(5))
            ++voiced;
    EXPECT_EQ(voiced, 1) << "to Suspection, once";
}

} // namespace
} // namespace braintest
