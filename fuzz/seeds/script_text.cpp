// Writes generated script texts, with and without a first text before
// them, and a few texts that fail, for the script text fuzz target.
#include <string>

#include "seed_folder.h"
#include "writers/script_text_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const std::string text = MakeScriptText(seed, 30 + 20 * static_cast<int>(seed));
        folder.Save("fresh" + std::to_string(seed), std::string(1, '\0') + text);
        folder.Save("second" + std::to_string(seed), std::string(1, '\1') + text);
    }
    folder.Save("macro", std::string("\0#define ab bba\nWorldScript( aaab )\n", 36));
    folder.Save("comment", std::string("\1/**/ WorldScript( Sleep(1) ) /* open", 37));
    folder.Save("nested", std::string("\0WorldScript( Sleep(Random(Add(1, Random(2)))) )", 48));
    return folder.ExitCode();
}
