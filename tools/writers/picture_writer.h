// Pictures in the ".mmp" layout: the 76-byte header, an extra block and the
// pixel data; and the two encodings of packed picture data ("PNT2" plain
// 32-bit pixels, "PNT3" run-length coded).
#pragma once

#include <cstdint>
#include <vector>

namespace writers {

constexpr std::uint32_t kPictureFormat8888 = 0x8888;
constexpr std::uint32_t kPictureFormatPnt2 = 0x32544E50;
constexpr std::uint32_t kPictureFormatPnt3 = 0x33544E50;

// 32-bit pixels (0xAARRGGBB) as little-endian words.
std::vector<std::uint8_t> EncodePnt2(const std::vector<std::uint32_t>& pixels);

// Runs: a control byte c below 128 is followed by c + 1 literal pixels; c of
// 128 or more by one pixel that stands for c - 127 equal pixels. Runs of at
// least two equal pixels are coded as repeats; at most 128 pixels per packet.
std::vector<std::uint8_t> EncodePnt3(const std::vector<std::uint32_t>& pixels);

// A whole picture file: header (magic, size, one level, format, bits per pixel,
// the channel description of the format, extra block size), extra block, data.
std::vector<std::uint8_t> BuildPicture(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                                       const std::vector<std::uint8_t>& data,
                                       const std::vector<std::uint8_t>& extra = {});

// A 0x8888 picture of the pixels, rows top first.
std::vector<std::uint8_t> BuildPicture8888(std::uint32_t width, std::uint32_t height,
                                           const std::vector<std::uint32_t>& pixels);

} // namespace writers
