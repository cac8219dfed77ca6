/*
 * Produces random words with the ISAAC algorithm, 256 at a time. Every seeding path first puts its
 * material into results; Initialise then mixes that into state, runs one Refill and marks the
 * table full. Seed does nothing once the generator is seeded, while SeedWith and SeedFrom restart
 * the sequence each time.
 */
#include "foundation/random.h"

#include "platform/clock.h"
#include "platform/entropy.h"
#include "platform/runtime_rand.h"

#include <cstring>

namespace {

constexpr std::uint32_t kGoldenRatio = 0x9E3779B9u;

// Later statements use words changed by earlier ones, so their order is part of the algorithm:
// moving one changes the sequence every seed gives.
void Mix(std::uint32_t (&v)[8]) {
    v[0] ^= v[1] << 11;
    v[3] += v[0];
    v[1] += v[2];
    v[1] ^= v[2] >> 2;
    v[4] += v[1];
    v[2] += v[3];
    v[2] ^= v[3] << 8;
    v[5] += v[2];
    v[3] += v[4];
    v[3] ^= v[4] >> 16;
    v[6] += v[3];
    v[4] += v[5];
    v[4] ^= v[5] << 10;
    v[7] += v[4];
    v[5] += v[6];
    v[5] ^= v[6] >> 4;
    v[0] += v[5];
    v[6] += v[7];
    v[6] ^= v[7] << 8;
    v[1] += v[6];
    v[7] += v[0];
    v[7] ^= v[0] >> 9;
    v[2] += v[7];
    v[0] += v[1];
}

} // namespace

// Leaves count alone, so the caller must set it: Initialise sets 256, IsaacNextRandom sets 255
// because it takes the top word at once.
void CRandom::Refill() {
    constexpr int kHalf = kSize / 2;
    ++c;
    b += c;
    std::uint32_t acc = a;
    std::uint32_t last = b;
    for (int i = 0; i < kSize; ++i) {
        switch (i & 3) {
        case 0:
            acc ^= acc << 13;
            break;
        case 1:
            acc ^= acc >> 6;
            break;
        case 2:
            acc ^= acc << 2;
            break;
        default:
            acc ^= acc >> 16;
            break;
        }
        const std::uint32_t x = state[i];
        // The pass works in place: at i = 10 the partner is state[138], still the old word, while
        // at i = 200 it is state[72], already replaced.
        acc += state[(i + kHalf) % kSize];
        const std::uint32_t y = state[(x >> 2) & 255] + acc + last;
        state[i] = y;
        last = state[(y >> 10) & 255] + x;
        results[i] = last;
    }
    a = acc;
    b = last;
}

void CRandom::Initialise() {
    a = b = c = 0;
    std::uint32_t v[8];
    for (std::uint32_t& word : v)
        word = kGoldenRatio;
    for (int i = 0; i < 4; ++i)
        Mix(v);
    // The seed material into the state, then the state over itself.
    for (int i = 0; i < kSize; i += 8) {
        for (int j = 0; j < 8; ++j)
            v[j] += results[i + j];
        Mix(v);
        for (int j = 0; j < 8; ++j)
            state[i + j] = v[j];
    }
    // In the first pass the last seed words reached only the last block of state. This pass
    // carries them into all the blocks.
    for (int i = 0; i < kSize; i += 8) {
        for (int j = 0; j < 8; ++j)
            v[j] += state[i + j];
        Mix(v);
        for (int j = 0; j < 8; ++j)
            state[i + j] = v[j];
    }
    // This also overwrites the seed material in results, so it is not handed out as random words.
    Refill();
    count = kSize;
    seeded = 1;
}

void CRandom::GatherEntropy() {
    for (;;) {
        // The run-time rand is seeded from the clock here too, so that its
        // users see a different sequence each run.
        RuntimeSeedRand(GetMillisecondTime());
        bool ok = GetEntropyBytes(results, sizeof results);
        if (ok) {
            // A table of zeros is treated as a failed read, even though the call reported success.
            bool allZero = true;
            for (std::uint32_t word : results)
                allZero = allZero && word == 0;
            if (allZero) {
                ok = false;
                SleepMilliseconds(10);
            }
        }
        if (!ok) {
            // Without the system's source, fall back on the clock-seeded rand;
            // weak, but the table only drives game randomness.
            for (std::uint32_t& word : results)
                word = (static_cast<std::uint32_t>(RuntimeRand()) << 17) ^
                       (static_cast<std::uint32_t>(RuntimeRand()) << 2) ^ GetMillisecondTime();
        }
        for (std::uint32_t& word : results)
            word ^= static_cast<std::uint32_t>(RuntimeRand());
        // The XOR above could cancel every word, so the loop starts over unless at least one is
        // nonzero.
        for (std::uint32_t word : results)
            if (word != 0)
                return;
    }
}

void CRandom::Seed() {
    if (seeded)
        return;
    GatherEntropy();
    Initialise();
}

void CRandom::SeedFrom(std::uint32_t seed) {
    std::uint32_t material[kSize] = {};
    // The multiplier is odd, so the 256 words all differ modulo 2^32. Seed 5 gives 5, 2654435766,
    // 1013904231 and so on.
    for (int i = 0; i < kSize; ++i)
        material[i] = seed + std::uint32_t(i) * 2654435761u;
    SeedWith(material);
}

void CRandom::SeedWith(const std::uint32_t (&material)[kSize]) {
    std::memcpy(results, material, sizeof results);
    Initialise();
}

CRandom& SharedRandom() {
    // Built unseeded on the first call, so seeding has to come before the first word is drawn.
    static CRandom shared;
    return shared;
}
