// Console lines as a player may type them, developer commands open, with no
// world, interface or shell behind the interpreter. Lines that would run a
// file are left out: which files exist is not the interpreter's input.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "services/console_commands.h"
#include "services/log_channels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096)
        return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.find("exec") != std::string::npos)
        return 0;

    CConsoleCommands commands;
    commands.ExecuteLine("anvilheart");
    if (!commands.IsDeveloperUnlocked())
        __builtin_trap();
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t stop = text.find('\n', start);
        if (stop == std::string::npos)
            stop = text.size();
        commands.ExecuteLine(text.substr(start, stop - start));
        start = stop + 1;
    }
    LogFilterMask = 0;
    return 0;
}
