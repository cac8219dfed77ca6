// "credits.scr" as a pack may hold it: any bytes read as the credits' page
// list. Every entry has a page name and a duration within 1 .. 65535 ticks,
// and no entry holds a line end.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/screens/credits_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16))
        return 0;
    const std::vector<CreditEntry> entries = ReadCreditsScript(reinterpret_cast<const char*>(data), size);
    for (const CreditEntry& e : entries) {
        if (!(e.duration >= kMinCreditDuration && e.duration <= kMaxCreditDuration) || e.page.empty())
            __builtin_trap();
        for (const std::string* word : {&e.page, &e.title})
            if (word->find('\n') != std::string::npos || word->find(' ') != std::string::npos)
                __builtin_trap();
    }
    return 0;
}
