/*
 * Converts game hours to a date and its text, and zone indexes to pick-map greys and back; the two
 * grey functions must stay inverses.
 */
#include "ui/screens/global_map_rules.h"

#include <cstdio>

#include "script/script.h"

namespace globalmap {

GameDate GameDateOf(float gameHours) {
    const std::int32_t minutes = ScriptTrunc(60.0f * gameHours);
    GameDate date;
    // 25.5 hours are 1530 minutes: day 2, 1:30.
    date.day = minutes / 1440 + 1;
    date.hour = (minutes % 1440) / 60;
    date.minute = minutes % 60;
    return date;
}

std::string GameDateLine(const std::string& dayWord, float gameHours) {
    const GameDate date = GameDateOf(gameHours);
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "  %d,  %d:%02d", static_cast<int>(date.day),
                  static_cast<int>(date.hour), static_cast<int>(date.minute));
    return dayWord + numbers;
}

std::uint8_t PickGreyLevel(std::int32_t index) {
    if (index < 0 || index >= kPickableZones)
        return 0;
    return static_cast<std::uint8_t>(24 + 16 * index);
}

std::int32_t ZoneFromPickBlue(std::uint8_t blue) {
    // Zone 3 is drawn as 72; 72 >> 4 is 4, less 1 gives 3. Background 0 gives -1.
    return ((blue >> 4) & 15) - 1;
}

} // namespace globalmap
