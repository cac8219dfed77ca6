// Writes ".mmp" textures: the 76-byte header with the channel description of
// the format, an extra block, and the mip levels back to back. Level data come
// from the helpers below (16- and 32-bit pixels, solid DXT blocks, packed
// pictures) or are given as raw bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace writers {

constexpr std::uint32_t kMmpFormatDxt1 = 0x31545844;
constexpr std::uint32_t kMmpFormatDxt2 = 0x32545844;
constexpr std::uint32_t kMmpFormatDxt3 = 0x33545844;
constexpr std::uint32_t kMmpFormat565 = 0x5650;
constexpr std::uint32_t kMmpFormat1555 = 0x5551;
constexpr std::uint32_t kMmpFormat4444 = 0x4444;
constexpr std::uint32_t kMmpFormat8888 = 0x8888;
constexpr std::uint32_t kMmpFormatPnt2 = 0x32544E50;
constexpr std::uint32_t kMmpFormatPnt3 = 0x33544E50;

struct MmpFile {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t format = kMmpFormat565;
    // The header's level count; 0 writes levels.size().
    std::uint32_t levelCount = 0;
    // Overrides of the preset (for fixtures that show a fault); -1 keeps it.
    std::int64_t bitsPerPixel = -1;
    std::int64_t alphaBits = -1;
    // The header's extra block size; -1 writes extra.size().
    std::int64_t extraSize = -1;
    std::vector<std::uint8_t> extra;
    // Level data in order, written back to back.
    std::vector<std::vector<std::uint8_t>> levels;
};

// Bits per pixel of the format's preset (0 for an unknown format). Block
// formats describe the channels of the 16-bit format they decode to (DXT1
// 5-6-5, DXT2 and DXT3 4-4-4-4), so that a device without block textures can
// choose that format.
std::uint32_t MmpPresetBits(std::uint32_t format);

// The 76-byte header of the file.
std::vector<std::uint8_t> BuildMmpHeader(const MmpFile& file);
// Header, extra block, levels.
std::vector<std::uint8_t> BuildMmp(const MmpFile& file);

// 0xAARRGGBB pixels packed into a 16-bit format (0x5650, 0x5551, 0x4444) by
// truncating each channel, little-endian.
std::vector<std::uint8_t> Pack16(const std::vector<std::uint32_t>& pixels, std::uint32_t format);
// 0xAARRGGBB pixels as little-endian words.
std::vector<std::uint8_t> Pack32(const std::vector<std::uint32_t>& pixels);
// The next mip level (2 x 2 box average) of a w x h 32-bit image.
std::vector<std::uint32_t> Halve32(const std::vector<std::uint32_t>& pixels, std::uint32_t width,
                                   std::uint32_t height);
// A whole chain: `levels` levels of the w x h image in a 16- or 32-bit format.
std::vector<std::vector<std::uint8_t>> MipChain(const std::vector<std::uint32_t>& pixels, std::uint32_t width,
                                                std::uint32_t height, std::uint32_t format, int levels);

// Bytes of a w x h level of the format: w * h * bits per pixel / 8. Block
// formats are not rounded up to whole blocks: a 2 x 2 DXT1 level takes 2 bytes.
std::uint64_t MmpLevelBytes(std::uint32_t format, std::uint32_t width, std::uint32_t height);

// A DXT level of w x h pixels every block of which shows the 5-6-5 colour
// (DXT1: colour 0 = colour 1 = the colour, all indices 0; DXT2/3: explicit
// alpha `alpha4` 0..15 in every pixel). It holds MmpLevelBytes bytes: levels
// below 4 x 4 keep only the first bytes of their block, as the readers expect.
std::vector<std::uint8_t> SolidDxtLevel(std::uint32_t format, std::uint32_t width, std::uint32_t height,
                                        std::uint16_t colour565, std::uint8_t alpha4 = 15);

} // namespace writers
