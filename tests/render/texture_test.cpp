/*
 * Checks how CTexture turns image data into a surface, with a FakeTextureDevice recording what the
 * texture asks of it. The MMP cases describe an image in an MmpFile, turn it into bytes with
 * BuildMmp, choose the surface format with SetPixelFormat and pass the bytes to Upload; the bitmap
 * cases call Load on BMP files in a temporary directory. Results are read back in two ways:
 * LevelBytes returns the data of a level, while the device's descs, loads and
 * processor.unpackModes show how it got there. The headless display environment is registered
 * during static initialisation, so GoogleTest sets it up before the first test body.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display_env.h"
#include "render/texture.h"
#include "test_support.h"
#include "texture_fakes.h"
#include "writers/bmp_writer.h"
#include "writers/mmp_writer.h"

namespace {

using texturetest::FakeTextureDevice;
using texturetest::LevelBytes;

::testing::Environment* const kDisplay = ::testing::AddGlobalTestEnvironment(new HeadlessDisplayEnvironment);

// Makes a repeatable byte ramp that wraps at 256: seed 1 gives 1, 8, 15 and so on. Neighbouring
// bytes differ, so a copy that is shifted or uses the wrong row length does not compare equal.
std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = std::uint8_t(seed + i * 7);
    return v;
}

class TextureTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a device
    // without a display.
    void SetUp() override {
        ASSERT_NE(device.display, nullptr);
        texture.Init();
    }
    // GoogleTest calls this even when an ASSERT ended the test early, so Done runs on that path
    // too, while the device still exists.
    void TearDown() override { texture.Done(); }

    // The device is declared before the texture because members are destroyed in reverse order:
    // the texture, which may hold a surface made through the device, has to go first.
    FakeTextureDevice device;
    CTexture texture;
};

TEST_F(TextureTest, FirstLevelOneOfAFourLevelImage) {
    writers::MmpFile f;
    f.width = f.height = 512;
    f.format = writers::kMmpFormat565;
    // Levels of side 512, 256, 128 and 64 at 2 bytes a pixel. The seeds 0, 40, 80 and 120 give
    // each level its own content, so a level taken from the wrong index shows up.
    for (int k = 0; k < 4; ++k)
        f.levels.push_back(Pattern(std::size_t(512 >> k) * (512 >> k) * 2, std::uint8_t(k * 40)));
    const std::vector<std::uint8_t> image = writers::BuildMmp(f);
    texture.SetPixelFormat(platform::Format565());
    ASSERT_EQ(texture.Upload(&device, image.data(), image.size(), 1), 1);
    EXPECT_TRUE(texture.IsLoaded());
    EXPECT_EQ(texture.GetWidth(), 256);
    EXPECT_EQ(texture.GetHeight(), 256);
    ASSERT_EQ(device.descs.size(), 2u);
    // Skipping one of four levels leaves three, and the chain starts at 256 x 256.
    EXPECT_EQ(device.descs[0].mipMapCount, 3);
    EXPECT_EQ(device.descs[0].flags, 0x21007u);
    EXPECT_EQ(device.descs[0].caps, 0x401808u);
    EXPECT_EQ(device.descs[1].caps, 0x411008u);
    EXPECT_EQ(device.descs[1].caps2, 0x20000u);
    EXPECT_EQ(device.loads, 1);
    // The byte size counts only the levels that were uploaded: 131072 + 32768 + 8192 = 172032. The
    // skipped 512 x 512 level adds nothing.
    EXPECT_EQ(texture.GetByteSize(), 256 * 256 * 2 + 128 * 128 * 2 + 64 * 64 * 2);
    for (int k = 0; k < 3; ++k) {
        const int side = 256 >> k;
        // Surface level k holds file level k + 1, because the upload began at level 1.
        EXPECT_EQ(LevelBytes(texture.GetSurface(), k, side * 2, side), f.levels[k + 1]) << k;
    }
    EXPECT_EQ(texture.GetSurfacePriority(), CTexture::kPriorityLive);
}

TEST_F(TextureTest, RowsAreCopiedAtTheSurfacePitch) {
    // 3 pixels of 16 bits: 6 bytes a row in the file, 8 in the surface.
    writers::MmpFile f;
    f.width = 3;
    f.height = 2;
    f.format = writers::kMmpFormat565;
    f.levels = {Pattern(12, 1)};
    const std::vector<std::uint8_t> image = writers::BuildMmp(f);
    texture.SetPixelFormat(platform::Format565());
    ASSERT_EQ(texture.Upload(&device, image.data(), image.size(), 0), 1);
    // LevelBytes is asked for 6 bytes from each of 2 rows, so the 2 padding bytes a row has in the
    // surface stay out of the comparison.
    EXPECT_EQ(LevelBytes(texture.GetSurface(), 0, 6, 2), f.levels[0]);
    // Counts the 2 x 6 bytes of image data, not the 2 x 8 that the surface rows occupy.
    EXPECT_EQ(texture.GetByteSize(), 12);
}

TEST_F(TextureTest, DxtImageOnADxtSurfaceIsCopiedByBlockRows) {
    // 8 x 8 DXT1: two block rows of 16 bytes; the surface keeps 32 bytes per block row.
    writers::MmpFile f;
    f.width = f.height = 8;
    f.format = writers::kMmpFormatDxt1;
    // A DXT1 block covers 4 x 4 pixels in 8 bytes. Level 0 is 2 x 2 blocks, 32 bytes; level 1 is 4
    // x 4 pixels, a single block of 8 bytes.
    f.levels = {Pattern(32, 3), Pattern(8, 9)};
    const std::vector<std::uint8_t> image = writers::BuildMmp(f);
    device.OfferDxt(writers::kMmpFormatDxt1);
    texture.SetPixelFormat(texturetest::FourCCFormat(writers::kMmpFormatDxt1));
    ASSERT_EQ(texture.Upload(&device, image.data(), image.size(), 0), 1);
    // An empty list means the blocks were copied as they are, without going through the decoder.
    EXPECT_TRUE(device.processor.unpackModes.empty());
    // For a block format the row arguments are in block rows: 2 blocks of 8 bytes across, 2 block
    // rows down.
    EXPECT_EQ(LevelBytes(texture.GetSurface(), 0, 16, 2), f.levels[0]);
    EXPECT_EQ(LevelBytes(texture.GetSurface(), 1, 8, 1), f.levels[1]);
    EXPECT_EQ(texture.GetByteSize(), 40);
}

TEST_F(TextureTest, DxtImageOnA565SurfaceIsDecodedWithModeZero) {
    writers::MmpFile f;
    f.width = f.height = 8;
    f.format = writers::kMmpFormatDxt1;
    f.levels = {writers::SolidDxtLevel(f.format, 8, 8, 0xF800)};
    const std::vector<std::uint8_t> image = writers::BuildMmp(f);
    texture.SetPixelFormat(platform::Format565());
    ASSERT_EQ(texture.Upload(&device, image.data(), image.size(), 0), 1);
    // Comparing the whole list also proves that one level causes exactly one decode call.
    ASSERT_EQ(device.processor.unpackModes, std::vector<int>{kUnpackDxt1To565});
    const std::vector<std::uint8_t> row = LevelBytes(texture.GetSurface(), 0, 16, 8);
    // Despite its name, row holds all 8 rows, 128 bytes. A block of one solid colour must decode
    // to that same 16-bit value, low byte first, in all 64 pixels.
    for (std::size_t i = 0; i < row.size(); i += 2)
        ASSERT_EQ(row[i] | (row[i + 1] << 8), 0xF800) << i;
    // After decoding, the size is that of the 16-bit pixels, 128 bytes, not the 32 bytes of blocks
    // in the file.
    EXPECT_EQ(texture.GetByteSize(), 8 * 8 * 2);
}

TEST_F(TextureTest, PixelImageOnABlockSurfaceStaysInsideTheSurface) {
    // A device that matched a block format for a 16-bit image: the copy is
    // bounded by the surface's block rows.
    writers::MmpFile f;
    f.width = f.height = 8;
    f.format = writers::kMmpFormat565;
    // 8 x 8 pixels of 2 bytes make 128 bytes, four times the 32 bytes that two block rows of 16
    // can take.
    f.levels = {Pattern(128, 5)};
    const std::vector<std::uint8_t> image = writers::BuildMmp(f);
    texture.SetPixelFormat(texturetest::FourCCFormat(writers::kMmpFormatDxt1));
    EXPECT_EQ(texture.Upload(&device, image.data(), image.size(), 0), 1);
    // The expected bytes come straight from the built file: 32 of them, from offset 76 up to but
    // not including 108.
    EXPECT_EQ(LevelBytes(texture.GetSurface(), 0, 16, 2),
              std::vector<std::uint8_t>(image.begin() + 76, image.begin() + 108));
}

// The mode depends on both the image's DXT kind and the surface format, and -1 means the pair
// cannot be decoded. The same 4444 surface gives 3 for DXT2, 4 for DXT3 and -1 for DXT1.
TEST(TextureDecode, ModeTable) {
    EXPECT_EQ(CTexture::ChooseDecodeMode(kMmpDxt1, platform::Format565()), 0);
    EXPECT_EQ(CTexture::ChooseDecodeMode(kMmpDxt1, platform::Format555()), 1);
    EXPECT_EQ(CTexture::ChooseDecodeMode(kMmpDxt1, platform::Format1555()), 2);
    EXPECT_EQ(CTexture::ChooseDecodeMode(kMmpDxt2, platform::Format4444()), 3);
    EXPECT_EQ(CTexture::ChooseDecodeMode(kMmpDxt3, platform::Format4444()), 4);
    EXPECT_EQ(CTexture::ChooseDecodeMode(kMmpDxt1, platform::Format4444()), -1);
    EXPECT_EQ(CTexture::ChooseDecodeMode(kMmpDxt3, platform::Format8888()), -1);
}

TEST_F(TextureTest, DxtImageWithoutADecodeModeIsRefused) {
    writers::MmpFile f;
    f.width = f.height = 4;
    f.format = writers::kMmpFormatDxt1;
    f.levels = {writers::SolidDxtLevel(f.format, 4, 4, 0xF800)};
    const std::vector<std::uint8_t> image = writers::BuildMmp(f);
    texture.SetPixelFormat(platform::Format4444());
    EXPECT_EQ(texture.Upload(&device, image.data(), image.size(), 0), 0);
    EXPECT_FALSE(texture.IsLoaded());
    // The refusal comes before any surface is requested, so there is nothing to release after the
    // failed upload.
    EXPECT_TRUE(device.descs.empty());
}

TEST_F(TextureTest, Image8888OnA16BitSurfaceIsPackedPixelByPixel) {
    writers::MmpFile f;
    f.width = 2;
    f.height = 2;
    f.format = writers::kMmpFormat8888;
    // Pixels are written as 0xAARRGGBB, in row order.
    f.levels = {writers::Pack32({0xFF112233, 0x80FFFFFF, 0x00FF0000, 0xF00000FF})};
    const std::vector<std::uint8_t> image = writers::BuildMmp(f);
    texture.SetPixelFormat(platform::Format4444());
    ASSERT_EQ(texture.Upload(&device, image.data(), image.size(), 0), 1);
    const std::vector<std::uint8_t> got = LevelBytes(texture.GetSurface(), 0, 4, 2);
    // Each channel keeps its top 4 bits and the result is stored low byte first: 0xFF112233
    // becomes 0xF123, bytes 23 F1, and 0x80FFFFFF becomes 0x8FFF, bytes FF 8F.
    const std::vector<std::uint8_t> want = {0x23, 0xF1, 0xFF, 0x8F, 0x00, 0x0F, 0x0F, 0xF0};
    EXPECT_EQ(got, want);
    EXPECT_EQ(texture.GetByteSize(), 2 * 2 * 2);
}

TEST_F(TextureTest, AlphaBitsOfTheHeaderSetTheAlphaDepthFlag) {
    // Pairs a header alpha depth with the single flag expected for it. A depth of 2 has no flag of
    // its own, so the alpha bits must all read zero.
    struct Case {
        std::int64_t bits;
        std::int32_t flag;
    } cases[] = {{0, 0x4000}, {1, 0x8000}, {4, 0x10000}, {8, 0x20000}, {2, 0}};
    for (const Case& c : cases) {
        // Each case needs a fresh texture: Upload on one that is already loaded returns 1 without
        // loading again, so the flags of the first case would remain.
        CTexture t;
        t.Init();
        t.SetFlags(CTexture::kFlagAlpha8 | CTexture::kFlagAlpha0); // cleared by the upload
        writers::MmpFile f;
        f.width = f.height = 2;
        f.format = writers::kMmpFormat1555;
        f.alphaBits = c.bits;
        f.levels = {Pattern(8, 0)};
        const std::vector<std::uint8_t> image = writers::BuildMmp(f);
        t.SetPixelFormat(platform::Format1555());
        ASSERT_EQ(t.Upload(&device, image.data(), image.size(), 0), 1);
        EXPECT_EQ(t.GetFlags() & CTexture::kAlphaFlags, c.flag) << c.bits;
        t.Done();
    }
}

TEST_F(TextureTest, ExtraBlockIsKeptAndAReloadedTextureIsLeftAlone) {
    writers::MmpFile f;
    f.width = f.height = 2;
    f.format = writers::kMmpFormat565;
    f.extra = {5, 6, 7};
    f.levels = {Pattern(8, 0)};
    const std::vector<std::uint8_t> image = writers::BuildMmp(f);
    texture.SetPixelFormat(platform::Format565());
    ASSERT_EQ(texture.Upload(&device, image.data(), image.size(), 0), 1);
    EXPECT_TRUE(texture.GetExtraBlock().Equals(f.extra.data(), f.extra.size()));
    // The second call reports success, yet the load count stays at 1: a loaded texture is not sent
    // to the device again.
    EXPECT_EQ(texture.Upload(&device, image.data(), image.size(), 0), 1);
    EXPECT_EQ(device.loads, 1);
}

TEST_F(TextureTest, FirstLevelAtTheLevelCountIsRefused) {
    writers::MmpFile f;
    f.width = f.height = 4;
    f.format = writers::kMmpFormat565;
    f.levels = {Pattern(32, 0)};
    const std::vector<std::uint8_t> image = writers::BuildMmp(f);
    texture.SetPixelFormat(platform::Format565());
    // With one level the only valid first level is 0, so an index equal to the level count is
    // already out of range.
    EXPECT_EQ(texture.Upload(&device, image.data(), image.size(), 1), 0);
    EXPECT_FALSE(texture.IsLoaded());
    EXPECT_EQ(texture.GetSurface(), nullptr);
}

TEST_F(TextureTest, DamagedImageIsRefused) {
    writers::MmpFile f;
    f.width = f.height = 4;
    f.format = writers::kMmpFormat565;
    f.levels = {Pattern(31, 0)}; // one byte short
    const std::vector<std::uint8_t> image = writers::BuildMmp(f);
    texture.SetPixelFormat(platform::Format565());
    EXPECT_EQ(texture.Upload(&device, image.data(), image.size(), 0), 0);
    EXPECT_FALSE(texture.IsLoaded());
}

// A 24-bit bitmap whose rows need padding, and an 8-bit grey alpha bitmap.
std::vector<std::uint8_t> ColourBitmap(int w, int h) {
    writers::BmpImage b;
    b.width = w;
    b.height = h;
    b.bitsPerPixel = 24;
    // BMP rows are padded to a multiple of 4 bytes: 3 pixels take 9 bytes, so the stride is 12 and
    // 3 bytes of 0xEE end each row. A reader that ignored the stride would take those as colour in
    // row 1.
    const std::uint32_t stride = writers::BmpStride(w, 24);
    b.rows.assign(std::size_t(stride) * h, 0xEE); // padding bytes stand out
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &b.rows[std::size_t(y) * stride + 3 * x];
            p[0] = std::uint8_t(0x10 * x); // blue
            p[1] = std::uint8_t(0x40 * y); // green
            p[2] = 0xF0;                   // red
        }
    return writers::BuildBmp(b);
}

// Gives every pixel of a small bitmap its own grey, 0x30 + 0x20 * x + 0x40 * y. At 3 x 2 the
// highest is 0xB0, so nothing wraps at 256.
std::vector<std::uint8_t> AlphaBitmap(int w, int h, int bits = 8) {
    writers::BmpImage b;
    b.width = w;
    b.height = h;
    b.bitsPerPixel = bits;
    // An identity grey ramp: index 0x30 maps to 0xFF303030, so the index stored for a pixel is
    // also its grey level.
    for (int i = 0; i < 256; ++i)
        b.palette.push_back(0xFF000000u | std::uint32_t(i) * 0x010101u);
    if (bits != 8)
        b.palette.clear();
    const std::uint32_t stride = writers::BmpStride(w, bits);
    b.rows.assign(std::size_t(stride) * h, 0x11);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.rows[std::size_t(y) * stride + x * (bits / 8)] = std::uint8_t(0x30 + 0x20 * x + 0x40 * y);
    return writers::BuildBmp(b);
}

// Reads one pixel of level 0 and needs a 16-bit surface format. It fetches rows 0 to y without
// padding, so the offset uses the width and not the pitch: for width 3, pixel (1, 1) is at 6 + 2 =
// 8.
std::uint16_t Pixel16(CTexture& t, int x, int y) {
    const std::vector<std::uint8_t> row = LevelBytes(t.GetSurface(), 0, t.GetWidth() * 2, y + 1);
    const std::size_t at = std::size_t(y) * t.GetWidth() * 2 + x * 2;
    return std::uint16_t(row[at] | (row[at + 1] << 8));
}

TEST_F(TextureTest, BitmapWithoutAlphaFileIsOpaqueAndReadAtItsStride) {
    testsupport::TempDir dir;
    testsupport::WriteBytes(dir.file("wall.bmp"), ColourBitmap(3, 2));
    texture.SetName("wall");
    texture.SetPixelFormat(platform::Format4444());
    ASSERT_TRUE(texture.Load(&device, dir.path().string() + "\\wall.bmp"));
    EXPECT_TRUE(texture.IsLoaded());
    EXPECT_EQ(texture.GetWidth(), 3);
    EXPECT_EQ(texture.GetHeight(), 2);
    // Loading a bitmap leaves the byte size at 0, unlike Upload, which adds up the levels it
    // sends.
    EXPECT_EQ(texture.GetByteSize(), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Alpha is F because there is no alpha file, red is 0xF0 >> 4 = F, and green and blue
            // follow y and x. Pixel (2, 1) gives 0xFF42.
            const std::uint16_t want =
                std::uint16_t(0xF000 | 0x0F00 | ((0x40 * y) >> 4) << 4 | ((0x10 * x) >> 4));
            EXPECT_EQ(Pixel16(texture, x, y), want) << x << "," << y;
        }
}

TEST_F(TextureTest, BitmapAlphaComesFromTheGreyFile) {
    testsupport::TempDir dir;
    testsupport::WriteBytes(dir.file("wall.bmp"), ColourBitmap(3, 2));
    // The alpha file lies beside the bitmap under the same name with a_ in front, and it is found
    // here without SetName.
    testsupport::WriteBytes(dir.file("a_wall.bmp"), AlphaBitmap(3, 2));
    texture.SetPixelFormat(platform::Format4444());
    ASSERT_TRUE(texture.Load(&device, dir.path().string() + "\\wall.bmp"));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(Pixel16(texture, x, y) >> 12, (0x30 + 0x20 * x + 0x40 * y) >> 4) << x << "," << y;
}

TEST_F(TextureTest, AlphaFileOfAnotherDepthIsNotUsed) {
    testsupport::TempDir dir;
    testsupport::WriteBytes(dir.file("wall.bmp"), ColourBitmap(3, 2));
    // A 24-bit file under the alpha name. Load still succeeds and falls back to opaque, as if the
    // file were absent.
    testsupport::WriteBytes(dir.file("a_wall.bmp"), ColourBitmap(3, 2));
    texture.SetPixelFormat(platform::Format4444());
    ASSERT_TRUE(texture.Load(&device, dir.path().string() + "\\wall.bmp"));
    EXPECT_EQ(Pixel16(texture, 1, 1) >> 12, 0xF);
}

TEST_F(TextureTest, MissingBitmapLeavesTheTextureNotLoaded) {
    testsupport::TempDir dir;
    texture.SetPixelFormat(platform::Format4444());
    EXPECT_FALSE(texture.Load(&device, dir.path().string() + "\\none.bmp"));
    EXPECT_FALSE(texture.IsLoaded());
}

TEST_F(TextureTest, CreatedSurfaceCanBeLockedAndPainted) {
    MmpHeader h;
    h.width = h.height = 8;
    h.levelCount = 1;
    ApplyMmpChannelPreset(h, kMmp4444);
    // The flag has to be set before CreateSurface, which takes the memory type of the surface from
    // it.
    texture.SetFlags(CTexture::kFlagSystemMemory);
    texture.SetPixelFormat(platform::Format4444());
    ASSERT_EQ(texture.CreateSurface(&device, h), 1);
    EXPECT_EQ(device.descs.back().caps, std::uint32_t(platform::kCapsTexture | platform::kCapsSystemMemory));
    EXPECT_EQ(device.descs.back().caps2, 0x04u);
    // Having a surface is not the same as being loaded: no image data has been put into it yet.
    EXPECT_FALSE(texture.IsLoaded());
    platform::SurfaceDesc desc;
    ASSERT_TRUE(texture.Lock(&desc));
    ASSERT_NE(desc.memory, nullptr);
    desc.memory[0] = 0xAB;
    // The lock is released before LevelBytes reads the surface back.
    texture.Unlock();
    EXPECT_EQ(LevelBytes(texture.GetSurface(), 0, 1, 1)[0], 0xAB);
}

} // namespace
