// Units a player commands obey through their Player motivations, on the real
// AI map and sector grid of a small written zone: follow chains that close
// into circles, the followers of a unit, the group that must keep together
// on a move and fight, the motivation's saved fields, and the orders of
// peers that are checked before they reach the motivation.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/ai_map_fixtures.h"
#include "foundation/object_set.h"
#include "foundation/stream.h"
#include "players/motivation_orders.h"
#include "units/unit.h"
#include "units/server_half_fixture.h"
#include "units/unit_fixtures.h"
#include "units/unit_motivations.h"
#include "units/unit_server.h"

namespace {

using unittest::FakePlayer;
using unittest::MakeUnit;
using unittest::UnitManager;

// Drives the motivation that carries out a player's orders, and compares its fields, the brain's
// action state, the unit's pending order and the owner's events with what is expected. Tests call
// the motivation directly, or go through the peer-order layer that checks keys, points and slots
// first. An order sets state and a pending order; a later Act call reads that state and the
// group's positions and goes on from there. The fixture binds map and world before units are
// spawned, and tables reset or respawn units because their cases share one fixture.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The top bit marks a quick slot and the low bits hold its number, so quick slot 3 is 0x80000003,
// a negative value.
constexpr std::int32_t kQuick = std::int32_t(0x80000000u);

class OwnerWorld : public IUnitServerWorld {
public:
    std::int32_t GetTick() const override { return tick; }
    bool IsPaused() const override { return false; }
    CAIMap* GetAIMap() override { return map; }
    IRouteObjects* GetRouteObjects() override { return nullptr; }
    int CountUnits() override { return units; }
    // Gives the same status for whichever player is asked. The tables below treat 2 as combat; 1
    // still counts as outside it.
    int GetAlertState(IUnitPlayer*) override { return combatStatus; }

    std::int32_t tick = 100;
    CAIMap* map = nullptr;
    int units = 0;
    int combatStatus = 0;
};

class EventPlayer : public FakePlayer {
public:
    EventPlayer() : FakePlayer(1, 1) {}
    void OnUnitEvent(CUnit&, int code) override { events.push_back(code); }
    int Count(int code) const { return int(std::count(events.begin(), events.end(), code)); }
    std::vector<int> events;
};

// Borrows its pointers. Taking a key out of the map makes an object gone for lookups while the
// unit itself lives on.
class Resolver : public IObjectResolver {
public:
    CBaseObject* GetObjectById(std::int32_t id) override {
        auto it = objects.find(id);
        return it == objects.end() ? nullptr : it->second;
    }
    std::map<std::int32_t, CBaseObject*> objects;
};

// Builds units on a flat zone and takes them down again. Members are destroyed in reverse order of
// declaration, so their order here matters.
class OwnerOrdersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(unittest::LoadFlatZone(dir, map));
        world.map = &map;
        map.SetCurrentTick(world.tick);
        worlds.Set(&world);
    }
    void TearDown() override {
        // Runs before the members are destroyed, so map and halves still exist when the units are
        // released.
        unittest::ReleaseUnits(units, &map);
    }

    // A unit of the player with a Player motivation (unless told otherwise).
    CUnitServer& Spawn(const Vector3& at, bool motivation = true, IUnitPlayer* owner = nullptr) {
        CUnit* unit = MakeUnit(manager);
        CUnitStats stats = unittest::WalkerStats();
        unit->SetUnitStats(stats);
        unit->SetLocalPosition(at);
        unit->SetPosture(kPostureStanding, kPostureStanding);
        CUnitServer& half = unittest::BindServerHalf(*unit, halves);
        unit->UpdateFootprint();
        IUnitPlayer* p = owner ? owner : &player;
        unit->SetPlayer(p);
        if (p == &player)
            player.units.push_back(unit);
        // The unit enters the grid after its position, posture and footprint are set. EXPECT is
        // used because an ASSERT needs a function that returns void.
        EXPECT_TRUE(map.GetSectorGrid().AddObject(unit));
        units.push_back(unit);
        world.units = int(units.size());
        half.ReadPostureState();
        if (motivation) {
            EXPECT_NE(GivePlayerMotivation(half.GetLogic()), nullptr);
        }
        resolver.objects[unit->GetKey()] = unit;
        return half;
    }

    // Call it only for a unit with a Player motivation, since the result is dereferenced.
    static CPlayerMotivation& M(CUnitServer& half) {
        CPlayerMotivation* m = FindPlayerMotivation(half.GetLogic());
        EXPECT_NE(m, nullptr);
        return *m;
    }

    void Place(CUnitServer& half, const Vector3& at) {
        ASSERT_TRUE(map.GetSectorGrid().MoveObject(half.GetUnit(), at));
    }

    // Who follows whom, by index into `hs`; -1 follows nobody. Set directly,
    // as players can leave them in any shape.
    static void SetChains(const std::vector<CUnitServer*>& hs, const std::vector<int>& follows) {
        // Assign goes round SetTarget, which would itself change the links, so that circles can be
        // set up as given.
        for (std::size_t i = 0; i < hs.size(); ++i)
            M(*hs[i]).followed.Assign(follows[i] >= 0 ? hs[std::size_t(follows[i])]->GetUnit() : nullptr);
    }

    // Null, or an object outside hs, gives -1, the same mark that the tables use for following
    // nobody.
    static int IndexOf(const std::vector<CUnitServer*>& hs, CBaseObject* object) {
        for (std::size_t i = 0; i < hs.size(); ++i)
            if (hs[i]->GetUnit() == object)
                return int(i);
        return -1;
    }

    testsupport::TempDir dir;
    unittest::FakeItem instant[4] = {{900, 0}, {901, 0}, {902, 0}, {903, 0}};
    EventPlayer player;
    // The owner of units of another player.
    EventPlayer stranger;
    CAIMap map;
    OwnerWorld world;
    UnitManager manager;
    Resolver resolver;
    // Held by pointer, so the references that Spawn returns stay good as the vector grows.
    std::vector<std::unique_ptr<CUnitServer>> halves;
    std::vector<CUnit*> units;
    // After the halves, so that they lose their world before they end.
    unittest::ServerWorldScope worlds;
};

// ---------------------------------------------------------------------------
// Follow chains

TEST_F(OwnerOrdersTest, AFollowOrderEndsOnEveryCircleAndCutsOnlyTheOneThroughTheUnit) {
    CUnitServer& a = Spawn({5.0f, 5.0f, 0.0f});
    CUnitServer& b = Spawn({7.0f, 5.0f, 0.0f});
    CUnitServer& c = Spawn({9.0f, 5.0f, 0.0f});
    CUnitServer& d = Spawn({11.0f, 5.0f, 0.0f});
    // The tables name the units by index: a is 0, b is 1, c is 2 and d is 3. So {1, 2, 1, -1}
    // reads: a follows b, b follows c, c follows b, d follows nobody.
    const std::vector<CUnitServer*> hs{&a, &b, &c, &d};
    struct Case {
        const char* what;
        std::vector<int> before;
        // The search along the chain must stop even where the unit is not on it: in the first case
        // the way from a runs b, c, b and so on without meeting d. A new link may itself close a
        // circle: in the third case b already follows a, and both links stand afterwards. A whom
        // of -1 passes null.
        int who, whom;
        std::vector<int> after;
    } cases[] = {
        {"a circle b, c leaves d out; d follows a", {1, 2, 1, -1}, 3, 0, {1, 2, 1, 0}},
        {"a long circle of the others; d follows a", {1, 2, 3, 1}, 3, 0, {1, 2, 3, 0}},
        {"a with b while b follows a: a's own is cleared, then b", {-1, 0, -1, -1}, 0, 1, {1, 0, -1, -1}},
        {"a chain that comes back through every unit", {-1, 2, 3, 0}, 0, 1, {1, 2, 3, 0}},
        {"a plain chain", {1, 2, -1, -1}, 3, 0, {1, 2, -1, 0}},
        {"the unit itself clears its leader", {1, 2, -1, 0}, 3, 3, {1, 2, -1, -1}},
        {"none clears it too", {1, 2, -1, 0}, 3, -1, {1, 2, -1, -1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SetChains(hs, k.before);
        CUnitServer& who = *hs[std::size_t(k.who)];
        M(who).SetTarget(who.GetLogic(), k.whom >= 0 ? hs[std::size_t(k.whom)]->GetUnit() : nullptr);
        for (std::size_t i = 0; i < hs.size(); ++i)
            EXPECT_EQ(IndexOf(hs, M(*hs[i]).followed.Get()), k.after[i]) << "unit " << i;
    }
    SetChains(hs, {-1, -1, -1, -1});
}

// The brain's action state decides, not the order kind: the first and last rows both start with a
// move order, but only the one that is moving is stopped and loses its order. The new leader is
// taken in all four rows.
TEST_F(OwnerOrdersTest, AFollowOrderEndsAPlainMoveButNotAnAttack) {
    CUnitServer& a = Spawn({5.0f, 5.0f, 0.0f});
    CUnitServer& b = Spawn({8.0f, 5.0f, 0.0f});
    struct Case {
        std::int32_t actionBefore;
        std::int32_t kindBefore;
        std::int32_t actionAfter;
        std::int32_t kindAfter;
    } cases[] = {
        {kBrainMoveOrTurn, kOwnerOrderMove, kBrainIdle, kOwnerOrderNone},
        {kBrainMoveOrTurn, kOwnerOrderMoveAndFight, kBrainIdle, kOwnerOrderNone},
        {kBrainAttack, kOwnerOrderNone, kBrainAttack, kOwnerOrderNone},
        {kBrainUse, kOwnerOrderMove, kBrainUse, kOwnerOrderMove},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.actionBefore);
        CUnitLogic& brain = a.GetLogic();
        brain.actionState = k.actionBefore;
        M(a).orderKind = k.kindBefore;
        M(a).SetTarget(brain, b.GetUnit());
        EXPECT_EQ(brain.actionState, k.actionAfter);
        EXPECT_EQ(M(a).orderKind, k.kindAfter);
        EXPECT_EQ(M(a).followed.Get(), b.GetUnit());
    }
}

// The list starts with the unit itself, goes on along its leaders and then takes in units that
// lead to one already listed. In the third case a gives b and c ahead of it, then e behind it: 0,
// 1, 2, 4.
TEST_F(OwnerOrdersTest, FollowersAreTheChainAheadAndEveryoneLeadingIntoIt) {
    CUnitServer& a = Spawn({5.0f, 5.0f, 0.0f});
    CUnitServer& b = Spawn({7.0f, 5.0f, 0.0f});
    CUnitServer& c = Spawn({9.0f, 5.0f, 0.0f});
    CUnitServer& d = Spawn({11.0f, 5.0f, 0.0f});
    CUnitServer& e = Spawn({13.0f, 5.0f, 0.0f});
    const std::vector<CUnitServer*> hs{&a, &b, &c, &d, &e};
    struct Case {
        const char* what;
        std::vector<int> follows;
        std::vector<int> expected; // of a, in order of discovery
    } cases[] = {
        {"nobody follows anybody", {-1, -1, -1, -1, -1}, {0}},
        {"b and c follow a, d follows c", {-1, 0, 0, 2, -1}, {0, 1, 2, 3}},
        {"a follows b which follows c; e follows a", {1, 2, -1, -1, 0}, {0, 1, 2, 4}},
        {"a circle b, c that a runs into", {1, 2, 1, -1, -1}, {0, 1, 2}},
        {"a circle of all, seen once each", {1, 2, 3, 4, 0}, {0, 1, 2, 3, 4}},
        {"a side circle d, e leads nowhere near a", {-1, 0, -1, 4, 3}, {0, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SetChains(hs, k.follows);
        std::vector<CMapObject*> out;
        M(a).CollectFollowers(a.GetLogic(), out);
        std::vector<int> got;
        for (CMapObject* o : out)
            got.push_back(IndexOf(hs, o));
        // Order and length are compared, so a unit found twice on a circle would show.
        EXPECT_EQ(got, k.expected);
    }
    SetChains(hs, {-1, -1, -1, -1, -1});
}

// b has no Player motivation and so no leader; its approach to a serves as the link instead. c
// follows b and is found through it, which gives a, b, c.
TEST_F(OwnerOrdersTest, ApproachTargetsCountAsLinksForUnitsWithoutALeader) {
    CUnitServer& a = Spawn({5.0f, 5.0f, 0.0f});
    CUnitServer& b = Spawn({7.0f, 5.0f, 0.0f}, false);
    CUnitServer& c = Spawn({9.0f, 5.0f, 0.0f});
    b.GetLogic().ApproachObject(a.GetUnit());
    M(c).followed.Assign(b.GetUnit());
    std::vector<CMapObject*> out;
    M(a).CollectFollowers(a.GetLogic(), out);
    EXPECT_EQ(out, (std::vector<CMapObject*>{a.GetUnit(), b.GetUnit(), c.GetUnit()}));
    b.GetLogic().StopAction();
    M(c).followed.Reset();
}

// ---------------------------------------------------------------------------
// The group on a move and fight

TEST_F(OwnerOrdersTest, MoveAndFightWaitsForTheGroupMovesWhenGatheredAndStopsWhenOneFallsBehind) {
    // FollowMaxDist 4: gathered within 9.0 (x 2.0) to give the move, 6.6
    // (x 1.4) to start it after waiting.
    const Vector3 home{5.0f, 5.0f, 0.0f};
    const Vector3 goal{20.0f, 20.0f, 0.0f};
    struct Case {
        const char* what;
        // Both limits fit the distance 4 times its factor plus 1.0: 8.0 + 1.0 = 9.0 and 5.6 + 1.0
        // = 6.6. The first row waits at 9.5, starts at 6.0 and stops at 9.5 again. The second
        // shows the gap between the limits: 7.0 would do to give the move, but not to start it
        // after waiting.
        float follower;     // distance of the follower when the order comes
        int combat;         // the owner's combat status
        bool waits;         // the group move order instead of the move
        float then;         // the follower's distance on the next tick
        bool movesThen;     // the leader's own move is given
        // In the third row 8.5 lies between the two limits, so a group already under way is held
        // to the wider one.
        float later;        // and after that
        bool fellBehind;    // event 33 and the leader stops
    } cases[] = {
        {"followers at 9.5, then 6.0, then 9.5", 9.5f, 0, true, 6.0f, true, 9.5f, true},
        {"followers at 9.5, then 7.0: still waiting", 9.5f, 0, true, 7.0f, false, 7.0f, false},
        {"followers at 8.9: the move at once; 8.5 later is near enough", 8.9f, 0, false, 8.9f, true, 8.5f, false},
        {"in combat nobody waits or stops", 9.5f, 2, false, 9.5f, true, 12.0f, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (CUnit* u : units) {
            // Each case starts with new units. The old ones leave the grid and lose their half
            // before they are released, and the lists are emptied so that TearDown does not
            // release them again.
            map.GetSectorGrid().RemoveObject(u);
            u->SetUnitHalf(nullptr);
            u->Release();
        }
        units.clear();
        player.units.clear();
        player.events.clear();
        world.combatStatus = k.combat;
        CUnitServer& leader = Spawn(home);
        CUnitServer& follower = Spawn({home.x + k.follower, home.y, 0.0f});
        M(follower).SetTarget(follower.GetLogic(), leader.GetUnit());
        CUnitLogic& brain = leader.GetLogic();
        CPlayerMotivation& m = M(leader);

        // The fourth argument is the run flag: it reaches the pending order at once if the group
        // is gathered, otherwise once the wait is over.
        m.OrderMoveAndFight(brain, goal, 0, 1, Vector3{});
        EXPECT_EQ(m.orderKind, kOwnerOrderMoveAndFight);
        EXPECT_EQ(brain.actionState, kBrainMoveOrTurn);
        // The z of the order point is used as a mark: 0 while the group gathers, 1 once the
        // leader's own move is given.
        EXPECT_EQ(m.orderPoint.z, k.waits ? 0.0f : 1.0f);
        EXPECT_EQ(leader.GetPendingOrder().type, kOrderMove);
        EXPECT_EQ(leader.GetPendingOrder().runFlag, k.waits ? 0 : 1) << "the group moves at a walk";
        EXPECT_FLOAT_EQ(leader.GetPendingOrder().point[0], goal.x);

        Place(follower, {home.x + k.then, home.y, 0.0f});
        // Emptied so that an order found after Act was given by that Act.
        const_cast<CUnitOrder&>(leader.GetPendingOrder()).Clear();
        m.Act(brain);
        // The group move is a move too, so the run flag is what tells the leader's own move from
        // it.
        const bool moved = leader.GetPendingOrder().type == kOrderMove && leader.GetPendingOrder().runFlag == 1;
        // Where nobody waited, the move was given before the pending order was cleared, so its
        // absence here says nothing.
        if (k.waits) {
            EXPECT_EQ(moved, k.movesThen);
        }
        EXPECT_EQ(m.orderPoint.z, k.movesThen ? 1.0f : 0.0f);

        if (!k.movesThen)
            continue;
        brain.actionState = kBrainMoveOrTurn; // still on its way
        Place(follower, {home.x + k.later, home.y, 0.0f});
        m.Act(brain);
        EXPECT_EQ(player.Count(kEventGroupFellBehind), k.fellBehind ? 1 : 0);
        EXPECT_EQ(brain.actionState, k.fellBehind ? kBrainIdle : kBrainMoveOrTurn);
        // The order outlives the stop. With the mark back at 0 it is in the same state as while
        // waiting for the group.
        EXPECT_EQ(m.orderKind, kOwnerOrderMoveAndFight);
        EXPECT_EQ(m.orderPoint.z, k.fellBehind ? 0.0f : 1.0f);
    }
}

// True asks with the wider limit of 9.0 and false with the narrower 6.6. The first two units stand
// 13.0 and about 13.3 from the leader, beyond both, so a true answer means they were left out; the
// last stands at 12 - 5 = 7.0, between the two.
TEST_F(OwnerOrdersTest, TheGroupTestSkipsUnitsWithoutAMotivationAndOtherPlayers) {
    CUnitServer& leader = Spawn({5.0f, 5.0f, 0.0f});
    CUnitServer& plain = Spawn({18.0f, 5.0f, 0.0f}, false);
    CUnitServer& other = Spawn({18.0f, 8.0f, 0.0f}, true, &stranger);
    plain.GetLogic().ApproachObject(leader.GetUnit());
    M(other).followed.Assign(leader.GetUnit());
    EXPECT_TRUE(M(leader).IsGroupGathered(leader.GetLogic(), true));
    EXPECT_TRUE(M(leader).IsGroupGathered(leader.GetLogic(), false));
    CUnitServer& far = Spawn({12.0f, 5.0f, 0.0f});
    M(far).followed.Assign(leader.GetUnit());
    EXPECT_TRUE(M(leader).IsGroupGathered(leader.GetLogic(), true)) << "7.0 is within 9.0";
    EXPECT_FALSE(M(leader).IsGroupGathered(leader.GetLogic(), false)) << "7.0 is beyond 6.6";
    M(other).followed.Reset();
    M(far).followed.Reset();
    plain.GetLogic().StopAction();
}

// ---------------------------------------------------------------------------
// Moves, attacks and uses

TEST_F(OwnerOrdersTest, AMoveEndsTheOrderWhenTheUnitStopsAndDropsTheLeaderOutsideCombat) {
    struct Case {
        // Status 1 is listed to show that the leader is kept at 2 and not at just any status above
        // 0.
        int combat;
        bool keepsLeader;
    } cases[] = {{0, false}, {1, false}, {2, true}};
    float y = 3.0f;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.combat);
        world.combatStatus = k.combat;
        // Units of earlier cases stay on the map, so each pair gets a row of its own: y is 6, 9
        // and 12.
        y += 3.0f;
        CUnitServer& leader = Spawn({5.0f, y, 0.0f});
        CUnitServer& unit = Spawn({7.0f, y, 0.0f});
        CPlayerMotivation& m = M(unit);
        CUnitLogic& brain = unit.GetLogic();
        m.followed.Assign(leader.GetUnit());
        m.orderTarget.Assign(leader.GetUnit());
        m.OrderMove(brain, {15.0f, 12.0f, 0.0f}, 1, 1, Vector3{});
        EXPECT_EQ(m.orderKind, kOwnerOrderMove);
        EXPECT_EQ(m.followed.Get() != nullptr, k.keepsLeader);
        EXPECT_EQ(m.orderTarget.Get(), nullptr);
        EXPECT_EQ(unit.GetPendingOrder().type, kOrderMove);
        EXPECT_EQ(unit.GetPendingOrder().parameter, 1) << "the options pass through";
        EXPECT_EQ(unit.GetPendingOrder().runFlag, 1);
        m.Act(brain);
        EXPECT_EQ(m.orderKind, kOwnerOrderMove) << "while the move runs";
        // Stands for the end of the walk. The order kind is cleared by the next Act, not by the
        // change of state.
        brain.actionState = kBrainIdle;
        m.Act(brain);
        EXPECT_EQ(m.orderKind, kOwnerOrderNone);
        m.followed.Reset();
    }
}

TEST_F(OwnerOrdersTest, TheFormationOffsetIsTakenOnlyWhereTheUnitCanWalkFromThePoint) {
    CUnitServer& unit = Spawn({3.0f, 3.0f, 0.0f});
    // Alternate tiles raised across the whole map at x = 10 .. 13: no way through.
    for (int y = 0; y < map.GetHeight(); ++y)
        for (int x = 20; x <= 25; ++x)
            if ((x + y) % 2 == 0)
                map.Tile(x, y).height = 4000;
    // The heights were written straight into the tiles, so the data derived from them is rebuilt,
    // first for the map and then for the path finder, before any path is asked for.
    map.RebuildArea(0, map.GetWidth() - 1, 0, map.GetHeight() - 1);
    map.GetPathFinder().RebuildAll(&map);
    struct Case {
        const char* what;
        // At 9.0 + 4.5 = 13.5 the offset point lies beyond the wall from 10 to 13, so the order
        // falls back to the bare point at 9.0. On open ground 6.0 + 1.0 = 7.0 is taken.
        Vector3 point, offset, expected;
    } cases[] = {
        {"open ground", {6.0f, 6.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {7.0f, 6.0f, 0.0f}},
        {"through the wall", {9.0f, 6.0f, 0.0f}, {4.5f, 0.0f, 0.0f}, {9.0f, 6.0f, 0.0f}},
        {"no offset", {6.0f, 6.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {6.0f, 6.0f, 0.0f}},
    };
    // Whether the offset can be walked is asked from the ordered point, not from where the unit
    // stands; the position is kept to check that asking leaves the unit in place.
    const Vector3 before = unit.GetUnit()->GetLocalPosition();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        M(unit).OrderMove(unit.GetLogic(), k.point, 0, 0, k.offset);
        EXPECT_FLOAT_EQ(M(unit).orderPoint.x, k.expected.x);
        EXPECT_FLOAT_EQ(M(unit).orderPoint.y, k.expected.y);
        EXPECT_FLOAT_EQ(unit.GetPendingOrder().point[0], k.expected.x);
        const Vector3 now = unit.GetUnit()->GetLocalPosition();
        EXPECT_EQ(now.x, before.x) << "the unit is back where it stood";
        EXPECT_EQ(now.y, before.y);
    }
}

TEST_F(OwnerOrdersTest, AnAttackOrderOnTheUnitItselfIsIgnored) {
    CUnitServer& unit = Spawn({5.0f, 5.0f, 0.0f});
    CUnitServer& enemy = Spawn({7.0f, 5.0f, 0.0f}, false, &stranger);
    CPlayerMotivation& m = M(unit);
    CUnitLogic& brain = unit.GetLogic();
    // Starts from a move order, so that an ignored attack shows as an unchanged kind; an accepted
    // one sets it to none.
    m.orderKind = kOwnerOrderMove;
    m.OrderAttack(brain, unit.GetUnit(), 6, 0);
    EXPECT_EQ(m.orderKind, kOwnerOrderMove);
    EXPECT_EQ(m.orderTarget.Get(), nullptr);
    // A player's hit location outside 0..6 is no attack either.
    for (const std::int32_t location : {-1, 7, 1 << 30}) {
        m.OrderAttack(brain, enemy.GetUnit(), location, 0);
        EXPECT_EQ(m.orderKind, kOwnerOrderMove) << location;
        EXPECT_EQ(m.orderTarget.Get(), nullptr) << location;
        EXPECT_NE(unit.GetPendingOrder().type, kOrderAttack) << location;
    }
    // Location 6 is the highest that is accepted. It was also used in the order on the unit
    // itself, so there the target was the reason.
    m.OrderAttack(brain, enemy.GetUnit(), 6, 0);
    EXPECT_EQ(m.orderKind, kOwnerOrderNone);
    EXPECT_EQ(m.orderTarget.Get(), enemy.GetUnit());
    EXPECT_EQ(brain.actionState, kBrainAttack);
    EXPECT_EQ(brain.GetTarget(), enemy.GetUnit());
    EXPECT_EQ(unit.GetPendingOrder().type, kOrderAttack);
    EXPECT_EQ(unit.GetPendingOrder().parameter, 6);
    m.orderTarget.Reset();
    brain.StopAction();
}

// The event comes with initiative 0 and 2 but not with 1, where the unit may strike back itself.
// Without an attacker none comes at 1 or 2.
TEST_F(OwnerOrdersTest, AUnitThatMayNotFightOnItsOwnTellsItsOwnerWhenAttacked) {
    EventPlayer& owner = player;
    CUnitServer& unit = Spawn({5.0f, 5.0f, 0.0f});
    CUnitServer& enemy = Spawn({7.0f, 5.0f, 0.0f}, false, &stranger);
    struct Case {
        std::int32_t initiative;
        bool attacked;
        int events;
    } cases[] = {{1, true, 0}, {1, false, 0}, {2, true, 1}, {0, true, 1}, {2, false, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.initiative);
        owner.events.clear();
        unit.GetUnit()->SetInitiativeMode(k.initiative);
        CUnitLogic& brain = unit.GetLogic();
        brain.attacker.Assign(k.attacked ? enemy.GetUnit() : nullptr);
        M(unit).Act(brain);
        EXPECT_EQ(owner.Count(kEventAttackedWithoutInitiative), k.events);
        brain.attacker.Reset();
    }
}

TEST_F(OwnerOrdersTest, AUnitWithInitiativeTakesUpItsAlliesFightAndStopsItsFollowers) {
    // The unit stands idle with an order kind 0; an ally of the same player
    // attacks an enemy nearby (or a unit of its own player), a follower walks
    // after the unit. With initiative 1 the unit joins the ally's fight and
    // stops its followers unless the owner is in combat.
    struct Case {
        const char* what;
        std::int32_t initiative;
        // The ally stands this far up from the unit, and its enemy 2 right and 2 up from the ally:
        // at 4.0 the ally is at (10, 14) and the enemy at (12, 16). At 17.0 the ally is past the
        // 16 within which a call is heard.
        float allyDistance; // of the ally from the unit
        bool allyFightsOwnSide;
        int combat;
        bool attacks;         // the unit attacks the ally's target
        bool followerStopped; // the follower's approach is ended
    } cases[] = {
        {"initiative 1: it joins the fight and stops its follower", 1, 4.0f, false, 0, true, true},
        {"in combat the follower keeps on", 1, 4.0f, false, 2, true, false},
        {"initiative 0 never fights on its own", 0, 4.0f, false, 0, false, false},
        {"initiative 2 neither", 2, 4.0f, false, 0, false, false},
        {"an ally beyond PlayerCallForHelp (16) is not heard", 1, 17.0f, false, 0, false, false},
        {"an ally fighting a unit of its own player is no call", 1, 4.0f, true, 0, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (CUnit* u : units) {
            map.GetSectorGrid().RemoveObject(u);
            u->SetUnitHalf(nullptr);
            u->Release();
        }
        units.clear();
        player.units.clear();
        world.combatStatus = k.combat;
        CUnitServer& unit = Spawn({10.0f, 10.0f, 0.0f});
        CUnitServer& ally = Spawn({10.0f, 10.0f + k.allyDistance, 0.0f});
        CUnitServer& follower = Spawn({7.0f, 10.0f, 0.0f});
        CUnitServer& enemy = k.allyFightsOwnSide
                                 ? Spawn({12.0f, 12.0f + k.allyDistance, 0.0f})
                                 : Spawn({12.0f, 12.0f + k.allyDistance, 0.0f}, false, &stranger);
        unit.GetUnit()->SetInitiativeMode(k.initiative);
        CUnitLogic& brain = unit.GetLogic();
        brain.RebuildAttackOptions();
        // With no offensive option the unit could not attack in any case, and the rows that expect
        // no attack would prove nothing.
        ASSERT_FALSE(brain.attackOptions.offensive.empty());
        ally.GetLogic().AttackTarget(enemy.GetUnit());
        M(follower).SetTarget(follower.GetLogic(), unit.GetUnit());
        follower.GetLogic().ApproachObject(unit.GetUnit());
        ASSERT_EQ(follower.GetLogic().actionState, kBrainApproach);
        const_cast<CUnitOrder&>(unit.GetPendingOrder()).Clear();

        // A point that the search for a fight is seen to wipe. With initiative 1 it is wiped even
        // if no fight is found, as with the ally at 17.0.
        M(unit).orderPoint = {3.0f, 4.0f, 0.0f};
        M(unit).Act(brain);
        EXPECT_EQ(brain.actionState, k.attacks ? kBrainAttack : kBrainIdle);
        // Fighting on its own, the unit forgets the point of its last move.
        const bool searched = k.initiative == 1;
        EXPECT_EQ(M(unit).orderPoint.x, searched ? 0.0f : 3.0f);
        EXPECT_EQ(M(unit).orderPoint.y, searched ? 0.0f : 4.0f);
        EXPECT_EQ(brain.GetTarget(), k.attacks ? enemy.GetUnit() : nullptr);
        EXPECT_EQ(unit.GetPendingOrder().type == kOrderAttack, k.attacks);
        EXPECT_EQ(follower.GetLogic().actionState, k.followerStopped ? kBrainIdle : kBrainApproach);
        EXPECT_EQ(M(follower).followed.Get(), unit.GetUnit()) << "the follower keeps its leader";
        EXPECT_EQ(unit.GetUnit()->GetFlags() & kUnitSearchingFlag, 0) << "the searching mark is cleared";
        brain.StopAction();
        ally.GetLogic().StopAction();
        follower.GetLogic().StopAction();
        M(follower).followed.Reset();
    }
}

TEST_F(OwnerOrdersTest, ATamedMotivationOutbidsEverythingAndStaysCurrent) {
    CUnitServer& animal = Spawn({5.0f, 5.0f, 0.0f}, false);
    CUnitLogic& brain = animal.GetLogic();
    auto* tamed = new CTamedMotivation;
    brain.AddMotivation(tamed);
    brain.AddMotivation(new CAggressionMotivation(1));
    brain.AddMotivation(new CGuardMotivation(Vector3{5.0f, 5.0f, 0.0f}, 3.0f, 1.0f));
    EXPECT_EQ(tamed->GetKind(), kMotivationTamed);
    EXPECT_EQ(FindPlayerMotivation(brain), nullptr) << "orders go to a Player motivation only";
    // Chosen three times over, as the motivation must also hold its place once it is the current
    // one.
    for (int tick = 0; tick < 3; ++tick) {
        brain.ChooseMotivation();
        EXPECT_EQ(brain.GetCurrentKind(), kMotivationTamed) << tick;
    }
    // A copy is a Tamed motivation with the same fields.
    tamed->orderKind = kOwnerOrderMove;
    tamed->followed.Assign(animal.GetUnit());
    CRefHandle copy(static_cast<CMotivation*>(tamed->Clone()));
    auto* c = dynamic_cast<CTamedMotivation*>(static_cast<CMotivation*>(copy.Get()));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->orderKind, kOwnerOrderMove);
    EXPECT_EQ(c->followed.Get(), animal.GetUnit());
    c->followed.Reset();
    // The motivation points at its own unit here, so the link is cut before the motivation is
    // removed.
    tamed->followed.Reset();
    brain.RemoveMotivationsOfKind(kMotivationTamed);
}

// ---------------------------------------------------------------------------
// Persistence

TEST_F(OwnerOrdersTest, ARecordOfModeFourGivesOnlyAFreshPlayerMotivation) {
    CUnitServer& a = Spawn({5.0f, 5.0f, 0.0f}, false);
    CUnitServer& b = Spawn({8.0f, 5.0f, 0.0f}, false);
    CUnitLogic& brain = a.GetLogic();
    // Record 0 keeps its defaults; record 1 is the one switched to. answersAlarm is set to show
    // that it adds no motivation in this mode, as the list must hold exactly one.
    CUnitAIParams records[2];
    records[1].mode = CUnitAIParams::kModePlayer;
    records[1].answersAlarm = 1;
    brain.SetBehaviourRecords(records, 2);
    // A switch to the record of mode 4, and a rebuild from it, each give one
    // Player motivation with no target and no order, and nothing else.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 0) {
            brain.SwitchRecord(1);
        } else {
            // The second round soils the motivation first, so a rebuild that carried anything over
            // would show.
            M(a).followed.Assign(b.GetUnit());
            M(a).orderKind = kOwnerOrderMove;
            brain.RebuildMotivations();
        }
        ASSERT_EQ(brain.GetMotivations().size(), 1u);
        CPlayerMotivation& m = M(a);
        EXPECT_EQ(m.GetKind(), kMotivationPlayer);
        EXPECT_TRUE(m.followed.IsEmpty());
        EXPECT_TRUE(m.orderTarget.IsEmpty());
        EXPECT_EQ(m.orderKind, kOwnerOrderNone);
        EXPECT_EQ(brain.recordIndex, 1);
    }
}

TEST_F(OwnerOrdersTest, SavedFieldsComeBackAtEveryVersionAndABadImageChangesNothing) {
    CUnitServer& a = Spawn({5.0f, 5.0f, 0.0f});
    CUnitServer& b = Spawn({7.0f, 5.0f, 0.0f});
    CPlayerMotivation saved;
    saved.orderTarget.Assign(a.GetUnit());
    saved.followed.Assign(b.GetUnit());
    saved.orderPoint = {3.5f, -2.25f, 1.0f};
    saved.orderKind = kOwnerOrderMoveAndFight;
    saved.runFlag = 1;

    // The image as a stream of that version holds it: the fields, then
    // (versions 70 .. 93) an obsolete object set.
    auto image = [&](std::int32_t version, const CPlayerMotivation& m, CMemoryStream& out) {
        m.Save(out);
        // Save itself writes no object set, so the one these versions held is added by hand;
        // loading has to read past it.
        if (version >= 70 && version <= 93) {
            CObjectSet set;
            set.Insert(a.GetUnit());
            set.Insert(b.GetUnit());
            set.SaveIds(out);
        }
        // If loading read too little or too much, the next value read would not be this one.
        out.WriteInt32(0x5EED); // what follows in the brain stream
        out.Seek(0);
    };
    // The versions stand on both sides of each limit, 69 and 70, then 93 and 94, with 113 as a
    // later one.
    for (std::int32_t version : {69, 70, 93, 94, 113}) {
        SCOPED_TRACE(version);
        CMemoryStream s;
        image(version, saved, s);
        CPlayerMotivation loaded;
        ASSERT_TRUE(loaded.Load(s, version, resolver));
        EXPECT_EQ(s.ReadInt32(), 0x5EED) << "the whole image was read";
        EXPECT_EQ(loaded.orderTarget.Get(), a.GetUnit());
        EXPECT_EQ(loaded.followed.Get(), b.GetUnit());
        EXPECT_EQ(loaded.orderPoint.x, 3.5f);
        EXPECT_EQ(loaded.orderPoint.y, -2.25f);
        EXPECT_EQ(loaded.orderPoint.z, 1.0f);
        EXPECT_EQ(loaded.orderKind, kOwnerOrderMoveAndFight);
        EXPECT_EQ(loaded.runFlag, 0) << "the run flag is not kept";
        // Saving what was loaded must give the same bytes. The run flags differ by now, 1 against
        // 0, so equal bytes also show that the flag is not written.
        CMemoryStream again;
        loaded.Save(again);
        CMemoryStream first;
        saved.Save(first);
        ASSERT_EQ(again.GetSize(), first.GetSize());
        EXPECT_EQ(0, std::memcmp(again.GetBuffer(), first.GetBuffer(), std::size_t(first.GetSize())));
    }

    struct Bad {
        const char* what;
        std::function<void(CPlayerMotivation&)> spoil;
        // Counted after the 4-byte marker is taken off: with 6 the image ends inside the fields,
        // and with 5 at version 80 the fields are whole and the set is not.
        std::int64_t cut; // bytes taken off the end of a version 113 image
        std::int32_t version;
    } bad[] = {
        {"cut inside the fields", nullptr, 6, 113},
        {"cut inside the obsolete set", nullptr, 5, 80},
        {"a point that is not a number", [](CPlayerMotivation& m) { m.orderPoint.y = kNaN; }, 0, 113},
        {"an infinite point", [](CPlayerMotivation& m) { m.orderPoint.x = INFINITY; }, 0, 113},
        {"an order kind no order has", [](CPlayerMotivation& m) { m.orderKind = 3; }, 0, 113},
        {"a negative order kind", [](CPlayerMotivation& m) { m.orderKind = -1; }, 0, 113},
    };
    for (const Bad& k : bad) {
        SCOPED_TRACE(k.what);
        CPlayerMotivation spoiled;
        spoiled.orderPoint = saved.orderPoint;
        spoiled.orderKind = saved.orderKind;
        if (k.spoil)
            k.spoil(spoiled);
        CMemoryStream full;
        image(k.version, spoiled, full);
        CMemoryStream s;
        s.Write(full.GetBuffer(), int(full.GetSize() - 4 - k.cut));
        s.Seek(0);
        CPlayerMotivation target;
        // The target starts with values unlike those in the image, so a load that fails half way
        // and keeps some of it would be seen.
        target.followed.Assign(b.GetUnit());
        target.orderKind = kOwnerOrderMove;
        target.orderPoint = {1.0f, 2.0f, 0.0f};
        EXPECT_FALSE(target.Load(s, k.version, resolver));
        EXPECT_EQ(target.followed.Get(), b.GetUnit());
        EXPECT_EQ(target.orderKind, kOwnerOrderMove);
        EXPECT_EQ(target.orderPoint.x, 1.0f);
    }
}

// ---------------------------------------------------------------------------
// Orders from peers

TEST_F(OwnerOrdersTest, OrdersNamingGoneObjectsBadPointsOrBadSlotsAreIgnoredWithALogLine) {
    CUnitServer& unit = Spawn({5.0f, 5.0f, 0.0f});
    CUnitServer& friendUnit = Spawn({8.0f, 5.0f, 0.0f});
    CUnitServer& gone = Spawn({10.0f, 5.0f, 0.0f});
    const std::int32_t goneKey = gone.GetUnit()->GetKey();
    // Out of the resolver only: the unit stays on the map until TearDown, so its key is a real one
    // but finds nothing.
    resolver.objects.erase(goneKey);
    const std::int32_t friendKey = friendUnit.GetUnit()->GetKey();
    std::vector<std::string> log;
    // Two callbacks connect the layer to the test: one finds an object by key and gives null for a
    // missing one, the other collects the lines about ignored orders.
    CMotivationOrders orders(
        [&](std::int32_t key) { return dynamic_cast<CMapObject*>(resolver.GetObjectById(key)); },
        [&](const std::string& line) { log.push_back(line); });
    orders.Bind(unit.GetUnit());
    ASSERT_NE(orders.GetMotivation(), nullptr);

    const Vector3 p{9.0f, 9.0f, 0.0f};
    const Vector3 none{};
    struct Case {
        const char* what;
        std::function<void()> give;
        // An order either reaches the motivation or leaves one log line. Kind 3, slot 9 and quick
        // slot 4 are refused, while quick slot 3 and slot 7 get through.
        bool reaches;
    } cases[] = {
        {"attack a removed target", [&] { orders.OrderTarget(goneKey, 1, false); }, false},
        {"move to a NaN point", [&] { orders.OrderMove(1, {kNaN, 1.0f, 0.0f}, false, false, none); }, false},
        {"move and fight to an infinite point", [&] { orders.OrderMove(2, {1.0f, INFINITY, 0.0f}, false, false, none); },
         false},
        {"move with a NaN formation offset", [&] { orders.OrderMove(1, p, true, false, {kNaN, 0.0f, 0.0f}); }, false},
        {"move of no kind", [&] { orders.OrderMove(3, p, false, false, none); }, false},
        {"use slot 9 at a point", [&] { orders.OrderActionAtPoint(9, p, false); }, false},
        {"use quick slot 4 at a point", [&] { orders.OrderActionAtPoint(kQuick | 4, p, false); }, false},
        {"use slot 2 at a NaN point", [&] { orders.OrderActionAtPoint(2, {1.0f, kNaN, 0.0f}, false); }, false},
        {"use slot 9 on a friend", [&] { orders.OrderActionOnObject(9, friendKey, false); }, false},
        {"use slot 1 on a removed object", [&] { orders.OrderActionOnObject(1, goneKey, false); }, false},
        {"act on a removed object", [&] { orders.OrderUse(goneKey, 0, -1, false); }, false},
        {"follow a removed unit", [&] { orders.SetTarget(goneKey); }, false},
        {"move", [&] { orders.OrderMove(1, p, false, true, none); }, true},
        {"use quick slot 3 at a point", [&] { orders.OrderActionAtPoint(kQuick | 3, p, false); }, true},
        {"use slot 7 on a friend", [&] { orders.OrderActionOnObject(7, friendKey, true); }, true},
        {"follow a friend", [&] { orders.SetTarget(friendKey); }, true},
    };
    CPlayerMotivation& m = M(unit);
    CUnitLogic& brain = unit.GetLogic();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        m.Clear();
        brain.StopAction();
        // An arbitrary mark, so that an order which writes the parameter shows even if the brain
        // stays idle.
        brain.actionParameter = -77;
        const_cast<CUnitOrder&>(unit.GetPendingOrder()).Clear();
        log.clear();
        k.give();
        const bool changed = m.orderKind != kOwnerOrderNone || m.followed.Get() || m.orderTarget.Get() ||
                             brain.actionState != kBrainIdle || brain.actionParameter != -77 ||
                             unit.GetPendingOrder().type != kOrderNone;
        EXPECT_EQ(changed, k.reaches);
        EXPECT_EQ(log.size(), k.reaches ? 0u : 1u);
    }
    m.Clear();
    brain.StopAction();
}

TEST_F(OwnerOrdersTest, OnlyAQuickSlotZeroToThreeCanHoldAnInstantItem) {
    CUnitServer& unit = Spawn({5.0f, 5.0f, 0.0f});
    for (int i = 0; i < 4; ++i) {
        instant[i].quickKind = 8;
        unit.GetUnit()->AddQuickItem(static_cast<IUnitItem*>(&instant[i]));
        // The four quick slots are really filled, so a false answer below comes from the slot
        // value and not from a missing item.
        ASSERT_EQ(unit.GetUnit()->GetQuickItem(i), &instant[i]) << i;
    }
    struct Case {
        // A plain 0 is refused although quick slot 0 is filled, as the top bit is missing. With
        // the top bit, 0x7FFFFFFF gives the same value as -1, which has the bit but a number far
        // above 3.
        std::int32_t slot;
        bool instant;
    } cases[] = {
        {kQuick | 0, true}, {kQuick | 3, true}, {kQuick | 4, false}, {kQuick | 0x7FFFFFFF, false},
        {kQuick | 9, false}, {-1, false}, {0, false}, {7, false}, {9, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(unit.IsInstantQuickItem(k.slot), k.instant) << std::hex << k.slot;
}

} // namespace
