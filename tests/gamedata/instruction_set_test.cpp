/*
 * Tests CInstructionSet, which lists armors, weapons, quick items, materials, spells and runes and
 * makes items from those lists. Sets are filled by the Add calls and SetMaterial or by reading a
 * stream, and their written bytes serve as a snapshot for comparing state. The Make calls append
 * to an ItemList and may draw from the run-time random sequence, so tests seed it first where the
 * draw matters. Material stock is state that lasts between calls: making weapons uses it up, while
 * making materials leaves it alone.
 */
#include "gamedata/instruction_set.h"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "gamedata/item_fixtures.h"
#include "gamedata/spell.h"
#include "writers/item_save_writer.h"

namespace {

using namespace gamedatatest;
using itemsavewriter::InstructionSetBytes;
using itemsavewriter::InstructionSetForm;

// Adds helpers to ItemTest, which loads the sample items and spells databases and creates the
// owner anew for each test.
class InstructionSetTest : public ItemTest {
protected:
    const ItemsDatabase& Db() { return GetItemsDatabase(); }
    // Gives the set's stream form as bytes, so two states can be compared whole, without looking
    // at each list.
    std::vector<std::uint8_t> Written(const CInstructionSet& set) {
        CMemoryStream s;
        set.Write(s);
        return std::vector<std::uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
    }
    static std::vector<std::string> Names(const ItemList& items) {
        std::vector<std::string> out;
        for (const CObjectRef& ref : items) {
            const auto* item = static_cast<const CItem*>(ref.Get());
            const ItemPrototype* p = item->GetPrototype();
            // An item without a prototype is listed under its class name, so the result keeps one
            // entry per item.
            out.push_back(p ? p->name : item->GetClassName());
        }
        return out;
    }
};

// The expected values follow min + r x (max - min + 1) / 32767 with r = 41. For 1..3 that is 1 +
// 123 / 32767 = 1. Equal bounds, or a maximum below the minimum, give the maximum and draw
// nothing.
TEST_F(InstructionSetTest, RandomInRangeFollowsTheRuntimeRule) {
    struct Case {
        std::int32_t min, max, expected;
        bool draws;
    };
    // The run-time rand's first value after seed 1 is 41.
    const Case cases[] = {
        {3, 3, 3, false},
        {5, 2, 2, false},
        {0, 2147483646, 2687058, true}, // 41 x (2^31 - 1) / 32767 needs 64 bits
        {-2147483647 - 1, 2147483647, -2147483647 - 1 + 5374116, true}, // d = 2^32
        {1, 3, 1, true},
    };
    for (const Case& c : cases) {
        RuntimeSeedRand(1);
        EXPECT_EQ(RandomInRange(c.min, c.max), c.expected) << c.min << " " << c.max;
        // Finds out whether a number was drawn: the value that should come next is taken from a
        // plain sequence, then compared with the one that follows a RandomInRange call from the
        // same seed. An extra or missing draw would shift all later random results.
        RuntimeSeedRand(1);
        if (c.draws)
            RuntimeRand();
        const int next = RuntimeRand();
        RuntimeSeedRand(1);
        RandomInRange(c.min, c.max);
        EXPECT_EQ(RuntimeRand(), next) << c.min << " " << c.max << ": draws " << c.draws;
    }
    std::set<std::int32_t> seen;
    RuntimeSeedRand(7);
    for (int i = 0; i < 200; ++i) {
        const std::int32_t v = RandomInRange(1, 3);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 3);
        seen.insert(v);
    }
    // Both ends of the range must turn up, not only the middle.
    EXPECT_EQ(seen.size(), 3u);
}

// A record added twice is kept once, and a null record is ignored, so callers can pass on a failed
// lookup.
TEST_F(InstructionSetTest, FillingKeepsEachRecordOnce) {
    CInstructionSet set(owner_.get());
    const ArmorPrototype* helmet = Db().FindArmorPrototype("helmet");
    set.AddArmor(helmet);
    set.AddArmor(helmet);
    set.AddArmor(nullptr);
    set.AddWeapon(Db().FindWeaponPrototype("sword"));
    set.AddWeapon(Db().FindWeaponPrototype("sword"));
    set.AddSpell(GetSpellsDatabase().FindSpellPrototype("fa"));
    set.AddSpell(GetSpellsDatabase().FindSpellPrototype("fa"));
    set.AddRune(GetSpellsDatabase().FindSpellRune("ra"));
    set.AddRune(nullptr);
    EXPECT_EQ(set.Armors().size(), 1u);
    EXPECT_EQ(set.Weapons().size(), 1u);
    EXPECT_EQ(set.Spells().size(), 1u);
    EXPECT_EQ(set.Runes().size(), 1u);

    const ItemMaterial* iron = Db().FindMaterial("iron");
    struct Case {
        const ItemMaterial* material;
        std::int32_t min, max;
        bool taken;
    };
    const Case cases[] = {
        {iron, 2, 5, true},     {iron, 1, 8, true}, // the second replaces the range, stock = maximum
        {nullptr, 1, 2, false}, {iron, -1, 2, false}, {iron, 5, 4, false}, {iron, 0, 0, true},
    };
    // Holds the maximum of the last accepted call. A refused call must leave the entry as it was:
    // the maximum goes 5, 8, stays 8 through the three refusals, then becomes 0.
    std::int32_t lastMax = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(set.SetMaterial(c.material, c.min, c.max), c.taken) << c.min << " " << c.max;
        if (c.taken)
            lastMax = c.max;
        // Iron has one entry throughout: a second call for the same material changes its range and
        // adds nothing.
        ASSERT_EQ(set.Materials().size(), 1u);
        EXPECT_EQ(set.Materials()[0].maximum, lastMax);
        EXPECT_EQ(set.Materials()[0].stock, lastMax);
    }
}

TEST_F(InstructionSetTest, StreamFormRoundTripsAndFindsNamesInAnyCase) {
    CInstructionSet set(owner_.get());
    set.AddArmor(Db().FindArmorPrototype("boots"));
    set.AddWeapon(Db().FindWeaponPrototype("crossbow"));
    set.AddQuickItem(Db().FindQuickItemPrototype("potion"));
    set.SetMaterial(Db().FindMaterial("steel"), 2, 9);
    set.AddSpell(GetSpellsDatabase().FindSpellPrototype("he"));
    set.AddRune(GetSpellsDatabase().FindSpellRune("au"));
    InstructionSetForm form;
    form.armors = {"boots"};
    form.weapons = {"crossbow"};
    form.quickItems = {"potion"};
    // The numbers are minimum, maximum and stock; SetMaterial starts the stock at the maximum,
    // hence 9 twice.
    form.materials = {{"steel", 2, 9, 9}};
    form.spells = {"he"};
    form.runes = {"au"};
    EXPECT_EQ(Written(set), InstructionSetBytes(form)) << "the spell's identifier is its name in the stream";

    InstructionSetForm read;
    // Names are matched without letter case, unknown ones are dropped, and a repeat counts once:
    // these three leave a single helmet.
    read.armors = {"HELMET", "nothing", "helmet"};
    read.weapons = {"Sword"};
    read.quickItems = {"potion", "Potion"};
    // The second iron entry is dropped and does not replace the first, unlike a repeated
    // SetMaterial. The stock of 2 differs from the maximum of 3 to show that it is read and not
    // reset.
    read.materials = {{"IRON", 1, 3, 2}, {"unknown", 0, 4, 4}, {"iron", 5, 6, 6}};
    read.spells = {"fa", "Fire Arrow", "FA"}; // looked up as read, by identifier
    read.runes = {"ra", "RA"};
    CMemoryStream stream;
    Fill(stream, InstructionSetBytes(read));
    CInstructionSet other(owner_.get());
    ASSERT_TRUE(other.Read(stream));
    EXPECT_EQ(other.Armors(), (std::vector<const ArmorPrototype*>{Db().FindArmorPrototype("helmet")}));
    EXPECT_EQ(other.Weapons(), (std::vector<const WeaponPrototype*>{Db().FindWeaponPrototype("sword")}));
    EXPECT_EQ(other.QuickItems().size(), 1u);
    ASSERT_EQ(other.Materials().size(), 2u);
    EXPECT_EQ(other.Materials()[0].material, Db().FindMaterial("iron"));
    EXPECT_EQ(other.Materials()[0].stock, 2);
    EXPECT_EQ(other.Materials()[1].material, nullptr) << "an unknown material keeps its entry";
    EXPECT_EQ(other.Spells(),
              (std::vector<const SpellPrototype*>{GetSpellsDatabase().FindSpellPrototype("fa")}));
    EXPECT_EQ(other.Runes().size(), 1u);

    // Reading appends to what the set holds.
    Fill(stream, InstructionSetBytes(form));
    ASSERT_TRUE(other.Read(stream));
    EXPECT_EQ(other.Armors().size(), 2u);
    // Iron, the entry without a material, and the steel just read.
    EXPECT_EQ(other.Materials().size(), 3u);
}

// A refused read must leave the set exactly as it was, even when the lists before the bad place
// were sound.
TEST_F(InstructionSetTest, ReadRefusesBadStreamsAndChangesNothing) {
    InstructionSetForm good;
    good.armors = {"helmet"};
    good.materials = {{"iron", 1, 3, 3}};
    good.spells = {"fa"};
    const std::vector<std::uint8_t> whole = InstructionSetBytes(good);
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases;
    // Stops short of the full size, since the whole stream is valid; n = 0 is the empty stream,
    // which is refused too.
    for (std::size_t n = 0; n < whole.size(); ++n)
        cases.push_back(
            {"cut at " + std::to_string(n), std::vector<std::uint8_t>(whole.begin(), whole.begin() + n)});
    // Builds a stream that opens with a 32-bit count, low byte first, followed by the single name
    // "a". The count is that of the first list, so nothing before it can cause the refusal.
    auto withCount = [](std::uint32_t count) {
        std::vector<std::uint8_t> b = {std::uint8_t(count),
                                       std::uint8_t(count >> 8),
                                       std::uint8_t(count >> 16),
                                       std::uint8_t(count >> 24),
                                       'a',
                                       0};
        return b;
    };
    cases.push_back({"huge count", withCount(0x7FFFFFFF)});
    // As a signed number this count is -1.
    cases.push_back({"negative count", withCount(0xFFFFFFFF)});
    cases.push_back({"count beyond the bytes", withCount(3)});
    InstructionSetForm inverted = good;
    inverted.materials = {{"iron", 4, 3, 3}};
    cases.push_back({"maximum below minimum", InstructionSetBytes(inverted)});
    InstructionSetForm negative = good;
    negative.materials = {{"iron", -1, 3, 3}};
    cases.push_back({"negative minimum", InstructionSetBytes(negative)});

    for (const auto& [what, bytes] : cases) {
        CInstructionSet set(owner_.get());
        // The set starts with a bow, so both lost contents and partly added ones show up in the
        // comparison.
        set.AddWeapon(Db().FindWeaponPrototype("bow"));
        const std::vector<std::uint8_t> before = Written(set);
        CMemoryStream stream;
        Fill(stream, bytes);
        EXPECT_FALSE(set.Read(stream)) << what;
        EXPECT_EQ(Written(set), before) << what;
    }
}

TEST_F(InstructionSetTest, InstructionsForEveryListedRecord) {
    CInstructionSet set(owner_.get());
    set.AddArmor(Db().FindArmorPrototype("boots"));
    set.AddArmor(Db().FindArmorPrototype("helmet"));
    set.AddWeapon(Db().FindWeaponPrototype("bow"));
    set.AddQuickItem(Db().FindQuickItemPrototype("scroll")); // no instruction for scrolls
    set.AddQuickItem(Db().FindQuickItemPrototype("wand"));
    set.AddSpell(GetSpellsDatabase().FindSpellPrototype("he"));
    set.AddRune(GetSpellsDatabase().FindSpellRune("au"));
    set.AddRune(GetSpellsDatabase().FindSpellRune("ra"));
    ItemList items;
    // Equal bounds fix the count in each item: 2 for armor, 3 for weapons and so on, which tells
    // the calls apart in the shared list.
    set.MakeArmorInstructions(2, 2, items);
    set.MakeWeaponInstructions(3, 3, items);
    set.MakeQuickItemInstructions(1, 1, items);
    set.MakeSpellPrototypes(4, 4, items);
    set.MakeRunes(5, 5, items);
    struct Expect {
        const char* loot;
        std::int32_t type, index, count;
    };
    // The type tells which table the index points into: 0 weapons, 1 armors, 2 quick items, 3
    // spells, 4 runes. Items follow the order of adding, so boots (index 1) come before the helmet
    // (index 0).
    const Expect expected[] = {
        {"instruction armor", 1, 1, 2},
        {"instruction armor", 1, 0, 2},
        {"instruction weapon", 0, 3, 3},
        {"instruction quick item", 2, 1, 1},
        {"prototype", 3, 1, 4},
        {"rune", 4, 1, 5},
        {"rune", 4, 0, 5},
    };
    // Eight records were listed but seven items come out, because the scroll has no instruction.
    ASSERT_EQ(items.size(), std::size(expected));
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto* loot = dynamic_cast<CItemLoot*>(items[i].Get());
        ASSERT_NE(loot, nullptr) << i;
        EXPECT_EQ(loot->GetPrototype()->name, expected[i].loot) << i;
        EXPECT_EQ(loot->instructionType, expected[i].type) << i;
        EXPECT_EQ(loot->index, expected[i].index) << i;
        EXPECT_EQ(loot->count, expected[i].count) << i;
        EXPECT_EQ(loot->GetRefCount(), 1) << i << ": the list holds one reference";
    }
    ItemList none;
    CInstructionSet empty(owner_.get());
    empty.MakeArmorInstructions(1, 3, none);
    empty.MakeMaterials(1, 3, none);
    empty.MakeSpellContainers(1, 3, none);
    empty.MakeWeaponStock(1, 3, none);
    // The set does hold a bow here; asking for zero items is what makes nothing.
    set.MakeWeaponStock(0, 0, none);
    EXPECT_TRUE(none.empty());
}

// The number asked for decides: if it covers the whole list, the order stays; if it is smaller,
// the set's own list is shuffled and items are taken from its front.
TEST_F(InstructionSetTest, SelectionsShuffleOnlyLongerLists) {
    CInstructionSet set(owner_.get());
    set.AddSpell(GetSpellsDatabase().FindSpellPrototype("fa"));
    set.AddSpell(GetSpellsDatabase().FindSpellPrototype("he"));
    const auto order = set.Spells();
    ItemList items;
    for (std::uint32_t seed = 0; seed < 20; ++seed) {
        RuntimeSeedRand(seed);
        set.MakeSpellContainers(2, 2, items);
        EXPECT_EQ(set.Spells(), order) << "n equal to the list: taken in order";
    }
    // The calls append to the same list: 20 seeds with 2 spells each.
    ASSERT_EQ(items.size(), 40u);
    auto* first = dynamic_cast<CItemSpell*>(items[0].Get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->count, 1);
    ASSERT_NE(first->GetSpell(), nullptr);
    EXPECT_EQ(first->GetSpell()->GetPrototype(), order[0]);
    EXPECT_EQ(first->GetSpell()->GetRuneCount(), 0);

    bool reordered = false;
    // A shuffle of two spells may leave them in place, so seeds are tried until the order changes,
    // 40 at most.
    for (std::uint32_t seed = 0; seed < 40 && !reordered; ++seed) {
        RuntimeSeedRand(seed);
        ItemList one;
        set.MakeSpellContainers(1, 1, one);
        ASSERT_EQ(one.size(), 1u);
        // Compared with the list after the call, because the shuffle changes the set itself.
        EXPECT_EQ(static_cast<CItem*>(one[0].Get())->GetSpell()->GetPrototype(), set.Spells()[0])
            << "the first of the shuffled list";
        reordered = set.Spells() != order;
    }
    EXPECT_TRUE(reordered) << "a longer list is shuffled in place";
}

TEST_F(InstructionSetTest, MaterialsAreMadeInTheirEntrysRange) {
    CInstructionSet set(owner_.get());
    set.SetMaterial(Db().FindMaterial("iron"), 3, 6);
    set.SetMaterial(Db().FindMaterial("oak"), 10, 10);
    InstructionSetForm unknown;
    // No sample material has this name, so the read adds an entry with a null material.
    // SetMaterial refuses null, so the entry has to come from a stream.
    unknown.materials = {{"paper", 1, 2, 2}};
    CMemoryStream stream;
    Fill(stream, InstructionSetBytes(unknown));
    ASSERT_TRUE(set.Read(stream));
    for (std::uint32_t seed = 0; seed < 30; ++seed) {
        RuntimeSeedRand(seed);
        ItemList items;
        // The 3 is the number of entries to take, not an amount: it covers iron, oak and the
        // unknown entry, and only two of them give items.
        set.MakeMaterials(3, 3, items);
        ASSERT_EQ(items.size(), 2u) << "the entry without a material is passed over";
        for (const CObjectRef& ref : items) {
            auto* loot = static_cast<CItemLoot*>(ref.Get());
            EXPECT_EQ(loot->lootKind, CItemLoot::kMaterial);
            // The index is the material's number in the database: 0 is iron with 3..6, 2 is oak
            // with exactly 10.
            if (loot->index == 0) {
                EXPECT_GE(loot->count, 3);
                EXPECT_LE(loot->count, 6);
            } else {
                EXPECT_EQ(loot->index, 2);
                EXPECT_EQ(loot->count, 10);
            }
        }
    }
    for (const auto& e : set.Materials())
        EXPECT_EQ(e.stock, e.maximum) << "making materials leaves the stock";
    // Draws the stock anew within the entry's range, where until now it stood at the maximum of 6.
    set.RollMaterialStock();
    EXPECT_GE(set.Materials()[0].stock, 3);
    EXPECT_LE(set.Materials()[0].stock, 6);
}

TEST_F(InstructionSetTest, StockItemsTakeMaterialFromTheStock) {
    CInstructionSet set(owner_.get());
    set.AddWeapon(Db().FindWeaponPrototype("sword")); // amount 4, "metal"
    set.AddQuickItem(Db().FindQuickItemPrototype("potion"));
    set.AddQuickItem(Db().FindQuickItemPrototype("wand")); // never stocked finished
    set.AddQuickItem(Db().FindQuickItemPrototype("scroll"));
    set.SetMaterial(Db().FindMaterial("oak"), 50, 50);  // not metal
    set.SetMaterial(Db().FindMaterial("bronze"), 3, 3); // too little
    set.SetMaterial(Db().FindMaterial("steel"), 9, 9);
    ItemList items;
    // Five are asked for, but the list has one weapon, so one sword is made. Steel is the only
    // metal with the needed 4 units, and its stock goes from 9 to 5.
    set.MakeWeaponStock(5, 5, items);
    ASSERT_EQ(items.size(), 1u);
    auto* sword = static_cast<CItem*>(items[0].Get());
    EXPECT_EQ(sword->GetMaterial(), Db().FindMaterial("steel"));
    EXPECT_EQ(set.Materials()[2].stock, 5);
    EXPECT_EQ(set.Materials()[1].stock, 3);
    // The same list is used on, so it grows to two while the steel stock falls from 5 to 1, below
    // the 4 a sword needs.
    set.MakeWeaponStock(1, 1, items);
    EXPECT_EQ(items.size(), 2u);
    EXPECT_EQ(set.Materials()[2].stock, 1);
    set.MakeWeaponStock(1, 1, items);
    EXPECT_EQ(items.size(), 2u) << "no material has stock enough: nothing made";

    for (std::uint32_t seed = 0; seed < 20; ++seed) {
        RuntimeSeedRand(seed);
        ItemList quick;
        set.MakeQuickItemStock(3, 3, quick);
        // Three entries are taken, but the wand gives nothing, which leaves the potion and the
        // scroll.
        ASSERT_EQ(Names(quick).size(), 2u);
        for (const CObjectRef& ref : quick) {
            auto* item = static_cast<CItem*>(ref.Get());
            EXPECT_EQ(item->GetMaterialNumber(), 0) << "\"none\" takes no material";
            // Subtype 8 is the scroll: it comes as a stack of 20 to 49 with its spell attached,
            // while the potion comes singly.
            if (item->GetSubtype() == 8) {
                EXPECT_GE(item->count, 20);
                EXPECT_LE(item->count, 49);
                EXPECT_NE(item->GetSpell(), nullptr);
            } else {
                EXPECT_EQ(item->count, 1);
            }
        }
    }
}

// Materials priced around a prototype's value: the one priced A = value/7 is
// always chosen, one outside T..B only one time in ten.
class StockChoiceTest : public InstructionSetTest {
protected:
    // Replaces the items database with one weapon and two metals that differ in name, number and
    // price, so that price is what sets their chances apart. ASSERT here leaves only this
    // function; the caller goes on.
    void Load(float baseValue, float firstPrice, float secondPrice) {
        using namespace itemswriter;
        Material a, b;
        a.name = "first";
        a.materialType = "metal";
        a.number = 0;
        a.valuePerUnit = firstPrice;
        b = a;
        b.name = "second";
        b.number = 1;
        b.valuePerUnit = secondPrice;
        Weapon w;
        w.name = "blade";
        w.materialType = "metal";
        w.baseValue = baseValue;
        // One unit is enough, so a stock of 5 never rules a material out.
        w.materialAmount = 1;
        ItemsFile file;
        file.materials = {MaterialRecord(a), MaterialRecord(b)};
        file.weapons = {WeaponRecord(w)};
        const auto image = ItemsImage(file);
        ASSERT_TRUE(GetItemsDatabase().ReadImage(image.data(), image.size()));
    }
    // How often, over 1000 restocks, the first material is chosen.
    int FirstChosen() {
        int first = 0;
        // Neighbouring seeds start alike: run one sequence on.
        RuntimeSeedRand(12345);
        for (int i = 0; i < 1000; ++i) {
            // A new set for each round brings both stocks back to 5 and the materials back to the
            // same order.
            CInstructionSet set(owner_.get());
            set.AddWeapon(Db().FindWeaponPrototype("blade"));
            set.SetMaterial(Db().FindMaterial("first"), 5, 5);
            set.SetMaterial(Db().FindMaterial("second"), 5, 5);
            ItemList items;
            set.MakeWeaponStock(1, 1, items);
            // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a
            // value.
            EXPECT_EQ(items.size(), 1u);
            if (!items.empty())
                first += static_cast<CItem*>(items[0].Get())->GetMaterialNumber() == 0 ? 1 : 0;
        }
        return first;
    }
};

// The bounds are counts out of 1000: 50 to 140 brackets one in ten, 430 to 580 brackets one in
// two. In the first row both materials have the same price, yet the first must win each time, so
// the materials are tried in list order.
TEST_F(StockChoiceTest, ChanceByPrice) {
    struct Case {
        float base, first, second;
        int low, high;
    };
    // The product comes out slightly under 10, so the rows use the variable and not a written 10.
    const float a = 70.0f * 0.1428571f;
    const Case cases[] = {
        {70, a, a, 1000, 1000}, // chance 110: always the first
        {70, 14, a, 50, 140},   // the first at B: chance 10
        {70, 100, a, 50, 140},  // above B
        {70, 1, a, 50, 140},    // below T
        {0, 0, 0, 1000, 1000},  // a base value of 0: chance 110, no division
        {70, 14, 14, 430, 580}, // both at 10: about one in two after the shuffle
    };
    for (const Case& c : cases) {
        Load(c.base, c.first, c.second);
        // The sequence is seeded afresh in each call, so one row's draws don't carry over into the
        // next.
        const int first = FirstChosen();
        EXPECT_GE(first, c.low) << c.base << " " << c.first << " " << c.second;
        EXPECT_LE(first, c.high) << c.base << " " << c.first << " " << c.second;
    }
}

// A set holds pointers to database records, and a reload replaces the tables behind them. The
// images loaded again are the same as in SetUp, so each record can be found under its old name.
TEST_F(InstructionSetTest, KeepsItsRecordsAcrossADatabaseReload) {
    CInstructionSet set(owner_.get());
    set.AddArmor(Db().FindArmorPrototype("boots"));
    set.AddWeapon(Db().FindWeaponPrototype("bow"));
    set.SetMaterial(Db().FindMaterial("oak"), 1, 4);
    set.AddSpell(GetSpellsDatabase().FindSpellPrototype("he"));
    set.AddRune(GetSpellsDatabase().FindSpellRune("au"));
    const std::vector<std::uint8_t> before = Written(set);

    const auto items = SampleItemsImage();
    ASSERT_TRUE(GetItemsDatabase().ReadImage(items.data(), items.size()));
    const auto spells = ItemSpellsImage();
    ASSERT_TRUE(GetSpellsDatabase().ReadImage(spells.data(), spells.size()));
    EXPECT_EQ(Written(set), before);
    // The lookups run after the reload, so the stored pointers have to equal the records' present
    // addresses; matching bytes alone would not show that.
    EXPECT_EQ(set.Armors()[0], Db().FindArmorPrototype("boots")) << "points into the new tables";
    EXPECT_EQ(set.Materials()[0].material, Db().FindMaterial("oak"));
    EXPECT_EQ(set.Spells()[0], GetSpellsDatabase().FindSpellPrototype("he"));
    EXPECT_EQ(set.Runes()[0], GetSpellsDatabase().FindSpellRune("au"));
}

} // namespace
