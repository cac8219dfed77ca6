// Processor feature queries.
#pragma once

namespace platform {

// True when the processor has the MMX instructions (always on x86-64; other
// architectures have their own vector units and answer true).
bool ProcessorHasMMX();

// True when the 256-bit AVX2 instructions may be used: the processor has them
// and the operating system saves the wide registers on a task switch. False on
// other architectures.
bool ProcessorHasAVX2();

} // namespace platform
