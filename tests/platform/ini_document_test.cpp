/*
 * Checks lookup, quote removal and in-place editing of INI text, all from strings in memory.
 */
#include "platform/ini_document.h"

#include <gtest/gtest.h>

namespace {

TEST(IniDocument, FirstSectionAndFirstKeyWinWithoutLetterCase) {
    IniDocument doc;
    doc.Parse("k=outside\n[S]\nk = 1\nK = 2\n;k=3\n[s]\nk=4\n");
    EXPECT_EQ(doc.GetValue("s", "K"), "1");
    EXPECT_FALSE(doc.GetValue("T", "k"));
    EXPECT_FALSE(doc.GetValue("S", "z"));
    EXPECT_EQ(doc.GetSectionLines("S"), (std::vector<std::string>{"k = 1", "K = 2"}));
}

TEST(IniDocument, QuotesAroundValuesAreRemovedOnce) {
    IniDocument doc;
    // Only one matching outer pair is removed: the four quotes of d leave two, and c has no
    // closing quote to match.
    doc.Parse("[S]\na=\"x y\"\nb='q'\nc=\"unbalanced\nd=\"\"\"\"\n");
    EXPECT_EQ(doc.GetValue("S", "a"), "x y");
    EXPECT_EQ(doc.GetValue("S", "b"), "q");
    EXPECT_EQ(doc.GetValue("S", "c"), "\"unbalanced");
    EXPECT_EQ(doc.GetValue("S", "d"), "\"\"");
}

TEST(IniDocument, SetValueKeepsEveryOtherLine) {
    IniDocument doc;
    doc.Parse("; top\n[S]\na=1\n; note\n\n[T]\nb=2\n");
    doc.SetValue("s", "A", "9");
    // A new key goes after the last non-blank line of its section, so c lands before the empty
    // line above [T].
    doc.SetValue("S", "c", "3");
    doc.SetValue("U", "d", "4");
    EXPECT_EQ(doc.Serialize(), "; top\n[S]\nA=9\n; note\nc=3\n\n[T]\nb=2\n[U]\nd=4\n");
}

} // namespace
