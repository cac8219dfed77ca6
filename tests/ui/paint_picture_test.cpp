/*
 * Paints small generated pictures into a 16-bit canvas in memory and checks single pixels inside
 * and just outside the target rectangle. Canvas starts filled with a marker value, so a pixel that
 * was never written can be told from one written as 0 or white. Expected values come from the same
 * PictureTo1555 the first test pins to literal results, which leaves the other tests to check
 * placement, clipping and short input.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "render/graphics_processor.h"
#include "ui/paint_picture.h"
#include "writers/picture_writer.h"

namespace {

constexpr int kRows = 32;
// No painted pixel can equal this: its blue field is 20, while the source pixels' blue 0x18
// becomes 3, and it is neither 0 nor white.
constexpr std::uint16_t kUntouched = 0x1234;

struct Canvas {
    std::vector<std::uint16_t> pixels = std::vector<std::uint16_t>(256 * kRows, kUntouched);
    // The view points into pixels, so it is valid only as long as the canvas. The pitch is in
    // bytes: 256 pixels of 2 bytes.
    platform::PixelView View() {
        platform::PixelView v;
        v.memory = reinterpret_cast<std::uint8_t*>(pixels.data());
        v.pitch = 512;
        v.width = 256;
        v.height = kRows;
        v.format = platform::Format1555();
        return v;
    }
    std::uint16_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * 256 + x]; }
};

// A 4 x 3 picture whose pixel (x, y) has red 8x, green 8y and alpha set on
// the first row only.
std::vector<std::uint32_t> Pixels() {
    std::vector<std::uint32_t> p;
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 4; ++x)
            p.push_back((y == 0 ? 0xFF000000u : 0u) | (x * 8) << 16 | (y * 8) << 8 | 0x18);
    return p;
}

std::uint16_t Expected(int x, int y) {
    return PictureTo1555(Pixels()[static_cast<std::size_t>(y) * 4 + x]);
}

TEST(PaintPictureTest, ConvertsTo1555) {
    EXPECT_EQ(PictureTo1555(0xFFFFFFFF), 0xFFFF);
    EXPECT_EQ(PictureTo1555(0x00F80000), 0x7C00);
    // Alpha keeps only its top bit: 0x80 sets bit 15 here, while 0x7F in the next line leaves it
    // clear.
    EXPECT_EQ(PictureTo1555(0x8000F800), 0x83E0);
    EXPECT_EQ(PictureTo1555(0x7F0000F8), 0x001F);
}

TEST(PaintPictureTest, PlainAndPackedPicturesAndMissingOnes) {
    IGraphicsProcessor& gp = *GetGraphicsProcessor();
    const std::vector<std::uint8_t> plain = writers::BuildPicture8888(4, 3, Pixels());
    const std::vector<std::uint8_t> packed =
        writers::BuildPicture(4, 3, writers::kPictureFormatPnt3, writers::EncodePnt3(Pixels()));
    for (const auto* file : {&plain, &packed}) {
        Canvas c;
        EXPECT_TRUE(PaintPictureInto(c.View(), file->data(), file->size(), 4, 3, 3, 2, 10, 5, gp));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(c.At(10 + x, 5 + y), Expected(x, y)) << x << "," << y;
        EXPECT_EQ(c.At(13, 5), kUntouched);
        EXPECT_EQ(c.At(10, 7), kUntouched);
        EXPECT_EQ(c.At(9, 5), kUntouched);
    }
    Canvas missing;
    // With no data the call returns false but still paints the 5 x 2 target white: columns 20 to
    // 24, rows 1 and 2.
    EXPECT_FALSE(PaintPictureInto(missing.View(), nullptr, 0, 4, 3, 5, 2, 20, 1, gp));
    EXPECT_EQ(missing.At(20, 1), 0xFFFF);
    EXPECT_EQ(missing.At(24, 2), 0xFFFF);
    EXPECT_EQ(missing.At(25, 2), kUntouched);
    EXPECT_EQ(missing.At(20, 3), kUntouched);
}

TEST(PaintPictureTest, UntrustedSizesAreClipped) {
    IGraphicsProcessor& gp = *GetGraphicsProcessor();
    const std::vector<std::uint8_t> plain = writers::BuildPicture8888(4, 3, Pixels());
    struct Case {
        const char* what;
        int srcWidth, srcHeight, copyWidth, rows, destX, destY;
        // A pixel of the canvas that must hold the picture's (px, py), or -1.
        int cx, cy, px, py;
        // A pixel that must stay untouched.
        int ux, uy;
    };
    // Clipping on the left or top must also shift the source: at (-2, -1) canvas pixel (0, 0)
    // shows picture pixel (2, 1), and the picture ends before (2, 2).
    const Case cases[] = {
        {"copy wider than the source", 4, 3, 50, 2, 0, 0, 3, 1, 3, 1, 4, 0},
        {"rows beyond the source", 4, 3, 2, 50, 0, 0, 1, 2, 1, 2, 0, 3},
        {"past the canvas's right edge", 4, 3, 4, 1, 254, 0, 255, 0, 1, 0, 0, 1},
        {"past the canvas's bottom", 4, 3, 1, 3, 0, kRows - 1, 0, kRows - 1, 0, 0, 1, kRows - 1},
        {"above and left of the canvas", 4, 3, 4, 3, -2, -1, 0, 0, 2, 1, 2, 2},
        {"sizes larger than the file", 4000, 4000, 3, 2, 0, 0, -1, 0, 0, 0, 3, 0},
        {"huge counts", INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0, 0, -1, 0, 0, 0, -1, 0},
        {"zero and negative sizes", 0, -3, 2, 2, 0, 0, -1, 0, 0, 0, 0, 0},
        {"negative copy", 4, 3, -5, -5, 3, 3, -1, 0, 0, 0, 3, 3},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        // True even when nothing can be painted, as with negative counts: the result tells that a
        // picture was given, not that pixels were drawn.
        EXPECT_TRUE(PaintPictureInto(canvas.View(), plain.data(), plain.size(), c.srcWidth, c.srcHeight,
                                     c.copyWidth, c.rows, c.destX, c.destY, gp))
            << c.what;
        if (c.cx >= 0) {
            EXPECT_EQ(canvas.At(c.cx, c.cy), Expected(c.px, c.py)) << c.what;
        }
        if (c.ux >= 0) {
            EXPECT_EQ(canvas.At(c.ux, c.uy), kUntouched) << c.what;
        }
    }
    // An entry that ends inside the header or the data: the pixels it lacks
    // are 0, nothing past it is read.
    for (std::size_t cut :
         {std::size_t{1}, std::size_t{20}, std::size_t{76}, std::size_t{80}, plain.size() - 1}) {
        std::vector<std::uint8_t> part(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(cut));
        Canvas canvas;
        EXPECT_TRUE(PaintPictureInto(canvas.View(), part.data(), part.size(), 4, 3, 4, 3, 0, 0, gp)) << cut;
        // The last pixel is incomplete at every cut, even one byte short, so it must be written as
        // 0 and not left as the marker.
        EXPECT_EQ(canvas.At(3, 2), 0) << cut;
        EXPECT_EQ(canvas.At(4, 0), kUntouched) << cut;
        // The pixels start at byte 76 and take 4 bytes each, so 80 bytes hold exactly the first
        // one.
        if (cut >= 80) {
            EXPECT_EQ(canvas.At(0, 0), Expected(0, 0)) << cut;
        }
    }
}

} // namespace
