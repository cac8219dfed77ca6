/*
 * Builds a spell class table in memory: a 12-byte header, then 20 bytes for each record in the
 * order given. SampleSpellClassTable fills two records and passes them to SpellClassTableBytes,
 * which makes 52 bytes.
 */
#include "writers/spell_class_writer.h"

#include <cstring>

namespace spellclasswriter {

namespace {

void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

} // namespace

std::vector<std::uint8_t> SpellClassTableBytes(const std::vector<SpellClassRecordSpec>& records) {
    std::vector<std::uint8_t> out{'M', 'S', 'C', 'L'};
    AppendU32(out, 1);
    AppendU32(out, std::uint32_t(records.size()));
    for (const SpellClassRecordSpec& r : records) {
        out.push_back(r.prototypeIndex);
        out.push_back(r.needsSight ? 1 : 0);
        out.push_back(r.silent ? 1 : 0);
        // Brings the four single bytes to a full 32-bit word ahead of the numbers.
        out.push_back(0);
        AppendU32(out, std::uint32_t(r.projectileKind));
        AppendU32(out, std::uint32_t(r.deliveryCode));
        AppendU32(out, std::uint32_t(r.castTime));
        std::uint32_t bits;
        // Copies the float's bits unchanged; 5.0f becomes 0x40A00000.
        std::memcpy(&bits, &r.projectileSpeed, sizeof bits);
        AppendU32(out, bits);
    }
    return out;
}

std::vector<std::uint8_t> SampleSpellClassTable() {
    // Fields not set here keep the defaults of the record type, among them needsSight true and
    // projectileKind 8.
    SpellClassRecordSpec lightning;
    lightning.prototypeIndex = 1;
    lightning.castTime = 8;
    SpellClassRecordSpec fireball;
    fireball.prototypeIndex = 3;
    fireball.projectileKind = 2;
    fireball.castTime = 12;
    fireball.projectileSpeed = 5.0f;
    return SpellClassTableBytes({lightning, fireball});
}

} // namespace spellclasswriter
