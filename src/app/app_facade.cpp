#include "app/app_facade.h"

#include "app/game_flow.h"
#include "app/net_game.h"
#include "app/shell_worlds.h"
#include "world/world_client.h"
#include "world/world_server.h"

CShellAppFacade::CShellAppFacade()
    : CWorldAppFacade(GetServerWorld(), GetClientWorld(), [] { return GetAppGameFlow().GetFlow(); }) {}

std::string CShellAppFacade::GetWorkPath() {
    return GetShellWorlds().GetWorkPath();
}

bool CShellAppFacade::IsNetworkGame() {
    return GetShellWorlds().IsNetworkGame();
}

void CShellAppFacade::RequestJoin(const std::string& serverName, const HeroFields& hero) {
    GetNetGame().Join(GetClientWorld(), serverName, hero);
}

void CShellAppFacade::RequestHost(const std::string& mapName, const HeroFields&) {
    // The plain host serves the zone; it plays no hero of its own.
    GetNetGame().Host(GetServerWorld(), mapName);
}

CShellAppFacade& GetShellAppFacade() {
    static CShellAppFacade facade;
    return facade;
}

CWorldClientFacade& GetShellClientFacade() {
    static CWorldClientFacade facade(GetClientWorld());
    return facade;
}
