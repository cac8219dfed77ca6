// script_check [--tokens] FILE...: compiles script files in order into one
// program and reports the first error as "FILE:LINE: error CODE: TEXT".
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "script/script_check.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    ScriptCheckResult result = RunScriptCheck(arguments, [](std::string& text) {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return !std::cin.bad();
    });
    std::fputs(result.output.c_str(), stdout);
    std::fputs(result.errors.c_str(), stderr);
    return result.exitCode;
}
