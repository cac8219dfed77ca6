/*
 * Provides a millisecond clock from the monotonic steady clock plus a shared offset, and thread
 * sleeping.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Atomic because any thread may read the clock; relaxed order suffices since the offset guards no
// other data.
std::atomic<std::uint32_t> g_offset{0};

} // namespace

std::uint32_t GetMillisecondTime() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    // Unsigned arithmetic: the sum wraps at 2^32 by definition.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms)) +
           g_offset.load(std::memory_order_relaxed);
}

// Replaces the previous offset instead of adding to it.
void SetMillisecondTimeOffset(std::uint32_t offset) {
    g_offset.store(offset, std::memory_order_relaxed);
}

void SleepMilliseconds(std::uint32_t milliseconds) {
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
