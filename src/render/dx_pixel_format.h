// Description of a surface pixel format: mask, bit count and shift of alpha,
// red, green and blue, with packing and unpacking of 0xAARRGGBB colours.
#pragma once

#include <cstdint>

#include "platform/pixel_surface.h"

class CDXPixelFormat {
public:
    // Channel index order.
    enum { kAlpha = 0, kRed = 1, kGreen = 2, kBlue = 3 };

    // False for a null format, one without RGB masks, or a channel wider than 8 bits.
    bool Describe(const platform::SurfacePixelFormat* format);
    std::uint32_t Pack(std::uint32_t argb) const;
    std::uint32_t Unpack(std::uint32_t pixel) const;

    std::uint32_t mask[4] = {0, 0, 0, 0};
    std::uint32_t bits[4] = {0, 0, 0, 0};
    std::uint32_t shift[4] = {0, 0, 0, 0};
};
