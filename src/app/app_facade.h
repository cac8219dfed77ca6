// The program's facades over its two worlds and its game flow. The console's
// "server" and "join" go to the game flow, whose sessions are the lobby's.
#pragma once

#include "world/world_facades.h"

class CShellAppFacade : public CWorldAppFacade {
public:
    CShellAppFacade();
    std::string GetWorkPath() override;
    bool IsNetworkGame() override;
    void RequestJoin(const std::string& serverName, const HeroFields& hero) override;
    void RequestHost(const std::string& mapName, const HeroFields& hero) override;
};

CShellAppFacade& GetShellAppFacade();
// The client world's facade; its debug displays are written once per frame.
CWorldClientFacade& GetShellClientFacade();
