/*
 * Forwards item requests to the item manager, and asks for a spell item only when its owner has a
 * spell manager.
 */
#include "units/map_item_factory.h"

#include "gamedata/item.h"
#include "gamedata/item_manager.h"

CBaseObject* CMapItemFactory::CreateItem(const std::string& name) {
    return items_.CreateItem(name);
}

CBaseObject* CMapItemFactory::CreateSpellItem(const std::string& descriptor) {
    CSpellManager* spells = items_.GetOwnerSpellManager();
    return spells ? items_.CreateSpellItem(descriptor, spells) : nullptr;
}
