// Items of every kind from the sample databases the program starts with:
// made from their creation texts, saved and restored.
#include <gtest/gtest.h>

#include "gamedata/instruction_set.h"
#include "gamedata/item_fixtures.h"
#include "gamedata/spell.h"
#include "writers/sample_game_data.h"

namespace {

using namespace gamedatatest;

// Works on the process-wide spell and item tables, which the item code reads, and gives each test
// its own owner with the managers.
class SampleItemsTest : public GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        const auto spells = gamedatawriter::SampleSpellsDatabase(false);
        ASSERT_TRUE(GetSpellsDatabase().ReadImage(spells.data(), spells.size()));
        const auto items = gamedatawriter::SampleItemsDatabase(false);
        ASSERT_TRUE(GetItemsDatabase().ReadImage(items.data(), items.size()));
        // The owner is made once both tables are filled, so whatever it creates can find its
        // prototypes.
        owner_ = std::make_unique<ItemOwner>();
    }
    // Undoes the setup in reverse. Items refer to their prototypes and materials, so the owner
    // goes first and the tables are emptied after it.
    void TearDown() override {
        owner_.reset();
        GetItemsDatabase().Clear();
        GetSpellsDatabase().Clear();
        GameDataTest::TearDown();
    }
    std::unique_ptr<ItemOwner> owner_;
};

TEST_F(SampleItemsTest, EveryKindIsMadeSavedAndRestored) {
    struct Case {
        const char* text;
        const char* className;
        // Tells whether the finished item must carry a spell; it does not say whether the text
        // names one.
        bool spell;
    };
    // A text gives the prototype, then an optional material after a dot, then an optional part in
    // brackets. The bracket part can be a spell, as in "[fb]", or a number, as in "[7]". The
    // scroll names no spell here and still has one, which comes from its prototype.
    const Case cases[] = {
        {"short sword.steel [fa{ra}]", "CItemWeapon", true},
        {"hunting bow.oak", "CItemWeapon", false},
        {"leather jacket.leather", "CItemArmor", false},
        {"potion", "CItemQuick", false},
        {"wand.oak [fb]", "CItemQuick", true},
        {"scroll", "CItemQuick", true},
        {"old key", "CItemQuest", false},
        {"material.iron [7]", "CItemLoot", false},
        {"instruction armor.leather jacket", "CItemLoot", false},
        {"spell container [campfire{da}]", "CItemSpell", true},
    };
    CItemManager& items = owner_->items;
    for (const Case& c : cases) {
        // The reference holds the item for the length of one pass, and the copy below is held in
        // the same way.
        CObjectRef hold(items.CreateItem(c.text));
        auto* item = static_cast<CItem*>(hold.Get());
        ASSERT_NE(item, nullptr) << c.text;
        EXPECT_STREQ(item->GetClassName(), c.className) << c.text;
        EXPECT_EQ(item->GetSpell() != nullptr, c.spell) << c.text;
        EXPECT_FALSE(item->GetPictureFigure().empty()) << c.text;
        CMemoryStream stream;
        item->Save(stream);
        // Saving leaves the stream at its end, so it is wound back before the copy reads from it.
        stream.Seek(0);
        // The copy starts as a bare object of the same type. Its contents must come from the
        // stream alone for the comparison to mean anything.
        CObjectRef copyHold(items.RegisterInstant(item->GetType(), -1));
        auto* copy = static_cast<CItem*>(copyHold.Get());
        ASSERT_TRUE(copy->LoadChecked(stream)) << c.text;
        EXPECT_TRUE(copy->IsEqual(*item)) << c.text;
    }
}

TEST_F(SampleItemsTest, InstructionSetsOverTheSampleTablesMakeGoods) {
    CInstructionSet set(owner_.get());
    for (const char* name : {"short sword", "hunting bow"})
        set.AddWeapon(GetItemsDatabase().FindWeaponPrototype(name));
    set.AddArmor(GetItemsDatabase().FindArmorPrototype("leather jacket"));
    for (const char* name : {"iron", "steel", "leather", "oak"})
        set.SetMaterial(GetItemsDatabase().FindMaterial(name), 20, 50);
    // A fixed seed makes the random stock and goods the same on each run.
    RuntimeSeedRand(3);
    set.RollMaterialStock();
    ItemList goods;
    set.MakeWeaponStock(40, 50, goods);
    set.MakeArmorStock(40, 50, goods);
    // Two weapons and one armor were added, which makes three goods. A prototype without a
    // matching material would leave fewer.
    ASSERT_EQ(goods.size(), 3u) << "every prototype finds a material of its type";
    for (const CObjectRef& ref : goods) {
        const auto* item = static_cast<const CItem*>(ref.Get());
        ASSERT_NE(item->GetMaterial(), nullptr);
        EXPECT_EQ(item->GetMaterial()->materialType, item->GetPrototype()->materialType);
    }
}

} // namespace
