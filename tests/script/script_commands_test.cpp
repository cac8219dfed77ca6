#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/named_variables.h"
#include "script/keyword_table.h"
#include "script/script.h"
#include "script_world_fake.h"

namespace {

std::string Describe(const SSCError& e) {
    return std::to_string(e.code) + "@" + std::to_string(e.line) + " " + e.text;
}

// Unit 1 at (3, 4, 1), unit 2 at the origin, lever 3, a tree 4, unit 5
// without a brain; u, v, l, n, nb hold them, g holds u and v, none is empty.
struct Scene {
    FakeScriptWorld world;
    CScript program;
    ConsoleCapture console;

    Scene() {
        world.Add(1, 80, 3, 4)->z = 1;
        world.Add(2, 80, 0, 0);
        world.Add(3, 93, 10, 10);
        world.Add(4, 50, -1, 0);
        world.Add(5, 80, 7, 7)->brain = false;
        program.SetWorld(&world);
    }
    // Runs the statements once after the scene's variables are set.
    bool Run(const std::string& statements) {
        const std::string text =
            "GlobalVars( r : float, s : string, u : object, v : object, l : object, n : object, nb : object,\n"
            "none : object, i : object, g : group, e : group, h : group )\n"
            "WorldScript( u = GetObject(1) v = GetObject(2) l = GetObject(3) n = GetObject(4) nb = GetObject(5)\n"
            "AddObject(g, u) AddObject(g, v)\n" +
            statements + " )";
        if (!program.LoadText(text)) {
            ADD_FAILURE() << Describe(program.GetLastError()) << "\n" << text;
            return false;
        }
        world.calls.clear();
        program.Segment();
        return true;
    }
    float R() const { return program.GetGlobals().floats.at(0); }
};

struct FloatCase {
    const char* expression;
    float expected;
    std::function<void(FakeScriptWorld&)> setup = nullptr;
};

void RunFloatCases(const std::vector<FloatCase>& cases) {
    for (const FloatCase& c : cases) {
        SCOPED_TRACE(c.expression);
        Scene scene;
        if (c.setup)
            c.setup(scene.world);
        if (!scene.Run(std::string("r = ") + c.expression))
            continue;
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(scene.R()));
        else
            EXPECT_FLOAT_EQ(scene.R(), c.expected);
    }
}

} // namespace

TEST(ScriptFunctions, ArithmeticAndComparisons) {
    const float inf = std::numeric_limits<float>::infinity();
    RunFloatCases({
        {"IsEqual(Div(0, 0), 1)", 1},
        {"IsLess(Div(0, 0), 1)", 1},
        {"IsGreater(Div(0, 0), 1)", 0},
        {"IsEqual(2, 2)", 1},
        {"IsEqual(2, 3)", 0},
        {"IsLess(2, 3)", 1},
        {"IsLess(3, 3)", 0},
        {"IsGreater(4, 3)", 1},
        {"IsEqualString(\"ab\", \"ab\")", 1},
        {"IsEqualString(\"ab\", \"AB\")", 0},
        {"Add(1.5, 2)", 3.5f},
        {"Sub(1, 3)", -2},
        {"Mul(4, 2.5)", 10},
        {"Div(1, 0)", inf},
        {"Div(0, 0)", std::numeric_limits<float>::quiet_NaN()},
        {"Not(0)", 1},
        {"Not(-2)", 0},
        {"Not(Div(0, 0))", 1},
        {"IsInSquare(1, 2, 1, 2, 3, 4)", 1},
        {"IsInSquare(0, 2, 1, 2, 3, 4)", 0},
        {"Random(0)", 0},
    });
}

TEST(ScriptFunctions, ObjectsAndTheirHalves) {
    RunFloatCases({
        {"HP(u)", 10},
        {"MaxHP(u)", 20},
        {"Mana(u)", 5},
        {"MaxMana(u)", 6},
        {"HP(none)", 0},
        {"HP(u)", 0, [](FakeScriptWorld& w) { w.Get(1)->hasHalf = false; }},
        {"DistanceUnitUnit(u, v)", 5},
        {"DistanceUnitUnit(u, none)", 1.0e30f},
        {"IsGreater(DistanceUnitUnit(none, u), 100)", 1},
        {"DistanceUnitPoint(u, 3, 0)", 4},
        {"DistanceUnitPoint(none, 3, 0)", 1.0e30f},
        {"GetX(u)", 3},
        {"GetY(u)", 4},
        {"GetX(none)", 0},
        {"GetZ(u)", 3},
        {"GetZ(none)", 0},
        {"GroupSize(g)", 2},
        {"GroupSize(e)", 0},
        {"GroupHas(g, v)", 1},
        {"GroupHas(g, l)", 0},
        {"IsAlive(u)", 1},
        {"IsDead(u)", 0},
        {"IsAlive(u)", 0, [](FakeScriptWorld& w) { w.Get(1)->dead = true; }},
        {"IsDead(u)", 1, [](FakeScriptWorld& w) { w.Get(1)->dead = true; }},
        {"IsAlive(none)", 0},
        {"IsDead(none)", 0},
        {"GetPlayer(u)", 6, [](FakeScriptWorld& w) { w.Get(1)->side = 6; }},
        {"GetPlayer(l)", 0},
        {"GetObjectID(v)", 2},
        {"GetObjectID(none)", 0},
        {"GetAIClass(u)", 2},
        {"GetAIClass(l)", -1},
        {"GetLeverState(l)", 4, [](FakeScriptWorld& w) { w.Get(3)->leverState = 4; }},
        {"GetLeverState(u)", 0},
        {"IsUnitInWater(n)", 1},
        {"IsUnitInWater(u)", 0},
        {"IsUnitInWater(none)", 0},
        {"UnitInSquare(u, 3, 4, 3, 4)", 1},
        {"UnitInSquare(u, 0, 0, 2.9, 4)", 0},
        {"UnitInSquare(none, 0, 0, 9, 9)", 0},
        {"GetFutureX(u, 10)", 13},
        {"GetFutureY(u, 10)", 4},
        {"GetFutureX(none, 10)", 0},
        {"WasLooted(none)", 1},
        {"WasLooted(u)", 0},
        {"WasLooted(u)", 1, [](FakeScriptWorld& w) { w.Get(1)->SetFlags(0x100000); }},
        {"IsUnitBlocked(u)", 1, [](FakeScriptWorld& w) { w.Get(1)->SetFlags(0x800000); }},
        {"IsUnitBlocked(none)", 0},
        {"IsUnitVisible(u)", 1, [](FakeScriptWorld& w) { w.visible[1] = 1; }},
        {"IsUnitVisible(v)", 0, [](FakeScriptWorld& w) { w.visible[1] = 1; }},
    });
}

TEST(ScriptFunctions, SidesAlarmsAndTheWorld) {
    RunFloatCases({
        {"GetDiplomacy(1, 2)", -1, [](FakeScriptWorld& w) { w.relations[1][2] = 2; }},
        {"GetDiplomacy(1, 2)", 1, [](FakeScriptWorld& w) { w.relations[1][2] = 0; }},
        {"GetDiplomacy(1, 2)", 0, [](FakeScriptWorld& w) { w.relations[1][2] = 1; }},
        {"GetDiplomacy(32, 2)", 0},
        {"GetDiplomacy(1, -1)", 0},
        // A negative side takes its low five bits.
        {"IsEnemy(u, -1)", 1, [](FakeScriptWorld& w) { w.Get(1)->enemies = w.Get(1)->targets = 0x80000000u; }},
        {"IsEnemy(u, 33)", 1, [](FakeScriptWorld& w) { w.Get(1)->enemies = w.Get(1)->targets = 2u; }},
        {"IsEnemy(u, 1)", 0, [](FakeScriptWorld& w) { w.Get(1)->enemies = 2u; }},
        {"IsEnemy(l, 1)", 0},
        {"IsAlarm(2)", 1, [](FakeScriptWorld& w) { w.alarms[2].set = 1; }},
        {"IsAlarm(2)", 0},
        {"IsAlarm(5)", 0, [](FakeScriptWorld& w) { w.alarms[0].set = 1; }},
        {"IsAlarm(-1)", 0, [](FakeScriptWorld& w) { w.alarms[0].set = 1; }},
        {"AlarmTime(4)", 77, [](FakeScriptWorld& w) { w.alarms[4].tick = 77; }},
        {"AlarmTime(1000000)", 0},
        {"AlarmPosX(1.4)", 8, [](FakeScriptWorld& w) { w.alarms[1].x = 8; }},
        {"AlarmPosY(3)", 9, [](FakeScriptWorld& w) { w.alarms[3].y = 9; }},
        {"AlarmPosY(Div(0, 0))", 9, [](FakeScriptWorld& w) { w.alarms[0].y = 9; }},
        {"GetZValue(1, 1)", 2},
        {"GetBSZValue(1, 1)", 3},
        {"HaveItem(0, 7)", 1},
        {"HaveItem(0, 8)", 0},
        {"GSGetVar(0, \"x\")", 4, [](FakeScriptWorld& w) { w.partyVars["x"] = 4; }},
        {"GSGetVar(3, \"x\")", 0, [](FakeScriptWorld& w) { w.partyVars["x"] = 4; }},
        {"GSGetVar(3, \"x\")", 6,
         [](FakeScriptWorld& w) {
             w.networkHost = true;
             w.sessionVars["x"] = 6;
         }},
        {"IsPlayerInDanger(0)", 1, [](FakeScriptWorld& w) { w.danger = 2; }},
        {"IsPlayerInSafety(0)", 1},
        {"IsPlayerInSafety(4)", 0},
        {"GetMercsNumber(0)", 0},
        {"GetMercsNumber(0)", 2, [](FakeScriptWorld& w) { w.livingHeroes = 3; }},
        {"GetMercsNumber(4)", 0},
        {"GetLootItemsCount(0)", 3},
        {"GetLootItemsCount(1)", 0},
        {"GetMoney(0)", 250},
        {"GetMoney(-1)", 0},
    });
}

TEST(ScriptFunctions, EveryAnySumWalkTheGroup) {
    RunFloatCases({
        {"Every(i, e, IsAlive(i))", 1},
        {"Any(i, e, IsAlive(i))", 0},
        {"Sum(i, e, GetX(i))", 0},
        {"Every(i, g, IsAlive(i))", 1},
        {"Every(i, g, IsAlive(i))", 0, [](FakeScriptWorld& w) { w.Get(2)->dead = true; }},
        {"Any(i, g, IsDead(i))", 0},
        {"Any(i, g, IsDead(i))", 1, [](FakeScriptWorld& w) { w.Get(1)->dead = true; }},
        {"Sum(i, g, GetX(i))", 3},
        {"Sum(i, g, 2)", 4},
        {"Every(i, g, 5)", 5},
        {"Any(i, g, 0.5)", 1},
        {"Any(i, e, 0.5)", 1},
    });
    // A constant condition over five elements.
    Scene scene;
    for (int key = 10; key < 15; ++key)
        scene.world.Add(key);
    ASSERT_TRUE(scene.Run("AddObject(h, GetObject(10)) AddObject(h, GetObject(11)) AddObject(h, GetObject(12))\n"
                          "AddObject(h, GetObject(13)) AddObject(h, GetObject(14)) r = Sum(i, h, 2)"));
    EXPECT_EQ(scene.R(), 10.0f);
    // The loop variable keeps the last element visited.
    ASSERT_TRUE(scene.Run("r = Sum(i, g, GetX(i))"));
    EXPECT_EQ(scene.program.GetGlobals().objects.at(6).Get(), scene.world.Get(2));
}

TEST(ScriptFunctions, ObjectFunctions) {
    const std::int32_t bob = NameToObjectId("Bob");
    const std::int32_t hero = NameToObjectId("Hero");
    auto addBob = [bob](FakeScriptWorld& w) { w.Add(bob); };
    RunFloatCases({
        {"GetObjectID(GetObject(2))", 2},
        {"GetObjectID(GetObject(99))", 0},
        {"GetObjectID(GetObject(2.9))", 2},
        {"GetObjectID(GetObjectByName(\"Bob\"))", static_cast<float>(bob), addBob},
        {"GetObjectID(GetObjectByName(\"bOB\"))", static_cast<float>(bob), addBob},
        {"GetObjectID(GetObjectByName(\"Rob\"))", 0, addBob},
        {"GetObjectID(GetObjectByID(\"2\"))", 2},
        {"GetObjectID(GetObjectByID(\"2x\"))", 0},
        {"GetObjectID(GetObjectByID(\" 2\"))", 0},
        {"GetObjectID(GetObjectByID(\"\"))", 0},
        {"GetObjectID(GetObjectByID(\"4294967298\"))", 0},
        {"GetObjectID(GetUnitOfPlayer(0, 1))", 2, [](FakeScriptWorld& w) { w.heroes = {1, 2}; }},
        {"GetObjectID(GetUnitOfPlayer(0, -1))", 0, [](FakeScriptWorld& w) { w.heroes = {1, 2}; }},
        {"GetObjectID(GetUnitOfPlayer(0, 2))", 0, [](FakeScriptWorld& w) { w.heroes = {1, 2}; }},
        {"GetObjectID(GetUnitOfPlayer(1, 0))", 0, [](FakeScriptWorld& w) { w.heroes = {1, 2}; }},
        {"GetObjectID(GetLeader())", 1, [](FakeScriptWorld& w) { w.leader = 1; }},
        {"GetObjectID(GetLeader())", static_cast<float>(hero), [hero](FakeScriptWorld& w) { w.Add(hero); }},
        {"GetObjectID(GetLeader())", 0},
    });
}

TEST(ScriptFunctions, GroupFunctionsMakeTemporaryGroups) {
    RunFloatCases({
        {"GroupSize(GroupAdd(g, GroupAdd(e, e)))", 2},
        {"GroupSize(GroupSub(g, g))", 0},
        {"GroupSize(GroupCross(g, g))", 2},
        {"GroupSize(UnitSee(u))", 2, [](FakeScriptWorld& w) { w.seen[1] = {2, 3}; }},
        {"GroupSize(UnitSee(l))", 0, [](FakeScriptWorld& w) { w.seen[3] = {2}; }},
        {"GroupSize(GroupSee(g))", 3,
         [](FakeScriptWorld& w) {
             w.seen[1] = {2, 3};
             w.seen[2] = {3, 4};
         }},
        {"GroupSize(GetPlayerUnits(0))", 3},
        {"GroupSize(GetPlayerUnits(6))", 1, [](FakeScriptWorld& w) { w.Get(5)->side = 6; }},
        {"GroupSize(PlayerSee(0))", 2, [](FakeScriptWorld& w) { w.heroes = {1, 2}; }},
        {"GroupSize(PlayerSee(2))", 0, [](FakeScriptWorld& w) { w.heroes = {1, 2}; }},
    });
    Scene scene;
    ASSERT_TRUE(scene.Run("r = GroupSize(GroupAdd(g, g))"));
    EXPECT_EQ(scene.program.GetTemporaryCount(), 0u);
}

TEST(ScriptCommands, UnitOrdersReachTheBrain) {
    struct Case {
        const char* statement;
        std::vector<std::string> calls;
    } cases[] = {
        {"MoveToPoint(u, 5, 6)", {"MoveTo 1 5 6"}},
        {"MoveToPoint(n, 5, 6)", {}},
        {"MoveToPoint(nb, 5, 6)", {}},
        {"MoveToPoint(none, 5, 6)", {}},
        {"MoveToObject(u, v)", {"MoveTo 1 0 0"}},
        {"MoveToObject(u, none)", {}},
        {"RotateTo(u, 5, 4)", {"RotateTo 1 2 0 -1"}},
        {"Follow(u, none)", {"Approach 1 -1"}},
        {"Follow(u, v)", {"Approach 1 2"}},
        {"Attack(u, v)", {"Attack 1 2"}},
        {"Attack(u, none)", {}},
        {"Cast(u, 1, 2)", {"UseAtPoint 1 1 2 2"}},
        {"Guard(u, 1, 2, 3)", {"Guard 1 1 2 3"}},
        {"Sentry(u, 1, 2)", {"Sentry 1 1 2"}},
        {"Idle(u)", {"ResetBrain 1", "StopAction 1"}},
        {"ResetTarget(u)", {"Rebuild 1"}},
        {"PlayAnimation(u, \"wave\")", {"Animation wave 1"}},
        {"PlayAnimation(nb, \"wave\")", {"Animation wave 5"}},
        {"PlayAnimation(n, \"wave\")", {}},
        {"Crawl(u) Stand(u) Walk(u) Run(u) Lie(u)",
         {"Posture 1 1", "Posture 1 2", "Posture 1 2", "Posture 1 3", "Posture 1 0"}},
        {"Rest(u)", {"Rest 1"}},
        {"WaitEndAnimation() SetSpellAggression(u, 1)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        Scene scene;
        ASSERT_TRUE(scene.Run(c.statement));
        EXPECT_EQ(scene.world.calls, c.calls);
    }
}

TEST(ScriptCommands, MotivationsInTheirOrder) {
    // Motivation kind x y radius stay mode target.
    struct Case {
        const char* statement;
        std::vector<std::string> calls;
    } cases[] = {
        {"UMClear(u)", {"ResetBrain 1"}},
        {"UMSentry(u, 1, 2)", {"Motivation 1 0 1 2 0 -1 0 -1"}},
        {"UMGuard(u, 1, 2, 3)", {"Motivation 1 1 1 2 3 -1 0 -1"}},
        {"UMGuardEx(u, 1, 2, 3, 4)", {"Motivation 1 1 1 2 3 4 0 -1"}},
        {"UMPatrol(u)", {"Motivation 1 2 0 0 0 -1 0 -1"}},
        {"UMPatrolClear(u)", {"ClearPatrol 1"}},
        {"UMPatrolAddPoint(u, 1.2, 2.6)", {"PatrolPoint 1 1.25 2.75"}},
        // 2x = 2.5 and -0.5 round to even: 2 and 0.
        {"UMPatrolAddPoint(u, 1.25, -0.25)", {"PatrolPoint 1 1.25 0.25"}},
        {"UMPatrolAddPointLook(u, 90, 2, 3)", {"PatrolLook 1 90 2 1077936128"}},
        {"UMStandard(u)", {"Motivation 1 3 0 0 0 -1 0 -1", "Motivation 1 4 0 0 0 -1 0 -1", "Motivation 1 5 0 0 0 -1 0 -1"}},
        {"UMAggression(u)", {"Motivation 1 3 0 0 0 -1 0 -1"}},
        {"UMRevenge(u)", {"Motivation 1 3 0 0 0 -1 1 -1"}},
        {"UMSuspection(u)", {"Motivation 1 4 0 0 0 -1 0 -1"}},
        {"UMCorpseWatcher(u)", {"Motivation 1 5 0 0 0 -1 0 -1"}},
        {"UMPlayer(u)", {"ResetBrain 1", "Motivation 1 6 0 0 0 -1 0 -1", "StopAction 1"}},
        {"UMFear(u, 2)", {"Motivation 1 7 0 0 0 -1 1 -1"}},
        {"UMFear(u, 0)", {"Motivation 1 7 0 0 0 -1 0 -1"}},
        {"UMFollow(u, v)", {"Motivation 1 8 0 0 0 -1 0 2"}},
        {"UMFollow(u, none)", {}},
        {"UMAg(u, 5)", {"RemoveKind 1 3", "RemoveKind 1 4", "RemoveKind 1 5", "RemoveKind 1 7"}},
        {"UMAg(u, 0)",
         {"RemoveKind 1 3", "RemoveKind 1 4", "RemoveKind 1 5", "RemoveKind 1 7", "Motivation 1 7 0 0 0 -1 1 -1",
          "Motivation 1 4 0 0 0 -1 0 -1", "Motivation 1 5 0 0 0 -1 0 -1"}},
        {"UMAg(u, 2)",
         {"RemoveKind 1 3", "RemoveKind 1 4", "RemoveKind 1 5", "RemoveKind 1 7", "Motivation 1 3 0 0 0 -1 1 -1",
          "Motivation 1 7 0 0 0 -1 0 -1", "Motivation 1 4 0 0 0 -1 0 -1", "Motivation 1 5 0 0 0 -1 0 -1"}},
        {"UMAg(u, 3)",
         {"RemoveKind 1 3", "RemoveKind 1 4", "RemoveKind 1 5", "RemoveKind 1 7", "Motivation 1 3 0 0 0 -1 0 -1",
          "Motivation 1 7 0 0 0 -1 0 -1", "Motivation 1 4 0 0 0 -1 0 -1", "Motivation 1 5 0 0 0 -1 0 -1"}},
        {"UMAg(nb, 3) UMSentry(l, 1, 1)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        Scene scene;
        ASSERT_TRUE(scene.Run(c.statement));
        EXPECT_EQ(scene.world.calls, c.calls);
    }
}

TEST(ScriptCommands, SidesControlDamageAndPlaces) {
    struct Case {
        const char* statement;
        std::vector<std::string> calls;
    } cases[] = {
        {"SetPlayer(u, 3)", {"SetEnemySides 1 2048", "SetSide 1 3"}},
        {"SetPlayer(u, 32)", {}},
        {"SetPlayer(u, -1)", {}},
        {"SetPlayer(l, 3)", {}},
        {"SetEnemy(u, 33)", {"SetEnemySides 1 2"}},
        {"SetEnemy(u, -1)", {"SetEnemySides 1 2147483648"}},
        {"SetDiplomacy(1, 2, -0.5)", {"SetRelation 1 2 2"}},
        {"SetDiplomacy(1, 2, 0.5)", {"SetRelation 1 2 0"}},
        {"SetDiplomacy(1, 2, 0)", {"SetRelation 1 2 1"}},
        {"SetDiplomacy(1, 2, Div(0, 0))", {"SetRelation 1 2 1"}},
        {"SetDiplomacy(1, 32, 1) SetDiplomacy(-1, 2, 1)", {}},
        {"AddUnitUnderControl(0, u)", {"Controller 1 0"}},
        {"AddUnitUnderControl(3, u) AddUnitUnderControl(0, l)", {}},
        {"RemoveUnitFromControl(7, u)", {"Controller 1 -1"}},
        {"KillUnit(n)", {"Hit 4 1 1 1 3.40282e+36 3.40282e+36 1 6"}},
        {"KillUnit(none)", {}},
        {"InflictDamage(u, 7)", {"Attacked 1 0 1 0 100 7 1 1"}},
        {"InflictDamage(n, 7)", {}},
        {"SetCP(u, 1, 2, 3)", {"Move 1 1 2 3"}},
        {"SetCPFast(n, 1, 2, 3)", {"MoveFast 4 1 2 3"}},
        {"InvokeAlarm(2, 5, 6)", {"InvokeAlarm 2 5 6"}},
        {"InvokeAlarm(5, 5, 6) InvokeAlarm(-1, 5, 6)", {}},
        {"SwitchLeverState(l, 2)", {"Lever 3 2 -10"}},
        {"SwitchLeverStateEx(l, 2, 1.5)", {"Lever 3 2 1.5"}},
        {"SwitchLeverState(u, 2) EnableLever(u, 1) SetScience(n, 1, 2, 1, 1, 1, 1)", {}},
        {"EnableLever(l, 0)", {"MarkChanged 3 5"}},
        {"SetScience(l, 1, 2, 1, 0, 1, 0)", {"Science 3 1 2 5", "MarkChanged 3 5"}},
        {"GiveSkill(u, \"MELEE\", 3)", {"Skill 1 0 3"}},
        {"GiveSkill(u, \"Awareness\", 1)", {"Skill 1 7 1"}},
        {"GiveSkill(u, \"science\", 300)", {"Skill 1 -1 44"}},
        {"GiveSkill(u, \"cooking\", 1) GiveSkill(n, \"melee\", 1)", {}},
        {"GiveStrength(u, 1) GiveDexterity(u, 2) GiveIntelligence(u, 3.9)",
         {"Attribute 1 0 1", "Attribute 1 1 2", "Attribute 1 2 3"}},
        {"GiveUnitQuestItem(u, \"key\")", {"QuestItem key 1"}},
        {"RemoveQuestItem(u, 4)", {"RemoveQuestItem 1 4"}},
        {"GiveUnitSpell(u, \"fire\")", {"Spell fire 1"}},
        {"CastSpellPoint(\"bolt\", 1, 2, 3, 4)", {"Cast bolt 1 2 3 4 -1"}},
        {"CastSpellUnit(\"bolt\", 1, 2, u)", {"Cast bolt 1 2 3 4 1"}},
        {"CastSpellUnit(\"bolt\", 1, 2, none)", {}},
        {"QuestComplete(0, \"q\")", {"QuestComplete q 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        Scene scene;
        ASSERT_TRUE(scene.Run(c.statement));
        EXPECT_EQ(scene.world.calls, c.calls);
    }
}

TEST(ScriptCommands, FlagWordsOfObjects) {
    struct Case {
        const char* statement;
        int key;
        std::int32_t flags;
    } cases[] = {
        {"BlockUnit(u, 1)", 1, 0x800000},
        {"BlockUnit(u, 1) BlockUnit(u, 0)", 1, 0},
        {"BlockUnit(n, 1)", 4, 0},
        {"ActivateTrap(n, 1)", 4, 0x80000},
        {"HideObject(n, 2) HideObject(v, 1)", 4, 0x10000},
        {"EnableLever(l, 0)", 3, 0x80000},
        {"EnableLever(l, 0) EnableLever(l, 1)", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        Scene scene;
        ASSERT_TRUE(scene.Run(c.statement));
        EXPECT_EQ(scene.world.Get(c.key)->GetFlags(), c.flags);
    }
}

TEST(ScriptCommands, PartyAndSessionVariables) {
    struct Case {
        const char* statement;
        bool host;
        std::vector<std::string> calls;
        std::function<void(FakeScriptWorld&)> check = nullptr;
    } cases[] = {
        {"GSSetVar(0, \"x\", 2)", false, {"PartyVar x 0 2"}},
        {"GSSetVar(4, \"x\", 2)", false, {}},
        {"GSSetVar(0, \"x\", 0)", false, {"PartyVar x 0 0"},
         [](FakeScriptWorld& w) { EXPECT_EQ(w.partyVars.count("x"), 0u); }},
        {"GSSetVarMax(0, \"x\", 2)", false, {}},
        {"GSSetVarMax(0, \"x\", 5)", false, {"PartyVar x 0 5"}},
        {"GSSetVarMax(0, \"new\", 1)", false, {"PartyVar new 0 1"}},
        {"GSDelVar(0, \"x\")", false, {"PartyDel x 0"}},
        {"GSDelVar(2, \"x\")", false, {}},
        {"GSSetVar(9, \"x\", 2)", true, {"SessionVar x 2"}},
        {"GSDelVar(9, \"x\")", true, {"SessionDel x"}},
        {"GSSetVarMax(9, \"s\", 1)", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        Scene scene;
        scene.world.partyVars["x"] = 3;
        scene.world.sessionVars["s"] = 4;
        scene.world.networkHost = c.host;
        ASSERT_TRUE(scene.Run(c.statement));
        EXPECT_EQ(scene.world.calls, c.calls);
        if (c.check)
            c.check(scene.world);
    }
}

TEST(ScriptCommands, VariablesGroupsAndTheConsole) {
    Scene scene;
    ASSERT_TRUE(scene.Run("s = \"abc\" h = g RemoveObject(h, u) AddObject(h, n) AddObject(h, n) RemoveObject(h, none)\n"
                          "ConsoleFloat(2.5) ConsoleString(s) ConsoleFloat(Div(-1, 3))"));
    const CScriptVarSet& g = scene.program.GetGlobals();
    EXPECT_EQ(g.strings.at(0), "abc");
    ASSERT_EQ(g.groups.at(2).GetSize(), 2);
    EXPECT_TRUE(g.groups.at(2).Contains(scene.world.Get(2)));
    EXPECT_TRUE(g.groups.at(2).Contains(scene.world.Get(4)));
    // The group assigned was copied: g still holds both.
    EXPECT_EQ(g.groups.at(0).GetSize(), 2);
    const std::vector<std::string> expected = {"2.500000\n", "abc\n", "-0.333333\n"};
    EXPECT_EQ(scene.console.Lines(), expected);
}

TEST(ScriptCommands, AssignmentsOutsideTheGlobalsDoNothing) {
    Scene scene;
    ASSERT_TRUE(scene.Run("r = 1"));
    CScriptBlock* block = scene.program.AddWorldBlock();
    struct Case {
        float index;
        float kind;
    } cases[] = {{-1, 0}, {100, 0}, {100, 1}, {100, 2}, {100, 3}, {0, 4}, {0, -1}, {1.0e20f, 0}};
    for (const Case& c : cases) {
        SSCCmd node;
        node.id = kNodeAssign;
        node.floats = {c.index, c.kind, 9.0f};
        node.strings = {"x"};
        node.objects = {nullptr};
        node.groups = {nullptr};
        block->commands.push_back(node);
    }
    scene.program.StartThread(block);
    scene.program.Segment();
    EXPECT_EQ(scene.R(), 1.0f);
    EXPECT_EQ(scene.program.GetGlobals().strings.at(0), "");
}
