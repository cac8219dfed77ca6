// "credits.scr", the credits' page list: one line per page, "#scroll" or
// "#page", the duration, the page's name and an optional title.
#pragma once

#include <string>
#include <vector>

namespace creditswriter {

struct CreditLine {
    bool scroll = false;
    // Written as it stands, so tests can give "nan" or "-5".
    std::string duration;
    std::string page;
    std::string title;
};

// The lines joined with `lineEnd` ("\n", or "\r\n" as an editor may leave them).
std::string WriteCreditsScript(const std::vector<CreditLine>& lines, const std::string& lineEnd = "\n");

// A timed page of 91 ticks and a scrolling page of 200 ticks with a title.
std::vector<CreditLine> SampleCreditLines();

// A small rich-text page: each line a centred paragraph.
std::string WriteCreditsPage(const std::vector<std::string>& lines);

// "outro.res": "credits.scr" made of `lines` (left out when `withScript` is
// false) and a page for every line's page name, each page showing its name.
void WriteOutroPack(const std::string& path, const std::vector<CreditLine>& lines, bool withScript = true);

} // namespace creditswriter
