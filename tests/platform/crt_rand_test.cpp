/*
 * Checks the random generator against fixed values, against its formula written out a second time,
 * and across threads. The state belongs to the thread, so a test that needs the unseeded sequence
 * draws on a new one.
 */
#include "platform/crt_rand.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// The generator written out from its definition, for comparison.
struct ReferenceRand {
    unsigned long long x = 1;
    int Next() {
        // From x = 1 the state becomes 214013 + 2531011 = 2745024, and 2745024 / 65536 gives 41,
        // the first value expected below.
        x = (x * 214013ull + 2531011ull) % 4294967296ull;
        return static_cast<int>((x / 65536ull) % 32768ull);
    }
};

} // namespace

TEST(CrtRand, StartsFromSeedOneWithTheWellKnownSequence) {
    // The first ten values every program gets without calling srand.
    std::thread([] {
        const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
        for (int value : expected)
            EXPECT_EQ(CrtRand(), value);
    }).join();
}

TEST(CrtRand, ReseedingRestartsTheSequence) {
    struct Case {
        std::uint32_t seed;
        int first;
    } cases[] = {{0, 38}, {1, 41}};
    for (const Case& c : cases) {
        CrtSrand(c.seed);
        EXPECT_EQ(CrtRand(), c.first) << c.seed;
    }
    for (std::uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
        CrtSrand(seed);
        ReferenceRand reference;
        reference.x = seed;
        for (int i = 0; i < 10000; ++i) {
            const int value = CrtRand();
            ASSERT_EQ(value, reference.Next()) << "seed " << seed << " draw " << i;
            ASSERT_GE(value, 0);
            ASSERT_LE(value, kCrtRandMax);
        }
    }
}

TEST(CrtRand, EachThreadHasItsOwnSequence) {
    CrtSrand(777);
    CrtRand();
    int inThread = -1;
    // The new thread starts from seed 1, whatever the calling thread has seeded or drawn.
    std::thread([&] { inThread = CrtRand(); }).join();
    EXPECT_EQ(inThread, 41);
}
