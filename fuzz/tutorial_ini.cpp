// "config\tutorial.ini" as a player may leave it: any bytes. Every topic read
// is a one-field name, and what is read writes out and reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/tutorial_hints.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16))
        return 0;
    const CTutorialHints::TopicMap topics =
        CTutorialHints::ParseTopics(std::string(reinterpret_cast<const char*>(data), size));
    for (const auto& [name, value] : topics) {
        (void)value;
        if (name.empty() || name.find_first_of(std::string(" \n\0", 3)) != std::string::npos)
            __builtin_trap();
    }
    if (CTutorialHints::ParseTopics(CTutorialHints::FormatTopics(topics)) != topics)
        __builtin_trap();
    return 0;
}
