#include "app/app_facade.h"

#include "app/shell_worlds.h"
#include "net/net_environment.h"

std::string CShellAppFacade::GetWorkPath() {
    return GetShellWorlds().GetWorkPath();
}

bool CShellAppFacade::IsNetworkGame() {
    return GetShellWorlds().IsNetworkGame();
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
