/*
 * Checks text drawing: the choice of font file, measuring, wrapping, alignment, clipping,
 * smoothing and the decoding of bytes into characters. Most drawing tests render onto a small
 * memory surface and examine the pixels that differ from the background, with tolerances because
 * glyph shapes do not fill their cells exactly. The expected files are the DejaVu fonts at their
 * usual Linux location. Smoothing is a setting shared by all drawing, so the test that changes it
 * must restore it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/text_render.h"

namespace {

using namespace platform;

// The bounds start inverted, so the first pixel found sets all four; with nothing drawn they stay
// that way and count is 0.
struct Ink {
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1, count = 0;
};

Ink FindInk(const PixelView& v, std::uint32_t background) {
    Ink ink;
    for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width; ++x)
            if (v.Get(x, y) != background) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                ++ink.count;
            }
    return ink;
}

// A positive height asks for the height of the whole line, as the check with 30 shows; the
// negative ones used elsewhere follow the Windows convention and give the character size.
std::shared_ptr<TextFont> Font(const char* family, int height) {
    FontDesc d;
    d.family = family;
    d.height = height;
    auto f = TextFont::Create(d);
    EXPECT_NE(f, nullptr);
    return f;
}

TEST(TextRender, FamiliesMapToTheDejaVuFaces) {
    // The two flags are bold and then italic.
    EXPECT_EQ(FontFileForFamily("Times New Roman", false, false),
              "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
    EXPECT_EQ(FontFileForFamily("Courier New", true, false),
              "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf");
    EXPECT_EQ(FontFileForFamily("Arial", false, true),
              "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf");
    EXPECT_EQ(FontFileForFamily("MS Sans Serif", false, false),
              "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    // The serif family names its slanted file Italic where the sans one says Oblique, so the
    // suffix depends on the family.
    EXPECT_EQ(FontFileForFamily("Georgia", true, true),
              "/usr/share/fonts/truetype/dejavu/DejaVuSerif-BoldItalic.ttf");
}

TEST(TextRender, MeasuringGrowsWithTextAndSize) {
    auto mono = Font("Courier New", -16);
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    MeasureText(*mono, "abcd", 0, &w1, &h1);
    MeasureText(*mono, "abcdabcd", 0, &w2, &h2);
    EXPECT_GT(w1, 0);
    EXPECT_EQ(w2, 2 * w1); // monospace
    EXPECT_EQ(h1, mono->LineHeight());
    auto big = Font("Courier New", -32);
    int wb = 0, hb = 0;
    MeasureText(*big, "abcd", 0, &wb, &hb);
    EXPECT_GT(wb, w1 * 3 / 2); // hinted advances round per glyph, so not exactly twice
    // A cell height is the line height.
    auto cell = Font("Arial", 30);
    EXPECT_NEAR(cell->LineHeight(), 30, 2);
}

TEST(TextRender, WordBreaksWrapAtBlanks) {
    auto mono = Font("Courier New", -16);
    int word = 0, h = 0;
    MeasureText(*mono, "aaaa", 0, &word, &h);
    int w = 0, wrapped = 0;
    // Room for "aaaa aaaa" but not three words: two lines.
    MeasureText(*mono, "aaaa aaaa aaaa", word * 9 / 4 + 4, &w, &wrapped);
    EXPECT_EQ(wrapped, 2 * mono->LineHeight());
    EXPECT_LE(w, word * 9 / 4 + 4);
    // Line feeds always break, a single line never does.
    PixelRect r{0, 0, 1000, 0};
    // With kTextCalcRect the size goes into the rectangle and nothing is drawn, so an empty view
    // will do. The carriage return and line feed together count as one break, giving three lines.
    DrawText(PixelView{}, *mono, "a\nb\r\nc", &r, kTextCalcRect, TextStyle{});
    EXPECT_EQ(r.Height(), 3 * mono->LineHeight());
    // The call above changed the rectangle, so it is set afresh.
    r = PixelRect{0, 0, 1000, 0};
    DrawText(PixelView{}, *mono, "a\nb", &r, kTextCalcRect | kTextSingleLine, TextStyle{});
    EXPECT_EQ(r.Height(), mono->LineHeight());
}

TEST(TextRender, AlignmentOnASurface) {
    auto font = Font("Arial", -18);
    int textWidth = 0, textHeight = 0;
    MeasureText(*font, "Tile", 0, &textWidth, &textHeight);
    // Packed into the surface's own format, because FindInk compares raw pixel values.
    const std::uint32_t background = PackColour(Format565(), 0xFF000040);
    struct Case {
        std::uint32_t flags;
        int expectLeft;
    };
    const int left = 10, right = 190;
    const Case cases[] = {
        {kTextLeft, left}, {kTextRight, right - textWidth}, {kTextCentre, left + (180 - textWidth) / 2}};
    for (const Case& c : cases) {
        MemorySurface s(200, 40, Format565());
        PixelView v = s.View();
        FillPixels(v, PixelRect{0, 0, 200, 40}, background);
        PixelRect r{left, 5, right, 35};
        TextStyle style;
        style.textColour = 0xFFFFFF00;
        DrawText(v, *font, "Tile", &r, c.flags, style);
        Ink ink = FindInk(v, background);
        // Enough ink must exist first, or the bounds checked below would mean nothing.
        ASSERT_GT(ink.count, 20) << c.flags;
        // Ink starts within a glyph bearing of the pen position and stays inside the rectangle.
        EXPECT_NEAR(ink.left, c.expectLeft, 3) << c.flags;
        EXPECT_LE(ink.right, c.expectLeft + textWidth) << c.flags;
        EXPECT_GE(ink.top, 5);
        EXPECT_LE(ink.bottom, 5 + font->LineHeight());
        // The text colour itself is there, with red and green full and blue none.
        bool yellow = false;
        // Smoothed edges are blends, so the search is for at least one fully covered pixel.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 200; ++x)
                yellow |= v.Get(x, y) == PackColour(Format565(), 0xFFFFFF00);
        EXPECT_TRUE(yellow) << c.flags;
    }
}

TEST(TextRender, OpaqueBackgroundAndClipping) {
    auto font = Font("Arial", -16);
    MemorySurface s(100, 30, Format8888());
    PixelView v = s.View();
    PixelRect r{0, 0, 100, 30};
    TextStyle style;
    style.textColour = 0xFFFFFFFF;
    style.opaque = true;
    style.backColour = 0xFF00FF00;
    DrawText(v, *font, "ab", &r, kTextLeft, style);
    // The mask drops the alpha byte, leaving only the colour to compare.
    EXPECT_EQ(v.Get(1, 1) & 0xFFFFFF, 0x00FF00u); // cell background
    EXPECT_EQ(v.Get(99, 29), 0u);                 // outside the text line: untouched
    // Clipped to a rectangle smaller than the text.
    MemorySurface c(100, 30, Format8888());
    PixelRect small{0, 0, 3, 30};
    DrawText(c.View(), *font, "WWWW", &small, kTextLeft, TextStyle{});
    Ink ink = FindInk(c.View(), 0);
    // The right edge 3 is exclusive, so column 2 is the last that may hold ink.
    EXPECT_LE(ink.right, 2);
}

TEST(TextRender, SmoothingOffDrawsEveryGlyphPixelInFullOrNotAtAll) {
    auto font = Font("Arial", -16);
    // Share of the pixels drawn between background and text colour.
    auto partial = [&](bool smoothing) {
        // The setting outlasts this call, which the check after the second run relies on.
        SetTextSmoothing(smoothing);
        MemorySurface s(120, 30, Format8888());
        PixelRect r{0, 0, 120, 30};
        TextStyle style;
        style.textColour = 0xFFFFFFFF;
        DrawText(s.View(), *font, "Wave of AW", &r, kTextLeft, style);
        int full = 0, between = 0;
        const PixelView v = s.View();
        for (int y = 0; y < v.height; ++y)
            for (int x = 0; x < v.width; ++x) {
                // The surface starts black and the text is white, so a value other than these two
                // is a blended edge.
                const std::uint32_t c = v.Get(x, y) & 0xFFFFFF;
                if (c == 0xFFFFFF)
                    ++full;
                else if (c != 0)
                    ++between;
            }
        // Without this, a count of 0 blended pixels could also mean that no text was drawn.
        EXPECT_GT(full, 20) << smoothing;
        return between;
    };
    // Smoothing is expected to be on at the start, so a test that turns it off has to turn it on
    // again, as the last line here does.
    EXPECT_TRUE(IsTextSmoothing());
    EXPECT_GT(partial(true), 20);
    EXPECT_EQ(partial(false), 0);
    EXPECT_FALSE(IsTextSmoothing());
    SetTextSmoothing(true);
}

TEST(TextRender, BytesAreDecodedByTheCodePage) {
    // 0x80 is the euro sign and 0xE9 e-acute in the Western code page.
    std::u32string text = DecodeText("\x80\xE9z");
    // Each byte gives one character. Read as UTF-8, the first two would not form valid text.
    ASSERT_EQ(text.size(), 3u);
    EXPECT_EQ(text[0], U'\u20AC');
    EXPECT_EQ(text[1], U'\u00E9');
    // The letter z is not a hexadecimal digit, so it ends the escape before it and stands as its
    // own character.
    EXPECT_EQ(text[2], U'z');
}

} // namespace
