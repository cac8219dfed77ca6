/*
 * Builds item archives in memory, has ItemsDatabase read them, and checks what can then be found
 * by name and by position. A successful ReadImage replaces the tables and tells the listeners
 * before and after; a refused one must leave the tables alone and announce nothing. The loading
 * test goes one layer up, through a pack on disk, where a failure ends in a fatal message instead
 * of a false result. Console output is checked too, since a repaired or refused file is reported
 * there.
 */
#include "gamedata/items_database.h"

#include <gtest/gtest.h>

#include "gamedata/gamedata_fixtures.h"
#include "writers/items_db_writer.h"

namespace {

using namespace itemswriter;

class ItemsDatabaseTest : public gamedatatest::GameDataTest {
protected:
    // The number should equal the record's place in the file's material list, or reading reports
    // it on the console. The texture word is the first two letters of the name, so "iron" gives
    // "ir".
    static Material Mat(const std::string& name, std::int32_t number) {
        Material m;
        m.name = name;
        m.materialType = "metal";
        m.textureWord = name.substr(0, 2);
        m.number = number;
        return m;
    }
    // The reach doubles as a mark that tells two weapons of the same name apart. The skill bonus
    // stays unset, so the record is written without that field.
    static Weapon Sword(const std::string& name, float reach) {
        Weapon w;
        w.name = name;
        w.klass = 0;
        w.materialType = "metal";
        w.reach = reach;
        return w;
    }
    // The test framework builds a new fixture object for each test, so every test starts with
    // empty tables.
    ItemsDatabase db;
};

TEST_F(ItemsDatabaseTest, ReadsEveryFieldOfTheSixTables) {
    ItemsFile file;
    Material iron = Mat("iron", 0);
    iron.valuePerUnit = 2.5f;
    iron.weightFactor = 1.25f;
    iron.magicEnergyBonus = 3;
    iron.magicLevelBonus = 4;
    iron.durabilityFactor = 1.5f;
    iron.damageFactor = 1.75f;
    // Seven different values in rising order, so that a shifted or reordered read shows up in the
    // comparison.
    iron.protectionFactors = {1, 2, 3, 4, 5, 6, 7};
    iron.protectionFlags = 0x40;
    iron.traderMask = 5;
    file.materials = {MaterialRecord(iron), MaterialRecord(Mat("steel", 1))};

    Weapon sword = Sword("sword", 1.5f);
    sword.secondText = "blade";
    sword.modelNumber = 12;
    sword.modelVariant = 2;
    sword.baseValue = 100;
    sword.weight = 3;
    sword.magicEnergy = 20;
    sword.magicLevel = 2;
    sword.durability = 50;
    // Read as a signed 32-bit number this would be -16; the check below makes sure it stays a
    // large positive amount.
    sword.materialAmount = 0xFFFFFFF0u;
    sword.traderMask = 3;
    sword.subtype = 7;
    // The non-zero last byte shows that the read reaches the eighth entry.
    sword.skillBonus = std::array<std::uint8_t, 8>{4, 5, 0, 0, 0, 0, 0, 9};
    sword.attackBonus = 0.5f;
    sword.defenceBonus = 0.25f;
    sword.minDamage = 10;
    sword.damageSpread = 5;
    sword.damageFactors = {0, 1, 0, 0, 0, 0, 0};
    file.weapons = {WeaponRecord(sword)};

    Armor helmet;
    helmet.name = "helmet";
    helmet.klass = 0;
    helmet.protection1 = {1.5f, {1, 2, 3, 4, 5, 6, 7}, 0x11};
    // Runs opposite to protection1, so swapping the two blocks would be noticed: values[6] of the
    // first and values[0] of the second are both 7, while the multipliers and flags differ.
    helmet.protection2 = {0.5f, {7, 6, 5, 4, 3, 2, 1}, 0x22};
    helmet.woundDisplay = 0;
    helmet.textureOrder = 9;
    file.armors = {ArmorRecord(helmet)};

    QuickItem scroll;
    scroll.name = "scroll";
    scroll.materialType = "none";
    scroll.subtype = QuickItemPrototype::kSubtypeScroll;
    scroll.quickValue = 3;
    scroll.spellDescriptor = "fa{ra}";
    scroll.skillBonus = {1, 2, 3};
    file.quickItems = {QuickItemRecord(scroll)};

    QuestItem key;
    key.name = "key";
    key.useParameter = 77;
    // The empty middle text must keep its place; dropping it would move "three" to position 1.
    key.texts = {"one", "", "three"};
    file.questItems = {QuestItemRecord(key)};

    Loot instr;
    instr.name = "instruction weapon";
    instr.lootKind = 2;
    instr.instructionShape = 0;
    instr.index = 0;
    file.loot = {LootRecord(instr)};

    const auto image = ItemsImage(file);
    ASSERT_TRUE(db.ReadImage(image.data(), image.size()));

    const ItemMaterial* m = db.FindMaterial("iron");
    // An assertion that ends the test, since the following checks read through the pointer.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->materialType, "metal");
    EXPECT_EQ(m->textureWord, "ir");
    EXPECT_FLOAT_EQ(m->valuePerUnit, 2.5f);
    EXPECT_FLOAT_EQ(m->weightFactor, 1.25f);
    EXPECT_FLOAT_EQ(m->magicEnergyBonus, 3);
    EXPECT_EQ(m->magicLevelBonus, 4);
    EXPECT_FLOAT_EQ(m->durabilityFactor, 1.5f);
    EXPECT_FLOAT_EQ(m->damageFactor, 1.75f);
    // The outer parentheses are needed: the preprocessor would otherwise take the commas inside
    // the braces as separators between macro arguments.
    EXPECT_EQ(m->protectionFactors, (std::array<float, 7>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(m->protectionFlags, 0x40);
    EXPECT_EQ(m->traderMask, 5);

    const WeaponPrototype* w = db.FindWeaponPrototype("sword");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetKindCode(), kItemKindWeapon);
    EXPECT_EQ(w->secondText, "blade");
    EXPECT_EQ(w->materialType, "metal");
    EXPECT_EQ(w->modelNumber, 12);
    EXPECT_EQ(w->modelVariant, 2);
    EXPECT_FLOAT_EQ(w->baseValue, 100);
    EXPECT_FLOAT_EQ(w->weight, 3);
    EXPECT_FLOAT_EQ(w->magicEnergy, 20);
    EXPECT_EQ(w->magicLevel, 2);
    EXPECT_FLOAT_EQ(w->durability, 50);
    EXPECT_EQ(w->materialAmount, 0xFFFFFFF0u) << "read as unsigned";
    EXPECT_EQ(w->traderMask, 3);
    EXPECT_EQ(w->subtype, 7);
    EXPECT_EQ(w->skillBonus, (std::array<std::uint8_t, 8>{4, 5, 0, 0, 0, 0, 0, 9}));
    EXPECT_FLOAT_EQ(w->attackBonus, 0.5f);
    EXPECT_FLOAT_EQ(w->defenceBonus, 0.25f);
    EXPECT_FLOAT_EQ(w->reach, 1.5f);
    EXPECT_FLOAT_EQ(w->minDamage, 10);
    EXPECT_FLOAT_EQ(w->damageSpread, 5);
    EXPECT_EQ(w->damageFactors[1], 1.0f);

    const ArmorPrototype* a = db.FindArmorPrototype("helmet");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetKindCode(), kItemKindArmor);
    EXPECT_FLOAT_EQ(a->protection1.multiplier, 1.5f);
    EXPECT_FLOAT_EQ(a->protection1.values[6], 7);
    EXPECT_EQ(a->protection1.flags, 0x11);
    EXPECT_FLOAT_EQ(a->protection2.multiplier, 0.5f);
    EXPECT_FLOAT_EQ(a->protection2.values[0], 7);
    EXPECT_EQ(a->protection2.flags, 0x22);
    EXPECT_EQ(a->woundDisplay, 0);
    EXPECT_EQ(a->textureOrder, 9);

    const QuickItemPrototype* q = db.FindQuickItemPrototype("scroll");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->GetKindCode(), kItemKindQuick);
    // The plain number pins the value of kSubtypeScroll, which was used to write the record.
    EXPECT_EQ(q->subtype, 8);
    EXPECT_EQ(q->quickValue, 3);
    EXPECT_EQ(q->spellDescriptor, "fa{ra}");
    EXPECT_EQ(q->skillBonus, (std::array<std::uint8_t, 3>{1, 2, 3}));

    const QuestItemPrototype* k = db.FindQuestItemPrototype("key");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->GetKindCode(), kItemKindQuest);
    EXPECT_EQ(k->useParameter, 77);
    EXPECT_EQ(k->texts, (std::vector<std::string>{"one", "", "three"}));

    const LootPrototype* l = db.FindLootPrototype("instruction weapon");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->GetKindCode(), kItemKindLoot);
    EXPECT_EQ(l->lootKind, 2);
    EXPECT_EQ(l->instructionShape, 0);
    // Iron has number 0 and steel number 1, equal to their positions, so there is nothing to
    // report.
    EXPECT_TRUE(ConsoleLines().empty());
}

TEST_F(ItemsDatabaseTest, EdgeCasesOfTheFile) {
    struct Case {
        const char* what;
        // Filled by position in the cases below: materials come first, weapons second and quest
        // items fifth. The last list is not a table but names blocks to leave out of the image.
        ItemsFile file;
        // A plain function pointer, which works because the lambdas capture nothing. They get the
        // database as an argument for that reason.
        void (*check)(const ItemsDatabase&);
    };
    Weapon bare = Sword("bare", 1); // no skill bonus field
    Case cases[] = {
        {"a missing quest-item block leaves that table empty",
         ItemsFile{{MaterialRecord(Mat("iron", 0))}, {}, {}, {}, {QuestItemRecord(QuestItem{})}, {}, {5}},
         [](const ItemsDatabase& d) {
             // The file does list a quest item, but the 5 in its last list keeps that block out of
             // the image. The materials must still be read.
             EXPECT_EQ(d.QuestItems().Size(), 0);
             EXPECT_EQ(d.Materials().Size(), 1);
         }},
        {"two weapons of one name: the later is found, both keep their places",
         ItemsFile{
             {}, {WeaponRecord(Sword("sword", 1)), WeaponRecord(Sword("sword", 2))}, {}, {}, {}, {}, {}},
         [](const ItemsDatabase& d) {
             ASSERT_NE(d.FindWeaponPrototype("sword"), nullptr);
             EXPECT_EQ(d.FindWeaponPrototype("sword")->reach, 2.0f);
             // PositionOf leads from the found record back to its place, which proves that the
             // lookup returned the second sword and not a changed first one.
             EXPECT_EQ(d.Weapons().PositionOf(d.FindWeaponPrototype("sword")), 1);
             EXPECT_EQ(d.Weapons().At(0)->reach, 1.0f);
         }},
        {"a weapon without skill bonus field gives no bonus",
         ItemsFile{{}, {WeaponRecord(bare)}, {}, {}, {}, {}, {}},
         [](const ItemsDatabase& d) {
             // An array with empty braces is all zeros.
             EXPECT_EQ(d.Weapons().At(0)->skillBonus, (std::array<std::uint8_t, 8>{}));
         }},
        {"a record with no fields reads as zeros and empty texts",
         ItemsFile{{dbwriter::Record()}, {dbwriter::Record()}, {}, {}, {}, {}, {}},
         [](const ItemsDatabase& d) {
             // The fields are absent from the record, so these are the defaults and not stored
             // values.
             EXPECT_EQ(d.Materials().At(0)->name, "");
             EXPECT_EQ(d.Weapons().At(0)->reach, 0.0f);
             EXPECT_EQ(d.Weapons().At(0)->materialType, "");
         }},
        {"names match with their letter case",
         ItemsFile{{MaterialRecord(Mat("Iron", 0))}, {}, {}, {}, {}, {}, {}},
         [](const ItemsDatabase& d) {
             // Unlike the perk lookup by name, which ignores the case of ASCII letters.
             EXPECT_EQ(d.FindMaterial("iron"), nullptr);
             EXPECT_NE(d.FindMaterial("Iron"), nullptr);
         }},
        {"positions outside a table give none",
         ItemsFile{{MaterialRecord(Mat("iron", 0))}, {}, {}, {}, {}, {}, {}},
         [](const ItemsDatabase& d) {
             // One past the end, below zero, and position 0 of an empty table are the three ways
             // to miss. Each gives a null pointer, so callers have to test the result.
             EXPECT_EQ(d.Materials().At(1), nullptr);
             EXPECT_EQ(d.Materials().At(-1), nullptr);
             EXPECT_EQ(d.Loot().At(0), nullptr);
         }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new database for each case keeps records of the previous case from satisfying the
        // checks.
        ItemsDatabase d;
        const auto image = ItemsImage(c.file);
        ASSERT_TRUE(d.ReadImage(image.data(), image.size()));
        c.check(d);
    }
    EXPECT_TRUE(ConsoleLines().empty()) << "none of these is worth a message";
}

// Gold sits at position 1 but claims 7, so it gets 1 and one console line. Tin already says 2 at
// position 2 and is left alone, which is why exactly one line is expected.
TEST_F(ItemsDatabaseTest, AMaterialNumberOtherThanItsPositionBecomesThePosition) {
    ItemsFile file;
    file.materials = {MaterialRecord(Mat("iron", 0)), MaterialRecord(Mat("gold", 7)),
                      MaterialRecord(Mat("tin", 2))};
    const auto image = ItemsImage(file);
    ASSERT_TRUE(db.ReadImage(image.data(), image.size()));
    EXPECT_EQ(db.FindMaterial("gold")->number, 1);
    EXPECT_EQ(db.FindMaterial("tin")->number, 2);
    ASSERT_EQ(ConsoleLines().size(), 1u);
    EXPECT_TRUE(ConsoleHas("\"gold\" has number 7 at position 1"));
}

TEST_F(ItemsDatabaseTest, ATableTooLongForItemIdentifiersRefusesTheFile) {
    ItemsFile keep;
    // Iron is the mark that shows later whether the small file's tables are still in place.
    keep.materials = {MaterialRecord(Mat("iron", 0))};
    const auto first = ItemsImage(keep);
    ASSERT_TRUE(db.ReadImage(first.data(), first.size()));

    // The limit itself is accepted and one more is refused. The order matters little, because the
    // accepted round puts the small file back.
    for (int count : {ItemsDatabase::kMaxRecords, ItemsDatabase::kMaxRecords + 1}) {
        SCOPED_TRACE(count);
        ItemsFile big;
        // Records without fields are enough, as it is the count that decides.
        big.loot.assign(std::size_t(count), dbwriter::Record());
        const auto image = ItemsImage(big);
        const bool accepted = db.ReadImage(image.data(), image.size());
        EXPECT_EQ(accepted, count <= ItemsDatabase::kMaxRecords);
        if (!accepted) {
            EXPECT_NE(db.FindMaterial("iron"), nullptr) << "a refused file leaves the tables as they were";
            EXPECT_TRUE(ConsoleHas("more than item identifiers can name"));
        } else {
            EXPECT_EQ(db.Loot().Size(), count);
            // The big file has replaced the materials with an empty table, so iron must be loaded
            // again for the next round to find it after the refusal.
            ASSERT_TRUE(db.ReadImage(first.data(), first.size()));
        }
    }
}

TEST_F(ItemsDatabaseTest, RefusedImagesLeaveTheTablesAsTheyWere) {
    ItemsFile keep;
    keep.weapons = {WeaponRecord(Sword("sword", 1))};
    const auto good = ItemsImage(keep);
    ASSERT_TRUE(db.ReadImage(good.data(), good.size()));

    ItemsFile shortField;
    // Seven floats need 28 bytes. The archive itself is well formed here, so the refusal has to
    // come from reading the field.
    dbwriter::Record cut;
    cut.Text(0, "iron").Bytes(11, {1, 2, 3}); // seven floats asked for, three bytes there
    shortField.materials = {cut};
    const auto cutImage = ItemsImage(shortField);
    const std::vector<std::uint8_t> noArchive = {1, 2, 3, 4, 5};
    std::vector<std::uint8_t> truncated = good;
    truncated.resize(truncated.size() / 2);

    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"a field cut short", cutImage},
        {"no archive", noArchive},
        {"a whole archive and a stray byte",
         [&] {
             // Works on a copy, because good must stay unchanged. The byte after the end makes the
             // image invalid although everything before it can be read.
             std::vector<std::uint8_t> b = good;
             b.push_back(7);
             return b;
         }()},
        {"an archive cut in half", truncated},
        {"nothing", {}},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        // For the empty case data() may be a null pointer with size 0, so the read must cope with
        // that as well.
        EXPECT_FALSE(db.ReadImage(bytes.data(), bytes.size()));
        // Checked after each refusal, so a case that damages the tables is named by the trace.
        ASSERT_EQ(db.Weapons().Size(), 1);
        EXPECT_NE(db.FindWeaponPrototype("sword"), nullptr);
    }
}

TEST_F(ItemsDatabaseTest, ReloadsAnnounceThemselvesAroundTheChange) {
    // Writes down the number of weapons at the moment of each call. The count shows whether the
    // old or the new tables are in place then, which the order of calls alone would not.
    struct Listener : IDatabaseReloadListener {
        explicit Listener(ItemsDatabase& d) : db(d) {}
        void OnDatabaseReloading(const char* name) override {
            events.push_back(std::string("before ") + name + " " + std::to_string(db.Weapons().Size()));
        }
        void OnDatabaseReloaded(const char* name) override {
            events.push_back(std::string("after ") + name + " " + std::to_string(db.Weapons().Size()));
        }
        ItemsDatabase& db;
        std::vector<std::string> events;
    } listener(db);
    // The database is handed the address of a local object, so it has to be removed again before
    // the test body ends; the database itself lives until the fixture is destroyed.
    db.Announcer().AddListener(&listener);

    ItemsFile one;
    one.weapons = {WeaponRecord(Sword("a", 1))};
    ItemsFile two;
    two.weapons = {WeaponRecord(Sword("a", 1)), WeaponRecord(Sword("b", 1))};
    const auto first = ItemsImage(one);
    const auto second = ItemsImage(two);
    ASSERT_TRUE(db.ReadImage(first.data(), first.size()));
    ASSERT_TRUE(db.ReadImage(second.data(), second.size()));
    const std::vector<std::uint8_t> junk = {9, 9, 9};
    EXPECT_FALSE(db.ReadImage(junk.data(), junk.size()));
    // The two loads go from 0 to 1 and from 1 to 2 weapons: each "before" sees the old count and
    // each "after" the new one.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"before items 0", "after items 1", "before items 1",
                                                         "after items 2"}))
        << "a refused image announces nothing";
    db.Announcer().RemoveListener(&listener);
    db.Clear();
    // Still the four events of the two loads, since the listener was removed before Clear.
    EXPECT_EQ(listener.events.size(), 4u);
    EXPECT_EQ(db.Weapons().Size(), 0);
}

TEST_F(ItemsDatabaseTest, NameListsFollowTableOrder) {
    ItemsFile file;
    file.materials = {MaterialRecord(Mat("tin", 0)), MaterialRecord(Mat("gold", 1))};
    const auto image = ItemsImage(file);
    ASSERT_TRUE(db.ReadImage(image.data(), image.size()));
    // The old entry must be gone afterwards: GetNames replaces the list and does not append to it.
    std::vector<std::string> names = {"stale"};
    db.Materials().GetNames(names);
    // Tin before gold is the order of the file; sorted names would come out the other way round.
    EXPECT_EQ(names, (std::vector<std::string>{"tin", "gold"}));
}

TEST_F(ItemsDatabaseTest, LoadsFromThePackAndReportsWhatIsMissing) {
    ItemsFile file;
    file.materials = {MaterialRecord(Mat("iron", 0))};
    // WritePack returns the folder prefix, to which the loader adds the pack's file name, as the
    // expected message below shows.
    const std::string res = WritePack("database.res", {{"items.idb", ItemsImage(file)}});
    EXPECT_EQ(LoadItemsDatabase(db, res, "database.res"), 1);
    EXPECT_NE(db.FindMaterial("iron"), nullptr);

    // The pack cannot be opened at all, so the message gives the full path. The two failures after
    // it happen inside an opened pack and share one shorter text.
    EXPECT_EQ(FatalText([&] { LoadItemsDatabase(db, res, "other.res"); }),
              "Can't open database file \"" + res + "other.res\"\n");
    const std::string noEntry = WritePack("empty.res", {{"spells.sdb", {1}}});
    EXPECT_EQ(FatalText([&] { LoadItemsDatabase(db, noEntry, "empty.res"); }), "Can't open items database\n");
    // Here the entry holds bytes that are not an archive, and the result is the same message as
    // for a missing entry.
    const std::string junk = WritePack("junk.res", {{"ITEMS.IDB", {1, 9, 'x'}}});
    EXPECT_EQ(FatalText([&] { LoadItemsDatabase(db, junk, "junk.res"); }), "Can't open items database\n");
    // Iron from the first load has survived three failed ones.
    EXPECT_NE(db.FindMaterial("iron"), nullptr);
}

TEST_F(ItemsDatabaseTest, TheProcessWideTablesAreOneObject) {
    EXPECT_EQ(&GetItemsDatabase(), &GetItemsDatabase());
}

} // namespace
