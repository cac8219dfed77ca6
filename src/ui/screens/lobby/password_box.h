// The lobby's password boxes (a new game's password and the one asked before
// joining): at most as many characters as a login carries, shown masked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/screens/message_box_screen.h"

class CInterface3D;

// OK and Cancel with an edit line over `text`, which the caller keeps alive
// while the box is open.
std::unique_ptr<CMessageBoxScreen> MakeLobbyPasswordBox(CInterface3D* owner, const std::string& titleKey,
                                                        std::string* text, std::uint32_t commandId);
