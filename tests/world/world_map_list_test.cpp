/*
 * Writes small campaign lists with MapListWriter, packs them into a text pack on disk and checks
 * what CWorldMapList makes of them. Most tests go through Parse, which reads one text; the tests
 * of Load supply "map.txt" and "map-LMP.txt" themselves, or leave the second out to see the
 * failure. The records are then read back by name or by index from the fixture's single list,
 * which keeps what earlier parses added. Much of the input is short, misplaced or out of range, so
 * the expected values pin down the defaults and which lines are dropped. The number readers are
 * also tested directly, without a pack.
 */
#include "world/world_map_list.h"

#include "foundation/error_report.h"
#include "foundation/text_manager.h"
#include "test_support.h"
#include "writers/map_list_writer.h"
#include "writers/text_pack_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {

using writers::MapListWriter;

// The lists give angles in degrees and the records hold radians, so 90 in a text is compared with
// about 1.5708.
constexpr float kDegree = static_cast<float>(std::numbers::pi / 180.0);

// googletest builds a new fixture object for each test, so the list, the text manager and the pack
// counter start afresh. Within one test they accumulate.
class WorldMapListTest : public ::testing::Test {
protected:
    // SetFatalHandler returns the handler it replaces. It is kept so that TearDown can put it
    // back, and the throwing handler does not stay behind for tests of other fixtures.
    void SetUp() override { previous_ = SetFatalHandler(ThrowingFatalHandler); }
    void TearDown() override { SetFatalHandler(previous_); }

    // Opens a text pack holding the given entries.
    void UsePack(const std::vector<std::pair<std::string, std::string>>& entries) {
        textwriter::TextPackWriter pack;
        for (const auto& [name, text] : entries)
            pack.AddEntry(name, text);
        // The counter gives each pack its own file, texts0.res and then texts1.res, so a second
        // call in one test does not write over the first pack.
        const std::string path = dir_.file("texts" + std::to_string(packs_++) + ".res");
        pack.WriteFile(path);
        // A failed ASSERT leaves only this helper, not the test that called it; the test then goes
        // on without the pack.
        ASSERT_EQ(texts_.AddPack(path.c_str()), 1);
    }
    // Parses one "map.txt" text into a fresh list.
    const CWorldMapList& Parse(const std::string& text) {
        // The list is new only on the first call in a test. A second call adds a pack and parses
        // into the same list_.
        UsePack({{"map.txt", text}});
        // EXPECT is needed here because the ASSERT macros return without a value and so compile
        // only in functions returning void.
        EXPECT_TRUE(list_.ParseFile(texts_, "map.txt"));
        return list_;
    }
    // Throws on an unknown name instead of returning null, so a test can use the reference
    // directly; googletest reports the exception, with the zone's name, as a failure. With two
    // zones of one name this gives the first.
    const CWorldZoneRecord& Zone(const std::string& name) {
        const CWorldZoneRecord* zone = list_.FindZone(name);
        if (!zone)
            throw std::runtime_error("no zone " + name);
        return *zone;
    }

    testsupport::TempDir dir_;
    CTextManager texts_;
    CWorldMapList list_;
    int packs_ = 0;
    FatalHandler previous_ = nullptr;
};

TEST_F(WorldMapListTest, SampleCampaign) {
    // Load reads both entries into one list, so zone indices run on from the first to the second:
    // bz1mpg of the network list gets index 4, after 0 to 3.
    UsePack({{"map.txt", writers::SampleMapList()}, {"map-LMP.txt", writers::SampleNetworkMapList()}});
    EXPECT_TRUE(list_.Load(texts_));

    ASSERT_EQ(list_.GetThalmCount(), 1u);
    const CWorldThalmRecord* ardan = list_.FindThalm("Ardan");
    ASSERT_NE(ardan, nullptr);
    EXPECT_EQ(ardan->figureNames[0], "ardan_isle");
    EXPECT_EQ(ardan->figureNames[4], "ardan_label");
    // An island holds the indices of its zones, not their names. Index 4 comes from the second
    // file, so a zone there can still join an island listed in the first.
    EXPECT_EQ(ardan->zones, (std::vector<std::int32_t>{0, 1, 2, 3, 4}));

    ASSERT_EQ(list_.GetZoneCount(), 5u);
    const CWorldZoneRecord& green = Zone("Greenfold");
    // Compares addresses: lookup by name and lookup by index must give the same stored record, not
    // equal copies.
    EXPECT_EQ(&green, list_.GetZone(0));
    EXPECT_EQ(green.thalmName, "Ardan");
    EXPECT_EQ(green.mapName, "greenfold");
    EXPECT_EQ(green.objectFileName, "greenfold");
    EXPECT_EQ(green.cameraName, "greenfold_cam");
    EXPECT_EQ(green.minimapWidth, 8);
    EXPECT_EQ(green.minimapHeight, 8);
    EXPECT_EQ(green.minimapPicture, "greenfold_mini");
    EXPECT_EQ(green.secondPictureName, "greenfold_big");
    EXPECT_EQ(green.figureName, "greenfold_fig");
    EXPECT_EQ(green.kind, CWorldZoneRecord::kKindGame);
    EXPECT_EQ(green.weatherKind, CWorldZoneRecord::kWeatherRain);
    EXPECT_EQ(green.caveFlag, 0);
    EXPECT_EQ(green.restrictFlag, 1);
    EXPECT_FLOAT_EQ(green.restrictX, 64.0f);
    EXPECT_FLOAT_EQ(green.restrictRadius, 90.0f);
    EXPECT_EQ(green.cageFlag, 0);
    ASSERT_EQ(green.exits.size(), 1u);
    const CMapArea& out = green.exits[0];
    EXPECT_EQ(out.name, "Stonewatch");
    // Entrances are stored as one less than the number in the text, so 0 is the first.
    EXPECT_EQ(out.entrance, 0);
    EXPECT_FLOAT_EQ(out.deploy[0], 104.0f);
    EXPECT_FLOAT_EQ(out.deploy[3], 72.0f);
    EXPECT_FLOAT_EQ(out.area[0], 116.0f);
    EXPECT_FLOAT_EQ(out.area[3], 76.0f);
    EXPECT_FLOAT_EQ(out.rotation, 15.0f * kDegree);
    EXPECT_FLOAT_EQ(out.passTime, 2.5f);
    EXPECT_FLOAT_EQ(out.viewAngle, 90.0f * kDegree);
    // The flag tells an exit that names a deploy angle from one that does not, which an angle of 0
    // alone could not do. Stonewatch's exit below has no angle and keeps 0 in the flag.
    EXPECT_EQ(out.deployAngleFlag, 1);
    EXPECT_FLOAT_EQ(out.deployAngle, static_cast<float>(std::numbers::pi));

    const CWorldZoneRecord& stone = Zone("Stonewatch");
    EXPECT_EQ(stone.weatherKind, CWorldZoneRecord::kWeatherSnow);
    EXPECT_EQ(stone.caveFlag, 1);
    EXPECT_EQ(stone.cageFlag, 1);
    EXPECT_EQ(stone.restrictFlag, 0);
    ASSERT_EQ(stone.exits.size(), 1u);
    EXPECT_EQ(stone.exits[0].name, "Greenfold");
    EXPECT_EQ(stone.exits[0].deployAngleFlag, 0);
    EXPECT_FLOAT_EQ(stone.exits[0].deploy[1], 60.0f);
    EXPECT_FLOAT_EQ(stone.exits[0].area[1], 56.0f);

    const CWorldZoneRecord& brief = Zone("Briefing");
    EXPECT_EQ(brief.kind, CWorldZoneRecord::kKindBrief);
    EXPECT_EQ(brief.weatherKind, CWorldZoneRecord::kWeatherNone);
    EXPECT_TRUE(brief.mapName.empty());
    EXPECT_TRUE(brief.exits.empty());
    EXPECT_EQ(list_.FindZoneIndex("Briefing"), 2);

    // A new game starts in the first zone, on the sample terrain.
    const CWorldZoneRecord& first = Zone("gz1g");
    EXPECT_EQ(list_.FindZoneIndex("gz1g"), 3);
    EXPECT_EQ(first.kind, CWorldZoneRecord::kKindGame);
    EXPECT_EQ(first.mapName, "greenfold");

    // The network list adds the first multiplayer zone on the sample terrain.
    const CWorldZoneRecord& network = Zone("bz1mpg");
    EXPECT_EQ(list_.FindZoneIndex("bz1mpg"), 4);
    EXPECT_EQ(network.kind, CWorldZoneRecord::kKindGame);
    EXPECT_EQ(network.mapName, "greenfold");
    EXPECT_EQ(network.objectFileName, "greenfold");
    EXPECT_EQ(network.weatherKind, CWorldZoneRecord::kWeatherNone);
}

// Lines that carry no known keyword leave no record, yet the parse still succeeds, as Parse
// expects true.
TEST_F(WorldMapListTest, CommentsAndBlankLinesOnly) {
    Parse(MapListWriter().Comment("nothing here").Line("").Line("   ").Line("##").Text());
    EXPECT_EQ(list_.GetZoneCount(), 0u);
    EXPECT_EQ(list_.GetThalmCount(), 0u);
}

// A missing entry makes ParseFile return false and leaves the one zone in place. Load then reads
// "map.txt" once more and appends zone A a second time instead of replacing it, which gives 2, and
// returns false for the absent second file.
TEST_F(WorldMapListTest, MissingEntryChangesNothing) {
    Parse(MapListWriter().Zone("A", "T", "game").Text());
    EXPECT_FALSE(list_.ParseFile(texts_, "maps\\absent.txt"));
    EXPECT_EQ(list_.GetZoneCount(), 1u);
    // The first file alone: the second is missing and Load reports it.
    EXPECT_FALSE(list_.Load(texts_));
    EXPECT_EQ(list_.GetZoneCount(), 2u);
}

// A zone joins its island only if the island is already listed when the zone line is read. Early
// (index 0) comes too soon and is not added later, Late (index 1) joins, and Lost (index 2) does
// not create an island. All three still count as zones.
TEST_F(WorldMapListTest, ZoneOfAnIslandNotYetListed) {
    Parse(MapListWriter()
              .Zone("Early", "Later", "game")
              .Thalm("Later", {"a", "b", "c", "d", "e"})
              .Zone("Late", "Later", "game")
              .Zone("Lost", "Nowhere", "game")
              .Text());
    EXPECT_EQ(list_.GetZoneCount(), 3u);
    ASSERT_NE(list_.FindThalm("Later"), nullptr);
    EXPECT_EQ(list_.FindThalm("Later")->zones, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(list_.FindThalm("Nowhere"), nullptr);
}

// The text ends after two of the five figure names, and the rest become empty strings without
// failing the parse. Only the first word of a name line counts, with leading blanks skipped, so "
// two  three" gives "two".
TEST_F(WorldMapListTest, ThalmNearTheEndTakesEmptyFigureNames) {
    Parse(MapListWriter().Thalm("Edge", {"one", "  two  three"}).Text());
    const CWorldThalmRecord* thalm = list_.FindThalm("Edge");
    ASSERT_NE(thalm, nullptr);
    EXPECT_EQ(thalm->figureNames[0], "one");
    EXPECT_EQ(thalm->figureNames[1], "two");
    EXPECT_EQ(thalm->figureNames[2], "");
    EXPECT_EQ(thalm->figureNames[4], "");
}

// Order matters here: a deploy record sets both the deploy rectangle and the exit area with its
// rotation, while a remove record sets only the area and the rotation. A remove record therefore
// lasts only if it comes after the deploy record.
TEST_F(WorldMapListTest, DeployAndRemoveRectangles) {
    Parse(MapListWriter()
              .Zone("Z", "T", "game")
              .Exit("A", 2)
              .Deploy(1, 2, 3, 4)
              .Remove(5, 6, 7, 8, 90)
              .Exit("B", 3)
              .Remove(5, 6, 7, 8, 90)
              .Deploy(1, 2, 3, 4, 45)
              .Exit("C", 1)
              .Deploy(1, 2, 3, 4, 45)
              .Deploy(9, 10, 11, 12)
              .Text());
    const auto& exits = Zone("Z").exits;
    ASSERT_EQ(exits.size(), 3u);
    // The text says entrance 2, stored as 2 - 1 = 1.
    EXPECT_EQ(exits[0].entrance, 1);
    EXPECT_FLOAT_EQ(exits[0].deploy[0], 1.0f);
    EXPECT_FLOAT_EQ(exits[0].deploy[3], 4.0f);
    EXPECT_FLOAT_EQ(exits[0].area[0], 5.0f);
    EXPECT_FLOAT_EQ(exits[0].area[3], 8.0f);
    EXPECT_FLOAT_EQ(exits[0].rotation, 90.0f * kDegree);
    EXPECT_EQ(exits[1].entrance, 2);
    // In exit B the deploy record comes last and replaces the earlier area too: area[2] goes from
    // 7 to 3 and the rotation from 90 to 45 degrees.
    EXPECT_FLOAT_EQ(exits[1].deploy[2], 3.0f);
    EXPECT_FLOAT_EQ(exits[1].area[2], 3.0f);
    EXPECT_FLOAT_EQ(exits[1].rotation, 45.0f * kDegree);
    // Four numbers set the rotation back to 0.
    EXPECT_FLOAT_EQ(exits[2].area[0], 9.0f);
    EXPECT_FLOAT_EQ(exits[2].rotation, 0.0f);
}

// Each record here has fewer words than it needs. Most such records are ignored whole and the
// earlier value or default stays, but "#view" and "#deployangle" still take effect with no words
// at all.
TEST_F(WorldMapListTest, DataLinesWithoutWords) {
    Parse(MapListWriter()
              .Zone("Z", "T", "game")
              .Keyword("#weather", "")
              .Keyword("#sky", "")
              .Keyword("#camera", "")
              .Keyword("#res", "onlymap")
              .Keyword("#restrict", "1 2")
              .Line("#maps")
              .Line("7")
              .Line("pic second")
              .Exit("A", 4)
              .View(30)
              .Keyword("#view", "")
              .Keyword("#passtime", "3")
              .Keyword("#passtime", "")
              .Keyword("#deployangle", "")
              .Keyword("#deploy", "1 2 3")
              .Text());
    const CWorldZoneRecord& zone = Zone("Z");
    // Rain is what a zone starts with, so the empty weather line has changed nothing.
    EXPECT_EQ(zone.weatherKind, CWorldZoneRecord::kWeatherRain);
    EXPECT_EQ(zone.caveFlag, 0);
    EXPECT_EQ(zone.cameraName, "");
    // "#res" needs both of its words; with "onlymap" alone not even the map name is taken.
    EXPECT_EQ(zone.mapName, "");
    EXPECT_EQ(zone.restrictFlag, 0);
    // Each "#maps" line is tested on its own.
    EXPECT_EQ(zone.minimapWidth, 0);
    // The line "7" lacks the height, so the width stays 0, but the picture line after it has both
    // its words and is still used.
    EXPECT_EQ(zone.minimapPicture, "pic");
    EXPECT_EQ(zone.secondPictureName, "second");
    ASSERT_EQ(zone.exits.size(), 1u);
    const CMapArea& exit = zone.exits[0];
    // The empty "#view" puts the angle back to 0 after the 30 degrees given before it, whereas the
    // empty "#passtime" below leaves the 3 in place.
    EXPECT_FLOAT_EQ(exit.viewAngle, 0.0f);
    EXPECT_FLOAT_EQ(exit.passTime, 3.0f);
    EXPECT_EQ(exit.deployAngleFlag, 1);
    EXPECT_FLOAT_EQ(exit.deployAngle, 0.0f);
    // Three numbers are too few for a rectangle, so none of them is stored.
    EXPECT_FLOAT_EQ(exit.deploy[0], 0.0f);
}

// With the entrance missing, the exit is still added, with an empty name and entrance 0. It also
// becomes the current exit, which is why the pass time of 4 lands on it.
TEST_F(WorldMapListTest, ExitWithAShortDataLineStays) {
    Parse(MapListWriter().Zone("Z", "T", "game").Keyword("#exit", "Lonely").PassTime(4).Text());
    const auto& exits = Zone("Z").exits;
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].name, "");
    EXPECT_EQ(exits[0].entrance, 0);
    EXPECT_FLOAT_EQ(exits[0].passTime, 4.0f);
}

// A record that needs a zone or an exit is dropped when there is none yet; it is not kept back for
// the next one. So exit A does not inherit the pass time or the view given before it.
TEST_F(WorldMapListTest, RecordsWithoutTheirZoneOrExitAreSkipped) {
    Parse(MapListWriter()
              .Res("early", "early")
              .Zone("Z", "T", "game")
              .PassTime(5)
              .View(10)
              .Exit("A", 1)
              .Text());
    const CWorldZoneRecord& zone = Zone("Z");
    EXPECT_EQ(zone.mapName, "");
    ASSERT_EQ(zone.exits.size(), 1u);
    EXPECT_FLOAT_EQ(zone.exits[0].passTime, 0.0f);
    EXPECT_FLOAT_EQ(zone.exits[0].viewAngle, 0.0f);
}

// The current zone carries over from one file to the next, so the weather that opens the second
// file goes to B, the last zone of the first. C then starts from the default rain and not from B's
// tornado.
TEST_F(WorldMapListTest, SecondFileAmendsTheLastZoneOfTheFirst) {
    UsePack({{"map.txt", MapListWriter().Zone("A", "T", "game").Exit("B", 1).Zone("B", "T", "edge").Text()},
             {"map-LMP.txt", MapListWriter().Weather("tornado").PassTime(9).Zone("C", "T", "game").Text()}});
    EXPECT_TRUE(list_.Load(texts_));
    EXPECT_EQ(Zone("B").weatherKind, CWorldZoneRecord::kWeatherTornado);
    EXPECT_EQ(Zone("A").weatherKind, CWorldZoneRecord::kWeatherRain);
    // No current exit at the start of a file.
    EXPECT_FLOAT_EQ(Zone("A").exits[0].passTime, 0.0f);
    EXPECT_EQ(Zone("C").weatherKind, CWorldZoneRecord::kWeatherRain);
}

// Names, keywords and the sky and weather words must match in case: "#Zone" makes no zone, "Cave"
// leaves the flag at 0 and "SNOW" leaves the rain. Only the zone kind is read in either case, and
// an unknown kind such as "battle" counts as a game zone.
TEST_F(WorldMapListTest, LetterCase) {
    Parse(MapListWriter()
              .Zone("Village", "Isle", "BRIEF")
              .Sky("Cave")
              .Weather("SNOW")
              .Zone("Edge1", "Isle", "Edge")
              .Zone("Other", "Isle", "battle")
              .Line("#Zone Capital Isle game")
              .Line("#ZONE Capital Isle game")
              .Thalm("Isle", {"a", "b", "c", "d", "e"})
              .Text());
    EXPECT_EQ(list_.FindZone("village"), nullptr);
    EXPECT_EQ(list_.FindZone("VILLAGE"), nullptr);
    EXPECT_EQ(list_.FindThalm("isle"), nullptr);
    EXPECT_EQ(list_.FindZone("Capital"), nullptr);
    const CWorldZoneRecord& village = Zone("Village");
    EXPECT_EQ(village.kind, CWorldZoneRecord::kKindBrief);
    EXPECT_EQ(village.caveFlag, 0);
    EXPECT_EQ(village.weatherKind, CWorldZoneRecord::kWeatherRain);
    EXPECT_EQ(Zone("Edge1").kind, CWorldZoneRecord::kKindEdge);
    EXPECT_EQ(Zone("Other").kind, CWorldZoneRecord::kKindGame);
}

// After a keyword that takes a data line, the next line that is not a comment is its data, even if
// it looks like a keyword. So "#camera" uses up the line of the zone Swallowed.
TEST_F(WorldMapListTest, DataLinesAreConsumedWhateverTheyHold) {
    Parse(MapListWriter()
              .Zone("Z", "T", "game")
              .Line("#camera")
              .Comment("between the keyword and its data")
              .Line("#zone Swallowed T game")
              .Line("#zone Short T")
              .Res("kept", "kept")
              .Zone("Z", "T", "edge")
              .Text());
    EXPECT_EQ(list_.GetZoneCount(), 2u);
    EXPECT_EQ(list_.FindZone("Swallowed"), nullptr);
    // This zone line has two of its three words and is dropped. Z stays the current zone, so the
    // "#res" that follows still goes to it.
    EXPECT_EQ(list_.FindZone("Short"), nullptr);
    const CWorldZoneRecord& first = Zone("Z");
    EXPECT_EQ(&first, list_.GetZone(0));
    // The camera name is the first word of the line it used up.
    EXPECT_EQ(first.cameraName, "#zone");
    EXPECT_EQ(first.mapName, "kept");
    EXPECT_EQ(list_.GetZone(1)->kind, CWorldZoneRecord::kKindEdge);
    EXPECT_EQ(list_.GetZone(2), nullptr);
}

// Both integers lie one step outside the 32-bit range, and -1e39 is beyond the largest float,
// about 3.4e38. Such values read as 0 and are not clamped to the nearest limit.
TEST_F(WorldMapListTest, NumbersThatDoNotFitReadAsZero) {
    Parse(MapListWriter()
              .Zone("Z", "T", "game")
              .Line("#maps")
              .Line("2147483648 -2147483649")
              .Line("a b")
              .Keyword("#restrict", "1e999 -1e39 abc")
              .Keyword("#exit", "A -2147483648")
              .Keyword("#passtime", "1e999")
              .Keyword("#view", "nan")
              .Keyword("#deploy", "inf 12abc +5 .5")
              .Text());
    const CWorldZoneRecord& zone = Zone("Z");
    EXPECT_EQ(zone.minimapWidth, 0);
    EXPECT_EQ(zone.minimapHeight, 0);
    // The flag depends on three words being present, not on their being usable numbers, so it is
    // set although all three read as 0.
    EXPECT_EQ(zone.restrictFlag, 1);
    EXPECT_FLOAT_EQ(zone.restrictX, 0.0f);
    EXPECT_FLOAT_EQ(zone.restrictY, 0.0f);
    EXPECT_FLOAT_EQ(zone.restrictRadius, 0.0f);
    const CMapArea& exit = zone.exits.at(0);
    // The number itself fits in 32 bits but one less than it does not. The expected entrance is
    // -1, the same as a 0 in the text would give.
    EXPECT_EQ(exit.entrance, -1);
    EXPECT_FLOAT_EQ(exit.passTime, 0.0f);
    EXPECT_FLOAT_EQ(exit.viewAngle, 0.0f);
    EXPECT_FLOAT_EQ(exit.deploy[0], 0.0f);
    EXPECT_FLOAT_EQ(exit.deploy[1], 12.0f);
    EXPECT_FLOAT_EQ(exit.deploy[2], 5.0f);
    EXPECT_FLOAT_EQ(exit.deploy[3], 0.5f);
}

TEST(MapListNumbers, Words) {
    struct IntCase {
        const char* word;
        std::int32_t expected;
    };
    // Reading stops at the first character that cannot belong to the integer, so "3.9" gives 3 and
    // "12abc" gives 12; a word with no leading digits gives 0. The lowest value is written as
    // -2147483647 - 1 because 2147483648 is not an int literal and the minus sign is applied only
    // afterwards.
    const IntCase ints[] = {
        {"12", 12},
        {"-7", -7},
        {"+5", 5},
        {"3.9", 3},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {".5", 0},
        {"2147483647", 2147483647},
        {"2147483648", 0},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", 0},
        {"99999999999999999999", 0},
    };
    for (const IntCase& c : ints)
        EXPECT_EQ(MapListInteger(c.word), c.expected) << c.word;
    struct FloatCase {
        const char* word;
        float expected;
    };
    // Infinity, nan and overflow all give 0, so these words cannot put a non-finite number into a
    // record.
    const FloatCase floats[] = {
        {"2.5", 2.5f},   {"-0.25", -0.25f}, {".5", 0.5f},  {"1e3", 1000.0f}, {"7x", 7.0f}, {"x7", 0.0f},
        {"1e999", 0.0f}, {"-1e39", 0.0f},   {"inf", 0.0f}, {"nan", 0.0f},    {"-", 0.0f},  {"+1.5", 1.5f},
    };
    for (const FloatCase& c : floats)
        EXPECT_FLOAT_EQ(MapListFloat(c.word), c.expected) << c.word;
}

// Zones of one name are not merged: both are stored, and lookup by name gives the lower index. The
// second can be reached only by index.
TEST_F(WorldMapListTest, TwoZonesOfOneNameFindTheFirst) {
    Parse(MapListWriter().Zone("Twin", "T", "game").Res("first", "f").Zone("Twin", "T", "edge").Text());
    EXPECT_EQ(list_.GetZoneCount(), 2u);
    EXPECT_EQ(Zone("Twin").mapName, "first");
    EXPECT_EQ(list_.FindZoneIndex("Twin"), 0);
}

} // namespace
