/*
 * Brings up the world's map-object manager over its half and figure managers and takes them down
 * again, objects first.
 */
#include "world/world_map_objects.h"

int CWorldMapObjects::Create(const std::string& resourcePath, IUnitPrototypeSource* prototypes,
                             IMapItemFactory* items, CBaseManager* figures) {
    Destroy();
    resourcePath_ = resourcePath;
    items_ = items;
    figures_ = figures;
    halves_.Init();
    if (!figures_)
        ownFigures_.CBaseManager::Init();
    objects_.SetHost(this);
    objects_.SetPrototypes(prototypes);
    created_ = true;
    return objects_.Init();
}

void CWorldMapObjects::Destroy() {
    if (!created_)
        return;
    objects_.Done();
    // Tested as in Create, so the world's own figure manager is finished only if it was started.
    if (!figures_)
        ownFigures_.Done();
    halves_.Done();
    created_ = false;
}
