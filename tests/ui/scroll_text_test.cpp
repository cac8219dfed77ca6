#include <gtest/gtest.h>

#include <string>

#include "panel_fixture.h"
#include "ui/i3d_surface.h"
#include "ui/scroll_text.h"

namespace {

using paneltest::PanelTest;

[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new HeadlessDisplayEnvironment);

const platform::SurfacePixelFormat k32 = platform::FormatX888();

std::string Words(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (i % 3 == 0 ? "alpha " : i % 3 == 1 ? "be " : "gamma ");
    return s;
}

class ScrollTextTest : public PanelTest {
protected:
    void SetUp() override { Open(800, 600, &k32); }
    int FontHeight(int font) {
        int w = 0, h = 0;
        ui_.MeasureText("W", font, w, h);
        return h;
    }
    // The rightmost column of the panel with a pixel of `rgb` in rows [top, bottom); -1 when none.
    static int RightmostInk(CI3DSurface& panel, int top, int bottom) {
        int right = -1;
        for (int y = std::max(top, 0); y < std::min(bottom, panel.GetHeight()); ++y)
            for (int x = 0; x < panel.GetWidth(); ++x)
                if ((panel.GetPixel(x, y) & 0xFFFFFF) != 0)
                    right = std::max(right, x);
        return right;
    }
    static bool HasColour(CI3DSurface& panel, std::uint32_t rgb, int top, int bottom) {
        for (int y = std::max(top, 0); y < std::min(bottom, panel.GetHeight()); ++y)
            for (int x = 0; x < panel.GetWidth(); ++x)
                if ((panel.GetPixel(x, y) & 0xFFFFFF) == rgb)
                    return true;
        return false;
    }
};

TEST(ScrollTextTokens, TokensEndAtBlanksCodesAndLineFeedsAndNeverPastTheText) {
    struct Case {
        std::string text;
        int start;
        int next;
        std::string token;
    };
    const Case cases[] = {
        {"  one two", 0, 5, "one"},
        {"one two", 3, 7, "two"},
        {" \t ", 0, -1, ""},
        {"", 0, -1, ""},
        {"ab\ncd", 0, 2, "ab"},
        {"ab\ncd", 2, 3, "\n"},
        {std::string("a\x07" "F1b", 5), 1, 4, std::string("\x07" "F1", 3)},
        {std::string("\x07" "C\x01\x02\x03z", 6), 0, 5, std::string("\x07" "C\x01\x02\x03", 5)},
        // Codes cut short by the end of the text end there.
        {std::string("x\x07", 2), 1, 2, std::string("\x07", 1)},
        {std::string("\x07" "F", 2), 0, 2, std::string("\x07" "F", 2)},
        {std::string("\x07" "C\x01\x02", 4), 0, 4, std::string("\x07" "C\x01\x02", 4)},
        // Anything else after BEL is taken with that one byte.
        {std::string("\x07" "Xyz", 4), 0, 2, std::string("\x07" "X", 2)},
    };
    for (const Case& c : cases) {
        std::string token = "unchanged";
        EXPECT_EQ(ScrollText::NextToken(c.text, c.start, token), c.next) << c.text;
        if (c.next >= 0) {
            EXPECT_EQ(token, c.token) << c.text;
        }
    }
}

TEST_F(ScrollTextTest, MalformedCodesAreDroppedAndTheRestKept) {
    struct Case {
        std::string text;
        int words;
        int formats;
    };
    const Case cases[] = {
        {std::string("one \x07X two", 10), 2, 0},
        {std::string("one two\x07", 8), 2, 0},
        {std::string("one \x07" "F9 two", 11), 2, 0},
        {std::string("one \x07" "F", 6), 1, 0},
        {std::string("one \x07" "C\x10\x20", 8), 1, 0},
        // A good code beside a bad one still makes its format token.
        {std::string("one \x07" "F2\x07" "Q two", 13), 2, 1},
    };
    for (const Case& c : cases) {
        ScrollText text(&ui_, c.text, 100, 100, 400, 300, 1.0f);
        EXPECT_EQ(text.GetDroppedCodes(), 1) << c.text;
        int words = 0, formats = 0;
        for (const ScrollText::Token& t : text.GetTokens())
            (t.kind == ScrollText::Token::kWord ? words : formats)++;
        EXPECT_EQ(words, c.words) << c.text;
        EXPECT_EQ(formats, c.formats) << c.text;
        text.Redraw(0);
    }
    // SetText and AppendText drop them too.
    ScrollText text(&ui_, "", 100, 100, 400, 300, 1.0f);
    text.SetText(std::string("a\x07" "F7", 4));
    text.AppendText(std::string("b\x07", 2));
    EXPECT_EQ(text.GetDroppedCodes(), 2);
    EXPECT_EQ(text.GetTokens().size(), 2u);
}

TEST_F(ScrollTextTest, LinesBreakAtLineFeedsFontCodesAndTheWidth) {
    const int h0 = FontHeight(0), h1 = FontHeight(1), h2 = FontHeight(2);
    ASSERT_GT(h1, 0);
    // Two line feeds are one break.
    ScrollText text(&ui_, "one two\n\nthree", 100, 100, 400, 300, 1.0f);
    ASSERT_EQ(text.GetLines().size(), 2u);
    EXPECT_EQ(text.GetLines()[1].first, 3);
    // A font code at the very start does not break and leaves the first line at font 1.
    text.SetText(std::string("\x07" "F2big \x07" "F0small \x07" "C\x01\x02\x03same", 25));
    ASSERT_EQ(text.GetLines().size(), 2u);
    EXPECT_EQ(text.GetLines()[0].height, h1);
    EXPECT_EQ(text.GetLines()[1].height, h0);
    EXPECT_NE(h0, h2);
    // A word wider than the area stands alone.
    text.SetText("a " + std::string(200, 'W') + " b");
    EXPECT_EQ(text.GetLines().size(), 3u);
    text.Redraw(0);
}

TEST_F(ScrollTextTest, AViewWithoutWidthStillLaysOutOneTokenALine) {
    // 10 units wide: the text area is 4 units short of nothing.
    for (int width : {10, 14, 15}) {
        ScrollText text(&ui_, "a b c\nd", 100, 100, 100 + width, 300, 1.0f);
        // a / b / c / the line feed after a full line / d
        EXPECT_EQ(text.GetLines().size(), 5u) << width;
        text.Layout(platform::PixelRect{100, 100, 100 + width, 120});
        EXPECT_EQ(text.GetLines().size(), 5u) << width;
        int p = 0;
        text.GetPosition(p);
        text.Redraw(p);
    }
}

TEST_F(ScrollTextTest, TheRangeIsTheTextBeyondTheViewAndAppendingShowsTheEnd) {
    const int h1 = FontHeight(1);
    ScrollText text(&ui_, "short", 100, 100, 400, 300, 1.0f);
    EXPECT_EQ(text.GetRange(), 0);
    EXPECT_FALSE(text.AreSpritesShown());
    text.handled = false;
    text.OnMouseWheel(0, -120, 150, 150);
    text.Update();
    EXPECT_EQ(text.PeekPosition(), 0);

    std::string lines;
    for (int i = 0; i < 30; ++i)
        lines += "line\n";
    text.SetText(lines);
    EXPECT_EQ(text.GetRange(), 30 * h1 - 200);
    EXPECT_EQ(text.PeekPosition(), 0);
    text.SetPosition(10);
    text.AppendText("more\nand more");
    EXPECT_EQ(text.GetRange(), 32 * h1 - 200);
    EXPECT_EQ(text.PeekPosition(), text.GetRange());
}

TEST_F(ScrollTextTest, JustifiedLinesEndAtTheRightEdgeAndTheLastIsLeftAligned) {
    // The panel is 300 wide; the text area 286.
    ScrollText text(&ui_, Words(40), 100, 100, 400, 500, 1.0f);
    const auto& lines = text.GetLines();
    ASSERT_GE(lines.size(), 3u);
    const int h = lines[0].height;
    text.Redraw(0);
    CI3DSurface& panel = *text.GetSurface(0);
    const int area = text.GetTextArea().right;
    for (int l = 0; l + 1 < static_cast<int>(lines.size()); ++l) {
        // Short of the edge by at most the integer remainder of the gaps.
        const int count = lines[static_cast<std::size_t>(l) + 1].first - lines[static_cast<std::size_t>(l)].first;
        const int right = RightmostInk(panel, l * h, (l + 1) * h);
        EXPECT_GE(right, area - count - 2) << l;
        EXPECT_LE(right, area + 2) << l;
    }
    const int last = static_cast<int>(lines.size()) - 1;
    EXPECT_LT(RightmostInk(panel, last * h, (last + 1) * h), area - 20);

    // Left-aligned: every line ends short of the edge by a third of a height or more.
    text.SetAlignment(ScrollText::kLeftAligned);
    text.Redraw(0);
    EXPECT_LT(RightmostInk(panel, 0, h), area - 4);
}

TEST_F(ScrollTextTest, ScrolledLinesKeepTheColourThatBeganBeforeThem) {
    // Red from the very start; the wrapped lines have no format token of their own.
    std::string s("\x07" "C\xFF\x00\x00", 5);
    s += Words(200);
    ScrollText text(&ui_, s, 100, 100, 400, 200, 1.0f);
    const int h = text.GetLines()[0].height;
    text.SetPosition(5 * h + h / 2);
    text.Draw3D(nullptr);
    CI3DSurface& panel = *text.GetSurface(0);
    EXPECT_TRUE(HasColour(panel, 0xFF0000, 0, 100));
    EXPECT_FALSE(HasColour(panel, 0xE4D7A7, 0, 100)); // not the default colour
    // Without a code the default colour.
    ScrollText plain(&ui_, "HHHH\nHHHH\nHHHH", 100, 100, 400, 200, 1.0f);
    plain.Redraw(0);
    CI3DSurface& p0 = *plain.GetSurface(0);
    EXPECT_TRUE(HasColour(p0, 0xE4D7A7, 0, h));
}

} // namespace
