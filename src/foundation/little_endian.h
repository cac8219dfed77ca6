// Numbers stored little-endian, read and written byte by byte so that the
// host's own byte order and alignment never matter.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

// The caller must provide two readable bytes; 0x34 0x12 gives 0x1234.
inline std::uint16_t GetU16LE(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t GetU32LE(const std::uint8_t* p) {
    // Each byte is widened to unsigned before shifting, as a top byte of 0x80 or more would not
    // fit a signed int after a shift by 24.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

inline float GetF32LE(const std::uint8_t* p) {
    // Reinterprets the bits without numeric conversion: 0x3F800000 becomes 1.0f.
    return std::bit_cast<float>(GetU32LE(p));
}

inline void PutU16LE(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    // The cast keeps just the low eight bits of the shifted value.
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void PutU32LE(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

inline void PutF32LE(std::uint8_t* p, float v) {
    PutU32LE(p, std::bit_cast<std::uint32_t>(v));
}

inline void AppendU16LE(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void AppendU32LE(std::vector<std::uint8_t>& out, std::uint32_t v) {
    // Shifts of 0, 8, 16 and 24 put the lowest byte first, matching PutU32LE.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void AppendF32LE(std::vector<std::uint8_t>& out, float v) {
    AppendU32LE(out, std::bit_cast<std::uint32_t>(v));
}
