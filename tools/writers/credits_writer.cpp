/*
 * Composes the credits' script and its rich-text pages as strings and packs both into one resource
 * file, taking the pages' names from the same lines as the script.
 */
#include "writers/credits_writer.h"

#include <set>

#include "writers/res_writer.h"

namespace creditswriter {

std::string WriteCreditsScript(const std::vector<CreditLine>& lines, const std::string& lineEnd) {
    std::string text;
    for (const CreditLine& line : lines) {
        text += line.scroll ? "#scroll" : "#page";
        text += " " + line.duration + " " + line.page;
        // Without a title the line ends right after the page name: the first sample line gives
        // "#page 91 team".
        if (!line.title.empty())
            text += " " + line.title;
        text += lineEnd;
    }
    return text;
}

std::vector<CreditLine> SampleCreditLines() {
    return {{false, "91", "team", ""}, {true, "200", "thanks", "Thanks"}};
}

std::string WriteCreditsPage(const std::vector<std::string>& lines) {
    // The lines are inserted as RTF source, so a backslash or brace in one acts as markup.
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs28\\qc ";
    for (const std::string& line : lines)
        rtf += line + "\\par ";
    rtf += "}";
    return rtf;
}

void WriteOutroPack(const std::string& path, const std::vector<CreditLine>& lines, bool withScript) {
    reswriter::ResPackWriter pack;
    if (withScript)
        pack.Add("credits.scr", WriteCreditsScript(lines));
    // insert tells whether the name is new, so a page named by several lines is packed once.
    std::set<std::string> pages;
    for (const CreditLine& line : lines)
        if (!line.page.empty() && pages.insert(line.page).second)
            pack.Add(line.page, WriteCreditsPage({line.page, "Morvaith"}));
    pack.WriteFile(path);
}

} // namespace creditswriter
