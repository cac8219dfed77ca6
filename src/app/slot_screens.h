// The save and load screen and the options screen in the program: their
// hosts over the game flow, the client's party, the sound manager and the
// render device, and the factory the menus and the battle screen ask for
// them by name.
#pragma once

#include <memory>
#include <string>

class CInterface3D;
class CInterfaceScreen;
class ISaveGameHost;

// The screen of a modal name, or null for a name that is none of these:
// "save game" (save mode), "load game" and "save and load" (load mode),
// "options". The menus' own screens slide in from the escape menu.
std::unique_ptr<CInterfaceScreen> MakeSlotScreen(CInterface3D& owner, const std::string& name);

// The running game as the slot screens and the quick saves see it.
ISaveGameHost& GetAppSaveGameHost();
