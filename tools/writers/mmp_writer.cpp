/*
 * Assembles texture files in memory and makes the level data that go into them. A single preset
 * table gives each format its bit count and channel layout; the header, the level size rule and
 * the solid block levels all draw on it, so a change there reaches all three. Pixel images run
 * through MipChain, which packs a level, halves the unpacked image and repeats. BuildMmp then
 * joins header, extra block and levels without checking that the level sizes agree with the width,
 * height and format.
 */
#include "writers/mmp_writer.h"

#include <stdexcept>

#include "foundation/little_endian.h"

namespace writers {

namespace {

// One colour channel within a pixel word: mask equals (2^bits - 1) << shift, as in 0x07E0 for 6
// bits at shift 5. A channel that is absent has three zeros.
struct Channel {
    std::uint32_t mask, shift, bits;
};

struct Preset {
    std::uint32_t bits;
    Channel a, r, g, b;
};

// Channels are listed alpha first, the order in which the header stores them. An unknown format
// gives zeros instead of an error, so a header can still be built for it.
Preset PresetOf(std::uint32_t format) {
    switch (format) {
    case kMmpFormat565:
        return {16, {0, 0, 0}, {0xF800, 11, 5}, {0x07E0, 5, 6}, {0x001F, 0, 5}};
    case kMmpFormat1555:
        return {16, {0x8000, 15, 1}, {0x7C00, 10, 5}, {0x03E0, 5, 5}, {0x001F, 0, 5}};
    case kMmpFormat4444:
        return {16, {0xF000, 12, 4}, {0x0F00, 8, 4}, {0x00F0, 4, 4}, {0x000F, 0, 4}};
    case kMmpFormat8888:
        return {32, {0xFF000000u, 24, 8}, {0x00FF0000, 16, 8}, {0x0000FF00, 8, 8}, {0x000000FF, 0, 8}};
    case kMmpFormatPnt2:
    case kMmpFormatPnt3:
        return {32, {}, {}, {}, {}};
    // Block formats: the bits that make the level size rule give the blocks'
    // bytes, and the channels of the 16-bit format the blocks decode to.
    case kMmpFormatDxt1:
        return {4, {0, 0, 0}, {0xF800, 11, 5}, {0x07E0, 5, 6}, {0x001F, 0, 5}};
    case kMmpFormatDxt2:
    case kMmpFormatDxt3:
        return {8, {0xF000, 12, 4}, {0x0F00, 8, 4}, {0x00F0, 4, 4}, {0x000F, 0, 4}};
    default:
        return {0, {}, {}, {}, {}};
    }
}

} // namespace

std::uint32_t MmpPresetBits(std::uint32_t format) {
    return PresetOf(format).bits;
}

std::vector<std::uint8_t> BuildMmpHeader(const MmpFile& file) {
    std::vector<std::uint8_t> h(76, 0);
    Preset p = PresetOf(file.format);
    PutU32LE(&h[0], 0x00504D4D);
    PutU32LE(&h[4], file.width);
    PutU32LE(&h[8], file.height);
    PutU32LE(&h[12], file.levelCount ? file.levelCount : std::uint32_t(file.levels.size()));
    PutU32LE(&h[16], file.format);
    PutU32LE(&h[20], file.bitsPerPixel >= 0 ? std::uint32_t(file.bitsPerPixel) : p.bits);
    // Each channel takes 12 bytes, so alpha starts at 24, red at 36, green at 48 and blue at 60;
    // the last ends at 72, where the extra size follows.
    const Channel channels[4] = {p.a, p.r, p.g, p.b};
    for (int c = 0; c < 4; ++c) {
        PutU32LE(&h[24 + 12 * c], channels[c].mask);
        PutU32LE(&h[28 + 12 * c], channels[c].shift);
        PutU32LE(&h[32 + 12 * c], channels[c].bits);
    }
    // This replaces just the alpha bit count that the loop has stored at offset 32, so it has to
    // come after the loop; alpha's mask and shift stay as in the preset.
    if (file.alphaBits >= 0)
        PutU32LE(&h[32], std::uint32_t(file.alphaBits));
    PutU32LE(&h[72], file.extraSize >= 0 ? std::uint32_t(file.extraSize) : std::uint32_t(file.extra.size()));
    return h;
}

std::vector<std::uint8_t> BuildMmp(const MmpFile& file) {
    std::vector<std::uint8_t> out = BuildMmpHeader(file);
    out.insert(out.end(), file.extra.begin(), file.extra.end());
    for (const auto& level : file.levels)
        out.insert(out.end(), level.begin(), level.end());
    return out;
}

// For example, 0xFF8040C0 in 5-6-5 gives r = 16, g = 16 and b = 24, so v = 0x8218, stored as the
// bytes 18 82. The format is tested per pixel, so an empty image returns empty bytes for any
// format and never throws.
std::vector<std::uint8_t> Pack16(const std::vector<std::uint32_t>& pixels, std::uint32_t format) {
    std::vector<std::uint8_t> out;
    out.reserve(pixels.size() * 2);
    for (std::uint32_t argb : pixels) {
        const std::uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
        std::uint32_t v = 0;
        switch (format) {
        case kMmpFormat565:
            v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
            break;
        case kMmpFormat1555:
            // One alpha bit remains: values from 128 up become 1, lower ones 0.
            v = ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
            break;
        case kMmpFormat4444:
            v = ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
            break;
        default:
            throw std::invalid_argument("not a 16-bit texture format");
        }
        AppendU16LE(out, std::uint16_t(v));
    }
    return out;
}

std::vector<std::uint8_t> Pack32(const std::vector<std::uint32_t>& pixels) {
    std::vector<std::uint8_t> out;
    out.reserve(pixels.size() * 4);
    for (std::uint32_t v : pixels)
        AppendU32LE(out, v);
    return out;
}

std::vector<std::uint32_t> Halve32(const std::vector<std::uint32_t>& pixels, std::uint32_t width,
                                   std::uint32_t height) {
    // Integer division drops the last column or row of an odd side; a side of 1 becomes 0 and the
    // result is empty.
    const std::uint32_t w = width / 2, h = height / 2;
    std::vector<std::uint32_t> out(std::size_t(w) * h);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint32_t result = 0;
            // Each byte is summed by itself so that no carry spills into the next channel. The
            // average rounds down: 255, 255, 255 and 254 sum to 1019 and give 254.
            for (int shift = 0; shift < 32; shift += 8) {
                std::uint32_t sum = 0;
                for (std::uint32_t dy = 0; dy < 2; ++dy)
                    for (std::uint32_t dx = 0; dx < 2; ++dx)
                        sum += (pixels[std::size_t(2 * y + dy) * width + 2 * x + dx] >> shift) & 0xFF;
                result |= (sum / 4) << shift;
            }
            out[std::size_t(y) * w + x] = result;
        }
    }
    return out;
}

std::vector<std::vector<std::uint8_t>> MipChain(const std::vector<std::uint32_t>& pixels, std::uint32_t width,
                                                std::uint32_t height, std::uint32_t format, int levels) {
    std::vector<std::vector<std::uint8_t>> out;
    std::vector<std::uint32_t> level = pixels;
    for (int k = 0; k < levels; ++k) {
        out.push_back(format == kMmpFormat8888 ? Pack32(level) : Pack16(level, format));
        // No halving follows the last level. Halve32 needs the old width to find its rows, so
        // width and height are halved after the call: an 8 x 8 image with three levels gives 8 x
        // 8, 4 x 4 and 2 x 2.
        if (k + 1 < levels) {
            level = Halve32(level, width, height);
            width /= 2;
            height /= 2;
        }
    }
    return out;
}

std::uint64_t MmpLevelBytes(std::uint32_t format, std::uint32_t width, std::uint32_t height) {
    // Widening to 64 bits first keeps the product from wrapping at 32 bits. The division rounds
    // down, so a 1 x 1 DXT1 level has 4 / 8 = 0 bytes.
    return std::uint64_t(width) * height * PresetOf(format).bits / 8;
}

std::vector<std::uint8_t> SolidDxtLevel(std::uint32_t format, std::uint32_t width, std::uint32_t height,
                                        std::uint16_t colour565, std::uint8_t alpha4) {
    // Sides round up to whole blocks here, and the final resize cuts the surplus. A 6 x 6 DXT1
    // level builds 2 x 2 blocks, 32 bytes, and keeps 6 * 6 * 4 / 8 = 18.
    const std::uint64_t blocks = std::uint64_t((width + 3) / 4) * ((height + 3) / 4);
    std::vector<std::uint8_t> out;
    for (std::uint64_t i = 0; i < blocks; ++i) {
        if (format != kMmpFormatDxt1) {
            // Two pixels share a byte, so the 4-bit alpha goes in both halves and 8 such bytes
            // cover the block's 16 pixels; alpha 15 gives 0xFF.
            const std::uint8_t pair = std::uint8_t((alpha4 & 15) | ((alpha4 & 15) << 4));
            out.insert(out.end(), 8, pair);
        }
        AppendU16LE(out, colour565);
        AppendU16LE(out, colour565);
        out.insert(out.end(), 4, 0);
    }
    // Levels narrower or lower than a block are stored without padding.
    out.resize(std::size_t(MmpLevelBytes(format, width, height)));
    return out;
}

} // namespace writers
