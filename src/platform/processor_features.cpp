#include "platform/processor_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace platform {

bool ProcessorHasMMX() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("mmx");
#else
    return true;
#endif
}

namespace {

#if defined(__i386__) || defined(__x86_64__)
bool QueryAVX2() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    constexpr unsigned kOsSavesState = 1u << 27, kAvx = 1u << 28;
    if ((ecx & (kOsSavesState | kAvx)) != (kOsSavesState | kAvx))
        return false;
    // The processor may have the instructions while the OS does not save the
    // upper halves of the registers: then they must not be used.
    unsigned low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    constexpr unsigned kSseState = 1u << 1, kAvxState = 1u << 2;
    if ((low & (kSseState | kAvxState)) != (kSseState | kAvxState))
        return false;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return false;
    constexpr unsigned kAvx2 = 1u << 5;
    return (ebx & kAvx2) != 0;
}
#endif

} // namespace

bool ProcessorHasAVX2() {
#if defined(__i386__) || defined(__x86_64__)
    static const bool has = QueryAVX2();
    return has;
#else
    return false;
#endif
}

} // namespace platform
