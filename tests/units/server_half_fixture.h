// Shared set-up of the tests that run units' server halves on the real AI map
// and sector grid of a small written zone: the world the halves find, the
// zone itself, a walking unit's stats, binding a half, and the teardown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ai/ai_map_fixtures.h"
#include "units/unit.h"
#include "units/unit_server.h"

namespace unittest {

// While it lives, every server half finds the world given to Set as its own;
// the locator installed before comes back when it ends.
class ServerWorldScope {
public:
    ServerWorldScope() : previous_(SetUnitServerWorldLocator(&Find)) {}
    ~ServerWorldScope() {
        SetUnitServerWorldLocator(previous_);
        Slot() = nullptr;
    }
    ServerWorldScope(const ServerWorldScope&) = delete;
    ServerWorldScope& operator=(const ServerWorldScope&) = delete;

    void Set(IUnitServerWorld* world) { Slot() = world; }

private:
    static IUnitServerWorld*& Slot() {
        static IUnitServerWorld* world = nullptr;
        return world;
    }
    static IUnitServerWorld* Find(CBaseManager*) { return Slot(); }

    UnitServerWorldLocator previous_;
};

// Writes the flat one-sector zone with plain tile types into `dir` and loads
// it into `map` with its areas built, and its paths unless told otherwise.
// False when the map does not load.
inline bool LoadFlatZone(testsupport::TempDir& dir, CAIMap& map, bool paths = true) {
    const std::string archive = dir.file("zone.mpr");
    mapwriter::WriteArchive(aimaptest::FlatZone(1, 1), archive);
    aiinfowriter::AiInfoFields info;
    info.types = aimaptest::PlainTypes();
    aiinfowriter::WriteAiInfoPack(info, dir.file("aiinfo.res"));
    if (map.Load(archive, dir.path().string() + "/") != 1)
        return false;
    map.RebuildArea(0, map.GetWidth() - 1, 0, map.GetHeight() - 1);
    if (paths)
        map.GetPathFinder().RebuildAll(&map);
    return true;
}

// A unit that walks at 0.3 and runs at 0.5, on movement layer 3 in every posture.
inline CUnitStats WalkerStats() {
    CUnitStats stats;
    stats.speed = 1.0f;
    stats.gait[0] = stats.gait[1] = stats.gait[2] = 0.3f;
    stats.gait[3] = 0.5f;
    stats.layerUpright = stats.layerPosture0 = stats.layerPosture1 = 3;
    return stats;
}

// Makes a half of type H for the unit, initialised and bound, and keeps it in
// `halves`.
template <class H>
H& BindServerHalf(CUnit& unit, std::vector<std::unique_ptr<H>>& halves) {
    halves.push_back(std::make_unique<H>());
    H& half = *halves.back();
    half.AddRef();
    half.Init();
    unit.SetUnitHalf(&half);
    return half;
}

// Takes each unit out of the grid (when a map is given), drops its map half
// and, when asked, its items, unbinds its server half and releases it.
inline void ReleaseUnits(std::vector<CUnit*>& units, CAIMap* map, bool dropItems = false) {
    for (CUnit* unit : units) {
        if (map)
            map->GetSectorGrid().RemoveObject(unit);
        unit->SetMapHalf(nullptr);
        if (dropItems)
            unit->RemoveAllItems();
        unit->SetUnitHalf(nullptr);
        unit->Release();
    }
    units.clear();
}

} // namespace unittest
