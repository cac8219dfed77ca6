// The items and spell items the map-object manager hands to the units it
// equips, made by a world's item manager; spell items take their spell from
// the spell manager of the item manager's owner.
#pragma once

#include <string>

#include "mapobjects/map_object_manager.h"

class CItemManager;

class CMapItemFactory : public IMapItemFactory {
public:
    explicit CMapItemFactory(CItemManager& items) : items_(items) {}

    CBaseObject* CreateItem(const std::string& name) override;
    // None when the item manager has no spell manager to build the spell in.
    CBaseObject* CreateSpellItem(const std::string& descriptor) override;

private:
    CItemManager& items_;
};
