// Day lighting without a device: the lights-file text, the hour of the day,
// and the sun, ambient, sky and fog the tables give at an hour.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "world/world_client_lighting.h"

namespace {

// Checks three steps of day lighting in the order the data takes: text is read into hourly colour
// tables, a clock is turned into an hour, and tables and hour together give the light. The text
// tests read strings with ReadDayLightText and look at single table entries. The later tests skip
// the text and use Ramp, whose entries follow a simple formula, so a blended colour can be worked
// out by hand. Each test builds its own tables, so no test depends on another having run.
constexpr float kTolerance = 1e-5f;
constexpr double kPiD = 3.14159265358979323846;

// Alpha is compared exactly because the tables and blends here hold a plain 1, while red, green
// and blue come from divisions and blends and need the tolerance.
void ExpectColour(const std::array<float, 4>& c, float r, float g, float b, const std::string& what) {
    EXPECT_NEAR(c[0], r, kTolerance) << what;
    EXPECT_NEAR(c[1], g, kTolerance) << what;
    EXPECT_NEAR(c[2], b, kTolerance) << what;
    EXPECT_EQ(c[3], 1.0f) << what;
}

struct TextCase {
    const char* name;
    const char* text;
    // The count ReadDayLightText returns: keys that were accepted, not lines read. Rejected keys
    // give 0 and leave the entry at opaque black, the state of fresh tables.
    int taken;
    int hour;
    float r, g, b;
};

TEST(DayLightText, KeysFillTheirHourAndBlendTheHoursBetween) {
    // Values are divided by 255, so 51 gives 0.2. Hour 6 lies 6/12 of the way from hour 0 to hour
    // 12, hence half of each colour. In the last row hour 10 is reached from the black entry 0, so
    // hour 7 gets 0.7; the later key for hour 4 must not blend over it.
    const TextCase cases[] = {
        {"own entry", "[sunlight]\nhour00=0,0,0\nhour12=255,51,102\n", 2, 12, 1.0f, 0.2f, 0.4f},
        {"halfway between keys", "[sunlight]\nhour00=0,0,0\nhour12=255,51,102\n", 2, 6, 0.5f, 0.1f, 0.2f},
        {"spaces and extra values", "[sunlight]\n hour03 = 255 , 0 , 255 , 7, 9\n", 1, 3, 1.0f, 0.0f, 1.0f},
        {"colours kept within 0..255", "[sunlight]\nhour05=300,-5,255\n", 1, 5, 1.0f, 0.0f, 1.0f},
        {"section names in any case", "[SunLight]\nhour07=255,255,255\n", 1, 7, 1.0f, 1.0f, 1.0f},
        {"a key shorter than six characters", "[sunlight]\nhr06=255,255,255\n", 0, 6, 0.0f, 0.0f, 0.0f},
        {"hour 24 lies beyond the table", "[sunlight]\nhour24=255,255,255\n", 0, 23, 0.0f, 0.0f, 0.0f},
        {"a negative hour", "[sunlight]\nhour-1=255,255,255\n", 0, 1, 0.0f, 0.0f, 0.0f},
        {"two values are too few", "[sunlight]\nhour06=255,255\n", 0, 6, 0.0f, 0.0f, 0.0f},
        {"a value that is no number", "[sunlight]\nhour06=255,x,255\n", 0, 6, 0.0f, 0.0f, 0.0f},
        {"a line without a value", "[sunlight]\nhour06\n", 0, 6, 0.0f, 0.0f, 0.0f},
        {"a key not above the one before fills only itself",
         "[sunlight]\nhour10=255,255,255\nhour04=0,0,255\n", 2, 7, 0.0f + 1.0f * 0.7f, 0.7f, 0.7f},
    };
    for (const TextCase& c : cases) {
        // Fresh tables for each row, since a read blends from what entry 0 already holds.
        DayLightTables tables;
        EXPECT_EQ(ReadDayLightText(c.text, tables), c.taken) << c.name;
        ExpectColour(tables.sunlight[static_cast<std::size_t>(c.hour)], c.r, c.g, c.b, c.name);
    }
}

TEST(DayLightText, TheThreeSectionsFillTheirOwnTables) {
    DayLightTables tables;
    // The sections stand in another order than the checks below, and each has one pure colour, so
    // a key put in the wrong table shows at once.
    const char* text = "[sky]\nhour01=0,0,255\n[ambient]\nhour01=0,255,0\n[sunlight]\nhour01=255,0,0\n";
    EXPECT_EQ(ReadDayLightText(text, tables), 3);
    ExpectColour(tables.sunlight[1], 1.0f, 0.0f, 0.0f, "sun");
    ExpectColour(tables.ambient[1], 0.0f, 1.0f, 0.0f, "ambient");
    ExpectColour(tables.sky[1], 0.0f, 0.0f, 1.0f, "sky");
}

TEST(DayLightText, HoursNoKeyReachesKeepWhatTheyHeld) {
    DayLightTables tables;
    // An earlier file left midnight light grey and the evening red.
    ASSERT_EQ(ReadDayLightText("[sunlight]\nhour00=102,102,102\nhour20=255,0,0\n", tables), 2);
    ASSERT_EQ(ReadDayLightText("[sunlight]\nhour06=255,255,255\nhour12=0,0,0\n", tables), 2);
    // Hours 1..5 blend from the old midnight entry toward hour 6.
    ExpectColour(tables.sunlight[0], 0.4f, 0.4f, 0.4f, "midnight kept");
    // The old midnight grey is 102/255 = 0.4, and hour 3 is halfway to white at hour 6: 0.4 + 0.6
    // * 0.5 = 0.7.
    ExpectColour(tables.sunlight[3], 0.4f + 0.6f * 0.5f, 0.7f, 0.7f, "hour 3");
    ExpectColour(tables.sunlight[9], 0.5f, 0.5f, 0.5f, "hour 9");
    // After the last key nothing changes.
    ExpectColour(tables.sunlight[20], 1.0f, 0.0f, 0.0f, "evening kept");
}

struct HourCase {
    std::int32_t ticks;
    float hoursPerTick;
    float offset;
    float hour;
};

TEST(DayLightHour, TheHourOfTheDayLiesInZeroToTwentyFour) {
    // The hour is ticks * hoursPerTick + offset, wrapped by whole days: 30 becomes 6, -27 becomes
    // 21, and 5 - 53 = -48 becomes exactly 0.
    const HourCase cases[] = {
        {0, 0.1f, 12.5f, 12.5f},
        {10, 1.0f, 0.0f, 10.0f},
        {30, 1.0f, 0.0f, 6.0f},
        // A negative offset from the server counts back from midnight.
        {0, 0.1f, -3.0f, 21.0f},
        {0, 0.0f, -27.0f, 21.0f},
        {5, 1.0f, -53.0f, 0.0f},
        // Clocks that are not numbers give midnight.
        {0, 0.0f, NAN, 0.0f},
        {1, INFINITY, 0.0f, 0.0f},
    };
    for (const HourCase& c : cases) {
        const float h = DayHour(c.ticks, c.hoursPerTick, c.offset);
        EXPECT_NEAR(h, c.hour, 1e-4f) << c.ticks << " " << c.offset;
        EXPECT_GE(h, 0.0f);
        // The upper bound is strict because hour 24 has no table entry. Adding 24 to a tiny
        // negative remainder such as -1e-9 rounds to 24.0 in float, so wrapping alone does not
        // keep this bound.
        EXPECT_LT(h, 24.0f);
    }
    // A remainder just below 0 must not become 24 itself.
    EXPECT_LT(DayHour(0, 0.0f, -1e-9f), 24.0f);
}

DayLightTables Ramp() {
    DayLightTables t;
    for (std::size_t h = 0; h < 24; ++h) {
        // Runs from 0 at midnight to 1 at hour 23, so a blend at hour x has the value x / 23,
        // except between 23 and 0, where it falls back from 1 to 0.
        const float v = static_cast<float>(h) / 23.0f;
        t.sunlight[h] = {v, 0.5f, 1.0f - v, 1.0f};
        t.ambient[h] = {0.1f, v * 0.5f, 0.2f, 1.0f};
        t.sky[h] = {0.0f, v, 1.0f, 1.0f};
    }
    return t;
}

TEST(DayLight, ColoursBlendBetweenTheHoursAndTheSunTurns) {
    const DayLightTables t = Ramp();
    const DayFogSettings fog{90.0f, 50.0f};
    const DayLight noonish = ComputeDayLight(t, 12.5f, false, fog);
    // Between 12 and 20 the sun sinks from 60 to 30 degrees, 3.75 an hour: 60 - 0.5 * 3.75 =
    // 58.125.
    EXPECT_NEAR(SunElevation(12.5f), 58.125f, 1e-4f);
    ExpectColour(noonish.sun, 12.5f / 23.0f, 0.5f, 1.0f - 12.5f / 23.0f, "sun at 12.5");
    ExpectColour(noonish.ambient, 0.1f, 12.5f / 23.0f * 0.5f, 0.2f, "ambient at 12.5");
    // The sun turns 15 degrees an hour, so 12.5 stands at 187.5 degrees. The direction's z is
    // negative: it points down from the sun.
    const double e = 58.125 * kPiD / 180.0, a = 12.5 * kPiD / 12.0;
    EXPECT_NEAR(noonish.sunDirection.x, std::cos(a) * std::cos(e), 1e-5);
    EXPECT_NEAR(noonish.sunDirection.y, std::sin(a) * std::cos(e), 1e-5);
    EXPECT_NEAR(noonish.sunDirection.z, -std::sin(e), 1e-5);
    // 23.5 blends toward midnight's entry.
    const DayLight late = ComputeDayLight(t, 23.5f, false, fog);
    ExpectColour(late.sun, 0.5f, 0.5f, 0.5f, "sun at 23.5");
    ExpectColour(late.sky, 0.0f, 0.5f, 1.0f, "sky at 23.5");
    // The sky colour packed with alpha in the top byte, then red, green and blue; 0.5 becomes
    // 0x80.
    EXPECT_EQ(late.background, 0xFF0080FFu);
    EXPECT_FALSE(late.blackDome);

    struct Elevation {
        float hour, degrees;
    };
    // By night the angle climbs again, 11.25 degrees an hour from 30 at hour 20 to 75 at midnight,
    // and falls back to 30 by hour 4.
    for (const Elevation& c : {Elevation{12.0f, 60.0f}, Elevation{4.0f, 30.0f}, Elevation{20.0f, 30.0f},
                               Elevation{0.0f, 75.0f}, Elevation{22.0f, 52.5f}, Elevation{2.0f, 52.5f}})
        EXPECT_NEAR(SunElevation(c.hour), c.degrees, 1e-4f) << c.hour;
}

TEST(DayLight, FogStartsByTheHour) {
    const DayLightTables t = Ramp();
    const DayFogSettings fog{90.0f, 50.0f};
    struct FogCase {
        float hour, start;
    };
    // Between 2 and 6, and between 18 and 22, the start slides between the two settings: hour 3
    // gives 50 + 40 * 1/4 = 60.
    for (const FogCase& c : {FogCase{6.0f, 90.0f}, FogCase{12.0f, 90.0f}, FogCase{18.0f, 90.0f},
                             FogCase{2.0f, 50.0f}, FogCase{22.0f, 50.0f}, FogCase{0.0f, 50.0f},
                             FogCase{4.0f, 70.0f}, FogCase{20.0f, 70.0f}, FogCase{3.0f, 60.0f}})
        EXPECT_NEAR(ComputeDayLight(t, c.hour, false, fog).fogStart, c.start, 1e-4f) << c.hour;
}

TEST(DayLight, BlackAmbientFollowsTheSunAndCavesStandStill) {
    DayLightTables t = Ramp();
    // Only entry 9 is black. At 9.25 the blend with entry 10 would not be, so the check shows that
    // the hour's own entry decides.
    t.ambient[9] = {0.0f, 0.0f, 0.0f, 1.0f};
    const DayFogSettings fog{90.0f, 50.0f};
    const DayLight morning = ComputeDayLight(t, 9.25f, false, fog);
    ExpectColour(morning.ambient, morning.sun[0] * 0.8f, morning.sun[1] * 0.8f, morning.sun[2] * 0.8f,
                 "black ambient");

    // The cave takes hour 0's entries, so this one must be black for its ambient to become 0.8 of
    // the sun.
    t.ambient[0] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (float hour : {0.0f, 7.5f, 13.0f, 23.9f}) {
        const DayLight cave = ComputeDayLight(t, hour, true, fog);
        EXPECT_EQ(cave.sunDirection.x, 0.5f);
        EXPECT_EQ(cave.sunDirection.y, 0.5f);
        EXPECT_EQ(cave.sunDirection.z, -0.70710677f);
        ExpectColour(cave.sun, 0.0f, 0.5f, 1.0f, "cave sun is hour 0's");
        ExpectColour(cave.ambient, 0.0f, 0.4f, 0.8f, "cave ambient follows the sun");
        EXPECT_TRUE(cave.blackDome);
        // The day value even at hour 0, where the open world would give 50.
        EXPECT_EQ(cave.fogStart, 90.0f);
        EXPECT_EQ(cave.background, 0xFF0000FFu);
    }
}

} // namespace
