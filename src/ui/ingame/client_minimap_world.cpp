/*
 * Answers the minimap's questions from live client state: each call looks up the world, its player
 * client or the map list again, and nothing is cached between calls. Units and objects go by key,
 * so a caller gets key lists first and then resolves each key, which may fail if the object has
 * gone meanwhile. The list getters for keys and lights append to the caller's vector, while the
 * exit getter resizes and overwrites it.
 */
#include "ui/ingame/client_minimap_world.h"

#include "foundation/base_manager.h"
#include "players/player_client.h"
#include "render/light.h"
#include "units/unit.h"
#include "world/world_client.h"
#include "world/world_map_list.h"

std::string CClientMinimapWorld::GetZoneName() {
    const WorldClientHooks& hooks = world_.GetHooks();
    return hooks.getZoneName ? hooks.getZoneName() : std::string();
}

bool CClientMinimapWorld::FindZone(const std::string& zone, MinimapZone& out) {
    const CWorldZoneRecord* record = maps_.FindZone(zone);
    if (record == nullptr)
        return false;
    // The record is only read after the null test, so a zone that is not found leaves the caller's
    // struct untouched.
    out.widthSectors = record->minimapWidth;
    out.heightSectors = record->minimapHeight;
    out.picture = record->minimapPicture;
    return true;
}

// Appends without clearing, so a caller reusing a vector must empty it first; with no player
// client nothing is added.
void CClientMinimapWorld::GetVisibleUnits(std::vector<std::int32_t>& out) {
    if (const CPlayerClient* player = world_.GetPlayerClient())
        out.insert(out.end(), player->GetKnownKeys().begin(), player->GetKnownKeys().end());
}

void CClientMinimapWorld::GetListedObjects(std::vector<std::int32_t>& out) {
    if (const CPlayerClient* player = world_.GetPlayerClient())
        out.insert(out.end(), player->GetTeamKeys().begin(), player->GetTeamKeys().end());
}

bool CClientMinimapWorld::FindUnit(std::int32_t key, MinimapUnit& out) {
    // The cast gives null both for a missing object and for one that is not a unit.
    auto* unit = dynamic_cast<CUnit*>(world_.FindObject(key));
    if (unit == nullptr)
        return false;
    out.position = unit->GetPosition();
    QuaternionAxisY(out.yAxis, unit->GetLocalOrientation());
    out.dead = unit->IsDead();
    out.side = unit->GetSide();
    out.enemySides = unit->GetEnemySides();
    out.targetMask = unit->GetTargetMask();
    return true;
}

bool CClientMinimapWorld::FindObjectPosition(std::int32_t key, Vector3& out) {
    CMapObject* object = world_.FindObject(key);
    if (object == nullptr)
        return false;
    out = object->GetPosition();
    return true;
}

void CClientMinimapWorld::GetLights(std::vector<Vector3>& out) {
    CLightManager* lights = world_.GetLightManager();
    if (lights == nullptr)
        return;
    // The manager may hold other objects, so each child is tested and only lights are added.
    CInstantIterator it;
    for (CBaseObject* object = it.First(lights); object != nullptr; object = it.Next())
        if (const auto* light = dynamic_cast<const CLight*>(object))
            out.push_back(light->GetLocalPosition());
}

void CClientMinimapWorld::GetExits(std::vector<MinimapExit>& out) {
    const std::vector<CMapArea>& areas = world_.GetExitAreas();
    // Entry i stays exit area i, so the index can serve as the area number.
    out.resize(areas.size());
    for (std::size_t i = 0; i < areas.size(); ++i) {
        out[i].name = areas[i].name;
        // Zeroed first so that the position is defined even if the call below writes nothing.
        float x = 0.0f, y = 0.0f;
        world_.GetExitAreaCentre(static_cast<int>(i), x, y);
        out[i].position = Vector3{x, y, 0.0f};
    }
}

bool CClientMinimapWorld::IsNetworkGame() {
    return world_.IsNetworkGame();
}
