// Morvaith's entry point: the command line's words joined as one line, the
// game's systems installed (the camera, the platform's window and host, the
// render device, the worlds with the client world's graphics, the console
// screen), then the whole game.
#include <string>

#include "app/game_systems.h"
#include "app/shell.h"
#include "app/shell_camera.h"
#include "app/shell_sound.h"

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    InstallShellCamera(GetShellSystems());
    InstallShellSound(GetShellSystems());
    InstallGameSystems(GetShellSystems());
    return RunGame(commandLine);
}
