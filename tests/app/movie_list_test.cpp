/*
 * Runs PlayMovieList on a config/movie.ini written to a temporary work folder and checks which
 * movies it asks for. A recording player and the fake device write to the same journal, so the
 * order of blanking and playing is checked too. Player, settings and journal pointer are globals,
 * which the fixture sets before each test and resets after it.
 */
#include <gtest/gtest.h>

#include "services/settings.h"
#include "app/shell.h"
#include "shell_fakes.h"
#include "test_support.h"

namespace {

// Fields stand in the order of the player's arguments, because RecordPlay fills them by position.
struct PlayCall {
    std::string path;
    std::uint32_t frameTime;
    bool keysEnd, keysAdvance, clearFirst, stopSounds, fourCC;
};
std::vector<PlayCall> g_calls;
// Points into the fixture's shell, so TearDown clears it before the shell is destroyed.
Journal* g_journal = nullptr;

bool RecordPlay(const char* path, std::uint32_t t, bool a, bool b, bool c, bool d, bool e) {
    g_calls.push_back({path, t, a, b, c, d, e});
    if (g_journal)
        g_journal->push_back(std::string("play ") + path);
    return true;
}

class MovieListTest : public testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        g_journal = &shell.journal;
        SetMoviePlayer(RecordPlay);
        GetSettings() = CSettings();
        GetSettings().workPath = dir.path().string() + "/";
        GetSettings().cdRomPath = "D:\\";
        std::filesystem::create_directories(dir.path() / "config");
    }
    void TearDown() override {
        SetMoviePlayer(nullptr);
        g_journal = nullptr;
        GetSettings() = CSettings();
    }
    void WriteIni(const std::string& text) {
        // Binary mode keeps the line ends as each test wrote them. The temporary stream closes
        // with the statement, so the file is complete before it is read.
        std::ofstream(dir.file("config/movie.ini"), std::ios::binary) << text;
    }

    testsupport::TempDir dir;
    FakeShellSystems shell;
};

TEST_F(MovieListTest, PlaysEachMovieWithBlanking) {
    WriteIni("[Start]\r\nmovies= first.bik , second.bik\r\n[Other]\r\nmovies=x.bik\r\n");
    // Spaces around the names are dropped and the section [Other] is left alone. Two movies give
    // three blanks: before, between and after.
    PlayMovieList("Start", true, true, 1, 0);
    EXPECT_EQ(shell.journal,
              (Journal{"device.BlankScreen", "play D:\\Movies\\first.bik", "device.BlankScreen",
                       "play D:\\Movies\\second.bik", "device.BlankScreen"}));
    ASSERT_EQ(g_calls.size(), 2u);
    const PlayCall& c = g_calls[0];
    EXPECT_EQ(c.frameTime, 0u);
    EXPECT_TRUE(c.keysEnd);
    EXPECT_FALSE(c.keysAdvance);
    EXPECT_FALSE(c.clearFirst);
    EXPECT_TRUE(c.stopSounds);
    EXPECT_FALSE(c.fourCC);
}

TEST_F(MovieListTest, SingleNameWithoutComma) {
    WriteIni("[Start]\nmovies=only.bik\n");
    PlayMovieList("Start", false, false, 1, 1);
    EXPECT_EQ(shell.journal, (Journal{"play D:\\Movies\\only.bik"}));
}

TEST_F(MovieListTest, EmptyPieceIsPassedOn) {
    WriteIni("[Start]\nmovies=a.bik,,b.bik\n");
    // The gap between the commas is not skipped: it makes a third call whose path is just the
    // movie folder.
    PlayMovieList("Start", false, false, 1, 1);
    EXPECT_EQ(shell.journal,
              (Journal{"play D:\\Movies\\a.bik", "play D:\\Movies\\", "play D:\\Movies\\b.bik"}));
}

TEST_F(MovieListTest, MissingFileSectionOrValueOnlyBlanks) {
    // No ini file exists yet, and the one blank still comes. The later calls pass false as the
    // first flag and leave the journal empty.
    PlayMovieList("Start", true, true, 1, 1);
    EXPECT_EQ(shell.journal, (Journal{"device.BlankScreen"}));
    WriteIni("[Start]\nother=1\n");
    shell.journal.clear();
    PlayMovieList("Start", false, true, 1, 1);
    PlayMovieList("Missing", false, true, 1, 1);
    EXPECT_TRUE(shell.journal.empty());
}

} // namespace
