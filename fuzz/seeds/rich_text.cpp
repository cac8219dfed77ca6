// Writes the sample credits pages and a few damaged pages for the rich text
// fuzz target.
#include <string>

#include "seed_folder.h"
#include "writers/sample_controls.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    folder.Save("page1", writers::SampleCreditsPage(1));
    folder.Save("page2", writers::SampleCreditsPage(2));
    folder.Save("deep", "{\\rtf1 " + std::string(70, '{') + "x");
    folder.Save("bin", "{\\rtf1 {\\pict\\bin8 ab}} tail}");
    folder.Save("unicode", "{\\rtf1\\uc3 a\\u8364abc\\u-3\\'e9 \\fs99999 big\\tab\\line end}");
    return folder.ExitCode();
}
