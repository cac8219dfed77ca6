/*
 * Drives CScript through small script texts and checks what each tick leaves in global variables,
 * threads, instances, areas and console lines. Running binds a program to a recording world, loads
 * the text, and so starts the world script's thread; nothing in it executes until Segment is
 * called. That gap lets a test add units to the world after loading, since GetObject looks them up
 * during the first tick. Some tests build an SSCCmd by hand to reach states that a compiled text
 * would not produce. Counts of ticks matter throughout, because a wait that ends one run early or
 * late is the usual thing being checked.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/keyword_table.h"
#include "script/script.h"
#include "script_world_fake.h"

namespace {

// Gives the code, line and text of a load error as one string, so that a script that fails to
// compile names the place in the test output.
std::string Describe(const SSCError& e) {
    return std::to_string(e.code) + "@" + std::to_string(e.line) + " " + e.text;
}

// A program over a recording world, compiled from one text.
struct Running {
    // Declared before the program because members are destroyed in reverse order: the program
    // holds a pointer to this world and must go first.
    FakeScriptWorld world;
    CScript program;
    ConsoleCapture console;

    // The world is set before the text is loaded. A failed load is only recorded by EXPECT, as a
    // constructor cannot use ASSERT, so the test body still runs and may report further failures
    // that follow from the first.
    explicit Running(const std::string& text) {
        program.SetWorld(&world);
        EXPECT_EQ(program.LoadText(text), 1) << Describe(program.GetLastError()) << "\n" << text;
    }
    // Looks the variable up by kind and name. A negative index would turn into a huge size_t and
    // make at() throw, so it could not read some other variable's value.
    float Global(const std::string& name) const {
        const CScriptVarSet& g = program.GetGlobals();
        return g.floats.at(static_cast<std::size_t>(g.IndexOf(kTypeFloat, name)));
    }
    // One call of Segment is one tick: threads get a run, and script instances have their sections
    // tested.
    void Ticks(int n) {
        for (int i = 0; i < n; ++i)
            program.Segment();
    }
};

} // namespace

// Truncation goes toward zero and rounding takes ties to the even neighbour, so 2.5 gives 2 and
// 3.5 gives 4. NaN becomes 0, and values beyond 32 bits stop at the nearest limit instead of
// overflowing, which would be undefined in a plain cast.
TEST(ScriptNumbers, TruncAndRoundSaturate) {
    // The lowest integer is written as -2147483647 - 1 because 2147483648 does not fit an int
    // before the minus is applied. The values 0.49999997 and 8388609 catch rounding done by adding
    // 0.5 in float: the sums would round to 1 and 8388610.
    struct Case {
        float value;
        std::int32_t trunc;
        std::int32_t round;
    } cases[] = {
        {0.0f, 0, 0},
        {2.5f, 2, 2},
        {3.5f, 3, 4},
        {-2.5f, -2, -2},
        {-2.7f, -2, -3},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0},
        {3.0e9f, 2147483647, 2147483647},
        {-3.0e9f, -2147483647 - 1, -2147483647 - 1},
        {std::numeric_limits<float>::infinity(), 2147483647, 2147483647},
        {-std::numeric_limits<float>::infinity(), -2147483647 - 1, -2147483647 - 1},
        {2147483520.0f, 2147483520, 2147483520},
        // Around the size where floats stop carrying fractions.
        {0.49999997f, 0, 0},
        {-0.5f, 0, 0},
        {4194304.5f, 4194304, 4194304},
        {4194305.5f, 4194305, 4194306},
        {8388607.5f, 8388607, 8388608},
        {-8388607.5f, -8388607, -8388608},
        {8388609.0f, 8388609, 8388609},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ScriptTrunc(c.value), c.trunc);
        EXPECT_EQ(ScriptRound(c.value), c.round);
    }
}

// A thread is not dropped in the run that executes its last statement. RunThread returns false
// only once it is entered with nothing left, so a finished thread stays in the list for one more
// tick.
TEST(ScriptRunThread, ThreadsEndOnTheRunAfterTheirLastStatement) {
    CScript program;
    // A text is loaded first because a program without one does not run its threads, as the next
    // test shows.
    ASSERT_EQ(program.LoadText("GlobalVars( a : float )"), 1);
    CScriptBlock* empty = program.AddBlock();
    CScriptThread thread;
    thread.block = empty;
    // Even a run that finds an empty block is counted, so ticks is 1 although no statement was
    // executed.
    EXPECT_FALSE(program.RunThread(thread));
    EXPECT_EQ(thread.ticks, 1);

    // Two assignments finish in one run; the next run reports the end.
    Running r("GlobalVars( a : float, b : float ) WorldScript( a = 1 b = 2 )");
    // Loading the text has already started the world script's thread, before any tick.
    ASSERT_EQ(r.program.GetThreads().size(), 1u);
    r.program.Segment();
    EXPECT_EQ(r.Global("a"), 1.0f);
    EXPECT_EQ(r.Global("b"), 2.0f);
    EXPECT_EQ(r.program.GetThreads().size(), 1u);
    r.program.Segment();
    EXPECT_TRUE(r.program.GetThreads().empty());
}

// Starting a thread is allowed before a text is loaded, but Segment passes over it: the thread
// stays in the list with its tick count at 0.
TEST(ScriptRunThread, NothingRunsUntilTheProgramIsReady) {
    CScript program;
    CScriptBlock* block = program.AddWorldBlock();
    program.StartThread(block);
    program.Segment();
    ASSERT_EQ(program.GetThreads().size(), 1u);
    EXPECT_EQ(program.GetThreads().front().ticks, 0);
}

// Sleep(n) resumes n runs after the run that reaches it, with n rounded, so Sleep(3.5) waits 4 and
// the mark falls in run 5. WaitSegment(n) compares with the thread's own tick count instead, so 3
// means run 3, and a negative number has already passed.
TEST(ScriptFlow, WaitingCommandsResumeOnTheRightRun) {
    struct Case {
        const char* waits;
        int runsBeforeMark; // the run in which "mark = 1" executes
    } cases[] = {
        {"Sleep(0)", 1},
        {"Sleep(1)", 2},
        {"Sleep(2)", 3},
        {"Sleep(2.5)", 3}, // ties to even
        {"Sleep(3.5)", 5},
        {"WaitSegment(3)", 3},
        {"WaitSegment(-4)", 1},
        {"Sleep(0) Sleep(1) Sleep(1)", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waits);
        Running r(std::string("GlobalVars( mark : float ) WorldScript( ") + c.waits + " mark = 1 )");
        // The mark is read before each run and once after the last, so a wait that ends too early
        // fails as surely as one that ends too late.
        for (int run = 1; run <= c.runsBeforeMark; ++run) {
            EXPECT_EQ(r.Global("mark"), 0.0f) << "run " << run;
            r.program.Segment();
        }
        EXPECT_EQ(r.Global("mark"), 1.0f);
    }
}

TEST(ScriptFlow, SleepStartsCountingFromTheRunThatReachesIt) {
    // Four waits of one run each, then a Sleep(2) first reached at tick count 5.
    Running r("GlobalVars( mark : float ) WorldScript( WaitSegment(5) Sleep(2) mark = 1 )");
    // WaitSegment lets go in run 5, where Sleep(2) notes 5 as its start. Run 6 is still asleep,
    // and run 7 is the first with two runs gone by.
    r.Ticks(6);
    EXPECT_EQ(r.program.GetThreads().front().sleepStart, 5);
    EXPECT_EQ(r.Global("mark"), 0.0f);
    r.Ticks(1);
    EXPECT_EQ(r.Global("mark"), 1.0f);
    // The value -1 means that no sleep is under way; it must be restored, or the next Sleep would
    // count from an old start. The thread can still be read here because it ends only on its next
    // run.
    EXPECT_EQ(r.program.GetThreads().front().sleepStart, -1);
}

// The condition is worked out afresh in each run. A value kept from the first run would stay false
// after the unit dies and hold the thread for good.
TEST(ScriptFlow, SleepUntilComputesItsConditionEveryRun) {
    Running r("GlobalVars( u : object, mark : float ) WorldScript( u = GetObject(5) SleepUntil( IsDead(u) ) mark = 1 )");
    FakeThing* unit = r.world.Add(5);
    r.Ticks(3);
    EXPECT_EQ(r.Global("mark"), 0.0f);
    unit->dead = true;
    // The run that finds the condition true goes straight on to the next statement, so one tick is
    // enough to set the mark.
    r.Ticks(1);
    EXPECT_EQ(r.Global("mark"), 1.0f);
}

// The wait holds while the unit's action state is 3 and ends in the first run that finds it 0.
TEST(ScriptFlow, SleepUntilIdleWaitsForTheBrain) {
    Running r("GlobalVars( u : object, mark : float ) WorldScript( u = GetObject(5) SleepUntilIdle(u) mark = 1 )");
    FakeThing* unit = r.world.Add(5);
    unit->actionState = 3;
    r.Ticks(2);
    EXPECT_EQ(r.Global("mark"), 0.0f);
    unit->actionState = 0;
    r.Ticks(1);
    EXPECT_EQ(r.Global("mark"), 1.0f);
}

// KillScript marks the instance as finished but does not cut off the block it stands in: the
// addition after it still runs, while the second section is no longer tested.
TEST(ScriptSections, KillScriptEndsTheInstanceAtOnceAndSkipsLaterSections) {
    Running r("GlobalVars( a : float, b : float )\n"
              "DeclareScript S( )\n"
              "Script S( if ( ) then ( KillScript() a = Add(a, 1) ) if ( ) then ( b = 1 ) )\n"
              "WorldScript( S() )");
    r.Ticks(1);
    // Started by the thread in the same tick, and finished by its first section.
    EXPECT_TRUE(r.program.GetInstances().empty());
    EXPECT_EQ(r.Global("a"), 1.0f);
    EXPECT_EQ(r.Global("b"), 0.0f);
    r.Ticks(3);
    // Had the instance survived, its section without conditions would have added 1 again in each
    // of these ticks.
    EXPECT_EQ(r.Global("a"), 1.0f);
}

// Ticks 1 to 4 raise a to 4. In tick 4 the second section sees the new value, finds 4 greater than
// 3 and ends the instance, so the other six ticks change nothing.
TEST(ScriptSections, ASectionWithoutConditionsFiresEveryTickUntilFinished) {
    Running r("GlobalVars( a : float )\n"
              "DeclareScript S( )\n"
              "Script S( if ( ) then ( a = Add(a, 1) ) if ( IsGreater(a, 3) ) then ( KillScript() ) )\n"
              "WorldScript( S() )");
    r.Ticks(10);
    EXPECT_EQ(r.Global("a"), 4.0f);
    EXPECT_TRUE(r.program.GetInstances().empty());
}

// KillScript is accepted only while a then-block is in its first run. Here one call comes from the
// world script, which has no instance, and the other from a block that has slept. Setting a to 1
// makes the section's condition false, so it cannot start a second block and add more log lines.
TEST(ScriptSections, KillScriptOutsideTheFirstRunIsLoggedAndDoesNothing) {
    Running r("GlobalVars( a : float, b : float )\n"
              "DeclareScript S( )\n"
              "Script S( if ( IsEqual(a, 0) ) then ( a = 1 Sleep(1) KillScript() b = 1 ) )\n"
              "WorldScript( KillScript() S() )");
    r.Ticks(1);
    ASSERT_EQ(r.program.GetInstances().size(), 1u);
    r.Ticks(2);
    // The sleeping then-block went on after the refused KillScript.
    EXPECT_EQ(r.Global("b"), 1.0f);
    EXPECT_EQ(r.program.GetInstances().size(), 1u);
    int refused = 0;
    for (const std::string& line : r.console.Lines())
        refused += line == "KillScript command not allowed here\n";
    EXPECT_EQ(refused, 2);
}

// The conditions of a section are joined by "and": the instance must outlive a = 0, b = 0 and then
// a = 1, b = 0, and ends only when both are 1.
TEST(ScriptSections, FalseConditionsStopTheSection) {
    Running r("GlobalVars( a : float, b : float )\n"
              "DeclareScript S( )\n"
              "Script S( if ( IsEqual(a, 1) IsEqual(b, 1) ) then ( KillScript() ) )\n"
              "WorldScript( S() )");
    for (float a : {0.0f, 1.0f}) {
        // Globals of one kind are stored in the order of their declaration, so floats[0] is a and
        // floats[1] is b.
        CScriptVarSet& g = r.program.GetGlobals();
        g.floats[0] = a;
        r.Ticks(2);
        EXPECT_EQ(r.program.GetInstances().size(), 1u);
    }
    r.program.GetGlobals().floats[1] = 1;
    r.Ticks(1);
    EXPECT_TRUE(r.program.GetInstances().empty());
}

// Arguments are bound to the parameters kind by kind. The sum proves three at once: x is 5, the
// object's number is 9 and the group holds 2, giving 16. KillScript keeps the section from firing
// again.
TEST(ScriptCalls, ArgumentsBecomeTheInstancesParameters) {
    Running r("GlobalVars( u : object, g : group, out : float, name : string )\n"
              "DeclareScript S( x : float, t : string, v : object, w : group )\n"
              "Script S( if ( ) then ( KillScript() "
              "out = Add(x, Add(GetObjectID(v), GroupSize(w))) name = t ) )\n"
              "WorldScript( u = GetObject(9) AddObject(g, u) AddObject(g, GetObject(4)) S(5, \"hi\", u, g) )");
    r.world.Add(9);
    r.world.Add(4);
    r.Ticks(1);
    EXPECT_EQ(r.Global("out"), 5.0f + 9.0f + 2.0f);
    const CScriptVarSet& g = r.program.GetGlobals();
    EXPECT_EQ(g.strings.at(0), "hi");
}

TEST(ScriptCalls, WrongCountsAreLoggedAndAddNoInstance) {
    struct Case {
        const char* kind;
        const char* declared;
        const char* call;
    } cases[] = {
        {"float", "x : float", "S()"},
        {"string", "x : string", "S()"},
        {"object", "x : object", "S()"},
        {"group", "x : group", "S()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The world script only sleeps, so S is declared but never called by the text.
        Running r(std::string("DeclareScript S( ") + c.declared + " )\nWorldScript( Sleep(1) )");
        // A later text calls the script without its argument.
        ASSERT_EQ(r.program.LoadText("DeclareScript S2( )\nWorldScript( S2() )"), 1);
        // Build the faulty call by hand: the compiler checks counts, saved programs need not.
        CScriptBlock* block = r.program.AddWorldBlock();
        SSCCmd call;
        call.id = kNodeScriptCall;
        // The first float is the script's number, counted from 0, and the first string its name;
        // arguments would follow them. With none added, each declared parameter lacks its value.
        call.floats = {0.0f};
        call.strings = {"S"};
        block->commands.push_back(call);
        // Adding a world block does not start it, so its thread has to be started by hand.
        r.program.StartThread(block);
        r.Ticks(1);
        // The second text calls S2, so the check looks for S by name and not for an empty list.
        for (const SSCScript& instance : r.program.GetInstances())
            EXPECT_NE(instance.name, "S");
        const std::string expected = std::string("Wrong number of script S ") + c.kind + " parameters\n";
        bool seen = false;
        for (const std::string& line : r.console.Lines())
            seen = seen || line == expected;
        EXPECT_TRUE(seen) << expected;
    }
}

// S is the one script and has number 0, so -1 and 1 lie just outside on either side. 1.0e10 is too
// large for the integer and must not wrap round to a valid number.
TEST(ScriptCalls, ScriptNumbersOutsideTheProgramDoNothing) {
    for (float number : {-1.0f, 1.0f, 1.0e10f, std::numeric_limits<float>::quiet_NaN()}) {
        Running r("DeclareScript S( )\nWorldScript( Sleep(1) )");
        CScriptBlock* block = r.program.AddWorldBlock();
        SSCCmd call;
        call.id = kNodeScriptCall;
        call.floats = {number};
        call.strings = {"S"};
        block->commands.push_back(call);
        r.program.StartThread(block);
        r.Ticks(1);
        // NaN truncates to 0, which is S.
        EXPECT_EQ(r.program.GetInstances().size(), std::isnan(number) ? 1u : 0u) << number;
    }
}

TEST(ScriptLimits, ThreadsAndInstancesAreBounded) {
    Running r("GlobalVars( a : float )\n"
              "DeclareScript S( )\n"
              "Script S( if ( ) then ( Sleep(1000) ) )\n"
              "WorldScript( S() )");
    // Each instance starts a sleeping thread per tick.
    CScriptBlock* caller = r.program.AddWorldBlock();
    SSCCmd call;
    call.id = kNodeScriptCall;
    call.floats = {0.0f};
    call.strings = {"S"};
    // Fifty calls in each of ninety threads ask for up to 4500 instances, and those instances add
    // sleeping threads of their own, so both limits are met within a few ticks.
    for (int i = 0; i < 50; ++i)
        caller->commands.push_back(call);
    for (int i = 0; i < 90; ++i)
        r.program.StartThread(caller);
    r.Ticks(3);
    EXPECT_LE(r.program.GetInstances().size(), CScript::kMaxInstances);
    // Reaching a limit refuses the newcomer and leaves the others running, so the sizes stand
    // exactly at the limits.
    EXPECT_EQ(r.program.GetThreads().size(), CScript::kMaxThreads);
    EXPECT_EQ(r.program.GetInstances().size(), CScript::kMaxInstances);
    bool threadLine = false, instanceLine = false;
    for (const std::string& line : r.console.Lines()) {
        threadLine = threadLine || line.find("thread limit") != std::string::npos;
        instanceLine = instanceLine || line.find("instance limit") != std::string::npos;
    }
    EXPECT_TRUE(threadLine);
    EXPECT_TRUE(instanceLine);
}

// Each visit shifts the digits left and adds the unit's number, so the order can be read from the
// result: 3, then 32, then 321.
TEST(ScriptLoops, ForVisitsTheGroupFromLastToFirst) {
    Running r("GlobalVars( u : object, g : group, order : float )\n"
              "WorldScript( AddObject(g, GetObject(1)) AddObject(g, GetObject(2)) AddObject(g, GetObject(3))\n"
              "For(u, g) ( order = Add(Mul(order, 10), GetObjectID(u)) ) )");
    for (int key : {1, 2, 3})
        r.world.Add(key);
    r.Ticks(1);
    EXPECT_EQ(r.Global("order"), 321.0f);
    // The loop variable keeps the last element visited.
    EXPECT_EQ(r.program.GetGlobals().objects.at(0).Get(), r.world.Get(1));
    // Loop depth and temporaries must return to zero, or each loop would leave something behind
    // for the following ticks.
    EXPECT_EQ(r.program.GetLoopDepth(), 0);
    EXPECT_EQ(r.program.GetTemporaryCount(), 0u);
}

// A loop body cannot be suspended halfway. Sleep ends the visit for that element and the loop goes
// on to the next, so both elements count in before and neither reaches after.
TEST(ScriptLoops, AWaitingStatementEndsOnlyThatElementsRun) {
    Running r("GlobalVars( u : object, g : group, before : float, after : float )\n"
              "WorldScript( AddObject(g, GetObject(1)) AddObject(g, GetObject(2))\n"
              "For(u, g) ( before = Add(before, 1) Sleep(5) after = 1 ) )");
    r.world.Add(1);
    r.world.Add(2);
    r.Ticks(1);
    EXPECT_EQ(r.Global("before"), 2.0f);
    EXPECT_EQ(r.Global("after"), 0.0f);
}

// The condition is tested for each element with the loop variable already set to it. Unit 2 is
// dead, which leaves 3 + 1 = 4.
TEST(ScriptLoops, ForIfRunsOnlyElementsWhoseConditionHolds) {
    Running r("GlobalVars( u : object, g : group, sum : float )\n"
              "WorldScript( AddObject(g, GetObject(1)) AddObject(g, GetObject(2)) AddObject(g, GetObject(3))\n"
              "ForIf(u, g, IsAlive(u)) ( sum = Add(sum, GetObjectID(u)) ) )");
    for (int key : {1, 2, 3})
        r.world.Add(key);
    r.world.Get(2)->dead = true;
    r.Ticks(1);
    EXPECT_EQ(r.Global("sum"), 4.0f);
}

TEST(ScriptLoops, ABodyThatShrinksItsGroupNeverReadsPastItsEnd) {
    Running r("GlobalVars( u : object, g : group, visits : float )\n"
              "WorldScript( AddObject(g, GetObject(1)) AddObject(g, GetObject(2)) AddObject(g, GetObject(3))\n"
              "AddObject(g, GetObject(4))\n"
              "For(u, g) ( visits = Add(visits, 1) RemoveObject(g, GetObject(1)) RemoveObject(g, GetObject(2))\n"
              "RemoveObject(g, GetObject(3)) ) )");
    for (int key : {1, 2, 3, 4})
        r.world.Add(key);
    r.Ticks(1);
    // Element 4 runs and empties the rest; the next step's index is limited
    // to the one element left, which runs once more, and the loop ends.
    EXPECT_EQ(r.Global("visits"), 2.0f);
    // The second visit asks to remove units that have already gone, which leaves the group as it
    // is.
    EXPECT_EQ(r.program.GetGlobals().groups.at(0).GetSize(), 1);
}

// Purging must reach globals, group members and the parameters of running instances alike, because
// a reference left in one of them would outlive its object.
TEST(ScriptRunTime, RemovedObjectsLeaveEveryVariable) {
    Running r("GlobalVars( u : object, g : group )\n"
              "DeclareScript S( v : object )\n"
              "Script S( if ( IsDead(v) ) then ( KillScript() ) )\n"
              "WorldScript( u = GetObject(1) AddObject(g, u) AddObject(g, GetObject(2)) S(u) Sleep(100) )");
    FakeThing* one = r.world.Add(1);
    r.world.Add(2);
    r.Ticks(1);
    ASSERT_EQ(r.program.GetInstances().size(), 1u);
    // The object is marked first; PurgeRemoved then empties the variables that hold it and
    // shortens the group from 2 to 1.
    one->MarkRemoved();
    r.program.PurgeRemoved();
    EXPECT_TRUE(r.program.GetGlobals().objects.at(0).IsEmpty());
    EXPECT_EQ(r.program.GetGlobals().groups.at(0).GetSize(), 1);
    EXPECT_TRUE(r.program.GetInstances().front().parameters.objects.at(0).IsEmpty());
}

TEST(ScriptRunTime, RestartStartsTheStartUpBlocksAgainWithFreshGlobals) {
    Running r("GlobalVars( a : float ) WorldScript( a = Add(a, 1) Sleep(100) )");
    // A second text is added to the program and does not replace the first: a stays declared and
    // both world scripts run. The empty then-block never ends its instance, so one is there for
    // Restart to clear.
    ASSERT_EQ(r.program.LoadText("DeclareScript S( )\nScript S( if ( IsNight() ) then ( ) )\nWorldScript( S() )"), 1);
    r.Ticks(2);
    EXPECT_EQ(r.Global("a"), 1.0f);
    EXPECT_EQ(r.program.GetInstances().size(), 1u);
    r.program.Restart();
    EXPECT_EQ(r.Global("a"), 0.0f);
    EXPECT_TRUE(r.program.GetInstances().empty());
    ASSERT_EQ(r.program.GetThreads().size(), 2u);
    // The last start-up block's thread comes first.
    EXPECT_EQ(r.program.GetThreads().front().block, r.program.GetWorldBlocks().at(1).get());
    // From a fresh 0 the addition gives 1 again; a global left over from before the restart would
    // give 2.
    r.Ticks(1);
    EXPECT_EQ(r.Global("a"), 1.0f);
    r.program.StopAll();
    EXPECT_TRUE(r.program.GetThreads().empty());
}

// The edges of a rectangle belong to it, so the corners (0, 0) and (10, 5) are inside. A circle
// takes only points nearer than its radius: (21, 21) is about 1.41 from the centre, while (22, 20)
// is exactly 2 away.
TEST(ScriptAreas, ShapesAndBounds) {
    Running r("GlobalVars( in1 : float, in2 : float, in3 : float, out : float, none : float )\n"
              "WorldScript( AddRectToArea(1, 0, 0, 10, 5) AddRoundToArea(1, 20, 20, 2)\n"
              "in1 = IsInArea(1, 10, 5) in2 = IsInArea(1, 21, 21) in3 = IsInArea(1, 0, 0)\n"
              "out = IsInArea(1, 22, 20) none = IsInArea(7, 0, 0) DeleteArea(1) )");
    r.Ticks(1);
    EXPECT_EQ(r.Global("in1"), 1.0f);
    EXPECT_EQ(r.Global("in2"), 1.0f);
    EXPECT_EQ(r.Global("in3"), 1.0f);
    EXPECT_EQ(r.Global("out"), 0.0f); // on the circle is outside
    EXPECT_EQ(r.Global("none"), 0.0f);
    // Area 7 was made empty by the question; area 1 is gone.
    ASSERT_EQ(r.program.GetAreas().size(), 1u);
    EXPECT_EQ(r.program.GetAreas()[0].number, 7);
    EXPECT_TRUE(r.program.GetAreas()[0].shapes.empty());

    CScript many;
    // GetArea makes an area for a number it has not met, so this loop fills the list to its limit.
    // One more new number then gets a null pointer and a console line, which callers have to
    // expect.
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(CScript::kMaxAreas); ++i)
        ASSERT_NE(many.GetArea(i), nullptr);
    ConsoleCapture console;
    EXPECT_EQ(many.GetArea(-5), nullptr);
    EXPECT_EQ(many.GetAreas().size(), CScript::kMaxAreas);
    EXPECT_FALSE(console.Lines().empty());


    Running shapes("WorldScript( Sleep(1) )");
    CScriptBlock* block = shapes.program.AddWorldBlock();
    SSCCmd add;
    add.id = 196;
    add.floats = {3, 0, 0, 1};
    // The same command is repeated ten times beyond the limit. The repeats go to one area, and the
    // surplus shapes are dropped.
    for (std::size_t i = 0; i < CScript::kMaxAreaShapes + 10; ++i)
        block->commands.push_back(add);
    shapes.program.StartThread(block);
    shapes.Ticks(1);
    ASSERT_EQ(shapes.program.GetAreas().size(), 1u);
    EXPECT_EQ(shapes.program.GetAreas()[0].shapes.size(), CScript::kMaxAreaShapes);
}

TEST(ScriptLimits, NestedLoopsStopAtTheTicksWorkBudget) {
    // Five loops over twenty elements would run 3.2 million bodies.
    std::string text = "GlobalVars( a : object, b : object, c : object, d : object, e : object, g : group, n : float,"
                       " after : float )\nWorldScript( ";
    for (int key = 1; key <= 20; ++key)
        text += "AddObject(g, GetObject(" + std::to_string(key) + ")) ";
    text += "For(a, g) ( For(b, g) ( For(c, g) ( For(d, g) ( For(e, g) ( n = Add(n, 1) ) ) ) ) ) after = 1 )";
    Running r(text);
    for (int key = 1; key <= 20; ++key)
        r.world.Add(key);
    r.Ticks(1);
    // A float counts whole numbers exactly up to 16777216, so n is the true number of bodies run.
    // It must lie between nothing and the full count, which shows that the tick was cut short
    // inside the loops.
    EXPECT_LT(r.Global("n"), 3.2e6f);
    EXPECT_GT(r.Global("n"), 0.0f);
    int said = 0;
    for (const std::string& line : r.console.Lines())
        said += line.find("work limit") != std::string::npos;
    // The limit is announced once for the tick, however many loops it breaks off.
    EXPECT_EQ(said, 1);
    // The thread waits at the statement it stopped in and goes on later.
    r.Ticks(40);
    EXPECT_EQ(r.Global("after"), 1.0f);
}
