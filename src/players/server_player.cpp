/*
 * Carries console requests to one player: variables, money and hero experience are read or changed
 * in the player's party, while the send calls go through the player's protocol half and do nothing
 * when there is none.
 */
#include "players/server_player.h"

#include <algorithm>
#include <cstdint>
#include <limits>

void CPlayerConsoleView::GetPartyVariables(PartyVariables& out) {
    // Emptied first, so entries left in the caller's list by an earlier call do not mix with the
    // new ones.
    out.clear();
    for (const auto& [name, value] : player_.GetParty().GetVariables().GetEntries())
        out.emplace_back(name, value);
}

void CPlayerConsoleView::SendPartyVariable(const std::string& name, float value) {
    if (CPlayerProtocol* half = player_.GetHalf())
        half->SendPartyVariable(name, value);
}

void CPlayerConsoleView::AddPartyMoney(std::int32_t amount) {
    CParty& party = player_.GetParty();
    // Summed in 64 bits because a 32-bit sum could overflow before the clamp: 2147483647 + 1 is
    // stored as 2147483647.
    const std::int64_t sum = std::int64_t(party.GetMoney()) + amount;
    party.SetMoney(static_cast<std::int32_t>(std::clamp<std::int64_t>(
        sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())));
}

void CPlayerConsoleView::AddHeroExperience(int hero, float amount) {
    auto& heroes = player_.GetParty().GetHeroes();
    if (hero >= 0 && static_cast<std::size_t>(hero) < heroes.size())
        heroes[static_cast<std::size_t>(hero)].stats.AddExperience(amount);
}

void CPlayerConsoleView::SendParty() {
    if (CPlayerProtocol* half = player_.GetHalf())
        half->SendParty();
}

void CPlayerConsoleView::ResendParty() {
    if (CPlayerProtocol* half = player_.GetHalf())
        half->ResendParty();
}
