#include "app/app_facade.h"

#include "app/net_game.h"
#include "app/shell_worlds.h"
#include "net/net_environment.h"
#include "world/world_client.h"
#include "world/world_server.h"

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

void CShellAppFacade::SetConnectionRate(int bytesPerSecond) {
    SetInternetConnectionRate(bytesPerSecond);
}

void CShellAppFacade::SetLocalConnectionRate(int bytesPerSecond) {
    ::SetLocalConnectionRate(bytesPerSecond);
}

CShellAppFacade& GetShellAppFacade() {
    static CShellAppFacade facade;
    return facade;
}
