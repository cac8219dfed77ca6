/*
 * Joins the server world, client world, game flow and lobby behind two facades, each built on
 * first use. Join and host requests first put the hero into the lobby profile, then go on to the
 * base class. The client facade's camera, drawing and sound calls are passed to the program's own
 * objects.
 */
#include "app/app_facade.h"

#include "app/game_flow.h"
#include "app/shell_lobby.h"
#include "app/shell_sound.h"
#include "app/shell_worlds.h"
#include "platform/ascii.h"
#include "render/camera.h"
#include "sound/sound_manager.h"
#include "world/world_client.h"
#include "world/world_map_list.h"
#include "world/world_server.h"

// The flow is passed as a function, so it is looked up when asked for, not fixed here.
CShellAppFacade::CShellAppFacade()
    : CWorldAppFacade(GetServerWorld(), GetClientWorld(), [] { return GetAppGameFlow().GetFlow(); }) {}

std::string CShellAppFacade::GetWorkPath() {
    return GetShellWorlds().GetWorkPath();
}

bool CShellAppFacade::IsNetworkGame() {
    // The game flow's sessions, or the client world's link to a host.
    return CWorldAppFacade::IsNetworkGame() || GetShellWorlds().IsNetworkGame();
}

void CShellAppFacade::RequestJoin(const std::string& serverName, const HeroFields& hero) {
    // The chosen hero names the lobby profile.
    GetLobbySessions().SetProfileTexts(hero.name, hero.prototype);
    CWorldAppFacade::RequestJoin(serverName, hero);
}

void CShellAppFacade::RequestHost(const std::string& mapName, const HeroFields& hero) {
    GetLobbySessions().SetProfileTexts(hero.name, hero.prototype);
    // The console's words come lowercased: the map list spells the zone.
    std::string zone = mapName;
    const CWorldMapList& maps = GetWorldMapList();
    // The compare ignores case, so "harbor" becomes "Harbor" if the list spells it so. The last
    // match wins, and a name without a match goes on as typed.
    for (std::size_t i = 0; i < maps.GetZoneCount(); ++i)
        if (const CWorldZoneRecord* record = maps.GetZone(i);
            record && AsciiEqualNoCase(record->zoneName, mapName))
            zone = record->zoneName;
    CWorldAppFacade::RequestHost(zone, hero);
}

CShellAppFacade& GetShellAppFacade() {
    static CShellAppFacade facade;
    return facade;
}

namespace {

// The client facade's camera, drawing and sound are the program's.
class CShellClientPresentation : public IClientPresentation {
public:
    // The leading :: is needed: a plain GetCamera() would call this method again without end.
    CCamera& GetCamera() override { return ::GetCamera(); }
    void DrawWorld() override { GetShellWorlds().Draw(); }
    void StopAllSounds(bool stream) override { GetProgramSoundManager().StopAll(stream); }
    void PlayStream(const std::string& track, int priorityClass) override {
        GetProgramSoundManager().PlayStream(track, priorityClass);
    }
};

} // namespace

CWorldClientFacade& GetShellClientFacade() {
    // The lambda runs once, so flow and presentation are set before a caller gets the facade. The
    // presentation is static because only its address is handed over.
    static CWorldClientFacade& facade = [] () -> CWorldClientFacade& {
        static CWorldClientFacade made(GetClientWorld());
        static CShellClientPresentation presentation;
        made.SetFlow([] { return GetAppGameFlow().GetFlow(); });
        made.SetPresentation(&presentation);
        return made;
    }();
    return facade;
}
