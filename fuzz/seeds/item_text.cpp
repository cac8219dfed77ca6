// Seed creation texts: every form over the sample databases, with case,
// blanks and brackets varied, and a few that fail.
#include "seed_folder.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    const char* texts[] = {"short sword.iron",
                           "Hunting Bow . Oak [fa{ra;aa}]",
                           "leather jacket.leather",
                           "potion",
                           "wand.oak [fb]",
                           "scroll",
                           "old key",
                           "material.steel [[12]]",
                           "instruction weapon.hunting bow",
                           "prototype.fa",
                           "rune.ra",
                           "spell container [campfire{da}]",
                           "short sword",
                           "nothing.iron",
                           "material.iron [-3]"};
    int n = 0;
    for (const char* text : texts)
        folder.Save("text" + std::to_string(n++) + ".txt", text);
    return folder.ExitCode();
}
