// Writes an AI graph: block grid width and height (i32 each), then for each of
// the 8 movement layers, row by row, the row's link costs (8 x i16 per block,
// directions 1..8), centre bytes (x offset low nibble, y offset high nibble)
// and region numbers (i16 per block). Little-endian.
#pragma once

#include <cstdint>
#include <vector>

namespace aigraphwriter {

struct AIGraphFields {
    std::int32_t width = 1;
    std::int32_t height = 1;
    // Per layer: width * height * 8 links, width * height centres and regions,
    // row-major. Short vectors are padded (links -1, centres 0x33, regions 1).
    std::vector<std::int16_t> links[8];
    std::vector<std::uint8_t> centres[8];
    std::vector<std::int16_t> regions[8];
};

// A graph of the given size in which every block is its own region without links.
AIGraphFields UnlinkedGraph(int width, int height);
// The same size with every inner link of `cost` in every layer, one region.
AIGraphFields OpenGraph(int width, int height, std::int16_t cost);
std::vector<std::uint8_t> BuildAIGraph(const AIGraphFields& graph);

} // namespace aigraphwriter
