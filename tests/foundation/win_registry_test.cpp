/*
 * Checks that settings written through CWinRegistry come back by type, under names in any letter
 * case, and through a second object opened on the same key. The fixture points
 * MORVAITH_CONFIG_HOME into its own temporary folder before it opens the key. Reads pass a default
 * as last argument, and a miss shows as that default coming back. The later tests cover batches, a
 * closed key, and writes made to fail by a folder that blocks the temporary file.
 */
#include "foundation/win_registry.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <cstdlib>

namespace {

class WinRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("MORVAITH_CONFIG_HOME", (dir_.path() / "cfg").c_str(), 1);
        // When the open fails, ASSERT in SetUp keeps the test body from running on a closed key.
        ASSERT_EQ(reg_.OpenKey("Software\\Varnok\\Morvaith"), 1);
    }
    void TearDown() override { ::unsetenv("MORVAITH_CONFIG_HOME"); }
    testsupport::TempDir dir_;
    // Declared after dir_, so it is destroyed before the folder object.
    CWinRegistry reg_;
};

TEST_F(WinRegistryTest, ValuesRoundTripByType) {
    EXPECT_EQ(reg_.SetStringInt("Game Specific Settings", "Font CharSet", "russian"), 1);
    EXPECT_EQ(reg_.SetDWordInt("Video Settings", "Width", 1024), 1);
    EXPECT_EQ(reg_.SetBinInt("Game Specific Settings", "CornerSize", 1.5f), 1);
    EXPECT_EQ(reg_.GetStringInt("Game Specific Settings", "Font CharSet", "english"), "russian");
    EXPECT_EQ(reg_.GetDWordInt("Video Settings", "Width", 640), 1024u);
    EXPECT_EQ(reg_.GetBinInt("Game Specific Settings", "CornerSize", 0.5f), 1.5f);
    // From here on the reads miss: wrong type, no such value, no such section. The distinct
    // defaults 77 and 78 show that the caller's default comes back and not a converted value.
    EXPECT_EQ(reg_.GetDWordInt("Game Specific Settings", "CornerSize", 77), 77u);
    EXPECT_EQ(reg_.GetDWordInt("Game Specific Settings", "Font CharSet", 78), 78u);
    EXPECT_EQ(reg_.GetBinInt("Video Settings", "Width", 2.0f), 2.0f);
    EXPECT_EQ(reg_.GetStringInt("Video Settings", "Width", "d"), "d");
    EXPECT_EQ(reg_.GetStringInt("Video Settings", "Height", "d"), "d");
    EXPECT_EQ(reg_.GetDWordInt("No Such Key", "Width", 5), 5u);
}

TEST_F(WinRegistryTest, LongStringsComeBackWhole) {
    std::string text(300, 'x');
    // The quote and backslash sit side by side in the middle, so a lost escape or a cut string
    // fails the comparison.
    text[150] = '"';
    text[151] = '\\';
    ASSERT_EQ(reg_.SetStringInt("S", "long", text.c_str()), 1);
    EXPECT_EQ(reg_.GetStringInt("S", "long", ""), text);
}

TEST_F(WinRegistryTest, NamesMatchWithoutLetterCaseAndOverwrite) {
    ASSERT_EQ(reg_.SetDWordInt("Video Settings", "Width", 1), 1);
    ASSERT_EQ(reg_.SetDWordInt("video settings", "WIDTH", 2), 1);
    EXPECT_EQ(reg_.GetDWordInt("VIDEO SETTINGS", "width", 0), 2u);
}

TEST_F(WinRegistryTest, AnotherObjectSeesWhatOneWrote) {
    ASSERT_EQ(reg_.SetStringInt("S", "a", "1"), 1);
    CWinRegistry other;
    // The trailing separator must lead to the same key as the path without it.
    ASSERT_EQ(other.OpenKey("Software\\Varnok\\Morvaith\\"), 1);
    ASSERT_EQ(other.SetStringInt("S", "b", "2"), 1);
    // The other object's write of "b" must keep "a", and reg_, opened earlier, must still see "b".
    EXPECT_EQ(reg_.GetStringInt("S", "a", ""), "1");
    EXPECT_EQ(reg_.GetStringInt("S", "b", ""), "2");
    CWinRegistry elsewhere;
    ASSERT_EQ(elsewhere.OpenKey("Software\\Other"), 1);
    EXPECT_EQ(elsewhere.GetStringInt("S", "a", "none"), "none");
}

TEST_F(WinRegistryTest, BatchLandsInOneWriteAndIsSeenByItsOwnReads) {
    ASSERT_EQ(reg_.SetDWordInt("S", "a", 1), 1);
    reg_.BeginBatch();
    ASSERT_EQ(reg_.SetDWordInt("S", "a", 2), 1);
    ASSERT_EQ(reg_.SetStringInt("New Section", "b", "x"), 1);
    // The section exists only in the pending batch so far, so this name has to match it there,
    // without letter case.
    ASSERT_EQ(reg_.SetStringInt("new section", "c", "y"), 1);
    ASSERT_EQ(reg_.SetDWordInt("S", "a", 3), 1);
    EXPECT_EQ(reg_.GetDWordInt("S", "a", 0), 3u);
    EXPECT_EQ(reg_.GetStringInt("NEW SECTION", "B", ""), "x");

    CWinRegistry other;
    ASSERT_EQ(other.OpenKey("Software\\Varnok\\Morvaith"), 1);
    EXPECT_EQ(other.GetDWordInt("S", "a", 0), 1u) << "a batch is not visible before it ends";

    EXPECT_EQ(reg_.EndBatch(), 1);
    EXPECT_EQ(other.GetDWordInt("S", "a", 0), 3u);
    EXPECT_EQ(other.GetStringInt("New Section", "b", ""), "x");
    EXPECT_EQ(other.GetStringInt("New Section", "c", ""), "y");
    // Both names went into the one section header written for them.
    std::ifstream in(SettingsStore::DefaultPath());
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string header = "[Software\\Varnok\\Morvaith\\New Section]";
    std::size_t first = text.find(header);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find(header, first + 1), std::string::npos);
}

TEST_F(WinRegistryTest, FailedBatchKeepsTheOldFile) {
    ASSERT_EQ(reg_.SetDWordInt("S", "a", 1), 1);
    reg_.BeginBatch();
    ASSERT_EQ(reg_.SetDWordInt("S", "a", 2), 1);
    std::string store = SettingsStore::DefaultPath();
    std::filesystem::create_directories(store + ".tmp." + std::to_string(::getpid()));
    // The setters in the batch returned 1; the failed write shows only here.
    EXPECT_EQ(reg_.EndBatch(), 0);
    // The pending 2 is dropped with the failed batch, so the read gives the stored 1.
    EXPECT_EQ(reg_.GetDWordInt("S", "a", 0), 1u);
}

TEST_F(WinRegistryTest, ClosedKeyGivesDefaultsAndWritesNothing) {
    reg_.CloseKey();
    EXPECT_EQ(reg_.SetDWordInt("S", "a", 1), 0);
    EXPECT_EQ(reg_.GetDWordInt("S", "a", 9), 9u);
}

TEST_F(WinRegistryTest, StoreThatCannotBeWrittenKeepsTheOldFile) {
    ASSERT_EQ(reg_.SetDWordInt("S", "a", 1), 1);
    // A folder where the store's temporary file would go makes the write fail.
    std::string store = SettingsStore::DefaultPath();
    std::filesystem::create_directories(store + ".tmp." + std::to_string(::getpid()));
    // Outside a batch the setter itself reports the failed write.
    EXPECT_EQ(reg_.SetDWordInt("S", "a", 2), 0);
    EXPECT_EQ(reg_.GetDWordInt("S", "a", 0), 1u);
}

} // namespace
