/*
 * Checks the rules that turn party variables, map text, quest records and text entries into the
 * contents of the quest screen. Quests are first collected for a zone by variable name, then
 * sorted and one is picked; descriptions and map points are then read for a single quest id. Tests
 * of pure rules pass their data in directly, while those that read texts write a real pack to a
 * temporary directory and load it through QuestTextsTest. Variable values carry the quest state
 * throughout: 0 or missing is not begun, 1 open, 2 completed and 3 failed.
 */
#include "ui/screens/quest_screen_texts.h"

#include "foundation/error_report.h"
#include "foundation/text_manager.h"
#include "gamedata/quests_database.h"
#include "test_support.h"
#include "world/world_map_list.h"
#include "writers/map_list_writer.h"
#include "writers/text_pack_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using questtexts::ColourCode;
using writers::MapListWriter;

class QuestTextsTest : public ::testing::Test {
protected:
    // The fatal handler is shared by the process, so the previous one is kept and put back in
    // TearDown.
    void SetUp() override { previous_ = SetFatalHandler(ThrowingFatalHandler); }
    void TearDown() override { SetFatalHandler(previous_); }

    // Replaces texts_, so a reference from an earlier call is no longer valid after the next one.
    // Each pack gets its own file name from packs_, so a later call does not write over a file
    // loaded before.
    CTextManager& Load(const std::vector<std::pair<std::string, std::string>>& entries) {
        textwriter::TextPackWriter pack;
        for (const auto& [name, text] : entries)
            pack.AddEntry(name, text);
        const std::string path = dir_.file("texts" + std::to_string(packs_++) + ".res");
        pack.WriteFile(path);
        texts_ = std::make_unique<CTextManager>();
        EXPECT_EQ(texts_->AddPack(path.c_str()), 1);
        return *texts_;
    }

    // Uses find and not operator[], so asking for an unknown variable gives 0 without adding it to
    // vars_.
    float Var(const std::string& name) {
        auto it = vars_.find(name);
        return it == vars_.end() ? 0.0f : it->second;
    }

    testsupport::TempDir dir_;
    std::unique_ptr<CTextManager> texts_;
    std::map<std::string, float> vars_;
    int packs_ = 0;
    FatalHandler previous_ = nullptr;
};

TEST(QuestTextsRules, ZoneQuestsMatchTheZoneNameExactly) {
    // "bell" occurs twice with different values and keeps its first place in the list. NaN is not
    // equal to 0, so "nan" is listed.
    const PartyVariables vars = {
        {"q.a10.far", 1.0f}, {"q.a1.bell", 1.0f}, {"q.a1.gone", 0.0f}, {"q.a1.bell.sub", 2.0f},
        {"q.a1.key", 3.0f},  {"q.a1.", 1.0f},     {"z.a1", 2.0f},      {"q.A1.caps", 1.0f},
        {"qx.a1.no", 1.0f},  {"q.a1.bell", 2.0f}, {"q.a1x.no", 1.0f},  {"q.a1.nan", std::nanf("")},
    };
    // "a1" does not take "a10"'s quests; four parts, a 0 value, other
    // prefixes and other letter case do not count; an id is listed once.
    EXPECT_EQ(questtexts::ZoneQuests(vars, "a1"), (std::vector<std::string>{"bell", "key", "", "nan"}));
    EXPECT_EQ(questtexts::ZoneQuests(vars, "a10"), (std::vector<std::string>{"far"}));
    // "a" is only a prefix of the zone names here; the whole part between the dots has to match.
    EXPECT_TRUE(questtexts::ZoneQuests(vars, "a").empty());
    EXPECT_TRUE(questtexts::ZoneQuests({}, "a1").empty());
}

TEST(QuestTextsRules, QuestsSortByOrderThenUnlistedThenId) {
    QuestsDatabase quests;
    const std::pair<const char*, std::uint32_t> records[] = {
        {"late", 9}, {"early", 1}, {"tie_b", 5}, {"tie_a", 5}};
    for (const auto& [name, order] : records) {
        QuestRecord record;
        record.name = name;
        record.order = order;
        ASSERT_TRUE(quests.AddQuest(record));
    }
    std::vector<std::string> ids = {"zz", "late", "Zed", "tie_b", "early", "aa", "tie_a"};
    questtexts::SortQuests(ids, quests);
    // The two records with order 5 fall back to their ids. Unlisted ids compare by character code,
    // where capitals come first, so "Zed" precedes "aa".
    EXPECT_EQ(ids, (std::vector<std::string>{"early", "tie_a", "tie_b", "late", "Zed", "aa", "zz"}));
}

TEST(QuestTextsRules, PickQuestPrefersTheLastMatchElseTheFirst) {
    const std::vector<std::string> ids = {"bell", "Key", "rope", "key"};
    // "KEY" matches index 1 and index 3 without regard to case; the later one is taken.
    EXPECT_EQ(questtexts::PickQuest(ids, "KEY"), 3);
    EXPECT_EQ(questtexts::PickQuest(ids, "Rope"), 2);
    EXPECT_EQ(questtexts::PickQuest(ids, "gone"), 0);
    EXPECT_EQ(questtexts::PickQuest(ids, ""), 0);
    // -1 stands for no selection and is returned for an empty list only; an id that is not found
    // gives 0 as long as there are quests.
    EXPECT_EQ(questtexts::PickQuest({}, "bell"), -1);
}

TEST_F(QuestTextsTest, ZoneListHoldsTheIslandsZonesWithOpenQuests) {
    CTextManager& texts = Load({{"map.txt", MapListWriter()
                                                .Zone("a1", "Isle", "game")
                                                .Zone("a10", "isle", "game")
                                                .Zone("b1", "Other", "game")
                                                .Zone("c1", "Isle", "game")
                                                .Text()}});
    CWorldMapList maps;
    ASSERT_TRUE(maps.ParseFile(texts, "map.txt"));
    // Zones appear in the order their first open quest has here, not in map order, so "a10" comes
    // before "a1". "zz" has no zone record and stays out, even in a network game.
    const PartyVariables vars = {
        {"q.c1.done", 2.0f},  {"q.a10.far", 1.0f},   {"q.b1.away", 1.0f},  {"q.a1.bell", 1.0f},
        {"q.a10.more", 1.0f}, {"q.a1.bell.s", 1.0f}, {"q.zz.ghost", 1.0f}, {"z.a1", 1.0f},
    };
    // Open quests (value 1) on the island, letter case aside; each zone once.
    questtexts::QuestZoneList list = questtexts::ZonesWithOpenQuests(vars, maps, "ISLE", "", false);
    EXPECT_EQ(list.zones, (std::vector<std::string>{"a10", "a1"}));
    EXPECT_EQ(list.shown, 0u);
    // The zone of the current quest is shown first.
    list = questtexts::ZonesWithOpenQuests(vars, maps, "Isle", "BELL", false);
    // "BELL" is matched without regard to case and belongs to "a1", which is index 1 of the list;
    // the list's order does not change.
    EXPECT_EQ(list.shown, 1u);
    // In a network game every island counts.
    list = questtexts::ZonesWithOpenQuests(vars, maps, "Isle", "", true);
    EXPECT_EQ(list.zones, (std::vector<std::string>{"a10", "b1", "a1"}));
    // Without open quests the current quest's zone alone, whatever its state.
    list = questtexts::ZonesWithOpenQuests(vars, maps, "Nowhere", "done", false);
    // The quest "done" has value 2 and its zone "c1" lies on another island than the one asked
    // for; neither matters for this fallback.
    EXPECT_EQ(list.zones, (std::vector<std::string>{"c1"}));
    EXPECT_EQ(list.shown, 0u);
    // Nothing at all: nothing to show.
    EXPECT_TRUE(questtexts::ZonesWithOpenQuests(vars, maps, "Nowhere", "none", false).zones.empty());
}

TEST(QuestTextsRules, ColourCodeBytes) {
    // The code is the bell character, "C", three raw colour bytes and a space: 228, 215 and 167
    // are E4, D7 and A7 in hexadecimal.
    EXPECT_EQ(ColourCode(228, 215, 167), std::string("\aC\xE4\xD7\xA7 "));
    // The length is given because a string built from the bare literal would end at the first zero
    // byte; 2 + 3 + 1 makes 6.
    EXPECT_EQ(ColourCode(0, 0, 0), std::string("\aC\0\0\0 ", 6));
}

TEST_F(QuestTextsTest, DescriptionWithRewardsAndSubObjectives) {
    CTextManager& texts = Load({{"quest bell", "Find the bell\r\nIt rang last winter.\r\n"
                                               "#subobj rope\r\nFind a rope\r\nThe old one rotted.\r\n"
                                               "#subobj tower\r\nClimb the tower\r\nMind the steps.\r\n"
                                               "#subobj lost\r\nNot begun\r\nHidden.\r\n"
                                               "#note\r\nnot a sub-objective\r\n"
                                               "#SubObj wall\r\nMend the wall\r\nStones.\r\n"
                                               "#quest other\r\n"
                                               "#subobj after\r\nNever shown\r\nNo.\r\n"},
                                {"quest bare", "Bare title\r\n"},
                                {"string obj_completed", "done"},
                                {"string obj_failed", "failed"},
                                {"string obj_cost_exp", "Experience:"},
                                {"string obj_cost_money", "Gold:"}});
    const questtexts::ObjectiveWords words = questtexts::ReadObjectiveWords(texts);
    EXPECT_EQ(words.completed, "done");
    EXPECT_EQ(words.money, "Gold:");
    // "wall" with 1.9 has not reached 2, so it is shown without a state word. "after" is
    // completed, but its block follows "#quest other" and is not read. "lost" has a value in zone
    // "a10" only, so for "a1" it looks up as 0 and is left out.
    vars_ = {{"q.a1.bell.rope", 2.0f},
             {"q.a1.bell.tower", 3.0f},
             {"q.a1.bell.wall", 1.9f},
             {"q.a1.bell.after", 2.0f},
             {"q.a10.bell.lost", 2.0f}};
    auto lookup = [this](const std::string& name) { return Var(name); };

    QuestRecord record;
    // The fraction is cut off, so the text shows 150; the money of 0 gives no reward entry.
    record.exp = 150.7f;
    record.money = 0.0f;
    const std::string plain = ColourCode(228, 215, 167);
    // Six characters less the trailing space: the colour returns to the plain one without adding a
    // space before the sub-objective's own text.
    const std::string open = "\n \n " + plain.substr(0, 5);
    std::string text;
    ASSERT_TRUE(questtexts::QuestDescription(texts, "a1", "bell", &record, lookup, words, text));
    EXPECT_EQ(text, plain + "It rang last winter.\r\n" + "\n " + ColourCode(255, 255, 255) +
                        "Experience: 150\n " + ColourCode(255, 179, 49) + "Find a rope " +
                        ColourCode(116, 220, 1) + "done" + open + "The old one rotted.\r\n" + "\n \n " +
                        ColourCode(255, 179, 49) + "Climb the tower " + ColourCode(255, 96, 72) + "failed" +
                        open + "Mind the steps.\r\n" + "\n \n " + ColourCode(255, 179, 49) +
                        "Mend the wall " + open + "Stones.\r\n" + "\n \n ");

    // Without a record: no reward line at all; rewards that are not above 0 or
    // not numbers are left out; huge ones saturate.
    std::string bare;
    ASSERT_TRUE(questtexts::QuestDescription(texts, "a1", "bare", nullptr, lookup, words, bare));
    EXPECT_EQ(bare, plain + "\n ");
    record.exp = std::numeric_limits<float>::quiet_NaN();
    record.money = 1e20f;
    ASSERT_TRUE(questtexts::QuestDescription(texts, "a1", "bare", &record, lookup, words, bare));
    // The NaN experience disappears, and 1e20 is limited to the largest 32-bit signed integer,
    // since converting it directly would be undefined.
    EXPECT_EQ(bare, plain + "\n " + ColourCode(255, 255, 255) + "Gold: 2147483647\n ");

    // No entry: nothing, and the entry is not left open.
    text = "stale";
    // The old content must be cleared even on failure, so a caller cannot show the text of another
    // quest.
    EXPECT_FALSE(questtexts::QuestDescription(texts, "a1", "none", &record, lookup, words, text));
    EXPECT_EQ(text, "");
    std::string line;
    EXPECT_EQ(texts.ReadLine(line, false), 0);
}

TEST_F(QuestTextsTest, QuestPointsFromTheMapTextOrTheRecord) {
    // For "bell" the line "1 2 3" supplies no points and "## a note" is passed over. "short" has
    // that first line alone, hence no points.
    const std::string map = MapListWriter()
                                .Line("#quest bell")
                                .Line("1 2 3")
                                .Line("## a note")
                                .Line("10 20 30.5 -4 7")
                                .Line("##")
                                .Line("#quest odd")
                                .Line("0 0")
                                .Line("nan 5 1e999 x")
                                .Line("##")
                                .Line("#quest short")
                                .Line("1 1")
                                .Text();
    CTextManager& texts = Load({{"map.txt", map}});
    using Points = std::vector<std::pair<float, float>>;
    // Numbers are taken in pairs: 10 20 and 30.5 -4 make two points, and the 7 without a partner
    // is dropped.
    EXPECT_EQ(questtexts::QuestPoints(texts, "bell", nullptr, false), (Points{{10, 20}, {30.5f, -4}}));
    // "nan", the overflowing 1e999 and "x" each become 0, so the pairs keep their places and no
    // point is lost.
    EXPECT_EQ(questtexts::QuestPoints(texts, "odd", nullptr, false), (Points{{0, 5}, {0, 0}}));
    EXPECT_TRUE(questtexts::QuestPoints(texts, "short", nullptr, false).empty());
    EXPECT_TRUE(questtexts::QuestPoints(texts, "none", nullptr, false).empty());

    QuestRecord record;
    record.questPlaces = {1, 2, 3, 4, 5};
    // With the last argument true the record's places replace the map text, though "bell" has
    // points there too; the unpaired 5 is dropped.
    EXPECT_EQ(questtexts::QuestPoints(texts, "bell", &record, true), (Points{{1, 2}, {3, 4}}));
    // Without a record there is no falling back to the map text.
    EXPECT_TRUE(questtexts::QuestPoints(texts, "bell", nullptr, true).empty());
}

} // namespace
