// Unpredictable bytes from the operating system.
#pragma once

#include <cstddef>

// Fills `size` bytes; false when the system could not supply them all.
bool GetEntropyBytes(void* buffer, std::size_t size);
