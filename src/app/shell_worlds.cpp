#include "app/shell_worlds.h"

#include "app/app_facade.h"

#include "models/figure_manager.h"
#include "platform/data_files.h"

#include <cstdio>

#include "app/game_flow.h"
#include "app/net_game.h"
#include "app/shell.h"
#include "app/shell_lobby.h"
#include "app/shell_sound.h"
#include "app/world_reports.h"
#include "foundation/error_report.h"
#include "foundation/text_manager.h"
#include "models/figure_manager.h"
#include "players/party.h"
#include "players/player.h"
#include "render/camera.h"
#include "render/d3d_visualizator.h"
#include "render/dx_direct3d_device.h"
#include "services/settings.h"
#include "sound/sound_manager.h"
#include "spells/spell_effects.h"
#include "spells/spell_works.h"
#include "spells/world_loot.h"
#include "units/map_item_factory.h"
#include "units/unit_sounds.h"
#include "units/units_database.h"
#include "world/world_client.h"
#include "world/world_client_graphics.h"
#include "world/world_effects.h"
#include "world/world_map_list.h"
#include "world/world_players.h"
#include "world/world_script_runner.h"
#include "world/world_server.h"

void CShellWorlds::SetCamera(bool attached) {
    cameraAttached_ = attached;
    GetCamera().SetWorld(attached ? this : nullptr);
}

bool CShellWorlds::GetTerrainSize(float& width, float& height) {
    return GetClientWorld().GetTerrainSize(width, height);
}

float CShellWorlds::GetSurfaceHeight(float x, float y) {
    return GetClientWorld().GetSurfaceHeightOverBridges(x, y);
}

void CShellWorlds::CollectObjectsNear(const Vector3& point, float radius,
                                      std::vector<CameraObjectInfo>& out) {
    GetClientWorld().CollectCameraObjects(point, radius, out);
}

bool CShellWorlds::FindObject(std::int32_t key, CameraObjectInfo& out) {
    return GetClientWorld().FindCameraObject(key, out);
}

std::string CShellWorlds::GetWorkPath() {
    return GetSettings().workPath;
}

CUnitPrototypeSource& GetClientUnitPrototypes() {
    static CUnitPrototypeSource* prototypes = new CUnitPrototypeSource(GetUnitsDatabase());
    return *prototypes;
}

void CShellWorlds::ClientInit() {
    CWorldClient& world = GetClientWorld();
    WorldClientHooks hooks;
    hooks.requestMainMenu = [this] { mainMenuRequested_ = true; };
    hooks.zoneMapLoaded = [] {
        if (CGameFlow* flow = GetAppGameFlow().GetFlow())
            flow->OnZoneMapLoaded();
    };
    // The server's answer to a zone change: the flow goes there between ticks.
    hooks.zoneChange = [](const std::string& zone, std::int32_t entry) {
        if (CGameFlow* flow = GetAppGameFlow().GetFlow())
            flow->FollowZoneChange(zone, entry);
    };
    hooks.muteSounds = [] {
        CSoundManager& sounds = GetProgramSoundManager();
        sounds.SetSfxVolume(0);
        sounds.SetSpeechVolume(0);
        sounds.StopAll(true);
    };
    hooks.zoneReverb = [](bool dungeon) { SetZoneReverb(dungeon); };
    hooks.restoreVolumes = [](int sfx, int speech, int stream) {
        CSoundManager& sounds = GetProgramSoundManager();
        sounds.SetSfxVolume(sfx);
        sounds.SetSpeechVolume(speech);
        sounds.SetStreamVolume(stream);
    };
    hooks.showMessage = [](const std::string& text) { DebugTrace("%s", text.c_str()); };
    hooks.ensureZone = [](const std::string& map, const std::string& objects) {
        GetServerWorld().EnsureZone(map, objects);
    };
    hooks.staticObjects = []() -> CMemoryStream* { return &GetServerWorld().GetStaticObjectDescription(); };
    hooks.isNetworkGame = [this] { return IsNetworkGame(); };
    hooks.setUnitSpeaking = [](std::int32_t key, bool speaking) {
        GetServerWorld().QueueUnitSpeaking(key, speaking);
    };
    // The zone is the local party's: its island picks the terrain set, the
    // lights and the music, and it prefixes the quest keys.
    hooks.getZoneName = [] { return GetShellClientFacade().GetZoneName(); };
    // The local party's variables light the quest objects and tint the
    // exits the party has opened.
    hooks.partyVariables = []() -> const CNamedVariables* {
        CPlayer* player = GetClientWorld().GetLocalPlayer();
        return player ? &player->GetParty().GetVariables() : nullptr;
    };
    world.SetHooks(hooks);
    // The client's objects play through the program's sound manager, which
    // stays silent unless the start-up opened it.
    InstallSoundManager(&GetProgramSoundManager());
    // Its music system reads "music.reg" and drives the sound manager's stream.
    world.SetMusicStream(GetProgramMusicStream());
    world.SetPrototypes(&GetClientUnitPrototypes());
    world.Init();
    OnSoundZoneLoad(false);
}

namespace {

// The scripts' movies play full screen through the program's movie player,
// their camera paths on the program's camera in client time.
class CAppScriptPresentation : public IScriptPresentation {
public:
    bool CanPlayMovie() override { return GetClientGraphics().IsStarted(); }
    void PlayMovie(const std::string& file) override {
        const std::string path = GetSettings().cdRomPath + "Movies\\" + file;
        PlayOneMovie(path.c_str(), 0, true, true, true, true, true);
    }
    void PlayCamera(const std::string& path) override {
        CCamera& camera = GetCamera();
        const float now = static_cast<float>(GetShellWorlds().GetClientTickCounter());
        if (!camera.LoadPath(path, 0) || !camera.BeginPathPlayback(now))
            DebugTrace("The script's camera path \"%s\" could not be played.\n", path.c_str());
    }
    bool IsCameraPlaying() override { return (GetCamera().GetFlags() & CCamera::kFlagPlaying) != 0; }
    void SetBackgroundColour(std::uint32_t colour) override {
        if (CD3DVisualizator* device = GetRenderDevice())
            device->SetClearColor(colour);
    }
};

} // namespace

CUnitPrototypeSource& GetServerUnitPrototypes() {
    static CUnitPrototypeSource* prototypes = new CUnitPrototypeSource(GetUnitsDatabase());
    return *prototypes;
}

void CShellWorlds::ServerCreate() {
    // The server world's map objects come from the program's units database
    // and are equipped with items of the world's own item manager.
    CWorldServer& world = GetServerWorld();
    static CMapItemFactory items(*world.GetItemManager());
    WorldServerLinks links = world.GetLinks();
    // The players outlive every creation of the world.
    static CWorldServerPlayers* players = new CWorldServerPlayers(world);
    links.players = players;
    // In a hosted network game only the session's leader pauses, and the
    // session tells everyone.
    players->SetLobbySessions(&GetLobbySessions());
    links.prototypes = &GetServerUnitPrototypes();
    links.items = &items;
    // Looting goes through the world's loot collector.
    static CWorldLootCollector loot(world);
    links.loot = &loot;
    // Applied spells become spell objects over the world.
    static CSpellWorks spells(world);
    links.spells = &spells;
    // The world's map and console programs run over the world.
    static CWorldScriptRunner scripts(world);
    // A hosted network game keeps the campaign variables in its session.
    scripts.SetSessions(&GetLobbySessions());
    // Movies and camera paths play through the program's display and camera.
    static CAppScriptPresentation presentation;
    scripts.SetPresentation(&presentation);
    links.scripts = &scripts;
    // The zone's light, sound and particle sources and the weather's
    // tornadoes are the world's replicated effects.
    static CSpellWorldEffects effects(world);
    effects.Init();
    links.sourceEffects = &effects;
    links.weather = &effects;
    // Spell objects make their missiles, bolts, walls, lights and sounds
    // through the same manager.
    spells.GetSpellWorld().SetEffectMaker(&effects);
    // The figures the zone's objects are made with: the pack the client draws
    // from. Without it the world keeps its own empty manager, and records that
    // name a model are refused.
    // A world made again lets go of its old objects before the old pack goes.
    std::unique_ptr<CFigureManager> figures;
    const std::string figurePack = GetSettings().resourcesPath + "figures.res";
    if (DataFileExists(figurePack)) {
        figures = std::make_unique<CFigureManager>();
        figures->CBaseManager::Init();
        figures->OpenResource(figurePack.c_str());
    }
    links.figures = figures.get();
    world.SetLinks(links);
    world.Create();
    serverFigures_ = std::move(figures);
    // Saves and loads go through the game flow, over the players' game data.
    GetAppGameFlow().Start(world, players->GetGameData(), GetWorldMapList(), PlatformSaveFiles());
    GetAppGameFlow().SetMainMenuRequest([this](const std::string&) { mainMenuRequested_ = true; });
    // A lost host is then reported once, as for the minimal join.
    GetAppGameFlow().SetRemoteConnectedHook([this] { connected_ = true; });
    if (world.GetMapObjectManager() && world.GetLinks().items)
        std::fprintf(stderr, "Morvaith: server world: map objects from the units database, items from its "
                             "item manager.\n");
}

void CShellWorlds::ServerDestroy() {
    GetAppGameFlow().Stop();
    GetNetGame().Leave(GetClientWorld());
    GetServerWorld().Destroy();
    serverFigures_.reset();
}

bool CShellWorlds::NewZone(const std::string& map, const std::string& mapObjects) {
    startMap_ = map;
    return GetServerWorld().NewZone(map.c_str(), mapObjects.c_str(), nullptr, true) == 1;
}

void CShellWorlds::StartCommandLineZone() {
    CWorldServer& world = GetServerWorld();
    world.SetMode(1);
    world.SetZoneType(kZoneCommandLine);
    world.SetZoneValid(true);
    // The new game's party preset, which the local player logs in with.
    GetAppGameFlow().StartCommandLineGame(startMap_);
    // The local player joins the zone through the server world's own link factory.
    if (GetClientWorld().IsStarted() && world.GetLocalLinkFactory()) {
        GetClientWorld().ConnectLocal(*world.GetLocalLinkFactory());
        connected_ = true;
    }
}

int CShellWorlds::ServerSegment() {
    const int result = GetServerWorld().Segment();
    WriteDueWorldReports(GetServerWorld());
    return result;
}

void CShellWorlds::AttachDisplay(CDXDirectDraw* display) {
    GetClientWorld().InitGraphics(dynamic_cast<CDXDirect3DDevice*>(display));
    // The sound manager lists the names its packs hold.
    GetUnitsDatabase().LoadUnitSounds(GetProgramSampleLister());
}

void CShellWorlds::LoadWorldMapList() {
    // The client world's text manager holds both packs once it has started.
    if (CTextManager* own = GetClientWorld().GetTextManager()) {
        GetWorldMapList().Load(*own);
        return;
    }
    CTextManager texts;
    std::string error;
    const CSettings& settings = GetSettings();
    for (const char* pack : {"texts.res", "textsLmp.res"})
        if (!texts.TryAddPack((settings.resourcesPath + pack).c_str(), &error))
            DebugTrace("CShellWorlds::LoadWorldMapList().\n%s\n", error.c_str());
    GetWorldMapList().Load(texts);
}

void CShellWorlds::ClientDone() {
    GetNetGame().Leave(GetClientWorld());
    scene_.Clear();
    mainMenuShown_ = false;
    menuHoldsCamera_ = false;
    mainMenuRequested_ = false;
    connected_ = false;
    zoneView_.Forget();
    GetClientWorld().Done();
}

int CShellWorlds::ClientSegment() {
    // A joined game connects the client world to its host once accepted.
    const bool linked = GetNetGame().IsLinked();
    GetNetGame().ClientTick(GetClientWorld());
    if (!linked && GetNetGame().IsLinked())
        connected_ = true;
    GetShellClientFacade().UpdateDebugDisplays();
    const int result = GetClientWorld().Segment();
    OnSoundClientTick(GetClientWorld().GetTicksSinceMapLoad(), CWorldClient::kVolumeTick);
    return result;
}

int CShellWorlds::GetClientTickCounter() {
    return GetClientWorld().GetTickCount();
}

void CShellWorlds::SetInterpolationFactor(float factor) {
    GetClientWorld().SetInterpolationFactor(factor);
}

bool CShellWorlds::HasServerTick() {
    return GetClientWorld().HasServerTick();
}

bool CShellWorlds::IsNetworked() {
    return GetClientWorld().IsNetworked();
}

int CShellWorlds::GetBufferedServerTicks() {
    return GetClientWorld().CountServerTicks();
}

bool CShellWorlds::IsServerLinkLost() {
    // Reported once per connection: the main loop then asks for the menu.
    if (!connected_ || !GetClientWorld().IsConnectionLost())
        return false;
    connected_ = false;
    return true;
}

bool CShellWorlds::IsClientPaused() {
    return GetClientWorld().IsPaused();
}

void CShellWorlds::NetworkTick() {
    ::NetworkTick();
    if (CGameFlow* flow = GetAppGameFlow().GetFlow())
        flow->UpdateMultiplayerGate();
}

void CShellWorlds::GameFlowUpdate() {
    if (mainMenuRequested_) {
        mainMenuRequested_ = false;
        ShowMainMenu();
    }
    GetAppGameFlow().Update();
}

bool CShellWorlds::IsNetworkGame() {
    CGameFlow* flow = GetAppGameFlow().GetFlow();
    return flow && flow->IsNetworkGame();
}

void CShellWorlds::ResetClientSession() {
    // The connection of a network game was lost: the player hears of it.
    GetAppGameFlow().ReportLostConnection();
    if (CGameFlow* flow = GetAppGameFlow().GetFlow())
        flow->ResetClientSession();
}

void CShellWorlds::QuitNetworkGame() {
    mainMenuRequested_ = true;
    if (CGameFlow* flow = GetAppGameFlow().GetFlow())
        flow->QuitNetworkGame();
}

void CShellWorlds::StartNewGame() {
    GetAppGameFlow().RequestNewGame();
}

void CShellWorlds::ShowMainMenu() {
    PlayMenuCameraPath(kMainMenuCameraPath);
    mainMenuShown_ = true;
    if (GetClientGraphics().IsStarted())
        scene_.Show(GetClientGraphics());
}

void CShellWorlds::PlayMenuCameraPath(const std::string& name) {
    // The menu shows the path's first view and keeps the camera there.
    CCamera& camera = GetCamera();
    menuHoldsCamera_ = camera.LoadPath(name, 0) && camera.GoToPathStart();
    if (menuHoldsCamera_)
        camera.SetHeld(true);
    else
        DebugTrace("CShellWorlds::ShowMainMenu().\nNo camera path \"%s\".\n", name.c_str());
}

void CShellWorlds::OnScreenSwitch(int screen) {
    // 0 asks for no change.
    if (screen == 0 || screen == kMainMenuScreen || !mainMenuShown_)
        return;
    mainMenuShown_ = false;
    scene_.Clear();
    if (menuHoldsCamera_)
        GetCamera().SetHeld(false);
    menuHoldsCamera_ = false;
}

void CShellWorlds::Draw() {
    if (mainMenuShown_ && cameraAttached_ && scene_.IsShown()) {
        // The menu's scene stands on the shell's background; the main-menu
        // zone the client world holds meanwhile has set its sky's colour.
        if (CD3DVisualizator* device = GetRenderDevice()) {
            device->SetClearColor(kBackground);
            device->Clear();
        }
        scene_.Draw(GetClientGraphics());
        return;
    }
    if (cameraAttached_ && GetRenderDevice())
        zoneView_.Draw(GetClientWorld(), GetCamera(), *GetRenderDevice());
}

int CShellWorlds::LoadMapScript(const std::string& path, std::string* error, int* line) {
    if (mapScript_.LoadFile(path))
        return 1;
    *error = mapScript_.GetLastError().text;
    *line = mapScript_.GetLastError().line;
    return 0;
}

CShellWorlds& GetShellWorlds() {
    static CShellWorlds* worlds = new CShellWorlds();
    return *worlds;
}
