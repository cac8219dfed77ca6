/*
 * Connects the main menu screen to the running program: what the menu asks of its scene is passed
 * on to the client and server worlds, the facades, the render device and the game flow. The flow,
 * music, object manager, render device and weather are looked up afresh on each call, and a null
 * one turns that call into a no-op or a false or null answer. One scene serves every menu screen
 * made here, and it also holds the single menu object wrapper, which must be found before it can
 * be animated.
 */
#include "app/app_main_menu.h"

#include "app/app_facade.h"
#include "app/app_interface.h"
#include "app/game_flow.h"
#include "app/shell_sound.h"
#include "app/shell_worlds.h"
#include "mapobjects/map_object_manager.h"
#include "mapobjects/object3d.h"
#include "models/animation_database.h"
#include "platform/clock.h"
#include "render/d3d_visualizator.h"
#include "render/dx_lock.h"
#include "sound/music_system.h"
#include "sound/sound_manager.h"
#include "world/saved_games.h"
#include "world/world_client.h"
#include "world/world_links.h"
#include "world/world_server.h"

namespace {

// The menu object: a 3D object of the client world that has an animation
// system. Anything else at key 2 is left alone.
class CAppMenuObject : public IMainMenuObject {
public:
    void Bind(CObject3D* object) { object_ = object; }
    void PlayAnimationOfKind(int kind) override {
        // A kind without a record leaves the object's animation as it is.
        if (const AnimationRecord* record = object_->FindAnimationRecordOfKind(kind))
            object_->SetAnimation(record->GetName().c_str());
    }
    void PlayStateAnimation(std::uint32_t mask) override {
        CMapObjectManager* manager = GetClientWorld().GetMapObjectManager();
        if (manager == nullptr)
            return;
        // The name depends on both the object's model and the mask; with no match the animation is
        // not touched.
        if (const char* name = manager->FindAnimation(object_->GetModel(), mask))
            object_->SetAnimation(name);
    }

private:
    // Not owned. Null until the first Bind, and the play methods use it unchecked, so
    // FindMenuObject binds before it hands the wrapper out.
    CObject3D* object_ = nullptr;
};

class CAppMainMenuScene : public IMainMenuScene {
public:
    void SelectDatabases(bool network) override {
        if (CGameFlow* flow = GetAppGameFlow().GetFlow())
            flow->SelectDatabasePack(network);
    }
    void PlayZoneStream(const std::string& name) override {
        // No name: nothing to start, and nothing wrong.
        if (name.empty())
            return;
        if (CMusicSystem* music = GetClientWorld().GetMusicSystem())
            music->PlayOnce(name);
    }
    float GetEdgeFadeWidth() override { return GetShellAppFacade().GetBorderFogDistance(); }
    void SetEdgeFadeWidth(float width) override { GetShellAppFacade().SetBorderFogDistance(width); }
    float GetTimeOfDay() override { return server_.GetTimeOfDay(); }
    void SetRain(int kind, float intensity) override { server_.SetRain(kind, intensity); }
    // The ambient sounds are the main-menu zone's terrain's.
    void MuteAmbientSounds() override { GetShellClientFacade().MuteAmbientSounds(); }
    void ResetAmbientSounds() override { GetShellClientFacade().ResetAmbientSounds(); }
    void StopSounds(bool stream) override { GetShellClientFacade().StopSounds(stream); }
    void PlayCameraPath(const std::string& name) override { GetShellWorlds().PlayMenuCameraPath(name); }
    void PlayMainMenuTheme() override {
        if (CMusicSystem* music = GetClientWorld().GetMusicSystem())
            music->PlayMainMenu();
    }
    void DrawWorld() override { GetShellClientFacade().DrawWorld(); }
    void ClearDepth() override {
        CD3DVisualizator* device = GetRenderDevice();
        CDXDirect3DDevice* d3d = device != nullptr ? device->GetDirect3DDevice() : nullptr;
        if (d3d == nullptr)
            return;
        // Taken only once a 3D device is known to exist, and held until the clear has returned.
        CDXLock lock;
        // 1.0 is the far end of Direct3D's depth range, so what is drawn next is not hidden behind
        // the world already in the frame.
        d3d->ClearDepth(1.0f);
    }
    void SetPaused(bool paused) override { GetAppInterface().SetPaused(paused); }
    void RequestNewGame() override { GetAppGameFlow().RequestNewGame(); }
    bool IsWindowActive() override {
        CD3DVisualizator* device = GetRenderDevice();
        // Without a render device the window counts as inactive.
        return device != nullptr && (device->GetFlags() & kDeviceActive) != 0;
    }
    std::uint32_t GetTickCount() override { return GetMillisecondTime(); }
    void StrikeLightning(const Vector3& sky, const Vector3& ground) override {
        if (IWeatherEffects* weather = GetServerWorld().GetLinks().weather)
            weather->StrikeLightning(sky, ground);
    }
    IMainMenuObject* FindMenuObject() override {
        CMapObjectManager* manager = GetClientWorld().GetMapObjectManager();
        // A dynamic_cast of null gives null, so a missing manager, an empty key and an object of
        // another type all end in the one check below.
        auto* object = manager != nullptr ? dynamic_cast<CObject3D*>(manager->FindInstant(2)) : nullptr;
        if (object == nullptr || object->GetAnimationSystem() == nullptr)
            return nullptr;
        // Each successful find re-aims the same wrapper, so a pointer returned earlier then drives
        // the new object too; a failed find leaves the old binding.
        object_.Bind(object);
        return &object_;
    }

private:
    CWorldServerFacade server_{GetServerWorld()};
    CAppMenuObject object_;
};

} // namespace

IMainMenuScene& GetAppMainMenuScene() {
    // Built on the first call, so the server world is fetched for server_ then and not during
    // static initialisation.
    static CAppMainMenuScene scene;
    return scene;
}

std::unique_ptr<CInterfaceScreen> MakeMainMenuScreen(CInterface3D& owner,
                                                     CMainMenuScreen::ModalFactory factory) {
    return std::make_unique<CMainMenuScreen>(&owner, GetAppMainMenuScene(), std::move(factory));
}
