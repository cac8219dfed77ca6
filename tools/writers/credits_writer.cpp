#include "writers/credits_writer.h"

namespace creditswriter {

std::string WriteCreditsScript(const std::vector<CreditLine>& lines, const std::string& lineEnd) {
    std::string text;
    for (const CreditLine& line : lines) {
        text += line.scroll ? "#scroll" : "#page";
        text += " " + line.duration + " " + line.page;
        if (!line.title.empty())
            text += " " + line.title;
        text += lineEnd;
    }
    return text;
}

std::vector<CreditLine> SampleCreditLines() {
    return {{false, "91", "team", ""}, {true, "200", "thanks", "Thanks"}};
}

} // namespace creditswriter
