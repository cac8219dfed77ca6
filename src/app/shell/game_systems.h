// The systems the real game runs on: the host system and window of the
// platform, the display layer for frames and movies, and a console screen
// that stands in for the interface until its screens exist.
#pragma once

#include "app/shell/shell_services.h"

// Installs the platform's host and window and the stand-ins for the render
// device and the interface into the shell's systems (entries already set are
// kept).
void InstallGameSystems(ShellSystems& systems);
