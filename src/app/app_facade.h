// What the console reaches of the application: the game flow's answers while
// there is no game flow yet, and the two connection rates of the network
// sessions ("rate" and "localrate").
#pragma once

#include "services/world_facades.h"

class CShellAppFacade : public CAppFacade {
public:
    std::string GetWorkPath() override;
    bool IsNetworkGame() override;
    // A minimal host and join (net_game.h) until the game flow has its own.
    void RequestJoin(const std::string& serverName, const HeroFields& hero) override;
    void RequestHost(const std::string& mapName, const HeroFields& hero) override;
    void Disconnect() override {}
    void PostRequest(int, const std::string&) override {}
    // Rates of links made from now on, in bytes per second.
    void SetConnectionRate(int bytesPerSecond) override;
    void SetLocalConnectionRate(int bytesPerSecond) override;
    void GetAckEntries(std::vector<std::pair<std::string, std::string>>&) override {}
};

CShellAppFacade& GetShellAppFacade();
