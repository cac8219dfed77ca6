// The global map's arithmetic that does not need the screen: the game date
// shown in the date panel and the grey levels of the pick map that tell the
// zone under the mouse.
#pragma once

#include <cstdint>
#include <string>

namespace globalmap {

struct GameDate {
    std::int32_t day = 1;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
};

// The date of a game time in hours: the whole minutes (a time that is not a
// number counts as 0, and one beyond the integer range stops at its end),
// day 1 at time 0.
GameDate GameDateOf(float gameHours);

// The date line: the "save_day" text, then day, hour and minute.
std::string GameDateLine(const std::string& dayWord, float gameHours);

// The pick map can tell this many zones apart: zone i is drawn in grey
// 24 + 16i, and from zone 15 on that passes 255.
constexpr std::int32_t kPickableZones = 15;

// The grey level zone `index` is drawn in on the pick map; zones that cannot
// be told apart are drawn as background (0), so they are never picked.
std::uint8_t PickGreyLevel(std::int32_t index);

// The zone whose grey level the pick map shows in `blue`; -1 for background.
std::int32_t ZoneFromPickBlue(std::uint8_t blue);

} // namespace globalmap
