// The systems the real game runs on: the host system and window of the
// platform, the display layer for frames and movies, and a console screen
// that stands in for the interface until its screens exist.
#pragma once

#include "app/shell_services.h"

// Installs the platform's host and window, the render device, the worlds as
// far as they exist (shell_worlds.h) and the console screen into the shell's
// systems (entries already set are kept).
void InstallGameSystems(ShellSystems& systems);
