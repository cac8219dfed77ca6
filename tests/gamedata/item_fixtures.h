// Small items and spells databases for the item tests, loaded into the
// process-wide tables for the length of a test, and an owner that holds a
// real item manager, spell manager and both constructors.
#pragma once

#include <string>
#include <vector>

#include "foundation/stream.h"
#include "gamedata/gamedata_fixtures.h"
#include "gamedata/item.h"
#include "gamedata/item_manager.h"
#include "gamedata/items_database.h"
#include "gamedata/spell_manager.h"
#include "gamedata/spells_database.h"
#include "platform/runtime_rand.h"
#include "writers/items_db_writer.h"
#include "writers/spells_db_writer.h"

namespace gamedatatest {

// Materials (number = position):
//   0 iron  "metal" value 2.5, weight x1.5, energy +3, level +1, durability x2,
//           damage x1.5, protection {1,2,1,1,1,1,1}, flags 0x10, traders 1
//   1 bronze "metal" value 1, traders 1
//   2 oak   "wood"  value 0.5
//   3 steel "metal" value 4, traders 2
// Weapons: 0 sword (class 0, model 7, variant 2, value 10, amount 4),
//   1 crossbow (6, model 3), 2 oddity (class 9), 3 bow (5, model 11)
// Armours: 0 helmet (slot 0, model 12, variant 1), 1 boots (slot 5), 2 odd armor (slot 8)
// Quick: 0 potion ("none", model 3, quick 7), 1 wand ("wood", subtype 5),
//   2 scroll (subtype 8, "fa{ra}", value 30), 3 spell container
// Quest: 0 amulet (model 4, parameter 42)
// Loot: 0 material, 1 instruction weapon, 2 instruction armor, 3 instruction
//   quick item, 4 prototype, 5 rune, 6 gem (plain, model 6, value 50),
//   7 odd instruction (type 9)
inline std::vector<std::uint8_t> SampleItemsImage() {
    using namespace itemswriter;
    auto mat = [](const std::string& name, const std::string& type, std::int32_t number, float value) {
        Material m;
        m.name = name;
        m.materialType = type;
        m.textureWord = name;
        m.number = number;
        m.valuePerUnit = value;
        return m;
    };
    Material iron = mat("iron", "metal", 0, 2.5f);
    iron.weightFactor = 1.5f;
    iron.magicEnergyBonus = 3;
    iron.magicLevelBonus = 1;
    iron.durabilityFactor = 2;
    iron.damageFactor = 1.5f;
    iron.protectionFactors = {1, 2, 1, 1, 1, 1, 1};
    iron.protectionFlags = 0x10;
    iron.traderMask = 1;
    Material bronze = mat("bronze", "metal", 1, 1);
    bronze.traderMask = 1;
    Material steel = mat("steel", "metal", 3, 4);
    steel.traderMask = 2;

    Weapon sword;
    sword.name = "sword";
    sword.klass = 0;
    sword.materialType = "metal";
    sword.modelNumber = 7;
    sword.modelVariant = 2;
    sword.baseValue = 10;
    sword.weight = 2;
    sword.durability = 50;
    sword.magicEnergy = 5;
    sword.magicLevel = 2;
    sword.materialAmount = 4;
    sword.minDamage = 3;
    sword.damageSpread = 4;
    sword.reach = 1.5f;
    sword.damageFactors = {0, 1, 0, 0, 0, 0, 0};
    sword.attackBonus = 0.5f;
    sword.defenceBonus = 0.25f;
    sword.subtype = 3;
    Weapon crossbow = sword;
    crossbow.name = "crossbow";
    crossbow.klass = 6;
    crossbow.modelNumber = 3;
    crossbow.damageFactors = {};
    Weapon oddity = sword;
    oddity.name = "oddity";
    oddity.klass = 9;
    Weapon bow = sword;
    bow.name = "bow";
    bow.klass = 5;
    bow.modelNumber = 11;

    Armor helmet;
    helmet.name = "helmet";
    helmet.klass = 0;
    helmet.materialType = "metal";
    helmet.modelNumber = 12;
    helmet.modelVariant = 1;
    helmet.baseValue = 20;
    helmet.materialAmount = 2;
    helmet.durability = 40;
    helmet.protection1 = {2, {1, 2, 3, 4, 5, 6, 7}, 0x1};
    helmet.protection2 = {1, {7, 6, 5, 4, 3, 2, 1}, 0x2};
    helmet.textureOrder = 5;
    Armor boots = helmet;
    boots.name = "boots";
    boots.klass = 5;
    Armor odd = helmet;
    odd.name = "odd armor";
    odd.klass = 8;

    QuickItem potion;
    potion.name = "potion";
    potion.materialType = "none";
    potion.modelNumber = 3;
    potion.baseValue = 5;
    potion.quickValue = 7;
    potion.subtype = 1;
    QuickItem wand = potion;
    wand.name = "wand";
    wand.secondText = "wand";
    wand.materialType = "wood";
    wand.subtype = 5;
    wand.magicEnergy = 20;
    wand.materialAmount = 1;
    QuickItem scroll = potion;
    scroll.name = "scroll";
    scroll.secondText = "scroll";
    scroll.subtype = 8;
    scroll.spellDescriptor = "fa{ra}";
    scroll.baseValue = 30;
    QuickItem container = potion;
    container.name = "spell container";
    container.modelNumber = 1;
    container.quickValue = 2;
    container.subtype = 0;
    container.baseValue = 1;

    QuestItem amulet;
    amulet.name = "amulet";
    amulet.materialType = "none";
    amulet.modelNumber = 4;
    amulet.useParameter = 42;

    auto loot = [](const std::string& name, std::int32_t kind, std::int32_t type, std::int32_t model) {
        Loot l;
        l.name = name;
        l.materialType = "none";
        l.lootKind = kind;
        l.instructionShape = type;
        l.modelNumber = model;
        l.index = 0;
        return l;
    };
    Loot material = loot("material", 1, 0, 9);
    material.materialType = "metal";
    Loot gem = loot("gem", 0, 0, 6);
    gem.baseValue = 50;

    ItemsFile file;
    file.materials = {MaterialRecord(iron), MaterialRecord(bronze),
                      MaterialRecord(mat("oak", "wood", 2, 0.5f)), MaterialRecord(steel)};
    file.weapons = {WeaponRecord(sword), WeaponRecord(crossbow), WeaponRecord(oddity), WeaponRecord(bow)};
    file.armors = {ArmorRecord(helmet), ArmorRecord(boots), ArmorRecord(odd)};
    file.quickItems = {QuickItemRecord(potion), QuickItemRecord(wand), QuickItemRecord(scroll),
                       QuickItemRecord(container)};
    file.questItems = {QuestItemRecord(amulet)};
    file.loot = {LootRecord(material),
                 LootRecord(loot("instruction weapon", 2, 0, 1)),
                 LootRecord(loot("instruction armor", 2, 1, 1)),
                 LootRecord(loot("instruction quick item", 2, 2, 1)),
                 LootRecord(loot("prototype", 2, 3, 1)),
                 LootRecord(loot("rune", 2, 4, 1)),
                 LootRecord(gem),
                 LootRecord(loot("odd instruction", 2, 9, 1))};
    return ItemsImage(file);
}

// Prototypes: 0 "fa" (value 7, picture 12), 1 "he" (value 30, picture 4).
// Runes: 0 "ra" (value 10), 1 "au" (value 1).
inline std::vector<std::uint8_t> ItemSpellsImage() {
    using namespace spellswriter;
    Prototype fa;
    fa.name = "Fire Arrow";
    fa.identifier = "fa";
    fa.baseValue = 7;
    fa.manaCost = 10;
    fa.range = 20;
    fa.area = 10;
    fa.picture = 12;
    Prototype he = fa;
    he.name = "Heal";
    he.identifier = "he";
    he.baseValue = 30;
    he.picture = 4;
    Rune ra;
    ra.name = "Range";
    ra.code = "ra";
    ra.value = 10;
    ra.factor = 0.5f;
    Rune au;
    au.name = "Grow";
    au.code = "au";
    au.value = 1;
    au.factor = 1;
    return SpellsImage({PrototypeRecord(fa), PrototypeRecord(he)}, {RuneRecord(ra), RuneRecord(au)});
}

// A world or party as far as items need one: real managers and constructors.
class ItemOwner : public ISpellOwner {
public:
    ItemOwner() {
        spells.Init();
        items.Init();
        spells.SetSpellOwner(this);
        items.SetItemOwner(this);
    }
    ~ItemOwner() override {
        constructor.CancelCreateItem();
        constructor.SetManager(nullptr);
        spellConstructor.SetManager(nullptr);
        items.Done();
        spells.Done();
    }
    CSpellConstructor* GetSpellConstructor() override { return &spellConstructor; }
    CSpellManager* GetSpellManager() override { return &spells; }
    CItemConstructor* GetItemConstructor() override { return &constructor; }
    CItemManager* GetItemManager() override { return &items; }

    CSpellManager spells;
    CItemManager items;
    CItemConstructor constructor;
    CSpellConstructor spellConstructor;
};

class ItemTest : public GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        const auto spellsImage = ItemSpellsImage();
        ASSERT_TRUE(GetSpellsDatabase().ReadImage(spellsImage.data(), spellsImage.size()));
        const auto itemsImage = SampleItemsImage();
        ASSERT_TRUE(GetItemsDatabase().ReadImage(itemsImage.data(), itemsImage.size()));
        RuntimeSeedRand(1);
        owner_ = std::make_unique<ItemOwner>();
    }
    void TearDown() override {
        owner_.reset();
        GetItemsDatabase().Clear();
        GetSpellsDatabase().Clear();
        GameDataTest::TearDown();
    }
    CItemManager& Items() { return owner_->items; }
    CSpellManager& Spells() { return owner_->spells; }

    // Saves the item and loads the bytes into a fresh item of the same kind.
    CItem* RoundTrip(CItem& item) {
        CMemoryStream stream;
        item.Save(stream);
        stream.Seek(0);
        auto* copy = static_cast<CItem*>(Items().RegisterInstant(item.GetType(), -1));
        EXPECT_TRUE(copy->LoadChecked(stream));
        EXPECT_EQ(stream.GetPosition(), stream.GetSize());
        return copy;
    }

    std::unique_ptr<ItemOwner> owner_;
};

// A stream holding the bytes.
inline void Fill(CMemoryStream& stream, const std::vector<std::uint8_t>& bytes) {
    stream.Clear();
    stream.Write(bytes.data(), int(bytes.size()));
    stream.Seek(0);
}

} // namespace gamedatatest
