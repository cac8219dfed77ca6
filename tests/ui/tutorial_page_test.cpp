// The tutorial entries' page reader and the text layout, with entries made by
// the tutorial writer and a line counter the test decides.
#include "ui/screens/tutorial_page.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "writers/tutorial_writer.h"

namespace {

using tutorialwriter::WriteTutorialEntry;

std::string Rect(const TutorialRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Each paragraph wraps into as many lines as its key's last digit says (1
// without one).
int Lines(const TutorialTextItem& item, int /*width*/) {
    const char last = item.textKey.empty() ? '1' : item.textKey.back();
    return last >= '0' && last <= '9' ? last - '0' : 1;
}

TEST(TutorialPageTest, TheOutlineListsThePagesAndSkipsComments) {
    const std::string entry = "## made by hand\n\tmy_title  extra\n#screen\n## not the title\npage_a\n#text\n"
                              "#screen\r\npage_b\r\n#screen\n";
    const TutorialOutline outline = tutorial::ReadOutline(entry);
    EXPECT_EQ(outline.titleKey, "my_title");
    EXPECT_EQ(outline.pageTitleKeys, (std::vector<std::string>{"page_a", "page_b", ""}));
    EXPECT_TRUE(tutorial::ReadOutline("").pageTitleKeys.empty());
    EXPECT_TRUE(tutorial::ReadOutline("title only\n#position 1 2 3").pageTitleKeys.empty());
    // The sample hint.
    const TutorialOutline sample = tutorial::ReadOutline(tutorialwriter::SampleHintEntry());
    EXPECT_EQ(sample.titleKey, "hint_title");
    EXPECT_EQ(sample.pageTitleKeys, (std::vector<std::string>{"hint_page1", "hint_page2", "hint_page3"}));
}

TEST(TutorialPageTest, PositionsGiveTheWindowWithinItsBounds) {
    struct Case {
        std::vector<std::string> lines;
        std::string window;
        bool lineCountGiven;
        int lines_;
    };
    const Case cases[] = {
        {{}, "200,50,600,560", false, 1},
        // Narrower than 300 is widened.
        {{"#position 100 100 250"}, "100,100,400,226", false, 1},
        {{"#position 100 100 700 3"}, "100,100,700,258", true, 3},
        // 40 lines would reach 50 + 750: the window ends 600 below its top.
        {{"#position 0 50 500 40"}, "0,50,500,650", true, 40},
        // A count below one counts as one.
        {{"#position 0 50 500 0"}, "0,50,500,176", true, 1},
        {{"#position 0 50 500 -7"}, "0,50,500,176", true, 1},
        // Huge numbers stay within the limit; the count is bounded anyway.
        {{"#position 0 0 0 99999999999999999999"}, "0,0,300,600", true, 100000},
        // Fewer than three numbers: the default window.
        {{"#position 10 20"}, "200,50,600,560", false, 1},
        {{"#position 10 twenty 30"}, "200,50,600,560", false, 1},
        // A count that is no number is no count.
        {{"#position 10 20 400 many"}, "10,20,400,146", false, 1},
    };
    for (const Case& c : cases) {
        TutorialPage page;
        ASSERT_TRUE(tutorial::ReadPage(WriteTutorialEntry("t", {{"p", c.lines}}), 0, page));
        const std::string what = c.lines.empty() ? "none" : c.lines[0];
        EXPECT_EQ(Rect(page.window), c.window) << what;
        EXPECT_EQ(page.lineCountGiven, c.lineCountGiven) << what;
        EXPECT_EQ(page.lines, c.lines_) << what;
    }
    // A page without "#position" takes the next one, even a later page's.
    TutorialPage first;
    ASSERT_TRUE(tutorial::ReadPage(
        WriteTutorialEntry("t", {{"p1", {"#text", "a"}}, {"p2", {"#position 100 100 500 2"}}}), 0, first));
    EXPECT_EQ(Rect(first.window), "100,100,500,242");
}

TEST(TutorialPageTest, RectanglesAndParagraphsOfOnePage) {
    const std::string entry = WriteTutorialEntry(
        "t", {{"p1",
               {"#rectangle 1 2 3 4", "#rectangle 5 6 7", "#text", "para1", "stray line", "#unknown 1",
                "#text icon_a", "para2", "#text", "", "#text icon_b extra", "## comment", "para3"}},
              {"p2", {"#rectangle 9 9 9 9", "#text", "other"}}});
    TutorialPage page;
    ASSERT_TRUE(tutorial::ReadPage(entry, 0, page));
    EXPECT_EQ(page.titleKey, "p1");
    ASSERT_EQ(page.rectangles.size(), 1u);
    EXPECT_EQ(Rect(page.rectangles[0]), "1,2,3,4");
    ASSERT_EQ(page.items.size(), 3u);
    EXPECT_EQ(page.items[0].textKey, "para1");
    EXPECT_EQ(page.items[0].icon, "");
    EXPECT_EQ(page.items[1].textKey, "para2");
    EXPECT_EQ(page.items[1].icon, "icon_a");
    EXPECT_EQ(page.items[2].textKey, "para3");
    EXPECT_EQ(page.items[2].icon, "icon_b");
    ASSERT_TRUE(tutorial::ReadPage(entry, 1, page));
    EXPECT_EQ(page.titleKey, "p2");
    EXPECT_EQ(page.items.size(), 1u);
    EXPECT_EQ(page.rectangles.size(), 1u);
    EXPECT_FALSE(tutorial::ReadPage(entry, 2, page));
    EXPECT_FALSE(tutorial::ReadPage(entry, -1, page));
}

TEST(TutorialPageTest, TheLayoutPlacesIconsInTheirCellsAndTheTextDecidesTheHeight) {
    // Without a line count the window is 110 plus the paragraphs' heights.
    std::vector<std::string> lines = {"#text", "plain2", "#text pic", "short1", "#text pic", "long6"};
    TutorialPage page;
    ASSERT_TRUE(tutorial::ReadPage(WriteTutorialEntry("t", {{"p", lines}}), 0, page));
    TutorialLayout layout = tutorial::LayOut(page, Lines);
    ASSERT_EQ(layout.items.size(), 3u);
    EXPECT_EQ(Rect(layout.items[0].text), "15,0,370,16");
    EXPECT_EQ(layout.items[0].cell, -1);
    EXPECT_EQ(layout.items[0].height, 32);
    // An icon paragraph of one line takes 80, of six lines 96.
    EXPECT_EQ(Rect(layout.items[1].text), "90,32,370,48");
    EXPECT_EQ(layout.items[1].cell, 0);
    EXPECT_EQ(layout.items[1].height, 80);
    EXPECT_EQ(layout.items[2].cell, 1);
    EXPECT_EQ(layout.items[2].height, 96);
    EXPECT_EQ(layout.bottom, 50 + 110 + 32 + 80 + 96);

    // The 17th icon is not shown and its paragraph starts at 15; icons show
    // with a line count as well, and the count keeps the window's bottom.
    lines = {"#position 0 0 400 5"};
    for (int i = 0; i < 17; ++i) {
        lines.push_back("#text pic");
        lines.push_back("k1");
    }
    ASSERT_TRUE(tutorial::ReadPage(WriteTutorialEntry("t", {{"p", lines}}), 0, page));
    layout = tutorial::LayOut(page, Lines);
    ASSERT_EQ(layout.items.size(), 17u);
    EXPECT_EQ(layout.items[15].cell, 15);
    EXPECT_EQ(layout.items[16].cell, -1);
    EXPECT_EQ(layout.items[16].text.left, 15);
    EXPECT_EQ(layout.items[16].height, 16);
    EXPECT_EQ(layout.bottom, 0 + 16 * 5 + 110);

    // Without a count, text taller than the bound ends 600 below the top.
    lines.erase(lines.begin());
    ASSERT_TRUE(tutorial::ReadPage(WriteTutorialEntry("t", {{"p", lines}}), 0, page));
    layout = tutorial::LayOut(page, Lines);
    EXPECT_EQ(layout.bottom, 50 + 600);
}

TEST(TutorialPageTest, RecordTextEndsAtTheFirstHashAndDropsLineEnds) {
    const std::pair<std::string, std::string> cases[] = {
        {"Hello there\r\n", "Hello there"},
        {"Two\nlines\r\n#record end", "Two\nlines"},
        {"#", ""},
        {"", ""},
        {"no end", "no end"},
    };
    for (const auto& [entry, text] : cases)
        EXPECT_EQ(tutorial::RecordText(entry), text) << entry;
}

} // namespace
