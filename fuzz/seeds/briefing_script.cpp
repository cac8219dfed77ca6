// Writes briefing entries for the briefing fuzz target.
#include "seed_folder.h"
#include "writers/briefing_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    for (const briefingwriter::BriefingEntry& e : briefingwriter::SampleBriefings("village"))
        folder.Save(e.name, e.text);
    // Holds a whole number past the 32-bit range, non-finite floats, 1e999, which overflows a
    // double, and a final command with no arguments.
    folder.Save("numbers", "t\n#show a 99999999999999\n#camera 3 nan inf 1e999\n#phrase x -5\nhi\n#camera\n");
    // The same syntax with CRLF endings, an upper-case command and a doubled '#'.
    folder.Save("crlf", "t\r\n#nolips\r\n#PHRASE a 2\r\ntext\r\n##c\r\n#hide a b\r\n");
    return folder.ExitCode();
}
