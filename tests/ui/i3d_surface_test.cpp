/*
 * Checks the flat interface panels: their fonts, their surfaces and how they are put on the frame.
 * A panel is painted between GetDC and ReleaseDC, read back with GetPixel, and copied with Blit to
 * the back buffer, where BackPixel looks at the result. Two colour orders meet here: Fill and
 * FrameRect take GDI colours, with red in the lowest byte, while GetPixel and BackPixel have blue
 * there. Panels are laid out either in display pixels or on the virtual 800 x 600 screen, and the
 * scaling tests depend on the difference.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "panel_fixture.h"
#include "platform/code_page.h"
#include "ui/i3d_surface.h"

namespace {

using paneltest::PanelTest;
using platform::PixelRect;

[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new HeadlessDisplayEnvironment);

// Open takes one of these by address to choose the format of a memory back buffer; a null pointer
// there selects the OpenGL framebuffer instead.
const platform::SurfacePixelFormat k565 = platform::Format565();
const platform::SurfacePixelFormat k555 = platform::Format555();
const platform::SurfacePixelFormat k32 = platform::FormatX888();

// Fills a panel with one GDI colour through its drawing context.
void FillPanel(CI3DSurface& panel, std::uint32_t gdi) {
    ASSERT_NE(panel.GetDC(), nullptr);
    panel.Fill(gdi);
    panel.ReleaseDC();
}

TEST(InterfaceFontsTest, SizesFollowTheDisplayWidthAndDpi) {
    struct Case {
        int width;
        float factor;
        int tenths[3];
    };
    // The sizes are not scaled from an already rounded value: 103 * 1.28 is 131.8, yet a width of
    // 1024 expects 133. A factor of 1.25 gives smaller point sizes, 83 in place of 103.
    const Case cases[] = {
        {800, 1.0f, {103, 111, 143}}, {1024, 1.0f, {133, 143, 184}}, {800, 1.25f, {83, 89, 115}}};
    for (const Case& c : cases)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(CInterfaceFonts::PointTenths(c.width, i, c.factor), c.tenths[i]) << c.width << " " << i;
    EXPECT_EQ(CInterfaceFonts::PointTenths(800, 3, 1.0f), 0);
    EXPECT_EQ(CInterfaceFonts::PointTenths(800, 0, 0.0f), 0);
    // Tenths of a point at 96 DPI: MulDiv(t, 96, 720).
    EXPECT_EQ(CInterfaceFonts::CharacterHeight(103, 96), 14);
    EXPECT_EQ(CInterfaceFonts::CharacterHeight(143, 96), 19);
    CInterfaceFonts fonts;
    ASSERT_TRUE(fonts.Create(800));
    ASSERT_NE(fonts.Get(2), nullptr);
    EXPECT_EQ(fonts.Get(3), nullptr);
    EXPECT_EQ(fonts.Get(-1), nullptr);
    int w0 = 0, h0 = 0, w2 = 0, h2 = 0;
    fonts.MeasurePixels("Morvaith", 0, w0, h0);
    fonts.MeasurePixels("Morvaith", 2, w2, h2);
    EXPECT_LT(w0, w2);
    EXPECT_LT(h0, h2);
}

TEST_F(PanelTest, NewPanelsAreVisibleAndEmptyRectanglesHaveNoSurface) {
    Open(800, 600, &k32);
    CI3DSurface opaque(&ui_, 10, 10, 20, 30, 0, true);
    EXPECT_EQ(opaque.flags, CI3DSurface::kVisible);
    EXPECT_TRUE(opaque.HasSurface());
    EXPECT_EQ(opaque.GetWidth(), 10);
    EXPECT_EQ(opaque.GetHeight(), 20);
    EXPECT_EQ(opaque.GetPixel(0, 0), 0xFF000000u); // made black
    CI3DSurface keyed(&ui_, 0, 0, 4, 4, CI3DSurface::kTransparent, true);
    EXPECT_EQ(keyed.flags, CI3DSurface::kVisible | CI3DSurface::kTransparent);

    // The counter is shared between panels, so the baseline is taken after opaque and keyed have
    // been made.
    const std::int64_t alloc = CI3DSurface::GetSurfaceAlloc();
    // No width, no height, right before left, bottom above top, and all zero: none of these may
    // allocate a surface, not even when shown again.
    for (const PixelRect& r : {PixelRect{5, 5, 5, 9}, PixelRect{5, 5, 9, 5}, PixelRect{9, 5, 5, 9},
                               PixelRect{5, 9, 9, 5}, PixelRect{0, 0, 0, 0}}) {
        CI3DSurface none(&ui_, r.left, r.top, r.right, r.bottom, 0, false);
        EXPECT_FALSE(none.HasSurface());
        EXPECT_EQ(none.GetDC(), nullptr);
        EXPECT_EQ(none.DrawText("x", PixelRect{}, 0, 0xFFFFFF, 0, true), 0);
        EXPECT_EQ(none.GetPixel(0, 0), 0u);
        EXPECT_TRUE(none.MakeThumbnail(4, 4).empty());
        none.Grey();
        none.GrabBackBuffer();
        none.Blit();
        none.Show(false, true);
        none.Show(true, false);
        EXPECT_FALSE(none.HasSurface());
        EXPECT_EQ(CI3DSurface::GetSurfaceAlloc(), alloc);
    }
}

TEST_F(PanelTest, StoreAndRestoreMoveTheCountersAndKeepThePicture) {
    Open(800, 600, &k565);
    CI3DSurface panel(&ui_, 0, 0, 30, 20, 0, false);
    FillPanel(panel, 0x0000FF); // red
    ASSERT_NE(panel.GetDC(), nullptr);
    // An empty rectangle stands for the whole panel: the green frame is found at both (0,0) and
    // (29,19).
    panel.FrameRect(PixelRect{}, 0x00FF00);
    panel.ReleaseDC();
    // 20 rows of 30 pixels at 2 bytes each in 5:6:5 make 1200 bytes, which must move from the
    // alloc counter to the stored one and back.
    const std::int64_t bytes = 20 * 30 * 2;
    const std::int64_t alloc = CI3DSurface::GetSurfaceAlloc();
    const std::int64_t stored = CI3DSurface::GetSurfaceStored();
    panel.Show(false, true);
    EXPECT_EQ(panel.flags & CI3DSurface::kVisible, 0);
    EXPECT_FALSE(panel.HasSurface());
    EXPECT_EQ(CI3DSurface::GetSurfaceAlloc(), alloc - bytes);
    EXPECT_EQ(CI3DSurface::GetSurfaceStored(), stored + bytes);
    EXPECT_EQ(panel.GetPixel(5, 5), 0u); // nothing to read while stored
    panel.Show(true, false);
    EXPECT_EQ(CI3DSurface::GetSurfaceAlloc(), alloc);
    EXPECT_EQ(CI3DSurface::GetSurfaceStored(), stored);
    EXPECT_EQ(panel.GetPixel(5, 5) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(panel.GetPixel(0, 0) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(panel.GetPixel(29, 19) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(panel.GetPixel(30, 0), 0u);
    EXPECT_EQ(panel.GetPixel(-1, 0), 0u);
}

TEST_F(PanelTest, TextOfEachFontStaysInItsRectangleWithItsShadowOnePixelDownAndRight) {
    Open(800, 600, &k32);
    for (int font = 0; font < 3; ++font) {
        CI3DSurface panel(&ui_, 0, 0, 200, 60, 0, false);
        ASSERT_NE(panel.GetDC(), nullptr);
        const PixelRect r{20, 10, 120, 40};
        const int height = panel.DrawText("HIH", r, font, 0xFFFFFF, 0, true);
        panel.ReleaseDC();
        int w = 0, h = 0;
        ui_.MeasureText("HIH", font, w, h);
        EXPECT_EQ(height, h) << font;
        EXPECT_GT(height, 8) << font;
        int white = 0, shadowed = 0;
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 200; ++x) {
                const std::uint32_t c = panel.GetPixel(x, y) & 0xFFFFFF;
                if (c == 0xFFFFFF) {
                    ++white;
                    // Inside the rectangle widened by two pixels.
                    EXPECT_GE(x, r.left) << font;
                    EXPECT_LT(x, r.right + 2) << font;
                    EXPECT_GE(y, r.top) << font;
                    EXPECT_LT(y, r.bottom + 2) << font;
                }
                // The shadow comes out as 0x080808 and not as 0, which is what tells it from the
                // cleared black of the panel.
                if (c == 0x080808) {
                    // A full shadow pixel is the copy of a (nearly) full text
                    // pixel one pixel up and left.
                    ++shadowed;
                    EXPECT_GE(x, r.left + 1) << font;
                    EXPECT_GE(y, r.top + 1) << font;
                    EXPECT_GE(panel.GetPixel(x - 1, y - 1) & 0xFF, 0xC0u) << font << " " << x << "," << y;
                }
            }
        }
        EXPECT_GT(white, 10) << font;
        EXPECT_GT(shadowed, 0) << font;
    }
}

// On a 1024 x 768 display every virtual coordinate scales by 1.28: the
// panel's rectangle, its text rectangle, the height its text reports back
// and its moves; the blit puts it at its display place.
TEST_F(PanelTest, OnA1024By768DisplayPanelsScaleFromTheVirtualScreen) {
    Open(1024, 768, &k32);
    CI3DSurface panel(&ui_, 100, 100, 300, 200, 0, true); // display (128, 128)-(384, 256)
    ASSERT_EQ(panel.GetWidth(), 256);
    ASSERT_EQ(panel.GetHeight(), 128);
    ASSERT_NE(panel.GetDC(), nullptr);
    const int height = panel.DrawText("HIH", PixelRect{25, 25, 125, 50}, 0, 0xFFFFFF, 0, true);
    panel.ReleaseDC();
    // The height comes back in virtual units, as the manager measures:
    // h display pixels are h / 1.28.
    int w = 0, h = 0;
    ui_.fonts.MeasurePixels("HIH", 0, w, h);
    EXPECT_GT(h, 12);
    // MeasurePixels counts display pixels and MeasureText virtual ones. The division truncates: 16
    // display pixels would be 12.5 and come back as 12.
    EXPECT_EQ(height, h * 600 / 768);
    ui_.MeasureText("HIH", 0, w, h);
    EXPECT_EQ(height, h);
    // Text within (32, 32)-(160, 64) widened by two pixels.
    int white = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x)
            if ((panel.GetPixel(x, y) & 0xFFFFFF) == 0xFFFFFF) {
                // The scan goes row by row, so this keeps the leftmost white pixel of the topmost
                // row that has one; the blits below look for it at the panel's place plus this
                // offset.
                if (white++ == 0) {
                    firstX = x;
                    firstY = y;
                }
                EXPECT_GE(x, 32);
                EXPECT_LT(x, 162);
                EXPECT_GE(y, 32);
                EXPECT_LT(y, 66);
            }
    ASSERT_GT(white, 10);

    FillBack(0xFF0000FF);
    panel.Blit();
    EXPECT_EQ(BackPixel(128 + firstX, 128 + firstY), 0xFFFFFFu);
    EXPECT_EQ(BackPixel(128, 128), 0u);
    // The panel covers x 128 to 383 and y 128 to 255; one step outside, the blue frame must be
    // untouched.
    EXPECT_EQ(BackPixel(383, 255), 0u);
    EXPECT_EQ(BackPixel(127, 128), 0x0000FFu);
    EXPECT_EQ(BackPixel(384, 255), 0x0000FFu);
    EXPECT_EQ(BackPixel(383, 256), 0x0000FFu);

    // Moved to the virtual (400, 300): display (512, 384), the same size.
    FillBack(0xFF0000FF);
    panel.MoveTo(400, 300);
    panel.Blit();
    EXPECT_EQ(BackPixel(512 + firstX, 384 + firstY), 0xFFFFFFu);
    EXPECT_EQ(BackPixel(512, 384), 0u);
    EXPECT_EQ(BackPixel(767, 511), 0u);
    EXPECT_EQ(BackPixel(511, 384), 0x0000FFu);
    EXPECT_EQ(BackPixel(768, 511), 0x0000FFu);
    EXPECT_EQ(BackPixel(767, 512), 0x0000FFu);
    // This point lay under the panel before the move, so it shows that the old place is not drawn
    // again.
    EXPECT_EQ(BackPixel(200, 200), 0x0000FFu);
}

TEST_F(PanelTest, WrappedTextBreaksAtSpacesAndCountsAllLines) {
    Open(800, 600, &k32);
    CI3DSurface panel(&ui_, 0, 0, 200, 100, 0, true);
    int aw = 0, abw = 0, h = 0;
    ui_.MeasureText("a", 0, aw, h);
    ui_.MeasureText("a b", 0, abw, h);
    ASSERT_LT(aw, abw);
    // One pixel less than "a b" needs. The width is measured, not fixed, so the break is forced
    // whatever size the font has.
    const int narrow = abw - 1;
    EXPECT_EQ(panel.WrapLines("a b", narrow, 0), (std::vector<std::string>{"a ", "b"}));
    EXPECT_EQ(panel.WrapLines("a b", abw, 0), (std::vector<std::string>{"a b"}));
    EXPECT_EQ(panel.WrapLines("a\nb", 400, 0), (std::vector<std::string>{"a", "b"}));
    ASSERT_NE(panel.GetDC(), nullptr);
    EXPECT_EQ(panel.DrawWrappedText("a b", PixelRect{0, 0, narrow, 20}, 2, 0, 0xFFFFFF, 0, false), 2);
    panel.Clear();
    // The line limit of 1 cuts the drawing, not the count: both lines are still reported. Clear
    // beforehand removes what the first call drew.
    EXPECT_EQ(panel.DrawWrappedText("a b", PixelRect{0, 0, narrow, 20}, 1, 0, 0xFFFFFF, 0, false), 2);
    panel.ReleaseDC();
    // Only the first line was drawn: nothing below the first line's band.
    bool below = false;
    for (int y = 22; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            below = below || (panel.GetPixel(x, y) & 0xFFFFFF) != 0;
    EXPECT_FALSE(below);

    // A text that ends in a lead byte keeps the byte as a character of its
    // own and does not swallow the line end.
    SetActiveCodePage(CodePage(932));
    // In code page 932 the byte 0x82 opens a two-byte character. At the end of this text there is
    // no second byte to pair with it; in the next case 0xA0 completes it.
    EXPECT_EQ(panel.WrapLines(std::string("ab\x82", 3), 400, 0), (std::vector<std::string>{"ab\x82"}));
    EXPECT_EQ(panel.WrapLines(std::string("\x82\xa0 c", 4), 400, 0),
              (std::vector<std::string>{std::string("\x82\xa0 c")}));
    // The code page is set through a free function and outlives this test, so the default is put
    // back for the tests that follow.
    SetActiveCodePage(CodePage());
}

TEST_F(PanelTest, GreyInEachPixelFormat) {
    struct Case {
        platform::SurfacePixelFormat format;
        std::uint32_t pixel;
        std::uint32_t grey;
    };
    // One multiplication writes the grey into all three channels: 0x841 has a 1 in red and blue
    // and a 2 in the six-bit green, 0x421 a 1 in each five-bit channel. Pure red in 5:6:5 gives 62
    // / 16 = 3, and 0x102030 gives (32 + 128 + 48) / 16 = 13. Green weighs 2 in 5:6:5 and 4 in the
    // other formats, because its six-bit value is already about twice as large.
    const Case cases[] = {
        // 5:6:5: R 31, G 63, B 31 -> (62 + 126 + 31) / 16 = 13.
        {k565, 0xFFFF, 13u * 0x841},
        {k565, 0xF800, (2u * 31) / 16 * 0x841},
        {k565, 0x07E0, (2u * 63) / 16 * 0x841},
        // 5:5:5: (62 + 124 + 31) / 16 = 13.
        {k555, 0x7FFF, 13u * 0x421},
        {k555, 0x001F, 31u / 16 * 0x421},
        // 32 bits: (2*255 + 4*255 + 255) / 16 = 111.
        {k32, 0xFFFFFF, 111u * 0x10101},
        {k32, 0x102030, ((2u * 0x10 + 4u * 0x20 + 0x30) / 16) * 0x10101},
    };
    for (const Case& c : cases) {
        Open(64, 48, &c.format);
        CI3DSurface panel(&ui_, 0, 0, 4, 4, 0, false);
        const platform::PixelView* dc = panel.GetDC();
        ASSERT_NE(dc, nullptr);
        dc->Set(1, 1, c.pixel);
        panel.ReleaseDC();
        panel.Grey();
        ASSERT_NE(panel.GetDC(), nullptr);
        EXPECT_EQ(panel.GetDC()->Get(1, 1), c.grey) << std::hex << c.pixel;
        EXPECT_EQ(panel.GetDC()->Get(0, 0), 0u);
        panel.ReleaseDC();
        ui_.SetBackBuffer(nullptr);
    }
}

TEST_F(PanelTest, ThumbnailPacksFiveSixFive) {
    Open(800, 600, &k32);
    CI3DSurface panel(&ui_, 0, 0, 8, 4, 0, false);
    const platform::PixelView* dc = panel.GetDC();
    ASSERT_NE(dc, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            dc->Set(x, y, x < 4 ? 0xF8FC08 : 0x0804F8);
    panel.ReleaseDC();
    // Halving 8 x 4 gives 4 x 2, stored row by row: entries 0 and 1 come from the left half, 3
    // from the right, and 7 ends the second row. Low bits are dropped, so 0x04 of green becomes 1
    // and 0xF8 of blue becomes 31.
    const std::vector<std::uint16_t> thumb = panel.MakeThumbnail(4, 2);
    ASSERT_EQ(thumb.size(), 8u);
    // Red 0xF8 -> 31, green 0xFC -> 63, blue 0x08 -> 1.
    EXPECT_EQ(thumb[0], (31 << 11) | (63 << 5) | 1);
    EXPECT_EQ(thumb[1], (31 << 11) | (63 << 5) | 1);
    EXPECT_EQ(thumb[3], (1 << 11) | (1 << 5) | 31);
    EXPECT_EQ(thumb[7], (1 << 11) | (1 << 5) | 31);
    EXPECT_TRUE(panel.MakeThumbnail(0, 2).empty());
}

// The blit cases run on a memory back buffer and on the OpenGL framebuffer.
class PanelBlitTest : public PanelTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        if (GetParam())
            Open(80, 60, nullptr);
        else
            Open(80, 60, &k32);
    }
};

TEST_P(PanelBlitTest, KeyColourLetsTheFrameShowThrough) {
    FillBack(0xFF0000FF); // blue frame
    // The last argument, false, takes the rectangle as display pixels; with true, as in the 1024 x
    // 768 case, it is scaled from the virtual screen.
    CI3DSurface panel(&ui_, 10, 10, 20, 20, CI3DSurface::kTransparent, false);
    const platform::PixelView* dc = panel.GetDC();
    ASSERT_NE(dc, nullptr);
    panel.Clear(); // key colour 0: black
    panel.Fill(0x0000FF);
    platform::FillPixels(*dc, PixelRect{0, 0, 5, 10}, 0); // left half keyed out
    panel.ReleaseDC();
    panel.Blit();
    EXPECT_EQ(BackPixel(10, 10), 0x0000FFu); // frame shows through
    EXPECT_EQ(BackPixel(14, 19), 0x0000FFu);
    EXPECT_EQ(BackPixel(15, 10), 0xFF0000u); // panel
    EXPECT_EQ(BackPixel(19, 19), 0xFF0000u);
    EXPECT_EQ(BackPixel(20, 15), 0x0000FFu); // outside
    EXPECT_EQ(BackPixel(15, 9), 0x0000FFu);

    // Opaque: black is drawn.
    panel.flags &= ~CI3DSurface::kTransparent;
    panel.Blit();
    EXPECT_EQ(BackPixel(10, 10), 0x000000u);
    // A hidden panel draws nothing.
    FillBack(0xFF00FF00);
    panel.Show(false, false);
    panel.Blit();
    EXPECT_EQ(BackPixel(15, 15), 0x00FF00u);
}

TEST_P(PanelBlitTest, StretchedPanelCoversItsTargetRectangle) {
    FillBack(0xFF000000);
    CI3DSurface panel(&ui_, 0, 0, 2, 2, CI3DSurface::kStretched, false);
    const platform::PixelView* dc = panel.GetDC();
    ASSERT_NE(dc, nullptr);
    dc->Set(0, 0, 0xFF0000);
    dc->Set(1, 0, 0x00FF00);
    dc->Set(0, 1, 0x0000FF);
    dc->Set(1, 1, 0xFFFFFF);
    panel.ReleaseDC();
    // 800 x 600 virtual over 80 x 60 pixels: (200, 100)-(400, 300) is (20, 10)-(40, 30).
    panel.SetTargetRect(200, 100, 400, 300);
    panel.Blit();
    // Each of the four pixels grows to a 10 x 10 block, and the colours change sharply between 29
    // and 30: the stretch must not blend neighbours.
    EXPECT_EQ(BackPixel(20, 10), 0xFF0000u);
    EXPECT_EQ(BackPixel(29, 19), 0xFF0000u);
    EXPECT_EQ(BackPixel(30, 19), 0x00FF00u);
    EXPECT_EQ(BackPixel(29, 20), 0x0000FFu);
    EXPECT_EQ(BackPixel(39, 29), 0xFFFFFFu);
    EXPECT_EQ(BackPixel(40, 29), 0x000000u);
    EXPECT_EQ(BackPixel(39, 30), 0x000000u);
    EXPECT_EQ(BackPixel(19, 10), 0x000000u);
}

TEST_P(PanelBlitTest, PanelHalfOffTheDisplayDrawsTheMatchingPart) {
    FillBack(0xFF000000);
    CI3DSurface panel(&ui_, 70, 50, 90, 70, 0, false);
    const platform::PixelView* dc = panel.GetDC();
    ASSERT_NE(dc, nullptr);
    // A pixel carries its own x in red and y in green, so a colour read back tells which part of
    // the panel landed there.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            dc->Set(x, y,
                    (static_cast<std::uint32_t>(x) << 16) | (static_cast<std::uint32_t>(y) << 8) | 0x80);
    panel.ReleaseDC();
    panel.Blit();
    EXPECT_EQ(BackPixel(70, 50), 0x000080u);
    EXPECT_EQ(BackPixel(79, 59), 0x090980u);
    EXPECT_EQ(BackPixel(69, 50), 0x000000u);
    // Moved to the left edge, partly off: the right part shows.
    FillBack(0xFF000000);
    panel.MoveTo(-100, 0); // virtual -100 -> display -10
    panel.Blit();
    // Column 10 of the panel falls on display column 0, hence 0x0A in red; column 19, 0x13, is the
    // last and falls on 9.
    EXPECT_EQ(BackPixel(0, 0), 0x0A0080u);
    EXPECT_EQ(BackPixel(9, 5), 0x130580u);
    EXPECT_EQ(BackPixel(10, 5), 0x000000u);
}

TEST_P(PanelBlitTest, OnlyAChangedPictureIsUploadedAgain) {
    CI3DSurface panel(&ui_, 0, 0, 8, 8, 0, false);
    FillPanel(panel, 0x0000FF);
    panel.Blit();
    panel.Blit();
    panel.Blit();
    const int uploads = panel.GetUploadCount();
    // Three blits of one picture cost a single upload on OpenGL; the memory target draws without
    // uploading.
    EXPECT_EQ(uploads, GetParam() ? 1 : 0);
    FillPanel(panel, 0x00FF00);
    panel.Blit();
    panel.Blit();
    EXPECT_EQ(panel.GetUploadCount(), GetParam() ? 2 : 0);
    EXPECT_EQ(BackPixel(3, 3), 0x00FF00u);
}

TEST_P(PanelBlitTest, GrabBackBufferCopiesTheAreaUnderThePanel) {
    FillBack(0xFF000000);
    PixelRect part{30, 20, 40, 30};
    back_->Fill(&part, platform::PackColour(back_->Format(), 0xFF336699));
    // The panel starts at (25, 15), so the patch from (30, 20) to (40, 30) appears at 5 to 14 in
    // both directions of the panel.
    CI3DSurface panel(&ui_, 25, 15, 45, 35, 0, false);
    panel.GrabBackBuffer();
    EXPECT_EQ(panel.GetPixel(0, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(panel.GetPixel(5, 5) & 0xFFFFFF, 0x336699u);
    EXPECT_EQ(panel.GetPixel(14, 14) & 0xFFFFFF, 0x336699u);
    EXPECT_EQ(panel.GetPixel(15, 15) & 0xFFFFFF, 0u);
}

INSTANTIATE_TEST_SUITE_P(Targets, PanelBlitTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OpenGL" : "Memory"; });

} // namespace
