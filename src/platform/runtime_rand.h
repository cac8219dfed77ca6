// The C run-time library's rand() as the game knows it: a 15-bit linear
// congruential generator, x = x * 214013 + 2531011, result (x >> 16) & 0x7FFF,
// seed 1 at start. One shared state for the whole program (main thread only);
// tests reseed it.
#pragma once

#include <cstdint>

// 0 to 32767.
int RuntimeRand();
void RuntimeSeedRand(std::uint32_t seed);
