#include "script/console_script.h"

#include <gtest/gtest.h>

#include "script/script.h"
#include "services/world_facades.h"

TEST(ConsoleScript, FragmentsCompileIntoTheConsoleProgram) {
    CScript program;
    ConsoleScriptError error;
    // The forms the console builds from "@", "#" and "$" lines.
    EXPECT_EQ(CompileConsoleScript(program, "WorldScript( Sleep(1) )", true, &error), 1);
    EXPECT_EQ(CompileConsoleScript(program, "WorldScript( ConsoleFloat( Random(4) ))", true, &error), 1);
    EXPECT_EQ(CompileConsoleScript(program, "WorldScript( ConsoleString( \"x\" ))", false, &error), 1);
    EXPECT_EQ(program.GetTextCount(), 3);
    EXPECT_EQ(program.GetThreads().size(), 2u);
    EXPECT_EQ(error.code, 0);
}

TEST(ConsoleScript, ErrorsComeBackWithCodeAndLine) {
    CScript program;
    ConsoleScriptError error;
    EXPECT_EQ(CompileConsoleScript(program, "WorldScript( Wait(1) )", true, &error), 0);
    EXPECT_EQ(error.text, "Unexpected token 'Wait'");
    EXPECT_EQ(error.code, 3);
    EXPECT_EQ(error.line, 1);
    EXPECT_EQ(CompileConsoleScript(program, "WorldScript( ConsoleFloat( x ))", true, nullptr), 0);
    EXPECT_EQ(program.GetLastError().code, 7);
    EXPECT_TRUE(program.GetThreads().empty());
}
