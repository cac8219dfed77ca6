/*
 * Answers units' questions from the client world and makes those answers reachable through a
 * global locator. The locator compares a unit's manager with the registered world's and passes
 * other managers to the locator that was installed before it.
 */
#include "world/world_client_units.h"

#include "gamedata/item_manager.h"
#include "units/unit_item_link.h"
#include "world/world_client.h"

IUnitItem* CWorldClientUnits::FindItem(std::int32_t id) {
    CBaseManager* items = world_.GetItemManager();
    return items ? LinkItem(items->FindInstant(id)) : nullptr;
}

IUnitPlayer* CWorldClientUnits::GetLocalPlayer() {
    return world_.GetLocalPlayer();
}

float CWorldClientUnits::GetGroundHeight(float x, float y) {
    return world_.GetGroundHeightOverBridges(x, y);
}

float CWorldClientUnits::GetWaterSurfaceHeight(float x, float y) {
    return world_.GetSurfaceHeightOverBridges(x, y);
}

float CWorldClientUnits::GetWorldNightLevel() const {
    return world_.GetNightLevel();
}

int CWorldClientUnits::RevealFootprints(const Vector3& at, float factor) {
    return world_.RevealFootprints(at, factor);
}

CMaterialManager* CWorldClientUnits::GetMaterialManager() {
    return world_.GetGraphics().GetMaterialManager();
}

CFigureHalfFactory* CWorldClientUnits::GetFigureHalfFactory() {
    return world_.GetGraphics().GetFigureHalfFactory();
}

bool CWorldClientUnits::ShowsMappingWarnings() const {
    return (world_.GetDisplayFlags() & CWorldClient::kFlagMappingWarnings) != 0;
}

namespace {

CWorldClient* g_world = nullptr;
IUnitWorld* g_units = nullptr;
UnitWorldLocator g_previous = nullptr;

IUnitWorld* LocateUnits(CBaseManager* manager) {
    // The null test keeps a missing manager from matching a world that has none itself.
    if (g_world && manager && manager == g_world->GetMapObjectManager())
        return g_units;
    return g_previous ? g_previous(manager) : nullptr;
}

} // namespace

// Both pointers are borrowed and must outlive the registration. Passing null for either one
// removes it.
void LocateClientUnits(CWorldClient* world, IUnitWorld* units) {
    if (world && units) {
        g_world = world;
        g_units = units;
        const UnitWorldLocator previous = SetUnitWorldLocator(LocateUnits);
        // Registering again gets LocateUnits itself back as the previous locator. Saving that
        // would make LocateUnits call itself without end, so the older one is kept.
        if (previous != LocateUnits)
            g_previous = previous;
        return;
    }
    // A second removal finds no world and leaves the installed locator alone.
    if (g_world) {
        SetUnitWorldLocator(g_previous);
        g_world = nullptr;
        g_units = nullptr;
        g_previous = nullptr;
    }
}
