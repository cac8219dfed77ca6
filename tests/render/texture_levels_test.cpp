// Every level of every format the texture writer produces, read back through
// the texture upload: the writer's level layout and the reader's level
// offsets have to agree down to the last level of a mip chain, where DXT
// levels are smaller than one 4 x 4 block.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display_env.h"
#include "render/graphics_processor.h"
#include "render/mmp_format.h"
#include "render/texture.h"
#include "texture_fakes.h"
#include "writers/mmp_writer.h"
#include "writers/picture_writer.h"

namespace {

using texturetest::FakeTextureDevice;
using texturetest::FourCCFormat;
using texturetest::LevelBytes;

::testing::Environment* const kDisplay = ::testing::AddGlobalTestEnvironment(new HeadlessDisplayEnvironment);

// Square, wide and tall chains, each down to a level below one block.
struct ChainSize {
    // Size of level 0. The tests take level k as width >> k by height >> k without raising a side
    // to 1, so a chain must end before either side shifts to 0.
    std::uint32_t width, height;
    int levels;
};
// The last levels are 1 x 1, 2 x 1 and 1 x 2. One more level in any of these chains would have a
// side of 0.
constexpr ChainSize kSizes[] = {{8, 8, 4}, {16, 8, 4}, {4, 8, 3}};

// A different colour and alpha for every level, with distinct low bytes: a
// 1-byte DXT1 level keeps only the low byte of its first end point.
constexpr std::uint16_t kLevelColours[] = {0xA145, 0x5A9B, 0x3CE7, 0xC631, 0x9E79};
// Each value fits the 4 bits that an explicit DXT2/3 alpha has. Both tables are indexed by level,
// so a chain of more than five levels needs more entries in each.
constexpr std::uint8_t kLevelAlphas[] = {3, 7, 11, 14, 5};

// Pixels that differ everywhere, so that averaged levels differ as well.
std::vector<std::uint32_t> Noise(std::uint32_t w, std::uint32_t h) {
    // The cast comes before the product, so the multiplication is done in size_t.
    std::vector<std::uint32_t> p(std::size_t(w) * h);
    // The fixed seed makes the picture a function of its size alone, so a failure repeats with the
    // same pixels on the next run.
    std::uint32_t x = 12345;
    for (std::uint32_t& v : p) {
        // Unsigned arithmetic wraps modulo 2^32, which this generator relies on.
        x = x * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, the lowest one simply
        // alternating. Folding higher bits down hides that from formats that use the low bits,
        // while x itself goes on unchanged.
        v = x ^ (x >> 13);
    }
    return p;
}

// Gives the trace label that tells which chain failed, such as "16 x 8".
std::string Name(const ChainSize& s) {
    return std::to_string(s.width) + " x " + std::to_string(s.height);
}

// Holds the device the uploads go to and the upload step shared by the tests below. GoogleTest
// builds a new fixture for every test, but the loops inside one test share its device.
class TextureLevels : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no upload is tried without a
    // display.
    void SetUp() override { ASSERT_NE(device.display, nullptr); }

    // Uploads the whole chain onto a surface of the format; false when refused.
    bool Upload(CTexture& texture, const std::vector<std::uint8_t>& image,
                const platform::SurfacePixelFormat& surface) {
        // The surface format is set between Init and Upload because Upload takes no format of its
        // own. The tests call Done once they have compared the levels.
        texture.Init();
        texture.SetPixelFormat(surface);
        return texture.Upload(&device, image.data(), image.size(), 0) == 1;
    }

    // What its processor records adds up over all the uploads of a test, so a test that compares
    // the record has to clear it between chains.
    FakeTextureDevice device;
};

// File and surface share one pixel layout here, so the stored bytes must come back unchanged. Any
// difference points to a wrong level offset, row length or level size.
TEST_F(TextureLevels, PixelFormatsCopyEveryLevel) {
    struct Case {
        const char* what;
        std::uint32_t format;
        platform::SurfacePixelFormat surface;
        int bytes; // per pixel in the file and on the surface
    };
    const Case cases[] = {
        {"5-6-5", writers::kMmpFormat565, platform::Format565(), 2},
        {"1-5-5-5", writers::kMmpFormat1555, platform::Format1555(), 2},
        {"4-4-4-4", writers::kMmpFormat4444, platform::Format4444(), 2},
        {"8-8-8-8", writers::kMmpFormat8888, platform::Format8888(), 4},
    };
    for (const Case& c : cases) {
        for (const ChainSize& size : kSizes) {
            SCOPED_TRACE(std::string(c.what) + ", " + Name(size));
            writers::MmpFile f;
            f.width = size.width;
            f.height = size.height;
            f.format = c.format;
            // Three bytes between header and pixels: a reader that left the extra block out of its
            // offsets would start every level three bytes too early.
            f.extra = {1, 2, 3};
            f.levels = writers::MipChain(Noise(size.width, size.height), size.width, size.height, c.format,
                                         size.levels);
            const std::vector<std::uint8_t> image = writers::BuildMmp(f);
            CTexture texture;
            ASSERT_TRUE(Upload(texture, image, c.surface));
            // Sums the stored level sizes for the check of GetByteSize. An 8 x 8 chain at 2 bytes
            // per pixel gives 128 + 32 + 8 + 2 = 170.
            std::int64_t total = 0;
            for (int k = 0; k < size.levels; ++k) {
                const int w = int(size.width >> k), h = int(size.height >> k);
                // Compares the writer's level size with the format's size rule first, so that a
                // mismatch below can be put down to the reader.
                ASSERT_EQ(f.levels[std::size_t(k)].size(), writers::MmpLevelBytes(c.format, w, h)) << k;
                EXPECT_EQ(LevelBytes(texture.GetSurface(), k, w * c.bytes, h), f.levels[std::size_t(k)])
                    << "level " << k;
                total += std::int64_t(f.levels[std::size_t(k)].size());
            }
            EXPECT_EQ(texture.GetByteSize(), total);
            texture.Done();
        }
    }
}

// The file keeps 4 bytes per pixel and the surface 2, so the upload has to convert each level and
// still step through the file by the larger size.
TEST_F(TextureLevels, ThirtyTwoBitLevelsArePackedIntoSixteenBitSurfaces) {
    for (const ChainSize& size : kSizes) {
        SCOPED_TRACE(Name(size));
        // Keeps the chain at 32 bits. Each level is averaged from the unpacked level above and
        // packed only for the comparison, so rounding to 4 bits does not carry from level to
        // level.
        std::vector<std::vector<std::uint32_t>> pixels = {Noise(size.width, size.height)};
        // Level 0 is the noise itself. Halve32 takes the size of its source, hence the shift by k
        // - 1.
        for (int k = 1; k < size.levels; ++k)
            pixels.push_back(writers::Halve32(pixels.back(), size.width >> (k - 1), size.height >> (k - 1)));
        writers::MmpFile f;
        f.width = size.width;
        f.height = size.height;
        f.format = writers::kMmpFormat8888;
        f.levels = writers::MipChain(pixels[0], size.width, size.height, f.format, size.levels);
        const std::vector<std::uint8_t> image = writers::BuildMmp(f);
        CTexture texture;
        ASSERT_TRUE(Upload(texture, image, platform::Format4444()));
        for (int k = 0; k < size.levels; ++k) {
            const int w = int(size.width >> k), h = int(size.height >> k);
            // Rows are w * 2 bytes long, as on the 16-bit surface, not the w * 4 of the file.
            EXPECT_EQ(LevelBytes(texture.GetSurface(), k, w * 2, h),
                      writers::Pack16(pixels[std::size_t(k)], writers::kMmpFormat4444))
                << "level " << k;
        }
        texture.Done();
    }
}

// Solid DXT levels, each in its own colour and alpha.
writers::MmpFile DxtChain(std::uint32_t format, const ChainSize& size) {
    // Solid levels make the expected picture simple: one colour and alpha per level, so pixels
    // taken from a neighbouring level show up as the wrong colour.
    writers::MmpFile f;
    f.width = size.width;
    f.height = size.height;
    f.format = format;
    f.extra = {9};
    for (int k = 0; k < size.levels; ++k)
        f.levels.push_back(writers::SolidDxtLevel(format, size.width >> k, size.height >> k, kLevelColours[k],
                                                  kLevelAlphas[k]));
    return f;
}

// Block `index` of a stored level; bytes the level does not hold are zero.
std::vector<std::uint8_t> StoredBlock(const std::vector<std::uint8_t>& level, std::size_t index,
                                      std::size_t blockBytes) {
    // Starts from zeros so that a short level still gives a whole block. With 2 stored bytes and
    // 8-byte blocks, block 0 has those 2 bytes and six zeros, and block 1 is all zeros.
    std::vector<std::uint8_t> block(blockBytes, 0);
    const std::size_t from = index * blockBytes;
    if (from < level.size())
        std::copy(level.begin() + std::ptrdiff_t(from),
                  level.begin() + std::ptrdiff_t(std::min(level.size(), from + blockBytes)), block.begin());
    return block;
}

// The decoded 16-bit pixel (x, y) of a stored level whose indices are all 0:
// the first end point in the surface's layout, with DXT2/3's explicit alpha.
std::uint16_t SolidPixel(const std::vector<std::uint8_t>& level, std::uint32_t format, int width, int x,
                         int y) {
    // Works out one pixel without the decoder under test. The block number counts blocks row by
    // row with the width rounded up: at width 8, pixel (5, 6) lies in block 1 * 2 + 1 = 3.
    const bool dxt1 = format == writers::kMmpFormatDxt1;
    const std::size_t blockBytes = dxt1 ? 8 : 16;
    const std::vector<std::uint8_t> block = StoredBlock(
        level, std::size_t(y / 4) * std::size_t((width + 3) / 4) + std::size_t(x / 4), blockBytes);
    // A DXT2/3 block begins with 8 bytes of alpha and its colours follow; a DXT1 block has the
    // colours alone.
    const std::uint8_t* colour = dxt1 ? block.data() : block.data() + 8;
    // The end point is stored low byte first. In a level of one byte the high byte comes from the
    // zero fill, so 0xC631 is expected as 0x0031.
    const int c0 = colour[0] | (colour[1] << 8);
    if (dxt1)
        return std::uint16_t(c0); // 5-6-5 to 5-6-5 keeps the value
    // Alpha takes 4 bits per pixel, the even pixel in the low half of the byte. Pixel (3, 1) has i
    // = 7 and reads the high half of byte 3.
    const int i = (y % 4) * 4 + x % 4;
    const int alpha = (block[std::size_t(i / 2)] >> ((i & 1) * 4)) & 0xF;
    // Each channel drops its lowest bits to fit 4. Colour 0xA145 splits into 20, 10 and 5, which
    // become 10, 2 and 2; with alpha 3 the pixel is 0x3A22.
    const int r = (c0 >> 11) & 0x1F, g = (c0 >> 5) & 0x3F, b = c0 & 0x1F;
    return std::uint16_t(alpha << 12 | (r >> 1) << 8 | (g >> 2) << 4 | (b >> 1));
}

// The surfaces hold plain 16-bit pixels, so the upload has to decode the blocks, and levels
// smaller than a block must yield only their own pixels.
TEST_F(TextureLevels, DxtLevelsDecodeEveryLevel) {
    struct Case {
        const char* what;
        std::uint32_t format;
        platform::SurfacePixelFormat surface;
        int mode;
    };
    const Case cases[] = {
        {"DXT1 on 5-6-5", writers::kMmpFormatDxt1, platform::Format565(), kUnpackDxt1To565},
        {"DXT2 on 4-4-4-4", writers::kMmpFormatDxt2, platform::Format4444(), kUnpackDxt2To4444},
        {"DXT3 on 4-4-4-4", writers::kMmpFormatDxt3, platform::Format4444(), kUnpackDxt3To4444},
    };
    for (const Case& c : cases) {
        for (const ChainSize& size : kSizes) {
            SCOPED_TRACE(std::string(c.what) + ", " + Name(size));
            const writers::MmpFile f = DxtChain(c.format, size);
            const std::vector<std::uint8_t> image = writers::BuildMmp(f);
            CTexture texture;
            ASSERT_TRUE(Upload(texture, image, c.surface));
            // Expects one unpack per level, each in the mode that fits this file format and
            // surface.
            EXPECT_EQ(device.processor.unpackModes, std::vector<int>(std::size_t(size.levels), c.mode));
            // The device outlives this chain; without the clear the next chain would be compared
            // with these entries as well.
            device.processor.unpackModes.clear();
            for (int k = 0; k < size.levels; ++k) {
                const int w = int(size.width >> k), h = int(size.height >> k);
                const std::vector<std::uint8_t>& level = f.levels[std::size_t(k)];
                ASSERT_EQ(level.size(), writers::MmpLevelBytes(c.format, w, h)) << k;
                const std::vector<std::uint8_t> got = LevelBytes(texture.GetSurface(), k, w * 2, h);
                // The loop below indexes got directly, so its size has to be right before any
                // pixel is read.
                ASSERT_EQ(got.size(), std::size_t(w * h * 2));
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const std::size_t at = std::size_t(y * w + x) * 2;
                        EXPECT_EQ(got[at] | (got[at + 1] << 8), SolidPixel(level, c.format, w, x, y))
                            << "level " << k << " pixel " << x << "," << y;
                    }
            }
            texture.Done();
        }
    }
}

// The surface takes the blocks as they are, so levels are copied and compared in rows of blocks
// instead of rows of pixels.
TEST_F(TextureLevels, DxtLevelsCopyEveryLevelOntoBlockSurfaces) {
    for (std::uint32_t format : {writers::kMmpFormatDxt1, writers::kMmpFormatDxt2, writers::kMmpFormatDxt3}) {
        for (const ChainSize& size : kSizes) {
            SCOPED_TRACE(std::to_string(format >> 24) + ", " + Name(size));
            const writers::MmpFile f = DxtChain(format, size);
            const std::vector<std::uint8_t> image = writers::BuildMmp(f);
            // The device has to offer the block format before the upload asks for a surface of it.
            device.OfferDxt(format);
            CTexture texture;
            ASSERT_TRUE(Upload(texture, image, FourCCFormat(format)));
            // No unpack may be recorded: the blocks reach the surface still compressed.
            EXPECT_TRUE(device.processor.unpackModes.empty());
            std::int64_t total = 0;
            for (int k = 0; k < size.levels; ++k) {
                const std::uint32_t w = size.width >> k, h = size.height >> k;
                const std::size_t blockBytes = format == writers::kMmpFormatDxt1 ? 8 : 16;
                // Sides are rounded up to whole blocks, so a 2 x 1 level still fills one block, 8
                // bytes for DXT1 and 16 for the others.
                const std::size_t rowBytes = std::size_t((w + 3) / 4) * blockBytes;
                const std::size_t rows = (h + 3) / 4;
                // The level's bytes, and zeros for the part of its blocks it does not hold.
                std::vector<std::uint8_t> want = f.levels[std::size_t(k)];
                // A stored level may be shorter than its blocks but not longer; otherwise the
                // resize would cut bytes off the expected data and hide the difference.
                ASSERT_LE(want.size(), rowBytes * rows);
                want.resize(rowBytes * rows, 0);
                EXPECT_EQ(LevelBytes(texture.GetSurface(), k, int(rowBytes), int(rows)), want)
                    << "level " << k;
                total += std::int64_t(f.levels[std::size_t(k)].size());
            }
            // The byte size counts what the file stores, without the zeros that fill up the last
            // blocks.
            EXPECT_EQ(texture.GetByteSize(), total);
            texture.Done();
        }
    }
}

// Calls the graphics processor directly with the bytes of the image, without a device or a texture
// object.
TEST(PictureLevels, PackedPicturesUnpackAfterTheirExtraBlock) {
    // One level, no level rule: the picture data follow the extra block.
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed);
        const std::vector<std::uint32_t> pixels = Noise(8, 4);
        writers::MmpFile f;
        f.width = 8;
        f.height = 4;
        f.format = packed ? writers::kMmpFormatPnt3 : writers::kMmpFormatPnt2;
        f.levelCount = 1;
        f.extra = {4, 5, 6, 7, 8};
        f.levels = {packed ? writers::EncodePnt3(pixels) : writers::EncodePnt2(pixels)};
        const std::vector<std::uint8_t> image = writers::BuildMmp(f);
        MmpHeader h;
        std::string why;
        // The offset below is worked out from h, so the header has to be checked and filled in
        // first.
        ASSERT_TRUE(CheckMmpImage(image.data(), image.size(), &h, &why)) << why;
        // MmpLevelOffset counts from the end of the header and already includes the extra block,
        // so only the header size is added.
        const std::uint64_t start = kMmpHeaderSize + MmpLevelOffset(h, 0);
        std::vector<std::uint32_t> out(pixels.size(), 0);
        // The source length is all that remains of the image, since encoded data have no fixed
        // size per pixel. The output length is given in pixels, here 32.
        EXPECT_TRUE(GetGraphicsProcessor()->UnpackImage(out.data(), image.data() + start,
                                                        std::size_t(image.size() - start), int(out.size()),
                                                        h.format == kMmpPnt3));
        EXPECT_EQ(out, pixels);
    }
}

} // namespace
