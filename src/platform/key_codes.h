// Keyboard key codes as the game stores them: the PC set-1 scan code of a key,
// plus 256 for an extended key (the grey cursor block, the keypad's slash and
// Enter, the right-hand Ctrl and Alt). Saved key bindings name keys by these
// codes, so every platform must produce the same numbers.
#pragma once

#include <string>

// Highest key code plus one (scan codes 0..255, extended 256..511).
constexpr int kKeyCodeCount = 512;
constexpr int kExtendedKeyFlag = 256;

// The key code of an SDL scancode (the value of an SDL_Scancode); 0 for keys
// that have no set-1 code.
int KeyCodeFromSdlScancode(int sdlScancode);

// The name shown for a key on the US keyboard, at most 31 characters; empty
// for a code that names no key.
std::string GetKeyDisplayName(int keyCode);
