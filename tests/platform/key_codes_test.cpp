/*
 * Checks the table that turns SDL scancodes into the program's key codes, and the names shown for
 * those codes. Hand-picked pairs pin down exact values, while two sweeps over the whole SDL range
 * look for clashes and for mapped keys without a name.
 */
#include "platform/key_codes.h"

#include <gtest/gtest.h>

#include <SDL_scancode.h>

namespace {

TEST(KeyCodes, SdlScancodesBecomeSetOneCodes) {
    // Keys that set one marks with an extra prefix byte get 256 added, which keeps twins apart:
    // the right Ctrl is 256 + 29 = 285 and the left one 29. In the same way Num Lock, 325 = 256 +
    // 69, stays clear of Pause at 69. A key without a code gives 0.
    struct Case {
        SDL_Scancode sdl;
        int keyCode;
    } cases[] = {
        {SDL_SCANCODE_ESCAPE, 1},
        {SDL_SCANCODE_1, 2},
        {SDL_SCANCODE_0, 11},
        {SDL_SCANCODE_EQUALS, 13},
        {SDL_SCANCODE_TAB, 15},
        {SDL_SCANCODE_Q, 16},
        {SDL_SCANCODE_P, 25},
        {SDL_SCANCODE_A, 30},
        {SDL_SCANCODE_L, 38},
        {SDL_SCANCODE_BACKSLASH, 43},
        {SDL_SCANCODE_Z, 44},
        {SDL_SCANCODE_SLASH, 53},
        {SDL_SCANCODE_KP_MULTIPLY, 55},
        {SDL_SCANCODE_SPACE, 57},
        {SDL_SCANCODE_CAPSLOCK, 58},
        {SDL_SCANCODE_F1, 59},
        {SDL_SCANCODE_F10, 68},
        {SDL_SCANCODE_PAUSE, 69},
        {SDL_SCANCODE_KP_7, 71},
        {SDL_SCANCODE_KP_5, 76},
        {SDL_SCANCODE_KP_PERIOD, 83},
        {SDL_SCANCODE_F11, 87},
        {SDL_SCANCODE_F12, 88},
        {SDL_SCANCODE_KP_DIVIDE, 309},
        {SDL_SCANCODE_NUMLOCKCLEAR, 325},
        {SDL_SCANCODE_HOME, 327},
        {SDL_SCANCODE_UP, 328},
        {SDL_SCANCODE_PAGEUP, 329},
        {SDL_SCANCODE_LEFT, 331},
        {SDL_SCANCODE_RIGHT, 333},
        {SDL_SCANCODE_END, 335},
        {SDL_SCANCODE_DOWN, 336},
        {SDL_SCANCODE_PAGEDOWN, 337},
        {SDL_SCANCODE_INSERT, 338},
        {SDL_SCANCODE_DELETE, 339},
        {SDL_SCANCODE_KP_ENTER, 256 + 28},
        {SDL_SCANCODE_RCTRL, 256 + 29},
        {SDL_SCANCODE_LCTRL, 29},
        {SDL_SCANCODE_RALT, 256 + 56},
        {SDL_SCANCODE_UNKNOWN, 0},
        {SDL_SCANCODE_F24, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyCodeFromSdlScancode(c.sdl), c.keyCode) << "SDL scancode " << c.sdl;
}

TEST(KeyCodes, NoTwoSdlKeysShareACodeExceptTheIsoHash) {
    // Indexed by key code, each slot holds the scancode that claimed it. Zero can mean unclaimed
    // because the loop starts at scancode 1.
    int owner[kKeyCodeCount] = {};
    for (int sdl = 1; sdl < SDL_NUM_SCANCODES; ++sdl) {
        int code = KeyCodeFromSdlScancode(sdl);
        // These two stop the test at once, since code is used as an index into owner just below.
        ASSERT_GE(code, 0);
        ASSERT_LT(code, kKeyCodeCount);
        // Code 0 is shared by all unmapped scancodes, so it can't count as a clash.
        if (code == 0 || sdl == SDL_SCANCODE_NONUSHASH)
            continue;
        EXPECT_EQ(owner[code], 0) << "code " << code << " from " << owner[code] << " and " << sdl;
        owner[code] = sdl;
    }
}

TEST(KeyCodes, DisplayNamesFollowTheUsKeyboard) {
    struct Case {
        int keyCode;
        const char* name;
    } cases[] = {
        {16, "Q"},         {13, "="},     {57, "Space"},   {69, "Pause"},  {325, "Num Lock"},
        {71, "Num 7"},     {327, "Home"}, {339, "Delete"}, {309, "Num /"}, {55, "Num *"},
        {58, "Caps Lock"}, {88, "F12"},   {43, "\\"},      {0, ""},        {511, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetKeyDisplayName(c.keyCode), c.name) << c.keyCode;
}

TEST(KeyCodes, EveryMappedKeyHasAShortName) {
    for (int sdl = 1; sdl < SDL_NUM_SCANCODES; ++sdl) {
        int code = KeyCodeFromSdlScancode(sdl);
        if (code == 0)
            continue;
        std::string name = GetKeyDisplayName(code);
        // An empty name is what an unmapped code gives, so here it would mean a key was mapped
        // without being named.
        EXPECT_FALSE(name.empty()) << code;
        EXPECT_LE(name.size(), 31u) << code;
    }
}

} // namespace
