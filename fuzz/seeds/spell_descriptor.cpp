// Seed descriptors: bare, with empty braces, spaced and empty rune fields,
// unknown and forbidden runes, an unknown prototype.
#include "seed_folder.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    folder.Save("bare.txt", "fa");
    folder.Save("empty.txt", "fa{}");
    folder.Save("spaced.txt", "fa{ ra ; ; xx }");
    folder.Save("many.txt", "campfire{ra;ta;aa;ea;da;ma;ff;fe;fh;it;ic}}");
    folder.Save("unknown.txt", "zz{ra}");
    return folder.ExitCode();
}
