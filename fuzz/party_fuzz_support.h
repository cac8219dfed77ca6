// Parties as the program has them while fuzzing: the sample items and spells
// databases loaded once, the game's items installed as the parties' items,
// and a summary of a party that a refused read must leave unchanged.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "gamedata/items_database.h"
#include "gamedata/spells_database.h"
#include "players/party.h"
#include "players/party_item_support.h"
#include "writers/sample_game_data.h"

inline void SetUpPartyFuzzing() {
    static const bool ready = [] {
        const auto spells = gamedatawriter::SampleSpellsDatabase(false);
        const auto items = gamedatawriter::SampleItemsDatabase(false);
        if (!GetSpellsDatabase().ReadImage(spells.data(), spells.size()) ||
            !GetItemsDatabase().ReadImage(items.data(), items.size()))
            std::abort();
        InstallPartyItems();
        return true;
    }();
    (void)ready;
}

struct PartySummary {
    std::string zone;
    std::int32_t entryPoint = 0;
    std::int32_t money = 0;
    std::vector<std::int32_t> itemKeys;
    std::vector<std::string> heroNames;
    std::size_t variables = 0;
    int instances = 0;

    explicit PartySummary(const CParty& p)
        : zone(p.GetZone()), entryPoint(p.GetEntryPoint()), money(p.GetMoney()),
          variables(p.GetVariables().GetCount()),
          instances(p.GetItemManager() ? p.GetItemManager()->GetInstantCount() : 0) {
        for (const CBaseObject* item : p.GetItems())
            itemKeys.push_back(item ? item->GetKey() : -1);
        for (const CHeroRecord& hero : p.GetHeroes())
            heroNames.push_back(hero.name);
    }
    bool operator==(const PartySummary&) const = default;
};
