/*
 * Checks how CUnitsDatabase reads its tables, either from the units.udb entry of a pack on disk or
 * straight from bytes in memory, and how its records are then found by name and by index. The
 * fixture gives each test its own database and temporary folder, and turns fatal reports into
 * exceptions. The tests write an image with the unitsdbwriter helpers, load it, and then follow
 * the links resolved at load: prototype to stats record, and hit location to armour record. The
 * rest covers refused input, absent tables and fields, and fields whose length does not match
 * their type.
 */
#include "units/units_database.h"

#include "foundation/error_report.h"
#include "test_support.h"
#include "writers/res_writer.h"
#include "writers/units_db_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using dbwriter::Record;
using namespace unitsdbwriter;

// The fatal handler is global state, so the fixture swaps it for the length of one test and puts
// the former one back afterwards. Without the throwing handler LoadFailure would have no exception
// to catch.
class UnitsDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = SetFatalHandler(ThrowingFatalHandler); }
    void TearDown() override { SetFatalHandler(previous_); }

    // Loads the file's bytes; expects them to be taken.
    void LoadImage(const std::vector<std::uint8_t>& image) {
        std::string error;
        // A fatal assertion leaves only this helper, not the test that called it, so after a
        // failed load the test's own checks still run.
        ASSERT_TRUE(db_.LoadBytes(image.data(), image.size(), &error)) << error;
    }
    // The fatal report's text of a load from `pack` under the test folder.
    std::string LoadFailure(const std::string& pack) {
        // Load takes the folder and the pack name apart, and the folder must bring its closing
        // slash. An empty result means that the load reported nothing fatal.
        try {
            db_.Load(dir_.path().string() + "/", pack);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    testsupport::TempDir dir_;
    CUnitsDatabase db_;
    FatalHandler previous_ = nullptr;
};

TEST_F(UnitsDatabaseTest, SampleDatabaseFromItsPack) {
    reswriter::ResPackWriter pack;
    pack.Add("units.udb", SampleUnitsDatabase());
    pack.WriteFile(dir_.file("database.res"));
    EXPECT_EQ(db_.Load(dir_.path().string() + "/", "database.res"), 1);

    EXPECT_EQ(db_.GetArmorRecordCount(), 5u);
    EXPECT_EQ(db_.GetStatsRecordCount(), 3u);
    EXPECT_EQ(db_.GetPrototypeCount(), 5u);
    EXPECT_EQ(db_.GetHeroPresetCount(), 3u);

    const UnitPrototype* hero = db_.FindPrototype("Hero");
    ASSERT_NE(hero, nullptr);
    // Finding by name and getting by index must give the same object, not two equal copies.
    EXPECT_EQ(hero, db_.GetPrototype(0));
    // The index the file holds is replaced by the one found for the name.
    EXPECT_EQ(hero->statsIndex, 0);
    EXPECT_EQ(hero->headNumber, 1);
    EXPECT_EQ(hero->hairNumber, 2);
    EXPECT_FLOAT_EQ(hero->hitPoints, 120.0f);
    EXPECT_FLOAT_EQ(hero->mana, 60.0f);
    EXPECT_EQ(hero->armor, std::vector<std::string>{"Leather Jacket.leather"});
    EXPECT_EQ(hero->weapon, "Short Sword.steel");
    EXPECT_EQ(hero->secondWeapon, "Hunting Bow.oak");
    EXPECT_EQ(db_.GetObjectKind(0), CUnitsDatabase::kHeroKind);

    const UnitStatsRecord* human = db_.GetStatsRecordOf(0);
    ASSERT_NE(human, nullptr);
    EXPECT_EQ(human->name, "human");
    EXPECT_EQ(human->figureName, "unhuma");
    EXPECT_FLOAT_EQ(human->gaitFactors[1], 0.8f);
    EXPECT_EQ(human->soundFolder, "units\\human");
    EXPECT_EQ(human->stepFolders.size(), 3u);
    EXPECT_EQ(human->idleSoundChance, 20);
    EXPECT_EQ(human->attackSoundChance, 50);
    EXPECT_EQ(human->hitLocations[0].armorName, "skull");
    // The armour name is resolved to a position in the armour table at load: "skull" is its record
    // 0, and location 5 names the one at 3.
    EXPECT_EQ(human->hitLocations[0].armorIndex, 0);
    EXPECT_EQ(human->hitLocations[5].armorIndex, 3);
    EXPECT_FLOAT_EQ(human->hitLocations[1].weight, 0.4f);
    // Each kind's hit locations share its whole body: a blow to the whole
    // body spreads over them and crippled ones take their share from a run.
    for (const char* name : {"human", "villager", "wolf"}) {
        const UnitStatsRecord* stats = db_.FindStatsRecord(name);
        ASSERT_NE(stats, nullptr) << name;
        float sum = 0.0f;
        for (const auto& location : stats->hitLocations)
            sum += location.weight;
        // The weights are floats added one by one, so the sum is compared within a tolerance and
        // not exactly.
        EXPECT_NEAR(sum, 1.0f, 1e-5f) << stats->name;
    }

    const HeroPresetRecord* preset = db_.FindHeroPreset("Hero");
    ASSERT_NE(preset, nullptr);
    EXPECT_FLOAT_EQ(preset->strength, 30.0f);
    EXPECT_FLOAT_EQ(preset->intelligence, 28.0f);
    EXPECT_EQ(preset->actionSkills[0], 10);
    EXPECT_EQ(preset->combatSkills[7], 5);
    EXPECT_EQ(preset->money, 50);
    EXPECT_EQ(db_.FindHeroPreset("Villager"), nullptr);
    // The new game's hero kind has its own preset, with experience.
    const HeroPresetRecord* start = db_.FindHeroPreset("Human Hero");
    ASSERT_NE(start, nullptr);
    EXPECT_GT(start->experience, 0.0f);
    EXPECT_GT(start->strength, 0.0f);

    // A prototype's kind comes from the stats record it is linked to, so these numbers also prove
    // the links of prototypes 1 and 2.
    EXPECT_EQ(db_.GetObjectKind(1), 51);
    EXPECT_EQ(db_.GetObjectKind(2), 52);
    EXPECT_EQ(db_.FindPrototype("Villager")->considerLevel, 1);
    // The sample's fighters are not named, so they strike with their natural
    // attack and damage whatever they wield: both sides must be able to hurt.
    for (const char* name : {"Villager", "Wolf"}) {
        const UnitPrototype* fighter = db_.FindPrototype(name);
        ASSERT_NE(fighter, nullptr) << name;
        EXPECT_GT(fighter->attack, 0.0f) << name;
        EXPECT_GT(fighter->damageMinimum, 0.0f) << name;
        const UnitStatsRecord* stats = db_.FindStatsRecord(fighter->statsName);
        ASSERT_NE(stats, nullptr) << name;
        // One positive entry among the natural damages is enough, so only the largest is tested.
        EXPECT_GT(*std::max_element(std::begin(stats->naturalDamage), std::end(stats->naturalDamage)), 0.0f)
            << name;
    }
    const UnitArmorRecord* skull = db_.FindArmorRecord("skull");
    ASSERT_NE(skull, nullptr);
    // 0x7F sets the seven lowest bits of the mask.
    EXPECT_EQ(skull->cripplingMask, 0x7F);
    EXPECT_FLOAT_EQ(skull->values[6], 1.0f);
}

TEST_F(UnitsDatabaseTest, MissingPackOrEntryIsFatal) {
    // The message holds the folder and pack name joined as they were passed, so the whole text is
    // compared, down to its line end.
    EXPECT_EQ(LoadFailure("absent.res"),
              "Can't open database file \"" + dir_.path().string() + "/absent.res\"\n");
    reswriter::ResPackWriter pack;
    // This pack opens but holds no units.udb entry, which leads to the second message and not to
    // the one about the file.
    pack.Add("items.idb", std::string_view("x"));
    pack.WriteFile(dir_.file("database.res"));
    EXPECT_EQ(LoadFailure("database.res"), "Can't open units database\n");
}

TEST_F(UnitsDatabaseTest, TableTooLargeIsRefusedLeavingTheDatabase) {
    LoadImage(SampleUnitsDatabase());
    // One record more than the table limit. The count is widened to size_t before the addition,
    // and the refusal must name it: 65537.
    const std::vector<Record> many(static_cast<std::size_t>(CUnitsDatabase::kMaxTableEntries) + 1, Record());
    const std::vector<std::uint8_t> image = UnitsDatabaseImage({{kPrototypeTable, many}});
    std::string error;
    EXPECT_FALSE(db_.LoadBytes(image.data(), image.size(), &error));
    EXPECT_NE(error.find("65537"), std::string::npos) << error;
    // The refused image also holds a prototype table, so finding the sample's five prototypes
    // shows that the load did not replace them halfway.
    EXPECT_EQ(db_.GetPrototypeCount(), 5u);
    ASSERT_NE(db_.FindPrototype("Hero"), nullptr);

    reswriter::ResPackWriter pack;
    pack.Add("units.udb", image);
    pack.WriteFile(dir_.file("database.res"));
    // The same bytes that LoadBytes refuses with a return value are a fatal report when they come
    // through Load.
    EXPECT_NE(LoadFailure("database.res").find("damaged"), std::string::npos);
}

TEST_F(UnitsDatabaseTest, MissingPresetTableAndMissingFields) {
    // Only two tables are written, and the second prototype is a record with no fields at all.
    // Absent tables must count as empty, and absent fields must read as zero or empty text.
    LoadImage(UnitsDatabaseImage({
        {kStatsTable, {Record().Text(0, "bare")}},
        {kPrototypeTable, {Record().Text(0, "Plain").Text(1, "bare"), Record()}},
    }));
    EXPECT_EQ(db_.GetHeroPresetCount(), 0u);
    EXPECT_EQ(db_.GetArmorRecordCount(), 0u);
    EXPECT_EQ(db_.FindHeroPreset("Plain"), nullptr);
    const UnitPrototype* plain = db_.FindPrototype("Plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->statsIndex, 0);
    EXPECT_FLOAT_EQ(plain->hitPoints, 0.0f);
    EXPECT_TRUE(plain->loot.empty());
    EXPECT_EQ(plain->weapon, "");
    // An entry without a name is still an entry, found under the empty name.
    EXPECT_EQ(db_.FindPrototype(""), db_.GetPrototype(1));
    const UnitStatsRecord* bare = db_.GetStatsRecord(0);
    EXPECT_EQ(bare->objectKind, 0);
    // A link that was not resolved is -1 and not 0, since 0 is a valid position in the armour
    // table.
    EXPECT_EQ(bare->hitLocations[2].armorIndex, -1);
    EXPECT_TRUE(bare->stepFolders.empty());
}

TEST_F(UnitsDatabaseTest, SameNameFindsTheLaterRecord) {
    LoadImage(UnitsDatabaseImage(
        {{kPrototypeTable, {Prototype("Twin", "x", 10, 0), Prototype("Twin", "x", 20, 0)}}}));
    // With a repeated name the lookup keeps the last record, here the one with 20 hit points at
    // index 1. The first, with 10, can still be reached by its index.
    EXPECT_FLOAT_EQ(db_.FindPrototype("Twin")->hitPoints, 20.0f);
    EXPECT_EQ(db_.FindPrototypeIndex("Twin"), 1);
    EXPECT_FLOAT_EQ(db_.GetPrototype(0)->hitPoints, 10.0f);
}

TEST_F(UnitsDatabaseTest, LookupsAreExactAndBounded) {
    LoadImage(SampleUnitsDatabase());
    // Names match byte for byte: case and spaces at either end count. The empty name finds nothing
    // here because the sample has no unnamed prototype.
    for (const char* name : {"hero", "HERO", "Hero ", " Hero", ""})
        EXPECT_EQ(db_.FindPrototype(name), nullptr) << "\"" << name << "\"";
    EXPECT_EQ(db_.FindStatsRecord("Human"), nullptr);
    EXPECT_EQ(db_.FindArmorRecord("Skull"), nullptr);
    EXPECT_EQ(db_.FindPrototypeIndex("hero"), -1);
    // -1 turned into size_t is the largest value, so an unresolved index used as a position falls
    // beyond the count and gives null.
    EXPECT_EQ(db_.GetPrototype(static_cast<std::size_t>(-1)), nullptr);
    EXPECT_EQ(db_.GetPrototype(db_.GetPrototypeCount()), nullptr);
    EXPECT_EQ(db_.GetStatsRecord(db_.GetStatsRecordCount()), nullptr);
    EXPECT_EQ(db_.GetArmorRecord(static_cast<std::size_t>(-1)), nullptr);
    EXPECT_EQ(db_.GetHeroPreset(db_.GetHeroPresetCount()), nullptr);
    EXPECT_EQ(db_.GetObjectKind(static_cast<std::size_t>(-1)), CUnitsDatabase::kDefaultKind);
    // Clearing must empty the name lookups along with the tables, or a name would still lead to a
    // record that is gone.
    db_.Clear();
    EXPECT_EQ(db_.GetPrototypeCount(), 0u);
    EXPECT_EQ(db_.FindPrototype("Hero"), nullptr);
    EXPECT_EQ(db_.FindArmorRecord("skull"), nullptr);
}

TEST_F(UnitsDatabaseTest, PrototypeWithoutItsStatsRecord) {
    // "Orphan" asks for "Human" while the table holds "human", so the exact match fails and its
    // link stays -1. "Known" spells it right and gets index 0.
    LoadImage(UnitsDatabaseImage({
        {kStatsTable, {Stats("human", 50, "unhuma").Floats(11, {1, 2, 3, 4, 5, 6, 7})}},
        {kPrototypeTable, {Prototype("Orphan", "Human", 30, 0), Prototype("Known", "human", 30, 0)}},
    }));
    EXPECT_EQ(db_.GetPrototype(0)->statsIndex, -1);
    EXPECT_EQ(db_.GetStatsRecordOf(0), nullptr);
    EXPECT_EQ(db_.GetObjectKind(0), CUnitsDatabase::kDefaultKind);
    // GetStatsRecordOf gives null for a missing link, while GetStatsForUnit gives a reference to a
    // blank record, so its callers need no null check.
    const UnitStatsRecord& reset = db_.GetStatsForUnit(0);
    EXPECT_EQ(reset.name, "");
    EXPECT_EQ(reset.objectKind, 0);
    EXPECT_FLOAT_EQ(reset.naturalDamage[0], 0.0f);
    EXPECT_FLOAT_EQ(reset.hitLocations[1].baseMaximum, 0.0f);
    // The addresses are compared: a linked prototype gets the table's own record and not a copy.
    EXPECT_EQ(&db_.GetStatsForUnit(1), db_.GetStatsRecord(0));
    EXPECT_FLOAT_EQ(db_.GetStatsForUnit(1).naturalDamage[6], 7.0f);
    EXPECT_EQ(db_.GetObjectKind(1), 50);
}

TEST_F(UnitsDatabaseTest, HitLocationSetups) {
    // Nested fields 12, 13 and 14 fill hit locations 0, 1 and 2. The third has weight 1 in the
    // file, yet its base maximum of 0 makes the whole setup zero.
    LoadImage(UnitsDatabaseImage({
        {kArmorTable, {Armor("skull", 0x15, 0)}},
        {kStatsTable,
         {Stats("s", 51, "f")
              .Nested(12, HitLocation("skull", 0.25f, 2.0f))
              .Nested(13, HitLocation("nothing", 1.0f, 3.0f))
              .Nested(14, HitLocation("skull", 0.0f, 1.0f))}},
    }));
    const UnitStatsRecord& s = *db_.GetStatsRecord(0);
    struct Case {
        int location;
        std::int32_t state, bodyPartClass, cripplingMask;
        float baseMaximum, weight;
    };
    // A location with a base maximum above 0 starts in state 3. Those that are absent or out of
    // range give a setup of zeros, so even -1 and 6 can be asked for.
    const Case cases[] = {
        {0, 3, 0, 0x15, 0.25f, 2.0f}, // its armour record's class and mask
        {1, 3, 4, 0, 1.0f, 3.0f},     // no armour record: class none, no crippling
        {2, 0, 0, 0, 0.0f, 0.0f},     // base maximum 0: absent
        {5, 0, 0, 0, 0.0f, 0.0f},     // no entry at all
        {6, 0, 0, 0, 0.0f, 0.0f},     // no such location
        {-1, 0, 0, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        const HitLocationSetup setup = db_.GetHitLocationSetup(s, c.location);
        EXPECT_EQ(setup.state, c.state);
        EXPECT_EQ(setup.bodyPartClass, c.bodyPartClass);
        EXPECT_EQ(setup.cripplingMask, c.cripplingMask);
        EXPECT_FLOAT_EQ(setup.baseMaximum, c.baseMaximum);
        EXPECT_FLOAT_EQ(setup.weight, c.weight);
    }
    EXPECT_EQ(s.hitLocations[1].armorIndex, -1);
}

TEST_F(UnitsDatabaseTest, FieldWidthsShortAndLongFields) {
    // Numbers are stored with the low byte first: 34 12 reads as 0x1234, and 00 00 80 3F as the
    // float 1.0 with the fifth byte ignored. A short field fills what it covers and leaves the
    // rest zero.
    Record proto = Record()
                       .Text(0, "Odd")
                       .Bytes(3, {0x34, 0x12})                // int of two bytes
                       .Bytes(9, {0x00, 0x00, 0x80, 0x3F, 9}) // float with a byte too many
                       .Floats(25, {1.5f, 2.5f})              // two of six
                       .Bytes(39, {7, 1, 2, 3})               // a byte: the first of four
                       .TextList(29, {"Fang", "Pelt", ""})
                       .Nested(27, Record().Float(0, 40.0f).Float(2, 1.0f).Float(3, 9.0f))
                       .Bytes(33, {'A', 'x', 'e'}); // text without its zero
    LoadImage(UnitsDatabaseImage(
        {{kPrototypeTable, {proto}}, {kHeroPresetTable, {Record().Text(0, "Odd").Bytes(7, {1, 2, 3})}}}));
    const UnitPrototype& p = *db_.GetPrototype(0);
    EXPECT_EQ(p.headNumber, 0x1234);
    EXPECT_FLOAT_EQ(p.hitPoints, 1.0f);
    EXPECT_FLOAT_EQ(p.perceptionA[0], 1.5f);
    EXPECT_FLOAT_EQ(p.perceptionA[1], 2.5f);
    EXPECT_FLOAT_EQ(p.perceptionA[2], 0.0f);
    EXPECT_FLOAT_EQ(p.perceptionA[5], 0.0f);
    EXPECT_EQ(p.hitSoundClass, 7);
    // The empty text at the end of the list is an entry too and must not be dropped.
    EXPECT_EQ(p.loot, (std::vector<std::string>{"Fang", "Pelt", ""}));
    EXPECT_FLOAT_EQ(p.money[0].chance, 40.0f);
    EXPECT_FLOAT_EQ(p.money[0].maximum, 9.0f);
    EXPECT_FLOAT_EQ(p.money[1].maximum, 0.0f);
    EXPECT_EQ(p.weapon, "Axe");
    const HeroPresetRecord& preset = *db_.GetHeroPreset(0);
    // Three bytes were written, so skills 0 to 2 are 1, 2 and 3, and those after them stay 0.
    EXPECT_EQ(preset.combatSkills[2], 3);
    EXPECT_EQ(preset.combatSkills[3], 0);
    EXPECT_EQ(preset.combatSkills[7], 0);
}

TEST_F(UnitsDatabaseTest, BytesThatAreNoArchiveGiveEmptyTables) {
    // Bytes that cannot be read as an archive count as a file without tables and are accepted, as
    // are no bytes at all. Only the counts show that nothing was loaded.
    const std::vector<std::uint8_t> junk = {0xFF, 0xFE, 0x01, 0x02, 0x03};
    std::string error;
    EXPECT_TRUE(db_.LoadBytes(junk.data(), junk.size(), &error));
    EXPECT_TRUE(db_.LoadBytes(nullptr, 0, &error));
    EXPECT_EQ(db_.GetPrototypeCount(), 0u);
}

} // namespace
