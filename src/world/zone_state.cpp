// The zone state of the server world: SaveZone writes the zone's whole
// server state into a memory stream, LoadSave restores it over the zone's
// files. A state may come from a saved game copied from anywhere, so the
// reader checks every count, string, type code and id against the bytes and
// the managers; a state it cannot take is refused with a message and leaves
// no half-restored zone behind.
#include "world/zone_state.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "ai/ai_map.h"
#include "ai/sector_grid.h"
#include "foundation/base_manager.h"
#include "foundation/byte_stream.h"
#include "foundation/object_set.h"
#include "foundation/stream.h"
#include "foundation/string_helpers.h"
#include "gamedata/item.h"
#include "mapobjects/lever_object.h"
#include "mapobjects/map_object.h"
#include "mapobjects/map_object_manager.h"
#include "mapobjects/map_unit.h"
#include "mapobjects/torch_object.h"
#include "mapobjects/trap_objects.h"
#include "players/party.h"
#include "players/player.h"
#include "players/player_server.h"
#include "render/video_playback.h"
#include "services/log_channels.h"
#include "units/unit.h"
#include "units/unit_server.h"
#include "units/unit_prototype_source.h"
#include "units/units_database.h"
#include "world/world_items.h"
#include "world/world_map_objects.h"
#include "world/world_record_objects.h"
#include "world/world_server.h"
#include "world/world_unit_server.h"

namespace {

// Strings of a zone state are names: anything longer is damage.
constexpr std::size_t kMaxStateString = 4096;
// Bytes of an empty manager table and object list: what the world writes for
// the effects when it has no effect manager.
constexpr std::int32_t kEndOfObjects = CBaseManager::kEndOfObjects;

// Reads the fields of a zone state; the first fault sticks.
class CStateReader {
public:
    explicit CStateReader(CMemoryStream& stream) : stream_(stream) {}

    bool Ok() const { return ok_ && stream_.IsGood(); }
    void Fail(const std::string& why) {
        if (ok_)
            why_ = why;
        ok_ = false;
    }
    const std::string& Why() const { return why_; }
    std::int64_t Remaining() { return stream_.GetRemaining(); }

    std::int32_t Int(const char* what) {
        if (!Need(4, what))
            return 0;
        return stream_.ReadInt32();
    }
    std::uint8_t Byte(const char* what) {
        if (!Need(1, what))
            return 0;
        return stream_.ReadUInt8();
    }
    // Non-finite amounts count as 0.
    float Float(const char* what) {
        if (!Need(4, what))
            return 0.0f;
        const float value = stream_.ReadFloat();
        return std::isfinite(value) ? value : 0.0f;
    }
    std::string String(const char* what) {
        std::string text;
        for (;;) {
            if (!Need(1, what))
                return std::string();
            const char c = static_cast<char>(stream_.ReadUInt8());
            if (c == 0)
                return text;
            if (text.size() >= kMaxStateString) {
                Fail(std::string("a string too long in ") + what);
                return std::string();
            }
            text.push_back(c);
        }
    }
    // A count that each entry backs with at least `entryBytes` bytes.
    std::int32_t Count(const char* what, std::int64_t entryBytes) {
        const std::int32_t n = Int(what);
        if (!Ok())
            return 0;
        if (n < 0 || static_cast<std::int64_t>(n) * entryBytes > Remaining()) {
            Fail(std::string("a count the bytes cannot back in ") + what);
            return 0;
        }
        return n;
    }
    void Bytes(void* out, int n, const char* what) {
        if (Need(n, what))
            stream_.Read(out, n);
    }
    CMemoryStream& Stream() { return stream_; }

private:
    bool Need(std::int64_t n, const char* what) {
        if (!Ok())
            return false;
        if (stream_.GetRemaining() < n) {
            Fail(std::string("cut short in ") + what);
            return false;
        }
        return true;
    }

    CMemoryStream& stream_;
    bool ok_ = true;
    std::string why_;
};


// The objects of the world's tables as the script loader resolves them.
class CWorldObjectResolver : public IObjectResolver {
public:
    explicit CWorldObjectResolver(CWorldServer& world) : world_(world) {}
    CBaseObject* GetObjectById(std::int32_t id) override {
        IWorldObject* object = world_.GetObjectById(id);
        return object ? object->GetMapObject() : nullptr;
    }

private:
    CWorldServer& world_;
};

// The name a dynamic object is restored by: a unit's prototype name, any
// other object's model name.
std::string StateObjectName(CMapObject& object) {
    if (auto* unit = dynamic_cast<CUnit*>(&object))
        if (const UnitPrototype* prototype = unit->GetPrototypeRecord())
            return prototype->name;
    return object.GetModelName();
}

// The world's players in the manager's order.
std::vector<CPlayer*> WorldPlayers(CPlayerManager& manager) {
    std::vector<CPlayer*> players;
    CInstantIterator it;
    for (CBaseObject* object = it.First(&manager); object; object = it.Next())
        if (auto* player = dynamic_cast<CPlayer*>(object))
            players.push_back(player);
    return players;
}

// The object's own saved form, read by its kind's checked loader.
// `why` takes the reason a unit's half gives for a record it refuses.
bool LoadObjectRecord(CMapObject& object, CStream& stream, std::string& why) {
    if (auto* unit = dynamic_cast<CUnit*>(&object)) {
        if (unit->LoadUnit(stream))
            return true;
        if (const CUnitServer* half = unit->GetServerUnitHalf())
            why = half->GetLoadError();
        return false;
    }
    if (auto* lever = dynamic_cast<CLeverObject*>(&object))
        return lever->LoadLever(stream);
    if (auto* torch = dynamic_cast<CTorchObject*>(&object))
        return torch->LoadTorch(stream);
    if (auto* trap = dynamic_cast<CTrapObject*>(&object))
        return trap->LoadTrap(stream);
    if (auto* trap = dynamic_cast<CMagicTrapObject*>(&object))
        return trap->LoadTrap(stream);
    return object.LoadState(stream);
}

// The world's effect maker when it keeps its effects in a manager of its own.
IWorldSourceEffects* EffectManagerOf(const WorldServerLinks& links) {
    return links.sourceEffects && links.sourceEffects->HasEffectManager() ? links.sourceEffects : nullptr;
}

void WriteEmptyManager(CStream& stream) {
    stream.WriteInt32(0);
}

void WriteEmptyObjects(CStream& stream) {
    stream.WriteInt32(kEndOfObjects);
    stream.WriteUInt8(0);
}

} // namespace

void CWorldServer::HealUnits() {
    for (const auto& entry : dynamic_.GetMap()) {
        IWorldObject* object = entry.second;
        if (object->GetClassCode() != kWorldUnitClassCode || object->IsDead())
            continue;
        auto* unit = dynamic_cast<CUnit*>(object->GetMapObject());
        if (!unit)
            continue;
        CUnitStats stats = unit->GetUnitStats();
        stats.HealAllLocations();
        unit->SetUnitStats(stats);
        unit->RecalculateParameters(false);
    }
}

void CWorldServer::SaveZone(CMemoryStream& stream) {
    if ((zoneType_ == kZoneGame || zoneType_ == kZoneBrief) && links_.players)
        for (IWorldPlayer* player : links_.players->GetPlayers())
            player->SendGameTime(player->GetGameTime());
    if (mapObjects_ && mapObjects_->IsCreated())
        mapObjects_->GetManager().ReleaseUnreferenced();
    IWorldSourceEffects* effects = EffectManagerOf(links_);
    if (effects)
        effects->ReleaseUnreferencedEffects();
    GetSpellManager()->ReleaseUnreferenced();
    GetItemManager()->ReleaseUnreferenced();

    // 1-11: names, sun, night, alarms, tick, weather, clock, zone type.
    stream.WriteCString(objectFileName_.c_str());
    stream.WriteCString(mapName_.c_str());
    stream.WriteCString(zoneName_.c_str());
    stream.WriteFloat(sunDirection_.x);
    stream.WriteFloat(sunDirection_.y);
    stream.WriteFloat(sunDirection_.z);
    stream.WriteFloat(sunIntensity_);
    stream.WriteFloat(nightLevel_);
    for (const WorldAlarm& alarm : alarms_) {
        stream.WriteInt32(alarm.set);
        stream.WriteInt32(alarm.tick);
        stream.WriteFloat(alarm.x);
        stream.WriteFloat(alarm.y);
    }
    stream.WriteInt32(tickCount_);
    stream.WriteInt32(precipitationKind_);
    stream.WriteFloat(precipitationIntensity_);
    float hour = 0.0f, speed = 0.0f;
    GetTimeAndSpeed(hour, speed);
    stream.WriteFloat(hour);
    stream.WriteFloat(speed);
    stream.WriteInt32(zoneType_);

    // 12: the path graph as a difference against the zone's initial graph.
    // A graph the zone computed from its map has no initial bytes: the
    // difference then carries the whole graph.
    CMemoryStream initial;
    if (!LoadAIGraph(mapName_, objectFileName_, initial))
        initial.Clear();
    initial.Seek(0);
    // The difference travels in a block: its runs end with the graph, which
    // a damaged state must not be trusted to describe.
    CMemoryStream difference;
    aiMap_.GetMap().GetPathFinder().SaveDifference(initial, difference);
    stream.WriteBlock(difference);

    for (const auto& entry : dynamic_.GetMap())
        GivePrototypeNames(entry.second->GetMapObject());

    // 13: the dynamic objects' kinds.
    for (const auto& entry : dynamic_.GetMap()) {
        CMapObject* object = entry.second->GetMapObject();
        if (!object)
            continue;
        stream.WriteInt32(entry.first);
        stream.WriteInt32(object->GetType());
        stream.WriteInt32(object->GetUserWord());
    }
    stream.WriteInt32(-1);

    // 14: instance tables of the effect, spell and item managers.
    if (effects)
        effects->SaveEffectTable(stream);
    else
        WriteEmptyManager(stream);
    GetSpellManager()->SaveInstants(stream);
    GetItemManager()->SaveInstants(stream);

    // 15: the dynamic objects' records.
    for (const auto& entry : dynamic_.GetMap()) {
        CMapObject* object = entry.second->GetMapObject();
        if (!object)
            continue;
        stream.WriteInt32(entry.first);
        stream.WriteCString(StateObjectName(*object).c_str());
        object->Save(stream);
        stream.WriteInt32((object->GetFlags() & kMapObjectStateChanged) ? 1 : 0);
    }
    stream.WriteInt32(-1);

    // 16: the managers' objects.
    if (effects)
        effects->SaveEffectRecords(stream);
    else
        WriteEmptyObjects(stream);
    GetSpellManager()->SaveObjects(stream);
    GetItemManager()->SaveObjects(stream);

    // 17, 18: transient objects and active spells.
    for (const auto& entry : transient_.GetMap())
        stream.WriteInt32(entry.first);
    stream.WriteInt32(-1);
    for (const ISpellObject* spell : activeSpells_) {
        if (!spell->CanSave())
            continue;
        stream.WriteUInt8(1);
        spell->Save(stream);
    }
    stream.WriteUInt8(0);

    // 19: the AI map's state.
    CMemoryStream aiState;
    aiMap_.GetMap().GetStimulusMap().Save(aiState);
    stream.WriteBlock(aiState);

    // 20-23: scripts, sides, weather kind and cave, water ramps.
    mapScripts_.SaveState(stream);
    GetSideRelations().Save(stream);
    stream.WriteInt32(zoneWeather_);
    stream.WriteInt32(caveFlag_);
    {
        CByteBuffer ramps;
        waterRamps_.Save(ramps);
        ramps.UpdateEnd();
        stream.Write(ramps.GetData(), static_cast<int>(ramps.GetDataEnd()));
    }

    // 24: ticking items.
    for (IWorldItem* item : tickingItems_)
        stream.WriteInt32(item->GetId());
    stream.WriteInt32(-1);

    // 25: players.
    for (CPlayer* player : WorldPlayers(GetPlayerManager())) {
        stream.WriteInt32(player->partyId);
        player->GetParty().Write(stream, true);
        stream.WriteInt32(player->screen);
        for (CBaseObject* object : player->GetObjects())
            stream.WriteInt32(object->GetKey());
        stream.WriteInt32(-1);
        stream.WriteUInt8(player->godMode);
        const std::vector<std::int32_t>& values = player->GetActiveItems();
        stream.WriteInt32(static_cast<std::int32_t>(values.size()));
        for (std::int32_t value : values)
            stream.WriteInt32(value);
    }

    // 26-29.
    stream.WriteUInt8(paused_);
    // Items carry no value records of their own yet.
    stream.WriteInt32(-1);
    stream.WriteInt32(static_cast<std::int32_t>(addedObjectFiles_.size()));
    for (const std::string& name : addedObjectFiles_)
        stream.WriteCString(name.c_str());
    stream.WriteInt32(static_cast<std::int32_t>(belongings_.size()));
    for (const StoredBelongings& record : belongings_) {
        stream.WriteInt32(record.bodyId);
        stream.WriteInt32(record.ownerKey);
        stream.WriteInt32(record.money);
        stream.WriteInt32(static_cast<std::int32_t>(record.items.size()));
        for (IWorldItem* item : record.items)
            stream.WriteInt32(item->GetId());
    }
}

namespace {

// A difference whose runs are all "same" runs: it carries no bytes of its own.
// Its runs alternate between a count of bytes kept and a count of fresh bytes
// that follow; the first fresh count above 0 settles it.
bool HoldsNoFreshBytes(CMemoryStream& difference) {
    difference.Seek(0);
    std::uint8_t count = 0;
    for (int run = 0; difference.Read(&count, 1) == 1; ++run)
        if (run % 2 == 1 && count != 0)
            return false;
    return true;
}

} // namespace

int CWorldServer::FailZoneState(const std::string& text) {
    zoneError_ = text;
    EventLog << text << std::endl;
    CloseZone();
    ReleaseContents();
    mapReady_ = 0;
    aiMap_.GetMap().SetReady(false);
    return 0;
}

int CWorldServer::LoadSave(CMemoryStream& stream, const char* mapName) {
    zoneError_.clear();
    const std::int32_t version = stream.GetVersion();
    CStateReader in(stream);
    const auto refuse = [&](const std::string& why) {
        return FailZoneState("CWorldServer::LoadSave()\n The zone state is damaged: " + why + ".\n");
    };

    // 1: mode and scripts; each player's per-zone state starts again.
    worldMode_ = 0;
    mapScriptsFlag_ = 0;
    const std::vector<CPlayer*> players = WorldPlayers(GetPlayerManager());
    if (!players.empty()) {
        worldMode_ = 1;
        mapScriptsFlag_ = 1;
        for (CPlayer* player : players) {
            player->ClearObjects();
            player->ClearTables();
        }
    }

    // 2, 3: names.
    CAIMap& ai = aiMap_.GetMap();
    std::string objectFile = in.String("the object-file name");
    std::string map = in.String("the map name");
    const std::string zone = in.String("the zone name");
    if (!in.Ok())
        return refuse(in.Why());
    if (mapName)
        map = mapName;
    for (const std::string* name : {&objectFile, &map})
        if (!name->empty() && !IsPlainName(*name))
            return refuse("the file name \"" + *name + "\" is not a plain name");
    zoneName_ = zone;
    ChooseLoadingMovie(zone.c_str());
    ShowLoadingMovie(0);
    SetPlayerFlags(0xFFFFFFFFu);

    // 4-11 are read before anything changes, then applied.
    Vector3 sun;
    sun.x = in.Float("the sun");
    sun.y = in.Float("the sun");
    sun.z = in.Float("the sun");
    const float sunIntensity = in.Float("the sun");
    const float night = in.Float("the night level");
    std::array<WorldAlarm, kAlarmLevels> alarms{};
    for (WorldAlarm& alarm : alarms) {
        alarm.set = in.Int("the alarms") != 0 ? 1 : 0;
        alarm.tick = in.Int("the alarms");
        alarm.x = in.Float("the alarms");
        alarm.y = in.Float("the alarms");
    }
    const std::int32_t tick = in.Int("the world tick");
    const std::int32_t precipitation = in.Int("the precipitation");
    const float precipitationIntensity = in.Float("the precipitation");
    const float hour = in.Float("the time of day");
    float speed = 0.0f;
    if (version >= kZoneStateFloatTimeSpeed)
        speed = in.Float("the time speed");
    else
        speed = static_cast<float>(in.Int("the time speed"));
    const std::int32_t zoneType = in.Int("the zone type");
    if (!in.Ok())
        return refuse(in.Why());

    // 5, 12: the initial graph, changed by the stored difference, and the zone's files.
    CMemoryStream initial;
    if (!LoadAIGraph(map, objectFile, initial))
        return FailZoneState("CWorldServer::LoadSave()\n Can't load AIGraph.\n");
    CMemoryStream difference;
    if (!stream.ReadBlock(difference))
        return refuse("cut short in the path graph difference");
    ShowLoadingMovie(1);
    ai.BeginUpdate();
    mapReady_ = 0;
    ai.SetReady(false);
    initial.Seek(0);
    if (!LoadZoneData(map, objectFile, initial, true))
        return FailZoneState("CWorldServer::LoadSave()\n Can't load map.\n");
    // The graph as it was saved, once the map it describes is bound. A zone
    // whose graph is computed from its map and a state that kept no graph
    // bytes leave the computed graph as it is.
    initial.Seek(0);
    difference.Seek(0);
    const bool noGraphKept = initial.GetSize() == 0 && HoldsNoFreshBytes(difference);
    initial.Seek(0);
    difference.Seek(0);
    if (!noGraphKept && !ai.GetPathFinder().LoadDifference(initial, difference))
        return refuse("the path graph difference does not fit the zone's graph");

    SetSun(sun, sunIntensity);
    nightLevel_ = night;
    alarms_ = alarms;
    tickCount_ = tick;
    precipitationKind_ = precipitation;
    precipitationIntensity_ = precipitationIntensity;
    zoneType_ = zoneType;

    // 13: the dynamic objects are made by kind under their ids.
    CMapObjectManager* manager = GetMapObjectManager();
    std::map<std::int32_t, CMapObject*> made;
    const auto dropMade = [&]() {
        for (auto& entry : made)
            if (entry.second) {
                entry.second->AddRef();
                entry.second->Release();
            }
        made.clear();
    };
    for (;;) {
        const std::int32_t id = in.Int("the dynamic objects");
        if (!in.Ok() || id == -1)
            break;
        const std::int32_t type = in.Int("the dynamic objects");
        const std::int32_t word = in.Int("the dynamic objects");
        if (!in.Ok())
            break;
        if (id < 0 || objects_.Find(id) || made.count(id)) {
            in.Fail("object id " + std::to_string(id) + " in use or not valid");
            break;
        }
        auto* object = manager ? dynamic_cast<CMapObject*>(manager->RegisterInstant(type, id)) : nullptr;
        if (!object) {
            in.Fail("object kind " + std::to_string(type) + " unknown");
            break;
        }
        object->SetUserWord(word);
        made[id] = object;
    }
    if (!in.Ok()) {
        dropMade();
        return refuse(in.Why());
    }

    // 14: the managers' tables. A world without an effect manager takes
    // only an empty effect table.
    IWorldSourceEffects* effects = EffectManagerOf(links_);
    if (effects)
        effects->ReleaseUnreferencedEffects();
    GetSpellManager()->ReleaseUnreferenced();
    GetItemManager()->ReleaseUnreferenced();
    bool effectsSaved = false;
    const std::int32_t effectCount = in.Int("the effect table");
    if (in.Ok() && effectCount != 0) {
        if (!effects) {
            in.Fail("effect objects that cannot be restored");
        } else {
            stream.Seek(stream.GetPosition() - 4);
            if (!effects->LoadEffectTable(stream))
                in.Fail("the effect table");
            effectsSaved = true;
        }
    }
    if (in.Ok() && !GetSpellManager()->LoadInstants(stream))
        in.Fail("the spell table");
    if (in.Ok() && !GetItemManager()->LoadInstants(stream))
        in.Fail("the item table");
    if (!in.Ok()) {
        dropMade();
        return refuse(in.Why());
    }
    ShowLoadingMovie(5);

    // 15: the dynamic objects' records.
    CSectorGrid& grid = ai.GetSectorGrid();
    std::vector<CWorldMapObjectEntry*> loadedUnits;
    for (;;) {
        const std::int32_t id = in.Int("the object records");
        if (!in.Ok() || id == -1)
            break;
        auto found = made.find(id);
        if (found == made.end() || !found->second) {
            in.Fail("a record for object " + std::to_string(id) + " that was not made");
            break;
        }
        CMapObject* object = found->second;
        std::string name;
        if (version >= kZoneStateObjectNames)
            name = in.String("the object records");
        if (!in.Ok())
            break;
        GivePrototypeNames(object);
        if (!name.empty())
            object->SetParametersFromPrototype(name.c_str());
        object->ResetStateBaseline();
        std::string why;
        const bool read = LoadObjectRecord(*object, stream, why) && stream.IsGood();
        if (!read) {
            in.Fail("the record of object " + std::to_string(id) + (why.empty() ? "" : " (" + why + ")"));
            break;
        }
        const std::int32_t mask = in.Int("the object records");
        if (!in.Ok())
            break;
        const bool trap = object->GetType() == kMagicTrapTypeCode;
        if (!trap && !WorldHasModel(GetFigureManager(), object->GetModelName())) {
            in.Fail("object " + std::to_string(id) + " names a model the packs do not hold");
            break;
        }
        made.erase(found);
        // Every block of the object's own set: a unit has more than a map object.
        const int blocks = object->GetStateSet().GetBlockCount();
        for (int block = 0; block < blocks; ++block)
            object->MarkChanged(block);
        auto* entry = new CWorldMapObjectEntry(*object, &grid);
        if (!trap)
            object->LoadFigureParts(object->GetModelName());
        if (auto* unit = dynamic_cast<CUnit*>(object); unit && !trap)
            unit->MeasureFigure(CUnit::Footprint::Keep);
        AddObject(*entry, WorldObjectPlacement{false, !object->GetScriptName().empty()});
        if (!trap)
            grid.AddObject(object);
        TakeAnimationSpeeds(object, object->GetUserWord());
        if (mask != 0)
            for (int block = 0; block < blocks; ++block)
                object->MarkChanged(block);
        // The changes go out as one update, as for an object the zone file made.
        // Preparing repacks a unit's parameters, which takes the flags of
        // its last hits as sent; they were saved unsent, so they stay.
        if (object->GetFlags() & kMapObjectStateChanged) {
            auto* unit = dynamic_cast<CUnit*>(object);
            const std::uint8_t hitFlags = unit ? unit->GetUnitStats().hitFlags : 0;
            object->PrepareStateUpdate();
            if (unit && unit->GetUnitStats().hitFlags != hitFlags) {
                CUnitStats stats = unit->GetUnitStats();
                stats.hitFlags = hitFlags;
                unit->SetUnitStats(stats);
            }
        }
        // Changes no player had taken yet stay marked, as they were saved, so
        // a state written again right after the load is the same.
        if (mask != 0)
            object->SetFlags(object->GetFlags() | kMapObjectStateChanged);
        if (object->GetClassCode() != kWorldUnitClassCode)
            SetUnitActive(*entry);
        else
            loadedUnits.push_back(entry);
    }
    dropMade();
    if (!in.Ok())
        return refuse(in.Why());
    // A unit ticks again when its half, as read, is busy. The save keeps no
    // activity byte, so it is worked out once every object is back: a unit
    // sees enemies that were read after it.
    for (CWorldMapObjectEntry* entry : loadedUnits) {
        CUnitServer* half = FindUnitHalf(entry->GetMapObject());
        if (half && half->DeriveActivity())
            SetUnitActive(*entry);
    }

    // 16: the managers' objects.
    if (effectsSaved) {
        if (!effects->LoadEffectRecords(stream))
            in.Fail("the effect objects");
    } else if (in.Int("the effect objects") != kEndOfObjects || in.Byte("the effect objects") != 0) {
        if (in.Ok())
            in.Fail("effect objects that cannot be restored");
    }
    if (in.Ok() && !GetSpellManager()->LoadObjects(stream))
        in.Fail("the spell objects");
    if (in.Ok() && !GetItemManager()->LoadObjects(stream))
        in.Fail("the item objects");
    if (!in.Ok())
        return refuse(in.Why());
    // A world with an effect manager takes its effects from the state alone:
    // a zone whose sources were all removed keeps none. Only a world that
    // cannot save its effects makes the zone's sources again from its
    // object file.
    if (!effects)
        RecreateSourceEffects(objectFile);
    ShowLoadingMovie(6);

    // 17, 18: transient objects that are still there are sent again, then
    // the active spells.
    for (;;) {
        const std::int32_t id = in.Int("the transient objects");
        if (!in.Ok() || id == -1)
            break;
        if (IWorldEffect* effect = transient_.Find(id)) {
            effect->MarkChanged(segmentCount_);
        } else if (IWorldEffect* saved = effectsSaved ? effects->FindSavedEffect(id) : nullptr) {
            // Restored as saved: its birth tick stays, it is sent anew.
            saved->AddRef();
            saved->MarkChanged(segmentCount_);
            transient_.Set(id, saved);
        } else {
            EventLog << "Zone state: effect " << id << " is not restored" << std::endl;
        }
    }
    // The state's spell objects replace any the zone had; each is read over
    // the objects restored above.
    for (ISpellObject* spell : activeSpells_)
        spell->Release();
    activeSpells_.clear();
    while (in.Ok()) {
        const std::uint8_t more = in.Byte("the active spells");
        if (!in.Ok() || more == 0)
            break;
        if (more != 1) {
            in.Fail("the active spells");
            break;
        }
        ISpellObject* spell = links_.spells ? links_.spells->LoadSpellObject(stream) : nullptr;
        if (!spell) {
            in.Fail("a spell object that cannot be restored");
            break;
        }
        activeSpells_.push_back(spell);
    }
    if (!in.Ok())
        return refuse(in.Why());

    // 19: the AI map's state.
    {
        CMemoryStream block;
        if (!stream.ReadBlock(block))
            return refuse("cut short in the AI map state");
        block.Seek(0);
        // An empty block is a state that kept no traces: an empty section.
        if (block.GetSize() == 0) {
            block.WriteUInt8(0);
            block.Seek(0);
        }
        if (!aiMap_.GetMap().GetStimulusMap().Load(block))
            return refuse("the AI map state");
    }

    // 20-23.
    CWorldObjectResolver resolver(*this);
    if (!mapScripts_.LoadState(stream, resolver, version))
        return refuse("the map scripts");
    if (!GetSideRelations().Load(stream))
        return refuse("the side relations");
    const std::int32_t weather = in.Int("the weather");
    const std::int32_t cave = in.Int("the weather");
    if (!in.Ok())
        return refuse(in.Why());
    if (weather < kWeatherNone || weather > kWeatherTornado)
        return refuse("weather kind " + std::to_string(weather));
    zoneWeather_ = weather;
    caveFlag_ = cave != 0 ? 1 : 0;
    if (version >= kZoneStateWaterRamps) {
        const int at = stream.GetPosition();
        CByteView view(stream.GetBuffer() + at, stream.GetSize() - at);
        if (!waterRamps_.Load(view) || view.HasError())
            return refuse("the water ramps");
        stream.Seek(at + static_cast<int>(view.GetPosition()));
    }

    // 24: ticking items; unknown ids are skipped, a negative one ends the list.
    for (;;) {
        const std::int32_t id = in.Int("the ticking items");
        if (!in.Ok() || id < 0)
            break;
        if (auto* item = dynamic_cast<CItem*>(GetItemManager()->FindInstant(id)))
            AddTickingItem(*item);
    }
    if (!in.Ok())
        return refuse(in.Why());

    // 25: the players, in the manager's order.
    for (CPlayer* player : players) {
        const std::int32_t partyId = in.Int("the players");
        if (!in.Ok())
            break;
        CParty party;
        party.Init();
        if (!party.Read(stream, true)) {
            in.Fail("a player's party");
            break;
        }
        const std::int32_t value = in.Int("the players");
        std::vector<CBaseObject*> carried;
        for (;;) {
            const std::int32_t key = in.Int("a player's objects");
            if (!in.Ok() || key == -1)
                break;
            if (CBaseObject* item = GetItemManager()->FindInstant(key))
                carried.push_back(item);
        }
        const std::uint8_t flag = in.Byte("the players");
        std::vector<std::int32_t> values;
        if (version >= kZoneStateValueLists) {
            const std::int32_t n = in.Count("a player's values", 4);
            for (std::int32_t i = 0; i < n && in.Ok(); ++i)
                values.push_back(in.Int("a player's values"));
        }
        if (version < kZoneStatePlayerExtraByte)
            in.Byte("the players");
        if (version < kZoneStatePlayerObjectSet) {
            const std::int32_t n = in.Count("a player's old object set", 4);
            for (std::int32_t i = 0; i < n && in.Ok(); ++i)
                in.Int("a player's old object set");
        }
        if (!in.Ok())
            break;
        player->partyId = partyId;
        player->SetParty(party);
        player->lastGameTimeTick = tickCount_;
        player->screen = value;
        player->godMode = flag;
        if (!carried.empty())
            player->AddObjects(carried, 0);
        for (std::int32_t key : values)
            if (CBaseObject* item = GetItemManager()->FindInstant(key))
                player->AddActiveItem(item);
        // The client's party is the one just read.
        if (auto* half = dynamic_cast<CPlayerServer*>(player->GetHalf()))
            half->SendParty();
        player->ResendAll();
    }
    if (!in.Ok())
        return refuse(in.Why());

    // 26, 27.
    paused_ = in.Byte("the world flag") != 0 ? 1 : 0;
    if (version >= kZoneStateValueLists)
        for (;;) {
            const std::int32_t id = in.Int("the item values");
            if (!in.Ok() || id == -1)
                break;
            in.Int("the item values");
        }
    if (!in.Ok())
        return refuse(in.Why());

    // 13 (time), then 14: units stuck in rock.
    ShowLoadingMovie(7);
    zoneName_ = zone;
    // The clock is put back as it was saved. Setting it the usual way would
    // also run an environment pass, which counts the weather down and draws
    // from the shared table: a load would then change the zone it restores.
    if (zoneType_ == kZoneGame || zoneType_ == kZoneBrief)
        AdvanceGameTime(0.0f);
    SetClockSpeed(speed);
    CWorld::SetTime(hour);
    SetPlayerFlags(kResendClock);
    mapReady_ = 1;
    ai.EndUpdate();
    ai.SetReady(true);
    FreeStuckUnits();

    // 15: added object files and stored belongings.
    addedObjectFiles_.clear();
    if (version >= kZoneStateAddedFiles) {
        const std::int32_t n = in.Count("the added object files", 1);
        for (std::int32_t i = 0; i < n && in.Ok(); ++i) {
            const std::string name = in.String("the added object files");
            if (in.Ok() && !IsPlainName(name))
                in.Fail("added object file \"" + name + "\" is not a plain name");
            if (in.Ok())
                addedObjectFiles_.push_back(name);
        }
    }
    if (version >= kZoneStateBelongings) {
        const std::int32_t n = in.Count("the stored belongings", 16);
        for (std::int32_t i = 0; i < n && in.Ok(); ++i) {
            StoredBelongings record;
            record.bodyId = in.Int("the stored belongings");
            record.ownerKey = in.Int("the stored belongings");
            record.money = in.Int("the stored belongings");
            const std::int32_t m = in.Count("the stored belongings", 4);
            for (std::int32_t k = 0; k < m && in.Ok(); ++k) {
                const std::int32_t key = in.Int("the stored belongings");
                if (auto* item = dynamic_cast<CItem*>(GetItemManager()->FindInstant(key))) {
                    IWorldItem* link = LinkWorldItem(*item);
                    link->AddRef();
                    record.items.push_back(link);
                }
            }
            if (!in.Ok()) {
                for (IWorldItem* item : record.items)
                    item->Release();
                break;
            }
            belongings_.push_back(std::move(record));
        }
    }
    if (!in.Ok())
        return refuse(in.Why());

    if (mapObjects_ && mapObjects_->IsCreated())
        mapObjects_->GetManager().ReleaseUnreferenced();
    if (effects)
        effects->ReleaseUnreferencedEffects();
    GetSpellManager()->ReleaseUnreferenced();
    GetItemManager()->ReleaseUnreferenced();
    return 1;
}

void CWorldServer::GivePrototypeNames(CMapObject* object) {
    auto* unit = dynamic_cast<CUnit*>(object);
    if (!unit)
        return;
    if (prototypeNames_.empty())
        if (auto* source = dynamic_cast<CUnitPrototypeSource*>(links_.prototypes))
            for (std::size_t i = 0; i < source->GetDatabase().GetPrototypeCount(); ++i)
                prototypeNames_.push_back(source->GetDatabase().GetPrototype(i)->name);
    unit->SetPrototypeNames(&prototypeNames_);
}

void CWorldServer::TakeAnimationSpeeds(CMapObject* object, std::int32_t prototypeIndex) {
    auto* unit = dynamic_cast<CUnit*>(object);
    auto* source = dynamic_cast<CUnitPrototypeSource*>(links_.prototypes);
    if (!unit || !source || prototypeIndex < 0)
        return;
    const UnitStatsRecord* stats =
        source->GetDatabase().GetStatsRecordOf(static_cast<std::size_t>(prototypeIndex));
    if (!stats)
        return;
    // A factor that cannot be a speed leaves the unit's own; a data file
    // must not stop an animation or make it last forever.
    float factors[6];
    for (int i = 0; i < 6; ++i) {
        const float f = stats->animationSpeeds[i];
        factors[i] = std::isfinite(f) && f > 0.0f ? f : unit->GetAnimationSpeedFactors()[i];
    }
    unit->SetAnimationSpeedFactors(factors);
}

void CWorldServer::FreeStuckUnits() {
    CAIMap& ai = aiMap_.GetMap();
    if (!ai.IsLoaded())
        return;
    for (std::int32_t id : objects_.Ids()) {
        IWorldObject* object = objects_.Find(id);
        if (!object || object->GetClassCode() != kWorldUnitClassCode)
            continue;
        CMapObject* mapObject = object->GetMapObject();
        if (!mapObject)
            continue;
        const Vector3 at = mapObject->GetPosition();
        if (ai.HasOpenNeighbour(mapObject))
            continue;
        if (id > kFreeStuckUnitId) {
            Vector3 place = at;
            if (ai.FindFreePlaceNear(mapObject, at, place)) {
                ai.GetSectorGrid().RemoveObject(mapObject);
                mapObject->SetLocalPosition(place);
                ai.GetSectorGrid().AddObject(mapObject);
            }
            if (IMapUnit* unit = AsMapUnit(mapObject))
                unit->Stop();
        } else {
            RemoveObject(id);
        }
    }
}
