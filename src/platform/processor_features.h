// Processor feature queries.
#pragma once

namespace platform {

// True when the processor has the MMX instructions (always on x86-64; other
// architectures have their own vector units and answer true).
bool ProcessorHasMMX();

} // namespace platform
