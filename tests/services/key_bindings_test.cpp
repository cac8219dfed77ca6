/*
 * Checks how key bindings travel between config/keyboard.ini under a work path and the global
 * KeyBindingTable, which is indexed by key code and holds an action number, 0 meaning unbound.
 * Most tests write the file, load it and look at the table; some also save and read the file back.
 * The table outlives a test, so those that use it first load, which empties it, or clear it by
 * hand. The last tests check the fixed tables of keys and actions and a sample file.
 */
#include "services/key_bindings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "test_support.h"
#include "writers/sample_shell_data.h"

namespace {

class KeyBindingsTest : public testing::Test {
protected:
    void SetUp() override {
        // The folder must exist beforehand, because saving does not create it.
        std::filesystem::create_directories(dir.path() / "config");
        // Given with its closing separator, since the load and save functions append the rest of
        // the path.
        workPath = dir.path().string() + "\\";
        iniPath = (dir.path() / "config" / "keyboard.ini").string();
    }

    void WriteIni(const std::string& text) {
        testsupport::WriteBytes(iniPath, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    std::string ReadIni() {
        std::vector<std::uint8_t> bytes = testsupport::ReadBytes(iniPath);
        return std::string(bytes.begin(), bytes.end());
    }
    int BoundCount() {
        int count = 0;
        // Adds 1 for each non-zero entry, so an action bound to two keys counts twice.
        for (std::int8_t action : KeyBindingTable)
            count += action != 0;
        return count;
    }

    testsupport::TempDir dir;
    std::string workPath;
    std::string iniPath;
};

TEST_F(KeyBindingsTest, FileLinesBindKeys) {
    // Names match in any letter case, spaces separate words, and words after the second are
    // ignored. A line with an unknown key, an unknown action or a single word is dropped whole.
    struct Case {
        const char* line;
        int keyCode; // 0: the line binds nothing
        int action;
    } cases[] = {
        {"space Pause", 57, 1},
        {"SPACE pause", 57, 1},
        {"f1 SPELL1", 59, 30},
        {"q   walk  extra words", 16, 25},
        {"  TAB\tcrawl", 0, 0},     // a tab is no separator: one odd key name
        {"HOME camera_up", 327, 5}, // extended keys
        {"kp_slash run", 309, 26},
        {"KP_NUMLOCK select_all", 325, 58},
        {"DEL quickload\r", 339, 54}, // a CR LF line end
        {"+ tutorial_script", 13, 59},
        {"\\ w_minimap", 43, 52},
        {"ESC pause", 0, 0}, // no such key
        {"Q fly", 0, 0},     // no such action
        {"pause", 0, 0},     // one word
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        WriteIni(std::string(c.line) + "\n");
        // Loading empties the table first; otherwise the key of the previous row would still be
        // counted below.
        LoadKeyBindings(workPath);
        if (c.keyCode == 0) {
            EXPECT_EQ(BoundCount(), 0);
        } else {
            EXPECT_EQ(BoundCount(), 1);
            EXPECT_EQ(KeyBindingTable[c.keyCode], c.action);
        }
    }
}

TEST_F(KeyBindingsTest, LaterLineForTheSameKeyWinsAndIsAllThatIsSaved) {
    WriteIni("Q walk\nA run\nq sneak\nUP run\n");
    LoadKeyBindings(workPath);
    // 24 is sneak: the later "q" line replaced walk (25) although the key is written in another
    // case.
    EXPECT_EQ(KeyBindingTable[16], 24);
    EXPECT_EQ(KeyBindingTable[30], 26);
    EXPECT_EQ(KeyBindingTable[328], 26); // one action, two keys
    SaveKeyBindings(workPath);
    // Written from the table and not from the old text: the replaced line is gone, "q" has become
    // "Q", and the keys come in ascending code.
    EXPECT_EQ(ReadIni(), "Q sneak\nA run\nUP run\n");
}

TEST_F(KeyBindingsTest, MissingFileLeavesEverythingUnboundAndExitWritesAnEmptyFile) {
    WriteIni("Q walk\n");
    LoadKeyBindings(workPath);
    // Makes sure something is bound, so that the zero after the second load proves the table was
    // emptied.
    ASSERT_EQ(BoundCount(), 1);
    std::filesystem::remove(iniPath);
    LoadKeyBindings(workPath);
    EXPECT_EQ(BoundCount(), 0);
    SaveKeyBindings(workPath);
    ASSERT_TRUE(std::filesystem::exists(iniPath));
    EXPECT_EQ(ReadIni(), "");
}

TEST_F(KeyBindingsTest, SaveSkipsCodesWithoutKeyOrAction) {
    // There is no file yet, so this only clears what an earlier test left in the table.
    LoadKeyBindings(workPath);
    KeyBindingTable[1] = 1;   // Esc has no record
    KeyBindingTable[57] = 77; // no such action
    KeyBindingTable[59] = 53;
    KeyBindingTable[339] = 2;
    SaveKeyBindings(workPath);
    // The two entries that cannot be named leave no line at all, not even a partial one.
    EXPECT_EQ(ReadIni(), "F1 quicksave\nDEL decel\n");
}

TEST_F(KeyBindingsTest, FolderThatCannotBeWrittenIsSkippedSilently) {
    std::filesystem::remove_all(dir.path() / "config");
    LoadKeyBindings(workPath);
    // One valid binding, so that saving has a line to write and fails only for want of the folder.
    KeyBindingTable[16] = 1;
    SaveKeyBindings(workPath);
    EXPECT_FALSE(std::filesystem::exists(iniPath));
}

TEST_F(KeyBindingsTest, KeyNameIsThatOfTheLowestBoundCode) {
    WriteIni("F1 spell2\nQ spell2\nKP_DEL spell3\n");
    LoadKeyBindings(workPath);
    ASSERT_NE(GetKeyName(31), nullptr);
    // F1 comes first in the file, but Q has the lower code, 16 against 59. The result is the
    // display name, which can differ from the name in the file: KP_DEL is shown as "Num Del".
    EXPECT_STREQ(GetKeyName(31), "Q");
    EXPECT_STREQ(GetKeyName(32), "Num Del");
    EXPECT_EQ(GetKeyName(33), nullptr);
    // Action 0 gives no name even though all the unbound keys hold 0.
    EXPECT_EQ(GetKeyName(0), nullptr);
}

TEST_F(KeyBindingsTest, LoadFillsDisplayNames) {
    // The display names are filled in by loading, even when there is no keyboard file.
    LoadKeyBindings(workPath);
    for (const KeyNameRecord& key : KeyNameTable) {
        EXPECT_GT(std::strlen(key.displayName), 0u) << key.fileName;
        EXPECT_LT(std::strlen(key.displayName), 32u) << key.fileName;
    }
}

TEST(KeyTables, KeysAndActionsAreTheFixedSets) {
    std::set<int> codes;
    std::set<std::string> names;
    for (const KeyNameRecord& key : KeyNameTable) {
        codes.insert(key.keyCode);
        names.insert(key.fileName);
    }
    std::set<int> expected;
    // The ranges leave gaps on purpose: codes such as 1, 14, 28 and 29 have no record, so they can
    // be neither bound from the file nor saved.
    for (int c = 2; c <= 13; ++c)
        expected.insert(c);
    for (int c = 15; c <= 27; ++c)
        expected.insert(c);
    for (int c = 30; c <= 40; ++c)
        expected.insert(c);
    for (int c = 43; c <= 53; ++c)
        expected.insert(c);
    expected.insert(55);
    for (int c = 57; c <= 69; ++c)
        expected.insert(c);
    for (int c = 71; c <= 83; ++c)
        expected.insert(c);
    // The hexadecimal codes are the ones above 255; 0x147, for example, is 327, the HOME key of
    // the cases above.
    for (int c : {87, 88, 0x135, 0x145, 0x147, 0x148, 0x149, 0x14B, 0x14D, 0x14F, 0x150, 0x151, 0x152, 0x153})
        expected.insert(c);
    EXPECT_EQ(codes, expected);
    // A set drops duplicates, so a size equal to the count means no two keys share a file name.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kKeyNameCount));

    std::set<std::string> actions;
    for (int i = 0; i < kKeyActionCount; ++i) {
        // Each action's code equals its place in the table, so an action number can serve directly
        // as the index.
        EXPECT_EQ(KeyActionTable[i].code, i);
        actions.insert(KeyActionTable[i].name);
    }
    EXPECT_EQ(actions.size(), static_cast<std::size_t>(kKeyActionCount));
    // Entry 0 is the unbound state, and its empty name keeps it from being an action a line could
    // name.
    EXPECT_STREQ(KeyActionTable[0].name, "");
}

TEST_F(KeyBindingsTest, SampleKeyboardFileBindsEveryLine) {
    // ParseKeyBindings is called here without LoadKeyBindings, so the table is cleared by hand
    // before counting.
    std::memset(KeyBindingTable, 0, sizeof KeyBindingTable);
    const std::string text = shellwriter::SampleKeyboardFile();
    ParseKeyBindings(text);
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    // The counts agree only if each line binds a key of its own; an unknown name or a repeated key
    // would leave fewer bindings than lines.
    EXPECT_EQ(BoundCount(), lines) << "every sample line names a known key and action";
    EXPECT_EQ(KeyBindingTable[35], 59) << "H opens the script tutorial";
    EXPECT_EQ(KeyBindingTable[57], 1) << "SPACE pauses";
}

} // namespace
