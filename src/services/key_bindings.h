// Key bindings: a table from key code (set-1 scan code, +256 for extended
// keys) to game action, read from and written to the work path's
// "config\keyboard.ini". The interface's key handlers look keys up in it and
// the key-mapping screen edits it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/key_codes.h"

struct KeyNameRecord {
    int keyCode;
    const char* fileName;
    // Filled when the bindings are loaded; empty when the key has no name.
    char displayName[64];
};

struct KeyActionDef {
    int code;
    const char* name;
    // Place on the key-mapping screen and in the interface's handlers.
    int group;
    int index;
};

constexpr int kKeyNameCount = 88;
constexpr int kKeyActionCount = 60;

// Action code per key code; 0 = no action.
extern std::int8_t KeyBindingTable[kKeyCodeCount];
extern KeyNameRecord KeyNameTable[kKeyNameCount];
// Record 0 is the empty action.
extern const KeyActionDef KeyActionTable[kKeyActionCount];

// Fills the display names, clears the table and reads
// workPath + "config\keyboard.ini"; a missing file leaves every key unbound.
void LoadKeyBindings(const std::string& workPath);
// Binds the keys named by the lines of a keyboard.ini text (a key's name,
// blanks, an action's name; further words are ignored). Lines naming an
// unknown key or action, and lines of fewer than two words, bind nothing.
void ParseKeyBindings(const std::string& text);
// Writes the bound keys back; a file that cannot be written is skipped.
void SaveKeyBindings(const std::string& workPath);

// The display name of the lowest-coded named key bound to the action; null
// when none is.
const char* GetKeyName(int action);
