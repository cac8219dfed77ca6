/*
 * Maps key codes to action codes in KeyBindingTable and converts that table to and from text lines
 * such as "F1 pause". LoadKeyBindings clears the table before it parses, while ParseKeyBindings
 * alone adds to or replaces what is bound. Reading and writing both go through the two name
 * tables, so a key or action without a record there is skipped. A key holds one action at most,
 * but several keys may share an action.
 */
#include "services/key_bindings.h"

#include <cstring>
#include <vector>

#include "foundation/string_helpers.h"
#include "platform/ascii.h"
#include "platform/raw_file.h"
#include "platform/replace_file.h"

// The elements are signed bytes, so action codes must stay at or below 127; the highest in
// KeyActionTable is 59.
std::int8_t KeyBindingTable[kKeyCodeCount];

// Extended keys carry the added 256: HOME is 327 = 256 + 71, next to KP_HOME at 71. Every keyCode
// must stay below kKeyCodeCount, because parsing uses it as an index without a check. Raising
// kKeyNameCount without adding a row would leave a record with a null fileName.
KeyNameRecord KeyNameTable[kKeyNameCount] = {
    {2, "1", {}},          {3, "2", {}},          {4, "3", {}},
    {5, "4", {}},          {6, "5", {}},          {7, "6", {}},
    {8, "7", {}},          {9, "8", {}},          {10, "9", {}},
    {11, "0", {}},         {12, "-", {}},         {13, "+", {}},
    {15, "TAB", {}},       {16, "Q", {}},         {17, "W", {}},
    {18, "E", {}},         {19, "R", {}},         {20, "T", {}},
    {21, "Y", {}},         {22, "U", {}},         {23, "I", {}},
    {24, "O", {}},         {25, "P", {}},         {26, "[", {}},
    {27, "]", {}},         {30, "A", {}},         {31, "S", {}},
    {32, "D", {}},         {33, "F", {}},         {34, "G", {}},
    {35, "H", {}},         {36, "J", {}},         {37, "K", {}},
    {38, "L", {}},         {39, ";", {}},         {40, "'", {}},
    {43, "\\", {}},        {44, "Z", {}},         {45, "X", {}},
    {46, "C", {}},         {47, "V", {}},         {48, "B", {}},
    {49, "N", {}},         {50, "M", {}},         {51, ",", {}},
    {52, ".", {}},         {53, "/", {}},         {55, "KP_STAR", {}},
    {57, "SPACE", {}},     {58, "CAPSLOCK", {}},  {59, "F1", {}},
    {60, "F2", {}},        {61, "F3", {}},        {62, "F4", {}},
    {63, "F5", {}},        {64, "F6", {}},        {65, "F7", {}},
    {66, "F8", {}},        {67, "F9", {}},        {68, "F10", {}},
    {69, "PAUSE", {}},     {71, "KP_HOME", {}},   {72, "KP_UP", {}},
    {73, "KP_PGUP", {}},   {74, "KP_MINUS", {}},  {75, "KP_LEFT", {}},
    {76, "KP_CENTER", {}}, {77, "KP_RIGHT", {}},  {78, "KP_PLUS", {}},
    {79, "KP_END", {}},    {80, "KP_DOWN", {}},   {81, "KP_PGDN", {}},
    {82, "KP_INS", {}},    {83, "KP_DEL", {}},    {87, "F11", {}},
    {88, "F12", {}},       {309, "KP_SLASH", {}}, {325, "KP_NUMLOCK", {}},
    {327, "HOME", {}},     {328, "UP", {}},       {329, "PGUP", {}},
    {331, "LEFT", {}},     {333, "RIGHT", {}},    {335, "END", {}},
    {336, "DOWN", {}},     {337, "PGDN", {}},     {338, "INS", {}},
    {339, "DEL", {}},
};

// The names are what keyboard.ini holds, so after a rename the lines saved under the old name bind
// nothing.
const KeyActionDef KeyActionTable[kKeyActionCount] = {
    {0, "", 0, 0},
    {1, "pause", 3, 4},
    {2, "decel", 3, 3},
    {3, "accel", 3, 2},
    {4, "obj", 3, 6},
    {5, "camera_up", 6, 1},
    {6, "camera_down", 6, 2},
    {7, "camera_left", 6, 3},
    {8, "camera_right", 6, 4},
    {9, "camera_zoom_in", 6, 5},
    {10, "camera_zoom_out", 6, 6},
    {11, "camera_track", 6, 0},
    {12, "camera_norm", 6, 8},
    {13, "camera1", 6, 9},
    {14, "camera2", 6, 10},
    {15, "camera3", 6, 11},
    {16, "camera4", 6, 12},
    {17, "cs_head", 9, 0},
    {18, "cs_body", 9, 1},
    {19, "cs_rleg", 9, 2},
    {20, "cs_lleg", 9, 3},
    {21, "cs_rhand", 9, 4},
    {22, "cs_lhand", 9, 5},
    {23, "crawl", 5, 7},
    {24, "sneak", 5, 6},
    {25, "walk", 5, 5},
    {26, "run", 5, 4},
    {27, "swarm", 5, 2},
    {28, "follow", 5, 0},
    {29, "use_science", 5, 1},
    {30, "spell1", 8, 0},
    {31, "spell2", 8, 1},
    {32, "spell3", 8, 2},
    {33, "spell4", 8, 3},
    {34, "spell5", 8, 4},
    {35, "spell6", 8, 5},
    {36, "spell7", 8, 6},
    {37, "spell8", 8, 7},
    {38, "weapon1", 7, 0},
    {39, "weapon2", 7, 1},
    {40, "weapon3", 7, 2},
    {41, "weapon4", 7, 3},
    {42, "item1", 7, 5},
    {43, "item2", 7, 6},
    {44, "item3", 7, 7},
    {45, "item4", 7, 8},
    {46, "w_info1", 10, 3},
    {47, "w_info2", 10, 4},
    {48, "w_info3", 10, 5},
    {49, "w_info4", 10, 6},
    {50, "w_text1", 10, 0},
    {51, "w_text2", 10, 1},
    {52, "w_minimap", 10, 8},
    {53, "quicksave", 3, 8},
    {54, "quickload", 3, 9},
    {55, "select1", 4, 0},
    {56, "select2", 4, 1},
    {57, "select3", 4, 2},
    {58, "select_all", 4, 4},
    {59, "tutorial_script", 10, 10},
};

namespace {

// Cuts names to 31 bytes, which leaves room in the 64-byte displayName for the ending zero.
constexpr std::size_t kMaxDisplayNameLength = 31;

std::string BindingsPath(const std::string& workPath) {
    return workPath + "config\\keyboard.ini";
}

const KeyNameRecord* FindKeyByCode(int keyCode) {
    for (const KeyNameRecord& key : KeyNameTable)
        if (key.keyCode == keyCode)
            return &key;
    return nullptr;
}

const KeyActionDef* FindActionByCode(int code) {
    for (const KeyActionDef& action : KeyActionTable)
        if (action.code == code)
            return &action;
    return nullptr;
}

} // namespace

void LoadKeyBindings(const std::string& workPath) {
    for (KeyNameRecord& key : KeyNameTable) {
        std::string name = GetKeyDisplayName(key.keyCode).substr(0, kMaxDisplayNameLength);
        // memcpy brings no terminator, so the zeros written first are what end the name and wipe a
        // longer earlier one.
        std::memset(key.displayName, 0, sizeof key.displayName);
        std::memcpy(key.displayName, name.data(), name.size());
    }
    // Clearing comes before reading, so a key that the file does not mention ends up unbound
    // instead of keeping its earlier action.
    std::memset(KeyBindingTable, 0, sizeof KeyBindingTable);

    std::string text;
    if (ReadWholeFile(ResolveHostPath(BindingsPath(workPath)), text))
        ParseKeyBindings(text);
}

void ParseKeyBindings(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        // A last line without a line feed is still parsed: stop becomes the text size, and start
        // then moves past it and ends the loop.
        std::size_t stop = text.find('\n', start);
        if (stop == std::string::npos)
            stop = text.size();
        std::vector<std::string> fields;
        SplitFieldsSkipEmpty(text.substr(start, stop - start).c_str(), fields, ' ');
        start = stop + 1;
        if (fields.size() < 2)
            continue;
        const KeyNameRecord* key = nullptr;
        for (const KeyNameRecord& candidate : KeyNameTable)
            if (AsciiEqualNoCase(fields[0], candidate.fileName)) {
                key = &candidate;
                break;
            }
        // Code 0 means no action, so the empty record is passed over and a line cannot unbind a
        // key.
        const KeyActionDef* action = nullptr;
        for (const KeyActionDef& candidate : KeyActionTable)
            if (candidate.code != 0 && AsciiEqualNoCase(fields[1], candidate.name)) {
                action = &candidate;
                break;
            }
        // The last line for a key wins: "F1 pause" followed by "f1 walk" leaves 25 in
        // KeyBindingTable[59].
        if (key && action)
            KeyBindingTable[key->keyCode] = static_cast<std::int8_t>(action->code);
    }
}

// Walks the codes upward, so lines come out in key code order and in the tables' spelling,
// whatever order or letter case was read. The whole text is built before the file is touched.
void SaveKeyBindings(const std::string& workPath) {
    std::string text;
    for (int code = 0; code < kKeyCodeCount; ++code) {
        if (KeyBindingTable[code] == 0)
            continue;
        const KeyNameRecord* key = FindKeyByCode(code);
        const KeyActionDef* action = FindActionByCode(KeyBindingTable[code]);
        if (key && action)
            text += std::string(key->fileName) + " " + action->name + "\n";
    }
    ReplaceFileContents(ResolveHostPath(BindingsPath(workPath)), text);
}

const char* GetKeyName(int action) {
    // Unbound keys hold 0, so without this test the search would return the first unbound key that
    // has a name.
    if (action == 0)
        return nullptr;
    for (int code = 0; code < kKeyCodeCount; ++code) {
        if (KeyBindingTable[code] != action)
            continue;
        // A bound code without a name record does not end the search; a higher code may still
        // match. The result points into KeyNameTable, so callers must not free it, and its text is
        // empty until LoadKeyBindings has run.
        if (const KeyNameRecord* key = FindKeyByCode(code))
            return key->displayName;
    }
    return nullptr;
}
