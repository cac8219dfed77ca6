#include "platform/processor_features.h"

namespace platform {

bool ProcessorHasMMX() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("mmx");
#else
    return true;
#endif
}

} // namespace platform
