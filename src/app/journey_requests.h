// The journey the global map and the quest screen ask for: the server world's
// game time moves on by the hours of the way, then the game flow asks the
// server to take the local party into the zone at the entry (out of the camp
// first when the party is there).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/screens/zone_routes.h"

class CGameFlow;
class CWorldServer;

class CJourneyRequests : public IZoneTravelRequests {
public:
    // The world and the flow are looked up on each call: they come and go
    // with the game. The log takes the line of a request nobody can serve.
    CJourneyRequests(std::function<CWorldServer*()> server, std::function<CGameFlow*()> flow,
                     std::function<void(const std::string&)> log);

    // Every player's "gtime" is brought up to the current tick and grows by
    // the hours; negative hours (a neighbour's entry) and hours that are not
    // a number change nothing.
    void AdvanceGameTime(float hours) override;
    // The game flow's zone change: a zone outside the campaign is refused
    // there with a message, and nothing leaves.
    void RequestZoneChange(const std::string& zone, std::int32_t entry) override;

private:
    std::function<CWorldServer*()> server_;
    std::function<CGameFlow*()> flow_;
    std::function<void(const std::string&)> log_;
};
