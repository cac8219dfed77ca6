// Little-endian values appended to a record's bytes, as the writers build
// their files and messages.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/little_endian.h"

namespace writerbytes {

inline void U8(std::vector<std::uint8_t>& b, std::uint8_t v) {
    b.push_back(v);
}
inline void U16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    AppendU16LE(b, v);
}
// The cast keeps the two's complement bits: -2 is written FE FF.
inline void I16(std::vector<std::uint8_t>& b, std::int16_t v) {
    AppendU16LE(b, static_cast<std::uint16_t>(v));
}
inline void U32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    AppendU32LE(b, v);
}
inline void I32(std::vector<std::uint8_t>& b, std::int32_t v) {
    AppendU32LE(b, static_cast<std::uint32_t>(v));
}
inline void F32(std::vector<std::uint8_t>& b, float v) {
    AppendF32LE(b, v);
}
// Copies the bytes with no length or padding before them, so the layout must tell readers where
// they end. `more` must not be `b` itself, since a vector cannot insert a range of its own
// elements.
inline void Append(std::vector<std::uint8_t>& b, const std::vector<std::uint8_t>& more) {
    b.insert(b.end(), more.begin(), more.end());
}

} // namespace writerbytes
