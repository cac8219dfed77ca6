#include "foundation/win_registry.h"

#include "foundation/error_report.h"

#include <cstring>

int CWinRegistry::OpenKey(const char* path, Root parent) {
    (void)parent;
    CloseKey();
    if (!path)
        return 0;
    keyPath_ = path;
    while (!keyPath_.empty() && keyPath_.back() == '\\')
        keyPath_.pop_back();
    open_ = true;
    return 1;
}

void CWinRegistry::CloseKey() {
    open_ = false;
    keyPath_.clear();
}

SettingsStore CWinRegistry::Store() const {
    return storePath_.empty() ? SettingsStore() : SettingsStore(storePath_);
}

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
    if (!open_) {
        DebugTrace("CWinRegistry::SetStringInt().\nUnable to open key.\n");
        return 0;
    }
    if (!Store().Set(Section(subkey), name ? name : "", SettingValue::String(text ? text : ""))) {
        DebugTrace("CWinRegistry::SetStringInt().\nUnable to access registry.\n");
        return 0;
    }
    return 1;
}

int CWinRegistry::SetDWordInt(const char* subkey, const char* name, std::uint32_t value) {
    if (!open_) {
        DebugTrace("CWinRegistry::SetDWordInt().\nUnable to open key.\n");
        return 0;
    }
    if (!Store().Set(Section(subkey), name ? name : "", SettingValue::DWord(value))) {
        DebugTrace("CWinRegistry::SetDWordInt().\nUnable to access registry.\n");
        return 0;
    }
    return 1;
}

int CWinRegistry::SetBinInt(const char* subkey, const char* name, float value) {
    if (!open_) {
        DebugTrace("CWinRegistry::SetBinInt().\nUnable to open key.\n");
        return 0;
    }
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                    static_cast<std::uint8_t>(bits >> 16),
                                    static_cast<std::uint8_t>(bits >> 24)};
    if (!Store().Set(Section(subkey), name ? name : "", SettingValue::Binary(std::move(bytes)))) {
        DebugTrace("CWinRegistry::SetBinInt().\nUnable to access registry.\n");
        return 0;
    }
    return 1;
}

std::string CWinRegistry::GetStringInt(const char* subkey, const char* name, const char* defaultValue) const {
    const std::string fallback = defaultValue ? defaultValue : "";
    if (!open_)
        return fallback;
    std::optional<SettingValue> value = Store().Get(Section(subkey), name ? name : "");
    if (!value)
        return fallback;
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
    std::optional<SettingValue> value = Store().Get(Section(subkey), name ? name : "");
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
    std::optional<SettingValue> value = Store().Get(Section(subkey), name ? name : "");
    if (!value)
        return defaultValue;
    if (value->type != SettingValue::Type::Binary) {
        DebugTrace("CWinRegistry::GetBinInt().\nRegistry data type is not BINARY.\n");
        return defaultValue;
    }
    // Four bytes are read; a longer or shorter value does not fit the query.
    if (value->bytes.size() != 4)
        return defaultValue;
    std::uint32_t bits = std::uint32_t(value->bytes[0]) | (std::uint32_t(value->bytes[1]) << 8) |
                         (std::uint32_t(value->bytes[2]) << 16) | (std::uint32_t(value->bytes[3]) << 24);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
