// Copying part of a ".mmp" picture into a canvas texture of 16-bit pixels
// (1 bit alpha, 5 bits each of red, green and blue). The picture is data:
// its sizes are trusted for nothing. The unpack reads only the entry's bytes
// and fills only the rows the copy needs; the copy is clipped to the
// source's size and to the canvas; every size is worked out in 64 bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pixel_surface.h"

class IGraphicsProcessor;

// The picture's pixel block starts at this byte of the entry.
inline constexpr std::size_t kPicturePixelsOffset = 76;

// A 32-bit ARGB pixel as 1:5:5:5.
inline std::uint16_t PictureTo1555(std::uint32_t p) {
    return static_cast<std::uint16_t>(((p >> 9) & 0x7C00) | ((p >> 6) & 0x3E0) | ((p >> 3) & 0x1F) |
                                      ((p >> 16) & 0x8000));
}

// Copies copyWidth x rows pixels of the srcWidth x srcHeight picture in
// `entry` (null: the picture is missing) to (destX, destY) of the 16-bit
// canvas. A missing picture paints the rectangle opaque white (0xFFFF).
// Returns whether the picture exists.
bool PaintPictureInto(const platform::PixelView& canvas, const std::uint8_t* entry, std::size_t entrySize,
                      int srcWidth, int srcHeight, int copyWidth, int rows, int destX, int destY,
                      IGraphicsProcessor& processor);
