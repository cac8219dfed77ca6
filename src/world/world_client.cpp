/*
 * Runs the client's mirror of the zone: it takes the server's messages, steps the moving objects
 * and answers questions by key, screen point, cell and area. Init builds the parts and Done takes
 * them down; ConnectLocal or ConnectToServer empties the old world and gives the player a new
 * link, which Segment then reads on each call. objects_ holds a reference to each object in the
 * world, while grid_, dynamic_, heroes_ and the bridge faces are side indexes that AddObject and
 * RemoveObject must keep in step with it.
 */
#include "world/world_client.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/client_half_manager.h"
#include "foundation/error_report.h"
#include "models/figure.h"
#include "models/figure_loader.h"
#include "models/figure_manager.h"
#include "net/net_environment.h"
#include "render/d3d_visualizator.h"
#include "render/light.h"
#include "render/transform_library.h"
#include "services/debug_info.h"
#include "services/log_channels.h"
#include "services/settings.h"
#include "sound/voices/say_events.h"
#include "units/unit.h"
#include "units/unit_client.h"
#include "world/world_client_links.h"
#include "world/world_client_sound.h"
#include "world/world_client_unit_host.h"
#include "world/world_client_units.h"
#include "world/world_grid.h"
#include "world/world_record_objects.h"

const char* const CWorldClient::kParseFailureText =
    "CWorldClient::Segment().\nDisconnecting client due to packet parsing error.\n";

// ---- grid ----

void CClientObjectGrid::Resize(int columns, int rows) {
    // Cells hold references, so they are released before assign throws the old lists away. The new
    // cells are empty; nothing is filed again.
    Clear();
    columns_ = std::max(columns, 0);
    rows_ = std::max(rows, 0);
    cells_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), {});
}

void CClientObjectGrid::Clear() {
    for (auto& cell : cells_) {
        for (CMapObject* object : cell)
            object->Release();
        cell.clear();
    }
}

bool CClientObjectGrid::CellOf(float x, float y, int& column, int& row) const {
    int rx = 0, ry = 0;
    // The sign is checked before the division, which rounds towards zero and would put a slightly
    // negative index into cell 0.
    if (!NearestIndex(x, rx) || !NearestIndex(y, ry) || rx < 0 || ry < 0)
        return false;
    column = rx / kCellSize;
    row = ry / kCellSize;
    return column < columns_ && row < rows_;
}

// The cell is not range-checked here: callers must pass a column and row that CellOf accepted. A
// cell holds an object once, with one reference, however often it is inserted.
void CClientObjectGrid::Insert(int column, int row, CMapObject* object) {
    auto& cell = cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                        static_cast<std::size_t>(column)];
    if (std::find(cell.begin(), cell.end(), object) != cell.end())
        return;
    object->AddRef();
    cell.push_back(object);
}

void CClientObjectGrid::Remove(int column, int row, CMapObject* object) {
    auto& cell = cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                        static_cast<std::size_t>(column)];
    auto at = std::find(cell.begin(), cell.end(), object);
    if (at == cell.end())
        return;
    // Taken out of the cell before Release, since that may be the object's last reference.
    cell.erase(at);
    object->Release();
}

// ---- the map-object manager's host ----

namespace {

// Lends the map-object manager what it needs from the client world. It keeps only a reference to
// the world, and Done resets the manager before this host.
class CClientMapObjectHost : public IMapObjectManagerHost {
public:
    explicit CClientMapObjectHost(CWorldClient& world) : world_(world) {}
    CBaseManager* GetHalfManager() override { return world_.GetGraphics().GetClientSpecificManager(); }
    CBaseManager* GetFigureManager() override { return world_.GetGraphics().GetFigureManager(); }
    IMapItemFactory* GetItemFactory() override { return nullptr; }
    std::string GetResourcePath() override { return world_.GetResourcePath(); }

private:
    CWorldClient& world_;
};

// Map objects made by the client world's manager find the client world.
CWorldClient* g_locatedWorld = nullptr;
MapObjectWorldLocator g_previousLocator = nullptr;

// Several worlds can share the process, so the manager's address decides: objects of this world's
// manager get this world, and other managers are passed on to the locator that was installed
// before.
IMapObjectWorld* LocateClientWorld(CBaseManager* manager) {
    if (g_locatedWorld && manager && manager == g_locatedWorld->GetMapObjectManager())
        return g_locatedWorld;
    return g_previousLocator ? g_previousLocator(manager) : nullptr;
}

bool IsUnit(const CBaseObject* object) {
    return object && object->GetClassCode() == kClassCodeUnit;
}

} // namespace

// ---- creation and teardown ----

CWorldClient::CWorldClient()
    : links_(std::make_unique<CWorldClientLinks>(*this)), units_(std::make_unique<CWorldClientUnits>(*this)),
      sound_(std::make_unique<CWorldClientSound>(*this)) {}

CWorldClient::~CWorldClient() {
    // Done returns at once when the world was not started or has been taken down already, so an
    // earlier explicit call does no harm.
    Done();
}

int CWorldClient::Init() {
    if (started_)
        return 1;
    // First, so that a missing "music.reg" (fatal) leaves nothing half made.
    if (musicStream_) {
        auto music = std::make_unique<CMusicSystem>(*musicStream_, *sound_, GetSettings().resourcesPath);
        music->Create();
        music_ = std::move(music);
    }
    // Fills the work and resource paths, which the texture path and the text packs below are built
    // from.
    CWorld::Init();
    texturePath_ = GetWorkPath() + "textures\\";
    texts_ = std::make_unique<CTextManager>();
    terrain_ = std::make_unique<CTerrain>();
    terrainSet_ = "tolvarh";
    graphics_.Init();
    // Done shuts the effects down but keeps the object, so a second Init uses it again.
    if (!effects_)
        effects_ = std::make_unique<CClientEffects>(*this);
    effects_->Init();
    // Set before CreatePlayer below, because the new player is expected to have a client half.
    GetPlayerManager().SetHalfManager(graphics_.GetClientSpecificManager());
    RegisterClientObjectHalves();

    unitHost_ = std::make_unique<CWorldClientUnitHost>(*this);
    InstallUnitClientWorld(unitHost_.get());

    mapObjectHost_ = std::make_unique<CClientMapObjectHost>(*this);
    mapObjects_ = std::make_unique<CMapObjectManager>();
    mapObjects_->SetHost(mapObjectHost_.get());
    mapObjects_->SetPrototypes(prototypes_);
    mapObjects_->Init();
    g_locatedWorld = this;
    const MapObjectWorldLocator previous = SetMapObjectWorldLocator(LocateClientWorld);
    // If our locator is already installed it must not become its own predecessor, or
    // LocateClientWorld would call itself without end for a foreign manager.
    if (previous != LocateClientWorld)
        g_previousLocator = previous;
    LocateClientUnits(this, units_.get());

    player_ = GetPlayerManager().CreatePlayer();
    if (CPlayerClient* half = GetPlayerClient()) {
        half->SetWorld(links_.get());
        half->SetObjectWorld(links_.get());
    }

    terrain_->Init();
    AttachTilePages();
    texts_->Init();
    std::string error;
    // A pack that cannot be added is traced and passed over; the world starts without its texts.
    for (const char* pack : {"texts.res", "textsLmp.res"})
        if (!texts_->TryAddPack((GetResourcePath() + pack).c_str(), &error))
            DebugTrace("CWorldClient::Init().\n%s\n", error.c_str());
    bridges_.Init();
    environment_ = std::make_unique<CWorldClientEnvironment>(*this);
    weather_.Init();
    weather_.SetWorld(environment_.get());
    prints_ = std::make_unique<CTerrainPrints>(*environment_, printsDatabase_);
    fog_ = std::make_unique<CVisFogManager>(*environment_);
    fog_->Init();
    sky_ = std::make_unique<CSky>();
    // The display may have come first: the dome is made with whichever is last.
    if (graphics_.GetFigureManager())
        sky_->CreateDome(*graphics_.GetFigureManager(), graphics_.GetMaterialManager());
    {
        auto projection = std::make_unique<CWorldGroundProjection>(*this);
        // The world keeps the plain pointer for the concrete type, while projection_ owns the
        // object; Done clears the pointer first.
        groundProjection_ = projection.get();
        projection_ = std::move(projection);
    }
    LoadDayLightTables("LightsTolvar.ini");
    ForceRelight();

    if (GetSettings().shadowQuality > 0)
        flags_ |= kShadowFlag;
    else
        flags_ &= ~kShadowFlag;
    pickCandidates_.reserve(kPickReserve);
    localKey_ = kFirstLocalKey;
    skyMode_ = 0;
    combatState_ = 0;
    // Small grids to start with; SizeGrids gives them the size of the map.
    secondGrid_.Resize(4, 4);
    grid_.Resize(4, 4);
    ticksSinceLoad_ = 0;
    relightCountdown_ = 0;
    started_ = true;
    return 1;
}

// Called from both Init and InitGraphics, since either the terrain or the display may come first.
// Once the pages exist, further calls change nothing.
void CWorldClient::AttachTilePages() {
    // The ground's tile pages come from the graphics' texture and material
    // managers once a display can take textures; without one the map loads
    // without them (a headless world draws nothing).
    if (!terrain_ || tilePages_ || !graphics_.GetFigureLoader() || !graphics_.GetTextureManager() ||
        !graphics_.GetMaterialManager())
        return;
    tilePages_ =
        std::make_unique<CTerrainTilePages>(*graphics_.GetTextureManager(), *graphics_.GetMaterialManager());
    terrain_->SetTilePages(tilePages_.get());
}

int CWorldClient::InitGraphics(CDXDirect3DDevice* device) {
    graphics_.AttachDisplay(device);
    AttachTilePages();
    // A dome made by Init is kept; this makes one only when the display came after the sky.
    if (sky_ && !sky_->GetDome() && graphics_.GetFigureManager())
        sky_->CreateDome(*graphics_.GetFigureManager(), graphics_.GetMaterialManager());
    return 0;
}

void CWorldClient::StartWeather(int mode, int ticks) {
    // Kept besides the weather's own state because GetSituationMask reads it for the voices.
    precipitation_ = mode;
    weather_.SetWorld(environment_.get());
    weather_.Start(mode, static_cast<float>(ticks), static_cast<float>(tickCount_));
}

// Empties the side indexes before the main table, so none of them still names an object when its
// reference in objects_ is given up.
void CWorldClient::ReleaseObjects() {
    DropObjectEntries();
    grid_.Clear();
    secondGrid_.Clear();
    selection_.clear();
    for (CMapObject* hero : heroes_)
        hero->Release();
    heroes_.clear();
    dynamic_.clear();
    dynamicIndex_.clear();
    // The loop walks a copy with objects_ already empty, so whatever a Release sets off can
    // neither upset the walk nor find a half-released object by key.
    const auto objects = objects_;
    objects_.clear();
    for (const auto& entry : objects)
        entry.second->Release();
}

void CWorldClient::Done() {
    if (!started_)
        return;
    // Cleared first, so that a call to Done from within the teardown returns at once.
    started_ = false;
    hasFrameView_ = false;
    UnpinItemsAndSpells();
    // Takes the unit host away only if it is still ours; a host installed by somebody else stays.
    if (unitHost_ && &GetUnitClientWorld() == unitHost_.get())
        InstallUnitClientWorld(nullptr);
    exitMarkers_.clear();
    exitMarkerStates_.clear();
    if (prints_)
        prints_->Clear();
    weather_.Reset();
    bridges_.Done();
    flock_.reset();
    if (music_) {
        music_->Done();
        music_.reset();
    }
    // The effects' figures are objects of the world and of its manager.
    if (effects_)
        effects_->ReleaseFigures();
    ReleaseObjects();
    if (player_) {
        player_->CloseLink();
        // player_ is emptied before the release, so code that runs during it sees a world without
        // a player.
        CPlayer* player = player_;
        player_ = nullptr;
        player->Release();
    }
    // Comes before graphics_.Done, because the player manager was given the half manager that
    // belongs to the graphics.
    CWorld::Done();
    // Only the world that LocateClientWorld currently serves puts the previous locator back.
    if (g_locatedWorld == this) {
        SetMapObjectWorldLocator(g_previousLocator);
        g_locatedWorld = nullptr;
        g_previousLocator = nullptr;
        LocateClientUnits(nullptr, nullptr);
    }
    if (mapObjects_)
        mapObjects_->Done();
    mapObjects_.reset();
    mapObjectHost_.reset();
    // After the objects that carried emitters, before the textures go.
    if (effects_)
        effects_->Done();
    // The dome lives in the figure manager, the projection reads the terrain.
    sky_.reset();
    if (fog_)
        fog_->Done();
    fog_.reset();
    prints_.reset();
    groundProjection_ = nullptr;
    projection_.reset();
    environment_.reset();
    if (terrain_)
        terrain_->Done();
    terrain_.reset();
    // The terrain was given a plain pointer to these pages, so it goes first; the pages use the
    // graphics' texture and material managers, so those go after.
    tilePages_.reset();
    graphics_.Done();
    if (texts_)
        texts_->Done();
    texts_.reset();
    // With no columns or rows CellOf refuses every position, and CollectObjectsNear finds nothing.
    grid_.Resize(0, 0);
    secondGrid_.Resize(0, 0);
    mapWidth_ = mapHeight_ = 0.0f;
    exitAreas_.clear();
    mapPath_.clear();
}

CMapObjectManager* CWorldClient::GetMapObjectManager() {
    return mapObjects_.get();
}

IPlayerClientWorld& CWorldClient::GetPlayerWorld() {
    return *links_;
}

IClientObjectWorld& CWorldClient::GetObjectWorld() {
    return *links_;
}

IUnitWorld& CWorldClient::GetUnitWorld() {
    return *units_;
}

// ---- heights ----

float CWorldClient::GetGroundHeight(float x, float y) {
    if (!terrain_ || !terrain_->IsLoaded())
        return 0.0f;
    // Positions off the map read the nearest edge: on a map 256 wide, x = 300 reads at 255. The
    // negated tests below also send NaN to 0.
    const float w = terrain_->GetMapWidth() - 1.0f;
    const float h = terrain_->GetMapHeight() - 1.0f;
    x = !(x > 0.0f) ? 0.0f : std::min(x, w);
    y = !(y > 0.0f) ? 0.0f : std::min(y, h);
    return terrain_->GetHeight(x, y, 0);
}

float CWorldClient::GetSurfaceHeight(float x, float y) {
    if (!terrain_ || !terrain_->IsLoaded())
        return 0.0f;
    float ground = 0.0f, depth = 0.0f;
    terrain_->GetGroundAndWaterDepth(x, y, ground, depth);
    // A negative depth counts as dry ground: ground 5 with depth 2 gives 7, with depth -1 it gives
    // 5.
    return ground + std::max(depth, 0.0f);
}

float CWorldClient::GetGroundHeightOverBridges(float x, float y) {
    // The point's z can be 0 because a face's height depends only on x and y. The terrain height
    // is the least that can come back.
    return bridges_.GetHeight({x, y, 0.0f}, GetGroundHeight(x, y));
}

float CWorldClient::GetSurfaceHeightOverBridges(float x, float y) {
    return bridges_.GetHeight({x, y, 0.0f}, GetSurfaceHeight(x, y));
}

// ---- links ----

void CWorldClient::ConnectLocal(CLocalLinkFactory& server) {
    TRefHandle<CLocalLink> end = server.ConnectLocal();
    ClearWorld();
    ClearTransients();
    serverSession_.Release();
    if (!player_)
        return;
    // The old link is dropped before the client half is cleared and the new link is set after, so
    // the half starts clean with the new server.
    player_->SetLink(nullptr);
    if (CPlayerClient* half = GetPlayerClient())
        half->Clear();
    player_->SetLink(end.Get());
}

bool CWorldClient::ConnectToServer(CNetSession* session) {
    // Everything that can fail is tested before ClearWorld, so a refused connection leaves the
    // current world and link as they were.
    if (!session || session->IsDead() || !player_)
        return false;
    CNetLink* peer = nullptr;
    // Takes the first link that is present in the session; empty places are passed over.
    for (const auto& element : session->GetLinks())
        if ((peer = element.Get()) != nullptr)
            break;
    if (!peer)
        return false;
    // Made on first use and kept for later connections; CWorld::Done drops it.
    if (!netFactory_.Get())
        netFactory_.Assign(new CNetLinkFactory);
    TRefHandle<CRemoteLink> end = netFactory_->ConnectToServer(peer);
    if (!end.Get())
        return false;
    ClearWorld();
    ClearTransients();
    serverSession_.Assign(session);
    player_->SetLink(nullptr);
    if (CPlayerClient* half = GetPlayerClient())
        half->Clear();
    player_->SetLink(end.Get());
    return true;
}

// Closes the link and forgets the session but leaves the objects in place. ClearWorld is a
// separate step that the next connection takes.
void CWorldClient::Disconnect() {
    if (player_)
        player_->CloseLink();
    serverSession_.Release();
}

bool CWorldClient::IsNetworkGame() const {
    return serverSession_.Get() || (hooks_.isNetworkGame && hooks_.isNetworkGame());
}

bool CWorldClient::InterpolatesObjects() const {
    return IsNetworkGame() && hooks_.screenCount && hooks_.screenCount() > 1;
}

void CWorldClient::Pump() {
    // The session's traffic is handled before the link is pumped, so that what has arrived can be
    // seen within the same call.
    if (CNetSession* session = serverSession_.Get())
        if (CNetLinkFactory* links = netFactory_.Get())
            links->Update(session);
    if (CMessageLink* link = player_ ? player_->GetLink() : nullptr)
        link->Pump();
}

bool CWorldClient::HasServerTick() {
    // Pumps first, so the answer counts messages that arrived since the last tick.
    Pump();
    CMessageLink* link = player_ ? player_->GetLink() : nullptr;
    return link && link->IsOpen() && link->HasData();
}

int CWorldClient::CountServerTicks() {
    Pump();
    CMessageLink* link = player_ ? player_->GetLink() : nullptr;
    return link && link->IsOpen() ? link->Count() : 0;
}

CPlayerClient* CWorldClient::GetPlayerClient() const {
    return player_ ? dynamic_cast<CPlayerClient*>(player_->GetHalf()) : nullptr;
}

bool CWorldClient::IsLoggedIn() const {
    const CPlayerClient* half = GetPlayerClient();
    return half && half->GetState() == CPlayerClient::kLoggedIn;
}

bool CWorldClient::IsNetworked() const {
    // A local link also logs in, so the link's type is what tells a remote game apart.
    return player_ && dynamic_cast<const CRemoteLink*>(player_->GetLink()) != nullptr && IsLoggedIn();
}

bool CWorldClient::IsConnectionLost() const {
    // A world without a player or client half has no connection to lose. With them, a missing link
    // counts as lost, as does one that Segment closed after a damaged message.
    if (!player_ || !GetPlayerClient())
        return false;
    CMessageLink* link = player_->GetLink();
    return !link || !link->IsOpen();
}

int CWorldClient::RequestPause(bool pause) {
    if (CPlayerClient* half = GetPlayerClient()) {
        // Only asks: two bytes go to the outgoing stream, and paused_ is not touched here.
        half->GetOutgoing().WriteUInt8(0x10);
        half->GetOutgoing().WriteUInt8(pause ? 1 : 0);
    }
    return 1;
}

// ---- debug rows ----

std::vector<std::string> CWorldClient::DebugRowNames(int group) {
    // The value must be one single group: the switch compares it as a whole, so a combination of
    // bits names no rows.
    switch (group) {
    case kDebugFps:
        return {"FPS"};
    case kDebugPolygons:
        return {"triangles submitted", "vertices submitted"};
    case kDebugManagers:
        // Each manager's row goes by its class name.
        return {"CFigureManager", "CMapObjectManager", "CTextureManager", "CParticleManager", "CLightManager"};
    case kDebugTime:
        return {"Last Event", "World Time"};
    default:
        return {};
    }
}

void CWorldClient::HideDebugRows(int group) {
    debugRows_ &= ~group;
    CDebugInfo& panel = GetDebugInfo();
    for (const std::string& row : DebugRowNames(group))
        panel.Remove(row);
}

// ---- tick ----

int CWorldClient::Segment() {
    // Counts calls, even while paused, so the steps tied to a tick number below come a fixed
    // number of calls after the count was reset.
    ++ticksSinceLoad_;
    if (ticksSinceLoad_ == kVolumeTick) {
        if (hooks_.serverText)
            hooks_.serverText("autosave");
        const CSettings& settings = GetSettings();
        if (hooks_.restoreVolumes)
            hooks_.restoreVolumes(settings.audioSfx, settings.audioSpeech, settings.audioStreaming);
        ++volumeRestores_;
    } else if (ticksSinceLoad_ == kMusicTick || (ticksSinceLoad_ < kMusicTick && combatState_ == 2)) {
        // The hold is cleared at kMusicTick, or earlier on ticks where combatState_ is 2, unless
        // the volume branch above has taken the tick.
        ++musicReleases_;
        if (music_)
            music_->ClearHold();
    }
    if (terrain_ && terrain_->IsLoaded())
        terrain_->Segment();
    if (music_)
        music_->Update();
    if (!paused_ && fog_)
        fog_->Segment();

    // Messages are taken while paused as well, so the server can still reach a paused client.
    Pump();
    if (player_) {
        if (!paused_)
            player_->UpdateActiveItems();
        CPlayerClient* half = GetPlayerClient();
        // Without a link (never connected, or closed) there is nothing to take.
        if (half && player_->GetLink()) {
            if (!half->Receive()) {
                // A damaged or hostile message ends this connection, not the program.
                player_->CloseLink();
                NetLog << kParseFailureText << std::flush;
                const std::string text = kParseFailureText;
                // The text ends in a line break, which is cut off for this log.
                NetLogLine(text.substr(0, text.size() - 1));
                if (hooks_.requestMainMenu)
                    hooks_.requestMainMenu();
                // The rest of the tick is skipped, so the clock and the objects do not advance on
                // a message that was read only in part.
                return 0;
            }
            half->Update();
        }
    }

    if (!paused_) {
        // Not counted while paused, which also holds the time of day still, since it is worked out
        // from this count.
        ++tickCount_;
        // A pass over the keys present when it starts: an object that
        // leaves during its own tick does not break the walk.
        for (std::int32_t key : GetDynamicKeys()) {
            auto at = dynamicIndex_.find(key);
            if (at == dynamicIndex_.end())
                continue;
            CMapObject* object = *at->second;
            // dynamic_ holds no reference, so this one keeps the object alive if its own Segment
            // takes it out of the world.
            object->AddRef();
            if (object->Segment() == 0) {
                // An answer of 0 takes the object off the list. The key is looked up afresh,
                // because during the call the object may have left or another may have taken its
                // key.
                auto still = dynamicIndex_.find(key);
                if (still != dynamicIndex_.end() && *still->second == object) {
                    dynamic_.erase(still->second);
                    dynamicIndex_.erase(still);
                }
            }
            object->Release();
        }
        if (flock_)
            flock_->Segment();
    }
    if (InterpolatesObjects()) {
        // The time lies between two ticks: tick 100 with an interpolation of 0.25 predicts
        // positions for 100.25.
        const float t = static_cast<float>(tickCount_) + interpolation_;
        for (CMapObject* object : dynamic_)
            object->PredictPosition(t);
    }
    if (!paused_) {
        if (prints_)
            prints_->Segment();
        RelightBloodPrints();
    }
    if (effects_)
        effects_->Tick(paused_ != 0);
    graphics_.SetTickCounter(tickCount_);
    if (tickCount_ % 32 == 0)
        if (CTextureManager* textures = graphics_.GetTextureManager())
            textures->TrimCache();
    return 1;
}

void CWorldClient::RelightBloodPrints() {
    const CSettings& settings = GetSettings();
    if (settings.enableBloodprintsRelight == 0)
        return;
    // The countdown runs in milliseconds. If a tick were 50 and the setting 200, the prints would
    // be relit on every fourth tick; a setting of 0 relights them on each one.
    relightCountdown_ -= kTickMilliseconds;
    if (relightCountdown_ > 0)
        return;
    relightCountdown_ = settings.shadowLightingFreq;
    if (!prints_ || prints_->BloodPrints().empty())
        return;
    CD3DVisualizator* device = ::GetRenderDevice();
    const CLight* sun = device ? device->GetLight() : nullptr;
    // Without a device or a sun light the brightness is 0, and the lights gathered below are all
    // that remains.
    const float sunBrightness = sun ? sun->GetLuminanceAt({0.0f, 0.0f, 0.0f}) : 0.0f;
    std::vector<CLight*> lights;
    if (CLightManager* manager = graphics_.GetLightManager()) {
        CInstantIterator it;
        for (CBaseObject* o = it.First(manager); o; o = it.Next())
            if (auto* light = dynamic_cast<CLight*>(o))
                lights.push_back(light);
    }
    for (CBloodPrint& print : prints_->BloodPrints()) {
        const float x = print.GetState().x, y = print.GetState().y;
        print.SetColour(BloodPrintColour(sunBrightness, lights, sun, x, y, GetGroundHeight(x, y)));
    }
}

// A snapshot of keys, not pointers: Segment looks each one up again, so an object that goes in the
// meantime is simply not found.
std::vector<std::int32_t> CWorldClient::GetDynamicKeys() const {
    std::vector<std::int32_t> keys;
    keys.reserve(dynamic_.size());
    for (CMapObject* object : dynamic_)
        keys.push_back(object->GetKey());
    return keys;
}

// ---- objects ----

CMapObject* CWorldClient::FindObject(std::int32_t key) const {
    auto at = objects_.find(key);
    return at == objects_.end() ? nullptr : at->second;
}

IWorldObject* CWorldClient::GetObject(std::int32_t id) {
    CMapObject* object = FindObject(id);
    auto at = objectEntries_.find(id);
    // An entry of an object that has gone, or been replaced under its key,
    // is dropped.
    if (at != objectEntries_.end() && (!object || at->second->GetMapObject() != object)) {
        // Dropped before the object test below, so asking for a key that is gone also cleans up
        // its old entry.
        DropObjectEntry(id);
        at = objectEntries_.end();
    }
    if (!object)
        return nullptr;
    if (at != objectEntries_.end())
        return at->second;
    IWorldObject* entry = new CWorldMapObjectEntry(*object, nullptr);
    // This reference belongs to objectEntries_ and is given back by DropObjectEntry. The pointer
    // returned is only borrowed, and is good until the entry is dropped.
    entry->AddRef();
    objectEntries_[id] = entry;
    return entry;
}

void CWorldClient::DropObjectEntry(std::int32_t key) {
    auto at = objectEntries_.find(key);
    if (at == objectEntries_.end())
        return;
    IWorldObject* entry = at->second;
    // Out of the table before the release, so no lookup can return an entry that is being
    // destroyed.
    objectEntries_.erase(at);
    entry->Release();
}

void CWorldClient::DropObjectEntries() {
    auto entries = std::move(objectEntries_);
    // A map that was moved from is valid but its content is not specified, so it is emptied
    // explicitly.
    objectEntries_.clear();
    for (const auto& [key, entry] : entries)
        entry->Release();
}

void CWorldClient::RegisterBridges(CMapObject& object) {
    const int code = object.GetClassCode();
    // Other classes give no bridges, even if one of their parts carries the flag.
    if (code != kClassCodeBuilding && code != kClassCodeLever)
        return;
    for (const std::vector<CFigure*>* list : {&object.GetParts(), &object.GetDeferredParts()})
        for (CFigure* part : *list) {
            if (!part)
                continue;
            const BoundsRecord& b = part->GetBoundsRecord();
            if (!(b.flags & CBridgeManager::kBridgePart))
                continue;
            BridgeBox box;
            box.flags = b.flags;
            box.centre = {b.centre[0], b.centre[1], b.centre[2]};
            box.radius = b.radius;
            box.minimum = {b.first[0], b.first[1], b.first[2]};
            box.maximum = {b.second[0], b.second[1], b.second[2]};
            box.offset = {b.spare[0], b.spare[1], b.spare[2]};
            // The faces are placed with the object's position and orientation at this moment and
            // do not follow it later; UpdateObjectBridges must be called to place them again.
            bridges_.AddPartBox(object.GetKey(), box, object.GetPosition(), object.GetLocalOrientation());
        }
}

// Answers 1 for a null, a duplicate and a new object alike. After a duplicate the caller must not
// use the pointer unless it holds a reference of its own, as the object may be gone.
int CWorldClient::AddObject(CMapObject* object) {
    if (!object)
        return 1;
    if (objects_.count(object->GetKey())) {
        // A duplicate nobody else holds goes back to its manager.
        object->AddRef();
        object->Release();
        return 1;
    }
    // AddDynamicObject may have listed the key already. The index keeps the object's place in
    // dynamic_, so it can be taken out later without a search.
    if (!dynamicIndex_.count(object->GetKey()) && object->IsDynamic()) {
        dynamic_.push_back(object);
        dynamicIndex_[object->GetKey()] = std::prev(dynamic_.end());
    }
    RegisterBridges(*object);
    // Units that come into view on the battle screen fade in, but not the
    // player's own, nor those of the map load itself.
    if (auto* unit = dynamic_cast<CUnit*>(object)) {
        const IUnitPlayer* owner = unit->GetPlayer();
        if (player_ && player_->screen == kBattleScreen && (!owner || owner->GetNumber() == 0) &&
            ticksSinceLoad_ >= 1)
            if (CUnitSpecific* half = unit->GetHalf())
                half->StartFadeIn();
    }
    object->AddRef();
    objects_[object->GetKey()] = object;
    const Vector3 p = object->GetPosition();
    int column = 0, row = 0;
    if (grid_.CellOf(p.x, p.y, column, row)) {
        // Removing first puts the object at the end of its cell if it was filed there before. The
        // reference that objects_ has just taken keeps it alive in between.
        grid_.Remove(column, row, object);
        grid_.Insert(column, row, object);
    }
    if (IsUnit(object) && object->GetType() == kKindUnit && IsNameObjectId(object->GetKey())) {
        // heroes_ holds a reference of its own, which RemoveObject, ClearWorld and ReleaseObjects
        // each give back.
        object->AddRef();
        heroes_.push_back(object);
    }
    return 1;
}

void CWorldClient::RemoveObject(std::int32_t key) {
    // The entry, the bridge faces and the place in dynamic_ go by key alone, so they are cleaned
    // up even when objects_ has no such object.
    DropObjectEntry(key);
    bridges_.RemoveKey(key);
    auto dyn = dynamicIndex_.find(key);
    if (dyn != dynamicIndex_.end()) {
        dynamic_.erase(dyn->second);
        dynamicIndex_.erase(dyn);
    }
    auto at = objects_.find(key);
    if (at == objects_.end())
        return;
    CMapObject* object = at->second;
    if (object->GetType() == kKindUnit && IsNameObjectId(key)) {
        for (auto it = heroes_.begin(); it != heroes_.end();) {
            if (*it == object) {
                (*it)->Release();
                it = heroes_.erase(it);
            } else {
                ++it;
            }
        }
        if (CUnitClientSpecific* half =
                player_ && player_->screen == kSettlementScreen ? UnitClientHalf(object) : nullptr)
            half->ReleaseMouthTexture();
    }
    // The cell is worked out from the present position, not remembered. A position changed without
    // moving the object between cells would leave it, and its reference, in the old one.
    const Vector3 p = object->GetPosition();
    int column = 0, row = 0;
    if (grid_.CellOf(p.x, p.y, column, row))
        grid_.Remove(column, row, object);
    objects_.erase(at);
    object->Release();
}

void CWorldClient::UpdateObjectBridges(CMapObject& object) {
    // An object that is not in the world, or whose key belongs to another one, must not replace
    // the faces under that key.
    if (FindObject(object.GetKey()) != &object)
        return;
    bridges_.RemoveKey(object.GetKey());
    RegisterBridges(object);
}

namespace {

void MoveInGrid(CClientObjectGrid& grid, CMapObject& object, const Vector3& position) {
    const Vector3 old = object.GetLocalPosition();
    int oc = 0, orow = 0, nc = 0, nrow = 0;
    const bool oldIn = grid.CellOf(old.x, old.y, oc, orow);
    const bool newIn = grid.CellOf(position.x, position.y, nc, nrow);
    int ox = 0, oy = 0, nx = 0, ny = 0;
    // Compares the cells without asking whether they lie in the grid, so a move within one cell
    // beyond its edge also counts as staying. Negative or unusable indexes never count as the same
    // cell.
    const bool sameCell = NearestIndex(old.x, ox) && NearestIndex(old.y, oy) &&
                          NearestIndex(position.x, nx) && NearestIndex(position.y, ny) && ox >= 0 &&
                          oy >= 0 && nx >= 0 && ny >= 0 &&
                          ox / CClientObjectGrid::kCellSize == nx / CClientObjectGrid::kCellSize &&
                          oy / CClientObjectGrid::kCellSize == ny / CClientObjectGrid::kCellSize;
    if (sameCell) {
        object.SetLocalPosition(position);
        return;
    }
    object.AddRef(); // the cell's reference may be the last but one
    // Both cells were found before the position changed. An object that moves off the grid leaves
    // its old cell and is in none, though it stays in the world.
    if (oldIn)
        grid.Remove(oc, orow, &object);
    object.SetLocalPosition(position);
    if (newIn)
        grid.Insert(nc, nrow, &object);
    object.Release();
}

} // namespace

void CWorldClient::MoveObject(CMapObject& object, const Vector3& position) {
    // A copy being read before it enters the world is filed when it enters.
    if (FindObject(object.GetKey()) != &object) {
        object.SetLocalPosition(position);
        return;
    }
    MoveInGrid(grid_, object, position);
}

void CWorldClient::MoveObjectInSecondGrid(CMapObject& object, const Vector3& position) {
    MoveInGrid(secondGrid_, object, position);
}

void CWorldClient::ClearWorld() {
    DropObjectEntries();
    secondGrid_.Clear();
    grid_.Clear();
    bridges_.Clear();
    dynamic_.clear();
    dynamicIndex_.clear();
    selection_.clear();
    for (CMapObject* hero : heroes_)
        hero->Release();
    heroes_.clear();
    for (auto it = objects_.begin(); it != objects_.end();) {
        // Only keys from 1 up are removed: of the keys -3, 0 and 5, only 5 goes. The others stay
        // in objects_.
        if (it->first >= 1) {
            CMapObject* object = it->second;
            // erase gives the next place before the object is released, so the walk does not
            // depend on the removed entry.
            it = objects_.erase(it);
            object->Release();
        } else {
            ++it;
        }
    }
    if (player_)
        player_->ClearTables();
    if (CFigureLoader* loader = graphics_.GetFigureLoader())
        loader->ClearCache();
}

void CWorldClient::ClearTransients() {
    // The markers are switched off but keep their number, so the size test in RefreshExitMarkers
    // still passes.
    exitMarkers_.assign(exitMarkers_.size(), false);
    secondGrid_.Clear();
    if (flock_)
        flock_->Reset();
}

// Takes no reference: the object must stay alive while it is listed, and RemoveObject takes it off
// by key. False for a null or a key already listed.
bool CWorldClient::AddDynamicObject(CMapObject* object) {
    if (!object || dynamicIndex_.count(object->GetKey()))
        return false;
    dynamic_.push_back(object);
    dynamicIndex_[object->GetKey()] = std::prev(dynamic_.end());
    return true;
}

// ---- selection ----

void CWorldClient::SelectObject(CMapObject* object) {
    if (!object)
        return;
    if (object->GetFlags() & kFlagBoundsStale)
        object->ComputeBounds();
    // The two flags record what has been switched on, so selecting an object again does not start
    // its highlight or mark a second time.
    if (!(object->GetFlags() & kFlagSelected)) {
        CObject3DSpecific* half = object->GetHalf();
        // A hovered object is lit already.
        if (!(object->GetFlags() & kFlagHighlighted)) {
            object->SetFlags(object->GetFlags() | kFlagHighlighted);
            if (half)
                half->SetHighlight(true);
        }
        object->SetFlags(object->GetFlags() | kFlagSelected);
        if (half)
            half->SetSelectionMark(true);
    }
    // The selection holds keys, not pointers. An object that leaves the world leaves a key that
    // FindObject no longer resolves, and the loop in DeselectObject passes over it.
    const std::int32_t key = object->GetKey();
    if (std::find(selection_.begin(), selection_.end(), key) == selection_.end())
        selection_.push_back(key);
}

// Null clears the whole selection. An object that is not in the selection is left alone, flags
// included.
void CWorldClient::DeselectObject(CMapObject* object) {
    auto unmark = [](CMapObject& o) {
        if (!(o.GetFlags() & kFlagSelected))
            return;
        // Takes the highlight away along with the selection, even if the object was already lit by
        // hovering before it was selected.
        o.SetFlags(o.GetFlags() & ~(kFlagSelected | kFlagHighlighted));
        if (CObject3DSpecific* half = o.GetHalf())
            half->ClearSelectionLook();
    };
    if (object) {
        auto at = std::find(selection_.begin(), selection_.end(), object->GetKey());
        if (at == selection_.end())
            return;
        selection_.erase(at);
        unmark(*object);
        return;
    }
    for (std::int32_t key : selection_)
        if (CMapObject* o = FindObject(key))
            unmark(*o);
    selection_.clear();
}

// ---- picking ----

int CWorldClient::RecordPickRect(CMapObject& object, std::vector<PickRecord>& records) {
    if (!(object.GetFlags() & kFlagHasRect) || (object.GetFlags() & kFlagNoPick))
        return 0;
    records.push_back({object.GetClassCode(), object.GetKey(), object.GetScreenRect()});
    return 1;
}

float CWorldClient::DepthOf(CMapObject& object) const {
    Matrix4 view = pickView_;
    if (!hasPickView_) {
        // Picks come between frames: the last frame's view when the library holds none.
        CD3DVisualizator* device = ::GetRenderDevice();
        CDXTransformLibrary* library = device ? device->GetTransformLibrary() : nullptr;
        if (library && library->GetDepth(kStackView) > 0)
            view = library->TopMatrix(kStackView);
        else if (hasFrameView_)
            view = frameView_;
    }
    const Vector3 p = object.GetPosition();
    // The third row of the view matrix gives the distance along the view direction. With a row of
    // (0, 0, 1, 10), a point at z = 5 has depth 15.
    return view(2, 0) * p.x + view(2, 1) * p.y + view(2, 2) * p.z + view(2, 3);
}

// Gathers the recorded rectangles under the point, tests each object more closely, sorts the hits
// and returns the first. The sorted list and the cursor stay behind for ContinuePick.
CMapObject* CWorldClient::Pick(int x, int y, bool byParts) {
    pickCandidates_.clear();
    pickCursor_ = 0;
    for (const PickRecord& record : pickRecords_) {
        const ScreenRect& r = record.rect;
        // The left and top edges belong to the rectangle, the right and bottom ones do not: from
        // 10 to 20 it covers 10 through 19, so rectangles side by side do not share a pixel.
        if (!(x >= r.left && x < r.right && y >= r.top && y < r.bottom))
            continue;
        CMapObject* object = FindObject(record.key);
        if (!object || !(object->GetFlags() & kFlagHasRect))
            continue;
        bool hit = false;
        CObject3DSpecific* half = object->GetHalf();
        const Vector3 point{static_cast<float>(x), static_cast<float>(y), 0.0f};
        // An object without a client half cannot be tested by parts and counts as a miss; in the
        // looser test its rectangle alone is enough.
        if (byParts)
            hit = half ? half->HitTestPointParts(point) != 0 : false;
        else
            hit = half ? half->HitTestPoint(point) != 0 : true;
        if (hit)
            pickCandidates_.push_back(record);
    }
    // Gone objects cannot be ordered: they leave before the sort.
    struct Keyed {
        bool dead;
        float depth;
        PickRecord record;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(pickCandidates_.size());
    for (const PickRecord& record : pickCandidates_)
        if (CMapObject* object = FindObject(record.key)) {
            float depth = DepthOf(*object);
            // NaN would break the order that the sort needs, so such a depth counts as farthest
            // away.
            if (!std::isfinite(depth))
                depth = std::numeric_limits<float>::max();
            keyed.push_back({object->IsDead(), depth, record});
        }
    // The living come before the dead, then the nearer before the farther: living at 30, dead at 5
    // and living at 12 come out as 12, 30, dead. Equal ones keep the order in which they were
    // recorded.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.dead != b.dead)
            return !a.dead;
        return a.depth < b.depth;
    });
    pickCandidates_.clear();
    for (const Keyed& k : keyed)
        pickCandidates_.push_back(k.record);
    return ContinuePick(false);
}

CMapObject* CWorldClient::ContinuePick(bool wantUnit) {
    // The cursor stays on the object that is returned. After a first hit that is not a unit,
    // PickUnit's second call tests that candidate again, passes it and goes on down the sorted
    // list.
    for (; pickCursor_ < pickCandidates_.size(); ++pickCursor_) {
        CMapObject* object = FindObject(pickCandidates_[pickCursor_].key);
        if (object && (!wantUnit || IsUnit(object))) {
            return object;
        }
    }
    return nullptr;
}

CMapObject* CWorldClient::PickByBounds(int x, int y) {
    return Pick(x, y, false);
}

CMapObject* CWorldClient::PickByParts(int x, int y) {
    return Pick(x, y, true);
}

CMapObject* CWorldClient::PickUnit(int x, int y) {
    CMapObject* found = PickByParts(x, y);
    if (found && IsUnit(found))
        return found;
    return ContinuePick(true);
}

CMapObject* CWorldClient::PickUnitWide(int x, int y) {
    if (CMapObject* unit = PickUnit(x, y))
        return unit;
    // Only when no unit is hit by its parts does the looser test run. It builds the candidates
    // afresh, so the cursor starts again at the front.
    CMapObject* found = PickByBounds(x, y);
    if (found && IsUnit(found))
        return found;
    return ContinuePick(true);
}

void CWorldClient::CollectObjectsInRect(const ScreenRect& rect, std::vector<CMapObject*>& out) {
    for (const PickRecord& record : pickRecords_) {
        CMapObject* object = FindObject(record.key);
        if (!object)
            continue;
        // Tests the parts, not the recorded rectangle, so an object without a client half is left
        // out. Hits are appended to whatever out already holds.
        CObject3DSpecific* half = object->GetHalf();
        if (half && half->HitTestRectParts(rect))
            out.push_back(object);
    }
}

// ---- quest variables ----

const CNamedVariables* CWorldClient::PartyVariables() const {
    return hooks_.partyVariables ? hooks_.partyVariables() : nullptr;
}

std::string CWorldClient::ZoneName() const {
    return hooks_.getZoneName ? hooks_.getZoneName() : std::string();
}

std::string CWorldClient::MakeQuestKey(const std::string& name) const {
    // Zone "abc" and name "door" give "q.abc.door"; OnQuestVariable takes such a key apart again.
    return "q." + ZoneName() + "." + name;
}

void CWorldClient::ApplyQuestStates() {
    const CNamedVariables* variables = PartyVariables();
    for (const auto& entry : objects_) {
        CMapObject* object = entry.second;
        if (object->GetScriptName().empty())
            continue;
        // Without party variables each named object is switched with 0, so no earlier state is
        // left over.
        float value = 0.0f;
        if (variables)
            value = variables->Get(MakeQuestKey(object->GetScriptName()));
        object->ApplyLightSwitch(value);
    }
}

void CWorldClient::OnQuestVariable(const std::string& name, float value) {
    std::string shortName = name;
    // Drops everything up to the second dot: "q.abc.door" becomes "door", while a name with fewer
    // than two dots stays whole.
    const std::size_t first = name.find('.');
    if (first != std::string::npos) {
        const std::size_t second = name.find('.', first + 1);
        if (second != std::string::npos)
            shortName = name.substr(second + 1);
    }
    for (const auto& entry : objects_)
        if (entry.second->GetScriptName() == shortName)
            entry.second->ApplyLightSwitch(value);
    // Only the value 2 on a name without dots goes on to the flock. The light switches above have
    // had the value in any case.
    if (value != 2.0f || shortName.find('.') != std::string::npos)
        return;
    // The hook has the first say and the effects are the fallback. The flock is kept, so later
    // calls reset and attach the same one.
    if (!flock_ && hooks_.makeFlock)
        flock_ = hooks_.makeFlock();
    if (!flock_ && effects_)
        flock_ = effects_->MakeFlock();
    if (!flock_)
        return;
    flock_->Reset();
    if (player_ && !player_->GetParty().GetHeroes().empty())
        flock_->Attach(player_->GetParty().GetHeroes().front().unitId);
}

// ---- exit areas and party units ----

bool CWorldClient::FindExitArea(float x, float y, int* index) const {
    // The first area in the list that contains the point wins, so the order decides where areas
    // overlap. The index is written only when one is found.
    for (std::size_t i = 0; i < exitAreas_.size(); ++i) {
        const CMapArea& area = exitAreas_[i];
        if (area.name == "none" || !area.Contains(x, y))
            continue;
        if (index)
            *index = static_cast<int>(i);
        return true;
    }
    return false;
}

bool CWorldClient::GetExitAreaCentre(int index, float& x, float& y) const {
    if (index < 0 || static_cast<std::size_t>(index) >= exitAreas_.size())
        return false;
    const CMapArea& a = exitAreas_[static_cast<std::size_t>(index)];
    // Elements 0 and 2 bound the area in x, 1 and 3 in y: {10, 20, 30, 60} has its centre at (20,
    // 40).
    x = (a.area[0] + a.area[2]) / 2.0f;
    y = (a.area[1] + a.area[3]) / 2.0f;
    return true;
}

namespace {

bool IsNoneName(const std::string& name) {
    if (name.size() != 4)
        return false;
    static const char kNone[] = "none";
    // tolower is undefined for negative values other than EOF, so each character is first made
    // unsigned.
    for (std::size_t i = 0; i < 4; ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != kNone[i])
            return false;
    return true;
}

} // namespace

void CWorldClient::BuildExitMarkers() {
    // Sized to match the areas before RefreshExitMarkers runs, as that returns at once when the
    // numbers differ.
    exitMarkers_.assign(exitAreas_.size(), false);
    exitMarkerStates_.assign(exitAreas_.size(), 0);
    for (std::size_t i = 0; i < exitAreas_.size(); ++i)
        exitMarkers_[i] = !IsNoneName(exitAreas_[i].name);
    RefreshExitMarkers();
    if (effects_)
        effects_->SetExitAreas(exitAreas_, exitMarkers_, exitMarkerStates_);
}

void CWorldClient::RefreshExitMarkers() {
    if (exitMarkers_.size() != exitAreas_.size())
        return;
    const CNamedVariables* variables = PartyVariables();
    exitMarkerStates_.assign(exitAreas_.size(), 0);
    for (std::size_t i = 0; i < exitAreas_.size(); ++i) {
        if (!exitMarkers_[i])
            continue;
        float v = 0.0f;
        if (variables)
            v = variables->Get("z." + exitAreas_[i].name);
        // The state is 1 only when the variable is exactly 1. An area named "gate" reads "z.gate".
        exitMarkerStates_[i] = v == 1.0f ? 1 : 0;
    }
    if (effects_)
        effects_->SetExitAreaStates(exitMarkerStates_);
}

bool CWorldClient::IsPartyInExitArea(const std::vector<std::int32_t>& unitKeys, int area,
                                     std::vector<std::int32_t>& inArea) {
    // Filled even when the answer is false: with three living units and two in the area, it holds
    // those two keys. Dead and missing units do not count either way, but a party with nobody
    // living gets false.
    inArea.clear();
    if (unitKeys.empty())
        return false;
    bool answer = true;
    bool living = false;
    for (std::int32_t key : unitKeys) {
        CMapObject* unit = FindObject(key);
        if (!unit || unit->IsDead())
            continue;
        living = true;
        const Vector3 p = unit->GetPosition();
        // Since FindExitArea returns the first match, a unit where two areas overlap counts only
        // for the earlier one.
        int found = -1;
        if (FindExitArea(p.x, p.y, &found) && found == area)
            inArea.push_back(key);
        else
            answer = false;
    }
    return living && answer;
}

CMapObject* CWorldClient::FindNearestPartyUnit(CMapObject* unit) {
    auto* u = dynamic_cast<CUnit*>(unit);
    if (!u)
        return nullptr;
    // The mask keeps the shift below 32, where it is defined; side 33 shares bit 1 with side 1.
    const std::uint32_t bit = 1u << (static_cast<unsigned>(u->GetSide()) & 31u);
    const Vector3 p = unit->GetPosition();
    CMapObject* best = nullptr;
    float bestDistance = 0.0f;
    for (std::int32_t key : partyUnitKeys_) {
        CMapObject* object = FindObject(key);
        auto* candidate = dynamic_cast<CUnit*>(object);
        if (!candidate || !IsUnit(object) || object->IsDead())
            continue;
        // The masks are the candidate's and the bit is the given unit's side: the party unit must
        // both count that side as an enemy and have it among its targets.
        if (!(candidate->GetEnemySides() & bit) || !(candidate->GetTargetMask() & bit))
            continue;
        const Vector3 q = object->GetPosition();
        // Height is left out, and squared distances are enough to compare. Of two equally near
        // units, the first in partyUnitKeys_ stays.
        const float d = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
        if (!best || d < bestDistance) {
            best = object;
            bestDistance = d;
        }
    }
    return best;
}

// ---- services ----

void CWorldClient::SizeGrids(float width, float height) {
    auto cells = [](float extent) {
        const double r = std::isfinite(extent) ? std::nearbyint(static_cast<double>(extent)) : 0.0;
        // The limit keeps the conversion to int in range for a huge extent. The division drops a
        // partial cell: with cells of 16, an extent of 250 gives 15 columns.
        return r <= 0.0 ? 0 : static_cast<int>(std::min(r, 1.0e6)) / CClientObjectGrid::kCellSize;
    };
    secondGrid_.Resize(1, 1);
    grid_.Resize(1, 1);
    secondGrid_.Resize(cells(width), cells(height));
    grid_.Resize(cells(width), cells(height));
    // CollectObjectsNear takes a size of 0 to mean that there is no map.
    mapWidth_ = std::isfinite(width) && width > 0.0f ? width : 0.0f;
    mapHeight_ = std::isfinite(height) && height > 0.0f ? height : 0.0f;
}

void CWorldClient::CollectObjectsNear(const Vector3& p, float r, std::vector<CMapObject*>& out) {
    // Nothing without a map.
    if (mapWidth_ <= 0.0f || mapHeight_ <= 0.0f || grid_.GetColumns() == 0 || grid_.GetRows() == 0)
        return;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(r))
        return;
    const float w = mapWidth_ - 1.0f;
    const float h = mapHeight_ - 1.0f;
    auto clamp = [](float v, float hi) { return std::max(0.0f, std::min(v, std::max(hi, 0.0f))); };
    // The cells are the grid's; a map a little wider than the grid does not
    // reach past its last column.
    auto cellOf = [](float v, int count) { return std::min(static_cast<int>(v) >> 4, count - 1); };
    // The square around the circle is turned into a range of cells: x = 40 with radius 10 covers
    // 30 to 50, which is columns 1 to 3. At the edges it is clamped to the map and the grid.
    const int c0 = cellOf(clamp(p.x - r, w), grid_.GetColumns());
    const int c1 = cellOf(clamp(p.x + r, w), grid_.GetColumns());
    const int r0 = cellOf(clamp(p.y - r, h), grid_.GetRows());
    const int r1 = cellOf(clamp(p.y + r, h), grid_.GetRows());
    for (int row = r0; row <= r1; ++row)
        for (int column = c0; column <= c1; ++column)
            for (CMapObject* object : grid_.Cell(column, row)) {
                const Vector3 o = object->GetPosition();
                const Vector3& c = object->GetBoundsCentre();
                const float dx = o.x + c.x - p.x;
                const float dy = o.y + c.y - p.y;
                const Vector3& e = object->GetPositiveExtents();
                // The radius grows by the object's half diagonal on the ground: extents 3 and 4
                // add 5, so with radius 10 an object 14 away is still found.
                const float reach = r + std::sqrt(e.x * e.x + e.y * e.y);
                if (reach * reach >= dx * dx + dy * dy)
                    out.push_back(object);
            }
}

bool CWorldClient::GetTerrainSize(float& width, float& height) const {
    if (!terrain_ || !terrain_->IsLoaded())
        return false;
    width = terrain_->GetMapWidth();
    height = terrain_->GetMapHeight();
    return true;
}

namespace {

CameraObjectInfo DescribeForCamera(CMapObject& object) {
    // Copies plain values, so the camera keeps no pointer to an object that may leave the world.
    CameraObjectInfo info;
    info.key = object.GetKey();
    info.position = object.GetPosition();
    info.orientation = object.GetLocalOrientation();
    info.boundingOffset = object.GetBoundsCentre();
    info.boundingSize = object.GetPositiveExtents();
    return info;
}

} // namespace

void CWorldClient::CollectCameraObjects(const Vector3& point, float radius,
                                        std::vector<CameraObjectInfo>& out) {
    std::vector<CMapObject*> near;
    CollectObjectsNear(point, radius, near);
    for (CMapObject* object : near)
        out.push_back(DescribeForCamera(*object));
}

bool CWorldClient::FindCameraObject(std::int32_t key, CameraObjectInfo& out) const {
    CMapObject* object = FindObject(key);
    if (!object)
        return false;
    out = DescribeForCamera(*object);
    return true;
}

IMusicWorld& CWorldClient::GetMusicWorld() {
    return *sound_;
}

voices::IVoiceWorld& CWorldClient::GetVoiceWorld() {
    return *sound_;
}

void CWorldClient::PlayTrack(const std::string& track) {
    if (music_)
        music_->PlayOnce(track);
}

const SoundEntry* CWorldClient::SayUnitEvent(std::int32_t unitKey, std::uint32_t event) {
    auto* unit = dynamic_cast<CUnit*>(FindObject(unitKey));
    return unit ? voices::SayUnitEvent(unit, event, GetVoiceWorld()) : nullptr;
}

const SoundEntry* CWorldClient::SayUnitPhrase(std::int32_t unitKey, const std::string& phrase, bool blocking) {
    auto* unit = dynamic_cast<CUnit*>(FindObject(unitKey));
    return unit ? voices::SayUnitPhrase(unit, phrase, blocking) : nullptr;
}

int CWorldClient::GetVoiceConditions(CMapObject* unit) {
    auto* u = dynamic_cast<CUnit*>(unit);
    // Something that is not a unit passes -1, which matches no posture and sets none of the low
    // four bits.
    return static_cast<int>(GetSituationMask(u ? u->GetRequestedPosture() : -1));
}

std::uint32_t CWorldClient::GetSituationMask(int requestedPosture) const {
    // Posture and terrain set may add no bit, while time of day, sky and precipitation add one
    // each. Posture 1, "ennsk", night, skyMode_ 1 and precipitation_ 2 make 0x04 + 0x20 + 0x100 +
    // 0x400 + 0x1000 = 0x1524.
    std::uint32_t mask = 0;
    switch (requestedPosture) {
    case 0:
        mask |= 0x08;
        break;
    case 1:
        mask |= 0x04;
        break;
    case 2:
        mask |= 0x02;
        break;
    case 3:
        mask |= 0x01;
        break;
    default:
        break;
    }
    if (terrainSet_ == "tolvar")
        mask |= 0x10;
    else if (terrainSet_ == "ennsk")
        mask |= 0x20;
    else if (terrainSet_ == "dravholm")
        mask |= 0x40;
    mask |= IsNight() ? 0x100 : 0x80;
    mask |= skyMode_ == 1 ? 0x400 : 0x200;
    mask |= precipitation_ == 1 ? 0x800 : precipitation_ == 2 ? 0x1000 : 0x2000;
    return mask;
}

int CWorldClient::RevealFootprints(const Vector3& point, float factor) {
    return prints_ ? prints_->RevealFootprints(point.x, point.y, factor) : 0;
}

int CWorldClient::DropDisabledShadows() {
    int dropped = 0;
    for (const auto& entry : objects_) {
        auto* half = dynamic_cast<CObject3DClientSpecific*>(entry.second->GetHalf());
        if (half && !half->ShadowEnabled()) {
            // Counts only halves that had a shadow texture or mesh to lose; the clearing below is
            // done for the others too.
            dropped += half->GetShadowTexture() || half->GetShadowMesh() ? 1 : 0;
            half->ClearShadow();
        }
    }
    return dropped;
}

CUnitClientSpecific* CWorldClient::UnitClientHalf(CMapObject* object) {
    // The null and class tests come before the cast, so callers may pass any object, or none, and
    // get null when there is no client half.
    auto* unit = object && IsUnit(object) ? dynamic_cast<CUnit*>(object) : nullptr;
    return unit ? dynamic_cast<CUnitClientSpecific*>(unit->GetHalf()) : nullptr;
}

int CWorldClient::LoadUnitMouthTextures() {
    int loaded = 0;
    for (const auto& entry : objects_)
        if (CUnitClientSpecific* half = UnitClientHalf(entry.second))
            loaded += half->LoadMouthTexture() ? 1 : 0;
    return loaded;
}

void CWorldClient::SetPrintsDatabase(const CPrintsDatabase* database) {
    // Stored even before the prints exist, because Init hands it to them when it makes them. Only
    // the pointer is kept, so the database must outlive its use here.
    printsDatabase_ = database;
    if (prints_)
        prints_->SetDatabase(database);
}

CWorldClient& GetClientWorld() {
    // Never destroyed at exit: shutdown takes it down in its place.
    static CWorldClient* world = new CWorldClient();
    // The world comes back constructed but not started; the caller still has to run Init.
    return *world;
}
