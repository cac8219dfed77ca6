// The credits' page list, "credits.scr" in "outro.res": one page a line,
// each line's words split at blanks: a marker ("#scroll", in any letter case,
// makes the page scroll), the duration in client ticks, the page's name in
// the pack and an optional one-word title.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct CreditEntry {
    bool scroll = false;
    // Client ticks, always within kMinDuration .. kMaxDuration.
    float duration = 0.0f;
    std::string page;
    std::string title;
};

// A duration that is not a number, not above 0 or beyond the longest page is
// brought within these (a scrolling page's speed divides by it).
constexpr float kMinCreditDuration = 1.0f;
constexpr float kMaxCreditDuration = 65535.0f;

// The entries of the text in file order. A line without a page name adds
// none; a line's trailing "\r" is dropped.
std::vector<CreditEntry> ReadCreditsScript(const char* data, std::size_t size);
