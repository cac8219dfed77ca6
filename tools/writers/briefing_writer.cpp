/*
 * Builds briefing texts as plain lines and gathers a sample set of named entries. SampleBriefings
 * passes each title and its line list to WriteBriefing and pairs the returned text with an entry
 * name. Nothing is checked on the way: directives are copied as given, whatever they say.
 */
#include "writers/briefing_writer.h"

namespace briefingwriter {

// Every line ends in a newline, the last one included. A title "Welcome" with the directive
// "#camera 2" gives "Welcome\n#camera 2\n".
std::string WriteBriefing(const std::string& title, const std::vector<BriefingLine>& lines) {
    std::string text = title + "\n";
    for (const BriefingLine& line : lines) {
        text += line.directive + "\n";
        // An empty phrase must add nothing, or each plain directive would be followed by a blank
        // line.
        if (!line.phrase.empty())
            text += line.phrase + "\n";
    }
    return text;
}

// Only the arrival entry's name depends on the zone: "mill" gives "mill_arrival". The other three
// names are fixed, so the sets for two zones share them.
std::vector<BriefingEntry> SampleBriefings(const std::string& zone) {
    std::vector<BriefingEntry> entries;
    entries.push_back({"elder_errand", WriteBriefing("The elder's errand",
                                                     {{"## staged by the elder", ""},
                                                      {"#show elder", ""},
                                                      {"#show old_amulet 1", ""},
                                                      {"#camera 1", ""},
                                                      {"#phrase elder 1", "Take this amulet to the well."},
                                                      {"#show old_amulet 9", ""},
                                                      {"#show scribe", ""},
                                                      {"#animation 3", ""},
                                                      {"#camera 3 30 4 2", ""},
                                                      {"#phrase hero 2", "I will."},
                                                      {"#nolips", ""},
                                                      {"#camera 4", ""},
                                                      {"#phrase scribe", "The scribe nods."},
                                                      {"#hide old_amulet", ""},
                                                      {"#hide scribe run", ""},
                                                      {"#phrase elder 3", "Go now."}})});
    entries.push_back({zone + "_arrival",
                       WriteBriefing("Welcome", {{"#show elder", ""},
                                                 {"#phrase elder 1", "Welcome to our village, stranger."},
                                                 {"#camera 2", ""},
                                                 {"#phrase hero", "Thank you."}})});
    // With no lines the text is just the title and its newline.
    entries.push_back({"constr", WriteBriefing("Trade and build", {})});
    entries.push_back({"goodbye", WriteBriefing("Goodbye", {})});
    return entries;
}

} // namespace briefingwriter
