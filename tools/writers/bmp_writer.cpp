/*
 * Assembles a bitmap file in memory from ready-made pixel rows. The rows are copied unchecked, so
 * the caller sizes and pads them with BmpStride first.
 */
#include "writers/bmp_writer.h"

#include "foundation/little_endian.h"

namespace writers {

// Rounds the row's bits up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, so 3 words or
// 12 bytes. The 64-bit product keeps wide rows from overflowing.
std::uint32_t BmpStride(int width, int bits) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4);
}

std::vector<std::uint8_t> BuildBmp(const BmpImage& image) {
    const bool masks = image.bitsPerPixel == 16 || image.bitsPerPixel == 32;
    std::uint32_t tableEntries = 0;
    if (image.bitsPerPixel <= 8)
        tableEntries = image.coloursUsed ? image.coloursUsed : (1u << image.bitsPerPixel);
    const std::uint32_t extra = masks ? 12 : tableEntries * 4;
    const std::uint32_t imageSize = static_cast<std::uint32_t>(image.rows.size());
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    AppendU32LE(out, 54 + extra + imageSize);
    AppendU16LE(out, 0);
    AppendU16LE(out, 0);
    // Offset of the pixels: 54 for 24 bits, 66 with masks, 1078 with a full 256-entry table.
    AppendU32LE(out, 54 + extra);
    AppendU32LE(out, 40);
    AppendU32LE(out, static_cast<std::uint32_t>(image.width));
    AppendU32LE(out, static_cast<std::uint32_t>(image.height));
    AppendU16LE(out, 1);
    AppendU16LE(out, static_cast<std::uint16_t>(image.bitsPerPixel));
    AppendU32LE(out, masks ? 3 : 0);
    AppendU32LE(out, 0); // image size: computed from the stride
    AppendU32LE(out, 0);
    AppendU32LE(out, 0);
    AppendU32LE(out, image.coloursUsed);
    AppendU32LE(out, 0);
    if (masks) {
        AppendU32LE(out, image.redMask);
        AppendU32LE(out, image.greenMask);
        AppendU32LE(out, image.blueMask);
    } else {
        // Entries past the palette's end become black, and the top byte is cleared because the
        // format reserves it.
        for (std::uint32_t i = 0; i < tableEntries; ++i)
            AppendU32LE(out, i < image.palette.size() ? image.palette[i] & 0x00FFFFFF : 0);
    }
    out.insert(out.end(), image.rows.begin(), image.rows.end());
    return out;
}

} // namespace writers
