/*
 * Tests how many morph triples are reduced to a few centres. Coefficients are quantised to ten-bit
 * fields and packed into keys, clusters of keys are halved once per pass, and the mean of each
 * cluster is a centre that a later lookup picks by distance. The first test fixes the quantising
 * and decoding with literal numbers; the clustering tests then use those same functions to work
 * out their expected centres.
 */
#include "mapobjects/morph_clustering.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

// About 1/127, undoing the factor of 127 in the quantising. The decoded values are compared
// exactly, so the decoder has to multiply by this same float.
constexpr float kStep = 0.007874016f;

// A field is the coefficient times 127, cut toward zero, in ten bits. 0.5 gives 63.5 and so 63;
// -0.5 gives -63, stored as 1024 - 63 = 961. 4.05 gives 514, which is above 512 and decodes as 514
// - 1024 = -510.
TEST(MorphClustering, QuantiseAndDecode) {
    struct Case {
        float coefficient;
        std::uint32_t field;
        float decoded;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.5f, 63, 63 * kStep},
        {0.6f, 76, 76 * kStep},
        {-0.5f, 961, -63 * kStep},
        {4.05f, 514, -510 * kStep},                   // values beyond about 4.03 wrap
        {512.0f / 127.0f + 0.001f, 512, 512 * kStep}, // 512 stays positive
        {0.0f, 0, 0.0f},
        {-0.004f, 0, 0.0f}, // truncated toward zero
        {std::nanf(""), 0, 0.0f},
        {inf, 0, 0.0f},
        {-inf, 0, 0.0f},
        {3.0e7f, 0, 0.0f}, // × 127 leaves the 32-bit range
        {-3.0e7f, 0, 0.0f},
        {1.0e6f, 127000000u & 1023u, DecodeMorphField(127000000u & 1023u)},
    };
    for (const Case& c : cases) {
        const std::uint32_t field = QuantiseMorphCoefficient(c.coefficient);
        EXPECT_EQ(field, c.field) << c.coefficient;
        EXPECT_EQ(DecodeMorphField(field), c.decoded) << c.coefficient;
    }
    // The first coefficient takes the highest ten bits of the key, then the second, then the
    // third, so comparing keys compares x before y before z.
    EXPECT_EQ(QuantiseMorphTriple({0.5f, -0.5f, 0.6f}), (63u << 20) | (961u << 10) | 76u);
    const MorphTriple decoded = DecodeMorphKey((63u << 20) | (961u << 10) | 76u);
    EXPECT_EQ(decoded, (MorphTriple{63 * kStep, -63 * kStep, 76 * kStep}));
}

TEST(MorphClustering, TwoKeysSplitAlongXAndStayApart) {
    std::vector<MorphTriple> triples(10, MorphTriple{0.5f, 0.5f, 0.5f});
    triples.insert(triples.end(), 2, MorphTriple{0.6f, 0.5f, 0.5f});
    std::vector<MorphTriple> centres;
    ClusterMorphTriples(triples, centres, 2);
    const MorphTriple low{63 * kStep, 63 * kStep, 63 * kStep};
    const MorphTriple high{76 * kStep, 63 * kStep, 63 * kStep};
    ASSERT_EQ(centres.size(), 2u);
    EXPECT_EQ(centres[0], low);
    EXPECT_EQ(centres[1], high);
    EXPECT_EQ(FindNearestMorph(centres, {0.5f, 0.5f, 0.5f}), low);
    EXPECT_EQ(FindNearestMorph(centres, {0.6f, 0.5f, 0.5f}), high);
}

// Without a pass the result is one plain mean; each pass can double the number of centres. In the
// weighted row the counts are 2, 2 and 1 at 0, 127 and 254 steps: the lower half keeps 0, the
// upper has mean (2 * 127 + 254) / 3 steps. Empty input gives no centres.
TEST(MorphClustering, PassCounts) {
    struct Case {
        std::vector<MorphTriple> input;
        int passes;
        std::vector<MorphTriple> expected;
    };
    const Case cases[] = {
        // One input: its own decoded key.
        {{{0.3f, 0.2f, 0.1f}}, 2, {DecodeMorphKey(QuantiseMorphTriple({0.3f, 0.2f, 0.1f}))}},
        {{{0.3f, 0.2f, 0.1f}}, 1, {DecodeMorphKey(QuantiseMorphTriple({0.3f, 0.2f, 0.1f}))}},
        // No passes: the plain mean of the raw triples.
        {{{0.0f, 1.0f, 0.25f}, {0.5f, 0.0f, 0.75f}}, 0, {{0.25f, 0.5f, 0.5f}}},
        // Four keys along y, two passes: four centres in ascending y.
        {{{0, 0.1f, 0}, {0, 0.4f, 0}, {0, 0.2f, 0}, {0, 0.3f, 0}},
         2,
         {DecodeMorphKey(QuantiseMorphTriple({0, 0.1f, 0})),
          DecodeMorphKey(QuantiseMorphTriple({0, 0.2f, 0})),
          DecodeMorphKey(QuantiseMorphTriple({0, 0.3f, 0})),
          DecodeMorphKey(QuantiseMorphTriple({0, 0.4f, 0}))}},
        // One pass: two weighted means, z the widest axis.
        {{{0, 0, 0}, {0, 0, 0}, {0, 0, 127 * kStep}, {0, 0, 127 * kStep}, {0, 0, 254 * kStep}},
         1,
         {{0, 0, 0}, {0, 0, (2.0f * (127 * kStep) + 254 * kStep) * (1.0f / 3.0f)}}},
        {{}, 2, {}},
    };
    for (const Case& c : cases) {
        std::vector<MorphTriple> centres;
        ClusterMorphTriples(c.input, centres, c.passes);
        ASSERT_EQ(centres.size(), c.expected.size()) << c.input.size() << " " << c.passes;
        for (std::size_t i = 0; i < centres.size(); ++i) {
            EXPECT_FLOAT_EQ(centres[i].x, c.expected[i].x) << i;
            EXPECT_FLOAT_EQ(centres[i].y, c.expected[i].y) << i;
            EXPECT_FLOAT_EQ(centres[i].z, c.expected[i].z) << i;
        }
    }
}

TEST(MorphClustering, TiesOnTheSplitAxisFollowTheKeyWhateverTheInputOrder) {
    // All on one x; y and z differ but x is chosen (equal extents keep x).
    const std::vector<MorphTriple> a = {{0.1f, 0.1f, 0.3f}, {0.1f, 0.3f, 0.1f}, {0.1f, 0.2f, 0.2f}};
    std::vector<MorphTriple> b(a.rbegin(), a.rend());
    std::vector<MorphTriple> ca, cb;
    ClusterMorphTriples(a, ca, 1);
    ClusterMorphTriples(b, cb, 1);
    ASSERT_EQ(ca.size(), 2u);
    EXPECT_EQ(ca, cb);
    // Lower half: the smallest key alone.
    const std::uint32_t k0 = QuantiseMorphTriple(a[0]);
    const std::uint32_t k1 = QuantiseMorphTriple(a[1]);
    const std::uint32_t k2 = QuantiseMorphTriple(a[2]);
    // The middle coefficient decides, as the first fields are equal: 12 for a[0] against 38 and
    // 25. With three keys the lower half takes one, so this key is a centre by itself.
    const std::uint32_t smallest = std::min({k0, k1, k2});
    EXPECT_EQ(ca[0], DecodeMorphKey(smallest));
}

// Halves are appended to the deque, which is not cleared, so the second call's results start at
// index 1. The members arrive with keys 3, 1, 2 and come out sorted: key 1 below, keys 2 and 3
// above.
TEST(MorphClustering, SplitAppendsHalves) {
    std::deque<MorphCluster> clusters;
    MorphCluster one = {{{0.1f, 0.2f, 0.3f}, 4, 1}};
    SplitMorphCluster(one, clusters);
    ASSERT_EQ(clusters.size(), 1u); // a one-member cluster comes back unchanged
    EXPECT_EQ(clusters[0][0].count, 4);
    MorphCluster three = {{{0.3f, 0, 0}, 1, 3}, {{0.1f, 0, 0}, 1, 1}, {{0.2f, 0, 0}, 1, 2}};
    SplitMorphCluster(three, clusters);
    ASSERT_EQ(clusters.size(), 3u);
    ASSERT_EQ(clusters[1].size(), 1u);
    EXPECT_EQ(clusters[1][0].key, 1u);
    ASSERT_EQ(clusters[2].size(), 2u);
    EXPECT_EQ(clusters[2][0].key, 2u);
    EXPECT_EQ(clusters[2][1].key, 3u);
}

// Only a strictly smaller distance replaces the best so far. From the origin both tied centres are
// 1 away, so the first in the list is returned and the order of centres matters.
TEST(MorphClustering, NearestKeepsTheEarlierOfEqualDistances) {
    const std::vector<MorphTriple> centres = {{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0.4f, 0, 0}};
    EXPECT_EQ(FindNearestMorph(centres, {0.5f, 0, 0}), (MorphTriple{0.4f, 0, 0}));
    EXPECT_EQ(FindNearestMorph(centres, {0.3f, 0, 0}), (MorphTriple{0.4f, 0, 0}));
    EXPECT_EQ(FindNearestMorph(centres, {0.1f, 0, 0}), (MorphTriple{0, 0, 0}));
    const std::vector<MorphTriple> tied = {{1, 0, 0}, {-1, 0, 0}};
    EXPECT_EQ(FindNearestMorph(tied, {0, 0, 0}), (MorphTriple{1, 0, 0}));
}

} // namespace
