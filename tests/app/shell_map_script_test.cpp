// The shell compiles the start map's script into the map program it holds,
// and hands back the error text and line that start-up shows.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell_worlds.h"
#include "test_support.h"

namespace {

// Builds the line a user would see from the two values LoadMapScript hands back, so the tests
// check text and line number together. snprintf cuts the result at 255 characters, which also
// limits how long a path in the message can be.
std::string StartupMessage(const std::string& error, int line) {
    char text[256];
    std::snprintf(text, sizeof text, "%s, line %i", error.c_str(), line);
    return text;
}

// Writes the characters byte for byte, so the carriage returns in a script reach the compiler
// unchanged.
void WriteText(const std::string& path, const std::string& text) {
    testsupport::WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

} // namespace

// The extra argument of Sleep stands on the fourth line, counting from one and including the blank
// second line. After the error the program is not ready, and even the Heroes group declared before
// it cannot be found.
TEST(ShellMapScript, AScriptWithAnErrorGivesItsTextAndLine) {
    testsupport::TempDir dir;
    const std::string path = dir.file("intro.scr");
    WriteText(path, "GlobalVars( Heroes : group )\r\n\r\nWorldScript(\r\n  Sleep(1, 2)\r\n)\r\n");
    CShellWorlds worlds;
    std::string error;
    int line = -1;
    EXPECT_EQ(worlds.LoadMapScript(path, &error, &line), 0);
    EXPECT_EQ(StartupMessage(error, line), "Too much parameters, line 4");
    EXPECT_EQ(worlds.GetMapScript().IsReady(), 0);
    EXPECT_EQ(worlds.GetMapScript().FindGlobalGroup("Heroes"), nullptr);
}

TEST(ShellMapScript, AGoodScriptFillsTheMapProgram) {
    testsupport::TempDir dir;
    const std::string path = dir.file("intro.scr");
    WriteText(path, "GlobalVars( Heroes : group )\nWorldScript( Sleep(1) )\n");
    CShellWorlds worlds;
    // A marker text shows that a successful load leaves the caller's error string alone.
    std::string error = "unchanged";
    int line = -1;
    EXPECT_EQ(worlds.LoadMapScript(path, &error, &line), 1);
    EXPECT_EQ(error, "unchanged");
    EXPECT_EQ(worlds.GetMapScript().IsReady(), 1);
    EXPECT_NE(worlds.GetMapScript().FindGlobalGroup("Heroes"), nullptr);
    EXPECT_EQ(worlds.GetMapScript().GetThreads().size(), 1u);
}

TEST(ShellMapScript, AMissingFileIsReported) {
    testsupport::TempDir dir;
    const std::string path = dir.file("none.scr");
    CShellWorlds worlds;
    std::string error;
    int line = -1;
    EXPECT_EQ(worlds.LoadMapScript(path, &error, &line), 0);
    EXPECT_EQ(StartupMessage(error, line), "Unable to read file \"" + path + "\", line 0");
}
