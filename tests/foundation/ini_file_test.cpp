/*
 * Exercises CIniFile against a small file that the fixture writes anew for each test. The tests
 * read section keys, strings and lists from it, write values back, and look at what absent keys,
 * sections and files give. Section and key names match without regard to letter case, and the
 * calls that fill a vector or write a value return 1 on success and 0 when there is nothing to
 * deliver.
 */
#include "foundation/ini_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_.path() / "config");
        // The sample packs in the odd cases: a comment, CRLF line ends, spaces around names and
        // values, a quoted value, a blank list piece, an empty section, and a line without an
        // equals sign. The A under [Other] would show up if a lookup of a in [Movies] strayed
        // across sections.
        const std::string text = "; movie list\r\n"
                                 "[Movies]\r\n"
                                 "a = 1\r\n"
                                 "b=2\r\n"
                                 "intro = \"logo.bik\"\r\n"
                                 "list = 10,20, 30\r\n"
                                 "pieces =  1, ,3\r\n"
                                 "\r\n"
                                 "[Empty]\r\n"
                                 "[Other]\r\n"
                                 "A=shadowed\r\n"
                                 "noequals\r\n";
        testsupport::WriteBytes(dir_.file("config/Movie.ini"),
                                std::vector<std::uint8_t>(text.begin(), text.end()));
        // The path differs from the one written above in separator and letter case, so the tests
        // that use ini_ also rely on SetFile finding the file regardless.
        ini_.SetFile((dir_.path().string() + "\\CONFIG\\movie.ini").c_str());
    }
    testsupport::TempDir dir_;
    CIniFile ini_;
};

TEST_F(IniFileTest, SectionKeysAreTrimmedNames) {
    // The stale entry must vanish: GetSectionKeys replaces the vector's contents, unlike GetList,
    // which appends.
    std::vector<std::string> keys{"stale"};
    EXPECT_EQ(ini_.GetSectionKeys("Movies", keys), 1);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "intro", "list", "pieces"}));
    EXPECT_EQ(ini_.GetSectionKeys("other", keys), 1);
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "noequals"}));
    EXPECT_EQ(ini_.GetSectionKeys("Empty", keys), 0);
    EXPECT_EQ(ini_.GetSectionKeys("Missing", keys), 0);
}

TEST_F(IniFileTest, StringsAreTrimmedUnquotedAndDefaulted) {
    EXPECT_EQ(ini_.GetString("Movies", "a", "x"), "1");
    EXPECT_EQ(ini_.GetString("MOVIES", "B", "x"), "2");
    EXPECT_EQ(ini_.GetString("Movies", "intro", "x"), "logo.bik");
    EXPECT_EQ(ini_.GetString("Movies", "none", "dflt"), "dflt");
    EXPECT_EQ(ini_.GetString("Nowhere", "a", "dflt"), "dflt");
}

TEST_F(IniFileTest, LongValuesAreCutTo1022Characters) {
    CIniFile other;
    // The fixture does not create long.ini, so WriteString has to make the file itself.
    other.SetFile(dir_.file("long.ini").c_str());
    ASSERT_EQ(other.WriteString("S", "k", std::string(2000, 'v').c_str()), 1);
    EXPECT_EQ(other.GetString("S", "k", "").size(), 1022u);
}

TEST_F(IniFileTest, ListsKeepEmptyPiecesAndAppend) {
    std::vector<std::string> pieces{"before"};
    EXPECT_EQ(ini_.GetList("Movies", "pieces", pieces, ','), 1);
    EXPECT_EQ(pieces, (std::vector<std::string>{"before", "1", "", "3"}));
    EXPECT_EQ(ini_.GetList("Movies", "absent", pieces, ','), 0);
    EXPECT_EQ(pieces.size(), 4u);
}

TEST_F(IniFileTest, IntListsConvertEachPiece) {
    // GetIntList replaces the old contents when the key exists and leaves them alone when it does
    // not. Text that is no number, such as logo.bik, becomes a single 0 rather than a failure.
    std::vector<std::int32_t> values{5};
    EXPECT_EQ(ini_.GetIntList("Movies", "list", values), 1);
    EXPECT_EQ(values, (std::vector<std::int32_t>{10, 20, 30}));
    EXPECT_EQ(ini_.GetIntList("Movies", "intro", values), 1);
    EXPECT_EQ(values, (std::vector<std::int32_t>{0}));
    values = {7, 8};
    EXPECT_EQ(ini_.GetIntList("Movies", "absent", values), 0);
    EXPECT_EQ(values, (std::vector<std::int32_t>{7, 8}));
}

TEST_F(IniFileTest, WritingReplacesOneValueAndKeepsTheRest) {
    ASSERT_EQ(ini_.WriteString("Movies", "B", "22"), 1);
    ASSERT_EQ(ini_.WriteString("New", "k", "v"), 1);
    EXPECT_EQ(ini_.GetString("Movies", "b", ""), "22");
    EXPECT_EQ(ini_.GetString("Movies", "a", ""), "1");
    EXPECT_EQ(ini_.GetString("New", "k", ""), "v");
    std::vector<std::string> keys;
    EXPECT_EQ(ini_.GetSectionKeys("Movies", keys), 1);
    // Still five keys: writing B replaced the existing b instead of adding a sixth entry.
    EXPECT_EQ(keys.size(), 5u);
}

TEST_F(IniFileTest, MissingFileGivesDefaultsAndNothing) {
    CIniFile none;
    none.SetFile(dir_.file("none.ini").c_str());
    std::vector<std::string> keys;
    EXPECT_EQ(none.GetSectionKeys("Movies", keys), 0);
    EXPECT_EQ(none.GetString("Movies", "a", "d"), "d");
}

} // namespace
