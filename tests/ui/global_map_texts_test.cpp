/*
 * Checks that titles and positions for the global map are read correctly out of text packs. A test
 * names its entries, Load writes them to a pack file and opens that in a new CTextManager, and the
 * globalmap lookups then run on this manager. Titles come from the first line of an entry such as
 * "zone a1", positions from records inside the single entry "map.txt". Whatever is absent must
 * come back as an empty title or as (0, 0, 0).
 */
#include "ui/screens/global_map_texts.h"

#include "foundation/error_report.h"
#include "foundation/text_manager.h"
#include "test_support.h"
#include "writers/map_list_writer.h"
#include "writers/text_pack_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using globalmap::MapPosition;
using writers::MapListWriter;

class GlobalMapTextsTest : public ::testing::Test {
protected:
    // SetFatalHandler hands back the handler it replaces; keeping that and setting it again in
    // TearDown stops the swap from reaching other tests.
    void SetUp() override { previous_ = SetFatalHandler(ThrowingFatalHandler); }
    void TearDown() override { SetFatalHandler(previous_); }

    // The reference points at the manager held in texts_, so the next Load in the same test
    // destroys it: use a manager only until then.
    CTextManager& Load(const std::vector<std::pair<std::string, std::string>>& entries) {
        textwriter::TextPackWriter pack;
        for (const auto& [name, text] : entries)
            pack.AddEntry(name, text);
        // The counter gives a second pack of the same test its own file, texts1.res after
        // texts0.res.
        const std::string path = dir_.file("texts" + std::to_string(packs_++) + ".res");
        pack.WriteFile(path);
        texts_ = std::make_unique<CTextManager>();
        EXPECT_EQ(texts_->AddPack(path.c_str()), 1);
        return *texts_;
    }

    testsupport::TempDir dir_;
    std::unique_ptr<CTextManager> texts_;
    int packs_ = 0;
    FatalHandler previous_ = nullptr;
};

// Compares the floats exactly, which works because expected values such as 2.25 and -0.5 have
// exact binary forms.
void ExpectPosition(const MapPosition& got, float x, float y, float z, const std::string& what) {
    EXPECT_EQ(got.x, x) << what;
    EXPECT_EQ(got.y, y) << what;
    EXPECT_EQ(got.z, z) << what;
}

TEST_F(GlobalMapTextsTest, TitlesAreTheEntriesFirstLines) {
    // The CRLF after "Old Harbour" must not leave a carriage return in the title.
    CTextManager& texts = Load({{"thalm isle", "The Isle\nits story\n"},
                                {"zone a1", "Old Harbour\r\nThe quay lies in ruins.\n#more\n"},
                                {"quest q1", "Find the bell\nIt rang last winter.\n"}});
    EXPECT_EQ(globalmap::ThalmTitle(texts, "isle"), "The Isle");
    EXPECT_EQ(globalmap::ZoneTitle(texts, "a1"), "Old Harbour");
    EXPECT_EQ(globalmap::QuestTitle(texts, "q1"), "Find the bell");
    // Missing entries, and names of another kind, give empty titles.
    EXPECT_EQ(globalmap::ThalmTitle(texts, "a1"), "");
    EXPECT_EQ(globalmap::ZoneTitle(texts, "a10"), "");
    EXPECT_EQ(globalmap::QuestTitle(texts, "q2"), "");
    // The lookups leave no entry open behind them.
    std::string line;
    EXPECT_EQ(texts.ReadLine(line, false), 0);
}

TEST_F(GlobalMapTextsTest, PositionsFromTheMapText) {
    // Record a10 stands before a1, so a search by prefix would stop at the wrong one. Record q1
    // has a second line of numbers that must not fill in its missing z.
    const std::string map = MapListWriter()
                                .Comment("zones")
                                .Line("#zone a10")
                                .Line("#position")
                                .Line("100 200 300")
                                .Line("##")
                                .Line("#zone a1")
                                .Line("#figure x")
                                .Line("#position")
                                .Line("## a note between")
                                .Line("-1.5 2.25 3e1")
                                .Line("##")
                                .Line("#zone short")
                                .Line("#position")
                                .Line("4")
                                .Line("##")
                                .Line("#quest q1")
                                .Line("5 7")
                                .Line("9 9 9 9")
                                .Line("##")
                                .Line("#quest odd")
                                .Line("1,5 nan 1e999 8")
                                .Line("##")
                                .Line("#quest words")
                                .Line("x12 inf -.5")
                                .Line("##")
                                .Line("#quest last")
                                .Text();
    CTextManager& texts = Load({{"map.txt", map}});
    ExpectPosition(globalmap::ZonePosition(texts, "a10"), 100, 200, 300, "a10");
    // Exactly the zone's record: "a1" is not "a10"; comment lines are passed.
    ExpectPosition(globalmap::ZonePosition(texts, "a1"), -1.5f, 2.25f, 30, "a1");
    ExpectPosition(globalmap::ZonePosition(texts, "short"), 4, 0, 0, "short");
    // Two words read as (5, 7, 0).
    ExpectPosition(globalmap::QuestPosition(texts, "q1"), 5, 7, 0, "q1");
    // Numbers are read the same in every locale; what is not a finite float reads as 0.
    ExpectPosition(globalmap::QuestPosition(texts, "odd"), 1, 0, 0, "odd");
    // Here x12 and inf read as 0 while -.5 still lands in z: a bad word keeps its place and does
    // not shift the later ones.
    ExpectPosition(globalmap::QuestPosition(texts, "words"), 0, 0, -0.5f, "words");
    // A record with nothing after it, and missing records, give (0, 0, 0).
    ExpectPosition(globalmap::QuestPosition(texts, "last"), 0, 0, 0, "last");
    ExpectPosition(globalmap::QuestPosition(texts, "q9"), 0, 0, 0, "q9");
    ExpectPosition(globalmap::ZonePosition(texts, "a2"), 0, 0, 0, "a2");

    // Without the entry at all.
    CTextManager& empty = Load({{"zone a1", "Old Harbour\n"}});
    ExpectPosition(globalmap::ZonePosition(empty, "a1"), 0, 0, 0, "no map.txt");
    ExpectPosition(globalmap::QuestPosition(empty, "q1"), 0, 0, 0, "no map.txt");
}

} // namespace
