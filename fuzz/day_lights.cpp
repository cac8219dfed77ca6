// Lights files as INI text: whatever the text, every table entry stays a
// colour within 0..1 with 1.0 last, and reading the same text twice gives
// the same tables.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "world/world_client_lighting.h"

namespace {

void Check(const DayLightTable& table) {
    for (const auto& entry : table) {
        for (std::size_t c = 0; c < 3; ++c)
            if (!(entry[c] >= 0.0f && entry[c] <= 1.0f))
                __builtin_trap();
        if (entry[3] != 1.0f)
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    DayLightTables tables;
    const int taken = ReadDayLightText(text, tables);
    if (taken < 0)
        __builtin_trap();
    Check(tables.sunlight);
    Check(tables.ambient);
    Check(tables.sky);
    DayLightTables again;
    if (ReadDayLightText(text, again) != taken)
        __builtin_trap();
    for (std::size_t h = 0; h < 24; ++h)
        for (std::size_t c = 0; c < 4; ++c)
            if (again.sunlight[h][c] != tables.sunlight[h][c] || again.sky[h][c] != tables.sky[h][c])
                __builtin_trap();
    // Every hour gives finite light.
    for (float hour : {0.0f, 5.5f, 12.25f, 23.75f}) {
        const DayLight light = ComputeDayLight(tables, hour, false, DayFogSettings{});
        if (!std::isfinite(light.sunDirection.x) || !std::isfinite(light.fogStart))
            __builtin_trap();
    }
    return 0;
}
