// The server world: the authority over the one zone being played. It holds
// every object of the zone in tables keyed by id, ticks the objects near the
// players, decides what each player's client must know and has the player
// send it, keeps effects, spells, weather, time and sun, the zone's alarms
// and the belongings left with dead heroes.
//
// Every table is walked in ascending id. A pass over a table walks the ids
// present when it starts: objects that leave during the pass are skipped,
// objects that join run from the next pass, and players that fail are
// dropped after the loop over the players.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/file_registry.h"
#include "foundation/stream.h"
#include "mapobjects/side_relations.h"
#include "script/script.h"
#include "services/world_facades.h"
#include "world/world.h"
#include "world/world_ai_map.h"
#include "world/world_links.h"
#include "world/world_map_list.h"
#include "world/world_unit_looks.h"

class CBaseObject;
class CHeroRecord;
class CParty;
class CItem;
class CPlayer;
class CMapObjectManager;
class CWorldMapObjects;
class CMemoryStream;
class CMobRecord;

// Objects by id with the largest id ever entered, walked in ascending id.
template <class T> class CWorldIdTable {
public:
    void Set(std::int32_t id, T* object) {
        table_[id] = object;
        if (id > largest_)
            largest_ = id;
    }
    T* Find(std::int32_t id) const {
        auto it = table_.find(id);
        return it == table_.end() ? nullptr : it->second;
    }
    bool Remove(std::int32_t id) { return table_.erase(id) != 0; }
    void Clear() {
        table_.clear();
        largest_ = 0;
    }
    std::vector<std::int32_t> Ids() const {
        std::vector<std::int32_t> ids;
        ids.reserve(table_.size());
        for (const auto& entry : table_)
            ids.push_back(entry.first);
        return ids;
    }
    std::size_t GetCount() const { return table_.size(); }
    std::int32_t GetLargestId() const { return largest_; }
    const std::map<std::int32_t, T*>& GetMap() const { return table_; }

private:
    std::map<std::int32_t, T*> table_;
    std::int32_t largest_ = 0;
};

// Zone types.
enum WorldZoneType : std::int32_t {
    kZoneNone = 0,
    kZoneGame = 1,
    kZoneMainMenu = 2,
    kZoneBrief = 3,
    kZoneEdge = 4,
    kZoneCommandLine = 7,
    kZoneEndOfGame = 8,
};

// Zone weather kinds and what falls.
enum WorldWeather : std::int32_t {
    kWeatherNone = 0,
    kWeatherRain = 1,
    kWeatherSnow = 2,
    kWeatherTornado = 3
};

struct WorldAlarm {
    std::uint8_t set = 0;
    std::int32_t tick = 0;
    float x = 0.0f;
    float y = 0.0f;
};

struct StoredBelongings {
    std::int32_t bodyId = 0;
    std::int32_t ownerKey = -1;
    std::int32_t money = 0;
    std::vector<IWorldItem*> items; // one reference each
};

// The world's own side relations behind the sides interface.
class CWorldSideRelations : public IWorldSides {
public:
    std::uint32_t GetFriendMask(int side) override { return relations_.GetFriendMask(side); }
    // Units that are not map units (none yet) leave the relations as they are.
    void OnAttack(IWorldObject& attacker, IWorldObject& victim) override;
    void Reset() override;
    CSideRelations& GetRelations() { return relations_; }

private:
    CSideRelations relations_;
};

// How a server world is added to: which tables an object joins.
struct WorldObjectPlacement {
    bool isStatic = false;
    bool scripted = false;
};

class CWorldServer : public CWorld {
public:
    static constexpr int kAlarmLevels = 5;
    static constexpr float kInterestRadius = 100.0f;
    static constexpr std::int32_t kActivityBase = 128;
    static constexpr std::int32_t kSnapshotStreamVersion = 2000000000;

    CWorldServer();
    ~CWorldServer() override;

    // CBaseObject
    int Init() override { return Create(); }
    void Done() override { Destroy(); }
    int Segment() override;
    const char* GetClassName() const override { return "CWorldServer"; }
    int GetClassCode() const override { return kServerClassCode; }

    // CWorld
    bool IsServer() const override { return true; }
    float GetGroundHeight(float x, float y) override;
    float GetSurfaceHeight(float x, float y) override;
    float GetGroundHeightOverBridges(float x, float y) override { return GetGroundHeight(x, y); }
    float GetSurfaceHeightOverBridges(float x, float y) override { return GetSurfaceHeight(x, y); }
    IWorldObject* GetObject(std::int32_t id) override { return GetObjectById(id); }
    void SetTime(float hour) override { SetWorldTime(hour); }
    void SetTimeSpeed(float speed) override { SetWorldTimeSpeed(speed); }
    // The copy joins the ticking items while its charge is below full.
    CItem* DuplicateItem(const CItem& item) override;

    // What the world reaches outside its library; set before Create.
    // Without an AI map of its own the world uses the zone's AI map it keeps.
    void SetLinks(const WorldServerLinks& links) {
        links_ = links;
        if (!links_.aiMap)
            links_.aiMap = &aiMap_;
    }
    CWorldAIMap& GetAIMap() { return aiMap_; }
    // The world's own AI map while it is the one in use and loaded; none otherwise.
    CAIMap* GetLoadedOwnAIMap() {
        return links_.aiMap == &aiMap_ && aiMap_.GetMap().IsLoaded() ? &aiMap_.GetMap() : nullptr;
    }
    // Made by Create when the links give the units database.
    CWorldMapObjects& GetMapObjects() { return *mapObjects_; }
    // The map-object manager, none until Create has made it; the figure
    // manager its units animate with (the program's or the world's own).
    CMapObjectManager* GetMapObjectManager();
    CBaseManager* GetFigureManager();
    // Items and spell items the script commands give, made by the links'
    // item factory over the world's item and spell managers; none without one.
    CBaseObject* CreateItem(const std::string& text);
    CBaseObject* CreateSpellItem(const std::string& descriptor);
    const WorldServerLinks& GetLinks() const { return links_; }
    // The friendship and hostility of the 32 sides.
    CSideRelations& GetSideRelations() { return sides_.GetRelations(); }

    // Creation and teardown. Create is fatal when the message base
    // "SMessBase.reg" is missing from the resource path.
    int Create();
    void Destroy();
    void Reset();
    int SetMode(int mode);
    int GetMode() const { return worldMode_; }
    // Modes 2 and 3: a network game's server.
    bool IsNetworkMode() const { return worldMode_ == 2 || worldMode_ == 3; }
    void SetPlayerFlags(std::uint32_t bits);

    // The tick.
    void WorldTick(bool force);
    void AcceptConnections(CLinkFactory* factory);
    void ActivateNear(const Vector3& point, float radius);
    void ActivateObject(IWorldObject& object);
    void RunObjects();

    // Players.
    int UpdatePlayer(IWorldPlayer& player);
    int SendSnapshot(IWorldPlayer& player);
    void SendUnitEventToViewers(IWorldObject& unit, int code);

    // Transient objects and spells.
    void AddEffect(IWorldEffect& effect);
    void RemoveEffect(std::int32_t id);
    IWorldEffect* FindEffect(std::int32_t id) const { return transient_.Find(id); }
    bool GetExitArea(int index, std::string& name, std::int32_t& entrance) const;
    void ApplySpell(IWorldSpell* spell, IWorldObject* caster, const Vector3& origin, IWorldObject* target,
                    const Vector3& point, int extra);
    void ApplySpellToTarget(IWorldSpell& spell, IWorldObject* caster, const Vector3& origin,
                            IWorldObject* target, const Vector3& point, int extra);
    std::size_t GetActiveSpellCount() const { return activeSpells_.size(); }

    // Weather, time and wind.
    void SetZoneWeather(int kind);
    void SetCaveFlag(int flag) { caveFlag_ = flag; }
    void SetPrecipitation(int kind, float intensity);
    // The wind the object file and the scripts set: the force is clamped to
    // 0..1 (NaN as none); it is kept as the world's "sun" pair, which the
    // players get again and the zone save keeps. Read it with
    // GetSunDirection and GetSunIntensity.
    void SetWind(const Vector3& direction, float force);
    void SetWorldTime(float hour);
    void SetWorldTimeSpeed(float speed);
    void AdvanceGameTime(float hours);
    void EnvironmentPass();
    // The countdown lives across zones; tests set it.
    void SetWeatherCountdown(std::int32_t countdown) { weatherCountdown_ = countdown; }
    std::int32_t GetWeatherCountdown() const { return weatherCountdown_; }
    // The lightning's script text for a draw of the shared random table.
    static std::string MakeLightningScript(const Vector3& sky, const Vector3& ground);

    // Queries, alarms and belongings.
    IWorldObject* GetObjectById(std::int32_t id) const { return objects_.Find(id); }
    IWorldPlayer* FindPlayer(int number);
    void InvokeAlarm(int level, float x, float y, bool force);
    // The script command: the level truncated; one that is not a number or
    // does not fit an int is ignored.
    void InvokeScriptAlarm(float level, float x, float y);
    void AnnounceBodyFallen(IWorldObject& unit);
    void StoreBodyBelongings(std::int32_t bodyId, std::int32_t secondId, std::int32_t money,
                             const std::vector<IWorldItem*>& items);
    bool TakeBodyLoot(IWorldObject* body, IWorldPlayer* looter);
    bool CanLootBody(std::int32_t bodyId, std::int32_t looterId);
    void ListLootableBodies(std::int32_t heroId, std::vector<std::int32_t>& out);
    void LootAll();
    // Nothing for none or an item (or the game item behind it) already there.
    void AddTickingItem(IWorldItem* item);
    void AddTickingItem(CItem& item);
    // A unit's instant use of a quick item: the item loses one piece, and so
    // does the party item a hero's copy was made from. Counts stop at 0.
    void UseUpItem(IWorldObject& unit, CItem& item);
    // A unit spent charges of its item: the item recharges in the ticking
    // list, and the party item a hero's copy was made from loses as much
    // (not below 0), its player told.
    void SpendItemCharges(IWorldObject& unit, CItem& item, float spent);
    bool SetWaterLevel(int key, float level, int ticks);
    void SetPaused(bool paused) { paused_ = paused ? 1 : 0; }

    // Objects enter and leave the tables. The object table takes a reference.
    void AddObject(IWorldObject& object, const WorldObjectPlacement& placement);
    void RemoveObject(std::int32_t id);

    // Zone state that zone loading and the game flow set.
    void SetZoneType(std::int32_t type) { zoneType_ = type; }
    std::int32_t GetZoneType() const { return zoneType_; }
    void SetZoneValid(bool valid) { zoneValid_ = valid ? 1 : 0; }
    void SetMapScriptsFlag(bool on) { mapScriptsFlag_ = on ? 1 : 0; }
    void SetRecording(bool on) { recording_ = on ? 1 : 0; }
    void SetEntryPoint(const Vector3& point) { entryPoint_ = point; }
    void SetZoneFiles(const std::string& mapName, const std::string& objectFileName) {
        mapName_ = mapName;
        objectFileName_ = objectFileName;
    }
    std::vector<CMapArea>& GetMapAreas() { return mapAreas_; }
    // The zone record's exits whose name is not empty become the world's
    // exit list. An exit with a negative entrance that does not lead to
    // "none" is logged and left out.
    void SetZoneExits(const std::vector<CMapArea>& exits);

    // Zone loading (zone_loader.cpp). Zone and object files are plain names
    // under the maps folder; only the command line's start map may be given
    // as an absolute path. A load that fails keeps its text in GetZoneError,
    // logs it and leaves no zone behind; only the start map ends the program.
    int NewZone(const char* mapFile, const char* objectFile, const char* zoneName, bool startMap = false);
    int LoadZoneData(const std::string& mapFile, const std::string& objectFile, CMemoryStream& graph,
                     bool restore);
    bool LoadAIGraph(const std::string& mapFile, const std::string& objectFile, CMemoryStream& graph);
    int LoadMapObjects(const std::string& objectFile, bool skipScripts);
    int LoadMap(const std::string& objectFile);
    void EnsureZone(const std::string& mapFile, const std::string& objectFile);
    void CloseZone();
    void RemoveAllObjects();
    void SeparateStaticObjects();
    void ReloadZoneScript(const std::string& objectFile);
    void ChooseLoadingMovie(const char* zoneName);
    // The full path of a zone file; false (nothing to open) for a name that
    // may not be used.
    bool GetMapFilePath(const std::string& name, std::string& path) const;
    const std::string& GetLoadingMovieChoice() const { return loadingMovie_; }
    const std::string& GetZoneError() const { return zoneError_; }
    const std::string& GetMapName() const { return mapName_; }
    const std::string& GetObjectFileName() const { return objectFileName_; }
    const std::vector<std::string>& GetAddedObjectFiles() const { return addedObjectFiles_; }
    bool IsMapReady() const { return mapReady_ != 0; }
    bool IsZoneValid() const { return zoneValid_ != 0; }
    const CWorldIdTable<IWorldObject>& GetStaticObjects() const { return static_; }
    // The create records (0x40 and the object's record) of the zone's static
    // objects, written once per object file: a client of this process reads
    // them at its map load instead of having them sent.
    CMemoryStream& GetStaticObjectDescription() { return staticDescription_; }
    const CWorldIdTable<IWorldObject>& GetScriptedObjects() const { return scripted_; }
    const CWorldIdTable<IWorldObject>& GetNonUnitObjects() const { return dynamicNonUnit_; }

    // Zone states (zone_state.cpp). LoadSave restores a state written by
    // SaveZone over the zone's files (`mapName`, when given, replaces the
    // state's map); a state that cannot be taken closes the zone, keeps its
    // text in GetZoneError and answers 0.
    void SaveZone(CMemoryStream& stream);
    int LoadSave(CMemoryStream& stream, const char* mapName);
    // Every living unit of the dynamic objects is healed in every location.
    void HealUnits();
    // The path search's part of the state; none writes the initial graph.
    // Units stuck with an id above this are moved free; smaller ones removed.
    static constexpr std::int32_t kFreeStuckUnitId = 100000000;

    // Mercenaries (briefing_rewards.cpp): the number of the player's living
    // heroes less one (0 for no such player), and the briefing keys of
    // mercenaries 1 to 10 in every player's party brought up to date.
    int GetMercsNumber(int number);
    void RecalcMercBriefings();
    static const char* GetMercenaryHomeZone(int index);
    void SetZoneName(const std::string& name) { zoneName_ = name; }
    // Experience shared among the player's living humanoid units, or with
    // none among the single heroes of every player by their experience.
    void GiveExperience(CPlayer* player, float amount);
    // The mercenary effects of a completed briefing key.
    void ApplyMercBriefing(CPlayer& player, const std::string& key);
    // Pays a briefing the player was offered and marks it completed; true
    // when it was paid (or, in a network game, reported to the host). A key
    // that is not a briefing key or not an offered, uncompleted one of that
    // player's party changes nothing.
    bool CompleteBriefing(int number, const std::string& key);
    // At most 63 printable bytes, no quote or backslash, in three '.' fields.
    static bool IsBriefingKey(const std::string& key);
    // Where a network game's client reports a briefing done (its third field).
    void SetBriefingReporter(std::function<void(const std::string&)> report) {
        reportBriefing_ = std::move(report);
    }

    // Hero placement (hero_placement.cpp): each hero record becomes a unit
    // of the world, in a row behind the entry point or at its saved place,
    // equipped with copies of the party's items. With a player the units are
    // the player's and join the map scripts' "Heroes" group.
    struct HeroPlacement {
        std::int32_t unitId = -1;
        Vector3 position{};
        Quaternion orientation{};
        std::int32_t posture = 0;
        std::int32_t weaponSlot = 0;
    };
    void PlaceHeroes(CPlayer* player, const std::vector<CHeroRecord*>& heroes, const Vector3& entry,
                     const Quaternion& orientation, const std::vector<HeroPlacement>* placements);
    // One unit of no player, placed and equipped as a hero (scripts).
    void AddUnitToServer(std::int32_t id, const std::string& prototype, const std::string& name,
                         const Vector3& position);
    // The script text the last placement made (run only with a player).
    const std::string& GetHeroScript() const { return heroScript_; }

    // Parties in the world (world_parties.cpp). A party enters with its
    // carried items and, in game and briefing zones, its heroes at the
    // entrance its zone record names; it leaves with the heroes' state
    // copied back into its records (their places into `placements`).
    void AddPartyToWorld(CPlayer* player, std::vector<HeroPlacement>* placements, bool startScripts);
    void RemovePartyFromWorld(CPlayer* player, std::vector<HeroPlacement>* placements);
    void SyncPartyFromWorld(CPlayer& player);
    void ClearPartyItems(CPlayer& player);
    void BringPartyItems(CPlayer& player);
    // The quest items of `items` that travel into this zone, in order.
    void SelectZoneQuestItems(const std::vector<CBaseObject*>& items, std::vector<CBaseObject*>& out);
    void ReturnPartyItems(CPlayer& player, CParty& party);
    void StorePartyState(const std::vector<CHeroRecord*>& heroes, CParty& party,
                         std::vector<HeroPlacement>* placements);
    // The campaign map list the parties' zones are looked up in (the
    // program's by default): where heroes enter, which zones a player may
    // ask for, which zones a login party opens, the loading movie's island.
    void SetMapList(const CWorldMapList* maps) { mapList_ = maps; }
    const CWorldMapList& GetMapList() const { return mapList_ ? *mapList_ : GetWorldMapList(); }

    // Map-object records become world objects (world_record_objects.cpp):
    // the new object's id, or -1 when the record was gated out or refused.
    int AddMapRecordObject(CMobRecord& record);

    // State the tests and other subsystems read.
    float GetNightLevelState() const { return nightLevel_; }
    float GetLightFactor() const { return lightFactor_; }
    std::int32_t GetZoneWeather() const { return zoneWeather_; }
    std::int32_t GetCaveFlag() const { return caveFlag_; }
    std::int32_t GetPrecipitationKind() const { return precipitationKind_; }
    float GetPrecipitationIntensity() const { return precipitationIntensity_; }
    const WorldAlarm& GetAlarm(int level) const { return alarms_[static_cast<std::size_t>(level)]; }
    const std::string& GetZoneName() const { return zoneName_; }
    bool IsMessageBaseOpen() const { return messageBase_.IsOpen(); }
    const CFileRegistry& GetMessageBase() const { return messageBase_; }
    CScript& GetMapScripts() { return mapScripts_; }
    CScript& GetConsoleScripts() { return consoleScripts_; }
    const CWorldIdTable<IWorldObject>& GetObjects() const { return objects_; }
    const CWorldIdTable<IWorldObject>& GetActiveObjects() const { return active_; }
    const CWorldIdTable<IWorldObject>& GetDynamicObjects() const { return dynamic_; }
    const CWorldIdTable<IWorldEffect>& GetEffects() const { return transient_; }
    const std::list<StoredBelongings>& GetStoredBelongings() const { return belongings_; }
    const std::vector<IWorldItem*>& GetTickingItems() const { return tickingItems_; }

    // A digest of the simulated state: tick, clock, weather, alarms, and per
    // object in id order its id, class code, position, orientation and flags
    // (and a unit's server-half state).
    std::uint64_t Digest() const;

    // The client world of this process reports a unit that starts or stops
    // speaking. The change is an input like a player's message: it is kept
    // and applied at the start of the next tick, never during one.
    void QueueUnitSpeaking(std::int32_t key, bool speaking);
    void ApplySpeakingChanges();
    // The battle screen's selection of player 0's heroes (unit key, selected),
    // for the selected bytes of that player's party records. An input like
    // the speaking state: kept, and applied at the start of the next tick;
    // a later selection before that tick replaces an earlier one.
    void QueueHeroSelection(std::vector<std::pair<std::int32_t, bool>> selection);
    void ApplyHeroSelection();

private:
    std::vector<std::pair<std::int32_t, bool>> speakingChanges_;
    std::vector<std::pair<std::int32_t, bool>> heroSelection_;
    bool heroSelectionQueued_ = false;
    void DropPlayer(IWorldPlayer* player);
    // Records a failed zone load: the text is logged and kept, the zone is
    // closed; the start map ends the program instead.
    int FailZoneLoad(const std::string& text);
    int FailZoneState(const std::string& text);
    // The object file's light, sound and particle sources come back after a restore.
    void RecreateSourceEffects(const std::string& objectFile);
    void FreeStuckUnits();
    // Units name their prototypes in saves by the units database's names.
    void GivePrototypeNames(CMapObject* object);
    // The animation speeds of the unit-stats record of the prototype at
    // that index in the units database, when there is one.
    void TakeAnimationSpeeds(CMapObject* object, std::int32_t prototypeIndex);
    void ClearTransients();
    void ReleaseObjectTables();
    void ReleaseContents();
    void SetUnitActive(IWorldObject& object);
    // Takes an object out of the active-object table; a unit's activity byte clears.
    void DropActive(std::int32_t id);
    void GatherCandidates(IWorldPlayer& player, std::vector<std::int32_t>& out);
    bool SendObjectChanges(IWorldPlayer& player, std::vector<std::int32_t>& candidates);
    bool SendEffectChanges(IWorldPlayer& player);
    std::int32_t OwnerKeyOf(std::int32_t unitId);
    // The installed sides, or the world's own relations.
    IWorldSides& Sides() { return links_.sides ? *links_.sides : sides_; }

    CWorldAIMap aiMap_;
    WorldServerLinks links_{nullptr, &aiMap_};
    CWorldSideRelations sides_;
    std::unique_ptr<CWorldMapObjects> mapObjects_;
    // The snapshot's table of looks when the links give none.
    std::unique_ptr<CWorldUnitLooks> unitLooks_;
    float nightLevel_ = 0.0f;
    float lightFactor_ = 1.0f;
    std::array<WorldAlarm, kAlarmLevels> alarms_{};
    std::int32_t zoneWeather_ = kWeatherRain;
    std::int32_t caveFlag_ = 0;
    std::int32_t precipitationKind_ = 0;
    float precipitationIntensity_ = 0.0f;
    std::vector<CMapArea> mapAreas_;
    std::uint8_t mapReady_ = 0;
    std::uint8_t recording_ = 0;
    std::uint8_t scriptsFromObjectFile_ = 1;
    std::uint8_t objectFileNew_ = 1;
    std::string zoneName_;
    std::vector<std::string> addedObjectFiles_;
    std::int32_t worldMode_ = 0;
    CFileRegistry messageBase_;
    std::int32_t zoneValid_ = 0;
    std::int32_t mapScriptsFlag_ = 0;
    Vector3 entryPoint_{};
    CScript mapScripts_;
    CScript consoleScripts_;
    std::int32_t zoneType_ = kZoneNone;
    std::string objectFileName_;
    std::string mapName_;
    CWorldIdTable<IWorldObject> objects_;
    CWorldIdTable<IWorldObject> static_;
    CMemoryStream staticDescription_;
    CWorldIdTable<IWorldObject> dynamic_;
    CWorldIdTable<IWorldObject> dynamicNonUnit_;
    CWorldIdTable<IWorldObject> scripted_;
    CWorldIdTable<IWorldObject> active_;
    CWorldIdTable<IWorldEffect> transient_;
    std::list<ISpellObject*> activeSpells_;
    std::vector<IWorldItem*> tickingItems_;
    std::list<StoredBelongings> belongings_;
    std::int32_t weatherCountdown_ = 0;
    bool created_ = false;
    std::string loadingMovie_ = "progres.bik";
    std::string zoneError_;
    bool startMapLoad_ = false;
    // The units database's prototype names, by which saved units name theirs.
    std::vector<std::string> prototypeNames_;
    std::function<void(const std::string&)> reportBriefing_;
    std::string heroScript_;
    const CWorldMapList* mapList_ = nullptr;
};

// The program's server world.
CWorldServer& GetServerWorld();

// The console's way into the server world.
class CWorldServerFacade : public CServerFacade {
public:
    explicit CWorldServerFacade(CWorldServer& world) : world_(world) {}
    int RunConsoleScript(const std::string& text, bool run, ConsoleScriptError* error) override;
    CServerPlayer* FindPlayer(int number) override;
    void LootAll() override;
    // The game's operations (world_facades.cpp).
    // Player 0's "constr.current", sent to its client; nothing without it.
    void SetConstructorRecord(int value);
    void SetRain(int kind, float intensity);
    float GetTimeOfDay();
    // Nothing for negative hours.
    void AdvanceGameTime(float hours);
    // The zone the client's map load asks for, and the static objects it
    // reads in process.
    void EnsureZone(const std::string& mapFile, const std::string& objectFile);
    CMemoryStream& GetStaticObjectDescription();
    // A unit of that id moves to height z in the sector grid and its
    // position goes out again; nothing for another object or the same height.
    void SetObjectHeight(std::int32_t id, float z);

private:
    CWorldServer& world_;
};
