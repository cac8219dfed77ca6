// The credits' page list as "credits.scr" gives it: markers, durations
// brought within 1 .. 65535 ticks, line ends and lines too short for a page.
#include "ui/screens/credits_script.h"

#include <gtest/gtest.h>

#include "writers/credits_writer.h"

namespace {

using creditswriter::CreditLine;

std::vector<CreditEntry> Read(const std::string& text) {
    return ReadCreditsScript(text.data(), text.size());
}

TEST(CreditsScript, EntriesFollowTheLinesWithTheirMarkersPagesAndTitles) {
    for (const char* lineEnd : {"\n", "\r\n"}) {
        SCOPED_TRACE(lineEnd[0] == '\r' ? "CR LF" : "LF");
        const std::vector<CreditEntry> entries = Read(creditswriter::WriteCreditsScript(
            {{false, "91", "team", ""}, {true, "200", "thanks", "Thanks"}, {false, "12.5", "last", "End"}},
            lineEnd));
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_FALSE(entries[0].scroll);
        EXPECT_EQ(entries[0].duration, 91.0f);
        EXPECT_EQ(entries[0].page, "team");
        EXPECT_EQ(entries[0].title, "");
        EXPECT_TRUE(entries[1].scroll);
        EXPECT_EQ(entries[1].duration, 200.0f);
        EXPECT_EQ(entries[1].page, "thanks");
        // No "\r" is left on the last word of a line.
        EXPECT_EQ(entries[1].title, "Thanks");
        EXPECT_EQ(entries[2].duration, 12.5f);
        EXPECT_EQ(entries[2].title, "End");
    }
}

TEST(CreditsScript, TheScrollMarkerIgnoresLetterCaseAndAnyOtherWordIsATimedPage) {
    const std::vector<CreditEntry> entries =
        Read("#SCROLL 10 a\n#Scroll 10 b\n#scrolling 10 c\nscroll 10 d\n#page 10 e\n");
    ASSERT_EQ(entries.size(), 5u);
    const bool scroll[] = {true, true, false, false, false};
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].scroll, scroll[i]) << i;
}

TEST(CreditsScript, DurationsAreBroughtWithinOneTo65535Ticks) {
    struct Case {
        const char* duration;
        float expected;
    };
    // A scrolling page's speed divides by its duration: 0, a negative
    // number, "nan" or "inf" would give no speed or an endless one.
    const Case cases[] = {{"0", 1.0f},        {"-5", 1.0f},        {"nan", 1.0f},       {"-nan", 1.0f},
                          {"1e30", 65535.0f}, {"inf", 65535.0f},   {"-inf", 1.0f},      {"words", 1.0f},
                          {"0.5", 1.0f},      {"65535", 65535.0f}, {"65536", 65535.0f}, {"91", 91.0f},
                          {"1", 1.0f},        {"300.25", 300.25f}};
    for (const Case& c : cases) {
        const std::vector<CreditEntry> entries =
            Read(creditswriter::WriteCreditsScript({{true, c.duration, "page", ""}}));
        ASSERT_EQ(entries.size(), 1u) << c.duration;
        EXPECT_EQ(entries[0].duration, c.expected) << c.duration;
    }
}

TEST(CreditsScript, LinesWithoutAPageNameAddNothing) {
    struct Case {
        std::string text;
        std::vector<std::string> pages;
    };
    const Case cases[] = {
        {"", {}},
        {"\n\n\r\n", {}},
        {"#page\n#page 10\n#page 10 \n", {}},
        // Runs of blanks separate words like one blank.
        {"#page  10   spaced  Title\n", {"spaced"}},
        {"#page 10 first\n#page 20\n#page 30 third", {"first", "third"}},
        {"#page 10 a\r", {"a"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> pages;
        for (const CreditEntry& e : Read(c.text))
            pages.push_back(e.page);
        EXPECT_EQ(pages, c.pages) << c.text;
    }
    EXPECT_TRUE(ReadCreditsScript(nullptr, 10).empty());
}

} // namespace
