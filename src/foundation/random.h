// The program-wide ISAAC generator and its shared result table.
//
// Consumers take words from the top of the 256-word result table down and
// refill it when it is used up. The generator is seeded once, when the first
// world initialises; later seeding calls keep the sequence running.
#pragma once

#include <cstdint>

class CRandom {
public:
    static constexpr int kSize = 256;

    // Seeds from unpredictable material unless already seeded.
    void Seed();
    // Seeds from the given words, seeded or not: for tests and replays.
    void SeedWith(const std::uint32_t (&material)[kSize]);
    // Seeds from one number spread over the table, as MORVAITH_SEED does, so a
    // test or a replay seeded with the same number runs as the program did.
    void SeedFrom(std::uint32_t seed);
    // One generator step: 256 new results replace the table.
    void Refill();
    // Fills the result table with seed material.
    void GatherEntropy();

    // The state, in the order the generator keeps it.
    std::int32_t seeded = 0;
    std::int32_t count = 0; // results[0 .. count-1] are still unread
    std::uint32_t results[kSize] = {};
    std::uint32_t state[kSize] = {};
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::uint32_t c = 0;

private:
    void Initialise();
};

// The next word of g: results[count - 1], refilling first when none is left.
inline std::uint32_t IsaacNextRandom(CRandom& g) {
    if (g.count == 0) {
        g.Refill();
        g.count = CRandom::kSize - 1;
        return g.results[CRandom::kSize - 1];
    }
    --g.count;
    return g.results[g.count];
}

// The shared random table, owned by the engine for the whole run.
CRandom& SharedRandom();

// The next word of the shared table.
inline std::uint32_t IsaacNextRandom() {
    return IsaacNextRandom(SharedRandom());
}
