// Writes tutorial entries for the tutorial page fuzz target.
#include "seed_folder.h"
#include "writers/tutorial_writer.h"

// Each Save call adds one named seed: the sample entry, two built by the entry writer and one
// typed out by hand.
int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    using tutorialwriter::WriteTutorialEntry;
    folder.Save("sample", tutorialwriter::SampleHintEntry());
    // p2 ends its position in a negative number and p3 holds 99999999999, which does not fit in 32
    // bits.
    folder.Save("bounds", WriteTutorialEntry("t", {{"p1", {"#position 0 50 100 40", "#text icon", "k"}},
                                                   {"p2", {"#position 10 20 30 -3", "#rectangle 1 2 3"}},
                                                   {"p3", {"#position 1 2 99999999999 0"}}}));
    std::vector<std::string> icons;
    for (int i = 0; i < 18; ++i) {
        icons.push_back("#text pic");
        icons.push_back("paragraph_key_" + std::to_string(i));
    }
    folder.Save("icons", WriteTutorialEntry("t", {{"p", icons}}));
    // Typed directly, so it can repeat #screen and leave #text without an argument.
    folder.Save("comments", "## c\ntitle\n#screen\n## c\n#screen\n#text\n");
    return folder.ExitCode();
}
