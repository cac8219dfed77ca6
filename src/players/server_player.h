// The console's view of a server-world player (CServerPlayer) over a CPlayer
// and its party.
#pragma once

#include "players/player.h"
#include "services/world_facades.h"

class CPlayerConsoleView : public CServerPlayer {
public:
    explicit CPlayerConsoleView(CPlayer& player) : player_(player) {}

    bool HasServerHalf() override { return player_.GetHalf() != nullptr; }
    void GetPartyVariables(PartyVariables& out) override;
    void SendPartyVariable(const std::string& name, float value) override;
    // Stays within the money's 32 bits.
    void AddPartyMoney(std::int32_t amount) override;
    int GetHeroCount() override { return static_cast<int>(player_.GetParty().GetHeroes().size()); }
    // Nothing for a hero number outside the party.
    void AddHeroExperience(int hero, float amount) override;
    void SendParty() override;
    void ResendParty() override;
    void SetTrafficLog(int value) override { player_.traceSizes = value; }

    CPlayer& GetPlayer() const { return player_; }

private:
    CPlayer& player_;
};
