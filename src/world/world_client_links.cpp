#include "world/world_client_links.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "foundation/byte_stream.h"
#include "foundation/client_half_manager.h"
#include "foundation/error_report.h"
#include "foundation/named_variables.h"
#include "gamedata/item.h"
#include "gamedata/spell.h"
#include "mapobjects/map_object_client.h"
#include "mapobjects/object3d.h"
#include "mapobjects/object3d_client.h"
#include "mapobjects/torch_object_client.h"
#include "models/figure_loader.h"
#include "net/net_environment.h"
#include "platform/ascii.h"
#include "players/game_message.h"
#include "players/player_halves.h"
#include "render/camera.h"
#include "render/video_playback.h"
#include "services/log_channels.h"
#include "services/settings.h"
#include "units/fake_unit.h"
#include "units/unit.h"
#include "units/unit_client.h"
#include "units/unit_prototype_source.h"
#include "units/units_database.h"
#include "world/world_client.h"
#include "world/world_client_draw.h"
#include "world/world_client_effects.h"
#include "world/world_client_looks.h"
#include "world/world_map_list.h"

namespace {

// The names a server may give: plain file names only.
bool IsPlainFileName(const std::string& name) {
    return IsPlainName(name) && name.find(':') == std::string::npos;
}

} // namespace

void RegisterClientObjectHalves() {
    if (!GetClientHalfMaker(kHalfKindPlayer))
        RegisterPlayerHalves();
    if (!GetClientHalfMaker(kHalfKindObject3D))
        RegisterClientHalfKind(kHalfKindObject3D, MakeClientObjectHalf);
    if (!GetClientHalfMaker(kHalfKindMapObject))
        RegisterClientHalfKind(kHalfKindMapObject, MakeClientMapHalf);
    if (!GetClientHalfMaker(kHalfKindTorch))
        RegisterClientHalfKind(kHalfKindTorch, MakeClientTorchHalf);
}

// ---- IPlayerClientWorld ----

bool CWorldClientLinks::SetPlayerKey(CPlayer& player, std::int32_t key) {
    return world_.GetPlayerManager().SetPlayerKey(&player, key);
}

bool CWorldClientLinks::ReadWorldData(CMemoryStream& data) {
    // The map's name for the log; the load reads the message from its start.
    data.Seek(0);
    data.ReadInt32();
    const std::string map = data.ReadCString();
    const bool named = data.IsGood();
    data.Seek(0);
    data.SetGood(true);
    if (named)
        LogLine("world data received for \"" + map + "\", " + std::to_string(data.GetSize()) + " bytes");
    return world_.LoadMap(data) == 1;
}

void CWorldClientLinks::GetViewFocus(float& x, float& y) {
    const Vector3 focus = GetCamera().GetFocusPoint();
    x = focus.x;
    y = focus.y;
}

void CWorldClientLinks::SwitchScreen(std::int32_t screen, std::int32_t) {
    LogLine("screen " + std::to_string(screen) + " from the server");
    if (screen == CWorldClient::kSettlementScreen)
        world_.LoadUnitMouthTextures();
    if (world_.GetHooks().switchScreen)
        world_.GetHooks().switchScreen(screen);
}

void CWorldClientLinks::OnServerText(const std::string& text) {
    lastServerText_ = text;
    if (world_.GetHooks().serverText)
        world_.GetHooks().serverText(text);
}

void CWorldClientLinks::OnCombatMessage(std::int32_t key, std::int32_t code) {
    if (world_.GetHooks().unitEvent)
        world_.GetHooks().unitEvent(key, code);
}

void CWorldClientLinks::RequestZoneChange(const std::string& zone, std::int32_t entry) {
    LogLine("zone change to \"" + zone + "\" entry " + std::to_string(entry) + " from the server");
    if (world_.GetHooks().zoneChange)
        world_.GetHooks().zoneChange(zone, entry);
    else
        LogLine("zone change to \"" + zone + "\" not followed: no game flow");
}

void CWorldClientLinks::OnEndOfGame() {
    if (world_.GetHooks().endOfGame)
        world_.GetHooks().endOfGame();
}

void CWorldClientLinks::OnObjectsReceived(const std::vector<CBaseObject*>& objects, std::int32_t moneyChange,
                                          int flag) {
    if (world_.GetHooks().objectsReceived)
        world_.GetHooks().objectsReceived(objects, moneyChange, flag);
}

void CWorldClientLinks::OnHeroChanged(std::int32_t unitKey, bool added) {
    if (world_.GetHooks().heroChanged)
        world_.GetHooks().heroChanged(unitKey, added);
}

void CWorldClientLinks::LogLine(const std::string& line) {
    NetLog << line << '\n' << std::flush;
    NetLogLine(line);
}

bool CWorldClientLinks::ReadWorldObjects(CMemoryStream& data) {
    return world_.LoadItemsAndSpells(data) == 1;
}

bool CWorldClientLinks::ReadObjectRecords(CMemoryStream& data) {
    return world_.ReplaceItemsAndSpells(data) == 1;
}

CBaseObject* CWorldClientLinks::FindItem(std::int32_t key) {
    return world_.GetItemManager()->FindInstant(key);
}

void CWorldClientLinks::SetItemValue(CBaseObject& item, float value) {
    if (auto* i = dynamic_cast<CItem*>(&item))
        i->magicEnergy = value;
}

float CWorldClientLinks::GetItemValue(const CBaseObject& item) {
    const auto* i = dynamic_cast<const CItem*>(&item);
    return i ? i->magicEnergy : 0.0f;
}

float CWorldClientLinks::GetItemLimit(const CBaseObject& item) {
    const auto* i = dynamic_cast<const CItem*>(&item);
    return i ? i->maxMagicEnergy : 0.0f;
}

void CWorldClientLinks::PlayTrack(const std::string& track) {
    world_.PlayTrack(track);
}

const std::string& CWorldClientLinks::GetZoneName() {
    zone_ = world_.GetHooks().getZoneName ? world_.GetHooks().getZoneName() : std::string();
    return zone_;
}

// The server's camera messages act on the program's one camera.

void CWorldClientLinks::SetCameraFocus(float x, float y) {
    GetCamera().MoveTarget(x, y);
}

void CWorldClientLinks::SetCameraFixedView(float distance, const Quaternion& rotation, float pitch) {
    GetCamera().SetView(CameraShortcutState{distance, rotation, pitch});
}

void CWorldClientLinks::RecallCameraShortcut(int shortcut) {
    GetCamera().RecallShortcut(shortcut);
}

void CWorldClientLinks::SetCameraYaw(float yaw) {
    GetCamera().SetYaw(yaw);
}

void CWorldClientLinks::PlaceCamera(const Vector3& position, const Vector3& target, bool fixed) {
    CCamera& camera = GetCamera();
    camera.LookFromTo(position, target);
    // The look-at point goes with the view, so a camera left free orbits
    // what it was shown.
    camera.MoveTarget(target.x, target.y);
    camera.SetHeld(fixed);
}

void CWorldClientLinks::StartWeather(int mode, int ticks) {
    weatherMode_ = mode;
    world_.StartWeather(mode, ticks);
}

float CWorldClientLinks::GetDefaultHourLength() {
    return static_cast<float>(GetSettings().defaultTimeScale);
}

void CWorldClientLinks::SetTimeOfDay(float hour, float rate) {
    world_.SetTimeSpeed(rate);
    world_.SetTime(hour);
    world_.ForceRelight();
    world_.ApplyDayLighting();
}

void CWorldClientLinks::SetWind(const Vector3& direction, float strength) {
    world_.SetSun(direction, strength);
}

void CWorldClientLinks::ApplyWaterLevels(const CWaterRamps& ramps) {
    world_.GetWaterRamps() = ramps;
}

bool CWorldClientLinks::IsNetworkGame() {
    return world_.IsNetworkGame();
}

void CWorldClientLinks::ApplyPartyVariables(const CNamedVariables&) {
    world_.ApplyQuestStates();
}

void CWorldClientLinks::OnScriptVariable(const std::string& name, float value) {
    world_.OnQuestVariable(name, value);
}

void CWorldClientLinks::ApplyVariableToObjects(const std::string& objectName, float value) {
    for (const auto& entry : world_.GetObjects())
        if (entry.second->GetScriptName() == objectName)
            entry.second->ApplyLightSwitch(value);
}

// ---- IClientObjectWorld ----

CBaseObject* CWorldClientLinks::CreateObject(const ClientObjectCreate& record, CMemoryStream& state) {
    CMapObjectManager* manager = world_.GetMapObjectManager();
    const MapObjectCreateHeader& h = record.header;
    // Keys of 0 and below are the client's own.
    if (!manager || h.key < 1 || world_.FindObject(h.key))
        return nullptr;
    auto* copy = dynamic_cast<CMapObject*>(manager->RegisterInstant(h.kind, h.key));
    if (!copy)
        return nullptr;
    copy->AddRef();
    copy->SetFlags(copy->GetFlags() | record.copyFlags);
    copy->SetScriptName(h.scriptName);
    copy->SetModelName(h.modelName);
    copy->SetUserWord(h.prototype);
    copy->SetMorphCoefficients(h.morph[0], h.morph[1], h.morph[2]);
    if (auto* unit = dynamic_cast<CUnit*>(copy)) {
        unit->SetTemplatePrototype(h.templatePrototype);
        unit->SetName(h.unitName);
    }
    // The figure comes first: the creation stream's equipment dresses it.
    world_.BuildObjectFigure(*copy, h);
    // The prototype's parameters, of a unit its unit prototype's, of the
    // others their model's; the creation stream then brings what the server
    // holds of them. A unit keeps what the stream does not carry (its
    // prototype's unit stats).
    if (copy->GetClassCode() == kClassCodeUnit) {
        const UnitPrototype* prototype = world_.FindUnitPrototype(h.prototype);
        copy->SetParametersFromPrototype(prototype ? prototype->name.c_str() : "");
    } else {
        copy->SetParametersFromPrototype(h.modelName.c_str());
    }
    copy->ResetStateBaseline();
    if (!copy->ReadState(false, state)) {
        copy->Release();
        return nullptr;
    }
    if (CClientEffects* effects = world_.GetEffects())
        effects->DressCopy(*copy);
    return copy;
}

void CWorldClientLinks::AddObject(CBaseObject& object) {
    auto* copy = dynamic_cast<CMapObject*>(&object);
    if (!copy)
        return;
    world_.AddObject(copy);
    // A named copy shows the quest state the party holds for its name.
    if (!copy->GetScriptName().empty()) {
        const CNamedVariables* variables = world_.PartyVariables();
        copy->ApplyLightSwitch(variables ? variables->Get(world_.MakeQuestKey(copy->GetScriptName())) : 0.0f);
    }
    // A unit that comes to the settlement can take part in its dialogues.
    if (CPlayer* player = world_.GetLocalPlayer())
        if (player->screen == CWorldClient::kSettlementScreen)
            if (CUnitClientSpecific* half = CWorldClient::UnitClientHalf(copy))
                half->LoadMouthTexture();
    // A unit showing a scene loads it as it enters.
    if (copy->GetType() == 57)
        EnterClientWorld(*copy);
}

bool CWorldClientLinks::UpdateObject(CBaseObject& object, CMemoryStream& state) {
    auto* copy = dynamic_cast<CMapObject*>(&object);
    if (!copy || !copy->ReadState(true, state))
        return false;
    world_.UpdateObjectBridges(*copy);
    return true;
}

void CWorldClientLinks::RemoveObject(CBaseObject& object) {
    object.SetFlags(object.GetFlags() | 1);
    world_.RemoveObject(object.GetKey());
}

CBaseObject* CWorldClientLinks::CreateEffect(std::int32_t classCode, std::int32_t, CMemoryStream& state) {
    CClientEffects* effects = world_.GetEffects();
    return effects ? effects->CreateMirror(classCode, state) : nullptr;
}

bool CWorldClientLinks::UpdateEffect(CBaseObject& effect, CMemoryStream& state) {
    CClientEffects* effects = world_.GetEffects();
    return effects && effects->UpdateMirror(effect, state);
}

void CWorldClientLinks::RemoveEffect(CBaseObject& effect) {
    effect.SetFlags(effect.GetFlags() | 1);
    if (CClientEffects* effects = world_.GetEffects())
        effects->RemoveMirror(effect);
}

bool CWorldClientLinks::GetObjectFlags(std::int32_t key, std::int32_t& flags) {
    CMapObject* object = world_.FindObject(key);
    if (!object)
        return false;
    flags = object->GetFlags();
    return true;
}

void CWorldClientLinks::SetObjectFlags(std::int32_t key, std::int32_t flags) {
    if (CMapObject* object = world_.FindObject(key))
        object->SetFlags(flags);
}

void CWorldClientLinks::SetPaused(bool paused) {
    world_.SetPaused(paused);
}

void CWorldClientLinks::SetAlarmLevel(std::int32_t level) {
    world_.SetCombatState(level);
}

bool CWorldClientLinks::GetUnitLevel(std::int32_t key, int& level) {
    auto* unit = dynamic_cast<CUnit*>(world_.FindObject(key));
    if (!unit)
        return false;
    level = unit->GetConsiderLevel();
    return true;
}

void CWorldClientLinks::SelectObject(std::int32_t key) {
    world_.SelectObject(world_.FindObject(key));
}

void CWorldClientLinks::SetHighlight(std::int32_t key, bool on) {
    if (CMapObject* object = world_.FindObject(key)) {
        const std::int32_t flags = object->GetFlags();
        object->SetFlags(on ? flags | CWorldClient::kFlagHighlighted
                            : flags & ~CWorldClient::kFlagHighlighted);
        if (CObject3DSpecific* half = object->GetHalf())
            half->SetHighlight(on);
    }
}

void CWorldClientLinks::DeselectAll() {
    world_.DeselectObject(nullptr);
}

// ---- the world data messages ----

namespace {

// The smallest bytes of one exit-area record in the snapshot.
constexpr std::int64_t kMinAreaBytes = 4 + 16 + 16 + 1 + 4 + 4 + 1 + 4 + 4;

} // namespace

int CWorldClient::LoadMap(CMemoryStream& payload) {
    if (hooks_.zoneMapLoaded)
        hooks_.zoneMapLoaded();
    // Silent until the tenth tick, when the zone has settled.
    if (hooks_.muteSounds)
        hooks_.muteSounds();
    combatState_ = 0;
    // Read and check everything before the world changes.
    const std::int32_t tick = payload.ReadInt32();
    const std::string mapName = payload.ReadCString();
    const std::string objectName = payload.ReadCString();
    if (!payload.IsGood() || mapName.size() > 255 || objectName.size() > 255)
        return 0;
    const std::int32_t count = payload.ReadInt32();
    if (!payload.IsGood() || count < 0 ||
        static_cast<std::int64_t>(count) * kMinAreaBytes > static_cast<std::int64_t>(payload.GetRemaining()))
        return 0;
    std::vector<CMapArea> areas(static_cast<std::size_t>(count));
    for (CMapArea& area : areas)
        if (!area.Read(payload))
            return 0;
    const std::int32_t skyMode = payload.ReadInt32();
    if (!payload.IsGood())
        return 0;
    std::vector<FigureAppearance> figures;
    std::vector<UnitAppearance> units;
    if (payload.GetRemaining() > 0 && !UnitAppearanceRegistry::Read(payload, figures, units))
        return 0;
    // A server names a map of the client's own maps folder, nothing else.
    if (!IsPlainFileName(mapName) || (!objectName.empty() && !IsPlainFileName(objectName))) {
        NetLog << "CWorldClient::LoadMap().\nMap name \"" << mapName << "\" or object file \"" << objectName
               << "\" is not a plain name.\n"
               << std::flush;
        return 0;
    }

    tickCount_ = tick;
    skyMode_ = skyMode;
    // The zone's reverb: a dungeon echoes, the open air does not.
    if (hooks_.zoneReverb)
        hooks_.zoneReverb(skyMode_ == 1);
    if (hooks_.ensureZone)
        hooks_.ensureZone(mapName, objectName);
    ShowLoadingMovie(8);

    exitMarkers_.clear();
    exitMarkerStates_.clear();
    if (prints_)
        prints_->Clear();
    secondGrid_.Clear();
    if (flock_)
        flock_->Reset();
    ClearWorld();
    if (effects_)
        effects_->OnZoneLoad();
    UnpinItemsAndSpells();
    if (player_)
        player_->screen = 0;
    ShowLoadingMovie(9);

    const std::string path = GetMapsPath() + mapName;
    // The terrain's LoadMap lets its previous map go first. The compositions
    // of the last zone's looks are made again for this one.
    graphics_.DeleteGeneratedTextures();
    ShowLoadingMovie(10);
    terrainSet_ = "tolvar";
    if (const CWorldZoneRecord* zone = GetWorldMapList().FindZone(ZoneName()))
        if (!zone->thalmName.empty())
            terrainSet_ = zone->thalmName;
    for (char& c : terrainSet_)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    // Each stage hides the cursor until the movie closes, so a failed load
    // closes it too and the cursor comes back.
    if (!terrain_ || !terrain_->LoadMap(path, terrainSet_, skyMode_ == 1)) {
        CloseLoadingMovie();
        return FailLoad(path) ? 1 : 0;
    }
    mapPath_ = path;
    SizeGrids(terrain_->GetMapWidth(), terrain_->GetMapHeight());

    const CSettings& settings = GetSettings();
    std::uint32_t terrainFlags = terrain_->GetFlags();
    if (settings.enableWaterWaves == 0)
        terrainFlags &= ~1u;
    if (skyMode_ == 1)
        terrainFlags |= 1u;
    if (settings.enableSelfShadowing == 0)
        terrainFlags &= ~0x10u;
    terrain_->SetFlags(terrainFlags);
    // Below 66 ms the period would be 0 and the terrain would relight every tick.
    terrain_->SetRelightInterval(std::max(1, settings.terrainLightingFreq / 66));
    LoadDayLightTables(DayLightFileName(terrainSet_, skyMode_ == 1));
    ForceRelight();
    ApplyDayLighting();

    exitAreas_ = std::move(areas);
    BuildExitMarkers();
    // The zone's theme: its island's, "final" for the last zone.
    if (music_ && settings.audio != 0 && settings.audioStreaming != 0)
        music_->SetZoneMode(MusicThalm(mapName), skyMode_ == 1 ? 1 : 0);
    // The zone's static objects are never sent: the server world of this
    // process holds them, and their records are handled right after this
    // message, in the same parse.
    if (CMemoryStream* statics = hooks_.staticObjects ? hooks_.staticObjects() : nullptr)
        if (CPlayerClient* half = GetPlayerClient())
            half->AppendIncoming(statics->GetBuffer(), statics->GetSize());
    ticksSinceLoad_ = 0;

    PrepareUnitLooks(figures, units);
    if (settings.defaultWindForce != 0.0f)
        terrain_->SetWindStrength(settings.defaultWindForce);
    ShowLoadingMovie(11);
    if (CPlayerClient* half = GetPlayerClient())
        half->GetOutgoing().WriteUInt8(0x09);
    CloseLoadingMovie();
    return 1;
}

int CWorldClient::PrepareUnitLooks(const std::vector<FigureAppearance>& figures,
                                   const std::vector<UnitAppearance>& units) {
    auto* source = dynamic_cast<CUnitPrototypeSource*>(prototypes_);
    CClientLookPreparer looks(source ? &source->GetDatabase() : nullptr, GetItemsDatabase(),
                              graphics_.GetFigureLoader());
    for (const FigureAppearance& look : figures)
        looks.PrepareFigure(look);
    for (const UnitAppearance& look : units)
        looks.PrepareUnit(look);
    return looks.GetLoadedFigures();
}

std::string CWorldClient::MusicThalm(const std::string& mapName) const {
    const std::string zone = ZoneName();
    if (zone == "gz20g")
        return "final";
    if (zone.empty()) {
        // A zone started by its map alone (the command line's): the island of
        // the map list's zone on that map.
        const CWorldMapList& list = GetWorldMapList();
        for (std::size_t i = 0; i < list.GetZoneCount(); ++i) {
            const CWorldZoneRecord* record = list.GetZone(i);
            if (!record->mapName.empty() && !record->thalmName.empty() &&
                AsciiEqualNoCase(record->mapName + ".mpr", mapName))
                return record->thalmName;
        }
    }
    return terrainSet_;
}

bool CWorldClient::FailLoad(const std::string& path) {
    char text[600];
    std::snprintf(text, sizeof text, "Can't load terrain or map file \"%s\".\n", path.c_str());
    NetLog << text << std::flush;
    if (hooks_.showMessage)
        hooks_.showMessage(text);
    return false;
}

void CWorldClient::PinItemsAndSpells() {
    for (CBaseManager* manager :
         {static_cast<CBaseManager*>(GetSpellManager()), static_cast<CBaseManager*>(GetItemManager())}) {
        CInstantIterator it;
        for (CBaseObject* o = it.First(manager); o; o = it.Next())
            o->AddRef();
    }
}

void CWorldClient::UnpinItemsAndSpells() {
    for (CBaseManager* manager :
         {static_cast<CBaseManager*>(GetSpellManager()), static_cast<CBaseManager*>(GetItemManager())}) {
        CInstantIterator it;
        for (CBaseObject* o = it.First(manager); o; o = it.Next())
            if (o->GetRefCount() > 0)
                o->Release();
        manager->ReleaseAll();
    }
}

namespace {

bool MakesKind(CBaseManager& manager, std::int32_t kind) {
    const std::unique_ptr<CBaseObject> probe(manager.CreateInstant(kind));
    return probe != nullptr;
}

// One list of instance records ([1][key][kind][user word][saved form], then
// [0]); each record is made by the first manager that can make its kind. A
// kind none of them makes fails the list. With `hold` each new instance takes
// a reference of its own.
bool ReadInstanceRecords(std::initializer_list<CBaseManager*> managers, CMemoryStream& stream, bool hold) {
    for (;;) {
        const std::uint8_t more = stream.ReadUInt8();
        if (!stream.IsGood())
            return false;
        if (more == 0)
            return true;
        if (more != 1)
            return false;
        const std::int32_t key = stream.ReadInt32();
        const std::int32_t kind = stream.ReadInt32();
        const std::int32_t word = stream.ReadInt32();
        if (!stream.IsGood() || key < 0)
            return false;
        // The manager is chosen before anything changes: a kind none of them
        // makes must not cost the instance that holds the key now.
        CBaseManager* maker = nullptr;
        for (CBaseManager* manager : managers)
            if (MakesKind(*manager, kind)) {
                maker = manager;
                break;
            }
        if (!maker)
            return false;
        if (CBaseObject* old = maker->FindInstant(key)) {
            if (old->GetRefCount() == 0)
                old->AddRef();
            old->Release();
        }
        // A key still held (the old instance has other holders) is refused.
        CBaseObject* object = maker->RegisterInstant(kind, key);
        if (!object)
            return false;
        object->SetUserWord(word);
        if (hold)
            object->AddRef();
        // Items and spells say when their saved form does not hold; the
        // records after it could not be found then.
        bool loaded = true;
        if (auto* item = dynamic_cast<CItem*>(object))
            loaded = item->LoadChecked(stream);
        else if (auto* spell = dynamic_cast<CSpell*>(object))
            loaded = spell->LoadChecked(stream);
        else
            object->Load(stream);
        if (!loaded || !stream.IsGood())
            return false;
    }
}

} // namespace

int CWorldClient::LoadItemsAndSpells(CMemoryStream& stream) {
    UnpinItemsAndSpells();
    if (stream.GetSize() == 0)
        return 1;
    // The server sends the player's own objects as instance records.
    stream.Seek(0);
    stream.SetGood(true);
    const bool read = ReadInstanceRecords({GetItemManager(), GetSpellManager()}, stream, false);
    PinItemsAndSpells();
    return read ? 1 : 0;
}

int CWorldClient::ReplaceItemsAndSpells(CMemoryStream& stream) {
    stream.Seek(0);
    stream.SetGood(true);
    if (!ReadInstanceRecords({GetSpellManager()}, stream, true))
        return 0;
    return ReadInstanceRecords({GetItemManager()}, stream, true) ? 1 : 0;
}

int CWorldClient::ReadWaterRamps(CMemoryStream& stream) {
    CByteView view(stream.GetBuffer() + stream.GetPosition(), stream.GetRemaining());
    CWaterRamps ramps;
    if (!ramps.Load(view))
        return 0;
    waterRamps_ = ramps;
    return 1;
}

void CWorldClient::SetSun(const Vector3& direction, float intensity) {
    // The server's wind: kept as the world's pair (the particles blow with
    // it), it moves the water's waves and slants what falls.
    CWorld::SetSun(direction, intensity);
    const float clamped = std::isnan(intensity) ? 0.0f : std::clamp(intensity, 0.0f, 1.0f);
    if (terrain_)
        terrain_->SetWind(direction, clamped);
    weather_.SetWind(direction, clamped);
}

void CWorldClientLinks::ShowNumber(std::int32_t key, std::int32_t number, int kind) {
    if (CClientEffects* effects = world_.GetEffects())
        effects->ShowHitPoints(key, number, kind);
}

bool CWorldClientLinks::OnUnitEffectEvent(const UnitEffectEvent& feedback, CMemoryStream* plan) {
    CClientEffects* effects = world_.GetEffects();
    if (!effects)
        return true;
    return effects->ShowOrderMarkers(feedback.kind, feedback.flag, feedback.x, feedback.y, feedback.unitKey,
                                     feedback.ticks, plan);
}
