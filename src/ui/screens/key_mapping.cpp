/*
 * Keeps two views of the key bindings in step: the table from key code to action code, where 0
 * means unbound, and the rows that show a key for each action. The rows are built from the table,
 * and an assignment then changes both, so callers must pass the same pair each time. The conflict
 * text is filled in by hand, because its format comes from outside the code and must not reach
 * printf.
 */
#include "ui/screens/key_mapping.h"

namespace {

// Stripped of trailing blanks and bars.
void TrimJoin(std::string& text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '|'))
        text.pop_back();
}

} // namespace

void KeyMapRow::RebuildKeyText() {
    keyText.clear();
    for (const KeyNameRecord* key : keys) {
        keyText += key->displayName;
        keyText += "  |  ";
    }
    // Removes the separator left after the last key; a row without keys stays empty.
    TrimJoin(keyText);
}

namespace keymapping {

const KeyNameRecord* FindKeyName(int keyCode) {
    for (const KeyNameRecord& key : KeyNameTable)
        if (key.keyCode == keyCode)
            return &key;
    return nullptr;
}

std::vector<KeyMapRow> BuildKeyRows(const WorkingKeyTable& table,
                                    const std::function<std::string(const std::string&)>& label) {
    std::vector<KeyMapRow> rows;
    for (int i = 1; i < kKeyActionCount; ++i) {
        KeyMapRow row;
        row.definition = &KeyActionTable[i];
        row.label = label ? label(row.definition->name) : std::string(row.definition->name);
        for (int code = 0; code < kKeyCodeCount; ++code) {
            if (table[static_cast<std::size_t>(code)] != row.definition->code)
                continue;
            // A bound code without a name does not end the search, so a higher named code of the
            // same action can still be listed.
            if (const KeyNameRecord* key = FindKeyName(code)) {
                row.keys.push_back(key);
                break;
            }
        }
        row.RebuildKeyText();
        rows.push_back(std::move(row));
    }
    return rows;
}

KeyMapRow* FindOwner(std::vector<KeyMapRow>& rows, const WorkingKeyTable& table, int keyCode) {
    if (keyCode < 0 || keyCode >= kKeyCodeCount)
        return nullptr;
    const int action = table[static_cast<std::size_t>(keyCode)];
    if (action == 0)
        return nullptr;
    for (KeyMapRow& row : rows)
        if (row.definition->code == action)
            return &row;
    return nullptr;
}

void AssignKey(std::vector<KeyMapRow>& rows, WorkingKeyTable& table, const KeyNameRecord* key,
               KeyMapRow* row) {
    if (key == nullptr || row == nullptr || key->keyCode < 0 || key->keyCode >= kKeyCodeCount)
        return;
    // Looked up before the table is written, since the lookup needs the key's old binding.
    KeyMapRow* owner = FindOwner(rows, table, key->keyCode);
    // When the row already owns the key, its listing stays and the write at the end stores the
    // same action again.
    if (row != owner) {
        for (const KeyNameRecord* listed : row->keys)
            table[static_cast<std::size_t>(listed->keyCode)] = 0;
        row->keys.clear();
        row->keys.push_back(key);
        row->RebuildKeyText();
        if (owner != nullptr) {
            // Erases by pointer, so `key` must be the record FindKeyName returns; a copy of it
            // would stay listed here.
            std::erase(owner->keys, key);
            owner->RebuildKeyText();
        }
    }
    table[static_cast<std::size_t>(key->keyCode)] = static_cast<std::int8_t>(row->definition->code);
}

// "%s: %s" with "F1" and "Jump" gives "F1: Jump". A third "%s", another directive or a lone "%" at
// the end returns the whole format unfilled, whatever was already put into `out`.
std::string FormatConflictText(const std::string& format, const std::string& keyName,
                               const std::string& owner) {
    std::string out;
    int used = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out.push_back(format[i]);
            continue;
        }
        if (i + 1 >= format.size())
            return format;
        const char c = format[++i];
        if (c == '%') {
            out.push_back('%');
        } else if (c == 's' && used < 2) {
            out += used++ == 0 ? keyName : owner;
        } else {
            return format;
        }
    }
    return out;
}

} // namespace keymapping
