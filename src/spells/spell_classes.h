// The spell classes' records: per spell type (the prototype index), whether
// the spell needs sight of its target, whether its cast is silent, its
// projectile kind, its delivery code, its cast time and projectile speed.
// The table is read from a small binary file (docs/formats.md); types with
// no record need sight, are heard and fly no projectile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "units/unit_server.h"

struct SpellClassRecord {
    bool present = false;
    bool needsSight = true;
    bool silent = false;
    std::int32_t projectileKind = 8;
    std::int32_t deliveryCode = 0;
    std::int32_t castTime = 0;
    float projectileSpeed = 0.0f;
};

class CSpellClassTable {
public:
    static constexpr std::uint32_t kVersion = 1;
    static constexpr std::size_t kRecordSize = 20;
    static constexpr std::size_t kHeaderSize = 12;

    // Replaces the table with the file's records. False, with a reason and
    // the table unchanged, for a bad magic or version, a count the bytes
    // cannot hold, a repeated type, a flag other than 0 or 1, a cast time
    // below 0 or a projectile speed that is not a finite value of at least 0.
    bool Load(const std::uint8_t* data, std::size_t size);
    const std::string& GetError() const { return error_; }

    const SpellClassRecord& Find(int prototypeIndex) const;
    // The record as the units read it; false when the type has none.
    bool GetInfo(int prototypeIndex, SpellClassInfo& out) const;

private:
    std::array<SpellClassRecord, 256> records_{};
    std::string error_;
};
