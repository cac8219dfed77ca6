/*
 * Answers a party's zone questions from the campaign map list and prepares the party for login by
 * game mode.
 */
#include "world/world_party_zones.h"

#include "players/game_data.h"
#include "world/world_map_list.h"

std::int32_t CWorldPartyZones::GetZoneKind(const std::string& zone) const {
    const CWorldZoneRecord* record = list_.FindZone(zone);
    // An unknown zone gives -1, which is none of the record kinds.
    return record ? record->kind : -1;
}

std::vector<std::string> CWorldPartyZones::GetLinkedZones(const std::string& zone) const {
    std::vector<std::string> linked;
    if (const CWorldZoneRecord* record = list_.FindZone(zone))
        for (const CMapArea& exit : record->exits)
            linked.push_back(exit.name);
    return linked;
}

void OpenLinkedZones(CParty& party) {
    party.OpenLinkedZones(CWorldPartyZones(GetWorldMapList()));
}

bool PreparePartyAtLogin(CParty& party, int gameMode, std::int32_t partyId, CGameData& data,
                         const IPartyZoneList& zones) {
    switch (gameMode) {
    case 1:
        data.LoadPartyPreset(party);
        // Has to follow the preset, which sets the party whose zone decides what is opened.
        party.OpenLinkedZones(zones);
        return true;
    case 2:
    case 3:
        return data.GetPartyByNumber(partyId, party);
    case 4:
        party.Clear(true);
        return true;
    default:
        return true;
    }
}
