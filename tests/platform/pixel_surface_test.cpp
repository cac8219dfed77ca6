/*
 * Checks the software pixel code: memory surfaces with their padding and locks, colour packing,
 * clipped fills, blits, and the conversion of whole rows to and from RGBA bytes. The tests write
 * raw pixel values through a view of a surface, run one operation and read the raw values back.
 * Fills clip to the surface while blits refuse rectangles that do not fit. The row conversions are
 * held to the one-pixel functions, and then to a few values worked by hand.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/pixel_surface.h"

namespace {

using namespace platform;

TEST(PixelSurface, PitchAndLocking) {
    MemorySurface s16(3, 2, Format565());
    EXPECT_EQ(s16.Pitch(), 8); // 6 bytes padded to 4
    MemorySurface s32(3, 2, Format8888());
    EXPECT_EQ(s32.Pitch(), 12);
    PixelView view;
    ASSERT_EQ(s16.Lock(&view), kDisplayOk);
    // Locks do not nest: the second call reports busy, the first lock stays in force, and a single
    // Unlock ends it.
    EXPECT_EQ(s16.Lock(&view), kDisplaySurfaceBusy);
    view.Set(2, 1, 0xBEEF);
    // Pixel 2 of a 16-bit row starts at byte 4, and its low byte is stored first.
    EXPECT_EQ(view.Row(1)[4], 0xEF);
    EXPECT_EQ(view.Row(1)[5], 0xBE);
    EXPECT_EQ(s16.Unlock(), kDisplayOk);
    EXPECT_EQ(s16.Unlock(), kDisplayNotLocked);
}

TEST(PixelSurface, ColourConversionReplicatesLowBits) {
    // Packing keeps the top bits: 0x80 becomes 16 in the 5-bit fields and 32 in the 6-bit one, and
    // 16 << 11 | 32 << 5 | 16 is 0x8410.
    EXPECT_EQ(PackColour(Format565(), 0xFF808080), 0x8410u);
    // Full fields must widen to 0xFF, not to 0xF8 or 0xFC, and a format without alpha unpacks as
    // opaque.
    EXPECT_EQ(UnpackColour(Format565(), 0xFFFF), 0xFFFFFFFFu);
    // The fields are alpha 8, red F, green 8 and blue 4; each digit is doubled, so 4 becomes 0x44.
    EXPECT_EQ(UnpackColour(Format4444(), 0x8F84), 0x88FF8844u);
    // Bit 15 is the alpha bit. It is clear here, so alpha is 0 although red is full.
    EXPECT_EQ(UnpackColour(Format1555(), 0x7C00), 0x00FF0000u);
}

TEST(PixelSurface, FillClipsToTheView) {
    MemorySurface s(4, 4, Format565());
    PixelView v = s.View();
    // The edges are left, top, right and bottom, the last two exclusive. Clipped to the 4 by 4
    // surface, columns 0 and 1 of rows 2 and 3 remain.
    FillPixels(v, PixelRect{-2, 2, 2, 9}, 0x1111);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(v.Get(x, y), (x < 2 && y >= 2) ? 0x1111u : 0u) << x << "," << y;
}

TEST(PixelSurface, ColourKeyedBlitSkipsKeyPixels) {
    MemorySurface src(3, 1, Format565());
    MemorySurface dst(3, 1, Format565());
    PixelView s = src.View(), d = dst.View();
    s.Set(0, 0, 0xF800);
    s.Set(1, 0, 0x07E0); // the key
    s.Set(2, 0, 0x001F);
    // A value found nowhere in the source, so a skipped pixel can be told from a copied one.
    FillPixels(d, PixelRect{0, 0, 3, 1}, 0x1234);
    BlitOptions keyed;
    keyed.useSourceKey = true;
    keyed.sourceKey = 0x07E0;
    ASSERT_EQ(BlitPixels(d, PixelRect{0, 0, 3, 1}, s, PixelRect{0, 0, 3, 1}, keyed), kDisplayOk);
    EXPECT_EQ(d.Get(0, 0), 0xF800u);
    EXPECT_EQ(d.Get(1, 0), 0x1234u);
    EXPECT_EQ(d.Get(2, 0), 0x001Fu);
    // Without the key every pixel is copied.
    ASSERT_EQ(BlitPixels(d, PixelRect{0, 0, 3, 1}, s, PixelRect{0, 0, 3, 1}, BlitOptions{}), kDisplayOk);
    EXPECT_EQ(d.Get(1, 0), 0x07E0u);
}

TEST(PixelSurface, StretchUsesNearestSourcePixel) {
    MemorySurface src(2, 2, Format8888());
    MemorySurface dst(4, 4, Format8888());
    PixelView s = src.View(), d = dst.View();
    s.Set(0, 0, 1);
    s.Set(1, 0, 2);
    s.Set(0, 1, 3);
    s.Set(1, 1, 4);
    ASSERT_EQ(BlitPixels(d, PixelRect{0, 0, 4, 4}, s, PixelRect{0, 0, 2, 2}, BlitOptions{}), kDisplayOk);
    const std::uint32_t expect[4][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(d.Get(x, y), expect[y][x]);
    // Shrinking back samples the centres.
    MemorySurface back(2, 2, Format8888());
    // The centre of target pixel 1 is 1.5, which at two source pixels per target pixel falls on
    // source pixel 3, where the value is 4.
    ASSERT_EQ(BlitPixels(back.View(), PixelRect{0, 0, 2, 2}, d, PixelRect{0, 0, 4, 4}, BlitOptions{}),
              kDisplayOk);
    EXPECT_EQ(back.View().Get(1, 1), 4u);
}

TEST(PixelSurface, BlitRefusesBadRectanglesAndMixedDepths) {
    MemorySurface a(4, 4, Format565());
    MemorySurface b(4, 4, Format8888());
    // A 32-bit source is not converted for a 16-bit target; the call is refused.
    EXPECT_EQ(BlitPixels(a.View(), PixelRect{0, 0, 4, 4}, b.View(), PixelRect{0, 0, 4, 4}, BlitOptions{}),
              kDisplayUnsupported);
    MemorySurface c(4, 4, Format565());
    // Column 5 is past the 4-pixel surface, and a blit reports that instead of clipping.
    EXPECT_EQ(BlitPixels(a.View(), PixelRect{0, 0, 5, 4}, c.View(), PixelRect{0, 0, 4, 4}, BlitOptions{}),
              kDisplayInvalidRect);
    // Both edges lie within the surface, but left 3 is greater than right 1.
    EXPECT_EQ(BlitPixels(a.View(), PixelRect{0, 0, 4, 4}, c.View(), PixelRect{3, 0, 1, 4}, BlitOptions{}),
              kDisplayInvalidRect);
}

TEST(PixelSurface, OverlappingCopyWithinOneSurface) {
    MemorySurface s(4, 4, Format8888());
    PixelView v = s.View();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            v.Set(x, y, static_cast<std::uint32_t>(y * 4 + x));
    // Moves rows 0 to 2 down by one. A plain copy from the top would overwrite row 1 before
    // reading it and spread row 0 over the whole surface.
    ASSERT_EQ(BlitPixels(v, PixelRect{0, 1, 4, 4}, v, PixelRect{0, 0, 4, 3}, BlitOptions{}), kDisplayOk);
    for (int y = 1; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(v.Get(x, y), static_cast<std::uint32_t>((y - 1) * 4 + x));
}

// Whole rows converted to and from RGBA bytes give, pixel by pixel, what
// UnpackColour and PackColour give, store pixels as PixelView::Set does and
// write nothing past the row.
TEST(PixelSurface, RowConversionsMatchThePixelByPixelOnes) {
    struct Case {
        const char* name;
        SurfacePixelFormat format;
    };
    // Beyond the named formats come ones with other byte orders, 10-bit fields and 3-byte pixels,
    // so field positions and widths cannot be assumed.
    const Case cases[] = {
        {"565", Format565()},
        {"555", Format555()},
        {"1555", Format1555()},
        {"4444", Format4444()},
        {"8888", Format8888()},
        {"X888", FormatX888()},
        {"ABGR", {kPixelRGB | kPixelAlpha, 0, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}},
        {"2-10-10-10", {kPixelRGB | kPixelAlpha, 0, 32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}},
        {"RGB 24", {kPixelRGB, 0, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0}},
        {"8888 with alpha in the low byte", {kPixelRGB | kPixelAlpha, 0, 32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0xFF}},
    };
    // Large enough for a 16-bit format to hold each possible value once.
    constexpr int kCount = 65536;
    constexpr std::uint8_t kGuard = 0xA5;
    // The fixed seed gives the same pixels on each run, so a failure can be repeated.
    std::mt19937 random(35);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int bytes = static_cast<int>(c.format.bitCount / 8);
        // Every 16-bit value, or random 24- and 32-bit ones with the extremes first.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kCount) * bytes + 4, kGuard);
        // The view has a single row, so a pitch of 0 is enough.
        const PixelView row{pixels.data(), 0, kCount, 1, c.format};
        for (int i = 0; i < kCount; ++i) {
            const std::uint32_t value = bytes == 2 ? std::uint32_t(i) : i == 0 ? 0u : i == 1 ? ~0u : random();
            row.Set(i, 0, value);
        }
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kCount) * 4 + 4, kGuard);
        PixelsToRgba(c.format, pixels.data(), kCount, rgba.data());
        int wrong = 0;
        // Gives up after five mismatches, so a broken format does not log thousands of failures.
        for (int i = 0; i < kCount && wrong < 5; ++i) {
            // Reads the pixel back instead of reusing the value written, since a 24-bit pixel
            // cannot hold all 32 random bits.
            const std::uint32_t argb = UnpackColour(c.format, row.Get(i, 0));
            const std::uint8_t* got = &rgba[std::size_t(i) * 4];
            const std::uint32_t back = std::uint32_t(got[3]) << 24 | std::uint32_t(got[0]) << 16 |
                                       std::uint32_t(got[1]) << 8 | got[2];
            if (back != argb) {
                ++wrong;
                ADD_FAILURE() << "pixel " << std::hex << row.Get(i, 0) << " gave " << back << ", not " << argb;
            }
        }
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(rgba[std::size_t(kCount) * 4 + k], kGuard);

        // RGBA bytes to pixels: random colours, then black and white.
        for (int i = 0; i < kCount * 4; ++i)
            rgba[std::size_t(i)] = static_cast<std::uint8_t>(random());
        for (int k = 0; k < 4; ++k) {
            rgba[std::size_t(k)] = 0;
            rgba[std::size_t(4 + k)] = 0xFF;
        }
        // Both buffers start with the same guard bytes, so comparing them whole also catches a
        // write past the row.
        std::vector<std::uint8_t> packed(pixels.size(), kGuard);
        std::vector<std::uint8_t> expected(pixels.size(), kGuard);
        const PixelView want{expected.data(), 0, kCount, 1, c.format};
        for (int i = 0; i < kCount; ++i) {
            const std::uint8_t* q = &rgba[std::size_t(i) * 4];
            want.Set(i, 0, PackColour(c.format, std::uint32_t(q[3]) << 24 | std::uint32_t(q[0]) << 16 |
                                                    std::uint32_t(q[1]) << 8 | q[2]));
        }
        RgbaToPixels(c.format, rgba.data(), kCount, packed.data());
        EXPECT_TRUE(packed == expected);
    }
}

// The values the row conversions are held to, worked by hand for the
// formats the display reads back and uploads.
TEST(PixelSurface, ByteOrderedFormatsConvertByHand) {
    const std::uint8_t pixel[4] = {0x12, 0x34, 0x56, 0x78}; // stored blue, green, red, alpha
    std::uint8_t rgba[4] = {};
    PixelsToRgba(Format8888(), pixel, 1, rgba);
    EXPECT_EQ(std::vector<std::uint8_t>(rgba, rgba + 4), (std::vector<std::uint8_t>{0x56, 0x34, 0x12, 0x78}));
    // The unused fourth byte is ignored on reading: 0x78 is stored, yet alpha comes out as 0xFF.
    PixelsToRgba(FormatX888(), pixel, 1, rgba);
    EXPECT_EQ(std::vector<std::uint8_t>(rgba, rgba + 4), (std::vector<std::uint8_t>{0x56, 0x34, 0x12, 0xFF}));
    std::uint8_t out[4] = {};
    // On writing, that byte becomes 0 even though the alpha passed in is 0xFF.
    RgbaToPixels(FormatX888(), rgba, 1, out);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 4), (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x00}));
    const std::uint8_t grey[4] = {0x80, 0x80, 0x80, 0xFF};
    std::uint8_t packed[2] = {};
    RgbaToPixels(Format565(), grey, 1, packed);
    EXPECT_EQ(packed[0] | packed[1] << 8, 0x8410);
}

} // namespace
