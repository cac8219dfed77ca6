/*
 * Checks that the entropy source fills a whole buffer, gives different bytes on the next call and
 * accepts an empty request.
 */
#include "platform/entropy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

TEST(Entropy, FillsTheWholeBufferWithFreshBytes) {
    std::array<std::uint8_t, 1024> first{};
    std::array<std::uint8_t, 1024> second{};
    ASSERT_TRUE(GetEntropyBytes(first.data(), first.size()));
    ASSERT_TRUE(GetEntropyBytes(second.data(), second.size()));
    EXPECT_NE(first, second);
    // 1 KiB of random bytes has far more than 16 distinct values and no
    // untouched tail.
    std::array<bool, 256> seen{};
    for (std::uint8_t b : first)
        seen[b] = true;
    // 1024 random bytes miss about 5 of the 256 values on average, so 128 leaves a wide margin.
    EXPECT_GT(std::count(seen.begin(), seen.end(), true), 128);
    EXPECT_TRUE(std::any_of(first.end() - 16, first.end(), [](std::uint8_t b) { return b != 0; }));
    EXPECT_TRUE(GetEntropyBytes(nullptr, 0));
}
