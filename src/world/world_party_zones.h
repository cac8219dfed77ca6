// The campaign map list as parties ask it: a zone's kind and the zones its
// exits lead to. The players library sits below the list, so the list answers
// through the parties' own interface.
#pragma once

#include <cstdint>

#include "players/party.h"

class CGameData;
class CWorldMapList;

class CWorldPartyZones : public IPartyZoneList {
public:
    explicit CWorldPartyZones(const CWorldMapList& list) : list_(list) {}

    std::int32_t GetZoneKind(const std::string& zone) const override;
    std::vector<std::string> GetLinkedZones(const std::string& zone) const override;

private:
    const CWorldMapList& list_;
};

// Opens the game zones linked to the edge zone where the party stands, by the
// program's campaign map list. The server's login in single-player mode does
// this for the party it hands the player.
void OpenLinkedZones(CParty& party);

// The party a player logs in with, by the server's game mode: 1 (single
// player) the game data's next preset with the zones linked to its edge zone
// opened; 2 and 3 the party stored under the player's party id (0 an empty
// party); 4 an empty party. False, the party unchanged, when no party is
// stored under the id; other modes leave the party as it is.
bool PreparePartyAtLogin(CParty& party, int gameMode, std::int32_t partyId, CGameData& data,
                         const IPartyZoneList& zones);
