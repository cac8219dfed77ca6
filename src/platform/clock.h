// The millisecond clock and sleeping.
//
// The clock counts milliseconds in 32 bits and wraps after about 49.7 days,
// as the game's timing code expects; callers compare times by unsigned
// difference.
#pragma once

#include <cstdint>

// Milliseconds since an arbitrary start, modulo 2^32.
std::uint32_t GetMillisecondTime();

// Shifts the clock by `offset` milliseconds (wrapping), so that tests and
// soak runs can put it just before the wrap.
void SetMillisecondTimeOffset(std::uint32_t offset);

// Suspends the calling thread for at least `milliseconds` (0 yields).
void SleepMilliseconds(std::uint32_t milliseconds);
