/*
 * Drives the script compiler through CScript: each test feeds it short script texts and compares
 * the nodes, blocks, bindings, threads or error left behind. LoadText returns 1 on success and 0
 * on failure, and GetLastError then holds the code, line and text of the outcome. One CScript
 * gathers the results of the texts loaded into it, so the order of loads matters: names, block
 * numbers and the private prefix depend on the texts accepted before. The table tests therefore
 * build a new CScript for each row, while the tests on several texts reuse one on purpose.
 */
#include "script/script.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/stream.h"
#include "script/keyword_table.h"
#include "test_support.h"

namespace {

// The first node of the WorldScript block of a one-text program.
const SSCCmd& FirstWorldNode(const CScript& program) {
    // Both lookups use at(), so a text that produced no block or no node raises an exception
    // instead of reading past the end. The reference points into the program and must not outlive
    // it.
    return program.GetWorldBlocks().at(0)->commands.at(0);
}

// Gives failure messages the form code@line text, for example "7@1 Parameter of type object
// expected".
std::string Describe(const SSCError& e) {
    return std::to_string(e.code) + "@" + std::to_string(e.line) + " " + e.text;
}

} // namespace

TEST(ScriptCompiler, EmptyTextsCompileAndCount) {
    CScript program;
    EXPECT_EQ(program.GetLastError().text, "Unknown error");
    EXPECT_EQ(program.IsReady(), 0);
    // The third text ends on its #define without a newline, and the fourth closes the same line
    // properly. Both must load, and a text without any statement still raises the text count.
    for (const char* text : {"", "// nothing\n", "/* a */\n#define X 1", "#define X 1\n\n"}) {
        int before = program.GetTextCount();
        EXPECT_EQ(program.LoadText(text), 1) << Describe(program.GetLastError());
        EXPECT_EQ(program.GetTextCount(), before + 1);
        EXPECT_EQ(program.IsReady(), 1);
        EXPECT_EQ(program.GetLastError().text, "No errors found");
        EXPECT_EQ(program.GetLastError().code, 0);
        EXPECT_EQ(program.GetLastError().line, 0);
    }
    EXPECT_TRUE(program.GetBlocks().empty());
}

// The first text keeps its names plain. A later one gets the prefix !n!, where n is the number of
// texts already accepted, so loading the same declarations twice makes no duplicate.
TEST(ScriptCompiler, GlobalsOfLaterTextsArePrivate) {
    CScript program;
    const char* text = "GlobalVars( a : float, s : string, u : object, g : group )";
    ASSERT_EQ(program.LoadText(text), 1);
    ASSERT_EQ(program.LoadText(text), 1);
    const CScriptVarSet& g = program.GetGlobals();
    EXPECT_EQ(g.floatNames, (std::vector<std::string>{"a", "!1!a"}));
    EXPECT_EQ(g.stringNames, (std::vector<std::string>{"s", "!1!s"}));
    EXPECT_EQ(g.objectNames, (std::vector<std::string>{"u", "!1!u"}));
    EXPECT_EQ(g.groupNames, (std::vector<std::string>{"g", "!1!g"}));
    // Two texts are loaded by now, so this is the prefix that the next text will receive.
    EXPECT_EQ(program.MangleName("Foo"), "!2!Foo");
    // A plain reference in the third text still finds the first text's a.
    ASSERT_EQ(program.LoadText("WorldScript( a = 3 )"), 1);
    const SSCCmd& assign = program.GetWorldBlocks().at(0)->commands.at(0);
    EXPECT_EQ(assign.id, kNodeAssign);
    // The leading 0 is the index of the global being assigned. Had the name resolved to "!1!a", it
    // would be 1.
    EXPECT_EQ(assign.floats, (std::vector<float>{0, 0, 3}));
}

TEST(ScriptCompiler, DeclaredScriptsTakeOneBody) {
    CScript program;
    // Foo is declared with its parameters, so its body follows the name directly, without a second
    // parameter list. An undeclared script needs the list first, as in Script S( p : float ) ( if
    // ... ).
    ASSERT_EQ(program.LoadText("DeclareScript Foo( x : float )\nDeclareScript Bar( )\n"
                               "Script Foo( if ( IsNight() ) then ( Sleep(x) ) )"),
              1)
        << Describe(program.GetLastError());
    ASSERT_EQ(program.GetScripts().size(), 2u);
    const SSCScript& foo = program.GetScripts()[0];
    EXPECT_EQ(foo.name, "Foo");
    // The signature holds one letter for the single parameter: x : float gives "f".
    EXPECT_EQ(foo.signature, "f");
    ASSERT_EQ(foo.sections.size(), 1u);
    // Numbers start at 1 and follow the order of the text, so the condition block comes before the
    // statement block of its section.
    EXPECT_EQ(foo.sections[0].conditionBlock->number, 1);
    EXPECT_EQ(foo.sections[0].statementBlock->number, 2);
    const SSCCmd& sleep = foo.sections[0].statementBlock->commands.at(0);
    // A binding reads as type, slot, index: type 1 is float, slot 0 is the first float of Sleep,
    // and index 0 is the first parameter of Foo.
    EXPECT_EQ(sleep.paramBindings, (std::vector<SSCBinding>{{1, 0, 0}}));
    // A later text fills a declaration of the first text through its plain name.
    ASSERT_EQ(program.LoadText("Script Bar( if ( IsNight() ) then ( KillScript() ) )"), 1)
        << Describe(program.GetLastError());
    EXPECT_EQ(program.GetScripts()[1].name, "Bar");
    EXPECT_EQ(program.GetScripts()[1].sections.size(), 1u);
    // A declaration of a later text is private to it.
    ASSERT_EQ(program.LoadText("DeclareScript Baz( )"), 1);
    EXPECT_EQ(program.GetScripts()[2].name, "!2!Baz");
    // This fourth text can match neither the plain name Baz nor its own private form of it,
    // because the declaration is stored as "!2!Baz".
    EXPECT_EQ(program.LoadText("Script Baz( if ( IsNight() ) then ( ) )"), 0);
    // A prefixed name without a script of its own falls back to the plain name, so "!7!Bar" finds
    // Bar at index 1. The reverse does not hold: plain "Baz" does not find "!2!Baz" and gives -1.
    EXPECT_EQ(program.FindScript("!7!Bar"), 1);
    EXPECT_EQ(program.FindScript("!2!Baz"), 2);
    EXPECT_EQ(program.FindScript("Baz"), -1);
    EXPECT_EQ(program.FindScript("Foo"), 0);
}

TEST(ScriptCompiler, StatementsBecomeNodes) {
    // The rows also fix what the parser tolerates: command names ignore case, a lone "-" or "."
    // counts as the number 0, KillScript may lack its opening parenthesis, and commas or
    // parentheses inside quotes stay part of the string.
    struct Case {
        const char* text;
        std::int32_t id;
        // An assignment stores the index of its target first, then 0 for a float target or 1 for a
        // string one, then the float value. With a at index 0 and b at index 1, b = a gives {1, 0,
        // 0}, where the last 0 only holds the place of the bound value.
        std::vector<float> floats;
        std::vector<std::string> strings;
        // Only the number of object slots is compared. MoveToPoint(u, 10, 20) has one even though
        // its value comes through a binding.
        std::size_t objects;
        // Each entry is type, slot, index, with type 1 for float, 3 for object and 4 for group.
        // For b = a the entry {1, 2, 0} says that float slot 2 takes float global 0.
        std::vector<SSCBinding> globals;
    } cases[] = {
        {"WorldScript( Sleep(5) )", 7, {5}, {}, 0, {}},
        {"WorldScript( sleep ( -2.5 ) )", 7, {-2.5f}, {}, 0, {}},
        {"WorldScript( Sleep(-) )", 7, {0}, {}, 0, {}},
        {"WorldScript( Sleep(.) )", 7, {0}, {}, 0, {}},
        {"GlobalVars( u : object ) WorldScript( MoveToPoint(u, 10, 20) )", 2, {10, 20}, {}, 1, {{3, 0, 0}}},
        {"GlobalVars( x : float ) WorldScript( x = 3 )", 120, {0, 0, 3}, {}, 0, {}},
        {"GlobalVars( s : string ) WorldScript( s = \"abc\" )", 120, {0, 1}, {"abc"}, 0, {}},
        {"GlobalVars( a : float, b : float ) WorldScript( b = a )", 120, {1, 0, 0}, {}, 0, {{1, 2, 0}}},
        {"WorldScript( KillScript() )", 121, {}, {}, 0, {}},
        {"WorldScript( KillScript ) )", 121, {}, {}, 0, {}},
        {"WorldScript( ConsoleString(\"a b,(c)\") )", 126, {}, {"a b,(c)"}, 0, {}},
    };
    for (const Case& c : cases) {
        CScript program;
        ASSERT_EQ(program.LoadText(c.text), 1) << c.text << " " << Describe(program.GetLastError());
        const SSCCmd& node = FirstWorldNode(program);
        EXPECT_EQ(node.id, c.id) << c.text;
        EXPECT_EQ(node.floats, c.floats) << c.text;
        EXPECT_EQ(node.strings, c.strings) << c.text;
        EXPECT_EQ(node.objects.size(), c.objects) << c.text;
        EXPECT_EQ(node.globalBindings, c.globals) << c.text;
        // Only loops own a body, and no row of the table contains one.
        EXPECT_EQ(node.body, nullptr);
    }
}

TEST(ScriptCompiler, NestedCallsAndLoops) {
    CScript program;
    ASSERT_EQ(program.LoadText("GlobalVars( u : object, grp : group )\n"
                               "WorldScript( Sleep(Random(5)) For(u, grp) ( KillUnit(u) )\n"
                               "  ForIf(u, grp, IsAlive(u)) ( ) )"),
              1)
        << Describe(program.GetLastError());
    const auto& nodes = program.GetWorldBlocks().at(0)->commands;
    ASSERT_EQ(nodes.size(), 3u);
    // The argument slot keeps a 0 as placeholder, and the entry in nestedCalls names the type and
    // slot that the result of Random belongs to.
    EXPECT_EQ(nodes[0].floats, (std::vector<float>{0}));
    ASSERT_EQ(nodes[0].nestedCalls.size(), 1u);
    EXPECT_EQ(nodes[0].nestedCalls[0].type, 1);
    EXPECT_EQ(nodes[0].nestedCalls[0].slot, 0);
    EXPECT_EQ(nodes[0].nestedCalls[0].node->id, 95);
    EXPECT_EQ(nodes[0].nestedCalls[0].node->floats, (std::vector<float>{5}));
    EXPECT_EQ(nodes[1].id, kCommandFor);
    // Slots are counted separately for each type, so the group has slot 0 although it is the
    // second argument.
    EXPECT_EQ(nodes[1].globalBindings, (std::vector<SSCBinding>{{3, 0, 0}, {4, 0, 0}}));
    ASSERT_NE(nodes[1].body, nullptr);
    // The WorldScript block does not use up a number of this series, so the first loop body is
    // number 1 and the ForIf body below is number 2.
    EXPECT_EQ(nodes[1].body->number, 1);
    ASSERT_EQ(nodes[1].body->commands.size(), 1u);
    EXPECT_EQ(nodes[1].body->commands[0].id, 53);
    EXPECT_EQ(nodes[1].body->commands[0].globalBindings, (std::vector<SSCBinding>{{3, 0, 0}}));
    EXPECT_EQ(nodes[2].id, kCommandForIf);
    ASSERT_EQ(nodes[2].nestedCalls.size(), 1u);
    EXPECT_EQ(nodes[2].nestedCalls[0].node->id, 99);
    EXPECT_EQ(nodes[2].nestedCalls[0].node->globalBindings, (std::vector<SSCBinding>{{3, 0, 0}}));
    // The node refers to the very block that the program finds by number, not to a copy. An empty
    // loop body still gets its block.
    EXPECT_EQ(nodes[2].body, program.FindBlock(2));
    EXPECT_TRUE(nodes[2].body->commands.empty());
}

TEST(ScriptCompiler, ParametersAreSeenOnlyInTheirScript) {
    CScript program;
    ASSERT_EQ(program.LoadText("Script S( p : float ) ( if ( IsNight() ) then ( Sleep(p) ) )"), 1);
    // The same parameter that works directly in the statement block is unknown inside a loop body,
    // so Sleep(p) there fails for want of a float.
    CScript inLoop;
    EXPECT_EQ(inLoop.LoadText("GlobalVars( u : object, g : group )\n"
                              "Script S( p : float ) ( if ( IsNight() ) then ( For(u, g) ( Sleep(p) ) ) )"),
              0);
    EXPECT_EQ(inLoop.GetLastError().code, 7);
    EXPECT_EQ(inLoop.GetLastError().text, "Parameter of type float expected");
    // With a global of the same name the loop compiles, since p inside the loop body can then
    // resolve to that global.
    CScript withGlobal;
    ASSERT_EQ(
        withGlobal.LoadText("GlobalVars( u : object, g : group, p : float )\n"
                            "Script S( p : float ) ( if ( IsNight() ) then ( For(u, g) ( Sleep(p) ) ) )"),
        1);
}

TEST(ScriptCompiler, ScriptCallsCarryIndexAndStoredName) {
    CScript program;
    // Zero is declared first so that Foo gets index 1, which tells a stored index apart from a
    // default 0.
    ASSERT_EQ(program.LoadText("DeclareScript Zero( )\nDeclareScript Foo( a : float, b : string )"), 1);
    ASSERT_EQ(program.LoadText("WorldScript( Foo(1, \"x\") )"), 1) << Describe(program.GetLastError());
    const SSCCmd& call = program.GetWorldBlocks().at(0)->commands.at(0);
    EXPECT_EQ(call.id, kNodeScriptCall);
    // The script index comes first and the float arguments follow, so the two ones have different
    // meanings. The strings are laid out alike, with the script name ahead of "x".
    EXPECT_EQ(call.floats, (std::vector<float>{1, 1}));
    EXPECT_EQ(call.strings, (std::vector<std::string>{"Foo", "x"}));
    // A script of a later text is called under its private name.
    ASSERT_EQ(program.LoadText("DeclareScript Baz( )\nWorldScript( Baz() )"), 1);
    const SSCCmd& baz = program.GetWorldBlocks().at(1)->commands.at(0);
    EXPECT_EQ(baz.floats, (std::vector<float>{2}));
    EXPECT_EQ(baz.strings, (std::vector<std::string>{"!2!Baz"}));
}

TEST(ScriptCompiler, WorldScriptStartsAThreadWhenAsked) {
    CScript program;
    // The second argument 0 compiles the WorldScript block without starting a thread. Leaving it
    // out starts one, as the next two loads show.
    ASSERT_EQ(program.LoadText("WorldScript( Sleep(1) )", 0), 1);
    EXPECT_TRUE(program.GetThreads().empty());
    ASSERT_EQ(program.LoadText("WorldScript( Sleep(2) )"), 1);
    ASSERT_EQ(program.LoadText("WorldScript( Sleep(3) )"), 1);
    ASSERT_EQ(program.GetThreads().size(), 2u);
    // New threads go to the head.
    EXPECT_EQ(program.GetThreads().front().block->number, static_cast<std::int32_t>(0x80000003u));
    EXPECT_EQ(program.GetThreads().front().sleepStart, -1);
    EXPECT_EQ(program.FindBlock(static_cast<std::int32_t>(0x80000002u)), program.GetWorldBlocks()[1].get());
    EXPECT_EQ(program.FindBlock(5), nullptr);
}

TEST(ScriptCompiler, EveryErrorCodeWithItsLine) {
    // Some rows depend on the order of checks. An unclosed comment is reported even though the x
    // before it would be an error too, so comments are handled ahead of parsing. Type names,
    // unlike command names, are case sensitive, which is why Float fails with code 12. Declaring a
    // script that already has a body gives 15, and giving it a second body gives 16.
    struct Case {
        const char* text;
        int code;
        int line;
        const char* message;
    } cases[] = {
        {"WorldScript(\n Sleep(1)\n", 1, 2, "Unexpected end of file"},
        {"WorldScript\n", 1, 1, "Unexpected end of file"},
        {"x\n/* open", 1, 3, "End of file before '*/'"},
        {"WorldScript x", 2, 1, "Wrong lexeme x"},
        {"GlobalVars( a = float )", 2, 1, "Wrong lexeme ="},
        {"\n\nfoo", 3, 3, "Unexpected 'foo'"},
        {"WorldScript(\n IsEqual(1, 2) )", 3, 2, "Unexpected token 'IsEqual'"},
        {"WorldScript( Sleep 1 )", 4, 1, "Expected '('"},
        {"WorldScript( Move(1 2) )", 3, 1, "Unexpected token 'Move'"},
        {"WorldScript( Sleep(1 2) )", 4, 1, "Expected ','"},
        {"GlobalVars( a : float b : float )", 4, 1, "Expected , or ) after variable"},
        {"Script S( ) ( if IsNight() )", 4, 1, "If section, ( expected"},
        {"Script S( ) ( if ( ) ( ) )", 4, 1, "then expected after if"},
        {"Script S( ) ( if ( ) then x )", 4, 1, "Expected ( after then"},
        {"WorldScript(\n\n Sleep() )", 5, 3, "Not enough parameters"},
        {"WorldScript( Sleep(1, 2) )", 6, 1, "Too much parameters"},
        {"WorldScript( KillUnit(5) )", 7, 1, "Parameter of type object expected"},
        {"GlobalVars( g : group ) WorldScript( For(5, g) ( ) )", 8, 1,
         "Only global variables are allowed to be loop counters"},
        {"Script S( ) ( if ( Sleep(1) ) then ( ) )", 9, 1, "Function returning float expected"},
        {"Script S( ) ( x )", 10, 1, "expected if section"},
        {"Script Foo( ) ( )", 11, 1, "In script Foo should be at least one condtion"},
        {"GlobalVars( x : Float )", 12, 1, "Unknown parameter type"},
        {"GlobalVars( x : float,\n x : float )", 13, 2, "Duplicate variable name x"},
        {"WorldScript( ) WorldScript( )", 14, 1, "Only one WorldScript() per file allowed"},
        {"Script Foo( ) ( if ( ) then ( ) )\nDeclareScript Foo( )", 15, 2, "Duplicate script Foo"},
        {"Script Foo( ) ( if ( ) then ( ) )\nScript Foo( ) ( if ( ) then ( ) )", 16, 2,
         "Multiple declaration of script Foo"},
        {"DeclareScript Foo( x : float )\nScript Foo( x : float ) ( if ( ) then ( ) )", 10, 2,
         "expected if section"},
        {"#define ab bba\nWorldScript( aaaaaaaaaaaaaaaaaaaaaaaab )", 18, 2, "Macro expansion too long"},
        {"\n#define\n", 18, 2, "Bad macro "},
    };
    // The macro row relies on replaced text being scanned again: with ab defined as bba, aab
    // becomes abba, then bbaba, then bbbbaa, and each further leading a doubles the number of b's.
    // The compiler must stop with code 18 instead of expanding to the end.
    for (const Case& c : cases) {
        CScript program;
        EXPECT_EQ(program.LoadText(c.text), 0) << c.text;
        const SSCError& e = program.GetLastError();
        EXPECT_EQ(e.code, c.code) << c.text << " -> " << Describe(e);
        EXPECT_EQ(e.line, c.line) << c.text << " -> " << Describe(e);
        EXPECT_EQ(e.text, c.message) << c.text;
        EXPECT_EQ(program.IsReady(), 0) << c.text;
        EXPECT_EQ(program.GetTextCount(), 0) << c.text;
    }
}

TEST(ScriptCompiler, TextsEndingWhereATokenIsNeededFailWithCodeOne) {
    const char* texts[] = {
        "DeclareScript",
        "Script",
        "GlobalVars( a :",
        "GlobalVars( a : float,",
        "GlobalVars( a",
        "Script S( ) ( if",
        "Script S( ) ( if ( IsNight()",
        "Script S( ) ( if ( IsNight() )",
        "Script S( ) ( if ( IsNight() ) then",
        "WorldScript( Sleep(",
        "WorldScript( Sleep(1,",
        "WorldScript( Sleep",
        "GlobalVars( x : float ) WorldScript( x",
        "GlobalVars( x : float ) WorldScript( x =",
        "GlobalVars( u : object, g : group ) WorldScript( For(u, g)",
    };
    for (const char* text : texts) {
        CScript program;
        // The extra first line moves the expected line to 2, so a line number stuck at its
        // starting value would be noticed.
        std::string withLines = std::string("\n") + text;
        EXPECT_EQ(program.LoadText(withLines), 0) << text;
        EXPECT_EQ(program.GetLastError().line, 2) << text;
        const int code = program.GetLastError().code;
        // The single-value form and a call without its "(" name what they lack.
        EXPECT_TRUE(code == 1 || (code == 4 && program.GetLastError().text == "Expected '('"))
            << text << " " << code;
    }
}

TEST(ScriptCompiler, NestingBeyondTheLimitFails) {
    // A depth of 1 gives WorldScript( Sleep(Random(1)) ). The outer Sleep is not part of the
    // depth, so exactly kMaxNesting Random calls must still compile.
    auto nestedCalls = [](int depth) {
        std::string text = "WorldScript( Sleep(";
        for (int i = 0; i < depth; ++i)
            text += "Random(";
        text += "1";
        text += std::string(static_cast<std::size_t>(depth), ')');
        return text + ") )";
    };
    // Each loop starts on a new line, which lets the reported line show which loop went over the
    // limit.
    auto nestedLoops = [](int depth) {
        std::string text = "GlobalVars( u : object, g : group )\nWorldScript(";
        for (int i = 0; i < depth; ++i)
            text += "\nFor(u, g) (";
        text += " Sleep(1)";
        text += std::string(static_cast<std::size_t>(depth), ')');
        return text + " )";
    };
    CScript program;
    EXPECT_EQ(program.LoadText(nestedCalls(kMaxNesting)), 1) << Describe(program.GetLastError());
    EXPECT_EQ(program.LoadText(nestedLoops(kMaxNesting)), 1) << Describe(program.GetLastError());
    CScript deep;
    EXPECT_EQ(deep.LoadText(nestedCalls(kMaxNesting + 1)), 0);
    EXPECT_EQ(deep.GetLastError().code, 18);
    EXPECT_EQ(deep.GetLastError().text, "Nesting too deep");
    EXPECT_EQ(deep.LoadText(nestedLoops(kMaxNesting + 1)), 0);
    EXPECT_EQ(deep.GetLastError().code, 18);
    EXPECT_EQ(deep.GetLastError().line, kMaxNesting + 3);
    // Far deeper texts fail the same way instead of exhausting the stack.
    EXPECT_EQ(deep.LoadText(nestedCalls(100000)), 0);
    EXPECT_EQ(deep.GetLastError().code, 18);
}

TEST(ScriptCompiler, AFailedTextLeavesTheProgramAsItWas) {
    CScript program;
    ASSERT_EQ(
        program.LoadText("GlobalVars( a : float )\nDeclareScript Foo( x : float )\nWorldScript( Sleep(1) )"),
        1);
    // The compiled form serves as a snapshot: if a failed load leaves a global, script or block
    // behind in it, the byte comparison below shows the difference.
    CMemoryStream before;
    program.SaveCompiled(before);
    const std::size_t threads = program.GetThreads().size();
    // Each text fails only after part of it has been accepted. The first adds globals, fills Foo,
    // defines New and a WorldScript before the word bad, the second breaks inside the body of Foo,
    // and the third at its second WorldScript.
    const char* failing[] = {
        "GlobalVars( b : float, h : group )\nScript Foo( if ( IsNight() ) then ( Sleep(1) ) )\n"
        "Script New( ) ( if ( ) then ( ) )\nWorldScript( Sleep(1) ) GlobalVars( c : float ) bad",
        "Script Foo( if ( IsNight() ) then ( For(a, a) ( ) ) )",
        "WorldScript( Sleep(1) ) WorldScript( )",
    };
    for (const char* text : failing) {
        EXPECT_EQ(program.LoadText(text), 0) << text;
        CMemoryStream after;
        program.SaveCompiled(after);
        // The sizes must match before the bytes are compared, because memcmp reads as many bytes
        // as the first snapshot has and would run past a shorter second one.
        ASSERT_EQ(after.GetSize(), before.GetSize()) << text;
        EXPECT_EQ(
            std::memcmp(after.GetBuffer(), before.GetBuffer(), static_cast<std::size_t>(before.GetSize())),
            0);
        EXPECT_EQ(program.GetThreads().size(), threads);
    }
    // The next text gets the private prefix the failed one would have had.
    ASSERT_EQ(program.LoadText("GlobalVars( a : float )"), 1);
    EXPECT_EQ(program.GetGlobals().floatNames, (std::vector<std::string>{"a", "!1!a"}));
}

TEST(ScriptCompiler, FindsGlobalGroupsByPlainName) {
    CScript program;
    ASSERT_EQ(program.LoadText("GlobalVars( Heroes : group, Other : group )"), 1);
    ASSERT_EQ(program.LoadText("GlobalVars( Heroes : group )"), 1);
    // The second text stored its group as "!1!Heroes", so the plain name leads to the group of the
    // first text. The lookup is case sensitive, and neither a prefixed nor an empty name finds
    // anything.
    EXPECT_EQ(program.FindGlobalGroup("Heroes"), &program.GetGlobals().groups[0]);
    EXPECT_EQ(program.FindGlobalGroup("Other"), &program.GetGlobals().groups[1]);
    EXPECT_EQ(program.FindGlobalGroup("!1!Heroes"), nullptr);
    EXPECT_EQ(program.FindGlobalGroup("heroes"), nullptr);
    EXPECT_EQ(program.FindGlobalGroup(""), nullptr);
}

TEST(ScriptCompiler, ATextEndsAtItsFirstNul) {
    CScript program;
    // The explicit length keeps the NUL and the tail in the string: 23 characters of script, the
    // NUL and 8 more make 32. Without it the constructor would stop at the NUL and the case would
    // test nothing.
    std::string text("WorldScript( Sleep(1) )\0 garbage", 32);
    EXPECT_EQ(program.LoadText(text), 1) << Describe(program.GetLastError());
}

TEST(ScriptCompiler, LongErrorTextsAreCut) {
    CScript program;
    std::string name(2000, 'n');
    // The name is one raw token, kept to its first 255 characters.
    EXPECT_EQ(program.LoadText("WorldScript( Sleep(1) ) " + name), 0);
    EXPECT_EQ(program.GetLastError().text, "Unexpected '" + std::string(255, 'n') + "'");
    // SetError returns 0, the same value a failed load gives, and keeps at most 1023 characters of
    // the message.
    EXPECT_EQ(program.SetError(4, 3, std::string(5000, 'e')), 0);
    EXPECT_EQ(program.GetLastError().text.size(), 1023u);
}

TEST(ScriptCompiler, FilesAreReadAsText) {
    testsupport::TempDir dir;
    std::string good = dir.file("good.scr");
    // The file has CRLF line ends and a NUL before its last byte. Reading turns each CRLF into a
    // single newline and drops everything from the NUL on.
    testsupport::WriteBytes(good, {'W', 'o', 'r',  'l',  'd', 'S',  'c',  'r', 'i', 'p',
                                   't', '(', '\r', '\n', 'x', '\r', '\n', ')', 0,   'z'});
    std::string text;
    ASSERT_TRUE(ReadTextFile(good, text));
    EXPECT_EQ(text, "WorldScript(\nx\n)");
    CScript program;
    EXPECT_EQ(program.LoadFile(good), 0);
    EXPECT_EQ(program.GetLastError().code, 3);
    // The unknown word x stands on the second line, so a CRLF must count as one line end and not
    // two.
    EXPECT_EQ(program.GetLastError().line, 2);
    std::string missing = dir.file("missing.scr");
    EXPECT_FALSE(ReadTextFile(missing, text));
    EXPECT_EQ(program.LoadFile(missing), 0);
    EXPECT_EQ(program.GetLastError().code, 17);
    EXPECT_EQ(program.GetLastError().line, 0);
    EXPECT_EQ(program.GetLastError().text, "Unable to read file \"" + missing + "\"");
    EXPECT_EQ(program.LoadFile(dir.path().string()), 0);
    EXPECT_EQ(program.GetLastError().code, 17);
}

TEST(ScriptCompiler, BlocksAreFoundByNumber) {
    CScript program;
    ASSERT_EQ(program.LoadText("Script S( ) ( if ( ) then ( ) if ( IsNight() ) then ( Sleep(1) ) )"), 1);
    // Two sections give two blocks each, and the empty condition and statement lists of the first
    // section count as well.
    ASSERT_EQ(program.GetBlocks().size(), 4u);
    for (std::int32_t n = 1; n <= 4; ++n)
        EXPECT_EQ(program.FindBlock(n), program.GetBlocks()[static_cast<std::size_t>(n - 1)].get());
    EXPECT_EQ(program.FindBlock(5), nullptr);
    EXPECT_EQ(program.FindBlock(0), nullptr);
    EXPECT_EQ(program.FindBlock(-1), nullptr);
    // This would be the number of the first WorldScript block, but the text has none, so the
    // lookup gives null.
    EXPECT_EQ(program.FindBlock(static_cast<std::int32_t>(0x80000001u)), nullptr);
    // Reset also clears the text count and the last error, returning both to the state of a newly
    // built program.
    program.Reset();
    EXPECT_TRUE(program.GetBlocks().empty());
    EXPECT_TRUE(program.GetScripts().empty());
    EXPECT_EQ(program.GetTextCount(), 0);
    EXPECT_EQ(program.IsReady(), 0);
    EXPECT_EQ(program.GetLastError().text, "Unknown error");
    // A reset program takes a script of the old name again.
    EXPECT_EQ(program.LoadText("DeclareScript S( )"), 1);
}
