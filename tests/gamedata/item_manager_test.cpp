/*
 * Checks how the item manager turns a request into a finished item: from a text such as
 * "sword.iron [fa]", from a kind with table positions, from a spell descriptor, or step by step
 * through a CItemConstructor. The expected numbers come from the small item and spell tables that
 * the fixtures provide, so a changed fixture record changes the rows here. Failures are watched
 * through the returned null, the console text and FatalText, which must stay empty because a bad
 * request may not end the program. Several tests also look at reference counts, pools and
 * registered instances, to show that failed work leaves nothing behind.
 */
#include "gamedata/item_manager.h"

#include <memory>

#include <gtest/gtest.h>

#include "gamedata/item_fixtures.h"
#include "gamedata/spell.h"

namespace {

using namespace gamedatatest;

class ItemManagerTest : public ItemTest {};

TEST_F(ItemManagerTest, MakesOneClassPerKindCode) {
    struct Case {
        int kind;
        const char* className;
        int classCode;
    };
    const Case cases[] = {
        {kItemKindWeapon, "CItemWeapon", 17}, {kItemKindArmor, "CItemArmor", 18},
        {kItemKindQuick, "CItemQuick", 19},   {kItemKindLoot, "CItemLoot", 21},
        {kItemKindSpell, "CItemSpell", 22},   {kItemKindQuest, "CItemQuest", 20},
    };
    for (const Case& c : cases) {
        // The unique_ptr deletes each object itself, so CreateInstant is used here as a plain
        // factory whose result belongs to the caller.
        std::unique_ptr<CBaseObject> object(Items().CreateInstant(c.kind));
        ASSERT_NE(object, nullptr) << c.kind;
        EXPECT_STREQ(object->GetClassName(), c.className);
        EXPECT_EQ(object->GetClassCode(), c.classCode);
        EXPECT_EQ(object->GetType(), c.kind) << "the type code holds the kind code";
        // The downcast is unchecked and relies on each listed kind giving a class derived from
        // CItem. Before a prototype is applied an item holds one piece, condition -1 and no spell.
        auto* item = static_cast<CItem*>(object.get());
        EXPECT_EQ(item->count, 1);
        EXPECT_EQ(item->condition, -1.0f);
        EXPECT_EQ(item->GetSpell(), nullptr);
    }
    // A code that is no item kind gives null, not some default class, so callers have to test the
    // result.
    for (int kind : {0x3003, 0x300A, 0, -1})
        EXPECT_EQ(Items().CreateInstant(kind), nullptr) << kind;
    EXPECT_STREQ(Items().GetClassName(), "CItemManager");
    EXPECT_EQ(Items().GetClassCode(), 47);
    EXPECT_STREQ(Items().GetResourceName(), "items");
}

TEST_F(ItemManagerTest, SplitsCreationTexts) {
    struct Case {
        const char* text;
        std::vector<std::string> fields;
        const char* bracket;
    };
    // Fields are split at dots, trimmed and put in lower case, and an empty field between two dots
    // is kept: "a..b" gives three fields, and an empty text still gives one. The bracket part
    // reaches from the first opening to the last closing bracket, which is why "[a] [b]" yields
    // "a] [b", while doubled outer brackets are both stripped.
    const Case cases[] = {
        {"Sword.IRON", {"sword", "iron"}, ""},
        {"  long sword . iron  [ fa{ra} ] ", {"long sword", "iron"}, "fa{ra}"},
        {"material.iron [[12]]", {"material", "iron"}, "12"},
        {"potion", {"potion"}, ""},
        {"a..b", {"a", "", "b"}, ""},
        {"", {""}, ""},
        {"spell container[fa]", {"spell container"}, "fa"},
        {"x [a] [b]", {"x"}, "a] [b"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> fields;
        // Starting with junk shows that a text without brackets empties the output and doesn't
        // just leave it alone.
        std::string bracket = "junk";
        SplitItemText(c.text, fields, bracket);
        EXPECT_EQ(fields, c.fields) << c.text;
        EXPECT_EQ(bracket, c.bracket) << c.text;
    }
}

TEST_F(ItemManagerTest, CreatesItemsFromTexts) {
    struct Case {
        const char* text;
        int kind;
        std::uint32_t id;
        std::int32_t count;
        const char* spellPrototype; // null: no spell
    };
    // An item id holds the prototype's table position in the upper 16 bits and the material's in
    // the lower 16. Crossbow is weapon 1 and steel is material 3, so "crossbow.steel" becomes
    // 0x00010003. The meaning of the bracket depends on the kind: a count for a material, a spell
    // for a wand. The scroll has a spell without any bracket, so it comes from its prototype.
    const Case cases[] = {
        {"SWORD.Iron", kItemKindWeapon, 0x00000000, 1, nullptr},
        {" crossbow . steel ", kItemKindWeapon, 0x00010003, 1, nullptr},
        {"helmet.bronze", kItemKindArmor, 0x00000001, 1, nullptr},
        {"potion", kItemKindQuick, 0x00000000, 1, nullptr},
        {"potion.iron", kItemKindQuick, 0x00000000, 1, nullptr}, // a material for a potion counts
        {"wand.oak [he]", kItemKindQuick, 0x00010002, 1, "he"},
        {"scroll", kItemKindQuick, 0x00020000, 1, "fa"},
        {"amulet", kItemKindQuest, 0x00000000, 1, nullptr},
        {"material.bronze [12]", kItemKindLoot, 0x00000001, 12, nullptr},
        {"gem", kItemKindLoot, 0x00060000, 1, nullptr},
        {"Spell Container [he{au}]", kItemKindSpell, 0x00030000, 1, "he"},
        {"potion [zz{}]", kItemKindQuick, 0x00000000, 1, nullptr}, // the spell fails quietly
    };
    for (const Case& c : cases) {
        CItem* item = Items().CreateItem(c.text);
        ASSERT_NE(item, nullptr) << c.text;
        EXPECT_EQ(item->GetType(), c.kind) << c.text;
        EXPECT_EQ(item->itemId, c.id) << c.text;
        EXPECT_EQ(item->count, c.count) << c.text;
        EXPECT_EQ(item->GetRefCount(), 0) << c.text << ": the caller takes it over";
        EXPECT_EQ(item->GetOwner(), &Items()) << c.text;
        if (c.spellPrototype) {
            // This must be an ASSERT, because the next check dereferences the spell.
            ASSERT_NE(item->GetSpell(), nullptr) << c.text;
            EXPECT_EQ(item->GetSpell()->GetPrototype(),
                      GetSpellsDatabase().FindSpellPrototype(c.spellPrototype));
        } else {
            EXPECT_EQ(item->GetSpell(), nullptr) << c.text;
        }
    }
    // The console is not cleared inside the loop, so this one check covers every row, including
    // the potion whose spell could not be made.
    EXPECT_FALSE(ConsoleHas("Can't create item") || ConsoleHas("Can't find prototype")) << "none of these fails";
}

TEST_F(ItemManagerTest, CombinesPrototypeAndMaterial) {
    auto* sword = static_cast<CItemWeapon*>(Items().CreateItem("sword.iron"));
    ASSERT_NE(sword, nullptr);
    EXPECT_EQ(sword->value, 20.0f) << "4 x 2.5 + 10";
    EXPECT_EQ(sword->weight, 3.0f);
    EXPECT_EQ(sword->condition, 100.0f);
    EXPECT_EQ(sword->maxCondition, 100.0f);
    EXPECT_EQ(sword->magicEnergy, 8.0f);
    EXPECT_EQ(sword->maxMagicEnergy, 8.0f);
    EXPECT_EQ(sword->magicLevel, 3);
    EXPECT_EQ(sword->rechargeRate, 0.001f);
    EXPECT_EQ(sword->minDamage, 4.5f);
    EXPECT_EQ(sword->damageSpread, 6.0f);
    EXPECT_EQ(sword->reach, 1.5f);
    EXPECT_EQ(sword->hitValue, 0);

    // The same sword costs 20 without a spell, and the spell's 7 is added on top, giving 27.
    CItem* enchanted = Items().CreateItem("sword.iron [fa]");
    ASSERT_NE(enchanted, nullptr);
    EXPECT_EQ(enchanted->value, 27.0f) << "with the spell's value 7";

    auto* helmet = static_cast<CItemArmor*>(Items().CreateItem("helmet.iron"));
    ASSERT_NE(helmet, nullptr);
    EXPECT_EQ(helmet->protection1, (std::array<float, 7>{2, 8, 6, 8, 10, 12, 14}));
    EXPECT_EQ(helmet->protection2, (std::array<float, 7>{7, 12, 5, 4, 3, 2, 1}));
    EXPECT_EQ(helmet->flags1, 0x11) << "the combined flags reach the item";
    EXPECT_EQ(helmet->flags2, 0x12);
    EXPECT_EQ(helmet->value, 25.0f);

    CItem* scroll = Items().CreateItem("scroll");
    ASSERT_NE(scroll, nullptr);
    // The scroll's spell is "fa" with value 7. If creation added it as it does for the sword, the
    // result would be 37 instead of the prototype's own 30.
    EXPECT_EQ(scroll->value, 30.0f) << "a scroll's value already counts its spell";
    ASSERT_NE(scroll->GetSpell(), nullptr);
    EXPECT_EQ(scroll->GetSpell()->GetRuneCount(), 1);

    auto* potion = static_cast<CItemQuick*>(Items().CreateItem("potion"));
    EXPECT_EQ(potion->quickValue, 7);
    auto* amulet = static_cast<CItemQuest*>(Items().CreateItem("amulet"));
    EXPECT_EQ(amulet->questParameter, 42);
    // The bracket number goes to the count, while index holds the material's table position, 3 for
    // steel. Mixing the two up would give index 2 here.
    auto* material = static_cast<CItemLoot*>(Items().CreateItem("material.steel [2]"));
    EXPECT_EQ(material->lootKind, 1);
    EXPECT_EQ(material->index, 3) << "the material's number";
}

TEST_F(ItemManagerTest, InstructionsFindTheRecordTheyTeach) {
    struct Case {
        const char* text;
        std::int32_t type, index;
    };
    // The prototype's instruction type picks the table in which the second field is looked up: 0
    // weapons, 1 armours, 2 quick items, 3 spell prototypes, 4 runes. "crossbow" is the second
    // weapon, hence index 1. A name that isn't found gives index -1, yet the item is still made.
    // Type 9 has no table, and its index is 0.
    const Case cases[] = {
        {"instruction weapon.crossbow", 0, 1},
        {"instruction weapon.nothing", 0, -1},
        {"instruction armor.boots", 1, 1},
        {"instruction quick item.scroll", 2, 2},
        {"prototype.he", 3, 1},
        {"prototype.heal", 3, -1}, // by identifier, not by name
        {"rune.au", 4, 1},
        {"rune.zz", 4, -1},
        {"odd instruction.x", 9, 0},
        {"instruction weapon", 0, 0}, // no second field: the prototype's index
    };
    for (const Case& c : cases) {
        // dynamic_cast returns null both for a failed creation and for an item of another class,
        // so the ASSERT below catches either.
        auto* loot = dynamic_cast<CItemLoot*>(Items().CreateItem(c.text));
        ASSERT_NE(loot, nullptr) << c.text;
        EXPECT_EQ(loot->lootKind, CItemLoot::kInstruction) << c.text;
        EXPECT_EQ(loot->instructionType, c.type) << c.text;
        EXPECT_EQ(loot->index, c.index) << c.text;
    }
}

TEST_F(ItemManagerTest, BadTextsGiveNoneWithALineAndNeverEndTheProgram) {
    struct Case {
        const char* text;
        const char* line; // null: no line
    };
    // Creation can fail at three points. An unknown first field stops at the prototype lookup with
    // its own line. A weapon or armour with a missing or unknown material gets past the lookup but
    // fails in the build. A spell container without a usable spell fails without either line.
    const Case cases[] = {
        {"nothing.iron", "Can't find prototype for item \"nothing\"."},
        {"", "Can't find prototype for item \"\"."},
        {"sword", "Can't create item \"sword\".\nCheck shape and material names"},
        {"sword.paper", "Can't create item \"sword.paper\".\nCheck shape and material names"},
        {"helmet", "Can't create item \"helmet\".\nCheck shape and material names"},
        {"spell container [zz]", nullptr},
        {"spell container", nullptr},
    };
    for (const Case& c : cases) {
        ClearConsole();
        // The pointer starts as a non-null dummy that is never dereferenced, so a null afterwards
        // can only have been stored by the call.
        CItem* item = reinterpret_cast<CItem*>(1);
        const std::string fatal = FatalText([&] { item = Items().CreateItem(c.text); });
        EXPECT_EQ(fatal, "") << c.text;
        EXPECT_EQ(item, nullptr) << c.text;
        if (c.line) {
            EXPECT_TRUE(ConsoleHas(c.line)) << c.text;
        } else {
            EXPECT_FALSE(ConsoleHas("Can't create item") || ConsoleHas("Can't find prototype")) << c.text;
        }
    }
    EXPECT_EQ(Items().GetInstantCount(), 0) << "failed constructions leave nothing registered";
    int liveSpells = 0;
    CInstantIterator it;
    // First has to be given the manager before Next can walk on. Only objects with the spell's
    // type code are counted, and none may be left alive after the failed constructions above.
    for (CBaseObject* o = it.First(&Spells()); o; o = it.Next())
        liveSpells += o->GetType() == kSpellKindCode ? 1 : 0;
    EXPECT_EQ(liveSpells, 0) << "spells of failed constructions go back to the pool";
}

TEST_F(ItemManagerTest, MaterialCountsAreClampedDecimals) {
    struct Case {
        const char* bracket;
        std::int32_t count;
        bool logged;
    };
    // The count is read as a decimal prefix and then held between 1 and 1000000, with a console
    // line only when the clamp changed it. "0x10" stops at the x, reads 0 and is raised to 1 with
    // a line; "3.7" stops at the dot and gives 3 silently. A number too long for the type ends at
    // the upper limit.
    const Case cases[] = {
        {"12", 12, false},
        {" 7 ", 7, false},
        {"+5", 5, false},
        {"0", 1, true},
        {"-5", 1, true},
        {"abc", 1, true},
        {"1000000", 1000000, false},
        {"1000001", 1000000, true},
        {"99999999999999999999", 1000000, true},
        {"0x10", 1, true},
        {"3.7", 3, false},
    };
    for (const Case& c : cases) {
        ClearConsole();
        CItem* item = Items().CreateItem(std::string("material.iron [") + c.bracket + "]");
        ASSERT_NE(item, nullptr) << c.bracket;
        EXPECT_EQ(item->count, c.count) << c.bracket;
        EXPECT_EQ(ConsoleHas("Item count"), c.logged) << c.bracket;
    }
}

TEST_F(ItemManagerTest, CreatesFromPositions) {
    struct Case {
        int kind, prototype, material;
        bool made;
        std::uint32_t id;
    };
    // Prototypes 0xFFFF and 0x1FFFF, whose low 16 bits are all set, both select position 0. Only
    // weapons and armours keep the material in the id: quick item 3 with material 2 still gets
    // 0x00030000. A spell item can be made this way without a spell, whereas the text "spell
    // container" alone gives null.
    const Case cases[] = {
        {kItemKindWeapon, 1, 3, true, 0x00010003},
        {kItemKindWeapon, 0xFFFF, 1, true, 0x00000001}, // 0xFFFF counts as 0
        {kItemKindWeapon, 0x1FFFF, 1, true, 0x00000001},
        {kItemKindWeapon, 4, 1, false, 0}, // prototype outside
        {kItemKindWeapon, 0, 4, false, 0}, // material outside: the build fails
        {kItemKindArmor, 2, 0, true, 0x00020000},
        {kItemKindQuick, 3, 2, true, 0x00030000}, // no material for the four others
        {kItemKindSpell, 3, 0, true, 0x00030000},
        {kItemKindLoot, 6, 0, true, 0x00060000},
        {kItemKindQuest, 0, 0, true, 0},
        {kItemKindQuest, 1, 0, false, 0},
        {0x3003, 0, 0, false, 0},
        {kItemKindLoot, -5, 0, false, 0},
    };
    for (const Case& c : cases) {
        CItem* item = nullptr;
        EXPECT_EQ(FatalText([&] { item = Items().CreateItemByIndex(c.kind, c.prototype, c.material, -1); }),
                  "");
        EXPECT_EQ(item != nullptr, c.made) << c.kind << " " << c.prototype << " " << c.material;
        if (item) {
            EXPECT_EQ(item->itemId, c.id) << c.kind << " " << c.prototype;
        }
    }
    // A key other than -1 is taken as the item's own key and must be free, so the second request
    // with 500 fails although its prototype is valid.
    CItem* keyed = Items().CreateItemByIndex(kItemKindLoot, 6, 0, 500);
    ASSERT_NE(keyed, nullptr);
    EXPECT_EQ(keyed->GetKey(), 500);
    EXPECT_EQ(Items().CreateItemByIndex(kItemKindLoot, 6, 0, 500), nullptr) << "a key in use";
}

TEST_F(ItemManagerTest, SpellItemsFromDescriptors) {
    CItem* item = Items().CreateSpellItem("he{au}", &Spells());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetType(), kItemKindSpell);
    ASSERT_NE(item->GetSpell(), nullptr);
    // The container itself is worth 1 and the spell 31, which is 30 for "he" plus 1 for the rune
    // "au".
    EXPECT_EQ(item->value, 1.0f + 31.0f);
    EXPECT_EQ(Items().CreateSpellItem("zz", &Spells()), nullptr);
    EXPECT_EQ(Items().CreateSpellItem("he", nullptr), nullptr);

    // Without a "spell container" prototype no spell item can be made.
    itemswriter::ItemsFile file;
    itemswriter::QuickItem potion;
    potion.name = "potion";
    file.quickItems = {itemswriter::QuickItemRecord(potion)};
    const auto image = itemswriter::ItemsImage(file);
    // Reading the new image replaces the tables the earlier checks depend on, so this part has to
    // stay at the end of the test. Only the potion is left, and the lookup of "spell container"
    // finds nothing.
    ASSERT_TRUE(GetItemsDatabase().ReadImage(image.data(), image.size()));
    ClearConsole();
    EXPECT_EQ(FatalText([&] { EXPECT_EQ(Items().CreateSpellItem("he", &Spells()), nullptr); }), "");
    EXPECT_TRUE(ConsoleHas("spell container"));
    EXPECT_EQ(FatalText([&] { EXPECT_EQ(Items().CreateItem("spell container [he]"), nullptr); }), "");
}

TEST_F(ItemManagerTest, TextCreationLeavesTheOwnersConstructionOpen) {
    CItemConstructor& camp = owner_->constructor;
    // The owner's constructor is put into the middle of a construction on purpose. If creation by
    // text or by position worked through this same constructor, the open item would be lost or
    // replaced.
    camp.SetManager(&Items());
    ASSERT_EQ(camp.BeginCreateItem(kItemKindQuick, -1), 1);
    camp.SetPrototype(GetItemsDatabase().FindQuickItemPrototype("potion"));
    CItem* open = camp.GetItem();
    ASSERT_TRUE(camp.IsOpen());
    // While the construction is open the constructor holds one reference. Finishing gives it up
    // without destroying the item, so the caller receives it with a count of 0.
    EXPECT_EQ(open->GetRefCount(), 1);

    ASSERT_NE(Items().CreateItem("sword.iron"), nullptr);
    ASSERT_NE(Items().CreateItemByIndex(kItemKindLoot, 6, 0, -1), nullptr);
    EXPECT_TRUE(camp.IsOpen());
    EXPECT_EQ(camp.GetItem(), open);
    EXPECT_EQ(camp.GetManager(), &Items());

    CItem* finished = camp.FinishCreateItem();
    EXPECT_EQ(finished, open);
    EXPECT_FALSE(camp.IsOpen());
    EXPECT_EQ(finished->GetRefCount(), 0);
    EXPECT_EQ(camp.GetCount(), 0);
    // Unsetting the manager gives back the reference that the constructor holds on it.
    camp.SetManager(nullptr);
}

TEST_F(ItemManagerTest, ConstructorBeginsFinishesAndCancels) {
    CItemConstructor c;
    EXPECT_EQ(FatalText([&] { EXPECT_EQ(c.BeginCreateItem(kItemKindWeapon, -1), 0); }), "") << "no manager";
    EXPECT_TRUE(ConsoleHas("CItemConstructor::BeginCreateItem."));
    EXPECT_EQ(c.FinishCreateItem(), nullptr) << "nothing open";

    c.SetManager(&Items());
    // Taken after SetManager, so this number already includes the constructor's own reference. The
    // final checks expect it unchanged by the constructions and one lower once the manager is
    // unset.
    const std::int32_t managerRefs = Items().GetRefCount();
    EXPECT_EQ(c.BeginCreateItem(0x3003, -1), 0) << "not an item kind";
    EXPECT_FALSE(c.IsOpen());

    ASSERT_EQ(c.BeginCreateItem(kItemKindWeapon, -1), 1);
    EXPECT_EQ(c.GetCount(), 1);
    EXPECT_TRUE(c.GetFlags() & CItemConstructor::kOpenFlag);
    c.SetPrototype(GetItemsDatabase().FindWeaponPrototype("sword"));
    c.SetMaterial(nullptr);
    // A failed finish also closes the construction and returns the item to its pool, so the next
    // Begin needs no cancel first.
    EXPECT_EQ(c.FinishCreateItem(), nullptr) << "a weapon needs a material";
    EXPECT_FALSE(c.IsOpen());
    EXPECT_EQ(Items().GetPooledCount(kItemKindWeapon), 1) << "the failed item went back to the pool";

    ASSERT_EQ(c.BeginCreateItem(kItemKindWeapon, -1), 1);
    // The prototype belongs to the armour table while the open item is a weapon. Both prototype
    // and material are set, so only the mismatch of tables can make the finish fail.
    c.SetPrototype(GetItemsDatabase().FindArmorPrototype("helmet"));
    c.SetMaterial(GetItemsDatabase().FindMaterial("iron"));
    EXPECT_EQ(c.FinishCreateItem(), nullptr) << "a prototype of another table";

    ASSERT_EQ(c.BeginCreateItem(kItemKindArmor, -1), 1);
    EXPECT_EQ(c.CancelCreateItem(), 1);
    EXPECT_EQ(c.GetItem(), nullptr);
    EXPECT_FALSE(c.IsOpen());

    ASSERT_EQ(c.BeginCreateItem(kItemKindLoot, -1), 1);
    c.SetPrototype(GetItemsDatabase().FindLootPrototype("gem"));
    c.SetCount(6);
    CItem* gem = c.FinishCreateItem();
    ASSERT_NE(gem, nullptr);
    EXPECT_EQ(gem->count, 6);
    EXPECT_EQ(Items().GetRefCount(), managerRefs);
    c.SetManager(nullptr);
    EXPECT_EQ(Items().GetRefCount(), managerRefs - 1);
}

TEST_F(ItemManagerTest, NameListsInTableOrder) {
    std::vector<std::string> names;
    // The same vector is passed to each call and compared as a whole, so every list must replace
    // the old contents. The order matters because a name's place is its number in item ids: steel
    // is 3, and "spell container" is quick item 3.
    CItemManager::GetMaterialNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"iron", "bronze", "oak", "steel"}));
    CItemManager::GetWeaponNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"sword", "crossbow", "oddity", "bow"}));
    CItemManager::GetArmorNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"helmet", "boots", "odd armor"}));
    CItemManager::GetQuickItemNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"potion", "wand", "scroll", "spell container"}));
}

} // namespace
