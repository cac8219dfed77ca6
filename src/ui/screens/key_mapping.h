// The options screen's key rows: a working copy of the key-binding table,
// one row per action with the key it lists, and the assignment of a captured
// key to an action (taking it from the action that had it).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "services/key_bindings.h"

// The options screen's copy of the key-binding table.
using WorkingKeyTable = std::array<std::int8_t, kKeyCodeCount>;

struct KeyMapRow {
    const KeyActionDef* definition = nullptr;
    // The screen lists at most one key.
    std::vector<const KeyNameRecord*> keys;
    std::string label;
    std::string keyText;

    void RebuildKeyText();
};

namespace keymapping {

// The key-name record of a key code, or null: only named keys can be bound.
const KeyNameRecord* FindKeyName(int keyCode);

// One row per action (ids 1 ... 59) in table order; each lists the named key
// of lowest code bound to it. `label` gives an action's label from its name.
std::vector<KeyMapRow> BuildKeyRows(const WorkingKeyTable& table,
                                    const std::function<std::string(const std::string&)>& label);

// The first row whose action is the one bound to `keyCode`, or null.
KeyMapRow* FindOwner(std::vector<KeyMapRow>& rows, const WorkingKeyTable& table, int keyCode);

// Binds the key to the row's action: the row's listed key is unbound, the
// key leaves the row that listed it. Nothing for a null key or row.
void AssignKey(std::vector<KeyMapRow>& rows, WorkingKeyTable& table, const KeyNameRecord* key,
               KeyMapRow* row);

// The conflict box's body: `format` (a text from the text table) filled
// with the key's and the owner's names when it holds nothing but at most two
// "%s" and "%%"; any other text is shown as it is.
std::string FormatConflictText(const std::string& format, const std::string& keyName,
                               const std::string& owner);

} // namespace keymapping
