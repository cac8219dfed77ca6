// Writes a spell class table: "MSCL", version 1, the record count, then per
// record the spell type, needs-sight and silent bytes, a reserved 0, the
// projectile kind, the delivery code, the cast time (all i32) and the
// projectile speed (f32). docs/formats.md has the layout.
#pragma once

#include <cstdint>
#include <vector>

namespace spellclasswriter {

struct SpellClassRecordSpec {
    std::uint8_t prototypeIndex = 0;
    bool needsSight = true;
    bool silent = false;
    std::int32_t projectileKind = 8;
    std::int32_t deliveryCode = 0;
    std::int32_t castTime = 0;
    float projectileSpeed = 0.0f;
};

std::vector<std::uint8_t> SpellClassTableBytes(const std::vector<SpellClassRecordSpec>& records);

// The sample game's table: the lightning bolt needs sight, the fireball flies.
std::vector<std::uint8_t> SampleSpellClassTable();

} // namespace spellclasswriter
