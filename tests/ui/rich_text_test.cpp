/*
 * Checks RTF text at three stages: parsed into paragraphs and styled runs, broken into lines at a
 * given width, and drawn and scrolled in a panel whose pixels are read back. The reader and layout
 * tests work on a plain document and need no panel. The panel tests share a fixture with a
 * hand-set clock: a test sets the time, calls Blit, and then looks at the scroll position or the
 * pixels. Scroll positions are in twips and pixel rows in pixels, 15 twips to a pixel, so many
 * expected values are a pixel size times 15.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/resource_pack.h"
#include "panel_fixture.h"
#include "ui/rich_text_surface.h"
#include "ui/rtf_reader.h"
#include "writers/res_writer.h"
#include "writers/sample_controls.h"

namespace {

using paneltest::PanelTest;

// Registered while statics are initialised, so the environment is in place before the tests run.
// GoogleTest owns and deletes the object; the pointer is kept only because a namespace-scope call
// needs something to initialise.
[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new HeadlessDisplayEnvironment);

const platform::SurfacePixelFormat k32 = platform::FormatX888();

// Hands the string's bytes to the reader with their length, so nothing depends on a terminating
// zero. The reader gets a local error string in each call, which lets callers that don't care
// about the message leave the argument out.
bool Read(const std::string& text, rtf::Document& doc, std::string* error = nullptr) {
    std::string e;
    const bool ok = rtf::ReadRtf(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), doc, e);
    if (error)
        *error = e;
    return ok;
}

// The document's text with "|" between paragraphs.
std::string Text(const rtf::Document& doc) {
    // A bar is added only once there is text before it, so an empty first paragraph leaves no
    // mark. An empty last paragraph would show as a trailing bar, which is how the cases prove
    // that a closing \par opens no new paragraph.
    std::string s;
    for (const rtf::Paragraph& p : doc.paragraphs) {
        if (!s.empty())
            s += "|";
        for (const rtf::Run& r : p.runs)
            s += r.text;
    }
    return s;
}

TEST(RtfReaderTest, TextEscapesAndSkippedGroupsReadAsTheControlWouldShowThem) {
    struct Case {
        std::string rtf;
        std::string text;
        int characters;
    };
    const Case cases[] = {
        {"{\\rtf1 Hello\\par World}", "Hello|World", 11},
        {"{\\rtf1 Hello\\par World\\par}", "Hello|World", 12},
        {"{\\rtf1 a\\{b\\}c\\\\d\\'e9\\'4A}", "a{b}c\\d\xE9J", 9},
        // Characters of the code page (1252 here) replace their fallback;
        // others show it; a fallback never runs past its group's end.
        {"{\\rtf1 x\\u65?y\\u8364?z}", "xAy\x80z", 5},
        {"{\\rtf1 \\u233\\'e9\\u8220\"q\\u8221\"}", "\xE9\x93q\x94", 4},
        {"{\\rtf1 \\u322 l\\u-1?\\u7 ?}", "l??", 3},
        {"{\\rtf1 a{\\u8212}x}", "a\x97x", 3},
        {"{\\rtf1\\uc2 {\\u233 e}xy}", "\xE9xy", 3},
        {"{\\rtf1\\uc2 x\\u66ab\\u-4000\\'80\\'81z}", "xB\x80\x81z", 5},
        {"{\\rtf1 {\\*\\foo hidden}{\\info {\\title T}}{\\stylesheet{\\s0 Normal;}}shown}", "shown", 5},
        {"{\\rtf1 \\zzz a\\unknownword12 b\\-c}", "abc", 3},
        {"{\\rtf1 one\\line two\\tab three}", "one\ntwo\tthree", 13},
        {"{\\rtf1 a\r\nb\\\nc}", "ab|c", 4},
        {"{\\rtf1 {\\pict\\bin3 {{{}x}", "x", 1},
        {"{\\rtf1 a}trailing", "a", 1},
        {"{\\rtf1 unclosed {group", "unclosed group", 14},
    };
    for (const Case& c : cases) {
        rtf::Document doc;
        // A refused case ends the whole test, because the document would have nothing worth
        // comparing.
        ASSERT_TRUE(Read(c.rtf, doc)) << c.rtf;
        EXPECT_EQ(Text(doc), c.text) << c.rtf;
        EXPECT_EQ(doc.CharacterCount(), c.characters) << c.rtf;
    }
}

TEST(RtfReaderTest, CharacterAndParagraphFormatsFollowTheGroups) {
    rtf::Document doc;
    // The colour table starts with an empty entry, so \cf1 is red and \cf2 is blue. \deff1 makes
    // the swiss font the default, which is what the text has before any \f word and again after
    // \plain. Font 3 names no family class and has both "Sans" and "Serif" in its name; it must
    // come out as sans.
    ASSERT_TRUE(Read("{\\rtf1\\deff1{\\fonttbl{\\f0\\froman Times;}{\\f1\\fswiss Arial;}{\\f2\\fmodern Courier "
                     "New;}{\\f3\\fnil Fancy Sans Serif;}}"
                     "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                     "d\\f0 r\\f2 m\\f3 n\\f9 x{\\b b\\i i}\\ul u\\ulnone\\cf1 R\\cf2 B\\cf7 K\\fs40 F\\plain P"
                     "\\par\\qc c\\par\\qr r\\par\\qj j\\par\\pard l\\par}",
                     doc));
    // The \par after "l" ends the fifth paragraph without starting a sixth.
    ASSERT_EQ(doc.paragraphs.size(), 5u);
    const std::vector<rtf::Run>& runs = doc.paragraphs[0].runs;
    struct Expect {
        std::string text, family;
        bool bold, italic, underline;
        std::uint32_t colour;
        int halfPoints;
    };
    const Expect expected[] = {
        {"d", "DejaVu Sans", false, false, false, 0xFF000000u, 24},
        {"r", "DejaVu Serif", false, false, false, 0xFF000000u, 24},
        {"m", "DejaVu Sans Mono", false, false, false, 0xFF000000u, 24},
        {"n", "DejaVu Sans", false, false, false, 0xFF000000u, 24},
        {"x", "DejaVu Serif", false, false, false, 0xFF000000u, 24}, // an unknown number
        {"b", "DejaVu Serif", true, false, false, 0xFF000000u, 24},
        {"i", "DejaVu Serif", true, true, false, 0xFF000000u, 24},
        {"u", "DejaVu Serif", false, false, true, 0xFF000000u, 24}, // the group ended bold and italic
        {"R", "DejaVu Serif", false, false, false, 0xFFFF0000u, 24},
        {"B", "DejaVu Serif", false, false, false, 0xFF0000FFu, 24},
        {"K", "DejaVu Serif", false, false, false, 0xFF000000u, 24}, // outside the table
        {"F", "DejaVu Serif", false, false, false, 0xFF000000u, 40},
        {"P", "DejaVu Sans", false, false, false, 0xFF000000u, 24}, // plain: the default font
    };
    // Must be fatal: the loop below indexes the expected table by run, and an extra run would read
    // past its end.
    ASSERT_EQ(runs.size(), std::size(expected));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Expect& e = expected[i];
        EXPECT_EQ(runs[i].text, e.text);
        EXPECT_EQ(runs[i].style.family, e.family) << e.text;
        EXPECT_EQ(runs[i].style.bold, e.bold) << e.text;
        EXPECT_EQ(runs[i].style.italic, e.italic) << e.text;
        EXPECT_EQ(runs[i].style.underline, e.underline) << e.text;
        EXPECT_EQ(runs[i].style.colour, e.colour) << e.text;
        EXPECT_EQ(runs[i].style.halfPoints, e.halfPoints) << e.text;
    }
    EXPECT_EQ(doc.paragraphs[0].alignment, rtf::kLeft);
    EXPECT_EQ(doc.paragraphs[1].alignment, rtf::kCentre);
    EXPECT_EQ(doc.paragraphs[2].alignment, rtf::kRight);
    EXPECT_EQ(doc.paragraphs[3].alignment, rtf::kJustify);
    // \pard puts the alignment back to left; without it the paragraph would inherit \qj from the
    // one before.
    EXPECT_EQ(doc.paragraphs[4].alignment, rtf::kLeft);
}

TEST(RtfReaderTest, DamagedDocumentsAreRefusedAndSizesClamped) {
    // The opening brace of the document counts as a level: 1 + 63 makes 64 nested groups, the
    // deepest accepted, and 1 + 64 makes 65, which is refused.
    const std::string deep64 = "{\\rtf1 " + std::string(63, '{') + "x" + std::string(64, '}');
    const std::string deep65 = "{\\rtf1 " + std::string(64, '{') + "x" + std::string(65, '}');
    struct Case {
        std::string rtf;
        bool ok;
    };
    // \bin5 asks for five bytes where only the four of "abc}" are left, so the document is
    // refused, whereas \bin4 finds its four and the groups then close normally. The twenty-digit
    // length does not fit in 64 bits and must not wrap round to a small one.
    const Case cases[] = {
        {deep64, true},
        {deep65, false},
        {"{\\rtf1 {\\pict\\bin5 abc}", false},
        {"{\\rtf1 {\\pict\\bin-1 abc}", false},
        {"{\\rtf1 {\\pict\\bin99999999999999999999 a}", false},
        {"{\\rtf1 {\\pict\\bin4 abcd}}", true},
        {"plain text", false},
        {"", false},
        {"{\\rt", false},
    };
    for (const Case& c : cases) {
        rtf::Document doc;
        doc.paragraphs.resize(3); // left as it was on refusal
        std::string error;
        EXPECT_EQ(Read(c.rtf, doc, &error), c.ok) << c.rtf.substr(0, 40);
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(doc.paragraphs.size(), 3u);
        }
    }
    struct Size {
        std::string word;
        int halfPoints;
    };
    // Sizes are held between 2 and 400 half points, that is 1 to 200 points. An odd value within
    // the range, such as 7, is kept as it is.
    const Size sizes[] = {{"\\fs0", 2}, {"\\fs-40", 2}, {"\\fs99999999999", 400}, {"\\fs401", 400}, {"\\fs7", 7}};
    for (const Size& s : sizes) {
        rtf::Document doc;
        ASSERT_TRUE(Read("{\\rtf1 " + s.word + " x}", doc));
        ASSERT_EQ(doc.paragraphs.size(), 1u);
        EXPECT_EQ(doc.paragraphs[0].runs[0].style.halfPoints, s.halfPoints) << s.word;
    }
}

TEST(RtfLayoutTest, LinesWrapAtTheWidthAndCountOneCharacterPerParagraph) {
    rtf::Document doc;
    ASSERT_TRUE(Read("{\\rtf1 aaa bbb ccc ddd eee fff\\par\\par x\\line y}", doc));
    rtf::Layout layout;
    layout.Build(doc, 60);
    const auto& lines = layout.GetLines();
    // Three lines belong to the last two paragraphs, so at least five in total means that the
    // first paragraph did wrap.
    ASSERT_GE(lines.size(), 5u);
    // The last three lines: the empty paragraph, x and y.
    const std::size_t n = lines.size();
    EXPECT_EQ(lines[n - 3].firstChar, 24); // 23 characters and a break before it
    EXPECT_EQ(lines[n - 2].firstChar, 25);
    EXPECT_EQ(lines[n - 1].firstChar, 27);
    EXPECT_EQ(layout.GetCharacterCount(), 28);
    // Lines are stacked without gaps: the top of each is the sum of the heights before it.
    int top = 0;
    for (const auto& line : lines) {
        EXPECT_EQ(line.top, top);
        EXPECT_GT(line.height, 0);
        top += line.height;
        // A fragment must end within the width of 60 unless it is alone on its line. The
        // comparison yields 1 in that case and adds the fragment's own width as slack, since a
        // word wider than the line has nowhere to break.
        for (const auto& f : line.fragments)
            EXPECT_LE(f.x + f.width, 60 + f.width * (line.fragments.size() == 1));
    }
    // All fit in a tall area; in a short one the first line that does not.
    EXPECT_EQ(layout.Render(nullptr, 0, 10000), 28);
    // The result is the index of the first character that did not fit, so an area exactly one line
    // high gives the start of the second line.
    EXPECT_EQ(layout.Render(nullptr, 0, lines[0].height), lines[1].firstChar);
    // With 10 as the second argument not even the first line fits into that height, so the result
    // is character 0.
    EXPECT_EQ(layout.Render(nullptr, 10, lines[0].height), 0);
    // Nothing wider than nothing still lays out, one word a line.
    layout.Build(doc, 0);
    // Six words, the empty paragraph, x and y make nine lines.
    EXPECT_GE(layout.GetLines().size(), 9u);
}

// Time stands still until a test sets it, so scroll distances can be computed exactly instead of
// waited for.
class FakeClock : public IClientTimeSource {
public:
    float GetClientTime() override { return now; }
    float now = 0.0f;
};

class RichTextTest : public PanelTest {
protected:
    void SetUp() override { Open(800, 600, &k32); }
    // A failed ASSERT returns from this helper only; the calling test carries on with whatever the
    // panel held before.
    static void Load(CRichTextSurface& panel, const std::string& rtf) {
        ASSERT_TRUE(panel.StreamIn(reinterpret_cast<const std::uint8_t*>(rtf.data()), rtf.size()));
    }
    // Pixels that are not the key colour, and their columns' extent, in rows [top, bottom).
    struct Ink {
        // The extents start out of range on the far side, so the first inked pixel sets all four.
        // A blank panel leaves them that way, so check the count before trusting them. Right and
        // bottom are the last inked column and row themselves.
        int count = 0, left = 100000, right = -1, top = 100000, bottom = -1;
        int exact = 0; // pixels of exactly `rgb`
    };
    // The default colour has a bit above the 24 that are compared, so it matches no pixel and
    // `exact` stays 0 for callers that pass none.
    static Ink InkOf(CRichTextSurface& panel, std::uint32_t rgb = 0x1000000) {
        Ink ink;
        for (int y = 0; y < panel.GetHeight(); ++y)
            for (int x = 0; x < panel.GetWidth(); ++x) {
                const std::uint32_t c = panel.GetPixel(x, y) & 0xFFFFFF;
                if (c == 0xFFFFFF)
                    continue;
                ++ink.count;
                ink.exact += c == rgb;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        return ink;
    }
    FakeClock clock_;
};

TEST_F(RichTextTest, BoldColouredAndCentredLinesAreDrawnAtTheirScroll) {
    CRichTextSurface panel(&ui_, platform::PixelRect{100, 100, 400, 200}, &clock_);
    EXPECT_EQ(panel.keyColour, 0xFFFFFFu);
    // The rectangle holds edges, not a size: 400 - 100 = 300 pixels wide and 200 - 100 = 100 high,
    // times 15 twips.
    EXPECT_EQ(panel.WidthTwips(), 4500);
    EXPECT_EQ(panel.HeightTwips(), 1500);
    Load(panel, "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\qc\\cf1\\fs40 HHHH\\par}");
    const Ink centred = InkOf(panel, 0xFF0000);
    ASSERT_GT(centred.count, 0);
    EXPECT_GT(centred.exact, 10); // red
    // Column 299 is the last one, so this compares the left margin with the right and allows 3
    // pixels of difference.
    EXPECT_LE(std::abs(centred.left - (299 - centred.right)), 3) << centred.left << " " << centred.right;
    EXPECT_LT(centred.top, 10);

    Load(panel, "{\\rtf1\\fs40 HHHH\\par}");
    const Ink plain = InkOf(panel);
    EXPECT_LT(plain.left, 5); // left-aligned
    Load(panel, "{\\rtf1\\b\\fs40 HHHH\\par}");
    EXPECT_GT(InkOf(panel).count, plain.count + plain.count / 8); // bold is heavier

    // Started from below (scroll -h): nothing shows; one line later it enters at the bottom.
    Load(panel, "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\qc\\cf1\\fs40 HHHH\\par}");
    // Starting from below puts the scroll at minus the panel's height, so the top of the text lies
    // just under the bottom edge.
    panel.StartScroll(15.0f, true);
    EXPECT_EQ(panel.GetScroll(), -1500);
    panel.Render();
    EXPECT_EQ(InkOf(panel).count, 0);
    const int lineTwips = panel.GetLayout().GetLines()[0].height * 15;
    clock_.now = static_cast<float>(lineTwips) / 15.0f;
    panel.Blit();
    EXPECT_EQ(panel.GetScroll(), lineTwips - 1500);
    const Ink entered = InkOf(panel, 0xFF0000);
    EXPECT_GT(entered.exact, 10);
    EXPECT_GE(entered.top, 100 - panel.GetLayout().GetLines()[0].height);
    // Loading again shows the text from its top.
    panel.StartScroll(0.0f, false);
    clock_.now = 0.0f;
    Load(panel, "{\\rtf1\\fs40 HHHH\\par}");
    EXPECT_GT(InkOf(panel).count, 0);
}

TEST_F(RichTextTest, APageStopsOnceItsEndHasScrolledOut) {
    CRichTextSurface panel(&ui_, platform::PixelRect{100, 100, 400, 200}, &clock_);
    std::string rtf = "{\\rtf1 ";
    for (int i = 0; i < 30; ++i)
        rtf += "line\\par ";
    rtf += "}";
    Load(panel, rtf);
    const int textTwips = panel.GetLayout().GetHeight() * 15;
    panel.StartScroll(100.0f, true);
    int stoppedAt = 0;
    int endSeenAt = 0;
    // Each step is one time unit, or 100 twips. The panel reports that it has stopped by setting
    // its speed to 0; the step limit keeps a page that never stops from hanging the test.
    for (int step = 1; step < 1000 && panel.GetSpeed() != 0.0f; ++step) {
        const int before = panel.GetScroll();
        clock_.now = static_cast<float>(step);
        panel.Blit();
        // Only the first sighting is kept, because the stopping point is measured from it.
        if (endSeenAt == 0 && panel.IsEndSeen())
            endSeenAt = panel.GetScroll();
        if (panel.GetSpeed() == 0.0f) {
            stoppedAt = panel.GetScroll();
            EXPECT_LE(before, endSeenAt + 1500 + 1000);
        }
    }
    // The whole text first fits when its end is 1000 twips below the panel's bottom at most.
    EXPECT_GE(endSeenAt, textTwips - 2500 - 15);
    // The end may be noticed up to one step of 100 twips late, and 15 twips allow for a pixel of
    // rounding.
    EXPECT_LE(endSeenAt, textTwips - 2500 + 100 + 15);
    // The page runs on for the panel's 1500 twips plus 1000 and stops at the first step beyond
    // that, so at most 100 further.
    EXPECT_GT(stoppedAt, endSeenAt + 2500);
    EXPECT_LE(stoppedAt, endSeenAt + 2600);
    EXPECT_EQ(panel.GetEndScroll(), 0);

    // A short page started from below fits at once and stops after panel height plus 1000 twips.
    Load(panel, "{\\rtf1 short\\par}");
    // Set back before the start, so that step 1 comes one time unit after it.
    clock_.now = 0.0f;
    panel.StartScroll(100.0f, true);
    int last = 0;
    for (int step = 1; step < 1000 && panel.GetSpeed() != 0.0f; ++step) {
        clock_.now = static_cast<float>(step);
        panel.Blit();
        // The first step goes from -1500 to -1400, where the end is seen. 1100 is exactly 2500
        // further and not yet beyond, so the stop comes at 1200, on step 27.
        last = panel.GetScroll();
    }
    // It first fits at the first render, 100 twips up: it stops at the first step beyond that plus 2500.
    EXPECT_EQ(last, -1400 + 2600);

    // Speed 0 neither moves nor stops.
    panel.StartScroll(0.0f, false);
    clock_.now = 5000.0f;
    panel.Blit();
    EXPECT_EQ(panel.GetScroll(), 0);
}

TEST_F(RichTextTest, WildTimesAndSpeedsKeepTheScrollInRange) {
    CRichTextSurface panel(&ui_, platform::PixelRect{100, 100, 400, 200}, &clock_);
    Load(panel, "{\\rtf1 a\\par}");
    struct Case {
        float speed, now;
    };
    // 1e30 times 1e30 is too large for a float, and 3e38 fits a float but no int. Converting such
    // a value to int is undefined in C++, so the distance has to be limited before it becomes a
    // scroll position.
    const Case cases[] = {{1.0e30f, 1.0e30f}, {-1.0e30f, 1.0e30f}, {1.0f, 3.0e38f}};
    for (const Case& c : cases) {
        clock_.now = 0.0f;
        panel.StartScroll(c.speed, false);
        clock_.now = c.now;
        panel.Blit();
        // The value is widened to double first, because the absolute value of the lowest int does
        // not fit in an int.
        EXPECT_LE(std::abs(static_cast<double>(panel.GetScroll())), 1.0e9) << c.speed;
    }
}

TEST_F(RichTextTest, PagesLoadFromThePackAndAMissingOneKeepsTheText) {
    reswriter::ResPackWriter writer;
    writer.Add("page1.rtf", writers::SampleCreditsPage(1));
    writer.Add("page2.rtf", writers::SampleCreditsPage(2));
    // 101 nested groups, well past the 64 that the reader accepts.
    writer.Add("bad.rtf", std::string("{\\rtf1 ") + std::string(100, '{'));
    // Declared before the pack, so the bytes outlive the pack attached to them.
    std::vector<std::uint8_t> image = writer.Build();
    CMappedResource pack;
    ASSERT_EQ(pack.TryAttach(image.data(), image.size()), 1);
    CRichTextSurface panel(&ui_, platform::PixelRect{100, 100, 400, 400}, &clock_);
    ASSERT_TRUE(panel.LoadRtf(pack, "page1.rtf"));
    const int length = panel.GetTextLength();
    EXPECT_GT(length, 50);
    EXPECT_GT(InkOf(panel).count, 0);
    EXPECT_FALSE(panel.LoadRtf(pack, "missing.rtf"));
    EXPECT_EQ(panel.GetTextLength(), length);
    EXPECT_TRUE(panel.LoadRtf(pack, "bad.rtf")); // found, but refused: the old text stays
    EXPECT_EQ(panel.GetTextLength(), length);
    ASSERT_TRUE(panel.LoadRtf(pack, "page2.rtf"));
    // Relies on the two sample pages having different text lengths.
    EXPECT_NE(panel.GetTextLength(), length);
}

} // namespace
