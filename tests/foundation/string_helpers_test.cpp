/*
 * Tables of inputs and expected results drive the checks of splitting, joining, character
 * replacement and the test for plain names. The first three split tests and the join test hand
 * over an output that already holds something, so a helper that appends instead of replacing
 * fails. The double-byte test switches the active code page and puts the previous one back at its
 * end, because the splitters' results depend on that setting.
 */
#include "foundation/string_helpers.h"

#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Fields = std::vector<std::string>;

// Each separator ends a field, so the result has one field more than the text has separators: "a,
// b,,c " has three commas and gives four fields, and the empty text gives one empty field. White
// space is trimmed at both ends of a field but kept inside it.
TEST(StringHelpers, SplitFields) {
    struct Case {
        const char* text;
        char separator;
        Fields expected;
    } cases[] = {
        {"a, b,,c ", ',', {"a", "b", "", "c"}},
        {"", ',', {""}},
        {"a,", ',', {"a", ""}},
        {",", ',', {"", ""}},
        {" \t x y \r\n;\v\f", ';', {"x y", ""}},
        {"one", ';', {"one"}},
        {"1|2|3", '|', {"1", "2", "3"}},
    };
    for (const Case& c : cases) {
        Fields out = {"left over"};
        EXPECT_EQ(SplitFields(c.text, out, c.separator), 1);
        EXPECT_EQ(out, c.expected) << '"' << c.text << '"';
    }
}

// A field is dropped only if nothing at all stands between the separators. In "a, ,b" the middle
// field holds a blank, so it stays and is then trimmed to "".
TEST(StringHelpers, SplitFieldsSkipEmpty) {
    struct Case {
        const char* text;
        Fields expected;
    } cases[] = {
        {"a,,b,", {"a", "b"}}, {"a, ,b", {"a", "", "b"}}, {"", {}}, {",,,", {}},
        {",a", {"a"}},         {" a , b ", {"a", "b"}},
    };
    for (const Case& c : cases) {
        Fields out = {"left over"};
        EXPECT_EQ(SplitFieldsSkipEmpty(c.text, out, ','), 1);
        EXPECT_EQ(out, c.expected) << '"' << c.text << '"';
    }
}

// Only blanks part words, so "one\ttwo" stays whole. A quote may open in the middle of a word,
// stays in the result and protects blanks up to the next quote or the end of the text.
TEST(StringHelpers, SplitWords) {
    struct Case {
        const char* text;
        Fields expected;
    } cases[] = {
        {"say  \"hello world\" now", {"say", "\"hello world\"", "now"}},
        {"a\"b c\"d e", {"a\"b c\"d", "e"}},
        {"one\ttwo", {"one\ttwo"}},
        {"", {}},
        {"   ", {}},
        {"  lead and trail  ", {"lead", "and", "trail"}},
        {"\"unclosed quote here", {"\"unclosed quote here"}},
        {"\"\" x", {"\"\"", "x"}},
    };
    for (const Case& c : cases) {
        Fields out = {"left over"};
        EXPECT_EQ(SplitWords(c.text, out), 1);
        EXPECT_EQ(out, c.expected) << '"' << c.text << '"';
    }
}

TEST(StringHelpers, DoubleByteCharactersAreOneUnit) {
    // Simplified Chinese: lead bytes 0x81..0xFE.
    const CodePage previous = GetActiveCodePage();
    // In "a\x81 b c" the first blank is the trail byte of 0x81, so only the second one splits and
    // two words come out.
    SetActiveCodePage(CodePage(936));
    struct Case {
        const char* text;
        Fields expected;
    } cases[] = {
        // The trail bytes 0x20 (blank) and 0x22 (quote) belong to their character.
        {"a\x81 b c", {"a\x81 b", "c"}},
        {"\x82\"x y", {"\x82\"x", "y"}},
        // A lead byte at the very end stands alone.
        {"x \x83", {"x", "\x83"}},
    };
    for (const Case& c : cases) {
        Fields out;
        SplitWords(c.text, out);
        EXPECT_EQ(out, c.expected);
    }
    SetActiveCodePage(CodePage(1252));
    // In a single-byte code page the same bytes are ordinary characters.
    Fields out;
    SplitWords("a\x81 b c", out);
    EXPECT_EQ(out, (Fields{"a\x81", "b", "c"}));
    SetActiveCodePage(previous);
}

// Separators stand only between neighbours: two empty fields give ",", while no fields give "".
TEST(StringHelpers, JoinFields) {
    struct Case {
        Fields fields;
        char separator;
        std::string expected;
    } cases[] = {
        {{"x", "y", "z"}, ';', "x;y;z"},
        {{}, ';', ""},
        {{"only"}, ',', "only"},
        {{"", ""}, ',', ","},
    };
    for (const Case& c : cases) {
        std::string out = "left over";
        EXPECT_EQ(JoinFields(out, c.fields, c.separator), 1);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(StringHelpers, ReplaceChar) {
    std::string s = "a_b_c";
    EXPECT_EQ(ReplaceChar(s, '_', ' '), 1);
    EXPECT_EQ(s, "a b c");
    std::string path = "data\\maps\\one.mpr";
    ReplaceChar(path, '\\', '/');
    EXPECT_EQ(path, "data/maps/one.mpr");
    std::string none = "abc";
    ReplaceChar(none, 'x', 'y');
    EXPECT_EQ(none, "abc");
}

TEST(StringHelpers, PlainNamesStayInsideTheirFolder) {
    using namespace std::string_literals;
    // The name is a std::string with its own length, so the entry with the s suffix keeps its zero
    // byte and the "x" behind it.
    struct Case {
        std::string name;
        bool plain;
    } cases[] = {
        {"stone", true},     {"gz20g", true},      {"stone.v2", true},       {"a b", true},
        {"", false},         {"..", false},        {"x..y", false},          {"a\\b", false},
        {"a/b", false},      {"c:x", false},       {"/etc/passwd", false},   {"tab\tname", false},
        {"nul\0x"s, false},  {"line\n", false},    {"\xe9t\xe9", true},
        {".", false},        {"del\x7f", false},  {".hidden", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPlainName(c.name), c.plain) << c.name;
}
