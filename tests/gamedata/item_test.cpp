/*
 * Checks what an item does once it exists: recharging, comparing, copying, saving and loading,
 * exchanging its spell, and deriving names, values and damage. Items are mostly made from a text
 * through the fixture's manager, then have fields changed directly before the call under test.
 * Saved bytes serve as a full picture of an item's stored state, used to show that an operation
 * changed nothing or that two items match. Names and numbers follow from the item's id, which is
 * looked up in the shared item tables, so these tests depend on the fixture's records and their
 * order.
 */
#include "gamedata/item.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "foundation/random.h"
#include "gamedata/item_fixtures.h"
#include "gamedata/spell.h"
#include "writers/item_save_writer.h"

namespace {

using namespace gamedatatest;
using namespace itemsavewriter;

class ItemClassTest : public ItemTest {
protected:
    CItem* Make(const std::string& text) {
        CItem* item = Items().CreateItem(text);
        // A gtest ASSERT can't stand in a function that returns a value, so a failure is only
        // recorded here and the null is passed on. Tests that go on to use the item assert it
        // again where needed.
        EXPECT_NE(item, nullptr) << text;
        return item;
    }
    std::string Bytes(CItem& item) {
        CMemoryStream s;
        item.Save(s);
        // The length is passed explicitly because the saved form contains zero bytes, at which a
        // plain C string would end.
        return std::string(reinterpret_cast<const char*>(s.GetBuffer()), std::size_t(s.GetSize()));
    }
};

TEST_F(ItemClassTest, SegmentRechargesTheMagicEnergy) {
    struct Case {
        float energy, maximum, rate, after;
        int result;
    };
    // Segment returns 1 when it changed the energy and 0 when it was already full. One step is
    // rate times maximum, here 0.001 x 10 = 0.01, so 5 becomes 5.01. From 9.995 the step would
    // reach 10.005 and is cut to 10.
    const Case cases[] = {
        {10, 10, 0.001f, 10, 0},     // full: nothing
        {2, 10, 0.0f, 10, 1},        // rate 0 fills at once
        {2, 10, -1.0f, 10, 1},       // so does a negative rate
        {5, 10, 0.001f, 5.01f, 1},   // one step of rate x maximum
        {9.995f, 10, 0.001f, 10, 1}, // the step that would pass the maximum sets it
    };
    CItem* item = Make("potion");
    for (const Case& c : cases) {
        // The same item serves all rows, so the three fields that Segment works on are set anew
        // each time.
        item->magicEnergy = c.energy;
        item->maxMagicEnergy = c.maximum;
        item->rechargeRate = c.rate;
        EXPECT_EQ(item->Segment(), c.result) << c.energy << " " << c.rate;
        EXPECT_FLOAT_EQ(item->magicEnergy, c.after) << c.energy << " " << c.rate;
    }
    // From half with rate 0.001 the energy is full after about 500 ticks and never passes it.
    item->maxMagicEnergy = 20;
    item->magicEnergy = 10;
    item->rechargeRate = CItem::kRechargeRate;
    int ticks = 0;
    // One step is 0.001 x 20 = 0.02, and the missing 10 takes 500 of them. The checks allow one
    // tick either way for float rounding, and the limit of 2000 ends the loop if the energy never
    // fills up.
    while (item->Segment() && ticks < 2000) {
        ++ticks;
        ASSERT_LE(item->magicEnergy, 20.0f);
    }
    EXPECT_GE(ticks, 499);
    EXPECT_LE(ticks, 501);
    EXPECT_EQ(item->magicEnergy, 20.0f);
}

TEST_F(ItemClassTest, EqualityComparesStateButNotCountOrRate) {
    CItem* a = Make("potion");
    CItem* b = Make("potion");
    // Count and rate are made different first, so equality can only hold if both are left out of
    // the comparison.
    a->count = 3;
    b->count = 5;
    b->rechargeRate = 0.5f;
    EXPECT_TRUE(a->IsEqual(*b));
    EXPECT_TRUE(a->IsEqual(*a));

    CItem* sword = Make("sword.iron");
    CItem* worn = Make("sword.iron");
    EXPECT_TRUE(sword->IsEqual(*worn));
    worn->condition -= 1;
    EXPECT_FALSE(sword->IsEqual(*worn));

    auto* w1 = static_cast<CItemWeapon*>(Make("sword.iron"));
    auto* w2 = static_cast<CItemWeapon*>(Make("sword.iron"));
    w2->hitValue = 1;
    EXPECT_FALSE(w1->IsEqual(*w2));

    auto* h1 = static_cast<CItemArmor*>(Make("helmet.iron"));
    auto* h2 = static_cast<CItemArmor*>(Make("helmet.iron"));
    // 0.0f and -0.0f are equal as numbers but differ in the sign bit, so this pair tells a bitwise
    // comparison from a numeric one.
    h1->protection1[3] = 0.0f;
    h2->protection1[3] = -0.0f;
    EXPECT_FALSE(h1->IsEqual(*h2)) << "armour sets compare bit for bit";

    EXPECT_FALSE(a->IsEqual(*sword)) << "another kind";
    // The first two swords carry separate spell objects with the same prototype and runes and
    // still compare equal. Content decides, not the pointer, and a different rune is enough to
    // make them unequal.
    CItem* spelled = Make("sword.iron [fa{ra}]");
    CItem* spelled2 = Make("sword.iron [fa{ra}]");
    CItem* otherRunes = Make("sword.iron [fa{au}]");
    EXPECT_TRUE(spelled->IsEqual(*spelled2));
    EXPECT_FALSE(spelled->IsEqual(*otherRunes));
    EXPECT_FALSE(spelled->IsEqual(*sword));
}

TEST_F(ItemClassTest, CopyGivesCountOneAndItsOwnSpell) {
    CItem* source = Make("wand.oak [fa{ra}]");
    source->count = 4;
    source->condition = 3;
    // CopyTo fills an existing item, so the target is registered empty and of the same kind. A key
    // of -1 asks for no particular one.
    CItem* target = static_cast<CItem*>(Items().RegisterInstant(kItemKindQuick, -1));
    ASSERT_EQ(source->CopyTo(*target, &Spells()), 1);
    EXPECT_TRUE(source->IsEqual(*target));
    // The source holds 4 pieces but the copy gets 1. IsEqual above still succeeds because it
    // ignores the count.
    EXPECT_EQ(target->count, 1);
    ASSERT_NE(target->GetSpell(), nullptr);
    // The copy must own a spell of its own, made through the given spell manager. The pointers
    // differ while the identifiers agree.
    EXPECT_NE(target->GetSpell(), source->GetSpell());
    EXPECT_EQ(target->GetSpell()->GetIdentifier(), source->GetSpell()->GetIdentifier());

    CItem* weapon = Make("sword.iron");
    EXPECT_EQ(source->CopyTo(*weapon, &Spells()), 0) << "another kind is refused";

    CItem* clone = source->Clone(&Spells());
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->GetKey(), source->GetKey());
    EXPECT_TRUE(clone->IsEqual(*source));
    EXPECT_EQ(clone->count, 1);
}

TEST_F(ItemClassTest, OriginStaysWithTheItemUntilItIsReused) {
    CItem* item = Make("potion");
    EXPECT_FALSE(item->HasOrigin());
    EXPECT_EQ(item->GetOriginKey(), -1);
    // The bytes are taken before an origin is set, so that the later comparison shows the origin
    // has no place in the saved form.
    const std::string before = Bytes(*item);
    item->SetOrigin(42);
    EXPECT_TRUE(item->HasOrigin());
    EXPECT_EQ(item->GetOriginKey(), 42);
    item->SetOrigin(7);
    EXPECT_EQ(item->GetOriginKey(), 7);
    // Neither saved nor copied nor compared.
    EXPECT_EQ(Bytes(*item), before);
    CItem* clone = item->Clone(&Spells());
    ASSERT_NE(clone, nullptr);
    EXPECT_FALSE(clone->HasOrigin());
    EXPECT_TRUE(clone->IsEqual(*item));

    // Back in the pool and handed out again: a new item has no origin.
    const int type = item->GetType();
    // A new item has no references, so AddRef followed by Release brings the count back to 0 and
    // sends the item to its pool.
    item->AddRef();
    item->Release();
    ASSERT_EQ(Items().GetPooledCount(type), 1);
    auto* reused = static_cast<CItem*>(Items().RegisterInstant(type, -1));
    // Getting the same address back proves that the pooled object was reused. Without this the
    // origin checks below could pass on a newly allocated item.
    ASSERT_EQ(reused, item);
    EXPECT_FALSE(reused->HasOrigin());
    EXPECT_EQ(reused->GetOriginKey(), -1);

    reused->SetOrigin(5);
    reused->ClearOrigin();
    EXPECT_FALSE(reused->HasOrigin());
}

TEST_F(ItemClassTest, PrototypeAndSubtypeByKind) {
    CItem* spellItem = Make("spell container [fa]");
    ASSERT_NE(spellItem, nullptr);
    EXPECT_EQ(spellItem->GetPrototype(), nullptr);
    // 0x7FFFFFFF stands for no subtype. A spell item always reports it, because GetPrototype gives
    // null for that kind even though its id names a prototype.
    EXPECT_EQ(spellItem->GetSubtype(), 0x7FFFFFFF);
    CItem* sword = Make("sword.iron");
    EXPECT_EQ(sword->GetPrototype(), GetItemsDatabase().FindWeaponPrototype("sword"));
    EXPECT_EQ(sword->GetSubtype(), 3);
    EXPECT_EQ(Make("scroll")->GetSubtype(), 8);
    EXPECT_EQ(Make("gem")->GetSubtype(), 0);
    // Position 77 lies outside the weapon table. The prototype is looked up from the id on each
    // call, so changing the id alone makes both queries fall back to their empty results.
    sword->itemId = 77u << 16;
    EXPECT_EQ(sword->GetPrototype(), nullptr);
    EXPECT_EQ(sword->GetSubtype(), 0x7FFFFFFF);
}

TEST_F(ItemClassTest, EveryKindSurvivesSaveAndLoad) {
    const char* texts[] = {"sword.iron [fa{ra}]",
                           "helmet.iron",
                           "wand.oak",
                           "scroll",
                           "amulet",
                           "material.bronze [12]",
                           "instruction weapon.crossbow",
                           "spell container [he]"};
    for (const char* text : texts) {
        CItem* item = Make(text);
        ASSERT_NE(item, nullptr) << text;
        // Values unlike those of a new item are set, so a load that skipped these fields would
        // show. 1.25 can be held exactly in a float.
        item->condition = 1.25f;
        item->count = 9;
        CItem* copy = RoundTrip(*item);
        EXPECT_TRUE(copy->IsEqual(*item)) << text;
        EXPECT_EQ(copy->count, 9) << text;
        EXPECT_EQ(copy->rechargeRate, item->rechargeRate) << text;
        // The stream stores only the spell's key, so original and loaded item point to one shared
        // spell, unlike a copy made by CopyTo.
        EXPECT_EQ(copy->GetSpell(), item->GetSpell()) << text << ": the same spell by key";
        EXPECT_EQ(Bytes(*copy), Bytes(*item)) << text;
    }
    auto* helmet = static_cast<CItemArmor*>(RoundTrip(*Make("helmet.iron")));
    // Loading has to combine the flags of prototype and material again. The results, 0x11 and
    // 0x12, are the same as for a newly created iron helmet.
    EXPECT_EQ(helmet->flags1, 0x1 | 0x10) << "flags derived again from prototype and material";
    EXPECT_EQ(helmet->flags2, 0x2 | 0x10);
}

TEST_F(ItemClassTest, SavedFormIsTheWritersForm) {
    auto* sword = static_cast<CItemWeapon*>(Make("sword.bronze"));
    sword->hitValue = 6;
    // The expected bytes are put together by the separate save writer, so a change of field order
    // or size in Save shows up here even if Load were changed to match. The sword has no spell,
    // and the writer's default spell key has to agree with that.
    SavedItem s;
    s.id = sword->itemId;
    s.condition = sword->condition;
    s.maxCondition = sword->maxCondition;
    s.magicEnergy = sword->magicEnergy;
    s.maxMagicEnergy = sword->maxMagicEnergy;
    s.rechargeRate = sword->rechargeRate;
    s.weight = sword->weight;
    s.value = sword->value;
    s.prototypeValue9 = sword->prototypeValue9;
    s.count = 1;
    s.magicLevel = sword->magicLevel;
    const auto bytes = WeaponBytes(s, {6, sword->minDamage, sword->damageSpread, sword->reach});
    EXPECT_EQ(Bytes(*sword), std::string(bytes.begin(), bytes.end()));
}

TEST_F(ItemClassTest, LoadRefusesBadStreamsAndKeepsTheItem) {
    SavedItem good;
    good.id = 0; // sword of iron
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        int kind;
        std::vector<std::uint8_t> bytes;
    };
    // Each refused stream is the good one with a single thing wrong: this helper changes one field
    // of a copy, and the next one cuts bytes off the end. A refusal can then be traced to that one
    // fault.
    auto with = [&](auto change) {
        SavedItem s = good;
        change(s);
        return s;
    };
    auto cut = [](std::vector<std::uint8_t> b, std::size_t n) {
        b.resize(b.size() - n);
        return b;
    };
    const SavedWeapon weapon;
    // Positions are checked against the table of the item's own kind. There are four weapons and
    // four materials, so 4 is the first position outside either. Streams that end early, a
    // negative count and floats that are infinite or not a number are refused too.
    const std::vector<Case> cases = {
        {"empty", kItemKindWeapon, {}},
        {"base cut short", kItemKindWeapon, cut(BaseItemBytes(good), 1)},
        {"weapon fields cut short", kItemKindWeapon, cut(WeaponBytes(good, weapon), 1)},
        {"armour sets cut short", kItemKindArmor, cut(ArmorBytes(good, {}), 4)},
        {"quick value missing", kItemKindQuick, BaseItemBytes(good)},
        {"loot fields cut short", kItemKindLoot, cut(LootBytes(good, {}), 2)},
        {"prototype outside the table", kItemKindWeapon,
         WeaponBytes(with([](SavedItem& s) { s.id = 4u << 16; }), weapon)},
        {"material outside the table", kItemKindWeapon,
         WeaponBytes(with([](SavedItem& s) { s.id = 4; }), weapon)},
        {"armour material outside", kItemKindArmor,
         ArmorBytes(with([](SavedItem& s) { s.id = 0xFFFF; }), {})},
        {"quick prototype outside", kItemKindQuick,
         OneWordItemBytes(with([](SavedItem& s) { s.id = 4u << 16; }), 0)},
        {"spell item prototype outside", kItemKindSpell,
         OneWordItemBytes(with([](SavedItem& s) { s.id = 9u << 16; }), 0)},
        {"quest prototype outside", kItemKindQuest,
         OneWordItemBytes(with([](SavedItem& s) { s.id = 1u << 16; }), 0)},
        {"loot prototype outside", kItemKindLoot, LootBytes(with([](SavedItem& s) { s.id = 8u << 16; }), {})},
        {"negative count", kItemKindWeapon, WeaponBytes(with([](SavedItem& s) { s.count = -1; }), weapon)},
        {"condition not a number", kItemKindWeapon,
         WeaponBytes(with([&](SavedItem& s) { s.condition = nan; }), weapon)},
        {"infinite value", kItemKindWeapon, WeaponBytes(with([&](SavedItem& s) { s.value = -inf; }), weapon)},
        {"infinite reach", kItemKindWeapon, WeaponBytes(good, {0, 1, 1, inf})},
        {"protection not a number", kItemKindArmor, ArmorBytes(good, {{0, 0, nan}, {}})},
    };
    // The texts are indexed by kind minus kItemKindWeapon, so they must stay in the numeric order
    // of the kind codes.
    const char* textOfKind[] = {"sword.iron", "helmet.iron",          "potion",
                                "gem",        "spell container [fa]", "amulet"};
    for (const Case& c : cases) {
        CItem* item = Make(textOfKind[c.kind - kItemKindWeapon]);
        ASSERT_NE(item, nullptr) << c.what;
        // The changed condition sets the item apart from a new one, so a load that reset it before
        // failing would be noticed.
        item->condition = 2.5f;
        const std::string before = Bytes(*item);
        CSpell* spellBefore = item->GetSpell();
        CMemoryStream stream;
        Fill(stream, c.bytes);
        EXPECT_FALSE(item->LoadChecked(stream)) << c.what;
        // A refused load must leave the whole item as it was, so no field may keep a value from
        // the bad stream even when the fault is in the last field.
        EXPECT_EQ(Bytes(*item), before) << c.what;
        EXPECT_EQ(item->GetSpell(), spellBefore) << c.what;
    }
}

TEST_F(ItemClassTest, LoadLooksTheSpellUpByKey) {
    CSpell* spell = Spells().CreateSpell("he");
    ASSERT_NE(spell, nullptr);
    SavedItem s;
    // The shift binds tighter than the or, so this is 0x00010002: quick item 1, material 2.
    s.id = 1u << 16 | 2; // wand of oak
    s.value = 99;
    struct Case {
        std::int32_t key;
        bool found;
    };
    for (const Case c : {Case{spell->GetKey(), true}, Case{spell->GetKey() + 1000, false}, Case{-1, false}}) {
        s.spellKey = c.key;
        // The wand starts with another spell, so the old one has to go in every case. A key that
        // no spell has, as well as -1, leaves the wand without a spell, and the load still
        // succeeds.
        CItem* wand = Make("wand.oak [fa]");
        CMemoryStream stream;
        Fill(stream, OneWordItemBytes(s, 0));
        ASSERT_TRUE(wand->LoadChecked(stream)) << c.key;
        EXPECT_EQ(wand->GetSpell(), c.found ? spell : nullptr) << c.key;
        // The saved value already counts the spell, so loading must not add it again. With "he"
        // that would give 129 instead of 99.
        EXPECT_EQ(wand->value, 99.0f) << "the saved value stays";
    }
}

TEST_F(ItemClassTest, SpellExchangeMovesTheValue) {
    CItem* sword = Make("sword.iron");
    EXPECT_EQ(sword->value, 20.0f);
    CSpell* fa = Spells().CreateSpell("fa"); // 7
    CSpell* he = Spells().CreateSpell("he"); // 30
    // SetSpell takes the old spell's value off and adds the new one's: 20 + 7 = 27, then 27 - 7 +
    // 30 = 50, and back to 20 with none. AttachSpell only sets the pointer and leaves the value
    // alone, which suits callers whose value is already final.
    sword->SetSpell(fa);
    EXPECT_EQ(sword->value, 27.0f);
    sword->SetSpell(he);
    EXPECT_EQ(sword->value, 50.0f);
    sword->SetSpell(nullptr);
    EXPECT_EQ(sword->value, 20.0f);
    sword->AttachSpell(he);
    EXPECT_EQ(sword->value, 20.0f);
    EXPECT_EQ(sword->GetSpell(), he);
}

TEST_F(ItemClassTest, NamesOfWeaponsAndArmours) {
    struct Case {
        const char* text;
        const char* skin;
        const char* picture;
        const char* figure;
    };
    // The skin name joins class code, two-digit number and material name with a closing digit. The
    // picture puts a fixed prefix before it, while the figure drops the underscore and the leading
    // zero: "sw_07" becomes "sw7". A class without a code gives three empty names, not partial
    // ones.
    const Case cases[] = {
        {"sword.bronze", "sw_07.bronze.2", "unhumasw_07.bronze.2", "initwesw7weapon"},
        {"crossbow.steel", "cb_03.steel.2", "unhumacb_03.steel.2", "initwecb3weapon"},
        {"oddity.iron", "", "", ""}, // a class without a code names nothing
        {"helmet.steel", "hl_12.steel.1", "unhumahl_12.steel.1", "initarhl12armor"},
        {"boots.iron", "bt_12.iron.1", "unhumabt_12.iron.1", "initarbt12armor"},
        {"odd armor.iron", "", "", ""},
    };
    for (const Case& c : cases) {
        CItem* item = Make(c.text);
        ASSERT_NE(item, nullptr) << c.text;
        EXPECT_EQ(item->GetSkinName(), c.skin) << c.text;
        EXPECT_EQ(item->GetPictureTexture(), c.picture) << c.text;
        EXPECT_EQ(item->GetPictureFigure(), c.figure) << c.text;
        EXPECT_EQ(item->GetTagName(), "") << c.text;
    }
    auto* helmet = static_cast<CItemArmor*>(Make("helmet.iron"));
    auto* boots = static_cast<CItemArmor*>(Make("boots.iron"));
    EXPECT_EQ(helmet->GetBodySlot(), 0);
    EXPECT_EQ(helmet->GetLayer(), 2);
    EXPECT_EQ(boots->GetLayer(), 1);
    EXPECT_EQ(ArmorLayerOfSlot(8), 1);
    EXPECT_EQ(GetArmorTextureOrder(0), 5);
    EXPECT_EQ(GetArmorTextureOrder(3), 0);
    std::string name;
    // The arguments are table positions, prototype first and material second: 1 and 3 mean boots
    // of steel. On a position outside the table the result is false and the name is emptied, so no
    // old name is left in it.
    EXPECT_TRUE(BuildArmorTextureName(name, 1, 3));
    EXPECT_EQ(name, "bt_12.steel.1");
    EXPECT_FALSE(BuildArmorTextureName(name, 1, 4));
    EXPECT_EQ(name, "");
    EXPECT_TRUE(BuildWeaponTextureName(name, 0, 1));
    EXPECT_EQ(name, "sw_07.bronze.2");
    EXPECT_FALSE(BuildWeaponTextureName(name, -1, 1));
    EXPECT_FALSE(BuildWeaponTextureName(name, 2, 1)) << "class 9 has no code";
}

TEST_F(ItemClassTest, WeaponPartsByClass) {
    struct Case {
        int position;
        bool found;
        const char* base;
        std::vector<std::string> parts;
    };
    // Rows go by position in the weapon table: 0 sword, 1 crossbow, 2 oddity, 3 bow. The oddity
    // has a base part but no part names, while positions outside the table have neither and return
    // false.
    const std::vector<Case> cases = {
        {0, true, "basesword07", {"rh3.sword07"}},
        {1,
         true,
         "basearrow01",
         {"rh3.crbow03main", "crbow03part01", "crbow03part02", "crbow03tetiva01", "crbow03tetiva02", "quiver",
          "arrows"}},
        {3,
         true,
         "basearrow00",
         {"lh3.bwpartb11", "bwparta11", "bwtetivaa11", "bwtetivab11", "quiver", "arrows", "rh3.arrow00"}},
        {2, true, "baser_hand3", {}},
        {-1, false, "", {}},
        {4, false, "", {}},
    };
    for (const Case& c : cases) {
        std::string base = "junk";
        // Both outputs start with junk, since the functions must replace or empty them even when
        // nothing is found.
        std::vector<std::string> parts = {"junk"};
        EXPECT_EQ(GetWeaponBasePart(c.position, base), c.found) << c.position;
        EXPECT_EQ(base, c.base) << c.position;
        GetWeaponPartNames(c.position, parts);
        EXPECT_EQ(parts, c.parts) << c.position;
    }
}

TEST_F(ItemClassTest, WeaponQueriesByAppearanceId) {
    struct Case {
        std::uint32_t id;
        float minimum, maximum, weight, attack, defence;
        int weaponClass, kind;
    };
    // These queries need only the id, not an item. The maximum is minimum plus spread, for the
    // iron sword 4.5 + 6 = 10.5. If either half of the id lies outside its table, all numbers are
    // 0, the class is -1 and the damage kind 0.
    const Case cases[] = {
        {0x00000000, 4.5f, 10.5f, 3.0f, 0.5f, 0.25f, 0, 1}, // sword of iron
        {0x00000001, 3.0f, 7.0f, 2.0f, 0.5f, 0.25f, 0, 1},  // sword of bronze
        {0x00010003, 3.0f, 7.0f, 2.0f, 0.5f, 0.25f, 6, 6},  // crossbow: no factor, general damage
        {0x00040000, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1, 0},  // prototype outside the table
        {0x00000004, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1, 0},  // material outside the table
        {0xFFFFFFFF, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(GetWeaponMinDamage(c.id), c.minimum) << std::hex << c.id;
        EXPECT_FLOAT_EQ(GetWeaponMaxDamage(c.id), c.maximum) << std::hex << c.id;
        EXPECT_FLOAT_EQ(GetWeaponWeight(c.id), c.weight) << std::hex << c.id;
        EXPECT_FLOAT_EQ(CItemWeapon::GetAttackBonus(c.id), c.attack) << std::hex << c.id;
        EXPECT_FLOAT_EQ(CItemWeapon::GetDefenceBonus(c.id), c.defence) << std::hex << c.id;
        EXPECT_EQ(GetWeaponClassById(c.id), c.weaponClass) << std::hex << c.id;
        EXPECT_EQ(GetWeaponDamageKind(c.id), c.kind) << std::hex << c.id;
    }
    auto* sword = static_cast<CItemWeapon*>(Make("sword.iron"));
    EXPECT_EQ(sword->GetWeaponClass(), 0);
    EXPECT_EQ(sword->GetDamageFactors()[1], 1.0f);
    // Once the id points outside the table, the class becomes -1 and the factors a set of seven
    // zeros.
    sword->itemId = 9u << 16;
    EXPECT_EQ(sword->GetWeaponClass(), -1);
    EXPECT_EQ(sword->GetDamageFactors(), (std::array<float, 7>{}));
}

TEST_F(ItemClassTest, RandomDamageSpansMinimumToMaximum) {
    auto* sword = static_cast<CItemWeapon*>(Make("sword.iron")); // 4.5 + 6
    CRandom& random = SharedRandom();
    std::uint32_t material[CRandom::kSize] = {};
    // The generator is shared, so it is seeded with a fixed block to put it into a known state
    // before its fields are set by hand.
    random.SeedWith(material);
    struct Case {
        std::uint32_t word;
        float expected;
    };
    for (const Case c : {Case{0, 4.5f}, Case{0xFFFFFFFFu, 10.5f}}) {
        // The generator hands out the word just below count and lowers count by one. With count 5
        // the planted results[4] is the next word, and a count of 4 afterwards shows that exactly
        // one was used.
        random.count = 5;
        random.results[4] = c.word;
        EXPECT_FLOAT_EQ(sword->GetRandomDamage(), c.expected) << c.word;
        EXPECT_EQ(random.count, 4) << "one word taken";
    }
    random.count = 5;
    // This word is half of the 32-bit range, so the damage should be about 4.5 + 0.5 x 6 = 7.5.
    random.results[4] = 0x80000000u;
    const float middle = sword->GetRandomDamage();
    EXPECT_GT(middle, 7.4f);
    EXPECT_LT(middle, 7.6f);
    sword->damageSpread = 0;
    EXPECT_EQ(sword->GetRandomDamage(), 4.5f);
    // The count is still 4 from the draw before. With no spread the minimum is returned directly,
    // which keeps the shared random sequence from moving on.
    EXPECT_EQ(random.count, 4) << "no word taken without a spread";
}

TEST_F(ItemClassTest, NamesOfQuickQuestLootAndSpellItems) {
    struct Case {
        const char* text;
        const char* picture;
        const char* figure;
        float value;
    };
    // An instruction, spell prototype or rune takes names and value from the record it refers to,
    // so "prototype.he" is worth the spell's 30. If that record was not found, the names are empty
    // and the value is -1. The oddity is found but has no class code, so it keeps its value of 10
    // without names. The spell container adds its own 1 to the 7 of "fa".
    const Case cases[] = {
        {"potion", "qitem0003", "initqi3item", 5},
        {"wand.oak", "qitem0003.oak", "initqi3item", 5.5f},
        {"amulet", "quitem0004", "initqu4item", 0},
        {"gem", "litem0006", "initlitr6item", 50},
        {"material.bronze [3]", "material0001", "initlimt1item", 1},
        {"instruction weapon.sword", "sw_07.2", "initwesw7weapon", 10},
        {"instruction weapon.oddity", "", "", 10}, // no class code
        {"instruction weapon.nothing", "", "", -1},
        {"instruction armor.boots", "bt_12.1", "initarbt12armor", 20},
        {"instruction quick item.potion", "qitem0003", "initqi3item", 5},
        {"prototype.he", "prototype0004", "initqi1item", 30},
        {"prototype.zz", "", "", -1},
        {"rune.au", "modifier0001", "initqi1item", 1},
        {"rune.xx", "", "", -1},
        {"odd instruction.x", "", "", -1},
        {"spell container [fa]", "spell0012", "initqi1item", 8},
    };
    for (const Case& c : cases) {
        CItem* item = Make(c.text);
        ASSERT_NE(item, nullptr) << c.text;
        EXPECT_EQ(item->GetPictureTexture(), c.picture) << c.text;
        EXPECT_EQ(item->GetPictureFigure(), c.figure) << c.text;
        EXPECT_FLOAT_EQ(item->GetValue(), c.value) << c.text;
        EXPECT_EQ(item->GetSkinName(), "") << c.text;
    }
    CItem* wand = Make("wand.oak");
    // The id still names the wand, but material 40 is outside the table. The picture then ends in
    // "uq" where the material name would be.
    wand->itemId = 1u << 16 | 40;
    EXPECT_EQ(wand->GetPictureTexture(), "qitem0003.uq");
    CItem* loose = Make("spell container [fa]");
    loose->AttachSpell(nullptr);
    EXPECT_EQ(loose->GetPictureTexture(), "") << "a spell item without its spell";
    auto* material = static_cast<CItemLoot*>(Make("material.steel [40]"));
    EXPECT_EQ(material->GetValue(), 4.0f) << "per piece, whatever the count";
    // With an index past the four materials the piece has no record, so it gets the same answers
    // as an instruction whose target is missing: -1 and an empty name.
    material->index = 17;
    EXPECT_EQ(material->GetValue(), -1.0f);
    EXPECT_EQ(material->GetPictureTexture(), "");

    // The 42 is the amulet's quest parameter, passed on in the action. The potion, a quick item,
    // returns the default action.
    EXPECT_EQ(Make("amulet")->GetUseAction(), (ItemUseAction{8, 42, 0}));
    EXPECT_EQ(Make("potion")->GetUseAction(), ItemUseAction{});
    auto* scroll = static_cast<CItemQuick*>(Make("scroll"));
    scroll->count = 1;
    scroll->UseUp();
    EXPECT_EQ(scroll->count, 0);
    // The second use finds the count already at 0 and must leave it there, not take it below zero.
    scroll->UseUp();
    EXPECT_EQ(scroll->count, 0);
}

TEST_F(ItemClassTest, ClearWordsZeroesExactlyNWords) {
    std::uint32_t words[4] = {1, 2, 3, 4};
    // The fourth word acts as a guard: it must keep its 4 when three words are cleared, and again
    // when the call is given a length of 0.
    EXPECT_EQ(ClearWords(words, 3), 0);
    // The or of the three words is 0 only if each of them is 0.
    EXPECT_EQ(words[0] | words[1] | words[2], 0u);
    EXPECT_EQ(words[3], 4u);
    EXPECT_EQ(ClearWords(words + 3, 0), 0);
    EXPECT_EQ(words[3], 4u);
}

} // namespace
