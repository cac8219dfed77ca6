/*
 * Exercises quests that a script describes and the program turns into more script. Objectives are
 * gathered in the shared ScriptQuest() record, BuildQuestText writes them out as a chain of
 * scripts, and the program compiles and runs that text. QStart has to come before the objectives
 * and QFinish after them, and Segment then moves the running scripts on. Since objective texts are
 * pasted into generated source, many cases check that a text which is not one expression of the
 * right type is refused and leaves the program unchanged.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/keyword_table.h"
#include "script/script.h"
#include "script_world_fake.h"

namespace {

// Gives a compile error in the form code@line text for failure messages.
std::string Describe(const SSCError& e) {
    return std::to_string(e.code) + "@" + std::to_string(e.line) + " " + e.text;
}

// A map program with the globals generated quests refer to; hero 1 stands at
// (3, 4), unit 2 and lever 3 wait.
struct QuestScene {
    // The world is declared before the program, so it is destroyed after it and the pointer given
    // to SetWorld stays valid for the program's whole life.
    FakeScriptWorld world;
    CScript program;
    ConsoleCapture console;

    QuestScene() {
        // The quest record is shared by all tests in the process, so it is reset here to keep one
        // test's objectives out of the next.
        ScriptQuest() = SScriptQuest();
        world.Add(1, 80, 3, 4);
        world.Add(2, 80, 50, 50);
        world.Add(3, 93, 10, 10);
        program.SetWorld(&world);
        // EXPECT is used because the ASSERT macros return from the function and cannot be used in
        // a constructor.
        EXPECT_EQ(program.LoadText("GlobalVars( Heroes : group, i : object, Foes : group )\n"
                                   "WorldScript( AddObject(Heroes, GetObject(1)) AddObject(Foes, GetObject(2)) )"),
                  1);
        // Runs the start-up block, which fills Heroes and Foes; before this the groups have no
        // members for a quest to watch.
        program.Segment();
    }
    // Compiles the statements as one more program text and runs them with a single Segment. A text
    // that does not compile is reported together with its source, and false tells the caller to
    // stop.
    bool Run(const std::string& statements) {
        if (!program.LoadText("WorldScript( " + statements + " )")) {
            ADD_FAILURE() << Describe(program.GetLastError()) << "\n" << statements;
            return false;
        }
        program.Segment();
        return true;
    }
    // The call must match the whole recorded text, including player numbers and spaces.
    bool Called(const std::string& call) const {
        for (const std::string& c : world.calls)
            if (c == call)
                return true;
        return false;
    }
};

} // namespace

TEST(ScriptQuest, TwoObjectivesMakeAChainOfThreeScripts) {
    SScriptQuest quest;
    quest.name = "Gate";
    // The first objective uses only its text and the second only its number, which is written with
    // six decimals.
    quest.objectives = {{218, "GetObjectByName(\"Guard\")", 0.0f}, {215, "", 3.0f}};
    // All scripts are declared first because each one starts the next, which is defined further
    // down. When its condition holds, a script ends itself, starts its follower, sets its own
    // variable to 2 and the next objective's to 1. The last script has an empty condition and only
    // completes the quest.
    const std::string expected = "DeclareScript Su0()\n"
                                 "DeclareScript Su1()\n"
                                 "DeclareScript Su2()\n"
                                 "Script Su0(if(\n"
                                 "Not( IsAlive( GetObjectByName(\"Guard\") ) )\n"
                                 ")then(\nKillScript()\nSu1()\nGSSetVar(0,\"q.Gate.Gate.1\",2)\n"
                                 "GSSetVar(0,\"q.Gate.Gate.2\",1)\n)\n)\n"
                                 "Script Su1(if(\n"
                                 "any( i, Heroes, IsInArea( 3.000000, GetX(i), GetY(i) ) )\n"
                                 ")then(\nKillScript()\nSu2()\nGSSetVar(0,\"q.Gate.Gate.2\",2)\n)\n)\n"
                                 "Script Su2(if()then(KillScript()\nQuestComplete(0,\"Gate\")\n"
                                 "GSSetVar(0,\"q.Gate.Gate\", 2)\n)\n)\n"
                                 "WorldScript( Su0() )\n";
    EXPECT_EQ(BuildQuestText(quest), expected);
}

TEST(ScriptQuest, EachObjectiveKindHasItsCondition) {
    // Kinds 215 and 221 use just the number, 216 to 219 just the text, and 220 both.
    struct Case {
        SScriptQuest::Objective objective;
        const char* condition;
    } cases[] = {
        {{215, "", 3.0f}, "any( i, Heroes, IsInArea( 3.000000, GetX(i), GetY(i) ) )"},
        {{215, "", -0.125f}, "any( i, Heroes, IsInArea( -0.125000, GetX(i), GetY(i) ) )"},
        {{216, "u", 0.0f}, "any( i, Heroes, IsLess( DistanceUnitUnit( i, u ), 7 ) )"},
        {{217, "u", 0.0f}, "IsUnitVisible( u )"},
        {{218, "u", 0.0f}, "Not( IsAlive( u ) )"},
        {{219, "g", 0.0f}, "Not( any( i, g, IsAlive(i) ) )"},
        {{220, "l", 2.0f}, "IsEqual( GetLeverState(l), 2.000000 )"},
        {{221, "", 12.0f}, "HaveItem( 0, 12.000000 )"},
    };
    for (const Case& c : cases) {
        SScriptQuest quest;
        quest.name = "Q";
        quest.objectives = {c.objective};
        const std::string text = BuildQuestText(quest);
        // The search includes the text before and after the condition, so extra characters at
        // either end make it fail.
        EXPECT_NE(text.find(std::string("Script Su0(if(\n") + c.condition + "\n)then("), std::string::npos)
            << c.condition << "\n"
            << text;
    }
}

TEST(ScriptQuest, ObjectiveTextsMustBeOneExpressionOfTheirKind) {
    // The accepted texts are single expressions of the type the command needs, including calls
    // such as GroupAdd with its own comma. The refused ones have the wrong type, are empty or
    // unknown, or would change the script around them: a closing bracket ends the call early, a
    // comma adds an argument, and // would swallow the brackets that follow on the line.
    struct Case {
        const char* statement;
        bool accepted;
    } cases[] = {
        {"QObjKillUnit(\"i\")", true},
        {"QObjSeeObject(\"GetObject(3)\")", true},
        {"QObjSeeUnit(\"GetLeader()\")", true},
        {"QObjUse(\"GetObject(3)\", 1)", true},
        {"QObjKillGroup(\"Foes\")", true},
        {"QObjKillGroup(\"GroupAdd(Foes, Heroes)\")", true},
        {"QObjKillGroup(\"i\")", false},
        {"QObjKillUnit(\"Foes\")", false},
        {"QObjKillUnit(\"1\")", false},
        {"QObjKillUnit(\"\")", false},
        {"QObjKillUnit(\"Nobody\")", false},
        {"QObjKillUnit(\"i ) ) KillUnit( i\")", false},
        {"QObjKillUnit(\"i, i\")", false},
        {"QObjKillUnit(\"GetObject(1)) (\")", false},
        {"QObjKillUnit(\"i // x\")", false},
        {"QObjKillUnit(\"i /* x */\")", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        QuestScene scene;
        // Counted before the run, so the only growth expected later is the one text that Run
        // itself loads.
        const int texts = scene.program.GetTextCount();
        const std::size_t globals = scene.program.GetGlobals().Count(kTypeObject);
        ASSERT_TRUE(scene.Run(std::string("QStart(\"Q\") ") + c.statement));
        EXPECT_EQ(ScriptQuest().objectives.size(), c.accepted ? 1u : 0u);
        // Trying the text left the program as it was.
        EXPECT_EQ(scene.program.GetTextCount(), texts + 1);
        EXPECT_EQ(scene.program.GetGlobals().Count(kTypeObject), globals);
        // Even a refused text must not leave its compile error behind as the program's last error.
        EXPECT_EQ(scene.program.GetLastError().text, "No errors found");
        // A refusal does not fail the script; it shows up only as a console line.
        bool logged = false;
        for (const std::string& line : scene.console.Lines())
            logged = logged || line.find("Quest objective refused") != std::string::npos;
        EXPECT_EQ(logged, !c.accepted);
    }
}

TEST(ScriptQuest, AGeneratedQuestWatchesItsObjectivesInTurn) {
    QuestScene scene;
    ASSERT_TRUE(scene.Run("AddRectToArea(1, 100, 100, 110, 110)\n"
                          "QStart(\"Gate\") QObjKillUnit(\"GetObject(2)\") QObjArea(1) QFinish()"));
    // QFinish clears the name once the quest has been compiled.
    EXPECT_TRUE(ScriptQuest().name.empty());
    // With unit 2 alive and the hero outside the area, further segments must not write any quest
    // variable.
    for (int i = 0; i < 3; ++i)
        scene.program.Segment();
    EXPECT_TRUE(scene.world.partyVars.empty());

    // Meets the first objective only: variable 1 goes to 2 for done, variable 2 to 1 for active,
    // and the quest must not complete yet.
    scene.world.Get(2)->dead = true;
    scene.program.Segment();
    scene.program.Segment();
    EXPECT_EQ(scene.world.partyVars["q.Gate.Gate.1"], 2.0f);
    EXPECT_EQ(scene.world.partyVars["q.Gate.Gate.2"], 1.0f);
    EXPECT_FALSE(scene.Called("QuestComplete Gate 0"));

    // Moves the hero to (105, 105), inside the rectangle from 100 to 110 that was added to area 1.
    scene.world.Get(1)->x = 105;
    scene.world.Get(1)->y = 105;
    for (int i = 0; i < 3; ++i)
        scene.program.Segment();
    EXPECT_EQ(scene.world.partyVars["q.Gate.Gate.2"], 2.0f);
    EXPECT_EQ(scene.world.partyVars["q.Gate.Gate"], 2.0f);
    EXPECT_TRUE(scene.Called("QuestComplete Gate 0"));
    // Every script of the chain ends itself, so no instance is left running.
    EXPECT_TRUE(scene.program.GetInstances().empty());
}

TEST(ScriptQuest, AQuestWithoutObjectivesCompletesAtOnceAndFinishesRepeat) {
    QuestScene scene;
    // With no objectives the chain is just the completing script, which has nothing to wait for.
    ASSERT_TRUE(scene.Run("QStart(\"Empty\") QFinish()"));
    scene.program.Segment();
    EXPECT_TRUE(scene.Called("QuestComplete Empty 0"));

    // A second QFinish without QStart builds the objectives again without a name.
    scene.world.calls.clear();
    // QFinish clears the name but keeps the objectives, so the second call builds the same
    // objective under an empty name. That is why one expected call below has two spaces in it.
    ASSERT_TRUE(scene.Run("QStart(\"Two\") QObjGetItem(7) QFinish() QFinish()"));
    for (int i = 0; i < 4; ++i)
        scene.program.Segment();
    EXPECT_TRUE(scene.Called("QuestComplete Two 0"));
    EXPECT_TRUE(scene.Called("QuestComplete  0"));
    EXPECT_EQ(ScriptQuest().objectives.size(), 1u);
}

TEST(ScriptQuest, ANameThatWouldBreakTheGeneratedTextIsRefused) {
    QuestScene scene;
    SScriptQuest& quest = ScriptQuest();
    // Put between quotes, this name would end the string and the call, and add a KillUnit
    // statement to the generated script.
    quest.name = "a\")\nKillUnit(i";
    const int texts = scene.program.GetTextCount();
    // The result is 0, no text is added, the name is cleared and the console gets a message.
    EXPECT_EQ(scene.program.CompileQuest(), 0);
    EXPECT_EQ(scene.program.GetTextCount(), texts);
    EXPECT_TRUE(quest.name.empty());
    ASSERT_FALSE(scene.console.Lines().empty());
}

TEST(ScriptQuest, ExpressionCheckReadsQuotedTextsWhole) {
    QuestScene scene;
    // Brackets and commas inside quotes belong to the string, so the second row is still one
    // expression. A stray quote, a line break and a macro definition are refused, and GroupSee
    // passes only where a group is wanted.
    struct Case {
        const char* text;
        int kind;
        bool accepted;
    } cases[] = {
        {"GetObjectByName(\"Guard\")", kTypeObject, true},
        {"GetObjectByName(\"a, b ) (\")", kTypeObject, true},
        {"GetObjectByName(\"a\") \"", kTypeObject, false},
        {"GroupSee(Foes)", kTypeGroup, true},
        {"GroupSee(Foes)", kTypeObject, false},
        {"i\n", kTypeObject, false},
        {"#define X", kTypeObject, false},
    };
    // CheckExpression must leave no trace, whether it accepts or refuses, so texts and world
    // blocks are counted before and after.
    const int texts = scene.program.GetTextCount();
    const std::size_t blocks = scene.program.GetWorldBlocks().size();
    for (const Case& c : cases)
        EXPECT_EQ(scene.program.CheckExpression(c.text, c.kind), c.accepted) << c.text;
    EXPECT_EQ(scene.program.GetTextCount(), texts);
    EXPECT_EQ(scene.program.GetWorldBlocks().size(), blocks);
}
