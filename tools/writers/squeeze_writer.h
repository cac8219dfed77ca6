// Squeezed message streams: blocks coded one after the other through one
// codec state, as a link or a save writes them.
#pragma once

#include <cstdint>
#include <vector>

namespace writers {

// The blocks of `messages`, concatenated, from a reset codec.
std::vector<std::uint8_t> BuildSqueezedBlocks(const std::vector<std::vector<std::uint8_t>>& messages);

} // namespace writers
