#include "writers/bmp_writer.h"

namespace writers {

namespace {

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

} // namespace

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
    PutU32(out, 54 + extra + imageSize);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU32(out, 54 + extra);
    PutU32(out, 40);
    PutU32(out, static_cast<std::uint32_t>(image.width));
    PutU32(out, static_cast<std::uint32_t>(image.height));
    PutU16(out, 1);
    PutU16(out, static_cast<std::uint16_t>(image.bitsPerPixel));
    PutU32(out, masks ? 3 : 0);
    PutU32(out, 0); // image size: computed from the stride
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, image.coloursUsed);
    PutU32(out, 0);
    if (masks) {
        PutU32(out, image.redMask);
        PutU32(out, image.greenMask);
        PutU32(out, image.blueMask);
    } else {
        for (std::uint32_t i = 0; i < tableEntries; ++i)
            PutU32(out, i < image.palette.size() ? image.palette[i] & 0x00FFFFFF : 0);
    }
    out.insert(out.end(), image.rows.begin(), image.rows.end());
    return out;
}

} // namespace writers
