// The program's facades over its two worlds and its game flow. The console's
// "server" and "join" still go to the minimal host and join (net_game.h)
// until the flow's sessions are the game sessions.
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
