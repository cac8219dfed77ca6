// Writes page lists for the credits fuzz target.
#include "seed_folder.h"
#include "writers/credits_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    using creditswriter::WriteCreditsScript;
    folder.Save("sample", WriteCreditsScript(creditswriter::SampleCreditLines()));
    // The same lines as the sample, differing just in their line ending.
    folder.Save("crlf", WriteCreditsScript(creditswriter::SampleCreditLines(), "\r\n"));
    // The number field is passed as text, so it can carry "nan", a negative, a huge value and
    // zero.
    folder.Save("durations", WriteCreditsScript({{true, "nan", "a", "A"},
                                                 {false, "-5", "b", ""},
                                                 {true, "1e30", "c", ""},
                                                 {false, "0", "d", "D"}}));
    // Written by hand to leave fields out: a page with no arguments, a scroll with just a number,
    // then an upper-case command with surplus words.
    folder.Save("short", "#page\n#scroll 10\n#SCROLL 10 page Title extra words\n");
    return folder.ExitCode();
}
