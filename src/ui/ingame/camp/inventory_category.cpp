/*
 * Sorts an item onto one of the six inventory pages by its kind and, for shapes and runes, by a
 * table entry found through the component index. InventoryCategory picks the rule set for the
 * inventory, and the first test that matches decides the page. Nothing is stored, so the same item
 * and tables give the same page each time.
 */
#include "ui/ingame/camp/inventory_category.h"

#include "gamedata/item.h"
#include "gamedata/items_database.h"
#include "ui/ingame/items/item_classes.h"

namespace {

const CItemLoot* AsInstruction(const CItem& item, int shape) {
    if (item.GetType() != kItemKindLoot)
        return nullptr;
    const auto* loot = dynamic_cast<const CItemLoot*>(&item);
    if (!loot || loot->lootKind != CItemLoot::kInstruction || loot->instructionType != shape)
        return nullptr;
    return loot;
}

int PartyCategory(const CItem& item) {
    // The narrower tests come before the kind tests: an item that passes one goes to page 0 or 1
    // even if its kind is loot, which by itself would give page 3.
    if (IsItemShape(item) || IsMaterial(item))
        return 0;
    if (IsSpellShape(item) || IsRune(item))
        return 1;
    const int kind = item.GetType();
    if (kind == kItemKindWeapon || kind == kItemKindArmor || kind == kItemKindQuick || kind == kItemKindSpell)
        return 2;
    if (kind == kItemKindLoot)
        return 3;
    if (kind == kItemKindQuest)
        return 4;
    return kInventoryRestPage;
}

int SpellShopCategory(const CItem& item, const IInventoryCategoryTables& tables) {
    if (const CItemLoot* shape = AsInstruction(item, CItemLoot::kForSpell)) {
        const std::optional<int> group = tables.SpellPrototypeGroup(shape->index);
        if (group && *group >= 0 && *group <= 2)
            return *group;
        return kInventoryRestPage;
    }
    if (const CItemLoot* rune = AsInstruction(item, CItemLoot::kForRune)) {
        const std::optional<int> type = tables.RuneType(rune->index);
        if (!type)
            return kInventoryRestPage;
        // Rune type 5 still goes to page 3, type 6 is the first on page 4.
        return *type < 6 ? 3 : 4;
    }
    return kInventoryRestPage;
}

int ItemShopCategory(const CItem& item, const IInventoryCategoryTables& tables) {
    if (AsInstruction(item, CItemLoot::kForWeapon))
        return 0;
    if (const CItemLoot* shape = AsInstruction(item, CItemLoot::kForArmor)) {
        const std::optional<int> slot = tables.ArmorPrototypeBodySlot(shape->index);
        if (!slot)
            return kInventoryRestPage;
        // The lower slots take the higher page: slot 2 gives page 2, slot 3 gives page 1, because
        // page 0 is followed by the armour of slots 3 and up.
        return *slot < 3 ? 2 : 1;
    }
    if (AsInstruction(item, CItemLoot::kForQuickItem) || item.GetType() == kItemKindQuick)
        return 3;
    if (IsMaterial(item))
        return 4;
    return kInventoryRestPage;
}

} // namespace

int InventoryCategory(const CItem& item, int kind, const IInventoryCategoryTables& tables) {
    switch (InventoryKind(kind)) {
    case InventoryKind::Party:
        return PartyCategory(item);
    case InventoryKind::SpellShop:
        return SpellShopCategory(item, tables);
    case InventoryKind::ItemShop:
        return ItemShopCategory(item, tables);
    }
    // Reached when kind is none of the three values, since the switch has no default.
    return kInventoryRestPage;
}
