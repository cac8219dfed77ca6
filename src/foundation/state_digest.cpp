/*
 * Feeds byte ranges in memory order, and floats as 32-bit patterns low byte first, into the
 * running hash.
 */
#include "foundation/state_digest.h"

#include <cstring>

void CStateDigest::AddBytes(const void* bytes, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < size; ++i)
        AddByte(p[i]);
}

void CStateDigest::Add(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Add(bits);
}
