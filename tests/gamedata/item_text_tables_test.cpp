/*
 * Fills an item database and a spell database from images built in memory and checks the text
 * lookups that CGameDataTextTables makes over them. SetUp must succeed first, since the tables
 * answer out of the databases it reads. The lookups are tried alone, by table position, and then
 * under a CTextManager, which turns an item's packed id into a name and a label through a text
 * pack. The last test leaves the fixture's databases aside and works on the shared process-wide
 * ones.
 */
#include "gamedata/item_text_tables.h"

#include <gtest/gtest.h>

#include "gamedata/gamedata_fixtures.h"
#include "gamedata/items_database.h"
#include "gamedata/spells_database.h"
#include "writers/items_db_writer.h"
#include "writers/spells_db_writer.h"
#include "writers/text_pack_writer.h"

namespace {

class ItemTextTablesTest : public gamedatatest::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        using namespace itemswriter;
        ItemsFile file;
        Material iron;
        iron.name = "iron";
        Material silver;
        silver.name = "silver";
        // Matches silver's position in the list, which is what the low half of an item id refers
        // to.
        silver.number = 1;
        file.materials = {MaterialRecord(iron), MaterialRecord(silver)};
        Weapon sword;
        sword.name = "long sword";
        file.weapons = {WeaponRecord(sword)};
        Armor helmet;
        helmet.name = "helmet";
        helmet.klass = 0;
        Armor boots;
        boots.name = "boots";
        boots.klass = 5;
        file.armors = {ArmorRecord(helmet), ArmorRecord(boots)};
        QuickItem potion;
        potion.name = "potion";
        // The potion's id has 0 in its low half, which is iron's position, yet its text entry
        // carries no material word. The wand, of material type wood, has one.
        potion.materialType = "None";
        QuickItem wand;
        wand.name = "wand";
        wand.materialType = "wood";
        wand.subtype = 5;
        file.quickItems = {QuickItemRecord(potion), QuickItemRecord(wand)};
        QuestItem key;
        key.name = "key";
        file.questItems = {QuestItemRecord(key)};
        Loot gem;
        gem.name = "gem";
        file.loot = {LootRecord(gem)};
        const auto items = ItemsImage(file);
        ASSERT_TRUE(itemsDb.ReadImage(items.data(), items.size()));

        spellswriter::Prototype fa;
        fa.name = "Fire Arrow";
        fa.identifier = "fa";
        spellswriter::Rune ra;
        ra.name = "Range";
        ra.code = "ra";
        const auto spells = spellswriter::SpellsImage({PrototypeRecord(fa)}, {RuneRecord(ra)});
        ASSERT_TRUE(spellsDb.ReadImage(spells.data(), spells.size()));
    }
    ItemsDatabase itemsDb;
    SpellsDatabase spellsDb;
};

TEST_F(ItemTextTablesTest, AnswersByIndexAndNothingOutsideTheTables) {
    CGameDataTextTables t(itemsDb, spellsDb);
    EXPECT_STREQ(t.GetWeaponName(0), "long sword");
    EXPECT_EQ(t.GetWeaponName(1), nullptr);
    EXPECT_STREQ(t.GetArmourName(1), "boots");
    EXPECT_EQ(t.GetArmourSlot(0), 0);
    EXPECT_EQ(t.GetArmourSlot(1), 5);
    EXPECT_EQ(t.GetArmourSlot(2), -1);
    EXPECT_STREQ(t.GetQuickItemName(1), "wand");
    EXPECT_STREQ(t.GetQuickItemMaterialText(0), "None");
    EXPECT_EQ(t.GetQuickItemMaterialText(2), nullptr);
    EXPECT_EQ(t.GetQuickItemSubtype(1), 5);
    // -1 marks a bad position here and in GetArmourSlot, because 0 is a real slot.
    EXPECT_EQ(t.GetQuickItemSubtype(-1), -1);
    EXPECT_STREQ(t.GetLootName(0), "gem");
    EXPECT_STREQ(t.GetQuestItemName(0), "key");
    EXPECT_EQ(t.GetQuestItemName(1), nullptr);
    EXPECT_STREQ(t.GetMaterialName(1), "silver");
    // 0xFFFF is the largest value that fits in the low half of an item id.
    EXPECT_EQ(t.GetMaterialName(0xFFFF), nullptr);
    EXPECT_STREQ(t.GetModifierName(0), "Range");
    EXPECT_EQ(t.GetModifierName(1), nullptr);
    EXPECT_STREQ(t.GetSpellName(0), "fa") << "spell texts are filed under the identifier";
    EXPECT_EQ(t.GetSpellName(1), nullptr);
}

TEST_F(ItemTextTablesTest, ItemTextsComeOutOfTheTextTable) {
    textwriter::TextPackWriter texts;
    // The key is the kind, the item name with spaces turned into underscores, and the material, so
    // "long sword" in silver is filed under long_sword silver. The text before the first line
    // break is the name expected below.
    texts.AddEntry("weapon long_sword silver", "Silver Sword\r\nShiny.\r\n##");
    texts.AddEntry("qitem potion", "Healing Potion\r\nRed.\r\n##");
    texts.AddEntry("spell fa", "Fire Arrow\r\n##");
    texts.AddEntry("qitem wand silver", "Silver Wand\r\n##");
    texts.AddString("item_weapon", "Weapon");
    // No string is added for item_wand, so the wand's case expects the key itself as its label.
    texts.AddString("item_potion", "Potion");
    const std::string pack = dir_.file("texts.res");
    texts.WriteFile(pack);
    CGameDataTextTables tables(itemsDb, spellsDb);
    CTextManager manager(nullptr, &tables);
    ASSERT_EQ(manager.AddPack(pack.c_str()), 1);

    struct Case {
        CItemTextFacts item;
        const char* name;
        const char* label;
    };
    CItemTextFacts sword;
    sword.kindCode = CItemTextFacts::kWeapon;
    // The table position sits above the low 16 bits and the material position within them. Since
    // << binds tighter than |, the value is 1: weapon 0 in material 1, silver.
    sword.id = 0 << 16 | 1;
    CItemTextFacts potion;
    potion.kindCode = CItemTextFacts::kQuickItem;
    potion.id = 0 << 16;
    CItemTextFacts wand;
    wand.kindCode = CItemTextFacts::kQuickItem;
    wand.id = 1 << 16 | 1;
    wand.hasSpell = true;
    // Spell 0 has the identifier fa, so its text is the entry "spell fa", and its name follows the
    // item's after a colon.
    wand.spellId = 0;
    const Case cases[] = {
        {sword, "Silver Sword", "Weapon"},
        {potion, "Healing Potion", "Potion"},
        {wand, "Silver Wand: Fire Arrow", "item_wand"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name, description, label;
        manager.FormatItemDescription(c.item, name, description, label);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(label, c.label);
    }
}

TEST_F(ItemTextTablesTest, TheProcessWideTablesReadTheProcessWideDatabases) {
    // Taken before the database is emptied and refilled: the same reference must then answer from
    // the new contents.
    const IItemTextTables& t = GetGameDataTextTables();
    EXPECT_EQ(&t, &GetGameDataTextTables());
    GetItemsDatabase().Clear();
    EXPECT_EQ(t.GetWeaponName(0), nullptr);
    using namespace itemswriter;
    ItemsFile file;
    Weapon axe;
    axe.name = "axe";
    file.weapons = {WeaponRecord(axe)};
    const auto image = ItemsImage(file);
    ASSERT_TRUE(GetItemsDatabase().ReadImage(image.data(), image.size()));
    EXPECT_STREQ(t.GetWeaponName(0), "axe");
    // The database outlives this test, so the axe must not be left for later tests in the same
    // process.
    GetItemsDatabase().Clear();
}

} // namespace
