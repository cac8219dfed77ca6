/*
 * Forwards the two steps of a journey to the running game; each looks its target up through a
 * stored function, and an empty function or a null result ends in a log line.
 */
#include "app/journey_requests.h"

#include <utility>

#include "world/saved_games.h"
#include "world/world_server.h"

CJourneyRequests::CJourneyRequests(std::function<CWorldServer*()> server, std::function<CGameFlow*()> flow,
                                   std::function<void(const std::string&)> log)
    : server_(std::move(server)), flow_(std::move(flow)), log_(std::move(log)) {}

void CJourneyRequests::AdvanceGameTime(float hours) {
    CWorldServer* world = server_ ? server_() : nullptr;
    if (!world) {
        // An empty log function is allowed: the request is then dropped without a word.
        if (log_)
            log_("journey: no server world to move the game time on");
        return;
    }
    CWorldServerFacade(*world).AdvanceGameTime(hours);
}

void CJourneyRequests::RequestZoneChange(const std::string& zone, std::int32_t entry) {
    CGameFlow* flow = flow_ ? flow_() : nullptr;
    if (!flow) {
        if (log_)
            log_("journey: no game running to take the party to \"" + zone + "\"");
        return;
    }
    flow->RequestZoneChange(zone, entry);
}
