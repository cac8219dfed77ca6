// The sample data set's database packs load through the real loaders and
// hold what the rest of the program expects of them.
#include <gtest/gtest.h>

#include "gamedata/gamedata_fixtures.h"
#include "gamedata/items_database.h"
#include "gamedata/levers_database.h"
#include "gamedata/perks_database.h"
#include "gamedata/quests_database.h"
#include "gamedata/spell_manager.h"
#include "gamedata/spells_database.h"
#include "writers/sample_game_data.h"

namespace {

// Writes the sample packs into the test folder before each test, so the loaders read real files
// and not images in memory.
class SampleDatabasesTest : public gamedatatest::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        gamedatawriter::WriteSampleDatabasePacks(dir_.path().string());
        // The loaders join the folder and the pack name without adding a separator, so the slash
        // has to be part of this string.
        res = dir_.path().string() + "/";
    }
    std::string res;
};

TEST_F(SampleDatabasesTest, BothPacksLoadEveryTable) {
    for (const char* pack : {"database.res", "databaseLMP.res"}) {
        SCOPED_TRACE(pack);
        const bool small = std::string(pack) == "databaseLMP.res";
        // The tables are made anew for each pack. Otherwise the second load would meet the records
        // of the first and the counts would no longer describe one pack.
        PerksDatabase perks;
        SpellsDatabase spells;
        ItemsDatabase items;
        ASSERT_EQ(LoadPerksDatabase(perks, res, pack), 1);
        ASSERT_EQ(LoadSpellsDatabase(spells, res, pack), 1);
        ASSERT_EQ(LoadItemsDatabase(items, res, pack), 1);
        EXPECT_EQ(perks.GetSkillCount(), 11);
        // The perks table is the one whose expected size depends on the pack: 54 in the small pack
        // and 108, twice as many, in the full one.
        EXPECT_EQ(perks.GetPerkCount(), small ? 54 : 108);
        EXPECT_EQ(spells.GetPrototypeCount(), 42);
        EXPECT_EQ(items.Materials().Size(), 4);
    }
    QuestsDatabase quests;
    LeversDatabase levers;
    ASSERT_EQ(LoadQuestsDatabase(quests, res), 1);
    ASSERT_EQ(LoadLeversDatabase(levers, res), 1);
    ASSERT_NE(quests.FindQuest("sample quest"), nullptr);
    // The quest the sample zone's script completes.
    ASSERT_NE(quests.FindQuest("fordwatch"), nullptr);
    EXPECT_EQ(quests.FindQuest("fordwatch")->exp, 40.0f);
    for (const char* b : {"sample_1", "sample_2", "sample_3"})
        EXPECT_NE(quests.FindBriefing(b), nullptr) << b;
    ASSERT_NE(levers.FindLever("lever01"), nullptr);
    EXPECT_EQ(levers.FindLever("lever01")->approachCount, 2u);
    // Loading can succeed and still print complaints, so an empty console is checked besides the
    // return values.
    EXPECT_TRUE(ConsoleLines().empty()) << "the sample data is clean";
}

TEST_F(SampleDatabasesTest, ItemsTheRestOfTheProgramNames) {
    ItemsDatabase items;
    ASSERT_EQ(LoadItemsDatabase(items, res, "database.res"), 1);
    // The sample units name these; item texts are lower-cased before lookup.
    for (const char* weapon : {"short sword", "hunting bow"})
        EXPECT_NE(items.FindWeaponPrototype(weapon), nullptr) << weapon;
    EXPECT_NE(items.FindArmorPrototype("leather jacket"), nullptr);
    for (const char* quick : {"potion", "wand", "scroll", "spell container"})
        EXPECT_NE(items.FindQuickItemPrototype(quick), nullptr) << quick;
    EXPECT_EQ(items.FindQuickItemPrototype("wand")->subtype, 5);
    EXPECT_NE(items.FindQuestItemPrototype("old key"), nullptr);
    for (const char* loot : {"material", "instruction weapon", "instruction armor", "instruction quick item",
                             "prototype", "rune"})
        EXPECT_NE(items.FindLootPrototype(loot), nullptr) << loot;
    // The stored number of a material must equal its position in the table, so that either can be
    // used to find it. Reordering the sample materials without renumbering them fails here.
    for (int i = 0; i < items.Materials().Size(); ++i)
        EXPECT_EQ(items.Materials().At(i)->number, i);
}

TEST_F(SampleDatabasesTest, SpellsComposeFromEveryPrototypeAndTheScroll) {
    // The spell manager is given no database of its own and works from the process-wide tables, so
    // the spells are loaded there and not into a local object.
    ASSERT_EQ(LoadSpellsDatabase(GetSpellsDatabase(), res, "database.res"), 1);
    ItemsDatabase items;
    ASSERT_EQ(LoadItemsDatabase(items, res, "database.res"), 1);
    const SpellsDatabase& spells = GetSpellsDatabase();
    EXPECT_EQ(spells.GetSpellPrototypeByIndex(39)->identifier, "campfire");
    std::string types;
    // Collects the first letter of each rune code, its type. The loop below then asks for at least
    // one rune of each of the eight letters, whatever their order.
    for (int i = 0; i < spells.GetRuneCount(); ++i)
        types += spells.GetSpellRuneByIndex(i)->code[0];
    for (char t : std::string("adefimrt"))
        EXPECT_NE(types.find(t), std::string::npos) << "a rune of type " << t;

    CSpellManager manager;
    manager.Init();
    for (int i = 0; i < spells.GetPrototypeCount(); ++i) {
        const std::string id = spells.GetSpellPrototypeByIndex(i)->identifier;
        // For "campfire" this builds "campfire{ra;ea}". Runes that are unknown or not permitted
        // are dropped without failing the construction, so the count of 2 below is what proves
        // that both were accepted.
        CSpell* spell = manager.CreateSpell(id + "{ra;ea}");
        ASSERT_NE(spell, nullptr) << id;
        // The lookup goes by identifier, so two prototypes sharing one identifier would make the
        // index differ for one of them.
        EXPECT_EQ(spell->GetPrototypeIndex(), i);
        EXPECT_EQ(spell->GetRuneCount(), 2);
    }
    // The scroll's own descriptor has to name a prototype and a rune from the same sample set.
    // This ties the items table to the spells table.
    CSpell* scroll = manager.CreateSpell(items.FindQuickItemPrototype("scroll")->spellDescriptor);
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->GetRuneCount(), 1);
    // The manager lets go of its spells while the tables still exist. The tables are then emptied
    // by hand, because the fixture does not do it and they outlive this test.
    manager.Done();
    GetSpellsDatabase().Clear();
}

TEST_F(SampleDatabasesTest, TheSampleQuestFileAddsAQuest) {
    QuestsDatabase quests;
    const auto image = gamedatawriter::SampleQuestFile();
    ASSERT_TRUE(quests.AddQuestFile(image.data(), image.size()));
    ASSERT_NE(quests.FindQuest("sample side quest"), nullptr);
    EXPECT_EQ(quests.FindQuest("sample side quest")->questPlaces, (std::vector<float>{12, 34}));
    EXPECT_NE(quests.FindBriefing("side_3"), nullptr);
}

} // namespace
