/*
 * Holds the random generator to a known sequence and checks that equal seeds give equal results;
 * each test seeds first, because the state is shared.
 */
#include "platform/runtime_rand.h"

#include <gtest/gtest.h>

namespace {

TEST(RuntimeRand, KnownSequenceFromSeedOne) {
    RuntimeSeedRand(1);
    // x1 = 214013 + 2531011 = 2745024 -> 41; x2 = 2745024 * 214013 + 2531011 (mod 2^32) -> 18467.
    EXPECT_EQ(RuntimeRand(), 41);
    EXPECT_EQ(RuntimeRand(), 18467);
    EXPECT_EQ(RuntimeRand(), 6334);
}

TEST(RuntimeRand, ReseedRepeats) {
    RuntimeSeedRand(12345);
    int a = RuntimeRand(), b = RuntimeRand();
    RuntimeSeedRand(12345);
    EXPECT_EQ(RuntimeRand(), a);
    EXPECT_EQ(RuntimeRand(), b);
    for (int i = 0; i < 1000; ++i) {
        int v = RuntimeRand();
        ASSERT_GE(v, 0);
        // The first result above, 41, is 2745024 >> 16; results stay within 15 bits.
        ASSERT_LE(v, 32767);
    }
}

} // namespace
