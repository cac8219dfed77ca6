/*
 * Finds the world an object lives in by handing its owning manager to one installed locator;
 * without a locator or an owner the answer is null.
 */
#include "mapobjects/map_object_services.h"

namespace {
MapObjectWorldLocator g_locator = nullptr;
}

MapObjectWorldLocator SetMapObjectWorldLocator(MapObjectWorldLocator locator) {
    MapObjectWorldLocator previous = g_locator;
    g_locator = locator;
    return previous;
}

IMapObjectWorld* FindMapObjectWorld(const CBaseObject& object) {
    if (!g_locator)
        return nullptr;
    CBaseManager* manager = object.GetOwner();
    return manager ? g_locator(manager) : nullptr;
}
