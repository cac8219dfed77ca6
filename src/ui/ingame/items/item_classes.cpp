/*
 * Sorts items by their type code and, for loot, by the kind and instruction type kept in the
 * object. The loot tests go through AsLoot, which gives null for other items, so they answer false
 * for those.
 */
#include "ui/ingame/items/item_classes.h"

#include "gamedata/item.h"

namespace {

const CItemLoot* AsLoot(const CItem& item) {
    return item.GetType() == kItemKindLoot ? dynamic_cast<const CItemLoot*>(&item) : nullptr;
}

bool IsNone(const std::string& text) {
    // The length test keeps the index below within the text; "None" and "NONE" match, "none " does
    // not.
    if (text.size() != 4)
        return false;
    const char* none = "none";
    for (std::size_t i = 0; i < 4; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != none[i])
            return false;
    }
    return true;
}

} // namespace

bool IsSpellItem(const CItem& item) {
    return item.GetType() == kItemKindSpell;
}

bool IsMaterial(const CItem& item) {
    const CItemLoot* loot = AsLoot(item);
    return loot && loot->lootKind == CItemLoot::kMaterial;
}

bool IsItemShape(const CItem& item) {
    const CItemLoot* loot = AsLoot(item);
    // A range test: it relies on the shape values lying between kForWeapon and kForQuickItem in
    // the enum.
    return loot && loot->lootKind == CItemLoot::kInstruction &&
           loot->instructionType >= CItemLoot::kForWeapon &&
           loot->instructionType <= CItemLoot::kForQuickItem;
}

bool IsSpellShape(const CItem& item) {
    const CItemLoot* loot = AsLoot(item);
    return loot && loot->lootKind == CItemLoot::kInstruction && loot->instructionType == CItemLoot::kForSpell;
}

bool IsRune(const CItem& item) {
    const CItemLoot* loot = AsLoot(item);
    return loot && loot->lootKind == CItemLoot::kInstruction && loot->instructionType == CItemLoot::kForRune;
}

bool IsMaterialMade(const CItem& item) {
    const ItemPrototype* prototype = item.GetPrototype();
    // Only an existing prototype can rule the item out here. Without one, a weapon or armour still
    // counts as made of a material, a quick item does not.
    if (prototype && prototype->kept15 == 0)
        return false;
    switch (item.GetType()) {
    case kItemKindWeapon:
    case kItemKindArmor:
        return true;
    case kItemKindQuick:
        return prototype && !IsNone(prototype->materialType);
    default:
        return false;
    }
}
