/*
 * Checks how script text becomes tokens: the macro pass rewrites the text first, then the
 * tokenizer cuts the result and gives each token a line and an id. Most tests go through Lex,
 * which runs both stages in that order, or through Texts, which drops the line numbers. The rest
 * call RunMacroPass, AddMacro, ExpandMacros, TokenizeText or ClassifyToken directly, to look at
 * one stage without the other. Failures are read from an SSCError holding a code, a line and a
 * text.
 */
#include "script/script_lexer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/keyword_table.h"

namespace {

// The defaulted equality compares text and line together, so whole token vectors can be compared
// in one EXPECT_EQ.
struct Tok {
    std::string text;
    int line;
    bool operator==(const Tok&) const = default;
};

// GoogleTest picks this operator up to print tokens in a failed comparison, for example {Sleep,3}.
std::ostream& operator<<(std::ostream& os, const Tok& t) {
    return os << '{' << t.text << ',' << t.line << '}';
}

// The tokens of a text after both stages, or the error.
std::vector<Tok> Lex(std::string text, SSCError* errorOut = nullptr) {
    // The text is taken by value because the macro pass rewrites it in place. The && keeps the
    // tokenizer from running after a failed macro pass, so the error still describes the first
    // stage that failed.
    SSCError error;
    SSCTokenList list;
    std::vector<Tok> out;
    bool ok = RunMacroPass(text, error) && TokenizeText(text, list, error);
    if (errorOut)
        *errorOut = error;
    // A failure comes back as one token whose line is the error code, so an unclosed comment gives
    // {<error>,1}. A test that expects tokens then fails visibly instead of seeing an empty list.
    if (!ok)
        return {{"<error>", error.code}};
    for (std::size_t i = 0; i < list.Size(); ++i)
        out.push_back({std::string(list.At(i).text), list.At(i).line});
    return out;
}

// Lexing errors are not lost here: they show up as the single text "<error>".
std::vector<std::string> Texts(const std::string& text) {
    std::vector<std::string> out;
    for (const Tok& t : Lex(text))
        out.push_back(t.text);
    return out;
}

using V = std::vector<std::string>;

} // namespace

TEST(ScriptLexer, DefaultTokenIsNoneAtLineMinusOne) {
    SSCToken token;
    EXPECT_EQ(token.text, "None");
    EXPECT_EQ(token.line, -1);
}

TEST(ScriptLexer, CutsTokensAsTheEdgeCasesSay) {
    struct Case {
        const char* text;
        V tokens;
    } cases[] = {
        {"Wait(1)", {"Wait", "(", "1", ")"}},
        {"x=-5.25.5", {"x", "=", "-5.25", ".5"}},
        {"\"a b,(c)\"", {"\"a b,(c)\""}},
        {"\"a\tb\"", {"\"a", "b\""}},
        {"/* note */ Sleep(1)", {"Sleep", "(", "1", ")"}},
        {"/**/ Sleep(1)", {"Sleep", "(", "1", ")"}},
        {"/*note*/ Sleep(1) /* x */", {"Sleep", "(", "1", ")"}},
        {"/* \"*/\" */ Sleep(2)", {"Sleep", "(", "2", ")"}},
        {"Sleep(1) // text", {"Sleep", "(", "1", ")"}},
        {"// only", {}},
        {"Nothing", {"Not", "hing"}},
        {"Add1", {"Add", "1"}},
        {"iffy", {"if", "fy"}},
        {"Sleep(1)", {"Sleep", "(", "1", ")"}},
        {"a:b,c", {"a", ":", "b", ",", "c"}},
        {"-", {"-"}},
        {"-x", {"-", "x"}},
        {"1.2.3", {"1.2", ".3"}},
        {"\"open", {"\"open"}},
        {"\"a\"b", {"\"a\"", "b"}},
        {"((", {"(", "("}},
        {"\xc3\xa9t\xc3\xa9", {"\xc3\xa9t\xc3\xa9"}},
        {"", {}},
        {" \t\r\n", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Texts(c.text), c.tokens) << c.text;
}

TEST(ScriptLexer, ClassifiesTokens) {
    // The rest column counts the characters left after the recognised part: 123abc is a number
    // with 3 left, and sleep( is keyword 7 with the bracket left. An unclosed quote gets id 0,
    // like an unknown word.
    struct Case {
        const char* raw;
        std::int32_t id;
        std::size_t rest;
    } cases[] = {
        {"Wait", 0, 0},   {"123abc", 122, 3}, {".", 122, 0},    {"\"s\"x", 123, 1},     {"\"s", 0, 0},
        {"sleep(", 7, 1}, {"(", 109, 0},      {"then", 112, 0}, {"GlobalVars", 119, 0},
    };
    for (const Case& c : cases) {
        // Starting at 99, a value that no row expects, shows that the call writes the count even
        // when it is 0.
        std::size_t rest = 99;
        EXPECT_EQ(ClassifyToken(c.raw, &rest), c.id) << c.raw;
        EXPECT_EQ(rest, c.rest) << c.raw;
    }
    // The second argument may be left out. The id equals that of the lower-case sleep( above, so
    // keywords match in either case.
    EXPECT_EQ(ClassifyToken("Sleep"), 7);
}

TEST(ScriptLexer, CountsLinesWhereTokensStart) {
    std::vector<Tok> want = {{"a", 1}, {"b", 3}, {"c", 5}, {"d", 6}, {"\"x y\"", 6}};
    EXPECT_EQ(Lex("a\n\nb /* one\n two */\nc // x\nd \"x y\""), want);
    // CR is white space like any other, not a line end.
    std::vector<Tok> crlf = {{"a", 1}, {"b", 2}};
    EXPECT_EQ(Lex("a\r\nb"), crlf);
}

TEST(ScriptLexer, UnclosedBlockCommentFailsAtTheLastLine) {
    for (const char* text : {"/* never", "Sleep(1)\n/* a \"*/\"\n\n", "/*/"}) {
        SSCError error;
        Lex(text, &error);
        EXPECT_EQ(error.code, 1) << text;
        EXPECT_EQ(error.text, "End of file before '*/'");
    }
    SSCError error;
    Lex("x\n/* a\nb\n", &error);
    EXPECT_EQ(error.line, 4);
}

TEST(ScriptLexer, KeepsTheFirst255CharactersOfARawToken) {
    // Of the 300 characters, the last 45 are dropped and do not become a token of their own, so z
    // is still the second token.
    std::string word(300, 'w');
    std::vector<Tok> tokens = Lex(word + " z");
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].text, std::string(255, 'w'));
    EXPECT_EQ(tokens[1].text, "z");
}

TEST(ScriptLexer, MacrosSubstituteBelowTheirDefinition) {
    // The first TEN stands above the definition and stays as written; only the later one becomes
    // 10.
    EXPECT_EQ(Texts("TEN\n#define TEN 10\nSleep(TEN)"), (V{"TEN", "Sleep", "(", "10", ")"}));
    // AB must be tried before A, whichever was defined first; otherwise AB would turn into xB.
    EXPECT_EQ(Texts("#define A x\n#define AB y\nAB A"), (V{"y", "x"}));
    EXPECT_EQ(Texts("#define AB y\n#define A x\nAB A"), (V{"y", "x"}));
    // The first definition of a name wins, because a later one of equal length is tried after it
    // and finds nothing left to replace.
    EXPECT_EQ(Texts("#define N 1\n#define N 2\nN"), (V{"1"}));
    // A macro may have an empty value: each E is deleted and the whole word disappears.
    EXPECT_EQ(Texts("#define E\nEEE x"), (V{"x"}));
    // The value of a definition is stored unexpanded and a later macro's
    // value is not expanded by an earlier one; macros also work inside
    // strings and longer words.
    EXPECT_EQ(Texts("#define A B\n#define C A\nC \"A\" xAx"), (V{"A", "\"B\"", "xBx"}));
    // Only "#define" at the start of a line, case-sensitive.
    EXPECT_EQ(Texts(" #define A 1\nA"), (V{"#define", "A", "1", "A"}));
    EXPECT_EQ(Texts("#DEFINE A 1\nA"), (V{"#DEFINE", "A", "1", "A"}));
}

TEST(ScriptLexer, MacroListOrderIsLongestFirstThenDefinitionOrder) {
    std::vector<SSCMacro> list;
    // The names arrive with lengths 1, 3, 2, 2, 1 and 3, so the list must be sorted by length
    // while names of equal length keep the order in which they were added.
    for (const char* name : {"A", "BBB", "CC", "DD", "E", "FFF"})
        AddMacro(list, {name, "v"});
    std::vector<std::string> names;
    for (const SSCMacro& m : list)
        names.push_back(m.name);
    EXPECT_EQ(names, (V{"BBB", "FFF", "CC", "DD", "A", "E"}));
}

TEST(ScriptLexer, MacroPassKeepsLineNumbers) {
    std::string text = "#define X 1\nX\n#define Y 2\nY";
    SSCError error;
    ASSERT_TRUE(RunMacroPass(text, error));
    // A definition leaves an empty line behind, which keeps the lines of later tokens and errors
    // right. The last line gains a line break it did not have.
    EXPECT_EQ(text, "\n1\n\n2\n");
}

TEST(ScriptLexer, MacrosThatCannotFinishFailAtTheirLine) {
    // A value that contains its own name, as in AB to xABy, would match again without end and is
    // refused at its definition. The value bba does not contain ab, yet each a that the b's move
    // past doubles their number, so only the length limit stops it, at the line being expanded.
    struct Case {
        const char* text;
        int line;
        const char* message;
    } cases[] = {
        {"a\n#define\nb", 2, "Bad macro "},
        {"#define   \n", 1, "Bad macro "},
        {"x\ny\n#define AB xABy", 3, "Bad macro AB"},
        {"#define ab bba\naaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", 2, "Macro expansion too long"},
    };
    for (const Case& c : cases) {
        SSCError error;
        std::vector<Tok> tokens = Lex(c.text, &error);
        EXPECT_EQ(error.code, 18) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_EQ(error.text, c.message) << c.text;
    }
}

TEST(ScriptLexer, ExpansionLimitsAreExact) {
    // A line may grow to the limit but not past it.
    std::string fits = "#define X " + std::string(1000, 'v') + "\n" + std::string(65, 'X');
    SSCError error;
    // The 65 uses of a 1000-character value make a line of 65,000 characters, which must pass.
    std::string text = fits;
    EXPECT_TRUE(RunMacroPass(text, error));
    // Here 65 times 1024 makes 66,560 characters, which must fail.
    std::string tooLong = "#define X " + std::string(1024, 'v') + "\n" + std::string(65, 'X');
    EXPECT_FALSE(RunMacroPass(tooLong, error));
    EXPECT_EQ(error.text, "Macro expansion too long");
    // A line of 100,000 substitutions is allowed, one more is not (two
    // one-for-one macros over 50,000 characters).
    std::vector<SSCMacro> macros = {{"a", "b"}, {"b", "c"}};
    // Each a becomes b and then c, two substitutions per character, so 50,000 characters use up
    // exactly 100,000.
    std::string line(kMaxLineSubstitutions / 2, 'a');
    EXPECT_TRUE(ExpandMacros(line, macros));
    // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of 50,000 characters.
    EXPECT_TRUE(line == std::string(kMaxLineSubstitutions / 2, 'c'));
    // One more character needs two more substitutions, 100,002 in all.
    std::string over(kMaxLineSubstitutions / 2 + 1, 'a');
    EXPECT_FALSE(ExpandMacros(over, macros));
}

TEST(ScriptLexer, ExpansionRescansFromWhereTheValueWasPut) {
    // "ab" -> "ba" moves every a to the end; a restart from the line start
    // and a restart near the value must agree.
    std::string line = "aabab";
    // The steps are aabab, abaab, baaab, baaba, babaa, bbaaa. After the first one the next match
    // begins one character before the new value, so a rescan that started at the value itself
    // would miss it.
    ASSERT_TRUE(ExpandMacros(line, {{"ab", "ba"}}));
    EXPECT_EQ(line, "bbaaa");
    std::string doubling = "aaab";
    // Each of the three a's doubles the b's it passes: 1, 2, 4, 8.
    ASSERT_TRUE(ExpandMacros(doubling, {{"ab", "bba"}}));
    EXPECT_EQ(doubling, "bbbbbbbbaaa");
}

TEST(ScriptLexer, TokensCarryTheIdTheirTextClassifiesAs) {
    std::string text =
        "Script S( p : float ) ( if ( IsNight() ) then ( Sleep(-1.5) ConsoleString(\"a b\") x ) )";
    SSCError error;
    SSCTokenList list;
    // The macro pass is skipped, since the text has no definitions and only the stored ids matter
    // here.
    ASSERT_TRUE(TokenizeText(text, list, error));
    // Without this check an empty or very short list would let the loop pass while proving little.
    ASSERT_GT(list.Size(), 10u);
    for (std::size_t i = 0; i < list.Size(); ++i)
        EXPECT_EQ(list.At(i).id, ClassifyToken(list.At(i).text)) << list.At(i).text;
}
