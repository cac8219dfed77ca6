/*
 * Unsigned wraparound supplies the modulus; from state 1 the first result is 2745024 >> 16 = 41.
 */
#include "platform/runtime_rand.h"

namespace {

std::uint32_t g_randState = 1;

} // namespace

int RuntimeRand() {
    g_randState = g_randState * 214013u + 2531011u;
    return static_cast<int>((g_randState >> 16) & 0x7FFF);
}

void RuntimeSeedRand(std::uint32_t seed) {
    g_randState = seed;
}
