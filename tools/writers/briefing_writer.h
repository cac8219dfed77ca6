// Briefing entries for the text packs: the sample settlement's briefings,
// written as "briefing NAME" entries (title line, then directive lines).
#pragma once

#include <string>
#include <vector>

namespace briefingwriter {

struct BriefingEntry {
    std::string name;
    std::string text;
};

// One line each: a directive line is written as is, a phrase is a "#phrase"
// line followed by its text.
struct BriefingLine {
    std::string directive;
    std::string phrase;
};
std::string WriteBriefing(const std::string& title, const std::vector<BriefingLine>& lines);

// The sample settlement's briefings: the elder's errand (every directive,
// a quest item in slots 1 and 9, speech numbers), the arrival briefing of
// the zone named `zone`, and the titles of the camp and goodbye topics.
std::vector<BriefingEntry> SampleBriefings(const std::string& zone);

} // namespace briefingwriter
