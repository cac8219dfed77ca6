#include "ui/screens/global_map_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

TEST(GlobalMapRules, GameDateOfHours) {
    struct Case {
        float hours;
        std::int32_t day;
        std::int32_t hour;
        std::int32_t minute;
    };
    const std::int32_t most = std::numeric_limits<std::int32_t>::max();
    const Case cases[] = {
        {0.0f, 1, 0, 0},
        {25.5f, 2, 1, 30},
        {23.99f, 1, 23, 59},
        {48.0f, 3, 0, 0},
        {std::nanf(""), 1, 0, 0},
        // Beyond the integer range the minutes stop at its end.
        {1e30f, most / 1440 + 1, (most % 1440) / 60, most % 60},
        {std::numeric_limits<float>::infinity(), most / 1440 + 1, (most % 1440) / 60, most % 60},
    };
    for (const Case& c : cases) {
        const globalmap::GameDate date = globalmap::GameDateOf(c.hours);
        EXPECT_EQ(date.day, c.day) << c.hours;
        EXPECT_EQ(date.hour, c.hour) << c.hours;
        EXPECT_EQ(date.minute, c.minute) << c.hours;
    }
    EXPECT_EQ(globalmap::GameDateLine("Day", 25.5f), "Day  2,  1:30");
    // The word from the text table is text, never a format.
    EXPECT_EQ(globalmap::GameDateLine("%s%n", 0.25f), "%s%n  1,  0:15");
}

TEST(GlobalMapRules, PickGreyLevelsTellZonesApart) {
    for (std::int32_t zone = 0; zone < globalmap::kPickableZones; ++zone) {
        const std::uint8_t grey = globalmap::PickGreyLevel(zone);
        EXPECT_EQ(grey, 24 + 16 * zone);
        EXPECT_EQ(globalmap::ZoneFromPickBlue(grey), zone);
    }
    // From zone 15 on the grey would pass 255 and wrap into another zone's:
    // such zones are background and never picked.
    for (std::int32_t zone : {15, 16, 40, -1}) {
        EXPECT_EQ(globalmap::PickGreyLevel(zone), 0) << zone;
        EXPECT_EQ(globalmap::ZoneFromPickBlue(globalmap::PickGreyLevel(zone)), -1) << zone;
    }
    // Every blue value names background or one pickable zone, and only the
    // band around that zone's own grey names it.
    for (int blue = 0; blue < 256; ++blue) {
        const std::int32_t zone = globalmap::ZoneFromPickBlue(static_cast<std::uint8_t>(blue));
        ASSERT_GE(zone, -1);
        ASSERT_LT(zone, globalmap::kPickableZones);
        if (zone >= 0) {
            EXPECT_LT(std::abs(blue - (24 + 16 * zone)), 16) << blue;
        }
    }
}

} // namespace
