/*
 * Checks how CDXPixelFormat turns a surface's channel masks into bit counts and shifts, and how it
 * uses them to convert colours. Describe has to succeed first, as Pack and Unpack work from what
 * it stored. Tables run the same checks over the common 16-bit and 32-bit layouts.
 */
#include <gtest/gtest.h>

#include "render/dx_pixel_format.h"

namespace {

using platform::SurfacePixelFormat;

struct DescribeCase {
    const char* name;
    SurfacePixelFormat format;
    // A channel the format lacks has 0 bits and shift 0.
    std::uint32_t bits[4]; // alpha, red, green, blue
    std::uint32_t shift[4];
};

TEST(PixelFormat, DescribeGivesBitsAndShifts) {
    const DescribeCase cases[] = {
        {"565", platform::Format565(), {0, 5, 6, 5}, {0, 11, 5, 0}},
        {"555", platform::Format555(), {0, 5, 5, 5}, {0, 10, 5, 0}},
        {"1555", platform::Format1555(), {1, 5, 5, 5}, {15, 10, 5, 0}},
        {"4444", platform::Format4444(), {4, 4, 4, 4}, {12, 8, 4, 0}},
        {"8888", platform::Format8888(), {8, 8, 8, 8}, {24, 16, 8, 0}},
    };
    for (const DescribeCase& c : cases) {
        CDXPixelFormat f;
        ASSERT_TRUE(f.Describe(&c.format)) << c.name;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(f.bits[i], c.bits[i]) << c.name << " channel " << i;
            EXPECT_EQ(f.shift[i], c.shift[i]) << c.name << " channel " << i;
        }
    }
}

TEST(PixelFormat, DescribeRefusesNullNonRgbAndWideChannels) {
    CDXPixelFormat f;
    EXPECT_FALSE(f.Describe(nullptr));
    SurfacePixelFormat fourcc;
    fourcc.flags = platform::kPixelFourCC;
    fourcc.fourCC = 0x31545844;
    EXPECT_FALSE(f.Describe(&fourcc));
    // A refused format leaves the red mask at zero.
    EXPECT_EQ(f.mask[1], 0u);
    SurfacePixelFormat wide = platform::Format8888();
    wide.redMask = 0x1FF00000; // nine bits
    // Green moves to bits 12 to 19, clear of the widened red at bits 20 to 28. Eight bits is the
    // widest channel accepted.
    wide.greenMask = 0x000FF000;
    EXPECT_FALSE(f.Describe(&wide));
}

struct PackCase {
    const char* name;
    SurfacePixelFormat format;
    // Colours are 8 bits a channel, alpha on top. 0x80FF8040 in 5-6-5 keeps red 31, green 32 and
    // blue 8, which makes 0xFC08. Low bits are cut, not rounded, so one-bit alpha is set from 0x80
    // and clear at 0x7F.
    std::uint32_t colour;
    std::uint32_t pixel;
    std::uint32_t unpacked;
};

TEST(PixelFormat, PackAndUnpackTable) {
    const PackCase cases[] = {
        // White in 5-6-5 loses the low bits and they are not replicated.
        {"565 white", platform::Format565(), 0xFFFFFFFF, 0xFFFF, 0x00F8FCF8},
        {"1555 white", platform::Format1555(), 0xFFFFFFFF, 0xFFFF, 0x80F8F8F8},
        {"565 mixed", platform::Format565(), 0x80FF8040, 0xFC08, 0x00F88040},
        {"555 mixed", platform::Format555(), 0x80FF8040, 0x7E08, 0x00F88040},
        {"1555 mixed", platform::Format1555(), 0x80FF8040, 0xFE08, 0x80F88040},
        {"1555 clear", platform::Format1555(), 0x7FFF8040, 0x7E08, 0x00F88040},
        {"4444 mixed", platform::Format4444(), 0x80FF8040, 0x8F84, 0x80F08040},
        {"8888 mixed", platform::Format8888(), 0x80FF8040, 0x80FF8040, 0x80FF8040},
        {"x888 drops alpha", platform::FormatX888(), 0x80FF8040, 0x00FF8040, 0x00FF8040},
    };
    for (const PackCase& c : cases) {
        CDXPixelFormat f;
        ASSERT_TRUE(f.Describe(&c.format)) << c.name;
        EXPECT_EQ(f.Pack(c.colour), c.pixel) << c.name;
        EXPECT_EQ(f.Unpack(c.pixel), c.unpacked) << c.name;
    }
}

} // namespace
