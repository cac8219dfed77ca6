// The settings store: typed values (text, 32-bit number, bytes) by name under
// section keys such as "Software\Varnok\Morvaith\Video Settings", kept in one
// human-readable file. Every read looks at the file as it is; every write
// rewrites it atomically, keeping lines it does not understand.
//
// File layout (one value per line, names and texts quoted with C escapes):
//   [Software\Varnok\Morvaith\Video Settings]
//   "Width" = dword 640
//   "Font CharSet" = string "english"
//   "CornerSize" = binary 00 00 00 3f
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct SettingValue {
    enum class Type { String, DWord, Binary };

    Type type = Type::String;
    std::string text;
    std::uint32_t dword = 0;
    std::vector<std::uint8_t> bytes;

    static SettingValue String(std::string_view text);
    static SettingValue DWord(std::uint32_t value);
    static SettingValue Binary(std::vector<std::uint8_t> bytes);
    bool operator==(const SettingValue&) const = default;
};

class SettingsStore {
public:
    // $MORVAITH_CONFIG_HOME/settings.cfg, else
    // ${XDG_CONFIG_HOME:-$HOME/.config}/morvaith/settings.cfg. Read each time,
    // so tests can point it elsewhere.
    static std::string DefaultPath();

    explicit SettingsStore(std::string hostPath = DefaultPath()) : path_(std::move(hostPath)) {}

    const std::string& GetPath() const { return path_; }

    // Section and value names are matched without letter case.
    std::optional<SettingValue> Get(std::string_view section, std::string_view name) const;
    // Creates the file (and its folder) when missing. False when the file cannot
    // be written or a name holds a line break; the old file then stays.
    bool Set(std::string_view section, std::string_view name, const SettingValue& value,
             std::string* error = nullptr) const;

    struct Entry {
        std::string section;
        std::string name;
        SettingValue value;
    };
    // Several values in one replacement of the file: all of them or none.
    bool SetMany(std::span<const Entry> entries, std::string* error = nullptr) const;

    // Whether a section and value name can stand in the file.
    static bool IsValidName(std::string_view section, std::string_view name, std::string* error = nullptr);

private:
    std::string path_;
};
