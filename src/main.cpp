// Morvaith's entry point: the command line's words joined as one line, the
// game's systems installed, then the whole game.
#include <string>

#include "app/shell/game_systems.h"
#include "app/shell/shell.h"

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    InstallGameSystems(GetShellSystems());
    return RunGame(commandLine);
}
