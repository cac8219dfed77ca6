/*
 * Turns a text of colours by hour into 24-entry tables and computes from them the light of a given
 * moment. Reading takes the hours named in three sections, fills the hours between them in a
 * straight line and passes over lines it cannot read. DayHour maps a tick count onto the clock,
 * and ComputeDayLight blends the two entries around that hour into sun, ambient and sky colours,
 * beside the fog distance and the sun's direction. A cave ignores the clock and uses entry 0.
 */
#include "world/world_client_lighting.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/ini_document.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The leading integer of a piece (after blanks, with a sign), when there is one.
std::optional<long> LeadingInteger(std::string_view piece) {
    std::size_t i = 0;
    while (i < piece.size() && std::isspace(static_cast<unsigned char>(piece[i])))
        ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '-' || piece[i] == '+')) {
        negative = piece[i] == '-';
        ++i;
    }
    if (i >= piece.size() || !std::isdigit(static_cast<unsigned char>(piece[i])))
        return std::nullopt;
    // The cap in the loop also keeps value * 10 from overflowing, however many digits follow.
    long value = 0;
    for (; i < piece.size() && std::isdigit(static_cast<unsigned char>(piece[i])); ++i)
        value = std::min(value * 10 + (piece[i] - '0'), 100000L); // far beyond 255 is all the same
    return negative ? -value : value;
}

// The key's hour: the number its fifth and sixth characters make.
std::optional<int> KeyHour(std::string_view key) {
    if (key.size() < 6)
        return std::nullopt;
    // The first four characters are not looked at and those after the sixth are ignored: "abcd07"
    // and "abcd07x" both give 7, while "abcd7" is too short.
    const std::optional<long> hour = LeadingInteger(key.substr(4, 2));
    if (!hour || *hour < 0 || *hour > 23)
        return std::nullopt;
    return static_cast<int>(*hour);
}

// Red, green and blue from the value, each within 0..255.
std::optional<std::array<float, 4>> KeyColour(std::string_view value) {
    std::array<float, 4> colour{0.0f, 0.0f, 0.0f, 1.0f};
    std::size_t start = 0;
    for (int c = 0; c < 3; ++c) {
        // After a piece without a comma, start lies past the end, so "255,128" fails here for want
        // of a third number.
        if (start > value.size())
            return std::nullopt;
        const std::size_t comma = value.find(',', start);
        const std::string_view piece =
            value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const std::optional<long> v = LeadingInteger(piece);
        if (!v)
            return std::nullopt;
        // "300,-5,51" becomes 1.0, 0.0 and 0.2.
        colour[static_cast<std::size_t>(c)] = static_cast<float>(std::clamp(*v, 0L, 255L)) / 255.0f;
        start = comma == std::string_view::npos ? value.size() + 1 : comma + 1;
    }
    return colour;
}

int ReadSection(const IniDocument& doc, std::string_view section, DayLightTable& table) {
    const std::optional<std::vector<std::string>> lines = doc.GetSectionLines(section);
    if (!lines)
        return 0;
    int taken = 0;
    int previous = 0;
    for (const std::string& line : *lines) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string_view key(line.data(), eq);
        while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back())))
            key.remove_suffix(1);
        const std::optional<int> hour = KeyHour(key);
        if (!hour)
            continue;
        const std::optional<std::array<float, 4>> colour = KeyColour(std::string_view(line).substr(eq + 1));
        if (!colour)
            continue;
        const auto h = static_cast<std::size_t>(*hour);
        table[h] = *colour;
        const auto p = static_cast<std::size_t>(previous);
        // Red 1.0 at hour 0 and 0.2 at hour 4 give hours 1 to 3 the values 0.8, 0.6 and 0.4. A
        // first key at hour 6 blends from whatever entry 0 already held. A key lower than the one
        // before sets only its own hour.
        for (int k = previous + 1; k < *hour; ++k) {
            const float t = static_cast<float>(k - previous) / static_cast<float>(*hour - previous);
            auto& entry = table[static_cast<std::size_t>(k)];
            for (std::size_t c = 0; c < 3; ++c)
                entry[c] = table[p][c] + (table[h][c] - table[p][c]) * t;
            entry[3] = 1.0f;
        }
        previous = *hour;
        ++taken;
    }
    // Hours after the last key keep what the table held; nothing is blended across midnight here.
    return taken;
}

std::array<float, 4> Blend(const DayLightTable& table, std::size_t i, std::size_t j, float f) {
    std::array<float, 4> out{0.0f, 0.0f, 0.0f, 1.0f};
    for (std::size_t c = 0; c < 3; ++c)
        out[c] = table[i][c] + (table[j][c] - table[i][c]) * f;
    return out;
}

bool IsBlack(const std::array<float, 4>& colour) {
    // An exact comparison is enough, as a channel read as 0 is stored as exactly 0.
    return colour[0] == 0.0f && colour[1] == 0.0f && colour[2] == 0.0f;
}

std::array<float, 4> Scaled(const std::array<float, 4>& colour, float factor) {
    return {colour[0] * factor, colour[1] * factor, colour[2] * factor, 1.0f};
}

std::uint32_t Channel(float value) {
    return static_cast<std::uint32_t>(std::clamp(std::lround(value * 255.0f), 0L, 255L));
}

std::uint32_t Background(const std::array<float, 4>& sky) {
    return 0xFF000000u | Channel(sky[0]) << 16 | Channel(sky[1]) << 8 | Channel(sky[2]);
}

} // namespace

int ReadDayLightText(std::string_view text, DayLightTables& tables) {
    IniDocument doc;
    doc.Parse(text);
    // Each section fills only its own table; a missing one leaves its table untouched and adds 0
    // to the count.
    return ReadSection(doc, "sunlight", tables.sunlight) + ReadSection(doc, "ambient", tables.ambient) +
           ReadSection(doc, "sky", tables.sky);
}

float DayHour(std::int32_t ticks, float hoursPerTick, float offset) {
    const float raw = static_cast<float>(ticks) * hoursPerTick + offset;
    if (!std::isfinite(raw))
        return 0.0f;
    // fmod keeps the sign of its argument: 26 becomes 2, while -1 stays -1 and is lifted to 23
    // below.
    float h = std::fmod(raw, 24.0f);
    if (h < 0.0f)
        h += 24.0f;
    // A tiny negative remainder plus 24 rounds to 24 itself.
    return h >= 24.0f ? 0.0f : h;
}

float SunElevation(float hour) {
    // The angle in degrees is 60 at noon, falls to 30 at hours 4 and 20, and climbs to 75 at
    // midnight from both sides. The branches meet at 30, so the light does not jump, and it comes
    // from above at any hour.
    if (hour >= 4.0f && hour <= 20.0f)
        return 30.0f * (2.0f - std::fabs(hour - 12.0f) / 8.0f);
    if (hour > 20.0f)
        return 30.0f + 45.0f * (hour - 20.0f) / 4.0f;
    return 30.0f + 45.0f * (4.0f - hour) / 4.0f;
}

DayLight ComputeDayLight(const DayLightTables& tables, float hour, bool cave, const DayFogSettings& fog) {
    DayLight light;
    if (cave) {
        light.fogStart = fog.dayStart;
        light.sun = tables.sunlight[0];
        // A black ambient entry counts as not given, and 80% of the sun's colour takes its place.
        light.ambient = IsBlack(tables.ambient[0]) ? Scaled(light.sun, 0.8f) : tables.ambient[0];
        light.sunDirection = kCaveSunDirection;
        light.sky = tables.sky[0];
        light.background = Background(light.sky);
        light.blackDome = true;
        return light;
    }
    // An hour outside the day, NaN included, counts as midnight.
    const float h = hour >= 0.0f && hour < 24.0f ? hour : 0.0f;
    // With nightStart 20 and dayStart 60 the range is 40: hour 3 gives 20 + 1/4 * 40 = 30, and
    // hour 19 gives 60 - 10 = 50.
    const float range = fog.dayStart - fog.nightStart;
    if (h >= 6.0f && h <= 18.0f)
        light.fogStart = fog.dayStart;
    else if (h > 2.0f && h < 6.0f)
        light.fogStart = fog.nightStart + (h - 2.0f) / 4.0f * range;
    else if (h > 18.0f && h < 22.0f)
        light.fogStart = fog.dayStart - (h - 18.0f) / 4.0f * range;
    else
        light.fogStart = fog.nightStart;

    const double e = static_cast<double>(SunElevation(h)) * kPi / 180.0;
    // The direction turns 15 degrees an hour. At noon, with elevation 60, it is about (-0.5, 0,
    // -0.87), a unit vector pointing down.
    const double a = static_cast<double>(h) * kPi / 12.0;
    light.sunDirection = Vector3{static_cast<float>(std::cos(a) * std::cos(e)),
                                 static_cast<float>(std::sin(a) * std::cos(e)), static_cast<float>(-std::sin(e))};

    const auto i = static_cast<std::size_t>(std::min(23, static_cast<int>(h)));
    const float f = h - static_cast<float>(i);
    // Entry 23 blends into entry 0, so 23.5 lies halfway between the two.
    const std::size_t j = (i + 1) % 24;
    light.sun = Blend(tables.sunlight, i, j, f);
    // Entry i alone decides on the fallback, which scales the sun's colour already blended for
    // this moment.
    light.ambient = IsBlack(tables.ambient[i]) ? Scaled(light.sun, 0.8f) : Blend(tables.ambient, i, j, f);
    light.sky = Blend(tables.sky, i, j, f);
    light.background = Background(light.sky);
    return light;
}
