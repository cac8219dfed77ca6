/*
 * Encodes 32-bit pixels as plain words or run-length packets, and puts a picture header in front
 * of data that is already encoded. BuildPicture does not look into the data, so the caller must
 * pick the format code that matches the encoder used. BuildPicture8888 joins the two steps for
 * plain pixels.
 */
#include "writers/picture_writer.h"

#include <algorithm>

#include "foundation/little_endian.h"

namespace writers {

std::vector<std::uint8_t> EncodePnt2(const std::vector<std::uint32_t>& pixels) {
    std::vector<std::uint8_t> out;
    out.reserve(pixels.size() * 4);
    for (std::uint32_t p : pixels)
        AppendU32LE(out, p);
    return out;
}

std::vector<std::uint8_t> EncodePnt3(const std::vector<std::uint32_t>& pixels) {
    std::vector<std::uint8_t> out;
    std::size_t i = 0;
    const std::size_t n = pixels.size();
    while (i < n) {
        // Measures the repeat starting at pixel i, capped at 128 because the largest control byte,
        // 0xFF, stands for 0x80 + 128 - 1.
        std::size_t run = 1;
        while (i + run < n && run < 128 && pixels[i + run] == pixels[i])
            ++run;
        if (run >= 2) {
            // Three equal pixels give 0x82 and one pixel: 5 bytes in place of 12.
            out.push_back(static_cast<std::uint8_t>(0x80 + run - 1));
            AppendU32LE(out, pixels[i]);
            i += run;
            continue;
        }
        // Literals up to the next pair of equal pixels.
        std::size_t count = 1;
        // Pixel i is known to differ from its successor, so the count starts at 1. For A B B the
        // scan stops at once, giving 00 A and then 81 B. The last pixel has no successor to
        // compare with and joins the literals.
        while (i + count < n && count < 128 &&
               !(i + count + 1 < n && pixels[i + count] == pixels[i + count + 1]))
            ++count;
        out.push_back(static_cast<std::uint8_t>(count - 1));
        for (std::size_t k = 0; k < count; ++k)
            AppendU32LE(out, pixels[i + k]);
        i += count;
    }
    return out;
}

std::vector<std::uint8_t> BuildPicture(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                                       const std::vector<std::uint8_t>& data,
                                       const std::vector<std::uint8_t>& extra) {
    std::vector<std::uint8_t> out = {'M', 'M', 'P', 0};
    AppendU32LE(out, width);
    AppendU32LE(out, height);
    AppendU32LE(out, 1);
    AppendU32LE(out, format);
    // Channel descriptions: mask, shift, bits for alpha, red, green, blue.
    std::uint32_t bits = 0;
    std::uint32_t channels[12] = {};
    switch (format) {
    case 0x5650: {
        bits = 16;
        // This format has no alpha, so its first triple is zero; red follows as mask 0xF800, shift
        // 11, 5 bits.
        const std::uint32_t c[12] = {0, 0, 0, 0xF800, 11, 5, 0x07E0, 5, 6, 0x001F, 0, 5};
        std::copy(c, c + 12, channels);
        break;
    }
    case 0x5551: {
        bits = 16;
        const std::uint32_t c[12] = {0x8000, 15, 1, 0x7C00, 10, 5, 0x03E0, 5, 5, 0x001F, 0, 5};
        std::copy(c, c + 12, channels);
        break;
    }
    case 0x4444: {
        bits = 16;
        const std::uint32_t c[12] = {0xF000, 12, 4, 0x0F00, 8, 4, 0x00F0, 4, 4, 0x000F, 0, 4};
        std::copy(c, c + 12, channels);
        break;
    }
    case kPictureFormat8888: {
        bits = 32;
        const std::uint32_t c[12] = {0xFF000000, 24, 8, 0x00FF0000, 16, 8,
                                     0x0000FF00, 8,  8, 0x000000FF, 0,  8};
        std::copy(c, c + 12, channels);
        break;
    }
    // The packed formats state 32 bits but leave the twelve channel words zero.
    case kPictureFormatPnt2:
    case kPictureFormatPnt3:
        bits = 32;
        break;
    // An unlisted format does not fail: the header gets zero bits and zero channel words.
    default:
        break;
    }
    AppendU32LE(out, bits);
    for (std::uint32_t v : channels)
        AppendU32LE(out, v);
    // This size closes the 76-byte header, and a reader needs it to find where the pixel data
    // starts.
    AppendU32LE(out, static_cast<std::uint32_t>(extra.size()));
    out.insert(out.end(), extra.begin(), extra.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<std::uint8_t> BuildPicture8888(std::uint32_t width, std::uint32_t height,
                                           const std::vector<std::uint32_t>& pixels) {
    // PNT2 data and 0x8888 data are the same little-endian words, so the encoder serves both.
    return BuildPicture(width, height, kPictureFormat8888, EncodePnt2(pixels));
}

} // namespace writers
