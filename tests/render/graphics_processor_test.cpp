#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/graphics_processor.h"
#include "writers/picture_writer.h"

namespace {

IGraphicsProcessor& Gp() {
    return *GetGraphicsProcessor();
}

std::vector<std::uint8_t> Le16(std::initializer_list<std::uint16_t> values) {
    std::vector<std::uint8_t> out;
    for (std::uint16_t v : values) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return out;
}

void Append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& more) {
    out.insert(out.end(), more.begin(), more.end());
}

TEST(ConvertPixels, EveryModeByTable) {
    struct Case {
        int mode;
        std::uint32_t in;
        std::uint16_t out;
    };
    const Case cases[] = {
        {kConvert565, 0xFFFFFFFF, 0xFFFF},  {kConvert565, 0x80FF8040, 0xFC08},
        {kConvert555, 0xFFFFFFFF, 0x7FFF},  {kConvert555, 0x80FF8040, 0x7E08},
        {kConvert1555, 0x80FF8040, 0xFE08}, {kConvert1555, 0x7FFF8040, 0x7E08},
        {kConvert4444, 0x80FF8040, 0x8F84}, {kConvert4444, 0x00000000, 0x0000},
    };
    for (const Case& c : cases) {
        std::uint16_t out = 0xDEAD;
        Gp().ConvertPixels(&out, &c.in, c.mode, 1);
        EXPECT_EQ(out, c.out) << "mode " << c.mode << " pixel " << std::hex << c.in;
    }
}

TEST(ConvertPixels, OtherLayoutsFollowTheMasks) {
    // 4-4-4-4 given only by masks, and a swapped-channel 5-6-5.
    Gp().SetPixelConversion(kConvertByMasks, 0xF000, 0x0F00, 0x00F0, 0x000F);
    std::uint32_t in[2] = {0x80FF8040, 0x12345678};
    std::uint16_t out[2] = {};
    Gp().ConvertPixels(out, in, kConvertByMasks, 2);
    EXPECT_EQ(out[0], 0x8F84);
    EXPECT_EQ(out[1], 0x1357);
    Gp().SetPixelConversion(kConvertByMasks, 0, 0x001F, 0x07E0, 0xF800);
    Gp().ConvertPixels(out, in, kConvertByMasks, 1);
    EXPECT_EQ(out[0], (0x40 >> 3) << 11 | (0x80 >> 2) << 5 | (0xFF >> 3));
}

// One DXT1 block: red and blue end points in four-colour mode, each row
// holding indices 0, 1, 2, 3.
std::vector<std::uint8_t> RedBlueBlock() {
    std::vector<std::uint8_t> b = Le16({0xF800, 0x001F});
    Append(b, {0xE4, 0xE4, 0xE4, 0xE4});
    return b;
}

TEST(UnpackLevel, Dxt1FourColourTo565And555) {
    // Interpolated: (2 * 255 + 0) / 3 = 170 and 85 per channel.
    const std::vector<std::uint8_t> block = RedBlueBlock();
    std::uint16_t out[16];
    ASSERT_TRUE(Gp().UnpackLevel(out, block.data(), block.size(), kUnpackDxt1To565, 4, 4));
    const std::uint16_t row565[4] = {0xF800, 0x001F, 0xA80A, 0x5015};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(out[y * 4 + x], row565[x]) << x << "," << y;
    ASSERT_TRUE(Gp().UnpackLevel(out, block.data(), block.size(), kUnpackDxt1To555, 4, 4));
    const std::uint16_t row555[4] = {0x7C00, 0x001F, 0x540A, 0x2815};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(out[8 + x], row555[x]);
}

TEST(UnpackLevel, Dxt1ThreeColourModeHasTransparentBlack) {
    // First end point not above the second: the midpoint and transparent black.
    std::vector<std::uint8_t> block = Le16({0x001F, 0xF800});
    Append(block, {0xE4, 0xE4, 0xE4, 0xE4});
    std::uint16_t out[16];
    ASSERT_TRUE(Gp().UnpackLevel(out, block.data(), block.size(), kUnpackDxt1To1555, 4, 4));
    const std::uint16_t row[4] = {0x801F, 0xFC00, 0xBC0F, 0x0000};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(out[4 + x], row[x]) << x;
}

TEST(UnpackLevel, Dxt3ExplicitAlphaAlwaysFourColours) {
    // Alpha nibbles 0..15 in pixel order; colours white and black with the
    // ends given in "three-colour" order, which DXT3 ignores.
    std::vector<std::uint8_t> block = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    Append(block, Le16({0x0000, 0xFFFF}));
    Append(block, {0xE4, 0xE4, 0xE4, 0xE4});
    std::uint16_t out[16];
    ASSERT_TRUE(Gp().UnpackLevel(out, block.data(), block.size(), kUnpackDxt3To4444, 4, 4));
    // Colours black, white, 85 (5) and 170 (A).
    const std::uint16_t rgb[4] = {0x000, 0xFFF, 0x555, 0xAAA};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], (i << 12) | rgb[i % 4]) << i;
    ASSERT_TRUE(Gp().UnpackLevel(out, block.data(), block.size(), kUnpackDxt2To4444, 4, 4));
    EXPECT_EQ(out[15], 0xFAAA);
}

TEST(UnpackLevel, PartialBlocksPitchAndShortSource) {
    const std::vector<std::uint8_t> block = RedBlueBlock();
    // A 2 x 2 level takes the block's top-left corner; rows 8 bytes apart.
    std::uint16_t out[8];
    std::fill(out, out + 8, 0x1234);
    ASSERT_TRUE(Gp().UnpackLevel(out, block.data(), block.size(), kUnpackDxt1To565, 2, 2, 8));
    EXPECT_EQ(out[0], 0xF800);
    EXPECT_EQ(out[1], 0x001F);
    EXPECT_EQ(out[2], 0x1234); // beyond the row: untouched
    EXPECT_EQ(out[4], 0xF800);
    EXPECT_EQ(out[5], 0x001F);
    // 8 x 4 needs two blocks; one is there.
    std::uint16_t wide[32];
    EXPECT_FALSE(Gp().UnpackLevel(wide, block.data(), block.size(), kUnpackDxt1To565, 8, 4));
    EXPECT_EQ(wide[0], 0xF800);
    EXPECT_EQ(wide[4], 0x0000);
    EXPECT_FALSE(Gp().UnpackLevel(wide, block.data(), block.size(), 7, 4, 4));
    EXPECT_EQ(DxtLevelBytes(kUnpackDxt1To565, 8, 4), 16u);
    EXPECT_EQ(DxtLevelBytes(kUnpackDxt3To4444, 5, 5), 64u);
}

TEST(UnpackLevel, LevelsBelowABlockDecodeFromTheBytesTheyHave) {
    // A texture file stores w * h * 4 (DXT1) or 8 (DXT2/3) bits per pixel /
    // 8 bytes for a level: the small levels of a mip chain hold only the
    // start of their block, and the rest of it reads as zero.
    struct Case {
        int mode, width, height;
        std::vector<std::uint8_t> bytes;
        bool complete;
        std::vector<std::uint16_t> pixels; // row after row
    };
    const std::uint16_t green = 0x07E0;
    const Case cases[] = {
        // DXT1 2 x 2: colour 0 only (red, then blue); colour 1 and the indices read as zero.
        {kUnpackDxt1To565, 2, 2, {0x00, 0xF8}, true, {0xF800, 0xF800, 0xF800, 0xF800}},
        {kUnpackDxt1To1555, 2, 2, {0x1F, 0x00}, true, {0x801F, 0x801F, 0x801F, 0x801F}},
        // DXT1 4 x 2: both end points, indices zero.
        {kUnpackDxt1To565, 4, 2, {0xE0, 0x07, 0x1F, 0x00}, true, std::vector<std::uint16_t>(8, green)},
        // DXT1 1 x 1: nothing stored, opaque black.
        {kUnpackDxt1To565, 1, 1, {}, true, {0x0000}},
        {kUnpackDxt1To1555, 1, 1, {}, true, {0x8000}},
        // DXT3 2 x 2 and DXT2 1 x 1: explicit alpha of the first pixels, no colour block.
        {kUnpackDxt3To4444, 2, 2, {0x21, 0x43, 0x65, 0x87}, true, {0x1000, 0x2000, 0x5000, 0x6000}},
        {kUnpackDxt2To4444, 1, 1, {0x0B}, true, {0xB000}},
        // One byte short of the level: reported, yet decoded as far as it goes.
        {kUnpackDxt1To565, 2, 2, {0x1F}, false, {0x001F, 0x001F, 0x001F, 0x001F}},
        {kUnpackDxt3To4444, 2, 2, {0x21, 0x43, 0x65}, false, {0x1000, 0x2000, 0x5000, 0x6000}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        std::vector<std::uint16_t> out(c.pixels.size(), 0x5A5A);
        // The source lies at the end of its buffer, so a read past it is caught.
        const std::vector<std::uint8_t> source(c.bytes);
        EXPECT_EQ(Gp().UnpackLevel(out.data(), source.data(), source.size(), c.mode, c.width, c.height),
                  c.complete);
        EXPECT_EQ(out, c.pixels);
    }
    EXPECT_EQ(DxtLevelRuleBytes(kUnpackDxt1To565, 8, 8), 32u);
    EXPECT_EQ(DxtLevelRuleBytes(kUnpackDxt1To565, 2, 2), 2u);
    EXPECT_EQ(DxtLevelRuleBytes(kUnpackDxt1To565, 1, 1), 0u);
    EXPECT_EQ(DxtLevelRuleBytes(kUnpackDxt3To4444, 1, 1), 1u);
    EXPECT_EQ(DxtLevelRuleBytes(kUnpackDxt2To4444, 4, 2), 8u);
}

TEST(HalveImage, AveragesEachTwoByTwoWithRounding) {
    // 4 x 4 source; each quarter has known sums.
    std::vector<std::uint32_t> src(16, 0);
    auto at = [&](int x, int y) -> std::uint32_t& { return src[y * 4 + x]; };
    at(0, 0) = 0x00000000;
    at(1, 0) = 0x04040404;
    at(0, 1) = 0x08080808;
    at(1, 1) = 0x0C0C0C0E; // blue (0 + 4 + 8 + 14 + 2) / 4 = 7
    at(2, 0) = at(3, 0) = at(2, 1) = 0x01010101;
    at(3, 1) = 0x02020202; // 5 + 2 = 7 >> 2 = 1
    at(0, 2) = at(1, 2) = at(0, 3) = at(1, 3) = 0xFFFFFFFF;
    at(2, 2) = 0x10000000;
    std::vector<std::uint32_t> dst(4, 0xDEADBEEF);
    Gp().HalveImage(dst.data(), src.data(), 2);
    EXPECT_EQ(dst[0], 0x06060607u); // (0 + 4 + 8 + 12 + 2) / 4 = 6
    EXPECT_EQ(dst[1], 0x01010101u);
    EXPECT_EQ(dst[2], 0xFFFFFFFFu);
    EXPECT_EQ(dst[3], 0x04000000u); // (16 + 2) / 4 = 4
}

TEST(HalveImage, RectangularImages) {
    std::vector<std::uint32_t> src = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80}; // 4 x 2
    std::vector<std::uint32_t> dst(2);
    Gp().HalveImageRect(dst.data(), src.data(), 2, 1);
    EXPECT_EQ(dst[0], (0x10u + 0x20 + 0x50 + 0x60 + 2) / 4);
    EXPECT_EQ(dst[1], (0x30u + 0x40 + 0x70 + 0x80 + 2) / 4);
}

std::vector<std::uint16_t> Target() {
    return std::vector<std::uint16_t>(64 * 64, 0);
}

CTriangleRecord Record(std::vector<std::uint16_t>& target, CTriangleCorner a, CTriangleCorner b,
                       CTriangleCorner c) {
    CTriangleRecord r;
    r.corners[0] = a;
    r.corners[1] = b;
    r.corners[2] = c;
    r.destination = reinterpret_cast<std::uint8_t*>(target.data());
    r.pitch = 128;
    return r;
}

TEST(ShadowRasteriser, KnownTriangleCoversCentresInside) {
    // Centres (x + 0.5, y + 0.5) strictly inside x + y < 8: x + y <= 6, 28 pixels.
    auto target = Target();
    Gp().DrawTriangleRecord(Record(target, {0, 0}, {8, 0}, {0, 8}));
    int count = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            bool expect = x < 8 && y < 8 && x + y <= 6;
            EXPECT_EQ(target[y * 64 + x], expect ? kShadowPixel : 0) << x << "," << y;
            count += target[y * 64 + x] != 0;
        }
    EXPECT_EQ(count, 28);
}

TEST(ShadowRasteriser, SharedEdgeBelongsToExactlyOneTriangle) {
    // The other half of the 8 x 8 square takes the centres on the diagonal;
    // the winding of the corners does not matter.
    auto target = Target();
    Gp().DrawTriangleRecord(Record(target, {8, 0}, {0, 8}, {8, 8}));
    int count = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(target[y * 64 + x] != 0, x + y >= 7) << x << "," << y;
            count += target[y * 64 + x] != 0;
        }
    EXPECT_EQ(count, 36);
    EXPECT_EQ(target[8], 0);
    EXPECT_EQ(target[8 * 64], 0);
}

TEST(ShadowRasteriser, ClipsToTheTargetAndIgnoresBrokenCorners) {
    auto target = Target();
    Gp().DrawTriangleRecord(Record(target, {-100, -100}, {300, -100}, {-100, 300}));
    for (std::uint16_t p : target)
        EXPECT_EQ(p, kShadowPixel);
    auto clean = Target();
    Gp().DrawTriangleRecord(Record(clean, {0, 0}, {NAN, 0}, {0, 8}));
    Gp().DrawTriangleRecord(Record(clean, {0, 0}, {4, 4}, {8, 8})); // no area
    for (std::uint16_t p : clean)
        EXPECT_EQ(p, 0);
}

TEST(ShadowRasteriser, TexturedRasteriserSkipsTransparentTexels) {
    // u runs 0 .. 256 across 16 pixels: centres of x >= 8 sample u >= 136, the
    // opaque half of a two-texel map.
    const std::uint8_t map[2] = {0, 255};
    auto target = Target();
    CTriangleRecord r = Record(target, {0, 0, 0, 0}, {16, 0, 256, 0}, {0, 16, 0, 0});
    r.selector = 1;
    r.alphaMap = map;
    r.alphaMapWidth = 2;
    r.alphaMapHeight = 1;
    Gp().DrawTriangleRecordAlt(r);
    int count = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            bool expect = x >= 8 && x + y <= 14;
            EXPECT_EQ(target[y * 64 + x] != 0, expect) << x << "," << y;
            count += target[y * 64 + x] != 0;
        }
    EXPECT_EQ(count, 28);
}

TEST(ShadowFilter, PassesBlurAlphaAndKeepColour) {
    std::uint16_t row[4] = {0x0ABC, 0xFABC, 0x0ABC, 0x0ABC};
    Gp().FilterImagePass1(row, 4, 1);
    EXPECT_EQ(row[0], 0x4ABC); // (0 + 0 + 15 + 2) / 4
    EXPECT_EQ(row[1], 0x8ABC); // (0 + 30 + 0 + 2) / 4
    EXPECT_EQ(row[2], 0x4ABC);
    EXPECT_EQ(row[3], 0x0ABC);
    std::uint16_t column[3] = {0xF000, 0x0000, 0x0000};
    Gp().FilterImagePass2(column, 1, 3);
    EXPECT_EQ(column[0], 0xB000); // (15 + 30 + 0 + 2) / 4 = 11
    EXPECT_EQ(column[1], 0x4000);
    EXPECT_EQ(column[2], 0x0000);
}

std::vector<std::uint32_t> SamplePixels() {
    std::vector<std::uint32_t> p;
    for (int i = 0; i < 5; ++i)
        p.push_back(0xFF000000u + i);
    for (int run : {1, 2, 127, 128, 129, 300})
        for (int i = 0; i < run; ++i)
            p.push_back(0x11223344u * static_cast<std::uint32_t>(run));
    for (int i = 0; i < 200; ++i)
        p.push_back(static_cast<std::uint32_t>(i * 2654435761u));
    return p;
}

TEST(UnpackImage, PlainAndPackedRoundTrips) {
    const std::vector<std::uint32_t> pixels = SamplePixels();
    for (bool packed : {false, true}) {
        std::vector<std::uint8_t> data = packed ? writers::EncodePnt3(pixels) : writers::EncodePnt2(pixels);
        std::vector<std::uint32_t> out(pixels.size(), 0xDEADBEEF);
        ASSERT_TRUE(
            Gp().UnpackImage(out.data(), data.data(), data.size(), static_cast<int>(out.size()), packed));
        EXPECT_EQ(out, pixels) << (packed ? "PNT3" : "PNT2");
    }
    EXPECT_LT(writers::EncodePnt3(pixels).size(), writers::EncodePnt2(pixels).size());
}

TEST(UnpackImage, PackedCodingByHand) {
    // Three equal pixels and one other: a repeat packet and a literal packet.
    const std::vector<std::uint8_t> expect = {0x82, 0x44, 0x33, 0x22, 0x11, 0x00, 0x01, 0x00, 0x00, 0x80};
    EXPECT_EQ(writers::EncodePnt3({0x11223344, 0x11223344, 0x11223344, 0x80000001}), expect);
    std::uint32_t out[4];
    ASSERT_TRUE(Gp().UnpackImage(out, expect.data(), expect.size(), 4, true));
    EXPECT_EQ(out[2], 0x11223344u);
    EXPECT_EQ(out[3], 0x80000001u);
}

TEST(UnpackImage, RefusesShortAndOverlongData) {
    std::uint32_t out[4];
    // A repeat of 6 pixels into a picture of 4.
    const std::uint8_t overshoot[] = {0x85, 1, 2, 3, 4};
    EXPECT_FALSE(Gp().UnpackImage(out, overshoot, sizeof overshoot, 4, true));
    // A literal of two pixels with one there.
    const std::uint8_t shortLiteral[] = {0x01, 1, 2, 3, 4};
    EXPECT_FALSE(Gp().UnpackImage(out, shortLiteral, sizeof shortLiteral, 4, true));
    EXPECT_EQ(out[0], 0u); // nothing half-decoded is left
    // Data end before the picture is full.
    const std::uint8_t tooFew[] = {0x81, 1, 2, 3, 4};
    EXPECT_FALSE(Gp().UnpackImage(out, tooFew, sizeof tooFew, 4, true));
    // Plain data shorter than the picture: the rest stays zero.
    const std::uint8_t plain[] = {1, 0, 0, 0, 2, 0, 0};
    EXPECT_FALSE(Gp().UnpackImage(out, plain, sizeof plain, 4, false));
    EXPECT_EQ(out[0], 1u);
    EXPECT_EQ(out[1], 0u);
}

} // namespace
