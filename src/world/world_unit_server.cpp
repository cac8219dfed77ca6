/*
 * Connects unit, map-object and perception code, which knows a CBaseManager or a unit key, to the
 * CWorldServer behind it. Registering a world builds its set of adapters, and the first
 * registration installs four locator functions. A locator compares the manager with each
 * registered world's own map-object manager and, when none fits, asks the locator that was
 * installed before it. The adapters then mostly turn keys into world objects and forward the call.
 * The list holds plain pointers to worlds, so a world must be unregistered before it is destroyed.
 */
#include "world/world_unit_server.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "ai/perception.h"
#include "ai/route.h"
#include "ai/stimulus_map.h"
#include "foundation/random.h"
#include "gamedata/item.h"
#include "gamedata/item_manager.h"
#include "gamedata/spell.h"
#include "mapobjects/map_object_manager.h"
#include "models/figure_manager.h"
#include "players/player.h"
#include "players/player_server.h"
#include "services/settings.h"
#include "units/unit.h"
#include "units/unit_item_link.h"
#include "world/world_effects.h"
#include "world/world_object_services.h"
#include "world/world_perception.h"
#include "world/world_server.h"

namespace {

// One world and the adapters made for it. The world is not owned; the adapters are. They sit
// behind unique_ptr so that their addresses, which the locators hand out, survive when the vector
// grows and moves its entries.
struct Registered {
    CWorldServer* world;
    std::unique_ptr<CWorldUnitServer> view;
    std::unique_ptr<CWorldMapObjectServer> objects;
    std::unique_ptr<CWorldServerUnits> units;
    std::unique_ptr<CWorldObjectServices> services;
    std::unique_ptr<CWorldPerception> perception;
};

std::vector<Registered>& Worlds() {
    // Built on first use, so a registration made during static initialisation elsewhere still
    // finds a constructed list.
    static std::vector<Registered> worlds;
    return worlds;
}

// The locators ours replaced, kept for forwarding and for restoring. They have meaning only while
// g_installed is true, and null means there was none before.
UnitServerWorldLocator g_previous = nullptr;
MapObjectWorldLocator g_previousObjects = nullptr;
UnitWorldLocator g_previousUnits = nullptr;
MapObjectServerWorldLocator g_previousServices = nullptr;
bool g_installed = false;

// Registered worlds are asked first, then the earlier locator, so a manager that belongs to none
// of them is still resolved by whoever was installed before. The three locators below follow the
// same pattern.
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

// Declared ahead because LocateServices reads its adapter straight from the entry, while the other
// locators go through the Find functions for their interface.
const Registered* FindRegistered(CBaseManager* manager);

IMapObjectServerWorld* LocateServices(CBaseManager* manager) {
    if (const Registered* found = FindRegistered(manager))
        return found->services.get();
    return g_previousServices ? g_previousServices(manager) : nullptr;
}

IUnitWorld* LocateUnits(CBaseManager* manager) {
    if (IUnitWorld* found = FindServerWorldForUnits(manager))
        return found;
    return g_previousUnits ? g_previousUnits(manager) : nullptr;
}

// Searches the worlds in order of registration. Each world is asked for its manager anew, so one
// that has none yet is passed over and can match later. The result points into the vector: use it
// at once, and do not keep it across a registration or removal.
const Registered* FindRegistered(CBaseManager* manager) {
    if (!manager)
        return nullptr;
    for (const Registered& r : Worlds())
        if (CMapObjectManager* own = r.world->GetMapObjectManager();
            own && static_cast<CBaseManager*>(own) == manager)
            return &r;
    return nullptr;
}

// A unit's spell as the world's targeting reads it.
class CUnitCastSpell : public IWorldSpell {
public:
    // Keeps a reference, so the spell must outlive this object. ApplySpell makes one on the stack
    // for the length of a single call.
    explicit CUnitCastSpell(const CSpell& spell) : spell_(spell) {}
    WorldSpellInfo GetInfo() const override {
        WorldSpellInfo info;
        info.flags = std::uint32_t(spell_.spellFlags);
        info.targetCount = spell_.targetCount;
        info.radius = spell_.range;
        info.id = spell_.GetIdentifier();
        return info;
    }
    // The spell object filters its targets again when it hits.
    bool AcceptsTarget(IWorldObject&) override { return true; }
    const CSpell* GetSpell() const override { return &spell_; }

private:
    const CSpell& spell_;
};

// The world's player behind a unit's player, or none.
IWorldPlayer* WorldPlayerOf(CWorldServer& world, IUnitPlayer* player) {
    if (!player || !world.GetLinks().players)
        return nullptr;
    for (IWorldPlayer* p : world.GetLinks().players->GetPlayers())
        if (p && p->GetUnitPlayer() == player)
            return p;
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
    return world_.GetLoadedOwnAIMap();
}

IRouteObjects* CWorldUnitServer::GetRouteObjects() {
    return &world_;
}

int CWorldUnitServer::CountUnits() {
    // Counted anew on each call by walking all dynamic objects, so the cost grows with their
    // number.
    int count = 0;
    for (const auto& entry : world_.GetDynamicObjects().GetMap())
        if (entry.second->GetClassCode() == kWorldUnitClassCode)
            ++count;
    return count;
}

void CWorldUnitServer::AnnounceBodyFallen(CUnit& unit) {
    // A unit's key is also its id in the world. A unit the world does not hold is passed over
    // silently, as in the other calls here that look up an object this way.
    if (IWorldObject* object = world_.GetObjectById(unit.GetKey()))
        world_.AnnounceBodyFallen(*object);
}

float CWorldUnitServer::GetNightLevel() const {
    return world_.GetNightLevelState();
}

float CWorldUnitServer::GetLightFactor() const {
    return world_.GetLightFactor();
}

void CWorldUnitServer::SendOrderFeedback(CUnit& unit, int kind, int flag, const CRoute* route,
                                         const Vector3& point, float ticks) {
    // Only a player with a server half can receive the record. A unit without an owner, or with
    // another kind of player, fails one of the casts and sends nothing.
    auto* owner = dynamic_cast<CPlayer*>(unit.GetPlayer());
    auto* half = owner ? dynamic_cast<CPlayerServer*>(owner->GetHalf()) : nullptr;
    if (!half)
        return;
    UnitEffectEvent feedback;
    feedback.kind = kind;
    feedback.flag = flag;
    feedback.x = point.x;
    feedback.y = point.y;
    feedback.unitKey = unit.GetKey();
    feedback.ticks = ticks;
    // The record always carries a plan for the client to read: without a
    // route, that of an empty one.
    half->SendUnitEffectEvent(feedback, [route](CDeltaStateBlock& block) {
        const CRoute none;
        (route ? route : &none)->WriteMotionDelta(block);
    });
}

bool CWorldUnitServer::ShootArrow(CUnit& shooter, CMapObject& target, const Vector3& from,
                                  const HitRecord& blow) {
    // The world's effect manager is installed as the maker of its source effects.
    auto* effects = dynamic_cast<CWorldEffects*>(world_.GetLinks().sourceEffects);
    if (!effects)
        return false;
    const auto image = blow.ToImage();
    // Shooter and target go by key, and the blow as its byte image. The image is a local, so its
    // pointer is good only until this function returns.
    return effects->ShootArrow(shooter.GetKey(), target.GetKey(), from, image.data());
}

CBaseManager* CWorldUnitServer::GetItemObjects() {
    return world_.GetItemManager();
}

void CWorldUnitServer::MarkItemChanged(CUnit& unit, IUnitItem& link, float spent) {
    // The link is resolved to its item first; one without an item changes nothing.
    CItem* item = LinkedItem(&link);
    if (!item)
        return;
    // With a world object for the unit, the world spends the charges. Without one, the item is
    // only put among the ticking items and the amount spent is not used.
    if (IWorldObject* object = world_.GetObjectById(unit.GetKey()))
        world_.SpendItemCharges(*object, *item, spent);
    else
        world_.AddTickingItem(*item);
}

CFigureManager* CWorldMapObjectServer::GetFigureManager() {
    // Null when the world's figure manager is not a CFigureManager.
    return dynamic_cast<CFigureManager*>(world_.GetFigureManager());
}

std::int32_t CWorldMapObjectServer::GetCurrentTick() const {
    // This is the segment count, while CWorldUnitServer::GetTick returns the tick count. Values
    // from the two must not be compared or mixed.
    return world_.GetSegmentCount();
}

void CWorldMapObjectServer::MoveObject(CMapObject& object, const Vector3& position) {
    object.SetLocalPosition(position);
}

IUnitItem* CWorldServerUnits::FindItem(std::int32_t id) {
    CBaseManager* items = world_.GetItemManager();
    // A world without an item manager has no items to find, so the answer is null.
    return items ? LinkItem(items->FindInstant(id)) : nullptr;
}

IUnitPlayer* CWorldServerUnits::FindPlayerByNumber(std::int32_t number) {
    IWorldPlayer* player = world_.FindPlayer(number);
    return player ? player->GetUnitPlayer() : nullptr;
}

bool CWorldServerUnits::HasAIMap() const {
    return world_.GetLoadedOwnAIMap() != nullptr;
}

bool CWorldServerUnits::IsLayerOpen(int layer, const Vector3& at) {
    CAIMap* map = world_.GetLoadedOwnAIMap();
    // Without a loaded map no layer counts as open.
    return map && map->IsLayerOpen(layer, at);
}

float CWorldServerUnits::GetGroundHeight(float x, float y) {
    return world_.GetGroundHeight(x, y);
}

// Registering the same world twice is harmless: the second call returns early and keeps the
// adapters, with the blow sequence where it stands.
void RegisterUnitServerWorld(CWorldServer& world) {
    std::vector<Registered>& worlds = Worlds();
    for (const Registered& r : worlds)
        if (r.world == &world)
            return;
    worlds.push_back(
        {&world, std::make_unique<CWorldUnitServer>(world), std::make_unique<CWorldMapObjectServer>(world),
         std::make_unique<CWorldServerUnits>(world), std::make_unique<CWorldObjectServices>(world),
         std::make_unique<CWorldPerception>(world)});
    // The melee blow's sequence starts from the shared table's state, so a
    // world made after the same seed fights the same fights. Reading the
    // state draws nothing from the table.
    const CRandom& shared = SharedRandom();
    worlds.back().view->SeedBlowRandom(shared.state[0] ^ shared.a ^ std::uint32_t(shared.count));
    // The locators are installed once for all worlds. Installing them again would save our own
    // functions as the previous ones, and a failed lookup would then call itself without end.
    if (!g_installed) {
        g_previous = SetUnitServerWorldLocator(&Locate);
        g_previousObjects = SetMapObjectWorldLocator(&LocateObjects);
        g_previousUnits = SetUnitWorldLocator(&LocateUnits);
        g_previousServices = SetMapObjectServerWorldLocator(&LocateServices);
        g_installed = true;
    }
}

// The steps depend on their order: the shared context is compared with the adapter's address and
// cleared while the adapter exists, then the entry and its adapters are destroyed, and the
// locators go last, once no world is left.
void UnregisterUnitServerWorld(CWorldServer& world) {
    std::vector<Registered>& worlds = Worlds();
    // Perception must not reach a world that is gone.
    CPerceptionContext& context = SharedPerceptionContext();
    for (const Registered& r : worlds)
        if (r.world == &world && context.world == r.perception.get()) {
            context.world = nullptr;
            context.map = nullptr;
        }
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
        const MapObjectServerWorldLocator currentServices =
            SetMapObjectServerWorldLocator(g_previousServices);
        if (currentServices != &LocateServices)
            SetMapObjectServerWorldLocator(currentServices);
        // Cleared so that a later registration starts from a fresh state and saves whatever is
        // installed then.
        g_previous = nullptr;
        g_previousServices = nullptr;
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
    // A player that is null or not a CPlayer has level 0.
    return owner ? owner->godMode : 0;
}

int CWorldUnitServer::GetAlertState(IUnitPlayer* player) {
    const auto* owner = dynamic_cast<CPlayer*>(player);
    const auto* half = owner ? dynamic_cast<const CPlayerServer*>(owner->GetHalf()) : nullptr;
    return half ? half->GetAlarmLevel() : 0;
}

// ---------------------------------------------------------------------------
// Brains

void CWorldUnitServer::InvokeAlarm(int number, const Vector3& at) {
    world_.InvokeAlarm(number, at.x, at.y, false);
}

bool CWorldUnitServer::GetAlarmPoint(int number, Vector3& out) {
    // The range is tested before GetAlarm is called with the number. On failure out keeps its old
    // value.
    if (number < 0 || number >= CWorldServer::kAlarmLevels || !world_.GetAlarm(number).set)
        return false;
    const WorldAlarm& alarm = world_.GetAlarm(number);
    // An alarm stores only x and y, so the height is given as 0 and is not that of the ground.
    out = Vector3{alarm.x, alarm.y, 0.0f};
    return true;
}

void CWorldUnitServer::ActivateUnit(CUnit& unit) {
    if (IWorldObject* object = world_.GetObjectById(unit.GetKey()))
        world_.ActivateObject(*object);
}

// Null is allowed, since dynamic_cast of a null pointer gives null. The result is also null for an
// object that is not a unit and for a unit whose half is not a CUnitServer.
CUnitServer* FindUnitHalf(CMapObject* object) {
    auto* unit = dynamic_cast<CUnit*>(object);
    return unit ? dynamic_cast<CUnitServer*>(unit->GetHalf()) : nullptr;
}

CUnitLogic* FindUnitBrain(CMapObject* object) {
    CUnitServer* half = FindUnitHalf(object);
    // The logic is part of the half, so the pointer lasts no longer than the half does.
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

void CWorldUnitServer::HitWorld::RefreshSight(CUnit& unit) {
    CUnitServer* half = FindUnitHalf(&unit);
    IPerceptionUnit* observer = half ? half->GetBrainPerceptionUnit() : nullptr;
    if (!observer)
        return;
    // A copy: a death can come in the middle of another observer's pass,
    // whose eye the shared context holds.
    CPerceptionContext context = SharedPerceptionContext();
    // Only the copy gets this world's map, so an interrupted pass goes on with the shared context
    // as it was.
    context.map = world_.GetLoadedOwnAIMap();
    perception::RefreshSight(*observer, half->GetLogic().record, context);
}

void CWorldUnitServer::HitWorld::ForgetTraces(CUnit& unit) {
    // Traces are picked by both key and side, so the unit must still have its side when this is
    // called.
    if (CAIMap* map = world_.GetLoadedOwnAIMap())
        map->GetStimulusMap().RemoveTracesOf(unit.GetKey(), unit.GetSide());
}

void CWorldUnitServer::HitWorld::RemoveObject(CUnit& unit) {
    world_.RemoveObject(unit.GetKey());
}

IUnitWorld* FindServerWorldForUnits(CBaseManager* manager) {
    const Registered* found = FindRegistered(manager);
    return found ? found->units.get() : nullptr;
}

// ---------------------------------------------------------------------------
// Combat and casts

int CWorldUnitServer::GetDifficulty() const {
    // Settings outside the range are pulled to the nearest end: -1 becomes 0 and 5 becomes 2.
    return std::clamp(GetSettings().difficultyInForce, 0, 2);
}

bool CWorldUnitServer::GetSpellClassInfo(const CSpell& spell, SpellClassInfo& out) {
    ISpellWorks* spells = world_.GetLinks().spells;
    // Without spell works the answer is false and out is not written.
    return spells && spells->GetSpellClassInfo(spell, out);
}

void CWorldUnitServer::ApplySpell(CSpell& spell, CUnit& caster, const Vector3& origin, CMapObject* target,
                                  const Vector3& targetPoint) {
    // The wrapper lives on this stack frame and ends with the call. The target may be null, in
    // which case the spell has only the target point to go by.
    CUnitCastSpell cast(spell);
    IWorldObject* from = world_.GetObjectById(caster.GetKey());
    IWorldObject* to = target ? world_.GetObjectById(target->GetKey()) : nullptr;
    world_.ApplySpell(&cast, from, origin, to, targetPoint, 0);
}

void CWorldUnitServer::EmitNoise(CUnit& unit, float loudness, int kind) {
    auto* half = dynamic_cast<CUnitServer*>(unit.GetHalf());
    IPerceptionUnit* emitter = half ? half->GetBrainPerceptionUnit() : nullptr;
    CAIMap* map = GetAIMap();
    // Noise needs both someone to make it and a map to hold it; lacking either, the call does
    // nothing.
    if (emitter && map)
        map->GetStimulusMap().EmitNoise(*emitter, loudness, kind);
}

bool CWorldUnitServer::CanLootBody(CMapObject& body, IUnitPlayer* player) {
    // Without a player anyone may; a player may through any of its units.
    if (!player)
        return world_.CanLootBody(body.GetKey(), -1);
    std::vector<CUnit*> units;
    player->GetUnits(units);
    for (CUnit* unit : units)
        if (unit && world_.CanLootBody(body.GetKey(), unit->GetKey()))
            return true;
    // An id of -1 asks on behalf of no unit in particular. It is tried last, so a player with no
    // units, or whose units were all refused, can still loot a body that is open to anyone.
    return world_.CanLootBody(body.GetKey(), -1);
}

bool CWorldUnitServer::PlayerSees(IUnitPlayer* player, CMapObject& object) {
    // A player the world does not hold is not judged here.
    IWorldPlayer* seer = WorldPlayerOf(world_, player);
    if (!seer)
        return true;
    const std::vector<std::int32_t>& visible = seer->VisibleIds();
    // The search needs VisibleIds in ascending order. With ids 3, 8 and 20 the key 8 is found; in
    // an unsorted list it could be missed.
    return std::binary_search(visible.begin(), visible.end(), object.GetKey());
}

bool CWorldUnitServer::HitWorld::TakeBodyLoot(CUnit& body, IUnitPlayer& looter) {
    IWorldObject* object = world_.GetObjectById(body.GetKey());
    IWorldPlayer* player = WorldPlayerOf(world_, &looter);
    // Both the body and the looter must be known to this world, otherwise nothing is taken and the
    // answer is false.
    return object && player && world_.TakeBodyLoot(object, player);
}

// Points the shared context at this world until another is shared or this one is unregistered. A
// world that is not registered leaves the context untouched. The map pointer is the one loaded at
// the time of the call.
void ShareWorldPerception(CWorldServer& world) {
    CPerceptionContext& context = SharedPerceptionContext();
    for (const Registered& r : Worlds())
        if (r.world == &world) {
            context.world = r.perception.get();
            context.map = r.view->GetAIMap();
            // Reset together with the world and map, so that nothing marked ready for the earlier
            // ones carries over.
            context.eyeReady = 0;
            return;
        }
}
