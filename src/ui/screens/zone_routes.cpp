/*
 * Finds routes by following exits depth first and keeps the lowest cost for each entry of the
 * target zone. Search resets the shared state (cost_, path_, targetExpanded_ and the visit count);
 * Visit recurses over it and undoes its own changes on the way back. TravelToZone runs one such
 * search and turns the result for entry 0 into requests.
 */
#include "ui/screens/zone_routes.h"

#include <cmath>
#include <utility>

#include "world/world_map_list.h"

bool ZoneMayBePassed(std::int32_t kind, std::int32_t state) {
    switch (kind) {
    case CWorldZoneRecord::kKindGame:
        return state == 2;
    case CWorldZoneRecord::kKindEdge:
        return state != 1;
    case CWorldZoneRecord::kKindBrief:
        return state != 0;
    default:
        return false;
    }
}

float ZoneTravelHours(float passTime) {
    if (!std::isfinite(passTime) || passTime < 0.0f) {
        return 0.0f;
    }
    return passTime;
}

CZoneRouteSearch::CZoneRouteSearch(const CWorldMapList& maps, StateLookup zoneState, LogSink log)
    : maps_(maps), zoneState_(std::move(zoneState)), log_(std::move(log)) {}

bool CZoneRouteSearch::Search(const CWorldZoneRecord& start, const std::string& target,
                              ZoneRouteMap& routes) {
    routes.clear();
    target_ = target;
    found_ = false;
    targetExpanded_ = false;
    cost_ = 0.0f;
    path_.clear();
    routes_ = &routes;
    exitVisits_ = 0;
    hitBound_ = false;
    Visit(start);
    routes_ = nullptr;
    path_.clear();
    if (hitBound_ && log_) {
        log_("Route search from " + start.zoneName + " to " + target +
             " stopped at its bound; the routes found so far stand.");
    }
    return found_;
}

// Search does not put the start zone on the path, so a route may lead back through it once. An
// empty path_ therefore means that the start's own exits are being looked at.
bool CZoneRouteSearch::OnPath(const CWorldZoneRecord* zone) const {
    for (const CWorldZoneRecord* step : path_) {
        if (step == zone) {
            return true;
        }
    }
    return false;
}

void CZoneRouteSearch::Visit(const CWorldZoneRecord& zone) {
    for (const CMapArea& exit : zone.exits) {
        if (exitVisits_ >= kMaxExitVisits) {
            hitBound_ = true;
            return;
        }
        ++exitVisits_;
        const CWorldZoneRecord* next = maps_.FindZone(exit.name);
        if (next == nullptr) {
            continue;
        }
        bool setExpansion = false;
        if (next->zoneName == target_) {
            found_ = true;
            // cost_ leaves out the exit into the target itself: exits of 2, 3 and 4 hours in a row
            // give 5. Sums never fall below 0, so a direct exit's -1 beats them.
            const float cost = path_.empty() ? -1.0f : cost_;
            auto it = routes_->find(exit.entrance);
            if (it == routes_->end()) {
                routes_->emplace(exit.entrance, cost);
            } else if (cost < it->second) {
                it->second = cost;
            }
            // The target may be crossed to reach its other entries, but not again within that
            // walk. The level that set the flag clears it.
            if (targetExpanded_) {
                continue;
            }
            targetExpanded_ = true;
            setExpansion = true;
        }
        // Without a lookup a zone counts as state 0, which lets only edge zones through.
        if (!OnPath(next) && ZoneMayBePassed(next->kind, zoneState_ ? zoneState_(next->zoneName) : 0)) {
            if (path_.size() >= kMaxDepth) {
                hitBound_ = true;
            } else {
                const float saved = cost_;
                path_.push_back(next);
                cost_ += ZoneTravelHours(exit.passTime);
                Visit(*next);
                cost_ = saved;
                path_.pop_back();
            }
        }
        if (setExpansion) {
            targetExpanded_ = false;
        }
    }
}

bool TravelToZone(CZoneRouteSearch& search, const CWorldZoneRecord* current, const std::string& target,
                  ZoneRouteMap& routes, IZoneTravelRequests& requests) {
    routes.clear();
    if (current == nullptr || !search.Search(*current, target, routes)) {
        return false;
    }
    // The global map always enters at entry 0, reached or not.
    const float cost = routes.emplace(0, 0.0f).first->second;
    // A cost the search found is left alone by emplace; otherwise entry 0 is added to the caller's
    // `routes` with 0 hours.
    if (cost >= 0.0f) {
        requests.AdvanceGameTime(cost);
    }
    requests.RequestZoneChange(target, 0);
    return true;
}
