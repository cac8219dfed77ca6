// Zone states of the world-level fields, in the layouts of older versions as
// well as the current one, for fixtures and fuzz seeds: a zone with no
// dynamic objects, empty managers, an unchanged path graph, an empty map
// script, no players and no transient objects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zonestatewriter {

struct ZoneStateFields {
    std::string objectFile;
    std::string map;
    std::string zone;
    float sun[3] = {0.0f, 0.0f, -1.0f};
    float sunIntensity = 1.0f;
    float nightLevel = 0.0f;
    std::int32_t tick = 0;
    std::int32_t precipitation = 0;
    float precipitationIntensity = 0.0f;
    float hour = 12.0f;
    // Written as an int before version 76.
    float timeSpeed = 1.0f;
    std::int32_t zoneType = 1;
    std::int32_t weather = 1;
    std::int32_t cave = 0;
    std::uint8_t worldFlag = 0;
    // Size of the zone's initial path graph (the difference says "unchanged").
    std::uint32_t graphSize = 0;
    // From version 96.
    std::vector<std::string> addedFiles;
};

// The payload in the layout of `version` (75, 81, 88, 95, 109 and 113 are
// the versions whose gates differ).
std::vector<std::uint8_t> BuildZoneState(const ZoneStateFields& fields, std::int32_t version);

} // namespace zonestatewriter
