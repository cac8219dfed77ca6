// The campaign map list as parties ask it: a zone's kind and the zones its
// exits lead to. The players library sits below the list, so the list answers
// through the parties' own interface.
#pragma once

#include "players/party.h"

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
