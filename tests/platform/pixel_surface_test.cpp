#include <gtest/gtest.h>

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
    EXPECT_EQ(s16.Lock(&view), kDisplaySurfaceBusy);
    view.Set(2, 1, 0xBEEF);
    EXPECT_EQ(view.Row(1)[4], 0xEF);
    EXPECT_EQ(view.Row(1)[5], 0xBE);
    EXPECT_EQ(s16.Unlock(), kDisplayOk);
    EXPECT_EQ(s16.Unlock(), kDisplayNotLocked);
}

TEST(PixelSurface, ColourConversionReplicatesLowBits) {
    EXPECT_EQ(PackColour(Format565(), 0xFF808080), 0x8410u);
    EXPECT_EQ(UnpackColour(Format565(), 0xFFFF), 0xFFFFFFFFu);
    EXPECT_EQ(UnpackColour(Format4444(), 0x8F84), 0x88FF8844u);
    EXPECT_EQ(UnpackColour(Format1555(), 0x7C00), 0x00FF0000u);
}

TEST(PixelSurface, FillClipsToTheView) {
    MemorySurface s(4, 4, Format565());
    PixelView v = s.View();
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
    ASSERT_EQ(BlitPixels(back.View(), PixelRect{0, 0, 2, 2}, d, PixelRect{0, 0, 4, 4}, BlitOptions{}),
              kDisplayOk);
    EXPECT_EQ(back.View().Get(1, 1), 4u);
}

TEST(PixelSurface, BlitRefusesBadRectanglesAndMixedDepths) {
    MemorySurface a(4, 4, Format565());
    MemorySurface b(4, 4, Format8888());
    EXPECT_EQ(BlitPixels(a.View(), PixelRect{0, 0, 4, 4}, b.View(), PixelRect{0, 0, 4, 4}, BlitOptions{}),
              kDisplayUnsupported);
    MemorySurface c(4, 4, Format565());
    EXPECT_EQ(BlitPixels(a.View(), PixelRect{0, 0, 5, 4}, c.View(), PixelRect{0, 0, 4, 4}, BlitOptions{}),
              kDisplayInvalidRect);
    EXPECT_EQ(BlitPixels(a.View(), PixelRect{0, 0, 4, 4}, c.View(), PixelRect{3, 0, 1, 4}, BlitOptions{}),
              kDisplayInvalidRect);
}

TEST(PixelSurface, OverlappingCopyWithinOneSurface) {
    MemorySurface s(4, 4, Format8888());
    PixelView v = s.View();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            v.Set(x, y, static_cast<std::uint32_t>(y * 4 + x));
    ASSERT_EQ(BlitPixels(v, PixelRect{0, 1, 4, 4}, v, PixelRect{0, 0, 4, 3}, BlitOptions{}), kDisplayOk);
    for (int y = 1; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(v.Get(x, y), static_cast<std::uint32_t>((y - 1) * 4 + x));
}

} // namespace
