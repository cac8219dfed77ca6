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

struct SSCToken {
    std::string text = "None";
    std::int32_t line = -1;
};

// The token list of one compile: an array consumed from the front through a
// moving index.
struct SSCTokenList {
    std::vector<SSCToken> tokens;
    std::size_t position = 0;

    bool AtEnd() const { return position >= tokens.size(); }
    // Line of the last token of the list (0 when it is empty).
    std::int32_t LastLine() const { return tokens.empty() ? 0 : tokens.back().line; }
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

// Cuts the text into tokens; false with code 1 for an unclosed block comment.
bool TokenizeText(std::string_view text, SSCTokenList& list, SSCError& error);
