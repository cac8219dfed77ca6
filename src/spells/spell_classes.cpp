/*
 * Reads the spell class table from a little-endian image of a 12-byte header and 20-byte records.
 * Load checks and fills a separate array and replaces the live one only when every record has
 * passed, so lookups keep their old answers after a refusal. Find and GetInfo then index that
 * array by spell type.
 */
#include "spells/spell_classes.h"

#include <cmath>
#include <cstring>

namespace {

// Putting the value together from bytes makes it independent of the machine's byte order and of
// the pointer's alignment.
std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::int32_t I32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(U32(p));
}

float F32(const std::uint8_t* p) {
    const std::uint32_t bits = U32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

bool CSpellClassTable::Load(const std::uint8_t* data, std::size_t size) {
    auto refuse = [this](const char* why) {
        error_ = why;
        return false;
    };
    if (!data || size < kHeaderSize || std::memcmp(data, "MSCL", 4) != 0)
        return refuse("not a spell class table");
    if (U32(data + 4) != kVersion)
        return refuse("a spell class table of another version");
    const std::uint64_t count = U32(data + 8);
    // The product is formed in 64 bits so that a huge count cannot wrap into a match. Three
    // records need exactly 72 bytes, and trailing bytes are refused as well.
    if (count * kRecordSize != std::uint64_t(size - kHeaderSize))
        return refuse("a spell class table whose count does not match its size");
    std::array<SpellClassRecord, 256> records{};
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint8_t* r = data + kHeaderSize + i * kRecordSize;
        // The type is a single byte, so it cannot index past the 256 records.
        SpellClassRecord& record = records[r[0]];
        if (record.present)
            return refuse("a spell class table with a type twice");
        if (r[1] > 1 || r[2] > 1 || r[3] != 0)
            return refuse("a spell class record with a bad flag");
        record.present = true;
        record.needsSight = r[1] != 0;
        record.silent = r[2] != 0;
        record.projectileKind = I32(r + 4);
        record.deliveryCode = I32(r + 8);
        record.castTime = I32(r + 12);
        record.projectileSpeed = F32(r + 16);
        // The finite test is needed for NaN, which would pass a plain comparison with 0.
        if (record.castTime < 0 || !std::isfinite(record.projectileSpeed) || record.projectileSpeed < 0.0f)
            return refuse("a spell class record with a bad cast time or projectile speed");
    }
    records_ = records;
    error_.clear();
    return true;
}

// An index outside the table gets a shared default record, so the reference is valid for any
// argument; `present` tells whether a record was loaded.
const SpellClassRecord& CSpellClassTable::Find(int prototypeIndex) const {
    static const SpellClassRecord kNone;
    return prototypeIndex >= 0 && prototypeIndex < int(records_.size()) ? records_[std::size_t(prototypeIndex)]
                                                                          : kNone;
}

// Leaves `out` untouched when there is no record. The delivery code is not passed on here; it is
// read through Find.
bool CSpellClassTable::GetInfo(int prototypeIndex, SpellClassInfo& out) const {
    const SpellClassRecord& record = Find(prototypeIndex);
    if (!record.present)
        return false;
    out.castTime = record.castTime;
    out.projectileKind = record.projectileKind;
    out.projectileSpeed = record.projectileSpeed;
    out.needsSight = record.needsSight;
    out.silent = record.silent;
    return true;
}
