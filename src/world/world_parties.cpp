// Parties in the server world: the zone's exit list.
#include "services/log_channels.h"
#include "world/world_server.h"

void CWorldServer::SetZoneExits(const std::vector<CMapArea>& exits) {
    mapAreas_.clear();
    for (const CMapArea& exit : exits) {
        if (exit.name.empty())
            continue;
        if (exit.entrance < 0 && exit.name != "none") {
            EventLog << "Wrong entrance number in zone exits data" << std::endl;
            continue;
        }
        mapAreas_.push_back(exit);
    }
}
