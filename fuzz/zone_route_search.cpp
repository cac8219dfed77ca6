// The route search on campaign map lists as map packs bring them: arbitrary
// text as the entry "map.txt", searched between its first zones. The search
// must keep to its bound, and every cost it finds must be finite: -1 for a
// direct exit, else not below 0.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unistd.h>

#include "foundation/text_manager.h"
#include "ui/screens/zone_routes.h"
#include "world/world_map_list.h"
#include "writers/text_pack_writer.h"

namespace {

// A zone's state from its name, so that every kind of zone is sometimes open
// and sometimes closed.
std::int32_t StateOf(const std::string& name) {
    unsigned sum = 0;
    for (char c : name)
        sum += static_cast<unsigned char>(c);
    return static_cast<std::int32_t>(sum % 4);
}

class NoTravel : public IZoneTravelRequests {
public:
    void AdvanceGameTime(float hours) override {
        if (!std::isfinite(hours) || hours < 0.0f)
            __builtin_trap();
    }
    void RequestZoneChange(const std::string&, std::int32_t entry) override {
        if (entry != 0)
            __builtin_trap();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16))
        return 0;
    static const std::string path = "/tmp/fuzz_zone_route_search_" + std::to_string(::getpid()) + ".res";
    textwriter::TextPackWriter pack;
    pack.AddEntry("map.txt", std::string_view(reinterpret_cast<const char*>(data), size));
    pack.WriteFile(path);
    CTextManager texts;
    std::string error;
    if (!texts.TryAddPack(path.c_str(), &error))
        __builtin_trap();
    CWorldMapList list;
    list.ParseFile(texts, "map.txt");

    CZoneRouteSearch search(list, StateOf);
    const std::size_t zones = list.GetZoneCount() < 4 ? list.GetZoneCount() : 4;
    for (std::size_t from = 0; from < zones; ++from) {
        for (std::size_t to = 0; to < zones; ++to) {
            ZoneRouteMap routes;
            const bool found = search.Search(*list.GetZone(from), list.GetZone(to)->zoneName, routes);
            if (found == routes.empty() || search.ExitVisits() > CZoneRouteSearch::kMaxExitVisits)
                __builtin_trap();
            for (const auto& [entry, cost] : routes)
                if (!std::isfinite(cost) || (cost < 0.0f && cost != -1.0f))
                    __builtin_trap();
        }
        NoTravel travel;
        ZoneRouteMap routes;
        TravelToZone(search, list.GetZone(from), list.GetZone(zones - 1)->zoneName, routes, travel);
    }
    return 0;
}
