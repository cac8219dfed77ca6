// The mercenaries' briefing keys of every player's party.
#include <cstdio>
#include <string>

#include "foundation/named_variables.h"
#include "platform/ascii.h"
#include "players/party.h"
#include "players/player.h"
#include "world/world_server.h"

namespace {

constexpr int kMercenaries = 10;


// The keys of mercenary i (1..10).
struct MercenaryKeys {
    std::string k1, k2, k3, k8, k9, k10, k11, a;
};

MercenaryKeys KeysOf(int i) {
    const std::string speaker = "merc" + std::to_string(i);
    const auto key = [&](int n) {
        return "b." + speaker + ".n" + std::to_string(n) + "_" + std::to_string(i);
    };
    return {key(1), key(2), key(3), key(8), key(9), key(10), key(11), "amerc_" + std::to_string(i)};
}

std::vector<CPlayer*> PlayersOf(CPlayerManager& manager) {
    std::vector<CPlayer*> players;
    CInstantIterator it;
    for (CBaseObject* object = it.First(&manager); object; object = it.Next())
        if (auto* player = dynamic_cast<CPlayer*>(object))
            players.push_back(player);
    return players;
}

// A party variable set through the player's half (0 removes it).
void SendVariable(CPlayer& player, const std::string& name, float value) {
    player.GetParty().GetVariables().Set(name, value);
    if (CPlayerProtocol* half = player.GetHalf())
        half->SendPartyVariable(name, value);
}

} // namespace

const char* CWorldServer::GetMercenaryHomeZone(int index) {
    static const char* const kHomes[kMercenaries] = {"bz1g", "bz1g",  "bz2g",  "bz6g", "bz8k",
                                                     "bz8k", "bz14h", "bz14h", "bz9k", "bz14h"};
    return index >= 1 && index <= kMercenaries ? kHomes[index - 1] : "";
}

int CWorldServer::GetMercsNumber(int number) {
    for (CPlayer* player : PlayersOf(GetPlayerManager())) {
        if (player->GetNumber() != number)
            continue;
        int alive = 0;
        for (const CHeroRecord& hero : player->GetParty().GetHeroes())
            if (IWorldObject* unit = GetUnit(hero.unitId))
                if (!unit->IsDead())
                    ++alive;
        return alive - 1;
    }
    return 0;
}

void CWorldServer::RecalcMercBriefings() {
    for (CPlayer* player : PlayersOf(GetPlayerManager())) {
        const int mercs = GetMercsNumber(player->GetNumber());
        CNamedVariables& v = player->GetParty().GetVariables();
        const auto set = [&](const std::string& name, float value) { SendVariable(*player, name, value); };
        for (int i = 1; i <= kMercenaries; ++i) {
            const MercenaryKeys k = KeysOf(i);
            set(k.k11, 0.0f);
            bool inParty = false;
            const std::int32_t unitId = NameToObjectId("merc" + std::to_string(i));
            for (const CHeroRecord& hero : player->GetParty().GetHeroes())
                inParty = inParty || hero.unitId == unitId;
            if (inParty) {
                const bool leaving = v.Get(k.k10) != 0.0f;
                for (const std::string* key : {&k.k8, &k.k1, &k.k3, &k.k9})
                    set(*key, 0.0f);
                set(k.k2, !leaving && AsciiEqualNoCase(zoneName_, GetMercenaryHomeZone(i)) ? 1.0f : 0.0f);
            } else if (v.Get(k.k10) != 0.0f) {
                for (const std::string* key : {&k.k8, &k.k1, &k.k2, &k.k3, &k.k9, &k.k10, &k.a})
                    set(*key, 0.0f);
            } else if (v.Get(k.a) == 0.0f) {
                if (v.Get(k.k8) != 1.0f)
                    set(k.k11, 1.0f);
            } else if (v.Get(k.k8) == 1.0f) {
                for (const std::string* key : {&k.k1, &k.k2, &k.k3, &k.k9, &k.k10})
                    set(*key, 0.0f);
            } else if (mercs >= 2) {
                for (const std::string* key : {&k.k1, &k.k3, &k.k8, &k.k2})
                    set(*key, 0.0f);
                set(k.k9, 1.0f);
            } else if (v.Get(k.a) == 1.0f) {
                set(k.k1, 1.0f);
                for (const std::string* key : {&k.k3, &k.k8, &k.k2, &k.k9})
                    set(*key, 0.0f);
            } else {
                set(k.k1, 0.0f);
                set(k.k3, 1.0f);
                for (const std::string* key : {&k.k8, &k.k2, &k.k9})
                    set(*key, 0.0f);
            }
        }
    }
}
