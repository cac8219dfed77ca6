/*
 * Checks CRandom, an ISAAC generator, against a second implementation written in this test and
 * against known output words. Both are given the same 256 seed words, after which their result
 * blocks, internal tables and running values must agree. Seeding already produces the first block;
 * words are handed out from its last index down, and a new block is made only when a word is asked
 * for and none is left. The last tests cover repeated seeding and the table shared by the whole
 * program.
 */
#include "foundation/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Bob Jenkins' published ISAAC (rand.h / rand.c), written out here in its
// original pointer-and-macro form so that the generator is checked against
// an independent rendering of the algorithm.
struct RefCtx {
    std::uint32_t randcnt;
    // Holds the seed words before RefRandInit and the current block of results afterwards.
    std::uint32_t randrsl[256];
    std::uint32_t randmem[256];
    // These carry over from one block to the next: randa and randb are running values, and randc
    // goes up by one for each block.
    std::uint32_t randa, randb, randc;
};

// Picks a table word by bits 2 to 9 of x, which is the published byte offset turned into an index.
#define REF_IND(mm, x) ((mm)[((x) >> 2) & 255])
// The macro also assigns y, which is not a parameter and must exist where it is used. The old
// table word is saved in x first, because it goes into the result after the table entry has been
// overwritten. Each step advances m, m2 and r by one.
#define REF_STEP(mix, a, b, mm, m, m2, r, x)                                                                 \
    {                                                                                                        \
        x = *m;                                                                                              \
        a = (a ^ (mix)) + *(m2++);                                                                           \
        *(m++) = y = REF_IND(mm, x) + a + b;                                                                 \
        *(r++) = b = REF_IND(mm, y >> 8) + x;                                                                \
    }

void RefIsaac(RefCtx* ctx) {
    std::uint32_t a, b, x, y, *m, *mm, *m2, *r, *mend;
    mm = ctx->randmem;
    r = ctx->randrsl;
    a = ctx->randa;
    // The block counter is raised before it is added, so the very first block already uses 1.
    b = ctx->randb + (++ctx->randc);
    // First half: m walks words 0 to 127 while m2 reads words 128 to 255. Four steps with
    // different shifts make one round, so 32 rounds fill 128 results.
    for (m = mm, mend = m2 = m + 128; m < mend;) {
        REF_STEP(a << 13, a, b, mm, m, m2, r, x);
        REF_STEP(a >> 6, a, b, mm, m, m2, r, x);
        REF_STEP(a << 2, a, b, mm, m, m2, r, x);
        REF_STEP(a >> 16, a, b, mm, m, m2, r, x);
    }
    // Second half: m goes on from word 128 and m2 starts again at word 0, so it reads words the
    // first loop has just rewritten. r is not reset and fills results 128 to 255.
    for (m2 = mm; m2 < mend;) {
        REF_STEP(a << 13, a, b, mm, m, m2, r, x);
        REF_STEP(a >> 6, a, b, mm, m, m2, r, x);
        REF_STEP(a << 2, a, b, mm, m, m2, r, x);
        REF_STEP(a >> 16, a, b, mm, m, m2, r, x);
    }
    ctx->randb = b;
    ctx->randa = a;
}

// The order of the statements matters, since each works on values changed just before it. The
// braces make the macro a single statement, so it can be the body of a loop without braces of its
// own.
#define REF_MIX(a, b, c, d, e, f, g, h)                                                                      \
    {                                                                                                        \
        a ^= b << 11;                                                                                        \
        d += a;                                                                                              \
        b += c;                                                                                              \
        b ^= c >> 2;                                                                                         \
        e += b;                                                                                              \
        c += d;                                                                                              \
        c ^= d << 8;                                                                                         \
        f += c;                                                                                              \
        d += e;                                                                                              \
        d ^= e >> 16;                                                                                        \
        g += d;                                                                                              \
        e += f;                                                                                              \
        e ^= f << 10;                                                                                        \
        h += e;                                                                                              \
        f += g;                                                                                              \
        f ^= g >> 4;                                                                                         \
        a += f;                                                                                              \
        g += h;                                                                                              \
        g ^= h << 8;                                                                                         \
        b += g;                                                                                              \
        h += a;                                                                                              \
        h ^= a >> 9;                                                                                         \
        c += h;                                                                                              \
        a += b;                                                                                              \
    }

// Expects the seed in randrsl and turns it into the table in two passes, then makes the first
// block.
void RefRandInit(RefCtx* ctx) {
    std::uint32_t a, b, c, d, e, f, g, h;
    std::uint32_t *m = ctx->randmem, *r = ctx->randrsl;
    ctx->randa = ctx->randb = ctx->randc = 0;
    a = b = c = d = e = f = g = h = 0x9e3779b9;
    // All eight words start out equal, so they are mixed four times to drive them apart before any
    // seed word is added.
    for (int i = 0; i < 4; ++i)
        REF_MIX(a, b, c, d, e, f, g, h);
    // Each of the 32 rounds adds eight seed words, mixes, and stores eight table words. The mixed
    // values carry on into the next round, so a table word depends on the seed words up to its own
    // group.
    for (int i = 0; i < 256; i += 8) {
        a += r[i];
        b += r[i + 1];
        c += r[i + 2];
        d += r[i + 3];
        e += r[i + 4];
        f += r[i + 5];
        g += r[i + 6];
        h += r[i + 7];
        REF_MIX(a, b, c, d, e, f, g, h);
        m[i] = a;
        m[i + 1] = b;
        m[i + 2] = c;
        m[i + 3] = d;
        m[i + 4] = e;
        m[i + 5] = f;
        m[i + 6] = g;
        m[i + 7] = h;
    }
    // The second pass feeds the table back through the mixer. Without it the last seed words would
    // not affect the first table words: r[255] enters in the last round, long after m[0] was
    // stored.
    for (int i = 0; i < 256; i += 8) {
        a += m[i];
        b += m[i + 1];
        c += m[i + 2];
        d += m[i + 3];
        e += m[i + 4];
        f += m[i + 5];
        g += m[i + 6];
        h += m[i + 7];
        REF_MIX(a, b, c, d, e, f, g, h);
        m[i] = a;
        m[i + 1] = b;
        m[i + 2] = c;
        m[i + 3] = d;
        m[i + 4] = e;
        m[i + 5] = f;
        m[i + 6] = g;
        m[i + 7] = h;
    }
    // This overwrites the seed in randrsl with the first block of results.
    RefIsaac(ctx);
    ctx->randcnt = 256;
}

// Seed material that is not all alike: a simple LCG walked by the test.
void Material(std::uint32_t (&out)[256], std::uint32_t start) {
    // The arithmetic wraps modulo 2^32. From a start of 1 the first word is 1664525 + 1013904223 =
    // 1015568748.
    std::uint32_t x = start;
    for (std::uint32_t& word : out) {
        x = x * 1664525u + 1013904223u;
        word = x;
    }
}

} // namespace

TEST(Random, MatchesThePublishedGeneratorWordForWord) {
    for (std::uint32_t start : {0u, 1u, 0xDEADBEEFu}) {
        std::uint32_t material[256];
        // A start of 0 selects a seed of all zeros; Material would not give that, as its first
        // word would be 1013904223.
        if (start == 0)
            std::memset(material, 0, sizeof material);
        else
            Material(material, start);

        RefCtx ref{};
        // The seed must be in randrsl before RefRandInit runs, because that is where it is read
        // from.
        std::memcpy(ref.randrsl, material, sizeof material);
        RefRandInit(&ref);

        CRandom g;
        g.SeedWith(material);
        EXPECT_EQ(g.seeded, 1);
        EXPECT_EQ(g.count, 256);
        // Nothing has been drawn yet, so the first block and the table can be compared whole.
        EXPECT_EQ(0, std::memcmp(g.results, ref.randrsl, sizeof ref.randrsl)) << start;
        EXPECT_EQ(0, std::memcmp(g.state, ref.randmem, sizeof ref.randmem)) << start;

        // Three blocks read from the top down: word k of a block is randrsl[255 - k].
        for (int block = 0; block < 3; ++block) {
            // Seeding made block 0, so the reference advances only for blocks 1 and 2. The
            // generator does the same by itself when the first word of each is drawn.
            if (block > 0)
                RefIsaac(&ref);
            for (int k = 0; k < 256; ++k)
                ASSERT_EQ(IsaacNextRandom(g), ref.randrsl[255 - k]) << "block " << block << " word " << k;
        }
        // After three blocks the running values must agree as well; the counter stands at 3 on
        // both sides.
        EXPECT_EQ(g.a, ref.randa);
        EXPECT_EQ(g.b, ref.randb);
        EXPECT_EQ(g.c, ref.randc);
    }
}

TEST(Random, ZeroSeedGivesThePublishedTestVector) {
    // The published test program seeds with zeros and prints the block after
    // the initialisation's own: it starts f650e4c8 e448e96d 98db2fb4 f5fad54f.
    std::uint32_t zeros[256] = {};
    CRandom g;
    g.SeedWith(zeros);
    // Seeding has already made one block, so this explicit refill produces the second. The words
    // are checked in table order from index 0, not in the order in which they would be drawn.
    g.Refill();
    EXPECT_EQ(g.results[0], 0xf650e4c8u);
    EXPECT_EQ(g.results[1], 0xe448e96du);
    EXPECT_EQ(g.results[2], 0x98db2fb4u);
    EXPECT_EQ(g.results[3], 0xf5fad54fu);
}

TEST(Random, TheTableIsReadFromTheTopAndRefilledAfter256Words) {
    std::uint32_t material[256];
    Material(material, 42);
    CRandom g;
    g.SeedWith(material);
    std::uint32_t firstBlock[256];
    std::memcpy(firstBlock, g.results, sizeof firstBlock);
    EXPECT_EQ(IsaacNextRandom(g), firstBlock[255]);
    EXPECT_EQ(g.count, 255);
    EXPECT_EQ(IsaacNextRandom(g), firstBlock[254]);
    // Two words have been drawn, so 254 more empty the block.
    for (int i = 2; i < 256; ++i)
        IsaacNextRandom(g);
    EXPECT_EQ(g.count, 0);
    // The counter is still 1: using up the last word does not start a new block, the next request
    // does.
    EXPECT_EQ(g.c, 1u);
    // The 257th word is the top of a new block.
    const std::uint32_t word257 = IsaacNextRandom(g);
    EXPECT_EQ(g.c, 2u);
    // One word of the new block has been handed out, the one at index 255.
    EXPECT_EQ(g.count, 255);
    EXPECT_EQ(word257, g.results[255]);
    EXPECT_NE(0, std::memcmp(firstBlock, g.results, sizeof firstBlock));
}

TEST(Random, SeedingASecondTimeChangesNothing) {
    CRandom g;
    g.Seed();
    EXPECT_EQ(g.seeded, 1);
    EXPECT_EQ(g.count, 256);
    // Two draws take the count from 256 to 254. A second seeding that took effect would put it
    // back to 256 and so be noticed.
    IsaacNextRandom(g);
    IsaacNextRandom(g);
    const CRandom before = g;
    g.Seed();
    EXPECT_EQ(g.count, before.count);
    EXPECT_EQ(0, std::memcmp(g.results, before.results, sizeof g.results));
    EXPECT_EQ(0, std::memcmp(g.state, before.state, sizeof g.state));
    EXPECT_EQ(g.a, before.a);
    EXPECT_EQ(g.b, before.b);
    EXPECT_EQ(g.c, before.c);
}

TEST(Random, UnpredictableSeedsDiffer) {
    CRandom first;
    CRandom second;
    first.Seed();
    second.Seed();
    // The chance that two independent blocks of 256 words agree is negligible, so equal blocks
    // would mean that both got the same seed.
    EXPECT_NE(0, std::memcmp(first.results, second.results, sizeof first.results));
}

TEST(Random, TestsCanReseedTheSharedTable) {
    std::uint32_t material[256];
    Material(material, 7);
    // SeedWith gives the shared table a known sequence, which a private generator with the same
    // seed can follow word for word.
    SharedRandom().SeedWith(material);
    CRandom copy;
    copy.SeedWith(material);
    // 600 words run through two full blocks and 88 words of a third, so two refills are compared
    // too.
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(IsaacNextRandom(), IsaacNextRandom(copy));
    // The shared table stays seeded: the world's seeding keeps the sequence.
    const std::int32_t count = SharedRandom().count;
    // 168 words of the third block are left at this point. Seed must leave the count there, and
    // the next word must still match the private copy.
    SharedRandom().Seed();
    EXPECT_EQ(SharedRandom().count, count);
    EXPECT_EQ(IsaacNextRandom(), IsaacNextRandom(copy));
}
