// The client world: the player's copy of the zone. The local player connects
// to a server (in the process or over the network); each client tick takes
// one server message, which creates, updates and deletes the objects the
// server sends. The world keeps them in a list, a grid of 16-unit cells, the
// list of objects that tick and the heroes; it owns the terrain, the
// graphics managers, the text manager, the weather and the bridge surfaces,
// and answers the camera, units and interface: heights, selection, picking,
// exit areas, party units and the objects near a point.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/named_variables.h"
#include "foundation/text_manager.h"
#include "mapobjects/map_object.h"
#include "mapobjects/map_object_manager.h"
#include "mapobjects/map_object_services.h"
#include "mapobjects/object3d_client.h"
#include "net/net_session.h"
#include "players/object_records.h"
#include "players/player_client.h"
#include "render/camera.h"
#include "sound/music_system.h"
#include "terrain/environment_draw.h"
#include "terrain/map_area.h"
#include "terrain/sky.h"
#include "terrain/terrain.h"
#include "terrain/tile_pages.h"
#include "units/unit_appearance.h"
#include "world/world.h"
#include "world/world_bridges.h"
#include "world/world_client_draw_lists.h"
#include "world/world_client_effects.h"
#include "world/world_client_environment.h"
#include "world/world_client_graphics.h"
#include "world/world_client_ground.h"
#include "world/world_client_lighting.h"

class CPrintsDatabase;
class CD3DVisualizator;
class CDXTransformLibrary;
class CVisualizator;
class CUnit;
class CUnitClientSpecific;
struct UnitPrototype;
class CWorldClientLinks;
class CWorldClientUnits;
class CWorldClientUnitHost;
class CWorldClientSound;
struct SoundEntry;
namespace voices {
class IVoiceWorld;
}
class CHeroRecord;
class IUnitWorld;

// One object drawn with a screen rectangle in the last frame.
struct PickRecord {
    std::int32_t classCode = 0;
    std::int32_t key = 0;
    ScreenRect rect;
};

// Objects by 16-unit cell of their rounded position; each cell holds one
// reference on each of its objects.
class CClientObjectGrid {
public:
    static constexpr int kCellSize = 16;

    ~CClientObjectGrid() { Clear(); }
    // Empties every cell, then takes the new size.
    void Resize(int columns, int rows);
    void Clear();
    int GetColumns() const { return columns_; }
    int GetRows() const { return rows_; }
    // The cell of a position; false outside the grid (a negative or
    // non-finite rounded coordinate, or one at or beyond the last cell).
    bool CellOf(float x, float y, int& column, int& row) const;
    // Takes one reference; an object already in the cell is not entered twice.
    void Insert(int column, int row, CMapObject* object);
    // Releases the cell's reference when the object is there.
    void Remove(int column, int row, CMapObject* object);
    const std::vector<CMapObject*>& Cell(int column, int row) const {
        return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                      static_cast<std::size_t>(column)];
    }

private:
    int columns_ = 0;
    int rows_ = 0;
    std::vector<std::vector<CMapObject*>> cells_;
};

// The client-only flock of birds a quest variable calls up over the first
// hero. The client's effects make it (CClientBird) unless the hooks give
// another.
class IFlockEffect {
public:
    virtual ~IFlockEffect() = default;
    virtual void Reset() = 0;
    // Follows the object of that key in the client world.
    virtual void Attach(std::int32_t objectKey) = 0;
    // One client tick.
    virtual void Segment() = 0;
};

// What the client world asks of the program around it. Each part may be
// missing; the world then does without.
struct WorldClientHooks {
    // The game flow's request for the main menu (after a lost link).
    std::function<void()> requestMainMenu;
    // The game flow's step as a zone's map starts loading (it acts in
    // network games only).
    std::function<void()> zoneMapLoaded;
    // The program's sound manager: the map load silences effects and speech
    // and stops everything with the music; the tenth tick after it gives the
    // volumes of the settings back (effects, speech, music stream).
    std::function<void()> muteSounds;
    // Then, once the map is known, the zone's reverb (true for a dungeon).
    std::function<void(bool dungeon)> zoneReverb;
    std::function<void(int sfx, int speech, int stream)> restoreVolumes;
    // A message the program shows (a map that cannot be loaded).
    std::function<void(const std::string&)> showMessage;
    // The server world of the same process: makes it load the zone unless
    // it has it already.
    std::function<void(const std::string& map, const std::string& objects)> ensureZone;
    // That server world's create records of the zone's static objects, which
    // the map load hands to the message being parsed; none without it.
    std::function<CMemoryStream*()> staticObjects;
    // Whether the game flow runs a network game (objects then interpolate).
    std::function<bool()> isNetworkGame;
    // How many screens the interface's stack holds: objects interpolate only
    // while more than one shows (none without an interface).
    std::function<std::size_t()> screenCount;
    std::function<std::string()> getZoneName;
    // The server world of the same process learns that a unit starts or
    // stops speaking (one operation between its ticks).
    std::function<void(std::int32_t key, bool speaking)> setUnitSpeaking;
    // The local party's named variables, when there is a party.
    std::function<const CNamedVariables*()> partyVariables;
    // Text the server sends the interface ("autosave" ten ticks after a load).
    std::function<void(const std::string&)> serverText;
    // The server's screen switch (message 0x07): the interface's screen id.
    std::function<void(std::int32_t screen)> switchScreen;
    // A unit's event for its player (what it says when ordered, hit, idle):
    // the unit's key and the event's code, for the interface's screen.
    std::function<void(std::int32_t key, std::int32_t code)> unitEvent;
    // The server's end of the game (message 0x09: the party's leader fell),
    // for the interface's top screen.
    std::function<void()> endOfGame;
    // Objects given to or taken from the player (messages 0x06, 0x0a, 0x17):
    // the objects received, the money difference and the flag, for the
    // interface's top screen.
    std::function<void(const std::vector<CBaseObject*>& objects, std::int32_t moneyDifference, int flag)>
        objectsReceived;
    // A unit joined the player (added) or left it, for the interface.
    std::function<void(std::int32_t key, bool added)> heroChanged;
    // The server's answer to a zone change (message 0x08): the game flow
    // goes to the zone, the party arriving by the entry.
    std::function<void(const std::string& zone, std::int32_t entry)> zoneChange;
    // Makes the flock effect the first time a quest variable asks for it.
    std::function<std::unique_ptr<IFlockEffect>()> makeFlock;
};

// Where the frame is seen from: the camera's position, its focus on the
// ground and its orientation.
struct ClientFrameView {
    Vector3 eye;
    Vector3 focus;
    Quaternion orientation;
    // The view matrix (column vectors).
    Matrix4 view;
};

class CWorldClient : public CWorld, public IMapObjectWorld {
public:
    static constexpr int kClassCode = kClientClassCode;
    static constexpr std::int32_t kFirstLocalKey = -100000;
    static constexpr std::int32_t kInitialDisplayFlags = 0x3DC0;
    static constexpr std::int32_t kShadowFlag = 0x200;
    // Scenes show their mapping warnings in a box as well as in the trace.
    static constexpr std::int32_t kFlagMappingWarnings = 0x10000;
    // Object flags used by selection and picking.
    static constexpr std::int32_t kFlagSelected = 0x10;
    // Drawn with a pickable part in the last frame (the objects' own bit 5).
    static constexpr std::int32_t kFlagHasRect = kObjectPickable;
    // Kept out of the pick records, and bounds to be measured again before a
    // selection uses them: marks of the client world's own, on bits the
    // objects' flags leave free (0x40 stops an object's drawing, 0x80 says
    // its figure is complete).
    static constexpr std::int32_t kFlagNoPick = 0x4000;
    static constexpr std::int32_t kFlagBoundsStale = 0x2000;
    static constexpr std::int32_t kFlagHighlighted = 0x100;
    // Inside the view in the last frame; a bit the objects' own flags leave free.
    static constexpr std::int32_t kFlagInView = 0x200000;
    static constexpr int kClassCodeLever = 93;
    // The local player's screen ids the world looks at.
    static constexpr int kBattleScreen = 1;
    static constexpr int kSettlementScreen = 3;
    // Units the client builds from the party's hero records.
    static constexpr std::int32_t kFlagPartyUnit = 0x4000000;
    static constexpr int kTickMilliseconds = 55;
    static constexpr int kPickReserve = 400;
    // Ticks after a map load at which the volumes come back and the music
    // hold is released.
    static constexpr int kVolumeTick = 10;
    static constexpr int kMusicTick = 90;

    CWorldClient();
    ~CWorldClient() override;
    CWorldClient(const CWorldClient&) = delete;
    CWorldClient& operator=(const CWorldClient&) = delete;

    // Builds the managers, the terrain, the text manager and the local
    // player; 1.
    int Init() override;
    // Once the render device exists: the graphics' display.
    int InitGraphics(CDXDirect3DDevice* device);
    // Releases what Init and InitGraphics made; harmless twice.
    void Done() override;
    bool IsStarted() const { return started_; }
    // One client tick: 1, or 0 when the server's message failed to parse
    // (the link is closed, the program goes on).
    int Segment() override;
    const char* GetClassName() const override { return "CWorldClient"; }
    int GetClassCode() const override { return kClassCode; }

    // Heights: the ground clamped to the map (0 without a terrain), the
    // surface of water or ground unclamped, and both over bridges.
    float GetGroundHeight(float x, float y) override;
    float GetSurfaceHeight(float x, float y) override;
    float GetGroundHeightOverBridges(float x, float y) override;
    float GetSurfaceHeightOverBridges(float x, float y) override;
    // The client object with that key, answered through an entry the world
    // keeps until the object leaves (RemoveObject, ClearWorld, Done); none
    // for an unknown key.
    IWorldObject* GetObject(std::int32_t id) override;

    // Links and players.
    void ConnectLocal(CLocalLinkFactory& server);
    // Connects the local player to the server of a client network session
    // over its first peer; false, nothing changed, without a session, for a
    // dead one or one without a peer. The world then pumps the session's
    // links every tick and counts as a network game.
    bool ConnectToServer(CNetSession* session);
    // Closes the local player's link and lets the network session go.
    void Disconnect();
    CNetSession* GetServerSession() const { return serverSession_.Get(); }
    // A game played over the network: the game flow's word, or a connection
    // to a remote server.
    bool IsNetworkGame() const;
    // Whether this tick moves the dynamic objects to the interpolated time:
    // in a network game while the interface shows more than one screen.
    bool InterpolatesObjects() const;
    bool HasServerTick();
    int CountServerTicks();
    bool IsLoggedIn() const;
    bool IsConnectionLost() const;
    // The local player's link crosses the network (not in-process) and the
    // host has taken the login: the client then ticks only on the host's
    // ticks and paces itself by them. Before that it ticks on its own clock,
    // or the login it sends from its tick would wait for a host that only
    // answers a peer once it has spoken.
    bool IsNetworked() const;
    CPlayer* GetLocalPlayer() const { return player_; }
    CPlayerClient* GetPlayerClient() const;
    int RequestPause(bool pause);

    // The rows the client world adds to the debug panel, one bit a group:
    // 1 "FPS", 2 the polygon counts, 4 one row per manager, 8 "Last Event"
    // and "World Time". Showing sets the bit; hiding clears it and takes the
    // group's rows off the panel, also when they were not shown.
    static constexpr int kDebugFps = 1;
    static constexpr int kDebugPolygons = 2;
    static constexpr int kDebugManagers = 4;
    static constexpr int kDebugTime = 8;
    int GetDebugRows() const { return debugRows_; }
    void ShowFps() { debugRows_ |= kDebugFps; }
    void HideFps() { HideDebugRows(kDebugFps); }
    void ShowPolygonStats() { debugRows_ |= kDebugPolygons; }
    void HidePolygonStats() { HideDebugRows(kDebugPolygons); }
    void ShowManagerStats() { debugRows_ |= kDebugManagers; }
    void HideManagerStats() { HideDebugRows(kDebugManagers); }
    void ShowTimeInfo() { debugRows_ |= kDebugTime; }
    void HideTimeInfo() { HideDebugRows(kDebugTime); }
    // The panel's rows of one group.
    static std::vector<std::string> DebugRowNames(int group);
    void SetInterpolationFactor(float factor) {
        interpolation_ = factor;
        graphics_.SetInterpolationFactor(factor);
    }
    float GetInterpolationFactor() const { return interpolation_; }

    // Objects (the client copies and client-only objects).
    int AddObject(CMapObject* object);
    void RemoveObject(std::int32_t key);
    void UpdateObjectBridges(CMapObject& object) override;
    void MoveObject(CMapObject& object, const Vector3& position) override;
    void MoveObjectInSecondGrid(CMapObject& object, const Vector3& position);
    void ClearWorld();
    void ClearTransients();
    bool AddDynamicObject(CMapObject* object);
    CMapObject* FindObject(std::int32_t key) const;
    const std::map<std::int32_t, CMapObject*>& GetObjects() const { return objects_; }
    std::vector<std::int32_t> GetDynamicKeys() const;
    const std::vector<CMapObject*>& GetHeroes() const { return heroes_; }
    CClientObjectGrid& GetGrid() { return grid_; }
    // Sizes both grids to a map of that extent (round(extent) / 16 cells
    // each way); the extent bounds the neighbourhood queries. 0 is no map.
    void SizeGrids(float width, float height);
    CClientObjectGrid& GetSecondGrid() { return secondGrid_; }
    std::int32_t NextLocalKey() { return localKey_--; }

    // Selection and picking.
    void SelectObject(CMapObject* object);
    void DeselectObject(CMapObject* object);
    const std::list<std::int32_t>& GetSelection() const { return selection_; }
    int RecordPickRect(CMapObject& object, std::vector<PickRecord>& records);
    std::vector<PickRecord>& GetPickRecords() { return pickRecords_; }
    CMapObject* PickByBounds(int x, int y);
    CMapObject* PickByParts(int x, int y);
    CMapObject* PickUnit(int x, int y);
    CMapObject* PickUnitWide(int x, int y);
    void CollectObjectsInRect(const ScreenRect& rect, std::vector<CMapObject*>& out);
    // The view the picks measure depth in; the render device's view when
    // none is set.
    void SetPickView(const Matrix4* view) {
        pickView_ = view ? *view : Matrix4();
        hasPickView_ = view != nullptr;
    }

    // Quest variables and lights.
    std::string MakeQuestKey(const std::string& name) const;
    void ApplyQuestStates();
    // Objects whose script name is the variable's name after its second dot
    // switch their light to the value; the value 2 of a name without a
    // further dot calls up the flock over the local party's first hero.
    void OnQuestVariable(const std::string& name, float value);
    IFlockEffect* GetFlock() const { return flock_.get(); }

    // Map load and world data.
    int LoadMap(CMemoryStream& payload);
    // Loads the figure of every figure look into the figure loader's cache
    // (none without a display); answers how many were loaded.
    int PrepareUnitLooks(const std::vector<FigureAppearance>& figures,
                         const std::vector<UnitAppearance>& units);
    int LoadItemsAndSpells(CMemoryStream& stream);
    // One reference on every item and spell (so the client's copies live
    // while no object holds them), and their release with the managers emptied.
    void PinItemsAndSpells();
    void UnpinItemsAndSpells();
    int ReplaceItemsAndSpells(CMemoryStream& stream);
    int ReadWaterRamps(CMemoryStream& stream);
    void SetSun(const Vector3& direction, float intensity);
    const std::string& GetTerrainSet() const { return terrainSet_; }
    int GetSkyMode() const { return skyMode_; }
    int GetTicksSinceMapLoad() const { return ticksSinceLoad_; }
    const std::string& GetLoadedMapPath() const { return mapPath_; }

    // Exit areas and party units.
    std::vector<CMapArea>& GetExitAreas() { return exitAreas_; }
    bool FindExitArea(float x, float y, int* index) const;
    bool GetExitAreaCentre(int index, float& x, float& y) const;
    // Records stand for party units by their unit keys.
    bool IsPartyInExitArea(const std::vector<std::int32_t>& unitKeys, int area,
                           std::vector<std::int32_t>& inArea);
    CMapObject* FindNearestPartyUnit(CMapObject* unit);
    // Builds a client-only unit (kind 50) for each record under its unit
    // key, with its figure, morph and items, and adds it to the world; armour
    // of body slot 0 only with `equipAll`. Stops at the first record whose
    // unit cannot be made (a key taken, a figure name that is not plain);
    // the units built so far stay. Answers how many were built.
    int CreatePartyUnits(const std::vector<CHeroRecord*>& records, bool equipAll);
    // Removes the unit of every record; answers the number of records.
    int RemovePartyUnits(const std::vector<CHeroRecord*>& records);
    // The body parts of a party unit of that prototype: the hair part
    // "hr.NN" of the prototype's hair number, none for -1 or an unknown one.
    std::vector<std::string> PartyUnitParts(const std::string& prototype) const;
    void SetPartyUnitKeys(const std::vector<std::int32_t>& keys) { partyUnitKeys_ = keys; }
    // The markers' slots: true for an area that gets one (its name is not
    // "none" in any letter case).
    const std::vector<bool>& GetExitMarkers() const { return exitMarkers_; }
    void BuildExitMarkers();
    void RefreshExitMarkers();
    const std::vector<int>& GetExitMarkerStates() const { return exitMarkerStates_; }

    // Day lighting and the frame. The lights file is a plain name in the
    // work path's "config" folder; a missing file leaves the tables as they
    // were. 1.
    int LoadDayLightTables(const std::string& name);
    // The lights file of a terrain set: "Lights" ["Cave"] set ".ini".
    static std::string DayLightFileName(const std::string& terrainSet, bool cave);
    // Light, fog and sky for the hour; the terrain is relit once per game
    // hour (1 then, else 0; 1 without work while there is no ready device).
    int ApplyDayLighting();
    int ApplyDayLighting(CVisualizator* device);
    // The next ApplyDayLighting relights the terrain.
    void ForceRelight() { lastLitHour_ = -1.0f; }
    const DayLightTables& GetDayLightTables() const { return dayLights_; }
    const DayLight& GetDayLight() const { return dayLight_; }
    float GetLastLitHour() const { return lastLitHour_; }
    // The client world's part of a frame: sky, ground, objects, water,
    // effects, flying hit points. 1.
    int Draw(CD3DVisualizator& device, const ClientFrameView& view);
    // The objects around the camera's focus: culled, sorted into the draw
    // lists and drawn (map objects, units, prints, shadows, selection
    // markers), filling the pick records. 0 without a loaded map.
    int DrawObjects(CD3DVisualizator& device, const ClientFrameView& view);
    // Sorts one list of objects into the draw lists; answers how many went
    // into the relight queue.
    int CollectObjects(const std::vector<CMapObject*>& list, const Matrix4& view, float clientTime,
                       std::uint32_t now, bool unitsPass, bool heroesPass);
    const ClientDrawLists& GetDrawLists() const { return drawLists_; }

    // Ground picking through the view on the transform library (the render
    // device's when none is given): the ground point under a screen point,
    // on a bridge where one is higher than the terrain, or on the terrain
    // alone. The frame's view lies on the library only while the frame is
    // drawn; clicks come between frames, so with none there the view of the
    // last frame drawn stands in. The zero vector without either view or
    // for a degenerate one.
    Vector3 ScreenToGround(int x, int y, CDXTransformLibrary* library = nullptr);
    Vector3 ScreenToTerrain(int x, int y, CDXTransformLibrary* library = nullptr);
    // The ground triangles inside a projection volume, clipped to it, into
    // the mesh: the terrain's (unless skipped where a bridge lies over the
    // centre) and the bridge-carrying objects' (when included).
    void ProjectOntoGround(CDecalMesh& mesh, const PositionBlock& corners, const Vector3& direction,
                           const Vector3& centre, float depth, bool skipTerrainUnderBridges, bool includeBridges);
    CWorldGroundProjection* GetWorldGroundProjection() const { return groundProjection_; }
    // The millisecond clock of the relight rationing (the platform's by default).
    using DrawClock = std::uint32_t (*)();
    void SetDrawClock(DrawClock clock) { drawClock_ = clock; }
    // Draws the flying hit points at the end of the frame, when set.
    void SetHitPointsDrawer(std::function<void(CVisualizator&)> drawer) { hitPointsDrawer_ = std::move(drawer); }

    // Services.
    void CollectObjectsNear(const Vector3& point, float radius, std::vector<CMapObject*>& out);
    int GetVoiceConditions(CMapObject* unit);
    // The situation bits of idle remarks for a unit that asks for that
    // posture: island, day or night, open air or dungeon, the weather.
    std::uint32_t GetSituationMask(int requestedPosture) const;
    // Shows the footprints a hero at `point` sees: those within `factor`
    // times their own radius. Answers how many were hidden before.
    int RevealFootprints(const Vector3& point, float factor);
    // The shadow settings changed: every object whose class may no longer
    // cast a shadow frees what its shadow kept. Answers how many were freed.
    int DropDisabledShadows();
    // The settlement's dialogues move the units' mouths: every unit's client
    // half loads its mouth texture. Answers how many hold one afterwards.
    int LoadUnitMouthTextures();
    // The camera's questions: the loaded map's extent (false without one),
    // the objects near a point and one object by key, each as position,
    // orientation, the box centre's offset and the box's half size.
    bool GetTerrainSize(float& width, float& height) const;
    void CollectCameraObjects(const Vector3& point, float radius, std::vector<CameraObjectInfo>& out);
    bool FindCameraObject(std::int32_t key, CameraObjectInfo& out) const;
    void SetPrecipitation(int kind) { precipitation_ = kind; }

    // Ticking state the tests and the main loop read.
    int GetCombatState() const { return combatState_; }
    void SetCombatState(int state) { combatState_ = state; }
    int GetRelightCountdown() const { return relightCountdown_; }
    int GetMusicReleases() const { return musicReleases_; }
    int GetVolumeRestores() const { return volumeRestores_; }
    std::int32_t GetDisplayFlags() const { return flags_; }
    void SetPaused(bool paused) { paused_ = paused ? 1 : 0; }
    void SetDisplayFlags(std::int32_t flags) { flags_ = flags; }

    // Managers.
    CClientGraphics& GetGraphics() { return graphics_; }
    CTerrain* GetTerrain() const { return terrain_.get(); }
    CTextManager* GetTextManager() const { return texts_.get(); }
    CMapObjectManager* GetMapObjectManager();
    CBridgeManager& GetBridges() { return bridges_; }
    // Particles, bolts and hit numbers (world_client_effects.cpp); none before Init.
    CClientEffects* GetEffects() const { return effects_.get(); }
    // The environment visuals: rain and snow, prints, visibility fog, the
    // sky dome (made once there is a display), and the ground projection the
    // prints lay their meshes through.
    CWeather& GetWeather() { return weather_; }
    CTerrainPrints* GetPrints() const { return prints_.get(); }
    // The table of how prints show on each ground, loaded at start-up; the
    // prints made now and after every Init read it. None: no prints at all.
    void SetPrintsDatabase(const CPrintsDatabase* database);
    const CPrintsDatabase* GetPrintsDatabase() const { return printsDatabase_; }
    CVisFogManager* GetFog() const { return fog_.get(); }
    CSky* GetSky() const { return sky_.get(); }
    IGroundProjection* GetGroundProjection() const { return projection_.get(); }
    // The weather message: its kind over the ticks.
    void StartWeather(int mode, int ticks);
    void SetHooks(const WorldClientHooks& hooks) { hooks_ = hooks; }
    WorldClientHooks& GetHooks() { return hooks_; }
    // The units database's prototypes, for the units the map-object manager makes.
    void SetPrototypes(IUnitPrototypeSource* prototypes) { prototypes_ = prototypes; }
    // The music stream the world's music system drives (the program's sound
    // manager). Set before Init: Init then makes the music system, which
    // reads "music.reg" of the resources folder. Without one the world has
    // no music.
    void SetMusicStream(IMusicStream* stream) { musicStream_ = stream; }
    CMusicSystem* GetMusicSystem() const { return music_.get(); }
    // What the music system and the say-event chooser ask of the world.
    IMusicWorld& GetMusicWorld();
    voices::IVoiceWorld& GetVoiceWorld();
    // The music system's track played once (the server's sound message);
    // the name is plain, without its ending.
    void PlayTrack(const std::string& track);
    // The unit of that key says the line its voice sets give for a say event
    // of play, or its named phrase (handed to the half as event 43 when
    // blocking, else 42). The line said; null without such a unit or line.
    const SoundEntry* SayUnitEvent(std::int32_t unitKey, std::uint32_t event);
    const SoundEntry* SayUnitPhrase(std::int32_t unitKey, const std::string& phrase, bool blocking);

    // IMapObjectWorld
    std::int32_t GetCurrentTick() const override { return tickCount_; }
    CFigureManager* GetFigureManager() override { return graphics_.GetFigureManager(); }
    void RunEveryTick(CMapObject& object) override { AddDynamicObject(&object); }
    void PlaySampleAt(const std::string&, const Vector3&, float, float) override {}
    CLight* CreatePointLight() override;
    // A hit number over the object (the effects' flying hit points).
    void ShowFlyingNumber(std::int32_t key, int number, int style) override {
        if (effects_)
            effects_->ShowHitPoints(key, number, style);
    }
    void AddTerrainLight(CLight& light) override;
    void RemoveTerrainLight(CLight& light) override;
    void MoveTerrainLight(CLight& light, const Vector3& move) override;
    CLightManager* GetLightManager() override { return graphics_.GetLightManager(); }
    // What the objects' 3D halves draw with (world_client_object_draw.cpp).
    IObjectDrawWorld* GetObjectDrawWorld() override;
    // Gives a mirrored object or unit its figure from the figure packs with
    // the texture sets of its create record; nothing without figures.
    void BuildObjectFigure(CMapObject& object, const MapObjectCreateHeader& header);
    // The parts a copy is built with: the record's, with a human's hair
    // part "hr" made the prototype's "hr.NN" (or left out for none).
    std::vector<std::string> CopyPartNames(const MapObjectCreateHeader& header) const;
    // The unit prototype of an index (a unit's user word); none when the
    // world has no prototypes or the index is beyond them.
    const UnitPrototype* FindUnitPrototype(std::int32_t index) const;
    // A unit's client half; none for other objects.
    static CUnitClientSpecific* UnitClientHalf(CMapObject* object);

    // The world's two interfaces toward the protocol's client half.
    IPlayerClientWorld& GetPlayerWorld();
    IClientObjectWorld& GetObjectWorld();
    // What the units of the world's map-object manager reach it through.
    IUnitWorld& GetUnitWorld();

    // Text of the network log written when a server message fails to parse.
    static const char* const kParseFailureText;

private:
    friend class CWorldClientLinks;

    void RegisterBridges(CMapObject& object);
    void HideDebugRows(int group);
    void Pump();
    void RelightBloodPrints();
    CMapObject* Pick(int x, int y, bool byParts);
    CMapObject* ContinuePick(bool wantUnit);
    float DepthOf(CMapObject& object) const;
    void ReleaseObjects();
    // Gives the terrain its tile pages once the graphics have a display.
    void AttachTilePages();
    const CNamedVariables* PartyVariables() const;
    std::string ZoneName() const;
    bool FailLoad(const std::string& path);
    // The island whose music theme a zone on that map plays.
    std::string MusicThalm(const std::string& mapName) const;

    bool started_ = false;
    // Outlives the objects that carry its emitters.
    std::unique_ptr<CClientEffects> effects_;
    std::int32_t localKey_ = kFirstLocalKey;
    int debugRows_ = 11;
    std::int32_t flags_ = kInitialDisplayFlags;
    std::vector<CMapArea> exitAreas_;
    std::vector<bool> exitMarkers_;
    std::vector<int> exitMarkerStates_;
    std::vector<CMapObject*> heroes_;
    std::map<std::int32_t, CMapObject*> objects_;
    // GetObject's entries, one reference each, by key.
    std::map<std::int32_t, IWorldObject*> objectEntries_;
    void DropObjectEntry(std::int32_t key);
    void DropObjectEntries();
    std::list<CMapObject*> dynamic_;
    std::unordered_map<std::int32_t, std::list<CMapObject*>::iterator> dynamicIndex_;
    std::vector<PickRecord> pickRecords_;
    std::vector<PickRecord> pickCandidates_;
    std::size_t pickCursor_ = 0;
    Matrix4 pickView_;
    bool hasPickView_ = false;
    // The view of the last frame drawn, for questions asked between frames.
    Matrix4 frameView_;
    bool hasFrameView_ = false;
    CClientObjectGrid grid_;
    CClientObjectGrid secondGrid_;
    CClientGraphics graphics_;
    std::unique_ptr<CTerrain> terrain_;
    std::unique_ptr<IObjectDrawWorld> objectDraw_;
    std::unique_ptr<CTerrainTilePages> tilePages_;
    std::unique_ptr<CTextManager> texts_;
    std::unique_ptr<CMapObjectManager> mapObjects_;
    std::unique_ptr<IMapObjectManagerHost> mapObjectHost_;
    IUnitPrototypeSource* prototypes_ = nullptr;
    std::string terrainSet_ = "tolvarh";
    std::string texturePath_;
    std::string mapPath_;
    float mapWidth_ = 0.0f;
    float mapHeight_ = 0.0f;
    int skyMode_ = 0;
    int combatState_ = 0;
    int ticksSinceLoad_ = 0;
    int relightCountdown_ = 0;
    int musicReleases_ = 0;
    int volumeRestores_ = 0;
    int precipitation_ = 0;
    float interpolation_ = 0.0f;
    CBridgeManager bridges_;
    std::unique_ptr<CWorldClientEnvironment> environment_;
    CWeather weather_;
    std::unique_ptr<CTerrainPrints> prints_;
    const CPrintsDatabase* printsDatabase_ = nullptr;
    std::unique_ptr<CVisFogManager> fog_;
    std::unique_ptr<CSky> sky_;
    std::unique_ptr<IGroundProjection> projection_;
    std::list<std::int32_t> selection_;
    std::vector<std::int32_t> partyUnitKeys_;
    CPlayer* player_ = nullptr; // one reference
    std::unique_ptr<CWorldClientLinks> links_;
    std::unique_ptr<CWorldClientUnits> units_;
    std::unique_ptr<IFlockEffect> flock_;
    WorldClientHooks hooks_;
    // What the units' client halves reach; installed while the world runs.
    std::unique_ptr<CWorldClientUnitHost> unitHost_;
    std::unique_ptr<CWorldClientSound> sound_;
    IMusicStream* musicStream_ = nullptr;
    std::unique_ptr<CMusicSystem> music_;
    TRefHandle<CNetSession> serverSession_;
    int CollectObject(CMapObject* object, const Matrix4& view, float clientTime, std::uint32_t now,
                      bool unitsPass, bool heroesPass, bool drawAll);
    void DrawSelectionMarkers(CD3DVisualizator& device);
    Vector3 SearchGround(int x, int y, CDXTransformLibrary* library, bool bridges);
    CWorldGroundProjection* groundProjection_ = nullptr; // owned by projection_
    ClientDrawLists drawLists_;
    CDXTransformLibrary* collectLibrary_ = nullptr;
    DrawClock drawClock_ = nullptr;
    std::function<void(CVisualizator&)> hitPointsDrawer_;
    DayLightTables dayLights_;
    DayLight dayLight_;
    float lastLitHour_ = -1.0f;
};

// The one client world of the run.
CWorldClient& GetClientWorld();
