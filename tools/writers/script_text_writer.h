// Writes script texts that compile, deterministic from a seed: macros,
// globals, declared scripts with sections, statements, nested calls, loop
// bodies and comments, for fixtures, fuzz seeds and the compile benchmark.
#pragma once

#include <cstdint>
#include <string>

// About `lines` lines (at least a header's worth).
std::string MakeScriptText(std::uint32_t seed, int lines);
