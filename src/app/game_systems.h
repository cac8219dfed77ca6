// The systems the real game runs on: the host system and window of the
// platform, the display layer for frames and movies, and the interface
// (app_interface.h).
#pragma once

#include "app/shell_services.h"

// Installs the platform's host and window, the render device, the worlds as
// far as they exist (shell_worlds.h) and the interface into the shell's
// systems (entries already set are kept).
void InstallGameSystems(ShellSystems& systems);
