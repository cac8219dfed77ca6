// A running digest of simulated state for replay comparisons: FNV-1a (64
// bits) over the little-endian bytes of each value added, so the same
// values give the same digest on every machine.
#pragma once

#include <cstddef>
#include <cstdint>

class CStateDigest {
public:
    static constexpr std::uint64_t kOffsetBasis = 0xCBF29CE484222325ull;
    static constexpr std::uint64_t kPrime = 0x100000001B3ull;

    void AddByte(std::uint8_t byte) {
        hash_ ^= byte;
        hash_ *= kPrime;
    }
    void AddBytes(const void* bytes, std::size_t size);
    void Add(std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            AddByte(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void Add(std::int32_t value) { Add(static_cast<std::uint32_t>(value)); }
    void Add(std::uint64_t value) {
        Add(static_cast<std::uint32_t>(value));
        Add(static_cast<std::uint32_t>(value >> 32));
    }
    // The float's bit pattern: -0 and +0 differ, as do NaNs of other bits.
    void Add(float value);
    std::uint64_t Get() const { return hash_; }

private:
    std::uint64_t hash_ = kOffsetBasis;
};
