/*
 * Builds and tears down the server world, moves objects in and out of its id tables, and hashes
 * its state. Create begins with Destroy, and both Destroy and Reset go through ReleaseContents,
 * which empties the zone. AddObject and RemoveObject keep the tables in step: `objects_` owns the
 * one counted reference, while the static, dynamic, scripted and active tables hold bare pointers
 * to the same objects. Removal also tells the scripts, the other objects, the active spells and
 * the players. The facade at the end forwards console requests to the world.
 */
#include "world/world_server.h"

#include <algorithm>
#include <cstring>

#include "ai/path_smoother.h"
#include "foundation/error_report.h"
#include "foundation/state_digest.h"
#include "foundation/stream.h"
#include "script/console_script.h"
#include "services/log_channels.h"
#include "units/unit.h"
#include "units/unit_server.h"
#include "world/world_map_objects.h"
#include "world/world_unit_server.h"

void CWorldSideRelations::OnAttack(IWorldObject& attacker, IWorldObject& victim) {
    IMapUnit* a = attacker.GetMapUnit();
    IMapUnit* v = victim.GetMapUnit();
    if (a && v)
        relations_.OnAttack(a, v);
}

// Visits every ordered pair, so both directions of a relation are rewritten: side 3 towards 3
// becomes friendly, 3 towards 4 and 4 towards 3 neutral.
void CWorldSideRelations::Reset() {
    for (int side = 0; side < CSideRelations::kSides; ++side)
        for (int other = 0; other < CSideRelations::kSides; ++other)
            relations_.SetRelation(
                side, other, side == other ? CSideRelations::kFriendly : CSideRelations::kNeutral, false);
}

// `unitLooks_` is built from the manager inside `mapObjects_`, which works because `mapObjects_`
// is declared first in the class. Swapping the two declarations would read a pointer that is not
// yet set.
CWorldServer::CWorldServer()
    : mapObjects_(std::make_unique<CWorldMapObjects>()),
      unitLooks_(std::make_unique<CWorldUnitLooks>(mapObjects_->GetManager())) {
    Reset();
}

CWorldServer::~CWorldServer() {
    Destroy();
}

// Can be called again on a live world, since it tears the old one down first. It must run after
// SetLinks: without a prototypes link no map objects are made, and the player manager then gets no
// half manager.
int CWorldServer::Create() {
    Destroy();
    if (!CWorld::Init())
        ReportError("CWorldServer::Create.\n Can't create base world.\n");
    const std::string path = GetResourcePath() + "SMessBase.reg";
    if (!messageBase_.IsValid(path.c_str()))
        ReportError("CWorldServer::Create.\n Can't opent message base resource.\n");
    created_ = true;
    sunDirection_ = {1.0f, 0.0f, 0.0f};
    sunIntensity_ = 0.4f;
    zoneType_ = kZoneNone;
    mapScriptsFlag_ = 0;
    mapAreas_.clear();
    zoneWeather_ = kWeatherRain;
    caveFlag_ = 0;
    recording_ = 0;
    scriptsFromObjectFile_ = 1;
    objectFileNew_ = 1;
    zoneName_.clear();
    worldMode_ = 0;
    addedObjectFiles_.clear();
    if (links_.prototypes)
        mapObjects_->Create(GetResourcePath(), links_.prototypes, links_.items, links_.figures);
    // The units' server halves find this world by the manager that made them.
    RegisterUnitServerWorld(*this);
    // Players get their server halves from the world's half manager.
    GetPlayerManager().SetHalfManager(mapObjects_->IsCreated() ? mapObjects_->GetHalfManager() : nullptr);
    return 1;
}

CMapObjectManager* CWorldServer::GetMapObjectManager() {
    return mapObjects_->IsCreated() ? &mapObjects_->GetManager() : nullptr;
}

CBaseManager* CWorldServer::GetFigureManager() {
    return mapObjects_->IsCreated() ? mapObjects_->GetFigureManager() : nullptr;
}

CBaseObject* CWorldServer::CreateItem(const std::string& text) {
    return links_.items ? links_.items->CreateItem(text) : nullptr;
}

CBaseObject* CWorldServer::CreateSpellItem(const std::string& descriptor) {
    return links_.items ? links_.items->CreateSpellItem(descriptor) : nullptr;
}

// Runs from the destructor and at the start of Create, so it has to cope with a world that was
// never created; `created_` keeps the base world's Done paired with a Create. World objects are
// let go before `mapObjects_` is destroyed, while the managers behind their halves still exist.
void CWorldServer::Destroy() {
    if (links_.players)
        for (IWorldPlayer* player : links_.players->GetPlayers()) {
            player->CloseLink();
            links_.players->ReleasePlayer(player);
        }
    mapScripts_.Reset();
    consoleScripts_.Reset();
    ReleaseContents();
    // Players hold halves of the map objects' half manager: they go first.
    GetPlayerManager().Done();
    GetPlayerManager().SetHalfManager(nullptr);
    UnregisterUnitServerWorld(*this);
    mapObjects_->Destroy();
    messageBase_.Close();
    mapAreas_.clear();
    if (created_)
        CWorld::Done();
    created_ = false;
}

// Every object leaves every table, detached first so none sees another go.
void CWorldServer::ReleaseObjectTables() {
    for (const auto& entry : objects_.GetMap())
        entry.second->Detach();
    // The copy keeps the pointers reachable once the tables are empty. References are dropped only
    // after that, so an object destroyed here can no longer be found by id in any table.
    const auto objects = objects_.GetMap();
    objects_.Clear();
    static_.Clear();
    // The records would name objects that are gone.
    staticDescription_.Resize(0);
    dynamic_.Clear();
    dynamicNonUnit_.Clear();
    active_.Clear();
    scripted_.Clear();
    for (const auto& entry : objects)
        entry.second->Release();
}

// Empties the zone but leaves the managers, links and mode alone. Belongings, active spells and
// ticking items each own a reference, so every entry is released before its list is cleared.
void CWorldServer::ReleaseContents() {
    for (StoredBelongings& record : belongings_)
        for (IWorldItem* item : record.items)
            item->Release();
    belongings_.clear();
    addedObjectFiles_.clear();
    waterRamps_.RemoveAll();
    mapAreas_.clear();
    mapScripts_.Reset();
    consoleScripts_.Reset();

    for (ISpellObject* spell : activeSpells_)
        spell->Release();
    activeSpells_.clear();
    for (IWorldItem* item : tickingItems_)
        item->Release();
    tickingItems_.clear();

    if (links_.players)
        for (IWorldPlayer* player : links_.players->GetPlayers()) {
            // Objects leave here without SendObjectDelete, so the lists of what each client has
            // been sent are emptied instead. Ids left over would be taken for objects of the next
            // zone.
            player->SentObjectIds().clear();
            player->SentEffectIds().clear();
        }

    ReleaseObjectTables();

    // Same order as for the object tables: copy, clear, then detach and release, so no effect is
    // still listed while it goes.
    const auto effects = transient_.GetMap();
    transient_.Clear();
    for (const auto& entry : effects) {
        entry.second->Detach();
        entry.second->Release();
    }

    objectFileName_.clear();
    zoneName_.clear();
    mapName_.clear();
    Sides().Reset();
    mapScripts_.Reset();
    consoleScripts_.Reset();
    if (links_.aiMap)
        links_.aiMap->Clear();
}

// Goes further than ReleaseContents by also clearing the zone's validity, alarms, light and entry
// point. Weather, its countdown and the world mode are not touched.
void CWorldServer::Reset() {
    ReleaseContents();
    zoneValid_ = 0;
    nightLevel_ = 0.0f;
    alarms_.fill(WorldAlarm{});
    zoneType_ = kZoneNone;
    entryPoint_ = {};
    lightFactor_ = 1.0f;
    mapReady_ = 0;
}

// The first non-zero mode sticks until Create sets it back to 0: after SetMode(2), SetMode(3)
// changes nothing and returns 2. Callers should use the returned mode, not the one they asked for.
int CWorldServer::SetMode(int mode) {
    if (worldMode_ != 0)
        return worldMode_;
    worldMode_ = mode;
    if ((mode == 2 || mode == 3) && !netFactory_.Get())
        netFactory_.Assign(new CNetLinkFactory());
    return worldMode_;
}

// Bits are only added, so resends already pending for a player are kept.
void CWorldServer::SetPlayerFlags(std::uint32_t bits) {
    if (!links_.players)
        return;
    for (IWorldPlayer* player : links_.players->GetPlayers())
        player->SetResendFlags(player->GetResendFlags() | bits);
}

// Adding the same object twice does nothing, so it gains no second reference. A different object
// under the same id is fully removed first, with the deletes sent to players, before the new one
// enters.
void CWorldServer::AddObject(IWorldObject& object, const WorldObjectPlacement& placement) {
    const std::int32_t id = object.GetId();
    if (IWorldObject* old = objects_.Find(id)) {
        if (old == &object)
            return;
        RemoveObject(id);
    }
    object.AddRef();
    objects_.Set(id, &object);
    if (placement.isStatic) {
        static_.Set(id, &object);
    } else {
        dynamic_.Set(id, &object);
        if (object.GetClassCode() != kWorldUnitClassCode)
            dynamicNonUnit_.Set(id, &object);
    }
    if (placement.scripted)
        scripted_.Set(id, &object);
}

// An unknown id is ignored. The object leaves the tables before anyone is told, so the loop over
// `objects_` does not notify it of its own removal.
void CWorldServer::RemoveObject(std::int32_t id) {
    IWorldObject* object = objects_.Find(id);
    if (!object)
        return;
    DropActive(id);
    objects_.Remove(id);
    scripted_.Remove(id);
    // AddObject puts an object in either the static or the dynamic tables, so the dynamic ones
    // need a look only when the static one did not hold it.
    if (!static_.Remove(id)) {
        dynamic_.Remove(id);
        dynamicNonUnit_.Remove(id);
    }
    // Detach lets go of the player, the half, carried items and the sector grid.
    object->Detach();
    // This extra reference keeps the object alive through the callbacks below, which may drop
    // their own.
    object->AddRef();
    // Set before the notifications, so receivers already see the object marked as removed.
    object->SetFlags(object->GetFlags() | kWorldObjectRemoved);
    if (links_.scripts)
        links_.scripts->DropObject(id);
    for (const auto& entry : objects_.GetMap())
        entry.second->OnObjectRemoved(*object);
    // A spell that answers true is finished by this removal: its reference is released and it
    // leaves the list. Erase returns the next entry, so the loop steps forward only in the other
    // branch.
    for (auto it = activeSpells_.begin(); it != activeSpells_.end();) {
        if ((*it)->OnObjectRemoved(id)) {
            (*it)->Release();
            it = activeSpells_.erase(it);
        } else {
            ++it;
        }
    }
    // The delete goes out now; the next update must not send it again.
    if (links_.players)
        for (IWorldPlayer* player : links_.players->GetPlayers()) {
            player->SendObjectDelete(id);
            std::vector<std::int32_t>& sent = player->SentObjectIds();
            // The binary search relies on the sent ids being in ascending order. With 3, 7, 9
            // sent, id 7 is found and erased; id 8 stops at 9, does not match, and nothing
            // changes.
            const auto it = std::lower_bound(sent.begin(), sent.end(), id);
            if (it != sent.end() && *it == id)
                sent.erase(it);
        }
    // Two releases: one for the reference taken above, one for the table's own from AddObject. The
    // object may be gone after the second.
    object->Release();
    object->Release();
}

// The result depends on the order of the Add calls, so equal states must be fed in the same order;
// the id-sorted maps ensure that. Adding or moving a field changes every digest.
std::uint64_t CWorldServer::Digest() const {
    CStateDigest d;
    d.Add(tickCount_);
    d.Add(segmentCount_);
    d.Add(timeOffset_);
    d.Add(hoursPerTick_);
    d.Add(zoneWeather_);
    d.Add(precipitationKind_);
    d.Add(precipitationIntensity_);
    d.Add(weatherCountdown_);
    d.Add(nightLevel_);
    d.Add(lightFactor_);
    for (const WorldAlarm& alarm : alarms_) {
        d.Add(static_cast<std::int32_t>(alarm.set));
        d.Add(alarm.tick);
        d.Add(alarm.x);
        d.Add(alarm.y);
    }
    // The count goes in ahead of the entries, marking where the object list ends and the next part
    // begins.
    d.Add(static_cast<std::int32_t>(objects_.GetCount()));
    for (const auto& entry : objects_.GetMap()) {
        const IWorldObject& object = *entry.second;
        d.Add(entry.first);
        d.Add(object.GetClassCode());
        const Vector3 p = object.GetPosition();
        d.Add(p.x);
        d.Add(p.y);
        d.Add(p.z);
        d.Add(object.GetOrientation());
        d.Add(object.GetFlags());
        // -1 stands for an object outside the active table, whose counter is left out of the
        // digest.
        d.Add(active_.Find(entry.first) ? object.GetActivityCounter() : -1);
        // A unit's postures, animation, action state, orders and route.
        if (auto* unit = dynamic_cast<CUnit*>(entry.second->GetMapObject()))
            if (auto* half = dynamic_cast<const CUnitServer*>(unit->GetHalf()))
                d.Add(half->StateDigest());
    }
    d.Add(static_cast<std::int32_t>(transient_.GetCount()));
    for (const auto& entry : transient_.GetMap())
        d.Add(entry.first);
    // Both programs' threads, instances, globals, sources and areas.
    for (const CScript* program : {&mapScripts_, &consoleScripts_}) {
        CMemoryStream state;
        program->SaveState(state);
        d.AddBytes(state.GetBuffer(), static_cast<std::size_t>(state.GetSize()));
    }
    return d.Get();
}

// The comma expression runs the table build first and yields the new world, both once, on the
// first call. The world is held by a plain pointer, so its destructor does not run at program
// exit.
CWorldServer& GetServerWorld() {
    // The smoothing table is shared read-only by every AI map: build it before
    // the first world exists.
    static CWorldServer* world = (BuildSmoothingTable(), new CWorldServer());
    return *world;
}

int CWorldServerFacade::RunConsoleScript(const std::string& text, bool run, ConsoleScriptError* error) {
    return CompileConsoleScript(world_.GetConsoleScripts(), text, run, error);
}

// Gives null for an unknown number; otherwise the answer is the player's console side, not the
// world player itself.
CServerPlayer* CWorldServerFacade::FindPlayer(int number) {
    IWorldPlayer* player = world_.FindPlayer(number);
    return player ? player->GetConsolePlayer() : nullptr;
}

void CWorldServerFacade::LootAll() {
    world_.LootAll();
}
