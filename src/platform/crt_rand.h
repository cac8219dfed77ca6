// The C run-time library's small pseudo-random generator, reproduced exactly:
// x = x * 214013 + 2531011, the result is (x >> 16) & 0x7FFF, the seed is 1
// until CrtSrand is called. Each thread has its own sequence, as with the
// multithreaded run-time library.
#pragma once

#include <cstdint>

constexpr int kCrtRandMax = 0x7FFF;

void CrtSrand(std::uint32_t seed);
// 0 to 32,767.
int CrtRand();
