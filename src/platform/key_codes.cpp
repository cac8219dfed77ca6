/*
 * Translates SDL scancodes into the game's key codes, and key codes into display names, by
 * searching two constant tables. An SDL key event passes through KeyCodeFromSdlScancode first, and
 * the code it gives is what GetKeyDisplayName expects; an SDL number must not be passed to the
 * latter directly. Each key code in the first table also has a name in the second, so a newly
 * added key needs a row in both. Neither function keeps state, and an unknown input gives 0 or an
 * empty string.
 */
#include "platform/key_codes.h"

#include <SDL_scancode.h>

namespace {

// One row of the scancode table. The mapping runs one way only: the backslash key and the non-US
// hash key share code 0x2B, so a key code can't always be turned back into a single SDL scancode.
struct ScancodePair {
    SDL_Scancode sdl;
    // The bare set-1 code, or that code plus 256 for an extended key. No row uses 0, which leaves
    // it free to mean that a key has no code.
    int keyCode;
};

// Short form that keeps the tables readable. It separates keys that share a base code: left Ctrl
// is 0x1D, or 29, and right Ctrl is 256 + 29 = 285. Likewise keypad 7 is 71 and Home is 256 + 71 =
// 327. The base codes are all below 256, so adding the flag can't run into another key's code.
constexpr int E = kExtendedKeyFlag;

// SDL numbers keys by their USB usage; the game by the set-1 code the same
// physical key sends on a PC keyboard.
constexpr ScancodePair kScancodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B}, // same place on ISO keyboards
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    // Pause sends 0x45 without the extended flag; Num Lock is the extended 0x45.
    {SDL_SCANCODE_PAUSE, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_KP_ENTER, E + 0x1C},
    {SDL_SCANCODE_RCTRL, E + 0x1D},
    {SDL_SCANCODE_KP_DIVIDE, E + 0x35},
    {SDL_SCANCODE_PRINTSCREEN, E + 0x37},
    {SDL_SCANCODE_RALT, E + 0x38},
    {SDL_SCANCODE_NUMLOCKCLEAR, E + 0x45},
    {SDL_SCANCODE_HOME, E + 0x47},
    {SDL_SCANCODE_UP, E + 0x48},
    {SDL_SCANCODE_PAGEUP, E + 0x49},
    {SDL_SCANCODE_LEFT, E + 0x4B},
    {SDL_SCANCODE_RIGHT, E + 0x4D},
    {SDL_SCANCODE_END, E + 0x4F},
    {SDL_SCANCODE_DOWN, E + 0x50},
    {SDL_SCANCODE_PAGEDOWN, E + 0x51},
    {SDL_SCANCODE_INSERT, E + 0x52},
    {SDL_SCANCODE_DELETE, E + 0x53},
    {SDL_SCANCODE_LGUI, E + 0x5B},
    {SDL_SCANCODE_RGUI, E + 0x5C},
    {SDL_SCANCODE_APPLICATION, E + 0x5D},
};

// One row of the name table, looked up by key code alone. The order of the rows doesn't affect a
// lookup as long as each code appears once; with a repeated code the earlier row would win.
struct KeyName {
    int keyCode;
    // A string literal, so it lives as long as the program. The header promises at most 31
    // characters, a limit that new names must keep; the longest here, "Right Windows", has 13.
    const char* name;
};

// Row by row as the keys sit on a US keyboard, then the keypad and the
// extended keys.
constexpr KeyName kKeyNames[] = {
    {0x01, "Esc"},
    {0x3B, "F1"},
    {0x3C, "F2"},
    {0x3D, "F3"},
    {0x3E, "F4"},
    {0x3F, "F5"},
    {0x40, "F6"},
    {0x41, "F7"},
    {0x42, "F8"},
    {0x43, "F9"},
    {0x44, "F10"},
    {0x57, "F11"},
    {0x58, "F12"},
    {E + 0x37, "Print Screen"},
    {0x46, "Scroll Lock"},
    {0x45, "Pause"},

    {0x29, "`"},
    {0x02, "1"},
    {0x03, "2"},
    {0x04, "3"},
    {0x05, "4"},
    {0x06, "5"},
    {0x07, "6"},
    {0x08, "7"},
    {0x09, "8"},
    {0x0A, "9"},
    {0x0B, "0"},
    {0x0C, "-"},
    {0x0D, "="},
    {0x0E, "Backspace"},

    {0x0F, "Tab"},
    {0x10, "Q"},
    {0x11, "W"},
    {0x12, "E"},
    {0x13, "R"},
    {0x14, "T"},
    {0x15, "Y"},
    {0x16, "U"},
    {0x17, "I"},
    {0x18, "O"},
    {0x19, "P"},
    {0x1A, "["},
    {0x1B, "]"},
    {0x2B, "\\"},

    {0x3A, "Caps Lock"},
    {0x1E, "A"},
    {0x1F, "S"},
    {0x20, "D"},
    {0x21, "F"},
    {0x22, "G"},
    {0x23, "H"},
    {0x24, "J"},
    {0x25, "K"},
    {0x26, "L"},
    {0x27, ";"},
    {0x28, "'"},
    {0x1C, "Enter"},

    {0x2A, "Shift"},
    {0x56, "<"},
    {0x2C, "Z"},
    {0x2D, "X"},
    {0x2E, "C"},
    {0x2F, "V"},
    {0x30, "B"},
    {0x31, "N"},
    {0x32, "M"},
    {0x33, ","},
    {0x34, "."},
    {0x35, "/"},
    {0x36, "Right Shift"},

    {0x1D, "Ctrl"},
    {E + 0x5B, "Left Windows"},
    {0x38, "Alt"},
    {0x39, "Space"},
    {E + 0x38, "Right Alt"},
    {E + 0x5C, "Right Windows"},
    {E + 0x5D, "Application"},
    {E + 0x1D, "Right Ctrl"},

    {E + 0x52, "Insert"},
    {E + 0x47, "Home"},
    {E + 0x49, "Page Up"},
    {E + 0x53, "Delete"},
    {E + 0x4F, "End"},
    {E + 0x51, "Page Down"},
    {E + 0x48, "Up"},
    {E + 0x4B, "Left"},
    {E + 0x50, "Down"},
    {E + 0x4D, "Right"},

    {E + 0x45, "Num Lock"},
    {E + 0x35, "Num /"},
    {0x37, "Num *"},
    {0x4A, "Num -"},
    {0x47, "Num 7"},
    {0x48, "Num 8"},
    {0x49, "Num 9"},
    {0x4E, "Num +"},
    {0x4B, "Num 4"},
    {0x4C, "Num 5"},
    {0x4D, "Num 6"},
    {0x4F, "Num 1"},
    {0x50, "Num 2"},
    {0x51, "Num 3"},
    {E + 0x1C, "Num Enter"},
    {0x52, "Num 0"},
    {0x53, "Num Del"},
};

} // namespace

// Scans the table from the top and returns at the first match. SDL_SCANCODE_KP_ENTER, for example,
// gives 256 + 28 = 284, while the main Enter key gives 28.
int KeyCodeFromSdlScancode(int sdlScancode) {
    for (const ScancodePair& pair : kScancodes)
        if (static_cast<int>(pair.sdl) == sdlScancode)
            return pair.keyCode;
    // Reached for keys without a row, such as F13, and for numbers that are no scancode at all. A
    // caller should test for 0 before storing the result as a binding.
    return 0;
}

// Finds the name by an exact match that includes the extended flag: 28 gives "Enter" and 284 gives
// "Num Enter". The names are fixed text and don't follow the user's keyboard layout.
std::string GetKeyDisplayName(int keyCode) {
    for (const KeyName& key : kKeyNames)
        if (key.keyCode == keyCode)
            return key.name;
    // Code 0 ends here as well, so a key that KeyCodeFromSdlScancode doesn't know shows up with an
    // empty name.
    return std::string();
}
