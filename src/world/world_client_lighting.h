// Day lighting of the client world: the three colour tables of a lights file
// (sunlight, ambient, sky by the hour), and the light, fog and sky they give
// at an hour of the simulated day.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/vector_math.h"

// One colour per hour: red, green, blue in 0..1 and 1.0.
using DayLightTable = std::array<std::array<float, 4>, 24>;

// Black at every hour.
constexpr DayLightTable BlackDayLightTable() {
    DayLightTable t{};
    for (auto& entry : t)
        entry = {0.0f, 0.0f, 0.0f, 1.0f};
    return t;
}

struct DayLightTables {
    DayLightTable sunlight = BlackDayLightTable();
    DayLightTable ambient = BlackDayLightTable();
    DayLightTable sky = BlackDayLightTable();
};

// Reads the text of a lights file into the tables: the sections "sunlight",
// "ambient" and "sky" in turn, each key an hour (its fifth and sixth
// characters), each value red, green, blue as integers. Hours between two
// keys are blended; hours no key reaches keep what they held. Keys shorter
// than six characters, hours outside 0..23 and values with fewer than three
// integers are ignored; colours are kept within 0..255. Answers the number
// of keys taken.
int ReadDayLightText(std::string_view text, DayLightTables& tables);

// The hour of the day in [0, 24): (ticks × hours per tick + offset) mod 24,
// a negative offset included; 0 for a clock that is not a number.
float DayHour(std::int32_t ticks, float hoursPerTick, float offset);

// What the tables give at an hour.
struct DayLight {
    Vector3 sunDirection;
    std::array<float, 4> sun{};
    std::array<float, 4> ambient{};
    std::array<float, 4> sky{};
    // 0xFFRRGGBB from the sky colour.
    std::uint32_t background = 0xFF000000u;
    float fogStart = 0.0f;
    // Caves show a black dome.
    bool blackDome = false;
};

struct DayFogSettings {
    float dayStart = 90.0f;
    float nightStart = 50.0f;
};

// The light of hour h (in [0, 24)); a cave has hour 0's colours and a fixed sun.
DayLight ComputeDayLight(const DayLightTables& tables, float hour, bool cave, const DayFogSettings& fog);

// Sun elevation in degrees at hour h: 60 at noon, 30 at 4 and 20, 75 at midnight.
float SunElevation(float hour);

// The fixed sun of caves.
inline const Vector3 kCaveSunDirection{0.5f, 0.5f, -0.70710677f};
