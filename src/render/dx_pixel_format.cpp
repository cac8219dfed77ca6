/*
 * Derives each channel's bit count and shift from a surface's masks, then uses them to convert
 * colours to and from the surface's pixels; Describe must have returned true first, because
 * packing and unpacking rely on at most 8 bits per channel.
 */
#include "render/dx_pixel_format.h"

#include "foundation/error_report.h"

bool CDXPixelFormat::Describe(const platform::SurfacePixelFormat* format) {
    // Cleared first, so a failed call leaves no values from an earlier format.
    for (int i = 0; i < 4; ++i)
        mask[i] = bits[i] = shift[i] = 0;
    if (!format)
        return false;
    if ((format->flags & platform::kPixelRGB) == 0) {
        DebugTrace("Format have no RGB information.\n");
        return false;
    }
    const std::uint32_t masks[4] = {format->alphaMask, format->redMask, format->greenMask, format->blueMask};
    for (int i = 0; i < 4; ++i) {
        std::uint32_t m = masks[i];
        mask[i] = m;
        if (m == 0)
            continue;
        shift[i] = static_cast<std::uint32_t>(platform::MaskShift(m));
        bits[i] = static_cast<std::uint32_t>(platform::MaskBits(m));
        if (bits[i] > 8)
            return false;
    }
    return true;
}

std::uint32_t CDXPixelFormat::Pack(std::uint32_t c) const {
    std::uint32_t p = 0;
    for (int i = 0; i < 4; ++i) {
        if (mask[i] == 0)
            continue;
        std::uint32_t v = (c >> (24 - 8 * i)) & 0xFF;
        // Low bits are dropped: red 0xFF with 5 bits at shift 11 becomes 0x1F, then 0xF800.
        p |= (v >> (8 - bits[i])) << shift[i];
    }
    return p;
}

std::uint32_t CDXPixelFormat::Unpack(std::uint32_t p) const {
    std::uint32_t c = 0;
    for (int i = 0; i < 4; ++i) {
        if (mask[i] == 0)
            continue;
        // Low bits are left zero, not replicated.
        std::uint32_t v = ((p & mask[i]) >> shift[i]) << (8 - bits[i]);
        c |= (v & 0xFF) << (24 - 8 * i);
    }
    return c;
}
