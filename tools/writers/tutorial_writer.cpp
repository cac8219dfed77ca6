/*
 * Joins title keys and directive lines into the text of a tutorial entry, and supplies a sample
 * entry together with the texts its keys stand for. SampleHintEntry builds its text through
 * WriteTutorialEntry. SampleHintTexts holds a text for each key named there, so the two have to
 * change together.
 */
#include "writers/tutorial_writer.h"

namespace tutorialwriter {

std::string WriteTutorialEntry(const std::string& titleKey, const std::vector<TutorialPageLines>& pages) {
    std::string text = titleKey + "\r\n";
    for (const TutorialPageLines& page : pages) {
        text += "#screen\r\n" + page.titleKey + "\r\n";
        // Lines go in unchecked, so a directive that needs a key must have it as the next line, as
        // "#text" has in the sample.
        for (const std::string& line : page.lines)
            text += line + "\r\n";
    }
    return text;
}

std::string SampleHintEntry() {
    return WriteTutorialEntry("hint_title",
                              {{"hint_page1",
                                {"## the window left of the party", "#position 40 80 360 8",
                                 "#rectangle 10 500 790 590", "#text", "hint_text1"}},
                               {"hint_page2", {"#text move", "hint_move", "#text fight", "hint_fight"}},
                               {"hint_page3", {"#text", "hint_text3"}}});
}

std::map<std::string, std::string> SampleHintTexts() {
    return {{"hint_title", "First steps"},
            {"hint_page1", "The party"},
            {"hint_page2", "Moving and fighting"},
            {"hint_page3", "Carry on"},
            {"hint_text1", "Your heroes stand at the bottom of the screen."},
            {"hint_move", "Click the ground to walk there."},
            {"hint_fight", "Click an enemy to attack it."},
            {"hint_text3", "Press Enter to close this window."}};
}

} // namespace tutorialwriter
