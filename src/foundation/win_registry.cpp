/*
 * Reads and writes typed settings whose section name is the open key path joined with the caller's
 * subkey. The setters wrap their value and go through Queue, which writes to the store at once or,
 * during a batch, appends to pending_; the getters go through Lookup, which searches pending_
 * before the store. OpenKey has to come first: without an open key the setters return 0 and the
 * getters their default. BeginBatch belongs after OpenKey, because OpenKey closes the previous key
 * and so ends any batch.
 */
#include "foundation/win_registry.h"

#include "foundation/error_report.h"
#include "foundation/little_endian.h"
#include "platform/ascii.h"

#include <cstring>

int CWinRegistry::OpenKey(const char* path, Root parent) {
    (void)parent;
    // Writes what is still queued for the previous key. It runs before the path is tested, so a
    // null path returns 0 with no key open.
    CloseKey();
    if (!path)
        return 0;
    keyPath_ = path;
    // A trailing backslash would double the separator that Section adds. A path of backslashes
    // alone ends up empty, and a section is then the bare subkey.
    while (!keyPath_.empty() && keyPath_.back() == '\\')
        keyPath_.pop_back();
    open_ = true;
    return 1;
}

void CWinRegistry::CloseKey() {
    EndBatch();
    open_ = false;
    keyPath_.clear();
}

int CWinRegistry::EndBatch() {
    batching_ = false;
    if (pending_.empty())
        return 1;
    std::string error;
    bool written = Store().SetMany(pending_, &error);
    // Dropped whether or not the write succeeded: a failed batch is not tried again, and a further
    // EndBatch has nothing to write and returns 1.
    pending_.clear();
    if (!written) {
        DebugTrace("CWinRegistry::EndBatch().\nUnable to access registry: %s\n", error.c_str());
        return 0;
    }
    return 1;
}

int CWinRegistry::Queue(const char* method, const char* subkey, const char* name, SettingValue value) {
    if (!open_) {
        DebugTrace("%s.\nUnable to open key.\n", method);
        return 0;
    }
    std::string section = Section(subkey);
    std::string valueName = name ? name : "";
    // Checked before queuing, so that a bad name fails in its own setter rather than in the write
    // of the whole batch.
    if (!SettingsStore::IsValidName(section, valueName)) {
        DebugTrace("%s.\nUnable to access registry.\n", method);
        return 0;
    }
    if (!batching_) {
        if (!Store().Set(section, valueName, value)) {
            DebugTrace("%s.\nUnable to access registry.\n", method);
            return 0;
        }
        return 1;
    }
    // The 1 returned after this says only that the value is queued; a failed write shows up in
    // EndBatch.
    pending_.push_back({std::move(section), std::move(valueName), std::move(value)});
    return 1;
}

const SettingValue* CWinRegistry::FindPending(const std::string& section, const char* name) const {
    const std::string_view valueName = name ? name : "";
    // The latest write of a name wins.
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it)
        if (AsciiEqualNoCase(it->section, section) && AsciiEqualNoCase(it->name, valueName))
            return &it->value;
    return nullptr;
}

std::optional<SettingValue> CWinRegistry::Lookup(const char* subkey, const char* name) const {
    std::string section = Section(subkey);
    // Copied out at once, since the pointer goes into pending_, which a later setter may
    // reallocate.
    if (const SettingValue* value = FindPending(section, name))
        return *value;
    return Store().Get(section, name ? name : "");
}

SettingsStore CWinRegistry::Store() const {
    return storePath_.empty() ? SettingsStore() : SettingsStore(storePath_);
}

// Key path "Game" and subkey "Video" give "Game\Video"; a null or empty subkey names the key
// itself.
std::string CWinRegistry::Section(const char* subkey) const {
    std::string section = keyPath_;
    if (subkey && *subkey) {
        if (!section.empty())
            section += '\\';
        section += subkey;
    }
    return section;
}

int CWinRegistry::SetStringInt(const char* subkey, const char* name, const char* text) {
    return Queue("CWinRegistry::SetStringInt()", subkey, name, SettingValue::String(text ? text : ""));
}

int CWinRegistry::SetDWordInt(const char* subkey, const char* name, std::uint32_t value) {
    return Queue("CWinRegistry::SetDWordInt()", subkey, name, SettingValue::DWord(value));
}

int CWinRegistry::SetBinInt(const char* subkey, const char* name, float value) {
    std::vector<std::uint8_t> bytes(4);
    // The bytes are little-endian whatever the host's order: 1.0f is stored as 00 00 80 3F.
    PutF32LE(bytes.data(), value);
    return Queue("CWinRegistry::SetBinInt()", subkey, name, SettingValue::Binary(std::move(bytes)));
}

std::string CWinRegistry::GetStringInt(const char* subkey, const char* name, const char* defaultValue) const {
    const std::string fallback = defaultValue ? defaultValue : "";
    if (!open_)
        return fallback;
    std::optional<SettingValue> value = Lookup(subkey, name);
    if (!value)
        return fallback;
    // A missing value falls back silently, one of another type with a trace; the other getters do
    // the same.
    if (value->type != SettingValue::Type::String) {
        DebugTrace("CWinRegistry::GetStringInt().\nRegistry data type is not SZ.\n");
        return fallback;
    }
    // A stored text ends at its first terminator.
    return std::string(value->text.c_str());
}

std::uint32_t CWinRegistry::GetDWordInt(const char* subkey, const char* name,
                                        std::uint32_t defaultValue) const {
    if (!open_)
        return defaultValue;
    std::optional<SettingValue> value = Lookup(subkey, name);
    if (!value)
        return defaultValue;
    if (value->type != SettingValue::Type::DWord) {
        DebugTrace("CWinRegistry::GetDWordInt().\nRegistry data type is not DWORD.\n");
        return defaultValue;
    }
    return value->dword;
}

float CWinRegistry::GetBinInt(const char* subkey, const char* name, float defaultValue) const {
    if (!open_)
        return defaultValue;
    std::optional<SettingValue> value = Lookup(subkey, name);
    if (!value)
        return defaultValue;
    if (value->type != SettingValue::Type::Binary) {
        DebugTrace("CWinRegistry::GetBinInt().\nRegistry data type is not BINARY.\n");
        return defaultValue;
    }
    // Four bytes are read; a longer or shorter value does not fit the query.
    if (value->bytes.size() != 4)
        return defaultValue;
    return GetF32LE(value->bytes.data());
}
