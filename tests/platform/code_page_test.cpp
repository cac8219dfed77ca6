/*
 * Checks how code pages are picked from language names, how double-byte characters are recognised
 * and stepped over, and how text is converted to UTF-8 or lower case. The literals hold raw bytes
 * of the page under test, not UTF-8. The last test changes the shared active page and puts the
 * default back, because it expects 1252 when it starts.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, LanguageNamesGiveTheirAnsiCodePages) {
    struct Case {
        const char* name;
        unsigned page;
    } cases[] = {{"english", 1252},
                 {"English", 1252},
                 {"russian", 1251},
                 {"polish", 1250},
                 {"japanese", 932},
                 {"korean", 949},
                 {"chinese", 936},
                 {"greek", 1253},
                 {"klingon", 1252},
                 {"", 1252},
                 {"Russian_Russia.1251", 1251},
                 {"x.932", 932}};
    // Digits after a dot decide by themselves: "x.932" gives 932 though x is no language. A name
    // that is not known, such as klingon, falls back to 1252.
    for (const Case& c : cases)
        EXPECT_EQ(CodePage::ForLanguage(c.name).GetNumber(), c.page) << c.name;
}

TEST(CodePage, LeadBytesOnlyInDoubleByteCodePages) {
    CodePage western(1252), japanese(932), chinese(936);
    EXPECT_FALSE(western.IsLeadByte(0x81));
    EXPECT_TRUE(japanese.IsLeadByte(0x81));
    // Page 932 has a gap between its two lead byte ranges, and 0xA0 lies in it; in 936 the same
    // byte is a lead byte.
    EXPECT_FALSE(japanese.IsLeadByte(0xA0));
    EXPECT_TRUE(japanese.IsLeadByte(0xE0));
    EXPECT_TRUE(chinese.IsLeadByte(0xA0));
    EXPECT_FALSE(chinese.IsLeadByte('A'));
}

TEST(CodePage, CharLengthNeverStepsPastTheEnd) {
    CodePage japanese(932);
    // The literal is split because a hex escape would take the following letter a as another
    // digit.
    const char text[] = "\x82\xA0"
                        "a\x82";
    EXPECT_EQ(japanese.CharLength(text, text + 4), 2u);
    EXPECT_EQ(japanese.CharLength(text + 2, text + 4), 1u);
    // The lead byte is the last byte, so its length is 1 and not 2.
    EXPECT_EQ(japanese.CharLength(text + 3, text + 4), 1u);
    EXPECT_EQ(japanese.CharLength(text + 4, text + 4), 0u);
}

TEST(CodePage, ConvertsToUtf8) {
    EXPECT_EQ(CodePage(1252).ToUtf8("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(CodePage(1251).ToUtf8("\xC4\xE0"), "\xD0\x94\xD0\xB0");
    EXPECT_EQ(CodePage(932).ToUtf8("\x82\xA0"), "\xE3\x81\x82");
    // A lead byte cut off at the end becomes '?'.
    EXPECT_EQ(CodePage(932).ToUtf8("a\x82"), "a?");
}

TEST(CodePage, LowerCaseFollowsTheCodePagesLetters) {
    EXPECT_EQ(CodePage(1252).ToLower("Long Sword \xC9"
                                     "P\xC9"
                                     "E \xD7"),
              "long sword \xE9"
              "p\xE9"
              "e \xD7");
    // The last letter moves by 0x10, from 0xA8 to 0xB8, while the other capitals move by 0x20.
    EXPECT_EQ(CodePage(1251).ToLower("\xC4\xEB\xE8\xED\xED\xFB\xE9 \xCC\xE5\xF7 \xA8"),
              "\xE4\xEB\xE8\xED\xED\xFB\xE9 \xEC\xE5\xF7 \xB8");
    EXPECT_EQ(CodePage(1250).ToLower("\xA3\xD3"
                                     "D\xAF"),
              "\xB3\xF3"
              "d\xBF");
    // The trail byte 'A' of a double-byte character stays; the single 'B' folds.
    EXPECT_EQ(CodePage(932).ToLower("\x82"
                                    "AB"),
              "\x82"
              "Ab");
}

TEST(CodePage, ActivePageIsWhatWasLastSet) {
    EXPECT_EQ(GetActiveCodePage().GetNumber(), 1252u);
    SetActiveCodePage(CodePage(932));
    EXPECT_EQ(GetActiveCodePage().GetNumber(), 932u);
    SetActiveCodePage(CodePage());
}

} // namespace
