/*
 * Checks COctaveNoise at two levels: the running animation, where Update blends an older and a
 * newer frame of 256 by 256 bytes into palette colours, and the arithmetic beneath it, from a
 * random lattice to one composed pixel. The expected figures are worked out by hand or recomputed
 * from the same random draws. Lattices draw from the shared generator, so the tests that run the
 * animation or make a lattice seed it first.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/random.h"
#include "render/animated_noise.h"

namespace {

// Puts the shared generator into one fixed state, so a test's frames do not depend on which tests
// drew from it before.
void SeedShared() {
    std::uint32_t material[CRandom::kSize];
    for (int i = 0; i < CRandom::kSize; ++i)
        material[i] = 0x9E3779B9u * std::uint32_t(i + 1);
    SharedRandom().SeedWith(material);
}

TEST(AnimatedNoise, PaletteFigures) {
    COctaveNoise noise(256);
    noise.SetPalette(119, 248, 2.0f);
    for (int i = 0; i <= 121; ++i)
        EXPECT_EQ(noise.GetPalette()[i], 0x0FFF) << i;
    EXPECT_EQ(noise.GetPalette()[122], 0x1FFF);
    EXPECT_EQ(noise.GetPalette()[130], 0x4FFF);
    EXPECT_EQ(noise.GetPalette()[200], 0xEFFF);
    EXPECT_EQ(noise.GetPalette()[255], 0xFFFF);
}

TEST(AnimatedNoise, BlendWeightAtCounterSevenAndAHalf) {
    COctaveNoise noise(256);
    noise.SetProgress(7, 0.5f);
    // (7 + 0.5) * 16 = 120. The same sum gives 0 at the start and 255.98 at the end, where 1 and
    // 254 are expected: neither frame ever gets a weight of zero.
    EXPECT_EQ(noise.GetBlendWeight(), 120);
    noise.SetProgress(0, 0.0f);
    EXPECT_EQ(noise.GetBlendWeight(), 1);
    noise.SetProgress(15, 0.999f);
    EXPECT_EQ(noise.GetBlendWeight(), 254);
}

TEST(AnimatedNoise, ZeroSecondsAfterPrimeShowsTheOlderFrame) {
    SeedShared();
    COctaveNoise noise(256);
    noise.Prime();
    noise.SetPalette(119, 248, 2.0f);
    std::vector<std::uint16_t> out(256 * 256);
    noise.Update(out.data(), 0.0f);
    EXPECT_EQ(noise.GetCounter(), 0);
    int differing = 0;
    for (int i = 0; i < 256 * 256; ++i) {
        const int older = noise.GetOlderFrame()[i];
        const int newer = noise.GetNewerFrame()[i];
        // At progress zero the newer frame has weight 1 and the older 255, so the index is the
        // older value, or one less where the newer is smaller: older 100 and newer 40 give 25540
        // >> 8 = 99.
        const int index = (newer * 1 + older * 255) >> 8;
        ASSERT_EQ(out[i], noise.GetPalette()[index]);
        ASSERT_LE(older - index, 1);
        ASSERT_GE(older - index, 0);
        differing += older != newer;
    }
    // The two primed frames are different noise.
    EXPECT_GT(differing, 1000);
}

TEST(AnimatedNoise, QuarterSecondFromHalfRunsOneStep) {
    SeedShared();
    COctaveNoise noise(256);
    noise.SetPalette(119, 248, 2.0f);
    noise.SetProgress(0, 0.5f);
    std::vector<std::uint16_t> out(256 * 256);
    // The expected counter fits two steps a second: 0.5 + 0.25 * 2 = 1, a whole step with no
    // fraction left.
    noise.Update(out.data(), 0.25f);
    EXPECT_EQ(noise.GetCounter(), 1);
    EXPECT_FLOAT_EQ(noise.GetFraction(), 0.0f);
}

TEST(AnimatedNoise, LongPauseRotatesOnceAndEndsAtFour) {
    SeedShared();
    COctaveNoise noise(256);
    noise.Prime();
    noise.SetPalette(119, 248, 2.0f);
    std::vector<std::uint8_t> newerBefore(noise.GetNewerFrame(), noise.GetNewerFrame() + 256 * 256);
    std::vector<std::uint16_t> out(256 * 256);
    // At two steps a second this is 20 steps: they pass the end of a 16-step cycle once, which
    // makes the newer frame the older one, and leave the counter at 4.
    noise.Update(out.data(), 10.0f);
    EXPECT_EQ(noise.GetCounter(), 4);
    EXPECT_FLOAT_EQ(noise.GetFraction(), 0.0f);
    EXPECT_EQ(0, std::memcmp(noise.GetOlderFrame(), newerBefore.data(), newerBefore.size()));
    EXPECT_NE(0, std::memcmp(noise.GetNewerFrame(), newerBefore.data(), newerBefore.size()));
}

TEST(AnimatedNoise, ComposedValuesAreLimited) {
    // Four lattices of 32 by 32 bytes, one after another, one for each octave.
    std::vector<std::uint8_t> lattices(4096, 0);
    EXPECT_EQ(COctaveNoise::ComposePixel(lattices.data(), 10, 20), 0);
    std::fill(lattices.begin(), lattices.end(), 255);
    // The octave weights add up to 120, so 255 everywhere gives (30600 - 7168) >> 6 = 366, cut to
    // 255; all zeros fall below zero and are raised to 0.
    EXPECT_EQ(COctaveNoise::ComposePixel(lattices.data(), 10, 20), 255);
}

TEST(AnimatedNoise, ComposedValuesFollowTheOctaveWeights) {
    std::vector<std::uint8_t> lattices(4096, 0);
    std::fill(lattices.begin(), lattices.begin() + 1024, 128);
    // 128 * 64 = 8192; (8192 - 7168) >> 6 = 16.
    EXPECT_EQ(COctaveNoise::ComposePixel(lattices.data(), 100, 37), 16);
    std::fill(lattices.begin(), lattices.end(), 112);
    // 7168 + 2 * 1792 + 4 * 448 + 8 * 112 - 7168 = 6272; >> 6 = 98.
    EXPECT_EQ(COctaveNoise::ComposePixel(lattices.data(), 3, 250), 98);
}

TEST(AnimatedNoise, RightNeighbourOfTheLastColumnWrapsWithinTheRow) {
    std::vector<std::uint8_t> lattices(4096, 0);
    lattices[0] = 255; // octave 1, row 0, column 0
    // x = 255: cell column 31, fx = 7; y = 0: fy = 0. S1 = 255 * 7 * 8 = 14280.
    EXPECT_EQ(COctaveNoise::ComposePixel(lattices.data(), 255, 0), (14280 - 7168) >> 6);
    // Column 0 of row 1 is not the neighbour.
    std::fill(lattices.begin(), lattices.end(), 0);
    // Index 32 is what a plain "index + 1" from column 31 would reach; the right neighbour has to
    // be index 0 instead.
    lattices[32] = 255;
    EXPECT_EQ(COctaveNoise::ComposePixel(lattices.data(), 255, 0), 0);
}

TEST(AnimatedNoise, LatticeSmoothingWrapsByLinearIndex) {
    SeedShared();
    // The copy must be taken before GenerateLattice runs: it yields the three numbers that call
    // will draw, and leaves the shared generator untouched.
    CRandom copy = SharedRandom();
    const std::uint32_t k1 = IsaacNextRandom(copy), k2 = IsaacNextRandom(copy), k3 = IsaacNextRandom(copy);
    std::uint32_t words[1024];
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) {
            std::uint32_t n = std::uint32_t(r + 57 * c);
            std::uint32_t m = (n << 13) ^ n;
            words[r * 32 + c] = (m * (m * m * k1 + k2) + k3) & 0x1FFFFFFFu;
        }
    auto expect = [&](int k, int left, int right, int up, int down, int ul, int ur, int dl, int dr) {
        std::uint32_t sides = words[left] + words[right] + words[up] + words[down];
        std::uint32_t corners = words[ul] + words[ur] + words[dl] + words[dr];
        // Sides count for a half, corners and centre for a quarter each. The words have 29 bits,
        // so the average does too, and the shift by 21 leaves exactly one byte.
        return std::uint8_t(((sides >> 3) + (corners >> 4) + (words[k] >> 2)) >> 21);
    };
    COctaveNoise noise(256);
    std::uint8_t lattice[1024];
    noise.GenerateLattice(lattice);
    // Neighbours are k - 1, k + 1, k - 32 and k + 32 modulo 1024, so left of column 0 lies the
    // last column of the row before, unlike the wrap in ComposePixel.
    EXPECT_EQ(lattice[0], expect(0, 1023, 1, 992, 32, 991, 993, 31, 33));
    EXPECT_EQ(lattice[1023], expect(1023, 1022, 0, 991, 31, 990, 992, 30, 32));
    EXPECT_EQ(lattice[32], expect(32, 31, 33, 0, 64, 1023, 1, 63, 65));
}

} // namespace
