// The page of a camp inventory on which an item shows. Shapes and runes name
// their prototype or rune by component index; the tables are read through
// `IInventoryCategoryTables`, and an index that names no entry puts the item
// on page 5, with everything else.
#pragma once

#include <optional>

class CItem;

// What a camp inventory lists.
enum class InventoryKind : int { Party = 0, SpellShop = 1, ItemShop = 2 };
constexpr int kInventoryPages = 6;
constexpr int kInventoryRestPage = 5;

class IInventoryCategoryTables {
public:
    virtual ~IInventoryCategoryTables() = default;
    // The group of the spell prototype at the index; none outside the table.
    virtual std::optional<int> SpellPrototypeGroup(int index) const = 0;
    // The type of the rune at the index; none outside the table.
    virtual std::optional<int> RuneType(int index) const = 0;
    // The body slot of the armour prototype at the index; none outside the table.
    virtual std::optional<int> ArmorPrototypeBodySlot(int index) const = 0;
};

// The page 0..5 of the item in an inventory of the kind (a kind that is none
// of the three gives page 5).
int InventoryCategory(const CItem& item, int kind, const IInventoryCategoryTables& tables);
