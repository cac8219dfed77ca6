/*
 * Lets the loot collector work on a unit of the units library. CWorldLootCollector::Collect wraps
 * the unit in a CUnitLootBody and the world's item manager in a CWorldItemMaker, then hands both
 * to hoover_, which reads and empties the unit through them. Items leave the unit as world links,
 * so an empty slot and an item without a game item both come out as null. The wrappers live on the
 * stack for one call and hold plain references to the unit and the world.
 */
#include "spells/world_loot.h"

#include "gamedata/item.h"
#include "gamedata/item_manager.h"
#include "units/unit.h"
#include "units/unit_item_link.h"
#include "units/units_database.h"
#include "world/world.h"
#include "world/world_items.h"

namespace {

// A world link on the game item behind a unit's item (the caller takes the
// first reference), or none for an item that is not a game item.
IWorldItem* WorldLinkOf(IUnitItem* item) {
    // No reference is added here, unlike CreateItem below, whose result already carries one.
    CItem* game = item ? LinkedItem(item) : nullptr;
    return game ? LinkWorldItem(*game) : nullptr;
}

// Makes loot list items from their text; null when the world has no item manager or the manager
// makes nothing of the text.
class CWorldItemMaker : public ILootItemMaker {
public:
    explicit CWorldItemMaker(CWorld& world) : world_(world) {}
    IWorldItem* CreateItem(const std::string& text) override {
        CItemManager* items = world_.GetItemManager();
        CItem* item = items ? items->CreateItem(text) : nullptr;
        if (!item)
            return nullptr;
        IWorldItem* link = LinkWorldItem(*item);
        link->AddRef();
        return link;
    }

private:
    CWorld& world_;
};

} // namespace

// False for a body whose map object is not a CUnit; items and money are then left untouched.
bool CWorldLootCollector::Collect(IWorldObject& body, std::vector<IWorldItem*>& items, std::int32_t& money) {
    CUnit* unit = dynamic_cast<CUnit*>(body.GetMapObject());
    if (!unit)
        return false;
    CUnitLootBody lootBody(*unit);
    CWorldItemMaker maker(world_);
    std::vector<IWorldItem*> made;
    if (!hoover_.Collect(&maker, lootBody, items, made, money))
        return false;
    // The world takes one reference per gathered item; the made ones' own go.
    for (IWorldItem* item : made)
        item->Release();
    return true;
}

std::int32_t CUnitLootBody::GetKey() const {
    return unit_.GetKey();
}

std::int32_t CUnitLootBody::GetFlags() const {
    return unit_.GetFlags();
}

void CUnitLootBody::SetFlags(std::int32_t flags) {
    unit_.SetFlags(flags);
}

bool CUnitLootBody::GetLoot(std::vector<std::string>& texts, LootMoneyEntry (&money)[2]) {
    const UnitPrototype* prototype = unit_.GetPrototypeRecord();
    if (!prototype)
        return false;
    // Replaces whatever the caller's list held; without a prototype neither output is written.
    texts = prototype->loot;
    for (int i = 0; i < 2; ++i)
        money[i] = {prototype->money[i].chance, prototype->money[i].minimum, prototype->money[i].maximum};
    return true;
}

IWorldItem* CUnitLootBody::GetQuickItem(int slot) {
    return WorldLinkOf(unit_.GetQuickItem(slot));
}

void CUnitLootBody::RemoveQuickItem(int slot) {
    unit_.RemoveQuickItem(slot);
}

int CUnitLootBody::GetBackpackCount() {
    return int(unit_.GetBackpack().size());
}

IWorldItem* CUnitLootBody::GetBackpackItem(int index) {
    const auto& backpack = unit_.GetBackpack();
    // The sign is tested before the cast, since -1 as a size_t would be a huge index.
    return index >= 0 && std::size_t(index) < backpack.size() ? WorldLinkOf(backpack[std::size_t(index)])
                                                              : nullptr;
}

void CUnitLootBody::RemoveFromBackpack(int index) {
    unit_.RemoveFromBackpack(index);
}

IWorldItem* CUnitLootBody::GetArmor(int slot) {
    return WorldLinkOf(unit_.GetArmor(slot));
}

void CUnitLootBody::RemoveArmor(int slot) {
    // The piece comes off the slot it sits in; the slot's reference goes.
    if (IUnitItem* item = unit_.RemoveArmor(slot))
        item->Release();
}

IWorldItem* CUnitLootBody::GetWeapon(int slot) {
    return WorldLinkOf(unit_.GetWeapon(slot));
}

void CUnitLootBody::RemoveWeapon(int slot) {
    unit_.RemoveWeapon(slot);
}
