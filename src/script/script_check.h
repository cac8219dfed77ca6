// The script checker for script authors: compiles files in order into one
// program, as a zone's texts are, and reports the first error with its file
// and line. The command-line tool and the fuzz target share this entry.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CScript;

struct ScriptCheckResult {
    int exitCode = 0; // 0 all compiled, 1 an error, 2 bad usage
    std::string output;
    std::string errors;
};

// `arguments` are the words after the program name: [--tokens] FILE...;
// "-" is standard input, read through `readInput` (false when it cannot be read).
ScriptCheckResult RunScriptCheck(const std::vector<std::string>& arguments,
                                 const std::function<bool(std::string&)>& readInput);

// One text compiled into the program as the checker compiles each file.
int CheckScriptText(CScript& program, const std::string& text);

// "LINE ID TEXT" per token of the text after the macro pass; false with the
// error when the text cannot be cut into tokens.
bool ListScriptTokens(const std::string& text, std::string& out);
