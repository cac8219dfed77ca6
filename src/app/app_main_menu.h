// The main menu's scene in the program: the server and client worlds, the
// game flow, the camera, the render device and the sound behind
// CMainMenuScreen.
#pragma once

#include <memory>

#include "ui/screens/main_menu_screen.h"

class CInterface3D;

// The program's scene; one for the whole run.
IMainMenuScene& GetAppMainMenuScene();

// The main menu for screen id 2, asking `factory` for the screens it opens.
std::unique_ptr<CInterfaceScreen> MakeMainMenuScreen(CInterface3D& owner,
                                                     CMainMenuScreen::ModalFactory factory);
