// Writes server text commands and party variables for the interface
// notifications fuzz target.
#include "seed_folder.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    folder.Save("say", "say greeting_1\nSAY_BLOCK line_2 Brakka\nsay\n");
    folder.Save("script", "tutorial camp_intro\nbriefing ford\nautosave\nendofgame\nbriefing\n");
    folder.Save("variables", "=party.quest.ford\n~party.quest.bridge\n=a..b\n=x.y.z.w\n=...\n");
    folder.Save("mixed", "  say   k   %s%n  \n=q.r.%s\nunknown thing\n\n");
    return folder.ExitCode();
}
