/*
 * Builds texture images in memory with the test writer and checks how the engine reads them:
 * header fields, channel presets, level sizes and offsets, and which levels are uploaded.
 * CheckMmpImage judges a whole buffer and can hand back the header, from which MmpLevelOffset and
 * MmpLevelSize find each level. The refusal tests start from a valid image and spoil one field at
 * a time. The last test fills in a header by hand, as the choice of levels needs no pixel data.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/mmp_format.h"
#include "render/texture.h"
#include "writers/mmp_writer.h"

namespace {

std::vector<std::uint8_t> Filled(std::size_t n, std::uint8_t v) {
    return std::vector<std::uint8_t>(n, v);
}

TEST(MmpFormat, LevelOffsetsOfAThreeLevel16BitImage) {
    writers::MmpFile f;
    f.width = f.height = 256;
    f.format = writers::kMmpFormat565;
    f.extra = {1, 2, 3, 4, 5, 6, 7};
    // At two bytes a pixel the sides 256, 128 and 64 give 131072, 32768 and 8192 bytes. Each level
    // has its own fill byte, so reading its first and last byte proves both where it starts and
    // how long it is.
    f.levels = {Filled(131072, 0xA0), Filled(32768, 0xA1), Filled(8192, 0xA2)};
    const std::vector<std::uint8_t> file = writers::BuildMmp(f);
    MmpHeader h;
    std::string why;
    ASSERT_TRUE(CheckMmpImage(file.data(), file.size(), &h, &why)) << why;
    const std::uint64_t e = 7;
    // Offsets count from the end of the 76-byte header and include the extra block, so level 0
    // starts at 7 and not at 0. An odd length also shows that no padding is added.
    EXPECT_EQ(MmpLevelOffset(h, 0), e);
    EXPECT_EQ(kMmpHeaderSize + MmpLevelOffset(h, 1), 76 + e + 131072);
    EXPECT_EQ(kMmpHeaderSize + MmpLevelOffset(h, 2), 76 + e + 163840);
    for (int k = 0; k < 3; ++k) {
        const std::uint64_t at = kMmpHeaderSize + MmpLevelOffset(h, k);
        EXPECT_EQ(file[at], 0xA0 + k);
        EXPECT_EQ(file[at + MmpLevelSize(h, k) - 1], 0xA0 + k);
    }
}

TEST(MmpFormat, WrittenHeaderCarriesTheChannelPreset) {
    // The preset depends on the format alone. The last format has 32 bits per pixel but no channel
    // masks.
    struct Case {
        std::uint32_t format, bits, alphaMask, alphaBits, redMask, greenShift;
    } cases[] = {
        {0x5650, 16, 0, 0, 0xF800, 5},      {0x5551, 16, 0x8000, 1, 0x7C00, 5},
        {0x4444, 16, 0xF000, 4, 0x0F00, 4}, {0x8888, 32, 0xFF000000u, 8, 0x00FF0000, 8},
        {0x32544E50, 32, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        writers::MmpFile f;
        f.width = f.height = 4;
        f.format = c.format;
        f.levelCount = 1;
        // The buffer is a temporary that dies with this statement, so the header has to be read
        // out by value.
        const MmpHeader h = ReadMmpHeader(writers::BuildMmpHeader(f).data());
        EXPECT_EQ(h.magic, kMmpMagic);
        EXPECT_EQ(h.bitsPerPixel, c.bits) << std::hex << c.format;
        EXPECT_EQ(h.alpha.mask, c.alphaMask);
        EXPECT_EQ(h.alpha.bits, c.alphaBits);
        EXPECT_EQ(h.red.mask, c.redMask);
        EXPECT_EQ(h.green.shift, c.greenShift);
        // The engine's own preset agrees with the writer's.
        MmpHeader own;
        ApplyMmpChannelPreset(own, c.format);
        EXPECT_EQ(own.bitsPerPixel, h.bitsPerPixel);
        EXPECT_EQ(own.alpha.mask, h.alpha.mask);
        EXPECT_EQ(own.red.shift, h.red.shift);
        EXPECT_EQ(own.blue.bits, h.blue.bits);
    }
    MmpHeader unknown;
    // A format without a preset leaves the header's format and bits at zero.
    ApplyMmpChannelPreset(unknown, 0x1234);
    EXPECT_EQ(unknown.format, 0u);
    EXPECT_EQ(unknown.bitsPerPixel, 0u);
}

// The smallest useful valid image: 76 bytes of header, 2 of extra block, then 8 * 4 * 2 = 64 and 4
// * 2 * 2 = 16 bytes of pixels, 158 in all.
std::vector<std::uint8_t> Valid565() {
    writers::MmpFile f;
    f.width = 8;
    f.height = 4;
    f.format = writers::kMmpFormat565;
    f.extra = {9, 9};
    f.levels = {Filled(64, 1), Filled(16, 2)};
    return writers::BuildMmp(f);
}

// Overwrites four bytes in little-endian order: 1000 is stored as E8 03 00 00. The caller makes
// sure that at + 4 is within the buffer.
void Put(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}

TEST(MmpFormat, EveryHeaderFieldIsCheckedAgainstTheImage) {
    ASSERT_TRUE(CheckMmpImage(Valid565().data(), Valid565().size(), nullptr, nullptr));
    // Each case writes one value at a byte offset in the header. An 8 by 4 image halves through 4
    // and 2 down to 1, so four levels are the most and 5 is refused. Three would be allowed by the
    // size, but the file holds data for two. The huge values would wrap in 32-bit sums and must be
    // refused all the same.
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
    } cases[] = {
        {"width 0", 4, 0},
        {"height 0", 8, 0},
        {"width too large", 4, 16385},
        {"level count 0", 12, 0},
        {"more levels than the size allows", 12, 5},
        {"levels past the data", 12, 3},
        {"unknown format", 16, 0x1234},
        {"bits per pixel not of the format", 20, 32},
        {"extra block past the end", 72, 1000},
        {"extra block of 4 GB", 72, 0xFFFFFFFFu},
        {"huge sides", 4, 0x80000000u},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> b = Valid565();
        Put(b, c.at, c.value);
        std::string why;
        EXPECT_FALSE(CheckMmpImage(b.data(), b.size(), nullptr, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
    std::vector<std::uint8_t> cut = Valid565();
    cut.pop_back();
    EXPECT_FALSE(CheckMmpImage(cut.data(), cut.size(), nullptr, nullptr));
    // One byte less than a header.
    EXPECT_FALSE(CheckMmpImage(cut.data(), 75, nullptr, nullptr));
    EXPECT_FALSE(CheckMmpImage(nullptr, 0, nullptr, nullptr));
}

TEST(MmpFormat, PackedPicturesNeedOnlyTheirExtraBlockInside) {
    writers::MmpFile f;
    f.width = f.height = 16;
    f.format = writers::kMmpFormatPnt3;
    f.levelCount = 1;
    f.extra = {1, 2, 3};
    // Unpacked, 16 * 16 pixels of 32 bits would take 1024 bytes. These five are accepted, so the
    // size of packed data is not checked against the sides.
    f.levels = {{0x80, 1, 2, 3, 4}};
    std::vector<std::uint8_t> b = writers::BuildMmp(f);
    EXPECT_TRUE(CheckMmpImage(b.data(), b.size(), nullptr, nullptr));
    // Offset 72 holds the length of the extra block; 100 is more than the 8 bytes that follow the
    // header.
    Put(b, 72, 100);
    EXPECT_FALSE(CheckMmpImage(b.data(), b.size(), nullptr, nullptr));
}

TEST(MmpFormat, DxtLevelSizesFollowTheBitsRule) {
    writers::MmpFile f;
    f.width = f.height = 16;
    f.format = writers::kMmpFormatDxt1;
    f.levels = {writers::SolidDxtLevel(f.format, 16, 16, 0xF800),
                writers::SolidDxtLevel(f.format, 8, 8, 0xF800)};
    std::vector<std::uint8_t> b = writers::BuildMmp(f);
    MmpHeader h;
    ASSERT_TRUE(CheckMmpImage(b.data(), b.size(), &h, nullptr));
    // Four bits a pixel: 16 * 16 * 4 / 8 = 128, and 8 * 8 * 4 / 8 = 32 for the next level.
    EXPECT_EQ(MmpLevelSize(h, 0), 128u); // 16 blocks of 8 bytes
    EXPECT_EQ(MmpLevelOffset(h, 1), 128u);
    EXPECT_EQ(MmpLevelSize(h, 1), 32u);
}

TEST(FirstLevel, ChoiceFollowsSkipSmallDevicesAndMipmapping) {
    MmpHeader h;
    h.width = h.height = 512;
    h.levelCount = 4;
    int a = -1, n = -1;
    // Skipping one level of four starts the upload at level 1 and leaves three.
    ASSERT_TRUE(CTexture::ChooseUploadLevels(h, 1, false, 1, &a, &n));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(n, 3);
    // Mipmapping 0: one level, whatever the count.
    ASSERT_TRUE(CTexture::ChooseUploadLevels(h, 1, false, 0, &a, &n));
    EXPECT_EQ(n, 1);
    // A small-texture device: 1024 at level 0 goes to level 2 (512 is still above 511).
    h.width = h.height = 1024;
    h.levelCount = 5;
    ASSERT_TRUE(CTexture::ChooseUploadLevels(h, 0, true, 1, &a, &n));
    // The sides go 1024, 512, 256, and 256 is the first that fits. Five levels less the two passed
    // over leave three.
    EXPECT_EQ(a, 2);
    EXPECT_EQ(n, 3);
    ASSERT_TRUE(CTexture::ChooseUploadLevels(h, 0, false, 1, &a, &n));
    EXPECT_EQ(a, 0);
    // Too few levels for the rule: nothing is left to upload.
    h.levelCount = 2;
    // The rule asks for level 2, but only levels 0 and 1 exist.
    EXPECT_FALSE(CTexture::ChooseUploadLevels(h, 0, true, 1, &a, &n));
    h.levelCount = 1;
    EXPECT_FALSE(CTexture::ChooseUploadLevels(h, 1, false, 1, &a, &n));
}

} // namespace
