// The route search behind the global map and the quest screen: which entries
// of a target zone the party can reach from its current zone over the
// campaign's exits, and how many hours the journey to each takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CWorldMapList;
struct CWorldZoneRecord;

// Entry number of the target zone -> travel hours. -1 marks an entry reached
// by a direct exit of the starting zone, which costs no time.
using ZoneRouteMap = std::map<std::int32_t, float>;

// Whether a zone of this kind and state may be crossed on the way: a game
// zone only when open (2), an edge zone unless closed (1), a briefing zone
// unless unknown (0). Other kinds never.
bool ZoneMayBePassed(std::int32_t kind, std::int32_t state);

// An exit's travel time as the search adds it: one that is not finite or is
// below 0 counts as 0, so a broken map list cannot make the game time NaN.
float ZoneTravelHours(float passTime);

class CZoneRouteSearch {
public:
    // The search walks every simple path, which grows fast on dense maps, and
    // map lists also come from downloaded packs: it stops after this many
    // exits looked at, and never goes deeper than this many zones.
    static constexpr std::size_t kMaxExitVisits = 100000;
    static constexpr std::size_t kMaxDepth = 256;

    using StateLookup = std::function<std::int32_t(const std::string& zoneName)>;
    using LogSink = std::function<void(const std::string& line)>;

    CZoneRouteSearch(const CWorldMapList& maps, StateLookup zoneState, LogSink log = {});

    // Searches from `start` for the entries of the zone named `target`.
    // True when at least one was found; `routes` is cleared first. When the
    // bound stops the search, what was found so far stands and one line is
    // logged.
    bool Search(const CWorldZoneRecord& start, const std::string& target, ZoneRouteMap& routes);

    // Whether the last search stopped at the bound.
    bool HitBound() const { return hitBound_; }
    std::size_t ExitVisits() const { return exitVisits_; }

private:
    void Visit(const CWorldZoneRecord& zone);
    bool OnPath(const CWorldZoneRecord* zone) const;

    const CWorldMapList& maps_;
    StateLookup zoneState_;
    LogSink log_;

    std::string target_;
    bool found_ = false;
    bool targetExpanded_ = false;
    float cost_ = 0.0f;
    std::vector<const CWorldZoneRecord*> path_;
    ZoneRouteMap* routes_ = nullptr;
    std::size_t exitVisits_ = 0;
    bool hitBound_ = false;
};

// What a journey asks of the worlds: the server moves the game time on and
// then moves the party. The interface's facades implement it.
class IZoneTravelRequests {
public:
    virtual ~IZoneTravelRequests() = default;
    // Every party's "gtime" grows by the hours.
    virtual void AdvanceGameTime(float hours) = 0;
    // The server moves the party into the zone at the entry.
    virtual void RequestZoneChange(const std::string& zone, std::int32_t entry) = 0;
};

// The journey from the global map: searches from `current` to the zone named
// `target` and, when any route was found, advances the game time by the cost
// of entry 0 (0 when entry 0 was not reached; nothing for a direct exit's -1)
// and asks for entry 0 of the target. `routes` holds the search's result.
// True when the journey was asked for; false, with nothing sent, without a
// current zone or a route.
bool TravelToZone(CZoneRouteSearch& search, const CWorldZoneRecord* current, const std::string& target,
                  ZoneRouteMap& routes, IZoneTravelRequests& requests);
