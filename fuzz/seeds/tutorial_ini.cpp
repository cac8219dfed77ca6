// Writes a few tutorial.ini texts for the tutorial-topics fuzz target.
#include "seed_folder.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    folder.Save("plain", "camp 2\nglobal_map 0\noptions 1\n");
    folder.Save("crlf", "camp 2\r\nsave_load -1\r\n");
    folder.Save("odd", "name_only\n\n   spaced    7   extra\nbad 12x\nbig 99999999999\nlo -2147483648\n+ +3");
    return folder.ExitCode();
}
