// The whole vocabulary of the script language: punctuation, block keywords,
// commands with their parameter letters and functions with their result and
// parameter letters. Ids are stored in compiled nodes and saved program
// state, so they are constants of the language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct SSCKeyword {
    const char* name;
    std::int32_t id;
    const char* signature;  // functions: result letter then parameter letters
    const char* parameters; // commands: parameter letters ("" for none)
};

// 225 records and a closing record of zeros.
extern const SSCKeyword ScriptKeywordTable[];
constexpr std::size_t kScriptKeywordCount = 225;

// Ids that the table does not hold but tokens and nodes use.
constexpr std::int32_t kTokenIdentifier = 0;
constexpr std::int32_t kNodeScriptCall = 8;
constexpr std::int32_t kTokenOpen = 109;
constexpr std::int32_t kTokenClose = 110;
constexpr std::int32_t kTokenIf = 111;
constexpr std::int32_t kTokenThen = 112;
constexpr std::int32_t kTokenComma = 113;
constexpr std::int32_t kTokenAssign = 114;
constexpr std::int32_t kTokenColon = 115;
constexpr std::int32_t kTokenWorldScript = 116;
constexpr std::int32_t kTokenScript = 117;
constexpr std::int32_t kTokenDeclareScript = 118;
constexpr std::int32_t kTokenGlobalVars = 119;
constexpr std::int32_t kNodeAssign = 120;
constexpr std::int32_t kCommandKillScript = 121;
constexpr std::int32_t kTokenNumber = 122;
constexpr std::int32_t kTokenString = 123;
constexpr std::int32_t kCommandFor = 107;
constexpr std::int32_t kCommandForIf = 108;

// Value type codes of the compiler: float 1, string 2, object 3, group 4.
constexpr int kTypeFloat = 1;
constexpr int kTypeString = 2;
constexpr int kTypeObject = 3;
constexpr int kTypeGroup = 4;

// Name of the first record with that id, else "Unknown command".
const char* GetKeywordName(std::int32_t id);
// Parameter letters of the function with that id whose result has the type
// code (1 float, 2 string, 3 object, 4 group); null when there is none.
const char* FindFunctionSignature(std::int32_t id, int typeCode);
// Parameter letters of the command with that id; null when the id is no command.
const char* FindCommandParameters(std::int32_t id);
// Whether a compiled node may carry the id: a command, a function, a script call or an assignment.
bool IsNodeId(std::int32_t id);

// Longest keyword that is a case-insensitive (ASCII only) prefix of `text`:
// its id and length, or id -1 and length 0 when none is.
struct KeywordMatch {
    std::int32_t id = -1;
    std::size_t length = 0;
};
KeywordMatch MatchKeywordPrefix(std::string_view text);
// The same by a plain walk of the table; the reference for the fast lookup.
KeywordMatch MatchKeywordPrefixByWalk(std::string_view text);
