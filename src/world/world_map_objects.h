// The server world's map-object manager and what it needs of the world: the
// server halves, a figure manager for the animation systems, the items its
// units are equipped with and the resource folder of "database.res".
#pragma once

#include <string>

#include "mapobjects/map_object_manager.h"
#include "mapobjects/server_halves.h"
#include "models/figure_manager.h"

class CWorldMapObjects : public IMapObjectManagerHost {
public:
    CWorldMapObjects() = default;
    CWorldMapObjects(const CWorldMapObjects&) = delete;
    CWorldMapObjects& operator=(const CWorldMapObjects&) = delete;
    ~CWorldMapObjects() override { Destroy(); }

    // Makes the halves and the manager, which opens "database.res" under the
    // folder. Without a figure manager of the program's the world keeps one
    // of its own without model packs: the server's animation systems only
    // time the animations the manager's databases describe.
    int Create(const std::string& resourcePath, IUnitPrototypeSource* prototypes, IMapItemFactory* items,
               CBaseManager* figures);
    // Objects first: they hold halves and animation systems.
    void Destroy();
    bool IsCreated() const { return created_; }
    CMapObjectManager& GetManager() { return objects_; }

    // IMapObjectManagerHost
    CBaseManager* GetHalfManager() override { return &halves_; }
    CBaseManager* GetFigureManager() override { return figures_ ? figures_ : &ownFigures_; }
    IMapItemFactory* GetItemFactory() override { return items_; }
    std::string GetResourcePath() override { return resourcePath_; }

private:
    CServerSpecificManager halves_;
    CFigureManager ownFigures_;
    CMapObjectManager objects_;
    CBaseManager* figures_ = nullptr;
    IMapItemFactory* items_ = nullptr;
    std::string resourcePath_;
    bool created_ = false;
};
