// Item pictures copied into their 256 x 256 textures: bottom-left aligned,
// white when missing, and white (never written outside) when the picture
// does not fit or its header is damaged.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/graphics_processor.h"
#include "ui/ingame/items/picture_texture.h"
#include "ui/paint_picture.h"
#include "writers/picture_writer.h"

namespace {

constexpr std::uint16_t kUntouched = 0x1234;
// Differs from kUntouched, so a texture pixel left alone and a guard pixel cannot be confused.
constexpr std::uint16_t kGuard = 0x4321;

// A 256 x 256 texture with guard rows around it, so writes outside show.
struct Texture {
    static constexpr int kGuardRows = 4;
    // Four guard rows above and four below: 264 rows of 256 pixels in one block.
    std::vector<std::uint16_t> pixels = std::vector<std::uint16_t>(256 * (256 + 2 * kGuardRows), kGuard);
    Texture() {
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                pixels[Index(x, y)] = kUntouched;
    }
    // Skips the upper guard rows, so (0, 0) is element 4 * 256 = 1024.
    static std::size_t Index(int x, int y) { return static_cast<std::size_t>(y + kGuardRows) * 256 + x; }
    platform::PixelView View() {
        platform::PixelView v;
        v.memory = reinterpret_cast<std::uint8_t*>(pixels.data() + Index(0, 0));
        v.pitch = 512;
        v.width = 256;
        v.height = 256;
        v.format = platform::Format1555();
        return v;
    }
    std::uint16_t At(int x, int y) const { return pixels[Index(x, y)]; }
    // Checks the first and last 1024 elements together. A write past the right edge lands in the
    // next texture row instead, where the pixel comparisons have to catch it.
    bool GuardsIntact() const {
        for (int i = 0; i < 256 * kGuardRows; ++i)
            if (pixels[static_cast<std::size_t>(i)] != kGuard || pixels[pixels.size() - 1 - i] != kGuard)
                return false;
        return true;
    }
    bool AllWhite() const {
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                if (At(x, y) != 0xFFFF)
                    return false;
        return true;
    }
};

// Pixel (x, y) of a w x h picture: distinct per position, alpha on odd rows.
std::uint32_t PixelOf(int x, int y) {
    // Pixel (5, 1) is 0xFF050340. From x = 256 on, x spills into the alpha byte, which does no
    // harm because pictures that wide are only used to be refused.
    return (y % 2 ? 0xFF000000u : 0u) | static_cast<std::uint32_t>(x) << 16 |
           static_cast<std::uint32_t>(y * 3 % 256) << 8 | 0x40;
}

std::vector<std::uint32_t> Picture(int w, int h) {
    std::vector<std::uint32_t> p;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.push_back(PixelOf(x, y));
    return p;
}

TEST(PictureTextureTest, PicturesLandBottomLeftAndTheRestStaysAsCreated) {
    IGraphicsProcessor& gp = *GetGraphicsProcessor();
    struct Case {
        int w, h;
        bool packed;
    };
    // The sizes include both extremes: 256 x 256 leaves no pixel untouched, and 1 x 1 may change
    // only (0, 255).
    for (const Case c : {Case{64, 32, false}, Case{64, 32, true}, Case{128, 128, false}, Case{256, 256, true},
                         Case{1, 1, false}}) {
        const std::vector<std::uint8_t> file =
            c.packed ? writers::BuildPicture(c.w, c.h, writers::kPictureFormatPnt3,
                                             writers::EncodePnt3(Picture(c.w, c.h)))
                     : writers::BuildPicture8888(c.w, c.h, Picture(c.w, c.h));
        Texture t;
        EXPECT_EQ(FillPictureTexture(t.View(), file.data(), file.size(), gp), PictureFill::kCopied);
        // The picture's first row lands here: a height of 32 puts it on row 224, and its last row
        // on 255.
        const int top = 256 - c.h;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const bool inside = y >= top && x < c.w;
                const std::uint16_t expected = inside ? PictureTo1555(PixelOf(x, y - top)) : kUntouched;
                // An assertion, so the first wrong pixel ends the test instead of reporting up to
                // 65536 of them.
                ASSERT_EQ(t.At(x, y), expected) << c.w << "x" << c.h << " at " << x << "," << y;
            }
        EXPECT_TRUE(t.GuardsIntact());
    }
}

TEST(PictureTextureTest, MissingOversizedEmptyAndDamagedPicturesAreWhite) {
    IGraphicsProcessor& gp = *GetGraphicsProcessor();
    {
        Texture t;
        EXPECT_EQ(FillPictureTexture(t.View(), nullptr, 0, gp), PictureFill::kMissing);
        EXPECT_TRUE(t.AllWhite());
        EXPECT_TRUE(t.GuardsIntact());
    }
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
    };
    std::vector<std::uint8_t> cut = writers::BuildPicture8888(4, 4, Picture(4, 4));
    // Shorter than the 76 bytes that come before the pixels, so the header itself is incomplete.
    cut.resize(40);
    std::vector<std::uint8_t> huge = writers::BuildPicture8888(4, 4, Picture(4, 4));
    // Bytes 4 to 7 hold the width. As a signed 32-bit number this value would be -1 and slip under
    // a simple upper limit.
    huge[4] = 0xFF, huge[5] = 0xFF, huge[6] = 0xFF, huge[7] = 0xFF; // width 2^32 - 1
    const Case cases[] = {
        {"512 x 16", writers::BuildPicture8888(512, 16, Picture(512, 16))},
        {"16 x 300", writers::BuildPicture8888(16, 300, Picture(16, 300))},
        {"257 x 1", writers::BuildPicture8888(257, 1, Picture(257, 1))},
        {"0 x 16", writers::BuildPicture8888(0, 16, {})},
        {"16 x 0", writers::BuildPicture8888(16, 0, {})},
        {"header cut short", cut},
        {"width 2^32 - 1", huge},
    };
    for (const Case& c : cases) {
        Texture t;
        // Refusing a picture still whitens the texture, unlike refusing a view at the end of this
        // test.
        EXPECT_EQ(FillPictureTexture(t.View(), c.file.data(), c.file.size(), gp), PictureFill::kRefused)
            << c.what;
        EXPECT_TRUE(t.AllWhite()) << c.what;
        EXPECT_TRUE(t.GuardsIntact()) << c.what;
    }

    // A picture whose header claims more pixels than its bytes hold copies
    // what is there and reads nothing beyond the entry.
    std::vector<std::uint8_t> shortData = writers::BuildPicture8888(256, 256, Picture(256, 256));
    // Keeps the header and three full rows of 256 pixels, 76 + 3072 = 3148 bytes. The stated size
    // is allowed, so the picture is copied and not refused.
    shortData.resize(76 + 256 * 4 * 3);
    Texture t;
    EXPECT_EQ(FillPictureTexture(t.View(), shortData.data(), shortData.size(), gp), PictureFill::kCopied);
    // The picture is 256 high, so its rows are not shifted, and row 1 lies within the three that
    // remain.
    EXPECT_EQ(t.At(5, 1), PictureTo1555(PixelOf(5, 1)));
    EXPECT_TRUE(t.GuardsIntact());

    // A view that is no 16-bit 256 x 256 texture is left alone.
    Texture other;
    platform::PixelView small = other.View();
    small.height = 128;
    // With null data a good view would give kMissing, so kRefused shows that the view is judged
    // first. Both views share the memory of other, where a stray write would show.
    EXPECT_EQ(FillPictureTexture(small, nullptr, 0, gp), PictureFill::kRefused);
    platform::PixelView deep = other.View();
    deep.format = platform::FormatX888();
    EXPECT_EQ(FillPictureTexture(deep, nullptr, 0, gp), PictureFill::kRefused);
    EXPECT_EQ(other.At(0, 0), kUntouched);
    EXPECT_EQ(other.At(255, 255), kUntouched);
}

} // namespace
