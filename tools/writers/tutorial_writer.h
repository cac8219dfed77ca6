// Tutorial entries of the text table: "tutorial <name>" lists the pages and
// their directives, "tutor <key>" holds each text shown.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tutorialwriter {

struct TutorialPageLines {
    std::string titleKey;
    // Whole directive lines as they stand ("#position 100 100 250", "#text
    // icon" then the key's line, comments ...).
    std::vector<std::string> lines;
};

// The entry's text: the title key's line, then each page.
std::string WriteTutorialEntry(const std::string& titleKey, const std::vector<TutorialPageLines>& pages);

// The sample script hint "sample_hint": three pages, the first with
// "#position" and a "#rectangle", the second with two icons.
constexpr const char* kSampleHint = "sample_hint";
std::string SampleHintEntry();
// Its "tutor" texts, by key.
std::map<std::string, std::string> SampleHintTexts();

} // namespace tutorialwriter
