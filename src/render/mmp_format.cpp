/*
 * Converts picture headers between bytes and a struct, and works out where each mip level lies and
 * how large it is. CheckMmpImage ties the parts together: it decodes the header, then tests the
 * fields in an order where each step relies on the ones before, and ends by placing every level
 * with MmpLevelOffset and MmpLevelSize. Those two count with the header's own bits per pixel,
 * while MmpFormatBits gives the value that the format code calls for. The functions share no
 * state.
 */
#include "render/mmp_format.h"

#include "foundation/little_endian.h"

#include <cstdio>

namespace {

MmpChannel ReadChannel(const std::uint8_t* p) {
    return MmpChannel{GetU32LE(p), GetU32LE(p + 4), GetU32LE(p + 8)};
}

void WriteChannel(const MmpChannel& c, std::uint8_t* p) {
    PutU32LE(p, c.mask);
    PutU32LE(p + 4, c.shift);
    PutU32LE(p + 8, c.bits);
}

// Returns false in every case, so a check can store its reason and leave in one statement; a null
// reason is allowed.
bool Fail(std::string* reason, const char* text) {
    if (reason)
        *reason = text;
    return false;
}

} // namespace

MmpHeader ReadMmpHeader(const std::uint8_t* bytes) {
    MmpHeader h;
    h.magic = GetU32LE(bytes);
    h.width = GetU32LE(bytes + 4);
    h.height = GetU32LE(bytes + 8);
    h.levelCount = GetU32LE(bytes + 12);
    h.format = GetU32LE(bytes + 16);
    h.bitsPerPixel = GetU32LE(bytes + 20);
    // A channel takes 12 bytes, so the four start at 24, 36, 48 and 60, and the last word at 72
    // ends the 76-byte header.
    h.alpha = ReadChannel(bytes + 24);
    h.red = ReadChannel(bytes + 36);
    h.green = ReadChannel(bytes + 48);
    h.blue = ReadChannel(bytes + 60);
    h.extraSize = GetU32LE(bytes + 72);
    return h;
}

void WriteMmpHeader(const MmpHeader& h, std::uint8_t* bytes) {
    PutU32LE(bytes, h.magic);
    PutU32LE(bytes + 4, h.width);
    PutU32LE(bytes + 8, h.height);
    PutU32LE(bytes + 12, h.levelCount);
    PutU32LE(bytes + 16, h.format);
    PutU32LE(bytes + 20, h.bitsPerPixel);
    WriteChannel(h.alpha, bytes + 24);
    WriteChannel(h.red, bytes + 36);
    WriteChannel(h.green, bytes + 48);
    WriteChannel(h.blue, bytes + 60);
    PutU32LE(bytes + 72, h.extraSize);
}

void ApplyMmpChannelPreset(MmpHeader& h, std::uint32_t format) {
    h.format = format;
    // Cleared first so that a format without alpha keeps no channel from an earlier preset. In
    // each triple below, the mask is the bit count's ones moved up by the shift: 6 bits at shift 5
    // give 0x3F << 5 = 0x07E0.
    h.alpha = h.red = h.green = h.blue = MmpChannel{};
    switch (format) {
    case kMmp565:
        h.bitsPerPixel = 16;
        h.red = {0xF800, 11, 5};
        h.green = {0x07E0, 5, 6};
        h.blue = {0x001F, 0, 5};
        break;
    case kMmp1555:
        h.bitsPerPixel = 16;
        h.alpha = {0x8000, 15, 1};
        h.red = {0x7C00, 10, 5};
        h.green = {0x03E0, 5, 5};
        h.blue = {0x001F, 0, 5};
        break;
    case kMmp4444:
        h.bitsPerPixel = 16;
        h.alpha = {0xF000, 12, 4};
        h.red = {0x0F00, 8, 4};
        h.green = {0x00F0, 4, 4};
        h.blue = {0x000F, 0, 4};
        break;
    case kMmp8888:
        h.bitsPerPixel = 32;
        h.alpha = {0xFF000000u, 24, 8};
        h.red = {0x00FF0000, 16, 8};
        h.green = {0x0000FF00, 8, 8};
        h.blue = {0x000000FF, 0, 8};
        break;
    case kMmpPnt2:
    case kMmpPnt3:
        h.bitsPerPixel = 32;
        break;
    default:
        h.format = 0;
        h.bitsPerPixel = 0;
        break;
    }
}

bool IsMmpDxtFormat(std::uint32_t format) {
    // Compares only the three low bytes, which the kMmpDxt codes share. Another top byte passes
    // too, even where MmpFormatBits answers 0.
    return (format & 0x00FFFFFF) == 0x545844;
}

bool IsMmpPackedPicture(std::uint32_t format) {
    return format == kMmpPnt2 || format == kMmpPnt3;
}

std::uint32_t MmpFormatBits(std::uint32_t format) {
    switch (format) {
    case kMmpDxt1:
        return 4;
    case kMmpDxt2:
    case kMmpDxt3:
        return 8;
    case kMmp565:
    case kMmp555:
    case kMmp1555:
    case kMmp4444:
        return 16;
    case kMmp8888:
    case kMmpPnt2:
    case kMmpPnt3:
        return 32;
    default:
        return 0;
    }
}

std::uint64_t MmpLevelOffset(const MmpHeader& h, int level) {
    const std::uint64_t extra = h.extraSize;
    if (level <= 0)
        return extra;
    // At 31 the shift below is 62 and q * 3 still fits 64 bits; at 32 the shift would be 64, which
    // is undefined.
    if (level > 31)
        level = 31;
    // Sums the sizes of the levels before this one, each a quarter of the last. A 64 x 64 picture
    // at 16 bits has s = 8192; for level 2, q = 16 and 8192 * 15 * 4 / 48 = 10240, which is 8192 +
    // 2048.
    const std::uint64_t s = std::uint64_t(h.bitsPerPixel) * h.height * h.width / 8;
    const std::uint64_t q = std::uint64_t(1) << (2 * level);
    // Evaluated left to right as the stored files were laid out.
    return s * (q - 1) * 4 / (q * 3) + extra;
}

std::uint64_t MmpLevelSize(const MmpHeader& h, int level) {
    // Shifting a 32-bit side by 32 or more is undefined. Within the range a short side can reach 0
    // and give an empty level: 8 x 2 at level 2 is 2 * 0.
    if (level < 0 || level > 31)
        return 0;
    return std::uint64_t(h.width >> level) * (h.height >> level) * h.bitsPerPixel / 8;
}

std::uint32_t MmpMaxLevels(const MmpHeader& h) {
    // Counts the halvings until the longer side is gone: 64 gives 7 levels, 16384 gives 15.
    std::uint32_t side = h.width > h.height ? h.width : h.height;
    std::uint32_t levels = 0;
    while (side > 0) {
        ++levels;
        side >>= 1;
    }
    return levels;
}

bool CheckMmpImage(const std::uint8_t* data, std::uint64_t size, MmpHeader* out, std::string* reason) {
    if (!data || size < kMmpHeaderSize)
        return Fail(reason, "shorter than its header");
    const MmpHeader h = ReadMmpHeader(data);
    if (out)
        *out = h;
    if (h.width == 0 || h.height == 0 || h.width > kMmpMaxSide || h.height > kMmpMaxSide)
        return Fail(reason, "width or height outside 1..16384");
    const std::uint32_t bits = MmpFormatBits(h.format);
    if (bits == 0)
        return Fail(reason, "unknown format code");
    if (h.levelCount == 0 || h.levelCount > MmpMaxLevels(h))
        return Fail(reason, "level count outside what the size allows");
    // Added in 64 bits, so a huge extra size cannot wrap round and pass the test.
    const std::uint64_t dataStart = kMmpHeaderSize + std::uint64_t(h.extraSize);
    if (dataStart > size)
        return Fail(reason, "extra block runs past the end");
    // Packed pictures leave here, after the side, format and level count tests but before the bits
    // per pixel are compared.
    if (IsMmpPackedPicture(h.format))
        return true;
    // The level functions multiply by this field. Holding it to the format's value, at most 32,
    // together with the side limit keeps their 64-bit products from overflowing.
    if (h.bitsPerPixel != bits)
        return Fail(reason, "bits per pixel do not match the format");
    for (std::uint32_t k = 0; k < h.levelCount; ++k) {
        // A 4 x 4 picture at 16 bits with one level and no extra block ends at 76 + 0 + 32 = 108.
        const std::uint64_t end = kMmpHeaderSize + MmpLevelOffset(h, int(k)) + MmpLevelSize(h, int(k));
        if (end > size)
            return Fail(reason, "level data run past the end");
    }
    return true;
}
