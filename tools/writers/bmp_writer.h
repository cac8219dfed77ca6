// Windows bitmap files: the 14-byte file header, a 40-byte information header,
// colour masks (16 and 32 bits) or a colour table (8 bits and fewer), and the
// pixel rows bottom row first, each padded to a multiple of 4 bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace writers {

struct BmpImage {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 24;
    // For 16 and 32 bits: written as masks with compression 3.
    std::uint32_t redMask = 0;
    std::uint32_t greenMask = 0;
    std::uint32_t blueMask = 0;
    // For 8 bits and fewer: 0xAARRGGBB entries; coloursUsed 0 writes the full table.
    std::vector<std::uint32_t> palette;
    std::uint32_t coloursUsed = 0;
    // Rows bottom first, each exactly the stride long ((bits * width + 31) / 32 * 4).
    std::vector<std::uint8_t> rows;
};

std::uint32_t BmpStride(int width, int bitsPerPixel);
std::vector<std::uint8_t> BuildBmp(const BmpImage& image);

} // namespace writers
