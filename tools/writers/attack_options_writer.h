// Writes a brain's attack-options image, field by field, little-endian, in
// the form each stream version holds: nothing before 75, the offensive array
// alone with 24-byte options from 75 to 89, both arrays of 40-byte options
// and the best rating from 90.
#pragma once

#include <cstdint>
#include <vector>

namespace attackoptionswriter {

struct OptionFields {
    std::int32_t type = 0;
    std::int32_t slot = -1;
    float range = 0.0f;
    std::int32_t extraTargets = 0;
    float radius = 0.0f;
    std::int32_t kindValue = 0;
    std::int16_t damage[8] = {};
    // The word the 24-byte form carries after the slot; readers discard it.
    std::int32_t discarded = 0;
};

struct OptionsFields {
    std::vector<OptionFields> offensive;
    std::vector<OptionFields> support;
    float bestRating = 0.0f;
};

std::vector<std::uint8_t> BuildOptionsImage(const OptionsFields& options, std::int32_t version);

// A fighter's table: its natural attack, a fire bolt in slot 0, a fireball
// in slot 2 and a poison cloud in slot 3, a weakening curse in slot 4; a
// haste in slot 5 and a heal in slot 6.
OptionsFields SampleOptions();

} // namespace attackoptionswriter
