// Writes "prints.db": the root holds the blood (1), footprint (2) and fire (3)
// tables; each entry is a tag-1 record with its name (1) and the dry (2), wet
// (3) and, for footprints, third (10) value records of opacity, ticks and
// lifetime.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace printswriter {

struct Values {
    float opacity = 0.0f;
    std::int32_t ticks = 0;
    std::int32_t lifetime = 0;
};

struct Entry {
    std::string name;
    std::optional<Values> dry;
    std::optional<Values> wet;
    // Footprint table only.
    std::optional<Values> third;
};

// A table left out writes no record for it.
std::vector<std::uint8_t> PrintsImage(const std::optional<std::vector<Entry>>& blood,
                                      const std::optional<std::vector<Entry>>& footPrints,
                                      const std::optional<std::vector<Entry>>& fire);

// The sample data's tables: one entry per surface kind 0..3 with dry and wet
// values.
std::vector<std::uint8_t> SamplePrintsDatabase();

} // namespace printswriter
