#include "script/script_check.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/script.h"
#include "test_support.h"
#include "writers/script_text_writer.h"

namespace {

void WriteText(const std::string& path, const std::string& text) {
    testsupport::WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

ScriptCheckResult Check(const std::vector<std::string>& arguments, const std::string* input = nullptr) {
    return RunScriptCheck(arguments, [input](std::string& text) {
        if (!input)
            return false;
        text = *input;
        return true;
    });
}

} // namespace

TEST(ScriptCheck, GoodFilesPrintNothing) {
    testsupport::TempDir dir;
    WriteText(dir.file("a.scr"), MakeScriptText(4, 120));
    WriteText(dir.file("b.scr"), "GlobalVars( x : float )\r\nWorldScript( x = 1 )\r\n");
    ScriptCheckResult r = Check({dir.file("a.scr"), dir.file("b.scr")});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.errors, "");
}

TEST(ScriptCheck, ReportsTheFirstErrorWithFileAndLine) {
    testsupport::TempDir dir;
    const std::string first = dir.file("first.scr"), bad = dir.file("bad.scr"), later = dir.file("later.scr");
    WriteText(first, "DeclareScript Foo( )\n");
    WriteText(bad, "// ok\n\nScript Foo( if ( IsNight() ) then ( Sleep() ) )\n");
    WriteText(later, "nonsense");
    ScriptCheckResult r = Check({first, bad, later});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.errors, bad + ":3: error 5: Not enough parameters\n");
    // Files are one program: a name declared in the first is seen by the second.
    WriteText(bad, "Script Foo( if ( IsNight() ) then ( ) )");
    r = Check({first, bad});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    r = Check({bad, first});
    EXPECT_EQ(r.exitCode, 1);
}

TEST(ScriptCheck, UnreadableFilesAreCodeSeventeen) {
    testsupport::TempDir dir;
    const std::string missing = dir.file("missing.scr");
    ScriptCheckResult r = Check({missing});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.errors, missing + ":0: error 17: Unable to read file \"" + missing + "\"\n");
    r = Check({"-"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.errors, "-:0: error 17: Unable to read file \"-\"\n");
}

TEST(ScriptCheck, ReadsStandardInputAsAFile) {
    std::string input("WorldScript(\r\n Sleep(1)\r\n x )\0tail", 33);
    ScriptCheckResult r = Check({"-"}, &input);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.errors, "-:3: error 3: Unexpected token 'x'\n");
}

TEST(ScriptCheck, ListsTokensAfterTheMacroPass) {
    std::string input = "#define T 10\nSleep(T) // c\n\"s t\"";
    ScriptCheckResult r = Check({"--tokens", "-"}, &input);
    EXPECT_EQ(r.output, "2 7 Sleep\n2 109 (\n2 122 10\n2 110 )\n3 123 \"s t\"\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.errors, "-:2: error 3: Unexpected 'Sleep'\n");
}

TEST(ScriptCheck, BadUsageExitsTwo) {
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{}, {"--tokens"}, {"--what", "a.scr"}}) {
        ScriptCheckResult r = Check(words);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.errors.find("usage: script_check"), std::string::npos);
        EXPECT_EQ(r.output, "");
    }
}
