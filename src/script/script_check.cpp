/*
 * Turns command-line words into a list of files, compiles them in the given order into one shared
 * CScript and gathers output, error text and an exit code instead of printing them. Because the
 * program is shared, a later file is compiled against what earlier ones declared. The first file
 * that cannot be read or compiled ends the run, and its message is built from the program's last
 * error. Token listing is a separate pass over the text that leaves the program untouched.
 */
#include "script/script_check.h"

#include "script/script.h"
#include "script/script_lexer.h"

namespace {

constexpr const char* kUsage = "usage: script_check [--tokens] FILE...   (\"-\" reads standard input)\n";

std::string ErrorLine(const std::string& file, const SSCError& error) {
    return file + ":" + std::to_string(error.line) + ": error " + std::to_string(error.code) + ": " +
           error.text + "\n";
}

} // namespace

int CheckScriptText(CScript& program, const std::string& text) {
    return program.LoadText(text, 1);
}

bool ListScriptTokens(const std::string& text, std::string& out) {
    std::string expanded = text;
    SSCError error;
    SSCTokenList list;
    if (!RunMacroPass(expanded, error) || !TokenizeText(std::move(expanded), list, error))
        return false;
    for (std::size_t i = 0; i < list.Size(); ++i) {
        const SSCToken token = list.At(i);
        out += std::to_string(token.line) + " " + std::to_string(token.id) + " ";
        out.append(token.text);
        out += "\n";
    }
    return true;
}

ScriptCheckResult RunScriptCheck(const std::vector<std::string>& arguments,
                                 const std::function<bool(std::string&)>& readInput) {
    ScriptCheckResult result;
    bool tokens = false;
    std::vector<std::string> files;
    for (const std::string& word : arguments) {
        // A lone "-" has size 1 and so falls through to the file names; longer words starting with
        // a dash, other than --tokens, are refused.
        if (word == "--tokens") {
            tokens = true;
        } else if (word.size() > 1 && word[0] == '-') {
            result.errors = "script_check: unknown option " + word + "\n" + kUsage;
            result.exitCode = 2;
            return result;
        } else {
            files.push_back(word);
        }
    }
    if (files.empty()) {
        result.errors = kUsage;
        result.exitCode = 2;
        return result;
    }
    CScript program;
    for (const std::string& file : files) {
        std::string text;
        bool read = false;
        if (file == "-") {
            std::string raw;
            read = readInput && readInput(raw);
            text = TextFileContent(raw);
        } else {
            read = ReadTextFile(file, text);
        }
        if (!read) {
            program.SetError(0, 17, "Unable to read file \"" + file + "\"");
            result.errors = ErrorLine(file, program.GetLastError());
            result.exitCode = 1;
            return result;
        }
        // Listed before compiling, so the tokens are in the output even when the compile fails.
        if (tokens)
            ListScriptTokens(text, result.output);
        if (!CheckScriptText(program, text)) {
            result.errors = ErrorLine(file, program.GetLastError());
            result.exitCode = 1;
            return result;
        }
    }
    return result;
}
