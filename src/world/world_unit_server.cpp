#include "world/world_unit_server.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/random.h"
#include "gamedata/item_manager.h"
#include "mapobjects/map_object_manager.h"
#include "players/player.h"
#include "units/unit.h"
#include "units/unit_item_link.h"
#include "world/world_server.h"

namespace {

struct Registered {
    CWorldServer* world;
    std::unique_ptr<CWorldUnitServer> view;
    std::unique_ptr<CWorldMapObjectServer> objects;
    std::unique_ptr<CWorldServerUnits> units;
};

std::vector<Registered>& Worlds() {
    static std::vector<Registered> worlds;
    return worlds;
}

UnitServerWorldLocator g_previous = nullptr;
MapObjectWorldLocator g_previousObjects = nullptr;
UnitWorldLocator g_previousUnits = nullptr;
bool g_installed = false;

IUnitServerWorld* Locate(CBaseManager* manager) {
    if (IUnitServerWorld* found = FindWorldForUnits(manager))
        return found;
    return g_previous ? g_previous(manager) : nullptr;
}

IMapObjectWorld* LocateObjects(CBaseManager* manager) {
    if (IMapObjectWorld* found = FindWorldForMapObjects(manager))
        return found;
    return g_previousObjects ? g_previousObjects(manager) : nullptr;
}

IUnitWorld* LocateUnits(CBaseManager* manager) {
    if (IUnitWorld* found = FindServerWorldForUnits(manager))
        return found;
    return g_previousUnits ? g_previousUnits(manager) : nullptr;
}

const Registered* FindRegistered(CBaseManager* manager) {
    if (!manager)
        return nullptr;
    for (const Registered& r : Worlds())
        if (CMapObjectManager* own = r.world->GetMapObjectManager();
            own && static_cast<CBaseManager*>(own) == manager)
            return &r;
    return nullptr;
}

} // namespace

std::int32_t CWorldUnitServer::GetTick() const {
    return world_.GetTickCount();
}

bool CWorldUnitServer::IsPaused() const {
    return world_.IsPaused();
}

CAIMap* CWorldUnitServer::GetAIMap() {
    CWorldAIMap& own = world_.GetAIMap();
    if (world_.GetLinks().aiMap != &own || !own.GetMap().IsLoaded())
        return nullptr;
    return &own.GetMap();
}

IRouteObjects* CWorldUnitServer::GetRouteObjects() {
    return &world_;
}

int CWorldUnitServer::CountUnits() {
    int count = 0;
    for (const auto& entry : world_.GetDynamicObjects().GetMap())
        if (entry.second->GetClassCode() == kWorldUnitClassCode)
            ++count;
    return count;
}

void CWorldUnitServer::AnnounceBodyFallen(CUnit& unit) {
    if (IWorldObject* object = world_.GetObjectById(unit.GetKey()))
        world_.AnnounceBodyFallen(*object);
}

float CWorldUnitServer::GetNightLevel() const {
    return world_.GetNightLevelState();
}

float CWorldUnitServer::GetLightFactor() const {
    return world_.GetLightFactor();
}

CBaseManager* CWorldUnitServer::GetItemObjects() {
    return world_.GetItemManager();
}

std::int32_t CWorldMapObjectServer::GetCurrentTick() const {
    return world_.GetSegmentCount();
}

void CWorldMapObjectServer::MoveObject(CMapObject& object, const Vector3& position) {
    object.SetLocalPosition(position);
}

IUnitItem* CWorldServerUnits::FindItem(std::int32_t id) {
    CBaseManager* items = world_.GetItemManager();
    return items ? LinkItem(items->FindInstant(id)) : nullptr;
}

IUnitPlayer* CWorldServerUnits::FindPlayerByNumber(std::int32_t number) {
    IWorldPlayer* player = world_.FindPlayer(number);
    return player ? player->GetUnitPlayer() : nullptr;
}

bool CWorldServerUnits::HasAIMap() const {
    CWorldAIMap& own = world_.GetAIMap();
    return world_.GetLinks().aiMap == &own && own.GetMap().IsLoaded();
}

bool CWorldServerUnits::IsLayerOpen(int layer, const Vector3& at) {
    return HasAIMap() && world_.GetAIMap().GetMap().IsLayerOpen(layer, at);
}

void RegisterUnitServerWorld(CWorldServer& world) {
    std::vector<Registered>& worlds = Worlds();
    for (const Registered& r : worlds)
        if (r.world == &world)
            return;
    worlds.push_back({&world, std::make_unique<CWorldUnitServer>(world), std::make_unique<CWorldMapObjectServer>(world),
                      std::make_unique<CWorldServerUnits>(world)});
    // The melee blow's sequence starts from the shared table's state, so a
    // world made after the same seed fights the same fights. Reading the
    // state draws nothing from the table.
    const CRandom& shared = SharedRandom();
    worlds.back().view->SeedBlowRandom(shared.state[0] ^ shared.a ^ std::uint32_t(shared.count));
    if (!g_installed) {
        g_previous = SetUnitServerWorldLocator(&Locate);
        g_previousObjects = SetMapObjectWorldLocator(&LocateObjects);
        g_previousUnits = SetUnitWorldLocator(&LocateUnits);
        g_installed = true;
    }
}

void UnregisterUnitServerWorld(CWorldServer& world) {
    std::vector<Registered>& worlds = Worlds();
    worlds.erase(std::remove_if(worlds.begin(), worlds.end(),
                                [&world](const Registered& r) { return r.world == &world; }),
                 worlds.end());
    if (worlds.empty() && g_installed) {
        // Someone who installed a locator after ours keeps it.
        const UnitServerWorldLocator current = SetUnitServerWorldLocator(g_previous);
        if (current != &Locate)
            SetUnitServerWorldLocator(current);
        const MapObjectWorldLocator currentObjects = SetMapObjectWorldLocator(g_previousObjects);
        if (currentObjects != &LocateObjects)
            SetMapObjectWorldLocator(currentObjects);
        const UnitWorldLocator currentUnits = SetUnitWorldLocator(g_previousUnits);
        if (currentUnits != &LocateUnits)
            SetUnitWorldLocator(currentUnits);
        g_previous = nullptr;
        g_previousObjects = nullptr;
        g_previousUnits = nullptr;
        g_installed = false;
    }
}

IUnitServerWorld* FindWorldForUnits(CBaseManager* manager) {
    const Registered* found = FindRegistered(manager);
    return found ? found->view.get() : nullptr;
}

IMapObjectWorld* FindWorldForMapObjects(CBaseManager* manager) {
    const Registered* found = FindRegistered(manager);
    return found ? found->objects.get() : nullptr;
}

int CWorldUnitServer::GetGodModeLevel(IUnitPlayer* player) {
    const auto* owner = dynamic_cast<CPlayer*>(player);
    return owner ? owner->godMode : 0;
}

// ---------------------------------------------------------------------------
// Brains

void CWorldUnitServer::InvokeAlarm(int number, const Vector3& at) {
    world_.InvokeAlarm(number, at.x, at.y, false);
}

bool CWorldUnitServer::GetAlarmPoint(int number, Vector3& out) {
    if (number < 0 || number >= CWorldServer::kAlarmLevels || !world_.GetAlarm(number).set)
        return false;
    const WorldAlarm& alarm = world_.GetAlarm(number);
    out = Vector3{alarm.x, alarm.y, 0.0f};
    return true;
}

void CWorldUnitServer::ActivateUnit(CUnit& unit) {
    if (IWorldObject* object = world_.GetObjectById(unit.GetKey()))
        world_.ActivateObject(*object);
}

CUnitLogic* FindUnitBrain(CMapObject* object) {
    auto* unit = dynamic_cast<CUnit*>(object);
    auto* half = unit ? dynamic_cast<CUnitServer*>(unit->GetHalf()) : nullptr;
    return half ? &half->GetLogic() : nullptr;
}

// ---------------------------------------------------------------------------
// Hits

void CWorldUnitServer::HitWorld::ActivateObject(CUnit& unit) {
    if (IWorldObject* object = world_.GetObjectById(unit.GetKey()))
        world_.ActivateObject(*object);
}

void CWorldUnitServer::HitWorld::OnAttack(CUnit& attacker, CUnit& victim) {
    world_.GetSideRelations().OnAttack(&attacker, &victim);
}

std::uint32_t CWorldUnitServer::HitWorld::GetFriendMask(int side) {
    return world_.GetSideRelations().GetFriendMask(side);
}

bool CWorldUnitServer::HitWorld::IsNetworkGame() {
    // Modes 2 and 3 serve a network game.
    return world_.GetMode() == 2 || world_.GetMode() == 3;
}

void CWorldUnitServer::HitWorld::GiveExperience(IUnitPlayer* player, float amount) {
    world_.GiveExperience(dynamic_cast<CPlayer*>(player), amount);
}

void CWorldUnitServer::HitWorld::RemoveObject(CUnit& unit) {
    world_.RemoveObject(unit.GetKey());
}

IUnitWorld* FindServerWorldForUnits(CBaseManager* manager) {
    const Registered* found = FindRegistered(manager);
    return found ? found->units.get() : nullptr;
}
