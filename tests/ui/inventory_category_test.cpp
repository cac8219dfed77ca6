// The pages of the camp inventories: party, spell shop and item shop, with
// shapes and runes whose component index lies outside its table.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

#include "gamedata/item.h"
#include "ui/ingame/camp/inventory_category.h"

namespace {

// Tables of a few entries each; any other index names nothing.
class TableFake : public IInventoryCategoryTables {
public:
    std::optional<int> SpellPrototypeGroup(int index) const override { return Find(groups, index); }
    std::optional<int> RuneType(int index) const override { return Find(runeTypes, index); }
    std::optional<int> ArmorPrototypeBodySlot(int index) const override { return Find(slots, index); }

    // Indexes 3 and 4 are present but hold groups without a page of their own in the spell shop,
    // which is a different case from an index that is missing, such as 99.
    std::map<int, int> groups{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, -1}};
    // The types differ from their indexes, so using the index in place of the looked-up type would
    // give the wrong page: index 1 holds type 5, which is page 3 in the spell shop.
    std::map<int, int> runeTypes{{0, 0}, {1, 5}, {2, 6}, {3, 9}};
    // Index 1 leads to slot 2 and item shop page 2, index 2 to slot 3 and page 1.
    std::map<int, int> slots{{0, 0}, {1, 2}, {2, 3}, {3, 6}};

private:
    static std::optional<int> Find(const std::map<int, int>& table, int index) {
        const auto found = table.find(index);
        // A missing index must stay distinct from a stored -1, so it gives an empty optional and
        // not a special number.
        if (found == table.end())
            return std::nullopt;
        return found->second;
    }
};

// The fields are set while the pointer still has the loot type; the return then converts it to the
// base pointer that the table of cases holds.
std::unique_ptr<CItem> Loot(int kind, int shape = 0, int index = 0) {
    auto item = std::make_unique<CItemLoot>();
    item->lootKind = kind;
    item->instructionType = shape;
    item->index = index;
    return item;
}

// Plain integers, because the function takes the kind as an int and is also called with values
// that match none of these.
constexpr int kParty = int(InventoryKind::Party);
constexpr int kSpells = int(InventoryKind::SpellShop);
constexpr int kItems = int(InventoryKind::ItemShop);

TEST(InventoryCategory, PagesByInventoryKind) {
    const TableFake tables;
    struct Case {
        const char* name;
        std::unique_ptr<CItem> item;
        int party, spellShop, itemShop;
    };
    // The party page depends on the shape alone, so an unknown index still gives 0 or 1 there;
    // only the shops look the index up. The weapon shape carries 77, which is in no table, and
    // still gets item shop page 0, so its index plays no part.
    Case cases[] = {
        {"weapon", std::make_unique<CItemWeapon>(), 2, 5, 5},
        {"armour", std::make_unique<CItemArmor>(), 2, 5, 5},
        {"quick item", std::make_unique<CItemQuick>(), 2, 5, 3},
        {"spell item", std::make_unique<CItemSpell>(), 2, 5, 5},
        {"quest item", std::make_unique<CItemQuest>(), 4, 5, 5},
        {"plain loot", Loot(CItemLoot::kPlain), 3, 5, 5},
        {"material", Loot(CItemLoot::kMaterial), 0, 5, 4},
        {"weapon shape", Loot(CItemLoot::kInstruction, CItemLoot::kForWeapon, 77), 0, 5, 0},
        {"body armour shape", Loot(CItemLoot::kInstruction, CItemLoot::kForArmor, 1), 0, 5, 2},
        {"outer armour shape", Loot(CItemLoot::kInstruction, CItemLoot::kForArmor, 2), 0, 5, 1},
        {"wand shape", Loot(CItemLoot::kInstruction, CItemLoot::kForQuickItem), 0, 5, 3},
        {"spell shape group 0", Loot(CItemLoot::kInstruction, CItemLoot::kForSpell, 0), 1, 0, 5},
        {"spell shape group 2", Loot(CItemLoot::kInstruction, CItemLoot::kForSpell, 2), 1, 2, 5},
        {"spell shape group 3", Loot(CItemLoot::kInstruction, CItemLoot::kForSpell, 3), 1, 5, 5},
        {"spell shape group -1", Loot(CItemLoot::kInstruction, CItemLoot::kForSpell, 4), 1, 5, 5},
        {"rune type 5", Loot(CItemLoot::kInstruction, CItemLoot::kForRune, 1), 1, 3, 5},
        {"rune type 6", Loot(CItemLoot::kInstruction, CItemLoot::kForRune, 2), 1, 4, 5},
        // Component indexes that name nothing go to page 5.
        {"spell shape beyond", Loot(CItemLoot::kInstruction, CItemLoot::kForSpell, 99), 1, 5, 5},
        {"spell shape negative", Loot(CItemLoot::kInstruction, CItemLoot::kForSpell, -1), 1, 5, 5},
        {"rune beyond", Loot(CItemLoot::kInstruction, CItemLoot::kForRune, 4), 1, 5, 5},
        {"armour shape beyond", Loot(CItemLoot::kInstruction, CItemLoot::kForArmor, 4), 0, 5, 5},
    };
    // By reference, since each case owns its item through a unique_ptr and cannot be copied.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InventoryCategory(*c.item, kParty, tables), c.party);
        EXPECT_EQ(InventoryCategory(*c.item, kSpells, tables), c.spellShop);
        EXPECT_EQ(InventoryCategory(*c.item, kItems, tables), c.itemShop);
        // With a kind of 3 or -1 the item no longer matters: even those with a page in all three
        // inventories land on the rest page.
        EXPECT_EQ(InventoryCategory(*c.item, 3, tables), kInventoryRestPage);
        EXPECT_EQ(InventoryCategory(*c.item, -1, tables), kInventoryRestPage);
    }
}

} // namespace
