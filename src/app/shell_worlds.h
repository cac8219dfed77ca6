// The worlds as far as the game has them: the server world (created at
// start-up and ticked every server tick, still without zones), no map and no
// network yet, but the client world's graphics (client_graphics.h) run at the
// client world's moments, the game flow's one request so far (the main menu)
// shows the first view of "MainMenu.cam" with the menu scene in front of it,
// and the client world's drawing draws that scene.
#pragma once

#include <cstdint>
#include <memory>

#include "ai/rules_config.h"
#include "app/menu_scene.h"
#include "app/shell_services.h"
#include "app/zone_view.h"
#include "models/figure_manager.h"
#include "net/net_session.h"
#include "render/camera.h"
#include "script/script.h"
#include "units/unit_prototype_source.h"

class CShellWorlds : public IShellWorlds, public CCameraWorld {
public:
    static constexpr const char* kMainMenuCameraPath = "MainMenu.cam";
    // The server's screen id of the main menu.
    static constexpr int kMainMenuScreen = 2;
    // The frame's colour behind the console and the main menu's scene.
    static constexpr std::uint32_t kBackground = 0xFF101820;

    bool IsPresent() override { return true; }
    void SetApplicationPath() override {}
    void LoadRulesConfig(const std::string& path) override { GetRulesConfig().Load(path); }
    void ClientInit() override;
    void ServerCreate() override;
    // The camera sees the client world: no terrain and no objects yet.
    void SetCamera(bool attached) override;
    // Also counts the unit step samples of the sound packs.
    void AttachDisplay(CDXDirectDraw* display) override;
    // Reads the campaign map lists from "texts.res" and "textsLmp.res"; the
    // client world's text manager will serve them once it exists.
    void LoadWorldMapList() override;
    void ServerDestroy() override;
    void ClientDone() override;
    // The command line's start map and object file, loaded on the server
    // world (an absolute path is allowed here only); false when a file is missing.
    bool NewZone(const std::string& map, const std::string& mapObjects) override;
    // World mode 1, zone type 7.
    void StartCommandLineZone() override;
    // Compiles the start map's script file into the map program.
    int LoadMapScript(const std::string& path, std::string* error, int* line) override;

    // The network sessions' tick (none run until hosting or joining makes them).
    // The sessions' tick, then the gate of the multiplayer zone follows them.
    void NetworkTick() override;
    int ServerSegment() override;
    int ClientSegment() override;
    // The main loop's questions go to the client world.
    bool HasServerTick() override;
    bool IsNetworked() override;
    int GetBufferedServerTicks() override;
    bool IsServerLinkLost() override;
    int GetClientTickCounter() override;
    bool IsClientPaused() override;
    void SetInterpolationFactor(float factor) override;

    // The main menu's scene when asked for, then the game flow's saves,
    // loads and its one pending request.
    void GameFlowUpdate() override;
    // The game flow's: a client session logged in to a host.
    bool IsNetworkGame() override;
    void ResetClientSession() override;
    // The game flow's sessions go and its main-menu request (1) is left;
    // the menu's scene shows with it.
    void QuitNetworkGame() override;
    void StartNewGame() override;

    // CCameraWorld: the client world's map, surface and objects.
    bool GetTerrainSize(float& width, float& height) override;
    float GetSurfaceHeight(float x, float y) override;
    void CollectObjectsNear(const Vector3& point, float radius, std::vector<CameraObjectInfo>& out) override;
    bool FindObject(std::int32_t key, CameraObjectInfo& out) override;
    std::string GetWorkPath() override;

    // The client world's part of the frame's 3D pass: the main menu's scene
    // while it is shown, else the loaded zone from the camera.
    void Draw();
    bool IsMainMenuShown() const { return mainMenuShown_; }
    // The server chose a screen. Any but the main menu's ends the menu's
    // scene, so a game started from the menu or joined shows its zone, and
    // lets go of the camera if the menu still holds it.
    void OnScreenSwitch(int screen);
    // The main menu's camera path from its first view, the camera held there
    // (until a screen other than the menu's comes); a missing path is traced.
    void PlayMenuCameraPath(const std::string& name);
    CMenuScene& GetMenuScene() { return scene_; }
    // Held here until the server world owns its programs.
    CScript& GetMapScript() { return mapScript_; }

private:
    // The figure pack the server world makes its objects with, while it exists.
    std::unique_ptr<CFigureManager> serverFigures_;
    void ShowMainMenu();

    CMenuScene scene_;
    CZoneView zoneView_;
    CScript mapScript_;
    bool cameraAttached_ = false;
    bool mainMenuRequested_ = false;
    bool mainMenuShown_ = false;
    bool menuHoldsCamera_ = false;
    bool connected_ = false;
    std::string startMap_;
};

// The game's worlds; installed by InstallGameSystems.
CShellWorlds& GetShellWorlds();
// The units database as the server world's map objects read it; told to
// forget its copies whenever the database is loaded again.
CUnitPrototypeSource& GetServerUnitPrototypes();
