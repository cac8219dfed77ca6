// The two stages a script text passes before it is compiled: the line-by-line
// macro pass ("#define NAME VALUE") and the tokenizer that cuts the result into
// tokens, each with the line it starts on. Token kinds come from the keyword
// table by longest case-insensitive prefix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A token: its text as written (quotes included for a string), a view into
// the token list's text, and the line it starts on.
struct SSCToken {
    std::string_view text = "None";
    std::int32_t line = -1;
    // ClassifyToken of the text, worked out once by the tokenizer.
    std::int32_t id = 0;
};

// The token list of one compile: the text after the macro pass and the
// tokens as places in it, consumed from the front through a moving index.
struct SSCTokenList {
    struct Span {
        std::size_t offset = 0;
        std::int32_t line = 0;
        std::int32_t id = 0;
        std::uint16_t length = 0;
    };
    std::string source;
    std::vector<Span> spans;
    std::size_t position = 0;

    bool AtEnd() const { return position >= spans.size(); }
    std::size_t Size() const { return spans.size(); }
    SSCToken At(std::size_t i) const {
        return {std::string_view(source).substr(spans[i].offset, spans[i].length), spans[i].line,
                spans[i].id};
    }
    // Line of the last token of the list (0 when it is empty).
    std::int32_t LastLine() const { return spans.empty() ? 0 : spans.back().line; }
};

struct SSCMacro {
    std::string name;
    std::string value;
};

// First error of a compile: message, numbered code and line.
struct SSCError {
    std::string text;
    std::int32_t code = 0;
    std::int32_t line = 0;
};

// Limits that keep hostile texts from hanging or exhausting the compiler.
constexpr std::size_t kMaxExpandedLine = 64 * 1024;
constexpr int kMaxLineSubstitutions = 100000;
constexpr int kMaxNesting = 64;
constexpr std::size_t kMaxKeptToken = 255;
constexpr std::int32_t kErrorLimit = 18;

// Inserts before the first macro with a shorter name: longer names first,
// equal lengths in order of definition.
void AddMacro(std::vector<SSCMacro>& macros, SSCMacro macro);
// Replaces every macro name in the line, macro by macro in list order.
// False when the line grows past the limits.
bool ExpandMacros(std::string& line, const std::vector<SSCMacro>& macros);
// Rewrites the text: "#define" lines become empty, other lines are expanded.
// False with code 18 for a macro that can never finish or a line too long.
bool RunMacroPass(std::string& text, SSCError& error);

// Id of the token that begins `raw` (0 identifier, 122 number, 123 string,
// else the keyword's) and how many characters follow it.
std::int32_t ClassifyToken(std::string_view raw, std::size_t* rest = nullptr);

// Cuts the text, which the list keeps, into tokens; false with code 1 for an
// unclosed block comment.
bool TokenizeText(std::string text, SSCTokenList& list, SSCError& error);
